// The lens flare in the game's own frame: the village battle started through
// the app, its camera turned to the sun, flares over the game screen that the
// frame drew, and the frame without the flares is brighter.
#include <gtest/gtest.h>

#include <cmath>

#include "app/village_app_game.h"
#include "map/sky/sky_box.h"
#include "support/gl_test_context.h"

namespace {

constexpr int kWidth = 800, kHeight = 500;

double meanLuminance(const std::vector<uint32_t>& px) {
    double sum = 0;
    for (uint32_t p : px) sum += 0.3 * ((p >> 16) & 255) + 0.59 * ((p >> 8) & 255) + 0.11 * (p & 255);
    return px.empty() ? 0.0 : sum / double(px.size());
}

class VillageLensFlare : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(kWidth, kHeight, "brov village lens flare");
        if (IsSkipped()) return;
        battle = startVillageBattle();
    }
    // The battle's camera on the ground at the map's centre, looking at the sun.
    void lookAtTheSun(const Vec3& sun) {
        const Vec3 dir = sun.normalizedClamped();
        battle->sideViews[0].point = battle->view.mainCamera.position;
        battle->sideViews[0].direction = dir;
        battle->setupCameras(false);
    }
    Battle* battle = nullptr;
};

TEST_F(VillageLensFlare, TheSunInViewFlaresOverTheGameScreensFrame) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    frameStep();
    ASSERT_NE(battle->sky, nullptr);
    const Vec3 sun = battle->sky->sunPosition;
    if (sun.z <= 0.0f) GTEST_SKIP() << "the village's hour has the sun down";
    lookAtTheSun(sun);
    frameStep();  // the sky stands where this view sees it
    frameStep();
    ASSERT_TRUE(coreSystem->lensFlaresPending()) << "the game screen offered no flare over its frame";
    EXPECT_NE(coreSystem->lensFlareTarget, nullptr);
    // The sun's samples were seen near where the camera looks: the middle of the view.
    ASSERT_GE(coreSystem->lensFlareSources.size(), 2u);
    EXPECT_NEAR(coreSystem->lensFlareSources[0], kWidth / 2, kWidth / 4);
    const std::vector<uint32_t> flared = apptest::writeAppShot("village_lens_flare.bmp", kWidth, kHeight);

    // The same frame drawn again without the flares that close the core's frame.
    ASSERT_TRUE(coreSystem->renderFrame(0, 0));
    const std::vector<uint32_t> plain = apptest::writeAppShot("village_sun_without_flare.bmp", kWidth, kHeight);
    // An open sun darkens the frame it flares over.
    EXPECT_LT(meanLuminance(flared), meanLuminance(plain) * 0.95);
}

}  // namespace
