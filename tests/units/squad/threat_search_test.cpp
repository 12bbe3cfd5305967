// The cover search of a unit on a small square-celled map: where it goes
// when enemies come close, and when it stays.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/math/random.h"
#include "core/time/periodic_timer.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "units/id_registry.h"
#include "units/unit.h"
#include "units/unit_environment.h"
#include "../cell_links_support.h"

namespace {

// The tests place a memberless unit on a small map, call evaluateThreats, or update for the search
// a unit starts by itself, and look at the waypoints it leaves. Enemies and lines of sight come
// from this environment, the unit's place and leader from CoverUnit, time from a fixed clock and
// chance from a seeded generator, so that a run can be repeated. The environment, clock, draw
// source and current map are globals: SetUp installs them before the search and TearDown takes
// them out again.
class CoverEnv : public UnitEnvironment {
public:
    std::vector<SoldierSpot> enemies;
    // Whether an enemy at `eye` sees the point; everything by default.
    std::function<bool(const Vec3& point, const Vec3& eye)> sees = [](const Vec3&, const Vec3&) { return true; };
    int32_t phaseKind() const override { return 1; }
    // The list is replaced, not added to, and is the same whoever asks.
    void collectEnemySoldiers(uint32_t, std::vector<SoldierSpot>& out) const override { out = enemies; }
    bool sightLine(const Vec3& from, uint32_t, const Vec3& to, uint32_t, uint32_t) const override {
        // Only the two positions count, the examined point first and the enemy's eye second; cells
        // and the remaining argument are ignored. A wall is therefore whatever the test's function
        // says it is.
        return sees(from, to);
    }
};

class CoverUnit : public MemberlessUnit {
public:
    CoverUnit() : MemberlessUnit(0, 0, 1, 1, false, 0, "", 1, 1) {}
    Vec3 at;
    Soldier* leader = nullptr;
    // With no members to average, the test sets the unit's place directly.
    void centroid(Vec3& out) const override { out = at; }
    Soldier* leaderSoldier(bool) const override { return leader; }
};

uint32_t coverNow = 0;

// A small seeded generator standing in for the battle's.
struct SeededDraws {
    uint32_t state = 1;
    uint32_t next() {
        // Unsigned arithmetic wraps at 2^32, so the overflow is well defined. From state 7 the
        // next state is 7 * 1664525 + 1013904223 = 1025555898, and the draw is half of that,
        // 512777949.
        state = state * 1664525u + 1013904223u;
        return state >> 1;
    }
};

class ThreatSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        installUnitEnvironment(&env);
        coverNow = 1000;
        // The lambda captures nothing and reads a file-level variable, so it can be stored as a
        // plain function pointer. Time stands still unless a test changes coverNow.
        periodicTimerClock = [] { return coverNow; };
        seed(7);
        installBattleDrawSource(&source);
        // The search spreads along the links between cells, so without them the unit would have
        // nowhere to go.
        unittest::linkCellsToFourNeighbours(map);
        // The map in use before is remembered, because TearDown must not leave the global pointing
        // at a member of a destroyed fixture.
        previous = currentMap;
        currentMap = &map;
    }
    void TearDown() override {
        currentMap = previous;
        installBattleDrawSource(nullptr);
        installUnitEnvironment(nullptr);
        periodicTimerClock = nullptr;
        clearAllIdRegistries();
    }
    // The centre of the cell x, y (8 m squares).
    static Vec3 centre(int32_t x, int32_t y) { return Vec3(float(8 * x + 4), float(8 * y + 4), 0.0f); }
    // Cells are numbered row by row: with 8 cells in a row, cell (5, 4) is 4 * 8 + 5 = 37.
    uint32_t cellNumber(int32_t x, int32_t y) const { return uint32_t(y * map.cellsPerRow + x); }
    // Mode decides how much threats weigh: with 0 an enemy close by does not move the unit, with 1
    // one man is not enough, with 2 he is.
    static ThreatSearchArgs reaction(uint32_t mode) {
        ThreatSearchArgs a;
        a.removable = true;
        a.mode = mode;
        return a;
    }

    void seed(uint32_t n) { draws.state = n; }

    CoverEnv env;
    SeededDraws draws;
    BattleDrawsFrom<SeededDraws> source{draws};
    BattleMap map{4, 4, nullptr};
    BattleMap* previous = nullptr;
};

TEST_F(ThreatSearchTest, AUnitWithAnEnemyCloseByMovesWhereHeCannotSeeIt) {
    // The tests name cells by fixed coordinates up to (7, 7), which need at least eight cells in a
    // row.
    ASSERT_GE(map.cellsPerRow, 8);
    CoverUnit u;
    u.at = centre(4, 4);
    // An enemy 10 m east; a wall along x = 32 hides everything west of it from him.
    env.enemies.push_back({u.at + Vec3(10.0f, 0.0f, 0.0f), cellNumber(5, 4)});
    // The unit stands at (36, 36) and the enemy at (46, 36). Cell centres at x = 4 to 28 are
    // hidden from him, those from 36 on are in view, so safety begins one cell to the west.
    env.sees = [](const Vec3& p, const Vec3&) { return p.x > 32.0f; };
    // This call must come first and leave no waypoint behind, as exactly one is expected after the
    // next.
    EXPECT_FALSE(u.evaluateThreats(reaction(1))) << "weighed lightly, one man is not worth leaving the place";
    ASSERT_TRUE(u.evaluateThreats(reaction(2)));
    ASSERT_EQ(u.waypoints.size(), 1u);
    const Waypoint& w = u.waypoints.back();
    ASSERT_LT(w.cell, map.cellGrid.size());
    EXPECT_LT(map.cellGrid.cells[w.cell].refX, 32) << "the new place is behind the wall";
    EXPECT_EQ(w.generated, 1);
    EXPECT_EQ(w.removable, 1);
    EXPECT_EQ(w.isCell, 1);
    EXPECT_EQ(w.deployWeapon, 0);
    EXPECT_EQ(w.kind, 7u) << "a first move one step away, not a plain move";
    EXPECT_EQ(w.command.kind, uint32_t(kCommandKeep));
}

TEST_F(ThreatSearchTest, WithoutThreatsOrWithAnEnemyFarAwayTheUnitStays) {
    struct Case {
        const char* what;
        float enemyDistance;  // <= 0: none
        uint32_t mode;
    };
    // The last case uses the same enemy and wall that make a unit move in mode 2, so the mode
    // alone keeps it in place.
    const Case cases[] = {{"no enemy, weighing threats", 0.0f, 2},
                          {"an enemy 600 m away adds no threat", 600.0f, 2},
                          {"an enemy close by, cover only", 10.0f, 0}};
    for (const Case& c : cases) {
        CoverUnit u;
        u.at = centre(4, 4);
        // The environment is shared by the cases, so the enemy of the case before has to go.
        env.enemies.clear();
        if (c.enemyDistance > 0.0f) env.enemies.push_back({u.at + Vec3(c.enemyDistance, 0.0f, 0.0f), 0});
        env.sees = [](const Vec3& p, const Vec3&) { return p.x > 32.0f; };
        EXPECT_FALSE(u.evaluateThreats(reaction(c.mode))) << c.what;
        EXPECT_TRUE(u.waypoints.empty()) << c.what;
    }
}

TEST_F(ThreatSearchTest, MustMoveWithNoWayOutLeavesTheUnitWithoutAWaypoint) {
    CoverUnit u;
    u.at = centre(4, 4);
    MapCell& start = map.cellGrid.cells[cellNumber(4, 4)];
    for (uint32_t i = 0; i < start.linkCount(); ++i) {
        std::array<uint8_t, 10> closed{};
        // The array holds ten costs for one link and all are closed, so no way of moving can use
        // it. Only the links out of the starting cell are changed.
        closed.fill(kLinkImpassable);
        start.links.setCosts(i, closed);
    }
    ThreatSearchArgs a = reaction(2);
    a.mustMove = true;
    // Even a forced move reports false and adds no waypoint when no other cell can be reached.
    EXPECT_FALSE(u.evaluateThreats(a));
    EXPECT_TRUE(u.waypoints.empty());
}

TEST_F(ThreatSearchTest, AUnitAlreadyGoingToTheBestPlaceKeepsItsRoute) {
    CoverUnit u;
    u.at = centre(4, 4);
    env.enemies.push_back({u.at + Vec3(10.0f, 0.0f, 0.0f), cellNumber(5, 4)});
    env.sees = [](const Vec3& p, const Vec3&) { return p.x > 32.0f; };
    ASSERT_TRUE(u.evaluateThreats(reaction(2)));
    const std::vector<Waypoint> route = u.waypoints;
    // False here means that nothing had to change, not that no cover was found: the best cell is
    // the one the unit is already heading for.
    EXPECT_FALSE(u.evaluateThreats(reaction(2)));
    ASSERT_EQ(u.waypoints.size(), route.size());
    EXPECT_EQ(u.waypoints.back().cell, route.back().cell);
}

TEST_F(ThreatSearchTest, OnlyWithoutWaypointsAndAboardAVehicleNothingHappens) {
    CoverUnit u;
    u.at = centre(4, 4);
    env.enemies.push_back({u.at + Vec3(10.0f, 0.0f, 0.0f), cellNumber(5, 4)});
    // This waypoint stands for an order the unit already has; the search must neither replace it
    // nor add to it.
    u.pushWaypoint(Waypoint::toCell(1, cellNumber(7, 7)));
    ThreatSearchArgs a = reaction(2);
    a.onlyWithoutWaypoints = true;
    EXPECT_FALSE(u.evaluateThreats(a));
    EXPECT_EQ(u.waypoints.size(), 1u);
    CoverUnit riding;
    riding.at = centre(4, 4);
    char token = 0;
    // The address only has to be non-null to mark the unit as aboard.
    riding.vehicle = reinterpret_cast<Vehicle*>(&token);
    EXPECT_FALSE(riding.evaluateThreats(reaction(2)));
    EXPECT_TRUE(riding.waypoints.empty());
    // The false pointer is removed before the unit is destroyed.
    riding.vehicle = nullptr;
}

TEST_F(ThreatSearchTest, AShakenUnitTakesCoverOnItsOwnButASteadyOneUnshelledStays) {
    char token = 0;
    struct Case {
        uint32_t conditionLevel;
        bool seeksCover;
    };
    // Level 4 can no longer act; level 0 can and is neither pressed nor shelled.
    for (const Case& c : {Case{4, true}, Case{0, false}}) {
        CoverUnit u;
        u.at = centre(4, 4);
        u.leader = reinterpret_cast<Soldier*>(&token);
        u.ownConditionLevel = c.conditionLevel;
        env.enemies = {{u.at + Vec3(10.0f, 0.0f, 0.0f), cellNumber(5, 4)}};
        env.sees = [](const Vec3& p, const Vec3&) { return p.x > 32.0f; };
        // The search runs on a timer of 6000 ms; making it due at once lets a single tick of 50 ms
        // trigger it.
        u.timer6000A.setPeriodDueNow(6000);
        u.update(50);
        // Enemy, wall and timer are the same for both cases, so the condition level alone makes
        // the difference.
        EXPECT_EQ(!u.waypoints.empty(), c.seeksCover) << "condition level " << c.conditionLevel;
        if (!u.waypoints.empty()) {
            EXPECT_EQ(u.waypoints.back().generated, 1);
            EXPECT_EQ(u.waypoints.back().command.kind, uint32_t(kCommandKeep)) << "a shaken unit keeps no facing";
        }
    }
}

TEST_F(ThreatSearchTest, TheSameSeedChoosesTheSameCell) {
    std::vector<uint32_t> chosen;
    for (int run = 0; run < 2; ++run) {
        // The generator has moved on during the first run, so it must be set back for the second
        // to get the same draws.
        seed(99);
        CoverUnit u;
        u.at = centre(4, 4);
        env.enemies = {{u.at + Vec3(8.0f, 6.0f, 0.0f), cellNumber(5, 5)}, {u.at + Vec3(-20.0f, 9.0f, 0.0f), 0}};
        // The enemies are at y = 42 and y = 45, and each sees a band of 12 m to either side. The
        // start at y = 36 lies in both; rows centred on 28 or 60 lie in neither.
        env.sees = [](const Vec3& p, const Vec3& eye) { return std::fabs(p.y - eye.y) < 12.0f; };
        u.evaluateThreats(reaction(2));
        // Adding one keeps cell 0 apart from no waypoint at all, which is stored as 0.
        chosen.push_back(u.waypoints.empty() ? 0u : u.waypoints.back().cell + 1);
    }
    EXPECT_EQ(chosen[0], chosen[1]);
}

}  // namespace
