#include <gtest/gtest.h>

#include <algorithm>

#include "structures/building.h"
#include "structures/buildings/building_mesh.h"

namespace {

BuildingPlacement meshHouse(uint32_t storeys, uint32_t kind) {
    BuildingPlacement p;
    p.footprintType = 2;  // 12 m x 8 m
    p.storeyCount = storeys;
    p.facade = 2;
    p.variant = 1;
    p.walls.resize(storeys);
    for (auto& level : p.walls)
        for (WallSpec& w : level) w = WallSpec{kind, 0, false, kind};
    return p;
}

float topOf(const BuildingMesh& m) {
    float top = -1e9f;
    for (const BuildingVertex& v : m.triangles) top = std::max(top, v.z);
    return top;
}

}  // namespace

TEST(BuildingMesh, WallsAreCutForEveryWindowAndDoor) {
    BuildingMesh m;
    const Building plain(0, meshHouse(2, 1));  // no openings at all
    buildBuildingMesh(plain, m);
    EXPECT_EQ(m.openings, 0u);
    EXPECT_EQ(m.triangles.size() % 3, 0u);
    const Building house(0, meshHouse(2, 5));  // window, door, window on every wall
    buildBuildingMesh(house, m);
    EXPECT_EQ(m.openings, 2u * 4u * 3u);
    EXPECT_EQ(m.panes, m.openings);  // glass or a door leaf behind each
    // The roof's ridge stands its height above the storeys.
    EXPECT_NEAR(topOf(m), 2 * 2.5f + roofStyleOf(house.roofStyle).height, 1e-3f);
    // Every vertex lies within the footprint, or under the roof's eaves.
    for (const BuildingVertex& v : m.triangles) {
        EXPECT_GE(v.x, house.corners[0].x - 0.5f);
        EXPECT_LE(v.x, house.corners[2].x + 0.5f);
    }
}

TEST(BuildingMesh, DamageShowsInTheShape) {
    BuildingMesh m;
    BuildingPlacement p = meshHouse(3, 5);
    Building b(0, p);
    buildBuildingMesh(b, m);
    const uint64_t intact = m.signature;
    const float roofTop = topOf(m);
    b.storeys[0].walls[0].kind = kWallKindBlownOut;
    EXPECT_NE(buildingLookSignature(b), intact);
    buildBuildingMesh(b, m);
    EXPECT_EQ(m.openings, 3u * 4u * 3u);  // three holes for the wall's three openings
    EXPECT_EQ(m.panes, m.openings - 3u);  // and nothing behind them
    b.state = 2;
    buildBuildingMesh(b, m);
    EXPECT_NEAR(topOf(m), 2.5f * 2.5f, 1e-3f);  // half the top storey left
    EXPECT_LT(topOf(m), roofTop);
    b.state = 4;
    buildBuildingMesh(b, m);
    EXPECT_EQ(m.openings, 0u);
    EXPECT_LT(topOf(m), 2.0f);  // a heap of rubble
    EXPECT_FALSE(m.triangles.empty());
}

TEST(BuildingMesh, FacadeStylesCycle) {
    EXPECT_EQ(facadeStyleOf(1), FacadeStyle::Stone);
    EXPECT_EQ(facadeStyleOf(2), FacadeStyle::Brick);
    EXPECT_EQ(facadeStyleOf(3), FacadeStyle::Plaster);
    EXPECT_EQ(facadeStyleOf(4), FacadeStyle::Stone);
    EXPECT_EQ(facadeStyleOf(0), FacadeStyle::Stone);
}
