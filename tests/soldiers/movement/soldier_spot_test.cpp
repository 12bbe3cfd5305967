// Where a soldier's walk ends as a route node, the node of his assigned
// spot, and the free spot of the cell his walk ends in that replaces his
// move queue.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "map/cells/cell_spot.h"
#include "soldiers/movement/movement_fixture.h"
#include "soldiers/routes/structure_routes.h"

namespace {

using movetest::MovementTest;
using movetest::MovementWorld;

// Idle soldiers the battle says stand on these nodes.
class CrowdedWorld : public MovementWorld {
public:
    std::set<uint32_t> occupied;
    // Hands over the test's nodes whatever soldier or cell is asked about, and replaces anything
    // already in the set.
    void collectOccupiedNodesInCell(const Soldier&, uint32_t, std::set<uint32_t>& out) const override { out = occupied; }
};

class SoldierSpotTest : public MovementTest {
protected:
    void SetUp() override {
        // The base must run first: it installs its own world, which the crowded one then replaces.
        // The base TearDown takes out whichever is installed.
        MovementTest::SetUp();
        installSoldierWorld(&crowd);
    }
    uint32_t cellOfPoint(const Vec3& p) const {
        return map->cellGrid.cellAtTile(BattleMap::roundToTile(p.x), BattleMap::roundToTile(p.y)).number;
    }
    CrowdedWorld crowd;
};

TEST_F(SoldierSpotTest, ThePathEndNodeIsTheLastMovePointsTileClampedIntoTheMap) {
    struct Case {
        const char* what;
        Vec3 end;
        bool queued;
        int32_t tx, ty;
    };
    const int32_t last = map->tileRowLength - 1;
    // Tiles come from rounding, not cutting off: 20.6 gives 21 and 33.5 gives 34. Points outside
    // the map are pulled to the nearest edge tile, so 900 becomes the last column and -7 becomes
    // 0.
    const Case cases[] = {
        {"no move points: where he stands", Vec3(10.2f, 20.6f, 0), false, 10, 21},
        {"the last move point", Vec3(40.4f, 33.5f, 0), true, 40, 34},
        {"beyond the map's far edge", Vec3(900.0f, 50.0f, 0), true, last, 50},
        {"below zero", Vec3(-7.0f, -0.2f, 0), true, 0, 0},
    };
    Soldier& s = addSoldier(Vec3(10.2f, 20.6f, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.moveQueue.clear();
        if (c.queued) {
            // A first point elsewhere shows that the end of the queue counts and not its front.
            s.moveQueue.push_back(MovePoint{Vec3(60, 60, 0)});
            s.moveQueue.push_back(MovePoint{c.end});
        }
        const StructurePlace end = s.pathEndNode();
        EXPECT_FALSE(end.inStructure());
        EXPECT_EQ(end.node, tileKey(c.tx, c.ty));
        EXPECT_EQ(end.cell, map->cellGrid.cellAtTile(c.tx, c.ty).number);
    }
}

TEST_F(SoldierSpotTest, TheSpotNodeIsTheTeamsSpotForHisPlaceInTheTeam) {
    Soldier& first = addSoldier(Vec3(10, 10, 0));
    Soldier& second = addSoldier(Vec3(12, 10, 0));
    uint32_t node = 0;
    EXPECT_FALSE(second.spotNodeId(node)) << "the team gave out no spots yet";
    CellSpot a, b;
    a.x = 30, a.y = 31;
    b.x = 33, b.y = 35;
    // Spots are matched by order in the team's list: the first soldier gets 30,31 and the second
    // 33,35. Cutting the list to one leaves the second man without a spot.
    team->spots = {a, b};
    ASSERT_TRUE(second.spotNodeId(node));
    EXPECT_EQ(node, tileKey(33, 35));
    ASSERT_TRUE(first.spotNodeId(node));
    EXPECT_EQ(node, tileKey(30, 31));
    team->spots.resize(1);
    EXPECT_FALSE(second.spotNodeId(node)) << "fewer spots than men: none for the last";
}

TEST_F(SoldierSpotTest, TheSpotFacesTheOrderedFacingElseTheTeamsThreat) {
    Soldier& s = addSoldier(Vec3(40, 40, 0));
    team->orderedFacing = std::numbers::pi_v<float> / 2.0f;
    EXPECT_EQ(s.spotFacingOctant(), octantOfAngle(std::numbers::pi_v<float> / 2.0f));
    // A negative facing means none was ordered, and the team's threat decides instead.
    team->orderedFacing = -1.0f;
    EXPECT_EQ(s.spotFacingOctant(), uint32_t(team->threatOctant()) & 7u);
}

TEST_F(SoldierSpotTest, TheQueueBecomesOneUsableFreeSpotOfTheDestinationCell) {
    Soldier& s = addSoldier(Vec3(10, 10, 0));
    const Vec3 destination(44.0f, 44.0f, 0.0f);
    const uint32_t cell = cellOfPoint(destination);
    // Walls over most of the destination cell: no spot may be on one.
    paint(40, 40, 47, 46, kTerrainTallWall);
    // The destination tile is itself under a wall, so simply keeping the last point would fail.
    // Both queued points have to give way to one spot in the same cell.
    s.moveQueue = {MovePoint{Vec3(20, 20, 0)}, MovePoint{destination}};
    ASSERT_TRUE(s.planSpotInCell());
    ASSERT_EQ(s.moveQueue.size(), 1u);
    const Vec3 spot = s.moveQueue.front().point;
    EXPECT_EQ(cellOfPoint(spot), cell);
    const int32_t tx = BattleMap::roundToTile(spot.x), ty = BattleMap::roundToTile(spot.y);
    EXPECT_NE(map->terrainAt(tx, ty), kTerrainTallWall) << tx << "," << ty;

    // The same spot taken by an idle soldier: another is chosen.
    crowd.occupied.insert(tileKey(tx, ty));
    s.moveQueue = {MovePoint{destination}};
    ASSERT_TRUE(s.planSpotInCell());
    const Vec3 other = s.moveQueue.front().point;
    EXPECT_EQ(cellOfPoint(other), cell);
    // Differing in either coordinate is enough, since a neighbouring tile in the same row is a
    // valid choice.
    EXPECT_FALSE(BattleMap::roundToTile(other.x) == tx && BattleMap::roundToTile(other.y) == ty);
}

TEST_F(SoldierSpotTest, WithoutAMapTheQueueStaysAsItWas) {
    Soldier& s = addSoldier(Vec3(10, 10, 0));
    s.moveQueue = {MovePoint{Vec3(30, 30, 0)}};
    // The map pointer is global, so it is put back before the checks that may end the test early.
    // The check in between is an EXPECT, which lets the restoring line run even when it fails.
    BattleMap* saved = currentMap;
    currentMap = nullptr;
    EXPECT_FALSE(s.planSpotInCell());
    currentMap = saved;
    ASSERT_EQ(s.moveQueue.size(), 1u);
    EXPECT_EQ(s.moveQueue.front().point, Vec3(30, 30, 0));
}

}  // namespace
