// The ground's tint: rebuilt at most every 125 ms of wall-clock time once
// something asked for it; the local side's set-up zones, the objectives the
// local player is shown and the highlighted cells multiplied into the tiles of
// their squares.
#include <map>
#include <set>
#include <utility>

#include "../battle_test_support.h"
#include "battle/phase_table.h"
#include "battle/start/terrain_tint.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"

using namespace battletest;

namespace {

constexpr uint32_t kOrdersRow = 10;

// Objectives as the game's mission hands them over: each (side, index) its squares.
class FakeObjectives : public ObjectiveTintSource {
public:
    std::map<std::pair<uint32_t, uint32_t>, std::set<std::pair<uint32_t, uint32_t>>> areas;
    const std::set<std::pair<uint32_t, uint32_t>>* tintedSquares(uint32_t side, uint32_t index) const override {
        const auto it = areas.find({side, index});
        return it == areas.end() ? nullptr : &it->second;
    }
};

struct Shade {
    float r, g, b;
};

class TerrainTintTest : public BattleFixture {
protected:
    FakeObjectives objectives;

    // A battle at the row on a 64 m dirt map of 8 x 8 squares, tint not yet built.
    Battle& makeOnMap(uint32_t row) {
        Battle& b = make(row);
        auto* map = new BattleMap(4, 4, nullptr);  // the battle takes it
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
        map->cellGrid.createSquareCells();
        b.objectiveTint = &objectives;
        b.lastTintRefreshMs.reset();
        b.redrawRequested = 1;
        return b;
    }
    static Shade shadeOf(const Battle& b, int32_t tx, int32_t ty) {
        return {b.map->shadeAt(tx, ty, 0), b.map->shadeAt(tx, ty, 1), b.map->shadeAt(tx, ty, 2)};
    }
    // Every tile of square (sx, sy) carries the shade.
    static void expectSquare(const Battle& b, int32_t sx, int32_t sy, const Shade& want) {
        for (int32_t ty = sy * 8; ty < sy * 8 + 8; ++ty)
            for (int32_t tx = sx * 8; tx < sx * 8 + 8; ++tx) {
                const Shade s = shadeOf(b, tx, ty);
                ASSERT_FLOAT_EQ(s.r, want.r) << tx << "," << ty;
                ASSERT_FLOAT_EQ(s.g, want.g) << tx << "," << ty;
                ASSERT_FLOAT_EQ(s.b, want.b) << tx << "," << ty;
            }
    }
    void rebuild(Battle& b) {
        env.wall += 1000;
        b.redrawRequested = 1;
        ASSERT_EQ(b.refreshTerrainTint(), TerrainTintRefresh::Rebuilt);
    }
};

constexpr Shade kPlain{1.0f, 1.0f, 1.0f};
Shade of(const TintColour& c) { return {c.r, c.g, c.b}; }

TEST_F(TerrainTintTest, ARedrawAskedForWithin124MsOfTheLastRebuildWaitsFor125) {
    Battle& b = makeOnMap(kOrdersRow);
    b.map->zones[1] = CellSet{1, {{1, 1}}};
    env.wall = 5000;
    EXPECT_EQ(b.refreshTerrainTint(), TerrainTintRefresh::Rebuilt) << "the first rebuild is due at once";
    EXPECT_EQ(b.redrawRequested, 0u);
    EXPECT_EQ(b.refreshTerrainTint(), TerrainTintRefresh::Clean);

    // A change within 124 ms is kept for later: the zone's tint stands meanwhile.
    b.map->zones.clear();
    b.redrawRequested = 1;
    env.wall = 5124;
    EXPECT_EQ(b.refreshTerrainTint(), TerrainTintRefresh::TooSoon);
    EXPECT_EQ(b.redrawRequested, 1u);
    expectSquare(b, 1, 1, of(kZoneTints[0]));
    env.wall = 5125;
    EXPECT_EQ(b.refreshTerrainTint(), TerrainTintRefresh::Rebuilt);
    expectSquare(b, 1, 1, kPlain);
}

// Only the local side's zones (keys 3s + 1 .. 3s + 3) are shown, each in its colour.
TEST_F(TerrainTintTest, TheLocalSidesSetUpZonesAreTintedInTheirKeysColours) {
    struct Case {
        uint32_t localSide;
        int32_t key;
        bool shown;
    };
    const Case cases[] = {{0, 1, true},  {0, 2, true},  {0, 3, true},  {0, 4, false}, {0, 6, false},
                          {1, 1, false}, {1, 3, false}, {1, 4, true},  {1, 5, true},  {1, 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "local side " << c.localSide << " key " << c.key);
        env.side = c.localSide;
        Battle& b = makeOnMap(1);
        b.map->zones[c.key] = CellSet{c.key, {{2, 3}, {3, 3}}};
        ASSERT_EQ(b.refreshTerrainTint(), TerrainTintRefresh::Rebuilt);
        const Shade want = c.shown ? of(kZoneTints[c.key - 1]) : kPlain;
        expectSquare(b, 2, 3, want);
        expectSquare(b, 3, 3, want);
        expectSquare(b, 2, 2, kPlain);
        expectSquare(b, 4, 3, kPlain);
    }
}

TEST_F(TerrainTintTest, ObjectivesShowOwnAndOtherSidesColoursOverTheZonesWhileTheOverlayIsOn) {
    env.side = 1;
    Battle& b = makeOnMap(kOrdersRow);
    objectives.areas[{1, 0}] = {{1, 1}};          // the local side's own
    objectives.areas[{0, 14}] = {{5, 5}, {6, 5}};  // the other side's, shown to this player
    b.map->zones[4] = CellSet{4, {{1, 1}, {2, 1}}};
    ASSERT_EQ(b.refreshTerrainTint(), TerrainTintRefresh::Rebuilt);
    const Shade zone = of(kZoneTints[3]);
    const Shade own = of(kOwnObjectiveTint), other = of(kOtherObjectiveTint);
    expectSquare(b, 1, 1, {own.r * zone.r, own.g * zone.g, own.b * zone.b});
    expectSquare(b, 2, 1, zone);
    expectSquare(b, 5, 5, other);
    expectSquare(b, 6, 5, other);

    // The overlay switched off hides them in a battle row, not in the editor's preview.
    b.objectiveOverlay = 0;
    rebuild(b);
    expectSquare(b, 1, 1, zone);
    expectSquare(b, 5, 5, kPlain);
    Battle& preview = makeOnMap(kEditorPreviewRow);
    ASSERT_EQ(preview.phaseRow().kind, 0);
    preview.objectiveOverlay = 0;
    ASSERT_EQ(preview.refreshTerrainTint(), TerrainTintRefresh::Rebuilt);
    expectSquare(preview, 5, 5, other);

    // A battle without the mission's objectives tints none.
    Battle& none = makeOnMap(kOrdersRow);
    none.objectiveTint = nullptr;
    ASSERT_EQ(none.refreshTerrainTint(), TerrainTintRefresh::Rebuilt);
    expectSquare(none, 1, 1, kPlain);
}

// Each highlighted cell in its own colour, its square's last tile row and column
// left out so that neighbouring highlights stay apart; the next step after
// drawing clears them and the next rebuild takes their tint away.
TEST_F(TerrainTintTest, HighlightedCellsLeaveTheirSquaresLastRowAndColumnOut) {
    Battle& b = makeOnMap(kOrdersRow);
    MapCell& first = b.map->cellGrid.cellAtTile(16, 16);  // square (2, 2)
    MapCell& second = b.map->cellGrid.cellAtTile(40, 8);  // square (5, 1)
    MapCell& third = b.map->cellGrid.cellAtTile(0, 56);   // square (0, 7)
    b.setHighlightedObjects(&first, &second, &third);
    ASSERT_EQ(b.refreshTerrainTint(), TerrainTintRefresh::Rebuilt);
    struct Probe {
        int32_t tx, ty;
        Shade want;
    };
    const Probe probes[] = {
        {16, 16, of(kHighlightTints[0])}, {22, 22, of(kHighlightTints[0])}, {23, 16, kPlain}, {16, 23, kPlain},
        {23, 23, kPlain},                 {40, 8, of(kHighlightTints[1])},  {46, 14, of(kHighlightTints[1])},
        {47, 14, kPlain},                 {0, 56, of(kHighlightTints[2])},  {6, 62, of(kHighlightTints[2])},
        {0, 63, kPlain},                  {8, 8, kPlain},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << "tile " << p.tx << "," << p.ty);
        const Shade s = shadeOf(b, p.tx, p.ty);
        EXPECT_FLOAT_EQ(s.r, p.want.r);
        EXPECT_FLOAT_EQ(s.g, p.want.g);
        EXPECT_FLOAT_EQ(s.b, p.want.b);
    }
    b.afterDrawStep(false);
    EXPECT_EQ(b.redrawRequested, 1u);
    env.wall += 125;
    ASSERT_EQ(b.refreshTerrainTint(), TerrainTintRefresh::Rebuilt);
    expectSquare(b, 2, 2, kPlain);
}

// A rebuild that ends with the tint it began with changes no patch's samples,
// so no ground mesh is built anew; a highlighted cell that comes or goes
// changes only the patches its square's tiles lie on (a tile on a block edge
// is read by the patches on both sides).
TEST_F(TerrainTintTest, ARebuildChangesOnlyThePatchesWhoseTintChanged) {
    Battle& b = makeOnMap(kOrdersRow);
    b.map->zones[1] = CellSet{1, {{5, 5}}};
    ASSERT_EQ(b.refreshTerrainTint(), TerrainTintRefresh::Rebuilt);
    using Patches = std::set<std::pair<int32_t, int32_t>>;
    std::map<std::pair<int32_t, int32_t>, uint64_t> stamps;
    const auto changedSinceLast = [&] {
        Patches changed;
        for (int32_t by = 0; by < b.map->blocksY; ++by)
            for (int32_t bx = 0; bx < b.map->blocksX; ++bx) {
                const uint64_t now = b.map->patchMeshEdits(bx, by);
                if (stamps.count({bx, by}) && stamps[{bx, by}] != now) changed.insert({bx, by});
                stamps[{bx, by}] = now;
            }
        return changed;
    };
    changedSinceLast();
    const uint64_t wholeMapEdits = b.map->meshEdits;
    rebuild(b);
    EXPECT_EQ(changedSinceLast(), Patches{});
    expectSquare(b, 5, 5, of(kZoneTints[0]));

    MapCell& cell = b.map->cellGrid.cellAtTile(20, 20);  // square (2, 2): tiles 16 .. 22 with the trim
    b.setHighlightedObjects(&cell, nullptr, nullptr);
    rebuild(b);
    const Patches underTheSquare = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    EXPECT_EQ(changedSinceLast(), underTheSquare);
    b.setHighlightedObjects(&cell, nullptr, nullptr);
    rebuild(b);
    EXPECT_EQ(changedSinceLast(), Patches{}) << "the same highlight again";
    b.setHighlightedObjects(nullptr, nullptr, nullptr);
    rebuild(b);
    EXPECT_EQ(changedSinceLast(), underTheSquare);
    expectSquare(b, 2, 2, kPlain);
    expectSquare(b, 5, 5, of(kZoneTints[0]));
    EXPECT_EQ(b.map->meshEdits, wholeMapEdits) << "no rebuild redrew the whole map";
}

// The first rebuild happens as the battle starts, so the set-up zones are on the
// ground from the first frame.
TEST_F(TerrainTintTest, StartingTheBattleTintsItsGroundAtOnce) {
    Battle& b = makeOnMap(kStartPlaceholderRow);
    b.map->zones[1] = CellSet{1, {{4, 4}}};
    b.startFromScenario(false);
    EXPECT_EQ(b.redrawRequested, 0u);
    EXPECT_TRUE(b.lastTintRefreshMs.has_value());
    expectSquare(b, 4, 4, of(kZoneTints[0]));
}

}  // namespace
