// The organisation's links repaired: what a unit or man names as his place
// decides, so a squad, team or soldier missing from the list of what he names
// is added to it, and one listed where he names another place is dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "../battle_test_support.h"
#include "support/test_soldier.h"
#include "units/formation.h"
#include "units/squad/squad.h"
#include "units/team/team.h"

using namespace battletest;

namespace {

template <class T, class U>
bool lists(const std::vector<T*>& v, const U* x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

class OrganisationLinksTest : public BattleFixture {
protected:
    void TearDown() override {
        if (battle) {
            battle->primarySoldiers.clear();
            battle->primaryTeams.clear();
            battle->primarySquads.clear();
            battle->formations.clear();
            battle->primaryEntities.clear();
            battle->secondaryEntities.clear();
        }
        for (auto& t : teams) t->soldiers.clear();
        for (auto& q : squads) q->teams.clear();
        for (auto& f : formations) f->members.clear();
        BattleFixture::TearDown();
    }
    std::unique_ptr<Formation> formations[2] = {std::make_unique<Formation>(), std::make_unique<Formation>()};
    std::unique_ptr<Squad> squads[2] = {std::make_unique<Squad>(), std::make_unique<Squad>()};
    std::unique_ptr<Team> teams[2] = {std::make_unique<Team>(), std::make_unique<Team>()};
    std::unique_ptr<Soldier> men[3] = {makeTestSoldier(0, 0), makeTestSoldier(0, 1), makeTestSoldier(0, 2)};
};

TEST_F(OrganisationLinksTest, WhatEachNamesDecidesWhereHeIsListed) {
    Battle& b = make(5);
    b.formations = {formations[0].get(), formations[1].get()};
    b.primarySquads = {squads[0].get(), squads[1].get()};
    b.primaryTeams = {teams[0].get(), teams[1].get()};
    b.primarySoldiers = {men[0].get(), men[1].get(), men[2].get()};
    for (auto& t : teams) t->active = 1;
    for (auto& q : squads) q->active = 1;

    // Squad 0 names formation 0, which does not list it; formation 1 lists it
    // too, wrongly.
    squads[0]->formation = formations[0].get();
    formations[1]->members = {squads[0].get()};
    // Team 1 names squad 1 but squad 0 lists it.
    teams[0]->parentSquad = squads[0].get();
    teams[1]->parentSquad = squads[1].get();
    squads[0]->teams = {teams[0].get(), teams[1].get()};
    // Man 0 is listed by team 0 as he names; man 1 names team 0 but is listed
    // by team 1; man 2 names team 1 and is listed nowhere.
    men[0]->team = teams[0].get();
    men[1]->team = teams[0].get();
    men[2]->team = teams[1].get();
    teams[0]->soldiers = {men[0].get()};
    teams[1]->soldiers = {men[1].get()};

    b.repairOrganisationLinks();

    EXPECT_TRUE(lists(formations[0]->members, squads[0].get()));
    EXPECT_FALSE(lists(formations[1]->members, squads[0].get()));
    EXPECT_EQ(squads[0]->teams, std::vector<Team*>{teams[0].get()});
    EXPECT_EQ(squads[1]->teams, std::vector<Team*>{teams[1].get()});
    EXPECT_TRUE(lists(teams[0]->soldiers, men[0].get()));
    EXPECT_TRUE(lists(teams[0]->soldiers, men[1].get()));
    EXPECT_EQ(teams[0]->soldiers.size(), 2u);
    EXPECT_EQ(teams[1]->soldiers, std::vector<Soldier*>{men[2].get()});

    // Consistent links stay as they are.
    b.repairOrganisationLinks();
    EXPECT_EQ(teams[0]->soldiers.size(), 2u);
    EXPECT_EQ(squads[0]->teams.size(), 1u);
    EXPECT_EQ(formations[0]->members.size(), 1u);
}

}  // namespace
