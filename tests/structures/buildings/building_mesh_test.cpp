#include <gtest/gtest.h>

#include <algorithm>

#include "structures/building.h"
#include "structures/buildings/building_mesh.h"
#include "core/io/resource_manager.h"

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

// The pictures a house's surfaces wear follow its facade style and its roof
// style's texture group; a flat roof without a group takes the style's.
TEST(BuildingMesh, SurfacesWearTheirStylesPictures) {
    // Construction fits the roof to the footprint: the fields are set after.
    Building brick(0, meshHouse(2, 5));
    brick.facade = 2;
    brick.roofStyle = 6;  // texture group 5
    const struct {
        BuildingSurface surface;
        const char* picture;
    } cases[] = {
        {BuildingSurface::Plain, ""},
        {BuildingSurface::ExteriorSingle, "facade2-exterior-single"},
        {BuildingSurface::ExteriorBottom, "facade2-exterior-bottom"},
        {BuildingSurface::ExteriorMiddle, "facade2-exterior-middle"},
        {BuildingSurface::ExteriorTop, "facade2-exterior-top"},
        {BuildingSurface::Interior, "facade2-interior"},
        {BuildingSurface::Detail, "facade2-detail"},
        {BuildingSurface::Door, "door 2"},
        {BuildingSurface::Window, "window 2"},
        {BuildingSurface::LongWindow, "longwindow 2"},
        {BuildingSurface::Balcony, "balcony2"},
        {BuildingSurface::Roof, "roof5"},
        {BuildingSurface::Floor, "floor"},
        {BuildingSurface::Ceiling, "ceiling"},
        {BuildingSurface::GroundRubble, "ground rubble"},
    };
    for (const auto& c : cases) EXPECT_EQ(buildingSurfaceTexture(brick, c.surface), c.picture) << int(c.surface);
    Building stone(0, meshHouse(2, 5));
    stone.facade = 4;      // the styles cycle: stone again
    stone.roofStyle = 14;  // flat, no texture group
    EXPECT_EQ(facadeStyleNumber(stone), 1);
    EXPECT_EQ(buildingSurfaceTexture(stone, BuildingSurface::Roof), "roof1");
    EXPECT_EQ(buildingSurfaceTexture(stone, BuildingSurface::Door), "door 1");
}

// Without the pictures in the data the mesh is one run of shaded colours,
// drawn as before; its runs always cover every vertex once.
TEST(BuildingMesh, WithoutPicturesTheMeshIsOneShadedRun) {
    if (ResourceManager::current() != nullptr) GTEST_SKIP() << "a resource manager of another test is alive";
    const Building house(0, meshHouse(2, 5));
    BuildingMesh m;
    buildBuildingMesh(house, m);
    ASSERT_EQ(m.runs.size(), 1u);
    EXPECT_TRUE(m.runs[0].texture.empty());
    EXPECT_EQ(m.runs[0].first, 0u);
    EXPECT_EQ(m.runs[0].count, m.triangles.size());
}
