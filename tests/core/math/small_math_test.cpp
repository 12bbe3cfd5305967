// Angles and small maths: bit widths, angle wrapping, integer line walks and
// piecewise-linear curves.
#include "core/math/small_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
constexpr float kTwoPiF = 6.2831853f;
}  // namespace

// Zero has no logarithm, so all three functions are expected to give 0 for it. For 257, 2^8 < 257
// <= 2^9 gives ceil 9 and floor 8. The mask has to contain n itself, so 256 already needs 511
// although its two logarithms are both 8.
TEST(BitWidths, CeilFloorAndMask) {
    struct Case {
        uint32_t n, ceil, floor, mask;
    } cases[] = {
        {0, 0, 0, 0},         {1, 0, 0, 1},          {2, 1, 1, 3},
        {5, 3, 2, 7},         {256, 8, 8, 511},      {257, 9, 8, 511},
        {255, 8, 7, 255},     {0x80000000u, 31, 31, 0xFFFFFFFFu},
        {0x80000001u, 32, 31, 0xFFFFFFFFu},          {0xFFFFFFFFu, 32, 31, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ceilLog2(c.n), c.ceil) << c.n;
        EXPECT_EQ(floorLog2(c.n), c.floor) << c.n;
        EXPECT_EQ(maskAtLeast(c.n), c.mask) << c.n;
    }
}

TEST(Angles, WrapFoldAndDegrees) {
    struct Case {
        void (*fn)(float&);
        float in, want;
    } cases[] = {
        {wrapAngle, -0.0001f, kTwoPiF - 0.0001f},
        {wrapAngle, kTwoPiF, 0.0f},
        {wrapAngle, 1.0f, 1.0f},
        {wrapAngle, -20.0f, 0.0f},  // still outside after one turn: 0
        {wrapAngleSigned, 4.0f, 4.0f - kTwoPiF},
        {wrapAngleSigned, -4.0f, -4.0f + kTwoPiF},
        {wrapAngleSigned, 1.0f, 1.0f},
        {foldAngleToQuadrant, 3.0f * 3.14159265f / 4.0f, 3.14159265f / 4.0f},
        {foldAngleToQuadrant, -3.14159265f / 3.0f, 3.14159265f / 3.0f},
        {wrapDegrees, -90.0f, 270.0f},
        {wrapDegrees, 45.0f, 45.0f},
    };
    for (const Case& c : cases) {
        // The functions rewrite their argument through a reference, so the const table entry is
        // copied first.
        float a = c.in;
        c.fn(a);
        EXPECT_NEAR(a, c.want, 2e-4f) << c.in;
    }
    // 40 is more than six turns, and taking off one would leave about 33.7. The signed wrap must
    // still land within half a turn of zero.
    float big = 40.0f;
    wrapAngleSigned(big);
    EXPECT_GE(big, -3.1416f);
    EXPECT_LE(big, 3.1416f);
}

TEST(GridLines, BresenhamGridAndWalkerAgree) {
    std::vector<int32_t> pts;
    bresenhamLine(0, 0, 3, 1, pts);
    EXPECT_EQ(pts, (std::vector<int32_t>{0, 0, 1, 0, 2, 1, 3, 1}));

    // The cases cover a shallow rise, a line running left, a vertical one running down, a single
    // point and a pure diagonal.
    struct Line {
        int32_t x0, y0, x1, y1;
    } lines[] = {{0, 0, 3, 1}, {5, 5, -2, 9}, {-3, 4, -3, -6}, {2, 2, 2, 2}, {0, 0, 4, 4}};
    for (const Line& l : lines) {
        std::vector<int32_t> b;
        bresenhamLine(l.x0, l.y0, l.x1, l.y1, b);
        std::vector<uint64_t> diag, straight;
        gridLine(l.x0, l.y0, l.x1, l.y1, diag, true);
        gridLine(l.x0, l.y0, l.x1, l.y1, straight, false);
        // This must stop the test on a mismatch, because the loop below indexes b by the size of
        // diag.
        ASSERT_EQ(diag.size() * 2, b.size());
        for (size_t i = 0; i < diag.size(); ++i) {
            // Each packed point holds x in the low 32 bits and y in the high 32. Going through
            // uint32_t brings negatives back: 0xFFFFFFFD becomes -3.
            EXPECT_EQ(int32_t(uint32_t(diag[i])), b[2 * i]);
            EXPECT_EQ(int32_t(uint32_t(diag[i] >> 32)), b[2 * i + 1]);
        }
        // Without diagonals every point touches the one before along one axis only.
        for (size_t i = 1; i < straight.size(); ++i) {
            int32_t dx = std::abs(int32_t(uint32_t(straight[i])) - int32_t(uint32_t(straight[i - 1])));
            int32_t dy = std::abs(int32_t(uint32_t(straight[i] >> 32)) - int32_t(uint32_t(straight[i - 1] >> 32)));
            EXPECT_EQ(dx + dy, 1);
        }
        EXPECT_EQ(straight.back(), diag.back());

        // A walker stepped by its own rule visits the same points.
        GridLineWalker w;
        bool more = w.start(l.x0, l.y0, l.x1, l.y1, false, false);
        EXPECT_EQ(w.pointCount, int32_t(diag.size()));
        std::vector<int32_t> walked;
        while (more) {
            walked.push_back(w.x);
            walked.push_back(w.y);
            // remainingToWalk counts the current point, so at 1 the end is already recorded and
            // another step would leave the line.
            if (w.remainingToWalk == 1) break;
            w.step();
        }
        EXPECT_EQ(walked, b);
    }
    GridLineWalker first;
    EXPECT_TRUE(first.start(0, 0, 3, 1, true, true));
    EXPECT_EQ(first.x, 1);
    EXPECT_EQ(first.y, 0);
    // Starting at (1, 0), the three points still to walk are (1, 0), (2, 1) and (3, 1).
    EXPECT_EQ(first.remainingToWalk, 3);
    EXPECT_EQ(first.remaining, 2);
}

TEST(FloatCurveTest, InterpolatesAndHoldsEnds) {
    FloatCurve empty;
    EXPECT_EQ(empty.valueAt(3.0f), 0.0f);
    FloatCurve one;
    one.addPoint(4.0f, 9.0f);
    EXPECT_EQ(one.valueAt(-100.0f), 9.0f);
    FloatCurve c;
    // Points are added out of x order on purpose, since lookup must not depend on insertion order.
    // At x = 12 the curve is a fifth of the way from (10, 100) to (20, 50), hence 90.
    c.addPoint(10.0f, 100.0f);
    c.addPoint(0.0f, 0.0f);
    c.addPoint(20.0f, 50.0f);
    struct Case {
        float x, y;
    } cases[] = {{2.5f, 25.0f}, {12.0f, 90.0f}, {-1.0f, 0.0f}, {10.0f, 100.0f}, {25.0f, 50.0f}, {15.0f, 75.0f}};
    for (const Case& k : cases) EXPECT_FLOAT_EQ(c.valueAt(k.x), k.y) << k.x;
}
