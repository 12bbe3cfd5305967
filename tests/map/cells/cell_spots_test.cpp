/*
 * Tests the spots a unit can take in a cell: their saved records, the keys that mark them as
 * taken, their scores and the search for a covered cell. Most tests start from an all-dirt map of
 * 64 by 64 m, change a few tiles and ask for a score or a sorted list. Ground cells score their
 * own tiles, while storey and bridge cells get spots from their structure, which the fakes here
 * supply. Scores contain a small random part, so the tests seed rand and check ranges. The cover
 * search is run against a threat on open ground, then with a fake world that hides one cell.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/cells/cell_spot.h"
#include "map/sight/line_of_sight.h"
#include "map/terrain/terrain_types.h"
#include "map/route_fixture.h"

namespace {

// The steps are in order: the square cells are created anew after the ground is filled, and
// linking comes last because it writes into those cells. The result has 8 by 8 cells of 8 by 8
// tiles.
std::unique_ptr<BattleMap> dirtMap() {
    auto m = std::make_unique<BattleMap>(4, 4, nullptr);
    for (int32_t cy = 0; cy < m->cellRows; ++cy)
        for (int32_t cx = 0; cx < m->cellsPerRow; ++cx) m->fillSquare(cx, cy, kTerrainDirt);
    m->cellGrid.createSquareCells();
    routefix::linkSquareNeighbours(*m);
    return m;
}

// The cover an open dirt tile gives with nothing in front: its ground class.
int32_t openDirtCover() {
    // Class 0 is the floor: dirt's own cover class counts only where its ground cover is larger.
    const float g = std::max(terrainClassTable[size_t(terrainTypeTable[kTerrainDirt].coverClass)].groundCover,
                             terrainClassTable[0].groundCover);
    // The product is cut to a whole number. The extra 0.001 keeps a value that should come out
    // whole from falling one short: a cover of 0.2 gives 17.0002 and so 17.
    return int32_t(g * 85.001f);
}

// Copies only the bytes written, not the whole 32 byte buffer, so the size of the result is the
// length of the record.
std::vector<uint8_t> bytesOf(const CellSpot& s) {
    MemoryStream m(32);
    s.write(m);
    return std::vector<uint8_t>(m.data(), m.data() + m.size());
}

// A building storey and a bridge deck that offer fixed spots.
struct SpotBuilding : CellBuilding {
    std::vector<CellSpot> spots;
    uint32_t first = 0;
    uint32_t firstCellNumber() const override { return first; }
    uint32_t storeyCount() const override { return 2; }
    void storeyCellPosition(uint32_t, const Vec3*, Vec3& out) const override { out = Vec3(4, 4, 0); }
    float coverValue() const override { return 0.5f; }
    uint32_t listIndex() const override { return 3; }
    // Replaces whatever the list held, while the bridge below adds to it.
    void listCellSpots(const uint32_t*, uint32_t, uint32_t, std::vector<CellSpot>& out) const override {
        out = spots;
    }
};
struct SpotBridge : CellBridge {
    std::vector<CellSpot> spots;
    void cellPosition(const MapCell&, Vec3& out) const override { out = Vec3(4, 4, 3); }
    float coverValue() const override { return 0.1f; }
    // Appends and leaves earlier entries in place, so the caller has to pass a list that is
    // already empty.
    void appendCellSpots(const MapCell&, std::vector<CellSpot>& out) const override {
        out.insert(out.end(), spots.begin(), spots.end());
    }
};
struct BridgeHost : MapHost {
    const SpotBridge* deck = nullptr;
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    // Only index 0 has a deck. The test's cell stores bridgeIndex 1 for it, so the cell's field
    // counts from one and 0 there means no bridge.
    const CellBridge* bridgeAt(uint32_t i) const override { return i == 0 ? deck : nullptr; }
};

}  // namespace

TEST(CellSpots, RecordsAreTwelveBytesOrThirteenWithAStorey) {
    struct Case {
        CellSpot spot;
        size_t bytes;
    };
    // The fields are x, y, score, building, storey and bridge. The storey byte is written when
    // building is 0 or more, so building 0 in the last row already makes 13 bytes.
    const Case cases[] = {
        {{17, 23, 140, -1, 0, -1}, 12},
        {{-5, 3, CellSpot::kUnusable, -1, 0, 7}, 12},  // negative fields sign-extend
        {{2, 4, 90, 6, 2, -1}, 13},
        {{1, 1, -16, 0, -1, -1}, 13},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> b = bytesOf(c.spot);
        ASSERT_EQ(b.size(), c.bytes);
        MemoryStream m(32);
        m.write(b.data(), uint32_t(b.size()));
        m.rewind();
        CellSpot back;
        // No case uses storey 9, so finding it after the read shows that the field was left alone.
        back.storey = 9;
        ASSERT_TRUE(back.read(m));
        EXPECT_EQ(m.remaining(), 0u);
        EXPECT_EQ(back.x, c.spot.x);
        EXPECT_EQ(back.y, c.spot.y);
        EXPECT_EQ(back.score, c.spot.score);
        EXPECT_EQ(back.building, c.spot.building);
        EXPECT_EQ(back.bridge, c.spot.bridge);
        // A storey that was not written keeps what the reader held.
        EXPECT_EQ(back.storey, c.spot.building >= 0 ? c.spot.storey : 9);
        // Every shorter record is reported.
        for (size_t n = 0; n < b.size(); ++n) {
            // A 13 byte record cut to 12 is as long as a whole ground record, so the reader has to
            // go by the building field to notice that a byte is lacking.
            MemoryStream cut(32);
            if (n) cut.write(b.data(), uint32_t(n));
            cut.rewind();
            CellSpot r;
            EXPECT_FALSE(r.read(cut)) << n;
        }
    }
}

TEST(CellSpots, TakenKeysNameGroundInteriorAndDeckSpots) {
    EXPECT_EQ((CellSpot{17, 23, 0, -1, 0, -1}).takenKey(), tileKey(17, 23));
    // Building, x, y and storey are packed from bit 18 down, with six bits each for the last
    // three. Here that makes 0x80182103.
    EXPECT_EQ((CellSpot{2, 4, 0, 6, 3, -1}).takenKey(), 0x80000000u | 6u << 18 | 2u << 12 | 4u << 6 | 3u);
    // Both top bits mark a deck spot, and x and y get ten bits each. Here that makes 0xC0201401.
    EXPECT_EQ((CellSpot{5, 1, 0, -1, 0, 2}).takenKey(), 0xC0000000u | 2u << 20 | 5u << 10 | 1u);
}

TEST(CellSpots, GroundCellListsItsSixtyFourTilesBestFirst) {
    auto m = dirtMap();
    // Cell (2, 2) holds tiles 16..23 on each axis; one tile is building ground and
    // the north-east quarter belongs to the square's alternate cell.
    m->setTerrain(17, 17, kTerrainBuildingGround);
    MapCellGrid& g = m->cellGrid;
    const uint32_t square = uint32_t(2 * m->cellsPerRow + 2);
    // A copy, so the new cell starts with the square's position and terrain. It is given number
    // 64, the index it gets in the grid, and the two cells then name each other as alternates.
    MapCell alt = g[square];
    alt.number = g.size();
    alt.alternate = int32_t(square);
    alt.links.clear();
    g.cells.push_back(alt);
    g[square].alternate = int32_t(alt.number);
    for (int32_t y = 20; y < 24; ++y)
        for (int32_t x = 20; x < 24; ++x) m->tile(x, y).setAlternateCell(true);

    // Starts longer than any answer, so the size check shows that the old entries are dropped.
    std::vector<CellSpot> out(100);
    srand(7);
    m->listCellSpots(nullptr, g[square], nullptr, 0, true, 0, nullptr, out);
    ASSERT_EQ(out.size(), 64u) << "a longer list is cut to the cell's tiles";
    std::set<std::pair<int32_t, int32_t>> seen;
    for (size_t i = 0; i < out.size(); ++i) {
        const CellSpot& s = out[i];
        EXPECT_TRUE(seen.insert({s.x, s.y}).second);
        EXPECT_GE(s.x, 16);
        EXPECT_LT(s.x, 24);
        EXPECT_EQ(s.building, -1);
        EXPECT_EQ(s.bridge, -1);
        if (i) {
            EXPECT_GE(out[i - 1].score, s.score) << "best first";
        }
        // Tiles the cell cannot offer stay in the list with the unusable score and are not left
        // out. There are 17 of them: the building tile and the 4 by 4 corner of the alternate
        // cell.
        const bool unusable = (s.x == 17 && s.y == 17) || (s.x >= 20 && s.y >= 20);
        if (unusable)
            EXPECT_EQ(s.score, CellSpot::kUnusable) << s.x << "," << s.y;
        else
            EXPECT_GE(s.score, 0) << s.x << "," << s.y;
    }
    // The alternate cell owns exactly those 16 tiles.
    m->listCellSpots(nullptr, g[alt.number], nullptr, 0, true, 0, nullptr, out);
    // This list is not cut down to the alternate's own tiles either, so the usable ones have to be
    // counted.
    int usable = 0;
    for (const CellSpot& s : out) usable += s.score != CellSpot::kUnusable;
    EXPECT_EQ(usable, 16);
    // A class that cannot cross the ground gets no spot; a hard obstacle neither.
    m->tile(18, 18).setObstacleClass(3);
    // Tile (18, 18) had a usable score in the first list, so the obstacle is what rules it out
    // now.
    EXPECT_EQ(m->tileSpotScore(nullptr, 18, 18, g[square], 0, 0), CellSpot::kUnusable);
}

TEST(CellSpots, ScreeningInFrontRaisesTheScore) {
    auto m = dirtMap();
    const MapCell& cell = m->cellGrid.cellAtTile(28, 28);
    // Facing east the cross line at distance d is the column x + d, rows y - d .. y + d.
    EXPECT_FLOAT_EQ(m->screenFraction(28, 28, 2, 0), 0.0f);
    // The wall runs along column 30. Seen from x = 28 at distance 2 the cross line is rows 26 to
    // 30, all five of them wall, which gives 1.
    for (int32_t y = 20; y <= 36; ++y) m->setTerrain(30, y, kTerrainLowWall);
    EXPECT_FLOAT_EQ(m->screenFraction(28, 28, 2, 0), 1.0f);
    // From distance 4 on only buildings screen.
    EXPECT_FLOAT_EQ(m->screenFraction(26, 28, 4, 0), 0.0f);
    // From (28, 28) at distance 4 the line is column 32, rows 24 to 32, so one building tile out
    // of nine screens.
    m->setTerrain(32, 27, kTerrainBuildingFootprint);
    EXPECT_NEAR(m->screenFraction(28, 28, 4, 0), 1.0f / 9.0f, 1e-6f);
    // A line partly off the map counts only its tiles on the grid.
    EXPECT_FLOAT_EQ(m->screenFraction(62, 1, 1, 6), 0.0f);

    const int32_t c = openDirtCover();
    for (int seed = 1; seed < 20; ++seed) {
        srand(unsigned(seed));
        const int32_t screened = m->tileSpotScore(nullptr, 28, 28, cell, 0, 0);
        // The screen to the east is worth 200 here, and the random part adds 0 to 4.
        EXPECT_GE(screened, c + 200);
        EXPECT_LE(screened, c + 204);
        // Facing west the wall is behind: only the ground's own cover.
        const int32_t open = m->tileSpotScore(nullptr, 28, 28, cell, 4, 0);
        EXPECT_GE(open, c);
        EXPECT_LE(open, c + 4);
        // From a spot 8 m or more away the cover counts 24% less.
        const uint32_t far = tileKey(18, 28);
        // The spot given as the start is 10 m to the west. The reduced cover is cut to a whole
        // number: a cover of 20 would give 15.2 and so 15.
        const int32_t moved = m->tileSpotScore(&far, 28, 28, cell, 4, 0);
        EXPECT_GE(moved, int32_t(float(c) * 0.76f));
        EXPECT_LE(moved, int32_t(float(c) * 0.76f) + 4);
    }
}

TEST(CellSpots, PreferredPointAndTakenSpots) {
    auto m = dirtMap();
    const MapCell& cell = m->cellGrid.cellAtTile(12, 12);
    const int32_t c = openDirtCover();
    const Vec3 preferred(12, 12, 0);
    std::set<uint32_t> taken{tileKey(9, 9)};
    for (int seed = 1; seed < 10; ++seed) {
        srand(unsigned(seed));
        std::vector<CellSpot> out;
        // The false lets taken spots stay in the list at a third of their score; with true, as in
        // the second call, they become unusable.
        m->listCellSpots(nullptr, cell, &taken, 2, false, 0, &preferred, out);
        for (const CellSpot& s : out) {
            const float d = std::hypot(float(s.x) - 12.0f, float(s.y) - 12.0f);
            if (s.x == 9 && s.y == 9) {
                // The division drops the remainder: a cover of 20 gives a range from 20 / 3 = 6 to
                // 24 / 3 = 8.
                EXPECT_GE(s.score, c / 3);
                EXPECT_LE(s.score, (c + 4) / 3);
            } else if (d == 0.0f) {
                EXPECT_GE(s.score, c + 22);
                EXPECT_LE(s.score, c + 26);
                // Compares addresses, which works because s is a reference into the list: the tile
                // at the point must be its first element.
                EXPECT_EQ(&s, &out.front()) << "the spot at the point is best";
            } else if (d == 2.0f) {
                EXPECT_GE(s.score, c - 6);
                EXPECT_LE(s.score, c + 4 - 6 + 9);
            }
        }
        m->listCellSpots(nullptr, cell, &taken, 2, true, 0, &preferred, out);
        EXPECT_EQ(out.back().score, CellSpot::kUnusable);
        // The unusable score sorts below the others, so the single taken spot has to be last.
        EXPECT_EQ(out.back().takenKey(), tileKey(9, 9));
    }
}

TEST(CellSpots, InteriorAndDeckSpotsComeFromTheirStructures) {
    auto m = dirtMap();
    MapCellGrid& g = m->cellGrid;
    SpotBuilding building;
    building.first = g.size();
    // Building 3 matches listIndex(), and the scores are out of order on purpose of the check: the
    // list must come back sorted.
    building.spots = {{1, 1, 50, 3, 0, -1}, {2, 1, -50, 3, 0, -1}, {3, 1, 80, 3, 0, -1}};
    MapCell storey;
    storey.number = g.size();
    storey.terrain = kTerrainBuildingFootprint;
    storey.building = &building;
    g.cells.push_back(storey);
    const std::set<uint32_t> taken{building.spots[0].takenKey(), building.spots[1].takenKey()};
    std::vector<CellSpot> out(5);
    m->listCellSpots(nullptr, g[storey.number], &taken, 0, false, 0, nullptr, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].score, 80);
    // The third is cut toward zero, so 50 gives 16 and -50 gives -16, and the sort is by these
    // reduced scores.
    EXPECT_EQ(out[1].score, 16) << "a taken spot of 50 keeps a third";
    EXPECT_EQ(out[2].score, -16) << "and one of -50 too";
    m->listCellSpots(nullptr, g[storey.number], &taken, 0, true, 0, nullptr, out);
    EXPECT_EQ(out[1].score, CellSpot::kUnusable);
    EXPECT_EQ(out[2].score, CellSpot::kUnusable);

    SpotBridge deck;
    deck.spots = {{0, 0, 10, -1, 0, 1}, {1, 0, 30, -1, 0, 1}};
    BridgeHost host;
    host.deck = &deck;
    // A bridge cell holds only an index, so its deck is found through the host. The storey cell
    // above needed none because it points straight at its building.
    setMapHost(&host);
    MapCell bridgeCell;
    bridgeCell.number = g.size();
    bridgeCell.bridgeIndex = 1;
    g.cells.push_back(bridgeCell);
    const std::set<uint32_t> deckTaken{deck.spots[1].takenKey()};
    // The deck appends its spots, so the building's three must go first.
    out.clear();
    m->listCellSpots(nullptr, g[bridgeCell.number], &deckTaken, 0, true, 0, nullptr, out);
    // The host is a local object and the setting is global, so it is cleared before the test ends.
    setMapHost(nullptr);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].score, 10);
    // Taken, the spot of 30 drops from first place to behind the one of 10.
    EXPECT_EQ(out[1].score, CellSpot::kUnusable);
}

namespace {

// A world where a building hides every point within 2 m of one spot.
struct HidingWorld : SightWorld {
    Vec3 hidden;
    bool isSegmentBlockedByBuilding(const Line& l, const MapCell*, const MapCell*) const override {
        // The direction runs the whole length of the segment, so adding it to the origin gives the
        // far end. Blocking goes by the two ends alone, in plan and without height.
        const Vec3 a = l.origin, b = l.origin + l.direction;
        auto near = [&](const Vec3& p) { return std::hypot(p.x - hidden.x, p.y - hidden.y) < 2.0f; };
        return near(a) || near(b);
    }
};

// The larger of the two cell offsets, so diagonal neighbours are also in ring 1: from (3, 3) to
// (5, 4) is ring 2. The casts to signed come before the subtraction so that a negative offset
// stays negative.
int32_t ringOf(const BattleMap& m, uint32_t a, uint32_t b) {
    const MapCell& ca = m.cellGrid[a];
    const MapCell& cb = m.cellGrid[b];
    return std::max(std::abs(int32_t(ca.cellX) - int32_t(cb.cellX)), std::abs(int32_t(ca.cellY) - int32_t(cb.cellY)));
}

}  // namespace

TEST(CoverSearch, FindsHiddenCellsElseTheFarthestRing) {
    auto m = dirtMap();
    LineOfSight sight(*m, nullptr);
    const uint32_t start = uint32_t(3 * m->cellsPerRow + 3);
    const Vec3 threat(60, 60, 0);
    CoverSearch ask;
    ask.start = start;
    ask.threat = &threat;
    ask.rings = 0;
    // Angles are in radians, and two directions are never more than pi apart, so 4 puts no limit
    // on the direction.
    ask.frontCone = 4.0f;
    ask.preferredAngle = 4.0f;
    // Starts as true so that the check below proves the call writes false even when it searches no
    // ring.
    bool hidden = true;
    EXPECT_EQ(m->findCoverCell(sight, ask, &hidden), start) << "no ring searched";
    EXPECT_FALSE(hidden);

    // Open flat ground: the threat sees everything, so the answer is from the last ring.
    ask.rings = 2;
    for (int seed = 1; seed < 12; ++seed) {
        srand(unsigned(seed));
        const uint32_t got = m->findCoverCell(sight, ask, &hidden);
        EXPECT_FALSE(hidden);
        EXPECT_EQ(ringOf(*m, start, got), 2);
    }

    // Only cells within the front cone are searched, and the one nearest the
    // heading wins when none lies within the preferred angle.
    ask.rings = 1;
    ask.heading = 0.0f;
    // 0.9 lets in the heading and the diagonals beside it, 0.785 away, but not the neighbours at a
    // right angle, 1.571 away.
    ask.frontCone = 0.9f;
    ask.rearCone = 10.0f;
    // No angle is below zero, so no cell is within the preferred angle and the nearest to the
    // heading decides.
    ask.preferredAngle = -1.0f;
    EXPECT_EQ(m->findCoverCell(sight, ask, &hidden), start + 1) << "the east neighbour";
    ask.heading = 1.5707964f;
    EXPECT_EQ(m->findCoverCell(sight, ask, &hidden), start + uint32_t(m->cellsPerRow)) << "the north neighbour";

    // A cell the threat cannot see is taken even against the heading.
    HidingWorld world;
    Vec3 p;
    m->cellGrid[start - 1].position(*m, p);
    // Cells are 8 m apart, so the 2 m circle round the western neighbour's point hides that cell
    // and no other.
    world.hidden = p;
    LineOfSight screened(*m, &world);
    ask.heading = 0.0f;
    ask.frontCone = 4.0f;
    ask.preferredAngle = 4.0f;
    EXPECT_EQ(m->findCoverCell(screened, ask, &hidden), start - 1);
    EXPECT_TRUE(hidden);
}
