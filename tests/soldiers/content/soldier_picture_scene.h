// A scene the soldier pictures are drawn in: the default data's figures and
// clips, soldiers whose weapons are tokens naming the model they are drawn
// with, and the periodic timers read from the test clock. Skipped without a
// display or without the default data.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/time/periodic_timer.h"
#include "engine/animation/animation_clip.h"
#include "engine/engine_test_clock.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "support/gl_test_context.h"
#include "support/model_scene.h"
#include "units/id_registry.h"

namespace soldierpicture {

// Weapons of the rows listed are tokens carrying their model's name; any other
// row gets the fallback model (none when it is empty).
class PictureSoldierWorld : public SoldierWorld {
public:
    AnimationSet* resolveAnimationSet(uint32_t row) override { return ::resolveAnimationSet(cache, row); }
    Weapon* createWeapon(uint32_t row, const Soldier&, uint32_t) override {
        auto it = models.find(row);
        const std::string model = it != models.end() ? it->second : fallbackModel;
        if (model.empty()) return nullptr;
        names.push_back(std::make_unique<std::string>(model));
        return reinterpret_cast<Weapon*>(names.back().get());
    }
    std::string weaponModelName(const Weapon* w) const override { return *reinterpret_cast<const std::string*>(w); }
    float cameraDistance(const Vec3&) const override { return viewDistance; }

    std::map<uint32_t, std::string> models;
    std::string fallbackModel;
    float viewDistance = 12.0f;
    AnimationSetCache cache;
    std::vector<std::unique_ptr<std::string>> names;
};

class SoldierPictureScene : public ModelSceneTest {
protected:
    // The scene seen from the eye toward the target with the field of view,
    // the game clock at 1000 ms.
    void openSoldierScene(const Vec3& eye, const Vec3& target, float fieldOfView) {
        REQUIRE_GL_CONTEXT();
        if (!std::filesystem::exists(BROV_BINARY_DIR "/Data/harrowmere v110.brz")) GTEST_SKIP() << "no default data";
        installAnimationClipHooks();
        clearAllIdRegistries();
        installSoldierFigureTables(&defaultSoldierFigureTables());
        installSoldierWorld(&world);
        periodicTimerClock = [] { return enginetest::TestClock::gameTime; };
        clock.gameTime = 1000;
        openScene(eye, target, fieldOfView);
    }
    void TearDown() override {
        soldiers.clear();
        periodicTimerClock = nullptr;
        installSoldierWorld(nullptr);
        installSoldierFigureTables(nullptr);
        clearAllIdRegistries();
        ModelSceneTest::TearDown();
    }

    enginetest::TestClock clock;
    PictureSoldierWorld world;
    std::vector<std::unique_ptr<Soldier>> soldiers;
};

}  // namespace soldierpicture
