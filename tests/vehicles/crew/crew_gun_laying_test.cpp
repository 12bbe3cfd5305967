// Laying a tank's gun for elevation, headless on a medium tank: the gun sits
// on a weapon location that does not elevate, under the mount that does; the
// mount is what the gunner raises or lowers, within its limits, from wherever
// it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "crew_test_fixture.h"

namespace {

using namespace crewtest;

constexpr uint32_t kElevatingState = 61;
constexpr int32_t kGunMount = 2, kGunLocation = 3;  // the medium tank's pattern
constexpr float kDegree = 0.017453292f;
// The mount's limits: 7.5 degrees either side of 17.5.
constexpr float kLowest = -10.0f * kDegree, kHighest = 25.0f * kDegree;

struct LayCase {
    const char* name;
    float riseDegrees;  // the aim point's elevation seen from the muzzle
};

class CrewGunLaying : public CrewFixture, public ::testing::WithParamInterface<LayCase> {};

TEST_P(CrewGunLaying, TheGunnerRaisesTheMountOntoTheTarget) {
    const LayCase& c = GetParam();
    CrewStation& s = man(kGunner);
    s.hasTask = 1;
    s.task.valueA = uint32_t(kMainGun);
    s.task.weapon = &gun();
    ASSERT_EQ(locationIndex(v->type->row, v->type->components[kMainGun].location), kGunLocation);
    const float h = v->chainHeading(kGunLocation);
    const Vec3 muzzle = v->stationMuzzle(s);
    const float run = 400.0f;
    s.aimPoint = muzzle + Vec3(std::cos(h) * run, std::sin(h) * run, std::tan(c.riseDegrees * kDegree) * run);
    const float goal = std::clamp(c.riseDegrees * kDegree, kLowest, kHighest);

    const float start = v->locations[kGunMount].elevation;
    ASSERT_EQ(v->startElevation(s), kElevatingState);
    EXPECT_NEAR(v->locations[kGunMount].elevationLeft, goal - start, 1e-3f);
    EXPECT_EQ(v->locations[kGunLocation].elevationLeft, 0.0f);
    EXPECT_EQ(v->awaitElevation(s), kElevatingState) << "waits while the mount moves";
    // Once the mount stands on its goal the aim step runs.
    v->locations[kGunMount].elevation = goal;
    v->locations[kGunMount].elevationLeft = 0.0f;
    EXPECT_NEAR(v->locationWorldElevation(kGunLocation, h), goal, 1e-3f);
    EXPECT_NE(v->awaitElevation(s), kElevatingState) << "laid: the aim step runs";
}

INSTANTIATE_TEST_SUITE_P(Targets, CrewGunLaying,
                         ::testing::Values(LayCase{"up_a_slope", 12.0f}, LayCase{"down_in_a_hollow", -6.0f},
                                           LayCase{"above_the_limit", 40.0f}, LayCase{"below_the_limit", -30.0f}),
                         [](const ::testing::TestParamInfo<LayCase>& i) { return std::string(i.param.name); });

}  // namespace
