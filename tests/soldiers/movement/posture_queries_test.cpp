// Cover level, exposure and the firing posture: the numbers behind where a
// soldier may show himself and from which posture his weapon clears the
// ground ahead.
#include <gtest/gtest.h>

#include "soldiers/movement/movement_fixture.h"
#include "soldiers/movement/posture_queries.h"

namespace {

using movetest::MovementTest;

// The ground rows follow from a margin of 0.15 m that an eye must have over the highest ground
// ahead. Ground at 1.0 m asks for 1.15 m, which the kneeling eye has and the prone eye has not;
// 1.4 m asks for 1.55 m and only standing is left; 1.5 m asks for 1.65 m, no posture reaches it,
// and the wish comes back unchanged. In fireClass the index is the posture (0 standing, 1
// kneeling, 2 prone), and in these rows 1 fires freely, 2 is awkward and 3 cannot fire.
TEST(FiringPostureChoice, TerrainCoverAndWeaponDecide) {
    struct Case {
        const char* what;
        uint32_t desired;
        bool checkTerrain, checkWeapon, hasWeapon;
        uint32_t cover;
        float ground;  // highest ground 1..6 m ahead, feet at 0
        uint32_t fireClass[3];
        uint32_t expected;
    };
    const Case cases[] = {
        {"ground up to 1 m ahead: the kneeling eye clears, prone does not", 2, true, false, true, 2, 1.0f, {1, 1, 1}, 1},
        {"flat ground: prone clears", 2, true, false, true, 2, 0.0f, {1, 1, 1}, 2},
        {"no cover to lie behind: standing", 2, true, false, true, 0, 0.0f, {1, 1, 1}, 0},
        {"partial cover caps the wish at kneeling", 2, true, false, true, 1, 0.0f, {1, 1, 1}, 1},
        {"a 1.4 m bank: only standing clears", 2, true, false, true, 2, 1.4f, {1, 1, 1}, 0},
        {"a 1.5 m bank: nothing clears, the wish stays", 2, true, false, true, 2, 1.5f, {1, 1, 1}, 2},
        {"no weapon: the wish", 2, true, true, false, 0, 3.0f, {3, 3, 3}, 2},
        {"the weapon fires prone: kept", 2, false, true, true, 2, 0.0f, {3, 3, 1}, 2},
        {"the weapon cannot fire prone: kneeling", 2, false, true, true, 2, 0.0f, {1, 1, 3}, 1},
        {"only standing fires: standing", 2, false, true, true, 2, 0.0f, {1, 3, 3}, 0},
        {"nothing fires: prone, the least bad", 0, false, true, true, 2, 0.0f, {3, 3, 3}, 2},
        {"awkward kneeling, no prone, cover 1 penalises prone: kneeling", 1, true, true, true, 1, 0.0f, {2, 2, 3}, 1},
    };
    for (const Case& c : cases) {
        // A new input for each row keeps one row's settings out of the next. With the feet at 0
        // the ground column is directly the rise ahead of him.
        FiringPostureInput in;
        in.desired = c.desired;
        in.checkTerrain = c.checkTerrain;
        in.checkWeapon = c.checkWeapon;
        in.hasWeapon = c.hasWeapon;
        in.coverLevel = c.cover;
        in.feetHeight = 0.0f;
        in.highestGroundAhead = c.ground;
        for (int k = 0; k < 3; ++k) in.fireClass[k] = c.fireClass[k];
        EXPECT_EQ(chooseFiringPosture(in), c.expected) << c.what;
    }
}

TEST(FiringPostureChoice, EyeHeightsClearTheGroundWithTheMargin) {
    EXPECT_EQ(lowestClearingPosture(0.0f, 0.19f), 2u);  // 0.34 < 0.35
    // 0.21 + 0.15 = 0.36 is above the prone eye at 0.35, so the soldier must kneel.
    EXPECT_EQ(lowestClearingPosture(0.0f, 0.21f), 1u);
    EXPECT_EQ(lowestClearingPosture(10.0f, 11.09f), 1u);  // heights are relative to the feet
    // A rise of 1.11 m needs 1.26 m and passes the kneeling eye at 1.25; the 1.09 m above needs
    // 1.24 m and still fits under it.
    EXPECT_EQ(lowestClearingPosture(10.0f, 11.11f), 0u);
}

TEST(CoverLevelRule, ExposureThenNeighbours) {
    struct Case {
        const char* what;
        CoverNeighbourhood n;
        uint32_t expected;
    };
    // The tile's own numbers are settled first: a leading 0 means covered, whatever stands around.
    // Only an open tile, 2 and 2, looks at its neighbours. The four flags are two pairs, ahead and
    // then behind, each saying whether the neighbour is on the map and whether it shelters. A
    // neighbour off the map gives no shelter.
    const Case cases[] = {
        {"covered tile", {0, 2, false, false, false, false}, 0},
        {"covering edge", {2, 1, true, false, true, false}, 1},
        {"open, wall ahead", {2, 2, true, true, true, false}, 1},
        {"open, nothing around", {2, 2, true, false, true, false}, 2},
        {"open, wall behind", {2, 2, true, false, true, true}, 1},
        {"open, off the map behind", {2, 2, true, false, false, false}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(coverLevelOf(c.n), c.expected) << c.what;
}

class PostureQueriesTest : public MovementTest {
protected:
    // A terrain type whose tiles shelter their neighbours (a wall or an obstacle line).
    static int32_t shelteringTerrain() {
        // The first matching row of the terrain table will do. Callers must check for -1 before
        // they paint with the result.
        for (uint32_t t = 0; t < kTerrainTypeCount; ++t)
            if (terrainTypeTable[t].obstacleGround && !terrainTypeTable[t].buildingFloor) return int32_t(t);
        return -1;
    }
    // Moves a standing soldier along open ground to a spot where his calm
    // posture draw is not prone (the draw is fixed by soldier and spot).
    bool moveToSpotWhereTheDrawStands(Soldier& s) {
        // He has to stand while the spots are tried, because a man already prone in the open
        // mostly stays down and would hide the spot's own draw. On success he is left at the spot
        // that was found.
        s.posture = 0;
        for (int x = 10; x < 100; ++x) {
            s.WorldObject::position = Vec3(float(x), 20.0f, 0.0f);
            if (s.preferredPosture() != 2) return true;
        }
        return false;
    }
};

TEST_F(PostureQueriesTest, OpenGroundIsExposedUnlessAWallStandsAlongTheHeading) {
    const int32_t wall = shelteringTerrain();
    ASSERT_GE(wall, 0);
    const uint32_t dirtClass = uint32_t(terrainTypeTable[kTerrainDirt].coverClass);
    // The expected levels below rest on bare dirt giving no cover of its own. If the terrain
    // tables change, this stops the test here and not at a misleading cover level.
    ASSERT_EQ(terrainClassTable[dirtClass].soldierValue, 2) << "open dirt leaves a soldier exposed";
    Soldier& s = addSoldier(Vec3(20, 20, 0), 0.0f);  // facing +x
    EXPECT_EQ(s.coverLevel(0.0f), 2u);
    // The wall is on the neighbouring tile in +x, so which side of him it is on depends on the
    // heading passed in, not on the soldier's own heading.
    map->setTerrain(21, 20, uint32_t(wall));
    EXPECT_EQ(s.coverLevel(0.0f), 1u) << "the wall one step ahead";
    EXPECT_EQ(s.coverLevel(3.14159265f / 2.0f), 2u) << "turned a quarter, the wall is beside him";
    EXPECT_EQ(s.coverLevel(3.14159265f), 1u) << "turned about, the wall is behind him";
}

TEST_F(PostureQueriesTest, ExposureByPosture) {
    Soldier& s = addSoldier(Vec3(20, 20, 0));
    const uint32_t expected[3] = {2, 1, 0};
    for (uint32_t p = 0; p < 3; ++p) {
        s.posture = p;
        EXPECT_EQ(s.exposureLevel(), expected[p]) << p;
    }
}

class OpenTopExposure : public RidingExposureSource {
public:
    // Any carrier other than the expected hull reads as fully exposed, so passing the wrong object
    // would show up in the result.
    uint32_t occupantExposureLevel(const WorldObject& carrier, const Soldier&) const override {
        return &carrier == hull ? level : 2;
    }
    const WorldObject* hull = nullptr;
    uint32_t level = 0;
};

TEST_F(PostureQueriesTest, ARiderShowsWhatHisVehicleLeavesOfHim) {
    Soldier& s = addSoldier(Vec3(20, 20, 0));
    Soldier& hull = addSoldier(Vec3(20, 22, 0));  // any world object serves as the carrier
    // Standing on foot would give 2, so the 0 and the 1 below can come only from the installed
    // source.
    s.posture = 0;
    s.carrier = &hull;
    OpenTopExposure vehicles;
    vehicles.hull = &hull;
    installRidingExposureSource(&vehicles);
    vehicles.level = 0;
    EXPECT_EQ(s.exposureLevel(), 0u) << "closed in, standing on his seat";
    vehicles.level = 1;
    EXPECT_EQ(s.exposureLevel(), 1u);
    // The source is a local object, so it must be taken out before the test returns and the
    // installed pointer goes stale.
    installRidingExposureSource(nullptr);
    EXPECT_EQ(s.exposureLevel(), 2u) << "without the vehicles' answer he counts as standing";
    s.carrier = nullptr;
}

class BlastLines : public BlastShelterSource {
public:
    bool stationShelters(const WorldObject&, const Soldier&) const override { return shelters; }
    bool isStaticVehicle(const WorldObject&) const override { return staticVehicle; }
    bool isArmoured(const WorldObject&) const override { return armoured; }
    // Records the ends of the line and counts the call, then gives the answer the test has set.
    // The members it writes are mutable because the interface method is const.
    uint32_t lineObstruction(const Vec3& a, const Vec3& b) const override {
        from = a;
        to = b;
        ++lines;
        return answer;
    }
    bool shelters = true, staticVehicle = false, armoured = false;
    uint32_t answer = 1;
    mutable Vec3 from, to;
    mutable int lines = 0;
};

TEST_F(PostureQueriesTest, BlastsAreTracedFromTheHeadOrStoppedByTheHull) {
    Soldier& s = addSoldier(Vec3(20, 20, 0));
    Soldier& hull = addSoldier(Vec3(20, 22, 0));  // any world object serves as the carrier
    EXPECT_EQ(s.blastShielding(Vec3(30, 20, 0)), 0u) << "nothing to ask: clear";
    BlastLines battle;
    installBlastShelterSource(&battle);
    // Head heights for standing, kneeling and prone. His feet are at z = 0, so the recorded start
    // of the line is the height itself.
    const float heads[3] = {1.6f, 1.25f, 0.35f};
    for (uint32_t p = 0; p < 3; ++p) {
        s.posture = p;
        EXPECT_EQ(s.blastShielding(Vec3(30, 20, 0)), 1u) << p;
        EXPECT_NEAR(battle.from.z, heads[p], 1e-6f) << p;
        EXPECT_GT(battle.to.x, 30.0f) << "the line reaches past the blast";
        EXPECT_LT(battle.to.x, 30.02f);
    }
    s.posture = 0;
    s.carrier = &hull;
    battle.shelters = false;
    battle.armoured = true;
    // With the counter back at 0, the check below proves that the armoured hull decides the answer
    // without a line being traced.
    battle.lines = 0;
    EXPECT_EQ(s.blastShielding(Vec3(30, 20, 0)), 2u) << "an open station of an armoured hull";
    EXPECT_EQ(battle.lines, 0);
    battle.armoured = false;
    battle.answer = 0;
    EXPECT_EQ(s.blastShielding(Vec3(30, 20, 0)), 0u) << "an open station of a soft vehicle: the line";
    // The last line traced before this one began at the prone head, 0.35, so a start at 0 proves
    // that a new line was drawn.
    EXPECT_NEAR(battle.from.z, 0.0f, 1e-6f) << "from his position";
    battle.shelters = true;
    battle.answer = 1;
    EXPECT_EQ(s.blastShielding(Vec3(30, 20, 0)), 1u);
    EXPECT_NEAR(battle.from.z, 1.6f, 1e-6f) << "inside a moving hull: from the head";
    installBlastShelterSource(nullptr);
    s.carrier = nullptr;
}

TEST_F(PostureQueriesTest, FiringPostureWithoutWeaponKeepsTheWish) {
    Soldier& s = addSoldier(Vec3(20, 20, 0));
    s.primaryWeapon = nullptr;
    // Both checks are asked for and still have no say: without a weapon each posture wished for
    // comes back as it is.
    for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(s.firingPosture(p, true, true), p);
}

TEST_F(PostureQueriesTest, AProneSoldierInTheOpenStaysDown975TimesInAThousand) {
    team->waypoints.clear();
    Soldier& s = addSoldier(Vec3(20, 20, 0));
    // Without such a spot the remaining 25 draws would be prone too, and the count would be 1000.
    ASSERT_TRUE(moveToSpotWhereTheDrawStands(s));
    s.posture = 2;
    ASSERT_EQ(s.coverLevel(0.0f), 2u);
    uint32_t prone = 0;
    for (uint32_t t = 0; t < 1000; ++t) {
        // Only the clock changes between calls. Soldier and spot stay the same, and with them the
        // spot's own draw.
        clock.gameTime = 50000 + t;
        if (s.preferredPosture() == 2) ++prone;
    }
    // Every residue of the thousand is met once: 975 stay down, the other 25
    // take the spot's own draw, which is not prone.
    EXPECT_EQ(prone, 975u);
}

TEST_F(PostureQueriesTest, ACrewMemberWithoutAHolderLiesDown) {
    team->waypoints.clear();
    Soldier& s = addSoldier(Vec3(20, 20, 0));
    ASSERT_TRUE(moveToSpotWhereTheDrawStands(s));
    // The spot's draw is known not to be prone, so the 2 below must come from the crew role.
    s.crewRole = 1;
    EXPECT_EQ(s.preferredPosture(), 2u);
}

}  // namespace
