#include <gtest/gtest.h>

#include <cmath>

#include "units/fire/fire_decision.h"
#include "units/fire/fire_test_world.h"

namespace {

using firetest::FakeFireWorld;
using firetest::fireTestRifleRound;
using firetest::fireTestSoldier;
using firetest::fireTestVehicle;
using firetest::ScopedFireWorld;

// One rifleman facing +x at `origin`, one rifle round type (1) with 30 rounds,
// and candidates placed straight ahead. The default pair rates merit 1: no
// threat, full volume and hit chance, effect 0.15 (a quarter hit chance on the
// figure times 0.6 for a small calibre, fire kind 1 so no burst factor).
struct FireDecisionRig {
    FakeFireWorld world;
    ScopedFireWorld scope{&world};
    FireQuery query;
    std::vector<TargetRef> candidates;

    explicit FireDecisionRig(Vec3 origin = Vec3(100.0f, 100.0f, 0.0f)) {
        world.shooter.bodyPosition = origin;
        world.shooter.bodyHeading = 0.0f;
        world.weapon.fireKind = 1;
        world.ammo[1] = fireTestRifleRound();
        query.position = origin;
        query.ammunition.add(1, 30);
        query.candidates = &candidates;
    }
    TargetRef& addSoldierAt(uintptr_t id, float range) {
        FireCandidateFacts f;
        f.aimPoint = query.position + Vec3(range, 0.0f, 0.0f);
        world.candidates[id] = f;
        candidates.push_back(fireTestSoldier(id));
        return candidates.back();
    }
    void setThreatLevel(uintptr_t id, int32_t level) {
        FireThreatFacts t;
        for (int32_t& l : t.levels) l = level;
        world.threats[id] = t;
    }
};

TEST(FireThresholdTest, ThresholdBySituation) {
    struct Case {
        const char* name;
        FireThresholdInputs in;
        float expected;
    };
    auto with = [](int32_t situation, auto&& change) {
        FireThresholdInputs in;
        in.situation = situation;
        change(in);
        return in;
    };
    const auto none = [](FireThresholdInputs&) {};
    const Case cases[] = {
        {"no own target", with(11, none), 6.9f},
        {"no own target, computer", with(11, [](FireThresholdInputs& i) { i.computerControlled = true; }), 6.1f},
        {"level 5 eager on foot", with(9, [](FireThresholdInputs& i) { i.levelFireThreshold = 1.99f; }), 1.24f},
        {"level 5 eager held back",
         with(9, [](FireThresholdInputs& i) { i.levelFireThreshold = 1.99f; i.heldBack = true; }), 4.74f},
        {"level 0 held back", with(8, [](FireThresholdInputs& i) { i.levelFireThreshold = 1.1f; i.heldBack = true; }),
         5.2f},
        {"level 0 eager, clamped low", with(9, [](FireThresholdInputs& i) { i.levelFireThreshold = 1.1f; }), 0.75f},
        {"computer raised to 1.99",
         with(8, [](FireThresholdInputs& i) { i.computerControlled = true; i.computerFireThreshold = 0.5f; }), 1.99f},
        {"computer identified keeps its own",
         with(8, [](FireThresholdInputs& i) {
             i.computerControlled = true;
             i.computerFireThreshold = 0.5f;
             i.identified = true;
         }),
         0.5f},
        {"in a vehicle, eager", with(9, [](FireThresholdInputs& i) {
             i.levelFireThreshold = 1.99f;
             i.insideVehicle = true;
         }), 0.75f},
        {"commanded cell", with(4, none), 5.2f},
        {"commanded cell, restrained", with(4, [](FireThresholdInputs& i) { i.restrained = true; }), 6.46f},
        {"commanded cell from a vehicle", with(5, [](FireThresholdInputs& i) { i.insideVehicle = true; }), 0.5f},
        {"counted fire", with(10, none), 1.0f},
        {"a soldier target", with(1, none), 0.75f},
        {"a soldier target, held back", with(1, [](FireThresholdInputs& i) { i.heldBack = true; }), 1.8f},
    };
    for (const Case& c : cases) EXPECT_NEAR(fireThreshold(c.in, 0.0f), c.expected, 1e-5f) << c.name;
}

TEST(FireThresholdTest, MovingSituationsMeasureTheRangeToTheTarget) {
    struct Case {
        int32_t situation;
        float nearRange, farRange, farThreshold;
    };
    const Case cases[] = {{13, 49.9f, 50.1f, 3.5f}, {14, 37.4f, 37.6f, 5.0f}, {15, 24.9f, 25.1f, 5.7f}};
    for (const Case& c : cases) {
        FireThresholdInputs in;
        in.situation = c.situation;
        EXPECT_EQ(fireThreshold(in, c.nearRange), 0.0f) << c.situation;
        EXPECT_EQ(fireThreshold(in, c.farRange), c.farThreshold) << c.situation;
    }
}

// A shooter on the move far from the world's origin takes a near target with a
// low merit: what counts is how far the target is, not where the shooter stands.
TEST(FireDecisionTest, MovingShooterFarFromOriginTakesANearTarget) {
    FireDecisionRig rig(Vec3(3000.0f, 2500.0f, 0.0f));
    rig.query.situation = kFireSituationMovingSlow;
    rig.addSoldierAt(7, 20.0f);
    FireChoice out;
    ASSERT_EQ(rateFireAtTarget(rig.query, out), FireResult::Visible);
    EXPECT_EQ(out.target.target, 7u);
    // ... and leaves the same target alone at 60 m, where the threshold is 3.5.
    rig.candidates.clear();
    rig.addSoldierAt(8, 60.0f);
    EXPECT_EQ(rateFireAtTarget(rig.query, out), FireResult::None);
}

TEST(FireDecisionTest, NothingToRateLeavesTheChoiceUntouched) {
    FireDecisionRig rig;
    FireChoice out;
    out.ammunitionType = 99;
    rig.query.situation = 1;
    EXPECT_EQ(rateFireAtTarget(rig.query, out), FireResult::None);  // no candidates
    rig.addSoldierAt(1, 100.0f);
    rig.query.ammunition.clear();
    EXPECT_EQ(rateFireAtTarget(rig.query, out), FireResult::None);  // no ammunition
    rig.query.ammunition.add(1, 30);
    rig.world.outOfAction.insert(1);
    EXPECT_EQ(rateFireAtTarget(rig.query, out), FireResult::None);  // out of action
    rig.world.outOfAction.clear();
    rig.world.candidates[1].aimPoint = rig.query.position + Vec3(900.0f, 0.0f, 0.0f);
    EXPECT_EQ(rateFireAtTarget(rig.query, out), FireResult::None);  // beyond every range
    EXPECT_EQ(out.ammunitionType, 99u);
}

TEST(FireDecisionTest, CurrentTargetIsKeptWithAnyMeritAndScoresAtLeastPointFour) {
    FireDecisionRig rig;
    rig.query.situation = kFireSituationNone;  // threshold 6.9: merit 1 is far below
    TargetRef current = rig.addSoldierAt(3, 100.0f);
    rig.addSoldierAt(4, 100.0f);
    FireChoice out;
    EXPECT_EQ(rateFireAtTarget(rig.query, out), FireResult::None);
    rig.query.currentTarget = &current;
    ASSERT_EQ(rateFireAtTarget(rig.query, out), FireResult::Visible);
    EXPECT_EQ(out.target.target, 3u);
    EXPECT_GE(out.score, 0.4f);
    EXPECT_LT(out.score, 0.6f);

    // Commanded fire zeroes the current target's hit input and takes a fifth
    // off every score; against a threatening target it is still kept.
    rig.setThreatLevel(3, 3);
    rig.query.commandedFire = true;
    ASSERT_EQ(rateFireAtTarget(rig.query, out), FireResult::Visible);
    EXPECT_GE(out.score, 0.32f);
    EXPECT_LT(out.score, 0.4f);

    // Held back, the current target gets no exception.
    rig.query.commandedFire = false;
    rig.query.restrained = true;
    rig.world.weapon.fireKind = 0;  // launchers are never held back
    EXPECT_EQ(rateFireAtTarget(rig.query, out), FireResult::None);
}

TEST(FireDecisionTest, EqualScoresGoToTheEarlierCandidate) {
    FireDecisionRig rig;
    rig.query.situation = 1;
    rig.addSoldierAt(5, 100.0f);
    rig.addSoldierAt(6, 100.0f);
    FireChoice out;
    ASSERT_EQ(rateFireAtTarget(rig.query, out), FireResult::Visible);
    EXPECT_EQ(out.target.target, 5u);
    // A better later candidate wins.
    rig.setThreatLevel(6, 3);
    ASSERT_EQ(rateFireAtTarget(rig.query, out), FireResult::Visible);
    EXPECT_EQ(out.target.target, 6u);
}

TEST(FireDecisionTest, AVisibleSecondBestBeatsAHiddenBest) {
    FireDecisionRig rig;
    rig.query.situation = 1;
    rig.addSoldierAt(1, 100.0f);
    rig.addSoldierAt(2, 150.0f);
    rig.setThreatLevel(2, 3);  // the better one
    rig.world.estimatedVisibility = 1.0f;
    rig.world.hiddenPoints.push_back(rig.world.candidates[2].aimPoint);
    FireChoice out;
    ASSERT_EQ(rateFireAtTarget(rig.query, out), FireResult::Visible);
    EXPECT_EQ(out.target.target, 1u);
    // With both hidden, the best is handed back as hidden.
    rig.world.hiddenPoints.push_back(rig.world.candidates[1].aimPoint);
    ASSERT_EQ(rateFireAtTarget(rig.query, out), FireResult::HiddenOnly);
    EXPECT_EQ(out.target.target, 2u);
}

TEST(FireDecisionTest, AntiArmourTypesComeFirstHighestFirst) {
    FireDecisionRig rig;
    rig.query.situation = 1;
    rig.query.ammunition.clear();
    for (uint32_t type : {5u, 9u}) {
        FireAmmoFacts a = fireTestRifleRound();
        a.antiArmour = true;
        a.penetratorType = 11;  // effect 10 whatever the target
        rig.world.ammo[type] = a;
        rig.query.ammunition.add(type, 5);
    }
    FireCandidateFacts f;
    f.aimPoint = rig.query.position + Vec3(300.0f, 0.0f, 0.0f);
    f.armoured = true;
    rig.world.candidates[1] = f;
    rig.candidates.push_back(fireTestVehicle(1));
    FireChoice out;
    ASSERT_EQ(rateFireAtTarget(rig.query, out), FireResult::Visible);
    EXPECT_EQ(out.ammunitionType, 9u);
}

// Once an anti-armour type was rated against an armoured vehicle, the
// ordinary types after it lose a third of their score.
TEST(FireDecisionTest, AntiArmourTypeLowersLaterOrdinaryTypesAgainstArmour) {
    FireDecisionRig rig;
    rig.query.situation = 1;
    rig.query.ammunition.clear();
    FireAmmoFacts antiArmour = fireTestRifleRound();
    antiArmour.antiArmour = true;
    antiArmour.penetratorType = 11;
    antiArmour.volumeCurve = 0;  // one round: volume 0.5, merit 1.5
    rig.world.ammo[20] = antiArmour;
    rig.query.ammunition.add(20, 1);
    FireAmmoFacts ordinary = fireTestRifleRound();
    ordinary.penetratorType = 11;
    ordinary.volumeCurve = 3;  // six rounds in bursts of one: volume 0.618, merit 1.85
    rig.world.ammo[2] = ordinary;
    rig.query.ammunition.add(2, 6);
    FireCandidateFacts f;
    f.aimPoint = rig.query.position + Vec3(300.0f, 0.0f, 0.0f);
    f.armoured = true;
    rig.world.candidates[1] = f;
    rig.candidates.push_back(fireTestVehicle(1));
    FireChoice out;
    ASSERT_EQ(rateFireAtTarget(rig.query, out), FireResult::Visible);
    EXPECT_EQ(out.ammunitionType, 20u);
    // Against a soft vehicle there is no such penalty and the ordinary type wins.
    rig.world.candidates[1].armoured = false;
    ASSERT_EQ(rateFireAtTarget(rig.query, out), FireResult::Visible);
    EXPECT_EQ(out.ammunitionType, 2u);
}

TEST(FireDecisionTest, AFilledRoundAtCloseRangeHasNoHitChance) {
    // A threatening soldier at 25 m: a round with a filler enters the rules with
    // no hit chance and rates lower than the same round without one.
    FireDecisionRig rig;
    rig.query.situation = 1;
    rig.addSoldierAt(1, 25.0f);
    rig.setThreatLevel(1, 3);
    FireChoice plain, filled;
    ASSERT_EQ(rateFireAtTarget(rig.query, plain), FireResult::Visible);
    rig.world.ammo[1].fillerMass = 0.1f;
    ASSERT_EQ(rateFireAtTarget(rig.query, filled), FireResult::Visible);
    EXPECT_LT(filled.score, plain.score - 0.05f);
    // At 35 m the filler no longer matters.
    rig.world.candidates[1].aimPoint = rig.query.position + Vec3(35.0f, 0.0f, 0.0f);
    FireChoice far;
    ASSERT_EQ(rateFireAtTarget(rig.query, far), FireResult::Visible);
    rig.world.ammo[1].fillerMass = 0.0f;
    FireChoice farPlain;
    ASSERT_EQ(rateFireAtTarget(rig.query, farPlain), FireResult::Visible);
    EXPECT_NEAR(far.score, farPlain.score, 1e-6f);
}

TEST(FireDecisionTest, InBuildingUnusableWeaponSkipsTargetsOfTheSameBuilding) {
    FireDecisionRig rig;
    rig.query.situation = 1;
    rig.world.shooter.building = 4;
    rig.world.weapon.usableInBuilding = false;
    rig.addSoldierAt(1, 10.0f);
    rig.world.candidates[1].building = 4;
    FireChoice out;
    EXPECT_EQ(rateFireAtTarget(rig.query, out), FireResult::None);
    rig.world.candidates[1].building = 5;
    EXPECT_EQ(rateFireAtTarget(rig.query, out), FireResult::Visible);
}

TEST(FireVolumeTest, CurvesAndLimits) {
    struct Case {
        uint32_t curve;
        float rounds, burst, expected;
    };
    const Case cases[] = {
        {0, 1.0f, 1.0f, 0.5f},  {0, 2.0f, 1.0f, 1.0f},   {1, 1.1f, 1.0f, 0.0f},
        {1, 4.0f, 1.0f, 1.0f},  {1, 2.0f, 1.0f, 0.2461f}, {2, 3.0f, 1.0f, 0.5514f},
        {4, 6.0f, 1.0f, 0.4923f}, {3, 6.0f, 1.0f, 0.6179f}, {3, 20.0f, 2.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fireVolume(c.curve, c.rounds, c.burst), c.expected, 1e-3f) << c.curve << " " << c.rounds;
}

TEST(FireVolumeTest, ABurstLengthOfZeroFromDamagedDataStaysFinite) {
    const float v = fireVolume(3, 10.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
}

TEST(FireDecisionTest, MoraleFactorsByConditionLevel) {
    const float expected[7] = {1.0f, 1.1f, 1.3f, 1.6f, 3.3f, 5.0f, 1.3f};
    for (uint32_t level = 0; level < 7; ++level) EXPECT_FLOAT_EQ(fireMoraleFactor(level), expected[level]);
    EXPECT_FLOAT_EQ(fireMoraleFactor(99), 1.0f);
}

}  // namespace
