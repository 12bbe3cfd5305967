// The smoke of a computed minute in the village, seen from the player's camera
// as the computation left it and as its replay ends: the two pictures of the
// smoke are the same to the pixel. The replay's frame, over the village, is
// written to the test output for a look.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "battle/combat/battle_blast_effects.h"
#include "battle/turns/turn_playback.h"
#include "engine/effects/particles.h"
#include "engine/images/image.h"
#include "../battle_test_support.h"
#include "map/battle_map.h"
#include "support/gl_test_context.h"
#include "support/village_scene.h"

namespace {

// The scene's frame, then only its smoke over a plain background (what the
// comparison needs: the soldiers the replay brings back may stand in another
// pose of the same place).
struct ReplaySmokeFrames {
    villagescene::VillageScene* scene = nullptr;
    std::vector<uint32_t> withScene, smokeOnly;

    void take() {
        Battle& b = *scene->battle;
        scene->draw(false);
        scene->camera.applyProjection(true);
        for (PuffSprite* p : b.obscurants) p->draw(1.0f);
        glFinish();
        withScene = gltest::readRgb(0, 0, villagescene::kWidth, villagescene::kHeight);
        glClearColor(0.5f, 0.6f, 0.7f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (PuffSprite* p : b.obscurants) p->draw(1.0f);
        glFinish();
        smokeOnly = gltest::readRgb(0, 0, villagescene::kWidth, villagescene::kHeight);
    }
    static void atComputedEnd(void* context) { static_cast<ReplaySmokeFrames*>(context)->take(); }
};

class ReplaySmokePicture : public journaltest::EnvironmentFixture {
protected:
    battletest::BattleEngineClock battleClock;
    void TearDown() override {
        TurnPlayback::observeComputedTurns(nullptr, nullptr);
        scene.reset();
        EnvironmentFixture::TearDown();
    }
    std::unique_ptr<villagescene::VillageScene> scene;
};

TEST_F(ReplaySmokePicture, TheReplayedSmokeLooksAsTheComputedSmoke) {
    REQUIRE_GL_CONTEXT();
    villagescene::InstalledSceneHost guard;
    gltest::beginSceneFrame(villagescene::kWidth, villagescene::kHeight);
    scene = villagescene::VillageScene::make();
    if (!scene) GTEST_SKIP() << "the default data has no village scenario";
    Battle& b = *scene->battle;
    scene->draw(false);
    env.setGameTime(60000);
    b.effects->setMissionWind(2, 1);
    const float h = scene->heading;
    const Vec3 ahead(std::cos(h), std::sin(h), 0.0f), leftward(-std::sin(h), std::cos(h), 0.0f);
    auto ground = [&](Vec3 p) {
        p.z = b.map->groundHeightAt(p.x, p.y);
        return p;
    };
    // Two burning spots, one with black and one with grey smoke, and a blast
    // whose dust is still about when the minute begins.
    const Vec3 eye = scene->camera.position;
    makeFire(*effectHost, 1000, 1, ground(eye + ahead * 45.0f - leftward * 8.0f), true, nullptr, false, 2.0f, 3.0f);
    makeFire(*effectHost, 1000, 2, ground(eye + ahead * 35.0f + leftward * 10.0f), true, nullptr, false, 1.5f, 2.0f);
    spawnBattleExplosionEffects(b, ground(eye + ahead * 30.0f), ExplosionKind::Ground, 8.0f, 1.5f, 3.0f);
    EventJournal::clearCurrent();  // as the orders phase does

    ReplaySmokeFrames computed;
    computed.scene = scene.get();
    TurnPlayback::observeComputedTurns(&ReplaySmokeFrames::atComputedEnd, &computed);
    b.phase = 11;
    b.enterPhase(false);  // computes the minute, then enters the replay row at its start
    TurnPlayback::observeComputedTurns(nullptr, nullptr);
    ASSERT_FALSE(computed.smokeOnly.empty()) << "a minute was computed";
    b.replayTo(b.turnEnd);
    ReplaySmokeFrames replayed;
    replayed.scene = scene.get();
    replayed.take();

    ReplaySmokeFrames none;
    none.scene = scene.get();
    std::vector<PuffSprite*> puffs;
    puffs.swap(b.obscurants);
    none.take();
    puffs.swap(b.obscurants);
    int smokePixels = 0, differing = 0;
    for (size_t i = 0; i < replayed.smokeOnly.size(); ++i) {
        smokePixels += replayed.smokeOnly[i] != none.smokeOnly[i];
        differing += replayed.smokeOnly[i] != computed.smokeOnly[i];
    }
    EXPECT_GT(smokePixels, 2000) << "the smoke is in sight";
    EXPECT_EQ(differing, 0) << "pixels where the replayed smoke is not the computed one";

    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battle";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / "village_replayed_smoke.bmp").string(), villagescene::kWidth,
                             villagescene::kHeight, replayed.withScene.data(), false));
    EXPECT_TRUE(writeBmpFile((out / "village_computed_smoke.bmp").string(), villagescene::kWidth,
                             villagescene::kHeight, computed.withScene.data(), false));
}

}  // namespace
