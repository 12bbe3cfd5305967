// A flame jet in live play: the jet crossing the village in front of the
// player's camera is drawn as its flame, a fan of burning particles behind its
// head, never as a tracer beam. The frame is compared with the empty one and
// written to the test output for a look.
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
#include "weapons/effects/flame_emitter.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"

namespace {

using villagescene::VillageScene;

class BattleFlamePicture : public journaltest::EnvironmentFixture {
protected:
    std::vector<uint32_t> frame(Projectile* jet) {
        scene->draw(false);
        scene->camera.applyProjection(true);
        if (jet) jet->draw(1.0f);
        glFinish();
        return gltest::readRgb(0, 0, villagescene::kWidth, villagescene::kHeight);
    }
    std::unique_ptr<VillageScene> scene;
};

// The first flame round of the data drawn without a model.
uint32_t firstFlameType() {
    for (uint32_t type = 1; type < kAmmunitionRows; ++type) {
        const AmmunitionRow* row = launchableAmmunitionRow(type);
        if (row && row->roundModel == 0 && projectileKindOf(*row).penetratorType == kPenetratorFlame) return type;
    }
    return 0;
}

TEST_F(BattleFlamePicture, AFlameJetCrossingTheViewIsDrawnAsItsFlame) {
    REQUIRE_GL_CONTEXT();
    villagescene::InstalledSceneHost guard;
    gltest::beginSceneFrame(villagescene::kWidth, villagescene::kHeight);
    scene = VillageScene::make();
    if (!scene) GTEST_SKIP() << "the default data has no village scenario";
    const uint32_t fuel = firstFlameType();
    ASSERT_NE(fuel, 0u) << "no flame round in the data";
    scene->draw(false);
    const Vec3 eye = scene->camera.position;
    const float h = scene->heading;
    const Vec3 ahead(std::cos(h), std::sin(h), 0.0f), leftward(-std::sin(h), std::cos(h), 0.0f);

    // A jet fired from the left across the view 15 m ahead, flown for a
    // third of a second in 20 ms frames.
    const Vec3 muzzle = eye + ahead * 15.0f + leftward * 8.0f + Vec3(0.0f, 0.0f, -0.5f);
    Projectile jet;
    jet.launch(fuel, muzzle, -leftward * 30.0f, nullptr, 1, nullptr, 13, 0.0f, 0.0f);
    ASSERT_NE(jet.flameEmitter, nullptr);
    for (int i = 0; i < 17; ++i) jet.beginMove(20);
    ASSERT_FALSE(jet.flameEmitter->particles().empty());

    const std::vector<uint32_t> empty = frame(nullptr);
    const std::vector<uint32_t> flame = frame(&jet);
    int changed = 0;
    for (size_t i = 0; i < empty.size(); ++i) changed += empty[i] != flame[i];
    EXPECT_GT(changed, 300) << "the flame is drawn";
    EXPECT_EQ(jet.tracerBeam, nullptr) << "a flame jet shows no tracer";

    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battle";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / "village_flame_jet.bmp").string(), villagescene::kWidth, villagescene::kHeight,
                             flame.data(), false));
    clearAllIdRegistries();
}

}  // namespace
