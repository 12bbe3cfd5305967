// The random sources: the multiply-with-carry generator both players draw from,
// and the system generator's factors and bounded draws.
#include "core/math/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A copy of the generator's two global state words, so that a test can set them freely and put the
// old values back afterwards.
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
    for (const Case& c : cases) {
        mwcLow = c.low;
        mwcHigh = c.high;
        // Each word multiplies its low 16 bits and adds its high 16 bits as carry. For the first
        // case 521288629 splits into 7954 and 15285, and 18000 * 15285 + 7954 = 275137954. The
        // value is the new high word shifted left by 16 plus the new low word, modulo 2^32.
        EXPECT_EQ(mwcNext(), c.value);
        EXPECT_EQ(mwcLow, c.lowAfter);
        EXPECT_EQ(mwcHigh, c.highAfter);
    }

    mwcLow = 11;
    mwcHigh = 22;
    // A zero seed means "leave this word alone", separately for each word, so both stay at 11 and
    // 22.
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
    // Adding 1 before scaling keeps a draw of 0 above zero. The integer is rounded to float first,
    // as the expected value does.
    EXPECT_FLOAT_EQ(r, float((double(float(820856226u)) + 1.0) * 2.328306435454494e-10));
    for (int i = 0; i < 1000; ++i) {
        float u = mwcRandom01();
        ASSERT_GT(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
    restoreMwc(saved);
}

TEST(RandomFactor, NoSpreadDrawsNothingAndOthersStayWithinBounds) {
    for (float spread : {0.0f, -1.0f}) {
        srand(77);
        int expected = rand();
        // Seeding again rewinds the generator. If the call below drew a number, the next rand()
        // would return the second value of the sequence instead of the first.
        srand(77);
        EXPECT_EQ(randomFactor(spread), 1.0f);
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
        // A spread of 0.5 allows factors from 1 / 1.5 to 1.5, so shrinking and growing are
        // symmetric as ratios. The flags make sure that both sides occur.
        ASSERT_GE(f, 1.0f / 1.5f - 1e-6f);
        ASSERT_LE(f, 1.5f + 1e-6f);
        above |= f > 1.0f;
        below |= f < 1.0f;
    }
    EXPECT_TRUE(above && below);
}

TEST(RandomBelow, StaysBelowTheMagnitude) {
    srand(9);
    for (int32_t n : {1, 7, -7, 1000}) {
        for (int i = 0; i < 200; ++i) {
            // A negative limit counts by its magnitude, so -7 gives 0 to 6, and a limit of 1 can
            // only give 0.
            int32_t r = randomBelow(n);
            ASSERT_GE(r, 0);
            ASSERT_LT(r, std::abs(n));
        }
    }
    // A limit of 0 leaves no valid range. The call must still return, and only a non-negative
    // result is required.
    EXPECT_GE(randomBelow(0), 0);
}
