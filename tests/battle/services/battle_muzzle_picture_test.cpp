// A machine gun firing a burst across the village in front of the player's
// camera: the last round's flash (a star and a flame along the barrel) at the
// muzzle, and the powder smoke of the burst drifting off it. The frame is
// compared with the empty one and written to the test output for a look.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "journal/journal_test_support.h"
#include "battle/battle.h"
#include "engine/effects/particles.h"
#include "engine/engine_test_clock.h"
#include "engine/images/image.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "support/gl_test_context.h"
#include "support/test_soldier.h"
#include "support/village_scene.h"
#include "units/id_registry.h"
#include "weapons/weapon/small_arms.h"

namespace {

using villagescene::VillageScene;

constexpr uint32_t kPictureMachineGunRow = 19;  // an automatic rifle of .30 calibre

class BattleMuzzlePicture : public journaltest::EnvironmentFixture {
protected:
    std::vector<uint32_t> frame(bool effects) {
        scene->draw(false);
        scene->camera.applyProjection(true);
        Battle& b = *scene->battle;
        if (effects) {
            for (PuffSprite* p : b.obscurants) p->draw(1.0f);
            for (PuffSprite* p : b.effectSprites) p->draw(1.0f);
        }
        glFinish();
        return gltest::readRgb(0, 0, villagescene::kWidth, villagescene::kHeight);
    }
    std::unique_ptr<VillageScene> scene;
};

TEST_F(BattleMuzzlePicture, AMachineGunsBurstShowsItsFlashAndSmokeInTheVillage) {
    REQUIRE_GL_CONTEXT();
    villagescene::InstalledSceneHost guard;
    enginetest::TestClock clock;
    gltest::beginSceneFrame(villagescene::kWidth, villagescene::kHeight);
    scene = VillageScene::make();
    if (!scene) GTEST_SKIP() << "the default data has no village scenario";
    Battle& b = *scene->battle;
    scene->draw(false);
    const float h = scene->heading;
    const Vec3 ahead(std::cos(h), std::sin(h), 0.0f), leftward(-std::sin(h), std::cos(h), 0.0f);

    // The gun stands on a wall 7 m ahead and 2 m to the right, its muzzle at
    // the camera's height (the smoke shows against the fields), firing to the
    // left across the view.
    std::unique_ptr<Soldier> gunner = makeTestSoldier(0, 0);
    Vec3 muzzle = scene->camera.position + ahead * 7.0f - leftward * 2.0f;
    muzzle.z = scene->camera.position.z;
    gunner->WorldObject::position = muzzle - Vec3(0.0f, 0.0f, 0.4f);
    auto gun = SmallArms::ofRow(kPictureMachineGunRow, 0, 5, nullptr);
    gun->owner = gunner.get();
    gun->loadAmmunition(gun->defaultAmmunitionType(), 20);

    // Eight rounds 120 ms apart; the frame is taken as the last one leaves.
    env.setGameTime(10000);
    clock.gameTime = 10000;
    const Vec3 line = leftward + Vec3(0.0f, 0.0f, 0.02f);
    for (int round = 0; round < 8; ++round) {
        if (round > 0) {
            clock.advance(120);
            env.setGameTime(clock.gameTime);
            for (PuffSprite* p : b.obscurants) p->advance(120);
        }
        gun->muzzleEffects(0, muzzle, line);
    }
    ASSERT_EQ(b.obscurants.size(), 8u) << "a puff of smoke a round";
    ASSERT_GE(b.effectSprites.size(), 2u) << "the last round's flash";

    const std::vector<uint32_t> empty = frame(false);
    const std::vector<uint32_t> shown = frame(true);
    int changed = 0;
    for (size_t i = 0; i < empty.size(); ++i) changed += empty[i] != shown[i];
    EXPECT_GT(changed, 300) << "the flash and smoke are drawn";

    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battle";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / "village_machine_gun_muzzle.bmp").string(), villagescene::kWidth,
                             villagescene::kHeight, shown.data(), false));
    gun.reset();
    clearAllIdRegistries();
}

}  // namespace
