// The rules of the head-up display: which tips an interaction mode shows, how
// the status line carries a pause request to its answer, the read-outs and the
// end-of-battle tally's lines.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/end/battle_statistics.h"
#include "battleview/hud/hud_overlay.h"
#include "battleview/game_screen.h"

namespace {

// A table of modes against tip numbers, where -1 means no line. In mode 1 the relative flag moves
// both tips on by one, from 0 and 6 to 1 and 7. Modes 0 and 7 show nothing, so their other columns
// are not checked.
TEST(HudTips, EachInteractionModeShowsItsTipsInItsColour) {
    struct Case {
        uint32_t mode;
        bool relative, firstNegative;
        bool shown;
        int32_t first, second;
        int blueChannel;  // which channel stays at full strength: 0 red, 1 green, 2 blue
    } cases[] = {
        {1, false, true, true, 0, 6, 2},  {1, true, true, true, 1, 7, 2},   {2, false, true, true, 2, 7, 0},
        {5, false, true, true, 2, 7, 0},  {3, false, true, true, 3, 8, 0},  {4, false, false, true, 4, -1, 0},
        {6, false, true, true, 5, 7, 1},  {11, false, true, true, 9, -1, 2}, {0, false, true, false, -1, -1, 0},
        {7, false, true, false, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const UiTipLines tips = uiTipsFor(c.mode, c.relative, c.firstNegative, 0.0f);
        EXPECT_EQ(tips.shown, c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(tips.first, c.first);
        EXPECT_EQ(tips.second, c.second);
        // With the pulse at 0 the tip's own channel is at 1 and the other two at 0.6, which gives
        // the tint; the box is at 0.55 * 0.2 = 0.11.
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(tips.rgb[k], k == c.blueChannel ? 1.0f : 0.6f);
        EXPECT_FLOAT_EQ(tips.boxAlpha, 0.55f * 0.2f);
    }
    // At the pulse's top the colour is full and the box darker.
    const UiTipLines top = uiTipsFor(1, false, true, 1.0f);
    // Red is a weak channel of this blue tip, so its rise from 0.6 to 1 shows that the pulse lifts
    // the tint to white.
    EXPECT_FLOAT_EQ(top.rgb[0], 1.0f);
    EXPECT_FLOAT_EQ(top.boxAlpha, 0.2f);
}

TEST(HudTips, ThePulseIsATriangleOfItsPeriod) {
    EXPECT_FLOAT_EQ(hudClockPulse(0, 1300), 0.0f);
    EXPECT_FLOAT_EQ(hudClockPulse(650, 1300), 1.0f);
    EXPECT_FLOAT_EQ(hudClockPulse(325, 1300), 0.5f);
    // 2275 ms is 975 ms into the second period, half-way down the falling side, so the pulse is
    // 0.5 again.
    EXPECT_FLOAT_EQ(hudClockPulse(1300 + 975, 1300), 0.5f);
}

// The status line of a pause request, run frame by frame on a clock the test drives.
struct PauseRequestRun {
    DisplayTimer status;
    PauseHandshake flags;
    // Starts the line's time at now and sets the flags as a fresh request leaves them. With
    // accepted true, the request stands unless another answer comes.
    void show(uint32_t now, bool askedByUs, bool accepted) {
        status.set(GameScreen::kStatusTextMs, now);
        flags.resumePending = 0;
        flags.awaitingPeer = askedByUs ? 1 : 0;
        flags.pauseAnswer = accepted ? 1 : 0;
    }
    // One frame: the line's expiry and the flags go in, and the action to carry out comes back.
    // The default play mode is one in which an accepted request opens the question.
    StatusLineAction frame(uint32_t now, uint32_t playMode = 1) {
        const StatusLineAction a = stepStatusLine(status.expired(now), flags, playMode);
        // The step only asks for the cut; the caller ends the timer. The next frame then finds the
        // line expired and carries the answer out.
        if (a == StatusLineAction::CutOff) status.endMs = now;
        return a;
    }
};

// The line lasts 30000 ms and its end counts as expired: shown at 5000, it is still up at 34999
// and done at 35000. The request is used up by then, so the frame at 35016 does nothing although
// the line is still expired.
TEST(HudStatusLine, ARequestNobodyAnswersIsCarriedOutThirtySecondsAfterItWasShown) {
    PauseRequestRun run;
    EXPECT_EQ(run.frame(1000), StatusLineAction::None) << "no request waits at the start";
    run.show(5000, false, true);
    EXPECT_EQ(run.frame(5000), StatusLineAction::None);
    EXPECT_EQ(run.frame(5000 + 29999), StatusLineAction::None);
    EXPECT_EQ(run.frame(5000 + 30000), StatusLineAction::AskPauseMode) << "the request stood: the question opens";
    EXPECT_EQ(run.frame(5000 + 30016), StatusLineAction::None) << "only once";

    // A refused request resumes; in continuous network play an accepted one asks nothing.
    run.show(100000, false, false);
    EXPECT_EQ(run.frame(130000), StatusLineAction::ForceResume);
    run.show(200000, false, true);
    EXPECT_EQ(run.frame(230000, 6), StatusLineAction::None);
    // The one who asked waits for the other's answer and does nothing himself.
    run.show(300000, true, true);
    EXPECT_EQ(run.frame(330000), StatusLineAction::None);
}

// The request starts as refused, and the key turns the answer round before the time is up. The
// frame at 6000 only cuts the line off; the one at 6016 acts on the new answer instead of waiting
// until 35000.
TEST(HudStatusLine, AnAnswerThatComesEarlierCutsTheLineOffAndIsCarriedOutInTheNextFrame) {
    PauseRequestRun run;
    run.show(5000, false, false);
    run.flags.pauseAnswer = 1;  // the answer key
    run.flags.resumePending = 1;
    EXPECT_EQ(run.frame(6000), StatusLineAction::CutOff);
    EXPECT_TRUE(run.status.expired(6000)) << "the line ends at once";
    EXPECT_EQ(run.frame(6016), StatusLineAction::AskPauseMode);
}

TEST(HudReadouts, RangeTimeCameraAndFlash) {
    EXPECT_EQ(readoutSecondsLeft(10000, 4000, false), 6);
    // 999 ms are left and show as 1, so the read-out rounds up and reaches 0 only at the arrival
    // itself.
    EXPECT_EQ(readoutSecondsLeft(10000, 9001, false), 1);
    EXPECT_EQ(readoutSecondsLeft(10000, 10000, false), 0) << "a passed arrival shows zero";
    EXPECT_EQ(readoutSecondsLeft(10000, 50000, false), 0);
    // With the relative flag the current time is left out: the stored 10000 ms show as 10 seconds.
    EXPECT_EQ(readoutSecondsLeft(10000, 50000, true), 10) << "relative limits show the stored time";

    EXPECT_EQ(formatHudDuration(3600 + 62, true), "01:01:02");
    EXPECT_EQ(formatHudDuration(62, false), "01:02");

    // \xb0 is the degree sign as a single byte, so the text is in a one-byte code page and not in
    // UTF-8.
    EXPECT_EQ(cameraReadoutText(true, 12.4f, true, 2.0f, "wide"), "12\xb0");
    EXPECT_EQ(cameraReadoutText(true, -5.0f, true, 2.0f, "wide"), "") << "looking down shows nothing";
    EXPECT_EQ(cameraReadoutText(false, 12.0f, true, 2.04f, "wide"), "2.0X");
    // Half magnification shows the given word instead of a number.
    EXPECT_EQ(cameraReadoutText(false, 12.0f, true, 0.5f, "wide"), "wide");
    EXPECT_EQ(cameraReadoutText(false, 12.0f, false, 2.0f, "wide"), "");

    EXPECT_NEAR(flashAlpha(1.0f), 0.36f, 1e-6f);
    EXPECT_NEAR(flashAlpha(0.5f), 0.36f * std::pow(0.5f, 0.4f), 1e-6f);
    // The power curve alone would give about 0.0006 here, so a tiny strength has to be cut to
    // exactly 0.
    EXPECT_EQ(flashAlpha(1e-7f), 0.0f) << "a spent flash";
}

// Eight counters go in and six lines come out: the nameless vehicle 99 and weapon class 3 are
// dropped. Vehicles are listed by rising id, so 10 comes before 30 although it was entered later.
TEST(HudTally, OneLinePerCounterWithItsCountInTwoColumns) {
    BattleStatistics stats;
    stats.soldiersHit = 7;
    stats.soldiersBroken = 12;
    stats.vehicles[30] = 2;
    stats.vehicles[10] = 1;
    stats.vehicles[99] = 4;  // a type without a name is left out
    stats.weapons[{0, 5}] = 3;
    stats.weapons[{3, 5}] = 1;  // no such weapon class
    stats.aircraft[2] = 1;
    TallyNamer namer;
    namer.vehicle = [](int32_t id) { return id == 99 ? std::string() : "tank " + std::to_string(id); };
    // Gives a name for class 3 as well, so that line is left out because of its class and not for
    // want of a name.
    namer.weapon = [](int32_t k, int32_t id) { return "gun " + std::to_string(k) + "/" + std::to_string(id); };
    namer.aircraft = [](int32_t id) { return "plane " + std::to_string(id); };
    std::vector<std::string> lines;
    EXPECT_EQ(appendTallyLines(stats, namer, "hit", "broken", lines), 6u);
    // The count is padded to two places and followed by two blanks, which lines the names up.
    const std::vector<std::string> expected = {" 7  hit", "12  broken", " 1  tank 10", " 2  tank 30", " 3  gun 0/5",
                                               " 1  plane 2"};
    EXPECT_EQ(lines, expected);
    std::vector<std::string> none;
    // Counters at zero make no lines, so an empty battle adds nothing, not even the two soldier
    // lines.
    EXPECT_EQ(appendTallyLines(BattleStatistics{}, namer, "hit", "broken", none), 0u);
    EXPECT_EQ(tallyCountText(123), "123");
}

}  // namespace

namespace {

// Rounding up keeps a short wait visible: 1 ms and 999 ms both show as 1 second, and 1001 ms as 2.
// A negative time becomes -1, so -5 does not round to 0, which would read as no wait.
TEST(WaypointNotes, MillisecondsBecomeWholeSecondsRoundedUpAndANegativePauseHasNoTime) {
    struct Case {
        int32_t pauseMs, delayMs;
        int32_t pauseSeconds, delaySeconds;
    } cases[] = {
        {0, 0, 0, 0},       {1, 1, 1, 1},           {1000, 999, 1, 1},
        {1001, 2000, 2, 2}, {-1, 30000, -1, 30},    {15000, -5, 15, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pauseMs << " / " << c.delayMs);
        const WaypointNote note = makeWaypointNote(c.pauseMs, c.delayMs, 0x21, 40, 55);
        EXPECT_EQ(note.pauseSeconds, c.pauseSeconds);
        EXPECT_EQ(note.delaySeconds, c.delaySeconds);
        EXPECT_EQ(note.flags, 0x21);
        EXPECT_EQ(note.x, 40);
        EXPECT_EQ(note.y, 55);
    }
}

}  // namespace
