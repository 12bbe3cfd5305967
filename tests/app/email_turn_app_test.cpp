// An e-mail game through the game application: when a side's orders end, the
// battle asks for the turn file; the save window writes it (checksummed, with
// the sides' password digests) and leaves for the main menu; the other side
// loads it, proves who it is with its password, and the battle goes on at the
// next row with the state the first side left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/village_app_game.h"
#include "battle/battle.h"
#include "core/io/haval.h"
#include "frontend/notices/notices.h"
#include "frontend/player/player_screens.h"
#include "frontend/save/save_game_screen.h"

namespace {

namespace fs = std::filesystem;

using apptest::findShown;

// Side 0's orders row of an e-mail game, whose end saves the turn file, and the
// row the file continues with (side 1's orders).
constexpr uint32_t kSide0MailOrders = 30, kNextRow = 31;

class EmailTurnApp : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(1024, 768, "brov e-mail turn");
        if (!started) return;
        battle = startVillageBattle();
        if (battle) reachOrders();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frameStep();
            coreSystem->deleteClosedWidgets();
        }
    }
    Battle* battle = nullptr;
};

TEST_F(EmailTurnApp, TheEndOfASidesOrdersWritesTheTurnFileAndTheOtherSideGoesOnFromIt) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    // The game becomes side 0's orders of an e-mail game; both sides have set
    // their passwords at its start.
    gameApp->setStoredPlayMode(3);
    gameApp->files.localSide = 0;
    gameApp->files.turnState = 3;
    havalPasswordDigest("blue", gameApp->files.passwordDigest[0]);
    havalPasswordDigest("red", gameApp->files.passwordDigest[1]);
    battle->phase = kSide0MailOrders;
    battle->enterPhase(false);
    const uint32_t minute = battle->turnEnd;

    // Go: the orders end, the row steps on, and the save window asks for the
    // turn file's name (no cancel: only a written file or giving up ends it).
    battle->endPhase(false);
    EXPECT_EQ(battle->phase, kNextRow);
    auto* save = findShown<SaveGameScreen>(Widget::root());
    ASSERT_NE(save, nullptr) << "no save window for the turn file";
    EXPECT_EQ(save->turnFile, 1);
    frames(1);
    apptest::writeAppShot("email_turn_save_window.bmp", 1024, 768);

    save->nameField->text = "village mail 002";
    save->handleCommand(SaveGameScreen::kSave);
    EXPECT_EQ(gameApp->files.turnFileWritten, 1) << gameApp->files.lastFileError;
    const fs::path written = fs::path(gameApp->files.userFolders[5].path) / "village mail 002.ema";
    ASSERT_TRUE(fs::exists(written)) << written;
    frames(3);
    EXPECT_EQ(battleInstance, nullptr) << "a written turn file ends this side's game";
    EXPECT_NE(findShown<SplashScreen>(Widget::root()), nullptr) << "the main menu";

    // The other player loads it: the game opens at side 1, which must prove
    // itself; the wrong password is refused, its own goes on.
    gameApp->files.filePath = FilePath(written.string());
    gameApp->session.startCommand = 326;
    gameApp->session.startState = 5;
    frames(2);
    auto* identity = findShown<PlayerIdentityScreen>(Widget::root());
    ASSERT_NE(identity, nullptr) << gameApp->files.lastFileError;
    EXPECT_EQ(gameApp->files.localSide, 1u);
    ASSERT_NE(battleInstance, nullptr);
    EXPECT_EQ(battleInstance->phase, kNextRow);
    EXPECT_EQ(battleInstance->turnEnd, minute);
    identity->passwordField->text = "blue";
    identity->handleCommand(PlayerIdentityScreen::kCheck);
    EXPECT_TRUE(identity->isShown()) << "side 0's password does not open side 1";
    identity->passwordField->text = "red";
    identity->handleCommand(PlayerIdentityScreen::kCheck);
    frames(2);
    EXPECT_EQ(findShown<PlayerIdentityScreen>(Widget::root()), nullptr);
    EXPECT_EQ(findShown<SaveGameScreen>(Widget::root()), nullptr) << "a known password asks for no new turn file";
    ASSERT_NE(battleInstance, nullptr);
    EXPECT_EQ(battleInstance->phase, kNextRow);
    EXPECT_TRUE(coreSystem->gameClockRunning);
}

// One changed byte: the loader refuses the file and the main menu tells why.
TEST_F(EmailTurnApp, ADamagedTurnFileIsRefusedWithItsNotice) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    gameApp->setStoredPlayMode(3);
    gameApp->files.turnState = 3;
    battle->phase = kSide0MailOrders;
    battle->enterPhase(false);
    battle->endPhase(false);
    auto* save = findShown<SaveGameScreen>(Widget::root());
    ASSERT_NE(save, nullptr);
    save->nameField->text = "village mail 003";
    save->handleCommand(SaveGameScreen::kSave);
    frames(3);
    const fs::path written = fs::path(gameApp->files.userFolders[5].path) / "village mail 003.ema";
    ASSERT_TRUE(fs::exists(written));
    std::vector<char> bytes;
    {
        std::ifstream in(written, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 4000u);
    bytes[bytes.size() / 2] ^= 0x20;
    std::ofstream(written, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));

    gameApp->files.filePath = FilePath(written.string());
    gameApp->session.startCommand = 326;
    gameApp->session.startState = 5;
    frames(3);
    EXPECT_EQ(battleInstance, nullptr);
    EXPECT_EQ(findShown<PlayerIdentityScreen>(Widget::root()), nullptr);
    EXPECT_NE(findShown<SplashScreen>(Widget::root()), nullptr) << "back at the main menu";
    EXPECT_NE(findShown<MessageBox>(Widget::root()), nullptr) << "the damaged turn file's notice";
}

}  // namespace
