// An explosion in the village in front of the player's camera: its fireball,
// the smoke and dust it raises and the debris it throws, with the markers
// over two men who fell beside it. The frame is compared with the empty one
// and written to the test output for a look.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "journal/journal_test_support.h"
#include "battle/battle.h"
#include "battle/combat/battle_blast_effects.h"
#include "battle/end/casualty_markers.h"
#include "engine/engine_test_clock.h"
#include "engine/images/image.h"
#include "map/battle_map.h"
#include "support/gl_test_context.h"
#include "support/village_scene.h"
#include "units/id_registry.h"
#include "weapons/blast/blast_pressure.h"

namespace {

using villagescene::SceneHost;
using villagescene::VillageScene;

using BlastPictureHost = villagescene::InstalledSceneHost;

class BattleBlastPicture : public journaltest::EnvironmentFixture {
protected:
    std::vector<uint32_t> frame(const std::vector<CasualtyMarker*>& markers, bool effects) {
        scene->draw(false);
        scene->camera.applyProjection(true);
        Battle& b = *scene->battle;
        if (effects) {
            for (const auto& e : b.view.explosionEffects) e->draw(1.0f);
            for (PuffSprite* p : b.obscurants) p->draw(1.0f);
            for (PuffSprite* p : b.effectSprites) p->draw(1.0f);
            for (CasualtyMarker* m : markers) m->draw(1.0f);
        }
        glFinish();
        return gltest::readRgb(0, 0, villagescene::kWidth, villagescene::kHeight);
    }
    std::unique_ptr<VillageScene> scene;
};

TEST_F(BattleBlastPicture, AnExplosionAndTheMarkersOverTheFallenAreDrawnInTheVillage) {
    REQUIRE_GL_CONTEXT();
    BlastPictureHost guard;
    enginetest::TestClock clock;
    gltest::beginSceneFrame(villagescene::kWidth, villagescene::kHeight);
    scene = VillageScene::make();
    if (!scene) GTEST_SKIP() << "the default data has no village scenario";
    Battle& b = *scene->battle;
    scene->draw(false);
    const float h = scene->heading;
    const Vec3 ahead(std::cos(h), std::sin(h), 0.0f), leftward(-std::sin(h), std::cos(h), 0.0f);
    Vec3 burst = scene->camera.position + ahead * 40.0f;
    burst.z = b.map->groundHeightAt(burst.x, burst.y);

    // A fifth of a second into a 5 kg charge going off on the ground.
    env.setGameTime(10000);
    clock.gameTime = 10000;
    const float kg = 5.0f;
    spawnBattleExplosionEffects(b, burst, ExplosionKind::Ground, blastDistanceForPressure(kg, 3.0f),
                                std::max(0.0f, craterRadius(kg)), kg);
    ASSERT_FALSE(b.effectSprites.empty()) << "a fireball";
    ASSERT_FALSE(b.view.explosionEffects.empty()) << "debris";
    clock.advance(200);
    for (PuffSprite* p : b.obscurants) p->advance(200);
    for (auto& e : b.view.explosionEffects) e->update(200);

    // Two markers, fully shown, where two men fell to its left.
    std::vector<std::unique_ptr<CasualtyMarker>> markers;
    std::vector<CasualtyMarker*> drawn;
    for (int i = 0; i < 2; ++i) {
        auto m = std::make_unique<CasualtyMarker>();
        Vec3 at = burst + leftward * (6.0f + 3.0f * float(i));
        at.z = b.map->groundHeightAt(at.x, at.y) + 1.2f;
        m->halfWidth = m->halfHeight = 0.6f;
        m->position = at;
        m->updateBounds();
        m->pictureName = "goaway casualty";
        m->fade = 1.0f;
        drawn.push_back(m.get());
        markers.push_back(std::move(m));
    }

    const std::vector<uint32_t> empty = frame(drawn, false);
    const std::vector<uint32_t> shown = frame(drawn, true);
    int changed = 0;
    for (size_t i = 0; i < empty.size(); ++i) changed += empty[i] != shown[i];
    EXPECT_GT(changed, 500) << "the explosion is drawn";

    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battle";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / "village_explosion.bmp").string(), villagescene::kWidth, villagescene::kHeight,
                             shown.data(), false));
    markers.clear();
    clearAllIdRegistries();
}

}  // namespace
