// The drive step's rules that need no map: speed caps, giving way to a
// standing vehicle (closing to a 2 m gap, giving up after 4 s at walking
// pace), the mobility answers and placement keeping the heading.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/time/game_timer.h"
#include "../vehicle_test_support.h"
#include "units/team/team.h"
#include "vehicles/movement/vehicle_mobility.h"

namespace {

using vehicle_test::VehicleScene;
using vehicle_test::makeVehicle;

// A world whose time and vehicle list the test sets by hand, so a wait can be stepped to the exact
// millisecond. The list holds plain pointers; the test body owns the vehicles, so they are gone
// once it ends, before TearDown runs.
struct TwoVehicleWorld : VehicleMoveWorld {
    std::vector<Vehicle*> vehicles;
    uint32_t clock = 50000;
    uint32_t now() const override { return clock; }
    void collectVehicles(std::vector<Vehicle*>& out) const override { out = vehicles; }
};

class VehicleDriveRules : public ::testing::Test {
protected:
    void SetUp() override { installVehicleMoveWorld(&moveWorld); }
    // The installed world is a member of the fixture, so it has to be taken out before the fixture
    // is destroyed, or later tests would find a dangling pointer.
    void TearDown() override { installVehicleMoveWorld(nullptr); }
    VehicleScene scene;
    TwoVehicleWorld moveWorld;
};

TEST_F(VehicleDriveRules, PlanningAndFlailingCapTheSpeed) {
    std::unique_ptr<Vehicle> v = makeVehicle(vehicle_test::kMediumTankRow);
    EXPECT_FLOAT_EQ(v->speedCap(), v->type->maxSpeed);
    {
        TimerQueue queue;
        // Standing in a timer queue is what speedCap() takes as the route being planned. The
        // vehicle is taken out again below, so the flailing cap is then measured on its own.
        queue.insert(v.get());
        EXPECT_FLOAT_EQ(v->speedCap(), 2.6821668f) << "while its route is planned";
        queue.remove(v.get());
    }
    v->motion.flailing = true;
    EXPECT_FLOAT_EQ(v->speedCap(), 0.8940556f);
}

// The ordered pace limits the speed: each order kind's speed class gives its
// limit; the classes without one leave the vehicle's own top speed.
TEST_F(VehicleDriveRules, TheOrderedPaceCapsTheSpeed) {
    std::unique_ptr<Vehicle> v = makeVehicle(vehicle_test::kTruckRow);
    Team owner;
    v->ownerUnit = &owner;
    const float top = v->type->maxSpeed;
    // The largest limit in the table is 8.941 m/s. A slower vehicle could not tell a paced order
    // from one without a limit.
    ASSERT_GT(top, 9.0f);
    struct Case {
        uint32_t orderKind;  // its speed class in brackets
        float cap;
    };
    const Case cases[] = {
        {7, 1.565f},   // (2) careful
        {9, 4.47f},    // (3)
        {5, 4.47f},    // (4)
        {3, 8.941f},   // (5) fast
        {11, 3.576f},  // (8) reverse
        {15, 4.47f},   // (9)
        {1, top},      // (6) no limit
        {10, top},     // (7) no limit
    };
    for (const Case& c : cases) {
        // One waypoint replaces the whole list, so the order kind of this case alone sets the
        // pace.
        owner.waypoints.assign(1, Waypoint::toCell(c.orderKind, 0));
        EXPECT_NEAR(v->speedCap(), c.cap, 1e-3f) << "order kind " << c.orderKind;
    }
    owner.waypoints.clear();
    EXPECT_FLOAT_EQ(v->speedCap(), top) << "no order, no pace";
    // The team is declared after the vehicle and so is destroyed first; the vehicle must not still
    // point to it when its own turn comes.
    v->ownerUnit = nullptr;
}

TEST_F(VehicleDriveRules, AVehicleBehindAStandingOneClosesToTwoMetresThenGivesUp) {
    std::unique_ptr<Vehicle> a = makeVehicle(vehicle_test::kMediumTankRow);
    std::unique_ptr<Vehicle> b = makeVehicle(vehicle_test::kMediumTankRow);
    moveWorld.vehicles = {a.get(), b.get()};
    const float hull = a->type->hullLength;
    a->WorldObject::position = Vec3(100.0f, 100.0f, 0.0f);
    // Both hulls have the same length, so centres one hull length apart would touch. The 2 m gap
    // and 8 m more leave exactly 8 m to brake in.
    b->WorldObject::position = Vec3(100.0f + hull + 2.0f + 8.0f, 100.0f, 0.0f);
    a->route = {Vec3(200.0f, 100.0f, 0.0f)};
    a->WorldObject::velocity = Vec3(5.0f, 0.0f, 0.0f);

    float target = 10.0f;
    EXPECT_FALSE(a->checkVehicleAhead(&target, false));
    const float decel = brakingDeceleration(a->totalWeight());
    // From v * v = 2 * a * d with d = 8. The result lies below the wanted 10 m/s only while the
    // deceleration is under 6.25, since 2 * 6.25 * 8 = 100.
    EXPECT_NEAR(target, std::sqrt(2.0f * decel * 8.0f), 1e-3f) << "slows to stop 2 m short";

    b->WorldObject::position = Vec3(100.0f + hull + 2.0f, 100.0f, 0.0f);
    target = 10.0f;
    a->checkVehicleAhead(&target, false);
    EXPECT_FLOAT_EQ(target, 0.0f) << "at the 2 m gap it stops";

    // At walking pace it waits 4 s before it drops its route.
    a->WorldObject::velocity = Vec3(1.0f, 0.0f, 0.0f);
    target = 10.0f;
    EXPECT_FALSE(a->checkVehicleAhead(&target, false)) << "the wait starts";
    moveWorld.clock += 4000;
    EXPECT_FALSE(a->checkVehicleAhead(&target, false)) << "4000 ms is not yet more than 4000 ms";
    EXPECT_FALSE(a->route.empty());
    moveWorld.clock += 1;
    // True tells the caller that the route was given up. The wait began at 50000 and the clock now
    // reads 54001, the first millisecond past the limit.
    EXPECT_TRUE(a->checkVehicleAhead(&target, false));
    EXPECT_TRUE(a->route.empty());
    // The stamp now holds the moment of giving up, 54001, not the start of the wait. It outlives
    // the dropped route, and 10 s later it still rules out the straight shortcut.
    EXPECT_EQ(a->motion.blockedSince, moveWorld.clock);
    EXPECT_FALSE(straightShortcutAllowed(moveWorld.clock + 10000, a->motion.blockedSince));
}

TEST_F(VehicleDriveRules, AVehicleOffToTheSideIsNotInTheWay) {
    std::unique_ptr<Vehicle> a = makeVehicle(vehicle_test::kMediumTankRow);
    std::unique_ptr<Vehicle> b = makeVehicle(vehicle_test::kMediumTankRow);
    moveWorld.vehicles = {a.get(), b.get()};
    a->WorldObject::position = Vec3(100.0f, 100.0f, 0.0f);
    // Along x it is only 8 m ahead, nearer than the vehicle that forced braking in the test above,
    // so the 10 m sideways must be what leaves the target speed alone.
    b->WorldObject::position = Vec3(108.0f, 110.0f, 0.0f);
    a->WorldObject::velocity = Vec3(5.0f, 0.0f, 0.0f);
    float target = 10.0f;
    EXPECT_FALSE(a->checkVehicleAhead(&target, false));
    EXPECT_FLOAT_EQ(target, 10.0f);
}

TEST_F(VehicleDriveRules, MobilityAnswers) {
    std::unique_ptr<Vehicle> bunker = makeVehicle(vehicle_test::kBunkerRow);
    EXPECT_EQ(bunker->mobilityStatus(), 3u) << "a type without speed never moves";
    std::unique_ptr<Vehicle> tank = makeVehicle(vehicle_test::kMediumTankRow);
    EXPECT_EQ(tank->mobilityStatus(), 0u);
    tank->setMobilityState(MobilityState::Bogged);
    EXPECT_EQ(tank->mobilityStatus(), 1u);
    const int32_t drive = componentIndex(tank->type->row, 103, 0, 0);
    // A negative index means no such component was found; cast to size_t below, it would reach far
    // outside the list.
    ASSERT_GE(drive, 0);
    tank->components[size_t(drive)].damage = 1.0f;
    // The stored state is still Bogged, which alone answers 1, so the 2 shows that the component's
    // damage is weighed first.
    EXPECT_EQ(tank->mobilityStatus(), 2u) << "a destroyed drive immobilises whatever the stored state";
}

TEST_F(VehicleDriveRules, PlacingWithoutAHeadingKeepsTheOrientation) {
    std::unique_ptr<Vehicle> v = makeVehicle(vehicle_test::kMediumTankRow);
    v->orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, 1.2f);
    // A negative heading stands for none given. Zero cannot serve for that, being a real heading,
    // as the second placement at the same point shows.
    v->placeAt(Vec3(50.0f, 60.0f, 0.0f), false, -1.0f);
    EXPECT_NEAR(v->heading(), 1.2f, 1e-5f);
    EXPECT_FLOAT_EQ(v->WorldObject::position.x, 50.0f);
    v->placeAt(Vec3(50.0f, 60.0f, 0.0f), false, 0.0f);
    EXPECT_NEAR(v->heading(), 0.0f, 1e-5f) << "heading 0 points the hull along +x";
}

TEST_F(VehicleDriveRules, OutsideTheExecutionPhaseAVehicleIsHeld) {
    std::unique_ptr<Vehicle> v = makeVehicle(vehicle_test::kMediumTankRow);
    v->WorldObject::velocity = Vec3(3.0f, 0.0f, 0.0f);
    // A single 50 ms step must take away the whole 3 m/s: the vehicle is stopped outright, not
    // braked by degrees.
    v->driveStep(nullptr, 50);
    EXPECT_FLOAT_EQ(v->WorldObject::velocity.length(), 0.0f);
}

}  // namespace
