// The pose a seated crewman shows, headless: by his posture first (standing
// in or climbing out of a hatch, moving seats, seated), then by the task in
// hand and his crew state; the pose is kept as the station's last pose, which
// decides whether he is seen from outside.
#include <gtest/gtest.h>

#include <string>

#include "crew_test_fixture.h"
#include "vehicles/crew/crew_poses.h"

namespace {

using namespace crewtest;

// Pose codes given to the commander's seat, the main gun's keys and the
// first hatch, each its own number so that a case shows where its pose came from.
constexpr uint32_t kHeadOut = 11, kStanding = 12;
constexpr uint32_t kUpFrom0 = 20, kUpFrom1 = 21, kDownFrom1 = 22, kDownFrom2 = 23;
constexpr uint32_t kGunOperator = 30;
constexpr uint32_t kInHatch = 40, kOutOfHatch = 41;
constexpr int32_t kKept = 99;

constexpr int32_t kNoTask = -1;

struct PoseCase {
    const char* name;
    uint8_t posture;
    int32_t taskKind;  // kNoTask: none in hand
    uint32_t state;
    int32_t mode;
    int32_t targetMode;
    uint8_t crewKey;   // on the main gun (kinds 3..5)
    int32_t pose;
    bool turns;        // the pose carries the turn still to make
};

class CrewPoses : public CrewFixture, public ::testing::WithParamInterface<PoseCase> {
protected:
    void SetUp() override {
        CrewFixture::SetUp();
        CrewPositionRecord& p = custom.crew[v->stations[kCommander].position];
        p.modes[0].modePose = 0;
        p.modes[1].modePose = kHeadOut;
        p.modes[2].modePose = kStanding;
        p.modes[0].transitionPose = kUpFrom0;
        p.modes[1].transitionPose = kUpFrom1;
        p.modes[1].transitionPoseBack = kDownFrom1;
        p.modes[2].transitionPose = kDownFrom2;
        custom.crew[v->stations[kGunner].position].modes[0].modePose = 0;
        custom.components[kMainGun].operatorPose = kGunOperator;
        custom.components[kMainGun].loaderPose = 0;
        ASSERT_FALSE(custom.hatches.empty());
        custom.hatches[0].wordA = kInHatch;
        custom.hatches[0].wordB = kOutOfHatch;
    }
};

TEST_P(CrewPoses, PostureTaskAndStateChooseThePose) {
    const PoseCase& c = GetParam();
    CrewStation& s = man(kCommander);
    s.posture = c.posture;
    s.mode = c.mode;
    s.hasTask = c.taskKind != kNoTask ? 1 : 0;
    s.task.kind = c.taskKind != kNoTask ? uint32_t(c.taskKind) : 0;
    s.task.targetMode = c.targetMode;
    s.task.valueA = uint8_t(kMainGun);
    s.task.valueD = c.crewKey;
    s.facing = 1.0f;
    s.facingGoal = 1.5f;
    s.lastPose = kKept;
    const CrewPose pose = crewPoseFor(*v, s, c.state);
    EXPECT_EQ(pose.pose, c.pose);
    EXPECT_EQ(s.lastPose, c.pose) << "the pose shown is kept";
    EXPECT_EQ(pose.changed, c.pose != kKept);
    EXPECT_EQ(pose.mode, c.mode);
    EXPECT_FLOAT_EQ(pose.angle, c.turns ? 0.5f : 0.0f);
}

constexpr int32_t kHull = int32_t(CrewTaskKind::HullTurn), kTraverseTask = int32_t(CrewTaskKind::Traverse);
constexpr int32_t kFire = int32_t(CrewTaskKind::WeaponFire), kFace = int32_t(CrewTaskKind::Face);
constexpr int32_t kOwn = int32_t(CrewTaskKind::PersonalFire), kChange = int32_t(CrewTaskKind::HatchChange);
constexpr uint8_t kSeated = kPostureSeated;

INSTANTIATE_TEST_SUITE_P(
    Poses, CrewPoses,
    ::testing::Values(
        PoseCase{"closed_down_shows_nothing", kSeated, kNoTask, 53, 0, 0, 0, 0, false},
        PoseCase{"head_out_without_a_task", kSeated, kNoTask, 53, 1, 0, 0, int32_t(kHeadOut), false},
        PoseCase{"traversing_shows_his_mode", kSeated, kTraverseTask, 57, 2, 2, 0, int32_t(kStanding), false},
        PoseCase{"turning_the_hull_shows_his_mode", kSeated, kHull, 56, 1, 1, 0, int32_t(kHeadOut), false},
        PoseCase{"choosing_keeps_the_last_pose", kSeated, kFire, 51, 1, 1, 0, kKept, false},
        PoseCase{"working_the_gun_as_its_operator", kSeated, kFire, 62, 1, 1, 0, int32_t(kGunOperator), false},
        PoseCase{"a_key_without_a_pose_shows_his_mode", kSeated, kFire, 62, 1, 1, 1, int32_t(kHeadOut), false},
        PoseCase{"looking_about_head_out", kSeated, kFace, 76, 1, 1, 0, 2, true},
        PoseCase{"looking_about_closed_down", kSeated, kFace, 76, 0, 0, 0, 0, true},
        PoseCase{"own_weapon_aiming", kSeated, kOwn, 68, 1, 1, 0, 3, false},
        PoseCase{"own_weapon_shooting", kSeated, kOwn, 69, 1, 1, 0, 5, false},
        PoseCase{"own_weapon_after_a_shot_70", kSeated, kOwn, 70, 1, 1, 0, 6, false},
        PoseCase{"own_weapon_waiting_between_bursts", kSeated, kOwn, 71, 1, 1, 0, 7, false},
        PoseCase{"own_weapon_after_a_shot_72", kSeated, kOwn, 72, 1, 1, 0, 8, false},
        PoseCase{"own_weapon_turning_onto_the_target", kSeated, kOwn, 77, 2, 2, 0, 2, true},
        PoseCase{"own_weapon_holding", kSeated, kOwn, 97, 1, 1, 0, 4, false},
        PoseCase{"own_weapon_other_state", kSeated, kOwn, 99, 1, 1, 0, 3, false},
        PoseCase{"own_weapon_from_a_hidden_seat", kSeated, kOwn, 69, 0, 0, 0, 0, false},
        PoseCase{"opening_up_from_inside", kSeated, kChange, 73, 0, 1, 0, int32_t(kUpFrom0), false},
        PoseCase{"standing_up_from_head_out", kSeated, kChange, 73, 1, 2, 0, int32_t(kUpFrom1), false},
        PoseCase{"closing_down_from_head_out", kSeated, kChange, 73, 1, 0, 0, int32_t(kDownFrom1), false},
        PoseCase{"coming_down_from_standing", kSeated, kChange, 73, 2, 1, 0, int32_t(kDownFrom2), false},
        PoseCase{"dischargers_are_another_mount_task", kSeated, int32_t(CrewTaskKind::Dischargers), 67, 1, 1, 0,
                 int32_t(kGunOperator), false},
        PoseCase{"a_task_kind_never_made", kSeated, 2, 53, 1, 1, 0, 0, false},
        PoseCase{"standing_in_the_first_hatch", 31, kNoTask, 53, 1, 1, 0, int32_t(kInHatch), false},
        PoseCase{"climbing_out_of_the_first_hatch", 129, kNoTask, 53, 2, 2, 0, int32_t(kOutOfHatch), false},
        PoseCase{"moving_to_a_hidden_seat", 255 - 1, kNoTask, 78, 0, 0, 0, 0, false},
        PoseCase{"any_other_posture", 5, kNoTask, 53, 0, 0, 0, 1, false}),
    [](const ::testing::TestParamInfo<PoseCase>& i) { return std::string(i.param.name); });

// A passenger closed down in a seat that shows nothing was counted as seen
// until a pose was shown: the seat's last pose starts unset. Once the pose
// step has run he is hidden, and shown again when he heads out.
TEST_F(CrewPoses, AHiddenSeatKeepsItsManOutOfSightOnceHisPoseIsShown) {
    CrewStation& s = man(kCommander);
    s.lastPose = -1;
    s.hasTask = 0;
    EXPECT_TRUE(s.exposesOccupant(*v, false)) << "no pose shown yet";
    crewPoseFor(*v, s, 53);
    EXPECT_EQ(s.lastPose, 0);
    EXPECT_FALSE(s.exposesOccupant(*v, false));
    s.mode = 1;
    crewPoseFor(*v, s, 53);
    EXPECT_TRUE(s.exposesOccupant(*v, false)) << "head out he is seen";
}

// The weapons step shows every crewman's pose as it runs his state.
TEST_F(CrewPoses, TheWeaponsStepKeepsEveryCrewmansPose) {
    CrewStation& s = man(kCommander);
    s.mode = 1;
    s.lastPose = -1;
    s.crewState = crewstate::kWait;
    clockMs = 100000;
    setStationTimer(s, 5000);  // he waits: the state stays
    v->weaponsStep(50);
    EXPECT_EQ(s.crewState, crewstate::kWait);
    EXPECT_EQ(s.lastPose, int32_t(kHeadOut));
}

}  // namespace
