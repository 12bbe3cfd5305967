// The colours and widths of the order overlays: the shared table, a path's row
// by its order kind, target lines by command kind, support and arc colours,
// the rings of a ground sector and the sight line's block point.
#include <gtest/gtest.h>

#include <cmath>

#include "battleview/overlays/overlay_colours.h"

namespace {

// Samples single channels of a few rows. Other tests and functions refer to colours by row number,
// so reordering the table would change colours elsewhere.
TEST(OverlayColours, TheSharedTableHasItsSixteenRows) {
    const OverlayColour& amber = overlayColourTable[0];
    EXPECT_FLOAT_EQ(amber.r, 1.0f);
    EXPECT_FLOAT_EQ(amber.g, 0.68f);
    EXPECT_FLOAT_EQ(amber.b, 0.0f);
    EXPECT_FLOAT_EQ(overlayColourTable[8].b, 1.0f);
    EXPECT_FLOAT_EQ(overlayColourTable[9].g, 0.38f);
    EXPECT_FLOAT_EQ(overlayColourTable[14].b, 0.4f);
    EXPECT_FLOAT_EQ(overlayColourTable[15].r + overlayColourTable[15].g + overlayColourTable[15].b, 0.0f);
}

// Several kinds share a row, such as 1 and 2 on row 0. Kinds 16, 20 and 25 all give row 5, while 0
// and anything from 26 up fall back to row 9, so the cases sit on both sides of that limit.
TEST(OverlayColours, APathTakesTheColourOfTheCommandGivingItsOrderKind) {
    struct PathCase {
        uint32_t kind, row;
    };
    const PathCase cases[] = {{1, 0},  {2, 0},  {3, 2},  {4, 2},  {5, 5},  {6, 5},  {7, 6},  {8, 6},
                              {9, 4},  {10, 3}, {11, 1}, {12, 7}, {13, 8}, {14, 8}, {15, 3}, {16, 5},
                              {20, 5}, {25, 5}, {0, 9},  {26, 9}, {1000, 9}};
    for (const PathCase& c : cases) EXPECT_EQ(pathColourRowOfOrderKind(c.kind), c.row) << "kind " << c.kind;
}

// The flag matters for kinds 3 and 5, which move from row 3 to row 2 when it is set, but not for
// 8, which keeps row 9. The width follows the kind: 5 stays at 1.0 with either flag.
TEST(OverlayColours, TargetLinesByCommandKindAndFlag) {
    struct LineCase {
        uint32_t kind;
        bool flag;
        uint32_t row;
        float width;
    };
    const LineCase cases[] = {
        {7, false, 6, 1.5f}, {9, true, 6, 1.5f},  {3, true, 2, 0.5f},  {4, true, 2, 0.5f},
        {5, true, 2, 1.0f},  {6, true, 2, 0.5f},  {5, false, 3, 1.0f}, {8, false, 9, 1.0f},
        {8, true, 9, 1.0f},  {10, false, 1, 0.5f}, {3, false, 3, 0.5f}, {11, false, 3, 0.5f},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flag " << c.flag);
        const CommandLineStyle s = commandLineStyle(c.kind, c.flag);
        EXPECT_EQ(s.colourRow, c.row);
        EXPECT_FLOAT_EQ(s.width, c.width);
    }
}

// The second argument of supportColourRow selects another pair of rows, 11 and 12 in place of 1
// and 5. For the arcs, one telling channel is checked for each combination of flags.
TEST(OverlayColours, SupportAndArcColours) {
    EXPECT_EQ(supportColourRow(0, false), 1u);  // artillery green
    EXPECT_EQ(supportColourRow(1, false), 5u);  // air blue
    EXPECT_EQ(supportColourRow(0, true), 11u);
    EXPECT_EQ(supportColourRow(1, true), 12u);
    EXPECT_FLOAT_EQ(arcMarkerColour(true, true).g, 0.0f);
    EXPECT_FLOAT_EQ(arcMarkerColour(true, false).b, 0.95f);
    EXPECT_FLOAT_EQ(arcMarkerColour(false, true).g, 1.0f);
    EXPECT_FLOAT_EQ(arcMarkerColour(false, false).g, 0.8f);
}

// A quarter turn points along +y, so y goes from 20 to 36 and z is kept. The x is compared loosely
// because the cosine of a rounded pi / 2 is not exactly 0.
TEST(OverlayColours, AFacingLineReachesSixteenMetresAtItsAngle) {
    const Vec3 end = facingLineEnd(Vec3(10.0f, 20.0f, 3.0f), 3.1415927f / 2.0f);
    EXPECT_NEAR(end.x, 10.0f, 1e-4f);
    EXPECT_NEAR(end.y, 36.0f, 1e-4f);
    EXPECT_FLOAT_EQ(end.z, 3.0f);
}

// The larger radius counts, not the sum: 247.5 / 2.5 is exactly 99, and 247.6 starts the hundredth
// ring. The result is held between 1 and 100, so a zero or NaN radius still gives 1.
TEST(OverlayColours, ASectorHasARingForEveryStartedTwoAndAHalfMetresUpToAHundred) {
    EXPECT_EQ(sectorRingCount(2.5f, 0.0f), 1u);
    EXPECT_EQ(sectorRingCount(0.0f, 2.6f), 2u);
    EXPECT_EQ(sectorRingCount(247.5f, 10.0f), 99u);
    EXPECT_EQ(sectorRingCount(247.6f, 10.0f), 100u);
    EXPECT_EQ(sectorRingCount(5000.0f, 0.0f), 100u);
    EXPECT_EQ(sectorRingCount(0.0f, 0.0f), 1u);
    EXPECT_EQ(sectorRingCount(std::nanf(""), 0.0f), 1u) << "a broken radius still draws one fan";
}

// Classes outside the table, here -1 and 6, raise nothing.
TEST(OverlayColours, EyeHeightsAndTheBlockPointOnTheSightLine) {
    EXPECT_FLOAT_EQ(eyeHeightOfClass(-1), 0.0f);
    EXPECT_FLOAT_EQ(eyeHeightOfClass(0), 0.35f);
    EXPECT_FLOAT_EQ(eyeHeightOfClass(2), 1.6f);
    EXPECT_FLOAT_EQ(eyeHeightOfClass(5), 25.0f);
    EXPECT_FLOAT_EQ(eyeHeightOfClass(6), 0.0f);
    // Halfway along a 100 m line from 10 m up to a target whose raised point is 2.35 m.
    const Vec3 b = sightBlockPoint(Vec3(0, 0, 0), 10.0f, Vec3(100, 0, 2.0f), Vec3(50, 0, 99.0f));
    // The block point supplies only the position along the line. Its own height of 99 is ignored,
    // and z is read off the sight line: 10 - 7.65 / 2 = 6.175.
    EXPECT_FLOAT_EQ(b.x, 50.0f);
    EXPECT_NEAR(b.z, 10.0f + (2.35f - 10.0f) * 0.5f, 1e-3f);
}

}  // namespace
