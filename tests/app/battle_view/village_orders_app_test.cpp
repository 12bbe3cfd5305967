// Selecting and ordering the village's own teams through the game application
// as the battle view hands it the picks: a click on a soldier selects his team,
// a Shift-click adds another, a double click takes the whole formation; in the
// orders phase a movement command and a click on the ground give the selected
// team and its group their waypoints through the units' own order operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/app_test_support.h"
#include "app/village_app_game.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/shell_state.h"
#include "battle/battle.h"
#include "battle/services/battle_player_hook.h"
#include "battleview/selection/selection_world.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "battleview/commands/command_facts.h"
#include "battleview/commands/command_popup.h"
#include "battleview/control_panel.h"
#include "battleview/game_screen.h"
#include "battleview/overlays/overlay_colours.h"
#include "battleview/overlays/unit_path.h"
#include "engine/images/image.h"
#include "engine/render/graphics_caps.h"
#include "engine/world/camera.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "ui/framed_popup.h"
#include "support/gl_test_context.h"
#include "units/formation.h"
#include "units/team/team.h"
#include "units/unit_environment.h"

namespace {

constexpr int kOrdersShotWidth = 1024, kOrdersShotHeight = 768;

class VillageOrders : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(kOrdersShotWidth, kOrdersShotHeight, "brov village orders");
        if (!started) return;
        battle = startVillageBattle();
    }
    void clickSoldierOf(Team& team, bool doubleClick = false) {
        Soldier* s = team.soldiers.front();
        click(s, s->WorldObject::position, doubleClick);
    }
    // Own teams on foot without a heavy weapon, in list order.
    std::vector<Team*> ownFootTeams() {
        std::vector<Team*> out;
        for (Team* t : battle->primaryTeams)
            if (t->tag.side == gameApp->files.localSide && !t->vehicle && !t->heavyWeapon() && !t->soldiers.empty() &&
                t->canAct(true))
                out.push_back(t);
        return out;
    }

    // Selects the first own team on foot by a click and follows it with Tab's
    // toggle; null when the village offers none.
    Team* followFirstFootTeam() {
        const std::vector<Team*> teams = ownFootTeams();
        if (teams.empty()) return nullptr;
        clickSoldierOf(*teams[0]);
        gameApp->toggleFollow();
        return teams[0];
    }

    void writeShot(const char* name) { apptest::writeAppShot(name, kOrdersShotWidth, kOrdersShotHeight); }

    apptest::TempUserFolder user;
    Battle* battle = nullptr;
};

TEST_F(VillageOrders, ClicksOnSoldiersSelectTheirTeamsAndShiftAddsToTheGroup) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    const std::vector<Team*> teams = ownFootTeams();
    ASSERT_GE(teams.size(), 3u);
    clickSoldierOf(*teams[0]);
    EXPECT_EQ(gameApp->selectionSet.selection, static_cast<ForceMember*>(teams[0]));
    EXPECT_EQ(gameApp->selectedOwnLiveUnit(), teams[0]);

    coreSystem->shiftDown = 1;
    clickSoldierOf(*teams[1]);
    clickSoldierOf(*teams[2]);
    coreSystem->shiftDown = 0;
    EXPECT_EQ(gameApp->selectionSet.selection, static_cast<ForceMember*>(teams[0]));
    EXPECT_EQ(gameApp->selectionSet.group.size(), 2u);

    clickSoldierOf(*teams[2]);  // a group member: it swaps with the selection
    EXPECT_EQ(gameApp->selectionSet.selection, static_cast<ForceMember*>(teams[2]));
    EXPECT_TRUE(gameApp->selectionSet.group.count(teams[0]));

    // A click on an enemy soldier selects his team and empties the group.
    Team* enemy = nullptr;
    for (Team* t : battle->primaryTeams)
        if (t->tag.side != gameApp->files.localSide && !t->soldiers.empty()) enemy = t;
    ASSERT_NE(enemy, nullptr);
    clickSoldierOf(*enemy);
    EXPECT_EQ(gameApp->selectionSet.selection, static_cast<ForceMember*>(enemy));
    EXPECT_TRUE(gameApp->selectionSet.group.empty());
    EXPECT_EQ(gameApp->selectedOwnLiveUnit(), nullptr);

    // A double click on an own soldier takes his team's formation along.
    Team* inFormation = nullptr;
    for (Team* t : teams)
        if (t->formation && t->formation->members.size() >= 2) inFormation = t;
    if (inFormation) {
        clickSoldierOf(*inFormation, true);
        EXPECT_EQ(gameApp->selectionSet.selection, static_cast<ForceMember*>(inFormation));
        size_t others = 0;
        for (Unit* m : inFormation->formation->members) others += m != inFormation && m->isActive();
        EXPECT_EQ(gameApp->selectionSet.group.size(), others);
    }
}

TEST_F(VillageOrders, AMovementClickInTheOrdersPhaseGivesTheTeamAndItsGroupTheirWaypoints) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    ASSERT_EQ(battleInstance, battle);
    ASSERT_EQ(selectionWorld().orderStage(), OrderStage::Orders) << "phase " << battle->phase;
    const std::vector<Team*> teams = ownFootTeams();
    ASSERT_GE(teams.size(), 2u);
    Team& leader = *teams[0];
    Team& follower = *teams[1];
    clickSoldierOf(leader);
    coreSystem->shiftDown = 1;
    clickSoldierOf(follower);
    coreSystem->shiftDown = 0;
    ASSERT_EQ(gameApp->selectionSet.group.size(), 1u);

    gameApp->handleCommand(2);  // move fast
    ASSERT_EQ(gameApp->interactionMode, 1u);
    ASSERT_EQ(gameApp->movementCode, 2);

    // A point 40 m from the leader toward the middle of the map, outside his set-up zone.
    Vec3 from;
    leader.position(from, true);
    const Vec3 middle(battle->map->mapWidth * 0.5f, battle->map->mapHeight * 0.5f, 0.0f);
    Vec3 target;
    bool found = false;
    for (float d = 40.0f; d <= 200.0f && !found; d += 8.0f) {
        const Vec3 dir = middle - from;
        const float len = std::max(1.0f, std::hypot(dir.x, dir.y));
        target = Vec3(from.x + dir.x / len * d, from.y + dir.y / len * d, 0.0f);
        target.z = battle->map->groundHeightAt(target.x, target.y);
        gameApp->lastPick.groundHit = 1;
        gameApp->lastPick.point = target;
        found = gameApp->evaluateMovePick(false) == 1 && !gameApp->isWithinOwnZone(&leader, target);
    }
    ASSERT_TRUE(found) << "no open ground outside the zone toward the middle";
    const size_t followerBefore = follower.waypoints.size();
    click(nullptr, target);
    ASSERT_EQ(leader.waypoints.size(), 1u);
    const Waypoint& w = leader.waypoints[0];
    EXPECT_EQ(w.kind, 3u);
    EXPECT_EQ(w.isCell, 1);
    EXPECT_EQ(w.cell, battle->map->cellAt(target).number);
    EXPECT_EQ(gameApp->interactionMode, 1u) << "the mode stays for the next waypoint";
    EXPECT_EQ(follower.waypoints.size(), followerBefore + 1) << "the group follows from its own place";

    // A second click goes on from the first waypoint.
    const Vec3 further(target.x + (target.x - from.x) * 0.25f, target.y + (target.y - from.y) * 0.25f, target.z);
    click(nullptr, further);
    ASSERT_EQ(leader.waypoints.size(), 2u);
    EXPECT_EQ(follower.waypoints.size(), followerBefore + 2);

    // The first waypoint dragged: each pointer step on the map moves it, the
    // same point again changes nothing, a click ends the drag.
    gameApp->interactionMode = 0;
    gameApp->selectedWaypointIndex = 0;
    gameApp->beginWaypointDrag();
    ASSERT_EQ(gameApp->interactionMode, 11u);
    Vec3 dragged = target;
    dragged.x += 8.0f;
    dragged.z = battle->map->groundHeightAt(dragged.x, dragged.y);
    gameApp->lastPick.kind = 0;
    gameApp->lastPick.groundHit = 1;
    gameApp->lastPick.point = dragged;
    gameApp->dragSelectedWaypoint();
    EXPECT_EQ(gameApp->interactionMode, 11u);
    EXPECT_EQ(leader.waypoints[0].cell, battle->map->cellAt(dragged).number);
    EXPECT_FLOAT_EQ(leader.waypoints[0].pointX, dragged.x);
    gameApp->lastPick.kind = 2;
    gameApp->dragSelectedWaypoint();
    EXPECT_EQ(gameApp->interactionMode, 0u);
    EXPECT_EQ(gameApp->editedWaypoint, -1);
    EXPECT_EQ(leader.waypoints.size(), 2u);
    gameApp->selectedWaypointIndex = -1;
    gameApp->interactionMode = 1;

    gameApp->handleCommand(35);  // take the last back: the mode ends, each loses one
    EXPECT_EQ(gameApp->interactionMode, 0u);
    EXPECT_EQ(leader.waypoints.size(), 1u);
    EXPECT_EQ(follower.waypoints.size(), followerBefore + 1);
    // While the turn is planned a unit's only waypoint may be taken back too
    // (once the turn runs the only one stays and just loses its delay).
    gameApp->handleCommand(35);
    EXPECT_EQ(leader.waypoints.size(), 0u);
    EXPECT_EQ(follower.waypoints.size(), followerBefore);

    // Right clicks: the first ends the mode, the second clears the selected
    // waypoint (and the group), the third the selection.
    const auto rightClick = [] {
        gameApp->mouseEvent(5, 500, 400);
        gameApp->mouseEvent(6, 500, 400);
    };
    gameApp->handleCommand(2);
    gameApp->selectedWaypointIndex = 0;
    ASSERT_EQ(gameApp->interactionMode, 1u);
    rightClick();
    EXPECT_EQ(gameApp->interactionMode, 0u);
    EXPECT_EQ(gameApp->selectedWaypointIndex, 0);
    rightClick();
    EXPECT_EQ(gameApp->selectedWaypointIndex, -1);
    EXPECT_TRUE(gameApp->selectionSet.group.empty());
    EXPECT_EQ(gameApp->selectionSet.selection, static_cast<ForceMember*>(&leader));
    rightClick();
    EXPECT_EQ(gameApp->selectionSet.selection, nullptr);
}

TEST_F(VillageOrders, ATargetClickOnAnEnemySoldierGivesTheTeamAndItsGroupHisTeamAsTarget) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    ASSERT_EQ(selectionWorld().orderStage(), OrderStage::Orders) << "phase " << battle->phase;
    const std::vector<Team*> teams = ownFootTeams();
    ASSERT_GE(teams.size(), 2u);
    Team* enemy = nullptr;
    for (Team* t : battle->primaryTeams)
        if (t->tag.side != gameApp->files.localSide && !t->soldiers.empty()) enemy = t;
    ASSERT_NE(enemy, nullptr);

    struct Case {
        uint32_t code;
        bool direct;
        const char* what;
    };
    for (const Case& c : {Case{12, false, "target"}, Case{13, true, "target at once"}}) {
        gameApp->selectionSet.group.clear();
        clickSoldierOf(*teams[0]);
        coreSystem->shiftDown = 1;
        clickSoldierOf(*teams[1]);
        coreSystem->shiftDown = 0;
        ASSERT_EQ(gameApp->selectionSet.group.size(), 1u) << c.what;

        gameApp->handleCommand(c.code);
        ASSERT_EQ(gameApp->interactionMode, 2u) << c.what;
        clickSoldierOf(*enemy);
        for (Team* own : {teams[0], teams[1]}) {
            EXPECT_EQ(own->command.kind, kCommandTargetUnit) << c.what;
            EXPECT_EQ(own->command.unit, static_cast<Unit*>(enemy)) << c.what;
            EXPECT_EQ(own->command.flag, c.direct ? 1 : 0) << c.what;
        }
        EXPECT_EQ(gameApp->interactionMode, 0u) << c.what << ": the targeting ends with the click";
        EXPECT_EQ(gameApp->selectionSet.selection, static_cast<ForceMember*>(teams[0]))
            << c.what << ": the click took the target, not the selection";
    }

    // An own soldier is no target: the click ends the targeting and orders nothing.
    teams[1]->command = UnitCommand{};
    clickSoldierOf(*teams[0]);
    gameApp->handleCommand(12);
    clickSoldierOf(*teams[1]);
    EXPECT_NE(teams[0]->command.unit, static_cast<Unit*>(teams[1]));
    EXPECT_EQ(gameApp->interactionMode, 0u);
}

TEST_F(VillageOrders, TheBattlesUnitsSeeTheSelectionAndATeamLeavingPlayLeavesIt) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    EXPECT_TRUE(battleTakesOrders(battle)) << "the orders phase takes orders";
    const std::vector<Team*> teams = ownFootTeams();
    ASSERT_GE(teams.size(), 2u);
    Team& team = *teams[0];
    clickSoldierOf(team);
    EXPECT_TRUE(team.isSelected());
    EXPECT_FALSE(teams[1]->isSelected());
    gameApp->selectedWaypointIndex = 0;
    EXPECT_EQ(unitEnv().selectedWaypointIndex(), 0);
    unitEnv().setSelectedWaypointIndex(-1);
    EXPECT_EQ(gameApp->selectedWaypointIndex, -1);

    // The selected team and a group member leave play: neither stays behind.
    coreSystem->shiftDown = 1;
    clickSoldierOf(*teams[1]);
    coreSystem->shiftDown = 0;
    ASSERT_EQ(gameApp->selectionSet.group.size(), 1u);
    gameApp->selectedWaypointIndex = 0;
    gameApp->followCamera.follow(&team);
    battlePlayerHook().forgetSelected(&team);
    battlePlayerHook().forgetSelected(teams[1]);
    EXPECT_EQ(gameApp->selectionSet.selection, nullptr);
    EXPECT_TRUE(gameApp->selectionSet.group.empty());
    EXPECT_EQ(gameApp->selectedWaypointIndex, -1);
    EXPECT_EQ(gameApp->followCamera.followed, nullptr);
    EXPECT_FALSE(team.isSelected());
}

TEST_F(VillageOrders, TheSelectedTeamsMovePathIsDrawnLegByLeg) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    const std::vector<Team*> teams = ownFootTeams();
    ASSERT_FALSE(teams.empty());
    Team& team = *teams[0];
    clickSoldierOf(team);
    gameApp->handleCommand(2);  // move fast
    Vec3 from;
    team.position(from, true);
    const Vec3 middle(battle->map->mapWidth * 0.5f, battle->map->mapHeight * 0.5f, 0.0f);
    const Vec3 dir = middle - from;
    const float len = std::max(1.0f, std::hypot(dir.x, dir.y));
    for (float d : {30.0f, 60.0f}) {
        Vec3 p(from.x + dir.x / len * d, from.y + dir.y / len * d, 0.0f);
        p.z = battle->map->groundHeightAt(p.x, p.y);
        click(nullptr, p);
    }
    gameApp->cancelInteraction(false);
    ASSERT_EQ(team.waypoints.size(), 2u);
    gameApp->selectedWaypointIndex = 1;
    // A pause at the end: its note stands beside the waypoint.
    team.waypoints[1].pauseMs = 15000;

    // Look down on the path from behind the team.
    Camera* camera = battle->currentCamera();
    ASSERT_NE(camera, nullptr);
    const Vec3 eye(from.x - dir.x / len * 25.0f, from.y - dir.y / len * 25.0f, from.z + 30.0f);
    camera->position = eye;
    const Vec3 pathMiddle(from.x + dir.x / len * 30.0f, from.y + dir.y / len * 30.0f, from.z);
    camera->lookAt(pathMiddle);
    frameStep();
    // The camera keeps its height band: look again from where it settled.
    camera->lookAt(pathMiddle);
    frameStep();
    auto* screen = dynamic_cast<GameScreen*>(battle->gameScreen);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->pathOverlay, nullptr);
    ASSERT_EQ(screen->pathOverlay->legCount(), 2u);
    const PathBeam& first = screen->pathOverlay->leg(0);
    const PathBeam& second = screen->pathOverlay->leg(1);
    EXPECT_FALSE(first.selected);
    EXPECT_TRUE(second.selected) << "the leg to the selected waypoint";
    EXPECT_FLOAT_EQ(second.lastLeg, -1.0f);
    EXPECT_EQ(second.pauseMs, 15000);
    EXPECT_EQ(first.pauseMs, 0);
    EXPECT_LT((second.end - team.waypointPosition(team.waypoints[1])).length(), 1.0f)
        << "each leg keeps its far end, where its note stands";
    EXPECT_FLOAT_EQ(first.halfWidth, UnitPathOverlay::kFocusHalfWidth);
    const OverlayColour& fast = overlayColourTable[pathColourRowOfOrderKind(team.waypoints[0].kind)];
    EXPECT_FLOAT_EQ(first.tint[0], fast.r);
    EXPECT_FLOAT_EQ(first.tint[1], fast.g);
    writeShot("village_move_path.bmp");

    // Without a selection no path is drawn.
    gameApp->selectionSet.select(nullptr);
    frameStep();
    EXPECT_EQ(screen->pathOverlay->legCount(), 0u);
}

TEST_F(VillageOrders, TheCommandPopupOffersTheSelectedTeamsEnabledCommands) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    const std::vector<Team*> teams = ownFootTeams();
    ASSERT_FALSE(teams.empty());
    clickSoldierOf(*teams[0]);
    auto* panel = dynamic_cast<ControlPanel*>(battle->controlPanel);
    ASSERT_NE(panel, nullptr);
    CommandFacts facts;
    gatherCommandFacts(gameApp->selectionSet.selection, false, -1, facts);
    EXPECT_EQ(facts.selected, SelectedObjectKind::Unit);
    EXPECT_EQ(facts.stage, 1);
    EXPECT_TRUE(facts.canIssueOrders);
    EXPECT_FALSE(facts.unitEmptied);
    EXPECT_EQ(commandState(1, facts), CommandState::Enabled) << facts.memberCount << " " << facts.thresholdLevel << " " << facts.averageLoad;
    CommandPanel* popup = panel->openCommandPopup(facts, 300, 600);
    ASSERT_NE(popup, nullptr);
    // Only enabled commands are offered: 32 never, and a team on foot moves.
    for (const auto& [group, commands] : popup->commandMap)
        for (const auto& [command, state] : commands) {
            (void)state;
            EXPECT_EQ(commandState(command, facts), CommandState::Enabled) << command;
        }
    EXPECT_TRUE(popup->commandMap[0].count(1));
    EXPECT_FALSE(popup->commandMap[3].count(32));
    popup->handleCommand(CommandPanel::kFirstGroupCommand);  // point the movement group
    ASSERT_NE(popup->list, nullptr);
    frameStep();
    writeShot("village_command_popup.bmp");

    // Picking "move" from the list runs it through the control panel: the movement mode.
    popup->list->handleCommand(1);
    EXPECT_TRUE(popup->closed);
    EXPECT_EQ(gameApp->interactionMode, 1u);
    EXPECT_EQ(gameApp->movementCode, 1);
}

TEST_F(VillageOrders, SpaceOpensTheCommandPopupAndAKeypadDigitRunsACommandOfTheShownGroup) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    const std::vector<Team*> teams = ownFootTeams();
    ASSERT_FALSE(teams.empty());
    clickSoldierOf(*teams[0]);
    const auto popups = [] {
        int n = 0;
        for (Widget* w : Widget::root()->children)
            if (auto* p = dynamic_cast<CommandPanel*>(w); p && !p->closed) ++n;
        return n;
    };
    ASSERT_EQ(popups(), 0);
    gameApp->keyPressed(' ', false, false);
    EXPECT_EQ(popups(), 1);
    EXPECT_EQ(gameApp->interactionMode, 0u);
    for (Widget* w : Widget::root()->children)
        if (auto* p = dynamic_cast<CommandPanel*>(w)) p->close();
    coreSystem->deleteClosedWidgets();  // as the next frame does: no window stands above the battle

    gameApp->keyPressed('8', true, false);  // keypad 8: the second command of the movement group
    EXPECT_EQ(gameApp->interactionMode, 1u);
    EXPECT_EQ(gameApp->movementCode, 2);
    gameApp->keyPressed(8, false, false);  // Backspace: the mode ends with command 35
    EXPECT_EQ(gameApp->interactionMode, 0u);
}

TEST_F(VillageOrders, ABoxOverTheWholeViewSelectsTheOwnTeamsItSeesAndNoEnemy) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    frameStep();  // a drawn frame: the view's projection is known
    gameApp->beginDragBox();
    EXPECT_EQ(gameApp->interactionMode, 7u);
    const Widget* screen = battle->gameScreen;
    ASSERT_NE(screen, nullptr);
    gameApp->trackDragBox(0, 0);
    gameApp->trackDragBox(screen->width, screen->height);
    gameApp->finishDragBox();
    EXPECT_EQ(gameApp->interactionMode, 0u);
    ASSERT_NE(gameApp->selectionSet.selection, nullptr) << "no own team in view";
    EXPECT_FALSE(gameApp->selectionSet.group.empty());
    const auto own = [](const ForceMember* m) { return m->tag.side == gameApp->files.localSide; };
    EXPECT_TRUE(own(gameApp->selectionSet.selection));
    for (const ForceMember* m : gameApp->selectionSet.group) EXPECT_TRUE(own(m));

    // A box over a few pixels of sky selects nothing new and keeps nothing of the other side.
    gameApp->select(nullptr);
    gameApp->beginDragBox();
    gameApp->trackDragBox(0, screen->height - 2);
    gameApp->trackDragBox(2, screen->height);
    gameApp->finishDragBox();
    EXPECT_EQ(gameApp->selectionSet.selection, nullptr);
}

TEST_F(VillageOrders, CyclingStepsThroughTheOwnUnitsAndComesBackAround) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    frameStep();
    std::vector<const ForceMember*> seen;
    for (int i = 0; i < 200; ++i) {
        gameApp->cycleSelection(false);
        const ForceMember* s = gameApp->selectionSet.selection;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->tag.side, gameApp->files.localSide);
        if (!seen.empty() && s == seen.front()) break;
        seen.push_back(s);
    }
    EXPECT_GE(seen.size(), 2u);
    EXPECT_LT(seen.size(), 200u) << "the cycle comes back to its first unit";
    // The previous unit of the first is the last.
    gameApp->selectAndFrameUnit(const_cast<ForceMember*>(seen.front())->asUnit());
    gameApp->cycleSelection(true);
    EXPECT_EQ(gameApp->selectionSet.selection, seen.back());
}

TEST_F(VillageOrders, AClickOnABuildingInMovementModeOffersItsStoreysAndTheTopOneIsEntered) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    const std::vector<Team*> teams = ownFootTeams();
    ASSERT_FALSE(teams.empty());
    Team& team = *teams[0];
    clickSoldierOf(team);
    // A standing building of two or more storeys.
    Building* house = nullptr;
    for (Building* b : battle->buildings)
        if (!b->isRubble() && b->standingStoreyCount() >= 2) house = b;
    if (!house) GTEST_SKIP() << "the village has no building of two storeys";
    const int32_t storeys = house->standingStoreyCount();
    gameApp->handleCommand(1);  // move
    ASSERT_EQ(gameApp->interactionMode, 1u);
    Vec3 door = static_cast<WorldObject*>(house)->position;
    door.z = battle->map->groundHeightAt(door.x, door.y);
    PickResult pick;
    pick.kind = 2;
    pick.groundHit = 1;
    pick.secondPointValid = 1;
    pick.point = pick.secondPoint = door;
    pick.object = house;
    pick.screenX = 400;
    pick.screenY = 400;
    gameApp->onPick(pick);
    if (gameApp->interactionMode != 8) GTEST_SKIP() << "the team cannot move to the house's cell";
    auto* menu = dynamic_cast<FramedPopupMenu*>(gameApp->popupMenu);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), size_t(storeys));
    EXPECT_EQ(menu->items.front()->command, 221 + storeys - 1);  // from the top down
    EXPECT_EQ(menu->items.back()->command, 221);

    gameApp->handleCommand(321);  // the top storey
    EXPECT_EQ(gameApp->interactionMode, 0u);
    ASSERT_FALSE(team.waypoints.empty());
    EXPECT_EQ(team.waypoints.back().cell, house->storeyCellNumber(storeys - 1));
}

TEST_F(VillageOrders, TabFollowsTheSelectedTeamFromSixteenMetresAndAgainStops) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    Team* const team = followFirstFootTeam();
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(gameApp->followCamera.followed, team);
    Vec3 centre;
    team->centroid(centre);
    const Camera& camera = *battle->currentCamera();
    // 16 m behind, then framing backs off in whole 2 m steps until the ground
    // ahead of the team shows.
    const float distance = gameApp->followCamera.distance;
    EXPECT_NEAR(std::hypot(camera.position.x - centre.x, camera.position.y - centre.y), distance, 0.05f);
    EXPECT_GE(distance, 16.0f);
    EXPECT_NEAR((distance - 16.0f) / 2.0f, std::round((distance - 16.0f) / 2.0f), 0.01f);
    frameStep();
    EXPECT_EQ(gameApp->followCamera.followed, team);
    gameApp->toggleFollow();
    EXPECT_EQ(gameApp->followCamera.followed, nullptr);
}

TEST_F(VillageOrders, CyclingWhileFollowingFollowsTheNextUnitAndAWatchOnlyPausePicksNothing) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    Team* const team = followFirstFootTeam();
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(gameApp->followCamera.followed, team);
    gameApp->cycleSelection(false);
    const ForceMember* next = gameApp->selectionSet.selection;
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, static_cast<const ForceMember*>(team));
    EXPECT_EQ(static_cast<const ForceMember*>(gameApp->followCamera.followed), next) << "the camera goes along";
    frameStep();
    EXPECT_EQ(static_cast<const ForceMember*>(gameApp->followCamera.followed), next);
    for (uint32_t mode : {kPauseViewable, kPauseLocked}) {
        battle->appliedPauseMode = mode;
        gameApp->selectAndFrameUnit(team);
        EXPECT_EQ(gameApp->selectionSet.selection, next) << "pause mode " << mode;
        EXPECT_EQ(static_cast<const ForceMember*>(gameApp->followCamera.followed), next) << "pause mode " << mode;
    }
    battle->appliedPauseMode = kPauseNone;
}

}  // namespace
