// The pieces near a blast, found through the map's ground index, are the
// pieces a walk of the whole list finds, in the list's order: for blasts on
// cell boundaries, at and beyond the map's edges, for a piece stretched
// across many cells, and after the list changed without a word.
#include "map/obstacles/obstacle_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "map/battle_map.h"
#include "map/map_random.h"
#include "map/obstacles/linear_obstacle.h"

namespace {

// The reference answer: every piece in list order whose box is no further than the reach, the
// limit included. Empty slots are skipped, and a reach that is no number matches nothing because
// the comparison is then false.
std::vector<LinearObstacle*> walked(const BattleMap& map, const Vec3& p, float reach) {
    std::vector<LinearObstacle*> out;
    for (const auto& piece : map.obstacles)
        if (piece && piece->box.distanceTo(p) <= reach) out.push_back(piece.get());
    return out;
}

class ObstacleGrid : public ::testing::Test {
protected:
    // 65 m square; pieces along a hedge, a wall at the map's corner, one on
    // the far edge, and a piece stretched into a long wall across the map.
    void SetUp() override {
        map = std::make_unique<BattleMap>(4, 4, nullptr);
        for (float x = 4.0f; x < 40.0f; x += LinearObstacle::kSubSquare) add(1, 1, x, 20.0f, 0);
        add(1, 3, 0.0f, 0.0f, 1);
        add(6, 1, 64.0f, 33.0f, 1);
        add(1, 1, 16.0f, 16.0f, 0);
        add(7, 1, 30.0f, 45.0f, 2);
        LinearObstacle& longWall = *map->obstacles.back();
        // Only the box is stretched; the piece's own position stays at (30, 45). The wall now runs
        // from x 2 to 62, so it can be found along its length only if the index goes by the box.
        // This has to happen before finishObstacles.
        longWall.box.set(Vec3(32.0f, 48.0f, 0.5f), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), 60.0f, 0.6f, 1.0f);
        map->finishObstacles();
    }
    void add(uint32_t kind, uint32_t shape, float x, float y, uint32_t rotation) {
        map->obstacles.push_back(std::make_unique<LinearObstacle>(int32_t(x / 8), int32_t(y / 8), kind, shape, false,
                                                                  rotation, Vec3(x, y, 0.0f), 0, random));
    }
    // Compares pointers one by one, so a missing piece, a duplicate or a different order all fail.
    void expectSame(const Vec3& p, float reach, const std::string& what) {
        std::vector<LinearObstacle*> got;
        obstaclesWithin(*map, p, reach, got);
        EXPECT_EQ(got, walked(*map, p, reach)) << what;
    }

    MapRandom random{53};
    std::unique_ptr<BattleMap> map;
};

TEST_F(ObstacleGrid, BlastsAnywhereFindWhatTheWalkFindsInListOrder) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        Vec3 at;
        float reach;
    } cases[] = {
        {"on the hedge", Vec3(10.0f, 20.0f, 0.3f), 3.0f},
        {"on a cell boundary", Vec3(16.0f, 16.0f, 0.0f), 1.5f},
        {"on a cell boundary with no reach", Vec3(24.0f, 24.0f, 0.0f), 0.0f},
        {"inside a piece with no reach", Vec3(16.0f, 16.0f, 0.3f), 0.0f},
        {"the middle of the long wall", Vec3(32.0f, 48.5f, 0.5f), 0.5f},
        {"near the end of the long wall", Vec3(62.5f, 48.0f, 0.5f), 1.0f},
        {"just past the end of the long wall", Vec3(63.5f, 48.0f, 0.5f), 1.0f},
        {"high above a piece", Vec3(16.0f, 16.0f, 30.0f), 29.0f},
        {"the map's corner", Vec3(0.0f, 0.0f, 0.0f), 2.0f},
        {"beyond the map's low edge", Vec3(-3.0f, -3.0f, 0.0f), 5.0f},
        {"far beyond the map's low edge", Vec3(-400.0f, 20.0f, 0.0f), 10.0f},
        {"on the map's far edge", Vec3(64.0f, 33.0f, 0.0f), 1.0f},
        {"beyond the map's far edge", Vec3(70.0f, 33.0f, 0.0f), 7.0f},
        {"a reach over the whole map", Vec3(32.0f, 32.0f, 0.0f), 100.0f},
        {"a reach that is no number", Vec3(10.0f, 20.0f, 0.0f), kNan},
        {"a point that is no number", Vec3(kNan, 20.0f, 0.0f), 5.0f},
        {"a negative reach", Vec3(10.0f, 20.0f, 0.0f), -1.0f},
    };
    // The long wall ends at x 62: from 62.5 the distance is 0.5 and a reach of 1 finds it, from
    // 63.5 it is 1.5 and does not.
    for (const auto& c : cases) expectSame(c.at, c.reach, c.what);
    // A sweep across the map in half metres crosses every cell boundary.
    for (float y = -4.0f; y <= 70.0f; y += 2.0f)
        for (float x = -4.0f; x <= 70.0f; x += 0.5f)
            expectSame(Vec3(x, y, 0.5f), 2.5f, "sweep at " + std::to_string(x) + ", " + std::to_string(y));
}

TEST_F(ObstacleGrid, PiecesAddedOrReplacedWithoutNoticeAreStillFound) {
    std::vector<LinearObstacle*> got;
    // Asked once before the list changes, so that an answer or index kept from this call would be
    // out of date for the next ones.
    obstaclesWithin(*map, Vec3(50.0f, 10.0f, 0.0f), 2.0f, got);
    EXPECT_TRUE(got.empty());
    // Added without calling finishObstacles again; the next question has to notice the longer list
    // by itself.
    add(1, 1, 50.0f, 10.0f, 0);
    expectSame(Vec3(50.0f, 10.0f, 0.0f), 2.0f, "a piece added");
    obstaclesWithin(*map, Vec3(50.0f, 10.0f, 0.0f), 2.0f, got);
    EXPECT_EQ(got.size(), 1u);
    // The list keeps its length here, so a check of the count alone would miss the change. The old
    // first piece is destroyed by the assignment, and an index still holding it would hand out a
    // dangling pointer.
    map->obstacles.front() = std::make_unique<LinearObstacle>(6, 1, 1, 1, false, 0, Vec3(52.0f, 10.0f, 0.0f), 0, random);
    expectSame(Vec3(50.0f, 10.0f, 0.0f), 3.0f, "a piece replaced");
    obstaclesWithin(*map, Vec3(50.0f, 10.0f, 0.0f), 3.0f, got);
    // The pieces at x 50 and 52 are both within 3 m. The vector still held one piece from the last
    // question, so a size of two also shows that old contents are replaced.
    ASSERT_EQ(got.size(), 2u);
    // The replacement took the first slot while the added piece is at the end, so it comes first
    // although it is further from the point.
    EXPECT_EQ(got[0], map->obstacles.front().get()) << "in list order";
    // Erasing the second hedge piece moves all later ones down a slot, so stored list positions
    // would now name the wrong pieces. The question is asked beside the hedge, where the gap is.
    map->obstacles.erase(map->obstacles.begin() + 1);
    expectSame(Vec3(10.0f, 20.0f, 0.0f), 5.0f, "a piece removed");
}

TEST_F(ObstacleGrid, AnotherMapAtTheSameQuestionIsAnsweredFromItsOwnPieces) {
    // Both maps have pieces around (10, 20), so an answer kept for the point alone, without regard
    // to the map, would return pointers into the wrong one.
    BattleMap other(2, 2, nullptr);
    other.obstacles.push_back(
        std::make_unique<LinearObstacle>(0, 0, 1, 1, false, 0, Vec3(10.0f, 20.0f, 0.0f), 0, random));
    other.finishObstacles();
    std::vector<LinearObstacle*> got;
    obstaclesWithin(other, Vec3(10.0f, 20.0f, 0.0f), 3.0f, got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], other.obstacles[0].get());
    // Going back checks the other direction: the second map's answer must not linger for the
    // first.
    expectSame(Vec3(10.0f, 20.0f, 0.0f), 3.0f, "back to the first map");
}

}  // namespace
