// The sky drawn with the real driver (Mesa under Xvfb) from the data set's
// pictures: noon, dusk and night skies over the same camera, read back and
// written to the test output folder.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/resource_manager.h"
#include "engine/camera.h"
#include "engine/image.h"
#include "engine/light_state.h"
#include "engine/render_state.h"
#include "engine/view_state.h"
#include "map/sky_box.h"
#include "support/gl_test_context.h"

namespace {

namespace fs = std::filesystem;

// Pixels are packed as 0xRRGGBB, with red in the high byte.
int red(uint32_t c) { return int((c >> 16) & 0xFF); }
int green(uint32_t c) { return int((c >> 8) & 0xFF); }
int blue(uint32_t c) { return int(c & 0xFF); }

// Gives each test a resource manager over the data folder and a fresh global view state. The
// lights belong to the fixture while viewState is global, so the pointer to them must be gone
// before the fixture is destroyed; TearDown sees to that by putting the saved state back.
class SkyDraw : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        saved = viewState;
        viewState = ViewState();
        viewState.lights = &lights;
        const gltest::GlWindow& gl = gltest::glTestContext();
        width = gl.width;
        height = gl.height;
    }
    void TearDown() override {
        viewState = saved;
        resources.reset();
    }
    // Draws the sky for a local hour and returns the picture (bottom row first).
    std::vector<uint32_t> drawSky(float hour, const char* name, SkyBox*& keep) {
        // Replaces the sky of the previous call, so a pointer received earlier through keep is
        // dead from here on. The new one lasts until the next call or the end of the fixture.
        sky = std::make_unique<SkyBox>(2003, 6, 21, 0, hour, 0.0f, 50.0f);
        sky->clockFrozen = 1;
        sky->createGraphics(1000.0f, 1000.0f, 2000.0f);
        sky->setMountains("mountains", 0.52f);
        sky->setDistantGround("distant ground");
        keep = sky.get();
        glViewport(0, 0, width, height);
        // glViewport was called directly, so the width and height in the state cache are set by
        // hand to agree with it.
        glStateCache.currentViewport[2] = width;
        glStateCache.currentViewport[3] = height;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        PerspectiveCamera camera;
        camera.position = Vec3(1000.0f, 1000.0f, 20.0f);
        camera.lookAt(Vec3(1000.0f, 2000.0f, 600.0f));  // north, 31 degrees up
        camera.farDistance = 5000.0f;
        camera.setFovY(60.0f);
        // The camera is a local variable, which is why the global pointer is cleared again before
        // returning.
        viewState.camera = &camera;
        camera.applyProjection(true);
        // Stars come out only once the light has failed.
        sky->updateLighting(false, false, 0.0f);
        sky->draw(camera);
        sky->drawDistantGround(camera);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint32_t> pixels = gltest::readRgb(0, 0, width, height);
        // Only this copy gets a full alpha byte, for the picture file. The returned pixels stay as
        // they were read.
        std::vector<uint32_t> opaque = pixels;
        for (uint32_t& p : opaque) p |= 0xFF000000u;
        const fs::path out = fs::path(BROV_BINARY_DIR) / "test-output" / "map";
        fs::create_directories(out);
        EXPECT_TRUE(writeBmpFile((out / (std::string(name) + ".bmp")).string(), width, height, opaque.data(), false));
        viewState.camera = nullptr;
        return pixels;
    }
    // Rows are stored from the bottom up, so a larger y is higher in the sky. The coordinates must
    // lie inside the picture, as nothing checks them.
    uint32_t at(const std::vector<uint32_t>& p, int x, int y) const { return p[size_t(y) * width + x]; }
    // Pixels of the upper half clearly brighter than all four neighbours.
    int pointLights(const std::vector<uint32_t>& p) const {
        int n = 0;
        // The loops stop one pixel short of the top, left and right edges so that all four
        // neighbours exist.
        for (int y = height / 2; y < height - 1; ++y)
            for (int x = 1; x < width - 1; ++x) {
                const int v = green(at(p, x, y));
                // A pixel of 100 counts only if each neighbour is below 70. Two equally bright
                // pixels side by side therefore cancel each other and are not counted.
                if (v > 60 && v > green(at(p, x - 1, y)) + 30 && v > green(at(p, x + 1, y)) + 30 &&
                    v > green(at(p, x, y - 1)) + 30 && v > green(at(p, x, y + 1)) + 30)
                    ++n;
            }
        return n;
    }

    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<SkyBox> sky;
    ViewState saved;
    LightState lights;
    int width = 0, height = 0;
};

}  // namespace

TEST_F(SkyDraw, NoonDuskAndNightSkies) {
    SkyBox* s = nullptr;
    const std::vector<uint32_t> noon = drawSky(12.0f, "sky_noon", s);
    EXPECT_EQ(s->starsBuilt, 0);
    const uint32_t high = at(noon, width / 2, height - 10);  // about 60 degrees up
    const uint32_t low = at(noon, width / 2, height * 2 / 5);
    // Blue minus red measures how blue the sky is. If it is 100 high up, it must be below 80 lower
    // down.
    EXPECT_GT(blue(high) - red(high), blue(low) - red(low) + 20) << std::hex << high << " " << low;
    EXPECT_GT(blue(high), 150);
    EXPECT_EQ(pointLights(noon), 0);
    // The panoramas stand in the depth buffer after their depth-only draw.
    glClear(GL_DEPTH_BUFFER_BIT);
    // The camera used inside drawSky no longer exists, so the same view is set up again. Only the
    // depth was cleared, and the noon colours stay in place for the last check of this part.
    PerspectiveCamera camera;
    camera.position = Vec3(1000.0f, 1000.0f, 20.0f);
    camera.lookAt(Vec3(1000.0f, 2000.0f, 600.0f));
    camera.farDistance = 5000.0f;
    camera.setFovY(60.0f);
    camera.applyProjection(true);
    s->drawMountainDepth(camera);
    // Each variable starts at the value that fails its check, so a read that delivers nothing
    // cannot pass.
    float depthLow = 1.0f, depthHigh = 0.0f;
    glReadPixels(width / 2, 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depthLow);
    glReadPixels(width / 2, height - 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depthHigh);
    EXPECT_LT(depthLow, 1.0f);   // a mountain at the bottom of the view
    EXPECT_EQ(depthHigh, 1.0f);  // open sky high up
    EXPECT_EQ(gltest::rgbAt(width / 2, height - 10), high & 0xFFFFFFu);  // no colour written

    // From here s points to the dusk sky; the noon sky has been destroyed, and only its pixels
    // remain for comparison.
    const std::vector<uint32_t> dusk = drawSky(20.5f, "sky_dusk", s);
    const uint32_t duskHigh = at(dusk, width / 2, height - 10);
    // Both samples come from the same pixel under the same camera, so only the hour differs.
    EXPECT_LT(green(duskHigh), green(high));

    const std::vector<uint32_t> night = drawSky(0.5f, "sky_night", s);
    // The noon sky had this at 0, so the stars are built only when a sky needs them.
    EXPECT_EQ(s->starsBuilt, 1);
    EXPECT_LT(s->lightLevel, 0.15f);
    const int stars = pointLights(night);
    EXPECT_GT(stars, 20);
    const uint32_t nightHigh = at(night, width / 2, height - 10);
    EXPECT_LT(green(nightHigh), 40);
}
