// The ground textures with regular patterns (ploughed furrows, crop rows,
// paving) laid on a wide plane at their tile size and seen from a soldier's
// eye, as the terrain draws its layers: loaded through the texture cache with
// generated mipmaps and drawn with the terrain's level-of-detail bias of -2.1.
// Aliasing shows as broad bands and rings that a properly filtered picture of
// the same plane (bias 0) does not have: both pictures are averaged over
// 16 x 16 pixel blocks, where detail finer than the block cancels, and in the
// middle distance they must agree. The pictures go to the test output folder.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/images/image.h"
#include "engine/models/material.h"
#include "engine/render/render_state.h"
#include "map/terrain/ground_textures.h"
#include "support/gl_test_context.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 800, kHeight = 600;
constexpr float kEye = 1.8f;       // a soldier's eye above the field
constexpr float kPitch = -6.0f;    // degrees, looking a little down
constexpr float kFovY = 50.0f;
constexpr float kNear = 15.0f, kFar = 120.0f;  // the middle distance, metres
constexpr int kBlock = 16;

float tileSizeOf(const std::string& name) {
    for (uint32_t row = 0; row < kGroundTextureCount; ++row)
        if (name == groundTextureTable[row].name) return groundTextureTable[row].tileSize;
    return 0.0f;
}

// The plane drawn with one ground texture at its tile size, looking along
// heading (degrees from north, clockwise), with the texture unit's bias.
std::vector<uint32_t> drawField(const TextureRef& texture, float tileSize, float heading, float bias) {
    gltest::beginSceneFrame(kWidth, kHeight);
    glClearColor(0.6f, 0.7f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kFovY, double(kWidth) / kHeight, 0.5, 3000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const double h = heading * M_PI / 180.0, p = kPitch * M_PI / 180.0;
    gluLookAt(0, 0, kEye, std::sin(h) * std::cos(p), std::cos(h) * std::cos(p), kEye + std::sin(p), 0, 0, 1);
    setTexture2D(true);
    glBindTexture(GL_TEXTURE_2D, texture.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, bias);
    const float half = 1500.0f, repeats = 2.0f * half / tileSize;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-half, -half, 0);
    glTexCoord2f(repeats, 0);
    glVertex3f(half, -half, 0);
    glTexCoord2f(repeats, repeats);
    glVertex3f(half, half, 0);
    glTexCoord2f(0, repeats);
    glVertex3f(-half, half, 0);
    glEnd();
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 0.0f);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    setTexture2D(false);
    return gltest::readRgb(0, 0, kWidth, kHeight);
}

// The window row (from the bottom) where the plane lies at the distance.
int rowAtDistance(float d) {
    const double below = std::atan2(kEye, d) + kPitch * M_PI / 180.0;  // angle under the view axis
    const double half = std::tan(kFovY * M_PI / 360.0);
    return int(std::lround(kHeight * 0.5 * (1.0 - std::tan(below) / half)));
}

// 16 x 16 block means of the grey level over the rows of the middle distance.
std::vector<double> blockMeans(const std::vector<uint32_t>& px) {
    std::vector<double> out;
    const int y0 = rowAtDistance(kNear), y1 = rowAtDistance(kFar);
    for (int by = y0; by + kBlock <= y1; by += kBlock)
        for (int bx = 0; bx + kBlock <= kWidth; bx += kBlock) {
            double sum = 0;
            for (int y = by; y < by + kBlock; ++y)
                for (int x = bx; x < bx + kBlock; ++x) {
                    const uint32_t p = px[size_t(y) * kWidth + x];
                    sum += double((p >> 16) & 0xFF) + double((p >> 8) & 0xFF) + double(p & 0xFF);
                }
            out.push_back(sum / (3.0 * kBlock * kBlock));
        }
    return out;
}

void writePicture(const std::vector<uint32_t>& rgb, const std::string& name) {
    const fs::path out = fs::path(BROV_BINARY_DIR) / "test-output" / "tools";
    fs::create_directories(out);
    std::vector<uint32_t> px(rgb);
    for (uint32_t& p : px) p |= 0xFF000000u;
    writeBmpFile((out / (name + ".bmp")).string(), kWidth, kHeight, px.data(), false);
}

}  // namespace

TEST(FieldTextures, RegularPatternsShowNoMoireInTheMiddleDistance) {
    if (!fs::exists(BROV_BINARY_DIR "/Data/harrowmere v101.brz")) GTEST_SKIP() << "no default data";
    REQUIRE_GL_CONTEXT();
    if (gltest::glTestContext().width < kWidth || gltest::glTestContext().height < kHeight)
        GTEST_SKIP() << "the shared window is too small";
    auto resources = std::make_unique<ResourceManager>();
    resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    ASSERT_LT(rowAtDistance(kNear) + 4 * kBlock, rowAtDistance(kFar));

    struct Case {
        const char* texture;
        float heading;  // across and along the pattern
    };
    const Case cases[] = {
        {"ground dirt ploughed ns", 0.0f},  {"ground dirt ploughed ns", 90.0f}, {"ground dirt ploughed ns", 30.0f},
        {"ground dirt ploughed ew", 0.0f},  {"ground dirt ploughed ew", 60.0f}, {"ground grain", 0.0f},
        {"ground grain", 90.0f},            {"ground green crop", 90.0f},       {"ground cobblestones", 20.0f},
        {"ground pavement", 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.texture) + " heading " + std::to_string(int(c.heading)));
        const float tile = tileSizeOf(c.texture);
        ASSERT_GT(tile, 0.0f);
        TextureRef texture;
        texture.load(c.texture, 1, 0, 0, false, 0.0f);
        ASSERT_NE(texture.texture, 0u);
        const std::vector<uint32_t> sharp = drawField(texture, tile, c.heading, -2.1f);
        const std::vector<uint32_t> filtered = drawField(texture, tile, c.heading, 0.0f);
        const std::string stem = std::string("field ") + c.texture + " " + std::to_string(int(c.heading));
        writePicture(sharp, stem);
        writePicture(filtered, stem + " filtered");
        const std::vector<double> a = blockMeans(sharp), b = blockMeans(filtered);
        ASSERT_EQ(a.size(), b.size());
        double worst = 0, sumSq = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const double d = std::abs(a[i] - b[i]);
            worst = std::max(worst, d);
            sumSq += d * d;
        }
        const double rms = std::sqrt(sumSq / double(a.size()));
        RecordProperty(stem + " rms", std::to_string(rms));
        std::printf("%-40s rms %.2f worst %.2f\n", stem.c_str(), rms, worst);
        EXPECT_LT(rms, 2.0) << "broad bands where the filtered picture is even";
        EXPECT_LT(worst, 8.0);
        texture.release();
    }
    resources.reset();
}
