// Fires burning on the village at night, seen through the battle's own camera
// and scene passes: the flames show against the dark and the frame is the
// brighter for them. It is compared with the dark one and both are written to
// the test output for a look.
#include "night_village_picture.h"

#include "engine/effects/particles.h"

namespace {

using nightpicture::NightVillageFixture;

class NightFiresPicture : public NightVillageFixture {};

TEST_F(NightFiresPicture, FiresOnTheVillageShowAgainstTheNightAndBrightenTheFrame) {
    REQUIRE_GL_CONTEXT();
    if (!setUpNight()) GTEST_SKIP() << "the default data has no village scenario";
    Battle& b = battle();
    ASSERT_NE(b.effects, nullptr);
    // Looking a little down across the ground ahead.
    aimAt(eye + ahead * 20.0f);
    const std::vector<uint32_t> dark = frame();
    ASSERT_LT(b.view.weather.ambientLight, 0.5f) << "half past eleven at night is dark";

    // A field burning 6 to 9 m ahead: fires spread across it, grown to full size.
    for (int i = 0; i < 7; ++i) {
        const float along = 6.0f + 1.0f * float(i % 4), across = -3.0f + 1.0f * float(i);
        ASSERT_NE(b.effects->startFireAt(ground(eye + ahead * along + leftward * across), true, 2.0f), nullptr);
    }
    burnUntil(11000);
    const std::vector<uint32_t> burning = frame();

    const nightpicture::Brightening lit = nightpicture::brighteningOf(dark, burning);
    EXPECT_GT(lit.brighterPixels, 400u) << "the flames show against the night";
    EXPECT_GT(lit.litSum, lit.darkSum) << "the fires brighten the frame";
    writePicture(burning, "village_night_fires.bmp");
    writePicture(dark, "village_night_dark.bmp");
}

}  // namespace
