// Whether the men aboard can still work the vehicle, headless: seats count by
// class, a crew of its own must make its lost drivers good from the
// commanders, gunners and loaders left, and an intact vehicle that falls
// short is bailed out of in the next step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crew_test_fixture.h"
#include "units/team/team.h"

namespace {

using namespace crewtest;

// Five seats of known classes: commander 4, loader 5, gunner 5, driver 7
// (0 once the vehicle cannot move), assistant driver 3.
constexpr uint32_t kSeatRoles[5] = {16, 21, 18, 23, 24};
constexpr uint32_t kCmd = 1, kLdr = 2, kGnr = 4, kDrv = 8, kAsst = 16;

struct CountCase {
    const char* name;
    uint32_t lost;      // seats without a fit man
    bool ownCrew;       // the type's crew counts apart, and the crew unit exists
    bool immobile;      // its drive destroyed
    bool staticType;
    bool canDrive;
    uint32_t condition;  // after a step with an owner in an execution phase
};

class VehicleCrewCount : public CrewFixture, public ::testing::WithParamInterface<CountCase> {
protected:
    void SetUp() override {
        CrewFixture::SetUp();
        ASSERT_GE(v->stations.size(), 5u);
        for (size_t i = 0; i < v->stations.size(); ++i) {
            custom.crew[v->stations[i].position].role = i < 5 ? kSeatRoles[i] : 26;
            if (i >= 5) v->stations[i].occupant = nullptr;
        }
    }
    void TearDown() override {
        v->ownerUnit = nullptr;
        v->crewUnit = nullptr;
        CrewFixture::TearDown();
    }
    // Mans the five seats; the lost ones lie wounded (or are empty, every other one).
    void crew(uint32_t lost) {
        for (size_t i = 0; i < 5; ++i) {
            CrewStation& s = man(i);
            if (!(lost & (1u << i))) continue;
            if (i % 2 == 0) s.occupant->timeOutOfAction = 1;
            else s.occupant = nullptr;
        }
    }
    Team owner, crewTeam;
};

TEST_P(VehicleCrewCount, TheClassesLeftDecide) {
    const CountCase& c = GetParam();
    custom.controllerFlag = c.ownCrew ? 1 : 0;
    v->crewUnit = c.ownCrew ? &crewTeam : nullptr;
    if (c.staticType) custom.maxSpeed = 0.0f;
    if (c.immobile) {
        const int32_t drive = componentIndex(custom.row, 103, 0, 0);
        ASSERT_GE(drive, 0);
        v->components[size_t(drive)].damage = 1.0f;
    }
    crew(c.lost);
    Soldier* driver = reinterpret_cast<Soldier*>(1);
    EXPECT_EQ(v->crewCanDrive(&driver), c.canDrive);
    const CrewStation& d = v->stations[3];
    EXPECT_EQ(driver, (c.lost & kDrv) ? nullptr : d.occupant) << "the driver seated, when fit";

    v->ownerUnit = &owner;
    clockMs = 100000;
    v->tick(50);
    EXPECT_EQ(v->condition, c.condition);
    if (c.condition != 0) EXPECT_TRUE(v->bailOutTimer.enabled && v->bailOutTimer.dueMs > clockMs);
    // With nobody left to bail out of a vehicle that rides with its
    // passengers, the owner loses it instead.
    const bool released = !c.canDrive && !c.ownCrew && c.lost == (kCmd | kLdr | kGnr | kDrv | kAsst);
    EXPECT_EQ(v->ownerUnit, released ? nullptr : static_cast<Unit*>(&owner));
}

INSTANTIATE_TEST_SUITE_P(
    Crews, VehicleCrewCount,
    ::testing::Values(CountCase{"all_aboard", 0, true, false, false, true, 0},
                      CountCase{"driver_lost_others_stand_in", kDrv, true, false, false, true, 0},
                      CountCase{"two_loaders_and_driver_lost", kDrv | kLdr | kGnr, true, false, false, true, 0},
                      CountCase{"only_the_commander_left", kDrv | kLdr | kGnr | kAsst, true, false, false, false, 2},
                      CountCase{"only_a_loader_left", kDrv | kCmd | kAsst | kLdr, true, false, false, false, 2},
                      CountCase{"loaders_stand_in_for_the_driver", kDrv | kCmd | kAsst, true, false, false, true, 0},
                      CountCase{"a_stuck_vehicle_needs_no_driver", kDrv | kLdr | kGnr | kAsst, true, true, false, true, 0},
                      CountCase{"passengers_crew_needs_one_man", kDrv | kLdr | kGnr | kAsst, false, false, false, true, 0},
                      CountCase{"only_the_driver_left", kCmd | kLdr | kGnr | kAsst, false, false, false, true, 0},
                      CountCase{"nobody_fit_aboard", kCmd | kLdr | kGnr | kDrv | kAsst, false, false, false, false, 0},
                      CountCase{"nobody_fit_in_own_crew", kCmd | kLdr | kGnr | kDrv | kAsst, true, false, false, false, 2},
                      CountCase{"a_static_type_is_always_worked", kCmd | kLdr | kGnr | kDrv | kAsst, true, false, true, true, 0}),
    [](const ::testing::TestParamInfo<CountCase>& i) { return std::string(i.param.name); });

// A man of a lesser seat moves up to the driver's: always in a vehicle whose
// crew rides with its passengers; in one with a crew of its own only when
// the owning unit holds him.
TEST_F(VehicleCrewCount, ALesserSeatMovesUpToTheDriversSeat) {
    crew(kDrv);
    EXPECT_TRUE(v->crewCanDrive(nullptr));
    EXPECT_EQ(v->crewReshuffle, 1);
    custom.controllerFlag = 1;
    v->crewUnit = &crewTeam;
    v->ownerUnit = &owner;
    EXPECT_TRUE(v->crewCanDrive(nullptr));
    EXPECT_EQ(v->crewReshuffle, 0) << "the owner holds none of them";
}

// Men aboard who have given up (surrendering) are no crew, but they can still
// climb out: the vehicle is bailed out of, and keeps its owner.
struct SurrenderWorld : PhaseWorld {
    int32_t soldierAction(const Soldier*) const override { return 90; }
};

TEST_F(VehicleCrewCount, MenWhoGaveUpBailOut) {
    SurrenderWorld giving;
    installVehicleWorld(&giving);
    crew(0);
    v->ownerUnit = &owner;
    clockMs = 100000;
    EXPECT_FALSE(v->crewCanDrive(nullptr));
    v->tick(50);
    EXPECT_EQ(v->condition, 1u);
    EXPECT_EQ(v->ownerUnit, &owner);
    installVehicleWorld(&world);
}

// Without an owner, or with one getting out, the crew count orders nobody out.
TEST_F(VehicleCrewCount, NoOwnerOrADismountOrdersNobodyOut) {
    crew(kCmd | kLdr | kGnr | kDrv | kAsst);
    clockMs = 100000;
    v->tick(50);
    EXPECT_EQ(v->condition, 0u) << "no owner";
    owner.state = 13;
    ASSERT_TRUE(owner.isDismounting());
    v->ownerUnit = &owner;
    v->tick(50);
    EXPECT_EQ(v->condition, 0u) << "its unit is getting out";
}

// Nobody owns the vehicle and its own crew unit has no men left: it is
// given up; an owner, a type whose crew does not count apart, a man left in
// the crew unit or a bail-out under way keep it as it is.
TEST_F(VehicleCrewCount, AnUnownedVehicleWhoseCrewUnitIsGoneIsGivenUp) {
    struct Case {
        const char* name;
        bool owned, ownCrewType, memberLeft;
        uint32_t before, after;
    };
    const Case cases[] = {
        {"crew unit empty", false, true, false, 0, 2},
        {"bailing out and surviving", false, true, false, 1, 2},
        {"already lost", false, true, false, 2, 2},
        {"owned", true, true, false, 0, 0},
        {"no crew of its own", false, false, false, 0, 0},
        {"a man left", false, true, true, 0, 0},
    };
    clockMs = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        crew(0);
        custom.controllerFlag = c.ownCrewType ? 1 : 0;
        v->crewUnit = &crewTeam;
        v->ownerUnit = c.owned ? &owner : nullptr;
        crewTeam.soldiers.clear();
        if (c.memberLeft) crewTeam.soldiers.push_back(soldiers.back().get());
        v->condition = c.before;
        v->bailOutTimer.enabled = 0;
        v->tick(50);
        EXPECT_EQ(v->condition, c.after);
    }
    crewTeam.soldiers.clear();
}

}  // namespace
