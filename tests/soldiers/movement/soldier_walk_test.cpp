/*
 * Walks soldiers over a painted map from the order to the halt and measures what happened on the
 * way. The walk helper gives a moveTo order, ticks the fixture in 50 ms steps and collects
 * distance, walking time, heading error and forbidden tiles, which the terrain, speed and crawling
 * tests then judge. The route-cell tests start from followRouteCells or a queued cell search and
 * run their own tick loops. In both, arrival means state 1 with an empty moveQueue. A few tests
 * call update or updateFatigue directly to pin down a single tick.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "soldiers/movement/movement_fixture.h"
#include "soldiers/states/soldier_states.h"

namespace {

using movetest::MovementTest;

class SoldierWalkTest : public MovementTest {
protected:
    // What one walk yields. If the time runs out, arrived stays false and the other values cover
    // the part walked so far, so tests check arrived first.
    struct Walk {
        bool arrived = false;
        float distance = 0.0f;  // walked in the plane
        uint32_t walkingMs = 0;  // ticks spent in the walking state
        float largestHeadingError = 0.0f;
        bool enteredForbidden = false;
        bool sawProne = false;
    };
    // Ticks of 50 ms until the soldier rests again (60 s at most).
    Walk walk(Soldier& s, const Vec3& to, bool (*forbidden)(const BattleMap&, int32_t, int32_t) = nullptr) {
        Walk w;
        EXPECT_TRUE(s.moveTo(to, 0));
        for (int i = 0; i < 1200; ++i) {
            const Vec3 before = s.WorldObject::position;
            // Read before the tick, so that a tick's 50 ms count as walking time by the state in
            // which it began.
            const bool walking = s.state == 13;
            tick(50);
            const Vec3 d = s.WorldObject::position - before;
            (void)d;
            const float step = std::hypot(d.x, d.y);
            w.distance += step;
            if (walking) w.walkingMs += 50;
            if (s.posture == 2) w.sawProne = true;
            // Facing the leg he walks, once the first step's turn is over.
            if (walking && s.state == 13 && s.motion.mode == kFigureWalking && !s.motion.turning) {
                const Vec3 to = s.motion.finalTarget - s.WorldObject::position;
                // Close to the target a small sideways offset swings the bearing widely: 5 cm at
                // 0.3 m is already about 0.17 rad, more than the 0.05 the wall test allows.
                if (std::hypot(to.x, to.y) >= 0.3f) {
                    float e = std::atan2(to.y, to.x) - s.heading();
                    // Folds the difference into -pi to pi. A bearing of 3.1 and a heading of -3.1
                    // differ by 6.2, which becomes about -0.08, the real error.
                    e = std::remainder(e, 2.0f * std::numbers::pi_v<float>);
                    w.largestHeadingError = std::max(w.largestHeadingError, std::fabs(e));
                }
            }
            const int32_t tx = BattleMap::roundToTile(s.WorldObject::position.x);
            const int32_t ty = BattleMap::roundToTile(s.WorldObject::position.y);
            if (forbidden && forbidden(*map, tx, ty)) w.enteredForbidden = true;
            // The first tick is left out, because a soldier who has not set off yet looks the same
            // as one who has arrived.
            if (s.state == 1 && s.moveQueue.empty() && i > 0) {
                w.arrived = true;
                break;
            }
        }
        return w;
    }
};

// The bounds check comes first so that terrainAt is never asked for a tile off the map; such a
// tile counts as no wall.
bool isWallTile(const BattleMap& map, int32_t x, int32_t y) {
    return map.tileInside(x, y) && map.terrainAt(x, y) == kTerrainTallWall;
}
bool isWaterTile(const BattleMap& map, int32_t x, int32_t y) {
    return map.tileInside(x, y) && terrainTypeTable[map.terrainAt(x, y)].water;
}

TEST_F(SoldierWalkTest, AWalkingSoldierPlansGoesAroundTheWallAndStopsAtThePoint) {
    // The wall blocks the straight line at y = 20 and reaches 8 m to either side of it, so both
    // ways round are equally long.
    paint(20, 12, 20, 28, kTerrainTallWall);
    Soldier& s = addSoldier(Vec3(10, 20, 0), 0.0f);
    const Walk w = walk(s, Vec3(30, 20, 0), isWallTile);
    ASSERT_TRUE(w.arrived);
    EXPECT_FALSE(w.enteredForbidden);
    const Vec3 at = s.WorldObject::position;
    EXPECT_LT(std::hypot(at.x - 30.0f, at.y - 20.0f), 0.5f);
    // Each half of the detour is at least hypot(10, 8), about 12.8 m. The bound is therefore about
    // 25.1 m, against 20 m straight through the wall.
    EXPECT_GT(w.distance, 2.0f * std::hypot(10.0f, 8.0f) - 0.5f) << "the detour around the wall's end";
    EXPECT_LT(w.largestHeadingError, 0.05f) << "faces the way he walks";
}

TEST_F(SoldierWalkTest, WaterIsWalkedAround) {
    paint(18, 10, 24, 30, kTerrainWater);
    // isWaterTile relies on this flag; without it no tile would count as water and the check for
    // entering it would pass without proving anything.
    ASSERT_TRUE(terrainTypeTable[kTerrainWater].water);
    Soldier& s = addSoldier(Vec3(10, 20, 0), 0.0f);
    const Walk w = walk(s, Vec3(32, 20, 0), isWaterTile);
    ASSERT_TRUE(w.arrived);
    EXPECT_FALSE(w.enteredForbidden);
}

bool isFootprintTile(const BattleMap& map, int32_t x, int32_t y) {
    return map.tileInside(x, y) && map.terrainAt(x, y) == kTerrainBuildingFootprint;
}

TEST_F(SoldierWalkTest, ABuildingFootprintIsWalkedAround) {
    paint(17, 14, 23, 26, kTerrainBuildingFootprint);
    Soldier& s = addSoldier(Vec3(10, 20, 0), 0.0f);
    const Walk w = walk(s, Vec3(30, 20, 0), isFootprintTile);
    ASSERT_TRUE(w.arrived);
    EXPECT_FALSE(w.enteredForbidden);
}

TEST_F(SoldierWalkTest, SpeedFollowsTheGroundAndTheLoad) {
    // Without the battle's clips the figure strides 1 m a second at full speed.
    struct Case {
        const char* what;
        uint32_t speedClass;
        int32_t terrain;
        float load;
    };
    const int32_t rough = movetest::terrainWithFootCost(20);
    // A negative result means no terrain with that foot cost was found, and it must not reach
    // paint as a terrain number.
    ASSERT_GE(rough, 0);
    const Case cases[] = {
        {"walk on dirt", 4, kTerrainDirt, 0.0f},
        {"hunt on cost-20 ground", 3, rough, 0.0f},
        {"run laden", 5, kTerrainDirt, 20.0f},
    };
    for (const Case& c : cases) {
        // Soldiers of the case before are removed, so that each walk is measured with one soldier
        // on the map.
        team->soldiers.clear();
        soldiers.clear();
        paint(0, 0, map->tileRowLength - 1, map->tileRows - 1, uint32_t(c.terrain));
        orderTeam(c.speedClass);
        world.excessLoad = c.load;
        Soldier& s = addSoldier(Vec3(5, 20, 0), 0.0f);
        // Taken at the start, before he moves. The ground is the same everywhere, so this one
        // factor should hold for the whole walk.
        const float factor = s.speedFactor(Vec3(30, 20, 0));
        const Walk w = walk(s, Vec3(30, 20, 0));
        ASSERT_TRUE(w.arrived) << c.what;
        // At 1 m a second for factor 1, the measured speed can be compared with the factor
        // directly: 25 m in 500 walking ticks is 25 s, so 1.0.
        const float speed = w.distance / (float(w.walkingMs) / 1000.0f);
        EXPECT_NEAR(speed, factor, 0.1f * factor) << c.what << ": factor " << factor;
    }
}

TEST_F(SoldierWalkTest, CrawlingOrdersGoProne) {
    orderTeam(2);
    Soldier& s = addSoldier(Vec3(10, 20, 0), 0.0f);
    const Walk w = walk(s, Vec3(18, 20, 0));
    ASSERT_TRUE(w.arrived);
    EXPECT_TRUE(w.sawProne);
}

TEST_F(SoldierWalkTest, ATickWithoutGameTimeChangesNothing) {
    Soldier& s = addSoldier(Vec3(10, 20, 0), 0.0f);
    s.fatigue = 500;
    s.WorldObject::velocity = Vec3(1, 2, 3);
    // He is at rest, where fatigue would normally recover, so an unchanged 500 shows that a zero
    // tick leaves even that alone.
    s.update(0);
    EXPECT_EQ(s.fatigue, 500);
    EXPECT_EQ(s.WorldObject::velocity, Vec3(1, 2, 3));
}

TEST_F(SoldierWalkTest, FatigueRecoversAtRestButNeverBelowZero) {
    Soldier& s = addSoldier(Vec3(10, 20, 0), 0.0f);
    s.fitness = 2;
    s.fatigue = 300;
    s.figureDelta = 20;
    s.updateFatigue();
    EXPECT_EQ(s.fatigue, 99);  // 300 - 20 ms x 10 x 1.001, truncated
    // Another 200.2 would take 99 down to about -101, so the value stops at 0.
    s.updateFatigue();
    EXPECT_EQ(s.fatigue, 0);
    s.fatigue = 0;
    s.updateFatigue();
    EXPECT_EQ(s.fatigue, 0);
}

TEST_F(SoldierWalkTest, AStateChangeRunsTheNewBehaviourInTheSameTick) {
    Soldier& s = addSoldier(Vec3(10, 20, 0), 0.0f);
    s.setState(3);
    s.actionTimer.setPeriod(100);
    s.actionTimer.restartAt(clock.gameTime);
    s.moveQueue.push_back(MovePoint{Vec3(20, 20, 0)});
    // Twice the timer's 100 ms, so state 3 is already over when update looks at it. The queued
    // point then shows whether state 1 also had its turn in that call.
    clock.advance(200);
    s.update(200);
    EXPECT_EQ(s.state, 1);
    EXPECT_TRUE(s.moveQueue.empty()) << "state 1's idle ran in the same tick";
}

}  // namespace

#include "map/route_fixture.h"

namespace {

// Cells are 8 m squares; the number of the cell holding a point.
uint32_t walkCellAt(BattleMap& map, float x, float y) { return map.cellAt(Vec3(x, y, 0)).number; }

TEST_F(SoldierWalkTest, TheTeamsRouteCellsAreWalkedCellByCellToTheLast) {
    routefix::linkSquareNeighbours(*map);
    paint(40, 0, 40, 30, kTerrainTallWall);  // a wall across the cells' way, open to the north
    Soldier& s = addSoldier(Vec3(12, 20, 0), 0.0f);
    std::vector<uint32_t> cells;
    // These cells lie in the row from y = 32 to 40, just past the wall's end at y = 30, so
    // following them leads round it. A straight line from the start toward x = 60 at y = 20 would
    // hit it.
    for (float x : {20.0f, 28.0f, 36.0f, 44.0f, 52.0f, 60.0f}) cells.push_back(walkCellAt(*map, x, 36.0f));
    const uint32_t last = cells.back();
    s.followRouteCells(cells);
    EXPECT_EQ(s.state, 5);
    bool arrived = false, enteredWall = false;
    for (int i = 0; i < 1600 && !arrived; ++i) {
        tick(50);
        const Vec3 at = s.WorldObject::position;
        enteredWall = enteredWall || isWallTile(*map, BattleMap::roundToTile(at.x), BattleMap::roundToTile(at.y));
        arrived = i > 0 && s.state == 1 && s.moveQueue.empty();
    }
    ASSERT_TRUE(arrived);
    EXPECT_FALSE(enteredWall);
    EXPECT_EQ(walkCellAt(*map, s.WorldObject::position.x, s.WorldObject::position.y), last);
}

TEST_F(SoldierWalkTest, ATeamWalksItsRouteCellsToTheSpotsItAssigned) {
    routefix::linkSquareNeighbours(*map);
    std::vector<uint32_t> cells;
    for (float x : {28.0f, 36.0f, 44.0f, 52.0f}) cells.push_back(walkCellAt(*map, x, 20.0f));
    std::vector<Soldier*> team4;
    for (int i = 0; i < 4; ++i) {
        Soldier& s = addSoldier(Vec3(10.0f + float(i % 2) * 2.0f, 16.0f + float(i) * 2.0f, 0), 0.0f);
        // Four spots in a 2 by 2 square 3 m apart, from (50, 17) to (53, 20). They all lie in the
        // last cell of the route, so the final check on the cell can hold for each soldier.
        world.spots.push_back({&s, 50 + (i % 2) * 3, 17 + (i / 2) * 3});
        team4.push_back(&s);
    }
    for (Soldier* s : team4) s->followRouteCells(cells);
    // Running out of time is not reported here; a soldier still on his way fails the position
    // checks below.
    for (int i = 0; i < 1600; ++i) {
        tick(50);
        bool all = true;
        for (Soldier* s : team4) all = all && s->state == 1 && s->moveQueue.empty();
        if (all) break;
    }
    for (size_t k = 0; k < team4.size(); ++k) {
        const Vec3 at = team4[k]->WorldObject::position;
        // spots and team4 were filled in the same loop, so index k means the same soldier in both.
        EXPECT_EQ(BattleMap::roundToTile(at.x), world.spots[k].x) << k;
        EXPECT_EQ(BattleMap::roundToTile(at.y), world.spots[k].y) << k;
        EXPECT_EQ(walkCellAt(*map, at.x, at.y), cells.back()) << k;
    }
}

TEST_F(SoldierWalkTest, ACellRouteIsSearchedThenJoinedInFrontOfTheRouteCells) {
    routefix::linkSquareNeighbours(*map);
    Soldier& s = addSoldier(Vec3(12, 12, 0), 0.0f);
    const uint32_t goal = walkCellAt(*map, 60.0f, 60.0f);
    // The goal stands in routeCells while the search writes its result to routeCellsAlt. Both
    // lists then hold the goal, and merging joins them there.
    s.routeCells = {goal};
    s.setState(8);
    s.setRouteStatus(Soldier::RouteStatus::Running);
    queue.insert(&s);
    clock.advance(50);
    // Runs the queued search by hand, apart from the soldier's own update, so that its result can
    // be checked before update merges it.
    queue.runFor(0);
    ASSERT_EQ(s.routeStatus(), Soldier::RouteStatus::Found);
    ASSERT_GE(s.routeCellsAlt.size(), 2u);
    EXPECT_EQ(s.routeCellsAlt.back(), goal);
    s.update(50);  // the cells join the route and the route-cells plan is queued
    EXPECT_EQ(s.state, 5);
    EXPECT_TRUE(s.routeCellsAlt.empty());
    EXPECT_EQ(s.routeCells.back(), goal);
    bool arrived = false;
    for (int i = 0; i < 2000 && !arrived; ++i) {
        tick(50);
        arrived = s.state == 1 && s.moveQueue.empty();
    }
    ASSERT_TRUE(arrived);
    EXPECT_EQ(walkCellAt(*map, s.WorldObject::position.x, s.WorldObject::position.y), goal);
}

}  // namespace
