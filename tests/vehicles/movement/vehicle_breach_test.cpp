// A tank driving through a hedge on a small open map: the piece it drives
// into falls, and so does the piece beside its hull, the tank loses speed
// factor by the hedge's breach value and most of its speed in that step;
// without the battle's obstacle events nothing falls.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "drive_map_fixture.h"
#include "map/map_random.h"
#include "map/obstacles/linear_obstacle.h"

namespace {

struct BreachCountingEvents : ObstacleEvents {
    int destroyed = 0;
    void obstacleDestroyed(const LinearObstacle&) override { ++destroyed; }
    void postObstacleState(const LinearObstacle&, bool) override {}
    void playSoundCue(int32_t, const Vec3&) override {}
    float random01() override { return 0.5f; }
};

struct HedgeWorld : VehicleMoveWorld {
    ObstacleEvents* events = nullptr;
    ObstacleEvents* obstacleEvents() override { return events; }
};

constexpr uint32_t kHedgeKind = 6;

class VehicleBreach : public drive_map::DriveMapTest {
protected:
    void SetUp() override {
        DriveMapTest::SetUp();
        // A hedge running along x across y = 32, three pieces of it round x = 30.
        for (int32_t y = 31; y <= 33; ++y)
            for (int32_t x = 20; x <= 40; ++x) map->setTerrain(x, y, kTerrainHedge);
        for (int32_t i = -1; i <= 1; ++i)
            map->obstacles.push_back(std::make_unique<LinearObstacle>(
                0, 0, kHedgeKind, 1, false, 0, Vec3(30.0f + float(i) * LinearObstacle::kSubSquare, 32.0f, 0.0f), 0,
                random));
        finishMap();
        world.events = &events;
        makeTank(&world);
    }
    // Drives the tank north from y = 24 through the hedge; the largest share of
    // its speed that one step took.
    float driveThrough() {
        tank->placeAt(Vec3(30.0f, 24.0f, 0.0f), false, 1.5707964f);
        tank->route = {Vec3(30.0f, 45.0f, 0.0f)};
        tank->WorldObject::velocity = Vec3(0.0f, 4.0f, 0.0f);
        float worst = 0.0f;
        for (int32_t i = 0; i < 400 && tank->WorldObject::position.y < 36.0f; ++i) {
            const float before = tank->WorldObject::velocity.length();
            tank->driveStep(driver, 50);
            if (before > 1.0f) worst = std::max(worst, 1.0f - tank->WorldObject::velocity.length() / before);
        }
        return worst;
    }
    int standing() const {
        int n = 0;
        for (const auto& piece : map->obstacles) n += piece->destroyed ? 0 : 1;
        return n;
    }

    MapRandom random{5};
    BreachCountingEvents events;
    HedgeWorld world;
};

TEST_F(VehicleBreach, ATankDrivingIntoAHedgeKnocksItDownAndLosesSpeedFactor) {
    const float worst = driveThrough();
    ASSERT_GT(tank->WorldObject::position.y, 36.0f) << "it drove through";
    EXPECT_TRUE(map->obstacles[1]->destroyed) << "the piece it drove into";
    EXPECT_LE(standing(), 1) << "a piece beside the hull fell with it";
    EXPECT_EQ(events.destroyed, 3 - standing());
    // 0.6 (the hedge's breach value) x (0.04 + 0.07 x 0.5) x (35 / weight)^0.4.
    const float loss = 0.6f * 0.075f * std::pow(35.0f / tank->totalWeight(), 0.4f);
    EXPECT_NEAR(tank->speedFactor, 1.0f - loss, 1e-4f);
    EXPECT_GT(worst, 0.8f) << "breaking through took most of its speed in one step";
}

TEST_F(VehicleBreach, WithoutTheBattlesObstacleEventsNothingFalls) {
    world.events = nullptr;
    driveThrough();
    EXPECT_EQ(standing(), 3);
    EXPECT_EQ(tank->speedFactor, 1.0f);
}

}  // namespace
