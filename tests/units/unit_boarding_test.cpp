// Whether a vehicle can take a unit aboard, and whether the unit's own
// vehicle can make its special move.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "unit_test_support.h"
#include "units/orders/waypoint.h"

namespace {

using unittest::FakeUnit;
using unittest::SoldierToken;
using unittest::UnitTestScope;

// The same made-up address on each call, so ownVehicle can match it by comparison. The fake
// environment never reads through it, and no vehicle lies there.
Vehicle* carrier() { return reinterpret_cast<Vehicle*>(uintptr_t(256)); }

// A unit whose heavy weapon the test may give it.
class BoardingUnit : public FakeUnit {
public:
    const void* heavy = nullptr;
    const void* heavyWeapon() const override { return heavy; }
};

// scope is declared before unit, so the fake environment and clock are in place before the unit is
// built and go only after it is destroyed.
class UnitBoardingTest : public ::testing::Test {
protected:
    // n members in action.
    void crew(uint32_t n) {
        // Resizing can move the tokens, so their addresses are taken only afterwards and the old
        // member list is dropped.
        tokens.resize(n);
        unit.members.clear();
        for (SoldierToken& t : tokens) {
            Soldier* s = unittest::soldierOf(t);
            unit.members.push_back(s);
            scope.env.soldiers[s].inAction = true;
        }
    }
    UnitTestScope scope;
    BoardingUnit unit;
    std::vector<SoldierToken> tokens;
};

TEST_F(UnitBoardingTest, ATeamOfFiveTakesCrewSeatsOnlyInAVehicleItCommands) {
    crew(5);
    scope.env.freePassengerSeats = 4;
    scope.env.freeCrewSeats = 2;
    EXPECT_FALSE(unit.canBoard(carrier()));
    // Commanding the vehicle opens the crew seats too: 4 + 2 = 6 seats for five men, where the 4
    // passenger seats alone were too few.
    scope.env.ownVehicle = carrier();
    EXPECT_TRUE(unit.canBoard(carrier()));
    // Men out of the fight need no seat.
    scope.env.ownVehicle = nullptr;
    scope.env.soldiers[unit.members[4]].inAction = false;
    EXPECT_TRUE(unit.canBoard(carrier()));
}

TEST_F(UnitBoardingTest, NoBoardingOfAnEnemyOrWreckedVehicleFromAVehicleOrTowardAnother) {
    crew(2);
    scope.env.freePassengerSeats = 4;
    // The base case must be accepted first. Each later step changes one condition and puts it
    // back, so a refusal has a single cause.
    ASSERT_TRUE(unit.canBoard(carrier()));
    EXPECT_FALSE(unit.canBoard(nullptr));

    scope.env.vehicleSideOf = 1;
    EXPECT_FALSE(unit.canBoard(carrier())) << "the other side's vehicle";
    scope.env.vehicleSideOf = 0;

    unit.vehicle = carrier();
    EXPECT_FALSE(unit.canBoard(carrier())) << "already aboard";
    unit.vehicle = nullptr;

    Waypoint toVehicle;
    toVehicle.isCell = 0;
    unit.waypoints.push_back(toVehicle);
    EXPECT_FALSE(unit.canBoard(carrier())) << "on his way to board another";
    // The waypoint stays in the list and only its target changes, which shows that a plain move
    // does not prevent boarding.
    unit.waypoints.back().isCell = 1;
    EXPECT_TRUE(unit.canBoard(carrier()));

    unit.heavy = &tokens;
    scope.env.takesHeavyWeapon = false;
    EXPECT_FALSE(unit.canBoard(carrier())) << "a heavy weapon the vehicle cannot carry";
    scope.env.takesHeavyWeapon = true;
    EXPECT_TRUE(unit.canBoard(carrier()));
}

TEST_F(UnitBoardingTest, TheSpecialMoveNeedsTheUnitsOwnMovableVehicleWithTheSystem) {
    struct Case {
        const char* what;
        bool aboard, owns, system;
        uint32_t mobility;
        bool can;
    };
    // The first row meets every condition, and each other row breaks exactly one of them.
    const Case cases[] = {
        {"its own vehicle with a working system", true, true, true, 0, true},
        {"on foot", false, true, true, 0, false},
        {"a vehicle it rides in", true, false, true, 0, false},
        {"no working system", true, true, false, 0, false},
        {"an immobilised vehicle", true, true, true, 2, false},
    };
    for (const Case& c : cases) {
        unit.vehicle = c.aboard ? carrier() : nullptr;
        scope.env.ownVehicle = c.owns ? carrier() : nullptr;
        scope.env.specialMove = c.system;
        scope.env.mobility = c.mobility;
        EXPECT_EQ(unit.canUseSpecialMove(), c.can) << c.what;
    }
    unit.vehicle = nullptr;
}

}  // namespace
