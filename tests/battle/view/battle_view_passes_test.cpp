// The battle's scene passes: which pass draws which of the forces in which
// shadow stage, other pass numbers drawing nothing; and the flavor objects'
// view caches. OpenGL goes to a table that only counts, so no display is needed.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_test_support.h"
#include "battle/battle_effects.h"
#include "engine/effects/fire_effect.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "support/gl_counting_table.h"

namespace {

// (kind, stage): 0 soldiers, 1 vehicles, 2 crew-served weapons.
std::vector<std::pair<int, int>> drawnForces;

// Each test draws through global tables that are swapped here for recording ones. TearDown puts
// the saved globals back, so one test's hooks or camera cannot reach the next.
class BattleViewPasses : public battletest::BattleFixture {
protected:
    GlCalls savedCalls;
    ViewState savedView;
    BattleForceDrawHooks savedHooks;
    ShadowMap shadowMap;
    void SetUp() override {
        BattleFixture::SetUp();
        savedCalls = glCalls;
        savedView = viewState;
        savedHooks = battleForceDrawHooks;
        // Installed before the battle and its map are made, so OpenGL calls made while building
        // them are counted too instead of needing a display.
        glCalls = gltest::countingCalls();
        drawnForces.clear();
        // The hooks capture nothing, so they log to the file-level drawnForces. They replace the
        // drawing itself, and the order of the log is the order of the calls.
        battleForceDrawHooks.drawSoldiers = [](Battle&, int32_t stage) { drawnForces.emplace_back(0, stage); };
        battleForceDrawHooks.drawVehicles = [](Battle&, int32_t stage) { drawnForces.emplace_back(1, stage); };
        battleForceDrawHooks.drawCrewWeapons = [](Battle&, int32_t stage) { drawnForces.emplace_back(2, stage); };
        Battle& b = make(1);
        auto* map = new BattleMap(8, 8, nullptr);
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
        b.sideViews[0].point = Vec3(32, 32, 10);
        b.setupCameras(false);
        viewState.camera = b.currentCamera();
        viewState.shadowMap = nullptr;
        viewState.lights = nullptr;
    }
    void TearDown() override {
        // The battle goes first, while the counting table is still in place, so OpenGL calls from
        // its destruction do not reach the saved table.
        discard();
        battleForceDrawHooks = savedHooks;
        viewState = savedView;
        glCalls = savedCalls;
        BattleFixture::TearDown();
    }
    void withShadows() {
        shadowMap.created = 1;
        shadowMap.framebuffer = 1;  // as if made: the passes only ask whether it is
        viewState.shadowMap = &shadowMap;
        viewState.shadowsOn = 1;
    }
    // Clears the log first, so the result holds the draws of this one pass, in order.
    std::vector<std::pair<int, int>> pass(int32_t p) {
        drawnForces.clear();
        battle->drawScenePass(p, nullptr);
        return drawnForces;
    }
};

using Drawn = std::vector<std::pair<int, int>>;

TEST_F(BattleViewPasses, WithoutShadowsPassTwoDrawsVehiclesAndPassZeroTheSoldiersAndWeapons) {
    viewState.shadowsOn = 0;
    EXPECT_EQ(pass(2), (Drawn{{1, 0}}));
    EXPECT_EQ(pass(0), (Drawn{{0, 0}, {2, 0}}));
}

TEST_F(BattleViewPasses, WithShadowsTheCastersAndTheShadowedPassDrawTheirStages) {
    withShadows();
    // The comparison includes order: vehicles, then soldiers, then weapons, with stage 1 in pass 1
    // and stage 2 in pass 2.
    EXPECT_EQ(pass(1), (Drawn{{1, 1}, {0, 1}, {2, 1}}));
    EXPECT_EQ(pass(2), (Drawn{{1, 2}, {0, 2}, {2, 2}}));
    EXPECT_EQ(pass(0), (Drawn{{0, 0}, {2, 0}}));
    // OpenGL never gave out framebuffer 1. The fixture's members are destroyed after TearDown has
    // restored the real table, so the pretence ends here.
    shadowMap.framebuffer = 0;
    shadowMap.created = 0;
}

TEST_F(BattleViewPasses, OtherPassNumbersDrawNothingAndLeaveTheCachesAlone) {
    // A marker value: it must outlast the unknown passes and also the real pass below, and go to 0
    // when the culling tree is dropped.
    battle->view.flavorCaches[0].stampMs = 1234;
    const uint64_t before = gltest::callCount;
    for (int32_t p : {-1, 3, 7}) EXPECT_TRUE(pass(p).empty()) << p;
    EXPECT_EQ(gltest::callCount, before);
    EXPECT_EQ(battle->view.flavorCaches[0].stampMs, 1234u);
    EXPECT_EQ(battle->view.flavorCullingTree, nullptr);
    // A real pass builds the culling tree (empty: the map has no flavor objects).
    pass(2);
    ASSERT_NE(battle->view.flavorCullingTree, nullptr);
    EXPECT_TRUE(battle->view.flavorCullingTree->isEmpty());
    EXPECT_EQ(battle->view.flavorCaches[0].stampMs, 1234u);
    battle->dropFlavorCullingTree();
    EXPECT_EQ(battle->view.flavorCullingTree, nullptr);
    EXPECT_EQ(battle->view.flavorCaches[0].stampMs, 0u);
}

TEST_F(BattleViewPasses, TheFirstPassMakesTheFireEffectWithTheMissionsWindAndLaterPassesKeepIt) {
    // The effect is a global that can outlive a battle, so one left from earlier would hide
    // whether a pass makes it.
    fireEffect.reset();
    // Strength 3 is kept as it is, while direction 10 becomes 10 - 8 = 2.
    battle->effects->setMissionWind(3, 10);  // direction codes wrap at 8
    EXPECT_TRUE(pass(5).empty());
    EXPECT_EQ(fireEffect, nullptr) << "no pass, no effect";
    pass(2);
    ASSERT_NE(fireEffect, nullptr);
    EXPECT_EQ(fireEffect->windStrengthCode, 3);
    EXPECT_EQ(fireEffect->windDirectionCode, 2);
    const FireEffect* made = fireEffect.get();
    pass(0);
    pass(2);
    EXPECT_EQ(fireEffect.get(), made);
    // A wind the mission sets later reaches the effect too.
    battle->effects->setMissionWind(1, 4);
    // No pass runs in between, so the wind call itself must update the existing effect.
    EXPECT_EQ(fireEffect->windStrengthCode, 1);
    EXPECT_EQ(fireEffect->windDirectionCode, 4);
    fireEffect.reset();
}

TEST(BattleViewFlavorCache, AStillCameraHitsForTwoSecondsAndAMovedOneMisses) {
    PerspectiveCamera camera;
    camera.position = Vec3(1, 2, 3);
    FlavorViewCache cache;
    // Nothing is stored yet, so even a time this close to zero must miss.
    EXPECT_FALSE(cache.hit(camera, 100));
    cache.store(camera, 1000);
    EXPECT_TRUE(cache.hit(camera, 1000));
    // Stored at 1000, the view is 1999 ms old here and still hits; at 3000 it is 2000 ms old and
    // misses, so the limit itself is excluded.
    EXPECT_TRUE(cache.hit(camera, 2999));
    EXPECT_FALSE(cache.hit(camera, 3000));
    camera.position.x += 0.001f;
    // Time 1500 is well within the two seconds, so the miss comes from the 0.001 move alone.
    EXPECT_FALSE(cache.hit(camera, 1500));
    camera.position.x -= 0.001f;
    // The position is back where it was stored, which leaves the field of view as the only
    // difference.
    camera.setFovY(40.0f);
    EXPECT_FALSE(cache.hit(camera, 1500));
}

}  // namespace
