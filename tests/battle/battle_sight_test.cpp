// Sight lines through the map's obstacle pieces: thinned by each piece's
// see-through factor, cut once little is left, and let over a bocage row at
// either end.
#include <gtest/gtest.h>

#include <memory>

#include "battle/battle.h"
#include "map/battle_map.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/map_random.h"

namespace {

constexpr float L = LinearObstacle::kSubSquare;

class SightThroughPieces : public ::testing::Test {
protected:
    std::unique_ptr<BattleMap> map = std::make_unique<BattleMap>(8, 8, nullptr);
    MapRandom random{9};
    // A straight piece of the kind running along x at (x, y).
    LinearObstacle& add(uint32_t kind, float x, float y) {
        map->obstacles.push_back(
            std::make_unique<LinearObstacle>(0, 0, kind, 1, false, 0, Vec3(x, y, 0), 1, random));
        return *map->obstacles.back();
    }
    // A level line at 0.5 m along y at x.
    static Line along(float x, float fromY, float toY) {
        return Line::fromPoints(Vec3(x, fromY, 0.5f), Vec3(x, toY, 0.5f));
    }
    float clearance(const Line& line, bool countAll = true, bool nearRule = true, bool* near = nullptr) {
        return segmentClearanceThroughObjects(*map, line, countAll, nearRule, near);
    }
};

TEST_F(SightThroughPieces, EachCrossedPieceThinsTheLineByItsSeeThroughFactor) {
    add(6, 20, 20);          // hedge 0.3
    add(9, 20, 30);          // fence 0.9
    add(1, 40, 20);          // stone wall 0
    add(6, 60, 20).destroyed = 1;
    map->finishObstacles();
    EXPECT_FLOAT_EQ(clearance(along(20.2f, 15, 25)), 0.3f);
    EXPECT_FLOAT_EQ(clearance(along(20.2f, 15, 35)), 0.3f * 0.9f);
    EXPECT_EQ(clearance(along(20.2f, 15, 25), false), 1.0f);  // unweighted: hedges do not count
    EXPECT_EQ(clearance(along(40.2f, 15, 25)), 0.0f);
    EXPECT_EQ(clearance(along(60.2f, 15, 25)), 1.0f);       // a felled piece is gone
    EXPECT_EQ(clearance(along(20.2f, 21, 25)), 1.0f);       // starts beyond the hedge
    EXPECT_EQ(clearance(along(30.0f, 15, 25)), 1.0f);       // passes beside it
}

TEST_F(SightThroughPieces, TheLineIsCutOnceLittleIsLeft) {
    add(6, 20, 20);
    add(6, 20, 24);  // two hedges: 0.09 is below 0.1
    add(9, 30, 20);
    add(9, 30, 24);  // two fences: 0.81
    for (float y : {20.0f, 24.0f, 28.0f}) add(6, 50, y);  // three hedges
    map->finishObstacles();
    EXPECT_EQ(clearance(along(20.2f, 15, 30)), 0.0f);
    EXPECT_FLOAT_EQ(clearance(along(30.2f, 15, 30)), 0.81f);
    EXPECT_EQ(clearance(along(50.2f, 15, 35)), 0.0f);
    EXPECT_FLOAT_EQ(clearance(along(50.2f, 15, 22)), 0.3f) << "one of them alone";
}

TEST_F(SightThroughPieces, ABocageRowIsSeenOverFromEitherEndOnly) {
    add(7, 20, 20);
    map->finishObstacles();
    bool near = false;
    EXPECT_EQ(clearance(along(20.2f, 17, 117), true, true, &near), 1.0f);  // a man 3 m from the row
    EXPECT_TRUE(near);
    EXPECT_EQ(clearance(along(20.2f, -80, 23), true, true, &near), 1.0f);  // the target at it
    EXPECT_TRUE(near);
    EXPECT_EQ(clearance(along(20.2f, 10, 30), true, true, &near), 0.0f);
    EXPECT_FALSE(near);
    EXPECT_FLOAT_EQ(clearance(along(20.2f, 10, 30), true, false, &near), 0.25f);
}

TEST_F(SightThroughPieces, AnEmptyMapLetsEverythingThrough) {
    bool near = true;
    EXPECT_EQ(clearance(along(20.2f, 15, 25), true, true, &near), 1.0f);
    EXPECT_FALSE(near);
}

}  // namespace
