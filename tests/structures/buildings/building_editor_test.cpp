// The map editor's hand changes to a building: roof style and turn, facade
// style and detail variant.
#include <gtest/gtest.h>

#include "structures/building.h"

namespace {

BuildingPlacement editorHouse(uint32_t footprint, uint32_t orientation, uint32_t roofStyle) {
    BuildingPlacement p;
    p.footprintType = footprint;
    p.storeyCount = 2;
    p.facade = 1;
    p.variant = 3;
    p.orientation = orientation;
    p.roofStyle = roofStyle;
    p.walls.resize(2);
    for (auto& level : p.walls)
        for (WallSpec& w : level) w = WallSpec{5, 0, false, 5};
    return p;
}

// The model texture variant table, restored after the test.
struct VariantTableScope {
    ModelTextureTable saved = modelTextureVariantTable;
    ~VariantTableScope() { modelTextureVariantTable = saved; }
};

}  // namespace

// Turning walks the orientations by half a turn on an oblong footprint and a
// quarter on a square one while the roof still fits; past the last it starts
// again from the first, and with no other fitting style the building is left
// as it was.
TEST(BuildingEditor, TurningTheRoofWalksTheOrientationsWhileTheStyleFits) {
    struct Case {
        uint32_t footprint, from, style;
        bool changed;
        uint32_t orientation;
    };
    const Case cases[] = {
        {2, 1, 1, true, 5},    // 3 x 2: 1 -> 5, style 1 still fits its own footprint
        {2, 5, 1, false, 5},   // 5 -> 9 wraps: back to 1, and no other style fits
        {2, 0, 5, true, 4},    // at 0 the twin's (2 x 3) roof fits: 0 -> 4 keeps it
        {1, 0, 0, true, 2},    // 2 x 2 turns by quarters
        {1, 2, 0, true, 4},
        {1, 6, 0, false, 6},
        {11, 3, 11, true, 7},  // 45-degree 3 x 2 at 3 and 7 takes its twin's roof
        {14, 0, 0, false, 0},  // no style fits a 2 x 1 footprint
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "footprint " << c.footprint << " from " << c.from);
        Building b(0, editorHouse(c.footprint, c.from, c.style));
        ASSERT_EQ(b.roofStyle, c.style);
        EXPECT_EQ(b.changeRoof(true, true, true), c.changed);
        EXPECT_EQ(b.orientation, c.orientation);
        EXPECT_EQ(b.roofStyle, c.style);
    }
}

// A style that does not fit is replaced by the next one that does, and the
// roof and the building's top are made anew.
TEST(BuildingEditor, AnUnfittingRoofTakesTheNextFittingStyle) {
    Building b(0, editorHouse(2, 1, 1));
    b.roofStyle = 20;  // a flat roof 4.5 m high, not made for a footprint
    b.updateTopAndBounds();
    EXPECT_FLOAT_EQ(b.topHeight(true), 2 * 2.5f + 4.5f);
    EXPECT_TRUE(b.changeRoof(true, true, false));
    EXPECT_EQ(b.roofStyle, 1u);  // after 20 .. 28 and 0 comes 1, for 3 x 2
    EXPECT_EQ(b.orientation, 1u);
    EXPECT_FLOAT_EQ(b.topHeight(true), 2 * 2.5f + 3.75f);
    ASSERT_TRUE(b.roofParts.roof);
    // Only the mission's region, and the table's styles are all of region 0.
    b.roofStyle = 20;
    EXPECT_FALSE(b.changeRoof(false, false, false, 3));
    EXPECT_EQ(b.roofStyle, 20u);
    EXPECT_TRUE(b.changeRoof(false, false, false, 0));
    EXPECT_EQ(b.roofStyle, 1u);
}

TEST(BuildingEditor, AModelBuildingKeepsItsRoof) {
    BuildingPlacement p = editorHouse(2, 1, 1);
    p.modelId = 3;
    Building b(0, p);
    b.roofStyle = 20;
    EXPECT_FALSE(b.changeRoof(true, true, true));
    EXPECT_EQ(b.roofStyle, 20u);
    EXPECT_EQ(b.orientation, 1u);
}

TEST(BuildingEditor, FacadeStylesAndVariantsCycle) {
    Building b(0, editorHouse(1, 0, 0));
    const int32_t seen[] = {2, 3, 1, 2};
    for (int32_t next : seen) {
        b.nextFacadeStyle(3);
        EXPECT_EQ(b.facade, next);
    }
    b.variant = 9;
    const uint32_t variants[] = {10, 1, 2};
    for (uint32_t next : variants) {
        b.nextFacadeVariant();
        EXPECT_EQ(b.variant, next);
    }
}

// A model building steps through its model's texture variants, the first
// after the last; one whose list lacks its variant takes any of 0..127.
TEST(BuildingEditor, AModelBuildingStepsThroughItsTextureVariants) {
    VariantTableScope scope;
    modelTextureVariantTable.assign(kModelGroups, {});
    modelTextureVariantTable[0].push_back(ModelTextureVariants{5, {1, 4}});
    BuildingPlacement p = editorHouse(1, 0, 0);
    p.modelId = 5;
    p.facade = 1;
    Building b(0, p);
    ASSERT_EQ(b.facade, 1);
    b.nextFacadeStyle(3);
    EXPECT_EQ(b.facade, 4);
    b.nextFacadeStyle(3);
    EXPECT_EQ(b.facade, 1);
    b.facade = 7;
    b.nextFacadeStyle(3);
    EXPECT_GE(b.facade, 0);
    EXPECT_LT(b.facade, 128);
    b.variant = 4;
    b.nextFacadeVariant();
    EXPECT_EQ(b.variant, 4u) << "a model building has no detail variant";
}
