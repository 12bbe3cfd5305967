// What keeps a crewman from his work, headless on a medium tank: the
// vehicle's threat mode while his unit gets out (held in his seat, or sent
// out of it), and the vehicle's tool holding its driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "crew_test_fixture.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/team/team.h"
#include "units/team/team_world.h"
#include "vehicles/crew/vehicle_threat_mode.h"

namespace {

using namespace crewtest;

constexpr int32_t kTeamDismountingState = 13;

// Records who is set down beside the vehicle.
struct LeavingWorld : TeamWorld {
    std::vector<Soldier*> left;
    void leaveVehicleNow(Soldier* s) override { left.push_back(s); }
};

class CrewHolds : public CrewFixture {
protected:
    void SetUp() override {
        CrewFixture::SetUp();
        installTeamWorld(&leaving);
    }
    void TearDown() override {
        for (auto& s : soldiers) s->team = nullptr;
        installTeamWorld(nullptr);
        CrewFixture::TearDown();
    }
    size_t driverStation() const {
        for (size_t i = 0; i < v->stations.size(); ++i)
            if (soldierRoleRow(custom.crew[v->stations[i].position].role).driver) return i;
        return v->stations.size();
    }
    // A crewman of the team, which is getting out or not.
    CrewStation& teamMan(size_t station, bool dismounting) {
        // Every other seat is manned: nobody moves over to an empty one.
        for (size_t i = 0; i < v->stations.size(); ++i)
            if (i != station && !v->stations[i].occupant) man(i);
        CrewStation& s = man(station);
        s.occupant->team = &team;
        team.state = dismounting ? kTeamDismountingState : 1;
        return s;
    }

    LeavingWorld leaving;
    Team team;
};

enum class Outcome {
    Works,        // goes on choosing: the gunner reloads, the driver heads out
    Held,         // sits idle, free to get out, with nothing in hand
    DriverHeld,   // waits a single millisecond
    LeavesSeat,   // is set down beside the vehicle, standing up in his hatch
};

struct HoldCase {
    const char* name;
    bool driver;
    uint32_t threatMode;
    bool dismounting;  // his unit is getting out
    bool tool;         // the vehicle works its tool
    Outcome outcome;
};

class CrewHoldCases : public CrewHolds, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(CrewHoldCases, TheThreatModeAndTheToolDecideWhoWorks) {
    const HoldCase& c = GetParam();
    const size_t station = c.driver ? driverStation() : kGunner;
    ASSERT_LT(station, v->stations.size());
    // The driver's seat would have him head out (row 12: 0.18 for mode 1 in
    // either set), and the gunner loads his own gun, which is empty: each has
    // work to do.
    custom.crew[v->stations[station].position].seatKind = c.driver ? 12 : custom.crew[v->stations[station].position].seatKind;
    custom.components[kMainGun].loaderKey = custom.components[kMainGun].operatorKey;
    gun().roundsLoaded = 0;
    CrewStation& s = teamMan(station, c.dismounting);
    v->crewTransferMode = c.threatMode;
    v->workingTool = c.tool ? 1 : 0;
    const uint32_t state = decideCrewAction(*v, s);
    EXPECT_EQ(leaving.left.size(), c.outcome == Outcome::LeavesSeat ? 1u : 0u);
    switch (c.outcome) {
    case Outcome::Works:
        EXPECT_EQ(state, c.driver ? crewstate::kHatchChange : crewstate::kReloading);
        EXPECT_EQ(s.hasTask, 1);
        break;
    case Outcome::Held:
        EXPECT_EQ(state, crewstate::kIdle);
        EXPECT_EQ(s.hasTask, 0);
        EXPECT_GE(s.transition.periodMs, 800u);
        EXPECT_LE(s.transition.periodMs, 1200u);
        break;
    case Outcome::DriverHeld:
        EXPECT_EQ(state, crewstate::kWait);
        EXPECT_EQ(s.hasTask, 0);
        EXPECT_EQ(s.transition.periodMs, 1u);
        break;
    case Outcome::LeavesSeat:
        EXPECT_EQ(state, crewstate::kReady);
        EXPECT_EQ(s.mode, 2);
        EXPECT_EQ(leaving.left.front(), s.occupant);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CrewHoldCases,
    ::testing::Values(HoldCase{"gunner_at_work", false, 0, false, false, Outcome::Works},
                      HoldCase{"no_transfer_holds_nobody", false, 0, true, false, Outcome::Works},
                      HoldCase{"just_boarded_the_gunner_works", false, 1, false, false, Outcome::Works},
                      HoldCase{"dismount_ordered_his_unit_gets_out", false, 2, true, false, Outcome::Held},
                      HoldCase{"dismount_ordered_his_unit_stays", false, 2, false, false, Outcome::Works},
                      HoldCase{"climbing_out_his_unit_gets_out", false, 3, true, false, Outcome::LeavesSeat},
                      HoldCase{"climbing_out_his_unit_stays", false, 3, false, false, Outcome::Works},
                      HoldCase{"the_tool_holds_the_driver", true, 0, false, true, Outcome::DriverHeld},
                      HoldCase{"the_tool_holds_no_gunner", false, 0, false, true, Outcome::Works},
                      HoldCase{"without_the_tool_the_driver_works", true, 0, false, false, Outcome::Works},
                      HoldCase{"a_held_driver_still_climbs_out", true, 3, true, true, Outcome::LeavesSeat}),
    [](const ::testing::TestParamInfo<HoldCase>& i) { return std::string(i.param.name); });

// Modes 1 and 3 keep the hull and the turret from traversing; a mount still
// turns.
TEST_F(CrewHolds, BoardingOrClimbingOutHoldsTheTurretStill) {
    CrewStation& gunner = man(kGunner);
    std::vector<int32_t> free;
    collectTraversableLocations(*v, gunner, free);
    ASSERT_NE(std::find(free.begin(), free.end(), kTurret), free.end());
    for (uint32_t mode : {0u, 1u, 2u, 3u}) {
        v->crewTransferMode = mode;
        std::vector<int32_t> locations;
        collectTraversableLocations(*v, gunner, locations);
        const bool turret = std::find(locations.begin(), locations.end(), kTurret) != locations.end();
        EXPECT_EQ(turret, mode == 0 || mode == 2) << mode;
    }
}

// A dismount: mode 2 until the vehicle stands and the crewman of the
// dismounting unit is free to go, then 3 while he is still aboard, then 0; a
// vehicle already at 3 stays there.
TEST_F(CrewHolds, ADismountRunsThroughTheModes) {
    CrewStation& gunner = teamMan(kGunner, true);
    gunner.crewState = 61;  // laying his gun
    v->WorldObject::velocity = Vec3(2.0f, 0.0f, 0.0f);
    clearThreatContacts(*v);
    EXPECT_EQ(v->crewTransferMode, 2u);
    stepCrewTransfer(*v);
    EXPECT_EQ(v->crewTransferMode, 2u) << "still moving";
    v->WorldObject::velocity = Vec3();
    stepCrewTransfer(*v);
    EXPECT_EQ(v->crewTransferMode, 2u) << "the gunner finishes laying his gun first";
    gunner.crewState = crewstate::kIdle;
    stepCrewTransfer(*v);
    EXPECT_EQ(v->crewTransferMode, 3u);
    clearThreatContacts(*v);
    EXPECT_EQ(v->crewTransferMode, 3u) << "a second order leaves the climb-out alone";
    stepCrewTransfer(*v);
    EXPECT_EQ(v->crewTransferMode, 3u) << "a crewman of the unit is still aboard";
    gunner.occupant = nullptr;
    stepCrewTransfer(*v);
    EXPECT_EQ(v->crewTransferMode, 0u);
}

// A unit that boarded sets mode 1; the vehicle keeps it while men still walk
// to their seats, then shuts its hatches and goes back to 0.
TEST_F(CrewHolds, ABoardedVehicleShutsItsHatchesOnceEveryManIsSeated) {
    ASSERT_FALSE(v->hatches.empty());
    for (HatchState& h : v->hatches) {
        h.state = HatchMotion::Open;
        h.angle = 1.0f;
    }
    setThreatMode1(*v);
    EXPECT_EQ(v->crewTransferMode, 1u);
    world.boarding = true;
    stepCrewTransfer(*v);
    EXPECT_EQ(v->crewTransferMode, 1u) << "men still on their way";
    v->finishHatchMovements();
    EXPECT_FALSE(v->allHatchesShut());
    world.boarding = false;
    stepCrewTransfer(*v);
    EXPECT_EQ(v->crewTransferMode, 0u);
    v->finishHatchMovements();
    EXPECT_TRUE(v->allHatchesShut());
}

struct LeaveCase {
    const char* name;
    uint32_t threatMode;
    bool dismounting;
    uint32_t crewState;
    bool leaves;  // his work is dropped for the dismount
};

class CrewLeaveCases : public CrewHolds, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(CrewLeaveCases, OnlyAFreeCrewmanOfTheUnitGettingOutDropsHisWork) {
    const LeaveCase& c = GetParam();
    CrewStation& s = teamMan(kGunner, c.dismounting);
    v->crewTransferMode = c.threatMode;
    s.crewState = c.crewState;
    EXPECT_EQ(leavesWorkForDismount(*v, s), c.leaves);
}

INSTANTIATE_TEST_SUITE_P(
    States, CrewLeaveCases,
    ::testing::Values(LeaveCase{"idle_in_his_seat", 2, true, 52, true},
                      LeaveCase{"climbing_out_idle", 3, true, 52, true},
                      LeaveCase{"already_leaving", 3, true, 79, true},
                      LeaveCase{"waiting_out_a_step", 2, true, 53, false},
                      LeaveCase{"laying_his_gun", 2, true, 61, false},
                      LeaveCase{"reloading", 3, true, 66, false},
                      LeaveCase{"his_unit_stays", 2, false, 52, false},
                      LeaveCase{"no_dismount", 0, true, 52, false},
                      LeaveCase{"just_boarded", 1, true, 52, false}),
    [](const ::testing::TestParamInfo<LeaveCase>& i) { return std::string(i.param.name); });

// A busy crewman of the unit getting out breaks off his turret's traverse
// at its next step; one who stays aboard turns on.
TEST_F(CrewHolds, ADismountingGunnerBreaksOffHisTraverse) {
    for (const bool dismounting : {false, true}) {
        SCOPED_TRACE(dismounting ? "his unit gets out" : "his unit stays");
        CrewStation& s = teamMan(kGunner, dismounting);
        v->crewTransferMode = 2;
        s.hasTask = 1;
        s.task = StationTask();
        s.task.kind = uint32_t(CrewTaskKind::Traverse);
        s.task.valueB = uint8_t(kTurret);
        s.crewState = crewstate::kTraverse;
        v->locations[size_t(kTurret)].station = int32_t(kGunner);
        v->locations[size_t(kTurret)].traverseLeft = 0.5f;
        const uint32_t next = v->crewOperateWeapons(s);
        EXPECT_EQ(next, dismounting ? crewstate::kReady : crewstate::kTraverse);
        EXPECT_EQ(v->locations[size_t(kTurret)].traverseLeft == 0.0f, dismounting);
    }
}

// A mode no row describes reads as mode 0: nothing held.
TEST_F(CrewHolds, AnUnknownModeHoldsNobody) {
    for (uint32_t mode : {4u, 15u, 0xFFFFFFFFu}) {
        const ThreatModeRow& row = threatModeRow(mode);
        EXPECT_FALSE(row.holdCrew || row.bailOut || row.noDriveOrTraverse) << mode;
    }
}

}  // namespace
