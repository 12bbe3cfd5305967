// The front end's questions in the running game: the saved-game list asks with
// the battle's yes-or-no window before it deletes, and the command-binding
// screen waits for a key with the battle's key prompt, whose key then stands in
// the reloaded hot keys; the options' Messages page opens and closes. Each is
// drawn into the test output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/app_test_support.h"
#include "app/village_app_game.h"
#include "battleview/panels/battle_dialogs.h"
#include "battleview/panels/info_windows.h"
#include "core/text/text_database.h"
#include "frontend/front_end_test_support.h"
#include "frontend/load_game/load_game_screen.h"
#include "frontend/options/hotkeys_screen.h"
#include "frontend/options/options_screen.h"
#include "map/obstacles/map_trees.h"
#include "ui/framed_popup.h"
#include "ui/image_button.h"

namespace {

constexpr int kShotWidth = 1024, kShotHeight = 768;

class FrontEndQuestionsApp : public apptest::VillageAppGame {
protected:
    void SetUp() override { makeGame(kShotWidth, kShotHeight, "brov front-end questions"); }
    static ImageButton* labelled(Widget& w, const std::string& label) {
        for (Widget* c : w.children)
            if (auto* b = dynamic_cast<ImageButton*>(c); b && b->label == label) return b;
        return nullptr;
    }
    template <class T>
    static T* childOf(Widget* parent) {
        for (Widget* c : parent ? parent->children : std::vector<Widget*>{})
            if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    apptest::TempUserFolder user;  // made before the game, so its folders lie here
};

TEST_F(FrontEndQuestionsApp, TheSavedGameListAsksBeforeItDeletes) {
    const std::string saves = gameApp->files.userFolders[3].path;
    ASSERT_EQ(saves.rfind(user.root, 0), 0u) << saves;
    fetest::GameFileRecipe recipe;
    recipe.kind = kFileSavedBattle;
    recipe.title = "Old battle";
    const std::string file = saves + "/old battle.bts";
    ASSERT_TRUE(fetest::writeBytes(file, fetest::gameFileBytes(recipe)));
    ASSERT_TRUE(fetest::writeBytes(saves + "/kept battle.bts", fetest::gameFileBytes(recipe)));

    gameApp->handleCommand(327);  // the main menu's "Load Saved Game"
    frameStep();
    LoadGameScreen* screen = gameApp->loadGameScreen;
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->entryCount(), 2);
    // The list is ordered by modification time: the old battle's row is chosen.
    FilePath chosen;
    for (int i = 0; i < 2 && screen->selectedPath(chosen) && chosen.path != file; ++i) screen->moveSelection(31);
    ASSERT_EQ(chosen.path, file);
    screen->sendCommand(LoadGameScreen::kDelete);
    auto* question = dynamic_cast<BattleConfirmationDialog*>(coreSystem->topWindow());
    ASSERT_NE(question, nullptr);
    frameStep();
    frameStep();
    apptest::writeAppShot("load_game_delete_question.bmp", kShotWidth, kShotHeight);

    ImageButton* yes = labelled(*question, "Yes");
    ASSERT_NE(yes, nullptr);
    question->sendCommand(yes->command);
    frameStep();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(saves + "/kept battle.bts"));
    ASSERT_EQ(gameApp->loadGameScreen, screen);
    EXPECT_EQ(screen->entryCount(), 1);
}

TEST_F(FrontEndQuestionsApp, TheKeyPromptTakesTheNextKeyAndTheNewBindingIsRead) {
    gameApp->handleCommand(357);  // the main menu's "Options"
    frameStep();
    auto* options = childOf<OptionsScreen>(gameApp->rootPanel);
    ASSERT_NE(options, nullptr);
    // The Messages page first: drawn, and left by its OK.
    options->sendCommand(OptionsScreen::kToggles);
    auto* toggles = childOf<MessageTogglesDialog>(options);
    ASSERT_NE(toggles, nullptr);
    frameStep();
    frameStep();
    apptest::writeAppShot("options_message_toggles.bmp", kShotWidth, kShotHeight);
    toggles->sendCommand(MessageTogglesDialog::kOk);
    EXPECT_TRUE(toggles->closed);
    frameStep();
    apptest::writeAppShot("options_screen.bmp", kShotWidth, kShotHeight);
    options->sendCommand(359);
    frameStep();
    auto* keys = childOf<HotkeysScreen>(options);
    ASSERT_NE(keys, nullptr);
    ASSERT_GT(keys->rows.size(), 2u);
    // The last page holds the misc keys, labelled by the key card's actions.
    EXPECT_EQ(keys->rows.back().label, "CHAT");
    EXPECT_EQ(keys->rows.back().key, '`');
    EXPECT_EQ(keys->rows[keys->rows.size() - 3].label, "RENDERING QUALITY (-)");
    const int32_t lastPage = (int32_t(keys->rows.size()) - 1) / kKeyRowsPerPage;
    for (int32_t p = 0; p < lastPage; ++p) keys->sendCommand(HotkeysScreen::kNextPage);
    frameStep();
    frameStep();
    apptest::writeAppShot("command_keys_last_page.bmp", kShotWidth, kShotHeight);
    for (int32_t p = 0; p < lastPage; ++p) keys->sendCommand(HotkeysScreen::kPreviousPage);
    ASSERT_EQ(keys->page, 0);
    const std::string before = activeTextDatabase->lookup("command keys direct", 0);
    const int32_t newKey = before == "J" || before == "j" ? 'K' : 'J';
    // The second line, the first battle command.
    keys->mouseEvent(kMouseLeftDown, 400, 600 - 15 + 6, 0);
    auto* prompt = dynamic_cast<KeyCaptureWindow*>(coreSystem->topWindow());
    ASSERT_NE(prompt, nullptr);
    frameStep();
    frameStep();
    apptest::writeAppShot("command_keys_prompt.bmp", kShotWidth, kShotHeight);

    appHandler->keyPressed(newKey + ('a' - 'A'), false, false);  // typed in lower case
    // The prompt's and the screen's timers, driven by hand.
    prompt->onTimer();
    EXPECT_TRUE(prompt->closed);
    keys->onTimer();
    EXPECT_EQ(keys->rows[1].key, newKey);
    keys->sendCommand(HotkeysScreen::kDone);
    EXPECT_TRUE(std::filesystem::exists(user.userFolder() + "/hotkeys.txt"));
    EXPECT_EQ(activeTextDatabase->lookup("command keys direct", 0), std::string(1, char(newKey)))
        << "the reloaded hot keys hold the new binding";
    EXPECT_EQ(activeTextDatabase->variantCount("misc keys"), 14) << "the key card's fixed keys come through the file";
}

// The Messages page's two switches reach the options record on its OK, the trees
// take the reduced detail at once, and the page opens on them next time.
TEST_F(FrontEndQuestionsApp, TheMessagesPageKeepsItsSwitchesInTheOptions) {
    gameApp->options.reducedTreeDetail = false;
    gameApp->options.bumpMappingOff = false;
    gameApp->handleCommand(357);
    frameStep();
    auto* options = childOf<OptionsScreen>(gameApp->rootPanel);
    ASSERT_NE(options, nullptr);
    options->sendCommand(OptionsScreen::kToggles);
    auto* toggles = childOf<MessageTogglesDialog>(options);
    ASSERT_NE(toggles, nullptr);
    toggles->treeDetail->select(1, false);
    toggles->bumpMapping->select(1, false);
    toggles->sendCommand(MessageTogglesDialog::kOk);
    EXPECT_TRUE(gameApp->options.reducedTreeDetail);
    EXPECT_TRUE(gameApp->options.bumpMappingOff);
    EXPECT_TRUE(treesReducedDetail);
    frameStep();
    options->sendCommand(OptionsScreen::kToggles);
    MessageTogglesDialog* again = nullptr;
    for (Widget* c : options->children)
        if (auto* d = dynamic_cast<MessageTogglesDialog*>(c); d && !d->closed) again = d;
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->treeDetail->current, 1);
    EXPECT_EQ(again->bumpMapping->current, 1);
    again->treeDetail->select(0, false);
    again->sendCommand(MessageTogglesDialog::kOk);
    EXPECT_FALSE(gameApp->options.reducedTreeDetail);
    EXPECT_FALSE(treesReducedDetail);
}

}  // namespace
