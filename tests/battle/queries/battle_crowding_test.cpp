// Men crowding one another on a flat map: whether a walking soldier runs into
// another man and must stop or may wait and walk on, and which route nodes of
// a cell, or of his way, the others take.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/route_fixture.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "units/team/team_world.h"

namespace {

constexpr float kCrowdDeg = std::numbers::pi_v<float> / 180.0f;
// States of the soldier state table: at rest, holding his spot (flag B), walking.
constexpr int32_t kAtRest = 1, kHoldingSpot = 10, kWalking = 13;
// A phase whose turn is being computed.
constexpr uint32_t kCrowdComputedTurnPhase = 11;

class BattleCrowdingTest : public battletest::WithRiflemanTables<battletest::BattleFixture> {
protected:
    void SetUp() override {
        WithRiflemanTables::SetUp();
        env.setGameTime(10000);
        clock.gameTime = 10000;
    }

    // A battle over flat dirt of 8 x 8 cells of 16 m with a team of four on
    // each side, far apart until a test moves them.
    Battle& makeBattle() {
        Battle& b = make(kCrowdComputedTurnPhase);
        auto* map = new BattleMap(8, 8, nullptr);  // the battle takes it
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
        map->markObstacleProximity();
        map->cellGrid.createSquareCells();
        routefix::linkSquareNeighbours(*map);
        own = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(0), 1, Vec3(20.0f, 20.0f, 0.0f));
        enemy = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(1), 2, Vec3(100.0f, 100.0f, 0.0f));
        EXPECT_TRUE(own && enemy);
        return b;
    }

    // Stands the man at the point facing the heading, in the state.
    static void stand(Soldier* s, const Vec3& at, float heading, int32_t state) {
        teamWorld().placeSoldierAt(s, at, false);
        teamWorld().setSoldierHeading(s, heading);
        s->moveQueue.clear();
        s->state = state;
    }

    uint32_t cellOf(const Battle& b, const Vec3& p) const { return b.map->cellAt(p).number; }

    enginetest::TestClock clock;
    Team* own = nullptr;
    Team* enemy = nullptr;
};

TEST_F(BattleCrowdingTest, AManInTheWayBlocksAndOneHoldingHisSpotStopsWhoDoesNotOutrankHim) {
    Battle& b = makeBattle();
    ASSERT_TRUE(own && enemy);
    Soldier* walker = own->soldiers[1];
    const Vec3 at(60.0f, 60.0f, 0.0f);
    struct Case {
        const char* what;
        Soldier* other;
        Vec3 offset;  // from the walker, who walks toward +x
        float otherHeading;
        int32_t otherState;
        bool blocked, mustStop;
    };
    const Case cases[] = {
        {"a friend at rest right ahead: wait", own->soldiers[2], Vec3(0.4f, 0.0f, 0.0f), 0.0f, kAtRest, true, false},
        {"a friend walking ahead: wait", own->soldiers[2], Vec3(0.4f, 0.0f, 0.0f), 0.0f, kWalking, true, false},
        {"a friend of higher rank holding his spot: stop", own->soldiers[2], Vec3(0.4f, 0.0f, 0.0f), 0.0f,
         kHoldingSpot, true, true},
        {"a friend of lower rank holding his spot: pass", own->soldiers[0], Vec3(0.4f, 0.0f, 0.0f), 0.0f,
         kHoldingSpot, true, false},
        {"an enemy holding his spot: stop", enemy->soldiers[0], Vec3(0.4f, 0.0f, 0.0f), 0.0f, kHoldingSpot, true,
         true},
        {"behind to his right: in his way", own->soldiers[2], Vec3(-0.4f, -0.05f, 0.0f), 0.0f, kHoldingSpot, true,
         true},
        {"behind to his left: clear", own->soldiers[2], Vec3(-0.4f, 0.05f, 0.0f), 0.0f, kHoldingSpot, false, false},
        {"to his left: clear", own->soldiers[2], Vec3(0.0f, 0.4f, 0.0f), 0.0f, kHoldingSpot, false, false},
        {"to his right: in his way", own->soldiers[2], Vec3(0.0f, -0.4f, 0.0f), 0.0f, kHoldingSpot, true, true},
        {"ahead but facing across: passing", own->soldiers[2], Vec3(0.4f, 0.0f, 0.0f), 90.0f * kCrowdDeg, kHoldingSpot,
         false, false},
        {"ahead but not touching", own->soldiers[2], Vec3(1.2f, 0.0f, 0.0f), 0.0f, kHoldingSpot, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stand(walker, at, 0.0f, kWalking);
        stand(c.other, at + c.offset, c.otherHeading, c.otherState);
        bool mustStop = !c.mustStop;
        EXPECT_EQ(b.soldierMoveBlocked(walker, false, &mustStop), c.blocked);
        EXPECT_EQ(mustStop, c.mustStop);
        // Soldier's own question goes to the same answer through his world.
        bool hard = !c.mustStop;
        EXPECT_EQ(soldierWorld().soldierPathBlocked(*walker, false, hard), c.blocked);
        EXPECT_EQ(hard, c.mustStop);
        stand(c.other, Vec3(100.0f, 20.0f + 2.0f * float(c.other->slotIndex()), 0.0f), 0.0f, kAtRest);
    }
}

TEST_F(BattleCrowdingTest, TwoFriendsOfEqualRankHoldingOneSpotBothStop) {
    Battle& b = makeBattle();
    ASSERT_TRUE(own && enemy);
    // The second leader of side 0 (slot 0, as the first team's) on the same spot.
    Team* other = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(0), 3, Vec3(30.0f, 100.0f, 0.0f));
    ASSERT_NE(other, nullptr);
    Soldier* a = own->soldiers[0];
    Soldier* c = other->soldiers[0];
    ASSERT_EQ(a->priorityScore(), c->priorityScore());
    const Vec3 at(60.0f, 60.0f, 0.0f);
    stand(a, at, 0.0f, kHoldingSpot);
    stand(c, at, 3.0f, kHoldingSpot);
    for (Soldier* s : {a, c}) {
        bool mustStop = false;
        EXPECT_TRUE(b.soldierMoveBlocked(s, true, &mustStop));
        EXPECT_TRUE(mustStop);
    }
}

TEST_F(BattleCrowdingTest, ARiderIsNobodysObstacle) {
    Battle& b = makeBattle();
    ASSERT_TRUE(own && enemy);
    Soldier* walker = own->soldiers[1];
    Soldier* rider = own->soldiers[2];
    const Vec3 at(60.0f, 60.0f, 0.0f);
    stand(walker, at, 0.0f, kWalking);
    stand(rider, at + Vec3(0.3f, 0.0f, 0.0f), 0.0f, kHoldingSpot);
    WorldObject seat;
    rider->carrier = &seat;
    bool mustStop = true;
    EXPECT_FALSE(b.soldierMoveBlocked(walker, false, &mustStop));
    EXPECT_FALSE(mustStop);
    rider->carrier = nullptr;
}

TEST_F(BattleCrowdingTest, TheNodesOfACellAreThoseOfTheMenAtRestInIt) {
    Battle& b = makeBattle();
    ASSERT_TRUE(own && enemy);
    const Vec3 base(40.0f, 40.0f, 0.0f);
    const uint32_t cell = cellOf(b, base);
    // In the cell: an enemy at rest, one walking, one fallen, and the own team's
    // leader at rest and its third man fallen; the enemy's fourth man outside.
    Soldier* enemyAtRest = enemy->soldiers[1];
    Soldier* enemyWalking = enemy->soldiers[2];
    Soldier* enemyFallen = enemy->soldiers[0];
    Soldier* enemyOutside = enemy->soldiers[3];
    Soldier* ownAtRest = own->soldiers[0];
    Soldier* ownFallen = own->soldiers[3];
    Soldier* asking = own->soldiers[1];
    stand(enemyAtRest, base + Vec3(1.0f, 0.0f, 0.0f), 0.0f, kAtRest);
    stand(enemyWalking, base + Vec3(2.0f, 0.0f, 0.0f), 0.0f, kWalking);
    stand(enemyFallen, base + Vec3(3.0f, 0.0f, 0.0f), 0.0f, kAtRest);
    stand(enemyOutside, base + Vec3(30.0f, 0.0f, 0.0f), 0.0f, kAtRest);
    stand(ownAtRest, base + Vec3(0.0f, 2.0f, 0.0f), 0.0f, kAtRest);
    stand(ownFallen, base + Vec3(0.0f, 3.0f, 0.0f), 0.0f, kAtRest);
    stand(asking, base + Vec3(0.0f, 4.0f, 0.0f), 0.0f, kAtRest);
    stand(own->soldiers[2], base + Vec3(40.0f, 40.0f, 0.0f), 0.0f, kAtRest);
    enemyFallen->timeOutOfAction = 1;
    ownFallen->timeOutOfAction = 1;
    ASSERT_NE(cellOf(b, enemyOutside->WorldObject::position), cell);

    struct Case {
        const char* what;
        const Soldier* exclude;
        const Unit* ownUnit;
        std::vector<const Soldier*> counted;
    };
    const Case cases[] = {
        // A fallen man's body keeps his node; a walking man keeps none.
        {"every man at rest or fallen", nullptr, nullptr,
         {enemyAtRest, enemyFallen, ownAtRest, ownFallen, asking}},
        // The team's own men in the fight do not count against it; its fallen do.
        {"against the own team", nullptr, own, {enemyAtRest, enemyFallen, ownFallen}},
        // A man asking for himself leaves himself out, and those who rank below
        // him: the own leader (slot 0); the enemy's man of slot 1 ranks as he
        // does, and the fallen rank 100 up.
        {"for the man of slot 1", asking, nullptr, {enemyAtRest, enemyFallen, ownFallen}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<uint32_t> expected;
        for (const Soldier* s : c.counted) expected.insert(s->routeNodeId());
        std::set<uint32_t> out = {12345u};
        b.collectOccupiedNodesInCell(c.exclude, cell, c.ownUnit, out);
        EXPECT_EQ(out, expected);
    }
    // The team's placement asks the battle through its world.
    std::set<uint32_t> viaTeams;
    teamWorld().collectOccupiedNodes(cell, nullptr, own, viaTeams);
    EXPECT_EQ(viaTeams, (std::set<uint32_t>{enemyAtRest->routeNodeId(), enemyFallen->routeNodeId(),
                                             ownFallen->routeNodeId()}));
}

TEST_F(BattleCrowdingTest, AWalkKeepsOffTheMenAtRestNearHimButNotTheOneAtItsEnd) {
    Battle& b = makeBattle();
    ASSERT_TRUE(own && enemy);
    Soldier* walker = own->soldiers[1];
    const Vec3 at(60.0f, 60.0f, 0.0f), target(70.0f, 60.0f, 0.0f);
    stand(walker, at, 0.0f, kAtRest);
    Soldier* near = own->soldiers[0];
    Soldier* atTheEnd = own->soldiers[2];
    Soldier* far = own->soldiers[3];
    Soldier* walking = enemy->soldiers[0];
    stand(near, at + Vec3(5.0f, 1.0f, 0.0f), 0.0f, kAtRest);
    stand(atTheEnd, target + Vec3(0.5f, 0.5f, 0.0f), 0.0f, kAtRest);  // 0.5 m squared apart: below 1.1
    stand(far, at + Vec3(-16.0f, 0.0f, 0.0f), 0.0f, kAtRest);
    stand(walking, at + Vec3(3.0f, -2.0f, 0.0f), 0.0f, kWalking);
    std::set<uint32_t> out;
    b.collectOccupiedNodesNear(walker, target, out);
    EXPECT_EQ(out, std::set<uint32_t>{near->routeNodeId()});
    std::set<uint32_t> viaSoldiers;
    soldierWorld().collectOccupiedNodesNear(*walker, target, viaSoldiers);
    EXPECT_EQ(viaSoldiers, out);
}

}  // namespace
