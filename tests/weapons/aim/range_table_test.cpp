// Range tables: building, lookups of the three kinds, the paced build and the
// aim solution.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "units/id_registry.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/flight/flight_helpers.h"
#include "weapons/weapon/launcher.h"
#include "weapons/weapon/mortar.h"
#include "weapons/weapon/table_weapon.h"

namespace {

using enginetest::TestClock;

// A range table that records the ranges it is asked for and answers only from
// one range on.
struct ProbeTable : RangeTable {
    mutable std::vector<float> asked;
    float reachesUpTo = 0.0f;
    bool lookup(float* angle, uint32_t* time, float*, float*, float range, float) const override {
        asked.push_back(range);
        if (angle) *angle = 0.1f;
        if (time) *time = 777;
        return range <= reachesUpTo;
    }
};

const RangeTable& pak40ArmourPiercing() {
    static const std::unique_ptr<RangeTable> table = buildRangeTable(21, 0, 0, 3000.0f, 792.0f, 0.0f);
    return *table;
}

class AimTest : public ::testing::Test {
protected:
    void SetUp() override { clearAllIdRegistries(); }
    void TearDown() override { clearAllIdRegistries(); }
};

// Flies the round from the muzzle towards the aim point and gives the height it
// passes at the target's horizontal distance.
float heightAtTarget(uint32_t type, float speed, const Vec3& muzzle, const Vec3& aim, const Vec3& target) {
    TestClock clock;
    clock.gameTime = 5000;
    Projectile p;
    const Vec3 dir = (aim - muzzle) * (1.0f / (aim - muzzle).length());
    p.launch(type, muzzle, dir * speed, nullptr, 1, nullptr, 13, 0.0f, 0.0f);
    const float want = std::hypot(target.x - muzzle.x, target.y - muzzle.y);
    for (int frame = 0; frame < 4000; ++frame) {
        const Vec3 before = p.position;
        flighttest::flyOneFrame(p, clock, 15);
        const float b = std::hypot(before.x - muzzle.x, before.y - muzzle.y);
        const float a = std::hypot(p.position.x - muzzle.x, p.position.y - muzzle.y);
        if (a >= want) return before.z + (want - b) / (a - b) * (p.position.z - before.z);
    }
    return NAN;
}

}  // namespace

TEST_F(AimTest, SolveAimHitsTargetsFromOneHundredToTwoThousandMetres) {
    TableWeapon gun(114, 5);  // 75 mm anti-tank gun, armour-piercing at 792 m/s
    gun.ownTable = &pak40ArmourPiercing();
    const Vec3 muzzle(10.0f, 20.0f, 101.0f);
    for (float range : {100.0f, 300.0f, 700.0f, 1000.0f, 1500.0f, 2000.0f}) {
        for (float dz : {0.0f, 15.0f, -30.0f}) {
            const Vec3 target(muzzle.x + range * 0.6f, muzzle.y + range * 0.8f, muzzle.z + dz);
            uint32_t time = 0;
            Vec3 aim;
            ASSERT_TRUE(gun.solveAim(muzzle, target, time, aim, kLoadedAmmunition)) << range << " " << dz;
            const float h = heightAtTarget(21, 792.0f, muzzle, aim, target);
            // Within a quarter of a metre of the point: half the height of a vehicle's turret ring.
            EXPECT_NEAR(h, target.z, 0.25f) << range << " m, " << dz << " m up";
            EXPECT_GT(time, uint32_t(range / 792.0f * 1000.0f)) << range;
        }
    }
}

TEST_F(AimTest, SolveAimTriesNearerAndFartherRangesThenTheLineOfSight) {
    TableWeapon rifle(80, 5);
    ProbeTable probe;
    rifle.ownTable = &probe;
    const Vec3 muzzle(0, 0, 0), target(300, 400, 10);  // 500 m in the plane
    const float d = std::sqrt(500.0f * 500.0f + 100.0f);
    probe.reachesUpTo = 0.0f;  // nothing answers
    uint32_t time = 1234;
    Vec3 aim;
    EXPECT_FALSE(rifle.solveAim(muzzle, target, time, aim, kLoadedAmmunition));
    const float factors[] = {1.0f, 0.95f, 0.85f, 0.75f, 0.5f, 0.25f, 1.5f, 3.0f, 10.0f};
    ASSERT_EQ(probe.asked.size(), 9u);
    for (size_t i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(probe.asked[i], d * factors[i]) << i;
    EXPECT_EQ(time, 1234u);  // restored
    const float angle = std::atan2(10.0f, d + 1.0f) + 0.008726646f;
    EXPECT_FLOAT_EQ(aim.z, std::tan(angle) * d);
    EXPECT_EQ(aim.x, 300.0f);
    // A nearer range that answers gives its angle, but the aim is still not a solution.
    probe.asked.clear();
    probe.reachesUpTo = d * 0.8f;
    EXPECT_FALSE(rifle.solveAim(muzzle, target, time, aim, kLoadedAmmunition));
    EXPECT_EQ(probe.asked.size(), 4u);
    EXPECT_EQ(time, 777u);
    EXPECT_FLOAT_EQ(aim.z, std::tan(0.1f) * d);
}

TEST_F(AimTest, DirectFireTablesAnswerFromTheirTrajectories) {
    const RangeTable& t = pak40ArmourPiercing();
    const auto& direct = static_cast<const DirectFireRangeTable&>(t);
    EXPECT_EQ(direct.step, 50.0f);
    EXPECT_EQ(direct.muzzleSpeed, 792.0f);
    float angle = 0, muzzle = 0, striking = 0;
    uint32_t time = 0;
    ASSERT_TRUE(t.lookup(&angle, &time, &muzzle, &striking, 1000.0f, 0.0f));
    EXPECT_GT(angle, 0.0f);
    EXPECT_LT(angle, 0.03f);
    EXPECT_EQ(muzzle, 792.0f);
    EXPECT_LT(striking, 792.0f);
    EXPECT_GT(striking, 500.0f);
    // Far beyond every trajectory: the last one answers and the lookup fails.
    EXPECT_FALSE(t.lookup(&angle, &time, nullptr, nullptr, 20000.0f, 0.0f));
    // A point below even the steepest downward trajectory passes under it all.
    EXPECT_FALSE(t.lookup(&angle, nullptr, nullptr, nullptr, 10.0f, 500.0f) &&
                 t.lookup(&angle, nullptr, nullptr, nullptr, 10.0f, -5000.0f));
}

TEST_F(AimTest, LaunchedTablesAimTwoDegreesAboveTheLineOrLevel) {
    std::unique_ptr<RangeTable> rocket = buildRangeTable(30, 0, 0, 150.0f, 82.0f, 0.0f);
    float angle = 0, striking = 0;
    uint32_t time = 0;
    EXPECT_TRUE(rocket->lookup(&angle, &time, nullptr, &striking, 100.0f, 5.0f));
    EXPECT_FLOAT_EQ(angle, std::atan2(5.0f, 100.0f) + 0.03490658f);
    EXPECT_EQ(time, uint32_t(100.0f * 1000.0f / 82.0f));
    EXPECT_EQ(striking, 82.0f);
    LaunchedRangeTable flat;
    flat.flat = true;
    flat.flightSpeed = 200.0f;
    EXPECT_TRUE(flat.lookup(&angle, &time, nullptr, nullptr, 400.0f, 30.0f));
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(time, 2000u);
    EXPECT_EQ(rocket->minimumRange(), 0.0f);
}

TEST_F(AimTest, HighAngleTablesKeepAMinimumRange) {
    const AmmunitionRow& bomb = ammunitionTableRow(40);
    TrajectoryRound round{bomb.dragShape, bomb.dragDiameterMm, bomb.massKg, bomb.dragParameter, 0, 0, 0.0f};
    std::unique_ptr<HighAngleRangeTable> t = buildHighAngleTable(round, 3000.0f, 85.0f);
    EXPECT_EQ(t->anglesDeg[0], 85.0f);
    EXPECT_EQ(t->anglesDeg[29], 45.0f);
    // The full charge throws the bomb 3005 m at 45 degrees.
    const Trajectory& full45 = t->charges[4].trajectories[29];
    EXPECT_NEAR(trajectoryGroundRange(full45, 10.0f, 0.0f), 3005.0f, 30.0f);
    const float minimum = t->minimumRange();
    EXPECT_GT(minimum, 10.0f);
    EXPECT_LT(minimum, 400.0f);
    float angle = 0, speed = 0;
    uint32_t time = 0;
    EXPECT_FALSE(t->lookup(&angle, &time, &speed, nullptr, minimum * 0.5f, 0.0f));
    EXPECT_GT(angle, 45.0f * 0.017453292f);
    EXPECT_TRUE(t->lookup(&angle, &time, &speed, nullptr, 1500.0f, 0.0f));
    EXPECT_GT(angle, 45.0f * 0.017453292f);
    EXPECT_GT(time, 10000u);
    EXPECT_LT(time, 60000u);
}

TEST_F(AimTest, TheBuildIsPacedAtOneSlicePerSixtyMilliseconds) {
    resetWeaponRangeTables();
    // Row 1's first table needs several slices; nothing happens within 60 ms of work.
    uint32_t now = 1000, calls = 0;
    EXPECT_TRUE(precomputeRangeTablesAt(false, now));
    ++calls;
    EXPECT_FALSE(precomputeRangeTablesAt(false, now + 59));
    while (!weaponRangeTable(1, 0)) {
        now += kRangeTablePacingMs;
        ASSERT_TRUE(precomputeRangeTablesAt(false, now));
        ++calls;
        ASSERT_LT(calls, 100u);
    }
    EXPECT_GT(calls, 1u);
    EXPECT_EQ(weaponRangeTable(2, 0), nullptr);
    // The sliced table is the one a single build makes.
    const WeaponRow& carbine = weaponTableRow(1);
    std::unique_ptr<RangeTable> whole = buildRangeTable(carbine.ammunitionList[0].ammunitionType, 0, 0,
                                                        carbine.maximumRange, carbine.ammunitionList[0].muzzleVelocity,
                                                        0.0f);
    const auto& sliced = static_cast<const DirectFireRangeTable&>(*weaponRangeTable(1, 0));
    const auto& single = static_cast<const DirectFireRangeTable&>(*whole);
    for (uint32_t a = 0; a < kDirectFireAngles; ++a) {
        ASSERT_EQ(sliced.trajectories[a].size(), single.trajectories[a].size()) << a;
        EXPECT_EQ(sliced.trajectories[a].back().timeMs, single.trajectories[a].back().timeMs) << a;
    }
    EXPECT_FALSE(weaponRangeTablesComplete());
    resetWeaponRangeTables();
}

namespace {
// Asks for every entry's table, row by row up to the first entry without one;
// answers how many have one.
uint32_t entriesWithTables(uint32_t rows, uint32_t entries, const RangeTable* (*tableOf)(uint32_t, uint32_t)) {
    uint32_t found = 0;
    for (uint32_t row = 0; row < rows; ++row)
        for (uint32_t entry = 0; entry < entries && tableOf(row, entry); ++entry) ++found;
    return found;
}
}  // namespace

TEST_F(AimTest, UnforcedSlicesGoOnToTheLauncherTablesAndOnlyAForcedCallBuildsTheMortars) {
    // The launcher and mortar tables live for the whole run, so other tests may
    // have built some: what is checked is that asking for every entry afterwards
    // builds nothing more.
    resetWeaponRangeTables();
    const uint32_t mortarsBefore = builtMortarRangeTables();
    uint32_t now = 1000, calls = 0;
    while (precomputeRangeTablesAt(false, now)) {
        now += kRangeTablePacingMs;
        ASSERT_LT(++calls, 20000u);
    }
    EXPECT_TRUE(weaponRangeTablesComplete());
    EXPECT_FALSE(precomputeRangeTablesAt(false, now + kRangeTablePacingMs));
    const uint32_t launchers = builtLauncherRangeTables();
    EXPECT_GT(entriesWithTables(kLauncherRows, kLauncherAmmunitionEntries, launcherRangeTable), 0u);
    EXPECT_EQ(builtLauncherRangeTables(), launchers);
    EXPECT_EQ(builtMortarRangeTables(), mortarsBefore);

    // The forced call finds the weapon and launcher rows done and still builds the mortars, once.
    EXPECT_TRUE(precomputeRangeTablesAt(true, now));
    const uint32_t mortars = builtMortarRangeTables();
    EXPECT_GT(entriesWithTables(kMortarRows, kMortarAmmunitionEntries, mortarRangeTable), 0u);
    EXPECT_EQ(builtMortarRangeTables(), mortars);
    EXPECT_FALSE(precomputeRangeTablesAt(true, now));
    resetWeaponRangeTables();
}
