// The game application starts a battle from a scenario of the default data:
// the village scenario's set-up blocks become a battle with its map, mission
// and starting views, which waits in deployment, then computes, replays and
// comes to the orders phase, and draws the village from the player's view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/village_app_game.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/shell_state.h"
#include "battle/battle.h"
#include "battle/phase_table.h"
#include "engine/images/image.h"
#include "engine/world/camera.h"
#include "frontend/notices/notices.h"
#include "map/battle_map.h"
#include "core/io/codec.h"
#include "scenario/game_files.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_header.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/support/support_ammunition.h"
#include "weapons/weapon/launcher.h"
#include "weapons/weapon/mortar.h"
#include "support/gl_test_context.h"

namespace {

constexpr int kBattleShotWidth = 1024, kBattleShotHeight = 768;

class AppBattleStart : public apptest::VillageAppGame {
protected:
    void SetUp() override { makeGame(kBattleShotWidth, kBattleShotHeight, "brov battle start"); }
    // Runs frames while the battle stays in its row (at most `count`); answers
    // the frames it stayed.
    int framesInRow(int count) {
        const uint32_t row = battleInstance->phase;
        for (int i = 0; i < count; ++i) {
            frameStep();
            if (!battleInstance || battleInstance->phase != row) return i;
        }
        return count;
    }

    static constexpr const char* kVillage = apptest::kVillageScenario;
    // Starts the file as the player would: a scenario (325) or a saved game (326).
    void startFile(const std::string& path, uint32_t command) {
        gameApp->files.filePath = FilePath(path);
        gameApp->session.startCommand = command;
        gameApp->session.startState = 5;
        frameStep();
    }
    apptest::TempUserFolder user;
    // Saves the battle under the name and starts the saved file as the player
    // would from the load screen.
    void saveAndLoad(const char* name) {
        FilePath saved;
        ASSERT_TRUE(gameApp->files.saveGameFile(name, kFileSavedBattle, 3, true, &saved)) << gameApp->files.lastFileError;
        gameApp->files.filePath = saved;
        gameApp->session.startCommand = 326;
        gameApp->session.startState = 5;
        frameStep();
        ASSERT_NE(battleInstance, nullptr) << gameApp->files.lastFileError;
    }
};

TEST_F(AppBattleStart, TheVillageScenarioBecomesABattleThatReachesOrdersAndDraws) {
    ASSERT_NE(gameApp, nullptr);
    gameApp->options.playMode = 1;  // turns against the computer
    gameApp->files.filePath = FilePath(kVillage);
    gameApp->session.startCommand = 325;
    gameApp->session.startState = 5;
    frameStep();  // the start sequence runs before this frame is drawn
    ASSERT_NE(battleInstance, nullptr) << gameApp->files.lastFileError;
    Battle& b = *battleInstance;
    ASSERT_NE(b.map, nullptr);
    EXPECT_EQ(b.map->mapWidth, 1008.0f);
    ASSERT_NE(gameApp->battleMission, nullptr);
    EXPECT_EQ(b.mission.timeOfDayMinutes, gameApp->battleMission->timeOfDay);
    EXPECT_EQ(b.formationTimer.periodMs, 15000u);
    EXPECT_EQ(b.mapCacheTimer.periodMs, 120000u);
    // The start finished the range tables, whatever the menus' frames had built.
    EXPECT_TRUE(weaponRangeTablesComplete());
    EXPECT_EQ(precomputeSupportRangeTables(false), kSupportAmmunitionRows);
    const uint32_t mortars = builtMortarRangeTables(), launchers = builtLauncherRangeTables();
    EXPECT_GT(mortars, 0u);
    EXPECT_GT(launchers, 0u);
    EXPECT_FALSE(precomputeRangeTablesAt(true, 0)) << "nothing was left for a later forced call";

    // Side 0 deploys first, looking north over the village from its southern edge.
    EXPECT_EQ(b.phase, 6u);
    const Camera& camera = b.view.mainCamera;
    EXPECT_NEAR(camera.position.x, 0.5f * b.map->mapWidth, 1.0f);
    EXPECT_LT(camera.position.y, 0.0f);
    EXPECT_GT(camera.forward.y, 0.0f);
    EXPECT_EQ(framesInRow(30), 30) << "deployment waits for the player";

    b.endPhase(false);  // the player ends the deployment; the computer's ends at once
    EXPECT_EQ(b.phase, 12u) << "the first turn was computed and is replayed";
    for (int i = 0; i < 5 && coreSystem->gameClockRunning; ++i) {
        coreSystem->gameTimeMs = std::max(coreSystem->gameTimeMs, b.turnEnd);  // on to the turn's end
        frameStep();
    }
    EXPECT_FALSE(coreSystem->gameClockRunning) << "the replay stopped at the turn end";
    EXPECT_EQ(framesInRow(10), 10) << "the replay waits for the player";
    b.endPhase(false);
    EXPECT_EQ(b.phase, 10u);
    EXPECT_EQ(framesInRow(30), 30) << "orders wait for the player";

    // The orders phase drawn: the village's ground fills the view under the HUD.
    frameStep();
    const std::vector<uint32_t> px = apptest::writeAppShot("village_orders.bmp", kBattleShotWidth, kBattleShotHeight);
    std::set<uint32_t> colours;
    for (int y = 0; y < kBattleShotHeight - 160; y += 8)
        for (int x = 0; x < kBattleShotWidth; x += 8) colours.insert(px[size_t(y * kBattleShotWidth + x)]);
    EXPECT_GT(colours.size(), 50u) << "the view shows more than a cleared screen";
}

TEST_F(AppBattleStart, ABattleSavedInItsOrdersPhaseIsLoadedBackIntoTheSamePhase) {
    ASSERT_NE(gameApp, nullptr);
    gameApp->options.playMode = 1;
    startFile(kVillage, 325);
    ASSERT_NE(battleInstance, nullptr) << gameApp->files.lastFileError;
    battleInstance->endPhase(false);  // deployment ends; the first turn is computed
    battleInstance->endPhase(false);  // the replay ends
    ASSERT_EQ(battleInstance->phase, 10u);
    const size_t buildings = battleInstance->buildings.size();
    const Vec3 camera = battleInstance->view.mainCamera.position;
    saveAndLoad("village orders");
    ASSERT_FALSE(HasFatalFailure());
    Battle& b = *battleInstance;
    EXPECT_EQ(b.phase, 10u);
    ASSERT_NE(b.map, nullptr);
    EXPECT_EQ(b.buildings.size(), buildings);
    EXPECT_EQ(b.view.mainCamera.position, camera) << "the view is where it was saved";
    EXPECT_EQ(framesInRow(10), 10) << "orders wait for the player";
}

// Two players at one computer each keep their own options: the one not at the
// controls has his kept by the battle, saved with it, and handed back at his
// next turn of a loaded game.
TEST_F(AppBattleStart, AHotSeatGameKeepsEachPlayersOptionsThroughASaveAndLoad) {
    ASSERT_NE(gameApp, nullptr);
    gameApp->options.playMode = 2;
    gameApp->options.iconMode = 0;  // the first player's choice
    gameApp->files.filePath = FilePath(kVillage);
    gameApp->session.startCommand = 325;
    gameApp->session.startState = 5;
    frameStep();
    ASSERT_NE(battleInstance, nullptr) << gameApp->files.lastFileError;
    EXPECT_TRUE(battleInstance->otherSideOptions.empty()) << "both start with the same";
    battleInstance->swapHotSeatSides();  // the second player takes the controls
    EXPECT_EQ(battleInstance->otherSideOptions.size(), kOtherSideOptionsBytes);
    EXPECT_EQ(gameApp->options.iconMode, 0);
    gameApp->options.iconMode = 1;  // and makes his own choice
    saveAndLoad("village hot seat");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(battleInstance->otherSideOptions.size(), kOtherSideOptionsBytes);
    battleInstance->swapHotSeatSides();
    EXPECT_EQ(gameApp->options.iconMode, 0) << "the first player's options come back to him";
    EXPECT_EQ(gameApp->options.playMode, 2) << "the play mode is the game's";
    battleInstance->swapHotSeatSides();
    EXPECT_EQ(gameApp->options.iconMode, 1);
}

TEST_F(AppBattleStart, AScenarioWhoseMapIsRefusedLeavesTheGameAtTheMainMenuWithTheReason) {
    ASSERT_NE(gameApp, nullptr);
    // A scenario whose map window starts left of the world grid.
    GameFiles writer;
    MemoryStream file(1 << 12);
    writer.writeGameFileHeader(file, kFileScenario, true);
    MemoryStream block(1 << 12);
    ScenarioHeader().write(block);
    file.writeSubStream(block);
    writeU32(file, 0);  // no briefing
    MemoryStream body(1 << 12);
    GameFiles::writeRandomFiller(body);
    writeU8(body, 0);  // no player block
    writeU8(body, 0);  // a scenario's set-up follows
    writeU16(body, uint16_t(kCurrentDataVersion));
    block.clear();
    for (int16_t v : {int16_t(-4), int16_t(0), int16_t(8), int16_t(8)}) writeU16(block, uint16_t(v));
    body.writeSubStream(block);
    block.clear();
    body.writeSubStream(block);  // no plans
    MissionData().write(block);
    body.writeSubStream(block);
    block.clear();
    body.writeSubStream(block);  // no forces
    GameFiles::writeFillerBlock(body);
    body.rewind();
    compressStream(file, body);
    const std::string path = user.root + "/bad map.btt";
    {
        std::ofstream outFile(path, std::ios::binary);
        outFile.write(reinterpret_cast<const char*>(file.data()), file.size());
    }
    gameApp->options.playMode = 1;
    gameApp->files.filePath = FilePath(path);
    gameApp->session.startCommand = 325;
    gameApp->session.startState = 5;
    frameStep();
    EXPECT_EQ(battleInstance, nullptr) << "the half-built battle is discarded";
    EXPECT_NE(gameApp->files.lastFileError.find("map"), std::string::npos) << gameApp->files.lastFileError;
    EXPECT_EQ(gameApp->session.startState, 0u);
}

// A saved battle whose battle section is damaged (cut short, or a value out of
// range) does not start: the half-read battle is discarded, the game is at the
// main menu, and a notice tells the player why.
TEST_F(AppBattleStart, ADamagedSavedBattleIsDiscardedAndTheMainMenuSaysWhy) {
    ASSERT_NE(gameApp, nullptr);
    gameApp->options.playMode = 1;
    startFile(kVillage, 325);
    ASSERT_NE(battleInstance, nullptr) << gameApp->files.lastFileError;
    FilePath saved;
    // Uncompressed, so that the section can be found and damaged in the file.
    ASSERT_TRUE(gameApp->files.saveGameFile("village whole", kFileSavedBattle, 3, false, &saved))
        << gameApp->files.lastFileError;
    std::vector<char> whole;
    {
        std::ifstream in(saved.path, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The section follows its block marker 1 and begins with 1016 zero bytes.
    std::string marker(1017, '\0');
    marker[0] = 1;
    const auto found = std::search(whole.begin(), whole.end(), marker.begin(), marker.end());
    ASSERT_NE(found, whole.end());
    const size_t section = size_t(found - whole.begin()) + 1;
    struct Case {
        const char* what;
        std::vector<char> bytes;
        const char* reason;  // a part of the message
    };
    std::vector<Case> cases;
    cases.push_back({"cut inside the mission", std::vector<char>(whole.begin(), whole.begin() + long(section + 1040)),
                     "saved battle"});
    std::vector<char> garbled = whole;
    garbled[section + 1016 + 8] = 9;  // side 0's handshake, one of six states
    cases.push_back({"a handshake out of range", garbled, "out of range"});
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        const std::string path =
            user.root + "/damaged " + std::to_string(k) + saved.path.substr(saved.path.rfind('.'));
        {
            std::ofstream out(path, std::ios::binary);
            out.write(c.bytes.data(), std::streamsize(c.bytes.size()));
        }
        startFile(path, 326);
        EXPECT_EQ(battleInstance, nullptr) << "the half-read battle is discarded";
        EXPECT_EQ(gameApp->session.startState, 0u) << "the game is at the main menu";
        EXPECT_NE(gameApp->files.lastFileError.find(c.reason), std::string::npos) << gameApp->files.lastFileError;
        LoadFailureNotice* notice = apptest::findShown<LoadFailureNotice>(Widget::root());
        ASSERT_NE(notice, nullptr) << "the player is told why";
        if (k + 1 == cases.size()) {
            frameStep();
            apptest::writeAppShot("damaged_saved_battle_notice.bmp", kBattleShotWidth, kBattleShotHeight);
        }
        notice->handleCommand(NoticeWindow::kOk);
    }
    // The next start works.
    startFile(saved.path, 326);
    EXPECT_NE(battleInstance, nullptr) << gameApp->files.lastFileError;
}

}  // namespace
