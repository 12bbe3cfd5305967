// The default scenario maps read back through the game's own readers: the
// prologue, the header, the body with its map block (loaded as for a battle) and
// its mission block.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/io/stream.h"
#include "engine/images/image.h"
#include "map/battle_map.h"
#include "map/build/map_block_loader.h"
#include "map/build/map_records.h"
#include "map/build/overlay_catalogue.h"
#include "map/terrain/terrain_types.h"
#include "scenario/scenario_file.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_header.h"
#include "structures/bridge.h"

namespace {

struct LoadedScenario {
    ScenarioHeader header;
    MapBuildInput map;
    std::unique_ptr<MissionData> mission = std::make_unique<MissionData>();
};

void loadScenario(const std::string& name, LoadedScenario& out) {
    std::ifstream in(std::string(BROV_BINARY_DIR) + "/Data/maps/" + name + ".btt", std::ios::binary);
    ASSERT_TRUE(in) << name;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MemoryStream file(uint32_t(bytes.size()));
    file.write(bytes.data(), uint32_t(bytes.size()));
    file.rewind();
    ScenarioFileParts parts;
    ASSERT_TRUE(splitScenarioFile(file, parts));
    EXPECT_TRUE(parts.prologue.bodyCompressed);
    ASSERT_EQ(out.header.read(*parts.header, kScenarioDataVersion, false, false), HeaderReadResult::Ok);
    ASSERT_EQ(loadMapBlock(*parts.map, parts.bodyVersion, 1, out.map), MapBlockError::None);
    EXPECT_EQ(parts.map->remaining(), 0u);
    ASSERT_EQ(out.mission->read(*parts.mission, parts.bodyVersion, false, nullptr), MissionReadResult::Ok);
    EXPECT_EQ(parts.mission->remaining(), 0u);
}

uint32_t countKind(const MapBuildInput& m, uint32_t kind) {
    uint32_t n = 0;
    for (const MapSquare& q : m.squares) n += q.kind == kind ? 1u : 0u;
    return n;
}

// Squares carrying a piece of the overlay kind.
uint32_t countOverlay(const std::vector<MapSquare>& squares, uint32_t overlayKind) {
    uint32_t n = 0;
    for (const MapSquare& q : squares) {
        const OverlayPiece* p = overlayPieceAt(q.overlayPiece);
        n += p != nullptr && p->kind == overlayKind ? 1u : 0u;
    }
    return n;
}

// The cells infantry reach from the cell by the links between cells.
std::vector<bool> reachableOnFoot(const BattleMap& map, uint32_t from) {
    std::vector<bool> seen(map.cellGrid.size(), false);
    std::deque<uint32_t> open{from};
    seen[from] = true;
    while (!open.empty()) {
        const MapCell& c = map.cellGrid[open.front()];
        open.pop_front();
        for (uint32_t k = 0; k < c.linkCount(); ++k) {
            const MapCellLink& l = c.links[k];
            if (l.cost[0] == 255 || l.neighbour >= seen.size() || seen[l.neighbour]) continue;
            seen[l.neighbour] = true;
            open.push_back(l.neighbour);
        }
    }
    return seen;
}

// Whether infantry may stand in the cell at all: its own terrain is not closed to them.
bool standable(const BattleMap& map, const MapCell& c) {
    return c.blocked == 0 && terrainTypeTable[c.terrainRow(map) % kTerrainTypeCount].baseCost[0] < kImpassable;
}

// A picture of the built map for a person to look at: one pixel a tile, coloured
// by terrain, shaded by height; obstacle pieces in dark red.
void writeOverview(const std::string& name, const BattleMap& m) {
    const int32_t W = m.tileRowLength, H = m.tileRows;
    std::vector<uint32_t> pixels(size_t(W) * size_t(H));
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t t = m.terrainAt(x, y);
            const TerrainType& row = terrainTypeTable[t % kTerrainTypeCount];
            uint32_t r = 90, g = 150, b = 60;
            if (row.water != 0 || t == 105) { r = 40; g = 80; b = 200; }
            else if (t == 77 || t == 66) { r = 110; g = 160; b = 220; }
            else if (row.obstacleGround != 0) { r = 70; g = 60; b = 50; }
            else if (row.roadLike != 0) { r = g = b = 160; }
            else if (t == kTerrainTree || t == kTerrainBush || t == 75 || t == 76) { r = 30; g = 90; b = 30; }
            else if (t == kTerrainBuildingFootprint || t == kTerrainBuildingGround) { r = 190; g = 50; b = 30; }
            else if (t >= 63 && t <= 73) { r = 190; g = 170; b = 80; }
            const float shade = 0.6f + 0.4f * std::min(1.0f, std::max(0.0f, (m.heights.at(x, y) - 20.0f) / 40.0f));
            pixels[size_t(y) * size_t(W) + size_t(x)] = 0xFF000000u | (uint32_t(float(r) * shade) << 16) |
                                                                (uint32_t(float(g) * shade) << 8) |
                                                                uint32_t(float(b) * shade);
        }
    for (const auto& o : m.obstacles) {
        const int32_t x = int32_t(o->position.x + 0.5f), y = int32_t(o->position.y + 0.5f);
        if (x >= 0 && y >= 0 && x < W && y < H) pixels[size_t(y) * size_t(W) + size_t(x)] = 0xFF600000u;
    }
    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "tools";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / (name + ".bmp")).string(), W, H, pixels.data(), false));
}

}  // namespace

TEST(DefaultMaps, EachScenarioLoadsAndBuildsItsMap) {
    struct Case {
        const char* name;
        int32_t blocks;
        int32_t metres;
        bool buildings;
        uint32_t roads, barriers;  // squares with road and with barrier pieces, at least
    };
    for (const Case& c : {Case{"village farmland", 63, 1008, true, 300, 150}, Case{"wooded valley", 50, 800, false, 90, 0},
                          Case{"test ground", 31, 496, false, 60, 40}, Case{"river crossing", 63, 1008, true, 300, 100},
                          Case{"armoured meeting", 56, 896, true, 150, 100},
                          Case{"fortified line", 50, 800, true, 150, 100}}) {
        SCOPED_TRACE(c.name);
        LoadedScenario s;
        loadScenario(c.name, s);
        if (HasFatalFailure()) return;
        EXPECT_EQ(s.header.mapWidth, c.metres);
        EXPECT_EQ(s.map.blocksX, c.blocks);
        EXPECT_EQ(s.map.blocksY, c.blocks);
        EXPECT_EQ(!s.map.buildings.empty(), c.buildings);
        ASSERT_NE(s.map.elevation.heights, nullptr);
        EXPECT_EQ(s.map.elevation.heights->width(), 16 * c.blocks + 1);
        uint32_t roads = 0, barriers = 0;
        for (const MapSquare& q : s.map.squares)
            if (const OverlayPiece* p = overlayPieceAt(q.overlayPiece)) (p->isBarrier ? barriers : roads) += 1;
        EXPECT_GE(roads, c.roads);
        EXPECT_GE(barriers, c.barriers);

        const BattleMap map(std::move(s.map), MapBuildConditions{});
        EXPECT_EQ(map.mapWidth, float(16 * c.blocks));
        EXPECT_GE(map.cellGrid.size(), uint32_t(4 * c.blocks * c.blocks));
        EXPECT_EQ(map.obstacles.empty(), c.barriers == 0);
        writeOverview(c.name, map);
    }
}

// Where the wooded valley's river runs (metres east at a northing), as its map
// describes it.
float valleyRiverX(float y) {
    const float xs[4] = {400, 430, 380, 420}, ys[4] = {0, 250, 520, 800};
    for (int k = 0; k < 3; ++k)
        if (y <= ys[k + 1]) return xs[k] + (xs[k + 1] - xs[k]) * (y - ys[k]) / (ys[k + 1] - ys[k]);
    return xs[3];
}

// Where the river crossing's river runs (metres north at an easting), as its
// map describes it.
float crossingRiverY(float x) {
    const float xs[8] = {0, 120, 200, 360, 440, 780, 860, 1000}, ys[8] = {468, 468, 508, 508, 536, 536, 500, 500};
    for (int k = 0; k < 7; ++k)
        if (x <= xs[k + 1]) return ys[k] + (ys[k + 1] - ys[k]) * (x - xs[k]) / (xs[k + 1] - xs[k]);
    return ys[7];
}

// Infantry reach every cell they can stand in from the map's centre, except
// where the map means them not to: the wooded valley's river has no ford, so
// its eastern bank stays out of reach. The river crossing's river has no ford
// either: its two bridges are the only ways to the northern bank, and a map
// built without a battle lays no deck (the battle's crossings are checked with
// the battle), so that bank stays out of reach here.
TEST(DefaultMaps, InfantryReachEveryCellFromTheCentre) {
    for (const char* name : {"village farmland", "test ground", "wooded valley", "river crossing", "armoured meeting",
                             "fortified line"}) {
        SCOPED_TRACE(name);
        LoadedScenario s;
        loadScenario(name, s);
        if (HasFatalFailure()) return;
        const BattleMap map(std::move(s.map), MapBuildConditions{});
        const bool valley = std::string(name) == "wooded valley", crossing = std::string(name) == "river crossing";
        // The valley's centre lies in the river: start on the western bank.
        const int32_t cx = valley ? 20 : map.cellsPerRow / 2, cy = map.cellRows / 2;
        const MapCell& start = map.cellGrid.cellAtTile(8 * cx + 4, 8 * cy + 4);
        ASSERT_TRUE(standable(map, start));
        const std::vector<bool> seen = reachableOnFoot(map, start.number);
        uint32_t missed = 0, farReached = 0, farCells = 0;
        for (uint32_t n = 0; n < map.cellGrid.size(); ++n) {
            const MapCell& c = map.cellGrid[n];
            if (c.isStoreyCell() || c.isBridgeCell() || !standable(map, c)) continue;
            const bool farBank = (valley && float(c.cellX) * 8.0f > valleyRiverX(float(c.cellY) * 8.0f + 4.0f)) ||
                              (crossing && float(c.cellY) * 8.0f > crossingRiverY(float(c.cellX) * 8.0f + 4.0f));
            if (farBank) {
                ++farCells;
                farReached += seen[n] ? 1u : 0u;
                continue;
            }
            if (!seen[n] && ++missed <= 5) ADD_FAILURE() << "cell " << n << " at (" << c.cellX << ", " << c.cellY << ") terrain " << c.terrain;
        }
        EXPECT_EQ(missed, 0u);
        if (valley || crossing) {
            EXPECT_GT(farCells, 1000u);
            EXPECT_EQ(farReached, 0u);
        }
    }
}

TEST(DefaultMaps, VillageHasItsCrossroadsFordBridgeAndHills) {
    LoadedScenario s;
    loadScenario("village farmland", s);
    if (HasFatalFailure()) return;
    EXPECT_GT(countOverlay(s.map.squares, 2), 100u);  // the paved road
    EXPECT_GT(countOverlay(s.map.squares, 1), 100u);  // the gravel lane
    EXPECT_GT(countKind(s.map, 22), 100u);             // the stream's water
    EXPECT_GT(countOverlay(s.map.squares, 11), 50u);   // hedges
    EXPECT_GT(countOverlay(s.map.squares, 5), 10u);    // the stone wall
    EXPECT_GT(countKind(s.map, 24), 0u);               // the ford
    // The crossroads: the paved road's four-way piece.
    const MapSquare& cross = s.map.squares[62 * 126 + 62];
    ASSERT_NE(overlayPieceAt(cross.overlayPiece), nullptr);
    EXPECT_EQ(overlayPieceAt(cross.overlayPiece)->kind, 2u);
    EXPECT_EQ(overlayPieceAt(cross.overlayPiece)->arms, 0x55);
    EXPECT_EQ(s.map.bridges.size(), 1u);
    EXPECT_GE(s.map.buildings.size(), 8u);
    float low = 1e9f, high = -1e9f;
    const FloatGrid& h = *s.map.elevation.heights;
    for (int32_t y = 0; y < h.height(); y += 8)
        for (int32_t x = 0; x < h.width(); x += 8) {
            low = std::min(low, h.at(x, y));
            high = std::max(high, h.at(x, y));
        }
    EXPECT_GT(high - low, 10.0f);  // rolling, not flat
}

// The river crossing: a river no one wades from edge to edge, two bridges
// whose decks stand on dry ground at both ends over water between, a hamlet,
// and a winter's day in the north.
TEST(DefaultMaps, RiverCrossingHasTwoBridgesOverARiverInTheSnow) {
    LoadedScenario s;
    loadScenario("river crossing", s);
    if (HasFatalFailure()) return;
    constexpr uint32_t kWaterKind = 22, kFordKind = 24;
    const int32_t w = 2 * s.map.blocksX, h = 2 * s.map.blocksY;
    const auto kindAt = [&](int32_t i, int32_t j) { return s.map.squares[size_t(j) * size_t(w) + size_t(i)].kind; };
    EXPECT_GT(countKind(s.map, kWaterKind), 300u);
    EXPECT_EQ(countKind(s.map, kFordKind), 0u);
    // The water runs from the western edge to the eastern one.
    for (int32_t i : {0, w - 1}) {
        bool water = false;
        for (int32_t j = 0; j < h; ++j) water |= kindAt(i, j) == kWaterKind;
        EXPECT_TRUE(water) << "column " << i;
    }
    ASSERT_EQ(s.map.bridges.size(), 2u);
    for (const BridgeRecord& r : s.map.bridges) {
        SCOPED_TRACE(r.type);
        ASSERT_GE(r.type, 0);
        ASSERT_LT(uint32_t(r.type), kBridgeKindCount);
        const BridgeKind& kind = bridgeTable[size_t(r.type)];
        EXPECT_GE(kind.loadClass, 2u);  // vehicles cross it
        // Squares from the window's corner, as the loader gives them.
        std::set<std::pair<int32_t, int32_t>> covered;
        coveredSquares(r, kind.length, kind.width, covered);
        uint32_t water = 0;
        int32_t southmost = 1 << 30, northmost = -1;
        for (const auto& [x, y] : covered) {
            const int32_t i = x, j = y;
            ASSERT_TRUE(i >= 0 && j >= 0 && i < w && j < h);
            water += kindAt(i, j) == kWaterKind ? 1u : 0u;
            southmost = std::min(southmost, j);
            northmost = std::max(northmost, j);
        }
        EXPECT_GE(water, 2u);
        EXPECT_NE(kindAt(r.x, southmost), kWaterKind);
        EXPECT_NE(kindAt(r.x, northmost), kWaterKind);
    }
    EXPECT_GE(s.map.buildings.size(), 6u);
    EXPECT_EQ(s.header.region, 1);
    EXPECT_EQ(s.header.month, 1);
    EXPECT_GT(s.mission->snowLevel(), 0);
    EXPECT_GT(groundCoverClass(s.mission->groundCondition), 0);
}
