// Which teams know an object, asked of the teams' contact sets one by one or
// of the list gathered from all of them: after every change of a set, of a
// team's members or of the battle's team list, both give the answer the sets
// themselves give.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../battle_test_support.h"
#include "battle/fog/side_knowledge.h"
#include "support/test_soldier.h"
#include "support/test_team.h"
#include "units/team/team.h"

using namespace battletest;

namespace {

constexpr uint32_t kBattleRow = 5;

class SideKnowledgeTest : public BattleFixture {
protected:
    // The men and teams are made before the battle, which would otherwise
    // take the teams as its own.
    SideKnowledgeTest() {
        for (uint32_t i = 0; i < 6; ++i) men.push_back(makeTestSoldier(i % 2, i / 2));
        // Two teams of side 0 (the first and third man), one of side 1 (the
        // fourth) and one of side 1 kept off the list until a step adds it.
        teams.push_back(makeOneSoldierTeam(0, *men[0]));
        teams.push_back(makeOneSoldierTeam(0, *men[2]));
        teams.push_back(makeOneSoldierTeam(1, *men[3]));
        teams.push_back(makeOneSoldierTeam(1, *men[5]));
    }
    void SetUp() override {
        BattleFixture::SetUp();
        Battle& b = make(kBattleRow);
        b.primaryTeams = {teams[0].get(), teams[1].get(), teams[2].get()};
    }
    void TearDown() override {
        if (battle) {
            battle->primaryTeams.clear();
            battle->primarySoldiers.clear();
        }
        for (auto& t : teams) t->soldiers.clear();
        BattleFixture::TearDown();
    }
    // The answer of the sets themselves, in the battle's order.
    bool reference(const Combatant& c, uint32_t side, bool otherSides) const {
        for (const Team* t : battle->primaryTeams) {
            if (!t || (otherSides ? t->tag.side == side : t->tag.side != side)) continue;
            if (t->contacts.inOrder().count(const_cast<Combatant*>(&c)) != 0 && t->memberCount(false) != 0)
                return true;
        }
        return false;
    }

    std::vector<std::unique_ptr<Soldier>> men;
    std::vector<std::unique_ptr<Team>> teams;
};

TEST_F(SideKnowledgeTest, GatheredAndWalkedAnswersFollowEveryEdit) {
    Battle& b = *battle;
    Team &a = *teams[0], &bb = *teams[1], &c = *teams[2], &d = *teams[3];
    Soldier *x = men[1].get(), *y = men[3].get(), *z = men[4].get(), *w = men[5].get();
    struct Step {
        const char* name;
        std::function<void()> edit;
    };
    const Step steps[] = {
        {"nothing known", [] {}},
        {"a team learns of one", [&] { a.contacts.insert(x); }},
        {"a second team of the side learns of him", [&] { bb.contacts.insert(x); }},
        {"the first forgets him (the second still knows)", [&] { a.contacts.erase(x); }},
        {"the first learns of him again", [&] { a.contacts.insert(x); }},
        {"the other side learns of two", [&] { c.contacts = {x, z}; }},
        {"the first team has nobody in action", [&] { a.soldiers.clear(); }},
        {"the second team's man is out of action", [&] { men[2]->timeOutOfAction = 100; }},
        {"he is back in action", [&] { men[2]->timeOutOfAction = 0; }},
        {"the second team forgets all", [&] { bb.contacts.clear(); }},
        {"the first team has its man back", [&] { a.soldiers.push_back(men[0].get()); }},
        {"the other side's team leaves the list", [&] { b.primaryTeams.pop_back(); }},
        {"a team off the list learns of one", [&] { d.contacts.insert(y); }},
        {"it joins the list", [&] { b.primaryTeams.push_back(&d); }},
        {"the lost team comes back in its place", [&] { b.primaryTeams.back() = &c; }},
        {"a full pass swaps a set for an empty one",
         [&] {
             ContactSet previous;
             previous.swap(c.contacts);
         }},
        {"own men become contacts", [&] { a.contacts = {men[0].get(), men[2].get(), w}; }},
        {"the list is emptied", [&] { b.primaryTeams.clear(); }},
        {"the list is back", [&] { b.primaryTeams = {&a, &bb, &c, &d}; }},
    };
    SideKnowledge gathered(SideKnowledge::Use::AlwaysGathered), walked(SideKnowledge::Use::NeverGathered),
        chosen(SideKnowledge::Use::AsWorthwhile);
    bool chosenGathered = false;
    for (const Step& s : steps) {
        s.edit();
        // Asked often enough, the chooser gathers too.
        for (int round = 0; round < 40; ++round) {
            for (const auto& m : men)
                for (uint32_t side = 0; side < 3; ++side)
                    for (bool other : {false, true}) {
                        const bool want = reference(*m, side, other);
                        const std::string what = std::string(s.name) + ", side " + std::to_string(side) +
                                                 (other ? " (others)" : "");
                        if (round == 0) {
                            EXPECT_EQ(gathered.someTeamKnows(b, *m, side, other), want) << what;
                            EXPECT_TRUE(gathered.lastAnsweredGathered());
                            EXPECT_EQ(walked.someTeamKnows(b, *m, side, other), want) << what;
                            EXPECT_FALSE(walked.lastAnsweredGathered());
                        }
                        EXPECT_EQ(chosen.someTeamKnows(b, *m, side, other), want) << what << ", round " << round;
                        chosenGathered = chosenGathered || chosen.lastAnsweredGathered();
                    }
        }
    }
    EXPECT_TRUE(chosenGathered) << "the chooser never gathered";
    d.soldiers.clear();
}

}  // namespace
