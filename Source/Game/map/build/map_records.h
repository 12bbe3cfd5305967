// The records of a scenario map besides its squares: placed buildings with their
// storeys and walls, bridges, flavor objects, and the tables they are read with.
// The map editor holds and edits them; the battle-map loader reads the same
// stream forms when a battle is built. Every reader checks what it reads against
// the grid of 1000 x 1000 squares and the tables, and fails on a short stream.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "core/math/vec3.h"
#include "map/map_random.h"
#include "map/build/map_square.h"

class Stream;

// The world grid of 8 m squares a scenario's map is cut from.
constexpr int32_t kMapGridSquares = 1000;
// The data version every writer writes.
constexpr int32_t kMapDataVersion = 155;
// The most storeys a building record may carry.
constexpr uint32_t kMaxBuildingLevels = 12;
// Overlay pieces at or above this row are no piece.
constexpr uint32_t kOverlayPieceCount = 235;
// Foliage codes and crater codes at or above these are none.
constexpr uint32_t kFoliageCodeCount = 45;
constexpr uint32_t kCraterCodeCount = 10;

// Availability of each ground type in the map editor (2 offered, 1 and 0 not; a
// square read with a type of availability 0 becomes type 0).
uint32_t groundTypeAvailability(uint32_t row);
// The ground type row of a file code (row 1 when no row carries it).
uint32_t groundTypeOfFileCode(uint32_t code);

// ---- Building footprints ----
struct BuildingFootprint {
    uint32_t type;
    uint32_t diagonal;    // 1..4 for the 45-degree types, else 0
    uint32_t rowOffsetEven;
    uint32_t rowOffsetOdd;
    uint32_t twin;        // the same footprint turned a quarter turn
    uint32_t width;       // 4 m units
    uint32_t depth;
    float storeyHeight;
    uint32_t margin;
};
extern const std::array<BuildingFootprint, 16> buildingFootprintTable;
// The footprint row of a type; row 0 (empty) for a type outside the table.
const BuildingFootprint& footprintOf(int32_t type);

// One entry of a footprint's edge list: a piece kind at a square.
struct FootprintEdge {
    int32_t kind;
    int32_t x;
    int32_t y;
};
// The edge entries of a footprint placed at (x, y) in 4 m units.
void listFootprintEdges(int32_t footprintType, int32_t x, int32_t y, std::vector<FootprintEdge>& out);
// Whether a footprint piece kind (0..17; other kinds cover nothing) covers tile
// (a, b) of its square, a running 0..7 west to east and b 0..7 south to north.
bool footprintPieceCovers(int32_t kind, int32_t a, int32_t b);
// Two edge lists touch when some entries share a square and their kinds' masks a bit.
bool footprintEdgesTouch(const std::vector<FootprintEdge>& a, const std::vector<FootprintEdge>& b);

// ---- Buildings ----
struct WallSection {
    int32_t facade = 0;        // facade model; 1 is the plain wall between touching buildings
    int32_t facadeValue = 0;
    bool damaged = false;
    int32_t upperFacade = 0;
};

struct BuildingLevel {
    WallSection walls[4];
};

// A building's catalogue template.
struct BuildingCatalogueRow {
    int32_t index;
    int32_t footprintType;
    int32_t constructionType;
    int32_t roofStyle;
    uint32_t levelCount;
    WallSection walls[3][4];  // facade, facade value, flag
};
// Catalogue ids run 0..499; the index maps an id to a row (0 = the empty row).
constexpr int32_t kCatalogueIdCount = 500;
uint32_t buildingCatalogueRowOf(int32_t catalogueId);
const BuildingCatalogueRow& buildingCatalogueRow(uint32_t row);

// The picking volume of a building.
struct BuildingBox {
    Vec3 centre;
    Vec3 axes[3];
    Vec3 lengths;
};

// What the battle map is handed for each building.
struct BuildingMapRecord {
    int32_t index = 0;
    int32_t footprintType = 0;
    int32_t x = 0;  // 4 m units relative to the map origin
    int32_t y = 0;
    int32_t damageState = 0;
    int32_t levelCount = 0;
    int32_t roofStyle = 0;
    int32_t materialSet = 0;
    int32_t variant = 0;
    int32_t facing = 0;  // 0..7
    int32_t flag = 1;
    int32_t constructionType = 0;
    int32_t catalogueId = -1;
    std::vector<BuildingLevel> levels;
};

class PlacedBuilding {
public:
    int32_t x = 0;  // footprint corner, 4 m units
    int32_t y = 0;
    int32_t rotation = 0;  // quarter turns
    BuildingBox box{};
    int32_t materialSet = -1;
    int32_t damageState = 0;
    int32_t footprintType = 0;
    int32_t roofStyle = 0;
    int32_t constructionType = 2;
    std::vector<BuildingLevel> levels;
    int32_t catalogueId = -1;
    int32_t variant = -1;

    PlacedBuilding() = default;
    // A generic building; its facades are drawn from the map's generator.
    PlacedBuilding(int32_t x, int32_t y, int32_t rotation, bool ruined, int32_t footprintType, uint32_t storeys,
                   MapRandom& rng);
    // A catalogue building.
    PlacedBuilding(int32_t x, int32_t y, int32_t rotation, int32_t catalogueId);

    void updateBox();
    // Called on a building already on the map with a newly placed one: when both are
    // generic and touch, the shared walls become plain walls.
    void joinPartyWalls(PlacedBuilding& other);
    void toMapRecord(BuildingMapRecord& record, int32_t dx, int32_t dy, int32_t index) const;
    void write(Stream& s) const;
    // False on a short stream or a field outside its range (footprint, rotation,
    // catalogue id, more than kMaxBuildingLevels levels).
    bool read(Stream& s, int32_t dataVersion);

};

// ---- Bridges ----
struct BridgeRecord {
    int32_t type = 0;
    int32_t x = 0;  // square
    int32_t y = 0;
    int32_t direction = 0;  // 0..7
    bool flag = false;

    void write(Stream& s) const;
    // False on a short stream or a direction outside 0..7.
    bool read(Stream& s);
};
// The offset in metres of a bridge's deck centre from its square's centre, for a
// bridge type of the given length and width (metres).
std::pair<float, float> bridgeAnchorOffset(const BridgeRecord& record, float length, float width);
// The squares under a bridge of that length and width.
void coveredSquares(const BridgeRecord& record, float length, float width, std::set<std::pair<int32_t, int32_t>>& out);

// ---- Flavor objects ----
constexpr uint32_t kFlavorTypeCount = 55;
// The map code a flavor type stores in files.
uint32_t flavorMapCode(uint32_t type);
// The first type carrying a map code; 1 when none does.
uint32_t flavorTypeOfMapCode(uint32_t code);

struct FlavorObjectRecord {
    int32_t type = 0;
    int32_t modelVariant = 0;
    int32_t x = 0;  // metres
    int32_t y = 0;
    int32_t rotation = 0;  // steps of the type's rotation step
    bool flag = false;

    void write(Stream& s) const;
    bool read(Stream& s, int32_t dataVersion);
};
