// A unit getting to a vehicle and into it, getting out, stowing its launchers
// and spare rounds when it boards, drawing supplies from a vehicle or dump a
// step at a time, and an antitank man freeing a hand for a weapon.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "squad_test_support.h"

using namespace squadtest;

namespace {

// The team world with what the men carry and who owns the vehicle.
class VehicleTestWorld : public SquadTestWorld {
public:
    using SquadTestWorld::SquadTestWorld;
    // Rounds by man and ammunition type; a man without an entry carries nothing.
    std::map<const Soldier*, std::map<uint32_t, int32_t>> carriedRounds;
    // Null until a test sets it, so by default the vehicle belongs to no unit and has no route to
    // meet it on.
    Unit* owner = nullptr;
    Vehicle* dump = nullptr;
    // The outputs are reset before the lookup, so a man without an entry reports empty figures and
    // not those left from the man before. Items and grenades stay zero here.
    void soldierAmmunition(Soldier* s, AmmoTally& out, uint32_t& items, uint32_t& grenades) const override {
        out.clear();
        items = grenades = 0;
        auto it = carriedRounds.find(s);
        if (it == carriedRounds.end()) return;
        for (const auto& [type, n] : it->second) out.add(type, n);
    }
    Unit* vehicleOwnerUnit(const Vehicle*) const override { return owner; }
    // Answers only for a radius strictly between 22 and 23, which pins down the reach the unit
    // asks for; with another radius the test would get null. The position is ignored.
    Vehicle* nearestAmmunitionDump(uint32_t, const Vec3&, float radius) const override {
        return radius > 22.0f && radius < 23.0f ? dump : nullptr;
    }
};

// Puts its own world in place of the one from SquadFixture. Both work on the same env, so facts
// set there hold for either. The member is built before the constructor body installs it, and the
// destructor body installs the old world again before the member is destroyed, so the installed
// pointer stays valid.
class UnitVehiclesTest : public SquadFixture {
protected:
    UnitVehiclesTest() { installTeamWorld(&vehicles); }
    ~UnitVehiclesTest() override { installTeamWorld(&world); }
    // A team of n men in action standing round (100, 100).
    Team& teamOf(uint32_t n) {
        Team* t = teamWith(n, 1);
        for (Soldier* s : t->soldiers) {
            facts(s).position = Vec3(100.0f, 100.0f, 0.0f);
            // The cell is derived from the same coordinates, so position and cell cannot disagree.
            facts(s).cell = env.cellAt(100.0f, 100.0f);
        }
        return *t;
    }
    // The address of a token stands for a weapon, and tests compare only these addresses. The
    // index must be 0 to 7.
    Weapon* weapon(int i) { return reinterpret_cast<Weapon*>(&weaponTokens[i]); }
    VehicleTestWorld vehicles{env};
    unittest::SoldierToken vehicleToken, weaponTokens[8];
    Vehicle* truck = reinterpret_cast<Vehicle*>(&vehicleToken);
};

TEST_F(UnitVehiclesTest, ATeamBoardsAStoppedVehicleCloseByAndWalksToOneFurtherOff) {
    Team& t = teamOf(4);
    env.freePassengerSeats = 4;
    env.stoppedForBoarding = true;
    env.vehicleAt = Vec3(110.0f, 100.0f, 0.0f);
    uint32_t cell = 0;
    EXPECT_EQ(t.approachVehicle(truck, cell), Unit::kBoardNow) << "10 m away";
    // Stays false for the rest of this test, so the later answers are for a vehicle that has not
    // stopped.
    env.stoppedForBoarding = false;
    EXPECT_EQ(t.approachVehicle(truck, cell), Unit::kBoardLater) << "still moving: wait";

    env.vehicleAt = Vec3(120.0f, 100.0f, 0.0f);
    EXPECT_EQ(t.approachVehicle(truck, cell), Unit::kMoveFirst) << "20 m away";
    EXPECT_EQ(cell, env.cellAt(120.0f, 100.0f)) << "the vehicle's own cell";

    // A vehicle about to drive off is met where its owner's route ends.
    Team& driver = *teamWith(2, 2);
    // The vehicle itself stays at 20 m; only the end of its owner's route changes. At 300 the team
    // is sent to cell 4321, at 105, 5 m from the men, it waits where it is.
    driver.pushWaypoint(Waypoint::toCell(1, 4321));
    env.cellPositions[4321] = Vec3(300.0f, 100.0f, 0.0f);
    vehicles.owner = &driver;
    EXPECT_EQ(t.approachVehicle(truck, cell), Unit::kMoveFirst);
    EXPECT_EQ(cell, 4321u);
    env.cellPositions[4321] = Vec3(105.0f, 100.0f, 0.0f);
    EXPECT_EQ(t.approachVehicle(truck, cell), Unit::kBoardLater) << "it comes to us";
}

TEST_F(UnitVehiclesTest, NoBoardingAKnockedOutVehicleOrOneWithoutSeatsForAll) {
    Team& t = teamOf(4);
    env.stoppedForBoarding = true;
    env.vehicleAt = Vec3(105.0f, 100.0f, 0.0f);
    uint32_t cell = 0;
    struct Case {
        const char* what;
        uint32_t free, othersBoarding;
        bool waiver, ownVehicle, knockedOut;
        uint32_t expected;
    };
    // Seats promised to others come off the free ones: 5 - 2 = 3, too few for four men. The waiver
    // and the unit's own vehicle pass with no seat free, but a knocked out vehicle is refused even
    // when it is the unit's own and has eight seats.
    const Case cases[] = {
        {"four seats for four", 4, 0, false, false, false, Unit::kBoardNow},
        {"three seats for four", 3, 0, false, false, false, Unit::kCannotBoard},
        {"others take two of five seats", 5, 2, false, false, false, Unit::kCannotBoard},
        {"the threat mode waives the count", 0, 0, true, false, false, Unit::kBoardNow},
        {"the unit's own vehicle", 0, 0, false, true, false, Unit::kBoardNow},
        {"knocked out", 8, 0, false, true, true, Unit::kCannotBoard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.freePassengerSeats = c.free;
        env.boardingOthers = c.othersBoarding;
        env.seatWaiver = c.waiver;
        env.ownVehicle = c.ownVehicle ? truck : nullptr;
        env.vehicleKnockedOut = c.knockedOut;
        EXPECT_EQ(t.approachVehicle(truck, cell), c.expected);
    }
    EXPECT_EQ(t.approachVehicle(nullptr, cell), Unit::kCannotBoard);
}

TEST_F(UnitVehiclesTest, LeavingAVehicle) {
    Team& t = teamOf(3);
    // On foot: the men lay down what no man can carry.
    env.slots[t.soldiers[0]] = {nullptr, weapon(1), weapon(0)};
    // Only weapon(0) is listed as too heavy, so weapon(1) must stay with the same man.
    env.heavyPieces = {weapon(0)};
    t.leaveVehicle(true);
    ASSERT_EQ(env.laidDown.size(), 1u);
    EXPECT_EQ(env.laidDown[0].second, weapon(0));

    // Its own vehicle orders everybody out, or only the passengers when the
    // type keeps its crew and not all were asked.
    t.vehicle = truck;
    env.ownVehicle = truck;
    t.leaveVehicle(true);
    env.keepsCrew = true;
    vehicles.owner = &t;
    t.leaveVehicle(false);
    // The flag is true for everybody and false for passengers only. The second order needs all
    // three conditions: a type that keeps its crew, this team as owner, and a call with false.
    EXPECT_EQ(env.dismountOrders, (std::vector<bool>{true, false}));
    env.deepTerrain = true;
    t.leaveVehicle(true);
    EXPECT_EQ(env.dismountOrders.size(), 2u) << "nobody steps out into deep water";
}

TEST_F(UnitVehiclesTest, BoardingStowsLaunchersAndTheRoundsNobodyCanFire) {
    Team& t = teamOf(2);
    Soldier* a = t.soldiers[0];
    Soldier* b = t.soldiers[1];
    // a: a launcher in his third slot and a rifle; b: a launcher mounted on the vehicle.
    env.slots[a] = {weapon(0), nullptr, weapon(1)};
    env.slots[b] = {nullptr, nullptr, weapon(2)};
    // weapon(0) and weapon(2) are both of kind 1, but weapon(2) is also listed as mounted, so
    // weapon(0) alone is stowed.
    env.fireKinds = {{weapon(0), 1}, {weapon(1), 0}, {weapon(2), 1}};
    env.mounted = {weapon(2)};
    vehicles.carriedRounds[a] = {{12, 60}, {40, 3}};
    vehicles.carriedRounds[b] = {{12, 30}, {40, 1}};
    // Only a is given a use for type 12, yet b's 30 rounds of it stay too: what counts is whether
    // somebody in the team can fire a type. Type 40 has no user, so 3 + 1 = 4 rounds go into the
    // vehicle and are taken off both men.
    env.usesTypes[a] = {12};
    t.stowEquipmentIn(truck);
    ASSERT_EQ(env.stowedWeapons.size(), 1u);
    EXPECT_EQ(env.stowedWeapons[0].second, weapon(0));
    ASSERT_EQ(env.released.size(), 1u);
    EXPECT_EQ(env.released[0].first, a);
    EXPECT_EQ(env.stowedRounds, (std::map<uint32_t, int32_t>{{40, 4}})) << "rifle rounds stay with the men";
    EXPECT_EQ(env.discarded, (std::vector<std::pair<Soldier*, uint32_t>>{{a, 40}, {b, 40}}));
}

TEST_F(UnitVehiclesTest, OneStepOfSuppliesHandsOverAShareOfAStock) {
    Team& t = teamOf(4);
    for (Soldier* s : t.soldiers) env.usesTypes[s] = {12, 13};
    struct Case {
        const char* what;
        std::vector<SupplyEntry> listed;
        std::vector<uint32_t> vehicleFires;
        int32_t rounds;  // handed over in the step; -1 nothing
    };
    // Worked through: 1000 / 20 = 50, cut to 4 men x 10 = 40. With the vehicle firing the type,
    // half of 600 is 300, and 300 / 20 = 15. A twentieth of 3 is below one and is raised to 1.
    // Half of a single round leaves nothing to give, so that minimum does not apply.
    const Case cases[] = {
        {"1000 rounds: a twentieth, at most ten a man", {{0, 12, 1000, 0}}, {}, 40},
        {"the vehicle's own guns keep half", {{0, 12, 600, 0}}, {12}, 15},
        {"a few rounds give at least one", {{0, 12, 3, 0}}, {}, 1},
        {"a type nobody fires is left", {{0, 99, 1000, 0}}, {}, -1},
        {"one round the vehicle needs is kept", {{0, 12, 1, 0}}, {12}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.supplies = c.listed;
        env.vehicleFires = c.vehicleFires;
        env.handedOver.clear();
        const bool took = t.takeAmmunitionFrom(truck, true);
        EXPECT_EQ(took, c.rounds >= 0);
        if (c.rounds >= 0) {
            ASSERT_EQ(env.handedOver.size(), 1u);
            EXPECT_EQ(env.handedOver[0].rounds, c.rounds);
        } else {
            EXPECT_TRUE(env.handedOver.empty());
        }
    }
    // Items go first; without one step every entry goes, in full.
    env.supplies = {{0, 12, 1000, 0}, {7, 0, 1, 77}, {0, 13, 50, 0}};
    env.vehicleFires.clear();
    env.handedOver.clear();
    EXPECT_TRUE(t.takeAmmunitionFrom(truck, true));
    ASSERT_EQ(env.handedOver.size(), 1u);
    EXPECT_EQ(env.handedOver[0].detail, 77u);
    env.handedOver.clear();
    // Without the single step the result is false even though three entries were handed over, so
    // callers cannot read it as "nothing taken". The 1000 rounds escape both the twentieth and the
    // limit per man.
    EXPECT_FALSE(t.takeAmmunitionFrom(truck, false));
    ASSERT_EQ(env.handedOver.size(), 3u);
    EXPECT_EQ(env.handedOver[1].rounds, 1000);
    EXPECT_EQ(env.handedOver[2].rounds, 50);
    env.supplies.clear();
    EXPECT_FALSE(t.takeAmmunitionFrom(truck, true)) << "nothing listed";
}

TEST_F(UnitVehiclesTest, TheDumpIsLookedForOnFootWithinItsReach) {
    Team& t = teamOf(2);
    vehicles.dump = truck;
    EXPECT_EQ(t.nearbyAmmunitionDump(), truck);
    // With both men aboard the answer must be null although the world still offers the dump.
    for (Soldier* s : t.soldiers) facts(s).vehicle = truck;
    EXPECT_EQ(t.nearbyAmmunitionDump(), nullptr) << "aboard a vehicle";
}

TEST_F(UnitVehiclesTest, AnAntitankManDropsHisSecondaryWeaponOnlyWhenNoneHasAHandFree) {
    Team& t = teamOf(3);
    Soldier* rifleman = t.soldiers[0];
    Soldier* first = t.soldiers[1];
    Soldier* second = t.soldiers[2];
    EXPECT_EQ(t.makeRoomForWeapon(), nullptr) << "no antitank man";
    env.antitankMen = {first, second};
    // The rifleman's hands are full as well, but he is not among the antitank men and his weapons
    // must not be touched.
    env.slots[rifleman] = {nullptr, weapon(0), weapon(1)};
    env.slots[first] = {nullptr, weapon(2), weapon(3)};
    env.slots[second] = {nullptr, nullptr, weapon(5)};
    EXPECT_EQ(t.makeRoomForWeapon(), nullptr) << "the second has a hand free";
    EXPECT_TRUE(env.droppedSecondary.empty());
    // Now both antitank men have the middle slot filled. Only the second drops a weapon, and the
    // return value is the weapon dropped, not the man.
    env.slots[second] = {nullptr, weapon(4), weapon(5)};
    EXPECT_EQ(t.makeRoomForWeapon(), weapon(4)) << "the last of them drops his";
    EXPECT_EQ(env.droppedSecondary, std::vector<Soldier*>{second});
}

}  // namespace
