// The render-state helpers: the state cache, blending around fills, the
// half-size filter, texture creation sizes, projection and fog.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/graphics_caps.h"
#include "engine/render/render_state.h"
#include "support/gl_recorder.h"

namespace {

// Runs the helpers against the call recorder, with the capabilities, the state cache and the draw
// counter saved before each test and put back after it. The helpers share the global state cache
// and compare against it before they send anything, so each test starts from a fresh one.
class RenderStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedCaps = graphicsCaps;
        savedCache = glStateCache;
        savedCounter = viewDrawCounter;
        glStateCache = GlStateCache();
        // The answer belongs to the recorder class, not to the rec object, so a value set by one
        // test would carry over to the next.
        gltest::GlRecorder::enabledAnswer() = 0;
    }
    void TearDown() override {
        graphicsCaps = savedCaps;
        glStateCache = savedCache;
        viewDrawCounter = savedCounter;
    }
    gltest::GlRecorder rec;
    GraphicsCaps savedCaps;
    GlStateCache savedCache;
    uint64_t savedCounter = 0;
};

TEST_F(RenderStateTest, AStateAlreadySetIsNotSentAgain) {
    setDepthTest(true);
    setDepthTest(true);
    setDepthWrite(false);
    setDepthWrite(false);
    setAlphaTest(true);
    setAlphaTest(true);
    setTexture2D(true);
    setTexture2D(true);
    // Compares the whole log: eight calls leave four entries in the order of the first requests,
    // so a repeated or additional call fails.
    EXPECT_EQ(rec.calls(), (std::vector<std::string>{"enable 0xb71", "depthMask 0", "enable 0xbc0",
                                                     "enable 0xde1"}));
    EXPECT_EQ(glStateCache.depthTestOn, 1);
    EXPECT_EQ(glStateCache.depthWriteOn, 0);
    EXPECT_EQ(alphaTestEnabled, 1);
    EXPECT_EQ(texture2DEnabled, 1);
}

TEST_F(RenderStateTest, CullModeIsSentOnceAndReadBackWhenStale) {
    // Stale at start: the first call reads culling back (off here).
    setCullMode(1);
    // A stale cache can't be compared with, so the real state is read first. Mode 1 then enables
    // culling and selects 0x405, the back faces.
    EXPECT_EQ(rec.count("isEnabled 0xb44"), 1u);
    EXPECT_EQ(rec.count("enable 0xb44"), 1u);
    EXPECT_EQ(rec.count("cullFace 0x405"), 1u);
    const size_t after = rec.calls().size();
    setCullMode(1);
    EXPECT_EQ(rec.calls().size(), after);

    // Code elsewhere turned front-face culling on and marked the cache stale.
    glStateCache.cullModeStale = 1;
    // Makes the recorder answer that culling is on for front faces, which the refresh has to turn
    // into mode 2.
    gltest::GlRecorder::enabledAnswer() = 1;
    gltest::GlRecorder::cullFaceModeAnswer() = GL_FRONT;
    EXPECT_EQ(refreshCullModeCache(), 2);
    rec.clear();
    setCullMode(2);
    // The refresh has already stored mode 2, so asking for it sends nothing, not even another
    // read.
    EXPECT_TRUE(rec.calls().empty());
    setCullMode(0);
    // Mode 0 needs just the switch; the face selection is left as it is.
    EXPECT_EQ(rec.calls(), (std::vector<std::string>{"disable 0xb44"}));
    EXPECT_EQ(glStateCache.cullEnabled, 0);
    // SetUp resets the enabled answer but not this one, so the test puts it back itself.
    gltest::GlRecorder::cullFaceModeAnswer() = GL_BACK;
}

TEST_F(RenderStateTest, FillRectBlendsOnlyBelowFullOpacity) {
    const float red[3] = {1, 0, 0};
    fillRect(1, 2, 10, 20, red, 1.0f);
    // The short texts match the start of an entry, so "blend" covers both blendColor and
    // blendFunc.
    EXPECT_EQ(rec.count("blend"), 0u);
    EXPECT_EQ(rec.count("enable"), 0u);
    // glRecti takes two corners, so the size becomes 1 + 10 = 11 and 2 + 20 = 22.
    EXPECT_EQ(rec.count("recti 1 2 11 22"), 1u);

    rec.clear();
    fillRect(0, 0, 5, 5, red, 0.5f);
    // The opacity goes in through the blend colour, with factors 0x8001 and 0x8002 (constant
    // colour and one minus it), while the fill colour keeps alpha 1. Afterwards the colour returns
    // to white, because a colour left behind would tint later drawing.
    const std::vector<std::string> expected = {
        "blendColor 0.500000",
        "enable 0xbe2",
        "blendFunc 0x8001 0x8002",
        "color4f 1.000000 0.000000 0.000000 1.000000",
        "recti 0 0 5 5",
        "color4f 1.000000 1.000000 1.000000 1.000000",
        "disable 0xbe2",
        "blendFunc 0x302 0x303",  // the standard blend function is back
    };
    EXPECT_EQ(rec.calls(), expected);
}

// The far corner is position + size - 1, so a 10 x 10 outline starting at 0 ends on pixel 9 and
// stays inside the rectangle.
TEST_F(RenderStateTest, RectOutlineTouchesTheEdgePixels) {
    drawRectOutline(0, 0, 10, 10);
    EXPECT_EQ(rec.only("vertex2i"),
              (std::vector<std::string>{"vertex2i 0 0", "vertex2i 9 0", "vertex2i 9 9", "vertex2i 0 9"}));
}

TEST_F(RenderStateTest, HalveImage) {
    struct Case {
        int w, h;
        std::vector<uint32_t> in;
        int outW, outH;
        std::vector<uint32_t> out;
    };
    // Pairs average as (sum + 1) / 2 and blocks of four as (sum + 3) / 4, each channel by itself.
    // In the 3 x 3 case 1 + 2 + 3 + 5 = 11, and (11 + 3) / 4 gives 3; the values 99 mark pixels
    // that must not be read. A side of 1 stays 1 and a side of 0 stays 0.
    const std::vector<Case> cases = {
        // 1 x 5: pairs down the column, the fifth pixel dropped; averages round up.
        {1, 5, {0x00000000, 0x01010101, 0x10203040, 0x30405060, 0xFFFFFFFF}, 1, 2, {0x01010101, 0x20304050}},
        // 5 x 1: the same along the row.
        {5, 1, {0x00000002, 0x00000003, 0x000000FF, 0x000000FF, 0x12345678}, 2, 1, {0x00000003, 0x000000FF}},
        // 3 x 3: rows 0 and 1, columns 0 and 1 averaged (sum + 3) / 4.
        {3, 3, {1, 2, 99, 3, 5, 99, 99, 99, 99}, 1, 1, {3}},
        // 1 x 1 is copied.
        {1, 1, {0xAABBCCDD}, 1, 1, {0xAABBCCDD}},
        // Channels never carry into each other.
        {2, 2, {0xFF00FF00, 0xFF00FF00, 0xFF00FF01, 0xFF00FF00}, 1, 1, {0xFF00FF01}},
        // A side of 0 means no pixels: nothing is read or written, the other side halves.
        {0, 8, {}, 0, 4, {0xDEADBEEF, 0xDEADBEEF}},
        {8, 0, {}, 4, 0, {0xDEADBEEF, 0xDEADBEEF}},
        {1, 0, {}, 1, 0, {0xDEADBEEF, 0xDEADBEEF}},
        {0, 0, {}, 0, 0, {0xDEADBEEF, 0xDEADBEEF}},
    };
    for (const Case& c : cases) {
        int w = c.w, h = c.h;
        // The output is filled with a marker value and has at least two pixels, so a write in the
        // cases without pixels would be seen.
        std::vector<uint32_t> out(std::max<size_t>(c.in.size(), 2), 0xDEADBEEF);
        halveImage(w, h, c.in.data(), out.data());
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
        // Cuts the output to the expected length, so what lies beyond the result isn't compared.
        out.resize(c.out.size());
        EXPECT_EQ(out, c.out) << c.w << "x" << c.h;
    }
}

TEST_F(RenderStateTest, CreatingATextureWithLevelsDroppedUploadsTheReducedSize) {
    std::vector<uint32_t> pixels(256 * 128);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 2 ? 0xFFFFFFFF : 0xFF000000;
    unsigned id = 0;
    int w = 256, h = 128;
    // Dropping two levels halves the image twice, 256 x 128 to 128 x 64 to 64 x 32. The halving
    // works in the caller's own buffer, and the reduced size comes back through w and h.
    createTexture2D(id, 2, 2, 2, GL_RGBA8, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data(), nullptr, false, 0.0f);
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(rec.only("texImage2D"), (std::vector<std::string>{"texImage2D 0 64x32"}));
    // Alternating black and white columns average to mid grey (rounded up).
    EXPECT_EQ(pixels[0], 0xFF808080u);
    EXPECT_EQ(rec.count("texParameteri 0x2802 0x812f"), 1u);  // clamp to edge

    // Prepared levels: the first two are skipped, sizes halve per image.
    rec.clear();
    // All four levels can point at the same pixels, because the checks look at the logged sizes
    // and not at the contents.
    std::vector<const void*> levels(4, pixels.data());
    w = 256;
    h = 128;
    createTexture2D(id, 2, 0, 1, GL_RGBA8, w, h, GL_BGRA, GL_UNSIGNED_BYTE, nullptr, &levels, true, 0.0f);
    // Two of the four images are skipped and the other two go up as levels 0 and 1. The size
    // handed back is that of the first one uploaded.
    EXPECT_EQ(rec.only("texImage2D"), (std::vector<std::string>{"texImage2D 0 64x32", "texImage2D 1 32x16"}));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    // More levels to drop than images keeps the last image.
    rec.clear();
    w = 256;
    h = 128;
    createTexture2D(id, 9, 0, 0, GL_RGBA8, w, h, GL_BGRA, GL_UNSIGNED_BYTE, nullptr, &levels, true, 0.0f);
    // Nine levels to drop are cut to three, since one of the four images has to remain: 256 / 8 =
    // 32 and 128 / 8 = 16.
    EXPECT_EQ(rec.only("texImage2D"), (std::vector<std::string>{"texImage2D 0 32x16"}));
}

TEST_F(RenderStateTest, ATextureWithASideOfZeroIsNeverHalved) {
    // One pixel of storage, as an image with no pixels holds: reading past it
    // would be reading someone else's memory.
    for (const auto& [w0, h0] : {std::pair{0, 64}, std::pair{64, 0}}) {
        SCOPED_TRACE(std::to_string(w0) + "x" + std::to_string(h0));
        // One element allocated on its own, so a halving that trusted the other side of 64 would
        // run past its end.
        auto pixels = std::make_unique<uint32_t[]>(1);
        pixels[0] = 0xFF123456u;
        unsigned id = 0;
        int w = w0, h = h0;
        rec.clear();
        createTexture2D(id, 3, 0, 0, GL_RGBA8, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels.get(), nullptr, false,
                        0.0f);
        EXPECT_EQ(pixels[0], 0xFF123456u);
        EXPECT_EQ(w, w0);
        EXPECT_EQ(h, h0);
        // The request to drop three levels has no effect on the size, and the texture is still
        // created with one upload.
        EXPECT_EQ(rec.count("texImage2D"), 1u);
    }
}

TEST_F(RenderStateTest, AnisotropyRequests) {
    graphicsCaps.hasAnisotropic = true;
    graphicsCaps.maxAnisotropy = 8.0f;
    const float requests[] = {-1.0f, 0.5f, 1.0f, 4.0f};
    // -1 and 4 each set the parameter once. 0.5 and 1 send nothing, as 1 is already OpenGL's
    // default. The number of calls is checked, not the value sent.
    const size_t expectedCalls[] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        rec.clear();
        std::vector<uint32_t> px(4);
        unsigned id = 0;
        int w = 2, h = 2;
        createTexture2D(id, 0, 0, 0, GL_RGBA8, w, h, GL_BGRA, GL_UNSIGNED_BYTE, px.data(), nullptr, false,
                        requests[i]);
        EXPECT_EQ(rec.count("texParameterf"), expectedCalls[i]) << requests[i];
    }
}

TEST_F(RenderStateTest, ProjectionFailsBeforeTheFirstBattleDraw) {
    viewDrawCounter = 0;
    // A usable viewport is in place, so the draw counter of 0 is what makes the projection fail.
    // It does so before any matrix is read back.
    glStateCache.currentViewport[2] = 100;
    glStateCache.currentViewport[3] = 100;
    int x = -5, y = -5;
    float depth = 0;
    EXPECT_FALSE(projectToScreen(true, x, y, depth, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(rec.count("getDoublev"), 0u);
}

TEST_F(RenderStateTest, FogKeepsItsFlagsAndDensity) {
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    setExponentialFog(grey, true, 0.02f);
    EXPECT_EQ(glStateCache.fogEnabled, 1);
    EXPECT_FLOAT_EQ(glStateCache.fogDensity, 0.02f);
    EXPECT_EQ(rec.count("fogi 0xb65 0x801"), 1u);  // GL_FOG_MODE GL_EXP2
    disableFog();
    EXPECT_EQ(glStateCache.fogEnabled, 0);
    setLinearFog(grey, 10.0f, 100.0f);
    EXPECT_EQ(rec.count("fogi 0xb65 0x2601"), 1u);  // GL_LINEAR
    setVerticalSync(true);
    EXPECT_EQ(rec.count("swapInterval 1"), 1u);
}

// With two units the valid indices are 0 and 1. Unit 2 and -1 have to be dropped before
// glActiveTexture, which would raise an error or select a unit that isn't there.
TEST_F(RenderStateTest, TextureUnitsBeyondTheDriverAreIgnored) {
    graphicsCaps.textureUnits = 2;
    enableTextureUnit(1);
    enableTextureUnit(2);
    disableTextureUnit(-1);
    EXPECT_EQ(rec.calls(), (std::vector<std::string>{"activeTexture 0x84c1", "enable 0xde1"}));
}

TEST_F(RenderStateTest, MarkersRestoreTheirState) {
    drawTetrahedronMarker(nullptr, nullptr, 2.0f, 1.0f, 0.5f);
    // Four faces of three vertices each. Both pointers may be null.
    EXPECT_EQ(rec.count("vertex3f"), 12u);
    EXPECT_EQ(rec.count("enable 0xbe2"), 1u);
    EXPECT_EQ(rec.count("disable 0xbe2"), 1u);
    EXPECT_EQ(glStateCache.texture2DOn, 1);  // texturing back on afterwards
    rec.clear();
    // Three axis vectors, here the identity, followed by the position (5, 6, 7).
    const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    drawSphereMarker(m, nullptr, 3.0f, 1.0f);
    EXPECT_EQ(rec.count("begin 0x6"), 12u);         // twelve fans
    // The shape has the 12 corners and 20 faces of an icosahedron. Five faces meet at each corner,
    // so a fan is the centre, five neighbours and the first neighbour again, 7 vertices. Together
    // that is 84 + 60 = 144.
    EXPECT_EQ(rec.count("vertex3f"), 12u * 7u + 60u);  // fans of 7 vertices, 20 triangles
    // An unmatched push would leave the marker's matrix in force for whatever is drawn next.
    EXPECT_EQ(rec.count("pushMatrix"), rec.count("popMatrix"));
}

}  // namespace
