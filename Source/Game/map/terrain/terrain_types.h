// The fixed tables behind every 1 m tile: what a terrain type means for movement,
// cover, texturing and shaping (terrainTypeTable), the cover classes that types and
// tile edges refer to (terrainClassTable), the light obstacles laid over a tile
// (obstacleClassTable), the eight neighbour directions (directionTable), the square
// kinds of the map editor (squareKindTable) and the movement costs derived once at
// start-up (derivedCostTable).
#pragma once

#include <array>
#include <cstdint>

// Cost sentinels shared by terrain, obstacle, tile and cell costs.
inline constexpr int32_t kImpassable = 9999;
inline constexpr int32_t kBlocking = 9999999;

inline constexpr uint32_t kTerrainTypeCount = 107;
inline constexpr uint32_t kMobilityClassCount = 10;

// Terrain types the map's own code names.
enum TerrainTypeRow : uint8_t {
    kTerrainSand = 0,
    kTerrainMud = 2,
    kTerrainLowWall = 11,
    kTerrainTallWall = 12,
    kTerrainTree = 13,
    kTerrainBush = 14,
    kTerrainRubbleGround = 15,
    kTerrainBuildingFootprint = 17,
    kTerrainBuildingGround = 18,
    kTerrainDirt = 20,
    kTerrainGrass = 26,
    kTerrainCliff = 44,
    kTerrainCliffAlt = 45,
    kTerrainWater = 54,
    kTerrainBocage = 56,
    kTerrainUnderBridgeSoft = 57,
    kTerrainUnderBridgeHard = 58,
    kTerrainDeepFord = 66,
    kTerrainHedge = 67,
    kTerrainFord = 77,
    kTerrainRailroadBed = 78,
};

struct TerrainType {
    int32_t number;
    int32_t groundTexture;  // row of the ground texture table
    int32_t coverClass;     // terrainClassTable row of the tile itself
    int32_t spreadClass;    // terrainClassTable row written into neighbours' edges; 0 none
    int32_t baseCost[kMobilityClassCount];
    uint8_t routePassable;
    uint8_t buildingFloor;
    uint8_t openGround;
    uint8_t obstacleGround;
    uint8_t tripleFootCost;
    uint8_t water;
    uint8_t wet;
    uint8_t roadLike;
    float heightOffset;
    uint8_t cornerConnects;
    uint8_t cornerKeeps;
    uint8_t blends;
    uint32_t clutterProfile;
    uint32_t variantTerrain;
    uint32_t underBridgeTerrain;
    uint8_t treeGround;
    uint8_t treeNeighbour;
    uint8_t craterable;
    uint32_t impactEffects[4];
    float vegetationHeight;
    float passChance;
    float vegetationSightFactor;
    // How readily an impact sets the tile alight: 1 hardly, 2 sometimes, 3
    // always; any other value never burns.
    uint32_t fireClass;
    // The chance per metre driven that a vehicle bogs down here (before the
    // weather, the driver and the hull's ground pressure weigh in);
    // kWeatherDependentBogChance marks ground that is only as soft as the
    // weather makes it, 0 ground that never bogs a vehicle.
    float bogChance;
    // How the soil takes water: 1 light (sand, gravel, rock), 2 loam, 3 heavy
    // (clay fields, mud, marsh); heavy soil turns to mire soonest.
    uint32_t soilKind;
    // What walking on it sounds like and whether it is soft ground cover that
    // men, pieces and vehicles sink into (kSoftCoverTerrainKind).
    uint32_t terrainKind;
};

// The terrain kind of snow and like soft ground cover; every other row is
// ordinary ground (kind 1).
inline constexpr uint32_t kSoftCoverTerrainKind = 4;
inline constexpr uint32_t kOrdinaryTerrainKind = 1;

inline constexpr float kWeatherDependentBogChance = 0.000201578f;

struct TerrainClass {
    int32_t number;
    float groundCover;      // column 1
    float postureCover[3];  // columns 2..4
    int32_t soldierValue;
    int32_t spreadRadius;   // tiles
    uint8_t flags[4];       // the third: cover toward the edge
    float extra;
    char code;              // 0 for none
};

// What a round that a kind of ground cover stops meets, by the terrain type that
// gives the cover: how far (m) the cover reaches from its tile (the reach its
// class spreads into neighbouring edges; 0 for cover only on its own tile) and
// the impact sound.
struct CoverKind {
    float size;
    uint32_t sound;
};

struct ObstacleClass {
    uint32_t number;
    float value;
    uint8_t flags[4];  // the second: hard obstacle for reference tiles and ratings
    int32_t kind;      // 2: obstacle for the proximity field; > 0 blocks the cell link walk
    int32_t extraCost[kMobilityClassCount];
};

struct DerivedCost {
    int32_t cost[kMobilityClassCount];
    int32_t blendLevel;
};

struct Direction {
    int32_t dx;
    int32_t dy;
    uint32_t diagonal;
    uint32_t stepCost;
    uint32_t opposite;
    uint32_t previous;
    uint32_t next;
    uint32_t mirrorY;  // mirrored across the y axis
    uint32_t mirrorX;  // mirrored across the x axis
};

struct SquareKind {
    uint32_t number;
    uint32_t fileCode;
    uint32_t terrainType;
    uint32_t snowThreshold;  // ground cover class at which the snow kind replaces it
    uint32_t snowKind;
    char name[40];
};

extern const std::array<TerrainType, kTerrainTypeCount> terrainTypeTable;
extern const std::array<TerrainClass, 19> terrainClassTable;
extern const std::array<ObstacleClass, 8> obstacleClassTable;
extern const std::array<CoverKind, kTerrainTypeCount> coverKindTable;
extern const std::array<Direction, 8> directionTable;
extern const std::array<SquareKind, 48> squareKindTable;
extern std::array<DerivedCost, kTerrainTypeCount> derivedCostTable;

// Fills derivedCostTable from terrainTypeTable; idempotent.
void buildDerivedCostTable();
// The derived cost of one row and mobility class (also used by buildDerivedCostTable).
int32_t deriveTerrainCost(const TerrainType& row, uint32_t mobilityClass);

// The class value that decides which of two classes wins a tile edge: the larger
// of the ground cover and the posture-2 cover. 0 for a row out of range.
float terrainClassValue(uint32_t terrainClass);

// How much of a man or a vehicle the terrain type leaves in sight (1 all):
// the sight factor of its vegetation where it grows any, 1 on bare ground.
// A row out of range reads as bare ground.
float terrainConcealment(uint32_t terrainType);

// Whether a tile of the terrain type is soft ground cover that sinks what
// stands on it when the battle's ground condition has a cover depth; false
// for a row out of range.
bool isSoftGroundCover(uint32_t terrainType);
// How deep (m) men and pieces sink into that cover under a ground condition of
// the cover class (1 thin .. 3 deep snow); 0 for any other class. A vehicle
// sinks deeper the harder it presses on the ground.
float groundCoverDepthOfClass(int32_t coverClass);

// Whether a ground-clutter profile marks cliffs with the alternate cliff type.
bool clutterProfileHasCliffFlag(uint32_t profile);

// Whether men getting down from a vehicle may not step onto the terrain type:
// open water (a ford is waded) and building floors; unknown types too.
bool terrainBlocksDismount(uint32_t terrainType);

// Whether the terrain type is an obstacle for the proximity field: a base cost of
// 9999 or more for some vehicle class (1..9).
bool isProximityObstacle(uint32_t terrainType);

// The terrain type a square kind lays on its tiles, with the variant rule of the
// map editor; 0 for a kind out of range.
uint32_t terrainOfSquareKind(uint32_t kind, uint32_t variant);

// Direction index (0 = +x, counter-clockwise in 45-degree steps) of an integer vector.
uint32_t octantOfVector(int32_t dx, int32_t dy);
// Direction index of an angle in radians.
uint32_t octantOfAngle(float a);
