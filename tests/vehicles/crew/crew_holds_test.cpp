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
    Held,         // waits his ordinary wait with nothing in hand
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
        EXPECT_EQ(state, crewstate::kWait);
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

// A dismount: mode 2 until the vehicle stands, then 3 while a crewman of the
// dismounting unit is still aboard, then 0; a vehicle already at 3 stays there.
TEST_F(CrewHolds, ADismountRunsThroughTheModes) {
    CrewStation& gunner = teamMan(kGunner, true);
    v->WorldObject::velocity = Vec3(2.0f, 0.0f, 0.0f);
    clearThreatContacts(*v);
    EXPECT_EQ(v->crewTransferMode, 2u);
    stepCrewTransfer(*v);
    EXPECT_EQ(v->crewTransferMode, 2u) << "still moving";
    v->WorldObject::velocity = Vec3();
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

// A mode no row describes reads as mode 0: nothing held.
TEST_F(CrewHolds, AnUnknownModeHoldsNobody) {
    for (uint32_t mode : {4u, 15u, 0xFFFFFFFFu}) {
        const ThreatModeRow& row = threatModeRow(mode);
        EXPECT_FALSE(row.holdCrew || row.bailOut || row.noDriveOrTraverse) << mode;
    }
}

}  // namespace
