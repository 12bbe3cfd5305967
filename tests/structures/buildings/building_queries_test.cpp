/*
 * Checks what a building answers about its own geometry: how high it stands, which storey, floor
 * cell or wall a point belongs to, what a line meets and how floor cells score for a facing. The
 * tests build their houses with queryHouse, so the expected numbers follow from one footprint, 2.5
 * m storeys and a floor grid whose cell (0, 0) is tile (14, 18). Storeys count from 0 at the
 * ground; sides 0, 1 and 2 face south, east and north.
 */
#include <gtest/gtest.h>

#include <vector>

#include "structures/building.h"

namespace {

// Every wall of every storey gets the same kind, with no balcony and no crack, so a test varies
// only the storeys and what the walls let through. Tile centres lie on whole numbers, which puts
// the outer faces half a tile out: x 15.5 and 23.5, y 19.5 and 27.5.
BuildingPlacement queryHouse(uint32_t storeys, uint32_t wallKind) {
    BuildingPlacement p;
    p.footprintType = 1;  // 8 m x 8 m: tiles 16..23 x 20..27
    p.x = 4;
    p.y = 5;
    p.storeyCount = storeys;
    p.facade = 1;
    p.variant = 1;
    p.constructionType = 1;
    p.walls.resize(storeys);
    for (auto& level : p.walls)
        for (WallSpec& w : level) w = WallSpec{wallKind, 0, false, wallKind};
    return p;
}

}  // namespace

TEST(BuildingQueries, HeightsStoreysAndTopZone) {
    BuildingPlacement p = queryHouse(3, 5);
    // In state 2 the top storey has fallen: two of three stand, 2 x 2.5 m, and 1.25 m more is
    // counted above them, giving 6.25 m.
    p.state = 2;
    Building b(0, p);
    b.setBaseHeight(10.0f);
    EXPECT_FLOAT_EQ(b.topHeight(true, false), 6.25f);
    // The second flag adds the base height: 6.25 + 10.
    EXPECT_FLOAT_EQ(b.topHeight(true, true), 16.25f);
    EXPECT_EQ(b.standingStoreyCount(), 2);
    const auto [bottom, height] = b.topZone();
    // The zone includes the base: it runs from 10 + 3.75 up to 17.5 m, the level of three full
    // storeys.
    EXPECT_FLOAT_EQ(bottom, 13.75f);
    EXPECT_FLOAT_EQ(height, 3.75f);
    // Below the base: 0.5 m is still the ground storey, 2 m is none.
    EXPECT_EQ(b.storeyAtHeight(false, 9.5f), 0);
    EXPECT_EQ(b.storeyAtHeight(false, 8.0f), -1);
    // The first flag clamps: a height outside the house gives the lowest or highest level instead
    // of -1.
    EXPECT_EQ(b.storeyAtHeight(true, 8.0f), 0);
    EXPECT_EQ(b.storeyAtHeight(false, 30.0f), -1);
    EXPECT_EQ(b.storeyAtHeight(true, 30.0f), b.levelCount - 1);

    BuildingPlacement intact = queryHouse(3, 5);
    const Building whole(0, intact);
    EXPECT_FLOAT_EQ(whole.topHeight(true, false), 7.5f + 3.75f);
    EXPECT_FLOAT_EQ(whole.topHeight(false, false), 7.5f);
    EXPECT_FLOAT_EQ(whole.topZone().second, 1.25f);
    intact.state = 4;
    const Building rubble(0, intact);
    // Rubble has no real top zone, so its bottom is put far below any ground.
    EXPECT_LT(rubble.topZone().first, -9000.0f);
}

TEST(BuildingQueries, InteriorNodesAndFloorCells) {
    const Building b(5, queryHouse(2, 5));
    const uint32_t id = b.interiorNodeId(1, 18.0f, 23.0f);  // floor cell (4, 5)
    // The top bit marks an interior node; the building starts at bit 18, x at bit 12, y at bit 6,
    // and the storey fills the lowest six bits. Cell (4, 5) is (18, 23) less the grid origin (14,
    // 18).
    EXPECT_EQ(id, 0x80000000u | (5u << 18) | (4u << 12) | (5u << 6) | 1u);
    EXPECT_TRUE(b.isInteriorNodeFloor(id));
    EXPECT_FALSE(b.isInteriorNodeFloor(b.interiorNode(0, 2, 5)));   // the wall
    EXPECT_FALSE(b.isInteriorNodeFloor(b.interiorNode(2, 4, 5)));   // no such storey
    EXPECT_FALSE(b.isInteriorNodeFloor(b.interiorNode(0, 40, 5)));  // beyond the grid
    uint32_t gx = 0, gy = 0;
    b.worldToGridClamped(Vec3(18.0f, 23.0f, 0.0f), gx, gy);
    EXPECT_EQ(gx, 4u);
    EXPECT_EQ(gy, 5u);
    b.worldToGridClamped(Vec3(5.0f, 23.0f, 0.0f), gx, gy);  // west of the grid
    // 5 - 14 is -9, yet a cell below zero becomes 63, the same as one past the far end.
    EXPECT_EQ(gx, 63u);
    b.worldToGridClamped(Vec3(18.0f, 200.0f, 0.0f), gx, gy);
    EXPECT_EQ(gy, 63u);
    // Points far outside pack into their own fields without spilling over.
    const uint32_t far = b.interiorNodeId(0, -500.0f, 900.0f);
    EXPECT_EQ((far >> 18) & 0xFFFu, 5u);
    EXPECT_EQ(far & 0x3Fu, 0u);
}

TEST(BuildingQueries, ContainmentAndNearestWall) {
    BuildingPlacement p = queryHouse(2, 5);
    p.walls[1][0].balcony = 3;
    const Building b(0, p);
    // 0.5 m outside side 0 (south, y = 19.5): inside only with the balconies.
    EXPECT_TRUE(b.containsPoint(true, 19.5f, 19.0f));
    EXPECT_FALSE(b.containsPoint(false, 19.5f, 19.0f));
    // Side 2 has no balcony.
    EXPECT_FALSE(b.containsPoint(true, 19.5f, 28.0f));
    EXPECT_TRUE(b.containsPoint(false, 19.5f, 23.5f));
    int32_t storey = -1, side = -1;
    const float angle = b.locateNearestWall(Vec3(19.5f, 19.6f, 3.0f), storey, side, true);
    // 3 m lies between 2.5 and 5 m, hence storey 1.
    EXPECT_EQ(storey, 1);
    EXPECT_EQ(side, 0);
    // 270 degrees, the outward direction of the south wall.
    EXPECT_NEAR(angle, 1.5f * 3.14159265f, 1e-4f);
    b.locateNearestWall(Vec3(23.4f, 23.5f, 0.0f), storey, side, true);
    EXPECT_EQ(side, 1);
    Vec3 inside(19.5f, 23.5f, 1.0f), outside(19.5f, 10.0f, 1.0f), high(19.5f, 23.5f, 40.0f);
    EXPECT_TRUE(b.containsPointAtStorey(inside, false));
    EXPECT_FALSE(b.containsPointAtStorey(outside, false));
    // 40 m is far above the roof; the flag lets the point count all the same.
    EXPECT_TRUE(b.containsPointAtStorey(high, true));
}

TEST(BuildingQueries, WhatALineMeetsAtTheWalls) {
    struct Case {
        uint32_t kind;
        int32_t code;
    };
    const Case cases[] = {{1, kTraceClosed}, {5, kTraceWindows}, {kWallKindBlownOut, kTraceOpen}, {2, kTraceWindows}};
    for (const Case& c : cases) {
        const Building b(0, queryHouse(2, c.kind));
        Vec3 hit, normal;
        // Line takes a start and an offset, so to - from ends the trace at the middle of the
        // house.
        const Vec3 from(19.5f, 10.0f, 1.0f), to(19.5f, 23.5f, 1.0f);
        EXPECT_EQ(b.traceWalls(Line(from, to - from), false, &hit, &normal), c.code) << c.kind;
        EXPECT_NEAR(hit.y, 19.5f, 0.05f);
        EXPECT_NEAR(normal.y, -1.0f, 1e-4f);
    }
    const Building b(0, queryHouse(2, 5));
    const Vec3 a(18.0f, 22.0f, 1.0f), c(21.0f, 25.0f, 1.0f);
    Vec3 hit;
    // Both ends are inside and no wall is crossed, so the hit reported is the segment's midpoint,
    // (19.5, 23.5).
    EXPECT_EQ(b.traceWalls(Line(a, c - a), true, &hit, nullptr), kTraceInside);
    EXPECT_NEAR(hit.x, 19.5f, 1e-4f);
    const Vec3 away(40.0f, 40.0f, 1.0f);
    EXPECT_EQ(b.traceWalls(Line(away, Vec3(5.0f, 0.0f, 0.0f)), false, nullptr, nullptr), kTraceMiss);
    // The level trace runs at the storey's firing height.
    EXPECT_EQ(b.traceAtStorey(Vec3(19.5f, 10.0f, 0.0f), 0, Vec3(19.5f, 23.5f, 0.0f), false, nullptr, nullptr),
              kTraceWindows);
}

TEST(BuildingQueries, SpotsFacingAWallScoreItsWindowsHighest) {
    const Building b(3, queryHouse(1, 5));
    std::vector<CellSpot> spots;
    b.listStoreySpots(nullptr, 0, 6, spots);  // facing -y: wall 0
    // Without this an empty list would pass the loop below unchecked.
    ASSERT_FALSE(spots.empty());
    for (const CellSpot& s : spots) {
        EXPECT_EQ(s.building, 3);
        const bool window = (s.x == 3 && s.y == 3) || (s.x == 8 && s.y == 3);
        if (window) {
            EXPECT_GE(s.score, 100);
            EXPECT_LE(s.score, 114);
        } else {
            EXPECT_LT(s.score, 100) << s.x << "," << s.y;
        }
    }
    // The cell already held scores its jitter and 32 more.
    const uint32_t held = b.interiorNode(0, 5, 5);
    // The vector is reused: an entry for (5, 5) left from the first call, without the 32, would
    // fail below.
    b.listStoreySpots(&held, 0, 6, spots);
    for (const CellSpot& s : spots)
        if (s.x == 5 && s.y == 5) {
            // 33 x 1.25 is 41.25, cut to 41; with 5 and 32 that makes 78, still under a window's
            // 100.
            EXPECT_EQ(s.score, int32_t((40.0f - 7.0f) * 1.25f) + 5 + 32);
        }
}
