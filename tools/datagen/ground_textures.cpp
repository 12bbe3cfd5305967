/*
 * Draws the ground pictures from noise and hashes and returns them with their names.
 * groundTexturePictures walks the map's ground texture table, finds a Material for a row's name
 * through materialOf and has groundTexture paint it; for base rows miniature shrinks the result.
 * groundTexture works in two passes: a texel loop mixes the base colour and the patterns that
 * depend on one texel alone, then a second switch draws stones, cobbles, joints or ruts over it.
 * Nothing is kept between calls except the fixed material table, so the same rows give the same
 * pictures.
 */
#include "ground_textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "map/terrain/ground_textures.h"

namespace datagen {
namespace {

constexpr int kSize = 128;        // a full ground texture
// Half the side of a full texture, so scale in groundTexture becomes 0.5 for a variant and its
// stones shrink in number and radius.
constexpr int kVariantSize = 64;  // a detail variant
constexpr float kTau = 6.2831853f;

// Furrows, strata, water, crop rows, puddles and speckles are finished in groundTexture's texel
// loop; stones, slabs and tracks come from its second switch, and cobbles need both. A value that
// no branch handles ends up looking like Plain, which is bare noise.
enum class Pattern { Plain, Stones, BigStones, FurrowsNS, FurrowsEW, CropRows, Speckles, Cobbles, Slabs, Water, Strata, Puddles, Tracks };

// One ground material: the colour range its noise spans, how coarse the noise
// is, what lies on it, and the colour of those features.
struct Material {
    // The ends of the noise range. A darker shade of dark also serves as the shadow under stones.
    Rgba dark, light;
    // More cells give finer variation: the table uses 3 to 8, while groundTexture lays its fine
    // grain with 32.
    int cells;
    Pattern pattern;
    // Plain and the furrows do not read this, which is why black can stand in their rows.
    Rgba accent;
    // A share of texels for Speckles, a threshold for Puddles, the width of the soil for CropRows
    // and a factor on the count for both kinds of stones. The other patterns ignore it.
    float amount;  // how much of the ground the features cover
};

Rgba shade(Rgba c, float f) {
    // Clamping before the narrowing matters for factors above 1: a channel that came to 260 would
    // otherwise wrap round to 4.
    auto s = [f](uint8_t v) { return uint8_t(std::clamp(int(std::lround(float(v) * f)), 0, 255)); };
    return rgb(s(c.r), s(c.g), s(c.b), c.a);
}

uint32_t hash(uint32_t a, uint32_t b) {
    // Unsigned arithmetic wraps by definition, so the value is the same on every platform. Callers
    // add small offsets to the seed to get unrelated numbers for the same index, such as a stone's
    // x, y, radius and tint.
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA6Bu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}
// Keeps the low 24 bits, which a float holds exactly, so the result lies in 0 up to but not
// including 1. A position scaled by the tile size therefore starts inside the tile.
float hash01(uint32_t a, uint32_t b) { return float(hash(a, b) & 0xFFFFFFu) / float(0x1000000); }

// A disc drawn on every side of the tile seam, so the texture stays tileable.
void wrappedCircle(Canvas& c, float x, float y, float r, Rgba colour) {
    // Draws nine copies, one tile apart in both directions. A disc at x = 126 with radius 5 on a
    // 128 tile runs over the right edge to 131, and the copy at x = -2 supplies the missing part
    // on the left. This needs a canvas that drops whatever falls outside it.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) c.fillCircle(x + float(dx * c.width()), y + float(dy * c.height()), r, colour);
}

const std::map<std::string, Material>& materials() {
    // Built at the first call and kept for the rest of the program, so the references materialOf
    // returns into it stay valid.
    static const std::map<std::string, Material> m = {
        {"ground dirt", {rgb(92, 74, 52), rgb(128, 104, 74), 4, Pattern::Speckles, rgb(70, 56, 40), 0.04f}},
        {"ground dirt red", {rgb(110, 66, 46), rgb(146, 96, 66), 4, Pattern::Speckles, rgb(84, 50, 34), 0.04f}},
        {"ground hard", {rgb(104, 96, 80), rgb(140, 130, 108), 4, Pattern::Speckles, rgb(160, 152, 136), 0.05f}},
        {"ground hard red", {rgb(120, 84, 64), rgb(154, 114, 88), 4, Pattern::Speckles, rgb(168, 136, 112), 0.05f}},
        {"ground rocky", {rgb(100, 92, 76), rgb(136, 126, 104), 4, Pattern::Stones, rgb(150, 146, 138), 0.5f}},
        {"ground heavy rocks", {rgb(90, 88, 84), rgb(130, 126, 118), 3, Pattern::BigStones, rgb(156, 152, 146), 1.0f}},
        {"ground rocky red", {rgb(116, 82, 62), rgb(150, 112, 86), 4, Pattern::Stones, rgb(164, 140, 124), 0.5f}},
        {"ground sand", {rgb(176, 158, 118), rgb(206, 188, 146), 6, Pattern::Plain, rgb(0, 0, 0), 0}},
        {"ground dirt road", {rgb(112, 94, 68), rgb(142, 122, 92), 3, Pattern::Tracks, rgb(96, 80, 58), 0.3f}},
        {"ground grass", {rgb(58, 84, 36), rgb(92, 118, 52), 6, Pattern::Speckles, rgb(108, 132, 60), 0.12f}},
        {"ground grass yellow", {rgb(104, 100, 50), rgb(142, 132, 70), 6, Pattern::Speckles, rgb(160, 148, 84), 0.12f}},
        {"ground brush", {rgb(48, 68, 30), rgb(90, 104, 50), 3, Pattern::Speckles, rgb(38, 54, 24), 0.2f}},
        {"ground brush red", {rgb(88, 72, 42), rgb(128, 104, 60), 3, Pattern::Speckles, rgb(66, 70, 34), 0.2f}},
        {"ground brush hard", {rgb(74, 82, 50), rgb(110, 112, 74), 3, Pattern::Speckles, rgb(56, 68, 36), 0.2f}},
        {"ground brush hard red", {rgb(98, 80, 56), rgb(132, 110, 78), 3, Pattern::Speckles, rgb(72, 74, 42), 0.2f}},
        {"ground grain", {rgb(170, 144, 76), rgb(206, 180, 102), 8, Pattern::CropRows, rgb(140, 116, 60), 0.5f}},
        {"ground green crop", {rgb(60, 92, 38), rgb(94, 128, 54), 8, Pattern::CropRows, rgb(84, 70, 48), 0.5f}},
        {"ground poppies", {rgb(62, 88, 38), rgb(96, 120, 54), 6, Pattern::Speckles, rgb(196, 42, 30), 0.1f}},
        {"ground pavement", {rgb(118, 116, 112), rgb(142, 140, 136), 8, Pattern::Slabs, rgb(88, 86, 82), 0.0f}},
        {"ground pavement2", {rgb(100, 98, 96), rgb(126, 124, 120), 8, Pattern::Slabs, rgb(74, 72, 70), 0.0f}},
        {"ground pavement3", {rgb(60, 60, 62), rgb(84, 84, 86), 8, Pattern::Speckles, rgb(104, 104, 104), 0.05f}},
        {"ground pavement4", {rgb(90, 88, 84), rgb(112, 110, 106), 8, Pattern::Speckles, rgb(70, 68, 66), 0.05f}},
        {"ground cobblestones", {rgb(96, 92, 86), rgb(140, 134, 124), 8, Pattern::Cobbles, rgb(60, 56, 50), 0.0f}},
        {"ground mud", {rgb(66, 52, 36), rgb(96, 78, 56), 4, Pattern::Puddles, rgb(56, 58, 54), 0.25f}},
        {"ground cliff", {rgb(100, 94, 86), rgb(150, 142, 130), 3, Pattern::Strata, rgb(78, 72, 64), 0.0f}},
        {"ground gravel", {rgb(128, 122, 110), rgb(160, 154, 140), 8, Pattern::Stones, rgb(176, 170, 158), 0.9f}},
        {"ground marsh", {rgb(58, 70, 44), rgb(86, 92, 60), 4, Pattern::Puddles, rgb(62, 76, 74), 0.35f}},
        {"ground dirt snow", {rgb(212, 214, 220), rgb(240, 242, 246), 4, Pattern::Puddles, rgb(124, 110, 92), 0.12f}},
        {"ground hard snow", {rgb(206, 208, 214), rgb(236, 238, 242), 4, Pattern::Puddles, rgb(132, 126, 114), 0.12f}},
        {"ground rocky snow", {rgb(206, 208, 214), rgb(236, 238, 242), 4, Pattern::Stones, rgb(120, 116, 108), 0.35f}},
        {"ground brush dirt snow", {rgb(210, 212, 218), rgb(238, 240, 244), 4, Pattern::Speckles, rgb(70, 80, 52), 0.1f}},
        {"ground brush hard snow", {rgb(204, 206, 212), rgb(234, 236, 240), 4, Pattern::Speckles, rgb(86, 88, 66), 0.1f}},
        {"ground water", {rgb(40, 66, 78), rgb(66, 96, 106), 4, Pattern::Water, rgb(120, 148, 156), 0.0f}},
        {"ground ford", {rgb(70, 86, 84), rgb(100, 112, 100), 4, Pattern::Stones, rgb(128, 124, 112), 0.4f}},
        {"ground snow path", {rgb(186, 186, 190), rgb(220, 220, 226), 4, Pattern::Tracks, rgb(150, 144, 136), 0.3f}},
        {"ground dirt ploughed ns", {rgb(72, 56, 40), rgb(118, 96, 70), 4, Pattern::FurrowsNS, rgb(0, 0, 0), 0}},
        {"ground dirt ploughed ew", {rgb(72, 56, 40), rgb(118, 96, 70), 4, Pattern::FurrowsEW, rgb(0, 0, 0), 0}},
        {"ground forest floor", {rgb(60, 54, 36), rgb(94, 82, 54), 5, Pattern::Speckles, rgb(118, 92, 48), 0.15f}},
        {"ground dense forest floor", {rgb(46, 42, 28), rgb(78, 68, 44), 5, Pattern::Speckles, rgb(98, 76, 40), 0.15f}},
    };
    return m;
}

// The material of a row's name: detail variants ("... 1" .. "... 4") use their base's.
const Material& materialOf(const std::string& name) {
    const auto& all = materials();
    auto it = all.find(name);
    // The full name is tried first, because a base name has blanks of its own. "ground dirt 1" is
    // not found, loses its last word and matches "ground dirt".
    if (it == all.end()) {
        const size_t blank = name.rfind(' ');
        // For a name without a blank rfind gives npos, and substr then returns the whole name, so
        // the search simply fails again.
        it = all.find(name.substr(0, blank));
    }
    // An unknown name is painted as plain dirt. The "ground dirt" row must therefore stay in the
    // table, since at() throws when its key is missing.
    return it == all.end() ? all.at("ground dirt") : it->second;
}

// Ploughed ground: twelve furrows across the tile, each wandering a little
// along its length and turned up in clods. The terrain samples its layers with
// a strong negative level-of-detail bias, which keeps texture detail about four
// times finer than the pixels: a strictly regular, high-contrast stripe beats
// against the pixel grid there and rings the middle distance with moire. Soft
// furrows of modest contrast whose spacing wanders only ever alias into an
// irregular grain, which the eye takes for the soil it is.
float furrowShade(bool northSouth, int x, int y, int size, uint32_t seed) {
    // Position across the furrows as a fraction of the tile: x for furrows running north-south, y
    // for those running east-west.
    const float across = float(northSouth ? x : y) / float(size);
    const float wander = 0.45f * (tileableNoise(float(x), float(y), size, 3, seed + 17) - 0.5f);
    // Twelve is a whole number of waves, so the last furrow runs into the first of the next tile.
    // Both the wander and the clods come from tileable noise, which keeps that join.
    const float ridge = std::sin(kTau * (12.0f * across + wander));
    const float clods = tileableNoise(float(x), float(y), size, 16, seed + 29);
    // With noise in 0 to 1 the ridge swings by 0.077 to 0.143 around 0.88, so the factor stays
    // between about 0.74 and 1.02.
    return 0.88f + 0.11f * ridge * (0.7f + 0.6f * clods);
}

Canvas groundTexture(const Material& m, int size, uint32_t seed) {
    Canvas c(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // A seed of its own for each use of the noise below keeps the grain, wander, puddles
            // and waves from following the same blotches.
            float n = tileableNoise(float(x), float(y), size, m.cells, seed);
            // Fine grain on top of the broad variation.
            n = 0.75f * n + 0.25f * tileableNoise(float(x), float(y), size, 32, seed + 101);
            float f = 1.0f;
            const float u = float(x) / float(size), v = float(y) / float(size);
            switch (m.pattern) {
                case Pattern::FurrowsNS:
                case Pattern::FurrowsEW: f = furrowShade(m.pattern == Pattern::FurrowsNS, x, y, size, seed); break;
                case Pattern::Strata:
                    // Six whole bands down the tile, bent by noise, so that the bottom edge meets
                    // the top. The factor runs from 0.6 to 1.
                    f = 0.8f + 0.2f * std::sin(kTau * (6.0f * v + 0.6f * tileableNoise(float(x), float(y), size, 2, seed + 7)));
                    break;
                case Pattern::Water:
                    // Water changes the mixing value and not the brightness, so its waves stay
                    // between the dark and light colours. Eight whole waves fit down the tile.
                    n = 0.6f * n + 0.4f * (0.5f + 0.5f * std::sin(kTau * (8.0f * v + 2.0f * tileableNoise(float(x), float(y), size, 3, seed + 9))));
                    break;
                default: break;
            }
            Rgba p = shade(mix(m.dark, m.light, n), f);
            if (m.pattern == Pattern::CropRows) {
                // Rows of plants across the texture with the soil between them,
                // soft-edged and wandering a little (see furrowShade).
                const float wander = 0.3f * (tileableNoise(float(x), float(y), size, 3, seed + 41) - 0.5f);
                const float row = 0.5f + 0.5f * std::sin(kTau * (8.0f * u + wander));
                // Turns the troughs of the row wave into soil. With an amount of 0.5 the limit is
                // 0.4: a row value of 0.4 or more is all plant, 0.1 or less is full soil, and 0.25
                // lies halfway.
                const float soil = std::clamp((m.amount * 0.5f + 0.15f - row) / 0.3f, 0.0f, 1.0f);
                // The cubic smooths both ends of the soil strip, and the 0.6 lets some of the
                // plant colour through even in its middle.
                p = mix(p, m.accent, 0.6f * soil * soil * (3.0f - 2.0f * soil));
            }
            if (m.pattern == Pattern::Puddles) {
                const float w = tileableNoise(float(x), float(y), size, 3, seed + 33);
                // Puddles fill the peaks of a broad noise. With an amount of 0.25 they begin above
                // 0.75; a value of 0.8 blends in 40 percent of the accent, and the blend stops at
                // 85 percent so the ground still shows.
                if (w > 1.0f - m.amount) p = mix(p, m.accent, std::clamp((w - (1.0f - m.amount)) * 8.0f, 0.0f, 0.85f));
            }
            // Cobbles: the mortar shows wherever no stone is drawn over it below.
            if (m.pattern == Pattern::Cobbles) p = mix(p, m.accent, 0.8f);
            // x + y * size is a different number for each texel, so about the given share of
            // single texels is picked, 0.04 meaning some four in a hundred.
            if (m.pattern == Pattern::Speckles && hash01(uint32_t(x + y * size), seed) < m.amount)
                p = mix(p, m.accent, 0.6f + 0.4f * hash01(uint32_t(x * 7 + y), seed + 3));
            c.set(x, y, p);
        }
    const float scale = float(size) / float(kSize);
    switch (m.pattern) {
        case Pattern::Stones:
        case Pattern::BigStones: {
            const bool big = m.pattern == Pattern::BigStones;
            // The count follows the area. At an amount of 0.5 a full texture gets 46 small stones
            // and a variant 12; the added one guarantees a stone even for a tiny amount.
            const int count = int((big ? 26.0f : 90.0f) * m.amount * scale * scale) + 1;
            for (int k = 0; k < count; ++k) {
                const float x = hash01(uint32_t(k), seed + 11) * float(size);
                const float y = hash01(uint32_t(k), seed + 12) * float(size);
                const float r = ((big ? 5.0f : 1.2f) + hash01(uint32_t(k), seed + 13) * (big ? 7.0f : 2.0f)) * scale;
                const float t = hash01(uint32_t(k), seed + 14);
                // The shadow lies down and to the right and has to be drawn before its stone,
                // which covers the rest of it.
                wrappedCircle(c, x + 0.6f * r, y + 0.6f * r, r, shade(m.dark, 0.7f));  // shadow
                wrappedCircle(c, x, y, r, shade(m.accent, 0.85f + 0.3f * t));
            }
            break;
        }
        case Pattern::Cobbles: {
            // Both sizes in use give 16 texel cells: eight to a side at 128 and four at 64. The
            // number must be even, because odd rows are shifted and the pattern has to alternate
            // across the top and bottom seam too.
            const int n = std::max(4, size / 16), cell = size / n;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const float t = hash01(uint32_t(i + j * n), seed);
                    const float ox = float(i * cell) + ((j & 1) ? float(cell) / 2 : 0.0f);
                    const Rgba stone = mix(m.dark, m.light, 0.3f + 0.6f * t);
                    // A shifted row's last stone hangs half a cell over the right edge; the copy
                    // one tile to the left fills the gap at the left edge. At 128 it spans 120 to
                    // 136 and its copy -8 to 8.
                    for (int w = -1; w <= 0; ++w)
                        c.roundedRect(ox + float(w * size) + 1.5f, float(j * cell) + 1.5f,
                                      ox + float(w * size) + float(cell) - 1.5f, float(j * cell + cell) - 1.5f,
                                      float(cell) * 0.3f, stone);
                }
            break;
        }
        case Pattern::Slabs: {
            const int n = std::max(2, size / 32), cell = size / n;
            for (int k = 0; k < n; ++k) {
                // A joint is drawn at one side of a slab only, so where two tiles meet there is a
                // single joint and not a double one.
                c.fillRect(k * cell, 0, k * cell + std::max(1, size / 128), size, m.accent);
                c.fillRect(0, k * cell, size, k * cell + std::max(1, size / 128), m.accent);
            }
            break;
        }
        case Pattern::Tracks: {
            // Two wheel ruts along the road (north-south in the texture).
            for (float cx : {0.3f, 0.7f})
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x) {
                        const float d = std::abs(float(x) / float(size) - cx);
                        // The rut is strongest on its centre line, at 80 percent accent, and fades
                        // to nothing 0.06 of the tile to either side.
                        if (d < 0.06f) c.set(x, y, mix(c.at(x, y), m.accent, (0.06f - d) / 0.06f * 0.8f));
                    }
            break;
        }
        default: break;
    }
    return c;
}

// The same ground at one pixel per metre: box averages over the full texture.
Canvas miniature(const Canvas& full, float tileSize) {
    // One pixel per metre makes the side equal to the tile size, held between 4 and 64 pixels.
    const int s = std::clamp(int(std::lround(tileSize)), 4, 64);
    Canvas out(s, s);
    const int n = full.width();
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            // Neighbouring boxes share their limits, so no texel is skipped or counted twice. For
            // an 8 m tile from a 128 texture a box is 16 by 16 texels. The max keeps a box from
            // being empty, which would divide by zero below.
            const int x0 = x * n / s, x1 = std::max(x0 + 1, (x + 1) * n / s);
            const int y0 = y * n / s, y1 = std::max(y0 + 1, (y + 1) * n / s);
            uint32_t r = 0, g = 0, b = 0, k = 0;
            for (int j = y0; j < y1; ++j)
                for (int i = x0; i < x1; ++i) {
                    const Rgba p = full.at(i, j);
                    r += p.r;
                    g += p.g;
                    b += p.b;
                    ++k;
                }
            out.set(x, y, rgb(int(r / k), int(g / k), int(b / k)));
        }
    return out;
}

}  // namespace

std::vector<NamedPicture> groundTexturePictures() {
    std::vector<NamedPicture> out;
    std::map<std::string, bool> done;
    for (uint32_t row = 0; row < kGroundTextureCount; ++row) {
        const GroundTexture& t = groundTextureTable[row];
        const std::string name = t.name;
        // A name that occurs again in the table is drawn once, with the size and seed of its first
        // row.
        if (done[name]) continue;
        done[name] = true;
        // Rows from 41 on are the detail variants; this number has to follow the order of the
        // map's table. They are drawn smaller and get no miniature.
        const bool variant = row >= 41;
        // The seed comes from the row, so moving a row in the table changes how its ground looks.
        // Row 0 has 1000, row 2 has 1074.
        const Canvas full = groundTexture(materialOf(name), variant ? kVariantSize : kSize, 1000u + row * 37u);
        if (!variant) out.push_back({miniGroundTextureName(row), miniature(full, t.tileSize), false});
        out.push_back({name, full, false});
    }
    return out;
}

}  // namespace datagen
