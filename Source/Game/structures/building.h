// Buildings: a box-shaped house of storeys on one of fifteen footprints, built
// from its placement record. Every storey has four walls whose kinds place
// doors, windows and holes, a floor grid of 1 m cells that soldiers walk and fire
// from, and one map cell of the route graph; the storeys are linked by stairs, to
// the ground outside through the ground doors, and to touching buildings through
// their shared walls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/world/world_object.h"
#include "map/build/map_records.h"
#include "map/cells/map_cell.h"
#include "structures/facade_catalogue.h"
#include "structures/buildings/building_damage.h"
#include "structures/buildings/building_mesh.h"
#include "structures/buildings/building_tables.h"
#include "structures/buildings/wall_models.h"

class Stream;

// One wall of a storey as the placement gives it.
struct WallSpec {
    uint32_t kind = 0;     // row of the wall style table
    uint32_t balcony = 0;  // 0 none, 1..10 the balcony part
    bool cracked = false;  // the wall starts damaged
    uint32_t firstKind = 0;
};

// The record a building is constructed from.
struct BuildingPlacement {
    uint32_t footprintType = 1;
    int32_t x = 0;  // the footprint's first corner in 4 m squares
    int32_t y = 0;
    uint32_t state = 0;
    uint32_t storeyCount = 1;
    uint32_t roofStyle = 0;
    int32_t facade = 0;    // facade number, or the texture variant of a model building
    uint32_t variant = 0;  // detail variant 1..10
    uint32_t orientation = 0;
    uint32_t doorMode = 1;
    uint32_t constructionType = 0;
    int32_t modelId = -1;  // -1: a facade building
    std::vector<std::array<WallSpec, 4>> walls;  // one entry per storey
};
// The placement of a map's building record (the map passes door mode 1).
BuildingPlacement placementFromMapRecord(const BuildingMapRecord& record);

// What construction asks of the battle around it.
struct BuildingSetting {
    bool setUpPhase = false;   // buildings stand complete while forces are set up
    uint32_t missionRegion = 0;
    int32_t facadeCount = buildingFacadeCount;  // the facade styles to draw from
    // The seed of the looks a record leaves open (facade style, detail
    // variant): the map's, so that every build of a map dresses its houses
    // alike whatever drew random numbers before.
    uint32_t drawSeed = 0;
};
// The seed a building's open looks are drawn from: its map's seed and its
// place in the map's list.
uint32_t buildingDrawSeed(uint32_t mapSeed, uint32_t listIndex);

// A 1 m floor cell of a storey.
struct GridSpot {
    uint8_t x = 0;
    uint8_t y = 0;
    bool operator==(const GridSpot& o) const { return x == o.x && y == o.y; }
    bool operator<(const GridSpot& o) const { return x != o.x ? x < o.x : y < o.y; }
};

// Floor cell values.
enum FloorCell : uint8_t {
    kFloorCellFloor = 1,
    kFloorCellBalcony0 = 2,  // 2 + side: the balcony outside that side
    kFloorCellFiringSpot = 30,
    kFloorCellWall = 254,
    kFloorCellOutside = 255,
};

struct FloorGrid {
    uint32_t sizeX = 0;
    uint32_t sizeY = 0;
    std::vector<uint8_t> cells;  // (x, y) at x * sizeY + y

    void reset(uint32_t w, uint32_t d, uint8_t value) {
        sizeX = w;
        sizeY = d;
        cells.assign(size_t(w) * d, value);
    }
    bool inside(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && uint32_t(x) < sizeX && uint32_t(y) < sizeY;
    }
    uint8_t at(int32_t x, int32_t y) const { return cells[size_t(x) * sizeY + size_t(y)]; }
    uint8_t& at(int32_t x, int32_t y) { return cells[size_t(x) * sizeY + size_t(y)]; }
};

// What a line meets at a building's walls.
enum WallTrace : int32_t {
    kTraceClosed = 0,      // a wall without windows or openings, or the roof
    kTraceWindows = 1,     // a wall with windows or usable openings
    kTraceOpen = 8,        // a blown-out wall or a parapet
    kTraceInside = 9,      // both ends inside
    kTraceMiss = 10,
    kTraceSharedWall = 11,
};

enum class OpeningKind : uint32_t { Doorway = 0, Door = 1, DoorMode2 = 2, Hole = 3, Blocked = 4 };

class Building : public WorldObject, public MapBuilding {
public:
    struct WallOpening {
        OpeningKind kind = OpeningKind::Door;
        uint8_t x = 0;  // floor-grid cell
        uint8_t y = 0;
        int64_t link = -1;  // map cell it leads to; -1 while unlinked
    };
    struct Wall {
        uint8_t side = 0;
        uint8_t partsBorrowed = 0;
        uint8_t opened = 0;
        uint8_t sharedWall = 0;
        uint32_t kind = 0;
        uint32_t firstKind = 0;
        uint32_t balcony = 0;
        std::vector<WallOpening> openings;
        std::vector<GridSpot> nearWindowSpots;
        std::vector<GridSpot> firingSpots;
        float damage = 0.0f;
        // The models the wall is drawn from, empty until built: the wall, the
        // replacement wall shown when its storey has partly fallen, the balcony.
        WallModelRef model, rubbleModel, balconyModel;
    };
    struct Storey {
        FloorGrid floorGrid;
        std::array<Wall, 4> walls;
        uint8_t occupied = 0;
        uint8_t hasBlownWall = 0;
        std::vector<uint16_t> debrisIds;  // rubble piles on the level; 0 is none
    };

    Building(uint32_t index, const BuildingPlacement& placement, const BuildingSetting& setting = {});
    // The battle's road: a map record becomes its placement.
    Building(const BuildingMapRecord& record, uint32_t index, const BuildingSetting& setting = {});

    bool isRubble() const override { return state >= 4; }
    void setBaseHeight(float h) override;
    void updateTopAndBounds();
    float storeyShare() const;
    float crackThreshold() const { return 0.33f * storeyShare(); }
    void resetFrameFlags();
    bool isModelBuilding() const { return modelId >= 0; }

    // ---- Geometry ----
    // Floor grid point (x, y, height above the base) to the world, and back.
    Vec3 gridTransform(float gx, float gy, float z) const;
    Vec3 inverseGridTransform(const Vec3& p) const;
    // The map tile under a floor cell.
    std::pair<int32_t, int32_t> tileUnderCell(int32_t gx, int32_t gy) const;
    float baseHeight() const { return corners[0].z; }
    float widthMetres() const { return widthM; }
    float depthMetres() const { return depthM; }
    bool isDiagonal() const;

    // Whether the point lies inside the ground footprint.
    bool containsPoint(float x, float y) const override;
    void footprintBounds(float& minX, float& minY, float& maxX, float& maxY) const override;
    // The tiles the footprint covers.
    void groundTiles(std::vector<std::pair<int32_t, int32_t>>& out) const override;

    // ---- Queries ----
    // The top of the standing storeys, with the roof's height in states 0 and 1
    // when asked; above the base, or above sea level when absolute.
    float topHeight(bool withRoof = true, bool absolute = false) const;
    int32_t standingStoreyCount() const;
    // The level at a height; out of range: clamped, or -1.
    int32_t storeyAtHeight(bool clamp, float z) const;
    // The band at the top where blasts and fire count as at the top: bottom, height.
    std::pair<float, float> topZone() const;
    uint32_t storeyCellNumber(int32_t storey) const;
    uint32_t cellNumberAtHeight(float z) const;
    bool isOpenLevel(int32_t level) const;
    std::pair<int32_t, int32_t> gridToTile(int32_t gx, int32_t gy) const { return tileUnderCell(gx, gy); }
    // The floor cell of a world point; 63 for anything outside 0..62.
    void worldToGridClamped(const Vec3& p, uint32_t& gx, uint32_t& gy) const;
    // The interior route node of a world point on a storey.
    uint32_t interiorNodeId(int32_t storey, float x, float y) const;
    uint32_t interiorNode(int32_t storey, int32_t gx, int32_t gy) const;
    bool isInteriorNodeFloor(uint32_t node) const;
    // The point in the footprint box, or with `upper` in the balcony box on a side
    // that carries a balcony.
    bool containsPoint(bool upper, float x, float y) const;
    bool containsPointAtStorey(Vec3& p, bool clampHeight) const;
    // The level of the point and the side nearest to it; the result is the angle
    // from the building's position to that side's middle, in [0, 2 pi).
    float locateNearestWall(const Vec3& p, int32_t& storey, int32_t& side, bool clamp) const;
    // What a segment meets at the walls (the codes of `WallTrace`).
    int32_t traceWalls(const Line& segment, bool insideCounts, Vec3* hitPoint, Vec3* hitNormal) const;
    int32_t traceAtStorey(const Vec3& from, int32_t storey, const Vec3& to, bool insideCounts, Vec3* hitPoint,
                          Vec3* hitNormal) const;
    // Every floor cell of the storey scored for a soldier facing the direction.
    void listStoreySpots(const uint32_t* fromNode, int32_t storey, uint32_t direction,
                         std::vector<CellSpot>& out) const;
    void listCellSpots(const uint32_t* currentKey, uint32_t storey, uint32_t facing,
                       std::vector<CellSpot>& out) const override {
        listStoreySpots(currentKey, int32_t(storey), facing, out);
    }
    // A soldier stands at the height; the camera's scaled distance decides whether
    // the interior is shown.
    void noteOccupant(bool showInterior, float z, float cameraDistance);
    void noteDestination(float cameraDistance);

    // ---- Storey layout ----
    GridSpot wallCellAt(uint32_t side, bool inset, float fraction) const;
    // Appends the wall's openings from its kind.
    void makeWallOpenings(bool ground, Wall& wall, uint32_t doorMode, bool markTiles);

    // ---- The route graph ----
    uint32_t firstCellNumber() const override { return firstCell; }
    uint32_t storeyCount() const override { return uint32_t(storeyCountValue); }
    void storeyCellPosition(uint32_t storey, const Vec3* toward, Vec3& out) const override;
    float coverValue() const override { return constructionTypeTable[constructionType].cover; }
    uint32_t listIndex() const override { return index; }
    uint32_t storeyCellCount() const override { return uint32_t(storeys.size()); }
    void setFirstCellNumber(uint32_t n) override { firstCell = n; }
    Vec3 mapPosition() const override { return position; }
    Sphere boundingSphere() const override { return bounds; }
    void linkStoreyCells() override;
    void linkAllWallOpenings() override;
    void linkAdjacentBuilding(MapBuilding& other) override;
    void markSharedWalls() override;
    void linkWallOpenings(Wall& wall, int32_t level);
    WallOpening& addBackOpening(OpeningKind kind, const Vec3& point, int32_t level, int32_t side, const Building& from,
                                int32_t fromLevel);
    bool hasOpeningTo(int32_t level, uint32_t cellNumber) const;
    void reopenWall(int32_t level, int32_t side);
    void rebuildEmptyGroundWalls();
    void openingTiles(std::vector<std::pair<int32_t, int32_t>>& out) const;
    // The interior nodes of a step from one of this building's level cells to
    // another cell: where the soldier leaves (fromNode) and where he arrives
    // (toNode: a node of the other level or building, or the ground tile's key).
    // Attempts after the first shift the stairs sideways. False when no opening
    // of the level leads to the cell.
    bool transitionNodes(uint32_t& fromNode, uint32_t fromCell, uint32_t toCell, uint32_t* toNode, uint8_t* isStairs,
                         int32_t attempt);

    // ---- Damage ----
    // The blast pressure of a charge at a distance, never nearer than a minimum.
    using BlastPressure = float (*)(float chargeKg, float distance, float minDistance);
    // An explosion somewhere in the battle; the building decides whether it is in reach.
    void applyBlast(const BuildingBlast& blast, BlastPressure pressure, BuildingDamageEvents& events);
    // The same once the blast's damage at the footprint is known (d: the blast
    // point's distance from the footprint box).
    void applyBlastDamage(const BuildingBlast& blast, float distance, float damage, BuildingDamageEvents& events);
    // Damage to the wall nearest the blast; -1 blows it out at once.
    void damageWallAt(const Vec3& point, bool postDamage, float damage, BuildingDamageEvents& events);
    // Kind 30, opened; in live play the wall's links are repaired.
    void blowOutWall(int32_t storey, int32_t side, bool live, BuildingDamageEvents& events);
    bool wallStandsAt(float x, float y) const;
    float wallArmour(bool reduced) const;
    float cellCover() const { return coverValue(); }
    // The collapse a blast brings about; the quick one for a building built as rubble.
    void collapse(BuildingDamageEvents& events);
    void collapseToRubble();
    // The replay side of the journal records; false for a record that names no
    // storey or wall of this building.
    bool applyStateRecord(const BuildingStateRecord& r, BuildingDamageEvents& events);
    bool applyWallBlownRecord(const WallBlownRecord& r, BuildingDamageEvents& events);
    bool applyWallDamageRecord(const WallDamageRecord& r);
    // The building's damage values as a record, and the record taken over:
    // refused whole when its storeys are not this building's.
    BuildingDamageRecord damageRecord() const;
    bool applyDamageRecord(const BuildingDamageRecord& r);
    // The editor's cycle of damage states.
    void cycleDamageState();
    // The editor's roof change: the next roof style that fits the footprint at
    // the orientation, the house first turned on by half a turn (a quarter on
    // square footprints) when asked; the mission's region only unless any region
    // is allowed. False, with nothing changed, when no other style fits; the
    // roof is made again when asked. A model building keeps its roof.
    bool changeRoof(bool anyRegion, bool rebuild, bool turn, uint32_t missionRegion = 0);
    // The editor's next facade style (1..facadeCount, a model building its
    // model's next texture variant) and next detail variant (1..10); the walls
    // and roof are made again.
    void nextFacadeStyle(int32_t facadeCount);
    void nextFacadeVariant();

    // ---- Saved games ----
    // The world-object part, then the building with all its storeys.
    void save(Stream& s) const;
    // A building read back from a saved game of the given data version; null when
    // the record is cut short or names anything outside the tables or its grid.
    static std::unique_ptr<Building> load(Stream& s, int32_t dataVersion, int32_t facadeCount = 1);

    // ---- The turn-start snapshot ----
    void writeSnapshot(Stream& s) const;
    // False when the stream ends early; the building is then left as it was.
    bool readSnapshot(Stream& s);

    bool pickQuery(PickKey key, uint32_t& out) override;
    // Draws the building's walls, openings and roof, or its heap of rubble.
    void draw(float alpha) override;
    // The drawn shape, made again when the look changes.
    const BuildingMesh& mesh();
    // Builds every wall's models whose slots are out of date.
    void buildWallParts();

    uint32_t index;
    uint32_t footprintType = 1;
    int32_t modelId = -1;
    std::array<Vec3, 4> corners;
    std::array<Plane, 4> wallPlanes;
    uint32_t constructionType = 0;
    float storeyHeight = 2.5f;
    uint32_t roofStyle = 0;
    int32_t facade = 1;
    uint32_t variant = 1;
    uint32_t orientation = 0;
    int32_t storeyCountValue = 1;
    int32_t levelCount = 1;
    GridSpot stairsLow, stairsHigh;
    int32_t gridSizeX = 0;
    int32_t gridSizeY = 0;
    int32_t margin = 2;
    uint32_t firstCell = 0;
    uint8_t deeperThanWide = 0;
    uint8_t cutAway = 0;
    uint8_t occupied = 0;
    // Drawn from its far model last frame: a house at the limit keeps its
    // look until it is well past it.
    bool usingDistantModel = false;
    // Opened, or the camera stands in it, and near: the battle has it drawn
    // again faint in the blended pass after the opaque scene. Set by each
    // draw of the opaque pass.
    bool seeThrough = false;
    std::vector<Storey> storeys;
    OrientedBox footprintBox, balconyBox, hitBox;
    float strength = 0.0f;
    float damageTotal = 0.0f;
    float upperDamage = 0.0f;
    float roofDamage = 0.0f;
    uint32_t state = 0;

private:
    Building() : index(0) {}
    bool readRecord(Stream& s, int32_t dataVersion, int32_t facadeCount);
    // Which regions' roof styles may be chosen.
    struct RoofRegion {
        uint32_t mission = 0;
        bool any = false;
    };
    // The footprint a roof must be made for at the orientation: the twin
    // footprint's at the orientations that turn the house onto it.
    uint32_t roofFootprintType(uint32_t atOrientation) const;
    bool roofStyleFits(uint32_t style, uint32_t atOrientation, const RoofRegion& region) const;
    void fitRoofStyle(uint32_t missionRegion);
    void computeStrength();
    void computeWallPlanes();
    void computeBoxes(const Vec3& centre);
    void setStairAnchors();
    void buildStoreys(const BuildingPlacement& placement);
    void makeFloorGrid(Storey& storey) const;
    void clearDoorExit(uint32_t side, GridSpot& cell);
    void paintBalcony(Storey& storey, const Wall& wall) const;
    void collectFiringSpots(Storey& storey, Wall& wall, bool roofLevel) const;
    void applyStartState(uint32_t startState);
    void dropLevel();
    void dropRoofLevel(bool second, BuildingDamageEvents* events);
    void refreshTopLevelRubble(BuildingDamageEvents* events);
    void refreshLevelCell(int32_t level, BuildingDamageEvents* events);
    void clearLevelRubble(int32_t level, BuildingDamageEvents* events);
    // A building level whose map cell is the number, or none.
    Building* buildingOfCell(uint32_t cellNumber, int32_t& level) const;
    // The opening cell of an item fraction along a side's wall line.
    GridSpot openingCellAt(uint32_t side, float fraction) const;

    BuildingMesh drawnMesh;
public:
    RoofParts roofParts;  // the roof's models, empty until built
private:
    float widthM = 8.0f;
    float depthM = 8.0f;
    float top = 2.5f;
    // World to floor grid: the world point turned by the grid's axis, then shifted.
    float axisCos = 1.0f;  // the grid's x axis in the world
    float axisSin = 0.0f;
    Vec3 inverseShift;
};

// Puts the wall's models in its slots: the wall model of its length and kind,
// the replacement wall on the ground storey and on the top two storeys of a
// house of three or more, the balcony when it has one. A model the data lacks:
// false and the wall left as it was, unless forced, when the shape the model
// is made from stands in. The blown-out and parapet kinds have no balcony;
// the parapet no parts at all. A model building's walls are not built here.
bool buildWallGeometry(Building& b, Building::Wall& w, int32_t storey, bool force);
// The wall's models as they should be now, its slots when they already hold
// them; forced as above.
struct WallParts {
    WallModelRef model, rubbleModel, balconyModel;
};
WallParts resolveWallParts(const Building& b, const Building::Wall& w, int32_t storey);
// A facade building's roof models, whole and damaged: the data's by the
// footprint's size and the roof style's model number (the size's order by the
// orientation, swapped when the data lacks it), else the shape they are made
// from; none for rubble, for the flat roofs and the roof levels of their own.
RoofParts resolveRoofParts(const Building& b);
void buildRoofGeometry(Building& b);

// The editor map block's per-wall record: kind, balcony, cracked, first kind;
// cracked from data version 59, the first kind from 62 (else 1).
void writeWallSpec(Stream& s, const WallSpec& w);
bool readWallSpec(Stream& s, int32_t dataVersion, WallSpec& w);

// Reads the u16 index of a snapshot record and hands the rest to that building
// of the list. A record for no building is refused (false): the rest of the
// stream cannot be told apart.
bool readBuildingSnapshot(Stream& s, const std::vector<Building*>& buildings);
