// Answers about a unit's members: whether two units are one, who stands in
// a cell, who keeps the links and speaks.
#include <gtest/gtest.h>

#include "squad_test_support.h"

namespace {

using squadtest::SquadFixture;

class UnitMembersTest : public SquadFixture {};

TEST_F(UnitMembersTest, UnitsAreRelatedOnlyAsOneOrAsASquadAndItsOwnTeam) {
    Squad& a = squadOf({2, 2});
    Squad& b = squadOf({2});
    Team* aTeam = a.teams[0];
    Team* bTeam = b.teams[0];
    Team* alone = teamWith(2, 9);
    struct Case {
        const char* what;
        const Unit* x;
        const Unit* y;
        bool related;
    };
    const Case cases[] = {
        {"a team and itself", aTeam, aTeam, true},
        {"a squad and itself", &a, &a, true},
        {"a squad and its team", &a, aTeam, true},
        {"a team and its squad", aTeam, &a, true},
        {"two teams of one squad", aTeam, a.teams[1], false},
        {"a team and a squad not its own", aTeam, &b, false},
        {"a squad and another squad's team", &a, bTeam, false},
        {"a team without a squad and a squad", alone, &a, false},
        {"two squads", &a, &b, false},
        {"nothing", &a, nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.x->isRelated(c.y), c.related) << c.what;
}

TEST_F(UnitMembersTest, TheLinkSoldierIsTheLastMemberInActionWithALinkRole) {
    Team* t = teamWith(3, 1);
    Soldier* first = t->soldiers[0];
    Soldier* second = t->soldiers[1];
    Soldier* third = t->soldiers[2];
    bool one = true, two = true;
    EXPECT_EQ(t->linkSoldier(one, two), nullptr);
    EXPECT_FALSE(one);
    EXPECT_FALSE(two);

    // The only one with a link role has level 4 in both columns.
    facts(second).linkLevel[0] = 4;
    facts(second).linkLevel[1] = 4;
    EXPECT_EQ(t->linkSoldier(one, two), second);
    EXPECT_TRUE(one);
    EXPECT_TRUE(two);

    // A later member with the second column replaces him; the first flag stays.
    facts(third).linkLevel[1] = 4;
    EXPECT_EQ(t->linkSoldier(one, two), third);
    EXPECT_TRUE(one);
    EXPECT_TRUE(two);

    // Men out of action keep no links; other levels are no link role.
    facts(third).inAction = false;
    facts(second).linkLevel[0] = 3;
    facts(second).linkLevel[1] = 0;
    facts(first).linkLevel[0] = 4;
    EXPECT_EQ(t->linkSoldier(one, two), first);
    EXPECT_TRUE(one);
    EXPECT_FALSE(two);
}

TEST_F(UnitMembersTest, TheLinkSoldierSpeaksForTheUnitBeforeItsSpeaker) {
    Team* t = teamWith(3, 1);
    facts(t->soldiers[2]).linkLevel[0] = 4;
    env.cues.clear();
    env.voices.clear();
    t->playSoundFromSpeaker(351);
    ASSERT_EQ(env.cues.size(), 1u);
    EXPECT_EQ(env.cues[0], 351u);
    EXPECT_EQ(env.voices[0], t->soldiers[2]);

    facts(t->soldiers[2]).inAction = false;
    t->playSoundFromSpeaker(334);
    ASSERT_EQ(env.voices.size(), 2u);
    EXPECT_NE(env.voices[1], t->soldiers[2]) << "a man out of the fight says nothing";
}

TEST_F(UnitMembersTest, AMemberStandsInACellOnlyWhileInAction) {
    Team* t = teamWith(2, 1);
    facts(t->soldiers[0]).cell = 40;
    facts(t->soldiers[1]).cell = 41;
    EXPECT_TRUE(t->anyMemberInCell(40));
    EXPECT_TRUE(t->anyMemberInCell(41));
    EXPECT_FALSE(t->anyMemberInCell(42));
    facts(t->soldiers[1]).inAction = false;
    EXPECT_FALSE(t->anyMemberInCell(41));
}

}  // namespace
