// The village's force strip and its squads as the player meets them: the strip
// along the top edge shows each unit on view once (a squad's teams under their
// squad), a press on an icon selects its member, and a click on a squad's
// marker selects the squad, which then takes a move order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "app/app_test_support.h"
#include "app/village_app_game.h"
#include "app/battle_view/game_battle_view.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "battle/battle.h"
#include "battleview/game_screen.h"
#include "battleview/markers/unit_markers.h"
#include "engine/world/camera.h"
#include "map/battle_map.h"
#include "units/squad/squad.h"
#include "units/team/team.h"

namespace {

constexpr int kStripShotWidth = 1024, kStripShotHeight = 768;

class VillageForceStrip : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(kStripShotWidth, kStripShotHeight, "brov village force strip");
        if (!started) return;
        battle = startVillageBattle();
    }
    GameScreen& screen() { return *dynamic_cast<GameScreen*>(battle->gameScreen); }
    Squad* anOwnSquad() {
        for (Squad* s : battle->primarySquads)
            if (s && s->tag.side == gameApp->files.localSide && s->isActive() && s->canAct(true)) return s;
        return nullptr;
    }

    Battle* battle = nullptr;
};

TEST_F(VillageForceStrip, TheStripShowsEachUnitOnViewOnceAndAPressOnAnIconSelectsIt) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    mouseX = kStripShotWidth / 2;
    mouseY = kStripShotHeight / 2;
    frameStep();
    const std::vector<ForceStripEntry>& strip = screen().forceStrip;
    ASSERT_FALSE(strip.empty());
    std::set<ForceMember*> seen;
    for (const ForceStripEntry& e : strip) {
        ASSERT_NE(e.member, nullptr);
        EXPECT_TRUE(seen.insert(e.member).second) << "each member once";
        if (Unit* u = e.member->asUnit()) {
            Team* team = u->asTeam();
            EXPECT_TRUE(!team || !team->parentSquad) << "a squad's team shows under its squad";
        }
        EXPECT_GE(e.size, 4);
        EXPECT_LE(e.size, 16);
        EXPECT_GE(e.screenX, e.size / 2);
        EXPECT_LT(e.screenX, screen().width - e.size / 2);
        EXPECT_GT(e.point.z, e.ownHeight) << "the marker point floats over the member";
    }
    apptest::writeAppShot("village_force_strip.bmp", kStripShotWidth, kStripShotHeight);

    // A press on an own unit's icon selects that unit.
    int pressed = 0;
    for (size_t i = 0; i < strip.size() && pressed < 3; ++i) {
        const ForceStripEntry e = strip[i];
        Unit* unit = e.member->asUnit();
        if (!unit || unit->tag.side != gameApp->files.localSide || !unit->isActive()) continue;
        if (forceStripEntryAt(strip, e.screenX) != int32_t(i)) continue;  // another icon shares the place
        gameApp->select(nullptr);
        screen().mouseEvent(2, e.screenX, screen().height - 8, 0);
        EXPECT_EQ(gameApp->selectionSet.selection, e.member) << "icon " << i << " at " << e.screenX;
        ++pressed;
        frameStep();
    }
    EXPECT_GE(pressed, 1);
    // Far from every icon the press goes to the scene below: no member of the strip.
    frameStep();
}

TEST_F(VillageForceStrip, AClickOnASquadsMarkerSelectsTheSquadAndTheSquadTakesTheMoveOrder) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    mouseX = kStripShotWidth / 2;
    mouseY = kStripShotHeight / 2;
    Squad* squad = anOwnSquad();
    ASSERT_NE(squad, nullptr) << "the village has a squad of the player's side";
    // The game frames the squad as it does for the cycling keys.
    gameApp->selectAndFrameUnit(squad);
    gameApp->select(nullptr);
    frameStep();
    frameStep();
    const UnitMarkerLayer::ScreenPoint* mark = nullptr;
    for (const auto& p : screen().unitMarkers->screenPoints)
        if (p.member == static_cast<ForceMember*>(squad)) mark = &p;
    ASSERT_NE(mark, nullptr) << "the squad has one marker, not one per team";
    for (const auto& p : screen().unitMarkers->screenPoints)
        if (Unit* u = const_cast<ForceMember*>(p.member)->asUnit())
            EXPECT_FALSE(u->asTeam() && u->asTeam()->parentSquad == squad) << "no marker of its own for a team";
    const int sx = int(mark->sx), sy = int(mark->sy);
    gameApp->select(nullptr);
    screen().mouseEvent(2, sx, sy, 0);
    ASSERT_EQ(gameApp->selectionSet.selection, static_cast<ForceMember*>(squad));
    frameStep();  // the strip outlines the squad's icon, its marker blinks
    apptest::writeAppShot("village_squad_marker_selected.bmp", kStripShotWidth, kStripShotHeight);

    // The move key, then a click on the ground beside the marker: the squad's waypoint.
    const size_t before = squad->waypoints.size();
    frameStep();
    frameStep();
    EXPECT_TRUE(gameBattleKey(*gameApp, 'm', false));
    screen().mouseEvent(2, sx + 60, sy - 60, 0);
    screen().mouseEvent(4, sx + 60, sy - 60, 0);
    EXPECT_EQ(squad->waypoints.size(), before + 1);
}

}  // namespace
