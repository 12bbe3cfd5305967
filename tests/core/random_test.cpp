/*
 * Checks random draws, text formatting, name handling, bit widths, angles, grid lines, clock
 * shapes, curves and timers. The two-word generator keeps its state in the globals mwcLow and
 * mwcHigh, so tests that touch it save both words first and put them back afterwards. Tests of the
 * other random functions seed the C generator with srand to make their runs repeatable. Most of
 * the rest are tables of inputs and expected values, while results that depend on the real clock
 * are checked only for their range.
 */
#include "core/clock.h"
#include "core/random.h"
#include "core/small_math.h"
#include "core/text_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr float kTwoPiF = 6.2831853f;

// A copy of both generator words, taken so that a test can overwrite the globals and later put the
// earlier sequence back.
struct MwcState {
    uint32_t low, high;
};

MwcState saveMwc() { return {mwcLow, mwcHigh}; }
void restoreMwc(MwcState s) {
    mwcLow = s.low;
    mwcHigh = s.high;
}

}  // namespace

TEST(MwcRandom, StepsMatchKnownSequenceAndSeedingRules) {
    MwcState saved = saveMwc();
    struct Case {
        uint32_t low, high;  // state before the step
        uint32_t lowAfter, highAfter, value;
    } cases[] = {
        {521288629u, 362436069u, 275137954u, 812916871u, 820856226u},
        // Words with every bit set: the carry halves stay within 32 bits.
        {0xFFFFFFFFu, 0xFFFFFFFFu, 18000u * 0xFFFFu + 0xFFFFu, 36969u * 0xFFFFu + 0xFFFFu,
         ((36969u * 0xFFFFu + 0xFFFFu) << 16) + 18000u * 0xFFFFu + 0xFFFFu},
    };
    // Each word steps as multiplier times its low 16 bits plus its high 16 bits. For 521288629 the
    // halves are 15285 and 7954, so low becomes 18000 * 15285 + 7954 = 275137954. The value
    // returned is the new high word shifted left by 16 plus the new low word, modulo 2^32.
    for (const Case& c : cases) {
        mwcLow = c.low;
        mwcHigh = c.high;
        EXPECT_EQ(mwcNext(), c.value);
        EXPECT_EQ(mwcLow, c.lowAfter);
        EXPECT_EQ(mwcHigh, c.highAfter);
    }

    mwcLow = 11;
    mwcHigh = 22;
    // A zero seed means "leave this word alone": (5, 0) replaces only the low word and (0, 7) only
    // the high one.
    seedMwcRandom(0, 0);
    EXPECT_EQ(mwcLow, 11u);
    EXPECT_EQ(mwcHigh, 22u);
    seedMwcRandom(5, 0);
    EXPECT_EQ(mwcLow, 5u);
    EXPECT_EQ(mwcHigh, 22u);
    seedMwcRandom(0, 7);
    EXPECT_EQ(mwcHigh, 7u);

    // The scaled draw is the same step, mapped into (0, 1].
    mwcLow = 521288629u;
    mwcHigh = 362436069u;
    float r = mwcRandom01();
    // The draw is rounded to float before it is widened to double, and the expected value repeats
    // that order. Adding 1 keeps a draw of 0 above zero. The result here is about 0.191.
    EXPECT_FLOAT_EQ(r, float((double(float(820856226u)) + 1.0) * 2.328306435454494e-10));
    for (int i = 0; i < 1000; ++i) {
        float u = mwcRandom01();
        ASSERT_GT(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
    restoreMwc(saved);
}

TEST(RandomFactor, NoSpreadDrawsNothingAndOthersStayWithinBounds) {
    // Zero and negative spreads both mean no variation, so the factor is exactly 1.
    for (float spread : {0.0f, -1.0f}) {
        srand(77);
        int expected = rand();
        srand(77);
        EXPECT_EQ(randomFactor(spread), 1.0f);
        // After reseeding, the next rand() must still be the first of the sequence. Had
        // randomFactor drawn a number, this would be the second.
        EXPECT_EQ(rand(), expected) << "spread " << spread << " must not draw";
        MwcState saved = saveMwc();
        EXPECT_EQ(mwcRandomFactor(spread), 1.0f);
        EXPECT_EQ(mwcLow, saved.low);
        restoreMwc(saved);
    }
    srand(3);
    bool above = false, below = false;
    for (int i = 0; i < 200; ++i) {
        float f = randomFactor(0.5f);
        // The range is symmetric as a ratio, not as a difference: a spread of 0.5 runs from 1/1.5,
        // about 0.667, up to 1.5. The 1e-6 allows for rounding.
        ASSERT_GE(f, 1.0f / 1.5f - 1e-6f);
        ASSERT_LE(f, 1.5f + 1e-6f);
        above |= f > 1.0f;
        below |= f < 1.0f;
    }
    // Bounds alone would also pass for a constant 1, so draws on both sides are required.
    EXPECT_TRUE(above && below);
}

TEST(RandomBelow, StaysBelowTheMagnitude) {
    srand(9);
    // The sign is ignored, so -7 yields 0 to 6 just like 7, and 1 can only yield 0.
    for (int32_t n : {1, 7, -7, 1000}) {
        for (int i = 0; i < 200; ++i) {
            int32_t r = randomBelow(n);
            ASSERT_GE(r, 0);
            ASSERT_LT(r, std::abs(n));
        }
    }
    // No non-negative number is below 0, so the call is only required to return something that is
    // not negative.
    EXPECT_GE(randomBelow(0), 0);
}

TEST(TextFormatting, IntegersDurationsAndFloats) {
    struct Case {
        std::string got, want;
    };
    // Starting from "x" shows that the text already there is kept. A negative width pads with
    // zeros and a positive one with spaces, and a number wider than the field is not cut.
    auto intPadded = [](int32_t v, int32_t w) {
        std::string s = "x";
        appendIntPadded(s, v, w);
        return s;
    };
    // 3725 seconds are 1 h, 2 min and 5 s. The colons go away together with the seconds, giving
    // "0102". For times under an hour the short form drops the hours, and hours may grow past two
    // digits, as in "100:00:00".
    auto duration = [](int32_t secs, bool shortForm, bool withSecs) {
        std::string s;
        appendDuration(s, secs, shortForm, withSecs);
        return s;
    };
    // Halves round away from zero, so 2.5 gives "3" where rounding to even would give "2". The
    // sign survives rounding to zero, and 5e10 switches to exponent form.
    auto flt = [](uint32_t d, float v) {
        std::string s;
        appendFloat(s, d, v);
        return s;
    };
    std::string plain;
    // The smallest int32_t is written as a subtraction because 2147483648 does not fit in an int.
    // It is also the value whose negation overflows, so it tests the sign handling.
    appendInt(plain, -2147483647 - 1);
    appendUInt(plain, 4294967295u);
    appendCrLf(plain);
    std::string fpad;
    // 2.26 rounds to "2.3" at one decimal, then zeros fill it to six characters because the width
    // is negative.
    appendFloatPadded(fpad, 1, -6, 2.26f);
    const Case cases[] = {
        {intPadded(7, -3), "x007"},
        {intPadded(7, 3), "x  7"},
        {intPadded(1234, 2), "x1234"},
        {intPadded(-5, -4), "x00-5"},  // zeros go before the sign
        {plain, "-21474836484294967295\r\n"},
        {duration(3725, false, true), "01:02:05"},
        {duration(3725, false, false), "0102"},
        {duration(125, true, true), "02:05"},
        {duration(125, true, false), "02"},
        {duration(125, false, true), "00:02:05"},
        {duration(-61, true, true), "-01:01"},
        {duration(360000, false, true), "100:00:00"},
        {flt(2, 3.14159f), "3.14"},
        {flt(0, 2.5f), "3"},
        {flt(1, -0.04f), "-0.0"},
        {flt(3, 1.0006f), "1.001"},
        {flt(2, 0.01f), "0.01"},
        {flt(0, 5e10f), "5.000E+10"},
        {fpad, "0002.3"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Names, PrefixesCaseAndNormalising) {
    EXPECT_TRUE(startsWith("soldier names german", "soldier names "));
    EXPECT_FALSE(startsWith("sold", "soldier"));
    EXPECT_TRUE(endsWith("model-lod-2", "-2"));
    // The suffix is longer than the text here, so the answer must be false without comparing from
    // before its start.
    EXPECT_FALSE(endsWith("2", "-2"));
    std::string up = "MiXeD 1";
    toLowerInPlace(up);
    EXPECT_EQ(up, "mixed 1");
    toUpperInPlace(up);
    EXPECT_EQ(up, "MIXED 1");

    // Trailing blanks are trimmed and letters lowered with or without the flag, but quotes and a
    // trailing underscore go only when strip is set. A lone quote leaves an empty name.
    struct Case {
        const char* src;
        bool strip;
        const char* want;
    } cases[] = {
        {"Rifle Squad \t ", false, "rifle squad"},
        {"\"Quoted_\"", true, "quoted"},
        {"\"Quoted_\"", false, "\"quoted_\""},
        {"Name_", true, "name"},
        {"\"", true, ""},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        // The old content proves that the output is replaced, even when the result is empty.
        std::string dst = "stale";
        normaliseName(c.src, dst, c.strip);
        EXPECT_EQ(dst, c.want) << c.src;
    }
}

// For 5, 2^2 < 5 <= 2^3 gives floor 2, ceil 3 and mask 7. Above 0x80000000 the ceiling is 32,
// which is too large to use as a shift count on a 32-bit value.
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
        float a = c.in;
        c.fn(a);
        EXPECT_NEAR(a, c.want, 2e-4f) << c.in;
    }
    // A large input shows that the signed wrap handles many turns, unlike wrapAngle, which gives 0
    // for -20.
    float big = 40.0f;
    wrapAngleSigned(big);
    EXPECT_GE(big, -3.1416f);
    EXPECT_LE(big, 3.1416f);
}

TEST(GridLines, BresenhamGridAndWalkerAgree) {
    std::vector<int32_t> pts;
    bresenhamLine(0, 0, 3, 1, pts);
    EXPECT_EQ(pts, (std::vector<int32_t>{0, 0, 1, 0, 2, 1, 3, 1}));

    struct Line {
        int32_t x0, y0, x1, y1;
    } lines[] = {{0, 0, 3, 1}, {5, 5, -2, 9}, {-3, 4, -3, -6}, {2, 2, 2, 2}, {0, 0, 4, 4}};
    for (const Line& l : lines) {
        std::vector<int32_t> b;
        bresenhamLine(l.x0, l.y0, l.x1, l.y1, b);
        std::vector<uint64_t> diag, straight;
        // The flag allows diagonal moves. With it the points must match bresenhamLine, and without
        // it a diagonal move is split into two axis moves.
        gridLine(l.x0, l.y0, l.x1, l.y1, diag, true);
        gridLine(l.x0, l.y0, l.x1, l.y1, straight, false);
        ASSERT_EQ(diag.size() * 2, b.size());
        for (size_t i = 0; i < diag.size(); ++i) {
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
            // The check sits between recording and stepping so that the end point is kept and the
            // walker never moves beyond it.
            if (w.remainingToWalk == 1) break;
            w.step();
        }
        EXPECT_EQ(walked, b);
    }
    GridLineWalker first;
    EXPECT_TRUE(first.start(0, 0, 3, 1, true, true));
    // Compared with the run above, the two set flags make the walk begin one point in, at (1, 0).
    EXPECT_EQ(first.x, 1);
    EXPECT_EQ(first.y, 0);
    EXPECT_EQ(first.remainingToWalk, 3);
    EXPECT_EQ(first.remaining, 2);
}

TEST(ClockValues, PulseAndRampShapes) {
    EXPECT_FLOAT_EQ(clockPulseAt(0, 1000, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(clockPulseAt(250, 1000, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(clockPulseAt(500, 1000, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(clockPulseAt(750, 1000, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(clockPulseAt(1500, 1000, 1.0f), 1.0f);
    // Exponent 2: 0.5 * (2p)^2 below the middle, mirrored above it.
    EXPECT_FLOAT_EQ(clockPulseAt(125, 1000, 2.0f), 0.125f);
    // The plain height at 375 of 1000 is p = 0.75. Above the middle the curve is 1 - 0.5 * (2 *
    // 0.25)^2 = 0.875, the mirror of 0.125 at time 125.
    EXPECT_FLOAT_EQ(clockPulseAt(375, 1000, 2.0f), 0.875f);
    // The ramp reaches 1 on the last tick of the period, 999 / (1000 - 1), and restarts at 1000.
    // That divisor is 0 for a period of 1, which is why such a period needs its own answer.
    EXPECT_FLOAT_EQ(clockRampAt(999, 1000, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(clockRampAt(1000, 1000, 1.0f), 0.0f);
    // Periods too short to shape give 0 instead of dividing by zero.
    EXPECT_EQ(clockPulseAt(5, 0, 1.0f), 0.0f);
    EXPECT_EQ(clockPulseAt(5, 1, 1.0f), 0.0f);
    EXPECT_EQ(clockRampAt(5, 0, 1.0f), 0.0f);
    EXPECT_EQ(clockRampAt(5, 1, 1.0f), 0.0f);
    // No time is passed in, so only the range can be checked.
    float p = clockPulse(700, 1.5f);
    EXPECT_GE(p, 0.0f);
    EXPECT_LE(p, 1.0f);
}

TEST(FloatCurveTest, InterpolatesAndHoldsEnds) {
    FloatCurve empty;
    EXPECT_EQ(empty.valueAt(3.0f), 0.0f);
    FloatCurve one;
    one.addPoint(4.0f, 9.0f);
    EXPECT_EQ(one.valueAt(-100.0f), 9.0f);
    FloatCurve c;
    c.addPoint(10.0f, 100.0f);
    c.addPoint(0.0f, 0.0f);
    c.addPoint(20.0f, 50.0f);
    struct Case {
        float x, y;
    } cases[] = {{2.5f, 25.0f}, {12.0f, 90.0f}, {-1.0f, 0.0f}, {10.0f, 100.0f}, {25.0f, 50.0f}, {15.0f, 75.0f}};
    // Outside the points the nearest end value holds, so -1 gives 0 and 25 gives 50. In between,
    // 15 lies halfway from 100 to 50 and gives 75.
    for (const Case& k : cases) EXPECT_FLOAT_EQ(c.valueAt(k.x), k.y) << k.x;
}

TEST(Clocks, StopwatchDeadlineAndWallClock) {
    Stopwatch w;
    w.start();
    EXPECT_EQ(w.running, 1);
    // Unsigned subtraction gives the 10-second span correctly even if the millisecond count wraps
    // between start and deadline.
    EXPECT_EQ(w.deadlineMs - w.startMs, 10000u);
    uint32_t a = monotonicMs();
    uint32_t b = monotonicMs();
    EXPECT_LT(b - a, 1000u);  // never steps back (a step back would wrap to a huge difference)
}
