/*
 * Lays out a battle's results once, when the screen is constructed; afterwards only visibility and
 * alpha change. The casualty panel and the six detail panels occupy the same place, and
 * showDetailPanel() decides which of them is seen. Check rows and the screen both call it from
 * their mouse events, and a shared clock stamp keeps a row being left from undoing the switch made
 * by a row being entered. The timer fades the window in and announces the results the first time
 * the fade completes.
 */
#include "frontend/results/victory_screen.h"

#include <algorithm>

#include "core/time/clock.h"
#include "engine/images/image.h"
#include "frontend/common/screen_parts.h"
#include "frontend/front_end_host.h"
#include "frontend/load_game/load_game_screen.h"
#include "scenario/game_files.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"

// The level is told from side 0's point of view, with 4 as the draw, so 8 - level is the same
// result seen from side 1. In play mode 0 with local side 1, level 6 becomes text 2 for side 1. In
// modes from 2 up, level 2 becomes text 6 for side 1 and level 6 stays text 6 for side 0, so the
// text is never below 4 there.
OutcomeNaming outcomeNaming(int32_t level, uint32_t playMode, uint32_t localSide) {
    OutcomeNaming naming;
    int32_t shown = level;
    int32_t side = 0;
    if (playMode < 2) {
        side = static_cast<int32_t>(localSide & 1u);
        shown = side == 0 ? level : 8 - level;
    } else if (level < 4) {
        side = 1;
        shown = 8 - level;
    }
    naming.text = shown;
    // 4 is its own mirror, so testing the mirrored value finds a draw from either side.
    naming.side = shown == 4 ? -1 : side;
    return naming;
}

// Equal states of 1 or 2 give text 1, and other pairs without a 2 give text 0. Thus (1, 1) gives
// 1, (1, 0) gives 0, and (2, 1) gives 2 with side 0 as the one that surrendered.
EndReason endReason(int32_t e0, int32_t e1) {
    EndReason reason;
    if ((e0 == 2 && e1 == 2) || (e0 == 1 && e1 == 1)) {
        reason.text = 1;
    } else if (e0 != 2 && e1 != 2) {
        reason.text = 0;
    } else {
        // Exactly one state is 2 here, because the first branch has taken the pair of twos.
        reason.text = 2;
        reason.surrenderedSide = e0 == 2 ? 0 : 1;
    }
    return reason;
}

// The value's box ends gap short of x, where the label begins: x 176, width 43 and gap 9 put it
// from 124 to 167. y is changed in the caller, so successive calls stack their rows.
void addCountRow(uint32_t value, int32_t textIndex, Widget* parent, int x, int& y, int step, int valueWidth, int gap,
                 int fontSlot, const char* key) {
    addScreenLabel(parent, x - valueWidth - gap, y, valueWidth, 20, std::to_string(value), 1, fontSlot);
    addScreenLabel(parent, x, y, 200, 20, frontEndText(key, textIndex), -1, fontSlot);
    y -= step;
}

// ---- Check marks and arrows ----

namespace {

// One entry for each drawable check state, indexed by the state itself. floor is the lowest alpha
// of the pulse, so a mark dims without vanishing.
struct CheckPulse {
    uint32_t periodMs;
    float exponent, floor;
};
const CheckPulse kCheckPulses[3] = {{900, 2.0f, 0.5f}, {2000, 1.2f, 0.7f}, {1400, 1.6f, 0.65f}};

constexpr const char* kEndGameKey = "end game";

// The last clock time at which a panel was switched.
uint32_t detailPanelStamp = 0;

}  // namespace

// Image names count from 1, so state 0 uses mark 1. A state above 2 gets no image, and draw()
// skips it.
VictoryCheckMark::VictoryCheckMark(Widget* parent, int x, int y, uint8_t stateIn)
    : Widget(parent, x, y, 24, 24, true, true, false), state(stateIn) {
    if (state <= 2) setBackground("victory check mark " + std::to_string(state + 1));
    // The mark lies on top of its row, so without this the row would miss mouse moves made over
    // it.
    setPassEventsToParent(true);
}

void VictoryCheckMark::draw() {
    // The check must come before the lookup, since the pulse table has entries for states 0 to 2
    // only.
    if (state > 2 || !background) return;
    const CheckPulse& pulse = kCheckPulses[state];
    // Scales the pulse into the range from floor to 1: with floor 0.5, a pulse of 0.5 gives alpha
    // 0.75.
    alpha = pulse.floor + (1.0f - pulse.floor) * clockPulse(pulse.periodMs, pulse.exponent);
    Widget::draw();
}

// The widget spans the side's whole column, so hovering anywhere on the row works, not just on the
// arrow. Its height of 43 equals the row spacing, which leaves no gap between neighbouring rows.
VictoryArrow::VictoryArrow(VictoryScreen* screenIn, Widget* parent, int x, int y, int w, int sideIn, int groupIn)
    : Widget(parent, x, y, w, 43, false, true, false), screen(screenIn), side(sideIn), group(groupIn) {
    arrowImage = new Widget(this, side == 0 ? w - 26 : 2, 9, 24, 24, false, true, false);
    arrowImage->setBackground(side == 0 ? "victory arrow right" : "victory arrow left");
    arrowImage->setVisible(false);
    arrowImage->setPassEventsToParent(true);
}

void VictoryArrow::mouseEvent(int code, int, int, int) {
    if (code == kMouseMove) {
        screen->showDetailPanel(side, group);
        arrowImage->setVisible(true);
    } else if (code == kMouseLeave) {
        // When the pointer crosses to another row, that row's move may already have switched the
        // panel at this same clock time. Restoring the casualty panel then would hide the list
        // just opened.
        if (detailPanelStamp != coreClock.nowMs) screen->showDetailPanel(side, -1);
        arrowImage->setVisible(false);
    }
}

// ---- The screen ----

VictoryScreen::VictoryScreen(Widget* parent, const BattleResultMessage& resultsIn)
    : Widget(parent, 0, 0, -1, -1, false, true, true), results(resultsIn) {
    setFillBackground(true);
    setBackgroundColor(0.0f, 0.0f, 0.0f);
    setTimer(-1);
    // Starts fully transparent; onTimer() raises the alpha from here.
    alpha = 0.0f;
    panel = new Widget(this, -1, -1, 1024, 768, false, true, true);
    panel->setPassEventsToParent(true);
    const int w = panel->width;
    addScreenButton(panel, ButtonKind::LargeOrange, w / 2 - 170, 6, kHide, frontEndText(kEndGameKey, 0));
    addScreenButton(panel, ButtonKind::LargeOrange, w / 2 + 50, 6, kGoOn, frontEndText(kEndGameKey, 1), true);
    buildLayout();
    setVisible(true);
    // Has to follow setVisible(), which clears the flag. Set earlier it would be lost, and the
    // opening fade would take 400 ms instead of 1800.
    firstShow = 1;
}

// Runs once, from the constructor. Heights count upward from the bottom, so later rows have
// smaller y values. Without a host the names stay empty and the skill, play mode and side stay 0.
void VictoryScreen::buildLayout() {
    const int W = panel->width;
    FrontEndHost* host = frontEndHost;
    const FrontEndHost::GameNames names = host ? host->currentGameNames() : FrontEndHost::GameNames();
    addScreenLabel(panel, 0, 730, W, 40, frontEndText(kEndGameKey, 3), 0, 27);
    addScreenLabel(panel, 0, 692, W, 16, printableText(names.title), 0, 28);
    auto forceNameOf = [&](int32_t side) {
        return host ? host->forceName("force names", static_cast<uint32_t>(side)) : std::string();
    };
    const EndReason reason = endReason(results.endStates[0], results.endStates[1]);
    // surrenderedSide is set only together with text 2, which is why that entry is named directly
    // and follows the force's name.
    const std::string reasonText = reason.surrenderedSide < 0
                                       ? frontEndText("end game reason", reason.text)
                                       : forceNameOf(reason.surrenderedSide) + " " + frontEndText("end game reason", 2);
    addScreenLabel(panel, 0, 665, W, 16, reasonText, 0, 28);
    uint32_t skill = 0, playMode = 0, localSide = 0;
    if (host) {
        GameFiles& files = host->gameFiles();
        // Capped so that the text index stays within 0 to 5.
        skill = std::min<uint32_t>(files.host().skillLevel(), 5);
        playMode = files.host().storedPlayMode();
        localSide = files.localSide;
    }
    addScreenLabel(panel, 0, 645, W, 16,
                   frontEndText(kEndGameKey, 15) + " " + frontEndText("options screen skill menu", int32_t(skill)), 0, 28);
    const OutcomeNaming naming = outcomeNaming(results.level, playMode, localSide);
    outcomeText = (naming.side >= 0 ? forceNameOf(naming.side) + " " : std::string()) +
                  frontEndText("victory", naming.text);
    addScreenLabel(panel, 0, 588, W, 40, outcomeText, 0, 27);

    // Width of one side's column, what remains beside the 238 wide captions in the middle: (1024 -
    // 238) / 2 = 393.
    const int C = (W - 238) / 2;
    auto* icon = new BattleTypeIcon(panel, W / 2 - 16, 516);
    icon->setType(names.battleType);
    addScreenLabel(panel, 0, 516, C - 29, 20, forceNameOf(0), 1, 28);
    addScreenLabel(panel, W - C + 29, 516, C - 29, 20, forceNameOf(1), -1, 28);
    // Captions stand at 473, 430, 387 and 344. The first three belong to the check rows, the
    // fourth to the totals placed at 344 below.
    for (int k = 0; k < 4; ++k) addScreenLabel(panel, C, 473 - 43 * k, 238, 20, frontEndText(kEndGameKey, 4 + k), 0, 28);

    for (int g = 0; g < 3; ++g) {
        for (int side = 0; side < 2; ++side) {
            const CheckGroup& group = results.sides[side].groups[static_cast<size_t>(g)];
            // A group not in play gets no row, so nothing can be hovered to open its list. Its
            // detail panel is still built further down, because showDetailPanel() goes through all
            // six.
            if (group.state == kCheckNotInPlay) continue;
            auto* arrow = new VictoryArrow(this, panel, side == 0 ? 0 : W - C, 463 - 43 * g, C, side, g);
            // The two sides mirror each other. With a column of 393, side 0 has its label from 0
            // to 334, the mark at 340 and the arrow image at 367; side 1 runs the other way from
            // the middle.
            new VictoryCheckMark(arrow, side == 0 ? C - 29 - 24 : 29, 9, group.state);
            const int labelWidth = C - 59;
            addScreenLabel(arrow, side == 0 ? 0 : 59, 13, labelWidth, 15, frontEndText("victory checks", group.state),
                           side == 0 ? 1 : -1, 28);
        }
    }
    addScreenLabel(panel, 0, 344, C - 30, 20, std::to_string(results.sides[0].totalEarned), 1, 28);
    addScreenLabel(panel, W - C + 30, 344, C - 30, 20, std::to_string(results.sides[1].totalEarned), -1, 28);

    const int casualtyWidth = static_cast<int>(0.75 * W);
    casualtyPanel = new Widget(panel, -1, 40, casualtyWidth, 210, false, true, false);
    casualtyPanel->setPassEventsToParent(true);
    addScreenLabel(casualtyPanel, 0, 210 - 35, casualtyWidth, 15, frontEndText(kEndGameKey, 8), 0, 16);
    for (int side = 0; side < 2; ++side) {
        const CasualtyTally& t = results.sides[side].casualties;
        const int x = static_cast<int>(casualtyWidth * (side == 0 ? 0.23 : 0.67));
        // Each side starts again at 170, and eight rows of 18 bring the last one to 44, inside the
        // panel.
        int y = 210 - 20 - 20;
        const std::pair<uint32_t, int32_t> rows[] = {{t.unhurt, 11},   {t.killed, 12},           {t.wounded, 13},
                                                     {t.captured, 14}, {t.tanksLost, 16},        {t.armouredLost, 17},
                                                     {t.otherVehiclesLost, 18}, {t.aircraftLost, 23}};
        for (const auto& [value, text] : rows) addCountRow(value, text, casualtyPanel, x, y, 18, 43, 9, 28, kEndGameKey);
    }

    const int detailWidth = static_cast<int>(0.66 * W);
    for (int side = 0; side < 2; ++side) {
        const SideResult& r = results.sides[side];
        for (int g = 0; g < 3; ++g) {
            // Same bottom edge and height as the casualty panel, since it takes that panel's
            // place. It stays hidden until its row is hovered.
            auto* detail = new Widget(panel, -1, 40, detailWidth, 210, false, true, false);
            detail->setVisible(false);
            detail->setPassEventsToParent(true);
            detailPanels[size_t(side)][size_t(g)] = detail;
            // The group number selects the list here and is also what VictoryArrow passes to
            // showDetailPanel(), so the two orders must agree.
            const ResultEntry* entries = g == 0 ? r.terrain.data() : g == 1 ? r.units.data() : r.parameters.data();
            const size_t count = g == 0 ? r.terrain.size() : g == 1 ? r.units.size() : r.parameters.size();
            // Counts the entries shown, not those read, so skipped ones leave no holes in the
            // grid.
            int n = 0;
            for (size_t i = 0; i < count; ++i) {
                const ResultEntry& e = entries[i];
                if (e.state == kCheckNotInPlay) continue;
                // Fills two columns from left to right. With a width of 675, entry 0 goes to (0,
                // 186), entry 1 to (383, 186) and entry 2 to (0, 161).
                const int x = n % 2 == 0 ? 0 : detailWidth / 2 + 46;
                const int y = 210 - 25 * (n / 2) - 24;
                new VictoryCheckMark(detail, x, y, e.state);
                const int boxWidth = detailWidth / 2 - 76;
                addScreenLabel(detail, x + 30, y, boxWidth, 20, printableText(e.name), -1, 28);
                // Shares the name's box: the name starts at its left edge and the points end at
                // its right.
                addScreenLabel(detail, x + 30, y, boxWidth, 20,
                               std::to_string(e.earned) + " " + frontEndText(kEndGameKey, 10), 1, 28);
                ++n;
            }
        }
    }
}

// A negative group matches no detail panel, so all six are hidden and the casualty panel returns.
// The stamp is what a row being left compares with the clock.
void VictoryScreen::showDetailPanel(int side, int group) {
    if (group == -2 && detailPanelStamp == coreClock.nowMs) return;
    detailPanelStamp = coreClock.nowMs;
    casualtyPanel->setVisible(group < 0);
    for (int s = 0; s < 2; ++s)
        for (int g = 0; g < 3; ++g) detailPanels[size_t(s)][size_t(g)]->setVisible(s == side && g == group);
}

// Each showing restarts the fade, and clearing firstShow gives it the short duration. Hiding
// leaves both values alone.
void VictoryScreen::setVisible(bool visibleIn) {
    Widget::setVisible(visibleIn);
    if (!visibleIn) return;
    firstShow = 0;
    fadeStart = coreClock.nowMs;
}

// A move that reaches the screen itself is not on a check row, so the casualty panel comes back.
void VictoryScreen::mouseEvent(int code, int, int, int) {
    if (code == kMouseMove) showDetailPanel(-1, -1);
}

void VictoryScreen::onTimer() {
    const float duration = firstShow ? 1800.0f : 400.0f;
    // Ends at 0.9, not 1. Halfway through, at 900 ms of the first showing or 200 ms of a later
    // one, it is 0.45.
    alpha = std::min(1.0f, static_cast<float>(coreClock.nowMs - fadeStart) / duration) * 0.9f;
    markDirty();
    if (alpha >= 0.9f && !announced) announceResults();
}

// Once faded in: the outcome and each side's losses, for the end-to-end tests
// (nothing is printed unless they ask for it).
void VictoryScreen::announceResults() {
    // Not cleared again, so hiding and reshowing the window does not repeat the announcement.
    announced = true;
    announceScreen(("results outcome " + printableText(outcomeText)).c_str());
    for (int side = 0; side < 2; ++side) {
        const CasualtyTally& t = results.sides[size_t(side)].casualties;
        const std::string line = "results side " + std::to_string(side) + " unhurt " + std::to_string(t.unhurt) +
                                 " killed " + std::to_string(t.killed) + " wounded " + std::to_string(t.wounded) +
                                 " captured " + std::to_string(t.captured) + " vehicles " +
                                 std::to_string(t.tanksLost + t.armouredLost + t.otherVehiclesLost);
        announceScreen(line.c_str());
    }
    // Sent last, so whoever waits for this line already has the outcome and both sides' losses.
    announceScreen("results");
}

// Hiding keeps the screen and its panels, so it can be shown again. Going on hands the screen to
// the host, and the command counts as handled even without one.
bool VictoryScreen::handleCommand(int command) {
    if (command == kHide) {
        setVisible(false);
        return true;
    }
    if (command == kGoOn) {
        if (frontEndHost) frontEndHost->leaveBattleResults(this);
        return true;
    }
    return false;
}
