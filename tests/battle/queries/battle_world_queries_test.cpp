// The world queries at their edges on the village's map: a ground point just
// west of the map holds no building even where one stands; a point 0.4 m over
// the ground is asked of the ground's tiles, 0.6 m over it of the storeys; a
// route node off the map is its edge tile, and the teams' nodes are the
// battle's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "battle/battle_test_support.h"
#include "battle/queries/building_grid.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "structures/building.h"
#include "units/team/team_world.h"

namespace {

class BattleWorldQueriesTest : public battletest::BattleWithDataFixture {
protected:
    // The village set up, and its first standing house with a point (whole
    // metres) inside its footprint whose tile is of a building's floor (house
    // null when none is); false without the data.
    bool setUpHouse() {
        Battle& b = make(kStartPlaceholderRow);
        if (!setUpVillage(b)) return false;
        for (Building* h : b.standingBuildings) {
            const Vec3 c = h->WorldObject::position;
            inside = Vec3(std::round(c.x), std::round(c.y), 0.0f);
            const uint32_t t = b.map->terrainAt(int32_t(inside.x), int32_t(inside.y));
            if (h->containsPoint(false, inside.x, inside.y) && terrainTypeTable[t].buildingFloor) {
                house = h;
                break;
            }
        }
        return true;
    }
    Building* house = nullptr;
    Vec3 inside;
};

TEST_F(BattleWorldQueriesTest, AGroundPointWestOfTheMapHoldsNoBuildingWhereverOneStands) {
    if (!setUpHouse()) GTEST_SKIP() << "no village map in the data";
    ASSERT_NE(house, nullptr) << "the village has houses on floor tiles";
    Battle& b = *battle;
    const uint32_t floor = b.map->terrainAt(int32_t(inside.x), int32_t(inside.y));
    // The house moved onto the map's western edge at y = 10, over floor tiles.
    const Vec3 edge(-0.5f, 10.0f, 0.0f);
    OrientedBox& box = house->footprintBox;
    const Vec3 centre = box.centre(), ax = box.axis(0), ay = box.axis(1), az = box.axis(2);
    const Vec3 d(edge.x - centre.x, edge.y - centre.y, 0.0f);
    box.set(centre + d, ax, ay, az, box.lengthX, box.lengthY, box.lengthZ);
    house->bounds.centre = house->bounds.centre + d;
    // Houses never move in a battle: one moved by hand is filed anew.
    forgetBuildingGrid(b);
    for (int32_t y = 8; y <= 12; ++y)
        for (int32_t x = 0; x <= 2; ++x) b.map->setTerrain(x, y, floor);
    ASSERT_EQ(b.buildingAtGroundPoint(false, -0.6f, 10.0f), house) << "its footprint holds the point";
    // x + 0.5 is below 0: no tile, no search (a truncation toward 0 would find tile 0).
    EXPECT_EQ(b.buildingAtGroundPoint(true, -0.6f, 10.0f), nullptr);
    EXPECT_EQ(b.buildingAtGroundPoint(true, -0.4f, 10.0f), house) << "x + 0.5 = 0.1: tile 0";
}

TEST_F(BattleWorldQueriesTest, HalfAMetreOverTheGroundTheTilesAnswerAboveItTheStoreys) {
    if (!setUpHouse()) GTEST_SKIP() << "no village map in the data";
    ASSERT_NE(house, nullptr) << "the village has houses on floor tiles";
    Battle& b = *battle;
    const float ground = b.map->heightAt(inside.x, inside.y);
    ASSERT_LE(house->baseHeight(), ground + 0.6f) << "the ground storey starts below the 3D point";
    const Vec3 low(inside.x, inside.y, ground + 0.4f), high(inside.x, inside.y, ground + 0.6f);
    EXPECT_EQ(b.buildingAtPoint(low, true), house);
    EXPECT_EQ(b.buildingAtPoint(high, true), house);
    // Without the floor under it the tiles no longer answer; the storeys still do.
    b.map->setTerrain(int32_t(inside.x + 0.5f), int32_t(inside.y + 0.5f), kTerrainDirt);
    EXPECT_EQ(b.buildingAtPoint(low, true), nullptr) << "0.4 m up: the ground query";
    EXPECT_EQ(b.buildingAtPoint(high, true), house) << "0.6 m up: the 3D query";
    EXPECT_EQ(b.buildingAtPoint(high, false), house);
}

TEST_F(BattleWorldQueriesTest, ARouteNodeOffTheMapIsItsEdgeTileAndTheTeamsAskTheBattle) {
    if (!setUpHouse()) GTEST_SKIP() << "no village map in the data";
    ASSERT_NE(house, nullptr) << "the village has houses on floor tiles";
    Battle& b = *battle;
    const BattleMap& map = *b.map;
    const int32_t lastX = map.tileRowLength - 1, lastY = map.tileRows - 1;
    struct Case {
        const char* what;
        Vec3 at;
        uint32_t node;
    };
    const Case cases[] = {
        {"x = -5: tile 0", Vec3(-5.0f, 10.2f, 0.0f), tileKey(0, 10)},
        {"y far below 0", Vec3(12.6f, -300.0f, 0.0f), tileKey(13, 0)},
        {"past the far corner", Vec3(map.mapWidth + 40.0f, map.mapHeight + 40.0f, 0.0f), tileKey(lastX, lastY)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vec3 p = c.at;
        p.z = map.groundHeightAt(std::clamp(p.x, 0.0f, map.mapWidth), std::clamp(p.y, 0.0f, map.mapHeight));
        EXPECT_EQ(b.routeNodeIdAt(p), c.node);
        EXPECT_EQ(teamWorld().routeNodeIdAt(p), c.node);
    }
    // Inside a house the node is the house's own, as a soldier standing there has.
    const Vec3 inHouse(inside.x, inside.y, house->baseHeight() + 0.05f);
    const uint32_t node = b.routeNodeIdAt(inHouse);
    EXPECT_GE(node, 0x80000000u);
    EXPECT_LT(node, 0xC0000000u);
    EXPECT_EQ(teamWorld().routeNodeIdAt(inHouse), node);
}

}  // namespace
