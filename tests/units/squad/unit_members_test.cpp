// Answers about a unit's members: whether two units are one, who stands in
// a cell, who keeps the links and speaks, whether rounds are left; and the
// stop of a squad whose vehicle sees its target; rounds handed to another unit.
#include <gtest/gtest.h>

#include "squad_test_support.h"
#include "units/orders/waypoint.h"
#include "units/supply/ammo_tally.h"

namespace {

using squadtest::SquadFixture;

// Teams and squads answer questions about their members here, stop for a view and hand rounds
// over, while the tests change the soldiers' facts and the environment between calls. Most answers
// depend on who is in action, so the same team is asked again after a man drops out. The vehicle
// is a made-up address that is only good for comparing: it counts as the unit's own when the
// environment's ownVehicle holds the same pointer. Tests that set it clear it again before the
// units are destroyed.
Vehicle* standInVehicle() { return reinterpret_cast<Vehicle*>(uintptr_t(128)); }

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
    // The relation is tested from both sides, squad to team and team to squad. Two teams of one
    // squad are not related, although they share a parent, and a null argument must give false.
    for (const Case& c : cases) EXPECT_EQ(c.x->isRelated(c.y), c.related) << c.what;
}

TEST_F(UnitMembersTest, TheLinkSoldierIsTheLastMemberInActionWithALinkRole) {
    Team* t = teamWith(3, 1);
    Soldier* first = t->soldiers[0];
    Soldier* second = t->soldiers[1];
    Soldier* third = t->soldiers[2];
    // Both flags start as true, so finding them false shows that the call clears them even when it
    // returns no soldier.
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
    // The flags gather over all members: the first is still true because of the second man,
    // although the third is the one returned.
    EXPECT_EQ(t->linkSoldier(one, two), third);
    EXPECT_TRUE(one);
    EXPECT_TRUE(two);

    // Men out of action keep no links; other levels are no link role.
    facts(third).inAction = false;
    facts(second).linkLevel[0] = 3;
    facts(second).linkLevel[1] = 0;
    facts(first).linkLevel[0] = 4;
    // The third man still has his level but is out of action, and the second man's 3 does not
    // count, so the first man is left. Nobody in action has a 4 in the second column, hence the
    // false second flag.
    EXPECT_EQ(t->linkSoldier(one, two), first);
    EXPECT_TRUE(one);
    EXPECT_FALSE(two);
}

TEST_F(UnitMembersTest, TheLinkSoldierSpeaksForTheUnitBeforeItsSpeaker) {
    Team* t = teamWith(3, 1);
    facts(t->soldiers[2]).linkLevel[0] = 4;
    // Clearing both lists makes index 0 the first sound played below.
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

    // Over the radio the delay and the voice's nation go with the cue.
    t->playSoundFromSpeaker(895, 3000, 2);
    // There is one entry for each of the three calls, so index 2 belongs to the call with a delay
    // and a nation.
    ASSERT_EQ(env.radioDelays.size(), 3u);
    EXPECT_EQ(env.radioDelays[0], 0u);
    EXPECT_EQ(env.radioNations[0], 13u) << "the speaker's own voice unless told";
    EXPECT_EQ(env.radioDelays[2], 3000u);
    EXPECT_EQ(env.radioNations[2], 2u);
}

TEST_F(UnitMembersTest, AMemberStandsInACellOnlyWhileInAction) {
    Team* t = teamWith(2, 1);
    facts(t->soldiers[0]).cell = 40;
    facts(t->soldiers[1]).cell = 41;
    EXPECT_TRUE(t->anyMemberInCell(40));
    EXPECT_TRUE(t->anyMemberInCell(41));
    EXPECT_FALSE(t->anyMemberInCell(42));
    // The man keeps his cell number, but it no longer counts once he is out of action.
    facts(t->soldiers[1]).inAction = false;
    EXPECT_FALSE(t->anyMemberInCell(41));
}

TEST_F(UnitMembersTest, StoppingForAViewHaltsTheSquadAndEndsItsAreaCommand) {
    Squad& q = squadOf({2, 2});
    struct Case {
        const char* what;
        uint32_t command;
        bool aboardOthersVehicle;
        int32_t delayAfter;
        uint32_t commandAfter;
    };
    const Case cases[] = {
        {"an area command ends", kCommandArea, false, 0, kCommandNone},
        {"the second area command ends", kCommandAreaSecond, false, 0, kCommandNone},
        {"a unit target stays", kCommandTargetUnit, false, 0, kCommandTargetUnit},
        {"aboard a vehicle it does not own nothing changes", kCommandArea, true, 5000, kCommandArea},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        q.ownStartDelay = 5000;
        // A stop empties the list, so each case needs a fresh waypoint to show whether it was
        // dropped.
        q.waypoints.assign(1, Waypoint{});
        q.command.kind = c.command;
        // The environment's own vehicle is not set in this test, so the made-up one counts as
        // somebody else's.
        q.vehicle = c.aboardOthersVehicle ? standInVehicle() : nullptr;
        q.teams[1]->stopForView();  // asked of a team, the squad stops
        EXPECT_EQ(q.startDelay(), c.delayAfter);
        // An unchanged delay of 5000 means no stop took place, and then the waypoint must still be
        // there.
        EXPECT_EQ(q.waypoints.empty(), c.delayAfter == 0) << "stopping drops the squad's waypoints";
        EXPECT_EQ(q.command.kind, c.commandAfter);
    }
    q.vehicle = nullptr;
}

TEST_F(UnitMembersTest, RoundsAreTheOwnVehiclesWithACrewElseAMembers) {
    Team* t = teamWith(2, 1);
    EXPECT_FALSE(t->hasAmmunition());
    env.armed = {t->soldiers[1]};
    // One armed member is enough, and it need not be the first.
    EXPECT_TRUE(t->hasAmmunition());
    facts(t->soldiers[1]).inAction = false;
    EXPECT_FALSE(t->hasAmmunition()) << "rounds of a man out of the fight do not count";

    // Aboard its own vehicle with two men, the vehicle's rounds decide.
    facts(t->soldiers[1]).inAction = true;
    t->vehicle = standInVehicle();
    env.ownVehicle = standInVehicle();
    env.vehicleArmed = false;
    // The second man is armed and in action again, yet the answer is no: with a crew in its own
    // vehicle the men's rounds are not asked for.
    EXPECT_FALSE(t->hasAmmunition());
    env.vehicleArmed = true;
    // With the men's rounds gone, a yes can only come from the vehicle.
    env.armed.clear();
    EXPECT_TRUE(t->hasAmmunition());

    // A vehicle it only rides in leaves the men's rounds to decide.
    env.ownVehicle = nullptr;
    // The vehicle is still armed, but as it is not the team's own its rounds do not help, and no
    // man has any.
    EXPECT_FALSE(t->hasAmmunition());
    t->vehicle = nullptr;
}

// A type whose projectile weighs 3.25 g: 348 rounds weigh one 2.5 lb step.
float lightRoundMass(uint32_t type) { return type == 7 ? 0.00325f : 0.0f; }

// The squad's two teams hold 200 and 300 rounds of type 7, each with one man, and a separate team
// of two is the receiver. The tests compare what he was given with what the givers have left.
class HandAmmunitionTest : public UnitMembersTest {
protected:
    void SetUp() override {
        // The mass lookup is a global function pointer, so the old one is kept for TearDown to put
        // back.
        saved = ammoTypeFacts.projectileMass;
        ammoTypeFacts.projectileMass = lightRoundMass;
        squad = &squadOf({2, 2});
        other = teamWith(2, 7);
        facts(other->soldiers[0]).carriedLoadKg = 20.0f;
        // Both men have the same spare capacity, so the lighter load alone decides that this one
        // receives.
        facts(other->soldiers[1]).carriedLoadKg = 10.0f;  // the most room
        for (Soldier* s : other->soldiers) facts(s).spareCapacityKg = 5.0f;
        // The squad's men have room too, so that only the rules keep rounds from them.
        for (Team* t : squad->teams)
            for (Soldier* s : t->soldiers) facts(s).spareCapacityKg = 5.0f;
        world.tallies[squad->teams[0]->soldiers[0]][7] = 200;
        world.tallies[squad->teams[1]->soldiers[1]][7] = 300;
    }
    void TearDown() override {
        ammoTypeFacts.projectileMass = saved;
        // The base version has to run too, since it destroys the squads before the teams they
        // list.
        UnitMembersTest::TearDown();
    }
    int32_t received() { return world.tallies[other->soldiers[1]][7]; }
    float (*saved)(uint32_t) = nullptr;
    Squad* squad = nullptr;
    Team* other = nullptr;
};

TEST_F(HandAmmunitionTest, RoundsGoOverInStepsOfTwoAndAHalfPoundsFromEachTeamInTurn) {
    // A step is 1.134 kg / 0.00325 kg = 348.9, cut to 348 rounds. It takes the first team's 200
    // and 148 from the second, and the last 52 also come from the second: 300 - 148 - 52 = 100.
    int32_t count = 400;
    squad->handAmmunitionTo(other, 7, count);
    // The count is passed by reference and comes back as the number still wanted.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(received(), 400) << "348, then the 52 still wanted";
    EXPECT_EQ(world.tallies[squad->teams[0]->soldiers[0]][7], 0) << "the first team gave all it had";
    EXPECT_EQ(world.tallies[squad->teams[1]->soldiers[1]][7], 100);
    EXPECT_EQ(world.tallies[other->soldiers[0]][7], 0) << "only the man with the most room receives";
}

TEST_F(HandAmmunitionTest, AskingForMoreThanThereIsStopsWhenNothingIsLeft) {
    int32_t count = 1000;
    squad->handAmmunitionTo(other, 7, count);
    EXPECT_EQ(received(), 500);
    // Of the 1000 asked for, all 500 at hand went over and 500 remain wanted; the transfer has to
    // end once a step brings nothing.
    EXPECT_EQ(count, 500);
}

TEST_F(HandAmmunitionTest, NothingGoesWithoutRoomATypeOrToTheSameUnit) {
    struct Case {
        const char* what;
        bool toOwnSquad;
        float room;
        uint32_t type;
    };
    const Case cases[] = {
        {"a team to its own squad", true, 5.0f, 7},
        {"a receiver without room", false, 0.0f, 7},
        {"no such type", false, 5.0f, 0},
        {"a type beyond the table", false, 5.0f, 550},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The room is set anew for each case, because the case without room would otherwise block
        // the ones after it.
        for (Soldier* s : other->soldiers) facts(s).spareCapacityKg = c.room;
        int32_t count = 100;
        if (c.toOwnSquad) squad->teams[0]->handAmmunitionTo(squad, c.type, count);
        else squad->handAmmunitionTo(other, c.type, count);
        EXPECT_EQ(count, 100);
        // The giver's rounds are checked as well as the count, so rounds taken and then lost would
        // be noticed.
        EXPECT_EQ(world.tallies[squad->teams[0]->soldiers[0]][7], 200);
    }
    int32_t count = 100;
    // The squad's men have both room and rounds here, so only the giver and receiver being the
    // same unit prevents the transfer.
    squad->handAmmunitionTo(squad, 7, count);
    EXPECT_EQ(count, 100) << "a unit gives nothing to itself";
}

}  // namespace
