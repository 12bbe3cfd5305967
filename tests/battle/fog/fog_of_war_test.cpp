// The fog's answers from the teams' knowledge: an enemy is shown when some
// team of the player's side has it as a contact; one side's knowledge decides
// the visibility code; the player's side reports the latest word of what it no
// longer sees; the editor's preview and the show-all switch show everything;
// and where own objects are tracked, the selected unit's knowledge decides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../battle_test_support.h"
#include "battle/battle_effects.h"
#include "battle/fog/fog_of_war.h"
#include "engine/effects/particles.h"
#include "support/test_soldier.h"
#include "support/test_team.h"
#include "units/team/team.h"
#include "weapons/crew_served/crew_served_test_support.h"

using namespace battletest;

namespace {

// Battle rows of the phase table: kind 2 without the all-shown switch, and
// the editor's preview.
constexpr uint32_t kFogBattleRow = 5, kFogPreviewRow = 0;

class FogOfWarTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        fogViewer() = FogViewer{};
        start(kFogBattleRow);
    }
    void TearDown() override {
        fogViewer() = FogViewer{};
        clearLists();
        for (auto& t : teams) t->soldiers.clear();
        BattleFixture::TearDown();
    }
    // The test owns its soldiers and teams: the battle's lists let them go
    // before its teardown, which would delete what they hold.
    void clearLists() {
        if (!battle) return;
        battle->primarySoldiers.clear();
        battle->primaryTeams.clear();
        battle->primaryEntities.clear();
        battle->secondaryEntities.clear();
    }
    void start(uint32_t row) {
        clearLists();
        Battle& b = make(row);
        b.primaryTeams = {teams[0].get(), teams[1].get()};
        b.primarySoldiers = {blue.get(), red.get()};
    }
    // A team of the side with one soldier of it.

    std::unique_ptr<Soldier> blue = makeTestSoldier(0, 0), red = makeTestSoldier(1, 0);
    std::unique_ptr<Team> teams[2] = {makeOneSoldierTeam(0, *blue), makeOneSoldierTeam(1, *red)};
};

TEST_F(FogOfWarTest, AnEnemyIsShownExactlyWhenATeamOfThePlayersSideHasItAsAContact) {
    EXPECT_FALSE(isVisibleToViewingSide(*battle, *red));
    teams[1]->contacts.insert(red.get());  // the enemy's own knowledge does not count
    EXPECT_FALSE(isVisibleToViewingSide(*battle, *red));
    teams[0]->contacts.insert(red.get());
    EXPECT_TRUE(isVisibleToViewingSide(*battle, *red));
    // A team with nobody in it knows nothing.
    teams[0]->soldiers.clear();
    EXPECT_FALSE(isVisibleToViewingSide(*battle, *red));
    // One's own are shown.
    EXPECT_TRUE(isVisibleToViewingSide(*battle, *blue));
}

TEST_F(FogOfWarTest, ThePreviewTheEndOfBattleAndTheShowAllSwitchShowEverything) {
    fogViewer().showAll = true;
    EXPECT_TRUE(isVisibleToViewingSide(*battle, *red));
    fogViewer().showAll = false;
    start(kFogPreviewRow);
    EXPECT_TRUE(isVisibleToViewingSide(*battle, *red));
    EXPECT_TRUE(isSpottedByOtherSide(*battle, *blue));
}

TEST_F(FogOfWarTest, TheVisibilityCodeNamesTheOneSideThatKnows) {
    // Two players, own objects tracked: each side's knowledge is its teams' alone.
    env.mode = 2;
    fogViewer().ownSideAlwaysKnown = false;
    EXPECT_EQ(compareSideVisibility(*battle, nullptr), kBothSidesOrNeither);
    EXPECT_EQ(compareSideVisibility(*battle, red.get()), kBothSidesOrNeither) << "neither knows";
    teams[1]->contacts.insert(red.get());
    EXPECT_EQ(compareSideVisibility(*battle, red.get()), 1u);
    teams[0]->contacts.insert(red.get());
    EXPECT_EQ(compareSideVisibility(*battle, red.get()), kBothSidesOrNeither) << "both know";
    teams[1]->contacts.clear();
    EXPECT_EQ(compareSideVisibility(*battle, red.get()), 0u);
    EXPECT_TRUE(isKnownToSide(*battle, *red, 0));
    EXPECT_FALSE(isKnownToSide(*battle, *red, 1));
    EXPECT_TRUE(isKnownToSide(*battle, *red, 2));
}

// The smoke of a firer only one side has made out is shown to that side
// alone; a puff without an owner to both.
TEST_F(FogOfWarTest, AFirersPuffIsShownToTheSideThatKnowsHim) {
    env.mode = 2;
    fogViewer().ownSideAlwaysKnown = false;
    ASSERT_TRUE(battle->effects);
    BattleEffects& host = *battle->effects;
    teams[1]->contacts.insert(red.get());
    EXPECT_EQ(host.compareSideVisibility(red.get()), 1u);
    EXPECT_EQ(host.compareSideVisibility(nullptr), kBothSidesOrNeither);
    const Vec3 drift(0.0f, 0.0f, 1.0f);
    MovingPuff* known = makeMovingPuff(host, Vec3(10, 10, 1), 11, 1000, 1, &drift, red.get(), false, false, 0, 1.0f, 1.0f);
    MovingPuff* ownerless = makeMovingPuff(host, Vec3(10, 10, 1), 11, 1000, 1, &drift, nullptr, false, false, 0, 1.0f, 1.0f);
    ASSERT_TRUE(known && ownerless);
    EXPECT_EQ(known->side, 1u);
    EXPECT_EQ(ownerless->side, kBothSidesOrNeither);
    teams[0]->contacts.insert(red.get());
    EXPECT_EQ(host.compareSideVisibility(red.get()), kBothSidesOrNeither) << "both know him";
}

TEST_F(FogOfWarTest, ThePlayersSideReportsTheLatestWordOfWhatItNoLongerSees) {
    Sighting report;
    EXPECT_FALSE(lastKnownPositionOf(*battle, *red, report));
    EXPECT_EQ(report.time, 0u);
    std::unique_ptr<Soldier> second = makeTestSoldier(0, 1);
    std::unique_ptr<Team> other = makeOneSoldierTeam(0, *second);
    battle->primaryTeams.push_back(other.get());
    teams[0]->sightings[red.get()] = Sighting{Vec3(10, 20, 0), 40000};
    other->sightings[red.get()] = Sighting{Vec3(30, 20, 0), 55000};
    teams[1]->sightings[red.get()] = Sighting{Vec3(90, 90, 0), 70000};  // the enemy's own word
    ASSERT_TRUE(lastKnownPositionOf(*battle, *red, report));
    EXPECT_EQ(report.time, 55000u);
    EXPECT_EQ(report.position, Vec3(30, 20, 0));
    EXPECT_EQ(reportAge(report.time, 65000), 10000u) << "the report ages from when it was made";
    // A team that sees it now gives no report; the others' still stand.
    other->contacts.insert(red.get());
    ASSERT_TRUE(lastKnownPositionOf(*battle, *red, report));
    EXPECT_EQ(report.time, 40000u);
    battle->primaryTeams.pop_back();
    other->soldiers.clear();
}

TEST_F(FogOfWarTest, WhereOwnObjectsAreTrackedTheSelectedUnitsKnowledgeDecides) {
    fogViewer().ownSideAlwaysKnown = false;
    std::unique_ptr<Soldier> second = makeTestSoldier(0, 1);
    std::unique_ptr<Team> other = makeOneSoldierTeam(0, *second);
    fogViewer().selectedUnit = teams[0].get();
    EXPECT_FALSE(isVisibleToViewingSide(*battle, *second)) << "the selected team has not seen him";
    fogViewer().dragBoxDrawn = true;
    EXPECT_TRUE(isVisibleToViewingSide(*battle, *second));
    fogViewer().dragBoxDrawn = false;
    fogViewer().groupSelection.insert(other.get());
    EXPECT_TRUE(isVisibleToViewingSide(*battle, *second));
    fogViewer().groupSelection.clear();
    teams[0]->contacts.insert(second.get());
    EXPECT_TRUE(isVisibleToViewingSide(*battle, *second));
    // With the other switch on, own objects are always shown.
    teams[0]->contacts.clear();
    fogViewer().ownSideAlwaysKnown = true;
    EXPECT_TRUE(isVisibleToViewingSide(*battle, *second));
    other->soldiers.clear();
}

TEST_F(FogOfWarTest, ASoldierKnowsTheEnemySoldiersHisTeamHasAsContacts) {
    std::vector<Soldier*> known;
    teamEnemySoldierContacts(*battle, *blue, known);
    EXPECT_TRUE(known.empty());
    teams[0]->contacts.insert(red.get());
    teams[0]->contacts.insert(blue.get());  // his own side is no target
    teamEnemySoldierContacts(*battle, *blue, known);
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known.front(), red.get());
    red->timeOutOfAction = 500;
    teamEnemySoldierContacts(*battle, *blue, known);
    EXPECT_TRUE(known.empty()) << "a man out of action is no target";
}

// The men known come in the battle's order of soldiers, whatever the order the
// team keeps its contacts in: the target choice rates them in that order.
TEST_F(FogOfWarTest, TheKnownMenComeInTheBattlesOrder) {
    std::vector<std::unique_ptr<Soldier>> more;
    for (uint32_t k = 1; k < 5; ++k) {
        more.push_back(makeTestSoldier(1, k));
        more.back()->team = teams[1].get();
    }
    // The battle lists them last made first; the contacts are kept by address.
    std::vector<Soldier*> expected;
    for (auto it = more.rbegin(); it != more.rend(); ++it) {
        battle->primarySoldiers.push_back(it->get());
        teams[0]->contacts.insert(it->get());
        expected.push_back(it->get());
    }
    more[2]->timeOutOfAction = 100;
    expected.erase(std::find(expected.begin(), expected.end(), more[2].get()));
    std::vector<Soldier*> known;
    teamEnemySoldierContacts(*battle, *blue, known);
    EXPECT_EQ(known, expected);
    for (const auto& s : more) {
        std::erase(battle->primarySoldiers, s.get());
        teams[0]->contacts.erase(s.get());
    }
}

TEST_F(FogOfWarTest, IntelligenceReportsAWholeTeamWithTheMissionsShare) {
    // A red team of four.
    std::vector<std::unique_ptr<Soldier>> more;
    for (uint32_t k = 1; k < 4; ++k) {
        more.push_back(makeTestSoldier(1, k));
        more.back()->team = teams[1].get();
        teams[1]->soldiers.push_back(more.back().get());
        battle->primarySoldiers.push_back(more.back().get());
    }
    battle->seedRandom(41);
    constexpr int kIntelTrials = 2000;
    int soldiersReported = 0, teamsReported = 0;
    for (int i = 0; i < kIntelTrials; ++i) {
        teams[0]->sightings.clear();
        revealIntelligence(*battle, 0, 50);
        soldiersReported += int(teams[0]->sightings.size());
        teamsReported += teams[0]->sightings.empty() ? 0 : 1;
        EXPECT_EQ(teams[0]->sightings.count(blue.get()), 0u) << "one's own side is not reported";
        if (HasFailure()) break;
    }
    const float perSoldier = float(soldiersReported) / float(4 * kIntelTrials);
    const float perTeam = float(teamsReported) / float(kIntelTrials);
    std::printf("intelligence at 50%%: each soldier %.3f (0.159), the team %.3f (0.500)\n", perSoldier, perTeam);
    EXPECT_NEAR(perSoldier, 0.159f, 0.02f);
    EXPECT_NEAR(perTeam, 0.5f, 0.05f);
    // A report is where the soldier stood.
    teams[0]->sightings.clear();
    revealIntelligence(*battle, 0, 100);
    ASSERT_EQ(teams[0]->sightings.count(red.get()), 1u);
    EXPECT_EQ(teams[0]->sightings[red.get()].position, red->WorldObject::position);
    // No intelligence side: nothing.
    teams[0]->sightings.clear();
    teams[1]->sightings.clear();
    revealIntelligence(*battle, 2, 100);
    EXPECT_TRUE(teams[0]->sightings.empty());
    EXPECT_TRUE(teams[1]->sightings.empty());
    for (auto& s : more) s->team = nullptr;
    teams[1]->soldiers.resize(1);
}

TEST_F(FogOfWarTest, IntelligenceReportsTheOtherSidesCrewServedPieces) {
    crewtest::PieceUnderTest redPiece({}, 0, 1), bluePiece({}, 0, 0);
    battle->primaryWeapons = {&redPiece, &bluePiece};
    revealIntelligence(*battle, 0, 100);
    EXPECT_EQ(teams[0]->sightings.count(static_cast<Combatant*>(&redPiece)), 1u);
    EXPECT_EQ(teams[0]->sightings.count(static_cast<Combatant*>(&bluePiece)), 0u) << "one's own side is not reported";
    teams[0]->sightings.clear();
    revealIntelligence(*battle, 0, 0);
    EXPECT_TRUE(teams[0]->sightings.empty()) << "no share, no report";
    battle->primaryWeapons.clear();
}

TEST_F(FogOfWarTest, OnesOwnAreReportedOnlyWhereTheyAreTrackedLikeEnemies) {
    reportToSide(*battle, 0, *blue, false);
    EXPECT_TRUE(teams[0]->sightings.empty()) << "a side's own are known to it anyway";
    fogViewer().ownSideAlwaysKnown = false;
    reportToSide(*battle, 0, *blue, false);
    EXPECT_EQ(teams[0]->sightings.count(blue.get()), 1u);
    reportToSide(*battle, 1, *red, false);
    EXPECT_TRUE(teams[1]->sightings.empty()) << "the computer's side tracks nothing of its own";
    reportToSide(*battle, 0, *red, false);
    EXPECT_EQ(teams[0]->sightings.count(red.get()), 1u) << "an enemy is reported always";
}

}  // namespace
