// The unit's dismount check and the computer player's smoke in the paced
// update, and the member questions of the game screen: radio, a vehicle
// station with two positions, and whether engineers can clear a minefield.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "units/orders/order_kinds.h"
#include "unit_test_support.h"
#include "cell_links_support.h"

using namespace unittest;

namespace {

// Runs a unit's decisions against fakes whose answers are plain fields, so a test states the world
// and then asks the unit. The environment answers for vehicles, the computer plan and minefields,
// the team world names the vehicle's owner, and the unit subclass holds its own state and records
// calls to dismount. The fixture installs both worlds and takes them out again afterwards; a
// derived fixture adds a linked map for the minefield questions. The fakes must be set before the
// call, because the unit reads them during it.
struct VehicleCheckEnv : FakeUnitEnv {
    bool driving = false, turretReady = false, armoured = false, manned = false, belongs = false;
    bool twoPositions = false, planPermits = false;
    const Unit* owner = nullptr;
    std::map<const Minefield*, bool> openFields;  // field -> open to the side's clearing
    bool vehicleIsDriving(const Vehicle*) const override { return driving; }
    bool vehicleTurretStationReady(const Vehicle*) const override { return turretReady; }
    bool vehicleIsArmoured(const Vehicle*) const override { return armoured; }
    bool vehicleMannedByUnit(const Vehicle*, const Unit*) const override { return manned; }
    bool vehicleBelongsTo(const Vehicle*, const Unit*) const override { return belongs; }
    bool vehicleHasTwoPositionStation(const Vehicle*) const override { return twoPositions; }
    bool computerPlanPermitsSmoke(const Unit&) const override { return planPermits; }
    bool soldierCarriesSmoke(const Soldier*) const override { return true; }
    // A field that was never laid counts as closed. The second argument is ignored, so a field is
    // open or closed for any caller alike.
    bool minefieldOpenToClearing(const Minefield* f, uint32_t) const override {
        auto it = openFields.find(f);
        return it != openFields.end() && it->second;
    }
};

// The owner of the vehicle, as the team world names it.
struct OwnerWorld : TeamWorld {
    Unit* owner = nullptr;
    Unit* vehicleOwnerUnit(const Vehicle*) const override { return owner; }
};

// Transition starts true, so a fresh unit already meets that condition of the dismount check.
class VehicleUnit : public FakeUnit {
public:
    bool transition = true, dismounting = false, engineer = false;
    uint32_t grenades = 0;
    uint8_t radio[2] = {0, 0};
    std::vector<Vehicle*> dismountedFrom;
    bool inVehicleTransition() const override { return transition; }
    bool isDismounting() const override { return dismounting; }
    uint32_t grenadeCount() const override { return grenades; }
    bool hasSpecialistRole() const override { return engineer; }
    // The last two flags are zeroed so that the caller gets four defined bytes; only the first two
    // are for tests to set.
    void statusFlags(uint8_t out[4]) const override {
        out[0] = radio[0];
        out[1] = radio[1];
        out[2] = out[3] = 0;
    }
    // Leaves the unit's vehicle pointer as it was, so the unit still counts as aboard and a later
    // check can call this again.
    void dismount(Vehicle* from, bool) override { dismountedFrom.push_back(from); }
};

class UnitVehicleChecksTest : public ::testing::Test {
protected:
    UnitVehicleChecksTest() {
        installUnitEnvironment(&env);
        installTeamWorld(&world);
        unit.vehicle = vehicle;
    }
    // The body runs before any member is destroyed, so the installed pointers are moved off world
    // and env while both still exist. The unit environment goes back to the one in scope, which is
    // declared first and therefore destroyed last.
    ~UnitVehicleChecksTest() override {
        installTeamWorld(nullptr);
        installUnitEnvironment(&scope.env);
    }
    UnitTestScope scope;
    VehicleCheckEnv env;
    OwnerWorld world;
    SoldierToken vehicleToken;
    // The token's address serves as the vehicle's identity: it can be compared and passed on, but
    // must not be dereferenced, as no Vehicle lives there.
    Vehicle* vehicle = reinterpret_cast<Vehicle*>(&vehicleToken);
    VehicleUnit unit;
};

// The first row gets out because the unit has a waypoint. A refusal such as driving or turretReady
// differs from it in one input, which ties the result to that input. The three wreck rows that
// expect a refusal have no waypoint, so a true answer there could only come from the wreck rule.
TEST_F(UnitVehicleChecksTest, TheDismountCheckLetsOffPassengersAndBailsOutOfAWreck) {
    VehicleUnit otherOwner;
    struct Case {
        const char* what;
        bool transition, driving, ownerMovesOn, ownerDismounting, turretReady, dismounting;
        bool waypoints, startDelay, owns;
        // The rows use 0 for a working vehicle, 2 for an immobilised wreck and 3 for one that
        // cannot move at all.
        uint32_t mobility;
        bool armoured, manned, deep;
        bool out;
    };
    const Case cases[] = {
        {"passengers of a stopped vehicle move on", true, false, false, false, false, false, true, false, false, 0,
         false, false, false, true},
        {"not in a vehicle state", false, false, false, false, false, false, true, false, false, 0, false, false,
         false, false},
        {"the vehicle drives", true, true, false, false, false, false, true, false, false, 0, false, false, false,
         false},
        {"its commander drives on", true, false, true, false, false, false, true, false, false, 0, false, false,
         false, false},
        {"its commander is getting out too", true, false, true, true, false, false, true, false, false, 0, false,
         false, false, true},
        {"the main station is ready", true, false, false, false, true, false, true, false, false, 0, false, false,
         false, false},
        {"already getting out", true, false, false, false, false, true, true, false, false, 0, false, false, false,
         false},
        {"a start delay holds the passengers", true, false, false, false, false, false, true, true, false, 0, false,
         false, false, false},
        {"the owner stays with a working vehicle", true, false, false, false, false, false, true, false, true, 0,
         false, false, false, false},
        {"the owner bails out of a soft immobilised wreck", true, false, false, false, false, false, true, false,
         true, 2, false, false, false, true},
        {"a wreck with a gun still manned", true, false, false, false, false, false, false, false, false, 2, false,
         true, false, false},
        {"an armoured wreck keeps its crew", true, false, false, false, false, false, false, false, false, 2, true,
         false, false, false},
        {"a vehicle that cannot move at all is no wreck", true, false, false, false, false, false, false, false,
         false, 3, false, false, false, false},
        {"nobody steps out into deep water", true, false, false, false, false, false, true, false, false, 0, false,
         false, true, false},
    };
    // The rows share the unit, the environment and the other owner, so every input is written
    // again on each pass; a value left over from the row before would change the result.
    for (const Case& k : cases) {
        unit.transition = k.transition;
        env.driving = k.driving;
        otherOwner.waypoints.clear();
        if (k.ownerMovesOn) otherOwner.pushWaypoint(Waypoint::toCell(1, 9));
        otherOwner.dismounting = k.ownerDismounting;
        // The other unit is the owner only where a row says something about it. With both flags
        // set it has a route and is getting out as well, and then its route no longer holds the
        // passengers back.
        world.owner = (k.ownerMovesOn || k.ownerDismounting) ? &otherOwner : nullptr;
        env.turretReady = k.turretReady;
        unit.dismounting = k.dismounting;
        unit.waypoints.clear();
        if (k.waypoints) unit.pushWaypoint(Waypoint::toCell(1, 7));
        unit.setStartDelay(k.startDelay ? 500 : 0);
        env.belongs = k.owns;
        env.mobility = k.mobility;
        env.armoured = k.armoured;
        env.manned = k.manned;
        env.deepTerrain = k.deep;
        unit.dismountedFrom.clear();
        EXPECT_EQ(unit.checkDismount(), k.out) << k.what;
        // An assertion, because front() below needs an element. The size also shows that a refusal
        // calls nothing and that a success dismounts exactly once.
        ASSERT_EQ(unit.dismountedFrom.size(), k.out ? 1u : 0u) << k.what;
        if (k.out) EXPECT_EQ(unit.dismountedFrom.front(), vehicle) << k.what;
    }
    unit.vehicle = nullptr;
    unit.waypoints.clear();
    EXPECT_FALSE(unit.checkDismount()) << "no vehicle";
}

// The call both answers and gives the order, so the return value and the command are checked
// together. The first row meets all three conditions and each later row breaks one of them.
TEST_F(UnitVehicleChecksTest, TheComputerPlayersSmokeNeedsGrenadesFeetAndThePlan) {
    struct Case {
        const char* what;
        bool aboard;
        uint32_t grenades;
        bool permits, smoke;
    };
    const Case cases[] = {
        {"on foot with grenades, the plan permitting", false, 2, true, true},
        {"aboard a vehicle", true, 2, true, false},
        {"no grenade", false, 0, true, false},
        {"the plan does not permit", false, 2, false, false},
    };
    for (const Case& k : cases) {
        unit.vehicle = k.aboard ? vehicle : nullptr;
        unit.grenades = k.grenades;
        env.planPermits = k.permits;
        // Without a fresh command the smoke order from the first row would still stand when the
        // later rows expect none.
        unit.command = UnitCommand();
        EXPECT_EQ(unit.smokeForComputerPlan(), k.smoke) << k.what;
        EXPECT_EQ(unit.command.kind, k.smoke ? uint32_t(kCommandSmoke) : uint32_t(kCommandNone)) << k.what;
    }
}

TEST_F(UnitVehicleChecksTest, TheUpdateRunsTheDismountCheckAndTheSmokeStepOnTheirTimers) {
    env.phase = 2;
    unit.randomizeTimers();
    unit.pushWaypoint(Waypoint::toCell(1, 7));
    unit.grenades = 1;
    env.planPermits = true;
    // A man with smoke keeps the smoke command alive through the command check.
    SoldierToken man;
    unit.members = {soldierOf(man)};
    // Within half a second the dismount check has come due, within six the smoke step.
    for (int step = 0; step < 10; ++step) {
        // The clock and the step given to update advance together: 10 steps of 50 ms make the half
        // second, 120 steps the six seconds.
        UnitTestScope::now += 50;
        unit.update(50);
    }
    EXPECT_FALSE(unit.dismountedFrom.empty()) << "the dismount check ran";
    // Smoke needs a unit on foot, and the recorded dismount did not take this one out of its
    // vehicle.
    unit.vehicle = nullptr;
    // Stops at the first step that gives the order, so a later update cannot replace it before it
    // is checked.
    for (int step = 0; step < 120 && unit.command.kind != kCommandSmoke; ++step) {
        UnitTestScope::now += 50;
        unit.update(50);
    }
    EXPECT_EQ(unit.command.kind, uint32_t(kCommandSmoke)) << "the smoke step ran";
}

// Each radio flag is raised alone, so an answer that read only one of them would fail.
TEST_F(UnitVehicleChecksTest, RadioAndATwoPositionStationAreAnsweredFromFlagsAndVehicle) {
    EXPECT_FALSE(unit.hasRadio());
    unit.radio[1] = 1;
    EXPECT_TRUE(unit.hasRadio()) << "the second radio flag counts too";
    unit.radio[1] = 0;
    unit.radio[0] = 1;
    EXPECT_TRUE(unit.hasRadio());

    env.twoPositions = true;
    EXPECT_TRUE(unit.vehicleHasTwoPositionStation());
    env.twoPositions = false;
    EXPECT_FALSE(unit.vehicleHasTwoPositionStation());
    env.twoPositions = true;
    // The environment still answers true here, so the false has to come from the missing vehicle.
    unit.vehicle = nullptr;
    EXPECT_FALSE(unit.vehicleHasTwoPositionStation()) << "on foot";
}

// Cells of 8 m squares on a small map, each linked to its four neighbours.
class MinefieldQuestionTest : public UnitVehicleChecksTest {
protected:
    // The base constructor has already put the unit aboard; these questions are asked of engineers
    // on foot, so the vehicle is cleared again.
    MinefieldQuestionTest() {
        unittest::linkCellsToFourNeighbours(map);
        previous = currentMap;
        currentMap = &map;
        unit.vehicle = nullptr;
        unit.engineer = true;
    }
    // Puts the old map back while the map member still exists, so currentMap is not left pointing
    // at a destroyed one.
    ~MinefieldQuestionTest() override { currentMap = previous; }
    // Numbers the cells of the small map row by row. The fake environment counts 100 a row
    // instead, so the two kinds of number must not be mixed.
    uint32_t cellNumber(int32_t x, int32_t y) const { return uint32_t(y * map.cellsPerRow + x); }
    // Our fake environment numbers cells 100 a row; the unit stands at (100, 100).
    static constexpr uint32_t kOwnCell = 12 * 100 + 12;
    // Sets both facts the question needs, the field in the cell and whether it is open. Openness
    // belongs to the field, so one field laid in two cells has a single answer.
    void lay(Minefield* f, uint32_t cell, bool open) {
        env.minefieldCells[cell] = f;
        env.openFields[f] = open;
    }
    BattleMap map{4, 4, nullptr};
    BattleMap* previous = nullptr;
    SoldierToken fieldA, fieldB;
    Minefield* a = reinterpret_cast<Minefield*>(&fieldA);
    Minefield* b = reinterpret_cast<Minefield*>(&fieldB);
};

TEST_F(MinefieldQuestionTest, WithoutEngineersNothingIsClearedAndTheFlagSaysSo) {
    unit.engineer = false;
    // The unit has no waypoint, so its own cell is the reference: 100 m over 8 m squares is 12.5,
    // hence column 12 and row 12.
    lay(a, kOwnCell, true);
    // Starts opposite to the expected value, so a call that left the flag untouched would be
    // noticed.
    bool engineer = true;
    EXPECT_FALSE(unit.canClearMinefieldAt(std::nullopt, engineer));
    EXPECT_FALSE(engineer);
    unit.engineer = true;
    EXPECT_TRUE(unit.canClearMinefieldAt(std::nullopt, engineer));
    EXPECT_TRUE(engineer);
}

TEST_F(MinefieldQuestionTest, TheReferenceCellFollowsTheSelectedWaypoint) {
    const uint32_t first = cellNumber(2, 2), second = cellNumber(5, 5), third = cellNumber(9, 9);
    unit.pushWaypoint(Waypoint::toCell(1, first));
    unit.pushWaypoint(Waypoint::toCell(1, second));
    unit.pushWaypoint(Waypoint::toCell(1, third));
    // Only the second waypoint's end has a field, so a true answer shows which cell was taken as
    // the reference. Selection 2 reads waypoints[1], and selection 3 reads waypoints[2], whose
    // cell has no field.
    lay(a, second, true);
    bool engineer = false;
    env.selectedIndex = 2;  // the third waypoint: the field at the second's end is asked about
    EXPECT_TRUE(unit.canClearMinefieldAt(std::nullopt, engineer));
    EXPECT_TRUE(unit.canClearMinefieldAt(second, engineer));
    EXPECT_FALSE(unit.canClearMinefieldAt(third, engineer)) << "far from the reference cell";
    env.selectedIndex = -1;  // no selection: the route's end
    EXPECT_FALSE(unit.canClearMinefieldAt(std::nullopt, engineer));
    env.selectedIndex = 3;  // the third waypoint's end
    EXPECT_FALSE(unit.canClearMinefieldAt(std::nullopt, engineer));
    env.selectedIndex = 9;  // past the route's end: no waypoint before it to answer
    EXPECT_FALSE(unit.canClearMinefieldAt(std::nullopt, engineer));

    // The second waypoint a vehicle waypoint: the question fails.
    unit.waypoints[1].isCell = 0;
    // Set back from 9, which would fail by itself and hide the effect of the changed waypoint.
    env.selectedIndex = 2;
    EXPECT_FALSE(unit.canClearMinefieldAt(std::nullopt, engineer));
    // The flag reports the engineers and not the answer, so it stays true when the question fails.
    EXPECT_TRUE(engineer);
}

TEST_F(MinefieldQuestionTest, AFieldNextToTheReferenceCellCountsWhenOpenToTheSide) {
    const uint32_t end = cellNumber(3, 3);
    unit.pushWaypoint(Waypoint::toCell(1, end));
    bool engineer = false;
    EXPECT_FALSE(unit.canClearMinefieldAt(std::nullopt, engineer)) << "no field about";
    lay(a, cellNumber(3, 4), true);
    EXPECT_TRUE(unit.canClearMinefieldAt(std::nullopt, engineer)) << "a linked cell's field";
    EXPECT_TRUE(unit.canClearMinefieldAt(cellNumber(3, 4), engineer));
    EXPECT_FALSE(unit.canClearMinefieldAt(cellNumber(4, 4), engineer)) << "diagonal cells are not linked";
    // The reference cell's own field decides before its neighbours'.
    lay(b, end, false);
    // Field a next door is still open, so only the closed field in the reference cell can turn
    // this false.
    EXPECT_FALSE(unit.canClearMinefieldAt(std::nullopt, engineer));
    EXPECT_FALSE(unit.canClearMinefieldAt(end, engineer)) << "marked, cleared or unknown to the side";
    env.openFields[b] = true;
    EXPECT_TRUE(unit.canClearMinefieldAt(end, engineer));
    // A named cell is judged by its own field: the open one in the reference cell beside it does
    // not help.
    EXPECT_FALSE(unit.canClearMinefieldAt(cellNumber(3, 2), engineer)) << "a linked cell without a field";
}

}  // namespace
