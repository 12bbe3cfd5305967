// The battle's panels as the game shows them on the village: with a team
// selected the unit view shows its portrait, strength, ammunition and morale,
// and they change once the team takes casualties; the soldier view lists its
// men; the dialogs, the chat line and the information windows open over the
// battle. Each is written to the test output folder to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/app_test_support.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/village_app_game.h"
#include "battle/battle.h"
#include "battleview/control_panel.h"
#include "ui/button.h"
#include "battleview/game_screen.h"
#include "battleview/panels/battle_dialogs.h"
#include "battleview/panels/chat_entry_window.h"
#include "battleview/panels/info_windows.h"
#include "battleview/panels/soldier_view_panel.h"
#include "battleview/panels/unit_view_panel.h"
#include "core/math/uniform_source.h"
#include "engine/images/image.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "support/gl_test_context.h"
#include "ui/text_widgets.h"
#include "units/team/team.h"

namespace {

// Runs the real game for a few frames at a time and reads back what the panels hold. The fixture
// starts the village battle and keeps its pointer; a test then moves on to the orders, selects a
// team or opens a window, and calls frameStep() before it checks panel state or takes a picture.
// Panels are reached by dynamic_cast from the battle's own pointers, and freshly opened dialogs as
// the last child of the widget root. Hits are dealt through a small world whose random draws are
// constant, so the casualties do not depend on chance.
constexpr int kHudShotWidth = 1024, kHudShotHeight = 768;

class HudAppHitDraws : public UniformSource {
public:
    // Every draw gives the same number, so takeHit() meets the same values on each run.
    float next01() override { return 0.9f; }
};
class HudAppHitWorld : public SoldierHitWorld {
public:
    // Hands out a reference to the member below, which stays valid only as long as this world
    // object lives.
    UniformSource& draws() override { return fixed; }
    HudAppHitDraws fixed;
};

class VillageHud : public apptest::VillageAppGame {
protected:
    // When the game did not start, battle stays null; that is why each test asserts on it before
    // anything else.
    void SetUp() override {
        makeGame(kHudShotWidth, kHudShotHeight, "brov village hud");
        if (!started) return;
        battle = startVillageBattle();
    }
    // An own team on foot whose men are all still in the fight.
    Team* ownFootTeam() {
        // At least three men are needed because the casualty test drops two and spares the leader:
        // a team of three still has exactly two to lose. Vehicle crews and teams with a heavy
        // weapon are passed over. The result is null when no team fits, so the caller has to check
        // it.
        for (Team* t : battle->primaryTeams) {
            if (t->tag.side != gameApp->files.localSide || t->vehicle || t->heavyWeapon() || t->soldiers.size() < 3 ||
                !t->canAct(true))
                continue;
            // With the whole team in action, the panel's membersInAction can be compared directly
            // with soldiers.size().
            if (std::all_of(t->soldiers.begin(), t->soldiers.end(), [](Soldier* s) { return s->isInAction(); }))
                return t;
        }
        return nullptr;
    }
    // Selects by handing onPick() a pick result filled in by hand, as if the team's first man had
    // been hit, so the selection runs through the game's own pick handling. The team must have at
    // least one soldier.
    void select(Team& team) {
        PickResult pick;
        pick.kind = 2;
        pick.groundHit = 1;
        pick.secondPointValid = 1;
        Soldier* s = team.soldiers.front();
        pick.point = pick.secondPoint = s->WorldObject::position;
        pick.object = s;
        gameApp->onPick(pick);
    }
    // A part of the back buffer written as its own picture.
    void writePart(const char* name, int x, int y, int w, int h) {
        std::vector<uint32_t> px = gltest::readRgb(x, y, w, h);
        const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "app";
        // Does nothing when the folder is already there, so each picture can ask for it.
        std::filesystem::create_directories(out);
        EXPECT_TRUE(writeBmpFile((out / name).string(), w, h, px.data(), false)) << name;
    }
    // The cast is dereferenced unchecked; the test that uses these two accessors first asserts
    // that both casts succeed.
    UnitViewPanel& unitView() { return *dynamic_cast<UnitViewPanel*>(battle->unitViewPanel); }
    SoldierViewPanel& soldierView() { return *dynamic_cast<SoldierViewPanel*>(battle->soldierViewPanel); }

    Battle* battle = nullptr;
};

TEST_F(VillageHud, TheUnitViewShowsTheSelectedTeamAndItsLosses) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    ASSERT_NE(dynamic_cast<UnitViewPanel*>(battle->unitViewPanel), nullptr);
    ASSERT_NE(dynamic_cast<SoldierViewPanel*>(battle->soldierViewPanel), nullptr);
    reachOrders();
    Team* team = ownFootTeam();
    ASSERT_NE(team, nullptr);
    select(*team);
    ASSERT_EQ(gameApp->selectionSet.selection, static_cast<ForceMember*>(team));
    frameStep();
    // Taken by value: the figures must outlive the later frames to be compared with those after
    // the losses.
    const UnitViewFacts before = unitView().lastFacts;
    ASSERT_TRUE(before.anything);
    ASSERT_FALSE(before.portrait.empty());
    EXPECT_NE(unitView().images.get(before.portrait, true), nullptr) << before.portrait << " is in the data";
    EXPECT_EQ(before.membersInAction, int32_t(team->soldiers.size()));
    EXPECT_GT(before.totalRounds, 0);
    EXPECT_FALSE(before.ammunition.empty());
    EXPECT_GE(before.morale, 0);
    // The column draws seven men at most: a team of five gives 5, a team of nine gives 7.
    EXPECT_EQ(soldierView().columns[0]->lastDrawn.size(), std::min<size_t>(team->soldiers.size(), 7));
    for (Soldier* s : soldierView().columns[0]->lastDrawn) {
        // Falls back to the third weapon for a man without a primary one; a man with neither has
        // no picture to look up.
        const Weapon* w = s->primaryWeapon ? s->primaryWeapon : s->thirdWeapon;
        if (!w) continue;
        EXPECT_NE(soldierView().images.get(weaponImageName(w, true), true), nullptr) << weaponImageName(w, true);
    }
    EXPECT_FALSE(before.titleA.empty()) << "the team is named";
    apptest::writeAppShot("hud_village_team.bmp", kHudShotWidth, kHudShotHeight);
    writePart("hud_unit_view.bmp", 0, 0, UnitViewPanel::kWidth, 164);
    writePart("hud_soldier_view.bmp", SoldierViewPanel::kX, 0, SoldierViewPanel::kWidth, 164);
    // The control panel shows the team's commands; its caption button opens
    // the battle menu over them.
    auto* controls = dynamic_cast<ControlPanel*>(battle->controlPanel);
    ASSERT_NE(controls, nullptr);
    EXPECT_TRUE(controls->pageArea->isShown()) << "an own team is selected";
    writePart("hud_control_panel.bmp", controls->x, controls->y, controls->width, controls->height);
    // The same button toggles the menu: this press opens it, the second one below closes it again.
    controls->captionButton->press(true);
    frameStep();
    EXPECT_TRUE(controls->highLevelArea->isShown());
    writePart("hud_control_panel_menu.bmp", controls->x, controls->y, controls->width, controls->height);
    controls->captionButton->press(true);
    frameStep();
    EXPECT_FALSE(controls->highLevelArea->isShown());

    // Two men fall: the panel counts them and their rounds go.
    HudAppHitWorld world;
    int32_t fallen = 0;
    // The leader is left out and the loop stops hitting at two, so a team of three goes from 3 men
    // in action to 1. The checks below rely on exactly two falling.
    for (Soldier* s : team->soldiers)
        if (s != team->leaderSoldier(true) && s->isInAction() && fallen < 2) {
            takeHit(*s, kWoundGrave, nullptr, true, world);
            ++fallen;
        }
    // The panel's facts are read again only after a frame has run with the men down.
    frameStep();
    const UnitViewFacts after = unitView().lastFacts;
    EXPECT_EQ(after.membersInAction, before.membersInAction - 2);
    EXPECT_EQ(after.casualties, before.casualties + 2);
    EXPECT_LT(after.totalRounds, before.totalRounds);
    writePart("hud_unit_view_casualties.bmp", 0, 0, UnitViewPanel::kWidth, 164);
    writePart("hud_soldier_view_casualties.bmp", SoldierViewPanel::kX, 0, SoldierViewPanel::kWidth, 164);
}

TEST_F(VillageHud, DialogsChatAndInformationWindowsOpenOverTheBattle) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    // The windows are made with new and not deleted here; each pointer is left alone once its
    // window has been dismissed.
    auto* pause = new PauseModeDialog();
    frameStep();
    apptest::writeAppShot("hud_pause_dialog.bmp", kHudShotWidth, kHudShotHeight);
    pause->handleCommand(323);
    frameStep();
    auto* confirm = new BattleConfirmationDialog(41);
    frameStep();
    apptest::writeAppShot("hud_confirmation.bmp", kHudShotWidth, kHudShotHeight);
    confirm->handleCommand(323);
    // The question the session has asked when the opponent leaves a pause unanswered.
    static_cast<NetSessionHost&>(*gameApp).pauseAnswerOverdue();
    // The dialog was opened by the session, so there is no pointer to it; it is expected as the
    // newest, hence last, child of the root.
    auto* unanswered = dynamic_cast<BattleConfirmationDialog*>(Widget::root()->children.back());
    ASSERT_NE(unanswered, nullptr);
    frameStep();
    apptest::writeAppShot("hud_pause_unanswered.bmp", kHudShotWidth, kHudShotHeight);
    unanswered->handleCommand(323);
    auto* conditions = new ConditionsWindow();
    frameStep();
    apptest::writeAppShot("hud_conditions.bmp", kHudShotWidth, kHudShotHeight);
    conditions->close();
    auto* card = new HotkeyReferenceWindow();
    frameStep();
    apptest::writeAppShot("hud_hotkeys.bmp", kHudShotWidth, kHudShotHeight);
    card->close();
    auto* play = new InternetPlayWindow(battle->gameScreen);
    frameStep();
    apptest::writeAppShot("hud_internet_play.bmp", kHudShotWidth, kHudShotHeight);
    play->close();
    auto* chat = new ChatEntryWindow(battle->gameScreen);
    chat->setVisible(true);
    // Typed one character at a time, as key presses would arrive.
    for (char c : std::string("Hold the farm")) chat->textField->typeChar(c);
    frameStep();
    apptest::writeAppShot("hud_chat.bmp", kHudShotWidth, kHudShotHeight);
    chat->send();
    auto* screen = dynamic_cast<GameScreen*>(battle->gameScreen);
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->playerMessages.empty());
    EXPECT_EQ(screen->playerMessages.front().text, "Hold the farm");
    // A peer number of 0 marks the line as the player's own.
    EXPECT_EQ(screen->playerMessages.front().fromPeer, 0);
    frameStep();
    apptest::writeAppShot("hud_chat_sent.bmp", kHudShotWidth, kHudShotHeight);
    auto* capture = new KeyCaptureWindow();
    frameStep();
    apptest::writeAppShot("hud_key_capture.bmp", kHudShotWidth, kHudShotHeight);
    capture->handleCommand(323);
    frameStep();
}

TEST_F(VillageHud, ThePauseDialogOfAGameOnOneComputerPausesAndResumesTheBattle) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    ASSERT_NE(battle->controlPanel, nullptr);
    EXPECT_TRUE(battle->controlPanel->handleCommand(46)) << "the control panel opens the pause dialog";
    auto* dialog = dynamic_cast<PauseModeDialog*>(Widget::root()->children.back());
    ASSERT_NE(dialog, nullptr);
    frameStep();
    dialog->handleCommand(49);  // Viewable
    // Checked with no frame in between, so the command itself must put the pause in force.
    EXPECT_EQ(battle->pauseMode, 2u);
    EXPECT_EQ(battle->appliedPauseMode, 2u) << "nobody to wait for: the pause is in force";
    EXPECT_EQ(battle->handshakeState[0], 3u);
    EXPECT_EQ(battle->handshakeState[1], 3u);
    EXPECT_FALSE(coreSystem->gameClockRunning);
    frameStep();
    // The window is looked up only after a frame has run in the paused state.
    auto* window = dynamic_cast<InternetPlayWindow*>(Widget::root()->children.back());
    ASSERT_NE(window, nullptr) << "the paused battle's window";
    apptest::writeAppShot("hud_paused.bmp", kHudShotWidth, kHudShotHeight);
    window->handleCommand(47);  // Resume
    // Both the requested and the applied mode must be back at 0 as soon as the command returns.
    EXPECT_EQ(battle->appliedPauseMode, 0u);
    EXPECT_EQ(battle->pauseMode, 0u);
    EXPECT_EQ(battle->handshakeState[0], 0u);
    frameStep();

    // Leaving is asked first; No keeps the battle.
    EXPECT_TRUE(battle->controlPanel->handleCommand(41));
    auto* leave = dynamic_cast<BattleConfirmationDialog*>(Widget::root()->children.back());
    ASSERT_NE(leave, nullptr);
    leave->handleCommand(323);
    // A frame runs before the check, so a battle taken down during the frame would be noticed too.
    frameStep();
    EXPECT_NE(battleInstance, nullptr);
}

}  // namespace
