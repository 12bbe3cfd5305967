// Materials read from streams and applied through the material cache, sized
// textures drawn as centred quads, and texture offsets drifting with game time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/io/stream.h"
#include "engine/render/light_state.h"
#include "engine/models/material.h"
#include "support/gl_test_context.h"

namespace {

// Checks how material values are clamped on reading, which OpenGL calls the material cache sends,
// which pixels a sized texture covers and how far an offset drifts. A material stream is eleven
// floats and then a 32-bit group, rewound here so that reading starts at the first float. The
// drawing tests change the global lightingEnabled and the drift test replaces driftingOffsetClock;
// each puts the old value back at its end, because later tests share them.
void writeMaterial(MemoryStream& s, const std::vector<float>& values, uint32_t group) {
    for (float v : values) s.write(&v, 4);
    s.write(&group, 4);
    s.rewind();
}

}  // namespace

TEST(MaterialStateTest, ReadClampsSpecularShininessAndAlpha) {
    // Values run in the order ambient, diffuse, specular, shininess, alpha. Ambient and diffuse
    // pass unchanged even at -4 or 6, a negative specular becomes 0, shininess stays within 0 to
    // 128 (200 gives 128) and alpha within 0 to 1.
    struct Case {
        const char* what;
        std::vector<float> in;
        std::vector<float> out;
    } cases[] = {
        {"in range", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 64, 0.5f},
         {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 64, 0.5f}},
        {"clamped", {-1, 2, 3, -4, 5, 6, -0.5f, 0.2f, 0.3f, 200, 1.5f},
         {-1, 2, 3, -4, 5, 6, 0, 0.2f, 0.3f, 128, 1}},
        {"below zero", {0, 0, 0, 0, 0, 0, 0, 0, 0, -3, -1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStream s(64);
        writeMaterial(s, c.in, 7);
        MaterialState m;
        ASSERT_TRUE(m.read(s));
        const float got[11] = {m.ambient[0], m.ambient[1], m.ambient[2], m.diffuse[0], m.diffuse[1], m.diffuse[2],
                               m.specular[0], m.specular[1], m.specular[2], m.shininess, m.alpha};
        for (int i = 0; i < 11; ++i) EXPECT_FLOAT_EQ(got[i], c.out[size_t(i)]) << i;
        EXPECT_EQ(m.materialGroup, 7u);
    }
    // One float of the eleven: the read must report failure and leave the default shininess of 30.
    MemoryStream shortStream(8);
    float one = 1.0f;
    shortStream.write(&one, 4);
    shortStream.rewind();
    MaterialState untouched;
    EXPECT_FALSE(untouched.read(shortStream));
    EXPECT_FLOAT_EQ(untouched.shininess, 30.0f);
}

TEST(MaterialStateTest, ApplyReportsTheBlendNeedAndSkipsRepeats) {
    REQUIRE_GL_CONTEXT();
    const uint8_t lighting = lightingEnabled;
    MaterialState m;

    lightingEnabled = 0;
    // Without lighting the opacity goes into the current colour. The result is 2 when blending is
    // needed, here at 0.5, and 0 at full opacity.
    EXPECT_EQ(m.apply(0.5f), 2u);
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[3], 0.5f);
    EXPECT_EQ(m.apply(1.0f), 0u);

    lightingEnabled = 1;
    // The cache has to start from the default material, or the calls counted below would depend on
    // what was applied earlier.
    resetMaterial();
    m.diffuse[0] = 0.25f;
    const uint32_t before = materialCallCount;
    EXPECT_EQ(m.apply(1.0f), 0u);
    EXPECT_EQ(materialCallCount, before + 1);  // only the diffuse colour differs from the default
    EXPECT_EQ(m.apply(1.0f), 0u);
    EXPECT_EQ(materialCallCount, before + 1);  // nothing sent the second time
    EXPECT_EQ(m.apply(0.5f), 2u);
    EXPECT_EQ(materialCallCount, before + 2);  // the opacity travels with the diffuse colour
    float diffuse[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[0], 0.25f);
    EXPECT_FLOAT_EQ(diffuse[3], 0.5f);
    m.shininess = 90.0f;
    m.apply(0.5f);
    // The opacity is still 0.5, so only the shininess is sent, in one call.
    EXPECT_EQ(materialCallCount, before + 3);
    lightingEnabled = lighting;
}

TEST(SizedTextureTest, QuadIsCentredWithHalvesRoundedDown) {
    struct Case {
        int32_t w, h, x0, y0, x1, y1;
    } cases[] = {{5, 3, 8, 9, 13, 12}, {4, 4, 8, 8, 12, 12}, {1, 1, 10, 10, 11, 11}, {-3, 2, 12, 9, 9, 11}};
    for (const Case& c : cases) {
        int32_t x0, y0, x1, y1;
        // The left edge is 10 minus half the width rounded down: 5 gives 10 - 2 = 8 and a right
        // edge of 13. Rounding is down and not toward zero, so -3 halves to -2, which gives 12 and
        // 9, a rectangle running backwards.
        SizedTexture::quadExtent(10, 10, c.w, c.h, x0, y0, x1, y1);
        EXPECT_EQ((std::vector<int32_t>{x0, y0, x1, y1}), (std::vector<int32_t>{c.x0, c.y0, c.x1, c.y1}))
            << c.w << "x" << c.h;
    }
}

TEST(SizedTextureTest, DrawCoversItsRectangleAndMirrors) {
    REQUIRE_GL_CONTEXT();
    // A 2 x 1 texture, red on the left and green on the right.
    const uint32_t texels[2] = {0xFFFF0000u, 0xFF00FF00u};
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // The default minifying filter wants mipmaps, and this texture has only level 0, so it would
    // not be complete. Nearest filtering also keeps red and green from mixing.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels);
    const uint8_t lighting = lightingEnabled;
    lightingEnabled = 0;

    SizedTexture sized;
    sized.texture.texture = id;
    sized.width = 5;
    sized.height = 3;
    gltest::begin2D();
    sized.draw(10, 10, 1.0f);  // covers x 8 to 13, y 9 to 12
    // The first and last covered pixel are checked, then one step outside on each side: the right
    // edge 13 and the edge y 12 are exclusive.
    EXPECT_EQ(gltest::rgbAt(8, 9), 0xFF0000u);
    EXPECT_EQ(gltest::rgbAt(12, 11), 0x00FF00u);
    EXPECT_EQ(gltest::rgbAt(7, 9), 0u);
    EXPECT_EQ(gltest::rgbAt(13, 9), 0u);
    EXPECT_EQ(gltest::rgbAt(8, 12), 0u);
    EXPECT_EQ(gltest::rgbAt(8, 8), 0u);
    // The cached flag and the driver's own state must agree, or a later enable could be skipped as
    // a repeat.
    EXPECT_EQ(texture2DEnabled, 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    gltest::begin2D();
    // Flipping swaps the two colours inside the same rectangle.
    sized.flipped = 1;
    sized.draw(10, 10, 1.0f);
    EXPECT_EQ(gltest::rgbAt(8, 9), 0x00FF00u);
    EXPECT_EQ(gltest::rgbAt(12, 11), 0xFF0000u);

    sized.texture.texture = 0;  // not the cache's: nothing to give back
    glDeleteTextures(1, &id);
    lightingEnabled = lighting;
}

namespace {
// Game time in milliseconds, which moves only when the test sets it: 1000 at speed 0.1 drifts by
// 0.1.
uint32_t fakeNow = 0;
uint32_t fakeClock() { return fakeNow; }
}  // namespace

TEST(DriftingOffsetTest, DriftsAgainstItsDirectionWithGameTime) {
    uint32_t (*previous)() = driftingOffsetClock;
    driftingOffsetClock = fakeClock;
    fakeNow = 5000;
    DriftingOffset drift;
    drift.init(false, 1.0f);
    EXPECT_EQ(drift.startTime, 5000u);
    fakeNow = 6000;
    drift.advance();  // speed 0: no drift
    EXPECT_FLOAT_EQ(drift.u, 0.0f);

    drift.speed = 0.1f;
    drift.advance();  // catches up from the last time it moved
    EXPECT_NEAR(drift.u, -0.1f, 1e-6);
    drift.advance();  // clock stopped: no move
    EXPECT_NEAR(drift.u, -0.1f, 1e-6);
    EXPECT_FLOAT_EQ(drift.v, 0.0f);

    fakeNow = 8000;
    // The two seconds since 6000 still count along the old direction, 2 * 0.1 = 0.2, which takes u
    // from -0.1 to -0.3.
    drift.setDirection(float(M_PI / 2));  // advances first, along the old direction
    EXPECT_NEAR(drift.u, -0.3f, 1e-6);
    fakeNow = 9000;
    drift.advance();
    // At a quarter turn the cosine is nearly 0 and the sine 1, so this second moves only v.
    EXPECT_NEAR(drift.u, -0.3f, 1e-5);
    EXPECT_NEAR(drift.v, -0.1f, 1e-6);

    DriftingOffset randomStart;
    // A random start lies from 0 up to but not including 100, and the scale is kept as a
    // reciprocal, 1 / 4 = 0.25.
    randomStart.init(true, 4.0f);
    EXPECT_GE(randomStart.u, 0.0f);
    EXPECT_LT(randomStart.u, 100.0f);
    EXPECT_FLOAT_EQ(randomStart.scale, 0.25f);
    driftingOffsetClock = previous;
}
