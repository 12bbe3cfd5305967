// Points on a vehicle's locations in its own frame and the world, where a
// crewman climbing out steps down, and the points the crew pose step hands on.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../vehicle_test_support.h"
#include "core/math/random.h"
#include "map/battle_map.h"
#include "map/route_fixture.h"
#include "map/terrain/terrain_types.h"
#include "vehicles/crew/crew_poses.h"

namespace {

using namespace vehicle_test;

constexpr float kPi = 3.14159265f;

// Brings an angle into the range from 0 up to but not including 2 pi by adding or taking away
// whole turns; -pi/2 becomes 3 pi/2.
float wrapped(float a) {
    while (a < 0.0f) a += 2.0f * kPi;
    while (a >= 2.0f * kPi) a -= 2.0f * kPi;
    return a;
}
// The shorter way round between two headings, at most pi. 0.1 and 6.2 differ by 6.1 but lie only
// about 0.18 apart, which a plain difference would miss where the circle closes.
float angleGap(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 2.0f * kPi);
    return std::min(d, 2.0f * kPi - d);
}

// Draws that answer in turn from a list (then the last one again).
struct ListedDraws : BattleDrawSource {
    // At least one value must be listed before a draw is taken, as size() - 1 would wrap on an
    // empty list.
    std::vector<int32_t> values;
    // Goes on counting after the list has run out, so a test can read from it how many draws were
    // made.
    size_t next_ = 0;
    int32_t next() override { return values[std::min(next_++, values.size() - 1)]; }
};

TEST(VehicleLocationFrames, APointTurnsAndRisesWithEveryLocationUpItsChain) {
    VehicleScene scene;
    auto tank = makeVehicle(kMediumTankRow);  // hull, turret (1), gun mount (2) on the turret
    tank->locations[1].traverse = kPi / 2.0f;
    struct Case {
        const char* what;
        int32_t location;
        float elevation;
        Vec3 point;
        Vec3 expected;
        float heading, expectedHeading;
    };
    const float e = 0.3f;
    const Case cases[] = {
        {"the hull is the vehicle's frame", 0, 0.0f, {2, 1, 0.5f}, {2, 1, 0.5f}, 0.25f, 0.25f},
        {"the turret turned a quarter left", 1, 0.0f, {1, 0, 0.5f}, {0, 1, 0.5f}, 0.0f, kPi / 2.0f},
        {"the gun raised on the turned turret", 2, e, {1, 0, 0}, {0, std::cos(e), std::sin(e)}, 0.0f, kPi / 2.0f},
    };
    for (const Case& c : cases) {
        // Set anew for each case. Raised by 0.3, the point (1, 0, 0) becomes about (0.955, 0,
        // 0.296), and the turret's quarter turn carries it to (0, 0.955, 0.296). The heading takes
        // the turn but not the elevation.
        tank->locations[2].elevation = c.elevation;
        Vec3 p = c.point;
        float h = c.heading;
        tank->locationPointToWorld(true, c.location, p, h);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f) << c.what;
        EXPECT_NEAR(p.z, c.expected.z, 1e-5f) << c.what;
        EXPECT_NEAR(angleGap(h, c.expectedHeading), 0.0f, 1e-5f) << c.what;
    }
    // In the world the hull's place and heading come on top.
    tank->WorldObject::position = Vec3(100.0f, 50.0f, 3.0f);
    tank->orientation = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.5f);
    tank->locations[2].elevation = 0.0f;
    Vec3 p(4.0f, 0.0f, 0.0f);
    float h = 0.0f;
    tank->locationPointToWorld(false, 0, p, h);
    EXPECT_NEAR((p - tank->WorldObject::position).length(), 4.0f, 1e-4f);
    EXPECT_NEAR(angleGap(h, tank->heading()), 0.0f, 1e-5f) << "the hull's x axis is its heading";
    EXPECT_NEAR(angleGap(std::atan2(p.y - 50.0f, p.x - 100.0f), tank->heading()), 0.0f, 1e-5f);
    Vec3 q(1.0f, 0.0f, 0.0f);
    float hq = 0.0f;
    tank->locationPointToWorld(false, 1, q, hq);
    EXPECT_NEAR(angleGap(hq, wrapped(tank->heading() + kPi / 2.0f)), 0.0f, 1e-5f) << "the turret on the hull";
}

class VehicleExits : public ::testing::Test {
protected:
    void SetUp() override {
        installBattleDrawSource(&draws);
        draws.values = {1 << 30};  // every draw at the middle: no jitter
        tank = makeVehicle(kMediumTankRow);
        tank->WorldObject::position = Vec3(60.0f, 40.0f, 0.0f);
        tank->orientation = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 1.0f);
        tank->hatches[0].groundPoint.position = Vec3(0.5f, 2.3f, 0.0f);
        tank->hatches[0].groundPoint.heading = 4.71f;
    }
    void TearDown() override { installBattleDrawSource(nullptr); }
    float fromCentre(const Vec3& p) const {
        return std::hypot(p.x - tank->WorldObject::position.x, p.y - tank->WorldObject::position.y);
    }
    VehicleScene scene;
    ListedDraws draws;
    std::unique_ptr<Vehicle> tank;
};

TEST_F(VehicleExits, AManStepsDownBesideAMobileVehicleFacingAwayOrInPlaceFacingIt) {
    Vec3 inPlace, out;
    float hInPlace = 0.0f, hOut = 0.0f;
    // The first argument chooses between in place and stepping down, the third switches the jitter
    // on. Both calls use hatch 0, so only the first argument can make their results differ.
    tank->hatchExitPoint(true, 0, false, inPlace, hInPlace);
    tank->hatchExitPoint(false, 0, false, out, hOut);
    // About 2.35 m, the ground point's flat distance from the vehicle's centre, which moving and
    // turning the vehicle does not change. Stepping down therefore ends at about 1.35 m.
    const float reach = std::hypot(0.5f, 2.3f);
    EXPECT_NEAR(fromCentre(inPlace), reach, 1e-4f) << "in place: at the ground point";
    EXPECT_NEAR(fromCentre(out), reach - 1.0f, 1e-4f) << "stepping down: 1 m in toward the vehicle";
    const float toVehicle =
        wrapped(std::atan2(tank->WorldObject::position.y - inPlace.y, tank->WorldObject::position.x - inPlace.x));
    EXPECT_NEAR(angleGap(hInPlace, toVehicle), 0.0f, 1e-4f) << "in place he faces the vehicle";
    EXPECT_NEAR(angleGap(hOut, wrapped(toVehicle + kPi)), 0.0f, 1e-4f) << "stepping down he turns about";
    // With jitter each of x and y strays by at most 0.85 m, by the battle's draws.
    draws.values = {0, 2147483647};
    // Counting restarts here, so the first draw is 0 and the total below belongs to this call
    // alone.
    draws.next_ = 0;
    Vec3 jittered;
    float hj = 0.0f;
    tank->hatchExitPoint(true, 0, true, jittered, hj);
    EXPECT_EQ(draws.next_, 2u) << "two draws, x then y";
    // One axis alone could stray by 0.85 m at most, so more than 1 m shows that both moved; the
    // limit for the two together is about 1.20 m.
    EXPECT_GT((jittered - inPlace).length(), 1.0f);
    EXPECT_LE((jittered - inPlace).length(), std::sqrt(2.0f) * 0.85f + 1e-4f);
}

TEST_F(VehicleExits, BehindAVehicleThatCannotMoveHeStepsOffAlongHisGroundHeading) {
    auto bunker = makeVehicle(kBunkerRow);
    ASSERT_EQ(bunker->mobilityStatus(), 3u);
    bunker->hatches.resize(1);  // a door at its side
    bunker->hatches[0].groundPoint.position = Vec3(0.0f, 3.0f, 0.0f);
    bunker->hatches[0].groundPoint.heading = kPi / 2.0f;
    Vec3 out;
    float h = 0.0f;
    bunker->hatchExitPoint(false, 0, false, out, h);
    // 90 minus 170 degrees is -80, so a step of 2.5 m from the ground point (0, 3) ends near
    // (0.43, 0.54).
    const float off = kPi / 2.0f - 170.0f * kPi / 180.0f;
    EXPECT_NEAR(out.x, 2.5f * std::cos(off), 1e-4f);
    EXPECT_NEAR(out.y, 3.0f + 2.5f * std::sin(off), 1e-4f);
    EXPECT_NEAR(angleGap(h, kPi / 2.0f), 0.0f, 1e-5f) << "his heading stays the ground heading";
    Vec3 none;
    float hn = 0.0f;
    tank->hatchExitPoint(false, 99, false, none, hn);
    EXPECT_NEAR((none - tank->WorldObject::position).length(), 0.0f, 1e-6f) << "no such hatch: the vehicle's spot";
}

TEST_F(VehicleExits, OnTheMapTheExitStaysInsideAndOutOfTheWater) {
    auto map = std::make_unique<BattleMap>(8, 8, nullptr);
    // With dirt on the whole map there is no water to shift the exit, which leaves the map's edge
    // to be tested.
    for (int32_t cy = 0; cy < map->cellRows; ++cy)
        for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
    map->markObstacleProximity();
    map->cellGrid.createSquareCells();
    routefix::linkSquareNeighbours(*map);
    BattleMap* previous = currentMap;
    currentMap = map.get();
    // A tank at the map's west edge facing north: its left (west) side's exit would lie off the map.
    // (A turn about z by a gives the heading -a.)
    tank->WorldObject::position = Vec3(1.0f, 40.0f, 0.0f);
    // A point 2.5 m to the left of a tank at x = 1 that faces north has x = -1.5, off the map. The
    // in-place exit takes no 1 m step toward the vehicle, so the pull alone brings it to 0.8 or
    // more, still west of the tank's centre.
    tank->hatches[0].groundPoint.position = Vec3(0.0f, 2.5f, 0.0f);
    tank->orientation = Quaternion::fromAxisAngle(Vec3(0, 0, 1), -kPi / 2.0f);
    ASSERT_NEAR(angleGap(tank->heading(), kPi / 2.0f), 0.0f, 1e-5f);
    Vec3 out;
    float h = 0.0f;
    tank->hatchExitPoint(true, 0, false, out, h);
    EXPECT_GE(out.x, 0.8f - 1e-5f) << "pulled 0.8 m inside the map";
    EXPECT_LT(out.x, 1.0f);
    currentMap = previous;
}

TEST(VehicleCrewPosePoints, StandingUpInAHatchGivesItsPointInTheWorldClimbingOutTheExit) {
    VehicleScene scene;
    auto tank = makeVehicle(kMediumTankRow);
    ASSERT_GE(tank->hatches.size(), 1u);
    CrewStation& commander = tank->stations[0];
    HatchState& cupola = tank->hatches[0];
    ASSERT_EQ(cupola.location, 1u) << "the commander's cupola turns with the turret";
    cupola.hatchPoint.position = Vec3(1.0f, 0.0f, 2.0f);
    cupola.hatchPoint.heading = 0.0f;
    // Half a turn carries the hatch point (1, 0, 2) to (-1, 0, 2); its height is untouched.
    tank->locations[1].traverse = kPi;  // the turret turned to the rear
    commander.posture = 31;  // standing in hatch 0
    commander.lastPose = -5;
    CrewPose pose = crewPoseFor(*tank, commander, 53);
    ASSERT_TRUE(pose.hasPoint);
    EXPECT_TRUE(pose.pointInWorld) << "the man walks to it";
    EXPECT_NEAR(pose.point.x, -1.0f, 1e-5f) << "the hatch has turned round with the turret";
    EXPECT_NEAR(pose.point.z, 2.0f, 1e-5f);
    EXPECT_NEAR(angleGap(pose.heading, kPi), 0.0f, 1e-5f);
    // Nothing is changed between the two calls, so the first must have noted the pose in the
    // station. A caller has to use the point when it is given.
    pose = crewPoseFor(*tank, commander, 53);
    EXPECT_FALSE(pose.hasPoint) << "only when he comes up into it";
    // Wherever the tank stands, the point is on it.
    tank->WorldObject::position = Vec3(30.0f, 20.0f, 1.0f);
    // Setting lastPose back makes his coming into the hatch count as new, and the point is given
    // again: (30 - 1, 20 + 0, 1 + 2).
    commander.lastPose = -5;
    pose = crewPoseFor(*tank, commander, 53);
    ASSERT_TRUE(pose.hasPoint);
    EXPECT_NEAR(pose.point.x, 29.0f, 1e-4f);
    EXPECT_NEAR(pose.point.y, 20.0f, 1e-4f);
    EXPECT_NEAR(pose.point.z, 3.0f, 1e-4f);

    ListedDraws draws;
    draws.values = {1 << 30};  // no jitter
    installBattleDrawSource(&draws);
    commander.posture = 129;  // climbing out through hatch 0
    commander.wordA = 1;      // the exit is marked
    tank->WorldObject::position = Vec3(30.0f, 30.0f, 0.0f);
    pose = crewPoseFor(*tank, commander, 53);
    ASSERT_TRUE(pose.hasPoint);
    EXPECT_TRUE(pose.pointInWorld);
    EXPECT_GT((pose.point - tank->WorldObject::position).length(), 0.1f) << "beside the vehicle";
    EXPECT_EQ(commander.wordA, 0u) << "the exit once marked is taken";
    // The call before cleared wordA, so the exit point is handed out once for one marking.
    pose = crewPoseFor(*tank, commander, 53);
    EXPECT_FALSE(pose.hasPoint);
    installBattleDrawSource(nullptr);
}

}  // namespace
