// The whole game made as the start-up makes it, in a window of its own, for the
// tests that start the village battle from its scenario file through the app:
// the graphics probed, the shell state reset, the core system and the game
// application made and one frame run. Taken down again with the battle first,
// while the screens it built still exist.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/app_handler.h"
#include "app/app_test_support.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/shell_state.h"
#include "battle/battle.h"
#include "core/time/clock.h"
#include "engine/images/image.h"
#include "engine/render/graphics_caps.h"
#include "frontend/briefing/briefing_screen.h"
#include "map/battle_map.h"
#include "weapons/support/fire_mission.h"
#include "support/gl_test_context.h"

namespace apptest {

inline constexpr const char* kVillageScenario = BROV_BINARY_DIR "/Data/maps/village farmland.btt";

// A point mission on the cell at the point as the support panel makes it from
// its first kind (the battery's rate, 96) and the length code (104..108).
inline FireMission panelPointMission(const Battle& battle, Unit* caller, const Vec3& point, uint32_t pieces,
                                     uint32_t lengthCode) {
    FireMission mission;
    mission.clear();
    mission.requester = caller;
    mission.shape = TargetShape::Point;
    mission.target.kind = kTargetCell;
    mission.target.target = battle.map->cellAt(point).number;
    mission.pieces = pieces;
    mission.kind = 1;
    setMissionLength(mission, lengthCode, 0.5f, 0.0f);
    return mission;
}

class VillageAppGame : public ::testing::Test {
protected:
    // Called from a fixture's SetUp; the test is skipped where the data or an
    // OpenGL context is missing.
    void makeGame(int width, int height, const char* title) {
        if (!std::filesystem::exists(kVillageScenario))
            GTEST_SKIP() << "the default data is not built (target game_data)";
        // A window of the screen's size of its own, so that a frame can be read back whole.
        if (!window.open(width, height, title)) GTEST_SKIP() << "no OpenGL context";
        // The start-up probes the graphics before the game is made; without it the
        // map has no overview picture for its far ground.
        savedCaps = graphicsCaps;
        probeGraphicsCaps(graphicsCaps);
        savedBase = baseFolder;
        started = true;
        baseFolder = FilePath(BROV_BINARY_DIR, true);
        resetShellState();
        displayWidth = width;
        displayHeight = height;
        new CoreSystem();
        new GameApp();
        frameStep();
    }
    // The village started as the menu's "load scenario" does, in turns against the computer.
    Battle* startVillageBattle() {
        gameApp->options.playMode = 1;
        gameApp->files.filePath = FilePath(kVillageScenario);
        gameApp->session.startCommand = 325;
        gameApp->session.startState = 5;
        frameStep();
        // The set-up opens with the scenario's briefing over the battle; its
        // Continue leaves it, as the player does.
        if (auto* briefing = coreSystem ? dynamic_cast<BriefingScreen*>(coreSystem->topWindow()) : nullptr) {
            briefing->handleCommand(BriefingScreen::kContinue);
            coreSystem->deleteClosedWidgets();
        }
        return battleInstance;
    }
    // The battle's orders phase: the player's deployment ends, the computer's at once.
    void reachOrders() {
        Battle* battle = battleInstance;
        battle->endPhase(false);
        for (int i = 0; i < 5 && coreSystem->gameClockRunning; ++i) {
            coreSystem->gameTimeMs = std::max(coreSystem->gameTimeMs, battle->turnEnd);
            frameStep();
        }
        battle->endPhase(false);
    }
    // One frame with a fixed game step: the frame clock is set back by the step
    // just before the core system reads it.
    void frameOfGameTime(uint32_t ms) {
        coreSystem->nowMs = monotonicMs() - ms;
        frameStep();
    }
    // A pick as the battle view makes it: a click (or a double click) on an object or on the ground.
    void click(WorldObject* object, const Vec3& point, bool doubleClick = false) {
        PickResult pick;
        pick.kind = doubleClick ? 3 : 2;
        pick.groundHit = 1;
        pick.secondPointValid = 1;
        pick.point = pick.secondPoint = point;
        pick.object = object;
        gameApp->onPick(pick);
    }
    void TearDown() override {
        if (!started) return;
        if (Battle* b = battleInstance) {
            b->destroy();
            delete b;
            battleInstance = nullptr;
        }
        delete appHandler;
        delete coreSystem;
        resetShellState();
        baseFolder = savedBase;
        graphicsCaps = savedCaps;
        window.close();
        gltest::glTestContext();  // the program's shared context is current again
    }

    // The game reads its preferences when made and writes them when taken
    // down: each village game starts from the defaults, whatever an earlier
    // test left in them.
    TempUserFolder userFolder;
    gltest::GlWindow window;
    FilePath savedBase;
    GraphicsCaps savedCaps;
    bool started = false;
};

// Saves the lower-left width x height of the back buffer as test-output/app/<name>.
// The back buffer's rows come from the bottom, as a BMP stores them, so they are
// written as read. The pixels are returned for the test's own checks.
inline std::vector<uint32_t> writeAppShot(const char* name, int width, int height) {
    std::vector<uint32_t> px = gltest::readRgb(0, 0, width, height);
    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "app";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / name).string(), width, height, px.data(), false)) << name;
    return px;
}

}  // namespace apptest
