// Building a team: the slots of its type row, the drawn strength and who goes,
// crew-served parts, the support asset of an artillery crew, its timers, and
// what it drops when others leave play.
#include <gtest/gtest.h>

#include "core/math/random.h"
#include "team_test_support.h"

using namespace teamtest;

namespace {

// Each test gets a new fixture, so costs, modes and tables set in one test cannot leak into the
// next. The two references are bound to members of scope, so scope has to be declared before them.
class TeamObjectTest : public ::testing::Test {
protected:
    TeamTestScope scope;
    FakeTeamWorld& world = scope.world;
    TeamTestEnv& env = scope.env;
};

TEST_F(TeamObjectTest, StrengthZeroGivesAnInactiveEmptyTeam) {
    Team t(2, 1, specOfSide(0), 0.0f);
    EXPECT_FALSE(t.active);
    EXPECT_TRUE(t.soldiers.empty());
    EXPECT_EQ(t.supportAsset, nullptr);
    EXPECT_EQ(t.state, 1);
    EXPECT_EQ(t.teamType, 2);
    EXPECT_EQ(t.target.kind, uint32_t(kTargetNoneWanted));
    // The starting value is -1, distinct from the 0 that a team dropping its orders is left with.
    EXPECT_EQ(t.routeLength, -1.0f);
    EXPECT_EQ(t.crewAssignmentPending, 1);
}

TEST_F(TeamObjectTest, FullStrengthCreatesEverySlotAndDrawsNothingShared) {
    // The shared generator is put in a known state and its two words are compared after the build,
    // so even a single draw at full strength would show.
    seedMwcRandom(1234, 5678);
    const uint32_t low = mwcLow, high = mwcHigh;
    Team t(2, 1, specOfSide(0), 1.0f);
    EXPECT_EQ(mwcLow, low);
    EXPECT_EQ(mwcHigh, high);
    ASSERT_EQ(t.soldiers.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(env.soldierFacts(t.soldiers[k]).slot, k);
        EXPECT_EQ(env.soldierFacts(t.soldiers[k]).rank, 10 - k);
    }
    EXPECT_TRUE(t.active);
    EXPECT_EQ(t.nominalStrength(), 4u);
}

TEST_F(TeamObjectTest, HalfStrengthOfFourSlotsKeepsOneToThree) {
    // The product is cut down to a whole number: the lowest draw, 2 / 1.1 = 1.82, gives 1, and the
    // highest, 2.2 + 0.999 = 3.199, gives 3. Sixty seeds check those bounds, while only the size 2
    // is required to turn up.
    std::set<size_t> seen;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        seedMwcRandom(seed * 7919u, seed * 104729u);
        Team t(2, 1, specOfSide(0), 0.5f);
        EXPECT_GE(t.soldiers.size(), 1u) << seed;
        EXPECT_LE(t.soldiers.size(), 3u) << seed;
        seen.insert(t.soldiers.size());
        for (Soldier* s : world.unregistered) EXPECT_FALSE(t.hasSoldier(s));
        world.unregistered.clear();
    }
    // 4 x 0.5 x (1/1.1 .. 1.1) + (0 .. 0.999): both 1 and 3 can come, 2 most often.
    EXPECT_TRUE(seen.count(2));
}

// The argument is the number of soldiers to take out, not the strength to reach. A key of 99999
// marks one who must stay, so asking for 3 with the keys 99999, 2, 99999, 4 removes only the
// second and fourth.
TEST_F(TeamObjectTest, ReductionNeverTakesTheLastNorAStayingSoldier) {
    struct Case {
        const char* name;
        std::vector<float> keys;
        int32_t remove;
        size_t left;
    };
    const Case cases[] = {
        {"all must stay", {99999.0f, 99999.0f, 99999.0f, 99999.0f}, 3, 4},
        {"never the last", {1.0f, 2.0f, 3.0f, 4.0f}, 10, 1},
        {"nothing asked", {1.0f, 2.0f, 3.0f, 4.0f}, 0, 4},
        {"stayers skipped", {99999.0f, 2.0f, 99999.0f, 4.0f}, 3, 2},
    };
    for (const Case& c : cases) {
        Team t(2, 1, specOfSide(0), 1.0f);
        // The costs are keyed by soldier, so they can be filled in only once the team has created
        // its members.
        for (size_t i = 0; i < t.soldiers.size(); ++i) world.itemCosts[t.soldiers[i]] = c.keys[i];
        t.reduceToStrength(c.remove);
        EXPECT_EQ(t.soldiers.size(), c.left) << c.name;
    }
}

// The lowest item costs go first, so a (1) and then b (2) leave. For a's kit d is the cheaper
// keeper, 20 against 30; taking it raises him to 40, so b's kit goes to c at 30. Choosing the
// keeper once for both would give d everything.
TEST_F(TeamObjectTest, EachRemovedSoldierHandsHisKitToTheCheapestKeeperAtThatMoment) {
    Team t(2, 1, specOfSide(0), 1.0f);
    Soldier* a = t.soldiers[0];
    Soldier* b = t.soldiers[1];
    Soldier* c = t.soldiers[2];
    Soldier* d = t.soldiers[3];
    world.itemCosts = {{a, 1.0f}, {b, 2.0f}, {c, 50.0f}, {d, 60.0f}};
    world.weaponCosts = {{c, 30.0f}, {d, 20.0f}};
    // Once d has a's kit he is the dearer keeper; b's kit goes to c.
    world.costAfterTaking = {{d, 40.0f}};
    t.reduceToStrength(2);
    ASSERT_EQ(world.transfers.size(), 2u);
    EXPECT_EQ(world.transfers[0], std::make_pair(a, d));
    EXPECT_EQ(world.transfers[1], std::make_pair(b, c));
    EXPECT_EQ(t.soldiers, (std::vector<Soldier*>{c, d}));
}

TEST_F(TeamObjectTest, TimersGetTheirPeriodsWithTheRejoinPeriodByPlayMode) {
    struct Case {
        uint32_t mode;
        uint32_t rejoin;
    };
    TeamTestScope::setNow(100000);
    for (const Case c : {Case{0, 16000}, Case{4, 16000}, Case{1, 12000}, Case{2, 12000}}) {
        // The mode has to be set before the team is built, because the constructor gives the
        // timers their periods.
        env.mode = c.mode;
        Team t(3, 1, specOfSide(0), 1.0f);
        const uint32_t expected[Team::kTimerCount] = {7000, 2200, 5000, 2000, 3000, 5000, 1, c.rejoin, 6000};
        for (uint32_t i = 0; i < Team::kTimerCount; ++i) {
            EXPECT_EQ(t.timers[i].periodMs, expected[i]) << "mode " << c.mode << " timer " << i;
            // A timer may start before the present moment, so its first due time can come sooner
            // than a full period: started at 98000 with a period of 7000, it falls due at 105000,
            // 5 s from now.
            EXPECT_LE(t.timers[i].startMs, unittest::UnitTestScope::now);
            EXPECT_EQ(t.timers[i].dueMs - t.timers[i].startMs, t.timers[i].periodMs);
        }
    }
}

// The mortar is served like the gun but is not marked as artillery, so the asset and the shorter
// periods depend on that mark and not on having a weapon.
TEST_F(TeamObjectTest, AnArtilleryCrewGetsASupportAssetAndAQuickerCommandTimer) {
    WeaponToken gun;
    gun.artillery = true;
    WeaponToken mortar;
    struct Case {
        WeaponToken* weapon;
        bool asset;
        uint32_t timer3;
    };
    for (const Case c : {Case{&gun, true, 200}, Case{&mortar, false, 2000}, Case{nullptr, false, 2000}}) {
        world.weaponBySlot.clear();
        if (c.weapon) world.weaponBySlot[0] = weaponOf(*c.weapon);
        Team t(3, 1, specOfSide(0), 1.0f);
        EXPECT_EQ(t.supportAsset != nullptr, c.asset);
        EXPECT_EQ(t.servedWeapon, c.weapon ? static_cast<const void*>(c.weapon) : nullptr);
        EXPECT_EQ(t.timers[3].periodMs, c.timer3);
        EXPECT_EQ(t.slowTimer.periodMs, c.asset ? 4000u : 60000u);
    }
}

// A part carried by any member counts for the whole team: with 5 already on the other soldier, the
// holder receives just 3 and 7. The multisets would show a duplicate if the second call made the
// parts again.
TEST_F(TeamObjectTest, MissingCrewServedPartsAreMadeOnceForTheHolder) {
    WeaponToken mg;
    mg.partTypes = {3, 5, 7};
    Team t(2, 1, specOfSide(0), 1.0f);
    Soldier* holder = t.soldiers[0];
    Soldier* other = t.soldiers[2];
    world.crewWeapons[holder] = weaponOf(mg);
    world.carried[other] = {5};
    t.completeCrewServedParts(mg.partTypes, holder);
    t.completeCrewServedParts(mg.partTypes, holder);
    EXPECT_EQ(world.carried[holder], (std::multiset<uint32_t>{3, 7}));
    EXPECT_EQ(world.carried[other], (std::multiset<uint32_t>{5}));
}

// Slot 1 stays empty because its soldier is gone, slot 2 because of the condition 1.5. Slot 3 is
// marked gone as well, but comes because he was not carried over, which leaves slots 0 and 3.
TEST_F(TeamObjectTest, AGoneCampaignSoldierLeavesHisSlotEmpty) {
    struct CampaignWorld : FakeTeamWorld {
        using FakeTeamWorld::FakeTeamWorld;
        CampaignSoldierFate campaignSoldier(const CampaignUnitRecord*, uint32_t, uint32_t slot) const override {
            static const CampaignSoldierRecord* const kSome = reinterpret_cast<const CampaignSoldierRecord*>(&kSome);
            CampaignSoldierFate f;
            f.record = kSome;
            f.carriedOver = slot != 3;       // slot 3 not carried over: always comes
            f.gone = slot == 1 || slot == 3;
            f.condition = slot == 2 ? 1.5f : 0.0f;
            return f;
        }
    } campaign(env);
    installTeamWorld(&campaign);
    UnitSpec spec = specOfSide(0);
    spec.campaignRecord = reinterpret_cast<const CampaignUnitRecord*>(&spec);
    Team t(2, 1, spec, 0.5f);  // no strength draw with a campaign record
    ASSERT_EQ(t.soldiers.size(), 2u);
    EXPECT_EQ(env.soldierFacts(t.soldiers[0]).slot, 0u);
    EXPECT_EQ(env.soldierFacts(t.soldiers[1]).slot, 3u);
    // The fixture's world is installed again before the local one goes out of scope, so the
    // installed pointer does not outlive it.
    installTeamWorld(&world);
}

TEST_F(TeamObjectTest, ForgettingDropsTargetsAndContacts) {
    Team t(3, 1, specOfSide(0), 1.0f);
    Team other(3, 2, specOfSide(1), 1.0f);
    t.target.kind = kTargetUnit;
    t.target.target = reinterpret_cast<uintptr_t>(&other);
    Combatant* c = world.soldierCombatant(other.soldiers[0]);
    t.contacts.insert(c);
    t.sightings[c] = Sighting{Vec3(1, 2, 3), 5};
    t.forgetTeam(&other);
    EXPECT_EQ(t.target.kind, uint32_t(kTargetNoneWanted));
    // Counted after forgetTeam, so the drop by one belongs to forgetSoldier alone and shows that
    // the contact was still there until then. Sizes are compared because a team can have other
    // contacts, such as its own members.
    const size_t known = t.contacts.size();
    t.forgetSoldier(other.soldiers[0]);
    EXPECT_EQ(t.contacts.count(c), 0u);
    EXPECT_EQ(t.sightings.count(c), 0u);
    EXPECT_EQ(t.contacts.size(), known - 1);
}

TEST_F(TeamObjectTest, ActivationIsPostedWhileTheJournalRecords) {
    // Recording is switched on before the build so that the constructor's own post is caught; its
    // payload of 0 matches the inactive team.
    env.recording = true;
    Team t(3, 1, specOfSide(0), 0.0f);
    ASSERT_GE(env.postedCount(1), 1u);
    EXPECT_EQ(env.posted.back().payload, (std::vector<uint8_t>{0}));
    // Clearing the posts makes the counts below cover the joining alone: the first member
    // activates the empty team, which posts kind 1 once, and kind 10 is posted once too.
    env.posted.clear();
    Soldier* s = world.makeSoldier();
    world.joinTeam(s, &t, false);
    EXPECT_TRUE(t.active);
    EXPECT_EQ(env.postedCount(1), 1u);
    EXPECT_EQ(env.postedCount(10), 1u);
}

}  // namespace
