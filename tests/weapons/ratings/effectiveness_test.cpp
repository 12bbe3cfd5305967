// The effectiveness ratings of weapon, launcher and mortar rows, over the
// compiled tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "weapons/ammunition/ammunition_choice.h"
#include "weapons/ammunition_table.h"
#include "weapons/items/grenade.h"
#include "weapons/ratings/effectiveness.h"
#include "weapons/tables/launcher_table.h"
#include "weapons/tables/mortar_table.h"
#include "weapons/tables/weapon_table.h"

namespace {

// The first weapon row that passes the test, 0 when none does.
template <typename Pred>
uint32_t firstWeaponRow(Pred pred) {
    // Starts at 1 because 0 is the answer for no match. Rows without ammunition are passed over,
    // and table order decides which match a test gets.
    for (uint32_t r = 1; r < kWeaponRows; ++r)
        if (weaponAmmunitionCount(weaponTableRow(r)) > 0 && pred(weaponTableRow(r))) return r;
    return 0;
}

}  // namespace

// Up to 100 kg the figure is 0.85 less 0.01 per kilogram, with a floor of 0.5 reached at 35 kg.
// Above 100 kg it drops to 0.15 x (1 - kg/4000), so 2000 kg gives 0.075, and it stays at 0 from
// 4000 kg on instead of turning negative.
TEST(CrewCarryMobility, FallsWithWeightAndBreaksAtOneHundredKilograms) {
    struct Case {
        float kg, expected;
    } cases[] = {{0.0f, 0.85f}, {20.0f, 0.65f}, {35.0f, 0.5f},         {100.0f, 0.5f},
                 {100.1f, 0.15f * (1.0f - 100.1f / 4000.0f)},          {2000.0f, 0.075f},
                 {4000.0f, 0.0f}, {9999.0f, 0.0f}};
    for (const Case& c : cases) EXPECT_NEAR(crewCarryMobility(c.kg), c.expected, 1e-5f) << c.kg << " kg";
    // Pins the size of the drop: 100 kg still gives 0.5, a tenth of a kilogram more about 0.146.
    EXPECT_NEAR(crewCarryMobility(100.1f), 0.146f, 0.001f);
}

TEST(WeaponEffectiveness, ARifleRatesAgainstMenAndLetsItsCarrierMoveFreely) {
    // The first rifle-weight row that is not crew-served and has its own rate.
    const uint32_t rifle = firstWeaponRow([](const WeaponRow& r) {
        return !r.crewServed && r.weightKg > 2.0f && r.weightKg < 8.0f && r.maximumRange >= 500.0f;
    });
    ASSERT_NE(rifle, 0u);
    const EffectivenessFigures e = weaponEffectiveness(rifle, nullptr, 6, 1944);
    EXPECT_GT(e.antiPersonnel, 0.0f) << "row " << rifle;
    EXPECT_LT(e.antiPersonnel, 1.0f) << "row " << rifle;
    EXPECT_EQ(e.support, 0.0f);
    EXPECT_EQ(e.mobility, 1.0f);
    // The same rounds listed by the kit rate the same; rounds the row does not fire rate nothing.
    const uint32_t round = weaponTableRow(rifle).ammunitionList[0].ammunitionType;
    const RatedAmmunition carried{{round, 1000}};
    EXPECT_GT(weaponEffectiveness(rifle, &carried, 6, 1944).antiPersonnel, 0.0f);
    // An index past the end of the ammunition table cannot match a real round. Both figures
    // falling to 0 shows that a given list limits what is rated, even though the row has rounds of
    // its own.
    const RatedAmmunition foreign{{kAmmunitionRows + 5, 1000}};
    const EffectivenessFigures none = weaponEffectiveness(rifle, &foreign, 6, 1944);
    EXPECT_EQ(none.antiPersonnel, 0.0f);
    EXPECT_EQ(none.antiArmour, 0.0f);
}

// A row with a sustainedRate of 0 takes its rate from elsewhere, and the scale must not touch that
// one. Scales 1 and 4 therefore have to differ for the first row and agree exactly for the second.
TEST(WeaponEffectiveness, TheRateScaleOnlyScalesARowsOwnRate) {
    const uint32_t own = firstWeaponRow([](const WeaponRow& r) { return r.sustainedRate != 0 && !r.crewServed; });
    const uint32_t kindDefault = firstWeaponRow([](const WeaponRow& r) { return r.sustainedRate == 0 && !r.crewServed; });
    ASSERT_NE(own, 0u);
    ASSERT_NE(kindDefault, 0u);
    EXPECT_NE(weaponEffectiveness(own, nullptr, 6, 1944, 1.0f).antiPersonnel,
              weaponEffectiveness(own, nullptr, 6, 1944, 4.0f).antiPersonnel);
    const EffectivenessFigures a = weaponEffectiveness(kindDefault, nullptr, 6, 1944, 1.0f);
    const EffectivenessFigures b = weaponEffectiveness(kindDefault, nullptr, 6, 1944, 4.0f);
    EXPECT_EQ(a.antiPersonnel, b.antiPersonnel);
    EXPECT_EQ(a.antiArmour, b.antiArmour);
}

TEST(WeaponEffectiveness, HeavyPiecesSupportAndWeighOnTheirCrew) {
    // The support limit lies at 275 kg; the light row further down is picked from the other side
    // of it.
    const uint32_t heavy = firstWeaponRow([](const WeaponRow& r) { return r.weightKg >= 275.0f && r.weightKg < 9999.0f; });
    ASSERT_NE(heavy, 0u);
    const EffectivenessFigures e = weaponEffectiveness(heavy, nullptr, 6, 1944);
    EXPECT_EQ(e.support, 6.0f);
    // At 275 kg crewCarryMobility gives 0.15 x (1 - 275/4000), about 0.14, and heavier pieces get
    // less. Only crew-served rows are held to this, since the first heavy row found need not be
    // one.
    if (weaponTableRow(heavy).crewServed) EXPECT_LT(e.mobility, 0.15f);
    const uint32_t light = firstWeaponRow([](const WeaponRow& r) { return r.weightKg < 275.0f; });
    EXPECT_EQ(weaponEffectiveness(light, nullptr, 6, 1944).support, 0.0f);
}

// Row 0 is also what firstWeaponRow returns when nothing matches, so the tests above assert a
// nonzero row before rating it; otherwise they would be measuring these empty figures. Mobility
// stays at 1 because there is no weight to carry.
TEST(WeaponEffectiveness, AnEmptyRowRatesNothing) {
    const EffectivenessFigures e = weaponEffectiveness(0, nullptr, 6, 1944);
    EXPECT_EQ(e.antiArmour, 0.0f);
    EXPECT_EQ(e.antiPersonnel, 0.0f);
    EXPECT_EQ(e.mobility, 1.0f);
}

TEST(LauncherEffectiveness, AntiTankLaunchersRateAgainstArmour) {
    bool any = false;
    for (uint32_t r = 1; r < kLauncherRows; ++r) {
        // An empty first ammunition slot marks a row with nothing to fire, which would say nothing
        // about the ratings.
        if (launcherTableRow(r).ammunitionList[0].ammunitionType == 0) continue;
        const EffectivenessFigures e = launcherEffectiveness(r, nullptr, 6, 1944);
        EXPECT_GE(e.antiArmour, 0.0f) << "launcher " << r;
        EXPECT_EQ(e.support, 0.0f);
        if (!launcherTableRow(r).crewServed) EXPECT_EQ(e.mobility, 1.0f) << "launcher " << r;
        // A single launcher may rate 0 against armour, so the loop only gathers whether at least
        // one rates above it.
        any = any || e.antiArmour > 0.0f;
    }
    EXPECT_TRUE(any) << "no launcher rates against armour";
}

TEST(MortarEffectiveness, CoverAllowanceAndCarriedParts) {
    for (uint32_t r = 1; r < kMortarRows; ++r) {
        const MortarRow& row = mortarTableRow(r);
        if (row.ammunitionList[0].ammunitionType == 0) continue;
        const EffectivenessFigures e = mortarEffectiveness(r);
        EXPECT_GT(e.antiPersonnel, 0.0f) << "mortar " << r;
        EXPECT_NEAR(e.antiArmour, 0.15f * e.antiPersonnel, 1e-6f) << "mortar " << r;
        // 0.85 is what crewCarryMobility gives for no weight at all, so no mortar may exceed it.
        EXPECT_LE(e.mobility, 0.85f) << "mortar " << r;
    }
    // Rows 3 and 4 take 0.52 m off; row 1 0.40 m: recomputed for one row by hand.
    for (uint32_t r : {1u, 3u}) {
        const MortarRow& row = mortarTableRow(r);
        const float cover = r == 3 ? 0.52f : 0.40f;
        const AmmunitionRow& a = ammunitionTableRow(row.ammunitionList[0].ammunitionType);
        // Cover comes off the blast radius and the fragment value separately, each stopping at 0,
        // so a blast radius of 0.3 under 0.52 of cover adds nothing but does not eat into the
        // fragments. Rate counts by its square root: four times the rate doubles the result. A
        // range limit of 500 halves it, and from 2000 up range no longer matters.
        const float expected = 0.01725f *
                               (std::max(blastRadius(a) - cover, 0.0f) + std::max(fragmentValue(a) - cover, 0.0f)) *
                               std::sqrt(float(row.rateOfFire)) *
                               std::min(1.0f, std::sqrt(row.ammunitionList[0].rangeLimit / 2000.0f));
        EXPECT_NEAR(mortarEffectiveness(r).antiPersonnel, expected, 1e-6f) << "mortar " << r;
    }
}

// Types 5 to 12 give support only; the others get the same small figure against men and armour.
// Type 0 is rated like any other here, unlike weapon row 0, which rates nothing.
TEST(GrenadeEffectiveness, SmokeSupportsTheRestAddALittle) {
    for (uint32_t type = 0; type < 16; ++type) {
        const EffectivenessFigures e = grenadeEffectiveness(type);
        const bool smoke = type >= 5 && type <= 12;
        EXPECT_EQ(e.support, smoke ? 0.01f : 0.0f) << type;
        EXPECT_EQ(e.antiPersonnel, smoke ? 0.0f : 0.002f) << type;
        EXPECT_EQ(e.antiArmour, smoke ? 0.0f : 0.002f) << type;
    }
}
