// The control panel's pictures: every one it loads is in the default data at
// the size its layout leaves for it, each button shows the face of its state,
// the play button follows the replay's clock and the go button blinks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "battleview/control_panel.h"
#include "battleview_test_support.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/time/clock.h"
#include "engine/images/image.h"
#include "ui/image_button.h"

namespace {

// Sizes are compared first, so the one count of a.width * a.height is valid for both pixel
// buffers. A picture without pixels equals nothing, not even itself, so a false result means
// different faces only once both are known to be loaded.
bool samePicture(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height || !a.pixels || !b.pixels) return false;
    for (int32_t i = 0; i < a.width * a.height; ++i)
        if (a.pixels[i] != b.pixels[i]) return false;
    return true;
}

class ControlPanelFaces : public bvtest::ViewFixture {
protected:
    // Null until SetUp has found the data folder, and still null in a skipped test.
    std::unique_ptr<ResourceManager> resources;
    void SetUp() override {
        // The base is set up before the folder check, because GTEST_SKIP returns from SetUp at
        // once while TearDown still runs and takes the base down again.
        ViewFixture::SetUp();
        const std::string data = std::string(BROV_BINARY_DIR) + "/Data";
        if (!std::filesystem::exists(data)) GTEST_SKIP() << "the default data is not built";
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(data, true));
        // Recording is on before a test builds its first panel, so whatever the panel's
        // constructor fails to find shows up in missing().
        resources->setRecordMissing(true);
    }
    void TearDown() override {
        // Goes in the reverse order of SetUp. After a skip the pointer is null and reset() does
        // nothing.
        resources.reset();
        ViewFixture::TearDown();
    }
    std::string missing() const {
        std::string names;
        for (const auto& n : resources->missingNames()) names += "\"" + n + "\" ";
        return names;
    }
    // Finds a row of the phase table by its properties, so the tests don't depend on row numbers.
    // The first match wins, and kPhaseCount means no row fits, so a caller must check the result
    // before it passes it to make(). The parameter is a plain function pointer, which only lambdas
    // without captures convert to.
    static uint32_t rowWhere(bool (*fits)(const PhaseRow&)) {
        for (uint32_t i = 0; i < kPhaseCount; ++i)
            if (fits(phaseTable[i])) return i;
        return kPhaseCount;
    }
};

TEST_F(ControlPanelFaces, EveryPictureThePanelLoadsIsInTheDataAtItsPlacesSize) {
    // The mode is set before the panel is built, so the pictures loaded for either play mode are
    // asked for. Mode 2 stays in force for the rest of the test.
    for (uint32_t mode : {0u, 2u}) {
        env.mode = mode;
        ControlPanel panel(nullptr);
        EXPECT_TRUE(resources->missingNames().empty()) << "play mode " << mode << ": " << missing();
    }
    // The background fills the panel; both forms are there.
    for (const char* name : {"control panel background rt", "control panel background tb"}) {
        Image background(name, 0);
        EXPECT_EQ(background.loaded, 1) << name;
        EXPECT_EQ(background.width, 320) << name;
        EXPECT_EQ(background.height, 164) << name;
    }
    ControlPanel panel(nullptr);
    struct Case {
        const char* what;
        const Widget* button;
        int width, height;
    } cases[] = {
        {"go", panel.goButton, 48, 34},           {"go blinking", panel.goBlinkButton, 48, 34},
        {"play", panel.playButton, 28, 30},       {"play active", panel.playActiveButton, 28, 30},
        {"play paused", panel.playPausedButton, 28, 30}, {"pause", panel.pauseToggle, 22, 20},
        {"halt", panel.haltButton, 22, 20},       {"evade", panel.evadeButton, 22, 20},
        {"caption", panel.captionButton, 100, 20}, {"group selector", panel.groupSelectors[3], 22, 20},
        {"command 1", panel.commandButtons[1], 76, 32}, {"command 33", panel.commandButtons[33], 76, 32},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.button, nullptr) << c.what;
        EXPECT_EQ(c.button->width, c.width) << c.what;
        EXPECT_EQ(c.button->height, c.height) << c.what;
    }
    // The go button stays clear of the replay buttons above it and of the
    // panel's right edge; the quick orders and selectors of its top.
    EXPECT_LE(panel.goButton->y - panel.y + panel.goButton->height, 81);
    // Positions are in the same coordinates as the panel's own, so the panel's corner is
    // subtracted first. The limits 320 and 164 are the background's width and height checked
    // above.
    EXPECT_LE(panel.goButton->x - panel.x + panel.goButton->width, 320);
    EXPECT_LE(panel.groupSelectors[3]->y - panel.y + panel.groupSelectors[3]->height, 164);
    // Three command buttons fit side by side on a page, none over another.
    for (int32_t c : {1, 2, 3}) {
        const Widget* b = panel.commandButtons[c];
        // After button 3 the index wraps to 1 only to stay within the three buttons looked at; the
        // comparison with the neighbour is made for 1 and 2 alone.
        const Widget* next = panel.commandButtons[c + 1 > 3 ? 1 : c + 1];
        if (c < 3) EXPECT_LE(b->x + b->width, next->x) << c;
        EXPECT_LE(b->x - panel.pages[0]->x + b->width, panel.pages[0]->width) << c;
    }
}

TEST_F(ControlPanelFaces, EachButtonShowsTheFaceOfItsState) {
    ControlPanel panel(nullptr);
    // The faces belong to ImageButtonStyle, not to the widget type the panel hands out, hence the
    // casts. A null result stops the test before the case table reads the images.
    auto* command = dynamic_cast<ImageButtonStyle*>(panel.commandButtons[1]);
    auto* go = dynamic_cast<ImageButtonStyle*>(panel.goButton);
    auto* selector = dynamic_cast<ImageButtonStyle*>(panel.groupSelectors[0]);
    ASSERT_TRUE(command && go && selector);
    struct Case {
        const char* what;
        ImageButtonStyle* style;
        bool interactive;
        int state;
        Image* expected;
    } cases[] = {
        {"command at rest", command, true, kButtonNormal, command->baseImage},
        {"command under the pointer", command, true, kButtonRollover, command->rolloverImage},
        {"command pressed", command, true, kButtonPressed, command->downImage},
        {"command unavailable", command, false, kButtonNormal, command->dimImage},
        {"go under the pointer", go, true, kButtonRollover, go->rolloverImage},
        {"go pressed", go, true, kButtonPressed, go->downImage},
        {"selector of the shown group", selector, true, kButtonSelected, selector->downImage},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.expected, nullptr) << c.what;
        EXPECT_EQ(c.expected->loaded, 1) << c.what;
        // Compares addresses: the button must choose that very image object, not one that merely
        // looks alike. An unavailable button gets the dim face although its state is
        // kButtonNormal.
        EXPECT_EQ(c.style->chooseFace(c.interactive, c.state).image, c.expected) << c.what;
    }
    // The faces differ, so a state is seen.
    for (Image* face : {command->rolloverImage, command->downImage, command->dimImage})
        EXPECT_FALSE(samePicture(*face, *command->baseImage));
    // The first group's selector is selected at the start, and the shown
    // group's selector follows a group change.
    EXPECT_EQ(panel.groupSelectors[0]->state, kButtonSelected);
    // Command 57 shows group 2, so selector 2 takes the selection from selector 0.
    EXPECT_TRUE(panel.handleCommand(57));
    EXPECT_EQ(panel.groupSelectors[2]->state, kButtonSelected);
    EXPECT_EQ(panel.groupSelectors[0]->state, kButtonNormal);
    // Command 1 lies on the first page, so running it brings group 0 back without a selector being
    // pressed.
    EXPECT_TRUE(panel.runCommand(1, false));
    EXPECT_EQ(panel.groupSelectors[0]->state, kButtonSelected);
}

TEST_F(ControlPanelFaces, ThePlayButtonShowsWhetherTheReplaysClockRuns) {
    const uint32_t replay = rowWhere([](const PhaseRow& r) { return r.replayKind == 1; });
    const uint32_t orders = rowWhere([](const PhaseRow& r) { return r.replayKind == 0 && r.orders != 0; });
    ASSERT_LT(replay, kPhaseCount);
    ASSERT_LT(orders, kPhaseCount);
    // Exactly one of the three stacked buttons is visible in each case: active for a running
    // replay, paused for a stopped one, plain play for an orders phase even with its clock
    // running.
    struct Case {
        uint32_t row;
        bool running;
        bool play, active, paused;
    } cases[] = {{replay, true, false, true, false}, {replay, false, false, false, true}, {orders, false, true, false, false}};
    for (const Case& c : cases) {
        make(c.row);
        env.setGameClockRunning(c.running);
        ControlPanel panel(nullptr);
        panel.updatePlayButtons();
        SCOPED_TRACE(std::to_string(c.row) + (c.running ? " running" : " stopped"));
        EXPECT_EQ(panel.playButton->visible != 0, c.play);
        EXPECT_EQ(panel.playActiveButton->visible != 0, c.active);
        EXPECT_EQ(panel.playPausedButton->visible != 0, c.paused);
    }
}

TEST_F(ControlPanelFaces, TheGoButtonBlinksEveryHalfSecondAndAContinuousPhaseOnlyWhileItsClockStands) {
    // An endButton of 1 is the orders phase, which blinks whether or not the clock runs; 2 is the
    // continuous one, which blinks only while the clock stands.
    const uint32_t orders = rowWhere([](const PhaseRow& r) { return r.replayKind == 0 && r.endButton == 1; });
    const uint32_t continuous = rowWhere([](const PhaseRow& r) { return r.replayKind == 0 && r.endButton == 2; });
    ASSERT_LT(orders, kPhaseCount);
    // The expected values follow half-second steps of the clock: 1000 and 1499 both give step 2
    // and show the image, 1500 and 1700 give step 3 and hide it, 2200 gives step 4 and shows it
    // again.
    struct Case {
        uint32_t row;
        bool running;
        uint32_t now;
        bool shown;
    } cases[] = {{orders, true, 1000, true},        {orders, true, 1499, true},       {orders, true, 1500, false},
                 {orders, false, 2200, true},       {continuous, true, 1000, false},  {continuous, false, 1000, true},
                 {continuous, false, 1700, false}};
    for (const Case& c : cases) {
        // Only the orders row is asserted to exist; without a continuous row its cases are passed
        // over, since kPhaseCount is no valid row.
        if (c.row >= kPhaseCount) continue;
        make(c.row);
        env.setGameClockRunning(c.running);
        // The panel in a strip of its own, the topmost window, as in a battle.
        Widget strip(nullptr, 0, 0, 1024, 164, false, true, false);
        // Declared after the strip, so the panel is destroyed before its parent.
        ControlPanel panel(&strip);
        panel.setGoEnabled(true);
        ASSERT_TRUE(panel.goButton->isInteractive());
        // The time is set by hand, so the blink step doesn't depend on how fast the test runs.
        coreClock.nowMs = c.now;
        panel.blinkGo();
        EXPECT_EQ(panel.goBlinkButton->visible != 0, c.shown) << c.row << " at " << c.now;
        // Under the pointer the go button does not blink.
        panel.goBlinkButton->setVisible(false);
        // The image was hidden just before, so in the cases that would blink only the rollover
        // state can keep it hidden.
        panel.goButton->state = kButtonRollover;
        panel.blinkGo();
        EXPECT_EQ(panel.goBlinkButton->visible, 0);
        // Disabling the go button hides the blinking image too.
        panel.goBlinkButton->setVisible(true);
        panel.setGoEnabled(false);
        EXPECT_EQ(panel.goBlinkButton->visible, 0);
    }
}

}  // namespace
