// The fixed tables buildings are made from: roof styles, construction types and
// the wall styles that place windows, long windows, doors and holes along a wall.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

struct ConstructionType {
    uint32_t type;
    float strengthFactor;
    float wallArmour;
    float cover;
};
extern const std::array<ConstructionType, 4> constructionTypeTable;

struct RoofStyle {
    uint32_t style;
    uint8_t modelNumber;   // 0: no roof model
    uint8_t textureGroup;  // "roofG"
    uint8_t extraLevel;    // 1: the roof is a level of its own with parapet walls
    uint32_t region;
    uint32_t traceCode;
    float height;            // metres above the top storey
    uint32_t footprintType;  // the footprint the roof model fits; 0 none
};
inline constexpr uint32_t kRoofStyleCount = 29;
extern const std::array<RoofStyle, kRoofStyleCount> roofStyleTable;
// The row of a style, row 0 for a style outside the table.
const RoofStyle& roofStyleOf(uint32_t style);

enum class WallItemKind : uint32_t { End = 0, Window = 1, LongWindow = 2, Door = 3, Hole = 4 };
struct WallItem {
    WallItemKind kind;
    float a;  // fraction along the wall of the opening and its drawn part
    float b;  // fraction along the wall of the firing spot behind it
};
struct WallStyle {
    uint32_t kind;
    const char* name;  // empty for the unnamed kinds
    std::array<WallItem, 6> items;
};
inline constexpr uint32_t kWallStyleCount = 64;
inline constexpr uint32_t kWallKindBlownOut = 30;
inline constexpr uint32_t kWallKindParapet = 31;
extern const std::array<WallStyle, kWallStyleCount> wallStyleTable;
// The row of a kind, row 0 (no items) for a kind outside the table.
const WallStyle& wallStyleOf(uint32_t kind);
// How many items the kind has before its list ends.
uint32_t wallItemCount(uint32_t kind);
// The item at which two touching buildings share a door: item 0 for the blown-out
// and parapet kinds, else the first door item, or none.
std::optional<uint32_t> firstDoorItem(uint32_t kind);
// Every item of the kind is a door (a kind without items counts as door-only).
bool isDoorOnlyKind(uint32_t kind);

// Roof styles of maps older than version 77 in today's numbering.
uint32_t remapLegacyRoofStyle(uint32_t style);
