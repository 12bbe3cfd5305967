// A soldier's route planning through a structure with a stand-in for the
// battle's structures: a house whose ground floor stands for one map cell and
// whose door leads into the next. The search across its floor is cut short by
// the budget and resumed by the timer queue; the path found, the node beyond the
// door and the way on over the ground follow one another once each.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "map/cells/map_cell.h"
#include "soldiers/movement/movement_fixture.h"
#include "soldiers/routes/structure_routes.h"

namespace {

// Floors stand 100 m up, out of the ground's way; the house fills the tiles
// 40..47 on both axes (painted as walls, so that no straight line over the
// ground passes through it).
constexpr float kHouseFloor = 100.0f;
constexpr int32_t kHouseFrom = 40, kHouseTo = 47;
constexpr uint32_t kHouseNodeBits = 0x80000000u;

uint32_t houseNode(int32_t x, int32_t y) { return kHouseNodeBits | uint32_t(x) << 12 | uint32_t(y) << 6; }

class HouseStandIn : public movetest::MovementWorld, public SoldierStructureRoutes {
public:
    StructurePlace placeAt(const Vec3& p) const override {
        StructurePlace place;
        if (p.z >= kHouseFloor - 0.5f) {
            place.kind = StructurePlace::Kind::Building;
            place.node = houseNode(int32_t(p.x + 0.5f) - kHouseFrom, int32_t(p.y + 0.5f) - kHouseFrom);
            place.cell = houseCell;
            return place;
        }
        place.node = tileKey(int32_t(p.x + 0.5f), int32_t(p.y + 0.5f));
        place.cell = cellOfTile(place.node);
        return place;
    }
    StructurePlace placeOfNode(uint32_t node, Vec3& point) const override {
        if (node >= kHouseNodeBits) {
            point = Vec3(float(kHouseFrom + int32_t((node >> 12) & 0x3F)), float(kHouseFrom + int32_t((node >> 6) & 0x3F)),
                         kHouseFloor);
        } else {
            point = Vec3(float(tileKeyX(node)), float(tileKeyY(node)), 0.0f);
        }
        return placeAt(point);
    }
    StructurePlace placeOfCell(uint32_t cell) const override {
        StructurePlace place;
        place.cell = cell;
        if (cell == houseCell) {
            place.kind = StructurePlace::Kind::Building;
            place.node = houseNode(4, 4);
        }
        return place;
    }
    RouteResult findStructurePath(uint32_t start, uint32_t goal, std::vector<uint32_t>& path,
                                  const std::set<uint32_t>*, uint32_t* budgetMs) override {
        ++finds;
        searchGoal = goal;
        pending = pauseFirst;
        if (pending) {
            if (budgetMs) *budgetMs = 0;
            return RouteResult::Paused;
        }
        return foundPath(start, goal, path);
    }
    RouteResult continueStructurePath(std::vector<uint32_t>& path, uint32_t*) override {
        ++continues;
        if (!pending) return RouteResult::NoRoute;
        pending = false;
        return foundPath(0, searchGoal, path);
    }
    bool structurePathPending() const override { return pending; }
    void restartStructurePath() override {}
    // Out of the door on the house's east side into the cell beyond it.
    bool crossing(const StructurePlace& at, uint32_t to, uint32_t& leave, uint32_t& arrive) const override {
        if (!hasDoor || !at.inStructure() || to == houseCell) return false;
        leave = door;
        arrive = tileKey(kHouseTo + 1, kHouseFrom + 4);
        return true;
    }
    bool spotNode(const Team&, const Soldier&, uint32_t&) const override { return false; }
    // Whether a point stands in the house, as the battle's building lookup says.
    bool buildingAt(float, float, float z) const override { return answersBuildingAt && z >= kHouseFloor - 0.5f; }
    bool answersBuildingAt = false;

    RouteResult foundPath(uint32_t, uint32_t goal, std::vector<uint32_t>& path) const {
        path = {houseNode(5, 4), goal};
        return RouteResult::Found;
    }
    uint32_t cellOfTile(uint32_t key) const {
        return currentMap ? currentMap->cellGrid.cellAtTile(tileKeyX(key), tileKeyY(key)).number : 0u;
    }

    uint32_t houseCell = 0;
    uint32_t door = houseNode(7, 4);
    bool pauseFirst = true;
    bool hasDoor = true;
    bool pending = false;
    uint32_t searchGoal = 0;
    mutable int finds = 0, continues = 0;
};

class SoldierStructureRoutesTest : public movetest::MovementTest {
protected:
    void SetUp() override {
        MovementTest::SetUp();
        installSoldierWorld(&house);
        currentMap = map.get();
        paint(kHouseFrom, kHouseFrom, kHouseTo, kHouseTo, kTerrainTallWall);
        house.houseCell = map->cellGrid.cellAtTile(kHouseFrom + 4, kHouseFrom + 4).number;
    }
    void TearDown() override {
        MovementTest::TearDown();
        currentMap = nullptr;
    }
    HouseStandIn house;
};

TEST_F(SoldierStructureRoutesTest, AFloorSearchCutShortIsResumedAndTheDoorAndTheWayOnFollowOnce) {
    ASSERT_EQ(soldierStructureRoutes(), static_cast<SoldierStructureRoutes*>(&house));
    // Inside the house on its floor, bound for the cell beyond its east wall.
    Soldier& s = addSoldier(Vec3(float(kHouseFrom + 2), float(kHouseFrom + 4), kHouseFloor));
    const uint32_t beyond = map->cellGrid.cellAtTile(kHouseTo + 6, kHouseFrom + 4).number;
    ASSERT_NE(beyond, house.houseCell);
    s.followRouteCells({house.houseCell, beyond});

    // The first turn is cut short inside the floor search; the next resumes it.
    for (int i = 0; i < 20 && s.state != 13 && s.state != 12 && s.state != 9; ++i) tick(50);
    EXPECT_EQ(house.finds, 1) << "the floor search is started once";
    EXPECT_EQ(house.continues, 1) << "and resumed once";
    ASSERT_GE(s.moveQueue.size(), 3u);

    // The floor path to the door, the tile beyond the door, then the ground.
    Vec3 door, step, outside;
    house.placeOfNode(houseNode(5, 4), step);
    house.placeOfNode(house.door, door);
    house.placeOfNode(tileKey(kHouseTo + 1, kHouseFrom + 4), outside);
    size_t doorAt = s.moveQueue.size(), outsideAt = s.moveQueue.size();
    int doors = 0, outsides = 0;
    for (size_t i = 0; i < s.moveQueue.size(); ++i) {
        const Vec3& p = s.moveQueue[i].point;
        if (p.x == door.x && p.y == door.y && p.z == door.z) doorAt = i, ++doors;
        if (p.x == outside.x && p.y == outside.y) outsideAt = i, ++outsides;
    }
    EXPECT_EQ(doors, 1);
    EXPECT_EQ(outsides, 1);
    EXPECT_LT(doorAt, outsideAt);
    EXPECT_EQ(outsideAt + 1 < s.moveQueue.size(), true) << "the way goes on into the cell beyond";
    const Vec3 last = s.moveQueue.back().point;
    EXPECT_EQ(map->cellGrid.cellAtTile(BattleMap::roundToTile(last.x), BattleMap::roundToTile(last.y)).number, beyond);
    EXPECT_TRUE(s.routeCells.empty());
}

TEST_F(SoldierStructureRoutesTest, TheLastCellOfAHouseIsReachedAcrossItsFloor) {
    Soldier& s = addSoldier(Vec3(float(kHouseFrom + 2), float(kHouseFrom + 4), kHouseFloor));
    house.pauseFirst = false;
    // Without a spot from the team he goes to the middle of the floor.
    s.followRouteCells({house.houseCell});
    for (int i = 0; i < 20 && s.state != 13 && s.state != 12 && s.state != 9; ++i) tick(50);
    EXPECT_EQ(house.finds, 1);
    ASSERT_FALSE(s.moveQueue.empty());
    Vec3 middle;
    house.placeOfNode(houseNode(4, 4), middle);
    EXPECT_EQ(s.moveQueue.back().point.x, middle.x);
    EXPECT_EQ(s.moveQueue.back().point.y, middle.y);
    EXPECT_EQ(s.moveQueue.back().point.z, kHouseFloor) << "on the floor, not the ground";
}

TEST_F(SoldierStructureRoutesTest, WithoutADoorTowardTheNextCellHeStaysInside) {
    Soldier& s = addSoldier(Vec3(float(kHouseFrom + 2), float(kHouseFrom + 4), kHouseFloor));
    house.hasDoor = false;
    const uint32_t beyond = map->cellGrid.cellAtTile(kHouseTo + 6, kHouseFrom + 4).number;
    s.followRouteCells({house.houseCell, beyond});
    for (int i = 0; i < 20; ++i) tick(50);
    EXPECT_EQ(house.finds, 0) << "no floor search toward a cell no door leads to";
    EXPECT_GT(s.WorldObject::position.z, kHouseFloor - 0.5f) << "he never walks out through the wall";
    EXPECT_LT(s.WorldObject::position.x, float(kHouseTo) + 0.5f);
}

// A fine path from the house's floor is searched only across that floor; a
// first point elsewhere is taken as found, with nothing searched or added.
TEST_F(SoldierStructureRoutesTest, AFinePathFromTheFloorToAnotherCellEndsAtOnceAsFound) {
    house.answersBuildingAt = true;
    house.pauseFirst = false;
    const Vec3 inside(float(kHouseFrom + 2), float(kHouseFrom + 4), kHouseFloor);
    struct Case {
        const char* what;
        Vec3 first;
        int finds;
        size_t points;
    };
    const Case cases[] = {
        {"a point beyond the house", Vec3(float(kHouseTo + 6), float(kHouseFrom + 4), 0.0f), 0, 1},
        {"a point across the floor", Vec3(float(kHouseFrom + 6), float(kHouseFrom + 4), kHouseFloor), 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        team->soldiers.clear();
        soldiers.clear();
        house.finds = 0;
        Soldier& s = addSoldier(inside);
        s.setState(7);  // the plain fine path
        s.moveQueue.assign(1, MovePoint{c.first});
        ASSERT_TRUE(s.runRoutePlanning(0, false));
        EXPECT_EQ(s.routeStatus(), Soldier::RouteStatus::Found);
        EXPECT_EQ(house.finds, c.finds);
        ASSERT_EQ(s.moveQueue.size(), c.points);
        EXPECT_EQ(s.moveQueue.back().point, c.first);
    }
}

}  // namespace
