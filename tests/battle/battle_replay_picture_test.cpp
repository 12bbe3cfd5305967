// What a replay shows of the fire on the village: a machine gun's burst of
// tracers and a rocket with its exhaust trail, drawn from their replay images,
// a grenade's burst of earth and the crater a shell left. The frame is
// compared with the empty one and written to the test output for a look.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "../journal/journal_test_support.h"
#include "battle/battle.h"
#include "engine/images/image.h"
#include "map/battle_map.h"
#include "support/gl_test_context.h"
#include "support/village_scene.h"
#include "units/id_registry.h"
#include "weapons/ammunition_table.h"
#include "weapons/replay/projectile_image.h"
#include "weapons/tables/weapon_table.h"

namespace {

using villagescene::VillageScene;

class BattleReplayPicture : public journaltest::EnvironmentFixture {
protected:
    // The scene, then what the replay adds over it: the images and (as the
    // battle's effects pass draws them) the bursts and puffs.
    std::vector<uint32_t> frame(const std::vector<std::unique_ptr<ProjectileImage>>& images, bool effects = true) {
        scene->draw(false);
        scene->camera.applyProjection(true);
        for (const auto& image : images) image->draw(1.0f);
        if (effects)
            for (const auto& effect : scene->battle->view.explosionEffects) effect->draw(1.0f);
        glFinish();
        return gltest::readRgb(0, 0, villagescene::kWidth, villagescene::kHeight);
    }
    std::unique_ptr<VillageScene> scene;
};

// A machine gun's round drawn as its tracer: a rifle-calibre ball.
uint32_t firstBulletType() {
    for (uint32_t type = 1; type < 400; ++type) {
        const AmmunitionRow* row = launchableAmmunitionRow(type);
        if (row && row->warhead == 0 && row->roundModel == 0 && row->calibreMm > 7.0f && row->calibreMm < 8.0f)
            return type;
    }
    return 0;
}

// A round whose warhead leaves a trail (a rocket).
uint32_t firstTrailingType() {
    for (uint32_t type = 1; type < 550; ++type) {
        const AmmunitionRow* row = launchableAmmunitionRow(type);
        if (row && row->warhead != 0 && warheadRow(row->warhead).hasTrail != 0) return type;
    }
    return 0;
}

size_t pixelsChanged(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

TEST_F(BattleReplayPicture, TracersARocketTrailABurstAndACraterOnTheVillage) {
    REQUIRE_GL_CONTEXT();
    villagescene::InstalledSceneHost guard;
    gltest::beginSceneFrame(villagescene::kWidth, villagescene::kHeight);
    scene = VillageScene::make();
    if (!scene) GTEST_SKIP() << "the default data has no village scenario";
    const uint32_t bullet = firstBulletType(), rocket = firstTrailingType();
    ASSERT_NE(bullet, 0u) << "no machine-gun round in the data";
    ASSERT_NE(rocket, 0u) << "no trailing round in the data";
    Battle& b = *scene->battle;
    ASSERT_NE(b.map, nullptr);
    scene->draw(false);
    const Vec3 eye = scene->camera.position;
    const float h = scene->heading;
    const Vec3 ahead(std::cos(h), std::sin(h), 0.0f), leftward(-std::sin(h), std::cos(h), 0.0f);
    auto ground = [&](const Vec3& p) { return Vec3(p.x, p.y, b.map->heightAt(p.x, p.y)); };
    const std::vector<uint32_t> empty = frame({});

    // The shell's crater, 16 m ahead and a little right.
    const Vec3 craterAt = ground(eye + ahead * 16.0f - leftward * 3.0f);
    b.map->makeCrater(craterAt, 6.0f);
    const std::vector<uint32_t> cratered = frame({});
    EXPECT_GT(pixelsChanged(empty, cratered), 200u) << "the crater shows on the ground";

    // The grenade's burst, 14 m ahead and left: the earth it threw 150 ms on.
    b.spawnDebrisBurst(0, ground(eye + ahead * 14.0f + leftward * 4.0f), 2.0f);
    for (int i = 0; i < 6; ++i) b.view.explosionEffects.back()->update(25);

    // The burst of tracers: six rounds from the left across the view, 30 m
    // ahead, as the launch records and one flight record of each placed them.
    const uint32_t t0 = 5000;
    std::vector<std::unique_ptr<ProjectileImage>> images;
    const Vec3 muzzle = eye + ahead * 30.0f + leftward * 35.0f + Vec3(0.0f, 0.0f, 0.5f);
    for (int i = 0; i < 6; ++i) {
        ProjectileLaunchRecord launch;
        launch.time = t0;
        launch.projectileId = uint16_t(100 + i);
        launch.ammunitionType = bullet;
        launch.position = muzzle;
        launch.velocity = -leftward * 800.0f;
        images.push_back(std::make_unique<ProjectileImage>(launch));
        images.back()->update(t0 + 20, launch.velocity,
                              muzzle - leftward * (20.0f + 14.0f * float(i)) + Vec3(0.0f, 0.0f, 0.12f * float(i)),
                              nullptr);
    }

    // A rocket climbing away to the right, 22 m ahead: its image carried on
    // frame by frame leaves its trail.
    const size_t effectsBefore = b.view.explosionEffects.size();
    ProjectileLaunchRecord launch;
    launch.time = t0;
    launch.projectileId = 200;
    launch.ammunitionType = rocket;
    launch.position = ground(eye + ahead * 22.0f + leftward * 10.0f) + Vec3(0.0f, 0.0f, 1.0f);
    launch.velocity = (-leftward * 60.0f + Vec3(0.0f, 0.0f, 8.0f));
    images.push_back(std::make_unique<ProjectileImage>(launch));
    ProjectileImage& flying = *images.back();
    ASSERT_TRUE(flying.trailing);
    for (uint32_t t = t0 + 20; t <= t0 + 400; t += 20) {
        flying.advance(t);
        for (size_t e = effectsBefore; e < b.view.explosionEffects.size(); ++e) b.view.explosionEffects[e]->update(20);
    }
    const size_t puffs = b.view.explosionEffects.size() - effectsBefore;
    EXPECT_GE(puffs, 30u) << "a puff every 0.75 m of the rocket's 24 m";

    const std::vector<uint32_t> fire = frame(images);
    EXPECT_GT(pixelsChanged(cratered, fire), 300u) << "tracers, trail and burst are drawn";
    const std::vector<uint32_t> withoutEffects = frame(images, false);
    EXPECT_GT(pixelsChanged(withoutEffects, fire), 200u) << "the burst's earth and the trail's puffs are drawn";

    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battle";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / "village_replay_fire.bmp").string(), villagescene::kWidth, villagescene::kHeight,
                             fire.data(), false));
    images.clear();
    clearAllIdRegistries();
}

}  // namespace
