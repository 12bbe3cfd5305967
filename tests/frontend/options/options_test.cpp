// The options screen's display sizes and apply, and the command-binding list:
// its rows, the one-key rule, the captured keys it takes, its pages and the
// hot-key file it writes and the text database reads back.
#include <cstring>

#include "battleview/panels/info_windows.h"
#include "core/text/text_database.h"
#include "frontend/front_end_test_support.h"
#include "frontend/options/hotkeys_screen.h"
#include "frontend/options/key_bindings.h"
#include "frontend/options/options_screen.h"
#include "frontend/shipped_texts.h"
#include "ui/framed_popup.h"
#include "ui/image_button.h"

namespace {

// Covers the choice of display size, the message toggles opened from the options screen, and the
// key bindings from text table to rows to file and back. Most of the binding tests work on plain
// rows: buildKeyRows makes them from a TextDatabase, bindKey changes them and hotkeyFileText
// writes them out. The last test runs the same path through HotkeysScreen, where a captured key
// passes from the prompt to the row over several timer ticks. Widgets are closed first and deleted
// later, so `closed` can still be read in between.
TEST(DisplaySizes, TheCurrentSizeChoosesItsItem) {
    DisplaySizeItems items = displaySizeItems(1280, 960, 1440, 900);
    EXPECT_EQ(items.sizes.size(), 4u);
    EXPECT_EQ(items.chosen, 3);
    // A size missing from the four standing items is appended as item 4 and chosen, where 1280 x
    // 960 above was found among them as item 3.
    items = displaySizeItems(1600, 1200, 1440, 900);
    ASSERT_EQ(items.sizes.size(), 5u);
    EXPECT_EQ(items.chosen, 4);
    EXPECT_EQ(items.sizes[4], std::make_pair(1600, 1200));
    // With both sides 0 there is no size to append, and item 0 is chosen.
    items = displaySizeItems(0, 0, 1440, 900);
    EXPECT_EQ(items.chosen, 0);
    items = displaySizeItems(0, 700, 1440, 900);
    ASSERT_EQ(items.sizes.size(), 5u);
    EXPECT_EQ(items.sizes[4], std::make_pair(1440, 700)) << "a 0 side takes the screen's";
}

// The shipped texts give the switches their items.
class MessageTogglesTest : public fetest::WithShippedTexts<fetest::HostedUiFixture> {};

// The options' Messages button opens the toggles over the screen; each switch
// starts from the stored choice, and only OK stores both (and applies them).
TEST_F(MessageTogglesTest, TheTwoSwitchesStartFromTheOptionsAndOkStoresThem) {
    // The first two cases turn both switches over. The third selects what is already set, so OK
    // must store and apply once even when nothing changed.
    const struct {
        bool reducedTrees, bumpOff;
        int treeItem, bumpItem;
    } cases[] = {{false, false, 1, 1}, {true, true, 0, 0}, {true, false, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reducedTrees << c.bumpOff);
        host.choices.reducedTreeDetail = c.reducedTrees;
        host.choices.bumpMappingOff = c.bumpOff;
        // A marker value, to show that storing the two switches does not overwrite a neighbouring
        // option.
        host.choices.graphicsQuality = 5;
        host.applied = 0;
        auto* options = new OptionsScreen(root);
        EXPECT_TRUE(options->handleCommand(OptionsScreen::kToggles));
        // The dialog is opened by the options screen as its own child, so it has to be searched
        // for by type.
        MessageTogglesDialog* toggles = nullptr;
        for (Widget* w : options->children)
            if (auto* d = dynamic_cast<MessageTogglesDialog*>(w)) toggles = d;
        ASSERT_NE(toggles, nullptr) << "the toggles open over the options screen";
        EXPECT_EQ(toggles->treeDetail->current, c.reducedTrees ? 1 : 0);
        EXPECT_EQ(toggles->bumpMapping->current, c.bumpOff ? 1 : 0);
        EXPECT_FALSE(toggles->handleCommand(OptionsScreen::kApply)) << "only OK leaves the dialog";
        toggles->treeDetail->select(c.treeItem, false);
        toggles->bumpMapping->select(c.bumpItem, false);
        EXPECT_EQ(host.applied, 0) << "nothing is stored before OK";
        EXPECT_TRUE(toggles->handleCommand(MessageTogglesDialog::kOk));
        EXPECT_TRUE(toggles->closed);
        EXPECT_FALSE(options->closed);
        EXPECT_EQ(host.applied, 1);
        EXPECT_EQ(host.choices.reducedTreeDetail, c.treeItem == 1);
        EXPECT_EQ(host.choices.bumpMappingOff, c.bumpItem == 1);
        EXPECT_EQ(host.choices.graphicsQuality, 5) << "the other options stay";
        options->close();
        // close() leaves the widgets allocated, which lets the checks above read them; after this
        // call `options` and `toggles` must not be used.
        core->deleteClosedWidgets();
    }
}

// A small text table in the layout of the game's.
const char kKeyTextsForTest[] =
    "panelcommands\n<E>Move\n<E>Fast\n<E>Assault\n<E>Crawl\n<E>Hunt\n<E>Sneak\n<E>Advance\n<E>Quick\n<E>Withdraw\n"
    "<E>Reverse\n<E>Scoot\n<E>Target\n<E>Light\n<E>Arc\n<E>Armor\n<E>Smoke\n<E>Clear\n<E>Hold\n<E>Deploy\n"
    "<E>Face\n<E>Pause\n<E>Dismount\n<E>Split\n<E>Combine\n<E>Balance\n<E>Bail\n<E>Board\n<E>Rally\n<E>Rest\n"
    "<E>Hide\n<E>Spot\n<E>Dig\n<E>Report\n\n"
    "command group selectors long\n<E>MOVEMENT\n<E>COMBAT\n<E>SPECIAL\n<E>ADMIN\n\n"
    "hotkeys action left\n<E>Rotate left\n<E>Rotate right\n<E>\n<E>\n<E>Next unit\n<E>Previous unit\n<E>Zoom\n"
    "<E>Briefing\n\n"
    "Command Keys Direct\n<E>m\n<E>f\n<E>a\n<E>c\n<E>h\n<E>s\n<E>v\n<E>q\n<E>w\n<E>r\n<E>k\n<E>t\n<E>l\n<E>x\n"
    "<E>y\n<E>z\n<E>\n<E>\n<E>d\n<E>e\n<E>p\n<E>u\n<E>j\n<E>n\n<E>g\n<E>o\n<E>i\n<E>1\n<E>2\n<E>3\n<E>4\n<E>5\n"
    "<E>6\n\n"
    "Camera Keys\n<E>a\n<E>d\n\n"
    "Camera Keys RTS\n<E>a\n<E>d\n\n"
    "Camera Keys FPS\n<E>a\n<E>d\n\n"
    "Misc Keys\n<E>+\n<E>-\n<E>,\n<E>.\n<E>b\n";

// Gives each test its own small text table in `db`. It is not the active text database, so
// functions get it as an argument, and the screen test puts it in place for a moment.
class KeyBindingsTest : public fetest::HostedUiFixture {
protected:
    void SetUp() override {
        HostedUiFixture::SetUp();
        db.loadText(kKeyTextsForTest, uint32_t(std::strlen(kKeyTextsForTest)));
    }
    // Returns rows.size() when no row matches. Compare the result with the size, as some tests do,
    // before indexing with a name that may be absent. An empty label finds a group's heading row.
    static size_t rowOf(const std::vector<KeyBindingRow>& rows, const std::string& group, const std::string& label) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].groupName == group && rows[i].label == label) return i;
        return rows.size();
    }
    TextDatabase db;
};

TEST_F(KeyBindingsTest, TheRowsFollowTheTextTables) {
    const std::vector<KeyBindingRow> rows = buildKeyRows(db);
    // 4 headings + 33 commands, 3 x (heading + 2 camera rows), heading + 5 misc rows.
    ASSERT_EQ(rows.size(), 4u + 33u + 9u + 6u);
    // Headings are rows too, with a group name and no label, so the first command is row 1.
    EXPECT_EQ(rows[0].groupName, "MOVEMENT");
    EXPECT_TRUE(rows[0].label.empty());
    EXPECT_EQ(rows[1].label, "Move");
    EXPECT_EQ(rows[1].key, 'm');
    EXPECT_EQ(rows[rowOf(rows, "COMBAT", "Light")].key, 'l');
    // Clear is command 16 counted from 0, and entry 16 of the direct keys is empty.
    EXPECT_EQ(rows[rowOf(rows, "COMBAT", "Clear")].key, kUnboundKey) << "an empty text binds nothing";
    EXPECT_LT(rowOf(rows, "Camera Keys RTS", "ROTATE LEFT"), rows.size());
    EXPECT_LT(rowOf(rows, "CAMERA KEYS FPS", ""), rows.size());
    EXPECT_EQ(rows[rowOf(rows, "MISCELLANEOUS KEYS", "NEXT UNIT")].key, '+');
    // The one "Zoom" text gives two rows: (-) takes misc key 2 and (+) takes misc key 3.
    EXPECT_EQ(rows[rowOf(rows, "MISCELLANEOUS KEYS", "ZOOM (-)")].key, ',');
    EXPECT_EQ(rows[rowOf(rows, "MISCELLANEOUS KEYS", "ZOOM (+)")].key, '.');
    EXPECT_EQ(rows.back().label, "BRIEFING");
}

TEST_F(KeyBindingsTest, AKeyIsBoundOnceExceptOnceInEachCameraGroup) {
    std::vector<KeyBindingRow> rows = buildKeyRows(db);
    const size_t move = rowOf(rows, "MOVEMENT", "Move");
    const size_t assault = rowOf(rows, "MOVEMENT", "Assault");
    // Bound as a capital while the table holds 'a' for Assault: the clash is found without regard
    // to case.
    bindKey(rows, move, 'A');
    EXPECT_EQ(rows[move].key, 'A');
    EXPECT_EQ(rows[assault].key, kUnboundKey) << "the shipped 'a' of another command is the same key";
    const size_t fpsLeft = rowOf(rows, "Camera Keys FPS", "ROTATE LEFT");
    const size_t rtsRight = rowOf(rows, "Camera Keys RTS", "ROTATE RIGHT");
    const size_t fpsRight = rowOf(rows, "Camera Keys FPS", "ROTATE RIGHT");
    ASSERT_EQ(rows[fpsRight].key, 'd');
    // Both camera groups may hold the same key, since the same row of the other group is not
    // treated as a clash.
    bindKey(rows, rtsRight, 'd');
    EXPECT_EQ(rows[fpsRight].key, 'd') << "the FPS binding stays";
    // Written directly, not through bindKey, so that Move holds the key without other rows being
    // cleared first.
    rows[move].key = 'Q';
    bindKey(rows, fpsLeft, 'Q');
    EXPECT_EQ(rows[move].key, kUnboundKey) << "a camera key clears a command row";
}

TEST_F(KeyBindingsTest, CapturedKeys) {
    // Letters become capitals, and '<' and '>' both stand for 32, yet a captured space itself is
    // refused. A result of -1 means that the capture binds nothing.
    const std::pair<int32_t, int32_t> cases[] = {{'a', 'A'}, {'Z', 'Z'}, {'<', 32}, {'>', 32}, {'7', '7'},
                                                 {0, -1},     {27, -1},   {28, -1},  {127, -1}, {200, -1},
                                                 {256, -1},   {267, -1},  {' ', -1}, {'~', '~'}};
    for (const auto& [captured, bound] : cases) EXPECT_EQ(boundKeyOfCapture(captured), bound) << captured;
}

TEST_F(KeyBindingsTest, PagesOf23) {
    // The arguments are the row count and the page, and the result is an index within that page.
    // With 30 rows, page 1 holds rows 23 to 29, which is seven rows, so the last index is 6.
    EXPECT_EQ(lastKeyRowOfPage(46, 0), 22);
    EXPECT_EQ(lastKeyRowOfPage(46, 1), 22);
    // Two full pages take 46 of the 47 rows, which leaves a single row at index 0 on page 2.
    EXPECT_EQ(lastKeyRowOfPage(47, 2), 0);
    EXPECT_EQ(lastKeyRowOfPage(30, 1), 6);
}

TEST_F(KeyBindingsTest, TheFileReadsBackAsTheSameBindings) {
    std::vector<KeyBindingRow> rows = buildKeyRows(db);
    // Balance had 'g', so this also empties another row, and the file has to carry an unbound key
    // as well as a changed one.
    bindKey(rows, rowOf(rows, "MOVEMENT", "Move"), 'G');
    // A line end inside a label would otherwise start a new line in a file that is read line by
    // line, so the writer has to cope with it.
    rows[rowOf(rows, "COMBAT", "Arc")].label = "Arc\nwith a break";
    const std::string file = hotkeyFileText(rows);
    // Counting from 0, the comment fills bytes 0 to 262 and the two line ends are bytes 263 and
    // 264, so the first section starts at byte 265.
    EXPECT_EQ(file.compare(261, 4, ").\n\n"), 0) << "the 263-character comment line and two line ends";
    EXPECT_EQ(file.compare(265, 21, "\nCommand Keys Direct\n"), 0) << "the first section follows the 265 bytes";
    // The first heading begins at byte 266, so a search from 270 can find only a second one.
    EXPECT_EQ(file.find("Command Keys Direct", 270), std::string::npos) << "the command groups form one section";
    TextDatabase reread;
    // The file goes in before the shipped texts, which contain the same key sections. The
    // comparison below holds only if the later load leaves the file's keys in force.
    ASSERT_TRUE(reread.loadText(file.data(), uint32_t(file.size())));
    // The hot keys read back, with the rows' labels back from the shipped texts.
    reread.loadText(kKeyTextsForTest, uint32_t(std::strlen(kKeyTextsForTest)));
    const std::vector<KeyBindingRow> again = buildKeyRows(reread);
    ASSERT_EQ(again.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const int32_t expected = rows[i].key;
        const int32_t got = again[i].key;
        // The table's lower-case keys and the capitals that bindKey was given count as the same
        // key, so both sides are raised before comparing.
        EXPECT_EQ(std::toupper(got), std::toupper(expected)) << i << " " << rows[i].label;
    }
}

// The user's file wins over the shipped one, so it must carry the names of
// fixed keys that follow the five bound misc keys, or the key card loses them.
TEST_F(KeyBindingsTest, TheMiscKeyCardTextsSurviveTheFile) {
    // The test table ends inside its misc section with no blank line after it, so the added
    // entries continue that section as entries 5, 6 and 7.
    const std::string table = std::string(kKeyTextsForTest) + "<E>Shift+Esc\n<E>Esc\n<E>Ctrl+1 - 9\n";
    TextDatabase withCard;
    ASSERT_TRUE(withCard.loadText(table.data(), uint32_t(table.size())));
    const std::vector<std::string> card = miscKeyCardTexts(withCard);
    ASSERT_EQ(card, (std::vector<std::string>{"Shift+Esc", "Esc", "Ctrl+1 - 9"}));
    EXPECT_TRUE(miscKeyCardTexts(db).empty()) << "five misc keys leave nothing for the card";
    std::vector<KeyBindingRow> rows = buildKeyRows(withCard);
    // The test texts label misc key 0 "NEXT UNIT".
    bindKey(rows, rowOf(rows, "MISCELLANEOUS KEYS", "NEXT UNIT"), 'N');
    const std::string file = hotkeyFileText(rows, card);
    // The shipped texts are not loaded here, so whatever is found below must have come from the
    // file.
    TextDatabase reread;
    ASSERT_TRUE(reread.loadText(file.data(), uint32_t(file.size())));
    // Five bound keys plus three card texts. The card has to follow the keys, because entries from
    // 5 on are what miscKeyCardTexts returns.
    ASSERT_EQ(reread.variantCount("misc keys"), 8);
    EXPECT_EQ(reread.lookup("misc keys", 0), "N");
    EXPECT_EQ(reread.lookup("misc keys", 4), "b");
    EXPECT_EQ(reread.lookup("misc keys", 5), "Shift+Esc");
    EXPECT_EQ(reread.lookup("misc keys", 7), "Ctrl+1 - 9");
}

TEST_F(KeyBindingsTest, TheScreenTakesACapturedKeyAndWritesTheFileOnDone) {
    testsupport::TempFolder home("brov-hotkeys");
    ASSERT_TRUE(home.made());
    const char* oldXdg = getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. Later `oldXdg` serves
    // only to tell whether the variable was set.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    TextDatabase* saved = activeTextDatabase;
    // Needed only while the constructor builds the rows; the previous database is back before the
    // screen is used.
    activeTextDatabase = &db;
    auto* screen = new HotkeysScreen(root);
    activeTextDatabase = saved;
    ASSERT_EQ(screen->rows.size(), 52u);
    // 52 rows make three pages of 23, 23 and 6, and the screen starts on the first.
    EXPECT_FALSE(screen->previousButton->enabled);
    EXPECT_TRUE(screen->nextButton->enabled);
    // A press on the second line (row 1: "Move") opens the prompt.
    screen->mouseEvent(kMouseLeftDown, 400, 600 - 15 + 6, 0);
    ASSERT_EQ(screen->selectedIndex, 1);
    EXPECT_EQ(keyCaptureActive, 1);
    // Plays the part of the input code, which would leave the pressed key in this global while
    // keyCaptureActive is 1.
    capturedKey = 'g';
    screen->onTimer();
    EXPECT_EQ(screen->rows[1].key, 'm') << "taken only once the prompt has gone";
    auto* prompt = dynamic_cast<KeyCaptureWindow*>(core->topWindow());
    ASSERT_NE(prompt, nullptr);
    // The prompt's own tick notices the key, closes the prompt and ends the capture. The screen's
    // next tick then binds 'g' as 'G'.
    prompt->onTimer();
    EXPECT_TRUE(prompt->closed);
    EXPECT_EQ(keyCaptureActive, 0);
    screen->onTimer();
    EXPECT_EQ(screen->rows[1].key, 'G');
    EXPECT_TRUE(screen->changed);
    // Deletes the closed prompt, so `prompt` must not be used from here on.
    core->deleteClosedWidgets();
    screen->onTimer();
    screen->onTimer();
    EXPECT_EQ(screen->selectedIndex, -1) << "released after one more tick";
    screen->cameraSelector->select(2, false);
    screen->handleCommand(HotkeysScreen::kDone);
    EXPECT_EQ(host.camera, 2);
    EXPECT_EQ(host.textReloads, 1);
    EXPECT_TRUE(std::filesystem::exists(home / "Brov/hotkeys.txt"));
    // An unset variable is removed again, since setting it to an empty string would leave a
    // different environment behind.
    if (oldXdg)
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

}  // namespace
