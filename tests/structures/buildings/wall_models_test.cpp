// The walls of a facade house take their models by name, each wall its own:
// the names by side length and kind, the replacement walls by storey, a
// blown-out wall drawn from the blown-out wall's model in place of its own,
// and the data holding every model a house can ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/io/resource_manager.h"
#include "structures/building.h"
#include "structures/default_data.h"
#include "support/village_map.h"
#include "village_host.h"

using structurestest::defaultData;

namespace {

BuildingPlacement facadeHouse(uint32_t footprint, uint32_t storeys, uint32_t kind) {
    BuildingPlacement p;
    p.footprintType = footprint;
    p.storeyCount = storeys;
    p.facade = 1;
    p.variant = 1;
    p.walls.resize(storeys);
    for (auto& level : p.walls)
        for (WallSpec& w : level) w = WallSpec{kind, 0, false, kind};
    return p;
}

// The mesh's vertices of the run wearing that picture.
size_t runVertices(const BuildingMesh& m, const std::string& texture) {
    size_t n = 0;
    for (const BuildingMeshRun& r : m.runs)
        if (r.texture == texture) n += r.count;
    return n;
}

}  // namespace

TEST(WallModels, NamesFollowTheSidesLengthAndTheWallsKind) {
    struct Case {
        uint32_t footprint;  // of the footprint table
        uint32_t kind;
        std::array<const char*, 4> names;  // sides 0..3
    };
    const Case cases[] = {
        // 8 m x 12 m: the 8 m sides 0 and 2, the 12 m sides 1 and 3.
        {3, 3, {"8-space door window", "12-space door window", "8-space door window", "12-space door window"}},
        // The 45-degree 2 x 2 footprint: 11- on every side.
        {10, 5, {"11-window door window", "11-window door window", "11-window door window", "11-window door window"}},
        // The 45-degree 3 x 2 footprint: 17- on sides 0 and 2, 11- on 1 and 3.
        {11, 18, {"17-window window window", "11-window window window", "17-window window window", "11-window window window"}},
        // An unnamed kind gives the prefix alone: the plain wall.
        {2, 40, {"12-", "8-", "12-", "8-"}},
    };
    for (const Case& c : cases) {
        const Building b(0, facadeHouse(c.footprint, 1, c.kind));
        for (uint32_t side = 0; side < 4; ++side)
            EXPECT_EQ(wallModelName(wallSizePrefix(b, side), c.kind), c.names[side])
                << "footprint " << c.footprint << " side " << side;
    }
    EXPECT_EQ(rubbleWallModelName("8-"), "8-rubble-wall-1");
    EXPECT_EQ(balconyModelName("8-", 3), "8-balcony-3");
    EXPECT_NEAR(wallLengthOfPrefix("11-"), 8.0f * 1.41421356f, 1e-4f);
    EXPECT_FLOAT_EQ(wallLengthOfPrefix("16-"), 16.0f);
}

TEST(WallModels, ReplacementWallsStandOnTheGroundAndTheTopTwoStoreys) {
    struct Case {
        uint32_t storeys;
        std::vector<bool> replaced;  // by storey
    };
    const Case cases[] = {{1, {true}}, {2, {true, false}}, {3, {true, true, true}}, {4, {true, false, true, true}}};
    for (const Case& c : cases) {
        Building b(0, facadeHouse(2, c.storeys, 5));
        b.buildWallParts();
        for (uint32_t s = 0; s < c.storeys; ++s)
            for (const Building::Wall& w : b.storeys[s].walls) {
                ASSERT_TRUE(w.model) << c.storeys << " storeys, storey " << s;
                EXPECT_EQ(bool(w.rubbleModel), c.replaced[s]) << c.storeys << " storeys, storey " << s;
            }
    }
}

TEST(WallModels, EachWallHoldsItsOwnModelAndOnlyABalconyWallItsBalcony) {
    BuildingPlacement p = facadeHouse(3, 2, 5);
    p.walls[1][2].balcony = 4;
    Building b(0, p);
    b.buildWallParts();
    EXPECT_EQ(b.storeys[0].walls[0].model->name, "8-window door window");
    EXPECT_EQ(b.storeys[0].walls[1].model->name, "12-window door window");
    EXPECT_EQ(b.storeys[1].walls[2].balconyModel->name, "8-balcony-4");
    EXPECT_FALSE(b.storeys[1].walls[0].balconyModel);
    // The parapet kind has no parts at all.
    Building::Wall parapet = b.storeys[0].walls[3];
    parapet.kind = kWallKindParapet;
    EXPECT_TRUE(buildWallGeometry(b, parapet, 0, false));
    EXPECT_FALSE(parapet.model);
}

TEST(WallModels, ABreachedWallIsDrawnWithoutItsWallButTheHoleOfTheBlownOutModel) {
    Building b(0, facadeHouse(2, 2, 5));  // window, door, window on every wall
    const BuildingMesh& whole = b.mesh();
    const uint32_t panes = whole.panes, openings = whole.openings;
    const size_t triangles = whole.triangles.size();
    ASSERT_EQ(b.storeys[0].walls[0].model->name, "12-window door window");
    const WallModelRef before = b.storeys[0].walls[0].model;
    BuildingDamageEvents quiet;
    b.blowOutWall(0, 0, false, quiet);
    const Building::Wall& blown = b.storeys[0].walls[0];
    EXPECT_FALSE(blown.model) << "the wall lets its own model go";
    const BuildingMesh& breached = b.mesh();
    ASSERT_TRUE(blown.model);
    EXPECT_EQ(blown.model->name, "12-rubble-hole");
    EXPECT_NE(blown.model, before);
    EXPECT_FALSE(blown.model->has(WallNode::Door));
    EXPECT_FALSE(blown.model->has(WallNode::Window));
    // The wall's window, door and window are gone, its holes are cut instead;
    // the other walls are as they were.
    EXPECT_EQ(breached.panes, panes - 3u);
    EXPECT_EQ(breached.openings, openings);
    EXPECT_NE(breached.triangles.size(), triangles);
    // Nothing of the mesh stands in the wall's face but the broken wall
    // round the holes: no glass or door leaf behind side 0's ground storey.
    const Plane& face = b.wallPlanes[0];
    size_t setBack = 0;
    for (const BuildingVertex& v : breached.triangles) {
        const float d = face.normal.dot(Vec3(v.x, v.y, v.z)) + face.d;
        if (v.z < b.baseHeight() + 2.4f && d < -0.2f && d > -0.3f) ++setBack;
    }
    // Only the holes' own reveals reach back to where the panes stood.
    EXPECT_GT(setBack, 0u);
    Building intact(0, facadeHouse(2, 2, 5));
    size_t intactSetBack = 0;
    for (const BuildingVertex& v : intact.mesh().triangles) {
        const float d = face.normal.dot(Vec3(v.x, v.y, v.z)) + face.d;
        if (v.z < intact.baseHeight() + 2.4f && d < -0.2f && d > -0.3f) ++intactSetBack;
    }
    EXPECT_LT(setBack, intactSetBack) << "the panes behind the blown-out wall are gone";
}

TEST(WallModelsData, EveryFootprintsWallsReplacementWallsAndBalconiesAreInTheData) {
    const std::unique_ptr<ResourceManager> resources = defaultData();
    if (!resources) GTEST_SKIP() << "the default data is not built";
    std::string missing;
    for (const std::string& name : facadeModelNames())
        if (!resources->hasModel(name)) missing += " \"" + name + "\"";
    for (const std::string& name : roofModelNames())
        if (!resources->hasModel(name)) missing += " \"" + name + "\"";
    EXPECT_TRUE(missing.empty()) << "missing from the data:" << missing;
    // Every footprint of the table finds its walls of every kind.
    for (const BuildingFootprint& f : buildingFootprintTable) {
        if (f.width == 0) continue;
        const Building b(0, facadeHouse(f.type, 1, 1));
        for (uint32_t side = 0; side < 4; ++side)
            for (const WallStyle& style : wallStyleTable)
                if (style.kind != kWallKindParapet)
                    EXPECT_TRUE(resources->hasModel(wallModelName(wallSizePrefix(b, side), style.kind)))
                        << "footprint " << f.type << " side " << side << " kind " << style.kind;
    }
}

TEST(WallModelsData, TheVillageHousesWallsComeFromTheData) {
    const std::unique_ptr<ResourceManager> resources = defaultData();
    if (!resources) GTEST_SKIP() << "the default data is not built";
    const std::vector<char>& bytes = villagemap::fileBytes(BROV_BINARY_DIR);
    if (bytes.empty()) GTEST_SKIP() << "the data set has no village map";
    villagetest::VillageHost host;
    villagetest::VillageHostScope scope(&host);
    ASSERT_NE(villagemap::buildMap(bytes), nullptr);
    ASSERT_FALSE(host.buildings.empty());
    resources->setRecordMissing(true);
    size_t walls = 0;
    for (const auto& b : host.buildings) {
        b->mesh();
        if (b->isModelBuilding()) continue;
        for (size_t s = 0; s < b->storeys.size() && s < size_t(b->storeyCountValue); ++s)
            for (const Building::Wall& w : b->storeys[s].walls) {
                if (w.kind == kWallKindParapet) continue;
                ASSERT_TRUE(w.model) << "building " << b->index << " storey " << s << " side " << int(w.side);
                EXPECT_TRUE(w.model->fromData) << w.model->name;
                if (w.rubbleModel) EXPECT_TRUE(w.rubbleModel->fromData) << w.rubbleModel->name;
                if (w.balconyModel) EXPECT_TRUE(w.balconyModel->fromData) << w.balconyModel->name;
                ++walls;
            }
    }
    EXPECT_GT(walls, 0u);
    std::string names;
    for (const auto& n : resources->missingNames()) names += " \"" + n + "\"";
    EXPECT_TRUE(resources->missingNames().empty()) << "missing data files:" << names;
    resources->setRecordMissing(false);
}

TEST(WallModelsData, ADataWallHasTheNodesItsKindAsksFor) {
    const std::unique_ptr<ResourceManager> resources = defaultData();
    if (!resources) GTEST_SKIP() << "the default data is not built";
    const WallModelRef wall = dataWallModel("8-window door window");
    ASSERT_TRUE(wall);
    EXPECT_TRUE(wall->fromData);
    for (WallNode n : {WallNode::Wall, WallNode::Detail, WallNode::Door, WallNode::Window})
        EXPECT_TRUE(wall->has(n)) << wallNodeName(n);
    EXPECT_EQ(wall->openings(), 3u);
    EXPECT_EQ(wall->panes(), 3u);
    // The data's wall is the shape the game would make for it.
    const WallModel made = makeWallModel(8.0f, 2.5f, 5, false);
    for (size_t n = 0; n < size_t(WallNode::Count); ++n)
        EXPECT_EQ(wall->nodes[n].size(), made.nodes[n].size()) << wallNodeName(WallNode(n));
    const WallModelRef blown = dataWallModel("8-rubble-hole");
    ASSERT_TRUE(blown);
    EXPECT_FALSE(blown->has(WallNode::Window));
    EXPECT_TRUE(blown->has(WallNode::WallInterior));
    EXPECT_EQ(dataWallModel("8-no such wall"), nullptr);
}

TEST(WallModels, RoofNamesFollowTheFootprintAndTheRoofStyle) {
    EXPECT_EQ(roofSizePrefix(2, 3, false), "8x12-");
    EXPECT_EQ(roofSizePrefix(3, 2, false), "12x8-");
    EXPECT_EQ(roofSizePrefix(2, 2, true), "11x11-");
    EXPECT_EQ(roofSizePrefix(3, 2, true), "17x11-");
    EXPECT_EQ(roofModelName("8x12-", 3, false), "8x12-roof-3");
    EXPECT_EQ(roofModelName("8x12-", 3, true), "8x12-roofdamaged-3");
    // Every gabled style with a model names one for its footprint, whole and damaged.
    const std::vector<std::string> names = roofModelNames();
    EXPECT_EQ(names.size(), 2u * 13u);
}

TEST(WallModels, AHouseWithoutTheDataStillGetsItsRoofWholeAndDamaged) {
    BuildingPlacement p = facadeHouse(3, 2, 5);
    p.roofStyle = 0;
    Building b(0, p);
    const RoofParts parts = resolveRoofParts(b);
    ASSERT_TRUE(parts.roof);
    ASSERT_TRUE(parts.damagedRoof);
    EXPECT_TRUE(parts.roof->has(WallNode::Wall));     // the slopes
    EXPECT_TRUE(parts.roof->has(WallNode::Detail));   // the gable ends
    EXPECT_FALSE(parts.roof->has(WallNode::WallInterior));
    EXPECT_TRUE(parts.damagedRoof->has(WallNode::WallInterior));  // the open attic
    b.state = 4;
    EXPECT_FALSE(resolveRoofParts(b).roof) << "rubble has no roof";
}

// A roof is asked for by the footprint's sides in the order the orientation
// gives; the data holds one order of each, and the other is turned onto it.
TEST(WallModelsData, ARoofMissingInOneOrderIsTakenInTheOtherAndTurned) {
    const std::unique_ptr<ResourceManager> resources = defaultData();
    if (!resources) GTEST_SKIP() << "the default data is not built";
    struct Case {
        uint32_t orientation;
        uint32_t roofStyle;  // fitted by construction
        const char* roof;
        bool quarterTurn;
    };
    const Case cases[] = {
        {2, 5, "8x12-roof-6", false},  // asks for "12x8-roof-6" first, which the data lacks
        {1, 5, "8x12-roof-6", false},
        {0, 1, "12x8-roof-2", true},   // the twin's roof: "8x12-roof-2" first, then turned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        BuildingPlacement p = facadeHouse(3, 2, 5);  // 2 x 3 squares
        p.orientation = c.orientation;
        p.roofStyle = 5;
        const Building b(0, p);
        ASSERT_EQ(b.roofStyle, c.roofStyle);
        const RoofParts parts = resolveRoofParts(b);
        ASSERT_TRUE(parts.roof);
        EXPECT_EQ(parts.roof->name, c.roof);
        EXPECT_TRUE(parts.roof->fromData);
        EXPECT_EQ(parts.quarterTurn, c.quarterTurn);
    }
    EXPECT_FALSE(resources->hasModel("12x8-roof-6")) << "the case above needs a data set without it";
}

// Each window and door takes the further detail of the building's variant:
// a sill or step always, shutters, flower boxes, hoods, canopies and lamps by
// variant; a breach and the parapet take none.
TEST(WallModels, OpeningDetailsFollowTheVariant) {
    struct Case {
        uint32_t variant;
        bool door;
        size_t stoneBoxes;    // sill, hood / step, canopy
        size_t paintedBoxes;  // shutters, flower box / lamp
    };
    const Case cases[] = {
        {1, false, 2, 2},  // sill and hood, two shutters
        {3, false, 1, 3},  // sill, shutters and a flower box
        {5, false, 2, 0},  // sill and hood, no shutters
        {1, true, 1, 0},   // a step
        {2, true, 2, 0},   // a step and a canopy
        {3, true, 1, 1},   // a step and a lamp
    };
    constexpr size_t kTrianglesPerBox = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(detailModelName(c.variant, c.door));
        const WallModel m = makeDetailModel(c.variant, c.door, 2.5f);
        EXPECT_EQ(m.nodes[size_t(WallNode::Detail)].size(), c.stoneBoxes * kTrianglesPerBox);
        EXPECT_EQ(m.nodes[size_t(WallNode::Wall)].size(), c.paintedBoxes * kTrianglesPerBox);
        const std::vector<std::string> names = facadeModelNames();
        EXPECT_NE(std::find(names.begin(), names.end(), detailModelName(c.variant, c.door)), names.end());
    }
    const std::vector<WallDetailPlace> places = wallDetailPlaces(5, 12.0f, 2.5f);  // window door window
    ASSERT_EQ(places.size(), 3u);
    EXPECT_FALSE(places[0].door);
    EXPECT_TRUE(places[1].door);
    EXPECT_LT(places[0].along, places[1].along);
    EXPECT_LT(places[1].along, places[2].along);
    EXPECT_TRUE(wallDetailPlaces(30, 12.0f, 2.5f).empty()) << "a breach has no details";
}
