// Fires burning on the village at night, seen through the battle's own camera
// and scene passes: the flames show against the dark and the frame is the
// brighter for them. It is compared with the dark one and both are written to
// the test output for a look.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "../journal/journal_test_support.h"
#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "engine/effects/particles.h"
#include "engine/engine_test_clock.h"
#include "engine/images/image.h"
#include "map/battle_map.h"
#include "support/gl_test_context.h"
#include "support/village_scene.h"
#include "units/id_registry.h"

namespace {

using villagescene::BattlePassView;
using villagescene::VillageScene;

class NightFiresPicture : public journaltest::EnvironmentFixture {
protected:
    // As the game's frame: the view follows the sky's light, then the passes draw.
    std::vector<uint32_t> frame() {
        scene->battle->prepareView();
        return villagescene::drawBattleCameraFrame(*scene->battle, *view);
    }
    // The fires grow and flicker by the engine's clock, which the test drives.
    enginetest::TestClock clock;
    std::unique_ptr<VillageScene> scene;
    std::unique_ptr<BattlePassView> view;
};

uint32_t brightness(uint32_t p) { return (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF); }

TEST_F(NightFiresPicture, FiresOnTheVillageShowAgainstTheNightAndBrightenTheFrame) {
    REQUIRE_GL_CONTEXT();
    villagescene::InstalledSceneHost guard;
    gltest::beginSceneFrame(villagescene::kWidth, villagescene::kHeight);
    scene = VillageScene::make(23 * 60 + 30);
    if (!scene) GTEST_SKIP() << "the default data has no village scenario";
    Battle& b = *scene->battle;
    ASSERT_NE(b.map, nullptr);
    ASSERT_NE(b.effects, nullptr);
    view = std::make_unique<BattlePassView>(villagescene::kWidth, villagescene::kHeight, b);

    // The battle's camera at a man's height in the middle of the village,
    // looking a little down across the ground ahead.
    PerspectiveCamera& camera = b.view.mainCamera;
    const Vec3 eye = scene->camera.position;
    const float h = scene->heading;
    const Vec3 ahead(std::cos(h), std::sin(h), 0.0f), leftward(-std::sin(h), std::cos(h), 0.0f);
    camera.position = eye + Vec3(0.0f, 0.0f, 0.6f);
    camera.nearDistance = 0.5f;
    camera.farDistance = 6000.0f;
    camera.setFovY(45.0f);
    camera.lookAt(eye + ahead * 20.0f);
    camera.frustumValid = 0;
    b.view.current = &camera;
    env.setGameTime(1000);
    enginetest::TestClock::gameTime = 1000;
    const std::vector<uint32_t> dark = frame();
    ASSERT_LT(b.view.weather.ambientLight, 0.5f) << "half past eleven at night is dark";

    // A field burning 6 to 9 m ahead: fires spread across it, grown to full size.
    auto ground = [&](const Vec3& p) { return Vec3(p.x, p.y, b.map->heightAt(p.x, p.y)); };
    for (int i = 0; i < 7; ++i) {
        const float along = 6.0f + 1.0f * float(i % 4), across = -3.0f + 1.0f * float(i);
        ASSERT_NE(b.effects->startFireAt(ground(eye + ahead * along + leftward * across), true, 2.0f), nullptr);
    }
    for (uint32_t t = 1100; t <= 11000; t += 100) {
        env.setGameTime(t);
        clock.advance(100);
        b.effects->step(100);
    }
    std::vector<uint32_t> burning = frame();
    burning = frame();  // the lights the first frame collected are lit in the next

    size_t brighter = 0;
    uint64_t darkSum = 0, burningSum = 0;
    for (size_t i = 0; i < burning.size(); ++i) {
        darkSum += brightness(dark[i]);
        burningSum += brightness(burning[i]);
        brighter += brightness(burning[i]) > brightness(dark[i]) + 30 ? 1 : 0;
    }
    EXPECT_GT(brighter, 400u) << "the flames show against the night";
    EXPECT_GT(burningSum, darkSum) << "the fires brighten the frame";

    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battle";
    std::filesystem::create_directories(out);
    for (uint32_t& p : burning) p |= 0xFF000000u;
    std::vector<uint32_t> before = dark;
    for (uint32_t& p : before) p |= 0xFF000000u;
    EXPECT_TRUE(writeBmpFile((out / "village_night_fires.bmp").string(), villagescene::kWidth, villagescene::kHeight,
                             burning.data(), false));
    EXPECT_TRUE(writeBmpFile((out / "village_night_dark.bmp").string(), villagescene::kWidth, villagescene::kHeight,
                             before.data(), false));
    view.reset();
    scene.reset();
    clearAllIdRegistries();
}

}  // namespace
