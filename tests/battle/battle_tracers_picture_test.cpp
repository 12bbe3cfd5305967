// Rounds in flight in live play: a burst of tracers crossing the village in
// front of the player's camera is drawn as the rounds' beams, each no longer
// than its trail. The frame is compared with the empty one and written to the
// test output for a look.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "../journal/journal_test_support.h"
#include "battle/battle.h"
#include "engine/images/image.h"
#include "support/gl_test_context.h"
#include "support/village_scene.h"
#include "units/id_registry.h"
#include "weapons/ammunition_table.h"
#include "weapons/projectile.h"

namespace {

using villagescene::SceneHost;
using villagescene::VillageScene;

using TracerPictureHost = villagescene::InstalledSceneHost;

class BattleTracersPicture : public journaltest::EnvironmentFixture {
protected:
    std::vector<uint32_t> frame(const std::vector<std::unique_ptr<Projectile>>& rounds) {
        scene->draw(false);
        scene->camera.applyProjection(true);
        for (const auto& p : rounds) p->draw(1.0f);
        glFinish();
        return gltest::readRgb(0, 0, villagescene::kWidth, villagescene::kHeight);
    }
    std::unique_ptr<VillageScene> scene;
};

// The first small-arms row of the data: a bullet drawn as its tracer.
uint32_t firstBulletType() {
    for (uint32_t type = 1; type < 400; ++type) {
        const AmmunitionRow* row = launchableAmmunitionRow(type);
        if (row && row->warhead == 0 && row->roundModel == 0 && row->calibreMm > 5.0f && row->calibreMm < 9.0f)
            return type;
    }
    return 0;
}

TEST_F(BattleTracersPicture, ABurstOfTracersCrossingTheViewIsDrawnAsShortBeams) {
    REQUIRE_GL_CONTEXT();
    TracerPictureHost guard;
    gltest::beginSceneFrame(villagescene::kWidth, villagescene::kHeight);
    scene = VillageScene::make();
    if (!scene) GTEST_SKIP() << "the default data has no village scenario";
    const uint32_t bullet = firstBulletType();
    ASSERT_NE(bullet, 0u) << "no rifle round in the data";
    Battle& b = *scene->battle;
    scene->draw(false);
    const Vec3 eye = scene->camera.position;
    const float h = scene->heading;
    const Vec3 ahead(std::cos(h), std::sin(h), 0.0f), leftward(-std::sin(h), std::cos(h), 0.0f);

    // Five rounds fired from the left across the view, 30 m ahead, each 30 m
    // on from the last and a little higher, as a climbing burst flies.
    std::vector<std::unique_ptr<Projectile>> rounds;
    const Vec3 muzzle = eye + ahead * 30.0f + leftward * 40.0f + Vec3(0.0f, 0.0f, -0.3f);
    const Vec3 velocity = -leftward * 800.0f;
    for (int i = 0; i < 5; ++i) {
        auto p = std::make_unique<Projectile>();
        p->launch(bullet, muzzle, velocity, nullptr, 1, nullptr, 13, 0.0f, 0.0f);
        p->previousPosition = p->position;
        p->position = muzzle - leftward * (25.0f + 30.0f * float(i)) + Vec3(0.0f, 0.0f, 0.15f * float(i));
        p->updateBounds();
        rounds.push_back(std::move(p));
    }
    const std::vector<uint32_t> empty = frame({});
    const std::vector<uint32_t> burst = frame(rounds);
    int changed = 0;
    for (size_t i = 0; i < empty.size(); ++i) changed += empty[i] != burst[i];
    EXPECT_GT(changed, 100) << "the tracers are drawn";
    // Each beam is some 23 m long at 30 m: far less than the width of the view.
    EXPECT_LT(changed, villagescene::kWidth * villagescene::kHeight / 10) << "the beams are short trails, not lines to the muzzle";
    for (const auto& p : rounds) ASSERT_NE(p->tracerBeam, nullptr);

    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battle";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / "village_tracers.bmp").string(), villagescene::kWidth, villagescene::kHeight,
                             burst.data(), false));
    (void)b;
    clearAllIdRegistries();
}

}  // namespace
