// A tank in the snow on a small map: on the snow rows it sinks by the cover
// depth times its ground pressure over 7, on bare ground of any kind not at
// all; placed, settled or driving, it keeps to that depth below the ground.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "drive_map_fixture.h"

namespace {

// The battle's ground condition as the vehicles hear it.
struct SnowWorld : VehicleMoveWorld {
    float depth = 0.0f;
    float groundCoverDepth() const override { return depth; }
};

class VehicleSnowSink : public drive_map::DriveMapTest {
protected:
    void SetUp() override {
        DriveMapTest::SetUp();
        // Snowed over (dirt snow) west of x = 32, bare east of it.
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < 4; ++cx) map->fillSquare(cx, cy, kSnowRow);
        finishMap();
        makeTank(&world);
    }
    float pressed(float depth) const { return depth * tank->type->groundPressure / 7.0f; }

    static constexpr uint32_t kSnowRow = 47;
    SnowWorld world;
};

TEST_F(VehicleSnowSink, OnlyTheSoftCoverRowsSinkAHull) {
    struct Case {
        std::string what;
        uint32_t terrain;
        float depth;
        bool sinks;
    };
    const Case cases[] = {
        {"dirt snow, deep cover", 47, 0.17f, true},
        {"hard snow, thin cover", 48, 0.05f, true},
        {"rocky snow", 49, 0.10f, true},
        {"the snowed road", 99, 0.10f, true},
        {"the second rocky snow", 106, 0.17f, true},
        {"snow without a ground cover", 47, 0.0f, false},
        {"bare dirt under deep cover", kTerrainDirt, 0.17f, false},
        {"gravel", 4, 0.17f, false},
        {"pavement", 30, 0.17f, false},
        {"grass", kTerrainGrass, 0.17f, false},
    };
    const Vec3 at(40.0f, 40.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map->setTerrain(40, 40, c.terrain);
        world.depth = c.depth;
        tank->placeAt(at, false, 0.0f);
        EXPECT_FLOAT_EQ(tank->sinkDepth(), c.sinks ? pressed(c.depth) : 0.0f);
        EXPECT_NEAR(tank->WorldObject::position.z, map->groundHeightAt(at.x, at.y) - tank->sinkDepth(), 1e-4f)
            << "placed, it stands as deep as it sinks";
    }
}

TEST_F(VehicleSnowSink, AStaticTypeNeverSinks) {
    world.depth = 0.17f;
    std::unique_ptr<Vehicle> bunker = vehicle_test::makeVehicle(vehicle_test::kBunkerRow);
    bunker->WorldObject::position = Vec3(12.0f, 12.0f, 0.0f);
    bunker->cachedCell = &map->cellAt(bunker->WorldObject::position);
    EXPECT_EQ(bunker->sinkDepth(), 0.0f);
}

TEST_F(VehicleSnowSink, SinkingIntoTheCoverLowersTheHullAndItsBounds) {
    world.depth = 0.10f;
    tank->placeAt(Vec3(16.0f, 30.0f, 0.0f), false, 0.0f);
    const float z = tank->WorldObject::position.z, centre = tank->bounds.centre.z;
    ASSERT_GT(tank->sinkDepth(), 0.0f);
    tank->sinkIntoGroundCover();
    EXPECT_FLOAT_EQ(tank->WorldObject::position.z, z - tank->sinkDepth());
    EXPECT_FLOAT_EQ(tank->bounds.centre.z, centre - tank->sinkDepth());
    world.depth = 0.0f;
    tank->sinkIntoGroundCover();
    EXPECT_FLOAT_EQ(tank->WorldObject::position.z, z - pressed(0.10f)) << "no cover: it stays";
}

// Driving east out of the snow the hull rides as deep as the ground under it
// lets it sink, step by step.
TEST_F(VehicleSnowSink, ADrivingTankRidesAtItsSinkDepth) {
    world.depth = 0.17f;
    tank->placeAt(Vec3(20.0f, 30.0f, 0.0f), false, 0.0f);
    tank->route = {Vec3(50.0f, 30.0f, 0.0f)};
    tank->WorldObject::velocity = Vec3(3.0f, 0.0f, 0.0f);
    int32_t inSnow = 0, onBare = 0;
    for (int32_t i = 0; i < 400 && tank->WorldObject::position.x < 44.0f; ++i) {
        tank->driveStep(driver, 50);
        const Vec3 p = tank->WorldObject::position;
        const bool snow = isSoftGroundCover(map->terrainAt(BattleMap::roundToTile(p.x), BattleMap::roundToTile(p.y)));
        (snow ? inSnow : onBare) += 1;
        EXPECT_NEAR(p.z, map->groundHeightAt(p.x, p.y) - (snow ? pressed(0.17f) : 0.0f), 1e-3f) << "step " << i;
    }
    EXPECT_GT(inSnow, 5);
    EXPECT_GT(onBare, 5);
}

}  // namespace
