/*
 * Checks the small answers a soldier gives about himself: how fast he goes on given ground, which
 * posture a random draw yields, which map cell he is in and how high to aim at him. Each test puts
 * him on the fixture's map, sets the team's order, the ground or his own fields directly, and asks
 * once without running a battle tick. The posture draw is static and needs no soldier at all.
 */
#include <gtest/gtest.h>

#include "soldiers/movement/movement_fixture.h"

namespace {

using movetest::MovementTest;

class SoldierQueriesTest : public MovementTest {};

TEST_F(SoldierQueriesTest, SpeedFactorByGroundClassWoundsAndLoad) {
    const int32_t rough = movetest::terrainWithFootCost(20);
    ASSERT_GE(rough, 0) << "a terrain type of foot cost 20";
    struct Case {
        const char* what;
        uint32_t speedClass;
        bool onRough;
        uint32_t wound;
        float load;
        float expected;
    };
    // Cost 20 halves the ground factor to 0.5. Hunting divides that by 0.7 and gets 0.714, but a
    // wounded man keeps the plain 0.5. With 20 kg too much the load limit is 75/175 = 0.429; it
    // lies below the running speed of 0.55, and half the gap is taken off: 0.489.
    const Case cases[] = {
        {"hunting over cost 20", 3, true, 0, 0.0f, (10.0f / 20.0f) / 0.7f},
        {"hunting over cost 20, wounded", 3, true, 1, 0.0f, 0.5f},
        {"walking on open dirt", 4, false, 0, 0.0f, 1.0f},
        {"walking over cost 20", 4, true, 0, 0.0f, 1.0f},
        {"running over cost 20", 5, true, 0, 0.0f, 0.4f},
        {"running on dirt, 20 kg too much", 5, false, 0, 20.0f, 0.55f + 0.5f * (75.0f / 175.0f - 0.55f)},
        {"running on dirt, 10 kg too much (limit above the speed)", 5, false, 0, 10.0f, 0.55f},
        {"walking on dirt, 20 kg too much (walking ignores load)", 4, false, 0, 20.0f, 1.0f},
        {"crawling over cost 20", 2, true, 0, 0.0f, (0.5f + 2.0f) / 3.0f},
    };
    for (const Case& c : cases) {
        // A new soldier for each row, so no wound is carried over. The painted square holds both
        // his place and his goal.
        soldiers.clear();
        team->soldiers.clear();
        paint(0, 0, 20, 20, c.onRough ? uint32_t(rough) : uint32_t(kTerrainDirt));
        orderTeam(c.speedClass);
        world.excessLoad = c.load;
        Soldier& s = addSoldier(Vec3(10, 10, 0));
        s.woundLevel = c.wound;
        EXPECT_NEAR(s.speedFactor(Vec3(15, 10, 0)), c.expected, 1e-4f) << c.what;
    }
}

TEST_F(SoldierQueriesTest, OffTheMapTheGroundGivesATenthBeforeTheClassRule) {
    orderTeam(4);
    Soldier& s = addSoldier(Vec3(-50, -50, 0));
    // The tenth is not the final factor: the walking class turns it into 0.25.
    EXPECT_NEAR(s.speedFactor(Vec3(-60, -50, 0)), 0.25f, 1e-6f);
}

TEST_F(SoldierQueriesTest, AllMembershipsZeroDrawStanding) {
    // With every weight at zero there is nothing to choose by, and any random value must end at
    // standing.
    const float u[3] = {0, 0, 0}, v[4] = {0, 0, 0, 0};
    for (uint32_t r : {0u, 1u, 999u, 123456u}) EXPECT_EQ(Soldier::drawPosture(r, u, v), 0u);
    // Under pressure in the open every draw goes to ground; the draw is a pure
    // function of the random value.
    const float high[3] = {0, 0, 1}, open[4] = {1, 0, 0, 0};
    EXPECT_EQ(Soldier::drawPosture(5, high, open), 2u);
    EXPECT_EQ(Soldier::drawPosture(5, high, open), Soldier::drawPosture(5, high, open));
}

TEST_F(SoldierQueriesTest, MapCellIsLookedUpAgainOnlyAfterAMove) {
    Soldier& s = addSoldier(Vec3(10, 10, 0));
    // This first call ties the cache to his position; the planted cell below is believed only
    // because he has not moved since.
    MapCell* first = s.mapCell();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, &map->cellAt(Vec3(10, 10, 0)));
    // A cached answer for the same position is returned without asking the map.
    MapCell* planted = &map->cellAt(Vec3(40, 40, 0));
    s.cachedCell = planted;
    EXPECT_EQ(s.mapCell(), planted);
    s.WorldObject::position = Vec3(20, 10, 0);
    EXPECT_EQ(s.mapCell(), &map->cellAt(Vec3(20, 10, 0)));
}

TEST_F(SoldierQueriesTest, AimHeightByPosture) {
    Soldier& s = addSoldier(Vec3(10, 10, 0));
    const float expected[3] = {0.8f, 0.7f, 0.2f};
    for (uint32_t p = 0; p < 3; ++p) {
        s.posture = p;
        EXPECT_FLOAT_EQ(s.aimHeightFactor(), expected[p]) << p;
    }
}

}  // namespace
