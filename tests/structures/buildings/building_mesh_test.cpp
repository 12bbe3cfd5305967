#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "structures/building.h"
#include "structures/buildings/building_mesh.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "facade_house.h"

namespace {

BuildingPlacement meshHouse(uint32_t storeys, uint32_t kind) { return buildingtest::facadeHouse12x8(storeys, kind); }

// The top of what the colour passes draw (the shadow pass's silhouette stands
// in for the mass and is not the house's shape).
float topOf(const BuildingMesh& m) {
    float top = -1e9f;
    for (const BuildingMeshRun& r : m.runs) {
        if (r.piece == MeshPiece::Silhouette) continue;
        for (uint32_t i = r.first; i < r.first + r.count; ++i) top = std::max(top, m.triangles[i].z);
    }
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
    Building fourth(0, meshHouse(2, 5));
    fourth.facade = 4;      // shaded as stone again, but wearing facade 4's own pictures
    fourth.roofStyle = 14;  // flat, no texture group: the facade's number
    EXPECT_EQ(facadeStyleNumber(fourth), 1);
    EXPECT_EQ(buildingSurfaceTexture(fourth, BuildingSurface::Roof), "roof4");
    EXPECT_EQ(buildingSurfaceTexture(fourth, BuildingSurface::Door), "door 4");
    EXPECT_EQ(buildingSurfaceTexture(fourth, BuildingSurface::ExteriorMiddle), "facade4-exterior-middle");
}

// A house of facade 4 wears its bottom, middle and top pictures storey by
// storey (a one-storey house its single one), and upstairs the upstairs
// windows when the data has them; the ground floor always the plain ones.
TEST(BuildingMesh, EachStoreyWearsItsOwnExteriorAndUpstairsWindows) {
    ResourceManager data;
    for (const std::string& name : facadeTextureNames(4, 1))
        if (name != "longwindow 4u") data.registerResource(name + ".bmp", ResourceEntry{FilePath("Data/x.bmp"), 0, 1});
    auto picturesOf = [](uint32_t storeys, uint32_t kind) {
        BuildingPlacement p = meshHouse(storeys, kind);
        p.facade = 4;
        Building b(0, p, BuildingSetting{false, 0, 4});
        EXPECT_EQ(b.facade, 4);
        BuildingMesh m;
        buildBuildingMesh(b, m);
        std::vector<std::string> out;
        for (const BuildingMeshRun& r : m.runs) out.push_back(r.texture);
        return out;
    };
    auto has = [](const std::vector<std::string>& v, const char* name) {
        return std::find(v.begin(), v.end(), name) != v.end();
    };
    const std::vector<std::string> three = picturesOf(3, 5);
    for (const char* name : {"facade4-exterior-bottom", "facade4-exterior-middle", "facade4-exterior-top",
                             "window 4", "window 4u", "door 4"})
        EXPECT_TRUE(has(three, name)) << name;
    EXPECT_FALSE(has(three, "facade4-exterior-single"));
    const std::vector<std::string> one = picturesOf(1, 5);
    EXPECT_TRUE(has(one, "facade4-exterior-single"));
    EXPECT_TRUE(has(one, "window 4"));
    EXPECT_FALSE(has(one, "window 4u")) << "the ground floor never wears the upstairs windows";
    EXPECT_FALSE(has(one, "facade4-exterior-bottom"));
    // Without "longwindow 4u" the upstairs long windows wear the ground floor's.
    const std::vector<std::string> tall = picturesOf(2, 19);  // "door longwindow"
    EXPECT_TRUE(has(tall, "longwindow 4"));
    EXPECT_FALSE(has(tall, "longwindow 4u"));
}

// Without the pictures in the data every run is of shaded colours, drawn as
// before; the runs (one per piece of the house) cover every vertex once.
TEST(BuildingMesh, WithoutPicturesTheMeshIsShadedColoursOnly) {
    if (ResourceManager::current() != nullptr) GTEST_SKIP() << "a resource manager of another test is alive";
    const Building house(0, meshHouse(2, 5));
    BuildingMesh m;
    buildBuildingMesh(house, m);
    ASSERT_FALSE(m.runs.empty());
    uint32_t next = 0;
    for (const BuildingMeshRun& r : m.runs) {
        EXPECT_TRUE(r.texture.empty());
        EXPECT_EQ(r.first, next);
        next = r.first + r.count;
    }
    EXPECT_EQ(next, m.triangles.size());
}

// Seen through a breach, a window or a door the house's inside lies in shadow:
// its inner walls are drawn dark under their picture, the facade bright.
TEST(BuildingMesh, TheInsideSeenThroughABreachIsDark) {
    ResourceManager data;
    for (const std::string& name : facadeTextureNames(2, 1))
        data.registerResource(name + ".bmp", ResourceEntry{FilePath("Data/x.bmp"), 0, 1});
    Building house(0, meshHouse(2, 5));
    house.storeys[0].walls[0].kind = 30;  // blown out
    house.storeys[0].walls[0].opened = 1;
    BuildingMesh m;
    buildBuildingMesh(house, m);
    auto brightest = [&m](const std::string& picture) {
        int most = -1;
        for (const BuildingMeshRun& r : m.runs)
            if (r.texture == picture)
                for (uint32_t i = r.first; i < r.first + r.count; ++i)
                    most = std::max({most, int(m.triangles[i].r), int(m.triangles[i].g), int(m.triangles[i].b)});
        return most;
    };
    const int inside = brightest("facade2-interior"), outside = brightest("facade2-exterior-bottom");
    // The breach itself is a dark hole: behind it lies the rooms' dark, not a
    // lit picture.
    int breachBack = -1;
    for (const BuildingMeshRun& r : m.runs)
        if (r.texture.empty() && r.storey == 0 && r.side == 0 && r.piece == MeshPiece::WallFace)
            for (uint32_t i = r.first; i < r.first + r.count; ++i)
                breachBack = std::max({breachBack, int(m.triangles[i].r), int(m.triangles[i].g), int(m.triangles[i].b)});
    EXPECT_GE(breachBack, 0) << "the breach has a back";
    EXPECT_LT(breachBack, 40) << "and it is dark";
    ASSERT_GE(inside, 0) << "the house has inner walls";
    ASSERT_GE(outside, 0);
    EXPECT_LT(inside, 110);
    EXPECT_GT(outside, 200);
}
