// The team's side of riding: which vehicle its members sit in, completing the
// boarding, dismounting and the cells it may enter.
#include <gtest/gtest.h>

#include "team_test_support.h"

using namespace teamtest;

namespace {

// Checks riding by writing each member's vehicle, action state and boarding flag straight into the
// environment's soldier facts, then asking the team or letting it take a step. The vehicles are
// made-up addresses with no object behind them, so the installed world or environment has to
// answer every question about them. The team's own link to a vehicle is a separate field that the
// tests set by hand. Tests that need other answers install a world of their own and put the
// fixture's world back before that local one goes out of scope.
class TeamRidingTest : public ::testing::Test {
protected:
    TeamTestScope scope;
    FakeTeamWorld& world = scope.world;
    TeamTestEnv& env = scope.env;
    SoldierFacts& facts(Soldier* s) { return env.soldiers[s]; }
    // Number 3 becomes address 192. Different numbers give different addresses, and number 0 would
    // give null, which means on foot.
    Vehicle* vehicle(uintptr_t n) { return reinterpret_cast<Vehicle*>(n * 64); }
};

// Members out of action are left out of the comparison unless nobody is in action, when all of
// them count. Seats 1, 0, 1 thus give vehicle 1 when the middle man has fallen, but a split when
// all three have.
TEST_F(TeamRidingTest, TheVehicleAllMembersSitIn) {
    struct Case {
        const char* name;
        std::vector<uintptr_t> seats;  // vehicle number per member, 0 on foot
        std::vector<bool> inAction;
        uintptr_t expected;
        bool split;
    };
    const Case cases[] = {
        {"all in one", {1, 1, 1}, {true, true, true}, 1, false},
        {"two vehicles", {1, 2, 1}, {true, true, true}, 0, true},
        {"a fallen member outside does not count", {1, 0, 1}, {true, false, true}, 1, false},
        {"all fallen: all count", {1, 0, 1}, {false, false, false}, 0, true},
        {"all on foot", {0, 0, 0}, {true, true, true}, 0, false},
    };
    for (const Case& c : cases) {
        Team t(1, 1, specOfSide(0), 1.0f);
        for (size_t i = 0; i < 3; ++i) {
            facts(t.soldiers[i]).vehicle = c.seats[i] ? vehicle(c.seats[i]) : nullptr;
            facts(t.soldiers[i]).inAction = c.inAction[i];
        }
        // Starts non-zero so that a call which leaves the flag unwritten fails the rows that
        // expect no split.
        uint8_t split = 7;
        EXPECT_EQ(t.ridingVehicle(&split), c.expected ? vehicle(c.expected) : nullptr) << c.name;
        EXPECT_EQ(split != 0, c.split) << c.name;
    }
    // A team without members rides in nothing, and the split flag may be left out by passing null.
    Team empty(1, 2, specOfSide(0), 0.0f);
    EXPECT_EQ(empty.ridingVehicle(nullptr), nullptr);
}

// Three steps show what holds the team in state 11: first a member outside the vehicle, then a
// member inside who is still taking his seat. The third step finds everybody seated and ends the
// boarding.
TEST_F(TeamRidingTest, BoardingAloneEndsInStationStateWithTheLinkCleared) {
    Team t(1, 1, specOfSide(0), 1.0f);
    Vehicle* v = vehicle(3);
    t.vehicle = v;
    t.state = 11;
    // Gives the step a command to clear, so that kCommandNone at the end is a real change.
    t.command = UnitCommand::face(1.0f);
    facts(t.soldiers[0]).vehicle = v;
    facts(t.soldiers[1]).vehicle = v;
    facts(t.soldiers[2]).vehicle = nullptr;  // still walking up
    t.rideStep();
    EXPECT_EQ(t.state, 11);
    EXPECT_EQ(t.vehicle, v);
    facts(t.soldiers[2]).vehicle = v;
    facts(t.soldiers[2]).boardingOrSeating = true;  // taking his seat
    t.rideStep();
    EXPECT_EQ(t.state, 11);
    facts(t.soldiers[2]).boardingOrSeating = false;
    t.rideStep();
    EXPECT_EQ(t.state, 10);
    EXPECT_EQ(t.vehicle, nullptr);
    EXPECT_EQ(t.command.kind, uint32_t(kCommandNone));
    EXPECT_EQ(t.ownDeployWeapon, 0);
}

TEST_F(TeamRidingTest, RidingEndsWhenTheVehicleOrTheSquadGivesUp) {
    struct SquadStateWorld : FakeTeamWorld {
        using FakeTeamWorld::FakeTeamWorld;
        int32_t squadStateValue = 6;
        int32_t squadState(const Squad*) const override { return squadStateValue; }
    } squads(env);
    installTeamWorld(&squads);
    Squad squad;
    struct Case {
        const char* name;
        bool withVehicle;
        uint32_t damage;
        bool inSquad;
        int32_t squadState;
        int32_t after;
    };
    const Case cases[] = {
        {"no vehicle", false, 0, false, 6, 1},
        {"vehicle knocked out", true, 2, false, 6, 1},
        {"squad no longer boarding", true, 0, true, 3, 1},
        {"squad boarding: ride with it", true, 0, true, 6, 12},
    };
    for (const Case& c : cases) {
        // Row 3 of the test's team types has one slot, so the single member seated below is the
        // whole team. Boarding is therefore complete in every row, and the rows differ in the
        // vehicle, its damage and the squad.
        Team t(3, 1, specOfSide(0), 1.0f);
        t.state = 11;
        t.vehicle = c.withVehicle ? vehicle(5) : nullptr;
        facts(t.soldiers[0]).vehicle = vehicle(5);
        env.vehicleDamage = c.damage;
        t.parentSquad = c.inSquad ? &squad : nullptr;
        squads.squadStateValue = c.squadState;
        t.rideStep();
        EXPECT_EQ(t.state, c.after) << c.name;
        EXPECT_EQ(t.vehicle, nullptr) << c.name;
    }
    installTeamWorld(&world);
}

TEST_F(TeamRidingTest, DismountNeedsAMemberInAction) {
    Team t(1, 1, specOfSide(0), 1.0f);
    t.state = 10;
    for (Soldier* s : t.soldiers) facts(s).inAction = false;
    t.dismount(nullptr, false);
    EXPECT_EQ(t.state, 10);
    facts(t.soldiers[1]).inAction = true;
    t.dismount(nullptr, false);
    EXPECT_EQ(t.state, 13);
    EXPECT_TRUE(t.isDismounting());
    EXPECT_TRUE(t.inVehicleTransition());
}

// The first argument lets a waiting boarding order count as well as the boarding state. State 11
// answers yes even without it, and state 12 answers no even with the order still queued.
TEST_F(TeamRidingTest, BoardingVehicleAnswer) {
    Team t(1, 1, specOfSide(0), 1.0f);
    // Holds an unrelated vehicle so that the null expected further down proves the call wrote its
    // result.
    Vehicle* out = vehicle(9);
    EXPECT_FALSE(t.boardingVehicle(true, &out));
    t.queueOrder([] {
        EntityOrder o;
        o.kind = 2;
        return o;
    }());
    EXPECT_FALSE(t.boardingVehicle(false, &out));
    // A boarding order without a vehicle counts only with waypoints.
    EXPECT_FALSE(t.boardingVehicle(true, &out));
    t.pushWaypoint(Waypoint::toCell(3, 7, 1.0f));
    EXPECT_TRUE(t.boardingVehicle(true, &out));
    EXPECT_EQ(out, nullptr);
    t.vehicle = vehicle(4);
    EXPECT_TRUE(t.boardingVehicle(true, &out));
    EXPECT_EQ(out, vehicle(4));
    t.state = 12;
    EXPECT_FALSE(t.boardingVehicle(true, &out));
    t.state = 11;
    out = nullptr;
    EXPECT_TRUE(t.boardingVehicle(false, &out));
    EXPECT_EQ(out, vehicle(4));
}

TEST_F(TeamRidingTest, CellsByTheVehicleItControlsOrOnFoot) {
    struct CellWorld : FakeTeamWorld {
        using FakeTeamWorld::FakeTeamWorld;
        // The two rules accept different cells, 1 for a vehicle and 2 on foot, so the answer shows
        // which rule the team applied.
        bool vehicleCanStandInCell(const Vehicle*, uint32_t c) const override { return c == 1; }
        bool cellPassable(uint32_t c, uint32_t) const override { return c == 2; }
    } cells(env);
    installTeamWorld(&cells);
    Team t(1, 1, specOfSide(0), 1.0f);
    for (Soldier* s : t.soldiers) facts(s).vehicle = vehicle(6);
    cells.owned[vehicle(6)] = true;
    EXPECT_TRUE(t.canEnterCell(1));
    EXPECT_FALSE(t.canEnterCell(2));
    t.state = 13;  // dismounting: on foot
    EXPECT_FALSE(t.canEnterCell(1));
    EXPECT_TRUE(t.canEnterCell(2));
    // Leaves the dismounting state, so that the lost ownership alone decides the next answer.
    t.state = 1;
    cells.owned[vehicle(6)] = false;  // passengers walk by the ground's rules
    EXPECT_TRUE(t.canEnterCell(2));
    installTeamWorld(&world);
}

}  // namespace
