#include <gtest/gtest.h>

#include "soldiers/movement/movement_fixture.h"

namespace {

// A crew-served weapon placed on the map, whose gunner points the test sets.
class CrewPositionWorld : public movetest::MovementWorld {
public:
    bool weaponCrewServed(const Weapon*) const override { return true; }
    bool weaponWorldPartPosition(const Weapon*, Vec3& out) const override {
        out = placedAt;
        return true;
    }
    bool weaponGunnerPosition(const Weapon*, uint32_t, const MapCell*, Vec3& point, float& heading,
                              bool& done) const override {
        point = gunnerPoint;
        heading = 1.0f;
        done = false;
        return true;
    }
    Soldier* weaponOwner(const Weapon*) const override { return owner; }
    Vec3 placedAt{20, 20, 0};
    Vec3 gunnerPoint{20, 19, 0};
    Soldier* owner = nullptr;
};

class CrewPositionTest : public movetest::MovementTest {
protected:
    void SetUp() override {
        MovementTest::SetUp();
        installSoldierWorld(&crewWorld);
    }
    Weapon* weapon() { return reinterpret_cast<Weapon*>(&weaponToken); }
    // Marks the tile as ground of the blocking kind (a trench or emplacement).
    void markBlocking(int32_t x, int32_t y) { map->tile(x, y).setObstacleClass(5); }
    CrewPositionWorld crewWorld;
    int weaponToken = 0;
};

TEST_F(CrewPositionTest, AWeaponNotPlacedGivesNoPosition) {
    Soldier& s = addSoldier(Vec3(30, 30, 0));
    crewWorld.placedAt = Vec3(0.05f, 0.05f, 0);
    Vec3 point;
    float heading = 0;
    bool flag = false;
    EXPECT_FALSE(s.crewPositionAt(weapon(), 1, point, heading, flag));
}

TEST_F(CrewPositionTest, AGunnerPointInWaterMovesBesideTheCrewLeader) {
    Soldier& leader = addSoldier(Vec3(20, 20, 0));
    crewWorld.owner = &leader;
    paint(19, 17, 20, 19, kTerrainWater);  // the gunner point and the spots north-east of it
    paint(20, 21, 21, 21, kTerrainDirt);
    Soldier& s = addSoldier(Vec3(40, 40, 0));
    Vec3 point;
    float heading = 0;
    bool flag = false;
    ASSERT_TRUE(s.crewPositionAt(weapon(), 1, point, heading, flag));
    EXPECT_TRUE(flag);
    EXPECT_FLOAT_EQ(point.x, 20.6f);  // the first offset: 0.6 m east of the leader
    EXPECT_FLOAT_EQ(point.y, 20.0f);
    EXPECT_FLOAT_EQ(heading, 1.0f);
}

TEST_F(CrewPositionTest, ASoldierNearerThanTheAdjustedPointStaysWhereHeIs) {
    Soldier& leader = addSoldier(Vec3(20, 20, 0));
    crewWorld.owner = &leader;
    paint(20, 19, 20, 19, kTerrainWater);
    Soldier& s = addSoldier(Vec3(20.1f, 19.3f, 0));
    Vec3 point;
    float heading = 0;
    bool flag = false;
    ASSERT_TRUE(s.crewPositionAt(weapon(), 1, point, heading, flag));
    EXPECT_EQ(point, Vec3(20.1f, 19.3f, 0));
}

TEST_F(CrewPositionTest, WithoutACrewLeaderTheWeaponsPointStands) {
    paint(20, 19, 20, 19, kTerrainWater);
    Soldier& s = addSoldier(Vec3(40, 40, 0));
    Vec3 point;
    float heading = 0;
    bool flag = false;
    ASSERT_TRUE(s.crewPositionAt(weapon(), 1, point, heading, flag));
    EXPECT_EQ(point, Vec3(20, 19, 0));
}

TEST_F(CrewPositionTest, OnBlockingGroundOnlyTheFirstTwoRolesAlwaysGetAPoint) {
    // The leader stands in an emplacement; the gunner point and every spot
    // around him lie on ordinary ground.
    Soldier& leader = addSoldier(Vec3(20, 20, 0));
    crewWorld.owner = &leader;
    markBlocking(20, 20);
    Soldier& s = addSoldier(Vec3(40, 40, 0));
    for (uint32_t role : {0u, 1u, 2u, 3u}) {
        Vec3 point;
        float heading = 0;
        bool flag = false;
        const bool ok = s.crewPositionAt(weapon(), role, point, heading, flag);
        EXPECT_EQ(ok, role < 2) << role;
        if (ok) {
            EXPECT_EQ(point, Vec3(20, 19, 0)) << role;
        }
    }
    // A spot of the emplacement next to him is taken instead.
    markBlocking(21, 20);
    Vec3 point;
    float heading = 0;
    bool flag = false;
    ASSERT_TRUE(s.crewPositionAt(weapon(), 2, point, heading, flag));
    EXPECT_FLOAT_EQ(point.x, 20.6f);
}

}  // namespace
