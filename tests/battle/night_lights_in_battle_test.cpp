// The night lights a battle sets from what burns in it: a rocket flame's light
// offered through the battle's effects, and a burning round the last colour
// pass drew, each taking a fixed-function light after the sun and the fill
// light while it is dark and the camera sees the light's reach.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "battle_test_support.h"
#include "battle/battle_effects.h"
#include "battle/view/battle_view_contacts.h"
#include "battle/phase_table.h"
#include "engine/render/graphics_caps.h"
#include "engine/render/light_state.h"
#include "engine/world/view_state.h"
#include "support/gl_recorder.h"
#include "weapons/effects/flame_emitter.h"
#include "weapons/projectile.h"

using namespace battletest;

namespace {

constexpr uint32_t kFlameJetAmmunition = 60;
constexpr uint32_t kRifleBallAmmunition = 3;
constexpr float kNight = 0.1f;  // an ambient factor under 0.2: full night for the lights

class NightLightsInBattle : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        recorder.emplace();
        savedCaps = graphicsCaps;
        savedLights = viewState.lights;
        savedCamera = viewState.camera;
        graphicsCaps.maxLights = 8;
        lights.emplace();
        lights->count = 2;  // the sun and the fill light
        viewState.lights = &*lights;
        Battle& b = make(1);
        // The camera at the origin sees everything ahead of it (x > 0) within 1 km.
        Camera& camera = b.view.mainCamera;
        camera.position = Vec3(0, 0, 0);
        camera.boundingSphere = Sphere(Vec3(0, 0, 0), 1000.0f);
        camera.planeCount = 1;
        camera.planes[0] = Plane(Vec3(1, 0, 0), 0.0f);
        b.view.current = &camera;
        viewState.camera = &camera;
        b.view.weather.ambientLight = kNight;
    }
    void TearDown() override {
        if (battle) battle->projectiles.clear();
        fireLitProjectiles().clear();
        viewState.lights = savedLights;
        viewState.camera = savedCamera;
        graphicsCaps = savedCaps;
        lights.reset();
        BattleFixture::TearDown();
        recorder.reset();
    }
    // A round of the type in flight at the point; its own flame particles are
    // left out, the pass only decides how it is drawn.
    static std::unique_ptr<Projectile> round(uint32_t type, const Vec3& at) {
        auto p = std::make_unique<Projectile>();
        p->launch(type, at, Vec3(0, 30, 0), nullptr, 0, nullptr, 0, 0, 0);
        p->flameEmitter.reset();
        p->position = at;
        p->bounds = Sphere(at, 1.0f);
        return p;
    }
    int32_t collect() {
        collectPointLights(*battle);
        return lights->count;
    }

    std::optional<gltest::GlRecorder> recorder;
    std::optional<LightState> lights;
    GraphicsCaps savedCaps;
    LightState* savedLights = nullptr;
    Camera* savedCamera = nullptr;
};

TEST_F(NightLightsInBattle, ARocketFlameOfferedThroughTheEffectsLightsTheNextCollection) {
    EffectHost& host = *battle->effects;
    host.addLight(Vec3(20, 0, 2), 1.0f);
    ASSERT_EQ(collect(), 3);
    EXPECT_EQ(lights->positions[2][0], 20.0f);
    EXPECT_EQ(lights->positions[2][2], 2.0f);
    EXPECT_EQ(lights->positions[2][3], 1.0f);  // a point light
    EXPECT_FLOAT_EQ(lights->colours[2][0], 0.17f);
    EXPECT_FLOAT_EQ(lights->linearAttenuation[2], 0.02f);
    EXPECT_FLOAT_EQ(lights->quadraticAttenuation[2], 0.0008f);
    // Taken once: the next frame's collection has no flame unless it is offered again.
    EXPECT_EQ(collect(), 2);
}

TEST_F(NightLightsInBattle, OfferedLightsGoOnlyWhereTheCameraSeesTheirReachAndOnlyAtNight) {
    struct Case {
        const char* what;
        Vec3 at;
        float ambient;
        int32_t lightsAfter;
    } cases[] = {
        {"ahead at night", Vec3(50, 10, 1), kNight, 3},
        // 200 m of reach per unit of intensity: 300 m behind the camera is out of view.
        {"behind the camera", Vec3(-300, 0, 1), kNight, 2},
        {"within its reach behind the camera", Vec3(-150, 0, 1), kNight, 3},
        {"in daylight", Vec3(50, 10, 1), 1.0f, 2},
    };
    for (const Case& c : cases) {
        battle->view.weather.ambientLight = c.ambient;
        battle->effects->addLight(c.at, 1.0f);
        EXPECT_EQ(collect(), c.lightsAfter) << c.what;
        // A light offered by day is dropped, not kept for the night.
        battle->view.weather.ambientLight = kNight;
        EXPECT_EQ(collect(), 2) << c.what;
    }
}

TEST_F(NightLightsInBattle, ABurningRoundTheLastPassDrewLightsTheNextFrameAtFiveTimesTheNight) {
    ASSERT_EQ(battle->phaseRow().replayKind, 0u);
    const auto jet = round(kFlameJetAmmunition, Vec3(30, 5, 1));
    const auto unseenJet = round(kFlameJetAmmunition, Vec3(-900, 0, 1));
    const auto ball = round(kRifleBallAmmunition, Vec3(-40, 0, 1));  // behind: not drawn
    ASSERT_TRUE(jet->flameJet);
    ASSERT_FALSE(ball->flameJet);
    battle->projectiles = {ball.get(), jet.get(), unseenJet.get()};
    battle->drawProjectiles();
    ASSERT_EQ(fireLitProjectiles().size(), 1u);
    EXPECT_EQ(fireLitProjectiles()[0].x, 30.0f);

    ASSERT_EQ(collect(), 3);
    EXPECT_EQ(lights->positions[2][0], 30.0f);
    EXPECT_EQ(lights->positions[2][1], 5.0f);
    // Intensity 5 at full night: c = min(1, 0.17 x 5).
    EXPECT_FLOAT_EQ(lights->colours[2][0], 0.85f);
    EXPECT_FLOAT_EQ(lights->colours[2][1], 0.85f * 220.0f / 255.0f);

    // At dusk the round's light is the night's share of it.
    battle->view.weather.ambientLight = 0.6f;  // night 0.5
    EXPECT_EQ(collect(), 3);
    EXPECT_FLOAT_EQ(lights->colours[2][0], 0.17f * 2.5f);

    // A round that landed leaves no light once a pass drew without it.
    battle->projectiles.clear();
    battle->drawProjectiles();
    EXPECT_TRUE(fireLitProjectiles().empty());
    EXPECT_EQ(collect(), 2);
}

}  // namespace
