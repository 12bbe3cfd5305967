// The blur target: the scene drawn while capturing lands off screen and comes
// to the window blurred; without framebuffer objects it is off and the scene
// goes straight to the window; the switch parks and restores the program; the
// framebuffer status lines (picture in the test output folder).
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/render/blur_target.h"
#include "engine/render/render_state.h"
#include "engine/images/image.h"
#include "engine/effect_data_fixture.h"

namespace {

TEST(BlurStatus, EveryIncompleteStatusHasItsLine) {
    const struct {
        uint32_t status;
        const char* line;
    } cases[] = {
        {0x8CD5, ""},
        {0x8CD6, "Error!  blur.frag missing a required image/buffer attachment!\n"},
        {0x8CD7, "Error!  blur.frag has no images/buffers attached!\n"},
        {0x8CD8, "Error!  blur.frag has an image/buffer attached in multiple locations!\n"},
        {0x8CD9, "Error!  blur.frag has mismatched image/buffer dimensions!\n"},
        {0x8CDA, "Error!  blur.frag's colorbuffer attachments have different types!\n"},
        {0x8CDB, "Error!  blur.frag trying to draw to non-attached color buffer!\n"},
        {0x8CDC, "Error!  blur.frag trying to read from a non-attached color buffer!\n"},
        {0x8CDD, "Error!  blur.frag format is not supported by current graphics card/driver!\n"},
        {0x8CDE, "Error!  Non-framebuffer passed to glCheckFramebufferStatusEXT()!\n"},
        {0x1234, "*UNKNOWN ERROR* reported from glCheckFramebufferStatusEXT() for blur.frag!\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(framebufferStatusMessage(c.status, "blur.frag"), c.line) << c.status;
}

class BlurDraw : public effecttest::DefaultDataEffects {
protected:
    const char* requiredSource() const override { return "blur_shader.frag"; }
    bool needsShaders() const override { return false; }
    void SetUp() override {
        DefaultDataEffects::SetUp();  // probes the capabilities first
        saved = graphicsCaps;
        keptCaps = true;
    }
    void TearDown() override {
        if (keptCaps) graphicsCaps = saved;
        blurTarget.reset();
        DefaultDataEffects::TearDown();
    }
    // Left half red, right half blue, in the view's pixels.
    static void drawScene() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kSize, 0, kSize, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Through the state cache, so that the tests after this one find the
        // cache and OpenGL agreeing.
        setTexture2D(false);
        setDepthTest(false);
        glColor3f(1, 0, 0);
        glRecti(0, 0, kSize / 2, kSize);
        glColor3f(0, 0, 1);
        glRecti(kSize / 2, 0, kSize, kSize);
        glColor3f(1, 1, 1);
    }
    static void clearWindow() {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0.5f, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    static constexpr int kSize = 128;
    GraphicsCaps saved;
    bool keptCaps = false;
};

// Drivers with textures of any size blur a 2D texture addressed 0..1; others a
// rectangle texture addressed in texels.
class BlurTargets : public BlurDraw, public ::testing::WithParamInterface<bool> {};

TEST_P(BlurTargets, CapturedSceneComesToTheWindowBlurred) {
    const bool rectangle = GetParam();
    if (rectangle) {
        if (!graphicsCaps.hasTextureRectangle) GTEST_SKIP() << "no rectangle textures";
        graphicsCaps.hasNonPowerOfTwo = false;
    }
    BlurTarget blur(0, 0, kSize, kSize);
    if (!blur.program) {
        ASSERT_FALSE(graphicsCaps.hasFramebufferObject && graphicsCaps.hasGpuShader4 && shadersAvailable())
            << "the driver has what the blur needs, yet it is off";
        GTEST_SKIP() << "the driver lacks framebuffer objects or shader model 4";
    }
    EXPECT_NE(blur.framebuffer, 0u);
    EXPECT_EQ(blur.textureTarget, rectangle ? unsigned(GL_TEXTURE_RECTANGLE_ARB) : unsigned(GL_TEXTURE_2D));
    clearWindow();
    blur.beginCapture();
    drawScene();
    // The shadow map's depth pass leaves the capture and comes back.
    blur.endCapture();
    EXPECT_EQ(glStateCache.currentViewport[2], kSize);
    blur.resumeCapture();
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    EXPECT_EQ(gltest::rgbAt(10, 10), 0x008000u) << "nothing reached the window while capturing";

    blur.draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(blur.inUse, 0);
    const std::vector<uint32_t> px = gltest::readRgb(0, 0, kSize, kSize);
    auto at = [&](int x, int y) { return px[size_t(y) * kSize + size_t(x)]; };
    EXPECT_EQ(at(10, 64), 0xFF0000u);
    EXPECT_EQ(at(120, 64), 0x0000FFu);
    // Across the edge red and blue mix.
    const uint32_t left = at(63, 64), right = at(64, 64);
    EXPECT_GT(left >> 16, 0x80u);
    EXPECT_GT(left & 0xFF, 0x10u) << std::hex << left;
    EXPECT_GT(right & 0xFF, 0x80u);
    EXPECT_GT(right >> 16, 0x10u) << std::hex << right;

    EXPECT_TRUE(effecttest::writeTestPicture(rectangle ? "blur_target_rectangle" : "blur_target", kSize, kSize, px));

    // Switched off, the program is parked and nothing captures; on again it is back.
    const uint32_t program = blur.program;
    blur.toggle();
    EXPECT_EQ(blur.program, 0u);
    EXPECT_EQ(blur.parkedProgram, program);
    clearWindow();
    blur.beginCapture();
    drawScene();
    EXPECT_EQ(gltest::rgbAt(10, 10), 0xFF0000u) << "drawn straight to the window";
    blur.toggle();
    EXPECT_EQ(blur.program, program);
}

INSTANTIATE_TEST_SUITE_P(TextureKinds, BlurTargets, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rectangle" : "TwoD"; });

TEST_F(BlurDraw, WithoutFramebufferObjectsTheSceneGoesStraightToTheWindow) {
    graphicsCaps.hasFramebufferObject = false;
    toggleBlurTarget(0, 0, kSize, kSize);
    ASSERT_NE(blurTarget, nullptr);
    EXPECT_EQ(blurTarget->program, 0u);
    EXPECT_EQ(blurTarget->framebuffer, 0u);
    clearWindow();
    blurTarget->beginCapture();
    drawScene();
    blurTarget->endCapture();
    blurTarget->draw();
    EXPECT_EQ(gltest::rgbAt(10, 10), 0xFF0000u);
    EXPECT_EQ(gltest::rgbAt(120, 10), 0x0000FFu);
    toggleBlurTarget(0, 0, kSize, kSize);  // nothing parked: stays off
    EXPECT_EQ(blurTarget->program, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
