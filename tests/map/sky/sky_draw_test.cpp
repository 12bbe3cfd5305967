// The sky drawn with the real driver (Mesa under Xvfb) from the data set's
// pictures: noon, dusk and night skies over the same camera, read back and
// written to the test output folder.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/world/camera.h"
#include "engine/images/image.h"
#include "engine/render/light_state.h"
#include "engine/render/render_host.h"
#include "engine/render/render_state.h"
#include "engine/world/view_state.h"
#include "map/sky/sky_box.h"
#include "support/gl_test_context.h"

namespace {

namespace fs = std::filesystem;

int red(uint32_t c) { return int((c >> 16) & 0xFF); }
int green(uint32_t c) { return int((c >> 8) & 0xFF); }
int blue(uint32_t c) { return int(c & 0xFF); }

class SkyDraw : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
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
    std::vector<uint32_t> drawSky(float hour, const char* name, SkyBox*& keep,
                                  const Vec3& lookAt = Vec3(1000.0f, 2000.0f, 600.0f)) {
        sky = std::make_unique<SkyBox>(2003, 6, 21, 0, hour, 0.0f, 50.0f);
        sky->clockFrozen = 1;
        sky->createGraphics(1000.0f, 1000.0f, 2000.0f);
        sky->setMountains("mountains", 0.52f);
        sky->setDistantGround("distant ground");
        keep = sky.get();
        glViewport(0, 0, width, height);
        glStateCache.currentViewport[2] = width;
        glStateCache.currentViewport[3] = height;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        PerspectiveCamera camera;
        camera.position = Vec3(1000.0f, 1000.0f, 20.0f);
        camera.lookAt(lookAt);  // by default north, 31 degrees up
        camera.farDistance = 5000.0f;
        camera.setFovY(60.0f);
        viewState.camera = &camera;
        camera.applyProjection(true);
        // Stars come out only once the light has failed.
        sky->updateLighting(false, false, 0.0f);
        sky->draw(camera);
        sky->drawDistantGround(camera);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint32_t> pixels = gltest::readRgb(0, 0, width, height);
        std::vector<uint32_t> opaque = pixels;
        for (uint32_t& p : opaque) p |= 0xFF000000u;
        const fs::path out = fs::path(BROV_BINARY_DIR) / "test-output" / "map";
        fs::create_directories(out);
        EXPECT_TRUE(writeBmpFile((out / (std::string(name) + ".bmp")).string(), width, height, opaque.data(), false));
        viewState.camera = nullptr;
        return pixels;
    }
    uint32_t at(const std::vector<uint32_t>& p, int x, int y) const { return p[size_t(y) * width + x]; }
    // Pixels of the upper half clearly brighter than all four neighbours.
    int pointLights(const std::vector<uint32_t>& p) const {
        int n = 0;
        for (int y = height / 2; y < height - 1; ++y)
            for (int x = 1; x < width - 1; ++x) {
                const int v = green(at(p, x, y));
                if (v > 60 && v > green(at(p, x - 1, y)) + 30 && v > green(at(p, x + 1, y)) + 30 &&
                    v > green(at(p, x, y - 1)) + 30 && v > green(at(p, x, y + 1)) + 30)
                    ++n;
            }
        return n;
    }

    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<SkyBox> sky;
    ViewState saved = viewState;  // taken before a set-up that may skip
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
    EXPECT_GT(blue(high) - red(high), blue(low) - red(low) + 20) << std::hex << high << " " << low;
    EXPECT_GT(blue(high), 150);
    EXPECT_EQ(pointLights(noon), 0);
    // The noon Sun stands in the south, behind this north-facing camera: the
    // sky pass hid it, and with it the mountains' depth draw.
    EXPECT_EQ(s->sunHidden, 1);
    // The panoramas stand in the depth buffer after their depth-only draw once
    // the next lighting update has shown the Sun again.
    s->updateLighting(false, false, 0.0f);
    ASSERT_EQ(s->sunHidden, 0);
    glClear(GL_DEPTH_BUFFER_BIT);
    PerspectiveCamera camera;
    camera.position = Vec3(1000.0f, 1000.0f, 20.0f);
    camera.lookAt(Vec3(1000.0f, 2000.0f, 600.0f));
    camera.farDistance = 5000.0f;
    camera.setFovY(60.0f);
    camera.applyProjection(true);
    s->drawMountainDepth(camera);
    float depthLow = 1.0f, depthHigh = 0.0f;
    glReadPixels(width / 2, 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depthLow);
    glReadPixels(width / 2, height - 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depthHigh);
    EXPECT_LT(depthLow, 1.0f);   // a mountain at the bottom of the view
    EXPECT_EQ(depthHigh, 1.0f);  // open sky high up
    EXPECT_EQ(gltest::rgbAt(width / 2, height - 10), high & 0xFFFFFFu);  // no colour written

    const std::vector<uint32_t> dusk = drawSky(20.5f, "sky_dusk", s);
    const uint32_t duskHigh = at(dusk, width / 2, height - 10);
    EXPECT_LT(green(duskHigh), green(high));

    const std::vector<uint32_t> night = drawSky(0.5f, "sky_night", s);
    EXPECT_EQ(s->starsBuilt, 1);
    EXPECT_LT(s->lightLevel, 0.15f);
    const int stars = pointLights(night);
    EXPECT_GT(stars, 20);
    const uint32_t nightHigh = at(night, width / 2, height - 10);
    EXPECT_LT(green(nightHigh), 40);
}

TEST_F(SkyDraw, DistantGroundFillsTheViewBelowTheMountains) {
    // Looking north and 25 degrees down, the lower third of the view sees only
    // the distant ground plane: nothing there may stay the black of the clear.
    SkyBox* s = nullptr;
    const std::vector<uint32_t> view = drawSky(12.0f, "sky_distant_ground", s, Vec3(1000.0f, 2000.0f, 20.0f - 466.0f));
    int black = 0, greenish = 0, counted = 0, leastGreen = 255, mostGreen = 0;
    for (int y = 0; y < height / 3; y += 3)
        for (int x = 0; x < width; x += 3) {
            const uint32_t p = at(view, x, y);
            ++counted;
            if (red(p) + green(p) + blue(p) < 30) ++black;
            if (green(p) > blue(p) + 10 && green(p) > 40) ++greenish;
            leastGreen = std::min(leastGreen, green(p));
            mostGreen = std::max(mostGreen, green(p));
        }
    EXPECT_EQ(black, 0) << "of " << counted;
    EXPECT_GT(greenish, counted * 9 / 10);
    // The texture is laid on with its coordinates, not one texel's colour.
    EXPECT_GE(mostGreen - leastGreen, 6);
}

TEST_F(SkyDraw, DistantGroundIsLitFromTheBattlefieldsLightDirection) {
    // The lights were placed while no view was current (as the lighting
    // update does before the frame's camera): a light straight overhead must
    // still light the plane fully, as bright as the unlit texture or nearly.
    sky = std::make_unique<SkyBox>(2003, 6, 21, 0, 12.0f, 0.0f, 50.0f);
    sky->clockFrozen = 1;
    sky->createGraphics(1000.0f, 1000.0f, 2000.0f);
    sky->setDistantGround("distant ground");
    glViewport(0, 0, width, height);
    glStateCache.currentViewport[2] = width;
    glStateCache.currentViewport[3] = height;
    glEnable(GL_DEPTH_TEST);
    PerspectiveCamera camera;
    camera.position = Vec3(1000.0f, 1000.0f, 20.0f);
    camera.lookAt(Vec3(1000.0f, 2000.0f, 20.0f - 466.0f));  // north, 25 degrees down
    camera.farDistance = 5000.0f;
    camera.setFovY(60.0f);
    viewState.camera = &camera;
    auto meanGreen = [&] {
        const std::vector<uint32_t> p = gltest::readRgb(0, 0, width, height / 3);
        double sum = 0;
        for (uint32_t c : p) sum += green(c);
        return sum / double(p.size());
    };
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.applyProjection(true);
    sky->drawDistantGround(camera);
    const double unlit = meanGreen();

    const float white[3] = {1, 1, 1}, black[3] = {0, 0, 0}, dim[3] = {0.05f, 0.05f, 0.05f};
    lights.setColour(0, white);
    lights.setColour(1, black);
    lights.setAmbient(dim);
    lights.setPosition(0, true, 0.0f, 0.0f, 1.0f);
    lights.setPosition(1, true, 0.0f, 0.0f, -1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    lights.apply(true, 2, true);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.applyProjection(true);
    sky->drawDistantGround(camera);
    const double lit = meanGreen();
    lights.apply(false, 0, false);
    viewState.camera = nullptr;
    EXPECT_GT(unlit, 40.0);
    EXPECT_GT(lit, 0.7 * unlit) << "unlit " << unlit;
}

namespace {

// Records what the sky hands the render host for the lens flare.
class FlareHost final : public RenderHost {
public:
    int32_t renderWidth() const override { return width; }
    int32_t renderHeight() const override { return height; }
    bool drawingFrame() const override { return false; }
    LightState* sceneLights() override { return nullptr; }
    void leaveScene() override {}
    int32_t textureReduction() const override { return 0; }
    bool multisampleEnabled() const override { return false; }
    void addLensFlareSource(const Vec3& position) override { sources.push_back(position); }
    void setSunScreenPosition(int32_t x, int32_t y) override {
        sunX = x;
        sunY = y;
        ++sunPlacements;
    }
    void loadLensFlareTextures(bool load) override { ++(load ? loads : releases); }

    int32_t width = 0, height = 0;
    std::vector<Vec3> sources;
    int32_t sunX = -1, sunY = -1, sunPlacements = 0;
    int32_t loads = 0, releases = 0;
};

class SkyFlare : public SkyDraw {
protected:
    void SetUp() override {
        SkyDraw::SetUp();
        if (IsSkipped()) return;
        host.width = width;
        host.height = height;
        renderHost = &host;
        viewDrawCounter = 1;
        glViewport(0, 0, width, height);
        glStateCache.currentViewport[2] = width;
        glStateCache.currentViewport[3] = height;
    }
    void TearDown() override {
        viewDrawCounter = savedCounter;
        renderHost = savedHost;
        SkyDraw::TearDown();
    }
    // A sky over a 2 km map at a local hour; the clock stands still.
    void makeSky(float hour) {
        sky = std::make_unique<SkyBox>(2003, 6, 21, 0, hour, 0.0f, 50.0f);
        sky->clockFrozen = 1;
        sky->createGraphics(1000.0f, 1000.0f, 2000.0f);
    }
    // A 60-degree camera on the map looking along dir.
    void aim(PerspectiveCamera& camera, const Vec3& dir, float far) {
        camera.position = Vec3(1000.0f, 1000.0f, 20.0f);
        camera.lookAt(camera.position + dir * 1000.0f);
        camera.nearDistance = 200.0f;
        camera.farDistance = far;
        camera.setFovY(60.0f);
        viewState.camera = &camera;
        camera.applyProjection(true);
    }

    FlareHost host;
    // Taken before a set-up that may skip, so that the tear-down puts back what was there.
    RenderHost* savedHost = renderHost;
    uint64_t savedCounter = viewDrawCounter;
};

}  // namespace

TEST_F(SkyFlare, SunOffersItsCentreAndEightRimPointsOnlyWhenTheCameraHoldsThem) {
    makeSky(12.0f);
    const Vec3 dir = sky->sunPosition.normalizedClamped();
    ASSERT_GT(dir.z, 0.5f);  // midsummer noon at 50 degrees north
    struct Case {
        const char* what;
        Vec3 look;
        float far;
        size_t sources;
    } cases[] = {
        {"facing the Sun", dir, 7e6f, 9},
        {"facing away", dir * -1.0f, 7e6f, 0},
        {"far plane short of the Sun", dir, 5000.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.sources.clear();
        host.sunPlacements = 0;
        PerspectiveCamera camera;
        aim(camera, c.look, c.far);
        sky->addSunFlareSources(dir);
        EXPECT_EQ(host.sources.size(), c.sources);
        // The centre's window position is handed over whether or not it is seen.
        EXPECT_EQ(host.sunPlacements, 1);
        viewState.camera = nullptr;
    }

    // Facing it: the Sun sits in the middle of the screen, the samples are the
    // centre and eight points 0.338 degrees off it, 45 degrees apart.
    PerspectiveCamera camera;
    aim(camera, dir, 7e6f);
    host.sources.clear();
    sky->addSunFlareSources(dir);
    ASSERT_EQ(host.sources.size(), 9u);
    EXPECT_NEAR(host.sunX, width / 2, 2);
    EXPECT_NEAR(host.sunY, height / 2, 2);
    EXPECT_NEAR((host.sources[0] - dir * 1e6f).length(), 0.0f, 1.0f);
    std::vector<Vec3> rim;
    for (size_t i = 1; i < 9; ++i) {
        const Vec3 p = host.sources[i];
        EXPECT_NEAR(p.length(), 1e6f, 5.0f);
        const float angle = std::acos(std::clamp(p.normalizedClamped().dot(dir), -1.0f, 1.0f));
        EXPECT_NEAR(angle, 0.005899213f, 2e-4f) << i;
        rim.push_back(p - dir * dir.dot(p));
    }
    for (size_t i = 0; i + 1 < rim.size(); ++i) {
        const float turn = std::acos(std::clamp(rim[i].normalizedClamped().dot(rim[i + 1].normalizedClamped()), -1.0f, 1.0f));
        EXPECT_NEAR(turn, 0.78539816f, 0.02f) << i;
    }
    viewState.camera = nullptr;
}

TEST_F(SkyFlare, SkyPassAddsFlareSamplesForASunInViewOnly) {
    // The pass camera ends at 5 km; the sky pass still finds the Sun 1000 km off.
    makeSky(12.0f);
    EXPECT_EQ(host.loads, 1);
    const Vec3 dir = sky->sunPosition.normalizedClamped();
    {
        PerspectiveCamera camera;
        aim(camera, dir, 5000.0f);
        sky->updateLighting(false, false, 0.0f);
        ASSERT_EQ(sky->sunHidden, 0);
        sky->draw(camera);
        EXPECT_EQ(host.sources.size(), 9u);
        EXPECT_EQ(sky->sunHidden, 0);
        EXPECT_NEAR(host.sunX, width / 2, 2);
        viewState.camera = nullptr;
    }
    {
        // Looking away: no samples, and the Sun stays hidden until the next
        // lighting update even when it comes back into view.
        host.sources.clear();
        PerspectiveCamera away, back;
        aim(away, dir * -1.0f, 5000.0f);
        sky->draw(away);
        EXPECT_EQ(sky->sunHidden, 1);
        aim(back, dir, 5000.0f);
        sky->draw(back);
        EXPECT_TRUE(host.sources.empty());
        sky->updateLighting(false, false, 0.0f);
        sky->draw(back);
        EXPECT_EQ(host.sources.size(), 9u);
        viewState.camera = nullptr;
    }
    {
        // At midnight the Sun is below the horizon: hidden, no samples.
        host.sources.clear();
        sky.reset();
        EXPECT_EQ(host.releases, 1);
        makeSky(0.0f);
        EXPECT_EQ(host.loads, 2);
        ASSERT_LT(sky->sunPosition.z, 0.0f);
        PerspectiveCamera camera;
        aim(camera, sky->sunPosition.normalizedClamped(), 5000.0f);
        sky->updateLighting(false, false, 0.0f);
        sky->draw(camera);
        EXPECT_EQ(sky->sunHidden, 1);
        EXPECT_TRUE(host.sources.empty());
        viewState.camera = nullptr;
    }
    sky.reset();
    EXPECT_EQ(host.releases, 2);
}
