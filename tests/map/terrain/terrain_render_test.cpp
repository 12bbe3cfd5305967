// The terrain drawn with the real driver (Mesa under Xvfb): patches at every mix
// of levels over ripplingHills must leave no gap through which the background shows,
// splatted layers must show each layer where its weight lies, and a box's
// shadow must fall where the box stands on ground of any sample spacing. The
// pictures go to the test output folder.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/world/camera.h"
#include "engine/images/image.h"
#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "map/terrain/ground_textures.h"
#include "map/terrain/terrain.h"
#include "map/terrain/terrain_types.h"
#include "map/square_grid.h"
#include "support/gl_test_context.h"
#include "map/terrain/terrain_double.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBackground = 0xFF00FF;

float ripplingHills(int32_t i, int32_t j) {
    return 3.0f * std::sin(0.23f * float(i)) * std::cos(0.19f * float(j)) + 0.05f * float((i * 7 + j * 13) % 11);
}

FloatGrid hillGrid(int32_t w, int32_t h) {
    FloatGrid g(16 * w + 1, 16 * h + 1, true);
    for (int32_t j = 0; j <= 16 * h; ++j)
        for (int32_t i = 0; i <= 16 * w; ++i) g.ref(i, j) = ripplingHills(i, j);
    return g;
}

void savePicture(const std::string& name, int w, int h) {
    std::vector<uint32_t> px = gltest::readRgb(0, 0, w, h);
    for (uint32_t& p : px) p |= 0xFF000000u;
    const fs::path out = fs::path(BROV_BINARY_DIR) / "test-output" / "map";
    fs::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / (name + ".bmp")).string(), w, h, px.data(), false));
}

// A solid 8 x 8 texture of one colour (0xRRGGBB), repeating.
uint32_t solidTexture(uint32_t rgb) {
    std::vector<uint8_t> px(8 * 8 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = uint8_t(rgb >> 16);
        px[i + 1] = uint8_t(rgb >> 8);
        px[i + 2] = uint8_t(rgb);
        px[i + 3] = 255;
    }
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return id;
}

class TerrainRender : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        viewState = ViewState();
        const gltest::GlWindow& gl = gltest::glTestContext();
        width = gl.width;
        height = gl.height;
    }
    void TearDown() override { viewState = saved; }

    // Clears to the background colour and looks from the eye at the target.
    void frame(PerspectiveCamera& camera, const Vec3& eye, const Vec3& target) {
        gltest::beginSceneFrame(width, height);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera.position = eye;
        camera.farDistance = 2000.0f;
        camera.setFovY(50.0f);
        const Vec3 up = (target - eye).normalizedClamped().z < -0.99f ? Vec3(0.0f, 1.0f, 0.0f) : Vec3(0.0f, 0.0f, 1.0f);
        camera.lookAt(target, &up);
        viewState.camera = &camera;
        camera.applyProjection(true);
    }

    ViewState saved = viewState;  // taken before a set-up that may skip
    int width = 0, height = 0;
};

}  // namespace

TEST_F(TerrainRender, StitchedLevelsLeaveNoCracks) {
    const FloatGrid g = hillGrid(8, 8);
    TestTerrain t(8, 8, 0, &g, 1.0f);
    // Levels set by hand: every patch at its own minimum, each pair of
    // neighbours a different mix of levels.
    for (TerrainPatch* p : t.patches) {
        for (float& e : p->lodError) e = 0.0f;
        p->minLod = (3 * p->blockX + 2 * p->blockY) % 5;
    }
    t.lodFactor = 1e-9f;
    t.viewDirty = 1;
    // Shades by height, so that a person looking at the picture sees the ripplingHills.
    for (int32_t k = 0; k < t.sampleCount; ++k)
        for (int c = 0; c < 3; ++c)
            t.shades[std::size_t(3 * k + c)] = 0.55f + 0.12f * g.data()[k] + (c == 1 ? 0.1f : 0.0f);
    PerspectiveCamera camera;
    frame(camera, Vec3(64.0f, 64.0f, 70.0f), Vec3(64.0f, 64.0001f, 0.0f));
    glColor4f(0.8f, 0.8f, 0.8f, 1.0f);
    t.draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    int levels[5] = {};
    for (TerrainPatch* p : t.patches)
        if (p->drawn) ++levels[p->lod];
    for (int k = 0; k < 5; ++k) EXPECT_GT(levels[k], 0) << k;
    // The view lies wholly over the map: no background pixel may show.
    const std::vector<uint32_t> px = gltest::readRgb(0, 0, width, height);
    int gaps = 0;
    for (uint32_t p : px) gaps += p == kBackground ? 1 : 0;
    EXPECT_EQ(gaps, 0);
    savePicture("terrain_levels", width, height);
    // The same view with the ripplingHills seen from low over the edge.
    frame(camera, Vec3(-10.0f, -10.0f, 25.0f), Vec3(64.0f, 64.0f, 0.0f));
    t.draw();
    savePicture("terrain_levels_low", width, height);
    const uint32_t centre = gltest::rgbAt(width / 2, height / 3);
    EXPECT_NE(centre, kBackground);
}

TEST_F(TerrainRender, SplattedLayersShowWhereTheirWeightLies) {
    const FloatGrid g = hillGrid(4, 4);
    TestTerrain t(4, 4, 0, &g, 1.0f);
    t.textureUnits = std::min(4, graphicsCaps.textureUnits >= 4 ? 4 : (graphicsCaps.textureUnits >= 2 ? 2 : 1));
    t.setTextureLayers(4, {"stand-in green", "stand-in brown", "stand-in grey", "stand-in sand"}, {8.0f, 8.0f, 8.0f, 8.0f},
                       "", 0.0f, 0.0f);
    const uint32_t colours[4] = {0x30A030, 0x806020, 0x909090, 0xE0D090};
    for (int k = 0; k < 4; ++k) t.layerTextures[std::size_t(k)].texture = solidTexture(colours[k]);
    // Brown in the west, grey in the north-east, sand in a band across the south-east; green elsewhere.
    auto w = [&](int32_t layer, int32_t x, int32_t y) -> uint8_t& {
        return t.layerWeights[std::size_t(layer - 1) * std::size_t(t.sampleCount) + std::size_t(y * t.samplesX + x)];
    };
    for (int32_t y = 0; y < t.samplesY; ++y)
        for (int32_t x = 0; x < t.samplesX; ++x) {
            if (x < 20) w(1, x, y) = 255;
            else if (y > 40) w(2, x, y) = 255;
            else if (y < 16 && x > 36) w(3, x, y) = 255;
        }
    t.rebuildBlendMasks(false);
    PerspectiveCamera camera;
    frame(camera, Vec3(32.0f, 32.0f, 62.0f), Vec3(32.0f, 32.0001f, 0.0f));
    glDisable(GL_LIGHTING);
    t.draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    savePicture("terrain_layers_" + std::to_string(t.textureUnits) + "_units", width, height);
    auto near = [](uint32_t a, uint32_t b) {
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 24) return false;
        return true;
    };
    // Probe the middle of each region through the camera's projection.
    struct Probe {
        float x, y;
        uint32_t want;
    } probes[] = {{8, 32, colours[1]}, {50, 55, colours[2]}, {56, 6, colours[3]}, {30, 28, colours[0]}};
    for (const Probe& p : probes) {
        int32_t sx = 0, sy = 0;
        ASSERT_TRUE(camera.worldToWindow(width, height, Vec3(p.x, p.y, t.heightAt(p.x, p.y)), sx, sy, false));
        const uint32_t got = gltest::rgbAt(sx, sy);
        EXPECT_TRUE(near(got, p.want)) << std::hex << got << " at " << std::dec << p.x << "," << p.y;
    }
    for (TextureRef& r : t.layerTextures) {
        glDeleteTextures(1, &r.texture);
        r.texture = 0;
    }
}

TEST_F(TerrainRender, FarGroundWithoutAnOverviewPictureShowsItsLayer) {
    // A long flat strip seen from low along it: with a coarse detail factor every
    // patch past 30 m would take the overview picture, which this terrain lacks
    // (no battle map made one), so they must draw their layer instead.
    TestTerrain t(16, 2, 0, nullptr, 1.0f);
    t.textureUnits = graphicsCaps.textureUnits >= 4 ? 4 : (graphicsCaps.textureUnits >= 2 ? 2 : 1);
    t.setTextureLayers(1, {"stand-in green"}, {8.0f}, "", 0.0f, 0.0f);
    const uint32_t green = 0x30A030;
    t.layerTextures[0].texture = solidTexture(green);
    t.rebuildBlendMasks(false);
    t.lodFactor = 1.0f;
    PerspectiveCamera camera;
    frame(camera, Vec3(-4.0f, 16.0f, 5.0f), Vec3(120.0f, 16.0f, 0.0f));
    glDisable(GL_LIGHTING);
    t.draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    savePicture("terrain_far_without_overview", width, height);
    int32_t overviewPatches = 0;
    for (const TerrainPatch* p : t.patches) overviewPatches += p->overviewTextured;
    EXPECT_EQ(overviewPatches, 0);
    for (float x : {10.0f, 60.0f, 120.0f, 240.0f}) {
        int32_t sx = 0, sy = 0;
        ASSERT_TRUE(camera.worldToWindow(width, height, Vec3(x, 16.0f, 0.0f), sx, sy, false)) << x;
        const uint32_t got = gltest::rgbAt(sx, sy) & 0xFFFFFFu;
        bool close = true;
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int((got >> s) & 0xFF) - int((green >> s) & 0xFF)) > 24) close = false;
        EXPECT_TRUE(close) << std::hex << got << " at " << std::dec << x << " m";
    }
    glDeleteTextures(1, &t.layerTextures[0].texture);
    t.layerTextures[0].texture = 0;
}

// A map of 8 x 8 blocks whose 16 x 16-tile regions show every ground texture the
// terrain types use (39): the base texture (grass) and the 31 most
// used keep layers of their own, each drawn in a colour of its own; the others
// show the colour of their stand-in's layer, or of the base layer.
TEST_F(TerrainRender, TexturesPastTheLayersShowTheirStandInsLayer) {
    BattleMap map(8, 8, nullptr);
    map.textureUnits = graphicsCaps.textureUnits >= 4 ? 4 : (graphicsCaps.textureUnits >= 2 ? 2 : 1);
    // The texture rows some terrain type shows, each with the first such type.
    std::vector<std::pair<uint32_t, uint32_t>> shown;
    for (uint32_t row = 0; row < 41; ++row)
        for (uint32_t k = 0; k < kTerrainTypeCount; ++k)
            if (groundTextureOfTerrain(k) == row) {
                shown.emplace_back(row, k);
                break;
            }
    ASSERT_GT(shown.size(), size_t(Terrain::kMaxLayers));
    auto regionShows = [&](int32_t rx, int32_t ry) { return shown[size_t(ry * 8 + rx) % shown.size()]; };
    auto terrainShowing = [&](int32_t rx, int32_t ry) { return regionShows(rx, ry).second; };
    auto rowOfRegion = [&](int32_t rx, int32_t ry) { return regionShows(rx, ry).first; };
    for (int32_t y = 0; y < map.tileRows; ++y)
        for (int32_t x = 0; x < map.tileRowLength; ++x) map.setTerrain(x, y, terrainShowing(x / 16, y / 16));
    constexpr uint32_t kGrass = 10;
    map.loadGroundTextures(map.collectGroundTextures(squaresOf(8, 8), kGrass), kGrass, 0.5f, 0);
    ASSERT_EQ(map.layerCount, Terrain::kMaxLayers);
    // Layer colours around the colour wheel, at two brightnesses.
    std::vector<uint32_t> colours;
    for (int32_t k = 0; k < map.layerCount; ++k) {
        const float a = 6.2831853f * float(k % 16) / 16.0f, v = k < 16 ? 1.0f : 0.55f;
        auto channel = [&](float phase) { return uint32_t(v * (127.5f + 127.5f * std::cos(a + phase))); };
        colours.push_back(channel(0.0f) << 16 | channel(2.0944f) << 8 | channel(4.1888f));
        map.layerTextures[std::size_t(k)].texture = solidTexture(colours.back());
    }
    map.paintTerrainWeights();
    map.rebuildBlendMasks(false);

    PerspectiveCamera camera;
    frame(camera, Vec3(64.0f, 64.0f, 150.0f), Vec3(64.0f, 64.0001f, 0.0f));
    glDisable(GL_LIGHTING);
    map.draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    savePicture("terrain_layers_past_the_cap", width, height);
    // The centre of each region shows the colour of the layer its texture is drawn with.
    auto nearestLayer = [&](uint32_t px) {
        int32_t best = -1, bestD = 1 << 30;
        for (int32_t k = 0; k < int32_t(colours.size()); ++k) {
            int32_t d = 0;
            for (int sh = 0; sh < 24; sh += 8) {
                const int32_t e = int32_t((px >> sh) & 0xFF) - int32_t((colours[std::size_t(k)] >> sh) & 0xFF);
                d += e * e;
            }
            if (d < bestD) bestD = d, best = k;
        }
        return best;
    };
    int merged = 0;
    for (int32_t ry = 0; ry < 8; ++ry)
        for (int32_t rx = 0; rx < 8; ++rx) {
            const uint32_t row = rowOfRegion(rx, ry);
            const Vec3 centre(16.0f * float(rx) + 8.0f, 16.0f * float(ry) + 8.0f, 0.0f);
            int32_t sx = 0, sy = 0;
            ASSERT_TRUE(camera.worldToWindow(width, height, centre, sx, sy, false));
            const int32_t want = map.groundLayerOf(row);
            EXPECT_EQ(nearestLayer(gltest::rgbAt(sx, sy)), want) << "texture row " << row;
            merged += groundTextureTable[row].name != map.layerNames[std::size_t(want)] ? 1 : 0;
        }
    EXPECT_GT(merged, 0);
    for (TextureRef& r : map.layerTextures) {
        glDeleteTextures(1, &r.texture);
        r.texture = 0;
    }
}

// Flat ground of three splatted layers, 2 m between samples, under a box of
// 8 x 8 x 10 m at (64, 64) with the sun high in the east: the ground just west
// of the box is darkened, the ground east of it and far from it keeps the
// colour it has without shadows. Every patch after the first sets its blend
// textures' offsets through the texture matrix that the darkening pass of the
// patch before must leave selected, and the shadow's coordinates must take
// the spacing into account.
TEST_F(TerrainRender, ABoxShadowFallsWhereItStandsOnSpacedGround) {
    const FloatGrid g(16 * 4 + 1, 16 * 4 + 1, true);
    TestTerrain t(4, 4, 0, &g, 2.0f);
    t.textureUnits = graphicsCaps.textureUnits >= 4 ? 4 : (graphicsCaps.textureUnits >= 2 ? 2 : 1);
    t.setTextureLayers(3, {"stand-in green", "stand-in brown", "stand-in grey"}, {8.0f, 8.0f, 8.0f}, "", 0.0f, 0.0f);
    const uint32_t colours[3] = {0x30A030, 0x806020, 0x909090};
    for (int k = 0; k < 3; ++k) t.layerTextures[std::size_t(k)].texture = solidTexture(colours[k]);
    // Brown and grey stripes across every patch, so that each patch blends.
    for (int32_t y = 0; y < t.samplesY; ++y)
        for (int32_t x = 0; x < t.samplesX; ++x) {
            if (y % 8 < 2) t.layerWeight(1, x, y) = 255;
            else if (y % 8 == 4) t.layerWeight(2, x, y) = 255;
        }
    t.rebuildBlendMasks(false);

    LightState lights;
    viewState.lights = &lights;
    lights.setPosition(0, true, 60000.0f, 0.0f, 80000.0f);
    const float ambient[3] = {0.2f, 0.2f, 0.2f}, sun[3] = {1.0f, 1.0f, 1.0f};
    lights.setAmbient(ambient);
    lights.setColour(0, sun);
    ShadowMap sm;
    if (!sm.createTargets()) GTEST_SKIP() << "the driver cannot draw shadow maps";

    auto box = [] {
        const float x0 = 60, x1 = 68, y0 = 60, y1 = 68, b = 1, h = 11;
        // A closed box, faces wound counter-clockwise from outside, held 1 m
        // above the ground: the depth pass draws the faces turned away from
        // the light, which would otherwise lie in the ground itself.
        const float faces[6][4][3] = {
            {{x0, y0, h}, {x1, y0, h}, {x1, y1, h}, {x0, y1, h}}, {{x0, y0, b}, {x1, y0, b}, {x1, y0, h}, {x0, y0, h}},
            {{x1, y0, b}, {x1, y1, b}, {x1, y1, h}, {x1, y0, h}}, {{x1, y1, b}, {x0, y1, b}, {x0, y1, h}, {x1, y1, h}},
            {{x0, y1, b}, {x0, y0, b}, {x0, y0, h}, {x0, y1, h}}, {{x0, y0, b}, {x0, y1, b}, {x1, y1, b}, {x1, y0, b}},
        };
        glBegin(GL_QUADS);
        for (const auto& f : faces)
            for (const auto& v : f) glVertex3f(v[0], v[1], v[2]);
        glEnd();
    };
    PerspectiveCamera camera;
    const Vec3 eye(64.0f, 20.0f, 90.0f), target(64.0f, 64.0f, 0.0f);
    // Ground points: west of the box in its shadow, east of it in the sun, far off.
    const Vec3 shadowed(55.0f, 64.0f, 0.0f), beside(74.0f, 64.0f, 0.0f), far(20.0f, 100.0f, 0.0f);
    auto drawGround = [&](bool shadows) {
        frame(camera, eye, target);
        glDisable(GL_LIGHTING);
        t.viewDirty = 1;
        viewState.shadowMap = shadows ? &sm : nullptr;
        if (shadows) {
            sm.beginDepthPass();
            box();
            sm.endDepthPass();
            glDisable(GL_CULL_FACE);
        }
        t.draw();
        if (shadows) sm.invalidate();
        viewState.shadowMap = nullptr;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint32_t> at;
        for (const Vec3& p : {shadowed, beside, far}) {
            int32_t sx = 0, sy = 0;
            EXPECT_TRUE(camera.worldToWindow(width, height, p, sx, sy, false));
            at.push_back(gltest::rgbAt(sx, sy));
        }
        return at;
    };
    const std::vector<uint32_t> plain = drawGround(false);
    const std::vector<uint32_t> shaded = drawGround(true);
    // The box itself, for a person looking at the picture.
    setTexture2D(false);
    glColor3f(0.3f, 0.3f, 0.9f);
    box();
    glColor3f(1, 1, 1);
    setTexture2D(true);
    savePicture("terrain_box_shadow", width, height);
    auto sum = [](uint32_t c) { return int(c & 0xFF) + int((c >> 8) & 0xFF) + int((c >> 16) & 0xFF); };
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(shaded.size(), 3u);
    EXPECT_GT(sum(plain[0]), 60);
    EXPECT_LT(sum(shaded[0]) * 10, sum(plain[0]) * 8) << std::hex << shaded[0] << " vs " << plain[0];
    EXPECT_LT(sum(shaded[0]) * 10, sum(shaded[1]) * 8) << std::hex << shaded[0] << " vs " << shaded[1];
    EXPECT_EQ(shaded[1], plain[1]);
    EXPECT_EQ(shaded[2], plain[2]);
    sm.reset();
    for (TextureRef& r : t.layerTextures) {
        glDeleteTextures(1, &r.texture);
        r.texture = 0;
    }
}
