/*
 * Tests WindModel, which turns a direction, a strength and a seed into a gust field that varies
 * with place and time. advance moves the phase by a frame's milliseconds, and windAt then returns
 * a signed wind amount and writes its vector through the first two arguments. The tests cover the
 * field's repetition and limits, the phase clock, and the saved record, which holds less than the
 * full state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/io/stream.h"
#include "map/sky/wind_model.h"

namespace {

// The model holds a 101 x 101 field: keep it off the stack.
std::unique_ptr<WindModel> makeWind(uint32_t code, float strength, uint32_t seed = 7) {
    return std::make_unique<WindModel>(WindModel::directionForCode(code), strength, seed);
}

TEST(WindModel, FieldRepeatsEvery101MetresAndIsMirroredThroughTheOrigin) {
    auto wind = makeWind(3, 20.0f);
    wind->advance(1700);  // away from phase 0
    const struct {
        float x, y;
    } points[] = {{3.2f, 7.9f}, {50.5f, 0.1f}, {99.9f, 100.4f}, {12.0f, 64.7f}};
    // The vector in x1, y1 is overwritten by each call, so the last two checks compare it at the
    // mirrored point only.
    for (const auto& p : points) {
        float x0, y0, x1, y1;
        const float m = wind->windAt(x0, y0, 1.0f, p.x, p.y, 1.0f);
        EXPECT_FLOAT_EQ(wind->windAt(x1, y1, 1.0f, p.x + 101.0f, p.y, 1.0f), m);
        EXPECT_FLOAT_EQ(wind->windAt(x1, y1, 1.0f, p.x, p.y + 202.0f, 1.0f), m);
        EXPECT_FLOAT_EQ(wind->windAt(x1, y1, 1.0f, -p.x, -p.y, 1.0f), m);
        EXPECT_FLOAT_EQ(x1, x0);
        EXPECT_FLOAT_EQ(y1, y0);
    }
}

TEST(WindModel, NoStrengthMeansNoWindAnywhere) {
    auto wind = makeWind(5, 0.0f);
    for (float x = 0.0f; x < 300.0f; x += 17.3f) {
        // The outputs start at 1 so that a call that left them unwritten would fail.
        float ox = 1.0f, oy = 1.0f;
        EXPECT_EQ(wind->windAt(ox, oy, 1.3f, x, 2.0f * x, 0.85f), 0.0f);
        EXPECT_EQ(ox, 0.0f);
        EXPECT_EQ(oy, 0.0f);
    }
}

TEST(WindModel, DownwindPointsAwayFromWhereTheWindComesFrom) {
    // The results match minus (cos, sin) of the angle: 90 degrees gives (0, -1), and 0 degrees
    // would give (-1, 0).
    auto east = makeWind(2, 10.0f);  // 90 degrees
    EXPECT_NEAR(east->downwindX, 0.0f, 1e-6f);
    EXPECT_NEAR(east->downwindY, -1.0f, 1e-6f);
    auto north = makeWind(0, 10.0f);
    EXPECT_NEAR(north->downwindX, -1.0f, 1e-6f);
    EXPECT_NEAR(north->downwindY, 0.0f, 1e-6f);
}

TEST(WindModel, WithFullFloorTheWindStaysBetweenCalmAndItsStrength) {
    auto wind = makeWind(1, 27.0f, 99);
    float lo = 1e9f, hi = -1e9f;
    // 200 frames of 240 ms make 48 s, one whole gust cycle, so each part of it is sampled.
    for (int frame = 0; frame < 200; ++frame) {
        wind->advance(240);
        for (int i = 0; i < 101; i += 5) {
            float ox, oy;
            const float m = wind->windAt(ox, oy, 1.0f, float(i), float(3 * i), 1.0f);
            lo = std::min(lo, m);
            hi = std::max(hi, m);
        }
    }
    // The range comes from the gust sum sampled every 0.025 rad: the true peaks
    // pass it by a hair.
    const float top = 27.0f / 45.0f;
    // The strength 27 gives a top of 0.6, so the accepted range runs from -0.0012 to 0.6012.
    EXPECT_GE(lo, -2e-3f * top);
    EXPECT_LE(hi, top * 1.002f);
    EXPECT_GT(hi - lo, 0.1f);  // the gusts do vary
    // A light floor lets trees sway back against the wind.
    bool below = false;
    // Up to 400 steps of 120 ms again span one 48 s cycle, and the loop stops at the first
    // negative wind.
    for (int t = 0; t < 400 && !below; ++t) {
        wind->advance(120);
        float ox, oy;
        below = wind->windAt(ox, oy, 1.2f, float(t % 7), float(t % 13), 0.0f) < 0.0f;
    }
    EXPECT_TRUE(below);
}

TEST(WindModel, AFrameCountsAtMostAQuarterSecondAndThePhaseWraps) {
    auto wind = makeWind(0, 5.0f);
    wind->advance(5000);
    // The 5000 ms frame counts as 250 ms. The factor is the phase in radians per millisecond:
    // 48000 of them make one full turn.
    EXPECT_FLOAT_EQ(wind->phase, 250 * 1.3089969754219056e-4f);
    wind->advance(0);  // a paused clock freezes the gusts
    EXPECT_FLOAT_EQ(wind->phase, 250 * 1.3089969754219056e-4f);
    for (int i = 0; i < 400; ++i) wind->advance(250);  // 100 s: past one 48 s cycle twice
    EXPECT_GE(wind->phase, 0.0f);
    EXPECT_LT(wind->phase, 6.2831855f);
}

TEST(WindModel, RecordKeepsDirectionAndStrengthAndRebuildsTheRest) {
    auto wind = makeWind(6, 13.5f);
    wind->advance(200);
    MemoryStream s(16);
    wind->save(s);
    // Eight bytes hold the direction and the strength. The phase is not among them, so a loaded
    // model starts again at 0.
    ASSERT_EQ(s.size(), 8u);
    s.seek(0, kSeekStart);
    // Starts with another direction and strength, so the equalities below can only come from the
    // record.
    auto loaded = makeWind(0, 0.0f, 1);
    ASSERT_TRUE(loaded->load(s, 7));
    EXPECT_EQ(loaded->direction, wind->direction);
    EXPECT_EQ(loaded->strength, wind->strength);
    EXPECT_EQ(loaded->downwindX, wind->downwindX);
    EXPECT_EQ(loaded->phase, 0.0f);

    // A cut record or a value that is no number changes nothing.
    MemoryStream cut(8);
    // Five bytes are fewer than the eight a record needs.
    cut.write("\1\2\3\4\5", 5);
    cut.seek(0, kSeekStart);
    EXPECT_FALSE(loaded->load(cut, 3));
    // 0x7FC00000 is the bit pattern of a float NaN. The second word is a valid 0, so one bad value
    // must be enough to refuse the whole record.
    const uint32_t nan[2] = {0x7FC00000u, 0};
    MemoryStream bad(8);
    bad.write(nan, 8);
    bad.seek(0, kSeekStart);
    EXPECT_FALSE(loaded->load(bad, 3));
    EXPECT_EQ(loaded->strength, 13.5f);
}

}  // namespace
