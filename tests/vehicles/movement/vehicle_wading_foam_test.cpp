// A tank driving into water on a small open map: every moving step whose
// position the water covers raises foam round the hull (the battle journals
// the ring), none before it wades in, and none while it stands in the water.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "drive_map_fixture.h"
#include "map/cells/route_search.h"

namespace {

// Water covers everything north of y = 30; it keeps each foam ring asked for.
struct FordWorld : VehicleMoveWorld {
    struct Ring {
        Vec3 centre;
        float radius = 0.0f;
        bool ring = false;
        float hullY = 0.0f;
    };
    const Vehicle* tank = nullptr;
    std::vector<Ring> rings;
    bool submergedAt(const Vec3& p) const override { return p.y > 30.0f; }
    void foamRing(const Vehicle& v, const Vec3& centre, float radius, bool ring) override {
        EXPECT_EQ(&v, tank);
        rings.push_back({centre, radius, ring, v.WorldObject::position.y});
    }
};

class VehicleWadingFoam : public drive_map::DriveMapTest {
protected:
    void SetUp() override {
        DriveMapTest::SetUp();
        finishMap();
        makeTank(&world);
        world.tank = tank.get();
    }

    FordWorld world;
};

TEST_F(VehicleWadingFoam, EveryMovingStepInTheWaterRaisesFoamRoundTheHull) {
    tank->placeAt(Vec3(30.0f, 24.0f, 0.0f), false, 1.5707964f);
    tank->route = {Vec3(30.0f, 45.0f, 0.0f)};
    tank->WorldObject::velocity = Vec3(0.0f, 4.0f, 0.0f);
    const bool ringKind = mobilityClassTable[tank->mapMobilityClass()].flagB == 0;
    int32_t wetSteps = 0;
    for (int32_t i = 0; i < 400 && tank->WorldObject::position.y < 38.0f; ++i) {
        const size_t before = world.rings.size();
        tank->driveStep(driver, 50);
        const bool wet = tank->WorldObject::position.y > 30.0f;
        wetSteps += wet ? 1 : 0;
        ASSERT_EQ(world.rings.size(), before + (wet ? 1u : 0u)) << "step " << i << " at y "
                                                                << tank->WorldObject::position.y;
        if (!wet) continue;
        const FordWorld::Ring& r = world.rings.back();
        EXPECT_EQ(r.centre.x, tank->bounds.centre.x);
        EXPECT_EQ(r.centre.y, tank->bounds.centre.y);
        EXPECT_EQ(r.radius, tank->bounds.radius);
        EXPECT_EQ(r.ring, ringKind);
    }
    ASSERT_GE(tank->WorldObject::position.y, 38.0f) << "it drove into the water";
    EXPECT_GT(wetSteps, 5);

    // Standing still in the water it churns nothing.
    tank->route.clear();
    tank->WorldObject::velocity = Vec3();
    tank->steering = 0.0f;
    for (int32_t i = 0; i < 40 && tank->WorldObject::velocity.length() > 0.0f; ++i) tank->driveStep(driver, 50);
    const size_t standing = world.rings.size();
    for (int32_t i = 0; i < 20; ++i) tank->driveStep(driver, 50);
    EXPECT_EQ(tank->WorldObject::velocity.length(), 0.0f);
    EXPECT_EQ(world.rings.size(), standing);
}

}  // namespace
