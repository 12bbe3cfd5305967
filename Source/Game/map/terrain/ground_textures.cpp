/*
 * Maps terrain types to rows of one texture table, finds a substitute for a row that gets no
 * layer, and sizes and smooths the overview picture. A row number is the common key: the terrain
 * lookup yields it, the substitute chain walks from row to row, and the small picture's name is
 * built from it. For the picture, the size is settled first, including the step from texel to tile
 * and the number of passes; the pixels are then smoothed that many times between two buffers.
 */
#include "map/terrain/ground_textures.h"

#include <algorithm>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "map/terrain/overview_rows.h"
#include "map/terrain/terrain_types.h"

// The order is fixed by the numbers that point into it: terrain types, the substitute table and
// firstVariant all name rows by index. Rows 0 to 40 are base textures and 41 to 86 their variants,
// so row 0 with 4 variants from 41 owns 41 to 44. Rows 1 and 2 share 45 to 48.
const std::array<GroundTexture, kGroundTextureCount> groundTextureTable = {{
    {"ground dirt", 22.7f, 4, 41},
    {"ground dirt red", 12.0f, 4, 45},
    {"ground dirt red", 12.0f, 4, 45},
    {"ground hard", 12.0f, 4, 49},
    {"ground hard red", 12.0f, 4, 53},
    {"ground rocky", 10.0f, 2, 65},
    {"ground heavy rocks", 8.0f, 0, 0},
    {"ground rocky red", 12.0f, 2, 67},
    {"ground sand", 16.0f, 4, 69},
    {"ground dirt road", 4.5f, 2, 73},
    {"ground grass", 8.0f, 4, 57},
    {"ground grass yellow", 12.0f, 4, 61},
    {"ground brush", 12.0f, 2, 75},
    {"ground brush red", 12.0f, 2, 77},
    {"ground brush hard", 12.0f, 2, 79},
    {"ground brush hard red", 12.0f, 2, 81},
    {"ground grain", 2.56f, 0, 0},
    {"ground green crop", 4.0f, 0, 0},
    {"ground poppies", 5.0f, 0, 0},
    {"ground pavement", 6.0f, 0, 0},
    {"ground pavement2", 6.0f, 0, 0},
    {"ground pavement3", 6.0f, 0, 0},
    {"ground pavement4", 6.0f, 0, 0},
    {"ground cobblestones", 4.0f, 0, 0},
    {"ground mud", 12.0f, 0, 0},
    {"ground mud", 12.0f, 0, 0},
    {"ground cliff", 6.4f, 2, 83},
    {"ground gravel", 8.0f, 2, 85},
    {"ground marsh", 12.0f, 0, 0},
    {"ground dirt snow", 12.0f, 0, 0},
    {"ground hard snow", 12.0f, 0, 0},
    {"ground rocky snow", 12.0f, 0, 0},
    {"ground brush dirt snow", 12.0f, 0, 0},
    {"ground brush hard snow", 12.0f, 0, 0},
    {"ground water", 22.7f, 0, 0},
    {"ground ford", 10.0f, 0, 0},
    {"ground snow path", 6.0f, 0, 0},
    {"ground dirt ploughed ns", 6.0f, 0, 0},
    {"ground dirt ploughed ew", 6.0f, 0, 0},
    {"ground forest floor", 12.0f, 0, 0},
    {"ground dense forest floor", 10.0f, 0, 0},
    {"ground dirt 1", 10.0f, 0, 0},
    {"ground dirt 2", 10.0f, 0, 0},
    {"ground dirt 3", 10.0f, 0, 0},
    {"ground dirt 4", 10.0f, 0, 0},
    {"ground dirt red 1", 10.0f, 0, 0},
    {"ground dirt red 2", 10.0f, 0, 0},
    {"ground dirt red 3", 10.0f, 0, 0},
    {"ground dirt red 4", 10.0f, 0, 0},
    {"ground hard 1", 10.0f, 0, 0},
    {"ground hard 2", 10.0f, 0, 0},
    {"ground hard 3", 10.0f, 0, 0},
    {"ground hard 4", 10.0f, 0, 0},
    {"ground hard red 1", 10.0f, 0, 0},
    {"ground hard red 2", 10.0f, 0, 0},
    {"ground hard red 3", 10.0f, 0, 0},
    {"ground hard red 4", 10.0f, 0, 0},
    {"ground grass 1", 8.0f, 0, 0},
    {"ground grass 2", 8.0f, 0, 0},
    {"ground grass 3", 8.0f, 0, 0},
    {"ground grass 4", 8.0f, 0, 0},
    {"ground grass yellow 1", 8.0f, 0, 0},
    {"ground grass yellow 2", 8.0f, 0, 0},
    {"ground grass yellow 3", 8.0f, 0, 0},
    {"ground grass yellow 4", 8.0f, 0, 0},
    {"ground rocky 1", 10.0f, 0, 0},
    {"ground rocky 2", 10.0f, 0, 0},
    {"ground rocky red 1", 10.0f, 0, 0},
    {"ground rocky red 2", 10.0f, 0, 0},
    {"ground sand 1", 10.0f, 0, 0},
    {"ground sand 2", 10.0f, 0, 0},
    {"ground sand 3", 10.0f, 0, 0},
    {"ground sand 4", 10.0f, 0, 0},
    {"ground dirt road 1", 10.0f, 0, 0},
    {"ground dirt road 2", 10.0f, 0, 0},
    {"ground brush 1", 10.0f, 0, 0},
    {"ground brush 2", 10.0f, 0, 0},
    {"ground brush red 1", 10.0f, 0, 0},
    {"ground brush red 2", 10.0f, 0, 0},
    {"ground brush hard 1", 10.0f, 0, 0},
    {"ground brush hard 2", 10.0f, 0, 0},
    {"ground brush hard red 1", 10.0f, 0, 0},
    {"ground brush hard red 2", 10.0f, 0, 0},
    {"ground cliff 1", 10.0f, 0, 0},
    {"ground cliff 2", 10.0f, 0, 0},
    {"ground gravel 1", 10.0f, 0, 0},
    {"ground gravel 2", 10.0f, 0, 0},
}};


// The column's value is passed on unchecked; overviewPixels clamps it before using it as an index.
uint32_t groundTextureOfTerrain(uint32_t terrainType) {
    return uint32_t(terrainTypeTable[terrainType < kTerrainTypeCount ? terrainType : uint32_t(kTerrainDirt)].groundTexture);
}

// Gives one link of the chain; loadGroundTextures calls it again on each result until it meets a
// row with its own layer. kNoGroundTexture is 88, not below the row count of 87, and so ends that
// loop.
uint32_t groundTextureStandIn(uint32_t row) {
    constexpr uint32_t kNone = kNoGroundTexture;
    // Rows 0..40 by look; every chain ends at a root and never loops.
    static constexpr uint32_t kBaseStandIn[41] = {
        kNone, 0,  1,  0,  3,  3,  5,  5,  0,  0,      // dirt .. dirt road
        kNone, 10, 10, 12, 12, 14, 11, 10, 17,         // grass .. poppies
        kNone, 19, 19, 19, 19,                         // pavements, cobblestones
        0,     24, 5,  9,  24,                         // mud, mud, cliff, gravel, marsh
        kNone, 29, 29, 29, 32,                         // the snows
        kNone, 34, 29, 0,  37, 12, 39,                 // water .. dense forest floor
    };
    // Every entry that is not a root names a lower row, which is what keeps the chains finite: 40
    // leads to 39, 12, 10 and then none. Keep this when adding rows.
    if (row < 41) return kBaseStandIn[row];
    // A variant leads back to its base row. The lowest match wins, so 45, shared by rows 1 and 2,
    // gives 1.
    for (uint32_t r = 0; r < 41; ++r) {
        const GroundTexture& t = groundTextureTable[r];
        if (t.variantCount > 0 && row >= t.firstVariant && row < t.firstVariant + t.variantCount) return r;
    }
    return kNone;
}

std::string miniGroundTextureName(uint32_t row) {
    // A row past the table, kNoGroundTexture included, takes the last entry's name, so the index
    // stays inside the array.
    return std::string("mini ") + groundTextureTable[std::min(row, kGroundTextureCount - 1)].name;
}

namespace {
// Smallest power of two not below v: 300 gives 512, 512 stays, and 1 or less gives 1. Stopping at
// 2^30 keeps the shift from overflowing.
int32_t nextPowerOfTwo(int32_t v) {
    int32_t p = 1;
    while (p < v && p < (1 << 30)) p <<= 1;
    return p;
}
}  // namespace

// Each axis is halved on its own, so the steps may differ. Samples 1200 x 600 without
// non-power-of-two textures and a limit of 512 become 2048 x 1024, then 512 x 512 with steps 4 and
// 2.
OverviewSize overviewTextureSize(int32_t samplesX, int32_t samplesY, bool nonPowerOfTwo, int32_t limit) {
    OverviewSize s;
    // An empty sample grid still yields a picture of one texel.
    s.width = std::max(samplesX, 1);
    s.height = std::max(samplesY, 1);
    if (!nonPowerOfTwo) {
        s.width = nextPowerOfTwo(s.width);
        s.height = nextPowerOfTwo(s.height);
    }
    if (limit > 0) {
        while (s.width > limit) {
            // Halving drops a remainder: 1281 over a limit of 1000 becomes 640 with step 2, and
            // the last texel reads tile 1278.
            s.width /= 2;
            s.stepX *= 2;
        }
        while (s.height > limit) {
            s.height /= 2;
            s.stepY *= 2;
        }
    }
    // Whole division: one pass up to a longer side of 1199, three for 2048.
    s.smoothingPasses = std::max(1, std::max(s.width, s.height) / 600);
    return s;
}

// The two vectors must be distinct, since a pixel's neighbours are read after the pixel itself has
// been written.
void smoothOverviewPass(const std::vector<uint32_t>& from, std::vector<uint32_t>& to, int32_t w, int32_t h) {
    to.resize(from.size());
    smoothOverviewRows(from, to, w, h, 0, h);
}

// Three paths share one formula: blocks of four inner pixels, single inner pixels, and border
// pixels with fewer neighbours. For eight weights the border's rounding term n / 2 + 1 is the same
// 5, so it does not matter which path handles a pixel.
void smoothOverviewRows(const std::vector<uint32_t>& from, std::vector<uint32_t>& to, int32_t w, int32_t h,
                        int32_t firstRow, int32_t lastRow) {
    const auto channel = [](uint32_t v, int c) { return (v >> (8 * c)) & 255u; };
    for (int32_t y = std::max(firstRow, 0); y < std::min(lastRow, h); ++y) {
        const bool innerRow = y > 0 && y + 1 < h;
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            uint32_t out = 0xFF000000u;
#if defined(__SSE2__)
            // Four inner pixels at once, their channels as 16-bit sums: the
            // largest sum, 8 x 255 + 5, stays far below 2^16, and a shift by 3 is
            // the division by 8 of the single pixels below. Alpha comes out opaque.
            if (innerRow && x > 0 && x + 4 < w) {
                // The condition x + 4 < w keeps the right neighbour of the fourth pixel inside the
                // row.
                const __m128i zero = _mm_setzero_si128();
                const auto load = [&](size_t at) {
                    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from.data() + at));
                };
                const __m128i c = load(i), l = load(i - 1), r = load(i + 1);
                const __m128i u = load(i - size_t(w)), d = load(i + size_t(w));
                const __m128i five = _mm_set1_epi16(5);
                // The argument's type, not its value, picks the lower or upper two pixels, so the
                // choice is made at compile time.
                const auto half = [&](auto high) {
                    const auto wide = [&](__m128i v) {
                        return decltype(high)::value ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
                    };
                    __m128i sum = _mm_slli_epi16(wide(c), 2);
                    sum = _mm_add_epi16(sum, _mm_add_epi16(wide(l), wide(r)));
                    sum = _mm_add_epi16(sum, _mm_add_epi16(wide(u), wide(d)));
                    return _mm_srli_epi16(_mm_add_epi16(sum, five), 3);
                };
                // Low half first restores the pixel order. Saturation changes nothing, as (2040 +
                // 5) >> 3 is 255.
                const __m128i mean = _mm_packus_epi16(half(std::false_type{}), half(std::true_type{}));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to.data() + i),
                                 _mm_or_si128(mean, _mm_set1_epi32(int32_t(0xFF000000u))));
                // The loop's own ++x adds the fourth step.
                x += 3;
                continue;
            }
#endif
            if (innerRow && x > 0 && x + 1 < w) {
                // Four neighbours: the weight is always 8, a constant the division folds into a shift.
                for (int c = 0; c < 3; ++c) {
                    const uint32_t sum = 4 * channel(from[i], c) + channel(from[i - 1], c) + channel(from[i + 1], c) +
                                         channel(from[i - size_t(w)], c) + channel(from[i + size_t(w)], c);
                    // Adding 5 rounds up from a remainder of 3: a sum of 803 gives 101, while a
                    // flat 800 stays 100.
                    out |= std::min((sum + 5u) / 8u, 255u) << (8 * c);
                }
                to[i] = out;
                continue;
            }
            // n starts at the pixel's own weight of 4 and grows by one per neighbour, so a corner
            // ends at 6 and an edge at 7 when both sides exceed one pixel.
            uint32_t sum[3], n = 4;
            for (int c = 0; c < 3; ++c) sum[c] = 4 * channel(from[i], c);
            auto add = [&](size_t j) {
                for (int c = 0; c < 3; ++c) sum[c] += channel(from[j], c);
                ++n;
            };
            if (x > 0) add(i - 1);
            if (x + 1 < w) add(i + 1);
            if (y > 0) add(i - size_t(w));
            if (y + 1 < h) add(i + size_t(w));
            for (int c = 0; c < 3; ++c) out |= std::min((sum[c] + n / 2 + 1) / n, 255u) << (8 * c);
            to[i] = out;
        }
    }
}
