// The figures of an explosion's presentation: the fireball's life and size,
// the dust an air burst raises, the debris bursts of each kind, the smoke a
// kind makes, and the bang chosen by the charge.
#include <gtest/gtest.h>

#include <vector>

#include "../battle_test_support.h"
#include "battle/combat/battle_blast_effects.h"
#include "ui/widget.h"

namespace {

// The life stops growing at scale 195: 195 and 500 both give 3149 ms. The case at 100 (2436 ms)
// pins the curve below that cap, so a change to either the slope or the limit shows up here.
TEST(BattleBlastEffects, TheFireballLastsLongerWithTheScaleUpTo195) {
    struct Case {
        float scale;
        uint32_t lifeMs;
    } cases[] = {{0.4f, 321}, {100.0f, 2436}, {195.0f, 3149}, {500.0f, 3149}};
    for (const Case& c : cases) EXPECT_EQ(fireballLifeMs(c.scale), c.lifeMs) << c.scale;
}

// Both kinds get the same scale, 0.3, and only the one on a vehicle is enlarged, to 0.48. The
// smallest fireball must lie above 0.3 and at or below 0.48 for the same scale to show nothing on
// the ground and a fireball on a vehicle.
TEST(BattleBlastEffects, AChargeOnAVehicleShowsALargerFireball) {
    EXPECT_FLOAT_EQ(fireballSize(ExplosionKind::OnVehicle, 0.3f), 0.48f);
    EXPECT_FLOAT_EQ(fireballSize(ExplosionKind::Ground, 0.3f), 0.3f);
    EXPECT_LT(fireballSize(ExplosionKind::Ground, 0.3f), kSmallestFireball) << "too small for a fireball";
    EXPECT_GE(fireballSize(ExplosionKind::OnVehicle, 0.3f), kSmallestFireball);
    EXPECT_NEAR(explosionScale(1.0f), 0.79f, 1e-6f);
}

TEST(BattleBlastEffects, TheBangIsChosenAmongTheRowsWhoseRangeHoldsTheCharge) {
    struct Case {
        // The ranges include their lower end: 0.005 kg already finds row 65, while 0.004 kg finds
        // none.
        float kg;
        std::vector<uint32_t> ids;
    } cases[] = {{0.1f, {65, 66}}, {0.004f, {}}, {0.005f, {65}}, {3.0f, {75, 76}}, {100.0f, {79}}};
    // One list serves all the cases, so each call has to empty it first. The 0.004 kg case expects
    // nothing right after a case that left two ids, and would fail if old ones stayed.
    std::vector<uint32_t> out;
    for (const Case& c : cases) {
        explosionSoundCandidates(c.kg, out);
        EXPECT_EQ(out, c.ids) << c.kg;
    }
}

TEST(BattleBlastEffects, AnAirBurstRaisesLessDustTheHigherItGoesOff) {
    EXPECT_NEAR(airBurstDustFactor(0.0f), 0.94f, 0.005f);
    EXPECT_NEAR(airBurstDustFactor(5.0f), 0.15f, 0.005f);
    EXPECT_GT(airBurstDustFactor(20.0f), 0.0f);
    // The factor crosses zero between 20 and 20.3 and may go negative, so whoever uses it must
    // take zero or less as no dust.
    EXPECT_LE(airBurstDustFactor(20.3f), 0.0f);
}

TEST(BattleBlastEffects, EachKindThrowsItsOwnDebris) {
    std::vector<ExplosionBurst> out;
    const Vec3 at(10.0f, 20.0f, 3.0f);
    explosionBursts(ExplosionKind::Ground, at, 2.0f, 0.0f, out);
    ASSERT_EQ(out.size(), 1u) << "no crater: only the fine dirt";
    EXPECT_EQ(out[0].particleKind, 0);
    EXPECT_NEAR(out[0].size, 0.026f, 1e-6f);
    // The burst starts 0.03 above the explosion's own height of 3.
    EXPECT_NEAR(out[0].at.z, 3.03f, 1e-5f);

    explosionBursts(ExplosionKind::Ground, at, 2.0f, 1.0f, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].particleKind, 2);
    EXPECT_EQ(out[1].particleKind, 1);
    EXPECT_NEAR(out[0].size, 0.7f, 1e-6f);
    // The fine dirt now comes last and grows with the first burst: 0.995 x 0.7 + 0.026 = 0.7225,
    // against 0.026 alone without a crater.
    EXPECT_NEAR(out[2].size, 0.995f * 0.7f + 0.026f, 1e-6f);

    explosionBursts(ExplosionKind::InBuilding, at, 2.0f, 1.0f, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].particleKind, 6);
    EXPECT_NEAR(out[0].size, 0.019f, 1e-6f);
    EXPECT_EQ(out[2].particleKind, 4);

    explosionBursts(ExplosionKind::Impact4, at, 2.0f, 1.0f, out);
    ASSERT_EQ(out.size(), 2u) << "no splinters of kind 6";
    EXPECT_NEAR(out[1].size, 0.01f, 1e-6f);

    // The list still holds the two bursts of the call before, so an empty result also shows that
    // the call clears it.
    explosionBursts(ExplosionKind::AirBurst, at, 2.0f, 1.0f, out);
    EXPECT_TRUE(out.empty());
}

TEST(BattleBlastEffects, TheSmokeOfEachKind) {
    const ExplosionPuffPlan ground = explosionPuffPlan(ExplosionKind::Ground, 2.0f, 1.0f, 0.5f);
    // The last argument scales the whole amount: 0.5 x (0.6 + 0.7) = 0.65.
    EXPECT_NEAR(ground.amount, 0.5f * (0.6f + 0.7f), 1e-6f);
    EXPECT_EQ(ground.puffs, 2u);
    EXPECT_FLOAT_EQ(ground.whiteChance, 0.1f);
    // A kind without smoke is told by an amount of zero or less, even at the full factor of 1.
    EXPECT_LE(explosionPuffPlan(ExplosionKind::Impact3, 2.0f, 1.0f, 1.0f).amount, 0.0f);
    EXPECT_EQ(explosionPuffPlan(ExplosionKind::InBuilding, 2.0f, 1.0f, 1.0f).puffs, 1u);
    const ExplosionPuffPlan onVehicle = explosionPuffPlan(ExplosionKind::OnVehicle, 2.0f, 1.0f, 1.0f);
    EXPECT_NEAR(onVehicle.amount, 0.34f, 1e-6f);
    EXPECT_FLOAT_EQ(onVehicle.whiteChance, 0.25f);
    EXPECT_EQ(explosionDustRow(0).smokeAlpha, 0.0f) << "wet ground raises no smoke";
    EXPECT_FLOAT_EQ(explosionDustRow(3).smokeFactor, 1.33f);
}

struct FlashSeen {
    Widget* screen;
    Vec3 point;
    float chargeKg, radius;
};
// The hook is a plain function pointer, so the lambda put in it can capture nothing and must
// record into a variable outside the fixture. It outlives each test, hence the clearing in SetUp.
std::vector<FlashSeen> flashesSeen;

class ExplosionFlashTest : public battletest::BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        flashesSeen.clear();
        // The hook is global to the program: the old one is kept here and put back in TearDown, or
        // later tests would go on recording here.
        saved = addExplosionFlash;
        addExplosionFlash = [](Widget* screen, const Vec3& point, float chargeKg, float radius) {
            flashesSeen.push_back({screen, point, chargeKg, radius});
        };
    }
    void TearDown() override {
        addExplosionFlash = saved;
        // A failed ASSERT leaves the test before it resets the screen, so the battle's pointer to
        // it is dropped here before the battle is torn down.
        if (battle) battle->gameScreen = nullptr;
        BattleFixture::TearDown();
    }
    void (*saved)(Widget*, const Vec3&, float, float) = nullptr;
};

TEST_F(ExplosionFlashTest, AFireballFlashesTheGameScreenWithTheChargeOverItsSize) {
    Battle& b = make(5);
    // A widget tree owns its widgets: the stand-in screen is closed at the end.
    Widget* screen = new Widget(nullptr, 0, 0, 100, 100, false, false, false);
    b.gameScreen = screen;
    const Vec3 at(50.0f, 60.0f, 1.0f);
    spawnBattleExplosionEffects(b, at, ExplosionKind::Ground, 6.0f, 1.5f, 2.0f);
    ASSERT_EQ(flashesSeen.size(), 1u);
    EXPECT_EQ(flashesSeen[0].screen, screen);
    EXPECT_EQ(flashesSeen[0].point, at);
    EXPECT_FLOAT_EQ(flashesSeen[0].chargeKg, 2.0f);
    // The radius follows from the fourth argument, 6, through explosionScale, while the flash's
    // charge is the last one, 2. The differing values would show a mix-up.
    EXPECT_FLOAT_EQ(flashesSeen[0].radius, fireballSize(ExplosionKind::Ground, explosionScale(6.0f)));
    // Too small for a fireball: no flash either.
    spawnBattleExplosionEffects(b, at, ExplosionKind::Ground, 0.2f, 0.0f, 0.01f);
    EXPECT_EQ(flashesSeen.size(), 1u);
    // Without a game screen nothing flashes.
    b.gameScreen = nullptr;
    // These are the arguments that flashed the first time, so only the absent screen can keep the
    // count at 1.
    spawnBattleExplosionEffects(b, at, ExplosionKind::Ground, 6.0f, 1.5f, 2.0f);
    EXPECT_EQ(flashesSeen.size(), 1u);
    screen->close();
    // The sweep deletes closed children of the root, so it is run only when the root is another
    // widget than the screen. The screen must not be used after it.
    if (Widget::root() != screen) Widget::root()->deleteClosedChildren();
}

}  // namespace
