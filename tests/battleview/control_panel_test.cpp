// The control panel follows the battle and the player: its clock counts down
// the battle's length, the high-level buttons and quick orders come and go
// with the phase and the play mode, the command pages show what the player is
// doing, and the toggles show the selected unit's flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "battleview/commands/command_pages.h"
#include "battleview/control_panel.h"
#include "battleview/panels/battle_dialogs.h"
#include "battleview_test_support.h"
#include "ui/button.h"
#include "units/team/team.h"

namespace {

// Rows of the phase table the cases use.
constexpr uint32_t kEditorPreviewRow = 0, kSetUpRow = 1, kOrdersRow = 10, kContinuousRow = 5;

// The panel's parent: keeps every command that reaches it.
class CommandRecorder : public Widget {
public:
    // Without a parent and as wide as the screen strip the panel sits in, so a panel can be built
    // directly under it.
    CommandRecorder() : Widget(nullptr, 0, 0, 1024, 164, false, true, false) {}
    // Returns true so that the command counts as handled here; a test then reads from the list
    // which commands the panel passed on, and in what order.
    bool handleCommand(int command) override {
        received.push_back(command);
        return true;
    }
    std::vector<int> received;
};

// A unit made for a case joins the battle's lists; it leaves them before it goes.
class CaseTeam : public Team {
public:
    // Runs before the Team part is destroyed, while the pointer is still valid for the search.
    // Both lists are cleared of it, because a case's unit is a local object and the battle would
    // otherwise keep a pointer to a dead one. Erasing a pointer that isn't in a list changes
    // nothing.
    ~CaseTeam() override {
        if (!battleInstance) return;
        std::erase(battleInstance->primaryEntities, static_cast<GameEntity*>(this));
        std::erase(battleInstance->secondaryEntities, static_cast<GameEntity*>(this));
    }
};

// Replaces the panel's questions to the game with hooks that answer from the fixture's static
// members. A test sets those members, then builds or refreshes a panel and looks at its widgets.
class ControlPanelBehaviour : public bvtest::ViewFixture {
protected:
    // Static because the hooks are lambdas without captures, which can't reach a fixture object.
    static inline PanelInteraction playerDoing;
    static inline const Unit* selected = nullptr;
    static inline bool campaign = false;
    void SetUp() override {
        ViewFixture::SetUp();
        // Static members outlive a test, so each test starts by putting them back to idle, no unit
        // and no campaign.
        playerDoing = PanelInteraction{};
        selected = nullptr;
        campaign = false;
        // Copies the state at the time of the call, so a test may change playerDoing between two
        // refreshes of the same panel. Returning true reports that there is an answer.
        ControlPanel::interaction = [](PanelInteraction& out) {
            out = playerDoing;
            return true;
        };
        ControlPanel::campaignExists = [] { return campaign; };
        ActionCommandPage::selectedUnit = [] { return selected; };
    }
    void TearDown() override {
        // The hooks are static members of the panel classes and would still answer in later tests
        // if they weren't cleared.
        ControlPanel::interaction = nullptr;
        ControlPanel::campaignExists = nullptr;
        ActionCommandPage::selectedUnit = nullptr;
        ViewFixture::TearDown();
    }
    // The command whose button is selected on the shown page (0 none).
    static int32_t selectedCommand(const ControlPanel& panel) {
        // Looks at the current group's page only and returns the first match, so a selection left
        // on a hidden page doesn't count.
        for (const Button* b : panel.pages[panel.currentGroup]->buttons)
            if (b->state == kButtonSelected) return b->command;
        return 0;
    }
};

// The remaining time is rounded up to whole seconds: 30 minutes less 61500 ms leaves 1738500 ms,
// shown as 28:59, and a single elapsed millisecond still shows 30:00. Hours appear at 90 minutes
// but not at 59:59. Past the end the clock counts up, so 65000 ms of a one-minute battle gives
// 00:05 in red, while exactly 120000 ms of two minutes is 00:00 and no overrun yet.
TEST_F(ControlPanelBehaviour, TheClockCountsDownTheBattlesLengthAndShowsAnOverrunInRed) {
    struct Case {
        uint32_t row;
        int32_t lengthMinutes;
        uint32_t gameTimeMs;
        const char* text;
        bool overrun;
    } cases[] = {
        {kOrdersRow, 30, 1, "30:00", false},
        {kOrdersRow, 30, 61500, "28:59", false},
        {kOrdersRow, 90, 1, "01:30:00", false},
        {kOrdersRow, 60, 1000, "59:59", false},
        {kContinuousRow, 1, 65000, "00:05", true},
        {kContinuousRow, 2, 120000, "00:00", false},
        // Placing the forces takes none of the battle's time.
        {kSetUpRow, 20, 300000, "20:00", false},
    };
    for (const Case& c : cases) {
        Battle& b = make(c.row);
        b.mission.lengthMinutes = c.lengthMinutes;
        env.setGameTime(c.gameTimeMs);
        const PanelClock clock = panelClock(b);
        EXPECT_EQ(clock.text, c.text) << c.row << " " << c.lengthMinutes << " min at " << c.gameTimeMs;
        EXPECT_EQ(clock.overrun, c.overrun) << c.row << " " << c.lengthMinutes << " min at " << c.gameTimeMs;
    }
}

// Each row sets phase, play mode and campaign together, since no single one decides. The campaign
// button, for example, is there in the orders and set-up phases of a campaign but not in the
// editor preview, although a campaign exists there too. Saving is missing in set-up, preview and
// network turns.
TEST_F(ControlPanelBehaviour, TheHighLevelButtonsArePresentByPhasePlayModeAndCampaign) {
    struct Case {
        const char* what;
        uint32_t row, mode, stored;
        bool campaign;
        bool present[8];  // save, conditions, briefing, keys, end, ceasefire, quit, campaign
        bool pauseButton;
    } cases[] = {
        {"orders, alone", kOrdersRow, 0, 0, false, {1, 1, 1, 1, 1, 1, 1, 0}, false},
        {"orders of a campaign", kOrdersRow, 0, 0, true, {1, 1, 1, 1, 1, 1, 1, 1}, false},
        {"set-up", kSetUpRow, 0, 0, true, {0, 1, 1, 1, 1, 1, 1, 1}, false},
        {"editor preview", kEditorPreviewRow, 0, 0, true, {0, 1, 1, 1, 0, 0, 1, 0}, false},
        {"network turns", kOrdersRow, 4, 2, false, {0, 1, 1, 1, 1, 1, 1, 0}, true},
        {"continuous network", kContinuousRow, 4, 6, false, {1, 1, 1, 1, 1, 1, 1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.row);
        // Set before the panel is built, because whether the pause button exists at all is settled
        // by then.
        env.mode = c.mode;
        env.stored = c.stored;
        campaign = c.campaign;
        ControlPanel panel(nullptr);
        // A button that is absent must be disabled as well as invisible, so both flags are checked
        // against the same expectation.
        for (int32_t n = 0; n < 8; ++n) {
            EXPECT_EQ(panel.highLevelButtons[n]->visible != 0, c.present[n]) << "button " << n;
            EXPECT_EQ(panel.highLevelButtons[n]->enabled != 0, c.present[n]) << "button " << n;
        }
        // The pause button is null outside network turns, so code that uses it has to test the
        // pointer first.
        ASSERT_EQ(panel.pauseButton != nullptr, c.pauseButton);
        if (panel.pauseButton) {
            // Waiting for the first go.
            EXPECT_EQ(panel.pauseButton->visible, 0);
            EXPECT_EQ(panel.pauseButton->enabled, 0);
        }
    }
}

TEST_F(ControlPanelBehaviour, LeavingTheSetUpOffersTheSaveButtonAndTheQuickOrders) {
    Battle& b = make(kSetUpRow);
    env.mode = 0;
    ControlPanel panel(nullptr);
    for (const Button* quick : {panel.pauseToggle, panel.haltButton, panel.evadeButton}) EXPECT_EQ(quick->visible, 0);
    EXPECT_EQ(panel.highLevelButtons[int(HighLevelButton::Save)]->visible, 0);
    // The panel is built once a battle; entering the next phase shows them.
    b.phase = kOrdersRow;
    // The same panel is refreshed in place after the phase changed, so visibility has to be worked
    // out again here and not only in the constructor.
    panel.refreshHighLevelButtons();
    for (const Button* quick : {panel.pauseToggle, panel.haltButton, panel.evadeButton}) EXPECT_EQ(quick->visible, 1);
    EXPECT_EQ(panel.highLevelButtons[int(HighLevelButton::Save)]->visible, 1);
}

// The mode picks the page and the button, and for mode 2 the subKind picks among the target
// commands. Modes 1 and 11 return to the movement page and select the remembered command: from
// page 1 with 5 remembered, page 0 comes up with 5 selected. With mode 0 the waypoint kind
// decides, so kind 5 selects and remembers command 3, but only if the page shown holds that
// command. Mode 8 leaves everything alone, while mode 12 keeps the selection and drops the
// remembered command.
TEST_F(ControlPanelBehaviour, ThePagesShowWhatThePlayerIsDoing) {
    struct Case {
        const char* what;
        int32_t fromGroup, preselected, remembered;
        uint32_t mode, subKind;
        int32_t waypointKind;
        int32_t group, selected, rememberedAfter;
    } cases[] = {
        {"target area 1", 0, 0, 4, 2, 1, -1, 1, 13, 0},
        {"target area 2", 0, 0, 0, 2, 2, -1, 1, 17, 0},
        {"target area 3", 3, 0, 0, 2, 3, -1, 1, 19, 0},
        {"target", 2, 0, 0, 2, 0, -1, 1, 12, 0},
        {"arc", 0, 0, 0, 3, 0, -1, 1, 14, 0},
        {"second arc", 0, 0, 0, 4, 0, -1, 1, 18, 0},
        {"face", 0, 0, 0, 6, 0, -1, 1, 16, 0},
        {"waypoints again", 1, 0, 5, 1, 0, -1, 0, 5, 5},
        {"waypoints by storey", 3, 0, 9, 11, 0, -1, 0, 9, 9},
        {"waypoints, nothing remembered", 0, 3, 0, 1, 0, -1, 0, 3, 0},
        {"nothing", 0, 3, 4, 0, 0, -1, 0, 0, 0},
        {"a popup", 0, 3, 4, 8, 0, -1, 0, 3, 4},
        {"support", 0, 3, 4, 5, 0, -1, 0, 0, 0},
        {"another mode keeps the page", 0, 3, 4, 12, 0, -1, 0, 3, 0},
        {"a waypoint's movement", 0, 0, 0, 0, 0, 5, 0, 3, 3},
        {"the last movement", 0, 0, 0, 0, 0, 15, 0, 11, 11},
        {"a movement of another page", 1, 13, 4, 0, 0, 5, 1, 0, 0},
        {"no movement of the kind", 0, 3, 4, 0, 0, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControlPanel panel(nullptr);
        panel.switchToGroup(c.fromGroup);
        // Zero stands for no selection. Otherwise the command must belong to the page of
        // fromGroup.
        if (c.preselected) panel.pages[c.fromGroup]->showAndSelect(c.preselected);
        // Set after the page and selection are prepared, so neither of those steps can leave its
        // own value in place of the case's.
        panel.rememberedCommand = c.remembered;
        playerDoing = {c.mode, c.subKind, c.waypointKind};
        panel.syncWithInteraction();
        EXPECT_EQ(panel.currentGroup, c.group);
        EXPECT_EQ(selectedCommand(panel), c.selected);
        EXPECT_EQ(panel.rememberedCommand, c.rememberedAfter);
        EXPECT_EQ(panel.groupSelectors[c.group]->state, kButtonSelected);
        // Exactly one page may be visible, so the page left behind has to be hidden.
        for (int32_t g = 0; g < 4; ++g) EXPECT_EQ(panel.pages[g]->visible != 0, g == c.group) << g;
    }
}

// Follows one panel through a whole sequence, so each step starts from the selection the step
// before left. The recorder's list grows along the way and is compared in full each time, which
// also shows when a press sent nothing.
TEST_F(ControlPanelBehaviour, AChosenCommandStaysSelectedUntilThePlayerStopsThenAnswersAgain) {
    CommandRecorder recorder;
    ControlPanel panel(&recorder);
    // The player chose Move and is placing waypoints.
    EXPECT_TRUE(panel.runCommand(1, false));
    EXPECT_EQ(recorder.received, std::vector<int>{1});
    EXPECT_EQ(panel.commandButtons[1]->state, kButtonSelected);
    playerDoing.mode = 1;
    // The timer asks the interaction hook what the player is doing; mode 1 means waypoints are
    // still being placed, so the chosen button keeps its selection.
    panel.onTimer();
    EXPECT_EQ(panel.commandButtons[1]->state, kButtonSelected);
    // While chosen, pressing it again asks nothing new.
    EXPECT_TRUE(panel.runCommand(1, false));
    // Unchanged list: the second press of a selected command was handled, yet not sent on.
    EXPECT_EQ(recorder.received, std::vector<int>{1});
    // Another command of the page takes over the selection.
    EXPECT_TRUE(panel.runCommand(2, false));
    EXPECT_EQ(recorder.received, (std::vector<int>{1, 2}));
    EXPECT_EQ(panel.commandButtons[1]->state, kButtonNormal);
    EXPECT_EQ(panel.commandButtons[2]->state, kButtonSelected);
    // The player stopped: the page lets go, and Move answers again.
    playerDoing.mode = 0;
    // With mode 0 and no waypoint kind set, the timer clears the selection, which is what lets
    // command 1 be sent a second time.
    panel.onTimer();
    EXPECT_EQ(panel.commandButtons[2]->state, kButtonNormal);
    EXPECT_TRUE(panel.runCommand(1, false));
    EXPECT_EQ(recorder.received, (std::vector<int>{1, 2, 1}));
    // A command whose button takes no press still goes on to the game, which
    // decides; its button is not selected.
    panel.pages[0]->setCommandState(CommandState::Hidden, 4);
    EXPECT_TRUE(panel.runCommand(4, false));
    EXPECT_EQ(recorder.received, (std::vector<int>{1, 2, 1, 4}));
    EXPECT_EQ(panel.commandButtons[4]->state, kButtonNormal);
    EXPECT_EQ(panel.commandButtons[1]->state, kButtonSelected);
    // A command that isn't on the page gives state 0 and no failure.
    EXPECT_EQ(panel.pages[0]->commandState(99), 0);
}

// Button 20 follows the deploy flag and button 22 the hold-fire flag, both taken from the last
// waypoint if there is one and from the unit otherwise. Button 25 follows the unit's own vehicle
// flag even when there are waypoints. Without a unit all three are off.
TEST_F(ControlPanelBehaviour, TheTogglesShowTheSelectedUnitsFlags) {
    struct Case {
        const char* what;
        bool hasUnit;
        uint8_t holdFire, deploy, vehicleFlag;
        bool waypoints;
        uint8_t lastHoldFire, lastDeploy;
        bool on20, on22, on25;
    } cases[] = {
        {"no unit", false, 1, 1, 1, false, 0, 0, false, false, false},
        {"the unit's own flags", true, 1, 0, 1, false, 0, 0, false, true, true},
        {"the unit's own flags off", true, 0, 1, 0, false, 0, 0, true, false, false},
        {"the last waypoint's flags off", true, 1, 1, 1, true, 0, 0, false, false, true},
        {"the last waypoint's flags on", true, 0, 0, 0, true, 1, 1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one pass only, so every case starts with a unit that has no waypoints.
        CaseTeam unit;
        unit.holdFireFlag = c.holdFire;
        unit.ownDeployWeapon = c.deploy;
        unit.ownVehicleFlag = c.vehicleFlag;
        if (c.waypoints) {
            // The first waypoint holds the other flags: only the last one counts.
            Waypoint first, last;
            first.holdFire = !c.lastHoldFire;
            first.deployWeapon = !c.lastDeploy;
            last.holdFire = c.lastHoldFire;
            last.deployWeapon = c.lastDeploy;
            unit.waypoints = {first, last};
        }
        selected = c.hasUnit ? &unit : nullptr;
        ControlPanel panel(nullptr);
        // Command 57 shows group 2, the page that holds the toggles.
        panel.handleCommand(57);
        auto* page = dynamic_cast<ActionCommandPage*>(panel.pages[2]);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->toggles[0], panel.commandButtons[20]);
        page->refreshToggles();
        EXPECT_EQ(panel.commandButtons[20]->state == kButtonSelected, c.on20);
        EXPECT_EQ(panel.commandButtons[22]->state == kButtonSelected, c.on22);
        EXPECT_EQ(panel.commandButtons[25]->state == kButtonSelected, c.on25);
        // A toggle under the pointer keeps its face until the pointer leaves.
        panel.commandButtons[22]->state = kButtonRollover;
        page->refreshToggles();
        EXPECT_EQ(panel.commandButtons[22]->state, kButtonRollover);
        // The hook must not hand out the unit once it has gone at the end of the pass.
        selected = nullptr;
    }
    // The last page has no toggles; its commands act once.
    ControlPanel panel(nullptr);
    auto* last = dynamic_cast<ActionCommandPage*>(panel.pages[3]);
    ASSERT_NE(last, nullptr);
    // The toggle slots exist on this page too but hold null, so code that goes through them has to
    // check each one.
    for (const Button* t : last->toggles) EXPECT_EQ(t, nullptr);
    EXPECT_EQ(last->plainButtons.size(), 6u);
}

// Unlike a movement command, a selected toggle can be pressed again: each press changes the state
// and is sent on, so 22 arrives twice.
TEST_F(ControlPanelBehaviour, AClickOnAToggleFlipsItAndSendsItsCommand) {
    CommandRecorder recorder;
    ControlPanel panel(&recorder);
    EXPECT_TRUE(panel.runCommand(22, false));
    EXPECT_EQ(panel.commandButtons[22]->state, kButtonSelected);
    EXPECT_TRUE(panel.runCommand(22, false));
    EXPECT_EQ(panel.commandButtons[22]->state, kButtonNormal);
    EXPECT_EQ(recorder.received, (std::vector<int>{22, 22}));
}

// The game application's selected own unit, as the pause toggle reads it.
class SelectionEnvironment : public journaltest::TestEnvironment {
public:
    // Null stands for no selection. The test owns the unit; the environment only points to it.
    Unit* unit = nullptr;
    Unit* selectedOwnLiveUnit() const override { return unit; }
};

// Any delay other than zero counts as waiting, the negative one included, so -1 and 5000 both
// select the toggle. A pressed or rollover state is left as it is, so the refresh doesn't take the
// face away while the pointer is using the button.
TEST_F(ControlPanelBehaviour, ThePauseToggleShowsWhetherTheSelectedUnitWaits) {
    CaseTeam unit;
    SelectionEnvironment selection;
    // Replaces the fixture's environment, so the panels built below read the selected unit from
    // this object.
    installBattleEnvironment(&selection);
    struct Case {
        const char* what;
        bool hasUnit;
        int32_t startDelay;
        int32_t stateBefore, stateAfter;
    } cases[] = {
        {"no unit", false, 0, kButtonSelected, kButtonNormal},
        {"a unit that goes at once", true, 0, kButtonSelected, kButtonNormal},
        {"a unit that waits to be told", true, -1, kButtonNormal, kButtonSelected},
        {"a unit that waits a while", true, 5000, kButtonNormal, kButtonSelected},
        {"the toggle held down", true, 5000, kButtonPressed, kButtonPressed},
        {"the toggle under the pointer", true, 0, kButtonRollover, kButtonRollover},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unit.ownStartDelay = c.startDelay;
        selection.unit = c.hasUnit ? &unit : nullptr;
        ControlPanel panel(nullptr);
        // Starts from the opposite of the expected state where a change is due, so a refresh that
        // does nothing fails the case.
        panel.pauseToggle->state = c.stateBefore;
        panel.refreshPauseToggle();
        EXPECT_EQ(panel.pauseToggle->state, c.stateAfter);
    }
    // The local environment goes at the end of the test, so the fixture's own is put back before
    // TearDown runs.
    installBattleEnvironment(&env);
}

// What the high-level commands did: each hook call and each window opened,
// in order.
class HighLevelLog {
public:
    // Static so that the captureless hooks can write to it. Hooks append in the order they are
    // called, which lets a test check the order as well as the calls.
    static inline std::vector<std::string> calls;
    static void install() {
        calls.clear();
        // The flag is written into the text, so a cancel that remembers the interaction can be
        // told from one that doesn't.
        ControlPanel::cancelInteraction = [](bool remember) { calls.push_back(remember ? "cancel remember" : "cancel"); };
        ControlPanel::showBriefing = [](int32_t which) { calls.push_back("briefing " + std::to_string(which)); };
        ControlPanel::openSaveScreen = [] { calls.push_back("save"); };
    }
    static void uninstall() {
        ControlPanel::cancelInteraction = nullptr;
        ControlPanel::showBriefing = nullptr;
        ControlPanel::openSaveScreen = nullptr;
    }
    // The windows the command opened under the root, by kind.
    static std::string opened(const Widget& root, size_t before) {
        // Names are joined without a separator and only children added since the count in before
        // are looked at. Two dialogs would read confirmconfirm and match no expectation; windows
        // of other kinds add nothing.
        std::string what;
        for (size_t i = before; i < root.children.size(); ++i) {
            const Widget* w = root.children[i];
            if (dynamic_cast<const BattleConfirmationDialog*>(w))
                what += "confirm";
            else if (dynamic_cast<const PauseModeDialog*>(w))
                what += "pause dialog";
        }
        return what;
    }
};

// The commands differ in what stops them. Briefing, conditions and saving work in every situation
// listed for them, even after the battle is over. The ones that open a window do nothing once the
// end-of-battle window is up. Of these, 43, 44 and 46 are also refused in an e-mail replay, while
// 41 still asks there; for 43 and 46 the same replay at one computer, or the orders phase by
// e-mail, is no obstacle.
TEST_F(ControlPanelBehaviour, HighLevelCommandsAskOnlyWhileTheBattleCanStillEndAndAnEmailReplayNeverPauses) {
    // Row 12 replays a computed turn; play mode 3 is a battle by e-mail.
    constexpr uint32_t kReplayRow = 12;
    enum Situation { Orders, BattleOver, EmailReplay, ReplayAtOneComputer, EmailOrders };
    struct Case {
        int32_t command;
        Situation situation;
        const char* call;    // the hook the command calls, "" none
        const char* window;  // the window it opens, "" none
    } cases[] = {
        {39, Orders, "briefing 0", ""},           {39, BattleOver, "briefing 0", ""},
        {39, EmailReplay, "briefing 0", ""},      {45, Orders, "briefing 1", ""},
        {45, BattleOver, "briefing 1", ""},       {40, Orders, "save", ""},
        {40, BattleOver, "save", ""},             {40, EmailReplay, "save", ""},
        {41, Orders, "", "confirm"},           {41, BattleOver, "", ""},
        {41, EmailReplay, "", "confirm"},      {52, BattleOver, "", ""},
        {380, Orders, "", "confirm"},         {380, BattleOver, "", ""},
        {43, Orders, "", "confirm"},           {43, BattleOver, "", ""},
        {43, EmailReplay, "", ""},                {43, ReplayAtOneComputer, "", "confirm"},
        {43, EmailOrders, "", "confirm"},      {44, Orders, "", "confirm"},
        {44, BattleOver, "", ""},                 {44, EmailReplay, "", ""},
        {46, Orders, "", "pause dialog"},         {46, BattleOver, "", ""},
        {46, EmailReplay, "", ""},                {46, ReplayAtOneComputer, "", "pause dialog"},
        {46, EmailOrders, "", "pause dialog"},
    };
    HighLevelLog::install();
    for (const Case& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command) + " in situation " + std::to_string(int(c.situation)));
        const bool replay = c.situation == EmailReplay || c.situation == ReplayAtOneComputer;
        Battle& b = make(replay ? kReplayRow : kOrdersRow);
        // Guards the fixed row numbers: if the table's rows moved, the cases would test the wrong
        // phase.
        ASSERT_EQ(b.phaseRow().replayKind != 0, replay);
        // Both the current and the stored mode get the same value, 3 for the two e-mail situations
        // and 0 for the others.
        env.mode = env.stored = c.situation == EmailReplay || c.situation == EmailOrders ? 3 : 0;
        CommandRecorder root;
        // Created before the children are counted, so it is never taken for a window the command
        // opened. Only its presence in the battle marks the battle as over.
        Widget endOfBattle(&root, 0, 0, 10, 10, false, true, false);
        if (c.situation == BattleOver) b.endOfBattleWindow = &endOfBattle;
        ControlPanel panel(&root);
        // The area is opened first, so the later check for a hidden area proves that the command
        // closed it.
        panel.highLevelArea->setVisible(true);
        const size_t before = root.children.size();
        HighLevelLog::calls.clear();
        EXPECT_TRUE(panel.handleCommand(c.command));
        // The cancel comes first for every command, even one that then does nothing; the hook
        // named in the case, if there is one, follows it.
        std::vector<std::string> expected{"cancel remember"};
        if (*c.call) expected.push_back(c.call);
        EXPECT_EQ(HighLevelLog::calls, expected);
        EXPECT_EQ(HighLevelLog::opened(root, before), c.window);
        EXPECT_EQ(panel.highLevelArea->visible, 0) << "every high-level command closes the area";
        EXPECT_TRUE(root.received.empty()) << "the panel keeps its own commands";
        // The window is a local object of this pass, so the battle's pointer to it is cleared
        // before it is destroyed.
        b.endOfBattleWindow = nullptr;
    }
    HighLevelLog::uninstall();
}

// One panel serves all cases, so their order matters. The first 56 changes from group 0 to group 1
// and cancels twice, once with remembering for the command and once without for the change. The
// second 56 finds group 1 already shown, so only the first cancel is left.
TEST_F(ControlPanelBehaviour, EveryCommandFirstEndsThePlayersInteractionAndRemembersIt) {
    HighLevelLog::install();
    make(kOrdersRow);
    CommandRecorder root;
    ControlPanel panel(&root);
    // Commands the panel passes on (face, a movement), the ones it keeps,
    // and a group change, which also ends the interaction without remembering.
    const struct {
        int32_t command;
        std::vector<std::string> calls;
        // Whether the command reaches the parent. The group change and the panel's own commands
        // stop at the panel, so the recorder stays empty for them.
        bool passedOn;
    } cases[] = {
        {16, {"cancel remember"}, true},
        {1, {"cancel remember"}, true},
        {47, {"cancel remember"}, true},
        {37, {"cancel remember"}, false},
        {42, {"cancel remember"}, false},
        {68, {"cancel remember"}, false},
        {56, {"cancel remember", "cancel"}, false},
        {56, {"cancel remember"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Both logs are emptied for each case while the panel keeps its state, so the counts below
        // belong to one command only.
        HighLevelLog::calls.clear();
        root.received.clear();
        panel.sendCommand(c.command);
        EXPECT_EQ(HighLevelLog::calls, c.calls);
        EXPECT_EQ(root.received.size(), c.passedOn ? 1u : 0u);
    }
    HighLevelLog::uninstall();
}

}  // namespace
