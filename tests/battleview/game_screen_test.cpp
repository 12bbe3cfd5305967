// The game screen's rules (chat lines, force-strip icons, flashes, the clock)
// and the control panel's commands (group cycling, replay seeks).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "battle/phase_table.h"
#include "battleview/control_panel.h"
#include "battleview/game_screen.h"
#include "battleview_test_support.h"

namespace {

// A text over 30 characters is cut after the last blank or hyphen at index 29 down to 1, or after
// 30 characters if there is none. Each following line gets a blank in front.
TEST(GameScreenChat, LinesBreakAfterThirtyCharactersAtABlankOrHyphen) {
    const std::string thirty(30, 'a');
    EXPECT_EQ(splitChatLines(thirty), std::vector<std::string>{thirty});
    // 31 characters without a blank: the first 30, then a blank and the last one.
    EXPECT_EQ(splitChatLines(thirty + "b"), (std::vector<std::string>{thirty, " b"}));
    // A blank at position 29 ends the first line, which keeps it.
    const std::string withBlank = std::string(29, 'c') + " " + "dddd";
    EXPECT_EQ(splitChatLines(withBlank), (std::vector<std::string>{std::string(29, 'c') + " ", " dddd"}));
    // The last blank or hyphen at 29 down to 1 wins.
    const std::string hyphen = std::string(10, 'e') + "-" + std::string(25, 'f');
    // 36 characters with the hyphen at index 10: the cut falls after it, and the other 25
    // characters fit on one line with their leading blank.
    EXPECT_EQ(splitChatLines(hyphen), (std::vector<std::string>{std::string(10, 'e') + "-", " " + std::string(25, 'f')}));
    // No text gives no lines at all, not one empty line; the cue test below relies on the same
    // rule.
    EXPECT_TRUE(splitChatLines("").empty());
}

TEST(GameScreenChat, TheTwentyFirstLinePushesOutTheOldestAndOnlyThePeersTextPlaysTheCue) {
    // Static because a lambda without captures can't reach a local variable. It is set to 0 again
    // for a run that repeats the test in one process.
    static int cues = 0;
    cues = 0;
    const GameScreenHost saved = gameScreenHost;
    // Cue 8 counts 1 and another cue counts 100, so a wrong cue can't pass for the right one.
    gameScreenHost.playMusicCue = [](int32_t cue, float) { cues += cue == 8 ? 1 : 100; };
    GameScreen screen(nullptr, 0, 0, 100, 100);
    for (int i = 0; i < 20; ++i) screen.addPlayerMessageText(false, "line " + std::to_string(i), 1000);
    EXPECT_EQ(cues, 0);
    screen.addPlayerMessageText(true, std::string(40, 'x'), 1000);  // two lines, one cue
    EXPECT_EQ(cues, 1);
    ASSERT_EQ(screen.playerMessages.size(), 20u);
    EXPECT_EQ(screen.playerMessages.front().text, std::string(30, 'x'));
    EXPECT_EQ(screen.playerMessages.back().text, "line 2");
    screen.addPlayerMessageText(true, "", 1000);
    EXPECT_EQ(cues, 1);
    gameScreenHost = saved;
}

// The size falls in a straight line between the two distances and is held outside them. 415 m is
// half-way from 30 to 800, so it gives (16 + 4) / 2 = 10.
TEST(GameScreenStrip, IconsShrinkFromSixteenPixelsAtThirtyMetresToFourAtEightHundred) {
    struct Case {
        float d;
        int32_t size;
    } cases[] = {{0, 16}, {30, 16}, {415, 10}, {799, 4}, {800, 4}, {5000, 4}};
    for (const Case& c : cases) EXPECT_EQ(forceStripIconSize(c.d), c.size) << c.d;
}

// The rise goes in a straight line from a base height to 18 m at a zoomed distance of 300 and
// stays there. The base is 1.5 m on foot, and for a vehicle its height but at least 2.8 m.
TEST(GameScreenStrip, MarkerPointsRiseFromTheMembersHeightToEighteenMetresAtThreeHundredZoomed) {
    struct Case {
        float vehicleHeight, zoomed, rise;
    } cases[] = {
        {0.0f, 0.0f, 1.5f},      // a unit on foot near the camera
        {0.0f, 150.0f, 9.75f},   // half-way: 1.5 + 16.5 / 2
        {0.0f, 300.0f, 18.0f},   {0.0f, 2000.0f, 18.0f},
        {2.0f, 0.0f, 2.8f},      // a low vehicle counts as 2.8 m
        {3.4f, 0.0f, 3.4f},      {3.4f, 300.0f, 18.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(forceStripRise(c.vehicleHeight, c.zoomed), c.rise, 1e-4f) << c.vehicleHeight << " " << c.zoomed;
}

// The centre is held between half the size and width - half - 1. For 16 pixels on a 1024 screen
// that is 8 to 1024 - 8 - 1 = 1015; for 4 pixels it is 2 to 1021.
TEST(GameScreenStrip, IconsAtTheSideEdgesArePulledInByTheirCentre) {
    struct Case {
        int32_t x, size, expected;
    } cases[] = {{-40, 16, 8}, {3, 16, 8}, {8, 16, 8}, {500, 16, 500}, {1015, 16, 1015}, {1016, 16, 1015},
                 {1500, 16, 1015}, {0, 4, 2}, {1023, 4, 1021}};
    for (const Case& c : cases) EXPECT_EQ(clampForceStripX(c.x, c.size, 1024), c.expected) << c.x << " " << c.size;
}

TEST(GameScreenStrip, APressPicksTheNearestIconWithinSixteenPixelsTheFirstOfEquals) {
    std::vector<ForceStripEntry> strip(3);
    strip[0].screenX = 100;
    strip[1].screenX = 120;
    strip[2].screenX = 400;
    EXPECT_EQ(forceStripEntryAt(strip, 100), 0);
    // 110 lies 10 pixels from both 100 and 120, and the lower index wins. At 111 the distances are
    // 11 and 9, so the second icon is picked.
    EXPECT_EQ(forceStripEntryAt(strip, 110), 0) << "equally near: the first";
    EXPECT_EQ(forceStripEntryAt(strip, 111), 1);
    EXPECT_EQ(forceStripEntryAt(strip, 415), 2);
    EXPECT_EQ(forceStripEntryAt(strip, 416), -1) << "16 pixels away is too far";
    EXPECT_EQ(forceStripEntryAt(strip, 250), -1);
    EXPECT_EQ(forceStripEntryAt({}, 0), -1);
}

TEST(GameScreenFlash, FullWithinTwoAndAHalfMetresAnEighthAtTen) {
    EXPECT_FLOAT_EQ(flashStrengthAt(1.0f, 2.5f), 1.0f);
    EXPECT_FLOAT_EQ(flashStrengthAt(1.0f, 0.0f), 1.0f);
    // Beyond 2.5 m the strength falls faster than the distance grows: four times as far leaves an
    // eighth, which fits (2.5 / 10) to the power 1.5.
    EXPECT_NEAR(flashStrengthAt(1.0f, 10.0f), 0.125f, 1e-6f);
}

TEST(GameScreenClock, MinutesAndSecondsThenHoursFromAnHourOn) {
    EXPECT_EQ(formatBattleClock(0), "00:00");
    EXPECT_EQ(formatBattleClock(59 * 60 + 59), "59:59");
    // 3662 seconds are one hour, one minute and two seconds; 59:59 above is the last time shown
    // without hours.
    EXPECT_EQ(formatBattleClock(3600 + 62), "01:01:02");
    EXPECT_EQ(formatBattleClock(-75), "01:15");  // an overrun shows its size
}

// The numbers on both sides of a border are tested: 11 and 12, 33 and 34. Group 4 lies past the
// four groups, 0 to 3, that the panel cycles through.
TEST(ControlPanelRules, CommandGroupsAndSeekLengths) {
    EXPECT_EQ(commandGroupOf(1), 0);
    EXPECT_EQ(commandGroupOf(11), 0);
    EXPECT_EQ(commandGroupOf(12), 1);
    EXPECT_EQ(commandGroupOf(27), 2);
    EXPECT_EQ(commandGroupOf(33), 3);
    EXPECT_EQ(commandGroupOf(34), 4);
    EXPECT_EQ(replaySeekMs(false, false), 5000);
    EXPECT_EQ(replaySeekMs(false, true), 10000);
    // Shift comes first in the arguments and wins over control when both are held.
    EXPECT_EQ(replaySeekMs(true, true), 20000);
}

// Replaces the panel's key queries with two flags, so that a test can hold shift or control
// without a keyboard.
class ControlPanelTest : public bvtest::ViewFixture {
protected:
    // Static so that the captureless lambdas can read them. The tests share them, which is why
    // SetUp() releases both keys.
    static inline bool shift = false, control = false;
    void SetUp() override {
        ViewFixture::SetUp();
        shift = control = false;
        ControlPanel::shiftHeld = [] { return shift; };
        ControlPanel::controlHeld = [] { return control; };
    }
    void TearDown() override {
        ControlPanel::shiftHeld = nullptr;
        ControlPanel::controlHeld = nullptr;
        ViewFixture::TearDown();
    }
    // Finds the first phase that is a replay. Row 0 is also the answer when there is none, so the
    // caller checks the row's replayKind.
    uint32_t replayRow() const {
        for (uint32_t i = 0; i < kPhaseCount; ++i)
            if (phaseTable[i].replayKind == 1) return i;
        return 0;
    }
};

// Command 69 seeks back and 70 forward, both held within the turn from 60000 to 120000. With
// shift, 65000 - 20000 = 45000 is held at 60000, and 115000 + 20000 = 135000 at 120000.
TEST_F(ControlPanelTest, RewindAndFastForwardSeekFiveTenOrTwentySecondsWithinTheTurn) {
    Battle& b = make(replayRow());
    ASSERT_EQ(b.phaseRow().replayKind, 1);
    b.turnStart = 60000;
    b.turnEnd = 120000;
    ControlPanel panel(nullptr);
    struct Case {
        bool shift, control;
        int32_t command;
        uint32_t from, to;
    } cases[] = {
        {false, false, 69, 90000, 85000}, {false, true, 69, 90000, 80000},  {true, false, 69, 90000, 70000},
        {false, false, 70, 90000, 95000}, {false, true, 70, 90000, 100000}, {true, true, 70, 90000, 110000},
        {true, false, 69, 65000, 60000},  {true, false, 70, 115000, 120000},
    };
    for (const Case& c : cases) {
        shift = c.shift;
        control = c.control;
        env.setGameTime(c.from);
        EXPECT_TRUE(panel.handleCommand(c.command));
        EXPECT_EQ(env.gameTime(), c.to) << c.command << " from " << c.from;
    }
    env.setGameTime(100000);
    // Command 68 goes straight to the start of the turn.
    EXPECT_TRUE(panel.handleCommand(68));
    EXPECT_EQ(env.gameTime(), 60000u);
}

TEST_F(ControlPanelTest, GroupCyclingWrapsAndUnhandledCommandsGoOn) {
    ControlPanel panel(nullptr);
    EXPECT_EQ(panel.currentGroup, 0);
    EXPECT_TRUE(panel.handleCommand(54));  // from group 0 back to group 3
    EXPECT_EQ(panel.currentGroup, 3);
    EXPECT_TRUE(panel.handleCommand(59));  // from group 3 on to group 0
    EXPECT_EQ(panel.currentGroup, 0);
    // Command 57 picks group 2 directly, without stepping through group 1.
    EXPECT_TRUE(panel.handleCommand(57));
    EXPECT_EQ(panel.currentGroup, 2);
    // A page can't count as shown while the panel itself is hidden, so the page is required only
    // when the panel is shown.
    EXPECT_TRUE(panel.pages[2]->isShown() || !panel.isShown());
    EXPECT_TRUE(panel.handleCommand(37));
    EXPECT_TRUE(panel.highLevelArea->isShown() || !panel.isShown());
    // Command 37 is a toggle: the second press must hide the area whether or not the panel is
    // shown.
    EXPECT_TRUE(panel.handleCommand(37));
    EXPECT_FALSE(panel.highLevelArea->isShown());
    // False tells the caller that the panel did not take the command, so it can be passed on.
    for (int c : {1, 33, 47, 51}) EXPECT_FALSE(panel.handleCommand(c)) << c;
    EXPECT_FALSE(panel.runCommand(34, false));
    EXPECT_FALSE(panel.runCommand(0, false));
}

}  // namespace
