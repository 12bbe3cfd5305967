// A tank burning on the village at night, seen through the battle's own
// camera and scene passes: the flames over its fire spots show against the
// dark and light the frame around them, and their smoke rises lit by them. The
// frames before and after it caught fire go to the test output for a look.
#include "night_village_picture.h"

#include "battle/forces/battle_force_maker.h"
#include "vehicles/vehicle.h"

namespace {

using nightpicture::NightVillageFixture;

class NightBurningVehiclePicture : public NightVillageFixture {};

TEST_F(NightBurningVehiclePicture, ATankOnFireShowsItsFlamesAgainstTheNight) {
    REQUIRE_GL_CONTEXT();
    if (!setUpNight()) GTEST_SKIP() << "the default data has no village scenario";
    Battle& b = battle();
    ASSERT_NE(b.forceMaker, nullptr);
    // A medium tank standing 14 m ahead, turned across the view; the camera
    // looks a little down at it.
    const Vec3 at = ground(eye + ahead * 14.0f);
    UnitSpec spec;
    spec.side = 0;
    spec.force = 1;
    Vehicle* tank = b.forceMaker->makeVehicle(1, 0, 1, int32_t(CreationState::Ready), false, spec, 3);
    ASSERT_NE(tank, nullptr);
    ASSERT_FALSE(tank->isBurning());
    tank->placeAt(at, true, heading + 1.3f);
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

}  // namespace
