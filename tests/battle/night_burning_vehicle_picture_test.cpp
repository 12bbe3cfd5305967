// A tank burning on the village at night, seen through the battle's own
// camera and scene passes: the flames over its fire spots show against the
// dark and light the frame around them, and their smoke rises lit by them. The
// frames before and after it caught fire go to the test output for a look.
#include "night_village_picture.h"

#include "battle/forces/battle_force_maker.h"
#include "engine/effects/particles.h"
#include "vehicles/vehicle.h"

namespace {

using nightpicture::NightVillageFixture;

class NightBurningVehiclePicture : public NightVillageFixture {
protected:
    // A ready medium tank of side 0 standing at `at`, turned across the view.
    Vehicle* readyTankAcrossTheView(const Vec3& at) {
        UnitSpec spec;
        spec.side = 0;
        spec.force = 1;
        Vehicle* tank =
            battle().forceMaker->makeVehicle(1, 0, 1, int32_t(CreationState::Ready), false, spec, 3);
        if (tank) tank->placeAt(at, true, heading + 1.3f);
        return tank;
    }
};

TEST_F(NightBurningVehiclePicture, ATankOnFireShowsItsFlamesAgainstTheNight) {
    REQUIRE_GL_CONTEXT();
    if (!setUpNight()) GTEST_SKIP() << "the default data has no village scenario";
    Battle& b = battle();
    ASSERT_NE(b.forceMaker, nullptr);
    // A medium tank standing 14 m ahead, turned across the view; the camera
    // looks a little down at it.
    const Vec3 at = ground(eye + ahead * 14.0f);
    Vehicle* tank = readyTankAcrossTheView(at);
    ASSERT_NE(tank, nullptr);
    ASSERT_FALSE(tank->isBurning());
    aimAt(at + Vec3(0.0f, 0.0f, 1.0f));
    const std::vector<uint32_t> dark = frame();
    ASSERT_LT(b.view.weather.ambientLight, 0.5f) << "half past eleven at night is dark";

    // Set alight, then 20 s on: every spot's flame has grown to its size.
    const int16_t seed = 4321;
    tank->startFireSeeded(&seed);
    ASSERT_TRUE(tank->isBurning());
    burnUntil(21000);
    const std::vector<uint32_t> burning = frame();

    const nightpicture::Brightening lit = nightpicture::brighteningOf(dark, burning);
    EXPECT_GT(lit.brighterPixels, 300u) << "the flames show against the night";
    EXPECT_GT(lit.litSum, lit.darkSum) << "the fire brightens the frame";
    writePicture(burning, "village_night_burning_tank.bmp");
    writePicture(dark, "village_night_tank_before_fire.bmp");
}

// By day the same tank burning: a column of black smoke rises from its first
// spot and leans with the wind, darkening the sky and houses behind it.
TEST_F(NightBurningVehiclePicture, ATankOnFireByDaySendsUpBlackSmoke) {
    REQUIRE_GL_CONTEXT();
    if (!setUpNight(14 * 60)) GTEST_SKIP() << "the default data has no village scenario";
    Battle& b = battle();
    ASSERT_NE(b.forceMaker, nullptr);
    const Vec3 at = ground(eye + ahead * 30.0f);
    Vehicle* tank = readyTankAcrossTheView(at);
    ASSERT_NE(tank, nullptr);
    aimAt(at + Vec3(0.0f, 0.0f, 5.0f));
    const std::vector<uint32_t> before = frame();

    const int16_t seed = 4321;
    tank->startFireSeeded(&seed);
    burnUntil(kStartMs + 20000);
    size_t puffs = 0;
    for (const PuffSprite* p : b.obscurants) puffs += dynamic_cast<const BlackSmokePuff*>(p) ? 1 : 0;
    EXPECT_GE(puffs, 40u) << "two puffs a second from the first spot at least";
    const std::vector<uint32_t> smoking = frame();
    size_t darker = 0;
    for (size_t i = 0; i < smoking.size() && i < before.size(); ++i)
        darker += nightpicture::brightness(smoking[i]) + 30 < nightpicture::brightness(before[i]) ? 1 : 0;
    EXPECT_GT(darker, 2000u) << "the smoke darkens the view above the tank";
    writePicture(before, "village_day_tank_before_fire.bmp");
    writePicture(smoking, "village_day_burning_tank_smoke.bmp");
}

}  // namespace
