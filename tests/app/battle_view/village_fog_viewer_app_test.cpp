// The fog of war follows what the player at the controls has set, on the
// village started through the game application: the skill level (the easiest
// shows everything, the hardest tracks his own men like the enemy), the unit he
// selected (whose knowledge the screen and the reports then follow, but at the
// level that never uses it), his drag box and his group. The battle's end takes
// it all back.
#include <gtest/gtest.h>

#include <vector>

#include "app/app_test_support.h"
#include "app/village_app_game.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "battle/battle.h"
#include "battle/phase_table.h"
#include "battle/fog/fog_of_war.h"
#include "net/net_session.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "units/team/team_records.h"

namespace {

constexpr int kViewerShotWidth = 1024, kViewerShotHeight = 768;
// Skill levels: the hardest tracks a side's own men, the one below the easiest
// never uses the selected unit's knowledge, the easiest shows everything.
constexpr int32_t kHardest = 0, kSelectedUnitUsed = 3, kSelectedUnitIgnored = 4, kEasiest = 5;
constexpr uint32_t kDragBoxMode = 7;

class VillageFogViewer : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(kViewerShotWidth, kViewerShotHeight, "brov village fog viewer");
        if (!started) return;
        battle = startVillageBattle();
        if (!battle) return;
        reachOrders();
        local = gameApp->files.localSide;
        for (Team* t : battle->primaryTeams)
            if (!t->vehicle && !t->soldiers.empty() && t->soldiers.front()->isInAction())
                (t->tag.side == local ? own : enemy).push_back(t);
        // Nobody knows anybody: what each case needs is set by the case.
        for (Team* t : battle->primaryTeams) {
            t->contacts.clear();
            t->sightings.clear();
        }
    }
    void TearDown() override {
        fogViewer() = FogViewer{};
        VillageAppGame::TearDown();
    }
    // A frame at the skill level with this selection, as the player has them.
    void frameAt(int32_t level, Team* selected) {
        gameApp->options.skillLevel = level;
        gameApp->selectionSet.clear();
        if (selected) gameApp->selectionSet.select(selected);
        frameStep();
    }
    bool shown(Soldier& s) { return isVisibleToViewingSide(*battle, s); }

    Battle* battle = nullptr;
    uint32_t local = 0;
    std::vector<Team*> own, enemy;
};

TEST_F(VillageFogViewer, TheEasiestLevelShowsEverythingAndEveryObjectCountsAsSpotted) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    ASSERT_FALSE(enemy.empty());
    ASSERT_FALSE(own.empty());
    Soldier& unseenEnemy = *enemy.front()->soldiers.front();
    Soldier& ownMan = *own.front()->soldiers.front();
    gameApp->options.playMode = 2;  // the other side is a player: he tracks his enemies too
    frameAt(kSelectedUnitUsed, nullptr);
    EXPECT_FALSE(shown(unseenEnemy));
    EXPECT_FALSE(isSpottedByOtherSide(*battle, ownMan));
    frameAt(kEasiest, own.front());
    EXPECT_TRUE(shown(unseenEnemy));
    EXPECT_TRUE(isSpottedByOtherSide(*battle, ownMan));
    // Another level, and the next frame hides him again.
    frameAt(kSelectedUnitIgnored, nullptr);
    EXPECT_FALSE(shown(unseenEnemy));
}

TEST_F(VillageFogViewer, AtTheHardestLevelOwnMenOutsideTheSelectedUnitsKnowledgeAreHidden) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    ASSERT_GE(own.size(), 2u);
    Team& selected = *own.front();
    Team& other = *own.back();
    Soldier& otherMan = *other.soldiers.front();
    ASSERT_NE(selected.squadOrSelf(), other.squadOrSelf()) << "two own teams of different squads";
    // The orders rows show every object; the turn's computation does not. The
    // fog is asked as in one of its frames, with the view filled as every
    // frame fills it.
    const uint32_t ordersRow = battle->phase;
    uint32_t computationRow = kPhaseCount;
    for (uint32_t row = 0; row < kPhaseCount && computationRow == kPhaseCount; ++row)
        if (phaseTable[row].kind == 2 && phaseTable[row].allShown == 0 && phaseTable[row].records != 0)
            computationRow = row;
    ASSERT_LT(computationRow, kPhaseCount);
    const auto viewAt = [&](int32_t level, Team* sel) {
        gameApp->options.skillLevel = level;
        gameApp->selectionSet.clear();
        if (sel) gameApp->selectionSet.select(sel);
        gameApp->refreshFogViewer();
    };
    battle->phase = computationRow;

    // Every other level knows a side's own men.
    for (int32_t level : {1, 2, 3, 4}) {
        viewAt(level, &selected);
        EXPECT_TRUE(shown(otherMan)) << "level " << level;
    }
    viewAt(kHardest, nullptr);
    EXPECT_TRUE(shown(otherMan)) << "nothing selected: own men are shown";
    viewAt(kHardest, &selected);
    EXPECT_FALSE(shown(otherMan)) << "the selected team has not seen him";
    selected.contacts.insert(&otherMan);
    EXPECT_TRUE(shown(otherMan)) << "the selected team knows where he is";
    selected.contacts.erase(&otherMan);

    // His squad in the drag-box group, or a drag box being drawn, shows him.
    gameApp->selectionSet.group.insert(other.squadOrSelf());
    gameApp->refreshFogViewer();
    EXPECT_TRUE(shown(otherMan));
    gameApp->selectionSet.group.clear();
    gameApp->refreshFogViewer();
    EXPECT_FALSE(shown(otherMan));
    gameApp->interactionMode = kDragBoxMode;
    gameApp->refreshFogViewer();
    EXPECT_TRUE(shown(otherMan));
    gameApp->interactionMode = 0;
    gameApp->refreshFogViewer();
    EXPECT_FALSE(shown(otherMan));
    battle->phase = ordersRow;
    gameApp->refreshFogViewer();
    EXPECT_TRUE(shown(otherMan)) << "the orders rows show every object";
}

TEST_F(VillageFogViewer, WithAUnitSelectedTheScreenAndTheReportsFollowItsKnowledge) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    ASSERT_GE(own.size(), 2u);
    ASSERT_FALSE(enemy.empty());
    Team& selected = *own.front();
    Team& other = *own.back();
    Soldier& seenByOther = *enemy.front()->soldiers.front();
    other.contacts.insert(&seenByOther);

    frameAt(kSelectedUnitUsed, nullptr);
    EXPECT_TRUE(shown(seenByOther)) << "nothing selected: what the side knows";
    frameAt(kSelectedUnitUsed, &selected);
    EXPECT_FALSE(shown(seenByOther)) << "the selected team does not know him";
    frameAt(kSelectedUnitIgnored, &selected);
    EXPECT_TRUE(shown(seenByOther)) << "this level shows what the side knows";
    other.contacts.clear();

    // Reports: the selected team's own, else the latest of the side's.
    Soldier& lost = *enemy.back()->soldiers.front();
    selected.sightings[&lost] = Sighting{lost.WorldObject::position, 5000};
    other.sightings[&lost] = Sighting{lost.WorldObject::position, 9000};
    Sighting report;
    frameAt(kSelectedUnitUsed, &selected);
    ASSERT_TRUE(lastKnownPositionOf(*battle, lost, report));
    EXPECT_EQ(report.time, 5000u);
    frameAt(kSelectedUnitIgnored, &selected);
    ASSERT_TRUE(lastKnownPositionOf(*battle, lost, report));
    EXPECT_EQ(report.time, 9000u);
    frameAt(kSelectedUnitUsed, nullptr);
    ASSERT_TRUE(lastKnownPositionOf(*battle, lost, report));
    EXPECT_EQ(report.time, 9000u);
    selected.sightings.erase(&lost);
    frameAt(kSelectedUnitUsed, &selected);
    EXPECT_FALSE(lastKnownPositionOf(*battle, lost, report)) << "the selected team has no report of him";
}

TEST_F(VillageFogViewer, TheBattlesEndTakesTheViewerBack) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    ASSERT_FALSE(own.empty());
    frameAt(kEasiest, own.front());
    gameApp->selectionSet.group.insert(own.back());
    frameStep();
    ASSERT_NE(fogViewer().selectedUnit, nullptr);
    ASSERT_FALSE(fogViewer().groupSelection.empty());
    ASSERT_TRUE(fogViewer().showAll);
    // The battle ends and goes, as the game session takes it down.
    static_cast<NetSessionHost&>(*gameApp).deleteBattle();
    battle = nullptr;
    EXPECT_EQ(fogViewer().selectedUnit, nullptr);
    EXPECT_TRUE(fogViewer().groupSelection.empty());
    EXPECT_FALSE(fogViewer().showAll);
    EXPECT_TRUE(fogViewer().ownSideAlwaysKnown);
}

}  // namespace
