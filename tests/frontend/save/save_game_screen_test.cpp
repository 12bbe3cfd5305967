// The save window: the proposal from the saved-game folder, refused names,
// the game clock, and the turn-file notice when a turn file cannot be written.
#include "frontend/save/save_game_screen.h"

#include "core/time/clock.h"
#include "frontend/front_end_test_support.h"
#include "ui/text_widgets.h"

namespace {

class SaveGameScreenTest : public fetest::HostedUiFixture {
protected:
    void SetUp() override {
        HostedUiFixture::SetUp();
        ASSERT_TRUE(temp.made());
        // The clock flag is global and the window changes it, so its value is kept here and put
        // back in TearDown for the tests that follow.
        savedClock = coreClock.gameClockRunning;
        // Slot 3 is the folder the window searches for saved games. Pointing it at the temporary
        // folder keeps the tests away from real saves.
        host.files.userFolders[3] = FilePath(temp.path(), true);
        host.names.present = true;
        // The proposal counts on from this title, so the first candidate is number 13.
        host.names.title = "Hill 12";
    }
    void TearDown() override {
        coreClock.gameClockRunning = savedClock;
        HostedUiFixture::TearDown();
    }
    // Empties the field first, since it opens holding the proposal, then enters the name one
    // character at a time through the field's own input.
    void typeName(SaveGameScreen& screen, const std::string& name) {
        screen.nameField->text.clear();
        for (char c : name) screen.nameField->typeChar(c);
    }
    testsupport::TempFolder temp{"brov-save-screen"};
    uint8_t savedClock = 1;
};

TEST_F(SaveGameScreenTest, TheProposalSkipsTheNumbersAlreadySaved) {
    // From "Hill 12" the candidates are 013, then 014, then 015. The second file is in lower case
    // and still counts as taken, so names are compared without regard to case.
    ASSERT_TRUE(fetest::writeBytes(temp / "Hill 013.bts", {1}));
    ASSERT_TRUE(fetest::writeBytes(temp / "hill 014.bts", {1}));
    auto* screen = new SaveGameScreen(false, false);
    EXPECT_EQ(screen->nameField->text, "Hill 015");
    screen->close();
}

TEST_F(SaveGameScreenTest, ARefusedNameWarnsAndKeepsTheWindow) {
    coreClock.gameClockRunning = 1;
    auto* screen = new SaveGameScreen(false, false);
    EXPECT_EQ(coreClock.gameClockRunning, 0) << "the clock stops while the window is up";
    // The names try a step up to the parent folder, a leading dot, a path separator and a control
    // character. The same window takes all four in turn, which works only because a refusal leaves
    // it open.
    for (const char* bad : {"../escape", ".hidden", "a/b", "line\nbreak"}) {
        typeName(*screen, bad);
        screen->handleCommand(SaveGameScreen::kSave);
        EXPECT_TRUE(screen->warningLabel->visible) << bad;
        EXPECT_FALSE(screen->closing) << bad;
    }
    // A refusal must come before anything happens: the host is told of no name and the folder
    // stays empty.
    EXPECT_TRUE(host.savedNames.empty());
    EXPECT_TRUE(std::filesystem::is_empty(temp.fsPath()));
}

TEST_F(SaveGameScreenTest, AnEmptyNameWritesNothingAndTheClockComesBackOnlyIfStopped) {
    // Run once with the clock going and once with it already stopped, because the window may
    // restart only a clock that it stopped itself.
    for (uint8_t running : {uint8_t(1), uint8_t(0)}) {
        coreClock.gameClockRunning = running;
        auto* screen = new SaveGameScreen(false, false);
        typeName(*screen, "");
        screen->handleCommand(SaveGameScreen::kSave);
        // Saving only marks the window as closing. It becomes closed later, on a timer call.
        EXPECT_TRUE(screen->closing);
        EXPECT_TRUE(host.savedNames.empty());
        // One frame after hiding, or two when the window stopped the clock.
        screen->onTimer();
        // With running = 1 the window is still open after the first timer call and closes on the
        // second. With running = 0 it is closed after the first, and the second call must leave it
        // so.
        EXPECT_EQ(bool(screen->closed), !running);
        screen->onTimer();
        EXPECT_TRUE(screen->closed);
        EXPECT_EQ(coreClock.gameClockRunning, running);
    }
}

TEST_F(SaveGameScreenTest, ATurnFileThatCannotBeWrittenBringsTheNotice) {
    // No battle and no folder for the turn files: the write fails.
    host.files.userFolders[5] = FilePath(temp / "missing/folder", true);
    auto* screen = new SaveGameScreen(true, false);
    typeName(*screen, "turn 1");
    screen->handleCommand(SaveGameScreen::kSave);
    EXPECT_FALSE(host.files.turnFileWritten);
    EXPECT_FALSE(screen->closing) << "the window stays for another try";
    EXPECT_TRUE(screen->visible);
    Widget* top = core->topWindow();
    // The notice has to be the topmost window, above the save window that is still visible beneath
    // it.
    auto* notice = dynamic_cast<TurnFileNotice*>(top);
    ASSERT_NE(notice, nullptr);
    // Giving up in the notice is reported to the host exactly once.
    notice->handleCommand(TurnFileNotice::kGiveUp);
    EXPECT_EQ(host.abandoned, 1);
}

}  // namespace
