// Drawing images into the 2D interface, read back from the framebuffer: whole,
// clipped at the left edge, repeated along a row, with and without a texture.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/images/image.h"
#include "support/gl_test_context.h"

namespace {

// A picture whose every pixel tells its own position: red = x * 6, green = y * 20, blue 200.
std::unique_ptr<Image> gradient(int32_t w, int32_t h, uint32_t textureMode) {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) pixels.push_back(0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 20) << 8 | 200u);
    auto image = std::make_unique<Image>();
    image->setPixels(w, h, pixels.data(), 0);
    image->createTexture(textureMode);
    return image;
}

uint32_t expectedAt(int32_t srcX, int32_t srcY) { return uint32_t(srcX * 6) << 16 | uint32_t(srcY * 20) << 8 | 200u; }

}  // namespace

class ImageDrawTest : public testing::TestWithParam<uint32_t> {};

TEST_P(ImageDrawTest, WholeImageLandsAtItsPosition) {
    REQUIRE_GL_CONTEXT();
    auto image = gradient(6, 4, GetParam());
    if (GetParam() == 1 && graphicsCaps.hasTextureRectangle) {
        EXPECT_NE(image->texture, 0u);
        EXPECT_EQ(image->pixels, nullptr);  // mode 1 frees them
    }
    gltest::begin2D();
    image->draw(10, 20, 1.0f);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(gltest::rgbAt(10 + x, 20 + y), expectedAt(x, y)) << x << "," << y;
    EXPECT_EQ(gltest::rgbAt(9, 20), 0u);
    EXPECT_EQ(gltest::rgbAt(16, 20), 0u);
    EXPECT_EQ(gltest::rgbAt(10, 24), 0u);
}

TEST_P(ImageDrawTest, RegionClippedAtTheLeftEdge) {
    REQUIRE_GL_CONTEXT();
    auto image = gradient(40, 3, GetParam());
    gltest::begin2D();
    image->drawRegion(-5, 0, 10, 0, 20, 3, 1.0f);  // source columns 15..29 at window columns 0..14
    EXPECT_EQ(gltest::rgbAt(0, 0), expectedAt(15, 0));
    EXPECT_EQ(gltest::rgbAt(14, 2), expectedAt(29, 2));
    EXPECT_EQ(gltest::rgbAt(15, 0), 0u);
}

TEST_P(ImageDrawTest, RowRepeatsWholeImagesThenAPart) {
    REQUIRE_GL_CONTEXT();
    auto image = gradient(8, 2, GetParam());
    gltest::begin2D();
    image->drawRow(0, 0, 20, 1.0f);  // 2.5 widths
    for (int x = 0; x < 20; ++x) EXPECT_EQ(gltest::rgbAt(x, 1), expectedAt(x % 8, 1)) << x;
    EXPECT_EQ(gltest::rgbAt(20, 1), 0u);
    gltest::begin2D();
    image->drawColumn(30, 0, 3, 1.0f);  // 1.5 heights
    EXPECT_EQ(gltest::rgbAt(30, 2), expectedAt(0, 0));
    EXPECT_EQ(gltest::rgbAt(30, 3), 0u);
}

TEST_P(ImageDrawTest, AlphaTestedImageLeavesTransparentPixelsAndResetsState) {
    REQUIRE_GL_CONTEXT();
    const uint32_t pixels[4] = {0xFFFF0000u, 0x0000FF00u, 0x000000FFu, 0xFFFFFFFFu};
    Image image;
    image.setPixels(2, 2, pixels, 1);
    image.createTexture(GetParam());
    gltest::begin2D(0.0f, 0.0f, 0.2f);
    image.draw(0, 0, 1.0f);
    EXPECT_EQ(gltest::rgbAt(0, 0), 0xFF0000u);
    EXPECT_EQ(gltest::rgbAt(1, 0), 0x000033u);  // alpha 0: background stays
    EXPECT_EQ(gltest::rgbAt(1, 1), 0xFFFFFFu);
    EXPECT_EQ(alphaTestEnabled, 0);
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_P(ImageDrawTest, FadedOpaqueImageBlendsWithTheBackground) {
    REQUIRE_GL_CONTEXT();
    const uint32_t white = 0xFFFFFFFFu;
    Image image;
    image.setPixels(1, 1, &white, 0);
    image.createTexture(GetParam());
    gltest::begin2D();
    image.draw(3, 3, 0.5f);
    const uint32_t grey = gltest::rgbAt(3, 3) & 255;
    EXPECT_NEAR(double(grey), 128.0, 2.0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// Texture mode 0 draws the pixels; 1 a rectangle texture (when the driver has them).
INSTANTIATE_TEST_SUITE_P(PixelsAndTexture, ImageDrawTest, testing::Values(0u, 1u));
