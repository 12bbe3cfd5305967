// The battle view's rules: the near and far distances, the pitch limits, the
// camera shake's falloff and setting, the debris bursts and the flavor culling
// tree.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "battle/battle.h"
#include "battle/view/battle_view.h"
#include "battle/battle_test_support.h"
#include "map/battle_map.h"
#include "map/build/map_records.h"
#include "map/terrain/terrain_types.h"
#include "engine/engine_test_clock.h"
#include "core/time/clock.h"
#include "structures/flavor_object.h"

namespace {

// Checks the view's arithmetic by calling the distance, shake, debris and timer functions with
// hand-worked numbers, then repeats parts of it inside a running battle. The fixtures make a
// battle, write the camera, weather, options or host hooks that the view reads, call one update
// step and read the result back from the view. Order matters there: several results are kept from
// one step to the next, so the tests reset or change state between steps to make a single rule
// decide the outcome.
constexpr float kRad = 0.017453292f;

// Elevation goes in as radians, the field of view as degrees, of which half counts. Looking 20
// degrees up gives 20 + 71 = 91, past level, so no ground is met. Looking 80 down gives -9: L =
// 0.3 / cos 9 = 0.304 and 0.9 L - 0.75 = -0.45 or so, which the 0.2 floor replaces.
TEST(BattleViewNearDistance, TwentyMetresUpLookingLevelSeesTheGroundFrom54Metres) {
    // x = 0 + (90 - 19) = 71 degrees; L = 20 / cos 71 = 61.4; n = 0.9 L - 0.75.
    EXPECT_NEAR(nearDistanceFromGround(0.0f, 38.0f, 20.0f, 1900.0f), 54.54f, 0.05f);
    // Looking up far enough that the lowest ray never meets the ground: the ceiling.
    EXPECT_EQ(nearDistanceFromGround(20.0f * kRad, 38.0f, 20.0f, 1900.0f), 1900.0f);
    // Looking steeply down: the distance straight along the ray, never below 0.2.
    EXPECT_NEAR(nearDistanceFromGround(-80.0f * kRad, 38.0f, 0.3f, 1900.0f), 0.2f, 1e-6f);
}

TEST(BattleViewNearDistance, ThePitchCapsTheNearDistance) {
    // Pitch is in degrees here. The cap drops 45 m a degree up to 10 (500 - 5 * 45 = 275), then
    // about 0.571 m a degree (50 - 34 * 0.571 = 30.586), and stays at 30 from 45 on.
    struct Case {
        float degrees, cap;
    } cases[] = {{-30, 500}, {0, 500}, {5, 275}, {10, 50.0f}, {44, 30.586f}, {45, 30}, {60, 30}, {89, 30}};
    for (const Case& c : cases) EXPECT_NEAR(nearDistancePitchCap(c.degrees), c.cap, 0.01f) << c.degrees;
}

TEST(BattleViewNearDistance, TheLowestElevationDependsOnTheHeight) {
    EXPECT_NEAR(lowestCameraElevation(150.0f), -89.0f * kRad, 1e-4f);
    // The sloping part joins both flat ends: at 100 m it gives -48.89 - 40.11 = -89 degrees, at 10
    // m -4.89 - 40.11 = -45. The result is in radians.
    EXPECT_NEAR(lowestCameraElevation(100.0f), (-0.4889f * 100.0f - 40.11f) * kRad, 1e-4f);
    EXPECT_NEAR(lowestCameraElevation(10.0f), -45.0f * kRad, 1e-4f);
    EXPECT_NEAR(lowestCameraElevation(1.7f), -45.0f * kRad, 1e-4f);
    EXPECT_EQ(farDistanceForHeight(100.0f), 5000.0f);
    EXPECT_NEAR(farDistanceForHeight(5000.0f), 6000.0f, 0.01f);
}

class BattleViewDistances : public battletest::BattleFixture {
protected:
    Battle& flatBattle() {
        Battle& b = make(1);
        auto* map = new BattleMap(8, 8, nullptr);
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
        return b;
    }
    // Places the camera, runs one fit and returns the near distance it left. Use it only where a
    // fit is wanted: it alters the field of view, so it cannot show that a still camera is
    // skipped.
    float nearAfterFit(Battle& b, const Vec3& at, float elevationDegrees) {
        Camera& c = b.view.mainCamera;
        c.setGroundClamp(nullptr, 1.0f, 0.0f);
        c.position = at;
        // A unit vector along x with z up, so a positive elevation looks at the sky: 5 degrees
        // gives about (0.996, 0, 0.087).
        c.setDirection(Vec3(std::cos(elevationDegrees * kRad), 0.0f, std::sin(elevationDegrees * kRad)));
        c.setFovY(38.0f);
        // Another field of view each time, so that the fit runs again.
        c.fovX = 50.0f + float(++fits) * 0.001f;
        b.updateCameraDistances();
        return c.nearDistance;
    }
    // Counts calls so that fovX differs between them: 50.001, then 50.002.
    int fits = 0;
};

TEST_F(BattleViewDistances, TheFitUsesTheGroundTheViewAndTheWeather) {
    env.shadows = true;
    Battle& b = flatBattle();
    const float ground = b.map->heightAt(32, 32);
    // Fifty metres up looking level, nothing nearer: the lowest view ray meets
    // the ground 153.6 m away (the close ground is looked at only under 40 m).
    EXPECT_NEAR(nearAfterFit(b, Vec3(32, 32, ground + 50.0f), 0.0f), 137.47f, 0.1f);
    EXPECT_EQ(b.view.mainCamera.farDistance, 5000.0f);
    // Looking up: the pitch caps it.
    EXPECT_LE(nearAfterFit(b, Vec3(32, 32, ground + 20.0f), 60.0f), 30.0f);
    // The ground alone would allow far more: 300 / cos 76 is about 1240 m, so the 275 m pitch cap
    // decides. The lower bound of 200 proves that the weather checks below really lower the value.
    EXPECT_LE(nearAfterFit(b, Vec3(32, 32, ground + 300.0f), 5.0f), 275.0f);
    EXPECT_GT(nearAfterFit(b, Vec3(32, 32, ground + 300.0f), 5.0f), 200.0f);
    // In rain at most 200 m.
    b.view.weather.rainLevel = 1;
    EXPECT_LE(nearAfterFit(b, Vec3(32, 32, ground + 300.0f), 5.0f), 200.0f);
    // Rain goes off before snow comes on, so that the last check can pass only through the snow.
    b.view.weather.rainLevel = 0;
    b.view.weather.snowLevel = 1;
    EXPECT_LE(nearAfterFit(b, Vec3(32, 32, ground + 300.0f), 5.0f), 200.0f);
}

TEST_F(BattleViewDistances, WithoutTheShadowsOptionTheNearDistanceStartsAtTwoAndAHalf) {
    env.shadows = false;
    Battle& b = flatBattle();
    const float ground = b.map->heightAt(32, 32);
    // Geometry would give 0.9 * 300 / cos 61 - 0.75, about 556 m, and the pitch cap 500, so a
    // value this small comes from the option.
    EXPECT_LE(nearAfterFit(b, Vec3(32, 32, ground + 300.0f), -10.0f), 2.5f);
}

TEST_F(BattleViewDistances, AStillCameraIsFittedAgainOnlyWhenItsPeriodComes) {
    env.shadows = true;
    Battle& b = flatBattle();
    const float ground = b.map->heightAt(32, 32);
    EXPECT_NEAR(nearAfterFit(b, Vec3(32, 32, ground + 150.0f), 0.0f), 413.9f, 0.2f);
    // The rain would cap it, but the camera stands still and the period has not come.
    b.view.weather.rainLevel = 1;
    // Puts the next fit 100 seconds ahead, so the period cannot run out during the test.
    b.view.nearPlaneDueMs = monotonicMs() + 100000;
    // Called directly, since nearAfterFit would change the field of view and force a fit.
    b.updateCameraDistances();
    EXPECT_NEAR(b.view.mainCamera.nearDistance, 413.9f, 0.2f);
    // Once due, the still camera is fitted again.
    b.view.nearPlaneDueMs = 0;
    b.updateCameraDistances();
    EXPECT_EQ(b.view.mainCamera.nearDistance, 200.0f);
    // Any move fits it at once.
    b.view.weather.rainLevel = 0;
    // The period is pushed away again, leaving the one-centimetre move as the only reason to fit.
    b.view.nearPlaneDueMs = monotonicMs() + 100000;
    b.view.mainCamera.position.x += 0.01f;
    b.updateCameraDistances();
    EXPECT_NEAR(b.view.mainCamera.nearDistance, 413.9f, 0.2f);
}

// ---- Shake ----

TEST(BattleViewShake, FullUpToThreeMetresThenFallingWithThePowerTwoAndAHalf) {
    EXPECT_FLOAT_EQ(shakeAmountAt(1.0f, 1.0, 2), 7.0f);
    EXPECT_FLOAT_EQ(shakeAmountAt(1.0f, 3.1, 2), 7.0f);
    // Full strength reaches 3.1 m, so 6.2 m is twice that: 2 to the power -2.5 is 0.177, or about
    // 1.24 out of 7.
    EXPECT_NEAR(shakeAmountAt(1.0f, 6.2, 2) / 7.0f, std::pow(2.0f, -2.5f), 1e-5f);
    // Reduced shake: half, at most 0.25, times 7.
    EXPECT_FLOAT_EQ(shakeAmountAt(1.0f, 1.0, 1), 1.75f);
    // 0.2 halves to 0.1, under the 0.25 limit, and gives 0.7; the 1.0 above halves to 0.5 and is
    // held at 0.25.
    EXPECT_FLOAT_EQ(shakeAmountAt(0.2f, 1.0, 1), 0.7f);
}

class BattleViewShakeEvents : public battletest::BattleFixture {
protected:
    // Static because the hooks below are lambdas without captures. The values therefore outlive a
    // test, and SetUp has to reset them.
    static inline int32_t setting = 2;
    static inline int records = 0;
    // The host hooks are global; this copy lets TearDown put them back so that the replacements do
    // not reach later tests.
    BattleViewHost savedHost;
    void SetUp() override {
        BattleFixture::SetUp();
        savedHost = battleViewHost;
        records = 0;
        setting = 2;
        battleViewHost.cameraShakeSetting = [] { return setting; };
        battleViewHost.postShakeRecord = [](const Vec3&, bool, bool, float) { ++records; };
        Battle& b = make(1);
        // With the camera at the origin, a shake at (1, 0, 0) is 1 m away, inside the
        // full-strength range, so the expected intensity is simply 7 times the strength.
        b.view.mainCamera.position = Vec3(0, 0, 0);
    }
    void TearDown() override {
        battleViewHost = savedHost;
        BattleFixture::TearDown();
    }
};

TEST_F(BattleViewShakeEvents, TheStrongestShakeWinsAndTinyOnesAreIgnored) {
    Battle& b = *battle;
    CameraShake& shake = b.view.cameraShake;
    b.addCameraShake(shake, Vec3(1, 0, 0), nullptr, 0.00009f);
    EXPECT_EQ(records, 0);
    EXPECT_EQ(shake.intensity, 0.0f);
    // The single-precision value nearest 0.0001 lies just below it.
    b.addCameraShake(shake, Vec3(1, 0, 0), nullptr, 0.0001f);
    EXPECT_EQ(records, 0);
    b.addCameraShake(shake, Vec3(1, 0, 0), nullptr, 1.0f);
    EXPECT_FLOAT_EQ(shake.intensity, 7.0f);
    EXPECT_EQ(records, 1);
    // Worth 3.5 on its own: the larger value is kept, with neither a sum nor a replacement.
    b.addCameraShake(shake, Vec3(1, 0, 0), nullptr, 0.5f);
    EXPECT_FLOAT_EQ(shake.intensity, 7.0f);
}

TEST_F(BattleViewShakeEvents, ShakeOffStillRecordsAndNetworkPlayRecordsOnlyStrongEvents) {
    Battle& b = *battle;
    CameraShake& shake = b.view.cameraShake;
    setting = 0;
    // Recording does not depend on the player's setting: the record is posted although the camera
    // stays still.
    b.addCameraShake(shake, Vec3(1, 0, 0), nullptr, 1.0f);
    EXPECT_EQ(shake.intensity, 0.0f);
    EXPECT_EQ(records, 1);
    setting = 1;
    b.addCameraShake(shake, Vec3(1, 0, 0), nullptr, 1.0f);
    EXPECT_FLOAT_EQ(shake.intensity, 1.75f);
    env.mode = 4;
    records = 0;
    // Must be cleared, because the strongest shake wins: 0.04 * 7 = 0.28 would vanish under the
    // 1.75 left from before, and the intensity check would prove nothing.
    shake.intensity = 0.0f;
    setting = 2;
    b.addCameraShake(shake, Vec3(1, 0, 0), nullptr, 0.04f);
    EXPECT_EQ(records, 0);
    EXPECT_GT(shake.intensity, 0.0f);
    b.addCameraShake(shake, Vec3(1, 0, 0), nullptr, 0.05f);
    EXPECT_EQ(records, 1);
}

// ---- Debris ----

TEST(BattleViewDebris, CountsFollowTheKindAndSize) {
    EXPECT_EQ(debrisParticleCount(0, 1.0f), 3000);
    EXPECT_EQ(debrisParticleCount(6, 1.0f), 30);
    // From 1.3 on the small-size floor no longer counts.
    EXPECT_EQ(debrisParticleCount(4, 2.0f), int32_t(std::pow(2.0f, 0.35f) * 200.0f));
}

TEST(BattleViewDebris, PointSizeIsHeldBetweenOneAndSix) {
    EXPECT_EQ(debrisPointSize(0, 1000.0f), 1.0f);
    EXPECT_FLOAT_EQ(debrisPointSize(1, 10.0f), 3.0f * 1.2f);
    EXPECT_EQ(debrisPointSize(2, 1.0f), 6.0f);
}

TEST(BattleViewDebris, ABurstLivesUntilItsFastestThrowFallsThreeMetres) {
    // A constant draw in place of random numbers makes the throw speeds predictable.
    auto fixed = [] { return 0.5f; };
    DebrisBurst burst(0, Vec3(10, 10, 5), 1.0f, 1.0f, fixed);
    EXPECT_EQ(burst.particles.size(), 3000u);
    const float vmax = 11.0f, g = 0.7f;
    const uint32_t life = debrisFallTimeMs(vmax, g);
    EXPECT_EQ(burst.endTimeMs - burst.timeStamp, life);
    // A particle thrown straight up at vmax is 3 m below its start then.
    PointParticles probe;
    probe.init(1, Vec3(), Vec3(0, 0, 0), true, life, 1.0f, g);
    // Overwrites whatever velocity init gave, so the probe flies the fastest possible throw
    // straight up.
    probe.particles[0].velocity = Vec3(0, 0, vmax);
    // One-millisecond steps keep the summing error within the 0.1 m allowed below.
    for (uint32_t t = 0; t < life; ++t) probe.update(1);
    EXPECT_NEAR(probe.particles[0].position.z, -3.0f, 0.1f);
    // Every particle leaves at the same drawn speed in this fixed draw.
    const float s = 4.0f + 0.5f * 7.0f;
    // The draw of 0.5 gives 4 + 3.5 = 7.5; a draw of 1 would give 11, the vmax used above.
    EXPECT_NEAR(burst.particles[0].velocity.length(), s, 1e-3f);
    // A count of 0 still gives one particle.
    PointParticles none;
    none.init(0, Vec3(), Vec3(), true, 10, 1.0f, 1.0f);
    EXPECT_EQ(none.particles.size(), 1u);
}

// ---- Culling tree ----

class BattleViewCulling : public battletest::BattleFixture {
protected:
    // Owns the objects, while the list below holds plain pointers to the same ones in the form the
    // tree takes.
    std::vector<std::unique_ptr<FlavorObject>> owned;
    std::vector<FlavorObject*> objects;
    BattleMap* map = nullptr;
    void SetUp() override {
        BattleFixture::SetUp();
        make(1);
        map = new BattleMap(8, 8, nullptr);
    }
    void add(float x, float y) {
        owned.push_back(std::make_unique<FlavorObject>(*map, FlavorObjectRecord{}, 2, true, 1.0f, 1.0f));
        owned.back()->position = Vec3(x, y, 0);
        objects.push_back(owned.back().get());
    }
};

TEST_F(BattleViewCulling, ObjectsSpreadUnderSixtyMetresFormOneLeaf) {
    for (int i = 0; i < 50; ++i) add(float(i % 10) * 6.0f, float(i / 10) * 11.0f);  // 54 x 44 m
    CullingNode root(objects, 30.0f, 4.0f);
    EXPECT_TRUE(root.isLeaf());
    EXPECT_EQ(root.objects.size(), 50u);
    // The last argument widens the box on both sides: 0 - 4 = -4 here, and 44 + 4 = 48 for maxY.
    EXPECT_FLOAT_EQ(root.box.minX, -4.0f);
    EXPECT_FLOAT_EQ(root.box.maxY, 48.0f);
}

TEST_F(BattleViewCulling, WideSpreadsSplitAtTheMidpointsAndTheSplitLineGoesRight) {
    add(0, 0);
    add(100, 0);
    add(50, 0);  // exactly on x = mx
    // Only x is spread widely, so there are two halves, split at x = 50: 0 goes left, 50 and 100
    // go right.
    CullingNode across(objects, 30.0f, 4.0f);
    ASSERT_EQ(across.children.size(), 2u);
    EXPECT_EQ(across.children[0]->objects.size(), 1u);
    EXPECT_EQ(across.children[1]->objects.size(), 2u);
    add(0, 100);
    add(100, 100);
    // Now y spans 100 m as well, so both axes split, and each quarter holds at least one object.
    CullingNode quarters(objects, 30.0f, 4.0f);
    EXPECT_EQ(quarters.children.size(), 4u);
    CullingNode empty({}, 30.0f, 4.0f);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(BattleViewFlavorRange, TheRangeScaleFollowsTheDetailZoom) {
    // The sum is 319.94, times 0.8 about 255.95; doubling the second argument halves that to about
    // 128.
    EXPECT_NEAR(flavorRangeScale(1.0f, 1.0f), (219.55f - 16.218f + 116.61f) * 0.8f, 1e-3f);
    EXPECT_NEAR(flavorRangeScale(1.0f, 2.0f), flavorRangeScale(1.0f, 1.0f) / 2.0f, 1e-3f);
}

TEST(BattleViewTimers, ADisplayTimerRunsForItsDurationScaledByItsFactor) {
    DisplayTimer t;
    EXPECT_TRUE(t.expired(5));  // nothing shows before it is set
    t.set(1500, 1000);
    EXPECT_FALSE(t.expired(2499));
    // The end instant itself counts as expired: 1000 + 1500 = 2500.
    EXPECT_TRUE(t.expired(2500));
    // The factor divides the duration and is read by set, so it has to be changed first: 1000 +
    // 1500 / 2 = 1750.
    t.timeFactor = 2.0f;
    t.set(1500, 1000);
    EXPECT_EQ(t.endMs, 1750u);
    t.end();
    EXPECT_TRUE(t.expired(1000));
}

}  // namespace

namespace {

class BattleViewDebrisLife : public battletest::BattleFixture {};

TEST_F(BattleViewDebrisLife, TheBattleKeepsABurstUntilItsLifeEndsThenDeletesIt) {
    // Set up before the battle so that the burst is stamped with test time, 1000 ms, which the
    // subtraction below relies on.
    enginetest::TestClock clock;
    clock.advance(1000);
    Battle& b = make(1);
    b.spawnDebrisBurst(6, Vec3(10, 10, 0), 1.0f);
    ASSERT_EQ(b.view.explosionEffects.size(), 1u);
    EXPECT_EQ(static_cast<PointParticles&>(*b.view.explosionEffects[0]).particles.size(), 30u);
    const uint32_t life = b.view.explosionEffects[0]->endTimeMs - 1000;
    // One millisecond short of the end the burst must survive; the next millisecond reaches
    // endTimeMs exactly and removes it.
    clock.advance(life - 1);
    b.effectStep();
    EXPECT_EQ(b.view.explosionEffects.size(), 1u);
    clock.advance(1);
    b.effectStep();
    EXPECT_TRUE(b.view.explosionEffects.empty());
}

}  // namespace
