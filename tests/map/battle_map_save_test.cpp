// The battle map written into a saved game and read back: the same battlefield
// comes back, older files are read by their own layouts, and a section from a
// hostile peer is refused without registering a map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/map_random.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/obstacles/obstacle_drawing.h"
#include "map/terrain/map_water.h"
#include "map/terrain/terrain_types.h"
#include "support/village_map.h"

namespace {

constexpr uint32_t kVersion = 157;

// One storey whose cell number must match its place in the fixture's grid: cells 0 to 15 are the
// squares, 16 is the alternate cell, and the storey comes next as 17. Its list position 3 is what
// CountingHost answers to.
struct Storeys : CellBuilding {
    uint32_t firstCellNumber() const override { return 17; }
    uint32_t storeyCount() const override { return 1; }
    void storeyCellPosition(uint32_t, const Vec3*, Vec3& out) const override { out = Vec3(5.0f, 5.0f, 0.0f); }
    float coverValue() const override { return 0.8f; }
    uint32_t listIndex() const override { return 3; }
};

// Counts the maps that a load registers, to show that a refused section registers none. It gives
// out its building at list position 3 alone, so a wrongly decoded position yields null.
struct CountingHost : MapHost {
    int registered = 0;
    const CellBuilding* building = nullptr;
    void mapRegistered(BattleMap&) override { ++registered; }
    void loadProgressStep() override {}
    void resetSightCache() override {}
    const CellBuilding* buildingAt(uint32_t i) const override { return i == 3 ? building : nullptr; }
};

// A 2 x 2 block battlefield with something of every kind the section carries:
// rolling heights, mixed terrain, obstacle classes and proximity, edge classes,
// linked cells with a split square and a building storey, wall pieces, a crater,
// zones, square clutter, water, bridge tiles and a ground decal.
struct SavedMapFixture {
    // Cell 17 of the map points at this object; being declared first, it is destroyed after the
    // map.
    Storeys building;
    std::unique_ptr<BattleMap> map;

    explicit SavedMapFixture(bool withStorey = true) {
        map = std::make_unique<BattleMap>(2, 2, nullptr);
        BattleMap& m = *map;
        // The ground must be uneven in every patch: the test of the level-of-detail errors asserts
        // that the plain and the sharpened measure differ, which flat ground would not give.
        for (int32_t j = 0; j < m.samplesY; ++j)
            for (int32_t i = 0; i < m.samplesX; ++i)
                m.setSampleHeight(i, j, 10.0f + 2.0f * std::sin(0.2f * float(i)) + 1.5f * std::cos(0.15f * float(j)));
        // Square (cx, cy) takes entry (cx * 3 + cy) % 6, so (1, 2) gets entry 5, terrain 76, and
        // all six kinds appear in the 4 x 4 squares.
        const uint32_t kinds[] = {kTerrainDirt, kTerrainGrass, 1, 14, 62, 76};
        for (int32_t cy = 0; cy < m.cellRows; ++cy)
            for (int32_t cx = 0; cx < m.cellsPerRow; ++cx) m.fillSquare(cx, cy, kinds[(cx * 3 + cy) % 6]);
        for (int32_t y = 4; y < 14; ++y) m.setTerrain(20, y, kTerrainLowWall);
        m.markObstacleProximity();
        m.markSlopesAndSpread();
        m.tile(3, 3).setObstacleClass(5);
        m.tile(4, 3).setObstacleClass(2);
        m.edgeClasses[40] = 0x12345678u;
        m.cellGrid.createSquareCells();
        // Square 5 split in two: its flagged tiles belong to the alternate cell.
        MapCellGrid& g = m.cellGrid;
        // A copy of square 5, which covers tiles 8 to 15 both ways, appended at the end: its
        // number is the grid size before the append, 16, since a cell's number must equal its
        // index. The two cells name each other, 5 holding 16 and 16 holding 5.
        MapCell alt = g[5];
        alt.number = g.size();
        alt.refX = 9;
        alt.refY = 10;
        g[5].alternate = int32_t(alt.number);
        alt.alternate = 5;
        g.cells.push_back(alt);
        for (int32_t x = 8; x < 12; ++x) m.tile(x, 10).setAlternateCell(true);
        if (withStorey) {
            // Added after the alternate cell so that it becomes 17, the number Storeys gives. It
            // has no partner cell, which alternate shows as -1.
            MapCell storey = g[6];
            storey.number = g.size();
            storey.terrain = 17;
            storey.building = &building;
            storey.alternate = -1;
            g.cells.push_back(storey);
        }
        for (int32_t cy = 0; cy < m.cellRows; ++cy)
            for (int32_t cx = 0; cx + 1 < m.cellsPerRow; ++cx)
                g.linkIfReachable(g[uint32_t(cy * m.cellsPerRow + cx)], g[uint32_t(cy * m.cellsPerRow + cx + 1)]);
        g.linkIfReachable(g[5], g[16]);
        m.updateReferenceTiles();
        m.computeCellGroundLevels();

        // The fixed seed makes every fixture the same. The three pieces below stand side by side,
        // each one sub-square further along x, close enough to be joined as neighbours.
        MapRandom random(3);
        const float step = LinearObstacle::kSubSquare;
        for (uint32_t k = 0; k < 3; ++k) {
            const Vec3 at(16.0f + step * (0.5f + float(k)), 16.0f + step * 0.5f, 10.0f);
            m.obstacles.push_back(
                std::make_unique<LinearObstacle>(int32_t(k), 0, 1, 1, false, 0, at, 10, random, &m.ground()));
        }
        m.obstacles[1]->damage = 12.5f;
        m.obstacles[2]->destroyed = 1;
        m.obstacles[2]->intact = 0;
        m.finishObstacles();

        // The kinds are ones that load unchanged; 6, 7 or a kind past the table would come back as
        // 0. Rank 26 is the highest a load accepts, and the fall runs from standing at 0 to down
        // at 1.
        const struct {
            uint32_t kind;
            int32_t x, y;
            uint32_t rank;
            float fall;
        } trees[] = {{0, 5, 6, 0, 0.0f}, {8, 20, 25, 3, 0.5f}, {3, 30, 2, 26, 1.0f}, {2, 9, 10, 1, 0.25f}};
        for (const auto& t : trees) {
            m.trees.push_back(std::make_unique<MapTree>(t.rank, m, t.kind, t.x, t.y));
            m.trees.back()->setFallFraction(t.fall);
        }
        // Moves the last tree, placed at (9, 10), off the whole tiles and into another square
        // before the trees are handed to the cells, so that cover is counted where it now stands.
        m.trees.back()->moveTo(m, 25.25f, 10.5f);
        m.assignTreesToCells();
        m.labels.push_back(std::make_unique<MapLabel>("Mill Farm"));
        m.labels.back()->placeAt(Vec3(12.0f, 20.0f, 11.5f));

        m.makeCrater(Vec3(12.0f, 12.0f, m.heightAt(12.0f, 12.0f)), 5.0f);
        m.sampleMarks[{30, 31}] = 0.75f;
        // Computed a second time because the crater came after the first; the loaded map's levels
        // are compared with these.
        m.computeCellGroundLevels();
        m.zones[1] = CellSet{41, {{0, 0}, {1, 0}}};
        m.zones[2] = CellSet{42, {{0, 1}}};
        m.zones[6] = CellSet{-7, {{3, 3}, {2, 3}}};
        m.squareClutter[3] = 2;
        auto water = std::make_unique<SquareCoordSet>();
        water->insert({1, 2});  // (square y, square x)
        water->insert({2, 2});
        m.adoptWaterSquares(std::move(water));
        m.collectWaterSquares();  // sharpens the patches around the water, as the construction does
        // A global rather than a member: save writes it along with the water squares and loading
        // sets it again.
        currentWaterLevel = 8.25f;
        m.bridgeTiles = {{5, 6}, {7, 8}};
        m.bridgeTilesId = 23;

        TerrainDecal decal;
        decal.textureName = "crater mark";
        decal.bounds.set(1.0f, 4.0f, 2.0f, 5.0f, -9.0f, 30.0f);
        decal.textureMode = 1;
        decal.meshFlag = 1;
        decal.startTime = 1200;
        decal.endTime = 3400;
        m.patchRecords.resize(size_t(m.patchCount));
        m.patchRecords[1].decals.push_back(decal);
    }
};

std::unique_ptr<MemoryStream> saved(const BattleMap& m) {
    auto s = std::make_unique<MemoryStream>(1 << 16);
    m.save(*s);
    s->rewind();
    return s;
}

std::vector<uint8_t> bytesOf(MemoryStream& s) { return std::vector<uint8_t>(s.data(), s.data() + s.size()); }

// A failed ASSERT leaves only this helper, not the calling test; the size checks stand before the
// loops that index both sides. Links are compared in their order, since position k must hold the
// same neighbour and cost.
void expectSameCells(const BattleMap& a, const BattleMap& b) {
    ASSERT_EQ(a.cellGrid.size(), b.cellGrid.size());
    for (uint32_t n = 0; n < a.cellGrid.size(); ++n) {
        const MapCell &x = a.cellGrid[n], &y = b.cellGrid[n];
        EXPECT_EQ(x.number, y.number) << n;
        EXPECT_EQ(x.cellX, y.cellX) << n;
        EXPECT_EQ(x.cellY, y.cellY) << n;
        if (!x.isStoreyCell()) {  // a storey cell stands where its building says
            EXPECT_EQ(x.refX, y.refX) << n;
            EXPECT_EQ(x.refY, y.refY) << n;
        }
        EXPECT_EQ(x.terrain, y.terrain) << n;
        EXPECT_EQ(x.alternate, y.alternate) << n;
        EXPECT_EQ(x.bridgeIndex, y.bridgeIndex) << n;
        EXPECT_EQ(x.blocked, y.blocked) << n;
        ASSERT_EQ(x.linkCount(), y.linkCount()) << n;
        for (uint32_t k = 0; k < x.linkCount(); ++k) {
            EXPECT_EQ(x.links[k].neighbour, y.links[k].neighbour) << n;
            EXPECT_EQ(x.links[k].cost, y.links[k].cost) << n;
        }
    }
}

// Compares what the two maps hold rather than where it lives: plain values must be exactly equal,
// without tolerance for floats, while pointers are checked by whether they are set or by whose
// object they lead to. Assertions on sizes come before the loops over both maps.
void expectSameMap(const BattleMap& a, const BattleMap& b) {
    ASSERT_EQ(a.samplesX, b.samplesX);
    ASSERT_EQ(a.samplesY, b.samplesY);
    for (int32_t j = 0; j < a.samplesY; ++j)
        for (int32_t i = 0; i < a.samplesX; ++i) ASSERT_EQ(a.sampleHeight(i, j), b.sampleHeight(i, j)) << i << "," << j;
    ASSERT_EQ(a.tiles.size(), b.tiles.size());
    for (size_t i = 0; i < a.tiles.size(); ++i) {
        ASSERT_EQ(a.tiles[i].terrain, b.tiles[i].terrain) << i;
        // Bit 0x80 of the flags in memory does not travel, so the loaded tile must have it clear.
        // The 0x80 of the stored byte is another thing: it carries the alternate-cell mark.
        ASSERT_EQ(a.tiles[i].flags & 0x7Fu, b.tiles[i].flags) << i;
        // A tile without proximity keeps no source: it comes back as "none".
        ASSERT_EQ(a.tiles[i].proximity() ? a.tiles[i].proximitySource : 20, b.tiles[i].proximitySource) << i;
    }
    EXPECT_EQ(a.edgeClasses, b.edgeClasses);
    EXPECT_EQ(a.cellsPerRow, b.cellsPerRow);
    EXPECT_EQ(a.cellRows, b.cellRows);
    expectSameCells(a, b);
    EXPECT_EQ(a.cellGroundLevel, b.cellGroundLevel);
    ASSERT_EQ(a.obstacles.size(), b.obstacles.size());
    for (size_t k = 0; k < a.obstacles.size(); ++k) {
        const LinearObstacle &x = *a.obstacles[k], &y = *b.obstacles[k];
        EXPECT_EQ(x.kind, y.kind);
        EXPECT_EQ(x.shape, y.shape);
        EXPECT_EQ(x.rotation, y.rotation);
        EXPECT_EQ(x.mirrored, y.mirrored);
        EXPECT_EQ(x.destroyed, y.destroyed);
        EXPECT_EQ(x.intact, y.intact);
        EXPECT_EQ(x.damage, y.damage);
        EXPECT_EQ(x.cellId, y.cellId);
        EXPECT_EQ(x.column, y.column);
        EXPECT_EQ(x.position, y.position);
        // The maps own different pieces, so the pointers cannot match; what must match is which of
        // the four arms are joined.
        for (uint32_t arm = 0; arm < 4; ++arm)
            EXPECT_EQ(x.neighbours[arm] != nullptr, y.neighbours[arm] != nullptr) << k << " arm " << arm;
    }
    ASSERT_EQ(a.trees.size(), b.trees.size());
    for (size_t k = 0; k < a.trees.size(); ++k) {
        const MapTree &x = *a.trees[k], &y = *b.trees[k];
        EXPECT_EQ(x.kind, y.kind) << k;
        EXPECT_EQ(x.position, y.position) << k;
        EXPECT_EQ(x.rank, y.rank) << k;
        EXPECT_EQ(x.fallFraction, y.fallFraction) << k;
        EXPECT_EQ(x.heightAboveGround(), y.heightAboveGround()) << k;
    }
    // Every cell gives the cover of the same trees, now the loaded ones.
    for (uint32_t n = 0; n < a.cellGrid.size(); ++n) {
        ASSERT_EQ(a.cellGrid[n].coverObjectCount, b.cellGrid[n].coverObjectCount) << n;
        for (uint32_t k = 0; k < b.cellGrid[n].coverObjectCount; ++k) {
            // The address is looked up among the loaded trees: a pointer still leading to the
            // saved map's tree would have equal values and otherwise go unnoticed.
            const CellCoverObject* o = b.cellGrid[n].coverObjects[k];
            bool ours = false;
            for (const auto& t : b.trees) ours = ours || o == t.get();
            EXPECT_TRUE(ours) << n;
        }
    }
    ASSERT_EQ(a.labels.size(), b.labels.size());
    for (size_t k = 0; k < a.labels.size(); ++k) {
        EXPECT_EQ(a.labels[k]->text, b.labels[k]->text);
        EXPECT_EQ(a.labels[k]->position, b.labels[k]->position);
        EXPECT_EQ(a.labels[k]->bounds.radius, b.labels[k]->bounds.radius);
    }
    EXPECT_EQ(a.sampleMarks, b.sampleMarks);
    ASSERT_EQ(a.zones.size(), b.zones.size());
    for (auto ia = a.zones.begin(), ib = b.zones.begin(); ia != a.zones.end(); ++ia, ++ib) {
        EXPECT_EQ(ia->first, ib->first);
        EXPECT_EQ(ia->second.id, ib->second.id);
        EXPECT_EQ(ia->second.cells, ib->second.cells);
    }
    EXPECT_EQ(a.squareClutter, b.squareClutter);
    EXPECT_EQ(a.bridgeTiles, b.bridgeTiles);
    EXPECT_EQ(a.bridgeTilesId, b.bridgeTilesId);
    ASSERT_EQ(a.waterSquares != nullptr, b.waterSquares != nullptr);
    if (a.waterSquares) {
        EXPECT_EQ(*a.waterSquares, *b.waterSquares);
    }
    ASSERT_EQ(a.patchRecords.size(), b.patchRecords.size());
    for (size_t p = 0; p < a.patchRecords.size(); ++p) EXPECT_EQ(a.patchRecords[p].decals, b.patchRecords[p].decals);
}

// The section in the layout of an older data version, written field by field as
// the format lays it out (the maps written here have no links, trees or objects).
struct OldSection {
    // A vector rather than a map, so a test can write the same key twice.
    std::vector<std::pair<uint8_t, CellSet>> zones;  // in stream order; keys may repeat
    std::vector<std::pair<uint16_t, float>> trees;   // stored kind, x (y = x, rank 1, standing)
    std::vector<std::pair<std::string, Vec3>> labels;
    bool clutter = true;
};

// A part is left out, not zeroed, below the version that brought it: sources from 70, water from
// 85, square clutter from 119 and bridge tiles from 140. The order is that of the format, so the
// clutter stands before the older water. The water is fixed at square y 1, x 0 and level 4.5,
// which the tests expect. The stream ends up rewound for reading.
void writeOldSection(const BattleMap& m, uint32_t version, const OldSection& o, MemoryStream& s) {
    // The height field; files before version 97 carry an unused byte per sample
    // after the layers' repeats.
    MemoryStream terrain(1 << 14);
    m.Terrain::save(terrain);
    MemoryStream grid(1 << 14);
    m.heights.write(grid);
    // Offset of the point where the unused bytes go in: one byte, five 4-byte values, the height
    // grid, then 4 bytes for each layer. The current terrain bytes are cut there, one zero byte
    // per sample is put between, and the rest follows.
    const uint32_t beforeObsolete = 1 + 4 * 5 + grid.size() + 4 * uint32_t(m.layerCount);
    s.write(terrain.data(), version < 97 ? beforeObsolete : terrain.size());
    if (version < 97) {
        s.writeZeros(uint32_t(m.sampleCount));
        s.write(terrain.data() + beforeObsolete, terrain.size() - beforeObsolete);
    }
    for (const MapTile& t : m.tiles) writeU8(s, t.terrain);
    for (const MapTile& t : m.tiles) {
        // Bit 7 marks the alternate cell, bits 4 to 6 hold the proximity, bits 1 to 3 the obstacle
        // class and bit 0 stays clear. An alternate tile with proximity 2 and class 5 gives 0x80 +
        // 0x20 + 0x0A = 0xAA, and then its source byte from version 70.
        writeU8(s, uint8_t((t.alternateCell() ? 0x80 : 0) | (t.proximity() << 4) | (t.obstacleClass() << 1)));
        if (version >= 70 && t.proximity()) writeU8(s, t.proximitySource);
    }
    s.write(m.edgeClasses.data(), uint32_t(4 * m.edgeClasses.size()));
    writeU32(s, uint32_t(m.cellsPerRow));
    writeU32(s, uint32_t(m.cellRows));
    writeU32(s, m.cellGrid.size());
    for (const MapCell& c : m.cellGrid.cells) c.write(s, m.cellGrid.size());
    writeU32(s, 0);  // obstacles
    writeU32(s, uint32_t(o.trees.size()));
    for (const auto& [kind, x] : o.trees) {
        writeU16(s, kind);
        writeF32(s, x);
        writeF32(s, x);
        writeU8(s, 1);
        writeF32(s, 0.0f);
    }
    writeU32(s, 0);  // crater marks
    writeU16(s, uint16_t(o.zones.size()));
    for (const auto& [key, set] : o.zones) {
        writeU8(s, key);
        writeU32(s, uint32_t(set.id));
        writeU32(s, set.count());
        for (const auto& p : set.cells) {
            writeU32(s, uint32_t(p.first));
            writeU32(s, uint32_t(p.second));
        }
    }
    writeU16(s, uint16_t(o.labels.size()));
    for (const auto& [text, at] : o.labels) {
        writeF32(s, at.x);
        writeF32(s, at.y);
        writeF32(s, at.z);
        s.writeString(text);
    }
    if (version >= 119) {
        writeU8(s, o.clutter ? 1 : 0);
        if (o.clutter) s.writeZeros(uint32_t(m.cellsPerRow * m.cellRows));
    }
    if (version >= 85) {
        writeU32(s, 1);
        writeU32(s, 1);  // square y
        writeU32(s, 0);  // square x
        writeF32(s, 4.5f);
    }
    if (version >= 140) {
        writeU32(s, 9);
        writeU32(s, 0);
    }
    s.rewind();
}

// A bare 1 x 1 block map whose tiles near a wall have proximity set.
std::unique_ptr<BattleMap> plainMap() {
    auto m = std::make_unique<BattleMap>(1, 1, nullptr);
    for (int32_t cy = 0; cy < m->cellRows; ++cy)
        for (int32_t cx = 0; cx < m->cellsPerRow; ++cx) m->fillSquare(cx, cy, kTerrainGrass);
    for (int32_t y = 2; y < 12; ++y) m->setTerrain(6, y, kTerrainLowWall);
    m->markObstacleProximity();
    m->cellGrid.createSquareCells();
    m->updateReferenceTiles();
    return m;
}

}  // namespace

TEST(BattleMapSave, SavedAndReloadedMapEqualsTheOriginalAndSavesTheSameBytes) {
    SavedMapFixture f;
    const BattleMap& original = *f.map;
    // The fixture must really hold marks and a joined wall, or comparing them would prove nothing.
    ASSERT_FALSE(original.sampleMarks.empty());
    ASSERT_TRUE(original.obstacles[0]->neighbours[0] != nullptr || original.obstacles[0]->neighbours[1] != nullptr);
    auto sp = saved(original);
    MemoryStream& s = *sp;
    const std::vector<uint8_t> first = bytesOf(s);
    // Starts as an error, so that None below shows that a good load writes the result too.
    MapSectionError why = MapSectionError::Truncated;
    std::unique_ptr<BattleMap> copy = BattleMap::readSaved(s, kVersion, &why);
    ASSERT_TRUE(copy) << mapSectionErrorText(why);
    EXPECT_EQ(why, MapSectionError::None);
    EXPECT_EQ(s.remaining(), 0u);
    expectSameMap(original, *copy);
    // A successful load makes the map current: these globals now point to the copy and its own
    // water set, not the fixture's.
    EXPECT_EQ(currentMap, copy.get());
    EXPECT_EQ(currentWaterSquares, copy->waterSquares.get());
    EXPECT_EQ(currentWaterLevel, 8.25f);
    // The loaded map's water is what the water effect draws.
    ASSERT_NE(waterEffect, nullptr);
    ASSERT_NE(waterEffect->terrain->waterSquares(), nullptr);
    EXPECT_EQ(waterEffect->terrain->waterSquares()->size(), 2u);
    EXPECT_EQ(waterEffect->terrain->waterLevel(), 8.25f);

    // The storey cell holds its building's list position until the buildings exist.
    const MapCell& storey = copy->cellGrid[17];
    EXPECT_EQ(storey.buildingRef, 4u);
    EXPECT_EQ(storey.building, nullptr);
    CountingHost host;
    host.building = &f.building;
    // The host is needed only while the positions are turned into pointers and is taken out before
    // it goes out of scope. storey refers to the cell itself, so the checks below see the change.
    setMapHost(&host);
    copy->resolveCellBuildings();
    setMapHost(nullptr);
    EXPECT_EQ(storey.building, &f.building);
    EXPECT_TRUE(storey.isStoreyCell());

    // The reloaded map writes the very same section.
    auto againp = saved(*copy);
    MemoryStream& again = *againp;
    EXPECT_EQ(bytesOf(again), first);
}

// The same round trip on a map built from the default data, with cells beyond its squares and with
// obstacles and trees; the assertions make sure that they are there before anything is compared.
TEST(BattleMapSave, TheBuiltVillageMapComesBackAsItWasAfterCratersAndAFelledTree) {
    std::unique_ptr<BattleMap> village = villagemap::buildMap(villagemap::fileBytes(BROV_BINARY_DIR));
    ASSERT_TRUE(village) << "the default data has no village map";
    BattleMap& m = *village;
    ASSERT_FALSE(m.obstacles.empty());
    ASSERT_FALSE(m.trees.empty());
    ASSERT_GT(m.cellGrid.size(), uint32_t(m.cellsPerRow * m.cellRows));
    for (int k = 0; k < 12; ++k) {
        const float x = 100.0f + 61.0f * float(k), y = 80.0f + 53.0f * float(k);
        m.makeCrater(Vec3(x, y, m.heightAt(x, y)), 4.5f);
    }
    m.trees.front()->setFallFraction(1.0f);
    m.computeCellGroundLevels();
    auto sp = saved(m);
    MemoryStream& s = *sp;
    const std::vector<uint8_t> first = bytesOf(s);
    MapSectionError why = MapSectionError::None;
    std::unique_ptr<BattleMap> copy = BattleMap::readSaved(s, kVersion, &why);
    ASSERT_TRUE(copy) << mapSectionErrorText(why);
    expectSameMap(m, *copy);
    auto againp = saved(*copy);
    EXPECT_EQ(bytesOf(*againp), first);
}

// The patches around water keep the finer meshes the construction gave them: the
// loaded map measures their level-of-detail errors as the saved one did.
TEST(BattleMapSave, LoadingSharpensThePatchesAroundWaterAgain) {
    SavedMapFixture f;
    auto sp = saved(*f.map);
    auto copy = BattleMap::readSaved(*sp, kVersion);
    ASSERT_TRUE(copy);
    // Copies the four errors, because computeLodErrors overwrites them in place.
    auto errors = [](const TerrainPatch& p) { return std::vector<float>(p.lodError, p.lodError + 4); };
    // Water squares (2, 1) and (2, 2) lie in patches (1, 0) and (1, 1): they carry
    // the sharpened measure, the other patches the plain one.
    for (int32_t by = 0; by < copy->blocksY; ++by)
        for (int32_t bx = 0; bx < copy->blocksX; ++bx) {
            TerrainPatch& p = *copy->patchAt(bx, by);
            // The loaded errors must be taken first: the two calls that follow replace them with
            // the plain measure (1) and the sharpened one (12), which serve as references. The
            // ASSERT guards against ground where both would be alike and the comparison would say
            // nothing.
            const std::vector<float> loaded = errors(p);
            p.computeLodErrors(1.0f);
            const std::vector<float> plain = errors(p);
            p.computeLodErrors(12.0f);
            const std::vector<float> sharp = errors(p);
            ASSERT_NE(plain, sharp) << "the ground under patch " << bx << "," << by << " is flat";
            EXPECT_EQ(loaded, bx == 1 ? sharp : plain) << bx << "," << by;
        }
}

TEST(BattleMapSave, LoadingChoosesReferenceTilesAgainButKeepsStoreysAndBridgeDecks) {
    SavedMapFixture f;
    BattleMap& m = *f.map;
    // Square cell 0 stands for a tile of the low wall: no one can stand there.
    for (int32_t y = 0; y < 8; ++y) m.setTerrain(3, y, kTerrainLowWall);
    // Puts the reference on the wall just laid along x = 3, so loading has to find another tile
    // within square 0, that is x and y from 0 to 7.
    m.cellGrid[0].refX = 3;
    m.cellGrid[0].refY = 3;
    // A bridge cell made from square 1 whose reference tile (3, 5) lies on the wall and outside
    // square 1. Choosing it again would move it, so finding (3, 5) after loading shows that a cell
    // with a bridge index is left alone.
    MapCell deck = m.cellGrid[1];
    deck.number = m.cellGrid.size();
    deck.alternate = -1;
    deck.bridgeIndex = 2;
    deck.refX = 3;
    deck.refY = 5;
    m.cellGrid.cells.push_back(deck);
    auto sp = saved(m);
    auto copy = BattleMap::readSaved(*sp, kVersion);
    ASSERT_TRUE(copy);
    const MapCell& c = copy->cellGrid[0];
    EXPECT_NE(c.refX, 3);
    EXPECT_NE(copy->terrainAt(c.refX, c.refY), uint32_t(kTerrainLowWall));
    EXPECT_EQ(c.refX / 8, 0);
    EXPECT_EQ(c.refY / 8, 0);
    const MapCell& d = copy->cellGrid[deck.number];
    EXPECT_EQ(d.bridgeIndex, 2);
    EXPECT_EQ(d.refX, 3);
    EXPECT_EQ(d.refY, 5);
    EXPECT_EQ(copy->cellGrid[17].refX, 0);  // a storey's position comes from its building
}

TEST(BattleMapSave, TileBytesKeepSourcesOnlyWhereProximityIsSet) {
    auto m = plainMap();
    MapTile& far = m->tile(16, 16);
    ASSERT_EQ(far.proximity(), 0u);
    far.proximitySource = 33;  // no proximity: the source is not kept
    size_t withProximity = 0;
    for (const MapTile& t : m->tiles) withProximity += t.proximity() > 0;
    ASSERT_GT(withProximity, 0u);
    MemoryStream terrainOnly(1 << 14);
    m->Terrain::save(terrainOnly);
    auto sp = saved(*m);
    MemoryStream& s = *sp;
    // Row 3 takes one byte per tile and one more per tile with proximity.
    const size_t n = m->tiles.size();
    // Behind the terrain part and one terrain byte for each tile. data() leaves the read position
    // alone, so readSaved below still begins at the start.
    const uint8_t* row3 = s.data() + terrainOnly.size() + n;
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        const MapTile& t = m->tiles[i];
        // at moves by one or two bytes a tile, so the source of a tile can only be found by
        // walking from the first; the final value must be the tiles plus those with proximity.
        const uint8_t b = row3[at++];
        EXPECT_EQ(b & 1u, 0u);
        EXPECT_EQ((b >> 4) & 7u, t.proximity());
        if (t.proximity()) {
            EXPECT_EQ(row3[at++], t.proximitySource);
        }
    }
    EXPECT_EQ(at, n + withProximity);
    auto copy = BattleMap::readSaved(s, kVersion);
    ASSERT_TRUE(copy);
    // The 33 set above was not written; a tile without proximity reads 20.
    EXPECT_EQ(copy->tile(16, 16).proximitySource, 20);
    expectSameMap(*m, *copy);
}

// The versions stand on both sides of a change: 69 and 70 for the sources, 84 and 85 for the
// water, 118 and 119 for the clutter, 139 and 140 for the bridge tiles. A reader with a wrong
// limit would take bytes of the next part or leave some, which the check for no remaining bytes
// shows.
TEST(BattleMapSave, OlderLayoutsAreReadByTheirVersions) {
    auto m = plainMap();
    m->tile(2, 2).setAlternateCell(true);
    struct Case {
        uint32_t version;
        bool water, bridges;
    };
    const Case cases[] = {{69, false, false}, {70, false, false}, {84, false, false}, {85, true, false},
                          {118, true, false}, {119, true, false}, {139, true, false}, {140, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        MemoryStream s(1 << 14);
        writeOldSection(*m, c.version, {}, s);
        MapSectionError why = MapSectionError::None;
        auto copy = BattleMap::readSaved(s, c.version, &why);
        ASSERT_TRUE(copy) << mapSectionErrorText(why);
        EXPECT_EQ(s.remaining(), 0u);
        EXPECT_TRUE(copy->tile(2, 2).alternateCell());
        for (size_t i = 0; i < m->tiles.size(); ++i) {
            ASSERT_EQ(copy->tiles[i].flags, m->tiles[i].flags & 0x7Fu) << i;
            // Before version 70 no source was kept: every tile reads type 17.
            const uint32_t source = c.version < 70 ? 17u : (m->tiles[i].proximity() ? m->tiles[i].proximitySource : 20u);
            ASSERT_EQ(copy->tiles[i].proximitySource, source) << i;
        }
        ASSERT_EQ(copy->waterSquares != nullptr, c.water);
        if (c.water) {
            EXPECT_EQ(*copy->waterSquares, (SquareCoordSet{{1, 0}}));
            EXPECT_EQ(currentWaterLevel, 4.5f);
        } else {
            // Loading without water must also reset the global level, not leave that of an earlier
            // map.
            EXPECT_EQ(currentWaterLevel, 0.0f);
        }
        EXPECT_EQ(currentWaterSquares, copy->waterSquares.get());
        EXPECT_EQ(copy->squareClutter.empty(), c.version < 119);
    }
}

// In version 128 a stored 6 becomes 8 and 8 becomes 10, while 5 stays. From 129 the stored number
// is the kind itself, so 6 is unusable and turns into 0, and 8 stays 8. 200 is past the table
// either way.
TEST(BattleMapSave, TreeKindsOfOlderFilesAreRenumberedAndUnusableKindsReplaced) {
    auto m = plainMap();
    OldSection o;
    o.trees = {{5, 3.0f}, {6, 4.0f}, {8, 5.0f}, {200, 6.0f}};
    struct Case {
        uint32_t version;
        uint32_t kinds[4];
    };
    // Kinds 6 and 7 are not usable: the first usable kind (0) stands for them,
    // as for a kind past the table.
    const Case cases[] = {{128, {5, 8, 10, 0}}, {129, {5, 0, 8, 0}}, {kVersion, {5, 0, 8, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        MemoryStream s(1 << 14);
        writeOldSection(*m, c.version, o, s);
        MapSectionError why = MapSectionError::None;
        auto copy = BattleMap::readSaved(s, c.version, &why);
        ASSERT_TRUE(copy) << mapSectionErrorText(why);
        ASSERT_EQ(copy->trees.size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(copy->trees[k]->kind, c.kinds[k]) << k;
            EXPECT_EQ(copy->trees[k]->rank, 1u);
            EXPECT_EQ(copy->trees[k]->position.x, o.trees[k].second);
        }
    }
}

// Labels come before the clutter, water and bridge parts, whose presence depends on the version,
// so both the texts and the empty rest are checked for each layout. The bounds are not in the
// file; loading sets them from the position and the constant radius.
TEST(BattleMapSave, LabelsOfEveryOlderLayoutReadBackInTheirOrder) {
    auto m = plainMap();
    OldSection o;
    o.labels = {{"Hollin Cross", Vec3(4.0f, 4.0f, 24.0f)}, {"Old Mill", Vec3(12.5f, 3.5f, 31.25f)}};
    for (uint32_t version : {69u, 70u, 85u, 119u, 129u, 140u, kVersion}) {
        SCOPED_TRACE(version);
        MemoryStream s(1 << 14);
        writeOldSection(*m, version, o, s);
        MapSectionError why = MapSectionError::None;
        auto copy = BattleMap::readSaved(s, version, &why);
        ASSERT_TRUE(copy) << mapSectionErrorText(why);
        EXPECT_EQ(s.remaining(), 0u);
        ASSERT_EQ(copy->labels.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(copy->labels[k]->text, o.labels[k].first);
            EXPECT_EQ(copy->labels[k]->position, o.labels[k].second);
            EXPECT_EQ(copy->labels[k]->bounds.centre, o.labels[k].second);
            EXPECT_EQ(copy->labels[k]->bounds.radius, MapLabel::kBoundingRadius);
        }
    }
}

// A bad x or y is BadCoordinate, a bad height BadValue, even when the height is a finite 1e9.
// Ordered comparisons with NaN are false, so a test for being outside alone would let it through.
// The first label is good, so the load must also give up after a part of the list was accepted.
TEST(BattleMapSave, LabelsOutsideTheMapOrWithoutANumberForAPointAreRefused) {
    auto m = plainMap();
    struct Case {
        Vec3 at;
        MapSectionError why;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{Vec3(-1.0f, 4.0f, 0.0f), MapSectionError::BadCoordinate},
                          {Vec3(4.0f, 400.0f, 0.0f), MapSectionError::BadCoordinate},
                          {Vec3(4.0f, 4.0f, 1e9f), MapSectionError::BadValue},
                          {Vec3(4.0f, 4.0f, nan), MapSectionError::BadValue},
                          {Vec3(nan, 4.0f, 0.0f), MapSectionError::BadCoordinate}};
    for (const Case& c : cases) {
        OldSection o;
        o.labels = {{"Here", Vec3(2.0f, 2.0f, 0.0f)}, {"There", c.at}};
        MemoryStream s(1 << 14);
        writeOldSection(*m, kVersion, o, s);
        MapSectionError why = MapSectionError::None;
        EXPECT_FALSE(BattleMap::readSaved(s, kVersion, &why));
        EXPECT_EQ(why, c.why) << mapSectionErrorText(why);
    }
}

TEST(BattleMapSave, MapWithoutWaterWritesACountOfZeroAndReadsNoWater) {
    auto m = plainMap();
    // Set to something other than 0, so that writing it without water would show in the 12 zero
    // bytes at the end, and so that the 0 after loading comes from the load.
    currentWaterLevel = 3.0f;
    auto sp = saved(*m);
    MemoryStream& s = *sp;
    // The section ends with the water count 0 and the bridge tiles (id, count 0).
    ASSERT_GE(s.size(), 12u);
    const uint8_t* tail = s.data() + s.size() - 12;
    EXPECT_EQ(std::vector<uint8_t>(tail, tail + 12), std::vector<uint8_t>(12, 0));
    auto copy = BattleMap::readSaved(s, kVersion);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->waterSquares, nullptr);
    EXPECT_EQ(currentWaterSquares, nullptr);
    EXPECT_EQ(currentWaterLevel, 0.0f);
}

// The key byte is read as signed, so 0xFF becomes -1. The second set under key 1 is dropped, but
// its two pairs must still be read past, or the entry for 0xFF behind it would be misread. Four
// entries therefore give three zones, and key 1 keeps id 10.
TEST(BattleMapSave, ZoneKeysAreSignExtendedAndARepeatedKeyKeepsTheFirstSet) {
    auto m = plainMap();
    OldSection o;
    o.zones = {{1, CellSet{10, {{0, 0}}}},
               {6, CellSet{60, {{1, 1}}}},
               {1, CellSet{11, {{1, 0}, {0, 1}}}},
               {0xFF, CellSet{99, {{1, 0}}}}};
    MemoryStream s(1 << 14);
    writeOldSection(*m, kVersion, o, s);
    auto copy = BattleMap::readSaved(s, kVersion);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->zones.size(), 3u);
    EXPECT_EQ(copy->zones.at(1).id, 10);
    EXPECT_EQ(copy->zones.at(1).cells, (std::set<std::pair<int32_t, int32_t>>{{0, 0}}));
    EXPECT_EQ(copy->zones.at(6).id, 60);
    EXPECT_EQ(copy->zones.at(-1).id, 99);
}

namespace {

// A stream that notes where each read of the reader starts and how much it asks for.
struct ReadLog final : MemoryStream {
    using MemoryStream::MemoryStream;
    std::vector<std::pair<uint32_t, uint32_t>> reads;  // (position, length)
    // Notes the request before passing it on, because the position has moved once the read is
    // done.
    uint32_t read(void* data, uint32_t length) override {
        reads.emplace_back(position(), length);
        return MemoryStream::read(data, length);
    }
};

// Where to cut a section to test its shortened forms: the start, the middle and
// the end of every field whose read differs in length from the one before or
// after it (a field of its own, or the first and last of a run of equal reads, so
// the ends of every list), the first and last 32 bytes, and a sample every 211
// bytes.
std::set<uint32_t> telltaleCuts(const std::vector<uint8_t>& bytes) {
    ReadLog log(uint32_t(bytes.size()));
    log.write(bytes.data(), uint32_t(bytes.size()));
    log.rewind();
    if (!BattleMap::readSaved(log, kVersion)) ADD_FAILURE() << "the whole section must read";
    const auto& r = log.reads;
    std::set<uint32_t> cuts;
    for (size_t i = 0; i < r.size(); ++i) {
        // For reads of 4, 4, 4, 4 and 1 bytes the first and the last 4 and the 1 count, while the
        // two between are skipped.
        const bool alone = (i == 0 || r[i - 1].second != r[i].second) || (i + 1 == r.size() || r[i + 1].second != r[i].second);
        if (!alone) continue;
        cuts.insert(r[i].first);
        cuts.insert(r[i].first + r[i].second / 2);
        cuts.insert(r[i].first + r[i].second);
    }
    const uint32_t n = uint32_t(bytes.size());
    // k < n also keeps n - 1 - k, which is unsigned, from wrapping on a section shorter than 32
    // bytes.
    for (uint32_t k = 0; k < 32 && k < n; ++k) {
        cuts.insert(k);
        cuts.insert(n - 1 - k);
    }
    for (uint32_t k = 0; k < n; k += 211) cuts.insert(k);
    // A cut at the full length would leave the section whole, and that one is accepted.
    cuts.erase(cuts.lower_bound(n), cuts.end());
    return cuts;
}

}  // namespace

TEST(BattleMapSave, EveryShortenedSectionIsRefusedWithoutRegisteringAMap) {
    SavedMapFixture f(false);
    auto wholep = saved(*f.map);
    MemoryStream& whole = *wholep;
    const std::vector<uint8_t> bytes = bytesOf(whole);
    // telltaleCuts loads the whole section once, which registers a map. It must therefore run
    // before the counting host is installed and before currentMap is noted, or the checks at the
    // end would see that load.
    const std::set<uint32_t> cuts = telltaleCuts(bytes);
    // Far fewer than every byte, and every field's end among them.
    EXPECT_LT(cuts.size(), bytes.size() / 20);
    CountingHost host;
    setMapHost(&host);
    BattleMap* before = currentMap;
    for (const uint32_t cut : cuts) {
        MemoryStream s(uint32_t(cut + 1));
        s.write(bytes.data(), uint32_t(cut));
        s.rewind();
        MapSectionError why = MapSectionError::None;
        ASSERT_EQ(BattleMap::readSaved(s, kVersion, &why), nullptr) << cut;
        ASSERT_NE(why, MapSectionError::None) << cut;
    }
    EXPECT_EQ(host.registered, 0);
    EXPECT_EQ(currentMap, before);
    setMapHost(nullptr);
}

TEST(BattleMapSave, OutOfRangeNumbersAreRefused) {
    // Each case damages one field of a good section at a known place.
    auto m = plainMap();
    MemoryStream terrainOnly(1 << 14);
    m->Terrain::save(terrainOnly);
    // The offsets follow the layout: terrain, one terrain byte a tile, one flag byte a tile plus a
    // source where there is proximity, 4 edge bytes a tile, then cells per row, cell rows and cell
    // count.
    const uint32_t tilesAt = terrainOnly.size();
    const uint32_t n = uint32_t(m->tiles.size());
    uint32_t withProximity = 0;
    for (const MapTile& t : m->tiles) withProximity += t.proximity() > 0;
    const uint32_t edgesAt = tilesAt + n + n + withProximity;
    const uint32_t gridAt = edgesAt + 4 * n;
    const uint32_t cellCountAt = gridAt + 8;
    uint32_t firstSource = 0;
    // Until the first tile with proximity no source byte has been written, so each tile advances
    // by one byte and the source sought lies right behind its flags.
    for (uint32_t i = 0, at = tilesAt + n; i < n; ++i, ++at)
        if (m->tiles[i].proximity()) {
            firstSource = at + 1;
            break;
        }
    ASSERT_NE(firstSource, 0u);

    auto goodp = saved(*m);
    MemoryStream& good = *goodp;
    const std::vector<uint8_t> bytes = bytesOf(good);
    const uint32_t end = uint32_t(bytes.size());
    // From the end: bridge pairs (count 0), bridge id, water count, clutter bytes
    // and flag, model object count, zone count, mark count, tree count, obstacle count.
    const uint32_t clutterFlagAt = end - 12 - uint32_t(m->cellsPerRow * m->cellRows) - 1;
    // Counts back over the label and zone counts of 2 bytes and the mark and tree counts of 4.
    // This works because each of those lists is empty; with anything in them the offsets would be
    // wrong. With four squares the clutter flag lies 17 bytes before the end and the tree count
    // 29.
    const uint32_t treesAt = clutterFlagAt - 2 - 2 - 4 - 4;

    struct Case {
        const char* what;
        // The mark for a single byte is bit 31 of the value, so values written as four bytes have
        // to stay below it: 0x7FFFFFFF is the largest.
        std::vector<std::pair<uint32_t, uint32_t>> writes;  // (offset, u32 little-endian), or a byte at offset | 1 << 31
        std::vector<uint8_t> tail;                            // replaces everything from `cut`
        uint32_t cut;
        MapSectionError expected;
    };
    auto u32 = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    constexpr uint32_t kByte = 1u << 31;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto f32 = [&](float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u32(u);
    };
    const uint32_t afterTrees = treesAt + 4;
    const std::vector<uint8_t> noObjects = {0, 0};
    // Counts too large for the bytes left must give BadCount or BadCellCount, not Truncated. A
    // tail may stop right after its bad field, since the reader must give up there, and one cut at
    // the clutter flag starts with 0, so no clutter bytes follow. The limits come from the plain
    // map: 16.5 and sample 17 lie just past its last sample 16, square 2 past its last square 1.
    // Rank 27 is one past the highest.
    const Case cases[] = {
        {"tile terrain 107", {{tilesAt + 5, kByte | 107}}, {}, 0, MapSectionError::BadTerrainType},
        {"proximity source 200", {{firstSource, kByte | 200}}, {}, 0, MapSectionError::BadTerrainType},
        {"cells per row", {{gridAt, 5}}, {}, 0, MapSectionError::BadCellGrid},
        {"cell rows", {{gridAt + 4, 1}}, {}, 0, MapSectionError::BadCellGrid},
        {"fewer cells than squares", {{cellCountAt, 3}}, {}, 0, MapSectionError::BadCellCount},
        {"cell count beyond the bytes", {{cellCountAt, 0x7FFFFFFF}}, {}, 0, MapSectionError::BadCellCount},
        {"cell numbered out of order", {{cellCountAt + 4 + 4, kByte | 1}}, {}, 0, MapSectionError::BadCell},
        {"obstacle count beyond the bytes", {{treesAt - 4, 1000}}, {}, 0, MapSectionError::BadCount},
        {"tree count beyond the bytes", {{treesAt, 100}}, {}, 0, MapSectionError::BadCount},
        {"tree outside the map", {}, cat({u32(1), {0, 0}, f32(16.5f), f32(3.0f), {1}, f32(0.0f)}), treesAt,
         MapSectionError::BadCoordinate},
        {"tree at no number", {}, cat({u32(1), {0, 0}, f32(nan), f32(3.0f), {1}, f32(0.0f)}), treesAt,
         MapSectionError::BadCoordinate},
        {"tree rank past the last", {}, cat({u32(1), {0, 0}, f32(2.0f), f32(3.0f), {27}, f32(0.0f)}), treesAt,
         MapSectionError::BadValue},
        {"tree fall that is no number", {}, cat({u32(1), {0, 0}, f32(2.0f), f32(3.0f), {1}, f32(nan)}), treesAt,
         MapSectionError::BadValue},
        {"mark count beyond the bytes", {}, cat({u32(5000)}), afterTrees, MapSectionError::BadCount},
        {"mark outside the samples", {}, cat({u32(1), u32(17), u32(3), f32(1.0f), noObjects}), afterTrees,
         MapSectionError::BadCoordinate},
        {"mark at a negative sample", {}, cat({u32(1), u32(uint32_t(-1)), u32(3), f32(1.0f)}), afterTrees,
         MapSectionError::BadCoordinate},
        {"mark that is no number", {}, cat({u32(1), u32(2), u32(3), f32(nan)}), afterTrees, MapSectionError::BadValue},
        {"mark of no depth", {}, cat({u32(1), u32(2), u32(3), f32(0.0f)}), afterTrees, MapSectionError::BadValue},
        {"zone pair outside the cells", {}, cat({u32(0), {1, 0}, {1}, u32(5), u32(1), u32(2), u32(0)}), afterTrees,
         MapSectionError::BadCoordinate},
        {"zone pair count beyond the bytes", {}, cat({u32(0), {1, 0}, {1}, u32(5), u32(900)}), afterTrees,
         MapSectionError::BadCount},
        {"label count beyond the bytes", {}, cat({u32(0), {0, 0}, {0x40, 0}, {0}}), afterTrees,
         MapSectionError::BadCount},
        {"label outside the map", {}, cat({u32(0), {0, 0}, {1, 0}, f32(-1.0f), f32(2.0f), f32(0.0f), {0, 0}}),
         afterTrees, MapSectionError::BadCoordinate},
        {"label height not finite", {}, cat({u32(0), {0, 0}, {1, 0}, f32(1.0f), f32(2.0f), f32(nan), {0, 0}}),
         afterTrees, MapSectionError::BadValue},
        {"clutter byte out of range", {{clutterFlagAt + 2, kByte | 250}}, {}, 0, MapSectionError::BadValue},
        {"water square outside", {}, cat({{0}, u32(1), u32(0), u32(2), f32(1.0f), u32(0), u32(0)}), clutterFlagAt,
         MapSectionError::BadCoordinate},
        {"water level not finite", {}, cat({{0}, u32(1), u32(1), u32(1), f32(INFINITY), u32(0), u32(0)}),
         clutterFlagAt, MapSectionError::BadValue},
        {"bridge tile outside", {}, cat({{0}, u32(0), u32(0), u32(1), u32(17), u32(0)}), clutterFlagAt,
         MapSectionError::BadCoordinate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = bytes;
        if (c.cut) {
            b.resize(c.cut);
            b.insert(b.end(), c.tail.begin(), c.tail.end());
        }
        for (const auto& [at, v] : c.writes) {
            if (v & kByte) {
                b[at] = uint8_t(v);
            } else {
                const auto w = u32(v);
                std::copy(w.begin(), w.end(), b.begin() + at);
            }
        }
        MemoryStream s(uint32_t(b.size()));
        s.write(b.data(), uint32_t(b.size()));
        s.rewind();
        MapSectionError why = MapSectionError::None;
        EXPECT_EQ(BattleMap::readSaved(s, kVersion, &why), nullptr);
        EXPECT_EQ(why, c.expected) << mapSectionErrorText(why);
    }
    // The good section itself passes.
    MemoryStream s(end);
    s.write(bytes.data(), end);
    s.rewind();
    // Shows that the refusals come from the damage and not from the section the cases start with.
    EXPECT_NE(BattleMap::readSaved(s, kVersion), nullptr);
}

namespace {

// Takes the place of the battle's listeners: notices go nowhere, and the fixed random number makes
// the felling the same in each run.
struct QuietEvents : ObstacleEvents {
    void obstacleDestroyed(const LinearObstacle&) override {}
    void postObstacleState(const LinearObstacle&, bool) override {}
    void playSoundCue(int32_t, const Vec3&) override {}
    float random01() override { return 0.5f; }
};

}  // namespace

// A wall felled in the battle opened its neighbour's end; the saved game
// brings the neighbour back with that end open and drawn, not joined to the
// piece that no longer stands.
TEST(BattleMapSave, AFelledWallLeavesItsNeighboursOpenAfterLoading) {
    SavedMapFixture f;
    BattleMap& m = *f.map;
    LinearObstacle& felled = *m.obstacles[2];
    felled.destroyed = 0;  // standing again, then felled as a battle fells it
    felled.intact = 1;
    // Joins the pieces again now that the third stands; the ASSERT below needs the neighbour
    // attached to it before it can be felled.
    m.finishObstacles();
    LinearObstacle& neighbour = *m.obstacles[1];
    auto joins = [](const LinearObstacle& p, const LinearObstacle& other) {
        return std::count(std::begin(p.neighbours), std::end(p.neighbours), &other) > 0;
    };
    ASSERT_TRUE(joins(neighbour, felled));
    QuietEvents events;
    felled.destroy(events, nullptr);
    ASSERT_FALSE(joins(neighbour, felled));
    // Filled after the felling, so this is the open end as the battle draws it and the measure for
    // the loaded piece.
    ObstacleDrawCache live;
    neighbour.addWallQuads(live, false);

    auto sp = saved(m);
    std::unique_ptr<BattleMap> copy = BattleMap::readSaved(*sp, kVersion);
    ASSERT_TRUE(copy);
    const LinearObstacle& back = *copy->obstacles[1];
    EXPECT_EQ(copy->obstacles[2]->destroyed, 1);
    EXPECT_FALSE(joins(back, *copy->obstacles[2]));
    for (uint32_t arm = 0; arm < 4; ++arm)
        EXPECT_EQ(back.neighbours[arm] != nullptr, neighbour.neighbours[arm] != nullptr) << "arm " << arm;
    ObstacleDrawCache loaded;
    back.addWallQuads(loaded, false);
    EXPECT_EQ(loaded.quadCount(), live.quadCount()) << "the open end's face is drawn";
}
