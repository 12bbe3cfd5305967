// The flames the view shows over a burning vehicle: one over each fire spot
// while it burns, grown from nothing, standing on the spot as the vehicle
// stands, kept from frame to frame, gone with the fire, and made without a
// draw from the battle's generators.
#include <gtest/gtest.h>

#include <cmath>

#include "../vehicles/vehicle_test_support.h"
#include "battle/battle_effects.h"
#include "battle/battle_test_support.h"
#include "battle/view/battle_view.h"
#include "vehicles/vehicle.h"

using namespace battletest;

namespace {

class VehicleFlamesTest : public BattleFixture {};

FireSpot spot(uint32_t start, uint32_t end, const Vec3& point) {
    FireSpot s;
    s.start = start;
    s.end = end;
    s.point = point;
    return s;
}

TEST_F(VehicleFlamesTest, EachBurningSpotShowsAFlameThatGrowsOnItAndGoesOutWithIt) {
    Battle& b = make(1);
    // The battle takes the vehicle into its lists and deletes it with itself.
    Vehicle* tank = vehicle_test::makeVehicle(vehicle_test::kMediumTankRow).release();
    ASSERT_NE(tank, nullptr);
    tank->WorldObject::position = Vec3(100.0f, 50.0f, 2.0f);
    // Turned a quarter left: its +x looks along the map's +y.
    tank->orientation = Quaternion::fromTwoVectors(Vec3(1, 0, 0), Vec3(0, 1, 0));
    tank->fireSpots = {spot(1000, 100000, Vec3(1.0f, 0.0f, 1.5f)), spot(1000, 5000, Vec3(-1.0f, 0.5f, 1.2f)),
                       spot(7000, 100000, Vec3(0.0f, 0.0f, 1.0f))};
    const std::vector<Vehicle*> vehicles = {tank};
    std::vector<VehicleFlames> cache;
    const uint32_t battleDraws = b.random.state(), effectDraws = b.effects->randomState();

    struct Frame {
        uint32_t now;
        size_t flames;
    } frames[] = {{2000, 2}, {6000, 1}, {8000, 2}, {200000, 0}};
    AnimatedSprite* first = nullptr;
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.now);
        env.setGameTime(f.now);
        std::vector<AnimatedSprite*> out;
        showVehicleFlames(cache, vehicles, f.now, nullptr, out);
        ASSERT_EQ(out.size(), f.flames);
        EXPECT_EQ(cache.size(), f.flames ? 1u : 0u) << "a vehicle that burns no more keeps no flames";
        if (f.flames == 0) continue;
        // The first spot's flame is the same sprite every frame.
        if (!first) first = out[0];
        EXPECT_EQ(out[0], first);
        // Its base stands on the spot, carried into the world by the vehicle's pose.
        const Vec3 base = out[0]->position - Vec3(0.0f, 0.0f, out[0]->halfHeight);
        EXPECT_NEAR(base.x, 100.0f, 1e-4f);
        EXPECT_NEAR(base.y, 51.0f, 1e-4f);
        EXPECT_NEAR(base.z, 3.5f, 1e-4f);
        const float height = 2.0f * out[0]->halfHeight, width = 2.0f * out[0]->halfWidth;
        if (f.now == 2000) {
            // 1 s after lighting: still growing (it takes at least 1.4 s).
            EXPECT_GT(height, 0.0f);
            EXPECT_LT(height, 0.6f * 1.5f * 1000.0f / 1400.0f);
        } else {
            // Full grown after at most 5 s: about 0.6 m high, some wider, some slimmer.
            EXPECT_GE(height, 0.6f / 1.5f - 1e-5f);
            EXPECT_LE(height, 0.6f * 1.5f + 1e-5f);
            EXPECT_GE(width, height / 1.22f - 1e-5f);
            EXPECT_LE(width, height * 1.22f + 1e-5f);
        }
    }
    // Nothing the view drew touched the battle's generators.
    EXPECT_EQ(b.random.state(), battleDraws);
    EXPECT_EQ(b.effects->randomState(), effectDraws);
}

TEST_F(VehicleFlamesTest, AFireLitAgainGetsNewFlames) {
    make(1);
    // The battle takes the vehicle into its lists and deletes it with itself.
    Vehicle* tank = vehicle_test::makeVehicle(vehicle_test::kMediumTankRow).release();
    ASSERT_NE(tank, nullptr);
    tank->fireSpots = {spot(1000, 100000, Vec3(0, 0, 1))};
    env.setGameTime(20000);
    std::vector<VehicleFlames> cache;
    std::vector<AnimatedSprite*> out;
    showVehicleFlames(cache, {tank}, 20000, nullptr, out);
    ASSERT_EQ(out.size(), 1u);
    const float grownHeight = out[0]->halfHeight;
    ASSERT_GT(grownHeight, 0.0f);
    // Put out and lit again (a vehicle moved while burning): the new spots
    // start small.
    tank->fireSpots = {spot(19000, 100000, Vec3(0, 0, 1)), spot(19000, 100000, Vec3(0.2f, 0, 1))};
    out.clear();
    showVehicleFlames(cache, {tank}, 20000, nullptr, out);
    ASSERT_EQ(out.size(), 2u);
    for (AnimatedSprite* flame : out) EXPECT_LT(flame->halfHeight, 0.6f * 1.5f * 1000.0f / 1400.0f * 0.5f);
    // A vehicle that is not there any more, or null, shows nothing.
    out.clear();
    showVehicleFlames(cache, {nullptr}, 20000, nullptr, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(cache.empty());
}

}  // namespace
