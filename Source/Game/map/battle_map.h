// The battlefield as data: the terrain height field extended with the grid of 1 m
// tiles, eight directional edge classes per tile, the 8 m cell grid's sizes, the
// deployment zones, the sample marks of craters, caches of the ground clutter fill
// and the change sets of a phase. One battle map exists while a battle or an
// editor preview exists; it reaches the battle only through MapHost.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/math/shape.h"
#include "map/build/elevation.h"
#include "map/build/flavor_types.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/terrain/ground_textures.h"
#include "map/cells/map_cell.h"
#include "map/labels/map_label.h"
#include "map/tiles/map_edits.h"
#include "map/build/map_square.h"
#include "map/obstacles/map_trees.h"
#include "map/obstacles/object_quadtree.h"
#include "map/cells/route_search.h"
#include "map/sight/cell_vegetation.h"
#include "map/sight/target_ref.h"
#include "map/terrain/terrain.h"

class BattleMap;
class LineOfSight;
class SightWorld;
class WindModel;
class WorldObject;
struct CellSpot;
struct CoverSearch;
struct FortificationSlot;
struct BridgeRecord;
struct BuildingMapRecord;
struct CellSet;
struct BuildingMapRecord;
struct MapBuildInput;
struct SightQuery;

// A trench as the ground height query sees it.
class MapTrench {
public:
    virtual ~MapTrench() = default;
    virtual Vec3 worldPosition() const = 0;
    // The trench's surface height at an offset from its position; false where it has none.
    virtual bool surfaceHeightAt(float dx, float dy, float& height) const = 0;
};

// One 1 m tile: terrain type, flags (alternate-cell bit 0, obstacle class bits 1-3,
// obstacle proximity bits 4-6) and the terrain type that set the proximity.
struct MapTile {
    uint8_t terrain = 20;
    uint8_t flags = 0;
    uint8_t proximitySource = 20;
    uint8_t spare = 0;

    bool alternateCell() const { return (flags & 1u) != 0; }
    uint32_t obstacleClass() const { return (flags >> 1) & 7u; }
    uint32_t proximity() const { return (flags >> 4) & 7u; }
    void setAlternateCell(bool on) { flags = static_cast<uint8_t>((flags & ~1u) | (on ? 1u : 0u)); }
    void setObstacleClass(uint32_t c) { flags = static_cast<uint8_t>((flags & ~0x0Eu) | ((c & 7u) << 1)); }
    void setProximity(uint32_t d, uint32_t source) {
        flags = static_cast<uint8_t>((flags & ~0x70u) | ((d & 7u) << 4));
        proximitySource = static_cast<uint8_t>(source);
    }
};
static_assert(sizeof(MapTile) == 4, "tiles are four bytes");

// What the map asks of the battle that owns it. The battle installs one; without
// it the map is built alone (tests, tools).
class MapHost {
public:
    virtual ~MapHost() = default;
    // The map is being built: the battle points its map field at it. Called before
    // any other construction step.
    virtual void mapRegistered(BattleMap& map) = 0;
    // One step of the load progress screen.
    virtual void loadProgressStep() = 0;
    // The map's grids exist: the battle starts a new, empty line-of-sight cache.
    virtual void resetSightCache() = 0;
    // A uniform value in [0, 1) from the battle's seeded generator (a fixed-seed
    // generator of the map's for a host that has none).
    virtual float random01();

    // ---- What cells, routes and point queries ask of the battle. The defaults
    // answer for a battle without structures, vehicles or trenches. ----
    // Entry i (from 0) of the battle's bridge list, or null.
    virtual const CellBridge* bridgeAt(uint32_t) const { return nullptr; }
    // The building at a position of the battle's building list, or null.
    virtual const CellBuilding* buildingAt(uint32_t) const { return nullptr; }
    // The terrain type a fortification standing on the cell names, or -1.
    virtual int32_t fortificationTerrainAt(const MapCell&) const { return -1; }
    // The storey cell, at the point's height, of a building containing the point.
    virtual MapCell* buildingCellAt(const Vec3&) { return nullptr; }
    // The cell of a bridge or other superstructure under the point.
    virtual MapCell* bridgeCellAt(const Vec3&) { return nullptr; }
    // The deck height of a bridge or superstructure under the point.
    virtual bool bridgeDeckAt(const Vec3&, float&) const { return false; }
    // The battle's trenches in list order.
    virtual const std::vector<const MapTrench*>& trenches() const;
    // Adds the cells of vehicles standing still (all sides), with their linked
    // neighbour cells when asked.
    virtual void collectVehiclesAtRest(std::set<uint32_t>&, bool /*withNeighbours*/) {}
    // Adds the tile keys vehicles cover in the box, leaving out the searching one.
    virtual void collectVehicleTiles(std::set<uint32_t>&, int32_t /*x0*/, int32_t /*x1*/, int32_t /*y0*/,
                                     int32_t /*y1*/, const WorldObject* /*searching*/) {}
    // The kind of map search started last: 1 cell, 2 tile.
    virtual void mapSearchStarted(uint32_t /*kind*/) {}
    // The shared search is no longer a building-interior or bridge search.
    virtual void clearStructureSearchFlags() {}
    // The frame rate over the last frames (the tile search eases off under load).
    virtual float framesPerSecond(uint32_t) const { return 1000.0f; }
    // Positions of building-interior and bridge route keys.
    virtual bool interiorNodePosition(uint32_t, Vec3&) const { return false; }
    virtual bool bridgeRouteKeyPosition(uint32_t, Vec3&) const { return false; }
    // The support fire missions of the battle's support units and assets.
    virtual void supportFireMissions(std::vector<SupportFireMission>&) const {}

    // ---- What the scattering of decoration asks of the battle ----
    // The battle's own tree for a scattered one; null lets the map make its own.
    virtual std::unique_ptr<MapTree> createTree(uint32_t /*number*/, BattleMap& /*map*/, uint32_t /*kind*/,
                                                int32_t /*x*/, int32_t /*y*/) {
        return nullptr;
    }
    // The type of the linear obstacle (hedge, wall, ...) containing the point, or -1.
    virtual int32_t linearObstacleTypeAt(const Vec3&) const { return -1; }
    // Detonates the blast that digs a scenario crater (casing and charge in kg);
    // false when the battle cannot, and the map digs the crater itself.
    virtual bool detonateScenarioCrater(const Vec3& /*at*/, float /*casingMass*/, float /*chargeMass*/) {
        return false;
    }
    // The battle's flavor objects. The two counters of the objects made and
    // flattened start again at 0 before a map places the scenario's objects.
    virtual void resetFlavorObjectCounters() {}
    // Makes an object of the record's type standing at (x, y) in metres (the
    // record's tile where negative) for the side (2 none), hidden from the other
    // side unless revealed; the battle owns it. Null when the battle has none.
    virtual MapFlavorObject* createFlavorObject(BattleMap& /*map*/, const FlavorObjectRecord& /*record*/,
                                                uint32_t /*side*/, bool /*revealed*/, float /*x*/, float /*y*/) {
        return nullptr;
    }
    // The standing flavor object other than exclude within 10 m of the point whose
    // footprint holds the point's tile, when that tile carries an obstacle class
    // and it is the object's; else null.
    virtual MapFlavorObject* flavorObjectAtTile(const Vec3& /*point*/, const MapFlavorObject* /*exclude*/) {
        return nullptr;
    }
    // The fortification slot dug into the tile of the cell, if any.
    virtual bool fortificationSlotAt(const MapCell&, int32_t /*x*/, int32_t /*y*/, FortificationSlot&) const {
        return false;
    }

    // ---- What building the cell graph asks of the battle ----
    // The battle makes its buildings and bridges from the scenario's records.
    virtual void createBridges(const std::vector<BridgeRecord>&) {}
    // The buildings dress the looks their records leave open from the map's seed.
    virtual void createBuildings(const std::vector<BuildingMapRecord>&, uint32_t /*mapSeed*/ = 1) {}
    // The battle's buildings and bridges in list order.
    virtual uint32_t buildingCount() const { return 0; }
    virtual MapBuilding* mapBuilding(uint32_t) { return nullptr; }
    virtual uint32_t bridgeCount() const { return 0; }
    virtual MapBridge* mapBridge(uint32_t) { return nullptr; }
    // Refills the set with the tiles under every bridge.
    virtual void collectBridgeCells(std::set<std::pair<int32_t, int32_t>>& tiles) { tiles.clear(); }
    // The largest texture the current graphics quality allows; 0 no limit of its own.
    virtual int32_t qualityTextureLimit() const { return 0; }

    // ---- What the ground clutter asks of the battle ----
    // Every clutter draw range is divided by this (never below 0.667).
    virtual float clutterDistanceScale() const { return 1.0f; }
    // Shadows are on and the sky has a light that casts them.
    virtual bool shadowsEnabled() const { return false; }
    // The battle's wind, or null for still air.
    virtual const WindModel* windModel() const { return nullptr; }
    // The position of the battle's camera; false lets the frame's camera serve.
    virtual bool battleCameraPosition(Vec3&) const { return false; }
    // The ground cover class of the mission (0 without snow, 1..3 snow).
    virtual int32_t groundCoverClass() const { return 0; }
    // A number that changes whenever the world the clutter is shaded by (its
    // objects, trenches, weather) may have changed; false when the host keeps
    // none, and then the clutter is placed anew every frame.
    virtual bool clutterWorldStamp(uint64_t&) const { return false; }
    // What sight lines ask of the battle, and the side whose trenches they see from.
    virtual const SightWorld* sightWorld() const { return nullptr; }
    virtual uint32_t localSide() const { return 0; }
    // The option switches of the map's objects: trees (0 not drawn) and the
    // place-name labels.
    virtual uint32_t treeOption() const { return 1; }
    virtual bool labelsShown() const { return true; }
    // The battle's distance scale divided by its zoom: draw distances shrink by it.
    virtual float treeDistanceScale() const { return 1.0f; }
};

// What cell construction reads of a square's overlay piece.
struct OverlayCellShape {
    int8_t cellRefX = 0;  // sign bit: the square's cell is blocked
    uint8_t cellRefY = 0;
    uint32_t cellTerrain = 0;
    uint8_t splits = 0;  // the square gets an alternate cell
    int8_t altRefX = 0;  // sign bit: the alternate cell is blocked
    uint8_t altRefY = 0;
    uint8_t altMask[8][8] = {};  // [b][a], row 0 at the north edge; 1: the alternate cell's tile
};
// The overlay piece table as cell construction sees it: null for no piece.
using OverlayCellLookup = const OverlayCellShape* (*)(uint32_t piece);

// How well a tile serves as a cell's reference tile for a mobility class: 26 for
// open ground away from obstacles, less near them, negative for unusable tiles.
int32_t tileRating(const MapTile& tile, uint32_t mobilityClass);

void setMapHost(MapHost* host);
MapHost* mapHost();
// The installed host's random01 (a fixed-seed generator of the map's without a
// host): the draws of shots through vegetation, aim points, cell spots and route
// costs shape the battle, so none of them comes from the system generator.
float mapRandom01();
// A whole number in [0, n) from mapRandom01; 0 for n <= 0.
int32_t mapRandomBelow(int32_t n);

// What the construction takes of the mission besides the map block.
struct MapBuildConditions {
    uint32_t groundCondition = 0;  // the mission's ground-condition row
    uint32_t temperature = 3;      // the mission's temperature row
    int32_t groundCoverClass = 0;  // 0 without snow, 1..3 the snow conditions
    float groundFactor = 0.0f;     // the mission's ground value (0 hard .. 1 soft) while craters are dug
    uint32_t baseTexture = 0;      // a ground texture always loaded
    float cloudCover = 0.0f;       // the mission's cloud cover (1: full overcast)
    uint32_t fogClass = 0;         // the mission's fog class (0: none)
    bool mergeZones = true;        // a battle folds each side's zones into one; previews keep them
    bool swapSides = false;        // the scenario's side swap: the two sides' zones trade places
    // Seeds every random draw of the construction, so the host, the client and
    // every reload lay the same map.
    uint32_t mapSeed = 1;
};

// The map being built or played, or null.
extern BattleMap* currentMap;
// The ground-condition row of the map being built.
extern uint32_t currentGroundCondition;
// The water squares of the current map, or null. The map owns the set.
extern SquareCoordSet* currentWaterSquares;
// The height of the current map's water surface in metres (0 without water).
extern float currentWaterLevel;

// Why a saved battle map was refused. Saved games come from the other player:
// every count, index and value is checked against the bytes left and the map's
// own sizes before anything is built.
enum class MapSectionError : uint8_t {
    None,
    Terrain,          // the height field's section
    Truncated,        // the stream ended inside the section
    BadTerrainType,   // a tile or proximity source outside the terrain types
    BadCellGrid,      // cell grid sizes that do not match the terrain
    BadCellCount,     // fewer cells than squares, or more than the bytes hold
    BadCell,          // a cell record that cannot be read or does not fit its place
    BadObstacle,      // an obstacle piece that cannot be read or names no cell
    BadCount,         // a list count larger than the bytes left could hold
    BadCoordinate,    // a crater mark, zone, water or bridge pair outside the map
    BadValue,         // a crater depth, rank, height, water level or clutter value out of range
};
const char* mapSectionErrorText(MapSectionError e);
// A saved tree's kind: a u16 row of treeKindTable, renumbered from older data
// versions; a kind that is not usable becomes the first usable kind.
bool readTreeKind(Stream& s, uint32_t dataVersion, uint32_t& kind);

class BattleMap : public Terrain {
public:
    static constexpr uint32_t kClutterTextureCount = 42;

    // The bare map of W x H blocks on the given heights (flat when null or of the
    // wrong size): ground, tile grid, edge classes and cell grid sizes. The
    // scenario's construction lays terrain, objects and cells on it.
    BattleMap(int32_t blocksX, int32_t blocksY, const FloatGrid* heights, PatchErrors errors = PatchErrors::Now);
    // The map of a saved game, read from its section under the data version of
    // the file. The section is decoded and checked whole before the map registers
    // itself; on a refusal `loadError` says why and the map must be discarded.
    BattleMap(Stream& s, uint32_t dataVersion);
    ~BattleMap() override;

    // Reads a saved map; null (with the reason in `why`) when the section is refused.
    static std::unique_ptr<BattleMap> readSaved(Stream& s, uint32_t dataVersion, MapSectionError* why = nullptr);
    // Writes the battlefield in its current state for a saved game.
    void save(Stream& s) const override;
    // Storey cells of a loaded map hold building numbers until the battle's
    // buildings exist again; this turns them into buildings.
    void resolveCellBuildings();
    // The map of a scenario: the squares, records and heights the map block loader
    // made, laid in stages each relying on the ones before it.
    BattleMap(MapBuildInput input, const MapBuildConditions& conditions);

    // ---- Construction stages ----
    // Truncates or extends the squares to 2W x 2H; added squares take one kind
    // drawn from the seed.
    void fitSquareCount(uint32_t mapSeed);
    // Snow: pieces not shown at the cover class go, kinds at or past their snow
    // threshold become their snow kind (a snowed road over dirt becomes "dirt
    // snow" row 35).
    void applyGroundCover(int32_t coverClass);
    void writeSquareTerrain();
    void addBuildingReferences(const std::vector<BuildingMapRecord>& buildings);
    // Square by square, the tiles under building references (footprint or,
    // for rubble, rubble ground), then the overlay piece's tiles: their terrain
    // and, by their blend values, their ground texture's weight; building ground
    // is left alone. Road and track squares hold their patch at level 2 or finer.
    void layOverlayTiles();
    // Evens wet ground (never raising it) and road surfaces, except under
    // bridges, then adds each tile's height offset.
    void smoothHeights();
    // The battle makes its buildings from the records; the ground under each is
    // levelled to its lowest sample and its tiles become building ground.
    void placeBuildings(const std::vector<BuildingMapRecord>& records, uint32_t mapSeed);
    void layOverlayDecals();
    void placeLinearObstacles(uint32_t mapSeed);
    void fillZones();
    void mergeSideZones(bool swapSides);
    // Water squares and their neighbours join the interpolation's water set, and
    // the patches of the set are sharpened.
    void collectWaterSquares();
    // The patches under and around the water squares keep finer meshes; the
    // construction and the saved-map reader both call it once the set is known.
    void sharpenWaterPatches();

    // The overview texture of the whole map from the tiles' ground textures.
    void buildMinimap() override;

    // ---- Ground clutter ----
    // Appends the quads of what grows on the area's half-metre points.
    void updateFrame(const ClutterArea& area, ClutterBatch& batch) override;
    bool addClutterInputs(ClutterFrameKey& key) const override;
    // The longest draw range among the kinds that can grow on tiles x0 .. x0 + n
    // by y0 .. y0 + n (n the area's side in metres).
    float maxClutterRange(const ClutterArea& area, int32_t x0, int32_t y0) const;
    // The clutter profile of a tile: its terrain's, or for snowed ground the one
    // its square had before the snow (0 when the map keeps none).
    uint32_t clutterProfileAt(int32_t x, int32_t y) const;
    // Whether the 3 m square of the key lies in the light along the direction
    // (a vector toward the sun or moon); objects only, the ground casts no shade.
    bool clutterSquareLit(uint32_t squareKey, const Vec3& lightDirection) const;

    // Where a map's tiles, edge classes and cells come from when it registers.
    enum class GridContents : uint8_t {
        Fresh,    // made here: blank tiles, no edge classes, plain square cells
        Adopted,  // already in place (a saved map's, decoded and checked): kept
    };
    // Registers the map, builds its tile and cell grids (as `contents` says) and caches.
    void initServices(GridContents contents);
    void createTileGrid();
    void createCellGrid(GridContents contents);
    void clearSquareCaches();
    // Takes over the water squares of an interpolation and publishes them.
    void adoptWaterSquares(std::unique_ptr<SquareCoordSet> squares);

    // Connects the obstacle pieces with each other and indexes them.
    void finishObstacles();

    // ---- Tiles ----
    bool tileInside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < tileRowLength && y < tileRows; }
    MapTile& tile(int32_t x, int32_t y) { return tiles[static_cast<std::size_t>(y * tileRowLength + x)]; }
    const MapTile& tile(int32_t x, int32_t y) const { return tiles[static_cast<std::size_t>(y * tileRowLength + x)]; }
    uint32_t terrainAt(int32_t x, int32_t y) const { return tile(x, y).terrain; }
    void setTerrain(int32_t x, int32_t y, uint32_t t) {
        tile(x, y).terrain = static_cast<uint8_t>(t);
        noteGroundEdit();
    }
    uint32_t edgeClass(int32_t x, int32_t y, uint32_t d) const {
        return (edgeClasses[static_cast<std::size_t>(y * tileRowLength + x)] >> (4 * d)) & 15u;
    }
    void setEdgeClass(int32_t x, int32_t y, uint32_t d, uint32_t c) {
        uint32_t& e = edgeClasses[static_cast<std::size_t>(y * tileRowLength + x)];
        e = (e & ~(15u << (4 * d))) | ((c & 15u) << (4 * d));
    }
    // Lays a square kind's terrain on the 8 x 8 tiles of square (cx, cy).
    void fillSquare(int32_t cx, int32_t cy, uint32_t terrain);

    // ---- Tile refinement (construction) ----
    // Swaps blending neighbours tile by tile; every draw comes from a generator
    // seeded from mapSeed for this stage.
    void ditherTerrainBorders(uint32_t mapSeed);
    // Squares (2W x 2H, row-major) without an overlay piece that are steep toward
    // a neighbour square become cliff where their samples are steep.
    void markSteepSquares(const std::vector<MapSquare>& squares);
    void markCliffs(int32_t x0, int32_t y0, int32_t width, int32_t height, bool gentle);
    void copyEdgeTiles();
    void fillDiagonalCorners();

    // ---- Ground texturing (construction) ----
    // The ground texture rows the map needs, each with the tiles that show it: the
    // base texture (no tiles of its own), every tile's terrain texture and the
    // texture of every square's overlay piece (the piece's 64 tiles; pieceTexture
    // answers a piece's texture column; kNoGroundTexture: none).
    using GroundTextureUse = std::map<uint32_t, uint64_t>;
    GroundTextureUse collectGroundTextures(const std::vector<MapSquare>& squares, uint32_t baseTexture,
                                           const std::function<uint32_t(uint32_t)>& pieceTexture = {}) const;
    // Orders the textures into layers (the base texture first when needed, the
    // others by row) and hands them to the terrain with the cloud shadows, which
    // fog or full overcast leave out. The terrain has at most Terrain::kMaxLayers
    // layers: when the map needs more textures, the base texture and the textures
    // that cover the most tiles (ties: the lower row) keep layers of their own,
    // and every other texture is drawn with the layer of its stand-in
    // (groundTextureStandIn, followed until a texture with a layer), or with
    // layer 0 when its chain reaches none.
    void loadGroundTextures(const GroundTextureUse& textures, uint32_t baseTexture, float cloudCover,
                            uint32_t fogClass);
    // The same with every texture counted alike.
    void loadGroundTextures(const std::set<uint32_t>& textures, uint32_t baseTexture, float cloudCover,
                            uint32_t fogClass);
    // The layer a ground texture row is drawn with (its own or its stand-in's),
    // or -1 when the map does not show it. Always below layerCount.
    int32_t groundLayerOf(uint32_t textureRow) const;
    // Every tile's terrain texture takes full weight in its layer's plane.
    void paintTerrainWeights();
    // One tile of an overlay piece over tile (x, y): the tile takes the piece's
    // tile type (108 leaves it alone; building tiles stay) and the piece's texture
    // (kNoGroundTexture: none) its weight from the blend value (0 nothing .. 1 all).
    void paintPieceTile(int32_t x, int32_t y, uint32_t pieceTexture, uint32_t tileType, float blend);
    // The overview texture's pixels (A8 R8 G8 B8 words, row 0 at the south edge),
    // smoothed; each tile's texture picture is loaded once.
    std::vector<uint32_t> overviewPixels(const OverviewSize& size) const;

    // ---- Edge classes and obstacle proximity ----
    void markProximity(int32_t x, int32_t y, bool strong);
    void markObstacleProximity();
    void recomputeProximity(int32_t x0, int32_t x1, int32_t y0, int32_t y1);
    void spreadEdgeClass(int32_t x, int32_t y, uint32_t terrainClass, float value);
    void markSlopesAndSpread();
    void setSlopeEdge(int32_t x, int32_t y, int32_t dx, int32_t dy, uint32_t terrainClass, uint32_t k, bool strong);

    // ---- Point queries (points outside the map are clamped; none fails) ----
    // A world coordinate's tile: add 0.5 and truncate toward zero.
    static int32_t roundToTile(float c) { return static_cast<int32_t>(static_cast<double>(c) + 0.5); }
    MapCell& cellAt(const Vec3& p);
    float groundHeightAt(float x, float y) const;
    // Whether each point from + (to - from) * (i / count), 0 < i < count, stands
    // no lower than groundHeightAt there: the answer of asking every point, with
    // the ground read only where the block tops under a point do not settle it.
    bool pointsClearOfGround(const Vec3& from, const Vec3& to, int32_t count) const;
    // True when the point was put on a bridge deck; z is always rewritten.
    bool placeOnSurface(Vec3& p) const;
    float slopeToward(float x, float y, float heading, float distance) const;
    void clampInside(float& x, float& y) const;
    struct TerrainCover {
        bool terrainWins = false;
        uint32_t coverClass = 0;
        uint32_t edgeClass = 0;
    };
    float terrainCoverAt(uint32_t octant, uint32_t column, float x, float y, TerrainCover* out = nullptr) const;
    float terrainCoverToward(const Vec3& d, const Vec3& p, uint32_t column, TerrainCover* out = nullptr) const;
    // What gives a man his body cover against a round.
    struct BodyCover {
        // Clear when the cover is a terrain feature found toward the shooter
        // (coverKind names its terrain type); set when it is the man's own
        // ground, or the feature was not found within its reach.
        bool ownGround = true;
        uint32_t coverKind = 0;    // terrain type giving the cover
        uint32_t terrainKind = 0;  // terrain type under the man
    };
    // The body cover (0..1) the ground gives a man of the posture (0 standing,
    // 1 kneeling, 2 lying) at position against a round flying from -> to: the
    // terrain cover toward the shooter, less for a round coming down steeply.
    float coverValue(const Vec3& from, const Vec3& to, const Vec3& position, uint32_t posture,
                     BodyCover* out = nullptr) const;
    int32_t zoneOfCell(const MapCell& cell, uint32_t side) const;
    const std::set<std::pair<int32_t, int32_t>>* zoneCells(int32_t key) const;
    float pathLength(const MapCell& start, const std::vector<uint32_t>& path) const;
    // The tree reaching highest above the ground among the trees of the quadtree
    // leaves the sphere touches (the first of equal trees), or null.
    const MapTree* tallestTreeNear(const Vec3& p, float radius) const;
    // Raises the point 1.5 m above the tallest tree near it; false when none.
    bool raiseAboveObjects(Vec3& p, float radius) const;

    // ---- Drawing the map's objects ----
    // The trees the current pass's camera sees, thinned by rank with distance; the
    // normal pass draws its last list again while the camera stands still (3 s at
    // most); the shadow map's depth pass draws only trees near enough to cast.
    void drawObjects(const ShadowPassFacts& shadow);
    // The place-name labels the current pass's camera sees, while the labels are shown.
    void drawMarkers();

    // ---- Decoration laid when the map is built (squares: 2W x 2H, row-major) ----
    // Trees and bushes by the squares' densities, stamped into the tiles and ranked.
    void scatterTrees(const std::vector<MapSquare>& squares);
    // Every tree gives cover to its cell (three at most per cell); builds treeQuadtree.
    void assignTreesToCells();
    // A label over the centre of every square that carries a name.
    void placeLabels(const std::vector<MapSquare>& squares);
    // Places the scenario's flavor records (flavorRecords) and three grapevine
    // rows on every vineyard square; the vines' model variants are drawn from the
    // map's generator seeded from mapSeed.
    void placeFlavorObjects(uint32_t mapSeed);
    enum class FlavorPlacement : uint8_t { Placed, Outside, AlreadyPlaced, Unavailable, NoObject, Rejected };
    // Places one record at (x, y) in metres (negative: the record's own tile) for
    // the side. An object already on its tiles is flattened, unless it is field
    // works, or, with failOnOverlap, the new one is removed instead. The tiles
    // under it on open ground take its obstacle class, proximity, edge classes
    // and terrain, and their cells choose their reference tiles again.
    FlavorPlacement placeFlavorObject(PlacedFlavorRecord& record, uint32_t side, bool revealed, bool failOnOverlap,
                                      float x = -1.0f, float y = -1.0f);
    // Digs the craters the squares' crater densities ask for; groundFactor is the
    // mission's (0 hard .. 1 soft).
    void placeScenarioCraters(const std::vector<MapSquare>& squares, float missionGroundFactor);

    // ---- Edits during the battle (journaled through the installed MapEditJournal) ----
    // A tile's terrain type (tiles outside the grid are ignored); not journaled.
    void setTileTerrain(int32_t x, int32_t y, uint32_t type);
    // Repaints the linear-obstacle tiles under the box with the type; a box one
    // tile wide widens by a tile on each side.
    void repaintObstacleTiles(uint32_t type, const OrientedBox& box);
    CraterResult makeCrater(const Vec3& position, float diameter);
    void applyTileRestore(const TileRestore& restore);
    void lowerHeightsTo(const std::set<std::pair<int32_t, int32_t>>& samples, float z);
    // A collapsed building's footprint becomes building ground; its storeys leave
    // the route graph and the cells around are relinked.
    void collapseBuilding(MapBuilding& building);
    // Takes every cell of a destroyed bridge out of the route graph.
    void unlinkBridgeCells(const MapBridge& bridge);
    // The tree standing at the point (else the nearest one) falls by the fraction.
    void setTreeFallAt(float x, float y, float fraction);

    // ---- Sight lines (only what lies strictly between the two ends) ----
    // Whether the height samples stay below the line, and how much the vegetation of
    // the cells crossed dims it (factor from 1; 0.1 or below blocks). False: blocked.
    bool lineClearOfTerrain(const SightQuery& q, float& factor) const;
    // How much the trees standing in the cells crossed dim the line.
    bool lineThroughCellCover(const SightQuery& q, float& factor) const;
    // Each square cell's ground level: the 75th-percentile height of its samples.
    void computeCellGroundLevels();

    // ---- Standing spots and cover ----
    // The cell's spots best first: a ground cell's 64 tiles, a storey's or a deck's
    // own spots. Taken spots are unusable when exclusive, else a third as good;
    // with a preferred point nearer spots are better.
    void listCellSpots(const uint32_t* currentKey, const MapCell& cell, const std::set<uint32_t>* taken,
                       uint32_t facing, bool exclusive, uint32_t mobilityClass, const Vec3* preferred,
                       std::vector<CellSpot>& out) const;
    // One tile's rating as a spot of the cell facing the direction (0..7);
    // CellSpot::kUnusable where no one may stand.
    int32_t tileSpotScore(const uint32_t* currentKey, int32_t x, int32_t y, const MapCell& cell, uint32_t facing,
                          uint32_t mobilityClass) const;
    // The share of the cross line d tiles in front of the tile that screens it.
    float screenFraction(int32_t x, int32_t y, int32_t distance, uint32_t facing) const;
    // A nearby cell reachable by the class that the threat cannot see (hidden set
    // when one was found), else one it sees poorly, else one of the farthest ring.
    uint32_t findCoverCell(LineOfSight& sight, const CoverSearch& search, bool* hidden);

    // ---- Cell construction and cell edits ----
    // One cell per square (squares in row order, 2W x 2H), alternate cells of split
    // squares, reference tiles, building-flag terrain, ground levels and step squares.
    void buildSquareCells(const std::vector<MapSquare>& squares, OverlayCellLookup pieces,
                          const std::set<std::pair<int32_t, int32_t>>* stepSquares = nullptr);
    void addAlternateCell(const MapSquare& square, MapCell& cell, const OverlayCellShape& piece, int32_t x8,
                          int32_t y8);
    // The cell takes terrain type t when at least a fraction q of its own tiles
    // hold it (q <= 0: at once).
    void reevaluateCellTerrain(MapCell& cell, uint32_t t, float q);
    void chooseReferenceTile(MapCell& cell);
    void updateReferenceTiles();
    void linkSquareCells();
    // Links the cell with its neighbour squares: without a set in directions 3..0
    // only, with one in all eight, leaving out the set's cells in 4..7.
    void relinkCell(MapCell& cell, const std::set<uint32_t>* leaveOut, bool queued, bool withAlternate);
    void relinkCells(const std::set<uint32_t>& cells, bool chooseReferenceTiles);
    // What a queued relink does when the battle's timer queue runs it: unlinks the
    // cell, then links it again (a storey's openings and stairs, a split square's
    // alternate cell) and with the listed neighbours in order.
    void runCellUpdate(uint32_t cell, const std::vector<uint32_t>& neighbours);
    // Hands a relink of the cell to the battle's timer queue (at once without one).
    void queueCellUpdate(uint32_t cell, std::vector<uint32_t> neighbours);
    void linkCellPair(MapCell& a, MapCell& b);
    void linkToAlternate(MapCell& cell);
    // An on-foot link between two cells: the cost for infantry, closed to vehicles.
    void linkCellsOnFoot(uint32_t a, uint32_t b, int32_t cost);
    void applyBridgeTiles();
    void addBuildingStoreyCells();
    void addBridgeCells();
    // Splits a square cell into the tiles that stay (a) and those of a new cell
    // (b). Refused for a cell that is split already, a storey or bridge cell, or
    // empty sets.
    enum class SplitResult : uint8_t { Split, AlreadySplit, NotSquareCell, EmptyPart };
    SplitResult splitCell(MapCell& cell, const CellSet& a, const CellSet& b);
    // The cell where the ray from the cell's position along the angle leaves the map.
    MapCell* edgeCellToward(const MapCell& cell, float angle);

    // ---- Route requests (0 no route, 1 paused, 2 found) ----
    RouteResult findCellRoute(uint32_t start, uint32_t goal, std::vector<uint32_t>* path, bool includeStart,
                              uint32_t* cost, uint32_t mobilityClass, uint32_t side, uint32_t occupantMode,
                              bool cautious, uint32_t* budget, float randomSpread);
    RouteResult continueCellRoute(std::vector<uint32_t>* path, uint32_t* cost, uint32_t* budget);
    void restartCellRoute();
    struct TileRouteAsk {
        uint32_t start = 0;
        uint32_t goal = 0;
        const uint32_t* finalKey = nullptr;
        bool replaceLast = false;
        std::vector<uint32_t>* path = nullptr;
        float startHeading = -1.0f;  // radians; negative none
        float goalHeading = -1.0f;
        float cutFraction = 0.0f;
        bool thin = false;
        uint32_t* cost = nullptr;
        const std::set<uint32_t>* extraExcluded = nullptr;
        const WorldObject* vehicle = nullptr;
        uint32_t mobilityClass = 0;
        int32_t proximityLimit = 0;
        bool allowShallow = false;
        uint32_t* budget = nullptr;
    };
    RouteResult findTileRoute(const TileRouteAsk& ask);
    RouteResult continueTileRoute(std::vector<uint32_t>* path, uint32_t* cost, uint32_t* budget);
    void restartTileRoute();
    // 2 with the goal tile's key as the path when the straight line is open, else 0.
    RouteResult straightTileRoute(const Vec3& from, const Vec3& to, uint32_t mobilityClass, int32_t proximityLimit,
                                  std::vector<uint32_t>& path) const;

    // ---- Fields ----
    MapCellGrid cellGrid{*this};
    std::unique_ptr<TileRouteSearch> tileSearch = std::make_unique<TileRouteSearch>();
    std::unique_ptr<CellRouteSearch> cellSearch = std::make_unique<CellRouteSearch>();
    std::set<uint32_t> occupiedCells;  // refilled by every cell request
    std::set<uint32_t> excludedTiles;  // refilled by every tile request
    ObjectQuadtree<MapTree> treeQuadtree;
    std::vector<std::unique_ptr<MapTree>> trees;
    // The place-name labels of the named squares, in placement order.
    MapLabelList labels;
    // The scenario's flavor records, placed or not, with the battle's objects made from them.
    std::vector<PlacedFlavorRecord> flavorRecords;
    std::map<uint32_t, int32_t> groundLayers;  // ground texture row -> layer
    // What each pass (0 normal, 1 shadow depth) drew last, with the camera it saw.
    struct TreePass {
        std::vector<std::pair<MapTree*, float>> visible;  // tree and its camera distance
        bool stamped = false;
        uint32_t stampMs = 0;
        Vec3 position, forward, up;
        float fovX = 0.0f, fovY = 0.0f;
    };
    TreePass treePasses[2];
    float treeRankLimitsSq[kTreeRankCount] = {};
    float largestTreeDrawDistance = 0.0f;
    std::vector<MapTile> tiles;
    std::vector<uint32_t> edgeClasses;
    int32_t tileRowLength = 0;
    int32_t tileRows = 0;
    int32_t cellsPerRow = 0;
    int32_t cellRows = 0;
    std::vector<float> cellGroundLevel;  // per square cell
    // What sight lines meet of the square cells' vegetation, read from the
    // cells' terrain and cellGroundLevel (every writer of which builds it anew
    // or forgets it).
    CellVegetation cellVegetation;
    std::map<std::pair<int32_t, int32_t>, float> sampleMarks;
    // Deployment zones by key: 3s + 1 .. 3s + 3 belong to side s; cell coordinates.
    std::map<int32_t, CellSet> zones;
    // The wall, hedge, fence and rubble pieces, and their index.
    std::vector<std::unique_ptr<LinearObstacle>> obstacles;
    ObjectQuadtree<LinearObstacle> obstacleQuadtree;
    struct CoarseSampleCache {
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<float> values;  // -1: not computed yet
        // Entry (cx, cy) of the 4 m samples, x major: the one layout that the
        // clutter fill and the tile edits share.
        std::size_t index(uint32_t cx, uint32_t cy) const { return std::size_t(cx) * height + cy; }
    };
    std::unique_ptr<CoarseSampleCache> coarseSampleCache;
    std::unordered_set<uint32_t> objectSquareHits;
    std::unordered_set<uint32_t> objectSquareMisses;
    AlignedBox mapBounds;
    std::set<std::pair<int32_t, int32_t>> bridgeTiles;
    int32_t bridgeTilesId = 0;  // the id of the tile set, kept through saved games
    uint8_t placingCraters = 0;
    float groundFactor = 0.0f;
    std::vector<uint8_t> squareClutter;  // per square
    // The clutter kinds' textures, loaded the first time a kind grows.
    std::array<TextureRef, kClutterTextureCount> clutterTextures;
    std::array<uint8_t, kClutterTextureCount> clutterTextureTried{};
    std::set<std::pair<int32_t, int32_t>> changedTiles;
    std::unique_ptr<SquareCoordSet> waterSquares;
    // Why the saved-game constructor refused its section (None otherwise).
    MapSectionError loadError = MapSectionError::None;
    // The scenario's squares as the construction left them (2W x 2H, row-major).
    std::vector<MapSquare> squares;

private:
    static void ensureDerivedCosts();
    MapSectionError readSection(Stream& s, uint32_t dataVersion);
    float clampedHeight(int32_t x, int32_t y) const { return sampleHeight(x, y); }
};
