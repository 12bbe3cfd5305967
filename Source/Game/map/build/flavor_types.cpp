/*
 * Holds the constant table of flavor object kinds and answers questions about a kind from its row.
 * Row lookups go through flavorTypeRow, which gives a real row even for an unknown type, so
 * functions that must reject such a type test the range themselves. Which decorations are enabled
 * is kept in a bit mask beside the table, while the rows from the field works up are enabled by
 * position. Row order therefore matters: moving a row also means changing the mask and the type
 * limits.
 */
#include "map/build/flavor_types.h"

#include <cmath>

#include "core/io/resource_manager.h"

// clang-format off
const std::array<FlavorObjectType, kFlavorTypeCount> flavorObjectTable = {{
    // row code  w  d step cls height spread edge terrain crush see cover sight field range spot name
    {0,   1, 1, 1, 45, 1, 0.5f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "aircon"},
    {1,   2, 1, 1, 45, 1, 0.8f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "atm"},
    {2,   3, 1, 1, 15, 2, 0.8f,  8, 0, 108, 1, 0, 0, 0, 0,   0, 4, "barrel"},
    {3,  54, 2, 1, 15, 3, 1.5f, 13, 0, 108, 0, 0, 1, 1, 0,   0, 4, "barrier"},
    {4,   4, 2, 1, 45, 2, 1.0f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "bench"},
    {5,   5, 1, 1, 15, 2, 0.7f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "bin"},
    {6,  43, 2, 6, 15, 3, 2.0f,  8, 0, 108, 1, 0, 1, 0, 0,   0, 4, "cart"},
    {7,   6, 1, 1, 15, 2, 0.6f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "crate"},
    {8,   7, 1, 1, 45, 2, 0.8f,  4, 0, 108, 1, 0, 0, 0, 0,   0, 4, "drum"},
    {9,  49, 1, 1, 15, 2, 0.6f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "farm"},
    {10, 52, 1, 1, 15, 2, 0.6f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "farmb"},
    {11,  8, 1, 1, 15, 3, 1.0f,  3, 0, 108, 0, 0, 0, 0, 0,   0, 4, "fountain"},
    {12, 48, 2, 2, 15, 3, 1.0f,  3, 0, 108, 0, 0, 0, 0, 0,   0, 4, "fountain large"},
    {13, 47, 3, 2, 15, 1, 0.7f,  0, 0, 108, 0, 1, 0, 0, 0,   0, 4, "garden"},
    {14, 34, 1, 1, 15, 2, 0.6f,  4, 0, 108, 1, 0, 0, 0, 0,   0, 4, "gravestone"},
    {15, 35, 2, 1, 15, 2, 1.0f,  8, 0, 108, 1, 0, 0, 0, 0,   0, 4, "handcart"},
    {16, 36, 2, 2, 15, 2, 1.3f,  6, 0,  20, 1, 0, 1, 1, 0,   0, 4, "haystack"},
    {17,  9, 2, 2, 15, 2, 0.9f,  0, 0, 108, 0, 0, 0, 0, 0,   0, 4, "junk"},
    {18, 10, 1, 3, 15, 3, 0.8f,  7, 0, 108, 0, 0, 1, 0, 0,   0, 4, "log"},
    {19, 11, 1, 1, 45, 1, 0.4f,  0, 0, 108, 0, 0, 0, 0, 0,   0, 4, "manhole"},
    {20, 40, 1, 1, 30, 2, 0.3f,  5, 0, 108, 0, 0, 0, 0, 0,   0, 4, "milestone"},
    {21, 44, 1, 1, 15, 3, 2.1f,  3, 0, 108, 0, 0, 0, 0, 0,   0, 4, "monument"},
    {22, 12, 2, 2, 15, 2, 0.8f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "pallet"},
    {23, 45, 1, 1, 15, 2, 0.7f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "plant"},
    {24, 13, 1, 1, 45, 2, 0.7f,  3, 0, 108, 0, 0, 0, 0, 0,   0, 4, "pole"},
    {25, 14, 2, 2, 15, 1, 1.0f,  0, 0, 108, 0, 0, 0, 0, 0,   0, 4, "pond"},
    {26, 46, 1, 1, 45, 1, 0.8f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "poster"},
    {27, 15, 1, 1, 15, 2, 1.1f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "roadsign"},
    {28, 31, 1, 1, 15, 2, 1.1f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "roadsignb"},
    {29, 32, 1, 1, 15, 2, 1.1f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "roadsignc"},
    {30, 37, 1, 1, 15, 2, 0.7f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "roadside"},
    {31, 53, 1, 1, 15, 2, 0.7f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "roadsideb"},
    {32, 16, 1, 1, 30, 2, 0.3f,  5, 0, 108, 0, 0, 0, 0, 0,   0, 4, "rock"},
    {33, 17, 1, 1, 15, 1, 0.5f,  5, 0, 108, 1, 0, 0, 0, 0,   0, 4, "sack"},
    {34, 38, 2, 2, 15, 2, 1.5f,  8, 0, 108, 1, 0, 1, 1, 0,   0, 4, "shed"},
    {35, 18, 4, 2, 15, 3, 2.1f,  0, 0, 108, 1, 0, 1, 0, 0,   0, 4, "shelter"},
    {36, 50, 1, 1, 15, 1, 0.8f,  0, 0, 108, 1, 0, 0, 0, 0,   0, 4, "stove"},
    {37, 41, 1, 1, 15, 3, 1.8f,  3, 0, 108, 0, 0, 0, 0, 0,   0, 4, "streetlamp"},
    {38, 19, 1, 1, 15, 3, 1.8f,  3, 0, 108, 0, 0, 0, 0, 0,   0, 4, "streetlight"},
    {39, 20, 1, 1, 15, 3, 1.8f,  3, 0, 108, 0, 0, 0, 0, 0,   0, 4, "streetlightb"},
    {40, 42, 1, 1, 15, 2, 1.5f,  0, 0, 108, 0, 0, 0, 0, 0,   0, 4, "streetsign"},
    {41, 21, 1, 1, 30, 3, 0.7f,  5, 0, 108, 0, 0, 0, 0, 0,   0, 4, "stump"},
    {42, 22, 1, 1, 15, 3, 2.3f,  3, 0, 108, 0, 0, 0, 0, 0,   0, 4, "telephonepole"},
    {43, 23, 1, 1, 15, 2, 0.8f,  0, 0, 108, 0, 0, 0, 0, 0,   0, 4, "tire"},
    {44, 24, 1, 1, 45, 3, 2.5f,  3, 0, 108, 0, 0, 0, 0, 0,   0, 4, "trafficlight"},
    {45, 55, 2, 3, 15, 3, 1.0f,  3, 0, 108, 0, 0, 0, 0, 0,   0, 4, "vehicle"},
    {46, 33, 2, 6, 15, 3, 2.0f,  8, 0, 108, 1, 0, 1, 0, 0,   0, 4, "wagon"},
    {47, 39, 1, 1, 15, 2, 0.8f,  7, 0, 108, 0, 0, 0, 0, 0,   0, 4, "wood-pile"},
    {48, 25, 1, 4, 45, 3, 1.5f, 13, 0, 108, 1, 0, 1, 1, 1, 600, 1, "sandbags-left"},
    {49, 26, 1, 4, 45, 3, 1.5f, 13, 0, 108, 1, 0, 1, 1, 1, 600, 1, "sandbags-right"},
    {50, 27, 5, 1, 45, 4, 1.5f,  0, 0, 108, 1, 1, 1, 0, 1, 500, 1, "wire-4-"},
    {51, 28, 7, 1, 45, 4, 1.5f,  0, 0, 108, 1, 1, 1, 0, 1, 500, 1, "wire-566-"},
    {52, 29, 2, 1, 45, 5, 1.5f,  0, 15, 108, 0, 0, 0, 0, 1, 100, 0, "foxhole"},
    {53, 30, 3, 3, 15, 6, 1.5f,  3, 0, 108, 0, 0, 0, 0, 1, 500, 1, "hedgehog"},
    {54, 51, 1, 8, 90, 7, 0.75f, 5, 0, 108, 1, 0, 1, 1, 0,   0, 4, "grapevine"},
}};
// clang-format on

namespace {

// Bit t set: decoration row t (below the field works) is placed, offered and kept.
constexpr uint64_t kEnabledDecorations = [] {
    // Decoration rows end at 47, so 64 bits are enough. The 1 is widened before the shift, because
    // a row above 31 would not fit a 32-bit int.
    uint64_t m = 0;
    // These are row numbers, not map codes: 2 is the barrel, whose map code is 3.
    for (uint32_t t : {2u, 4u, 5u, 7u, 8u, 9u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u, 21u, 24u, 25u, 26u,
                       30u, 32u, 33u, 34u, 35u, 36u, 37u, 40u, 41u, 42u, 43u, 47u})
        m |= uint64_t(1) << t;
    return m;
}();

}  // namespace

// The fallback is the ordinary "atm" row, so the result does not tell a caller that the type was
// unknown. A negative number converted to uint32_t ends up there as well.
const FlavorObjectType& flavorTypeRow(uint32_t type) { return flavorObjectTable[type < kFlavorTypeCount ? type : 1]; }

const char* flavorTypeName(uint32_t type) { return flavorTypeRow(type).name; }

// The grapevine, row 54, lies above the range and is not a field work, although it is enabled like
// one.
bool isFlavorFieldWork(uint32_t type) { return type >= kFirstFieldWorkType && type <= kLastFieldWorkType; }

// The range test must come first, since shifting a 64-bit value by 64 or more is undefined. Field
// works and the grapevine give false here; isFlavorTypeEnabled adds them.
bool isFlavorDecorationEnabled(uint32_t type) {
    return type < kFirstFieldWorkType && ((kEnabledDecorations >> type) & 1u) != 0;
}

// The table limit comes first, because the second test alone would accept a number of any size
// from 48 up.
bool isFlavorTypeEnabled(uint32_t type) {
    return type < kFlavorTypeCount && (type >= kFirstFieldWorkType || isFlavorDecorationEnabled(type));
}

bool isFlavorTypeAvailable(uint32_t type) { return isFlavorTypeEnabled(type); }

// The wagon, 2 by 6 tiles, follows the ground; the crate, 1 by 1, does not. An unknown type gives
// false, because the fallback row is 1 by 1.
bool isFlavorGroundFollowing(uint32_t type) {
    const FlavorObjectType& r = flavorTypeRow(type);
    return r.width > 1 || r.depth > 1;
}

// Multiplies in whole degrees, then converts to radians. Six steps of the wagon's 15 degrees make
// 90 degrees, about 1.571. The angle is not reduced to one turn, so 30 steps give 450 degrees.
float flavorHeading(uint32_t type, int32_t rotationSteps) {
    return float(rotationSteps * flavorTypeRow(type).rotationStep) * 0.017453292f;
}

// Variant 0 of the barrel is "barrel1". Names that end in a dash simply take the number after it,
// as in "wire-4-1".
std::string flavorModelName(uint32_t type, int32_t variant) {
    return std::string(flavorTypeName(type)) + std::to_string(variant + 1);
}

int32_t countFlavorModelVariants(uint32_t type) {
    const ResourceManager* rm = ResourceManager::current();
    // Without the range test an unknown type would count the models of the fallback row.
    if (rm == nullptr || type >= kFlavorTypeCount) return 0;
    // n is both the count so far and the next variant to try. If models 1, 2 and 4 exist the
    // result is 2, as the search stops at the gap; it gives up at 99.
    int32_t n = 0;
    while (n < 99 && rm->hasModel(flavorModelName(type, n))) ++n;
    return n;
}

// The tiles are not clipped to the map, so a caller has to expect coordinates outside it.
void flavorObjectFootprintTiles(uint32_t type, const Vec3& position, std::set<std::pair<int32_t, int32_t>>& out,
                                float angle) {
    out.clear();
    const FlavorObjectType& r = flavorTypeRow(type);
    const float c = std::cos(angle), s = std::sin(angle);
    // An even size puts its extra tile on the positive side: width 2 gives offsets 0 and 1, depth
    // 6 gives -2 to 3. An unturned wagon at (10, 20) thus covers x 10 to 11 and y 18 to 23.
    const int32_t hw = (r.width - 1) / 2, hd = (r.depth - 1) / 2;
    for (int32_t i = -hw; i < r.width - hw; ++i)
        for (int32_t j = -hd; j < r.depth - hd; ++j) {
            const float fi = float(i), fj = float(j);
            // Turns the offset by the angle, moves it to the position and rounds to the nearest
            // whole number for coordinates from 0 up, as the cast cuts toward zero. Turned offsets
            // can land on the same tile and the set merges them: the 5 by 1 wire at (10, 10)
            // turned by 45 degrees covers just (9, 9), (10, 10) and (11, 11).
            out.insert({int32_t(fi * c - fj * s + position.x + 0.5f), int32_t(fj * c + fi * s + position.y + 0.5f)});
        }
}
