// The game application's own rules: command dispatch, play mode, file kinds,
// language column, user folders, force names, variant tags, module icons, the
// missing-archive notice and the frame answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "support/temp_folder.h"
#include "app/core_system.h"
#include "app/game_app.h"
#include "core/io/haval.h"
#include "audio/music.h"
#include "audio/sound_system.h"
#include "battle/battle.h"
#include "battleview/game_screen.h"
#include "core/time/clock.h"
#include "core/io/resource_manager.h"
#include "engine/images/font.h"
#include "engine/images/image.h"
#include "core/io/stream.h"
#include "core/text/text_database.h"
#include "editor/scenario_editor.h"
#include "frontend/front_end_screens.h"
#include "frontend/load_game/load_game_screen.h"
#include "scenario/content_modules.h"
#include "frontend/quick_battle/quick_battle_screen.h"
#include "ui/framed_popup.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"

namespace {

namespace fs = std::filesystem;

// A core system over a throw-away resources folder, a temporary user folder,
// and a game application with its fields only (no start-up).
class GameAppTest : public ::testing::Test {
protected:
    // The display size is set by hand because screens are laid out from it: 1024 by 768 is the
    // size the position checks reckon with. No game object is made here, so that a test can first
    // fill the Data folder and then call start().
    void SetUp() override {
        ASSERT_TRUE(data.made());
        resetShellState();
        displayWidth = 1024;
        displayHeight = 768;
    }
    // The application goes before the core system, the reverse of the order in start(). Deleting a
    // null pointer does nothing, so a test that was skipped before start() passes through here
    // too. The font-code test has already deleted both objects, so this also relies on the two
    // globals being null again after their objects are gone.
    void TearDown() override {
        delete appHandler;
        delete coreSystem;
        resetShellState();
        // The module table is a global that outlives the test; an installed flag left set would
        // change which archives and icons the next test expects.
        for (int i = 0; i < kContentModuleCount; ++i) contentModuleTable[i].installed = 0;
    }
    // Builds the core system (after the Data folder is filled) and the game application.
    GameApp& start() {
        // The pointer is dropped on purpose: the new object is reached through the global
        // coreSystem from here on. It has to stand before the application is made.
        new CoreSystem();
        app = new GameApp(GameApp::FieldsOnly{});
        return *app;
    }
    // A table is a key line followed by its entries, each behind "<E>" and numbered from 0. The
    // length is passed along with the bytes. A failing ASSERT in here leaves only this helper, and
    // the calling test runs on.
    void loadTexts(const std::string& table) {
        ASSERT_TRUE(coreSystem->textDatabase->loadText(table.data(), uint32_t(table.size())));
    }
    // An empty file is enough to count as a present archive. The temporary stream closes at the
    // end of the statement, so the file is on disk when the call returns.
    void touchArchive(const std::string& name) { std::ofstream(resources + "/Data/" + name + ".brz"); }
    // True when the context is there, so tests skip on the negated call. The skip itself has to
    // stand in the test body, because GTEST_SKIP returns only from the function it is written in.
    bool needGl() { return apptest::sharedGlContext() != nullptr; }

    // These members outlive TearDown, which deletes the game first, so both folders are still
    // there while the game shuts down.
    apptest::TempUserFolder user;
    testsupport::TempDataFolder data{"brov-gameapp"};  // the resources folder
    // Initialised from data, and members are built in the order of their declaration, so this has
    // to stay below it.
    const std::string resources = data.path();
    // A typed view of the application made by start(). It does not own it: the object is deleted
    // through appHandler, after which this pointer must not be used.
    GameApp* app = nullptr;
};

// ---------------------------------------------------------------- dispatch

struct ModeCase {
    // The mode put in place before the code is sent; the field mode below is the one expected
    // afterwards.
    uint32_t startMode;
    int32_t code;
    uint32_t mode;
    uint32_t variant;  // checked when the code enters mode 2
};

TEST_F(GameAppTest, CodesThatEnterOrEndAnInteractionMode) {
    // The columns are start mode, code, expected mode and variant. The row {6, 13, 2, 1} reads:
    // from mode 6, code 13 enters mode 2 with target variant 1. In a row such as {2, 23, 2, 0} the
    // mode was 2 already, so its last number is not compared.
    const ModeCase cases[] = {
        // Without a selection a movement code only ends the mode: there is no
        // unit to move and no other object to place.
        {0, 1, 0, 0},   {3, 11, 0, 0},  {0, 12, 2, 0},  {6, 13, 2, 1},  {0, 17, 2, 2},  {0, 19, 2, 3},
        {0, 14, 3, 0},  {0, 18, 4, 0},  {0, 16, 6, 0},  {6, 16, 6, 0},  {5, 15, 0, 0},  {2, 20, 0, 0},
        {2, 21, 0, 0},  {2, 22, 0, 0},  {2, 23, 2, 0},  {2, 24, 2, 0},  {2, 26, 2, 0},  {2, 27, 2, 0},
        {2, 28, 2, 0},  {2, 29, 2, 0},  {2, 31, 2, 0},  {2, 33, 2, 0},  {2, 35, 0, 0},  {0, 35, 0, 0},
        {3, 72, 0, 0},  {3, 74, 0, 0},  {3, 75, 3, 0},  {0, 86, 5, 0},  {9, 88, 5, 0},  {3, 119, 0, 0},
    };
    GameApp& g = start();
    for (const ModeCase& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " in mode " + std::to_string(c.startMode));
        g.interactionMode = c.startMode;
        // No row expects 99, so a code that enters mode 2 without setting the variant is caught
        // instead of passing on a value left by the row before.
        g.targetVariant = 99;
        g.handleCommand(c.code);
        EXPECT_EQ(g.interactionMode, c.mode);
        if (c.mode == 2 && c.startMode != 2) {
            EXPECT_EQ(g.targetVariant, c.variant);
        }
    }
}

TEST_F(GameAppTest, PickCodesDoNothingWithoutABattle) {
    // Object, ground and menu picks exist only over a battle's map.
    GameApp& g = start();
    for (int32_t code : {117, 118, 120}) {
        for (uint32_t mode : {0u, 1u}) {
            SCOPED_TRACE("code " + std::to_string(code) + " in mode " + std::to_string(mode));
            g.interactionMode = mode;
            g.releasePending = 0;
            g.handleCommand(code);
            EXPECT_EQ(g.interactionMode, mode);
            EXPECT_EQ(g.releasePending, 0);
        }
    }
}

TEST_F(GameAppTest, AGroundPickWithoutAnInteractionAsksForTheRelease) {
    GameApp& g = start();
    Battle current(51);  // publishes itself
    g.interactionMode = 0;
    g.releasePending = 0;
    g.handleCommand(118);
    // The battle is a local of this test and dies before TearDown deletes the game, so the global
    // must stop pointing at it.
    battleInstance = nullptr;
    EXPECT_EQ(g.releasePending, 1);
    EXPECT_EQ(g.interactionMode, 0u);
}

TEST_F(GameAppTest, ArcOrderStartsAfreshOnlyWhenItsModeIsNew) {
    GameApp& g = start();
    // Any value other than -1, which stands for no first click yet, would do here; it plays the
    // angle left over from an earlier order.
    g.arcOrder.firstAngle = 1.5f;
    g.handleCommand(14);
    EXPECT_EQ(g.arcOrder.firstAngle, -1.0f);
    g.arcOrder.firstAngle = 1.5f;  // the first click was made
    g.handleCommand(14);
    EXPECT_EQ(g.arcOrder.firstAngle, 1.5f) << "repeating the code keeps the first click";
    // Code 18 changes from mode 3 to mode 4. The mode is new although an arc was already being
    // ordered, so the angle kept above is dropped this time.
    g.handleCommand(18);
    EXPECT_EQ(g.interactionMode, 4u);
    EXPECT_EQ(g.arcOrder.firstAngle, -1.0f);
}

TEST_F(GameAppTest, IgnoredCodesChangeNothing) {
    // Single codes from the gaps between the commands, with one far above them and a negative one;
    // the loops below add the longer unused ranges.
    std::vector<int32_t> codes = {0, 32, 34, 323, 329, 369, 1000, -1};
    for (int32_t c = 36; c <= 71; ++c) codes.push_back(c);
    for (int32_t c = 76; c <= 85; ++c) codes.push_back(c);
    for (int32_t c = 89; c <= 116; ++c) codes.push_back(c);
    for (int32_t c = 333; c <= 348; ++c) codes.push_back(c);
    for (int32_t c = 351; c <= 356; ++c) codes.push_back(c);
    for (int32_t c = 358; c <= 367; ++c) codes.push_back(c);
    GameApp& g = start();
    Widget* popup = new Widget(nullptr, 0, 0, 10, 10, false, true, false);
    for (int32_t code : codes) {
        SCOPED_TRACE("code " + std::to_string(code));
        // The state is laid out again for each code, with values that differ from what a reset
        // would leave, so a change is pinned to the code that made it and a needless reset shows
        // as well.
        g.interactionMode = 9;
        g.popupMenu = popup;
        g.rememberedMode = 7;
        g.selectedWaypointIndex = 2;
        g.session.startCommand = 0;
        g.handleCommand(code);
        EXPECT_EQ(g.interactionMode, 9u);
        EXPECT_EQ(g.popupMenu, popup);
        EXPECT_FALSE(popup->closed);
        EXPECT_EQ(g.rememberedMode, 7u);
        EXPECT_EQ(g.selectedWaypointIndex, 2);
        EXPECT_EQ(g.session.startCommand, 0u);
        // No front-end screen has been opened, since opening one makes a root panel.
        EXPECT_EQ(g.rootPanel, nullptr);
        EXPECT_EQ(coreSystem->running, 1);
    }
}

TEST_F(GameAppTest, StoreyAndOfferCodesLeaveTheModeAloneWithoutUnits) {
    GameApp& g = start();
    // Code 221 is also the storey row's command in the popup test below. There it ends mode 8
    // because a battle is present; here there is none, so the mode has to stay.
    for (int32_t code : {121, 170, 220, 221, 300, 321}) {
        g.interactionMode = 8;
        g.handleCommand(code);
        EXPECT_EQ(g.interactionMode, 8u) << code;
    }
}

TEST_F(GameAppTest, RemoveLastWaypointInTheListPopupOnlyClosesThePopup) {
    GameApp& g = start();
    for (uint32_t mode : {8u, 9u}) {
        Widget* popup = new Widget(nullptr, 0, 0, 10, 10, false, true, false);
        g.interactionMode = mode;
        g.popupMenu = popup;
        g.handleCommand(35);
        // Closing only marks the widget, and the deletion waits for deleteClosedWidgets, so the
        // flag can still be read through this pointer.
        EXPECT_TRUE(popup->closed) << mode;
        EXPECT_EQ(g.popupMenu, nullptr);
        EXPECT_EQ(g.interactionMode, 0u);
    }
}

TEST_F(GameAppTest, AChosenPopupIsForgottenBeforeItIsDeleted) {
    GameApp& g = start();
    for (bool inBattle : {false, true}) {
        SCOPED_TRACE(inBattle ? "in a battle" : "without a battle");
        Battle current(51);
        // The constructor has already published the battle, so the round without one has to take
        // it back here.
        battleInstance = inBattle ? &current : nullptr;
        // A storey popup as the battle opens it: a framed menu under the root.
        auto* menu = new FramedPopupMenu(3, 150, false);
        auto* storey = new FramedPopupMenuItem(menu, "storey 1", 221, true, false);
        // Opening hangs the menu below the root widget, which the next line checks; from then on
        // the widget tree has it.
        menu->openAtAbsolute(100, 100);
        ASSERT_TRUE(Widget::root()->contains(menu));
        g.popupMenu = menu;
        g.interactionMode = 8;

        // The row sends its own command, 221, as a click would. That closes the menu and runs the
        // game's command, and the game has to drop its popup pointer on the way.
        storey->sendCommand(storey->command);  // the player chooses the row
        EXPECT_EQ(g.popupMenu, nullptr);
        EXPECT_EQ(g.interactionMode, inBattle ? 0u : 8u) << "the interaction ends only in a battle";
        coreSystem->deleteClosedWidgets();  // the next frame deletes the closed menu
        // In the round without a battle the mode is still 8 at this point, so this call really has
        // an interaction to end while the menu is already freed memory.
        g.cancelInteraction(false);  // must not reach the deleted menu
        EXPECT_EQ(g.interactionMode, 0u);
        // The battle ends with this round of the loop, so the global is cleared before it does.
        battleInstance = nullptr;
    }
}

TEST_F(GameAppTest, ADismissedPopupIsForgottenToo) {
    GameApp& g = start();
    auto* menu = new FramedPopupMenu(3, 150, false);
    new FramedPopupMenuItem(menu, "storey 1", 221, true, false);
    menu->openAtAbsolute(100, 100);
    g.popupMenu = menu;
    g.interactionMode = 9;
    // The press outside is sent by hand. It closes the menu without choosing a row, so no command
    // reaches the game and the popup pointer must be cleared by the closing itself.
    menu->mouseEvent(kMouseLeftOutside, 0, 0, 0);
    EXPECT_EQ(g.popupMenu, nullptr);
    // Frees the menu for real; the cancel that follows would read freed memory if the game still
    // held the pointer.
    coreSystem->deleteClosedWidgets();
    g.cancelInteraction(false);
    EXPECT_EQ(g.interactionMode, 0u);
}

TEST_F(GameAppTest, CancelInteractionRemembersOnlyWhenAsked) {
    GameApp& g = start();
    g.interactionMode = 1;
    g.cancelInteraction(true);
    EXPECT_EQ(g.rememberedMode, 1u);
    EXPECT_EQ(g.interactionMode, 0u);
    // A second mode, different from the remembered 1, so that remembering it by mistake would show
    // as 3.
    g.interactionMode = 3;
    g.cancelInteraction(false);
    EXPECT_EQ(g.rememberedMode, 1u);
}

TEST_F(GameAppTest, FaceAfterAMovementModeWithoutAUnitChoosesNoWaypoint) {
    // Without a unit of the local side no waypoint can be chosen; the mode still starts.
    GameApp& g = start();
    // Cancelling with true leaves mode 1 in rememberedMode, which is how code 16 can tell that it
    // follows a movement order. The index -1 means that no waypoint is selected.
    g.interactionMode = 1;
    g.cancelInteraction(true);
    g.handleCommand(16);
    EXPECT_EQ(g.interactionMode, 6u);
    EXPECT_EQ(g.selectedWaypointIndex, -1);
}

TEST_F(GameAppTest, QuitClearsTheRunningFlag) {
    GameApp& g = start();
    // The command only clears the flag. The application and the core system are still there
    // afterwards and are deleted by TearDown.
    g.handleCommand(322);
    EXPECT_EQ(coreSystem->running, 0);
}

TEST_F(GameAppTest, OptionQEndsTheProgramOutsideABattle) {
    GameApp& g = start();
    // The option key reaches the same flag as command 322, without any question in between when no
    // battle is running.
    g.optionKeyPressed('Q', false);
    EXPECT_EQ(coreSystem->running, 0);
}

TEST_F(GameAppTest, FrontEndCommandsOpenTheirScreens) {
    if (!needGl()) GTEST_SKIP() << "no OpenGL context";
    GameApp& g = start();
    // The three codes share one screen class and differ in the command stored in its mode. They
    // are sent one after another, so the second and third also replace a screen that is already
    // open.
    for (int32_t code : {325, 326, 327}) {
        g.handleCommand(code);
        EXPECT_EQ(g.session.startCommand, uint32_t(code));
        ASSERT_NE(g.loadGameScreen, nullptr);
        EXPECT_EQ(g.loadGameScreen->mode.command, uint32_t(code));
        EXPECT_EQ(g.loadGameScreen->filter.battleTypeA, 7);
        EXPECT_EQ(g.loadGameScreen->parent, g.rootPanel);
        ASSERT_NE(g.rootPanel, nullptr);
        EXPECT_TRUE(g.rootPanel->fillBackground);
    }
    g.handleCommand(328);
    ASSERT_NE(g.quickBattleScreen, nullptr);
    EXPECT_EQ(g.quickBattleScreen->parent, g.rootPanel);

    // The receiver's pending header is the one the screen change forgets.
    g.session.receiver.pendingMessageCode = 9;
    // Both halves of the header are set to non-zero values first, so the zeros below can only come
    // from command 368.
    g.session.receiver.pendingMessageLength = 40;
    g.handleCommand(368);
    EXPECT_EQ(g.session.receiver.pendingMessageCode, 0u);
    EXPECT_EQ(g.session.receiver.pendingMessageLength, 0u);
    // Exactly one child: the new screen takes the place of the one before and is not stacked on
    // it.
    ASSERT_EQ(g.rootPanel->children.size(), 1u);
    EXPECT_NE(dynamic_cast<NetworkJoinScreen*>(g.rootPanel->children[0]), nullptr);

    g.handleCommand(357);
    ASSERT_EQ(g.rootPanel->children.size(), 1u);
    EXPECT_NE(dynamic_cast<OptionsScreen*>(g.rootPanel->children[0]), nullptr);

    // Side 1 is chosen first, so that the step back to 0 with code 349 has something to change.
    g.handleCommand(350);
    EXPECT_EQ(g.files.localSide, 1u);
    g.handleCommand(349);
    EXPECT_EQ(g.files.localSide, 0u);

    // The editor replaces the front end altogether, hence the null root panel; from then on
    // playMode() answers 5 whatever front-end command came before.
    g.handleCommand(324);
    EXPECT_NE(scenarioEditor, nullptr);
    EXPECT_EQ(g.rootPanel, nullptr);
    EXPECT_EQ(g.playMode(), 5u);
    // TearDown deletes only the application and the core system, so the editor has to be deleted
    // here, while both are still there.
    delete scenarioEditor;
}

TEST_F(GameAppTest, ScreensClosedWithTheWindowsAreForgotten) {
    if (!needGl()) GTEST_SKIP() << "no OpenGL context";
    GameApp& g = start();
    g.handleCommand(327);
    ASSERT_NE(g.loadGameScreen, nullptr);
    Widget* popup = new Widget(nullptr, 0, 0, 10, 10, false, true, false);
    g.popupMenu = popup;
    g.interactionMode = 9;
    g.handleCommand(357);  // the options screen replaces every window
    EXPECT_EQ(g.loadGameScreen, nullptr);
    EXPECT_EQ(g.popupMenu, nullptr);
    // The screen change only marked the widgets as closed. This frees them, so a pointer still
    // kept by the game would now lead to freed memory in the calls below.
    coreSystem->deleteClosedWidgets();
    // Keys, the wheel and ending the mode must not reach the deleted widgets.
    g.scrollWheel(3);
    g.keyPressed('a', false, false);
    g.cancelInteraction(false);
    EXPECT_EQ(g.interactionMode, 0u);
}

TEST_F(GameAppTest, StartChosenFileFallsBackToTheMainMenu) {
    if (!needGl()) GTEST_SKIP() << "no OpenGL context";
    GameApp& g = start();
    // No load-game screen, then one whose list is empty: both show the main menu.
    for (bool withScreen : {false, true}) {
        SCOPED_TRACE(withScreen ? "empty list" : "no screen");
        // Command 327 opens the screen over a user folder without any saved games, which gives the
        // empty list.
        if (withScreen) g.handleCommand(327);
        // A start state other than 0, so that the return to the main menu is seen to reset it.
        g.session.startState = 3;
        g.handleCommand(332);
        EXPECT_EQ(g.session.startState, 0u);
        EXPECT_EQ(g.loadGameScreen, nullptr);
        ASSERT_NE(g.rootPanel, nullptr);
        ASSERT_FALSE(g.rootPanel->children.empty());
        EXPECT_NE(dynamic_cast<SplashScreen*>(g.rootPanel->children[0]), nullptr);
    }
}

TEST_F(GameAppTest, RestartQuickBattleResetsThenOpensAFreshScreen) {
    if (!needGl()) GTEST_SKIP() << "no OpenGL context";
    GameApp& g = start();
    // Traces of an earlier game. The command must clear both before the new screen opens: 5
    // becomes 0 and waypoint 3 becomes -1.
    g.session.startState = 5;
    g.selectedWaypointIndex = 3;
    g.handleCommand(331);
    EXPECT_EQ(g.session.startState, 0u);
    EXPECT_EQ(g.selectedWaypointIndex, -1);
    ASSERT_NE(g.quickBattleScreen, nullptr);
    EXPECT_EQ(g.quickBattleScreen->parent, g.rootPanel);
}

// ---------------------------------------------------------------- play mode, file kinds

TEST(GameAppPlayMode, StoredModeConnectionAndEditor) {
    // A stored 6 turns into 4 while connected and into 5 while the editor is open, and otherwise
    // stays 6. A stored 4 is kept even with both the connection and the editor, and a stored 3 is
    // not changed by a connection.
    struct Case {
        uint32_t stored;
        bool connected, editor;
        uint32_t expected;
    } cases[] = {
        {6, true, false, 4}, {6, false, false, 6}, {4, true, true, 4}, {4, false, false, 4},
        {6, false, true, 5}, {0, false, true, 5}, {3, true, false, 3}, {1, false, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameApp::playModeFor(c.stored, c.connected, c.editor), c.expected)
            << c.stored << " " << c.connected << " " << c.editor;
}

TEST(GameAppFileKinds, ByTheFirstThreeLettersOfTheExtension) {
    // Kind 9 means no known kind. The rows show that case does not matter (EMA), that letters
    // after the third are ignored ("btbx" counts as "btb", kind 1), that two letters are too few,
    // and that a dot in a folder's name is no extension.
    struct Case {
        const char* path;
        uint32_t kind;
    } cases[] = {
        {"a.btt", 0},          {"b.btb", 1},     {"c.bts", 2},   {"game.EMA", 3},  {"x/y.cam", 4},
        {"Preferences.pfc", 5}, {"hotkeys.txt", 6}, {"a.xml", 7}, {"noextension", 9}, {"a.doc", 9},
        {"dir.d/file", 9},     {"a.btbx", 1},    {"a.bt", 9},
    };
    for (const Case& c : cases) EXPECT_EQ(GameApp::fileKindOfPath(FilePath(c.path)), c.kind) << c.path;
    // The second argument marks the path as a folder, and that outweighs the extension, which
    // alone would give kind 0.
    EXPECT_EQ(GameApp::fileKindOfPath(FilePath("folder.btt", true)), 9u) << "a folder has no kind";
}

// ---------------------------------------------------------------- language column

TEST_F(GameAppTest, LanguageColumnIsTheLastListedCodeOrZero) {
    // The column is the entry number of the matching code, counted from 0. With E, G, F listed, F
    // gives 2; with E, G, G listed, G gives 2 because the later entry wins. A code that is not
    // listed, or a table without the key, gives 0.
    struct Case {
        const char* table;
        const char* language;
        int32_t column;
    } cases[] = {
        {"codes for languages supported\n<E>E\n", "G", 0},
        {"codes for languages supported\n<E>E\n", "E", 0},
        {"codes for languages supported\n<E>E\n<E>G\n<E>F\n", "F", 2},
        {"codes for languages supported\n<E>E\n<E>G\n<E>F\n", "G", 1},
        {"codes for languages supported\n<E>E\n<E>G\n<E>G\n", "G", 2},
        {"codes for languages supported\n<E>E\n<E>G\n<E>F\n", "I", 0},
        {"other\n<E>x\n", "E", 0},
    };
    GameApp& g = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " / " + c.language);
        // Goes back to column 0 before the table is read, so that no round depends on the language
        // chosen in the one before.
        coreSystem->setLanguage(0);
        loadTexts(c.table);
        g.options.languageCode = languageCodeFromString(c.language);
        EXPECT_EQ(g.selectLanguageColumn(), c.column);
    }
}

// ---------------------------------------------------------------- user folders

TEST_F(GameAppTest, UserFoldersAreMadeInsideTheUserFolderOnly) {
    GameApp& g = start();
    // Entry 0 names the games folder and the others its sub-folders; an entry's number is also its
    // index in userFolders.
    loadTexts(
        "directories\n<E>Games\n<E>Scenarios\n<E>Hotkeys\n<E>Saved\n<E>Incoming\n<E>Outgoing\n<E>Camp\n<E>Maps\n");
    g.createUserFolders();
    const std::string games = user.userFolder() + "/Games";
    ASSERT_EQ(g.files.userFolders.size(), 8u);
    EXPECT_EQ(g.files.userFolders[0].path, games);
    EXPECT_TRUE(g.files.userFolders[0].isFolder);
    // Entry 0 is the parent that the loop joins in front, and entry 2 is left out because it gets
    // no folder, as checked at the end.
    const char* made[] = {"Scenarios", "Saved", "Incoming", "Outgoing", "Camp", "Maps"};
    for (const char* name : made) EXPECT_TRUE(fs::is_directory(games + "/" + name)) << name;
    // The skipped entry 2 leaves a gap and does not shift the later ones: "Saved" is entry 3 and
    // stays at index 3.
    EXPECT_EQ(g.files.userFolders[3].path, games + "/Saved");
    EXPECT_FALSE(fs::exists(games + "/Hotkeys")) << "entry 2 is never made";
    EXPECT_TRUE(g.files.userFolders[2].path.empty());
}

TEST_F(GameAppTest, FolderTextsThatLeaveTheUserFolderAreRefused) {
    GameApp& g = start();
    // Even this forbidden absolute target lies below the temporary root, so a failing check would
    // leave nothing elsewhere on the disk.
    const std::string outside = user.root + "/outside";
    // Entries 0 and 1 climb out with "..", entry 3 is an absolute path outside, and entry 4 is a
    // proper nested path. Since entry 0 is refused, the games folder becomes the user folder, and
    // "ok/deeper" is therefore made directly below that.
    loadTexts("directories\n<E>../../outside\n<E>../escape\n<E>x\n<E>" + outside + "\n<E>ok/deeper\n");
    g.createUserFolders();
    const std::string base = user.userFolder();
    EXPECT_EQ(g.files.userFolders[0].path, base) << "a refused games folder falls back to the user folder";
    EXPECT_EQ(g.files.userFolders[1].path, base) << "a refused sub-folder uses the games folder";
    EXPECT_EQ(g.files.userFolders[3].path, base);
    EXPECT_EQ(g.files.userFolders[4].path, base + "/ok/deeper");
    EXPECT_TRUE(fs::is_directory(base + "/ok/deeper"));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(user.root + "/data/escape"));
    EXPECT_FALSE(fs::exists(user.root + "/outside"));
}

TEST(GameAppUserSubfolder, JoinsOrRefuses) {
    // An empty result means refused. An absolute path passes only if it lies below the base:
    // "/u/Brov" is the base itself, and "/u/Brovx/y" merely begins with the same letters.
    // "a/../../b" ends above the base, while "..hidden" is an ordinary name that happens to start
    // with two dots.
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"Games", "/u/Brov/Games"},   {"a/b/", "/u/Brov/a/b"},   {"..", ""},
        {"a/../../b", ""},            {"/etc", ""},              {"/u/Brov/Games", "/u/Brov/Games"},
        {"/u/Brov", ""},              {"/u/Brovx/y", ""},        {"", ""},
        {"..hidden", "/u/Brov/..hidden"},
    };
    for (const Case& c : cases) EXPECT_EQ(userSubfolder("/u/Brov", c.text), c.result) << c.text;
}

// ---------------------------------------------------------------- force names

TEST(GameAppForceNames, EveryPlaceholderIsReplacedInMarkOrder) {
    // Records the placeholder numbers in the order in which the function asks for them.
    std::vector<int> asked;
    auto replacement = [&](int i) {
        asked.push_back(i);
        // Turns the number into a visible mark, so placeholder 3 becomes "<3>" and the result
        // shows which one stood where.
        return std::string("<") + char('0' + i) + ">";
    };
    EXPECT_EQ(GameApp::replaceForcePlaceholders("$$$ and $$$", replacement), "<3> and <3>");
    // The call above has already recorded its own placeholder, which would spoil the comparison of
    // the order below.
    asked.clear();
    // In the text placeholder 5 stands before placeholder 0, yet 0 is asked for first: the search
    // goes by placeholder number and not by position in the text.
    EXPECT_EQ(GameApp::replaceForcePlaceholders("^^^ before !!!", replacement), "<5> before <0>");
    EXPECT_EQ(asked, (std::vector<int>{0, 5})) << "placeholder 0 goes first";
    EXPECT_EQ(GameApp::replaceForcePlaceholders("no marks $$ !! @", replacement), "no marks $$ !! @");
    // The first three of the four signs form the placeholder, and the fourth is left as plain
    // text.
    EXPECT_EQ(GameApp::replaceForcePlaceholders("$$$$", replacement), "<3>$");
    // A replacement that brings its own placeholder back cannot loop for ever.
    const std::string looped = GameApp::replaceForcePlaceholders("!!!", [](int) { return std::string("!!!"); });
    EXPECT_EQ(looped, "!!!");
}

TEST_F(GameAppTest, ForceNamesUseTheReplacementTableOfTheirLanguageChoice) {
    GameApp& g = start();
    loadTexts(
        "force names\n<E>$$$ force\n<E>!!! against @@@\n"
        "force names bluered\n<E>B0\n<E>B1\n<E>B2\n<E>B3\n<E>B4\n<E>B5\n"
        "force names alliedaxis\n<E>A0\n<E>A1\n<E>A2\n<E>A3\n<E>A4\n<E>A5\n");
    // Entry 0 is "$$$ force". The mark "$$$" is placeholder 3, so entry 3 of the replacement table
    // goes in: A3 from the allied-axis table, or B3 from the blue-red one when the last argument
    // is true.
    EXPECT_EQ(g.forceName("force names", 0, false), "A3 force");
    EXPECT_EQ(g.forceName("force names", 0, true), "B3 force");
    EXPECT_EQ(g.forceName("force names", 1, false), "A0 against A1");
    std::string background;
    // The background name is made from the blue-red table: entry 2 for force 0 and entry 5 for
    // force 1.
    g.forceBackgroundImage(0, background);
    EXPECT_EQ(background, "force-specific background B2");
    // The same string is passed in again while it still holds the first name, so the call has to
    // replace the text and not add to it.
    g.forceBackgroundImage(1, background);
    EXPECT_EQ(background, "force-specific background B5");
}

// ---------------------------------------------------------------- variant tags

std::set<std::string> activeTags() {
    // Copied into a set so that the order in which tags were added does not matter to the
    // comparisons.
    const auto& tags = coreSystem->resourceManager.activeVariantTags();
    return std::set<std::string>(tags.begin(), tags.end());
}

TEST_F(GameAppTest, MapTagsFollowRegionDateTimeAndGround) {
    using Tags = std::set<std::string>;
    struct Case {
        // Months count from 0, so 11 and 0 are the two winter rows next to each other. Minutes
        // count from midnight: 720 is noon, while 60 (01:00) and 1300 (21:40) bring the night tag.
        // "mainland" is missing in month 7 of 1943 and present from the row for month 8 on.
        uint32_t region, minute, month, year, ground;
        Tags tags;
    } cases[] = {
        {0, 720, 9, 1944, 0, {"autumn", "cold", "mainland"}},
        {0, 720, 10, 1944, 0, {"autumn", "cold", "mainland"}},
        {0, 720, 11, 1944, 0, {"winter", "cold", "mainland"}},
        {0, 720, 0, 1944, 0, {"winter", "cold", "mainland"}},
        {0, 720, 3, 1944, 0, {"spring", "mainland"}},
        {0, 720, 4, 1944, 0, {"spring", "mainland"}},
        {0, 720, 5, 1944, 0, {"mainland"}},
        {0, 720, 8, 1944, 0, {"mainland"}},
        {0, 720, 7, 1943, 0, {}},
        {0, 720, 8, 1943, 0, {"mainland"}},
        {1, 720, 6, 1944, 0, {"north", "mainland"}},
        {0, 720, 6, 1944, 5, {"snow", "mainland"}},
        {0, 720, 6, 1944, 8, {"snow", "mainland"}},
        {0, 720, 6, 1944, 4, {"mainland"}},
        {0, 60, 6, 1944, 0, {"night", "mainland"}},
        {0, 1300, 0, 1943, 0, {"winter", "cold", "night"}},
    };
    GameApp& g = start();
    for (const Case& c : cases) {
        SCOPED_TRACE("month " + std::to_string(c.month) + " " + std::to_string(c.year) + " ground " +
                     std::to_string(c.ground) + " minute " + std::to_string(c.minute));
        // A level left by an earlier map. Its tag must be gone afterwards, which shows that the
        // call replaces the old levels and does not add to them.
        coreSystem->resourceManager.pushVariantLevelWith({"stale"});
        g.setMapVariantTags(c.region, c.minute, c.month, c.year, c.ground);
        EXPECT_EQ(activeTags(), c.tags);
        // Without the clearing the levels would pile up from round to round, so their number is
        // bounded as well as their tags.
        EXPECT_LE(coreSystem->resourceManager.variantLevelCount(), 1u);
    }
}

TEST_F(GameAppTest, ForceLoadsPushALevelWithNationOliveAndMud) {
    using Tags = std::set<std::string>;
    struct Case {
        // A nation's own tag does not depend on the date, but "olive" does: nation 2 gets it in
        // month 3 of 1944 and not in month 2. Nation 5 goes without it even in 1945, and the
        // numbers 0, 9, 13 and -1 add no nation tag at all.
        int32_t nation;
        uint32_t ground, year, month;
        Tags tags;
    } cases[] = {
        {2, 0, 1944, 3, {"base", "canadian", "olive"}},
        {2, 0, 1944, 2, {"base", "canadian"}},
        {1, 0, 1945, 0, {"base", "british", "olive"}},
        {4, 0, 1944, 11, {"base", "polish", "olive"}},
        {5, 0, 1945, 0, {"base", "french"}},
        {0, 0, 1945, 0, {"base"}},
        {9, 0, 1945, 6, {"base"}},
        {13, 0, 1945, 6, {"base"}},
        {-1, 4, 1943, 6, {"base", "muddy"}},
        {0, 4, 1943, 6, {"base", "muddy"}},
    };
    GameApp& g = start();
    ResourceManager& rm = coreSystem->resourceManager;
    for (const Case& c : cases) {
        SCOPED_TRACE("nation " + std::to_string(c.nation));
        // The bottom level is built anew with one known tag; it plays the map's level on which the
        // force's level is pushed.
        rm.clearVariantLevels();
        rm.addVariantTag("base");
        g.addForceResourceTagsFor(c.nation, c.ground, c.year, c.month);
        EXPECT_EQ(rm.variantLevelCount(), 2u);
        EXPECT_EQ(activeTags(), c.tags);
        // Taking off the top level has to undo everything the force added, in one step.
        rm.popVariantLevel();
        EXPECT_EQ(activeTags(), Tags{"base"}) << "the map's tags stay underneath";
    }
    // Dry and snow-covered ground never adds mud, whatever the draw.
    for (uint32_t ground : {0u, 1u, 7u, 8u}) {
        // Mud depends on a draw, so a single try without it would prove little; the call is
        // repeated fifty times for each ground.
        for (int i = 0; i < 50; ++i) {
            // Takes away the level pushed by the round before, which would otherwise stay below
            // the new one.
            rm.clearVariantLevels();
            g.addForceResourceTagsFor(0, ground, 1944, 6);
            ASSERT_EQ(activeTags().count("muddy"), 0u) << ground;
        }
    }
}

TEST_F(GameAppTest, NationTagJoinsTheTopLevel) {
    GameApp& g = start();
    ResourceManager& rm = coreSystem->resourceManager;
    rm.addVariantTag("mainland");
    // No level is pushed for these calls, so the new tag has to stand beside "mainland" and must
    // not displace it.
    g.addNationTag(3);
    g.addNationTag(12);
    g.addNationTag(40);
    EXPECT_EQ(activeTags(), (std::set<std::string>{"mainland", "newzealand"}));
}

// ---------------------------------------------------------------- main menu pieces

TEST_F(GameAppTest, MissingArchivesAreListedEveryOneOfThem) {
    // Every archive but rows 1, 2 (always needed) and 14 (a module) is there.
    for (int row = 0; row < kDataFileCount; ++row)
        if (row != 1 && row != 2 && row != 14) touchArchive(dataFileTable[row].name);
    // Called only now, after the archives have been put into the Data folder.
    start();
    // With every module marked as not installed, the archive of row 14 is not asked for and the
    // message names rows 1 and 2 only.
    for (int i = 0; i < kContentModuleCount; ++i) contentModuleTable[i].installed = 0;
    EXPECT_EQ(GameApp::missingDataFilesMessage(),
              std::string(kMissingDataFilesText) + "\r\n\r\nharrowmere v100b.brz\r\nharrowmere v101.brz\r\n")
        << "an archive of a module that is not installed is optional";
    // Sets the installed flags anew. The same folder now lacks three archives, because the module
    // that belongs to row 14 counts as installed.
    initContentModules();
    EXPECT_EQ(GameApp::missingDataFilesMessage(),
              "The following data files are missing.  Please contact customer service.\r\n\r\n"
              "harrowmere v100b.brz\r\nharrowmere v101.brz\r\nharrowmere v210c velcourt.brz\r\n");
}

TEST_F(GameAppTest, TheMainMenuShowsTheMissingArchivesBelowTheSplash) {
    if (!needGl()) GTEST_SKIP() << "no OpenGL context";
    for (int row = 0; row < kDataFileCount; ++row)
        if (row != 3 && row != 8) touchArchive(dataFileTable[row].name);
    GameApp& g = start();
    initContentModules();
    // A measuring font of 6-pixel glyphs for the notice's slot.
    Font measuring;
    FontMetrics metrics;
    metrics.cellWidth = 6;
    metrics.cellHeight = 12;
    // One width for all glyphs makes the wrapping predictable without loading a real font.
    for (auto& w : metrics.glyphWidths) w = 6;
    measuring.setMetrics(metrics);
    // The notice measures its text with the font in slot 22. The application has only its fields
    // here and has loaded no fonts, so the slot is filled by hand.
    g.fonts[22] = &measuring;
    g.showMainMenu();
    // The font is a local that dies before TearDown deletes the application, so the slot must not
    // go on pointing at it.
    g.fonts[22] = nullptr;
    ASSERT_NE(g.rootPanel, nullptr);
    ASSERT_EQ(g.rootPanel->children.size(), 2u);
    EXPECT_NE(dynamic_cast<SplashScreen*>(g.rootPanel->children[0]), nullptr);
    auto* notice = dynamic_cast<TextBlock*>(g.rootPanel->children[1]);
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->enabled) << "the notice does not take the clicks meant for the buttons";
    EXPECT_EQ(notice->width, 290);
    // The lines are joined with a bar, so a file name is found only if the wrapping left it in one
    // piece. "harrowmere v110.brz" has 19 characters, which at 6 pixels each take 114 of the
    // notice's 290.
    std::string all;
    for (const auto& line : notice->lines) all += line + "|";
    EXPECT_NE(all.find("harrowmere v110.brz"), std::string::npos) << all;
    EXPECT_NE(all.find("harrowmere v112.brz"), std::string::npos) << all;
}

TEST_F(GameAppTest, NoMessageWhenEveryArchiveIsThere) {
    for (const DataFileRow& row : dataFileTable) touchArchive(row.name);
    start();
    // The modules are marked as installed too, so that their archives are really asked for and the
    // empty message covers every row.
    initContentModules();
    EXPECT_EQ(GameApp::missingDataFilesMessage(), "");
}

// The notice of a missing module: its name and the first warning, or for an index that
// names no module the general line; the second warning always follows.
TEST_F(GameAppTest, ModuleWarningNamesTheModuleOrFallsBackToTheGeneralLine) {
    start();
    // Entry 0 is the general line, entry 1 follows the module's name, and entry 2 closes the text
    // in either case.
    loadTexts("module warning\n<E>A content module is missing.\n<E>is needed.\n<E>Some content needs it.\n");
    struct Case {
        int32_t index;
        const char* text;
    };
    for (const Case& c : {Case{1, "Morrowgate is needed. Some content needs it."},
                          Case{6, "Brindle is needed. Some content needs it."},
                          Case{9, "A content module is missing. Some content needs it."},
                          Case{-1, "A content module is missing. Some content needs it."}}) {
        // Filled beforehand, so that a call that adds to the text and does not replace it would
        // fail.
        std::string text = "old";
        moduleWarningText(c.index, text);
        EXPECT_EQ(text, c.text) << c.index;
    }
}

// The menu music keeps playing when asked again without a restart; a restart starts it
// anew; with the no-music setting the music (or the silence) is left as it is.
TEST_F(GameAppTest, PlayMusicKeepsRestartsOrLeavesTheMusicAlone) {
    GameApp& g = start();
    ASSERT_NE(coreSystem->soundSystem, nullptr);
    SoundSystem& sounds = *coreSystem->soundSystem;
    struct Case {
        const char* what;
        bool restart, noMusic;
        bool keptPlaying;
    };
    for (const Case& c : {Case{"again without restart", false, false, true},
                          Case{"restart", true, false, false},
                          Case{"no-music setting, restart", true, true, true},
                          Case{"no-music setting", false, true, true}}) {
        SCOPED_TRACE(c.what);
        g.stopMusic();
        // Counted while no music plays, so that with exactly one music sound the total is this
        // number plus one.
        const size_t before = sounds.allSounds().size();
        // The playing music is marked: a replacement may come back at the same address.
        g.musicSound = sounds.playSound("music intro", true, true, false, true);
        // A value no new music sound gets, since playMusic gives 100000. Finding it again
        // afterwards proves that the very same sound is still playing.
        g.musicSound->priority = 12345.0f;
        // This setting is the no-music choice the cases speak of.
        g.options.setting34 = c.noMusic;
        g.playMusic(0, true, c.restart, 0.38f);
        EXPECT_EQ(g.musicSound && g.musicSound->priority == 12345.0f, c.keptPlaying);
        // A replaced music sound is gone; its successor stands in its place.
        EXPECT_EQ(sounds.allSounds().size(), before + 1);
        if (!c.keptPlaying) {
            ASSERT_NE(g.musicSound, nullptr);
            EXPECT_EQ(g.musicSound->name(), "music intro");
            EXPECT_FLOAT_EQ(g.musicSound->gain, 0.38f);
            EXPECT_FLOAT_EQ(g.musicSound->priority, 100000.0f);
        }
        // Stopping must also take the sound out of the sound system, or every round would leave
        // one behind.
        g.stopMusic();
        EXPECT_EQ(sounds.allSounds().size(), before);
    }
    // Silence stays silence under the no-music setting.
    g.options.setting34 = true;
    // Restart is asked for, which would start the music if the setting were off, so only the
    // setting can account for the null pointer.
    g.playMusic(0, true, true, 0.38f);
    EXPECT_EQ(g.musicSound, nullptr);
}

// The skeleton bones by hierarchy level, 58 names; registering replaces any earlier table.
TEST_F(GameAppTest, BoneNamesAreRegisteredWithTheirLevels) {
    GameApp& g = start();
    ResourceManager& resources = coreSystem->resourceManager;
    // A bone that the game's own table does not hold, entered with a level other than 0 so that
    // its removal can be seen at the end.
    resources.setBoneLevel("bip01 tail", 6, false);
    g.registerBoneNames();
    std::vector<std::pair<std::string, int32_t>> bones;
    // Puts "bip01 " in front of each name. The empty name stands for the root bone, which is
    // "bip01" alone without a blank behind it.
    auto add = [&](int32_t level, std::initializer_list<const char*> names) {
        for (const char* n : names) bones.emplace_back(std::string("bip01") + (*n ? " " : "") + n, level);
    };
    add(0, {"", "pelvis", "spine"});
    add(1, {"spine1", "spine2", "spine3", "neck", "l clavicle", "r clavicle", "l upperarm", "r upperarm"});
    add(2, {"l forearm", "r forearm", "r hand"});
    add(3, {"l thigh", "r thigh", "l calf", "r calf"});
    add(4, {"head", "l hand", "l foot", "r foot"});
    for (const char* side : {"l", "r"})
        for (int f = 0; f < 5; ++f) bones.emplace_back(std::string("bip01 ") + side + " finger" + std::to_string(f), 5);
    add(5, {"l toe0", "r toe0"});
    add(6, {"l foretwist", "l foretwist1", "r foretwist", "r foretwist1"});
    // The outer finger joints lie one level deeper each: "bip01 l finger01" is joint 1 of finger
    // 0, on level 6, and "bip01 l finger02" is on level 7.
    for (int joint = 1; joint <= 2; ++joint)
        for (const char* side : {"l", "r"})
            for (int f = 0; f < 5; ++f)
                bones.emplace_back(std::string("bip01 ") + side + " finger" + std::to_string(f) + std::to_string(joint),
                                   5 + joint);
    // Guards the list in this test: 22 names on levels 0 to 4, 10 finger roots, 2 toes, 4 forearm
    // twists and 20 finger joints make 58.
    ASSERT_EQ(bones.size(), 58u);
    for (const auto& [name, level] : bones)
        EXPECT_EQ(resources.boneLevel(resources.boneId(name, true)), level) << name;
    // A bone without an entry reads as level 0, the same level the pelvis has.
    EXPECT_EQ(resources.boneLevel(resources.boneId("bip01 tail", true)), 0) << "the old table is gone";
}

// The language's "font file code" follows each font's base name after a blank (none
// without a code), and "language reverses words" is read without regard to case.
TEST_F(GameAppTest, FontFileCodeAndWordOrderComeFromTheLanguageTexts) {
    struct Case {
        const char* texts;
        const char* suffix;  // what every font name asked for ends with
        uint8_t reverses;
    };
    for (const Case& c : {Case{"font file code\n<E>J\nlanguage reverses words\n<E>YES\n", " J", 1},
                          Case{"language reverses words\n<E>no\n", "", 0}}) {
        SCOPED_TRACE(c.texts);
        // Written before start(), and written over in the second round. The temporary stream
        // closes at the end of the statement, so the file is complete before anything reads it.
        std::ofstream(resources + "/Data/strings.txt") << c.texts;
        GameApp& g = start();
        // The folder holds no font files, so each name the font loader asks for ends up in the
        // list of missing names. That list is how the test sees the names.
        coreSystem->resourceManager.setRecordMissing(true);
        g.loadTextTables();
        EXPECT_EQ(g.languageReversesWords, c.reverses);
        if (needGl()) {
            g.loadFonts();
            const auto& asked = coreSystem->resourceManager.missingNames();
            ASSERT_FALSE(asked.empty()) << "the fonts are not in this folder";
            for (const std::string& name : asked) {
                // The list also takes in misses that have nothing to do with fonts, so other names
                // are passed over.
                if (name.find("font") == std::string::npos) continue;
                // The code stands before the extension, so the extension is cut off first: a name
                // ending in " J.bmp" would leave one ending in " J".
                const std::string base = name.substr(0, name.rfind('.'));
                EXPECT_TRUE(*c.suffix ? base.size() > 2 && base.compare(base.size() - 2, 2, c.suffix) == 0
                                      : base.find(" J") == std::string::npos)
                    << name;
            }
        }
        // Each round needs its own core system, so both objects are deleted here in the same order
        // as in TearDown.
        delete appHandler;
        delete coreSystem;
        app = nullptr;
    }
}

TEST_F(GameAppTest, ModuleIconsStandInARowAfterTheMainGame) {
    if (!needGl()) GTEST_SKIP() << "no OpenGL context";
    struct Case {
        // The main game's icon always stands at x 2. Each further one lies 103 to the right, which
        // is its width of 101 and a gap of 2: 105, 208, 311. With all six modules installed only
        // three icons join it, and modules 3, 4 and 5 add none.
        std::vector<int> installed;
        std::vector<int> xs;
    } cases[] = {
        {{}, {2}},
        {{6}, {2, 105}},
        {{1, 2, 3, 4, 5, 6}, {2, 105, 208, 311}},
        {{3, 4, 5}, {2}},
    };
    start();
    for (const Case& c : cases) {
        // Starts at 1 and so leaves the main game's own entry alone.
        for (int i = 1; i < kContentModuleCount; ++i) contentModuleTable[i].installed = 0;
        for (int i : c.installed) contentModuleTable[i].installed = 1;
        Widget parent(nullptr, 0, 0, 1024, 768, false, true, false);
        app->showModuleIcons(&parent);
        std::vector<int> xs;
        for (Widget* w : parent.children) {
            // A widget's position is absolute, so the parent's is taken off to get the place
            // within it.
            xs.push_back(w->x - parent.x);
            EXPECT_EQ(w->y - parent.y, 2);
            EXPECT_EQ(w->width, 101);
            EXPECT_EQ(w->height, 110);
            EXPECT_TRUE(w->redrawViaParent) << "mouse events go to the parent";
        }
        EXPECT_EQ(xs, c.xs);
    }
}

// ---------------------------------------------------------------- frame answers

TEST_F(GameAppTest, QualityLevelIsClampedAndStoredBack) {
    struct Case {
        // Quality is limited to 0 to 6, so 9 becomes 6 and -2 becomes 0. With texture mode 2 the
        // reduction falls from 3 at quality 0 to 1 at quality 2 and to 0 at quality 4. Anisotropy
        // is 0 up to quality 2, then 2 at quality 4 and 4 at quality 5; quality 6 answers -1.
        int32_t quality, textureMode;
        int32_t storedQuality, reduction;
        float anisotropy;
    } cases[] = {
        {9, 2, 6, 0, -1.0f}, {-2, 2, 0, 3, 0.0f}, {-2, 1, 0, 2, 0.0f}, {0, 0, 0, 0, 0.0f},
        {2, 1, 2, 0, 0.0f},  {2, 2, 2, 1, 0.0f},  {4, 2, 4, 0, 2.0f},  {5, 0, 5, 0, 4.0f},
    };
    GameApp& g = start();
    for (const Case& c : cases) {
        g.options.graphicsQuality = c.quality;
        g.textureMode = c.textureMode;
        EXPECT_EQ(g.textureReduction(), c.reduction) << c.quality << " " << c.textureMode;
        EXPECT_EQ(g.options.graphicsQuality, c.storedQuality);
        // The call above has already stored the limited value, so the raw one is put back;
        // otherwise the second function's own limiting would go untested.
        g.options.graphicsQuality = c.quality;
        EXPECT_EQ(g.textureAnisotropy(), c.anisotropy);
        EXPECT_EQ(g.options.graphicsQuality, c.storedQuality);
    }
}

TEST_F(GameAppTest, CursorIsHiddenOrTheIndexedImageWithItsHotSpot) {
    GameApp& g = start();
    Image arrow, prohibited;
    g.cursorImages[0] = &arrow;
    g.cursorImages[8] = &prohibited;
    // None of the three is a valid answer for these images, so each has to be written by the call.
    int32_t hx = -1, hy = -1, index = -1;
    EXPECT_EQ(g.cursorImageIndexed(hx, hy, index), &arrow);
    EXPECT_EQ(hx, 1);
    EXPECT_EQ(hy, 20);
    EXPECT_EQ(index, 0);
    g.cursorIndex = 8;
    // This form gives no index back, but it chooses the image by cursorIndex just the same; both
    // hot-spot values change with the image.
    EXPECT_EQ(g.cursorImage(hx, hy), &prohibited);
    EXPECT_EQ(hx, 16);
    EXPECT_EQ(hy, 15);
    // A null image means that no cursor is drawn, even though the chosen slot is filled.
    g.cursorShown = 0;
    EXPECT_EQ(g.cursorImage(hx, hy), nullptr);
    // Outside a battle the step before drawing brings back the 2D arrow.
    g.cursorShown = 1;
    g.beforeDraw(false, 0, 0);
    EXPECT_EQ(g.cursorIndex, 0u);
    // Both images are locals of this test, so the slots are emptied before the application is
    // deleted in TearDown.
    g.cursorImages[0] = g.cursorImages[8] = nullptr;
}

TEST_F(GameAppTest, OptionKeysFlipAndStepTheirSettings) {
    GameApp& g = start();
    // The old value is read and only its change is checked, so the test does not depend on the
    // default.
    const bool before = g.options.setting09;
    g.optionKeyPressed('B', false);
    EXPECT_NE(g.options.setting09, before);
    const int32_t value = g.options.iconMode;
    g.optionKeyPressed('I', false);
    EXPECT_EQ(g.options.iconMode, (value + 1) % 3);
    const bool sound = g.options.soundOn;
    g.optionKeyPressed('S', false);
    EXPECT_NE(g.options.soundOn, sound);
    // The change must reach the sound system at once and not only the options record.
    EXPECT_EQ(coreSystem->soundSystem->soundOn != 0, g.options.soundOn);
    // A letter without a setting does nothing; in particular it does not end the program as Q
    // does.
    g.optionKeyPressed('X', false);
    EXPECT_EQ(coreSystem->running, 1);
}

// The camera shake lives in the options record (and so in the preferences file);
// Option-C steps it 2 -> 0 -> 1 -> 2, each step with its feedback on the game screen,
// in the game's own "toggle messages" texts.
TEST_F(GameAppTest, OptionCStepsTheCameraShakeAndShowsEachNewValue) {
    GameApp& g = start();
    // Reads the strings from the source tree, because this fixture's own Data folder holds none.
    std::ifstream in(std::string(BROV_SOURCE_DIR) + "/tools/data/text/strings.txt");
    const std::string strings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    loadTexts(strings);
    ASSERT_EQ(g.options.cameraShake, 2);

    // There is no game screen to show a text on yet, so this first step covers the path without a
    // battle and leaves the setting at 0.
    g.optionKeyPressed('C', false);
    EXPECT_EQ(g.options.cameraShake, 0) << "without a battle the setting still steps";

    Battle shown(51);  // publishes itself
    auto* screen = new GameScreen(nullptr, 0, 155, 1024, 613);
    shown.gameScreen = screen;
    const char* expected[] = {"Camera shake reduced", "Camera shake on", "Camera shake off"};
    // The setting starts this loop at 0, so round 0 gives 1 ("reduced"), round 1 gives 2 ("on")
    // and round 2 wraps to 0 ("off").
    for (int i = 0; i < 3; ++i) {
        // Emptied first, so that a step that shows nothing cannot pass on an older text.
        screen->briefText.clear();
        g.optionKeyPressed('C', false);
        EXPECT_EQ(g.options.cameraShake, (i + 1) % 3);
        EXPECT_EQ(screen->briefText, expected[i]);
        const uint32_t now = monotonicMs();
        EXPECT_EQ(screen->visibleBriefText(now), expected[i]);
        // The time is handed in, so nothing has to wait. At exactly the start plus the full
        // duration the text is already gone.
        EXPECT_EQ(screen->visibleBriefText(screen->briefTimer.startMs + GameScreen::kBriefTextMs), "")
            << "shown for 1500 ms";
    }
    // A flag's state word is entry 1 "on" or entry 0 "off".
    g.optionKeyPressed('L', false);
    EXPECT_EQ(screen->briefText, std::string("Lighting effects ") + (g.options.setting03 ? "on" : "off"));
    // Both links to the screen and the battle are cut before the screen is deleted; it was made
    // without a parent, so the test has to delete it.
    shown.gameScreen = nullptr;
    battleInstance = nullptr;
    delete screen;

    // Kept in the preferences file.
    MemoryStream file(600);
    // Differs from the default of 2, so a record that failed to store or read the field would
    // show.
    g.options.cameraShake = 1;
    g.options.write(file);
    // Writing leaves the position behind the record, so it has to go back to the start before
    // reading.
    file.seek(0, kSeekStart);
    OptionsRecord back;
    ASSERT_TRUE(back.read(file, false));
    EXPECT_EQ(back.cameraShake, 1);
}

// Option-I steps the floating icons 2 -> 0 -> 1 -> 2 and says which it shows,
// in the game's own texts; the mode is kept in the preferences file.
TEST_F(GameAppTest, OptionIStepsTheFloatingIconsAndSaysWhichItShows) {
    GameApp& g = start();
    std::ifstream in(std::string(BROV_SOURCE_DIR) + "/tools/data/text/strings.txt");
    loadTexts(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    ASSERT_EQ(g.options.iconMode, 2);
    Battle shown(52);  // publishes itself
    auto* screen = new GameScreen(nullptr, 0, 155, 1024, 613);
    shown.gameScreen = screen;
    const struct {
        int32_t mode;
        const char* text;
    } steps[] = {{0, "Floating icons off"}, {1, "Floating icons some"}, {2, "Floating icons on"}};
    for (const auto& step : steps) {
        screen->briefText.clear();
        g.optionKeyPressed('I', false);
        EXPECT_EQ(g.options.iconMode, step.mode);
        EXPECT_EQ(screen->briefText, step.text);
    }
    shown.gameScreen = nullptr;
    battleInstance = nullptr;
    delete screen;

    // All three modes are tried, each with a new stream and a new record, because the default of 2
    // alone would pass even if the field were never stored.
    for (int32_t mode = 0; mode < 3; ++mode) {
        MemoryStream file(600);
        g.options.iconMode = mode;
        g.options.write(file);
        file.seek(0, kSeekStart);
        OptionsRecord back;
        ASSERT_TRUE(back.read(file, false));
        EXPECT_EQ(back.iconMode, mode);
    }
}

TEST_F(GameAppTest, StartStatesTwoAndFourWaitOneFrame) {
    GameApp& g = start();
    g.session.startState = 2;
    // Each call stands for one frame. State 2 becomes 3 in the first and 1 in the second, so the
    // frame between them is drawn before the start goes on; state 4 turns into 5 in the same way.
    g.beforeDraw(false, 0, 0);
    EXPECT_EQ(g.session.startState, 3u);
    g.beforeDraw(false, 0, 0);
    EXPECT_EQ(g.session.startState, 1u);
    g.session.startState = 4;
    g.beforeDraw(false, 0, 0);
    EXPECT_EQ(g.session.startState, 5u);
}

TEST_F(GameAppTest, SkillRowIsClampedToTheTable) {
    GameApp& g = start();
    struct Case {
        // The setting may hold any number, so the lookup limits it to rows 0 to 5: 9 gives row 5
        // and -4 gives row 0.
        int32_t skill;
        uint32_t level;
    } cases[] = {{0, 0}, {3, 3}, {5, 5}, {9, 5}, {-4, 0}};
    for (const Case& c : cases) {
        g.options.skillLevel = c.skill;
        EXPECT_EQ(g.difficultyRow().level, c.level);
    }
    // Spot checks in two different rows, which would notice rows that have moved.
    EXPECT_EQ(difficultyTable[4].delay24, 30u);
    EXPECT_EQ(difficultyTable[5].flag46, 1);
}

TEST_F(GameAppTest, FirstPasswordIsTakenThenChecked) {
    GameApp& g = start();
    EXPECT_FALSE(g.sideHasPassword(1));
    // A side without a password accepts the first text and keeps it, so this call sets the
    // password; from then on the same function compares.
    EXPECT_TRUE(g.checkSidePassword("", 1)) << "the empty text is a password too";
    EXPECT_TRUE(g.sideHasPassword(1));
    EXPECT_TRUE(g.checkSidePassword("", 1));
    EXPECT_FALSE(g.checkSidePassword("guess", 1));
    g.files.localSide = 0;
    // Side 2 here means the local side, which was just set to 0: the password given with 2 is the
    // one that side 0 asks for below.
    EXPECT_TRUE(g.checkSidePassword("secret", 2));
    EXPECT_FALSE(g.checkSidePassword("Secret", 0));
    EXPECT_TRUE(g.checkSidePassword("secret", 0));
    EXPECT_NE(g.files.passwordDigest[0], "secret") << "only the digest is kept";
}

// A cut digest text opens only when it came from a file older than whole
// digests: a stored "#0#" in today's layout let 37 of these 10,000 guesses in.
TEST_F(GameAppTest, ACutDigestOpensASideOnlyWhenItCameFromAnOldFile) {
    GameApp& g = start();
    // The current version, the first version with whole digests and the one just before it, so
    // both sides of the limit are covered.
    for (int32_t version : {kCurrentDataVersion, kWholeDigestVersion, kWholeDigestVersion - 1}) {
        int opened = 0;
        for (int i = 0; i < 10000; ++i) {
            // Set again for every guess, so that no earlier check can have altered what the next
            // one is compared with.
            g.files.passwordDigest[0] = kHavalEmptyDigestText;
            g.files.passwordDigestVersion = version;
            if (g.checkSidePassword("guess " + std::to_string(i), 0)) ++opened;
        }
        if (version >= kWholeDigestVersion)
            EXPECT_EQ(opened, 0) << version;
        else
            EXPECT_GT(opened, 0) << "an old file's digest is compared as before";
    }
}

TEST_F(GameAppTest, ForceChoiceWithoutSetupReturnsToTheMainMenu) {
    if (!needGl()) GTEST_SKIP() << "no OpenGL context";
    GameApp& g = start();
    // A start state other than 0, so that the fallback can be seen to reset it.
    g.session.startState = 6;
    g.proceedToForceChoice(true, true, 1, 0, 2);
    EXPECT_EQ(g.session.startState, 0u);
    EXPECT_EQ(g.session.startCommand, 0u);
    // Supplies the setup whose absence sent the first call back to the main menu. The very same
    // call then goes through, with command 328 and start state 4, which beforeDraw turns into 5
    // one frame later.
    g.prepareSetupData();
    EXPECT_EQ(g.files.turnState, 7u);
    g.proceedToForceChoice(true, true, 1, 0, 2);
    EXPECT_EQ(g.session.startCommand, 328u);
    EXPECT_EQ(g.session.startState, 4u);
}

TEST_F(GameAppTest, ChooseForceButtonsFollowTheSideGroups) {
    if (!needGl()) GTEST_SKIP() << "no OpenGL context";
    struct Case {
        uint32_t a, b, battleType;
        const char* first;
        const char* second;
        size_t labels;
    } cases[] = {
        {1, 1, 0, "force choice red button", "force choice red button", 5},
        {0, 0, 4, "force choice blue button", "force choice blue button", 5},
        {0, 1, 3, "force choice blue button", "force choice red button", 3},
    };
    GameApp& g = start();
    for (const Case& c : cases) {
        // Called again in each round without any clean-up, so the single child checked below also
        // shows that the earlier screen was replaced.
        g.showChooseForceScreen(c.a, c.b, c.battleType);
        ASSERT_EQ(g.rootPanel->children.size(), 1u);
        Widget* panel = g.rootPanel->children[0];
        EXPECT_EQ(panel->width, 640);
        EXPECT_EQ(panel->height, 405);
        std::vector<ImageButton*> buttons;
        size_t labels = 0;
        for (Widget* w : panel->children) {
            // Every child that is not a button counts as a label: five as a rule, and three for
            // battle type 3, which has no further lines.
            if (auto* b = dynamic_cast<ImageButton*>(w))
                buttons.push_back(b);
            else
                ++labels;
        }
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(buttons[0]->command, 349);
        EXPECT_EQ(buttons[1]->command, 350);
        // Positions are absolute, so the panel's is taken off; the second button starts 270 pixels
        // from the panel's right edge.
        EXPECT_EQ(buttons[1]->x - panel->x, 640 - 270);
        EXPECT_EQ(labels, c.labels) << "title, two names and, unless type 3, two lines";
    }
}

}  // namespace
