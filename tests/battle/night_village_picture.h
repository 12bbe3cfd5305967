// The village at half past eleven at night, drawn through the battle's own
// camera and scene passes: the set-up of the night pictures of what burns.
// The camera stands at a man's eye in the middle of the village; a test
// aims it, draws the dark frame, lights its fires, lets them burn by the
// engine's clock it drives, and compares the lit frame with the dark one.
// Both go to the test output for a look. The pictures are the size of the
// tests' shared window: a frame larger than the window it is drawn into reads
// back black past the window's edge.
#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "../journal/journal_test_support.h"
#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "engine/engine_test_clock.h"
#include "engine/images/image.h"
#include "map/battle_map.h"
#include "support/gl_test_context.h"
#include "support/village_scene.h"
#include "units/id_registry.h"
#include "vehicles/vehicle.h"

namespace nightpicture {

inline uint32_t brightness(uint32_t p) { return (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF); }

// How a lit frame compares with the dark one.
struct Brightening {
    size_t brighterPixels = 0;  // by more than 30 of 765
    uint64_t darkSum = 0, litSum = 0;
};

inline Brightening brighteningOf(const std::vector<uint32_t>& dark, const std::vector<uint32_t>& lit) {
    Brightening out;
    for (size_t i = 0; i < lit.size() && i < dark.size(); ++i) {
        out.darkSum += brightness(dark[i]);
        out.litSum += brightness(lit[i]);
        out.brighterPixels += brightness(lit[i]) > brightness(dark[i]) + 30 ? 1 : 0;
    }
    return out;
}

class NightVillageFixture : public journaltest::EnvironmentFixture {
protected:
    static constexpr uint32_t kStartMs = 1000;

    void TearDown() override {
        view.reset();
        scene.reset();
        clearAllIdRegistries();
        host.reset();
        journaltest::EnvironmentFixture::TearDown();
    }
    // The village at night with the battle's camera at a man's eye in its
    // middle, the clocks at the start; false (the test skips) without the data.
    bool setUpNight(uint32_t minuteOfDay = 23 * 60 + 30) {
        const gltest::GlWindow& window = gltest::glTestContext();
        width = window.width;
        height = window.height;
        host = std::make_unique<villagescene::InstalledSceneHost>();
        host->host.width = width;
        host->host.height = height;
        gltest::beginSceneFrame(width, height);
        scene = villagescene::VillageScene::make(minuteOfDay);
        if (!scene) return false;
        Battle& b = *scene->battle;
        view = std::make_unique<villagescene::BattlePassView>(width, height, b);
        eye = scene->camera.position;
        heading = scene->heading;
        ahead = Vec3(std::cos(heading), std::sin(heading), 0.0f);
        leftward = Vec3(-std::sin(heading), std::cos(heading), 0.0f);
        PerspectiveCamera& camera = b.view.mainCamera;
        camera.position = eye + Vec3(0.0f, 0.0f, 0.6f);
        camera.nearDistance = 0.5f;
        camera.farDistance = 6000.0f;
        camera.setFovY(45.0f);
        b.view.current = &camera;
        env.setGameTime(kStartMs);
        enginetest::TestClock::gameTime = kStartMs;
        return true;
    }
    Battle& battle() { return *scene->battle; }
    // The point on the ground at p's x and y.
    Vec3 ground(const Vec3& p) const { return Vec3(p.x, p.y, scene->battle->map->heightAt(p.x, p.y)); }
    void aimAt(const Vec3& at) {
        PerspectiveCamera& camera = battle().view.mainCamera;
        camera.lookAt(at);
        camera.frustumValid = 0;
    }
    // As the game's frame: the view follows the sky's light, then the passes
    // draw. The lights a frame collects light the next, so two are drawn.
    std::vector<uint32_t> frame() {
        scene->battle->prepareView();
        villagescene::drawBattleCameraFrame(*scene->battle, *view);
        scene->battle->prepareView();
        return villagescene::drawBattleCameraFrame(*scene->battle, *view);
    }
    // The battle's effects and burning vehicles burn on in 100 ms steps up to the time.
    void burnUntil(uint32_t endMs) {
        for (uint32_t t = env.gameTime() + 100; t <= endMs; t += 100) {
            env.setGameTime(t);
            clock.advance(100);
            battle().effects->stepPuffs(100);
            battle().effects->step(100);
            // A burning vehicle's smoke, as its step in the battle frame makes it.
            for (Vehicle* v : battle().primaryVehicles)
                if (v) v->smokeFromFires(t);
        }
    }
    void writePicture(const std::vector<uint32_t>& pixels, const char* name) {
        const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battle";
        std::filesystem::create_directories(out);
        std::vector<uint32_t> opaque = pixels;
        for (uint32_t& p : opaque) p |= 0xFF000000u;
        EXPECT_TRUE(writeBmpFile((out / name).string(), width, height, opaque.data(), false));
    }

    // The flames grow and flicker by the engine's clock, which the test drives.
    enginetest::TestClock clock;
    std::unique_ptr<villagescene::InstalledSceneHost> host;
    std::unique_ptr<villagescene::VillageScene> scene;
    std::unique_ptr<villagescene::BattlePassView> view;
    Vec3 eye, ahead, leftward;
    float heading = 0.0f;
    int width = 0, height = 0;
};

}  // namespace nightpicture
