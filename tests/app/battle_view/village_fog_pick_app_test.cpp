// The fog of war at the player's screen, through the game screen's own clicks
// on the village: an enemy team his side has spotted is drawn and a click on
// one of its men selects it; an enemy his side has not spotted is neither drawn
// nor picked nor taken as a target, though the click lands on him (shown
// everything, the same click takes him). At a hot seat, once the other player has the controls, the same
// holds the other way round: his own men are his to pick, and of the first
// player's only those his side has spotted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/app_test_support.h"
#include "app/village_app_game.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "battle/battle.h"
#include "battle/fog/fog_of_war.h"
#include "battle/phase_table.h"
#include "battleview/game_screen.h"
#include "engine/world/camera.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "units/orders/waypoint.h"
#include "units/team/team.h"

namespace {

constexpr int kFogShotWidth = 1024, kFogShotHeight = 768;
// The orders rows of each side in a game of turns at one computer.
// The command that lets the selected team choose its target with a click.
constexpr uint32_t kChooseTargetCommand = 12;
constexpr uint32_t kFirstSidesOrdersRow = 15, kSecondSidesOrdersRow = 22;
constexpr int32_t kEverythingShownLevel = 5;

class VillageFogPick : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(kFogShotWidth, kFogShotHeight, "brov village fog picks");
        if (!started) return;
        battle = startVillageBattle();
        if (!battle) return;
        reachOrders();
        // The pointer rests in the middle: at the window's edge it would turn the view.
        mouseX = kFogShotWidth / 2;
        mouseY = kFogShotHeight / 2;
    }
    void TearDown() override {
        fogViewer() = FogViewer{};
        VillageAppGame::TearDown();
    }
    GameScreen& screen() { return *dynamic_cast<GameScreen*>(battle->gameScreen); }
    // The easiest skill level shows everything; the player's own level again after.
    void showEverything(bool on) {
        if (on) {
            ownSkillLevel = gameApp->options.skillLevel;
            gameApp->options.skillLevel = kEverythingShownLevel;
        } else {
            gameApp->options.skillLevel = ownSkillLevel;
        }
        gameApp->refreshFogViewer();
    }

    // The teams of a side with men standing in action, in list order.
    std::vector<Team*> teamsOfSide(uint32_t side) {
        std::vector<Team*> out;
        for (Team* t : battle->primaryTeams)
            if (t->tag.side == side && !t->vehicle && !t->soldiers.empty() && t->soldiers.front()->isInAction())
                out.push_back(t);
        return out;
    }
    // What the watching side knows of the team: every man a contact of one of
    // its teams, or none of them anyone's.
    void setKnown(Team& team, uint32_t watchingSide, bool known) {
        for (Team* watcher : battle->primaryTeams) {
            if (watcher->tag.side != watchingSide) continue;
            for (Soldier* s : team.soldiers) {
                if (known && watcher->memberCount(false) != 0) watcher->contacts.insert(s);
                if (!known) watcher->contacts.erase(s);
            }
        }
    }
    // Looks at the man from 25 m away and 8 m up, from the side of the middle
    // of the map, and draws a frame; false when the view does not hold him.
    bool lookAt(Soldier& s) {
        Camera* camera = battle->currentCamera();
        const Vec3 at = s.WorldObject::position;
        const Vec3 middle(battle->map->mapWidth * 0.5f, battle->map->mapHeight * 0.5f, 0.0f);
        Vec3 dir = at - middle;
        const float len = std::hypot(dir.x, dir.y);
        dir = len > 1.0f ? Vec3(dir.x / len, dir.y / len, 0.0f) : Vec3(1.0f, 0.0f, 0.0f);
        camera->position = Vec3(at.x - dir.x * 25.0f, at.y - dir.y * 25.0f, at.z + 8.0f);
        camera->lookAt(at);
        frameStep();
        camera->lookAt(at);  // the camera keeps its height band: again from where it settled
        frameStep();
        int32_t x = 0, y = 0;
        return battle->currentCamera()->worldToWindow(screen().width, screen().height, chestOf(s), x, y, false) &&
               x > 0 && y > 0 && x < screen().width && y < screen().height;
    }
    static Vec3 chestOf(const Soldier& s) {
        const Vec3 p = s.WorldObject::position;
        return Vec3(p.x, p.y, p.z + 1.0f);
    }
    // A left click where the man's chest shows on the screen, with nothing
    // selected before: what the click picked and selected.
    struct ClickResult {
        WorldObject* picked = nullptr;
        ForceMember* selected = nullptr;
    };
    ClickResult clickOn(Soldier& s) {
        gameApp->selectionSet.clear();
        int32_t x = 0, y = 0;
        battle->currentCamera()->worldToWindow(screen().width, screen().height, chestOf(s), x, y, false);
        screen().mouseEvent(2, x, y, 0);
        screen().mouseEvent(4, x, y, 0);
        return {gameApp->lastPick.object, gameApp->selectionSet.selection};
    }
    // A click on the man as the battle view hands it to the game (wherever he is on the screen).
    static PickResult pickOf(Soldier& s) {
        PickResult pick;
        pick.kind = 2;
        pick.groundHit = 1;
        pick.secondPointValid = 1;
        pick.point = pick.secondPoint = s.WorldObject::position;
        pick.object = &s;
        return pick;
    }
    // Whether the man was drawn in a frame of the view that holds him.
    bool drawnInAFrame(Soldier& s) {
        s.wasDrawn = 0;
        frameStep();
        return s.wasDrawn != 0;
    }
    // The man hidden from the side at the controls: not drawn and a click on
    // him picks nothing of his; shown everything, the same click selects his
    // team (the click was on him).
    void expectHiddenFromTheControls(Soldier& s, const char* who) {
        SCOPED_TRACE(who);
        ASSERT_TRUE(lookAt(s));
        EXPECT_FALSE(isVisibleToViewingSide(*battle, s));
        EXPECT_FALSE(drawnInAFrame(s));
        const ClickResult hidden = clickOn(s);
        EXPECT_NE(hidden.picked, static_cast<WorldObject*>(&s));
        EXPECT_NE(hidden.selected, static_cast<ForceMember*>(s.team));
        showEverything(true);
        EXPECT_TRUE(drawnInAFrame(s));
        const ClickResult shown = clickOn(s);
        EXPECT_EQ(shown.selected, static_cast<ForceMember*>(s.team)) << "the click lands on him";
        showEverything(false);
        frameStep();
    }
    // The man known to the side at the controls: drawn, and a click on him selects his team.
    void expectPickedAtTheControls(Soldier& s, const char* who) {
        SCOPED_TRACE(who);
        ASSERT_TRUE(lookAt(s));
        EXPECT_TRUE(isVisibleToViewingSide(*battle, s));
        EXPECT_TRUE(drawnInAFrame(s));
        const ClickResult picked = clickOn(s);
        EXPECT_EQ(picked.selected, static_cast<ForceMember*>(s.team));
    }

    Battle* battle = nullptr;
    int32_t ownSkillLevel = 0;
};

TEST_F(VillageFogPick, AnEnemyTheSideHasNotSpottedIsNeitherDrawnNorPickedASpottedOneIs) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    const uint32_t local = gameApp->files.localSide;
    const std::vector<Team*> enemies = teamsOfSide(1 - local);
    ASSERT_GE(enemies.size(), 2u);
    Team& spotted = *enemies.front();
    Team& unseen = *enemies.back();
    for (Team* t : enemies) setKnown(*t, local, false);
    setKnown(spotted, local, true);
    expectPickedAtTheControls(*spotted.soldiers.front(), "the spotted enemy");
    expectHiddenFromTheControls(*unseen.soldiers.front(), "the enemy not spotted");
    // An own team told to choose its target: a click on the unseen enemy
    // does not make him its target; shown everything, the same click does.
    const std::vector<Team*> own = teamsOfSide(local);
    ASSERT_FALSE(own.empty());
    Team& shooter = *own.front();
    Soldier& target = *unseen.soldiers.front();
    const auto targetByClick = [&] {
        shooter.command = UnitCommand::none();
        gameApp->selectionSet.clear();
        gameApp->onPick(pickOf(*shooter.soldiers.front()));
        EXPECT_EQ(gameApp->selectionSet.selection, static_cast<ForceMember*>(&shooter));
        gameApp->handleCommand(kChooseTargetCommand);
        int32_t x = 0, y = 0;
        battle->currentCamera()->worldToWindow(screen().width, screen().height, chestOf(target), x, y, false);
        screen().mouseEvent(2, x, y, 0);
        screen().mouseEvent(4, x, y, 0);
        gameApp->cancelInteraction(false);
        return shooter.command;
    };
    ASSERT_TRUE(lookAt(target));
    const UnitCommand fogged = targetByClick();
    EXPECT_FALSE(fogged.kind == kCommandTargetUnit && fogged.unit == static_cast<Unit*>(&unseen));
    showEverything(true);
    const UnitCommand shown = targetByClick();
    EXPECT_EQ(shown.kind, uint32_t(kCommandTargetUnit)) << "the click lands on him";
    EXPECT_EQ(shown.unit, static_cast<Unit*>(&unseen));
    showEverything(false);

    // Spotted in its turn, he is the player's to pick.
    setKnown(unseen, local, true);
    expectPickedAtTheControls(*unseen.soldiers.front(), "the enemy spotted later");
}

TEST_F(VillageFogPick, AfterTheHotSeatSwapEachPlayerSeesHisOwnMenAndWhatHisSideSpotted) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    const uint32_t first = gameApp->files.localSide;
    const std::vector<Team*> firsts = teamsOfSide(first), seconds = teamsOfSide(1 - first);
    ASSERT_GE(firsts.size(), 2u);
    ASSERT_GE(seconds.size(), 2u);
    // Neither side knows any of the other's men, but for one team each.
    for (Team* t : firsts) setKnown(*t, 1 - first, false);
    for (Team* t : seconds) setKnown(*t, first, false);
    setKnown(*firsts.front(), 1 - first, true);
    setKnown(*seconds.front(), first, true);
    Soldier& firstsSpotted = *firsts.front()->soldiers.front();
    Soldier& firstsUnseen = *firsts.back()->soldiers.front();
    Soldier& secondsSpotted = *seconds.front()->soldiers.front();
    Soldier& secondsUnseen = *seconds.back()->soldiers.front();

    // Two players at one computer: the second takes the controls as the
    // battle enters his side's orders row (and the first as it enters his).
    gameApp->options.playMode = 2;
    const auto enterOrdersRowOf = [&](uint32_t side) {
        battle->phase = side == 1 ? kSecondSidesOrdersRow : kFirstSidesOrdersRow;
        ASSERT_EQ(uint32_t(battle->phaseRow().side), side);
        ASSERT_EQ(battle->phaseRow().orders, 1);
        battle->enterPhase(false);
    };
    expectPickedAtTheControls(firstsUnseen, "the first player's own man");
    expectHiddenFromTheControls(secondsUnseen, "the second player's man the first side has not spotted");
    enterOrdersRowOf(1 - first);
    ASSERT_EQ(gameApp->files.localSide, 1 - first);

    expectPickedAtTheControls(secondsUnseen, "the second player's own man, unseen by the first side");
    expectPickedAtTheControls(firstsSpotted, "the first player's man the second side spotted");
    expectHiddenFromTheControls(firstsUnseen, "the first player's man the second side has not spotted");
    // The second player's view of the unseen team with nothing selected, and
    // the same view shown everything, for a look.
    gameApp->selectionSet.clear();
    ASSERT_TRUE(lookAt(firstsUnseen));
    apptest::writeAppShot("hot_seat_second_player_fogged.bmp", kFogShotWidth, kFogShotHeight);
    showEverything(true);
    frameStep();
    apptest::writeAppShot("hot_seat_second_player_all_shown.bmp", kFogShotWidth, kFogShotHeight);
    showEverything(false);

    // Handed back: the first player's view again.
    enterOrdersRowOf(first);
    ASSERT_EQ(gameApp->files.localSide, first);
    expectPickedAtTheControls(secondsSpotted, "the second player's man the first side spotted");
    expectHiddenFromTheControls(secondsUnseen, "the second player's man, unseen again");
}

}  // namespace
