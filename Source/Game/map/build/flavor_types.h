// The kinds of flavor object a map scatters over its tiles (props, light
// obstacles, field works, grapevine rows) as a constant table, the footprint a
// kind covers, which kinds a map may place, and the battle's objects as the map
// sees them while it places and removes them.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "core/math/vec3.h"
#include "map/build/map_records.h"

struct FlavorObjectType {
    int32_t row;            // 0..54
    int32_t mapCode;        // 1..55, the value map records and saved games store
    int32_t width;          // tiles along the object's own x axis
    int32_t depth;          // tiles along its y axis
    int32_t rotationStep;   // degrees; the heading is a whole number of steps
    int32_t obstacleClass;  // 1..7: the obstacle class written into covered tiles
    float height;           // metres (scales the draw distance)
    int32_t spreadClass;    // terrain class spread around covered tiles
    int32_t edgeClass;      // terrain class written into covered tiles' edges
    int32_t tileTerrain;    // terrain type written into covered tiles; 108 leaves it
    uint8_t crushable;      // a vehicle running over it flattens it
    uint8_t seeThrough;     // drawn in the depth-sorted transparent pass too
    uint8_t givesCover;
    uint8_t blocksSight;
    int32_t fieldWork;      // 1 for the field works, rows 48..53
    int32_t spottingRange;  // metres, for hidden field works
    int32_t spottingClass;
    char name[16];          // model base name
};

// Sorted by name, the field works and the grapevine last.
extern const std::array<FlavorObjectType, kFlavorTypeCount> flavorObjectTable;

inline constexpr uint32_t kFlavorKeepsTerrain = 108;
inline constexpr uint32_t kFirstFieldWorkType = 48;
inline constexpr uint32_t kLastFieldWorkType = 53;
inline constexpr uint32_t kGrapevineType = 54;

// The row of a type, clamped into the table (a type past it reads as row 1).
const FlavorObjectType& flavorTypeRow(uint32_t type);
const char* flavorTypeName(uint32_t type);
// Sandbags, wire, foxhole and hedgehog: owned by a side, hidden until spotted.
bool isFlavorFieldWork(uint32_t type);
// The decorations below the field works a map, the editor and a saved game keep.
bool isFlavorDecorationEnabled(uint32_t type);
// The enabled decorations and every type from the field works up.
bool isFlavorTypeEnabled(uint32_t type);
// Whether the map places objects of the type: types above 47 always, the others
// when enabled.
bool isFlavorTypeAvailable(uint32_t type);
// Objects wider or deeper than a tile lean with the ground under them.
bool isFlavorGroundFollowing(uint32_t type);
// The heading in radians of so many rotation steps of the type.
float flavorHeading(uint32_t type, int32_t rotationSteps);

// The model of a variant (0-based): the row name followed by variant + 1.
std::string flavorModelName(uint32_t type, int32_t variant);
// How many numbered models of the type the current resource manager holds,
// counting from 1 up to the first missing one (0 without a resource manager).
int32_t countFlavorModelVariants(uint32_t type);

// Replaces out with the tiles an object of the type covers at the position
// (metres), turned by the angle (radians).
void flavorObjectFootprintTiles(uint32_t type, const Vec3& position, std::set<std::pair<int32_t, int32_t>>& out,
                                float angle);

// A flavor object of the battle as the map sees it while it places the
// scenario's objects: where it stands and how to take it away.
class MapFlavorObject {
public:
    virtual ~MapFlavorObject() = default;
    virtual uint32_t flavorType() const = 0;
    virtual Vec3 flavorPosition() const = 0;
    virtual float flavorHeading() const = 0;
    // Flattened after the delay; with a delay below 1 ms at once, its tiles
    // cleared.
    virtual void flattenAfter(int32_t delayMs) = 0;
    // Placed over something that blocks it: neither drawn nor written into the map.
    virtual void markRemoved() = 0;
};

// A flavor record as the map keeps it: the record, whether it has been placed,
// and the object made from it (owned by the battle).
struct PlacedFlavorRecord {
    FlavorObjectRecord record;
    bool placed = false;
    MapFlavorObject* object = nullptr;
};
