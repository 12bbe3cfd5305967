// The load-game screen over real folders: what it lists in each mode, the
// remembered sort choice, the folder choice, deletion, keys and the details.
#include "frontend/load_game/load_game_screen.h"

#include "frontend/front_end_test_support.h"
#include "ui/framed_popup.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"

namespace {

using fetest::GameFileRecipe;
using fetest::gameFileBytes;
using fetest::writeBytes;

// Gives each test real folders: eight empty ones inside a temporary folder, registered with the
// host as its user folders. A test fills them with addFile() or addSaves() before it creates the
// screen, and the screen then lists them through the host.
class LoadGameScreenTest : public fetest::HostedUiFixture {
protected:
    // The folder is checked first because everything below is made inside it. A failed assertion
    // in SetUp() keeps the test body from running.
    void SetUp() override {
        HostedUiFixture::SetUp();
        ASSERT_TRUE(temp.made());
        for (int k = 0; k < 8; ++k) {
            const std::string folder = temp / ("folder" + std::to_string(k));
            std::filesystem::create_directory(folder);
            // Replaces the empty path that the host double starts with. The index is the folder
            // number of the list modes, so files for mode 325 go into folder 1 and saved battles
            // into folder 3.
            host.files.userFolders[size_t(k)] = FilePath(folder, true);
        }
    }
    std::string folder(int k) const { return host.files.userFolders[size_t(k)].path; }
    // A failed assertion leaves only this helper, not the test that called it; the test is still
    // marked as failed.
    void addFile(int k, const std::string& name, GameFileRecipe recipe) {
        ASSERT_TRUE(writeBytes(folder(k) + "/" + name, gameFileBytes(recipe)));
    }
    // The two-digit numbers make name order equal to number order: "save 02" sorts before "save
    // 10", which "save 2" would not.
    void addSaves(int k, int count) {
        GameFileRecipe recipe;
        recipe.kind = kFileSavedBattle;
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "save %02d.bts", i);
            addFile(k, name, recipe);
        }
    }
    static std::string nameOf(const LoadGameEntry& e) {
        std::string n;
        fileNameOfPath(e.path.path, n, false);
        return n;
    }
    testsupport::TempFolder temp{"brov-load-screen"};
};

TEST_F(LoadGameScreenTest, ScenariosComeFromTheUserFolderAndTheShippedOnes) {
    GameFileRecipe recipe;
    recipe.title = "Village";
    // 779 minutes is shown as 12:59PM. The second file reuses the recipe, so both scenarios have
    // this time.
    recipe.timeOfDay = 779;
    recipe.gameLength = 59;
    recipe.scenarioSize = 3;
    addFile(1, "village.btt", recipe);
    const std::string shipped = temp / "shipped";
    std::filesystem::create_directory(shipped);
    recipe.title = "Valley";
    recipe.scenarioSize = 1;
    ASSERT_TRUE(writeBytes(shipped + "/valley.btt", gameFileBytes(recipe)));
    host.shipped = FilePath(shipped, true);

    auto* screen = new LoadGameScreen(root, 325, 7, 7);
    ASSERT_EQ(screen->entryCount(), 2);
    // Sizes are 1 for Valley and 3 for Village. The host remembers choice 0, which puts the
    // smallest first, so the shipped file leads although it comes from the second folder.
    EXPECT_EQ(screen->entryTitleLabel->text, "Valley") << "the smaller scenario first";
    EXPECT_EQ(screen->timeLabel->text, "12:59PM");
    EXPECT_TRUE(screen->okButton->enabled);
    FilePath chosen;
    ASSERT_TRUE(screen->selectedPath(chosen));
    screen->close();
}

TEST_F(LoadGameScreenTest, AnEmptyListKeepsRowZeroAndDisablesEverything) {
    auto* screen = new LoadGameScreen(root, 327, 7, 7);
    EXPECT_EQ(screen->entryCount(), 0);
    // 31 moves the selection down and 30 moves it up. With nothing listed, neither these nor a
    // click may leave row 0.
    screen->moveSelection(31);
    screen->moveSelection(30);
    screen->mouseEvent(kMouseLeftDown, 200, 400, 0);
    EXPECT_EQ(screen->selectedIndex(), 0);
    // Without an entry there is no path to hand out, which the screen reports with false and a
    // null entry rather than an index into an empty list.
    FilePath chosen;
    EXPECT_FALSE(screen->selectedPath(chosen));
    EXPECT_EQ(screen->selectedEntry(), nullptr);
    EXPECT_FALSE(screen->pageUpButton->enabled);
    EXPECT_FALSE(screen->pageDownButton->enabled);
    EXPECT_FALSE(screen->okButton->enabled);
    EXPECT_TRUE(screen->entryTitleLabel->text.empty());
    screen->close();
}

TEST_F(LoadGameScreenTest, KeysWheelAndPagesMoveTheSelection) {
    addSaves(3, 45);
    auto* screen = new LoadGameScreen(root, 327, 7, 7);
    ASSERT_EQ(screen->entryCount(), 45);
    // 45 saves fill the pages 0 to 2, so two steps reach the last page, where the button for the
    // next one is disabled.
    screen->handleCommand(LoadGameScreen::kPageDown);
    screen->handleCommand(LoadGameScreen::kPageDown);
    EXPECT_EQ(screen->cursor.page, 2);
    EXPECT_FALSE(screen->pageDownButton->enabled);
    EXPECT_TRUE(screen->pageUpButton->enabled);
    // One step up from the top of page 2, index 40, crosses to the bottom of page 1, index 39.
    screen->moveSelection(30);
    EXPECT_EQ(screen->cursor.page, 1);
    EXPECT_EQ(screen->cursor.row, 19);
    // A negative wheel step moves down the list and a positive one up, here across the page border
    // and back.
    screen->scrollWheel(-1);
    EXPECT_EQ(screen->selectedIndex(), 40);
    screen->scrollWheel(1);
    EXPECT_EQ(screen->selectedIndex(), 39);
    // Any character that is not a movement key must leave the selection alone.
    screen->moveSelection('x');
    EXPECT_EQ(screen->selectedIndex(), 39);
    // A click on the third row of the page selects it.
    screen->mouseEvent(kMouseLeftDown, 300, 531 - 2 * 15 + 3, 0);
    // Later rows have smaller y values, 15 apart, starting from 531 for row 0. The click at 531 -
    // 30 + 3 = 504 lies 3 inside row 2, whose edge is at 501.
    EXPECT_EQ(screen->cursor.row, 2);
    screen->close();
}

TEST_F(LoadGameScreenTest, TheRememberedSortChoiceIsUsedAndAChoiceIsStored) {
    addSaves(3, 3);
    // Must be set before the screen is created, since the first listing already uses it. Slot 0 is
    // the one for saved games, the sort table of mode 327.
    host.sortChoice[0] = 3;  // file names Z to A
    auto* screen = new LoadGameScreen(root, 327, 7, 7);
    ASSERT_EQ(screen->entryCount(), 3);
    EXPECT_EQ(nameOf(*screen->listed()[0]), "save 02");
    EXPECT_EQ(nameOf(*screen->listed()[2]), "save 00");
    ASSERT_NE(screen->sortSelector, nullptr);
    // Selecting has to do both: store the choice with the host and sort the list on screen again,
    // here by name from A to Z.
    screen->sortSelector->select(2, true);
    EXPECT_EQ(host.sortChoice[0], 2);
    EXPECT_EQ(nameOf(*screen->listed()[0]), "save 00");
    // Going back to the first choice checks that 0 is stored like the others.
    screen->sortSelector->select(0, true);
    EXPECT_EQ(host.sortChoice[0], 0);
    screen->close();
}

TEST_F(LoadGameScreenTest, TheFolderChoiceListsOneFolderOrBoth) {
    addSaves(3, 2);
    GameFileRecipe turn;
    turn.kind = kFileTurn;
    addFile(4, "turn 1.ema", turn);
    auto* screen = new LoadGameScreen(root, 327, 7, 7);
    // Mode 327 reads folders 3 and 4 together at first: two saves and one turn.
    EXPECT_EQ(screen->entryCount(), 3);
    ASSERT_NE(screen->folderSelector, nullptr);
    // The three faces stand for both folders, the first and the second. Face 2 therefore leaves
    // only the turn and face 1 only the two saves.
    ASSERT_EQ(screen->folderSelector->faces.size(), 3u);
    screen->folderSelector->select(2, true);
    ASSERT_EQ(screen->entryCount(), 1);
    EXPECT_EQ(nameOf(*screen->listed()[0]), "turn 1");
    screen->folderSelector->select(1, true);
    EXPECT_EQ(screen->entryCount(), 2);
    screen->close();
}

// Both files are saved battles in the same folder and differ only in the campaign flag, so the
// flag alone decides which one is listed.
TEST_F(LoadGameScreenTest, CampaignSavesOnlyInTheCampaignsList) {
    GameFileRecipe plain;
    plain.kind = kFileSavedBattle;
    GameFileRecipe withCampaign = plain;
    withCampaign.campaignFlag = 1;
    addFile(3, "plain.bts", plain);
    addFile(3, "campaign.bts", withCampaign);
    auto* screen = new LoadGameScreen(root, 329, 7, 7);
    ASSERT_EQ(screen->entryCount(), 1);
    EXPECT_EQ(nameOf(*screen->listed()[0]), "campaign");
    screen->close();
}

// Follows a deletion from marking to the new listing, with one removal that succeeds and one that
// fails. The failed one must neither stop the other nor drop its file from the list.
TEST_F(LoadGameScreenTest, MarkedFilesAreDeletedAndOneThatCannotGoStays) {
    addSaves(3, 4);
    auto* screen = new LoadGameScreen(root, 327, 7, 7);
    // Four entries fit on one page, so this must not move the selection; the three steps down
    // below count from row 0.
    screen->handleCommand(LoadGameScreen::kPageDown);
    ASSERT_EQ(screen->entryCount(), 4);
    // A mark of the data's size: 12 pixels, so that it lies inside the list.
    std::vector<uint32_t> markPixels(12 * 12, 0xFFFF0000u);
    screen->deleteMark->setPixels(12, 12, markPixels.data(), 0);
    // 519 - 24 = 495, and the clicks go to 496, one pixel inside the mark's left edge.
    screen->deleteMarkX = 519.0f - 2.0f * 12.0f;
    const float markX = screen->deleteMarkX + 1.0f;
    // Mark rows 1 and 3 with the delete mark; select the last row.
    screen->mouseEvent(kMouseLeftDown, int(markX), 531 - 15 + 3, 0);
    screen->mouseEvent(kMouseLeftDown, int(markX), 531 - 3 * 15 + 3, 0);
    screen->moveSelection(31);
    screen->moveSelection(31);
    screen->moveSelection(31);
    // Row 3 is the last of four, so it no longer exists once a file is deleted.
    EXPECT_EQ(screen->selectedIndex(), 3);
    ASSERT_EQ(screen->marked.size(), 2u);
    // One marked file is already gone: its removal fails and it stays listed.
    std::filesystem::remove(folder(3) + "/save 01.bts");
    // This command only asks; the files are removed by the confirming command that follows.
    screen->handleCommand(LoadGameScreen::kDelete);
    EXPECT_NE(core->topWindow(), nullptr) << "the question opens above the screen";
    screen->handleCommand(LoadGameScreen::kDeleteConfirmed);
    EXPECT_FALSE(std::filesystem::exists(folder(3) + "/save 03.bts"));
    EXPECT_TRUE(std::filesystem::exists(folder(3) + "/save 00.bts"));
    // Only save 03 went, so 4 - 1 = 3 entries remain, among them save 01, whose removal failed.
    ASSERT_EQ(screen->entryCount(), 3);
    EXPECT_EQ(nameOf(*screen->listed()[1]), "save 01");
    EXPECT_EQ(screen->lastRemoveFailure, "save 01.bts");
    EXPECT_EQ(screen->selectedIndex(), 0) << "the selection pointed past the new end";
    // The marks are cleared after a failure too, so the file that stayed has to be marked again.
    EXPECT_TRUE(screen->marked.empty());
    screen->close();
}

TEST_F(LoadGameScreenTest, AScenarioListDeletesNothing) {
    addFile(1, "keep.btt", GameFileRecipe());
    auto* screen = new LoadGameScreen(root, 325, 7, 7);
    EXPECT_EQ(screen->deleteButton, nullptr);
    // There is no button to send these, so they are sent directly: the screen itself must ignore
    // them in a mode that offers no deletion, even the confirmation.
    screen->handleCommand(LoadGameScreen::kDelete);
    screen->handleCommand(LoadGameScreen::kDeleteConfirmed);
    EXPECT_TRUE(std::filesystem::exists(folder(1) + "/keep.btt"));
    EXPECT_EQ(screen->entryCount(), 1);
    screen->close();
}

// Such a file stays in the list, so the player can see it and the warning, but OK is disabled.
TEST_F(LoadGameScreenTest, AFileNeedingAMissingModuleCannotBeTaken) {
    GameFileRecipe needy;
    // A module that is not installed in the test program.
    needy.modules.required.insert(15);
    needy.title = "Needs more";
    addFile(1, "needy.btt", needy);
    auto* screen = new LoadGameScreen(root, 325, 7, 7);
    ASSERT_EQ(screen->entryCount(), 1);
    EXPECT_NE(screen->listed()[0]->missingModule, 0);
    EXPECT_FALSE(screen->okButton->enabled);
    EXPECT_NE(screen->moduleWarning, nullptr);
    screen->close();
}

TEST_F(LoadGameScreenTest, TheDestructorTellsTheHost) {
    auto* screen = new LoadGameScreen(root, 326, 7, 7);
    // Deletes the screen directly instead of closing it, to show that the report to the host comes
    // from the destructor and arrives exactly once.
    delete screen;
    ASSERT_EQ(host.closedLoadScreens.size(), 1u);
    EXPECT_EQ(host.closedLoadScreens[0], screen);
}

}  // namespace
