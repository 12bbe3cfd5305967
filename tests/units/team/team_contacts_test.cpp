// What a team knows of the battlefield, what it shares, and who it alerts.
#include <gtest/gtest.h>

#include "team_test_support.h"
#include "units/orders/order_kinds.h"
#include "units/tables/unit_condition.h"

using namespace teamtest;

namespace {

// Checks how a team keeps two records of other combatants: a set of current contacts and a map of
// sightings with place and time. Each test plants entries directly in a team, calls one operation
// and reads back the records, the posted journal entries or the calls that reached the world.
// GoogleTest builds a new fixture per test, so changes to mode, phase or visibility do not reach
// the next one.
class TeamContactsTest : public ::testing::Test {
protected:
    // Must stay the first member: world and env are references into it, and members are
    // initialised in declaration order.
    TeamTestScope scope;
    FakeTeamWorld& world = scope.world;
    TeamTestEnv& env = scope.env;
    // Returns a reference, so a test writes the fact straight into the environment that the team
    // reads.
    SoldierFacts& facts(Soldier* s) { return env.soldiers[s]; }
};

// All cases run on one team and depend on their order: the stored time stays 700 through the first
// three and becomes 800 in the last.
TEST_F(TeamContactsTest, ImportSkipsKnownContactsAndOlderNews) {
    env.phase = 2;
    env.recording = true;
    Team t(3, 1, specOfSide(0), 1.0f);
    // A team at strength 1.0 starts with its soldiers, and joining can enter them in both records.
    // Clearing leaves the two planted entries as the whole knowledge.
    t.contacts.clear();
    t.sightings.clear();
    FakeCombatant* known = world.makeCombatant(CombatantKind::Vehicle, 1, Vec3(1, 0, 0));
    FakeCombatant* seen = world.makeCombatant(CombatantKind::Soldier, 1, Vec3(2, 0, 0));
    t.contacts.insert(known);
    t.sightings[seen] = Sighting{Vec3(5, 5, 0), 700};
    struct Case {
        const char* name;
        Combatant* who;
        uint32_t time;
        bool posts;
        // Compared for the sighted soldier alone. The vehicle's case is covered by the check after
        // the loop that no sighting of it appeared.
        uint32_t timeAfter;
    };
    const Case cases[] = {
        {"already a contact", known, 900, false, 0},
        {"older news", seen, 600, false, 700},
        {"same time", seen, 700, false, 700},
        {"newer news: time only", seen, 800, true, 800},
    };
    for (const Case& c : cases) {
        env.posted.clear();
        // The reported place (9, 9, 9) differs from the stored (5, 5, 0), so the x of 5 below
        // proves that newer news moves the time and leaves the place alone.
        t.shareContacts(nullptr, {{c.who, Sighting{Vec3(9, 9, 9), c.time}}});
        // Type 12 is the sightings record, so a rejected report must also leave the journal
        // untouched.
        EXPECT_EQ(env.postedCount(12), c.posts ? 1u : 0u) << c.name;
        if (c.who == seen) {
            EXPECT_EQ(t.sightings[seen].time, c.timeAfter) << c.name;
            EXPECT_EQ(t.sightings[seen].position.x, 5.0f) << c.name;
        }
    }
    EXPECT_EQ(t.sightings.count(known), 0u);
    // Outside the execution phase own-side entries are not taken.
    env.phase = 1;
    FakeCombatant* friendly = world.makeCombatant(CombatantKind::Soldier, 0, Vec3());
    t.shareContacts(nullptr, {{friendly, Sighting{Vec3(), 5}}});
    EXPECT_EQ(t.sightings.count(friendly), 0u);
}

// A contact is exported with its present place but with the time of its sighting. The clock stands
// at 5000 and the sighting at 1200, so a result of 1200 cannot come from the clock.
TEST_F(TeamContactsTest, ExportMergesContactsWithTheirOlderSightings) {
    Team t(3, 1, specOfSide(0), 0.0f);
    TeamTestScope::setNow(5000);
    FakeCombatant* tank = world.makeCombatant(CombatantKind::Vehicle, 1, Vec3(30, 40, 0));
    t.contacts.insert(tank);
    t.sightings[tank] = Sighting{Vec3(1, 2, 0), 1200};
    CombatantMap<Sighting> out;
    t.collectThreats(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[tank].position, Vec3(30, 40, 0));
    EXPECT_EQ(out[tank].time, 1200u);
    // An entry already there keeps its position and takes the later time.
    CombatantMap<Sighting> merged{{tank, Sighting{Vec3(7, 7, 0), 3000}}};
    t.contacts.clear();
    // With the contact gone the team offers the sighting (1, 2, 0) at 1200. The entry given has
    // 3000, the later of the two, so it comes back unchanged.
    t.collectThreats(merged);
    EXPECT_EQ(merged[tank], (Sighting{Vec3(7, 7, 0), 3000}));
}

// Contacts are seen whatever the mode, friends depend on who controls the team and on visibility,
// and a team with nobody in action sees neither.
TEST_F(TeamContactsTest, CanSeeByContactsOrOwnSideVisibility) {
    struct Case {
        const char* name;
        uint32_t teamSide, mode;
        bool allVisible, membersInAction;
        bool seesFriend, seesContact;
    };
    const Case cases[] = {
        {"player's team, one computer", 0, 1, false, true, false, true},
        {"player's team, all visible", 0, 1, true, true, true, true},
        {"computer's team sees its own side", 1, 0, false, true, true, true},
        {"network game", 1, 4, false, true, false, true},
        {"nobody in action", 0, 0, true, false, false, false},
    };
    for (const Case& c : cases) {
        env.mode = c.mode;
        world.everyoneVisible = c.allVisible;
        Team t(3, 1, specOfSide(c.teamSide), 1.0f);
        // This team type has a single soldier, so taking the first one out of action leaves nobody
        // to look.
        facts(t.soldiers[0]).inAction = c.membersInAction;
        FakeCombatant* mate = world.makeCombatant(CombatantKind::Soldier, c.teamSide, Vec3());
        FakeCombatant* enemy = world.makeCombatant(CombatantKind::Soldier, 1 - c.teamSide, Vec3());
        t.contacts.insert(enemy);
        // Planted after the team is built, so that a refused query has a last sighting to hand
        // back.
        t.sightings[mate] = Sighting{Vec3(3, 3, 0), 444};
        Sighting last;
        EXPECT_EQ(t.canSee(mate, &last), c.seesFriend) << c.name;
        // A query that fails still fills the output with the stored sighting, here time 444. The
        // output is not checked when the friend is seen.
        if (!c.seesFriend) {
            EXPECT_EQ(last.time, 444u) << c.name;
        }
        EXPECT_EQ(t.canSee(enemy, nullptr), c.seesContact) << c.name;
    }
}

TEST_F(TeamContactsTest, ContactsNearCountsEnemiesAndNoticesExposedFriends) {
    Team t(3, 1, specOfSide(0), 0.0f);
    Soldier* s = world.makeSoldier(0);
    world.joinTeam(s, &t, false);
    // Joining can make the member a contact of his own team, which would disturb the counts below.
    t.contacts.clear();
    // Starts as true so that the first call shows the flag is reset even when there is nothing to
    // find.
    bool exposed = true;
    Soldier* nearest = nullptr;
    EXPECT_EQ(t.contactsNear(Vec3(), &exposed, &nearest, false, 50.0f), 0);
    EXPECT_FALSE(exposed);
    FakeCombatant* far = world.makeCombatant(CombatantKind::Soldier, 1, Vec3(40, 0, 0));
    FakeCombatant* near = world.makeCombatant(CombatantKind::Soldier, 1, Vec3(10, 0, 0));
    FakeCombatant* tank = world.makeCombatant(CombatantKind::Vehicle, 1, Vec3(5, 0, 0));
    FakeCombatant* outside = world.makeCombatant(CombatantKind::Soldier, 1, Vec3(60, 0, 0));
    FakeCombatant* mateGun = world.makeCombatant(CombatantKind::DeployedWeapon, 0, Vec3(1, 0, 0));
    Soldier* marker = world.makeSoldier();
    // The far enemy gets another soldier than the near one, so returning the wrong one of the two
    // would show.
    far->soldier = marker;
    near->soldier = s;
    t.contacts = {far, near, tank, outside, mateGun};
    // Within 50 m lie the enemies at 40, 10 and 5, which makes 3. The one at 60 is too far and the
    // gun at 1 belongs to the team's own side. The nearest soldier is the one at 10, although the
    // tank at 5 is closer.
    EXPECT_EQ(t.contactsNear(Vec3(), &exposed, &nearest, false, 50.0f), 3);
    EXPECT_EQ(nearest, s);
    EXPECT_FALSE(exposed);  // a crew-served weapon does not count as an exposed friend
    // Own side visible: friends in the radius are looked for too, broken units skipped.
    Squad broken;
    broken.ownConditionLevel = 5;
    FakeCombatant* mate = world.makeCombatant(CombatantKind::Soldier, 0, Vec3(2, 0, 0));
    mate->owner = &broken;
    // The friend is offered through the world's nearby list and not through the contacts, so he is
    // found only by the search made when everyone is visible.
    world.nearby = {mate};
    world.everyoneVisible = true;
    t.contactsNear(Vec3(), &exposed, nullptr, true, 50.0f);
    // The expectation is read from the condition table, so it follows the table if the row for
    // level 5 changes. The next call passes false for the skip flag, and the same friend then
    // counts whatever his unit's condition.
    EXPECT_EQ(exposed, !unitConditionRow(5).flees);
    t.contactsNear(Vec3(), &exposed, nullptr, false, 50.0f);
    EXPECT_TRUE(exposed);
    world.everyoneVisible = false;
    t.contactsNear(Vec3(), &exposed, nullptr, false, 50.0f);
    // The friend is still in the nearby list, but without general visibility that list has no
    // effect on the flag.
    EXPECT_FALSE(exposed);
}

TEST_F(TeamContactsTest, ARegainedContactAlertsThoseFacingIt) {
    // Replaces the alert call with a recorder, so the test sees who would be alerted.
    struct AlertWorld : FakeTeamWorld {
        using FakeTeamWorld::FakeTeamWorld;
        std::vector<Soldier*> alerted;
        void alertSoldier(Soldier* s) override { alerted.push_back(s); }
    } alerting(env);
    // The team calls whichever world is installed. The fixture's world must be put back before
    // this local one is destroyed, which the last line of the test does.
    installTeamWorld(&alerting);
    Team t(3, 1, specOfSide(0), 0.0f);
    Soldier* s = alerting.makeSoldier();
    alerting.joinTeam(s, &t, false);
    facts(s).canReact = true;
    facts(s).alertFactor = 1.0f;
    // Heading 0 points along the x axis, straight at the enemy at (100, 0, 0), so direction takes
    // nothing off the chance.
    facts(s).heading = 0.0f;
    FakeCombatant* enemy = alerting.makeCombatant(CombatantKind::Soldier, 1, Vec3(100, 0, 0));
    TeamTestScope::setNow(100000);
    struct Case {
        const char* name;
        // In milliseconds against a clock of 100000: a value of 10000 is 90 seconds old.
        uint32_t seenAt;
        Vec3 seenWhere;
        bool alerts;
    };
    // Seen just now, right where it is: probability 1 for a soldier facing it.
    const Case cases[] = {
        {"fresh and close", 100000, Vec3(100, 0, 0), true},
        {"90 s old", 10000, Vec3(100, 0, 0), false},
        {"moved 50 m", 100000, Vec3(50, 0, 0), false},
    };
    for (const Case& c : cases) {
        alerting.alerted.clear();
        // The enemy stands at x 100 throughout. Only the old sighting varies: the last case has it
        // at x 50, so he has moved 50 m since.
        t.contactRegained(enemy, Sighting{c.seenWhere, c.seenAt});
        EXPECT_EQ(!alerting.alerted.empty(), c.alerts) << c.name;
    }
    // Facing away: probability 0.
    facts(s).heading = 3.14159265f;
    alerting.alerted.clear();
    // The alert is a matter of chance, so a single quiet call would prove little. Twenty quiet
    // calls make a wrong non-zero probability likely to show.
    for (int i = 0; i < 20; ++i) t.contactRegained(enemy, Sighting{Vec3(100, 0, 0), 100000});
    EXPECT_TRUE(alerting.alerted.empty());
    installTeamWorld(&world);
}

// The halt is triggered by a change of contacts and needs both an advance and an enemy. If the
// command is an arc, that enemy must also lie inside it.
TEST_F(TeamContactsTest, AnAdvanceHaltsOnTheFirstEnemyContactInItsArc) {
    struct HaltWorld : FakeTeamWorld {
        using FakeTeamWorld::FakeTeamWorld;
        std::vector<Unit*> halted;
        void haltOnContact(Unit& u) override { halted.push_back(&u); }
    } halting(env);
    installTeamWorld(&halting);
    // Looked up by speed class, so the test does not depend on the number an order kind has. The
    // assertion after it confirms that the lookup found such a kind.
    const uint32_t assault = orderKindWithSpeedClass(3, false);
    ASSERT_EQ(orderKindRow(assault).speedClass, 3u);
    FakeCombatant* ahead = halting.makeCombatant(CombatantKind::Soldier, 1, Vec3(50, 0, 0));
    FakeCombatant* behind = halting.makeCombatant(CombatantKind::Soldier, 1, Vec3(-50, 0, 0));
    FakeCombatant* mate = halting.makeCombatant(CombatantKind::Soldier, 0, Vec3(50, 0, 0));
    TargetArc arc;
    arc.halfWidth = 0.5f;
    arc.rangeClockwise = arc.rangeCounterClockwise = 100.0f;
    struct Case {
        const char* name;
        bool advancing, withArc;
        CombatantSet known;
        bool halts;
    };
    // The enemy behind halts the team without an arc and is ignored with one, which shows that the
    // arc makes the difference. In the last case one enemy inside is enough, although another is
    // outside.
    const Case cases[] = {
        {"not advancing", false, false, {ahead}, false},
        {"an enemy", true, false, {behind}, true},
        {"only a friend", true, false, {mate}, false},
        {"enemy outside the arc", true, true, {behind, mate}, false},
        {"enemy inside the arc", true, true, {behind, ahead}, true},
    };
    for (const Case& c : cases) {
        Team t(3, 1, specOfSide(0), 0.0f);
        // A waypoint of the assault kind is what makes the team count as advancing. Without it
        // even an enemy straight ahead does not halt it.
        if (c.advancing) t.pushWaypoint(Waypoint::toCell(assault, 7, -1.0f));
        if (c.withArc) {
            t.command.kind = kCommandArc;
            t.command.arc = arc;
        }
        t.contacts = c.known;
        // Cleared after the set-up, so that what is counted comes from contactsChanged alone.
        halting.halted.clear();
        t.contactsChanged();
        EXPECT_EQ(halting.halted.size(), c.halts ? 1u : 0u) << c.name;
    }
    installTeamWorld(&world);
}

TEST_F(TeamContactsTest, JournalRecordsOfContactsAndSightings) {
    env.recording = true;
    Team t(3, 1, specOfSide(0), 0.0f);
    FakeCombatant* tank = world.makeCombatant(CombatantKind::Vehicle, 1, Vec3(10, 10, 0));
    FakeCombatant* gun = world.makeCombatant(CombatantKind::DeployedWeapon, 1, Vec3(20, 10, 0));
    t.contacts = {tank, gun};
    t.sightings[tank] = Sighting{Vec3(10, 10, 0), 4000};
    // Drops whatever building the team may have posted, so that the two records below stand at
    // index 0 and 1.
    env.posted.clear();
    t.postContactsRecord();
    t.postSightingsRecord();
    ASSERT_EQ(env.posted.size(), 2u);
    EXPECT_EQ(env.posted[0].type, 11);
    // Three lists: one vehicle, no soldier, one crew-served weapon.
    MemoryStream c(32);
    c.write(env.posted[0].payload.data(), uint32_t(env.posted[0].payload.size()));
    // Reading starts at the current position, so the stream goes back to its start after the
    // write.
    c.rewind();
    PendingContactLinks links;
    ASSERT_TRUE(links.readContacts(c, kUnitRecordVersion));
    EXPECT_EQ(links.ids[0], (std::vector<uint16_t>{uint16_t(world.idOfCombatant(tank))}));
    EXPECT_TRUE(links.ids[1].empty());
    EXPECT_EQ(links.ids[2], (std::vector<uint16_t>{uint16_t(world.idOfCombatant(gun))}));
    // The sightings go packed: 2 + (2 + 8) + 2 + 2 bytes.
    EXPECT_EQ(env.posted[1].type, 12);
    // The tank is the one sighting, so a single 10-byte entry is carried: 2 + 10 + 2 + 2 = 16.
    EXPECT_EQ(env.posted[1].payload.size(), 16u);
    env.recording = false;
    // With recording off the same call must add nothing, so the size stays at 2.
    t.postContactsRecord();
    EXPECT_EQ(env.posted.size(), 2u);
}

}  // namespace
