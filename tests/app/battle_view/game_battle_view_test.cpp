// The game application's road into the battle view: camera keys held down act
// in every frame while the turn-about key acts once per press, and a right
// click the camera did not use for a drag ends the interaction mode.
#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/core_system.h"
#include "app/game_app.h"
#include "app/shell_state.h"
#include "battle/battle.h"
#include "battleview/camera/camera_control.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "support/temp_folder.h"

namespace {

class GameBattleViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data.made());
        resetShellState();
        displayWidth = 1024;
        displayHeight = 768;
        new CoreSystem();
        app = new GameApp(GameApp::FieldsOnly{});
        coreSystem->frameDeltaMs = 16;
        cameraControl() = CameraControl();
        battle = std::make_unique<Battle>(1);
        auto* map = new BattleMap(8, 8, nullptr);  // the battle takes it
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
        battle->sideViews[0].point = Vec3(32, 32, 20);
        battle->setupCameras(false);
    }
    void TearDown() override {
        if (battle) battle->destroy();
        battle.reset();
        battleInstance = nullptr;
        cameraControl() = CameraControl();
        delete appHandler;
        delete coreSystem;
        resetShellState();
    }
    apptest::TempUserFolder user;
    testsupport::TempDataFolder data{"brov-battleview-app"};
    GameApp* app = nullptr;
    std::unique_ptr<Battle> battle;
};

TEST_F(GameBattleViewTest, AHeldMoveKeyStaysHeldAndTheTurnAboutActsOncePerPress) {
    const Vec3 before = battle->currentCamera()->position;
    keyConsumed = 0;
    app->keyPressed('W', false, false);
    EXPECT_EQ(keyConsumed, 0) << "a move key stays held for the next frame";
    EXPECT_GT((battle->currentCamera()->position - before).length(), 0.0f);
    const float heading = battle->currentCamera()->heading();
    app->keyPressed('X', false, false);
    EXPECT_EQ(keyConsumed, 1) << "the turn-about acts once per press";
    EXPECT_NEAR(std::fabs(battle->currentCamera()->heading() - heading), 3.14159f, 1e-3f);
    // A key no camera binding takes is consumed as before.
    app->keyPressed('{', false, false);
    EXPECT_EQ(keyConsumed, 1);
}

TEST_F(GameBattleViewTest, ARightClickEndsTheModeAndARightDragDoesNot) {
    app->interactionMode = 1;
    app->mouseEvent(kCameraMouseRightDown, 300, 300);
    EXPECT_EQ(app->interactionMode, 1u);
    app->mouseEvent(kCameraMouseRightUp, 300, 300);
    EXPECT_EQ(app->interactionMode, 0u);
    app->interactionMode = 1;
    app->mouseEvent(kCameraMouseRightDown, 300, 300);
    coreSystem->nowMs += 500;
    app->mouseEvent(kCameraMouseMove, 340, 300);
    app->mouseEvent(kCameraMouseRightUp, 340, 300);
    EXPECT_EQ(app->interactionMode, 1u) << "a drag looked around instead";
}

}  // namespace
