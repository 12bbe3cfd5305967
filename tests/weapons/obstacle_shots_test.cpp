// Real rounds against obstacle pieces: a rifle ball pierces a hedge and is
// slowed, a stone wall stops it, smoke and light explosive rounds make no
// penetration test.
#include <gtest/gtest.h>

#include <memory>

#include "core/math/uniform_source.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/map_random.h"
#include "weapons/ammunition_table.h"
#include "weapons/projectile.h"
#include "support/fixed_uniform.h"

namespace {

class ObstacleShots : public ::testing::Test {
protected:
    MapRandom random{5};
    FixedUniform half{0.5f};  // under every hit chance the tests use, mid divisor and spread
    // A straight piece along x at (10, 20) and its neighbour along the run.
    std::unique_ptr<LinearObstacle> piece, neighbour;
    void build(uint32_t kind) {
        piece = std::make_unique<LinearObstacle>(0, 0, kind, 1, false, 0, Vec3(10, 20, 0), 5, random);
        neighbour = std::make_unique<LinearObstacle>(0, 0, kind, 1, false, 0,
                                                     Vec3(10 + LinearObstacle::kSubSquare, 20, 0), 5, random);
        piece->neighbours[0] = neighbour.get();
    }
    // A round of the type fired square across the piece from 50 m away.
    std::unique_ptr<Projectile> shot(uint32_t type, float speed) {
        auto p = std::make_unique<Projectile>();
        p->launch(type, Vec3(10.2f, -30, 0.5f), Vec3(0, speed, 0), nullptr, 0, nullptr, 0, 0, 0);
        p->position = Vec3(10.2f, 19, 0.5f);
        return p;
    }
    const Line crossing = Line::fromPoints(Vec3(10.2f, 18, 0.5f), Vec3(10.2f, 22, 0.5f));
};

TEST_F(ObstacleShots, ARifleBallPiercesAHedgeAndIsSlowed) {
    build(6);
    const auto ball = shot(3, 760);
    ObstacleHit hit;
    ASSERT_TRUE(piece->projectileHit(crossing, *ball, half, hit));
    EXPECT_TRUE(hit.penetrated);
    EXPECT_FALSE(hit.ricochet);  // leaves do not turn a round aside
    // Obstacles are struck as hardness 250: the ball pierces 1485.8 mm of hedge
    // against its 800 mm and keeps (1 - 800/1485.8)^0.438.
    EXPECT_NEAR(hit.residual, 0.71276f, 1e-4f);
    EXPECT_LT(hit.residual, 1.0f);
    EXPECT_EQ(hit.impactClass, 4);
    EXPECT_NEAR(std::fabs(hit.deflection.y), 1.0f, 1e-5f);  // across the hedge row
}

TEST_F(ObstacleShots, AStoneWallStopsARifleBall) {
    build(1);
    const auto ball = shot(3, 760);
    ObstacleHit hit;
    ASSERT_TRUE(piece->projectileHit(crossing, *ball, half, hit));
    EXPECT_FALSE(hit.penetrated);
    EXPECT_EQ(hit.residual, 0.0f);
    EXPECT_TRUE(hit.ricochet);  // 33.7 mm of 600: it glances off the stone
    EXPECT_EQ(hit.impactClass, 2);
}

TEST_F(ObstacleShots, SmokeAndLightExplosiveRoundsMakeNoPenetrationTest) {
    build(6);
    for (uint32_t type : {50u, 22u, 40u}) {  // smoke, 75 mm high explosive, mortar bomb
        const auto round = shot(type, 300);
        ObstacleHit hit;
        hit.residual = 9;
        ASSERT_TRUE(piece->projectileHit(crossing, *round, half, hit)) << type;
        EXPECT_FALSE(hit.penetrated) << type;
        EXPECT_FALSE(hit.ricochet) << type;
        EXPECT_EQ(hit.residual, 0.0f) << type;
    }
    // An armour-piercing shot is tested and goes through.
    const auto ap = shot(21, 619);
    ObstacleHit hit;
    ASSERT_TRUE(piece->projectileHit(crossing, *ap, half, hit));
    EXPECT_TRUE(hit.penetrated);
}

TEST(ProjectilePenetration, UsesItsRowSpeedAndDistanceFlown) {
    Projectile p;
    p.launch(30, Vec3(0, 0, 1), Vec3(90, 0, 0), nullptr, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(p.launchPoint, Vec3(0, 0, 1));
    EXPECT_EQ(p.warheadSpent, 0);
    EXPECT_FLOAT_EQ(p.penetration(false, 10, 250, 0, 50, nullptr), 100.0f);
    p.warheadSpent = 1;  // a ricochet spent the shaped charge
    EXPECT_EQ(p.penetration(false, 10, 250, 0, 50, nullptr), 0.0f);
    // A type that cannot be launched leaves no row and pierces nothing.
    Projectile none;
    none.launch(200, Vec3(), Vec3(800, 0, 0), nullptr, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(none.ammo, nullptr);
    EXPECT_EQ(none.penetration(false, 10, 250, 0, 5, nullptr), 0.0f);
    EXPECT_TRUE(none.skipsPenetrationTest());
}

}  // namespace
