// Armour penetration: the model's special cases, a few rounds worked by hand,
// the obliquity and residual factors, and the ammunition table's lookups.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/uniform_source.h"
#include "weapons/ammunition_table.h"
#include "weapons/penetration.h"
#include "support/fixed_uniform.h"

namespace {

// Rows of the shipped table the tests use.
constexpr uint32_t kRifle = 3;         // 7.92 mm heavy ball
constexpr uint32_t kHeavyMg = 7;       // .50 armour-piercing
constexpr uint32_t kAntiTank75 = 21;   // 75 mm capped armour-piercing, small filler
constexpr uint32_t kBazooka = 30;      // shaped charge rated 100 mm
constexpr uint32_t kSmoke = 50;
constexpr uint32_t kFlame = 60;
constexpr uint32_t kCanister = 89;

constexpr uint32_t kSteel = 10;  // rolled plate, impact surface 8 (multiplier 1)
constexpr float kDeg = 0.017453292f;

float pen(uint32_t type, uint32_t material, int32_t hardness, float obliquityDeg, float thickness, float speed,
          bool spent = false, float distance = 100.0f) {
    return computePenetration(false, material, hardness, ammunitionTableRow(type), spent, obliquityDeg * kDeg,
                              thickness, speed, distance, nullptr);
}

TEST(Penetration, SpecialRoundsAndArguments) {
    FixedUniform half(0.5f);
    // Flame: 0.01 whatever the armour, randomized or not.
    EXPECT_EQ(pen(kFlame, kSteel, 200, 0, 50, 30), 0.01f);
    EXPECT_EQ(computePenetration(true, 4, 500, ammunitionTableRow(kFlame), false, 1.0f, 900, 10, 5, &half), 0.01f);
    // A spent shaped charge pierces nothing; a fresh one its rating over the
    // material's charge resistance.
    EXPECT_EQ(pen(kBazooka, kSteel, 250, 0, 50, 90, true), 0.0f);
    EXPECT_EQ(computePenetration(true, 0, 250, ammunitionTableRow(kBazooka), true, 0, 50, 90, 5, &half), 0.0f);
    EXPECT_FLOAT_EQ(pen(kBazooka, kSteel, 250, 0, 50, 90), 100.0f);
    EXPECT_FLOAT_EQ(pen(kBazooka, 16, 250, 0, 50, 90), 100.0f / 1.58f);
    // Smoke is of a class that pierces nothing; an empty row pierces nothing either.
    EXPECT_EQ(pen(kSmoke, kSteel, 200, 0, 10, 200), 0.0f);
    EXPECT_EQ(pen(200, kSteel, 200, 0, 10, 800), 0.0f);
    // Canister penetrates as one of its pellets (row 545).
    EXPECT_EQ(pen(kCanister, kSteel, 200, 0, 5, 600), pen(kCanisterPelletType, kSteel, 200, 0, 5, 600));
    EXPECT_GT(pen(kCanister, kSteel, 200, 0, 5, 600), 0.0f);
    // Material numbers beyond the table count as material 10.
    for (uint32_t type : {kRifle, kAntiTank75}) EXPECT_EQ(pen(type, 25, 250, 20, 30, 700), pen(type, kSteel, 250, 20, 30, 700));
}

TEST(Penetration, ShapedChargesByTheirBehaviour) {
    auto charge = [](uint32_t kind) {
        AmmunitionRow r;
        r.projectileKind = kind;
        r.calibreMm = 80;
        r.penetrationDiameterMm = 80;
        r.massKg = 2;
        r.fillerKg = 0.5f;
        r.penetrationAdjust = 200;
        return r;
    };
    auto at = [](const AmmunitionRow& r, uint32_t material, float distance, UniformSource* random) {
        return computePenetration(false, material, 250, r, false, 0, 50, 100, distance, random);
    };
    // Behaviour 3 draws its strength even without randomize.
    const AmmunitionRow variable = charge(38);
    FixedUniform low(0.0f), high(0.75f);
    EXPECT_FLOAT_EQ(at(variable, kSteel, 100, &low), 120.0f);
    EXPECT_FLOAT_EQ(at(variable, kSteel, 100, &high), 180.0f);
    EXPECT_FLOAT_EQ(at(variable, kSteel, 100, nullptr), 160.0f);
    // Behaviour 1 weakens with the distance flown up to 320 m.
    const AmmunitionRow fading = charge(10);
    EXPECT_FLOAT_EQ(at(fading, kSteel, 40, nullptr), 200.0f * 0.939f);
    EXPECT_NEAR(at(fading, kSteel, 100, nullptr), 200.0f * 0.7927423f, 1e-3f);
    EXPECT_FLOAT_EQ(at(fading, kSteel, 320, nullptr), 200.0f);
    // Behaviour 2 gains against soft surfaces by its filler, at most three times:
    // 1 + 8 x 0.25 on a stone wall (thickness multiplier 3).
    const AmmunitionRow soft = charge(9);
    EXPECT_FLOAT_EQ(at(soft, 4, 100, nullptr), 200.0f * 3.0f * 3.0f);
    EXPECT_FLOAT_EQ(at(soft, kSteel, 100, nullptr), 200.0f);
}

TEST(Penetration, HardnessCorrectionStartsAt301AndThinPlateCountsAsATenthOfAMillimetre) {
    // 75 mm shot at 619 m/s (below the shatter speed) against 5 mm of hard plate:
    // q = 9.7707 T^0.2821 d^-0.221 H^-0.4363 < 1 and f = (380 - 301)/80.
    const float soft = pen(kAntiTank75, kSteel, 300, 0, 5, 619);
    EXPECT_NEAR(pen(kAntiTank75, kSteel, 301, 0, 5, 619) / soft, 1.0129444f, 1e-5f);
    // Thickness 0 is taken as 0.1 mm.
    EXPECT_EQ(pen(kAntiTank75, kSteel, 301, 0, 0, 619), pen(kAntiTank75, kSteel, 301, 0, 0.1f, 619));
    EXPECT_NEAR(pen(kAntiTank75, kSteel, 301, 0, 0, 619) / pen(kAntiTank75, kSteel, 300, 0, 0, 619), 1.0642134f,
                1e-5f);
}

// Worked by hand from the model's formulas (no random draws).
TEST(Penetration, HandWorkedRounds) {
    struct Case {
        const char* what;
        uint32_t type, material;
        int32_t hardness;
        float obliquityDeg, thickness, speed, expected;
    } cases[] = {
        {"rifle ball, steel, square on", kRifle, kSteel, 200, 0, 10, 760, 13.832816f},
        {"rifle ball, steel, 30 degrees", kRifle, kSteel, 200, 30, 10, 760, 9.954640f},
        {"rifle ball, stone wall", kRifle, 4, 200, 0, 600, 760, 35.899976f},
        {"rifle ball, hedge (mid divisor)", kRifle, 0, 200, 0, 800, 760, 1581.4967f},
        {"75 mm shot below shatter speed", kAntiTank75, kSteel, 250, 0, 76, 619, 91.775362f},
        {"75 mm shot, hard plate, shatters", kAntiTank75, kSteel, 370, 0, 76, 700, 106.99171f},
        {"75 mm shot, hard plate, 30 degrees", kAntiTank75, kSteel, 370, 30, 76, 700, 84.453568f},
        {".50 blends the two fits", kHeavyMg, kSteel, 200, 0, 20, 850, 24.434386f},
        {".50 at 45 degrees blends the angle fits", kHeavyMg, kSteel, 200, 45, 20, 850, 11.238702f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(pen(c.type, c.material, c.hardness, c.obliquityDeg, c.thickness, c.speed), c.expected,
                    c.expected * 2e-5f)
            << c.what;
}

TEST(Penetration, RandomizedResultsStayNearTheMiddleValue) {
    // With every draw at 0.5 the divisor takes its middle and blast-like spreads
    // give 1, so the hedge value equals the unrandomized one.
    FixedUniform half(0.5f);
    const AmmunitionRow& rifle = ammunitionTableRow(kRifle);
    EXPECT_NEAR(computePenetration(true, 0, 200, rifle, false, 0, 800, 760, 50, &half), 1581.4967f, 0.05f);
    // On steel the single-draw spread lies within [0.82, 1.29] of the value.
    for (float r : {0.0f, 0.25f, 0.5f, 0.75f, 0.999f}) {
        FixedUniform draw(r);
        const float p = computePenetration(true, kSteel, 200, rifle, false, 0, 10, 760, 50, &draw);
        EXPECT_GE(p, 13.832816f * 0.8f) << r;
        EXPECT_LE(p, 13.832816f * 1.3f) << r;
    }
}

TEST(Obliquity, NinetyDegreesIsTreatedAs87Or83InTheFits) {
    const ProjectileKind& bullet = projectileKindTable[0];
    EXPECT_FLOAT_EQ(obliquityFactor(bullet, false, true, false, 7.92f, 90, 1), 1.0f / std::cos(87.0 * kDeg));
    EXPECT_EQ(obliquityFactor(bullet, false, true, false, 7.92f, 90, 1),
              obliquityFactor(bullet, false, true, false, 7.92f, 87, 1));
    EXPECT_NEAR(obliquityFactor(bullet, false, false, false, 7.92f, 90, 1), 13.025869f, 1e-4f);
    EXPECT_EQ(obliquityFactor(bullet, false, false, false, 7.92f, 90, 1),
              obliquityFactor(bullet, false, false, false, 7.92f, 83, 1));
    EXPECT_EQ(obliquityFactor(bullet, false, false, false, 7.92f, -40, 1),
              obliquityFactor(bullet, false, false, false, 7.92f, 40, 1));
    EXPECT_EQ(obliquityFactor(bullet, false, false, false, 7.92f, 60, 0), 1.0f);  // no plate
    EXPECT_EQ(obliquityFactorForKind(18, 75, 30), obliquityFactor(projectileKindTable[18], false, false, false, 75, 30, 1));
}

TEST(Obliquity, NeverBelowOneAndAlwaysFinite) {
    for (const ProjectileKind& kind : projectileKindTable)
        for (bool hardFace : {false, true})
            for (float calibre : {5.45f, 12.7f, 20.0f, 75.0f, 128.0f})
                for (float ratio : {0.05f, 1.0f, 4.0f})
                    for (float a = -90.0f; a <= 90.0f; a += 7.5f) {
                        const float f = obliquityFactor(kind, hardFace, false, false, calibre, a, ratio);
                        ASSERT_TRUE(std::isfinite(f) && f >= 1.0f)
                            << "kind " << kind.kindNumber << " calibre " << calibre << " angle " << a;
                    }
}

TEST(Residual, WhatARoundKeepsAfterPiercing) {
    EXPECT_EQ(residualPenetrationFactor(50, 0), 1.0f);
    EXPECT_EQ(residualPenetrationFactor(50, -3), 1.0f);
    EXPECT_EQ(residualPenetrationFactor(50, 50), 0.0f);
    EXPECT_EQ(residualPenetrationFactor(50, 80), 0.0f);
    EXPECT_NEAR(residualPenetrationFactor(100, 50), 0.7381f, 1e-4f);  // 0.5^0.438
    EXPECT_NEAR(residualPenetrationFactor(1000, 900), 0.36475f, 1e-4f);  // 0.1^0.438
}

TEST(AmmunitionTable, LookupsAndDates) {
    EXPECT_EQ(ammunitionIndexById(0), 0u);
    EXPECT_EQ(ammunitionIndexById(98), 98u);
    EXPECT_EQ(ammunitionIndexById(999999), 1u);
    EXPECT_EQ(ammunitionIdByIndex(1), 1u);
    const AmmunitionRow& first = ammunitionTableRow(1);
    EXPECT_FLOAT_EQ(first.calibreMm, 5.45f);
    EXPECT_FLOAT_EQ(first.massKg, 0.00325f);
    EXPECT_EQ(first.dragShape, 1u);
    EXPECT_FLOAT_EQ(first.penetrationAdjust, -0.15f);
    const AmmunitionRow& canister = ammunitionTableRow(kCanister);
    EXPECT_EQ(canister.projectileKind, 33u);
    EXPECT_EQ(canister.penetrationAdjust, 122.0f);
    EXPECT_EQ(canister.ammunitionClass, 5u);
    const AmmunitionRow& carrier = ammunitionTableRow(435);
    EXPECT_EQ(projectileKindOf(carrier).penetratorType, uint32_t(kPenetratorCarrier));
    EXPECT_EQ(carrier.motorStartMs, 543u);
    EXPECT_EQ(carrier.motorEndMs, 14u);
    EXPECT_TRUE(ammunitionLaunchable(543));
    // The rows the data leaves empty, row 0 and types outside the table cannot be launched.
    for (uint32_t type : {0u, 200u, 549u, 550u, 100000u}) EXPECT_EQ(launchableAmmunitionRow(type), nullptr) << type;
    EXPECT_EQ(ammunitionTableRow(100000).rowNumber, 0u);

    uint32_t type = 98;
    ammunitionForDate(type, 3, 1944);
    EXPECT_EQ(type, 97u);
    type = 98;
    ammunitionForDate(type, 4, 1944);
    EXPECT_EQ(type, 98u);
    type = kRifle;
    ammunitionForDate(type, 1, 1900);
    EXPECT_EQ(type, kRifle);
}

}  // namespace
