// How much of a vehicle a viewer sees and where a shot at it is laid: the
// cover between them, from the highest eye class down, hides the lower part.
#include <gtest/gtest.h>

#include <cmath>

#include "../vehicle_test_support.h"
#include "vehicles/movement/vehicle_trailer.h"

namespace {

using namespace vehicle_test;

// A world whose sight lines from the vehicle are blocked at every eye class
// up to blockedUpTo (-1: none), whatever the viewer's class.
struct CoverWorld : RecordingWorld {
    int32_t blockedUpTo = -1;
    mutable uint32_t asked = 0;
    mutable uint32_t viewerClassSeen = 99;
    bool sightLineClear(const Vec3&, uint32_t fromClass, const Vec3&, uint32_t toClass) const override {
        ++asked;
        viewerClassSeen = toClass;
        return int32_t(fromClass) > blockedUpTo;
    }
};

TEST(VehicleVisibleHeight, TheCoverBetweenHidesTheLowerPartAndTheShotGoesToTheMiddleOfTheRest) {
    VehicleScene scene;
    CoverWorld world;
    installVehicleWorld(&world);
    auto tank = makeVehicle(kMediumTankRow);  // 2.7 m high: aimed no higher than 2.6 m
    const float top = tank->type->visibleHeight - 0.1f;
    const Vec3 viewer(300.0f, 0.0f, 1.5f);
    struct Case {
        const char* what;
        int32_t blockedUpTo;
        float expected;
    };
    const Case cases[] = {
        {"in the open", -1, top * 0.5f},
        {"behind a low bank (eye class 0 blocked)", 0, 1.25f + (top - 1.25f) * 0.5f},
        {"behind a wall (up to class 1)", 1, 1.6f + (top - 1.6f) * 0.5f},
        {"behind a hedge (up to class 2)", 2, 2.1f + (top - 2.1f) * 0.5f},
        {"hull down behind a crest (every class)", 3, 2.55f + (top - 2.55f) * 0.5f},
    };
    for (const Case& c : cases) {
        world.blockedUpTo = c.blockedUpTo;
        EXPECT_NEAR(tank->visibleHeightFrom(&viewer, 2), c.expected, 1e-5f) << c.what;
    }
    EXPECT_EQ(world.viewerClassSeen, 2u) << "the viewer's line starts at his own eye class";
    // A jeep hidden to its top by a hedge is aimed at its top.
    auto jeep = makeVehicle(kJeepRow);
    world.blockedUpTo = 2;
    EXPECT_NEAR(jeep->visibleHeightFrom(&viewer, 2), jeep->type->visibleHeight - 0.1f, 1e-5f);
    world.asked = 0;
    EXPECT_NEAR(tank->visibleHeightFrom(nullptr, 2), 0.65f * tank->type->visibleHeight, 1e-5f)
        << "no viewer: 0.65 of its height";
    EXPECT_EQ(world.asked, 0u) << "no sight line without a viewer";
    installVehicleWorld(&scene.world);
}

TEST(VehicleVisibleHeight, AnEmplacementIsAimedAtItsLoopholeAtLeast) {
    VehicleScene scene;
    CoverWorld world;
    installVehicleWorld(&world);
    auto bunker = makeVehicle(kBunkerRow);  // static, dug in (emplacement mount), 1.8 m high
    ASSERT_TRUE(bunker->isStaticType());
    const Vec3 viewer(200.0f, 0.0f, 1.5f);
    world.blockedUpTo = -1;
    EXPECT_NEAR(bunker->visibleHeightFrom(&viewer, 1), 0.98f, 1e-5f) << "dug in: the loophole at 0.98 m";
    world.blockedUpTo = 0;
    EXPECT_NEAR(bunker->visibleHeightFrom(&viewer, 1), 1.25f, 1e-5f) << "covered above the loophole: the cover";
    world.blockedUpTo = 3;
    EXPECT_NEAR(bunker->visibleHeightFrom(&viewer, 1), 1.7f, 1e-5f) << "covered whole: its top";
    // The ammunition dump is no emplacement: the middle of what shows.
    auto dump = makeVehicle(kAmmoDumpRow);
    world.blockedUpTo = -1;
    EXPECT_NEAR(dump->visibleHeightFrom(&viewer, 1), (dump->type->visibleHeight - 0.1f) * 0.5f, 1e-5f);
    installVehicleWorld(&scene.world);
}

}  // namespace

namespace {

using namespace vehicle_test;

// A world of vegetation that halves what the ground shows, in full light
// over ground that doubles what a driving vehicle shows, in a mist.
struct ConcealingWorld : RecordingWorld {
    float ground = 0.5f, driving = 1.0f, ratio = 0.25f;
    const Soldier* firer = nullptr;
    float signature = 0.0f;
    float terrainConcealmentAt(const Vec3&) const override { return ground; }
    float drivingSignatureAt(const Vec3&) const override { return driving; }
    float soldierFireSignature(const Soldier* s) const override { return s == firer ? signature : 7.0f; }
    float visibilityRatio() const override { return ratio; }
};

TEST(VehicleConcealment, TheGroundTheWeatherDrivingAndFireShapeHowFarAVehicleIsSeen) {
    VehicleScene scene;
    ConcealingWorld world;
    installVehicleWorld(&world);
    auto tank = makeVehicle(kMediumTankRow);
    const VehicleType& t = *tank->type;
    const float plainBase = std::pow((t.length + t.width) * t.height * 0.043f, 0.4f) * 4500.0f;
    const float weatherQuiet = std::sqrt((t.length * t.width + t.height) * 0.089f) * 2500.0f;
    const float weatherDriving = weatherQuiet * 3500.0f / 2500.0f;
    // Quiet, no shots: the ground weighs 0.6 plainly and 0.9 in the weather.
    float extra = -1.0f;
    EXPECT_NEAR(tank->sightingRange(1.0f, &extra), plainBase * (0.6f * 0.5f + 0.4f) + 30.0f, 1e-2f);
    EXPECT_EQ(extra, 0.0f);
    EXPECT_NEAR(tank->sightingRange(), plainBase * 0.7f + 30.0f, 1e-2f) << "the combatant's question";
    EXPECT_NEAR(tank->weatherSightingRange(&extra), weatherQuiet * (0.9f * 0.5f + 0.1f) * 0.25f, 1e-2f);
    EXPECT_NEAR(tank->weatherSightingRange(), weatherQuiet * 0.55f * 0.25f, 1e-2f);
    // Driving: larger in the weather, and the light on its dust doubles both.
    tank->route = {Vec3(200.0f, 0.0f, 0.0f)};
    EXPECT_NEAR(tank->sightingRange(1.0f, nullptr), plainBase * 0.7f * 2.0f + 30.0f, 1e-2f);
    EXPECT_NEAR(tank->weatherSightingRange(nullptr), weatherDriving * 0.55f * 2.0f * 0.25f, 1e-2f);
    tank->route.clear();
    // The loudest recent fire of the crew adds its signature.
    char a = 0, b = 0;
    tank->stations[0].occupant = reinterpret_cast<Soldier*>(&a);
    tank->stations[1].occupant = reinterpret_cast<Soldier*>(&b);
    world.firer = reinterpret_cast<Soldier*>(&b);
    world.signature = 400.0f;
    EXPECT_NEAR(tank->sightingRange(2.0f, &extra), plainBase * 2.0f * 0.7f + 400.0f + 30.0f, 1e-2f);
    EXPECT_EQ(extra, 400.0f) << "the larger of 7 and 400";
    tank->stations[0].occupant = tank->stations[1].occupant = nullptr;
    // Burning, it is seen from everywhere.
    tank->fireSpots.push_back(FireSpot{0, 20000, 0, Vec3(), 1.0f});
    EXPECT_NEAR(tank->sightingRange(1.0f, &extra), 99999.0f + 30.0f, 1e-2f);
    EXPECT_EQ(extra, 99999.0f);
    EXPECT_NEAR(tank->weatherSightingRange(nullptr), 99999.0f * 0.25f, 1e-1f);
    installVehicleWorld(&scene.world);
}

}  // namespace

namespace {

using namespace vehicle_test;

struct PhaseWorld : RecordingWorld {
    bool execution = true;
    bool executionPhase() const override { return execution; }
};

float gap(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 6.2831853f);
    return std::min(d, 6.2831853f - d);
}

TEST(TowedCarriage, TheTrailerKeepsItsHeadingAsTheHullTurnsAndSwingsAfterIt) {
    VehicleScene scene;
    PhaseWorld world;
    installVehicleWorld(&world);
    auto croc = makeVehicle(kTowedCarriageRow);
    const int32_t carriage = locationIndex(kTowedCarriageRow, {uint32_t(LocationKind::Mount), 3});
    const int32_t axle = locationIndex(kTowedCarriageRow, {uint32_t(LocationKind::Mount), 4});
    ASSERT_GT(carriage, 0) << "the row carries its trailer";
    ASSERT_GT(axle, carriage);
    EXPECT_GE(croc->type->locations[size_t(carriage)].traverseRate, 99999.0f);
    auto tick = [&] {
        clockMs += 50;
        croc->tick(50);
    };
    tick();
    EXPECT_NEAR(gap(croc->locationHeading(carriage, false), croc->heading()), 0.0f, 1e-4f) << "straight behind";
    // The hull turns half a radian: in play the trailer turns after it slowly.
    croc->orientation = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.5f);
    const float hull = croc->heading();
    ASSERT_GT(gap(hull, 0.0f), 0.4f);
    tick();
    EXPECT_LT(gap(croc->locationHeading(carriage, false), 0.0f), 0.01f) << "it kept its heading in the world";
    // Turned further, it is never more than 30 degrees off straight behind.
    croc->orientation = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 1.2f);
    {
        // Behind a hull heading past half a turn the trailer's heading is
        // still found (it once fell to 0 beyond a whole turn).
        const float behind = croc->heading() + 3.14159265f;
        const TrailerPose tp = vehicleTrailerPose(*croc, 50, 4.48f, behind + 1.0f, 30.0f, true);
        EXPECT_NEAR(gap(tp.heading, behind), 30.0f * 0.017453292f, 1e-3f);
        EXPECT_GE(tp.heading, 0.0f);
        EXPECT_LT(tp.heading, 6.2831853f);
    }
    tick();
    EXPECT_NEAR(gap(croc->locationHeading(carriage, false), croc->heading()), 30.0f * 0.017453292f, 2e-3f);
    // Outside play it stands straight behind at once.
    world.execution = false;
    tick();
    EXPECT_NEAR(gap(croc->locationHeading(carriage, false), croc->heading()), 0.0f, 1e-4f);
    // The hull pitched up: the axle pitches back down to the (flat) ground.
    croc->orientation = Quaternion::fromAxisAngle(Vec3(0, 1, 0), 0.1f);
    tick();
    EXPECT_NEAR(gap(croc->locations[size_t(axle)].traverse, 0.0f), 0.1f, 1e-3f);
    installVehicleWorld(&scene.world);
}

}  // namespace
