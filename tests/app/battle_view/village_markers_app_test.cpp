// The village's markers and order overlays as the game screen draws them: a
// marker over each team the player's side knows of, the selected team's
// marker among them and the other formations' own teams dimmed, a target line
// from the selected team to an enemy, an arc covered from a waypoint painted on
// the ground, and the sight preview while a target is chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/app_test_support.h"
#include "app/village_app_game.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/shell_state.h"
#include "app/battle_view/game_battle_view.h"
#include "battle/battle.h"
#include "battle/view/battle_view_contacts.h"
#include "battle/fog/fog_of_war.h"
#include "battleview/game_screen.h"
#include "battleview/markers/unit_markers.h"
#include "battleview/overlays/order_overlays.h"
#include "battleview/overlays/overlay_colours.h"
#include "engine/world/camera.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "units/formation.h"
#include "units/team/team.h"

namespace {

constexpr int kMarkersShotWidth = 1024, kMarkersShotHeight = 768;

class VillageMarkers : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(kMarkersShotWidth, kMarkersShotHeight, "brov village markers");
        if (!started) return;
        battle = startVillageBattle();
    }
    void clickSoldierOf(Team& team) {
        PickResult pick;
        pick.kind = 2;
        pick.groundHit = 1;
        pick.secondPointValid = 1;
        Soldier* s = team.soldiers.front();
        pick.point = pick.secondPoint = s->WorldObject::position;
        pick.object = s;
        gameApp->onPick(pick);
    }
    std::vector<Team*> ownFootTeams() {
        std::vector<Team*> out;
        for (Team* t : battle->primaryTeams)
            if (t->tag.side == gameApp->files.localSide && !t->vehicle && !t->heavyWeapon() && !t->soldiers.empty() &&
                t->canAct(true))
                out.push_back(t);
        return out;
    }
    Team* anEnemyTeam() {
        for (Team* t : battle->primaryTeams)
            if (t->tag.side != gameApp->files.localSide && !t->soldiers.empty()) return t;
        return nullptr;
    }
    // Looks down at the point from behind it, away from the middle of the map.
    void lookAt(const Vec3& at, float back, float up) {
        Camera* camera = battle->currentCamera();
        const Vec3 middle(battle->map->mapWidth * 0.5f, battle->map->mapHeight * 0.5f, 0.0f);
        Vec3 dir = middle - at;
        const float len = std::max(1.0f, std::hypot(dir.x, dir.y));
        camera->position = Vec3(at.x - dir.x / len * back, at.y - dir.y / len * back, at.z + up);
        camera->lookAt(at);
        frameStep();
        camera->lookAt(at);  // the camera keeps its height band: again from where it settled
        frameStep();
    }
    GameScreen& screen() { return *dynamic_cast<GameScreen*>(battle->gameScreen); }
    void writeShot(const char* name) { apptest::writeAppShot(name, kMarkersShotWidth, kMarkersShotHeight); }

    Battle* battle = nullptr;
};

TEST_F(VillageMarkers, EachKnownTeamHasAMarkerAndTheSelectionDimsTheOtherFormations) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    const std::vector<Team*> teams = ownFootTeams();
    ASSERT_FALSE(teams.empty());
    Team& team = *teams[0];
    clickSoldierOf(team);
    Vec3 centre;
    team.centroid(centre);
    lookAt(centre, 45.0f, 35.0f);
    ASSERT_NE(screen().unitMarkers, nullptr);
    const std::vector<Marker3D*>& markers = screen().unitMarkers->markers();
    ASSERT_FALSE(markers.empty());
    const Marker3D* selected = nullptr;
    for (const Marker3D* m : markers) {
        ASSERT_NE(m->target, nullptr);
        if (m->target == static_cast<ForceMember*>(&team)) selected = m;
        // Only what the player's side knows of is marked (a squad's teams
        // show under their squad).
        if (m->target->tag.side != gameApp->files.localSide) {
            Unit* enemy = m->target->asUnit();
            ASSERT_NE(enemy, nullptr);
            std::vector<Soldier*> men;
            enemy->collectMembers(men, true);
            bool known = false;
            for (Soldier* s : men) known = known || isVisibleToViewingSide(*battle, *s);
            EXPECT_TRUE(known);
        }
    }
    ASSERT_NE(selected, nullptr) << "the selected team is marked";
    EXPECT_GT(selected->position.z, centre.z) << "the marker floats over the team";
    // The team's contact icon in its side's colour (either blink).
    const std::string side = team.tag.side == 0 ? " blue " : " red ";
    EXPECT_EQ(selected->textureName.rfind("icon ", 0), 0u) << selected->textureName;
    EXPECT_NE(selected->textureName.find(side), std::string::npos) << selected->textureName;
    EXPECT_FLOAT_EQ(selected->tint[0], 1.0f);
    writeShot("village_unit_markers.bmp");

    // Seen from farther off, the drawn markers of the side's teams of other
    // formations are dimmed by the selection; the ones of its own are not.
    // (Only a marker drawn this frame takes this frame's look.)
    lookAt(centre, 300.0f, 220.0f);
    uint32_t otherFormations = 0, ownFormation = 0;
    for (const UnitMarkerLayer::ScreenPoint& p : screen().unitMarkers->screenPoints) {
        Unit* u = const_cast<ForceMember*>(p.member)->asUnit();
        if (!u || u->tag.side != gameApp->files.localSide || u == &team || gameApp->selectionSet.group.count(u) ||
            u->msSinceLastCasualty())
            continue;
        const Marker3D* m = nullptr;
        for (const Marker3D* candidate : screen().unitMarkers->markers())
            if (candidate->target == p.member) m = candidate;
        ASSERT_NE(m, nullptr);
        if (u->formation != team.formation) {
            EXPECT_FLOAT_EQ(m->tint[0], 0.5f);
            ++otherFormations;
        } else {
            EXPECT_FLOAT_EQ(m->tint[0], 1.0f);
            ++ownFormation;
        }
    }
    EXPECT_GT(otherFormations, 0u) << "a team of another formation in view";
    lookAt(centre, 45.0f, 35.0f);

    // A click on the marker reaches the team: another team's marker selects it.
    for (Marker3D* m : markers)
        if (m->target != static_cast<ForceMember*>(&team) && m->target->tag.side == gameApp->files.localSide) {
            m->onPicked();
            EXPECT_EQ(gameApp->selectionSet.selection, m->target);
            break;
        }
}

// What the player does: a click where a marker shows on the screen, with
// other teams' markers close beside it, selects the team of that marker.
TEST_F(VillageMarkers, AClickOnAMarkersPlaceOnTheScreenSelectsThatMarkersTeam) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    // The pointer rests in the middle: at the window's edge it would turn the view.
    mouseX = kMarkersShotWidth / 2;
    mouseY = kMarkersShotHeight / 2;
    frameStep();
    ASSERT_NE(screen().unitMarkers, nullptr);
    int checked = 0;
    for (size_t k = 0; k < 8; ++k) {
        frameStep();  // the camera may have gone to the last selection: where the markers are now
        const auto& points = screen().unitMarkers->screenPoints;
        std::vector<UnitMarkerLayer::ScreenPoint> own;
        for (const auto& p : points)
            if (p.member->tag.side == gameApp->files.localSide && p.member->memberKind == ForceMemberKind::Unit)
                own.push_back(p);
        if (own.empty()) break;
        const UnitMarkerLayer::ScreenPoint p = own[(k * 5) % own.size()];
        screen().mouseEvent(2, int(p.sx), int(p.sy), 0);
        EXPECT_EQ(gameApp->selectionSet.selection, p.member) << "marker " << k << " at " << p.sx << " " << p.sy;
        ++checked;
    }
    EXPECT_GE(checked, 4);

    // The move key, then a click on the ground beside the marker: a waypoint.
    frameStep();
    const auto& points = screen().unitMarkers->screenPoints;
    const UnitMarkerLayer::ScreenPoint* first = nullptr;
    // A team that takes orders of its own (a team of a squad takes them through its squad).
    for (const auto& p : points)
        if (p.member->tag.side == gameApp->files.localSide && p.member->memberKind == ForceMemberKind::Unit &&
            const_cast<ForceMember*>(p.member)->asUnit()->canAct(true)) {
            first = &p;
            break;
        }
    ASSERT_NE(first, nullptr);
    Unit* unit = const_cast<ForceMember*>(first->member)->asUnit();
    ASSERT_NE(unit, nullptr);
    screen().mouseEvent(2, int(first->sx), int(first->sy), 0);
    ASSERT_EQ(gameApp->selectionSet.selection, first->member);
    const size_t before = unit->waypoints.size();
    frameStep();
    frameStep();
    EXPECT_TRUE(gameBattleKey(*gameApp, 'm', false));
    screen().mouseEvent(2, int(first->sx) + 60, int(first->sy) - 40, 0);
    screen().mouseEvent(4, int(first->sx) + 60, int(first->sy) - 40, 0);
    EXPECT_EQ(unit->waypoints.size(), before + 1);
}

// Option-I steps the icon mode 2 -> 0 -> 1 -> 2: the unit markers show only in
// mode 2, the contact icons in modes 1 and 2; in every mode the markers are
// still made, so the drag box and the pick list keep their members.
TEST_F(VillageMarkers, OptionIStepsTheIconModeAndTheMarkersAndContactIconsFollowIt) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    const std::vector<Team*> teams = ownFootTeams();
    ASSERT_FALSE(teams.empty());
    clickSoldierOf(*teams[0]);
    Vec3 centre;
    teams[0]->centroid(centre);
    ASSERT_EQ(gameApp->options.iconMode, 2);
    struct Step {
        int32_t mode;
        bool markersDrawn, contactIcons;
        const char* shot;
    } steps[] = {
        {2, true, true, "village_icon_mode_2.bmp"},
        {0, false, false, "village_icon_mode_0.bmp"},
        {1, false, true, "village_icon_mode_1.bmp"},
        {2, true, true, nullptr},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& k = steps[i];
        if (i > 0) gameApp->optionKeyPressed('I', false);
        ASSERT_EQ(gameApp->options.iconMode, k.mode);
        lookAt(centre, 45.0f, 35.0f);
        ASSERT_NE(screen().unitMarkers, nullptr);
        EXPECT_EQ(screen().unitMarkers->lastDrawn > 0, k.markersDrawn) << "mode " << k.mode;
        EXPECT_EQ(screen().unitMarkers->screenPoints.empty(), !k.markersDrawn) << "mode " << k.mode;
        EXPECT_FALSE(screen().unitMarkers->markers().empty()) << "mode " << k.mode;
        ASSERT_TRUE(contactViewHost.contactIconsShown);
        EXPECT_EQ(contactViewHost.contactIconsShown(), k.contactIcons) << "mode " << k.mode;
        if (!k.contactIcons) EXPECT_TRUE(shownContactIcons(*battle).empty());
        if (k.shot) writeShot(k.shot);
    }
}

TEST_F(VillageMarkers, TheSelectedTeamsTargetLineAndAWaypointsArcAreDrawn) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    const std::vector<Team*> teams = ownFootTeams();
    ASSERT_FALSE(teams.empty());
    Team& team = *teams[0];
    Team* enemy = anEnemyTeam();
    ASSERT_NE(enemy, nullptr);
    clickSoldierOf(team);
    // A move order toward the middle, then the waypoint's command: cover an arc.
    gameApp->handleCommand(1);
    Vec3 from;
    team.centroid(from);
    const Vec3 middle(battle->map->mapWidth * 0.5f, battle->map->mapHeight * 0.5f, 0.0f);
    const Vec3 dir = middle - from;
    const float len = std::max(1.0f, std::hypot(dir.x, dir.y));
    Vec3 p(from.x + dir.x / len * 30.0f, from.y + dir.y / len * 30.0f, 0.0f);
    p.z = battle->map->groundHeightAt(p.x, p.y);
    PickResult pick;
    pick.kind = 2;
    pick.groundHit = 1;
    pick.secondPointValid = 1;
    pick.point = pick.secondPoint = p;
    gameApp->onPick(pick);
    gameApp->cancelInteraction(false);
    ASSERT_EQ(team.waypoints.size(), 1u);
    UnitCommand arc;
    arc.kind = kCommandArc;
    arc.arc.centreBearing = std::atan2(dir.y, dir.x);
    if (arc.arc.centreBearing < 0) arc.arc.centreBearing += 6.2831855f;
    arc.arc.halfWidth = 0.5f;
    arc.arc.rangeClockwise = 20.0f;
    arc.arc.rangeCounterClockwise = 35.0f;
    team.waypoints[0].command = arc;
    // The team's own command: fire at the enemy team.
    UnitCommand target;
    target.kind = kCommandTargetUnit;
    target.unit = enemy;
    team.command = target;

    lookAt(p, 70.0f, 110.0f);  // the waypoint with its arc beyond it
    OrderOverlayLayer& overlays = *screen().orderOverlays;
    ASSERT_EQ(overlays.beamsInUse().size(), 1u) << "one target line";
    const OverlayColour& red = overlayColourTable[commandLineStyle(kCommandTargetUnit, false).colourRow];
    EXPECT_FLOAT_EQ(overlays.beamsInUse()[0]->tint[0], red.r);
    EXPECT_FLOAT_EQ(overlays.beamsInUse()[0]->halfWidth, 0.25f);
    ASSERT_EQ(overlays.sectors().size(), 1u) << "the waypoint's arc";
    const SectorMarker& sector = *overlays.sectors()[0];
    EXPECT_FLOAT_EQ(sector.shape.radiusAtMin, 20.0f);
    EXPECT_FLOAT_EQ(sector.shape.radiusAtMax, 35.0f);
    EXPECT_NEAR(sector.position.x, team.waypointPosition(team.waypoints[0]).x, 0.01f);
    writeShot("village_target_line_and_arc.bmp");

    // Choosing a target: the preview runs from the team toward the pointer.
    gameApp->handleCommand(12);
    ASSERT_EQ(gameApp->interactionMode, 2u);
    gameApp->lastPick.groundHit = 1;
    gameApp->lastPick.point = p;
    frameStep();
    EXPECT_GE(overlays.beamsInUse().size(), 2u) << "the preview joins the target line";
    gameApp->cancelInteraction(false);
    frameStep();
    EXPECT_EQ(overlays.beamsInUse().size(), 1u);
}

}  // namespace
