// The team's ammunition search: members, the formation's soldiers within
// reach, nearby vehicles and the dump, and the hand-outs of kit.
#include <gtest/gtest.h>

#include "team_test_support.h"

using namespace teamtest;

namespace {

// A rifle firing types 5 and 6.
class SupplyRifle : public TallyWeapon {
public:
    // Types 5 and 6 get indexes 0 and 1, and -1 marks a type that the rifle does not fire.
    int32_t ammunitionIndexOf(uint32_t type) const override { return type == 5 ? 0 : type == 6 ? 1 : -1; }
    int32_t roundsPerLoad() const override { return 30; }
    uint32_t loadedType() const override { return 5; }
    int32_t loadedRounds() const override { return loaded; }
    void loadAmmunition(uint32_t, int32_t) override {}
    int32_t unloadAmmunition() override { return 0; }
    // Zero by default, so the counts hold carried rounds alone until a test loads the rifle.
    int32_t loaded = 0;
};

// Answers the ammunition search from plain tables that a test fills: a tally per soldier, a stock
// per vehicle, and lists of neighbours and vehicles. What a source hands over is written to a list
// and neither taken from its stock nor added to the receiver's tally.
class SupplyWorld : public FakeTeamWorld {
public:
    using FakeTeamWorld::FakeTeamWorld;
    SupplyRifle rifle;
    bool crewServed = false;
    Vec3 weaponAt;
    std::map<const Soldier*, AmmoTally> tallies;
    std::map<const Vehicle*, AmmoTally> stocks;
    std::vector<Vehicle*> vehiclesNear;
    Vehicle* dump = nullptr;
    std::vector<Soldier*> formationMembers;
    struct Moved {
        Soldier* receiver;
        Vehicle* from;
        uint32_t type;
        int32_t rounds;
    };
    std::vector<Moved> moved;

    // Every weapon is the same rifle, so a test changes the rifle and not the weapon it passes in.
    const TallyWeapon* tallyWeapon(const Weapon* w) const override { return w ? &rifle : nullptr; }
    bool weaponIsCrewServed(const Weapon*) const override { return crewServed; }
    bool weaponPosition(const Weapon*, Vec3& out) const override {
        out = weaponAt;
        return true;
    }
    bool soldierHasAmmunitionType(Soldier* s, uint32_t type) const override {
        auto it = tallies.find(s);
        return it != tallies.end() && it->second.count(type) > 0;
    }
    int64_t soldierRoundsUsableBy(Soldier* s, const TallyWeapon& w) const override {
        auto it = tallies.find(s);
        return it == tallies.end() ? 0 : it->second.countUsable(w);
    }
    // Adds to the result without clearing it, so the rounds of several soldiers can be gathered in
    // one tally.
    void soldierCollectUsable(Soldier* s, const TallyWeapon& w, AmmoTally& out) const override {
        auto it = tallies.find(s);
        if (it == tallies.end()) return;
        for (const auto& [type, n] : it->second.byType())
            if (AmmoTally::usable(w, type)) out.add(type, n);
    }
    // The type goes in as the one asked for and comes back as the one chosen. In the same way n
    // enters as the wanted count and returns as the count takeForLoading settled on. A soldier
    // without a tally gets an empty one here.
    int32_t soldierGiveRounds(Soldier* s, uint32_t& type, const TallyWeapon* w, int32_t count) override {
        int32_t n = count;
        type = tallies[s].takeForLoading(type, w, n);
        return n;
    }
    AmmoTally vehicleCarriedStock(const Vehicle* v) const override {
        auto it = stocks.find(v);
        return it == stocks.end() ? AmmoTally() : it->second;
    }
    void takeAmmunitionFromSource(Soldier* r, Vehicle* v, uint32_t type, int32_t n) override {
        moved.push_back({r, v, type, n});
    }
    void collectSupplyVehicles(const Vec3&, uint32_t, std::vector<Vehicle*>& out) const override { out = vehiclesNear; }
    Vehicle* nearestAmmunitionDump(uint32_t, const Vec3&, float) const override { return dump; }
    // Returns the list whatever the formation, so leaving out soldiers beyond reach is up to the
    // team.
    void formationSoldiers(const Formation*, const Team*, bool, std::vector<Soldier*>& out) const override {
        out = formationMembers;
    }
};

class TeamSuppliesTest : public ::testing::Test {
protected:
    TeamTestScope scope;
    TeamTestEnv& env = scope.env;
    SupplyWorld world{scope.env};
    WeaponToken weaponToken;
    Weapon* weapon = weaponOf(weaponToken);
    Vehicle* vehicle(uintptr_t n) { return reinterpret_cast<Vehicle*>(n * 64); }
    SoldierFacts& facts(Soldier* s) { return env.soldiers[s]; }
    // Replaces the world that the scope's constructor installed, before the test body creates a
    // team.
    void SetUp() override { installTeamWorld(&world); }
    // Runs before the members are destroyed, so no pointer to this world stays installed once it
    // is gone.
    void TearDown() override { installTeamWorld(nullptr); }
    AmmoTally tallyOf(uint32_t type, int32_t n) {
        AmmoTally t;
        t.add(type, n);
        return t;
    }
};

TEST_F(TeamSuppliesTest, ReachAppliesToOthersAndToMembersOutOfAction) {
    Team t(1, 1, specOfSide(0), 1.0f);
    // The formation needs to be there but is not read by these fakes, so the team's own address
    // serves.
    t.formation = reinterpret_cast<Formation*>(&t);
    Soldier* far = t.soldiers[0];
    Soldier* fallen = t.soldiers[1];
    // Far beyond reach, yet his rounds count, because a member in action is not held to the
    // distance.
    facts(far).position = Vec3(40, 0, 0);
    facts(fallen).position = Vec3(20, 0, 0);
    facts(fallen).inAction = false;
    world.tallies[far] = tallyOf(5, 10);
    world.tallies[fallen] = tallyOf(6, 3);
    Soldier* neighbour = world.makeSoldier();
    facts(neighbour).position = Vec3(23, 0, 0);  // beyond 22.627417 m
    world.tallies[neighbour] = tallyOf(5, 100);
    Soldier* close = world.makeSoldier();
    facts(close).position = Vec3(0, 22.6f, 0);
    world.tallies[close] = tallyOf(6, 1000);
    world.formationMembers = {neighbour, close};
    // Ten from the distant member and 1000 from the close neighbour. The other neighbour's 100 are
    // out of reach, and the fallen member's 3 are not asked for.
    EXPECT_EQ(t.countRoundsFor(weapon), 1010);
    AmmoTally gathered;
    // The four flags admit, in order, the formation's soldiers, the loaded rounds, members out of
    // action and the stock of the dump.
    t.gatherAmmoFor(true, false, false, false, weapon, gathered);
    EXPECT_EQ(gathered.count(5), 10);
    EXPECT_EQ(gathered.count(6), 1000);
    // Members out of action count only when asked, and within reach.
    t.gatherAmmoFor(false, false, true, false, weapon, gathered);
    // The count falls from 1000 to 3, so each call starts the tally afresh and does not add to the
    // last result.
    EXPECT_EQ(gathered.count(6), 3);
    facts(fallen).position = Vec3(30, 0, 0);
    t.gatherAmmoFor(false, false, true, false, weapon, gathered);
    EXPECT_EQ(gathered.count(6), 0);
    // The loaded rounds are added at the end when asked.
    world.rifle.loaded = 7;
    t.gatherAmmoFor(false, true, false, false, weapon, gathered);
    // Ten carried rounds and the seven in the rifle.
    EXPECT_EQ(gathered.count(5), 17);
}

TEST_F(TeamSuppliesTest, TakingTenRoundsSixFromMembersFourFromAVehicle) {
    Team t(1, 1, specOfSide(0), 1.0f);
    Soldier* receiver = t.soldiers[0];
    world.tallies[t.soldiers[1]] = tallyOf(5, 4);
    world.tallies[t.soldiers[2]] = tallyOf(5, 2);
    world.stocks[vehicle(1)] = tallyOf(5, 50);
    world.vehiclesNear = {vehicle(1)};
    const Vec3 at(0, 0, 0);
    int32_t count = 10;
    // Called with a request for whichever type is usable, it returns type 5, the type it settled
    // on. The count goes in as the number wanted.
    EXPECT_EQ(t.takeAmmunitionFor(AmmoTally::kFirstUsableType, weapon, &at, true, receiver, count), 5u);
    // The members give 4 and 2. The missing 4 go from the vehicle straight to the receiver and are
    // not part of this count.
    EXPECT_EQ(count, 6);
    ASSERT_EQ(world.moved.size(), 1u);
    EXPECT_EQ(world.moved[0].receiver, receiver);
    EXPECT_EQ(world.moved[0].rounds, 4);
    EXPECT_EQ(world.moved[0].type, 5u);
}

TEST_F(TeamSuppliesTest, ATeamInAVehicleNeverDrawsOnTheDump) {
    Team t(1, 1, specOfSide(0), 1.0f);
    world.dump = vehicle(2);
    EXPECT_EQ(t.nearbyAmmunitionDump(), vehicle(2));
    world.stocks[vehicle(2)] = tallyOf(6, 40);
    AmmoTally gathered;
    t.gatherAmmoFor(false, false, false, true, weapon, gathered);
    EXPECT_EQ(gathered.count(6), 40);
    // With all members in a vehicle the dump is out of use, although the world still offers it.
    for (Soldier* s : t.soldiers) facts(s).vehicle = vehicle(3);
    EXPECT_EQ(t.nearbyAmmunitionDump(), nullptr);
    t.gatherAmmoFor(false, false, false, true, weapon, gathered);
    EXPECT_TRUE(gathered.empty());
}

TEST_F(TeamSuppliesTest, HoldsATypeAnywhereNear) {
    Team t(1, 1, specOfSide(0), 1.0f);
    EXPECT_FALSE(t.holdsAmmunitionType(6, true));
    world.tallies[t.soldiers[2]] = tallyOf(6, 1);
    EXPECT_TRUE(t.holdsAmmunitionType(6, true));
}

TEST_F(TeamSuppliesTest, HandOutsGoToTheLightestMember) {
    struct ItemWorld : SupplyWorld {
        using SupplyWorld::SupplyWorld;
        std::map<const Soldier*, std::vector<Item*>> given;
        std::map<const Soldier*, std::pair<uint32_t, int32_t>> rounds;
        void soldierAddGrenadeOrItem(Soldier* s, Item* i) override { given[s].push_back(i); }
        // Keeps the last hand-out per soldier; a second one would replace the first and not add to
        // it.
        void soldierAddAmmunition(Soldier* s, uint32_t type, int32_t n) override { rounds[s] = {type, n}; }
    } items(env);
    installTeamWorld(&items);
    Team t(1, 1, specOfSide(0), 1.0f);
    facts(t.soldiers[0]).carriedLoadKg = 30.0f;
    facts(t.soldiers[1]).carriedLoadKg = 12.0f;
    facts(t.soldiers[2]).carriedLoadKg = 20.0f;
    EXPECT_EQ(t.soldierWithMostSpareCapacity(), t.soldiers[1]);
    t.giveAmmunition(5, 60);
    // The second member carries 12 kg against 30 and 20, so the rounds go to him.
    EXPECT_EQ(items.rounds[t.soldiers[1]], std::make_pair(5u, 60));
    for (Soldier* s : t.soldiers) facts(s).inAction = false;
    std::vector<Item*> kit{reinterpret_cast<Item*>(16), reinterpret_cast<Item*>(32)};
    // With nobody in action the kit still needs a taker: the first soldier gets all of it although
    // he carries the most, and the caller's list is emptied.
    t.stowItems(kit);
    EXPECT_TRUE(kit.empty());
    EXPECT_EQ(items.given[t.soldiers[0]].size(), 2u);
    Team empty(1, 2, specOfSide(0), 0.0f);
    EXPECT_EQ(empty.soldierWithMostSpareCapacity(), nullptr);
    // The teams are still alive here, so they are destroyed with the fixture's world installed.
    installTeamWorld(&world);
}

}  // namespace
