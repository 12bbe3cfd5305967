/*
 * Builds buildings from placements and checks what the constructor derives: size, strength, roof,
 * storeys, and a floor grid for each storey with its openings and firing spots. A placement's
 * starting state can remove levels or leave only rubble, unless the setting says it is the set-up
 * phase. On most footprints used here the grid has a margin of two cells around the walls, so the
 * expected cells are offset by 2 from the building's own metres. The snapshot tests then write a
 * building's changed state and read it back into a list, where a refused record must change
 * nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/io/stream.h"
#include "structures/building.h"

namespace {

// A facade building on a footprint with every wall of one kind.
BuildingPlacement facadePlacement(uint32_t footprint, uint32_t storeys, uint32_t wallKind) {
    BuildingPlacement p;
    p.footprintType = footprint;
    // Placement coordinates count squares of 4 m: x = 4 and y = 5 put the first tile at (16, 20)
    // in the world.
    p.x = 4;
    p.y = 5;
    p.storeyCount = storeys;
    p.facade = 1;
    p.variant = 3;
    p.constructionType = 1;
    p.roofStyle = 0;
    // The walls must have one entry for each storey, so a test that changes a wall may index up to
    // storeys - 1.
    p.walls.resize(storeys);
    for (auto& level : p.walls)
        for (WallSpec& w : level) w = WallSpec{wallKind, 0, false, wallKind};
    return p;
}

bool hasSpot(const std::vector<GridSpot>& spots, uint8_t x, uint8_t y) {
    return std::find(spots.begin(), spots.end(), GridSpot{x, y}) != spots.end();
}

}  // namespace

TEST(BuildingConstruction, StrengthGrowsWithSizeStoreysAndConstruction) {
    BuildingPlacement p = facadePlacement(3, 2, 1);  // 2 x 3 squares
    EXPECT_NEAR(Building(0, p).strength, 1074.6f, 0.05f);
    p.constructionType = 2;
    // Construction type 2 multiplies the strength by 1.65, which gives about 1773 here.
    EXPECT_NEAR(Building(0, p).strength, 1074.6f * 1.65f, 0.1f);
}

TEST(BuildingConstruction, FortyFiveDegreeFootprintIsLargerAndTurned) {
    const Building b(0, facadePlacement(10, 1, 1));
    // The sides are longer by the square root of two: 8 x 1.4142 = 11.31 m. The grid is 11 whole
    // metres plus a margin of 2 on both sides, 15 cells.
    EXPECT_NEAR(b.widthMetres(), 11.31f, 0.01f);
    EXPECT_EQ(b.gridSizeX, 15);
    EXPECT_EQ(b.gridSizeY, 15);
    const Vec3 side = b.corners[1] - b.corners[0];
    EXPECT_NEAR(side.x, side.y, 1e-4f);  // turned by 45 degrees
    // Corner 0 sits depth x cos 45 east and south of the placement's corner.
    EXPECT_NEAR(b.corners[0].x, 16.0f - 0.5f + 8.0f, 1e-3f);
    EXPECT_NEAR(b.corners[0].y, 20.0f - 0.5f - 8.0f, 1e-3f);
}

TEST(BuildingConstruction, OutOfRangeFacadeAndVariantAreDrawn) {
    // The replacement values are drawn, so the test repeats to give a draw outside the range a
    // chance to show. The variant alternates between just above its range (11) and just below it
    // (0).
    for (int round = 0; round < 20; ++round) {
        BuildingPlacement p = facadePlacement(1, 1, 1);
        p.facade = 0;
        p.variant = round % 2 ? 0 : 11;
        BuildingSetting setting;
        setting.facadeCount = 3;
        const Building b(0, p, setting);
        EXPECT_GE(b.facade, 1);
        EXPECT_LE(b.facade, 3);
        EXPECT_GE(b.variant, 1u);
        EXPECT_LE(b.variant, 10u);
    }
    BuildingPlacement model = facadePlacement(1, 1, 1);
    // A non-zero model id turns off the drawing of the facade: 0 and 7 both stay, though neither
    // lies within 1 to 3.
    model.modelId = 3;
    model.facade = 0;
    EXPECT_EQ(Building(0, model).facade, 0);  // a model building's texture variant 0 is kept
    model.facade = 7;
    model.variant = 4;
    EXPECT_EQ(Building(0, model).facade, 7);
    EXPECT_EQ(Building(0, model).variant, 4u);
}

TEST(BuildingConstruction, RoofStyleIsFittedToTheFootprint) {
    struct Case {
        uint32_t footprint, orientation, style, expected;
    };
    const Case cases[] = {
        {6, 0, 20, 6},   // a height-only style on a facade building: the footprint's own
        {1, 2, 0, 0},    // already fits
        {2, 2, 0, 1},    // 3 x 2 takes style 1
        {2, 0, 0, 5},    // turned a quarter: the twin (2 x 3) roof
        {14, 0, 3, 3},   // 2 x 1: no roof fits, the style is kept
        {10, 3, 0, 3},   // a 45-degree type turned by orientation 3 takes its twin's (10)
        {11, 3, 0, 11},  // ... and type 11 the roof of type 12
    };
    for (const Case& c : cases) {
        BuildingPlacement p = facadePlacement(c.footprint, 1, 1);
        p.orientation = c.orientation;
        p.roofStyle = c.style;
        EXPECT_EQ(Building(0, p).roofStyle, c.expected) << c.footprint << "/" << c.style;
    }
    // The same footprint and style as the first case above, where the style was replaced; with a
    // model id it is left alone.
    BuildingPlacement model = facadePlacement(6, 1, 1);
    model.modelId = 5;
    model.roofStyle = 20;
    EXPECT_EQ(Building(0, model).roofStyle, 20u);
}

TEST(BuildingConstruction, ExtraRoofLevelAndStartStates) {
    BuildingPlacement p = facadePlacement(1, 3, 1);
    p.modelId = 101;
    p.roofStyle = 27;
    // Three storeys plus the level that roof style 27 adds. The extra level gets parapet walls,
    // although the placement lists walls for three storeys only.
    EXPECT_EQ(Building(0, p).levelCount, 4);
    EXPECT_EQ(Building(0, p).storeys[3].walls[0].kind, kWallKindParapet);
    p.state = 1;
    const Building roofDamaged(0, p);
    EXPECT_EQ(roofDamaged.levelCount, 2);
    EXPECT_EQ(roofDamaged.state, 1u);
    // The starting roof damage is set just past a share of the strength: 0.4 x 1.01 = 0.404 of it.
    EXPECT_NEAR(roofDamaged.roofDamage, 0.4f * 1.01f * roofDamaged.strength, 1e-2f);
    struct Case {
        uint32_t storeys, state;
        int32_t levels;
        float top;  // in storeys
    };
    // The top is given in storeys of 2.5 m: {3, 2, 2, 2.5f} keeps two levels and reaches 6.25 m.
    // The level count does not go below 1, even for the single storey in state 3, whose top lies
    // at -1.25 m, below the ground.
    const Case cases[] = {{3, 2, 2, 2.5f}, {3, 3, 1, 1.5f}, {2, 2, 1, 1.5f}, {1, 3, 1, -0.5f}, {3, 4, 1, 1.0f}};
    for (const Case& c : cases) {
        BuildingPlacement q = facadePlacement(1, c.storeys, 2);
        q.state = c.state;
        const Building b(0, q);
        EXPECT_EQ(b.levelCount, c.levels) << c.storeys << "/" << c.state;
        EXPECT_EQ(b.state, c.state);
        EXPECT_NEAR(b.topHeight(), c.top * 2.5f, 1e-4f) << c.storeys << "/" << c.state;
    }
}

TEST(BuildingConstruction, RubbleStartAndTheSetUpPhase) {
    BuildingPlacement p = facadePlacement(1, 2, 5);
    p.state = 4;
    const Building rubble(0, p);
    EXPECT_TRUE(rubble.isRubble());
    EXPECT_EQ(rubble.levelCount, 1);
    EXPECT_GT(rubble.damageTotal, rubble.strength);
    for (const auto& w : rubble.storeys[0].walls) {
        EXPECT_EQ(w.kind, 5u);  // the walls keep their kinds ...
        EXPECT_TRUE(w.openings.empty());  // ... but nothing opens
        EXPECT_TRUE(w.firingSpots.empty());
    }
    EXPECT_EQ(rubble.stairsLow, (GridSpot{0, 0}));
    BuildingSetting setUp;
    // In the set-up phase the state is remembered but not carried out: the building keeps both
    // levels and its openings while still reporting state 4.
    setUp.setUpPhase = true;
    const Building standing(0, p, setUp);
    EXPECT_EQ(standing.state, 4u);
    EXPECT_EQ(standing.levelCount, 2);
    EXPECT_FALSE(standing.storeys[0].walls[0].openings.empty());
    // The top height goes by the state and not by the levels, so it is the rubble's one storey of
    // 2.5 m although two levels stand.
    EXPECT_FLOAT_EQ(standing.topHeight(), 2.5f);
}

TEST(BuildingLayout, GroundWallOfWindowsAndADoor) {
    const Building b(0, facadePlacement(1, 2, 5));  // "window door window" all round
    // 8 m of building plus a margin of 2 on both sides. The wall of side 0 therefore runs along y
    // = 2 from x = 2 to x = 9.
    ASSERT_EQ(b.gridSizeX, 12);
    const Building::Wall& w = b.storeys[0].walls[0];
    ASSERT_EQ(w.openings.size(), 1u);
    // The three items share the 8 m, with their middles at 1.33, 4 and 6.67 m; adding the margin
    // and dropping the fraction gives x = 3, 6 and 8. The windows thus get 3 and 8, the door 6.
    EXPECT_EQ(w.openings[0].x, 6);
    EXPECT_EQ(w.openings[0].y, 2);
    EXPECT_EQ(w.openings[0].kind, OpeningKind::Door);
    EXPECT_EQ(w.opened, 0);
    ASSERT_EQ(w.firingSpots.size(), 2u);
    // Firing spots lie one row inside the wall, at y = 3, so a man stands on the floor and not in
    // the wall line.
    EXPECT_EQ(w.firingSpots[0], (GridSpot{3, 3}));
    EXPECT_EQ(w.firingSpots[1], (GridSpot{8, 3}));
    const FloorGrid& g = b.storeys[0].floorGrid;
    EXPECT_EQ(g.at(3, 3), kFloorCellFiringSpot);
    EXPECT_EQ(g.at(8, 3), kFloorCellFiringSpot);
    EXPECT_EQ(g.at(6, 2), kFloorCellFloor);  // the doorway in the wall line
    EXPECT_EQ(g.at(5, 2), kFloorCellWall);
    EXPECT_EQ(g.at(0, 0), kFloorCellOutside);
    EXPECT_EQ(g.at(5, 5), kFloorCellFloor);
    // Near-window cells: beside and behind each spot, never a spot itself.
    EXPECT_TRUE(hasSpot(w.nearWindowSpots, 3, 4));
    EXPECT_TRUE(hasSpot(w.nearWindowSpots, 4, 3));
    EXPECT_TRUE(hasSpot(w.nearWindowSpots, 8, 4));
    EXPECT_FALSE(hasSpot(w.nearWindowSpots, 2, 4));  // the side wall's column
    // Three for each of the two spots; the side walls at x = 2 and x = 9 cut off the cells on the
    // outer side.
    EXPECT_EQ(w.nearWindowSpots.size(), 6u);
    EXPECT_FALSE(hasSpot(w.nearWindowSpots, 3, 3));
    EXPECT_FALSE(hasSpot(w.nearWindowSpots, 2, 3));  // the wall cell
    EXPECT_TRUE(std::is_sorted(w.nearWindowSpots.begin(), w.nearWindowSpots.end()));
    // Upstairs without a balcony the door is left out and the wall counts as opened.
    const Building::Wall& up = b.storeys[1].walls[0];
    EXPECT_TRUE(up.openings.empty());
    EXPECT_EQ(up.opened, 1);
    EXPECT_EQ(up.firingSpots.size(), 2u);
}

TEST(BuildingLayout, BalconyOpensItsRailingInFrontOfTheDoor) {
    BuildingPlacement p = facadePlacement(1, 2, 5);
    // With a balcony the upstairs door is kept, unlike on the plain building above, where it is
    // left out.
    p.walls[1][0].balcony = 3;
    const Building b(0, p);
    const Building::Wall& w = b.storeys[1].walls[0];
    ASSERT_EQ(w.openings.size(), 1u);
    EXPECT_EQ(w.opened, 0);
    const FloorGrid& g = b.storeys[1].floorGrid;
    for (int32_t x = 2; x <= 9; ++x) EXPECT_EQ(g.at(x, 0), kFloorCellBalcony0) << x;
    // Row 1 is closed except at x = 6, in line with the door; that gap is the way from the room to
    // the balcony cells in row 0.
    EXPECT_EQ(g.at(6, 1), kFloorCellFloor);
    EXPECT_EQ(g.at(5, 1), kFloorCellWall);
    // The balcony cells are the firing spots, scanned from high x down.
    ASSERT_EQ(w.firingSpots.size(), 8u);
    EXPECT_EQ(w.firingSpots.front(), (GridSpot{9, 0}));
    EXPECT_EQ(w.firingSpots.back(), (GridSpot{2, 0}));
    // Balconies are only on storeys between the ground and the roof.
    EXPECT_EQ(b.storeys[0].walls[0].balcony, 0u);
    // The balcony box stands out of side 0 only.
    const Building plain(0, facadePlacement(1, 2, 5));
    // The box is enlarged by a factor of 1.001. The factor is divided out before the 2 m of
    // balcony are added and then applied again, or the margin would be counted wrongly.
    EXPECT_NEAR(b.balconyBox.lengthZ, (plain.balconyBox.lengthZ / 1.001f + 2.0f) * 1.001f, 1e-3f);
    EXPECT_NEAR(b.balconyBox.lengthX, plain.balconyBox.lengthX, 1e-4f);
    const Vec3 shift = b.balconyBox.centre() - plain.balconyBox.centre();
    // Growing by 2 m on one side alone moves the centre by half of that, towards lower y, where
    // side 0 lies.
    EXPECT_NEAR(shift.y, -1.0f, 1e-3f);
    EXPECT_NEAR(shift.x, 0.0f, 1e-3f);
}

TEST(BuildingLayout, BlownOutWallAndRoofParapet) {
    BuildingPlacement p = facadePlacement(1, 2, 2);
    p.walls[0][1].kind = kWallKindBlownOut;
    const Building b(0, p);
    const Building::Wall& w = b.storeys[0].walls[1];
    // A blown-out wall opens as three holes and counts as opened from the start, and the building
    // begins with one storey's share of damage already taken.
    ASSERT_EQ(w.openings.size(), 3u);
    for (const auto& o : w.openings) EXPECT_EQ(o.kind, OpeningKind::Hole);
    EXPECT_EQ(w.opened, 1);
    EXPECT_NEAR(b.damageTotal, b.storeyShare(), 1e-3f);
    EXPECT_EQ(b.storeys[0].hasBlownWall, 1);

    BuildingPlacement roofed = facadePlacement(1, 1, 2);
    roofed.modelId = 3;  // a model building: no margin
    roofed.roofStyle = 26;
    const Building r(0, roofed);
    ASSERT_EQ(r.levelCount, 2);
    // The parapet cells below are given without an offset, so they hold only while the margin is
    // 0.
    ASSERT_EQ(r.margin, 0);
    const Building::Wall& parapet = r.storeys[1].walls[0];
    EXPECT_TRUE(parapet.openings.empty());
    // Along the row inside the parapet, both ends left out.
    ASSERT_EQ(parapet.firingSpots.size(), size_t(r.gridSizeX - 2));
    for (const GridSpot& s : parapet.firingSpots) EXPECT_EQ(s.y, 1);
    EXPECT_FALSE(hasSpot(parapet.firingSpots, 0, 1));
}

TEST(BuildingLayout, StairAnchorsAndWallCells) {
    const Building wide(0, facadePlacement(2, 2, 1));  // 12 m x 8 m
    EXPECT_EQ(wide.deeperThanWide, 0);
    // The stairs run four cells along the longer axis: x here, and y on the deep building below.
    EXPECT_EQ(wide.stairsLow, (GridSpot{6, 6}));
    EXPECT_EQ(wide.stairsHigh, (GridSpot{10, 6}));
    const Building deep(0, facadePlacement(3, 2, 1));  // 8 m x 12 m
    EXPECT_EQ(deep.deeperThanWide, 1);
    EXPECT_EQ(deep.stairsLow, (GridSpot{6, 6}));
    EXPECT_EQ(deep.stairsHigh, (GridSpot{6, 10}));
    // Side 1 is the wall at high x: margin 2 + 12 m - 1 = 13. Halfway along it is y = 2 + 4 = 6,
    // and passing true steps one cell inwards to x = 12.
    EXPECT_EQ(wide.wallCellAt(1, false, 0.5f), (GridSpot{13, 6}));
    EXPECT_EQ(wide.wallCellAt(1, true, 0.5f), (GridSpot{12, 6}));
    // Sides 2 and 3 run backwards: fraction 0 on side 2 is its high-x end, and fraction 1 on side
    // 3 is its low-y end, so going round the building follows one direction.
    EXPECT_EQ(wide.wallCellAt(2, false, 0.0f), (GridSpot{13, 9}));
    EXPECT_EQ(wide.wallCellAt(3, true, 1.0f), (GridSpot{3, 2}));
}

TEST(BuildingLayout, FloorCellsAndWorldPointsAgree) {
    const Building b(0, facadePlacement(1, 1, 1));
    // Floor cell (margin, margin) lies on the centre of the first tile.
    const Vec3 p = b.gridTransform(2.0f, 2.0f, 0.0f);
    EXPECT_NEAR(p.x, 16.0f, 1e-4f);
    EXPECT_NEAR(p.y, 20.0f, 1e-4f);
    // The point lies between cell centres, so the two transforms have to be true inverses and must
    // not round to cells.
    const Vec3 back = b.inverseGridTransform(Vec3(18.3f, 22.7f, 1.0f));
    const Vec3 again = b.gridTransform(back.x, back.y, back.z);
    EXPECT_NEAR(again.x, 18.3f, 1e-4f);
    EXPECT_NEAR(again.y, 22.7f, 1e-4f);
    std::vector<std::pair<int32_t, int32_t>> tiles;
    b.groundTiles(tiles);
    // 8 x 8 tiles of one metre, without the margin: the grid's outer cells do not count as ground
    // under the building.
    EXPECT_EQ(tiles.size(), 64u);
    EXPECT_EQ(tiles.front(), (std::pair<int32_t, int32_t>{16, 20}));
    EXPECT_EQ(tiles.back(), (std::pair<int32_t, int32_t>{23, 27}));
}

TEST(BuildingSnapshot, RoundTripAndBrokenRecords) {
    Building a(0, facadePlacement(1, 2, 5));
    Building b(1, facadePlacement(1, 2, 5));
    b.storeys[1].walls[2].kind = kWallKindBlownOut;
    b.storeys[1].walls[2].opened = 1;
    b.state = 2;
    MemoryStream s(64);
    b.writeSnapshot(s);
    // Index (2 bytes), state (1), then one byte for each of the 2 x 4 walls, holding both its kind
    // and its opened flag.
    EXPECT_EQ(s.size(), 2u + 1u + 8u);
    s.seek(0, kSeekStart);
    std::vector<Building*> list{&a, &b};
    Building& target = *list[1];
    // The same object that was written is reset first, so the values checked below can only come
    // from the stream.
    target.storeys[1].walls[2].kind = 5;
    target.storeys[1].walls[2].opened = 0;
    target.state = 0;
    ASSERT_TRUE(readBuildingSnapshot(s, list));
    EXPECT_EQ(target.state, 2u);
    EXPECT_EQ(target.storeys[1].walls[2].kind, kWallKindBlownOut);
    EXPECT_EQ(target.storeys[1].walls[2].opened, 1);
    // This flag is not set by the test, so the reader works it out from the wall kinds it has just
    // read.
    EXPECT_EQ(target.storeys[1].hasBlownWall, 1);

    // A record for a building the list does not hold is refused, not skipped.
    MemoryStream unknown(16);
    // The record carries no wall count of its own, so without the building its end cannot be found
    // and whatever follows could not be read.
    writeU16(unknown, 9);
    writeU8(unknown, 1);
    unknown.seek(0, kSeekStart);
    EXPECT_FALSE(readBuildingSnapshot(unknown, list));
    // A short record or a wall kind beyond the table leaves the building alone.
    MemoryStream shortRecord(16);
    writeU16(shortRecord, 0);
    writeU8(shortRecord, 3);
    writeU8(shortRecord, 0x05);
    shortRecord.seek(0, kSeekStart);
    EXPECT_FALSE(readBuildingSnapshot(shortRecord, list));
    // The short record asked for state 3; it stays 0, so nothing may be stored before the whole
    // record has been read and checked.
    EXPECT_EQ(a.state, 0u);
    MemoryStream badKind(16);
    writeU16(badKind, 0);
    writeU8(badKind, 1);
    for (int i = 0; i < 8; ++i) writeU8(badKind, 0x7F);
    badKind.seek(0, kSeekStart);
    EXPECT_FALSE(readBuildingSnapshot(badKind, list));
    EXPECT_EQ(a.storeys[0].walls[0].kind, 5u);
}

TEST(WallStyles, DoorItemsAndDoorOnlyKinds) {
    EXPECT_EQ(std::string(wallStyleTable[5].name), "window door window");
    EXPECT_EQ(wallItemCount(29), 5u);
    EXPECT_EQ(wallItemCount(49), 6u);
    // Items count from 0, so the door in "window door window" is item 1. A result of 0 means the
    // first item is a door; a kind without one gives an empty optional, so test has_value and not
    // the number.
    EXPECT_EQ(firstDoorItem(5), 1u);
    EXPECT_EQ(firstDoorItem(30), 0u);
    EXPECT_EQ(firstDoorItem(31), 0u);
    EXPECT_FALSE(firstDoorItem(18).has_value());
    EXPECT_TRUE(isDoorOnlyKind(1));
    EXPECT_TRUE(isDoorOnlyKind(61));
    EXPECT_FALSE(isDoorOnlyKind(5));
    EXPECT_EQ(remapLegacyRoofStyle(6), 0u);
    EXPECT_EQ(remapLegacyRoofStyle(9), 15u);
}
