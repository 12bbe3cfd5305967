// A breach (an order of kind 12): how long a team needs at an obstacle, which
// of its men's charges and kits it uses, and where the battle's charge goes
// once the time is up. The battle used to answer "this team cannot breach", so
// a breach order was a plain move and nothing was ever blown open.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/phase_table.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "map/build/map_records.h"
#include "soldiers/soldier.h"
#include "structures/flavor_object.h"
#include "units/orders/waypoint.h"
#include "units/team/team.h"
#include "units/team/team_states.h"
#include "units/team/team_world.h"

namespace {

class BattleBreach : public battletest::WithRiflemanTables<battletest::BattleFixture> {
protected:
    void SetUp() override {
        WithRiflemanTables::SetUp();
        env.mode = env.stored = 1;
        env.side = 0;
    }
    Team* rifleTeam(Battle& b, uint32_t side) {
        Team* t = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 3 + side, battletest::rifleTeamSpec(side));
        if (!t) return nullptr;
        for (Soldier* s : t->soldiers) {
            s->gear = SoldierGear{};
            s->level = 2;
            s->timeOutOfAction = 0;
        }
        return t;
    }
    // A 192 m dirt map the battle takes.
    static BattleMap* giveDirtMap(Battle& b) {
        auto* map = new BattleMap(24, 24, nullptr);
        if (b.map != map) {
            delete map;
            return nullptr;
        }
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
        return map;
    }
    // The team's men stand around (x, y); it is ordered to breach toward (tx, y).
    static void standAndAim(Team& t, float x, float y, float tx) {
        for (Soldier* s : t.soldiers) s->position = Vec3(x + 0.4f, y + 0.4f, 0.0f);
        Waypoint w = Waypoint::toCell(12, 0);
        w.hasPoint = 1;
        w.pointX = tx;
        w.pointY = y + 0.4f;
        t.waypoints = {w};
    }
};

TEST_F(BattleBreach, TheBestWorkerSetsTheTimeAndOnlyMenInActionCount) {
    Battle& b = make(1);
    Team* t = rifleTeam(b, 1);
    ASSERT_TRUE(t && t->soldiers.size() >= 3u);
    TeamWorld& world = teamWorld();
    struct Case {
        const char* what;
        int32_t charges, kits;  // on man 1
        uint32_t bestLevel;     // man 2's level
        bool carrierDown, bestDown;
        int32_t bestState;
        uint32_t seconds;
        bool hasCharges, hasKits;
    } const cases[] = {
        {"nothing to breach with", 0, 0, 5, false, false, 0, 0, false, false},
        {"a charge, regular men", 1, 0, 2, false, false, 0, 45, true, false},
        {"a kit, a veteran among them", 0, 1, 5, false, false, 0, 18, false, true},  // 0.6^1.7 x 45
        {"a green man is no better", 2, 1, 0, false, false, 0, 45, true, true},
        {"the carrier has fallen", 1, 1, 5, true, false, 0, 0, false, false},
        {"the veteran has fallen", 1, 0, 5, false, true, 0, 45, true, false},
        {"the veteran surrenders", 1, 0, 5, false, false, 90, 45, true, false},
        {"the veteran has surrendered", 1, 0, 5, false, false, 93, 45, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (Soldier* s : t->soldiers) {
            s->gear = SoldierGear{};
            s->level = 2;
            s->timeOutOfAction = 0;
            s->state = 0;
        }
        t->soldiers[1]->gear.count = c.charges;
        t->soldiers[1]->gear.counter = c.kits;
        t->soldiers[1]->timeOutOfAction = c.carrierDown ? 1 : 0;
        t->soldiers[2]->level = c.bestLevel;
        t->soldiers[2]->timeOutOfAction = c.bestDown ? 1 : 0;
        t->soldiers[2]->state = c.bestState;
        bool charges = !c.hasCharges, kits = !c.hasKits;
        EXPECT_EQ(world.clearingTime(*t, 0, &charges, &kits), c.seconds);
        EXPECT_EQ(charges, c.hasCharges);
        EXPECT_EQ(kits, c.hasKits);
        EXPECT_EQ(t->soldiers[1]->gear.count, c.charges) << "asking takes nothing";
        EXPECT_EQ(t->soldiers[1]->gear.counter, c.kits);
    }
}

TEST_F(BattleBreach, TheItemUsedComesOffTheFirstManInActionWhoCarriesOne) {
    Battle& b = make(1);
    Team* t = rifleTeam(b, 1);
    ASSERT_TRUE(t && t->soldiers.size() >= 4u);
    TeamWorld& world = teamWorld();
    t->soldiers[0]->gear.count = 3;  // fallen: his charges are out of reach
    t->soldiers[0]->timeOutOfAction = 1;
    t->soldiers[2]->gear.count = 2;
    t->soldiers[3]->gear.count = 1;
    t->soldiers[3]->gear.counter = 1;
    EXPECT_EQ(world.clearingTime(*t, 1, nullptr, nullptr), 45u);
    EXPECT_EQ(t->soldiers[0]->gear.count, 3);
    EXPECT_EQ(t->soldiers[2]->gear.count, 1);
    EXPECT_EQ(t->soldiers[3]->gear.count, 1);
    world.clearingTime(*t, 2, nullptr, nullptr);
    EXPECT_EQ(t->soldiers[3]->gear.counter, 0) << "a kit from the only man with one";
    EXPECT_EQ(t->soldiers[3]->gear.count, 1);
    world.clearingTime(*t, 2, nullptr, nullptr);
    EXPECT_EQ(t->soldiers[3]->gear.counter, 0) << "none left: nothing more comes off";
}

TEST_F(BattleBreach, TheChargeGoesToTheFirstWallOrObstacleItMayBlowTowardTheWaypoint) {
    struct Case {
        const char* what;
        uint32_t side;           // 1: the computer's side, searching 80 m ahead
        int32_t wallX, wallY;    // a low wall's tile; -1 none
        int32_t hedgeX, hedgeY;  // a hedge's tile; -1 none
        bool charges, kits;
        uint32_t result;
    } const cases[] = {
        {"a wall with charges", 1, 30, 20, -1, -1, true, false, 1},
        {"a wall with kits only", 1, 30, 20, -1, -1, false, true, 2},
        {"nothing to blow with", 1, 30, 20, -1, -1, false, false, 0},
        {"nothing across the way", 1, -1, -1, -1, -1, true, true, 0},
        {"a hedge before the wall, both kinds", 1, 30, 20, 25, 20, true, true, 2},
        {"a hedge is passed over without kits", 1, 30, 20, 25, 20, true, false, 1},
        {"a hedge alone without kits", 1, -1, -1, 25, 20, true, false, 0},
        {"a wall beside the line", 1, 30, 22, -1, -1, true, false, 1},
        {"a wall 3 m beside the line is missed", 1, 30, 23, -1, -1, true, false, 0},
        {"the computer looks 80 m ahead", 1, 90, 20, -1, -1, true, false, 1},
        {"the player's men only 16 m", 0, 45, 20, -1, -1, true, false, 0},
        {"the player's men close before them", 0, 30, 20, -1, -1, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Battle& b = make(1);
        ASSERT_NE(giveDirtMap(b), nullptr);
        if (c.wallX >= 0) b.map->setTerrain(c.wallX, c.wallY, kTerrainLowWall);
        if (c.hedgeX >= 0) b.map->setTerrain(c.hedgeX, c.hedgeY, kTerrainHedge);
        Team* t = rifleTeam(b, c.side);
        ASSERT_NE(t, nullptr);
        standAndAim(*t, 20.0f, 20.0f, 60.0f);
        EXPECT_EQ(b.breachAlongWaypoints(*t, c.charges, c.kits), c.result);
        discard();
    }
}

// The whole order in a running battle: the team waits its time at the wall,
// then the charge goes off, the man who carried it has it no more, and the
// order goes on as a plain move to its cell.
TEST_F(BattleBreach, ABreachOrderWaitsItsTimeThenBlowsTheWallAndMovesOn) {
    Battle& b = make(kContinuousRow);
    ASSERT_EQ(b.phaseRow().kind, 2);
    ASSERT_NE(giveDirtMap(b), nullptr);
    b.map->setTerrain(30, 20, kTerrainLowWall);
    Team* t = rifleTeam(b, 1);
    ASSERT_TRUE(t && t->soldiers.size() >= 2u);
    standAndAim(*t, 20.0f, 20.0f, 60.0f);
    t->waypoints.clear();
    t->soldiers[1]->gear.count = 2;
    const uint32_t cell = b.map->cellAt(Vec3(60.0f, 20.4f, 0.0f)).number;
    env.setGameTime(10000);
    t->currentOrder.init(12, cell, -1.0f);
    ASSERT_TRUE(t->executeOrder());
    EXPECT_EQ(t->state, kTeamStateTimedTask);
    EXPECT_EQ(t->holdTimer.periodMs, 45000u) << "regular men, no engineer";
    env.setGameTime(30000);
    t->update(50);
    EXPECT_EQ(t->soldiers[1]->gear.count, 2) << "not yet";
    env.setGameTime(10000 + 45000 + 50);
    t->update(50);
    EXPECT_EQ(t->soldiers[1]->gear.count, 1) << "one charge used on the wall";
    ASSERT_FALSE(t->waypoints.empty());
    EXPECT_EQ(t->waypoints.front().kind, 1u);
}

// Wire in the way is a light obstacle: blown with a breaching kit, passed
// over by a team with charges alone.
TEST_F(BattleBreach, WireInTheWayIsBlownWithAKit) {
    constexpr int32_t kWireRow = 50;
    for (bool kits : {true, false}) {
        SCOPED_TRACE(kits ? "with a kit" : "charges only");
        Battle& b = make(1);
        ASSERT_NE(giveDirtMap(b), nullptr);
        FlavorObjectRecord wire;
        wire.type = kWireRow;
        FlavorObject* f = b.createFlavorObject(*b.map, wire, 0, true, 26.5f, 20.0f);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(f->isBlastableObstacle());
        // The map marks the ground the wire covers with its obstacle class, as
        // when it lays out the scenario's objects.
        std::set<std::pair<int32_t, int32_t>> covered;
        f->footprint(covered);
        ASSERT_FALSE(covered.empty());
        for (const auto& [x, y] : covered) b.map->tile(x, y).setObstacleClass(f->obstacleClass());
        Team* t = rifleTeam(b, 1);
        ASSERT_NE(t, nullptr);
        standAndAim(*t, 20.0f, 20.0f, 60.0f);
        EXPECT_EQ(b.breachAlongWaypoints(*t, true, kits), kits ? 2u : 0u);
        discard();
    }
}

TEST_F(BattleBreach, NoWaypointNoBreach) {
    Battle& b = make(1);
    ASSERT_NE(giveDirtMap(b), nullptr);
    b.map->setTerrain(22, 20, kTerrainLowWall);
    Team* t = rifleTeam(b, 1);
    ASSERT_NE(t, nullptr);
    standAndAim(*t, 20.0f, 20.0f, 60.0f);
    t->waypoints.clear();
    EXPECT_EQ(b.breachAlongWaypoints(*t, true, true), 0u);
}

}  // namespace
