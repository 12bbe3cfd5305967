// A man climbing in: at his boarding hatch he shows the climb to it, then
// the crew step brings him on from the hatch to his seat at walking pace,
// where he sits standing out with the hatch opened; a hatch the vehicle does
// not have holds nobody up.
#include <gtest/gtest.h>

#include <cmath>

#include "crew_test_fixture.h"
#include "vehicles/crew/crew_poses.h"
#include "vehicles/vehicle.h"

namespace {

using namespace crewtest;

constexpr size_t kDriver = 3;
constexpr uint8_t kLoaderHatch = 1, kDriverHatch = 2;
constexpr uint32_t kStepMs = 50;
constexpr int32_t kClimbInPose = 9;
constexpr uint32_t kReady = 51;

class VehicleClimbInTest : public CrewFixture {
protected:
    void SetUp() override {
        CrewFixture::SetUp();
        for (HatchState& h : v->hatches) h.state = HatchMotion::Closed;
        clockMs = 100000;
    }
    // A new man boarding the station; the station he takes.
    CrewStation& board(size_t station) {
        SoldierUnitData data;
        soldiers.push_back(Soldier::create(5, 3, uint32_t(soldiers.size()), data, nullptr));
        v->seatAtStation(soldiers.back().get(), int32_t(station));
        return v->stations[station];
    }
    // Crew steps until he sits; the game time it took (0 when he never did).
    uint32_t stepsUntilSeated(CrewStation& st, uint32_t mostMs) {
        for (uint32_t ms = kStepMs; ms <= mostMs; ms += kStepMs) {
            clockMs += kStepMs;
            v->weaponsStep(kStepMs);
            if (st.posture == kPostureSeated) return ms;
        }
        return 0;
    }
};

// The way from the hatch to the seat is walked at 2 m/s, whatever its length.
TEST_F(VehicleClimbInTest, FromTheHatchHeWalksToHisSeatAtTwoMetresASecond) {
    // 3 m takes 1500 ms; lengths between whole steps end on the step past them.
    const float lengths[] = {3.0f, 1.0f, 0.35f, 4.42f};
    for (const float metres : lengths) {
        CrewStation& st = board(kDriver);
        ASSERT_EQ(st.posture, kPostureInHatch + kDriverHatch) << "the driver boards by his own hatch";
        ASSERT_EQ(v->hatches[kDriverHatch].location, 0) << "the driver's hatch is on the hull, as his seat";
        v->hatches[kDriverHatch].hatchPoint.position = st.modeSeat(2).position + Vec3(metres, 0.0f, 0.0f);
        // His climb to the hatch is over: he comes in from it.
        st.posture = uint8_t(kPostureFromHatch + kDriverHatch);
        SeatPoint from, to;
        v->stationFrames(st, from, to);
        ASSERT_NEAR((to.position - from.position).length(), metres, 1e-4f);

        const uint32_t expected = uint32_t(std::ceil(metres * 500.0f / float(kStepMs) - 1e-3f)) * kStepMs;
        EXPECT_EQ(stepsUntilSeated(st, 10000), expected) << metres << " m";
        EXPECT_EQ(st.mode, 2) << "he comes in standing out";
        EXPECT_EQ(st.crewState, kReady);
        EXPECT_EQ(v->hatches[kDriverHatch].state, HatchMotion::Opening) << "his hatch is opened";
        v->removeOccupant(st.occupant, true);
        v->hatches[kDriverHatch].state = HatchMotion::Closed;
    }
}

// Until he sits he works nothing: the crew step gives him no task on the way.
TEST_F(VehicleClimbInTest, OnHisWayInHeTakesNoTask) {
    CrewStation& st = board(kLoader);
    st.posture = uint8_t(kPostureFromHatch + kLoaderHatch);
    v->hatches[kLoaderHatch].hatchPoint.position = Vec3(0.0f, 40.0f, 0.0f);  // a long way in
    for (int i = 0; i < 10; ++i) {
        clockMs += kStepMs;
        v->weaponsStep(kStepMs);
        ASSERT_EQ(st.posture, kPostureFromHatch + kLoaderHatch);
        EXPECT_EQ(st.hasTask, 0);
    }
    EXPECT_GT(st.moveShare, 0.0f);
    EXPECT_LT(st.moveShare, 1.0f);
}

// Boarding by a hatch the vehicle has no record of (the boarding hatch of a
// position whose fallback chain ended), or the odd bytes past the thirty-one
// hatches, leave nobody hanging: he is in his seat at the next step.
TEST_F(VehicleClimbInTest, AHatchTheVehicleLacksLetsHimInAtOnce) {
    struct Case {
        const char* name;
        uint8_t posture;
    };
    const Case cases[] = {
        {"boarding by hatch 20", uint8_t(kPostureInHatch + 20)},
        {"coming in from hatch 20", uint8_t(kPostureFromHatch + 20)},
        {"a byte no hatch is named by", 100},
    };
    ASSERT_LT(v->hatches.size(), 20u);
    for (const Case& c : cases) {
        CrewStation& st = board(kGunner);
        st.posture = c.posture;
        EXPECT_EQ(stepsUntilSeated(st, kStepMs), kStepMs) << c.name;
        EXPECT_EQ(st.mode, 2) << c.name;
        v->removeOccupant(st.occupant, true);
    }
}

// A man who is not yet through his hatch stays there while the crew step
// runs: his climb to it is his own, and ends only when he gets there.
TEST_F(VehicleClimbInTest, AtAHatchOfTheVehicleHeWaitsForHisClimbToEnd) {
    CrewStation& st = board(kLoader);
    for (int i = 0; i < 40; ++i) {
        clockMs += kStepMs;
        v->weaponsStep(kStepMs);
    }
    EXPECT_EQ(st.posture, kPostureInHatch + kLoaderHatch);
    EXPECT_EQ(st.hasTask, 0);
}

// The pose at the hatch: one of the hatch's own, else the climb to it from
// the ground, to the hatch's point in the world wherever the vehicle stands.
TEST_F(VehicleClimbInTest, AtHisHatchHeClimbsToItsPointInTheWorld) {
    v->WorldObject::position = Vec3(300.0f, 200.0f, 12.0f);
    v->orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, 1.2f);
    CrewStation& st = board(kLoader);
    custom.hatches[kLoaderHatch].wordA = 0;
    const CrewPose pose = crewPoseFor(*v, st, kReady);
    EXPECT_EQ(pose.pose, kClimbInPose);
    ASSERT_TRUE(pose.hasPoint);
    EXPECT_TRUE(pose.pointInWorld);
    Vec3 expected = v->hatches[kLoaderHatch].hatchPoint.position;
    float heading = v->hatches[kLoaderHatch].hatchPoint.heading;
    v->locationPointToWorld(false, v->hatches[kLoaderHatch].location, expected, heading);
    EXPECT_NEAR((pose.point - expected).length(), 0.0f, 1e-4f);
    EXPECT_LT((pose.point - v->WorldObject::position).length(), 5.0f) << "the hatch is on the vehicle, where it stands";
    EXPECT_NEAR(pose.heading, heading, 1e-5f);
}

}  // namespace
