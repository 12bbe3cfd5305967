/*
 * Checks the estimated effect of one weapon and ammunition type on one target, along with the
 * penetration and blast formulas behind it. A rig holds the fake world and the facts about
 * shooter, weapon, round and target; a test changes some of these and calls estimate with a range,
 * which publishes the target to the world and assembles the pair to rate. Changes persist between
 * estimates within a test, so the order of its steps matters, while each test starts with its own
 * rig. Many expected values build on the default rifle result, 0.25 hit chance times 0.6 for a
 * small calibre, or 0.15.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "units/fire/fire_effect.h"
#include "units/fire/fire_test_world.h"

namespace {

using firetest::FakeFireWorld;
using firetest::fireTestRifleRound;
using firetest::fireTestSoldier;
using firetest::fireTestVehicle;
using firetest::ScopedFireWorld;

// One pair of the fire decision, with the per-candidate constants it derives
// from the range.
struct FireEffectRig {
    FakeFireWorld world;
    // Must stay declared after world: members are built in order and destroyed in reverse, so the
    // world exists for as long as the scope refers to it.
    ScopedFireWorld scope{&world};
    FireQuery query;
    FireShooterFacts shooter;
    FireWeaponFacts weapon;
    FireAmmoFacts ammo = fireTestRifleRound();
    // The id given here is the key for the world's per-target tables, which is why tests set
    // postures[1] or occupantExposures[1] for the soldier and vehicles[2] for the vehicle.
    TargetRef candidate = fireTestSoldier(1);
    FireCandidateFacts facts;

    FireEffectRig() {
        weapon.fireKind = 1;
        query.position = Vec3(0.0f, 0.0f, 0.0f);
    }
    // Puts the target on the x axis at the given range from the shooter at the origin, so aim
    // point and range agree. Only the aim point is overwritten; other edits to facts, such as
    // armourGrade, carry over to the next call. The pair merely points at the rig's members and
    // lives for this one call.
    float estimate(float range) {
        facts.aimPoint = Vec3(range, 0.0f, 0.0f);
        world.candidates[candidate.target] = facts;
        FireEffectPair pair;
        pair.query = &query;
        pair.shooter = &shooter;
        pair.weapon = &weapon;
        pair.ammo = &ammo;
        pair.ammunitionType = 1;
        pair.candidate = &candidate;
        pair.facts = &facts;
        pair.range = range;
        pair.dispersion75 = 0.0f;
        // 0.4 up to 25 m, then falling in a straight line: 0.2 at 52.5 m and 0 at 80 m. It is not
        // clamped, so it turns negative beyond that, about -0.87 at 200 m.
        pair.k25 = range > 25.0f ? 0.4f * (80.0f - range) / 55.0f : 0.4f;
        pair.rangeThird = range * 0.3333f;
        // Runs from 0.5 at 0 m to 3.0 at 80 m and keeps growing, to 6.75 at 200 m.
        pair.k80 = 3.0f - 2.5f * (80.0f - range) / 80.0f;
        pair.rangeTenth = range * 0.11f;
        return estimateFireEffect(pair);
    }
    // The rest of the rifle round stays as it was, so the direct hit value remains in play; tests
    // that want the blast alone also set figureHitChance to 0.
    void makeShell() {  // an explosive round with a kilogram of filler
        ammo.firstCalibre = 75.0f;
        ammo.fillerMass = 1.0f;
        ammo.blastMode = 0;
    }
};

TEST(FireEffectTest, PenetratorElevenIsTenBeforeAnySightTest) {
    FireEffectRig rig;
    rig.ammo.penetratorType = 11;
    EXPECT_EQ(rig.estimate(300.0f), 10.0f);
    rig.candidate = fireTestVehicle(2);
    EXPECT_EQ(rig.estimate(300.0f), 10.0f);
    // The counter covers both estimates, so neither the soldier nor the vehicle caused a sight
    // test.
    EXPECT_EQ(rig.world.lineOfSightCalls, 0);
}

TEST(FireEffectTest, SmallArmsDirectValueAndBurst) {
    FireEffectRig rig;
    EXPECT_NEAR(rig.estimate(200.0f), 0.25f * 0.6f, 1e-6f);
    // Kind 0 multiplies by the burst length where kind 1 did not: 0.15 becomes 0.6 with the length
    // of 2 raised to 4, and 1.5 with 10, so this value may exceed 1.
    rig.weapon.fireKind = 0;
    rig.weapon.burstLength = 2.0f;
    EXPECT_NEAR(rig.estimate(200.0f), 0.25f * 0.6f * 4.0f, 1e-6f);  // bursts count at least 4
    rig.weapon.burstLength = 10.0f;
    EXPECT_NEAR(rig.estimate(200.0f), 0.25f * 0.6f * 10.0f, 1e-5f);
}

TEST(FireEffectTest, AHiddenSoldierGetsNoBlastUnlessTheRoundIsAnAreaRound) {
    FireEffectRig rig;
    rig.makeShell();
    rig.world.figureHitChance = 0.0f;  // only the blast can count
    // Has to equal the aim point that estimate(200) sets.
    rig.world.hiddenPoints.push_back(Vec3(200.0f, 0.0f, 0.0f));
    EXPECT_EQ(rig.estimate(200.0f), 0.0f);
    rig.world.hiddenPoints.clear();
    const float seen = rig.estimate(200.0f);
    // With no dispersion the default posture gives a miss distance of 2, here with a charge of 1.
    EXPECT_NEAR(seen, fireBlastValue(2.0f, 1.0f), 1e-5f);
    // Indirect fire is an area round: the blast counts even unseen, at the
    // estimated visibility.
    rig.world.hiddenPoints.push_back(Vec3(200.0f, 0.0f, 0.0f));
    rig.weapon.fireKind = 2;
    EXPECT_GT(rig.estimate(200.0f), 0.0f);
}

TEST(FireEffectTest, CrowdAndOwnTroopsNearTheAimPoint) {
    FireEffectRig rig;
    rig.makeShell();
    rig.world.figureHitChance = 0.0f;
    rig.world.enemiesNear = 1;
    const float one = rig.estimate(200.0f);
    // Without the minimum of one, 0 to the power 0.7 would wipe out the whole effect.
    rig.world.enemiesNear = 0;  // counted as one
    EXPECT_FLOAT_EQ(rig.estimate(200.0f), one);
    rig.world.enemiesNear = 8;
    // Eight enemies count about 4.29 times, not eight; own troops nearby then leave a quarter of
    // that, about 1.07 times.
    EXPECT_NEAR(rig.estimate(200.0f), one * std::pow(8.0f, 0.7f), 1e-4f);
    rig.world.ownTroopsNear = true;
    EXPECT_NEAR(rig.estimate(200.0f), one * std::pow(8.0f, 0.7f) * 0.25f, 1e-4f);
}

TEST(FireEffectTest, PostureWidensTheMissDistance) {
    FireEffectRig rig;
    rig.makeShell();
    rig.world.figureHitChance = 0.0f;
    const float standing = rig.estimate(200.0f);
    rig.world.postures[1] = 2;
    // Posture 2 doubles the miss distance from 2 to 4, and the blast value falls with distance.
    EXPECT_NEAR(rig.estimate(200.0f), fireBlastValue(4.0f, 1.0f), 1e-5f);
    EXPECT_LT(rig.estimate(200.0f), standing);
}

TEST(FireEffectTest, SoldierInsideAVehicle) {
    FireEffectRig rig;
    rig.world.occupantExposures[1] = 0;
    EXPECT_EQ(rig.estimate(200.0f), 0.0f);
    rig.world.occupantExposures[1] = 2;
    const float exposed = rig.estimate(200.0f);
    EXPECT_NEAR(exposed, 0.25f * 0.6f * 0.6f, 1e-6f);
    rig.world.occupantExposures[1] = 1;
    EXPECT_NEAR(rig.estimate(200.0f), 0.25f * 0.6f * 0.05f, 1e-6f);
    // An immobilised vehicle's crew shows only within 60 degrees of its front.
    rig.world.mobility = 3;
    // 1.2 radians is about 69 degrees, outside the limit; -0.9 is about 52 degrees to the other
    // side and inside it. The factor there is 0.03 instead of the 0.05 before.
    rig.world.bearingOff = 1.2f;
    EXPECT_EQ(rig.estimate(200.0f), 0.0f);
    rig.world.bearingOff = -0.9f;
    EXPECT_NEAR(rig.estimate(200.0f), 0.25f * 0.6f * 0.03f, 1e-6f);
}

TEST(FireEffectTest, CoverAndClosenessChangeVisibility) {
    FireEffectRig rig;
    rig.world.visibility = 0.5f;
    // The closeness term is negative at this range but must not lower the result: it stays 0.15 *
    // 0.5 = 0.075. At 25 m visibility rises to 0.7, giving 0.105.
    EXPECT_NEAR(rig.estimate(200.0f), 0.15f * 0.5f, 1e-6f);
    // Closer than 80 m a soldier is seen better: at 25 m by 0.4 of what is missing.
    EXPECT_NEAR(rig.estimate(25.0f), 0.15f * (0.5f + 0.5f * 0.4f), 1e-6f);
}

TEST(FireEffectTest, VehicleFireAgainstArmour) {
    FireEffectRig rig;
    rig.candidate = fireTestVehicle(2);
    rig.ammo.firstCalibre = 75.0f;
    rig.ammo.penetratorType = 1;
    FireEffectInputs v;
    v.penetrationThick = 100.0f;
    v.thicknessThick = 50.0f;
    v.penetrationThin = 100.0f;
    v.thicknessThin = 20.0f;
    rig.world.vehicles[2] = v;
    rig.world.figureHitChance = 0.5f;
    rig.world.killChance = 0.8f;
    // Both facings pierced for certain; residual 88 mm.
    const float z = 0.00015f * 88.0f;
    // With a certain penetration z cancels out, leaving hit chance times kill chance: 0.5 * 0.8 =
    // 0.4.
    EXPECT_NEAR(rig.estimate(500.0f), 0.5f * (z + 1.0f * (0.8f - z)), 1e-5f);
    // A shaped-charge penetrator of type 15 does nothing against armour.
    rig.ammo.penetratorType = 15;
    EXPECT_EQ(rig.estimate(500.0f), 0.0f);
}

TEST(FireEffectTest, LaunchedWarheadsAgainstArmourAreFlooredAndGunRoundsCapped) {
    FireEffectRig rig;
    rig.candidate = fireTestVehicle(2);
    rig.ammo.launchedWarhead = true;
    rig.ammo.warheadHitFactor = 0.1f;
    rig.world.vehicles[2] = FireEffectInputs{};
    // No kill chance and a weak hit factor keep the computed value low, so the 2.0 for armour
    // grade 2 is the floor itself. Grade 0 gets no such floor.
    rig.world.killChance = 0.0f;
    rig.facts.armourGrade = 2;
    EXPECT_EQ(rig.estimate(200.0f), 2.0f);
    rig.facts.armourGrade = 0;
    EXPECT_LT(rig.estimate(200.0f), 2.0f);
    rig.ammo.penetratorType = 11;
    rig.ammo.launchedFromGun = true;  // penetrator 11 is the one way past 1.8 ...
    EXPECT_EQ(rig.estimate(200.0f), 10.0f);
    // Penetrator 11 has to go first, as it would return 10 again. launchedFromGun stays set from
    // above, and the following lines raise the inputs so that the cap decides the result.
    rig.ammo.penetratorType = 1;
    rig.ammo.certainPenetration = true;
    rig.ammo.warheadHitFactor = 1.0f;
    rig.world.killChance = 1.0f;
    rig.weapon.fireKind = 0;
    EXPECT_EQ(rig.estimate(200.0f), 1.8f);  // ... a gun-launched round is capped
}

TEST(FireEffectTest, FacingPenetrationChance) {
    struct Case {
        float penetration, thickness, calibre, expected;
    };
    // The cases fit two straight pieces over penetration divided by thickness, meeting at 0.3 for
    // a ratio of 1. For 0.8 with limit 0.6 that is 0.3 * 0.2 / 0.4 = 0.15; for 1.2 it is 0.3 + 0.7
    // * 0.2 / 0.4 = 0.65. Zero thickness gives 1 without a division.
    const Case cases[] = {
        {10.0f, 0.0f, 20.0f, 1.0f},    // no armour
        {50.0f, 100.0f, 20.0f, 0.0f},  // at or below the lower limit 0.6
        {80.0f, 100.0f, 20.0f, 0.15f},
        {120.0f, 100.0f, 20.0f, 0.65f},
        {140.0f, 100.0f, 20.0f, 1.0f},
        {30.0f, 100.0f, 100.0f, 0.0375f},  // a big calibre's limit is 0.2
    };
    for (const Case& c : cases)
        EXPECT_NEAR(facingPenetrationChance(c.penetration, c.thickness, c.calibre), c.expected, 1e-4f)
            << c.penetration << "/" << c.thickness;
}

TEST(FireEffectTest, BlastValueAndItsGuard) {
    // At distance zero the blast stays finite, at about 15.0.
    EXPECT_NEAR(fireBlastValue(0.0f, 1.0f), 15.022f * std::pow(1.0011f, -1.3456f), 1e-4f);
    EXPECT_LT(fireBlastValue(10.0f, 1.0f), fireBlastValue(2.0f, 1.0f));
    EXPECT_EQ(fireBlastValue(2.0f, 0.0f), 0.0f);   // no charge: no blast, no division by zero
    EXPECT_EQ(fireBlastValue(2.0f, -1.0f), 0.0f);
}

TEST(FireEffectTest, IndirectBlastOnAVehicleWithAStillMissStaysFinite) {
    FireEffectRig rig;
    rig.candidate = fireTestVehicle(2);
    rig.weapon.fireKind = 2;
    rig.makeShell();
    FireEffectInputs v;
    v.armoured = false;
    v.weight = 0.0f;  // damaged data
    rig.world.vehicles[2] = v;
    const float e = rig.estimate(2000.0f);
    EXPECT_TRUE(std::isfinite(e));
    // A finite result is not enough: the zero weight must not cancel the blast either.
    EXPECT_GT(e, 0.0f);
}

}  // namespace
