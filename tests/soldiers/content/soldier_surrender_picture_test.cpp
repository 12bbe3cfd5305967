// A rifleman at the ready beside one who has given up: his rifle slung on
// his back, kneeling with his hands raised. Drawn into the test output folder.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/time/periodic_timer.h"
#include "engine/animation/animation_clip.h"
#include "engine/engine_test_clock.h"
#include "engine/models/model_instance.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "support/gl_test_context.h"
#include "support/model_scene.h"
#include "units/id_registry.h"

namespace {

uint32_t surrenderPictureNow = 0;
uint32_t surrenderPictureClock() { return surrenderPictureNow; }

// Every weapon issued is a rifle token drawn with the rifle's model.
class SurrenderPictureWorld : public SoldierWorld {
public:
    AnimationSet* resolveAnimationSet(uint32_t row) override { return ::resolveAnimationSet(cache, row); }
    Weapon* createWeapon(uint32_t, const Soldier&, uint32_t) override {
        rifles.push_back(std::make_unique<std::string>("m1garand"));
        return reinterpret_cast<Weapon*>(rifles.back().get());
    }
    std::string weaponModelName(const Weapon* w) const override { return *reinterpret_cast<const std::string*>(w); }
    float cameraDistance(const Vec3&) const override { return 6.0f; }
    AnimationSetCache cache;
    std::vector<std::unique_ptr<std::string>> rifles;
};

class SurrenderPicture : public ModelSceneTest {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        if (!std::filesystem::exists(BROV_BINARY_DIR "/Data/harrowmere v110.brz")) GTEST_SKIP() << "no default data";
        installAnimationClipHooks();
        clearAllIdRegistries();
        installSoldierFigureTables(&defaultSoldierFigureTables());
        installSoldierWorld(&world);
        periodicTimerClock = surrenderPictureClock;
        surrenderPictureNow = 1000;
        clock.gameTime = 1000;
        openScene(Vec3(0, -5.0f, 2.2f), Vec3(0, 0, 0.9f), 50.0f);
    }
    void TearDown() override {
        soldiers.clear();
        periodicTimerClock = nullptr;
        installSoldierWorld(nullptr);
        installSoldierFigureTables(nullptr);
        clearAllIdRegistries();
        ModelSceneTest::TearDown();
    }
    Soldier& rifleman(float x) {
        SoldierUnitData unit;
        unit.branch = 1;
        soldiers.push_back(Soldier::create(kFirstOurSoldierType + 2, 3, uint32_t(soldiers.size()), unit, nullptr));
        Soldier& s = *soldiers.back();
        s.WorldObject::position = Vec3(x, 0.0f, 0.0f);
        s.setHeading(4.712389f);  // facing the camera
        return s;
    }

    enginetest::TestClock clock;
    SurrenderPictureWorld world;
    std::vector<std::unique_ptr<Soldier>> soldiers;
};

}  // namespace

TEST_F(SurrenderPicture, ARiflemanAtTheReadyBesideOneKneelingWithHisHandsUp) {
    Soldier& ready = rifleman(-0.8f);
    ready.requestAction(0, 0, 0);
    ready.playAnimationRequest(true);

    Soldier& prisoner = rifleman(0.8f);
    ASSERT_NE(prisoner.primaryWeapon, nullptr);
    // What giving up does to his hands and his pose.
    prisoner.stowWeapons(true);
    prisoner.refreshAnimationSet();
    prisoner.posture = 1;
    prisoner.requestAction(19, 1, 0);
    prisoner.playAnimationRequest(true);
    EXPECT_EQ(prisoner.primaryWeapon, nullptr);
    EXPECT_NE(prisoner.secondaryWeapon, nullptr) << "the rifle is slung";

    clock.advance(1500);
    surrenderPictureNow += 1500;
    for (auto& s : soldiers) {
        s->mesh.refreshPose();
        s->draw(1.0f);
    }
    flushBatchedNodes();
    writePicture("soldiers", "soldier_surrender");

    // Both are drawn; the kneeling man's head is lower than the standing man's.
    EXPECT_NE(colourAt(Vec3(-0.8f, -0.1f, 1.2f)), 0u);
    EXPECT_NE(colourAt(Vec3(0.8f, -0.1f, 0.7f)), 0u);
}
