// The 3D view's frame-level drawing: the transparency list's order and the
// queue's refusals, the order of the scene passes, picking by ray and by
// OpenGL selection (read back from Mesa under Xvfb), and the lens flare's
// sample test and veil.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/world/camera.h"
#include "engine/render/graphics_caps.h"
#include "engine/render/light_state.h"
#include "engine/models/mesh_renderer.h"
#include "engine/render/render_host.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/render/transparency_list.h"
#include "engine/world/view_state.h"
#include "engine/world/world_object.h"
#include "map/clutter/ground_clutter.h"
#include "map/scene_passes.h"
#include "map/sky/sky_box.h"
#include "map/terrain/terrain.h"
#include "map/terrain/terrain_patch.h"
#include "support/gl_recorder.h"
#include "support/gl_test_context.h"
#include "ui/widget.h"

namespace {

std::vector<std::string> events;

// An object that notes its draws and can stand as a coloured square facing -y.
class MarkObject final : public WorldObject {
public:
    MarkObject(std::string n, const Vec3& at, float halfSide = 1.0f) : name(std::move(n)), half(halfSide) {
        position = at;
        bounds = Sphere(at, halfSide * 1.5f);
    }
    void draw(float alpha) override {
        events.push_back(name + " " + std::to_string(alpha).substr(0, 3));
        if (queueWhileDrawn) queueTransparentObject(this, 0.5f);
        if (!drawsQuad) return;
        // A plain colour whatever texture an earlier drawing left bound; texturing as it was after.
        const GLboolean textured = glIsEnabled(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_2D);
        glColor3f(rgb[0], rgb[1], rgb[2]);
        glBegin(GL_QUADS);
        glVertex3f(position.x - half, position.y, position.z - half);
        glVertex3f(position.x + half, position.y, position.z - half);
        glVertex3f(position.x + half, position.y, position.z + half);
        glVertex3f(position.x - half, position.y, position.z + half);
        glEnd();
        if (textured) glEnable(GL_TEXTURE_2D);
    }
    bool lineHits(const Line&, HitList& hits) override {
        ++lineTests;
        if (!answerHit) return false;
        if (recordHit) {
            HitRecord h;
            h.points[0] = hitPoint;
            hits.push_back(h);
        }
        return true;
    }
    bool boundsHitByLine(const Line&) override { return boundsHit; }

    std::string name;
    float half;
    float rgb[3] = {1, 1, 1};
    bool drawsQuad = false, queueWhileDrawn = false;
    bool boundsHit = true, answerHit = true, recordHit = false;
    Vec3 hitPoint;
    int lineTests = 0;
};

// The view: notes its passes and fog calls.
class PassView final : public Widget {
public:
    PassView(Widget* parent, int w, int h) : Widget(parent, 0, 0, w, h, false, false, false) {}
    void drawScenePass(int pass) override {
        events.push_back("pass " + std::to_string(pass));
        for (MarkObject* o : objects)
            if (pass == 0) o->draw(1.0f);
    }
    void applyFog(bool reduced) override { events.push_back(reduced ? "fog sky" : "fog scene"); }
    std::vector<MarkObject*> objects;
};

// A render host of a given size, with the scene's lights when a test gives them.
class SizeHost final : public RenderHost {
public:
    int32_t renderWidth() const override { return width; }
    int32_t renderHeight() const override { return height; }
    bool drawingFrame() const override { return true; }
    LightState* sceneLights() override { return lights; }
    void leaveScene() override {}
    int32_t textureReduction() const override { return 0; }
    bool multisampleEnabled() const override { return false; }
    void addLensFlareSource(const Vec3&) override {}
    void setSunScreenPosition(int32_t, int32_t) override {}
    void loadLensFlareTextures(bool) override {}
    int32_t width = 0, height = 0;
    LightState* lights = nullptr;
};

class ScenePasses : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        transparencyList.clear();
        viewState = ViewState();
        renderHost = &host;
        host.width = 640;
        host.height = 480;
        if (!Widget::root()) new Widget(nullptr, 0, 0, 640, 480, false, true, false);
        view = new PassView(Widget::root(), 640, 480);
    }
    void TearDown() override {
        delete view;
        transparencyList.clear();
        viewState = savedView;
        renderHost = savedHost;
        viewDrawCounter = savedCounter;
    }

    // Taken before a set-up that may skip, so that the tear-down puts back what was there.
    ViewState savedView = viewState;
    RenderHost* savedHost = renderHost;
    uint64_t savedCounter = viewDrawCounter;
    SizeHost host;
    PassView* view = nullptr;
};

// ---- Transparency list ----

TEST_F(ScenePasses, TransparentObjectsDrawFarthestFirstWithDepthWritesOff) {
    PerspectiveCamera camera;
    camera.position = Vec3(0, 0, 0);
    viewState.camera = &camera;
    MarkObject near("near", Vec3(1, 0, 0)), far("far", Vec3(0, 3, 0)), middle("middle", Vec3(0, 0, 2));
    queueTransparentObject(&near, 0.25f);  // distance squared 1
    queueTransparentObject(&far, 0.5f);    // 9
    queueTransparentObject(&middle, 1.0f); // 4
    ASSERT_EQ(transparencyList.size(), 3u);
    EXPECT_FLOAT_EQ(transparencyList[1].distanceSq, 9.0f);

    gltest::GlRecorder gl;
    glStateCache.depthWriteOn = 1;
    drawTransparencyList();
    EXPECT_EQ(events, (std::vector<std::string>{"far 0.5", "middle 1.0", "near 0.2"}));
    EXPECT_TRUE(transparencyList.empty());
    EXPECT_EQ(transparentPassActive, 0);
    // Off for the blended draws, back on afterwards.
    EXPECT_EQ(gl.count("depthMask 0"), 1u);
    EXPECT_EQ(gl.count("depthMask 1"), 1u);
    EXPECT_EQ(glStateCache.depthWriteOn, 1);

    // Depth writes that were off stay off and are not touched.
    queueTransparentObject(&near, 1.0f);
    gl.clear();
    glStateCache.depthWriteOn = 0;
    drawTransparencyList();
    EXPECT_EQ(gl.count("depthMask"), 0u);
    glStateCache.depthWriteOn = 1;
}

TEST_F(ScenePasses, QueueRefusesObjectsWhilePickingInTheDepthPassOrDuringTheBlendedPass) {
    MarkObject a("a", Vec3(1, 0, 0));
    viewState.selectionPicking = 1;
    queueTransparentObject(&a, 1.0f);
    viewState.selectionPicking = 0;
    EXPECT_TRUE(transparencyList.empty());

    ShadowMap shadows;
    shadows.active = 1;
    shadows.renderMode = RenderMode::ShadowPass;
    viewState.shadowMap = &shadows;
    queueTransparentObject(&a, 1.0f);
    EXPECT_TRUE(transparencyList.empty());
    viewState.shadowMap = nullptr;

    // An object that queues itself again while it is drawn blended is drawn once.
    a.queueWhileDrawn = true;
    queueTransparentObject(&a, 1.0f);
    gltest::GlRecorder gl;
    drawTransparencyList();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_TRUE(transparencyList.empty());
}

// ---- Scene passes ----

TEST_F(ScenePasses, PlainFrameDrawsBumpedModelsThenTheGroundThenThePlainPass) {
    PerspectiveCamera camera;
    gltest::GlRecorder gl;
    EXPECT_EQ(sceneRenderMode(true), SceneRenderMode::Plain);  // no shadow mapper
    renderScenePasses(view, true, &camera, nullptr, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"fog sky", "fog scene", "pass 2", "pass 0"}));

    ShadowMap shadows;
    viewState.shadowMap = &shadows;
    EXPECT_EQ(sceneRenderMode(true), SceneRenderMode::Plain);  // not created
    shadows.created = 1;
    EXPECT_EQ(sceneRenderMode(false), SceneRenderMode::Plain);
    EXPECT_EQ(sceneRenderMode(true), SceneRenderMode::CopyShadows);
    shadows.framebuffer = 5;
    EXPECT_EQ(sceneRenderMode(true), SceneRenderMode::FboShadows);
}

// A terrain that grows nothing and notes the areas the clutter pass hands it.
struct ClutterNotes : Terrain {
    ClutterNotes() : Terrain(2, 2, 0, nullptr, 1.0f) {}
    void buildMinimap() override {}
    void updateFrame(const ClutterArea& area, ClutterBatch&) override { areas.push_back(area); }
    std::vector<ClutterArea> areas;
};

// An orthographic camera (a map view from above) uses no sky: the ground
// clutter gets no sun to shade by, as the sky itself is not drawn.
TEST_F(ScenePasses, AnOrthographicViewHandsTheClutterNoSky) {
    REQUIRE_GL_CONTEXT();
    gltest::beginSceneFrame(640, 480);
    SkyBox sky(2003, 6, 21, 0, 12.0f, 0.0f, 50.0f);  // a clear noon
    Vec3 sun;
    ASSERT_TRUE(sky.lightDirection(sun));
    ClutterNotes terrain;
    OrthoCamera camera;
    camera.position = Vec3(16, 16, 5);
    camera.setDirection(0, 1, 0, 0, 0, 1);
    // Everything in view, so that the pass reaches every patch near the camera.
    camera.planeCount = 0;
    camera.boundingSphere = Sphere(Vec3(0, 0, 0), 1e6f);
    camera.frustumValid = 1;
    camera.applyProjection(true);

    // The same terrain handed the sky directly lights its areas by the sun.
    terrain.draw();
    ASSERT_GT(terrain.drawGroundClutter(&sky) + terrain.areas.size(), 0u);
    ASSERT_FALSE(terrain.areas.empty());
    EXPECT_TRUE(terrain.areas.front().hasLightDirection);

    for (TerrainPatch* p : terrain.patches) p->inClutterRange = 1;
    terrain.areas.clear();
    renderScenePasses(view, false, &camera, &sky, &terrain);
    ASSERT_FALSE(terrain.areas.empty());
    for (const ClutterArea& a : terrain.areas) EXPECT_FALSE(a.hasLightDirection);
    EXPECT_EQ(events, (std::vector<std::string>{"fog sky", "fog scene", "pass 2", "pass 0"}));
}

// ---- Picking ----

// A camera at the origin looking along +y over the 640 x 480 view.
class Picking : public ScenePasses {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        ScenePasses::SetUp();
        gltest::beginSceneFrame(640, 480);
        glViewport(0, 0, 640, 480);
        glStateCache.currentViewport[0] = glStateCache.currentViewport[1] = 0;
        camera.position = Vec3(0, 0, 0);
        camera.setDirection(0, 1, 0, 0, 0, 1);
        camera.nearDistance = 1.0f;
        camera.farDistance = 200.0f;
        camera.setFovY(45.0f);
        camera.applyProjection(true);
        camera.updateFrustum();
        viewState.camera = &camera;
    }
    PerspectiveCamera camera;
};

TEST_F(Picking, RayPicksTheNearestHitAndTheEarlierOfTwoAtOneDistance) {
    MarkObject a("a", Vec3(0, 20, 0)), b("b", Vec3(0, 10, 0)), c("c", Vec3(0, 10, 0)), d("d", Vec3(0, 5, 0));
    for (MarkObject* o : {&a, &b, &c}) o->recordHit = true;
    a.hitPoint = Vec3(0, 20, 0);
    b.hitPoint = c.hitPoint = Vec3(0, 10, 0);
    d.boundsHit = false;  // nearest, but its bounds miss the ray
    Line ray;
    Vec3 point;
    WorldObject* picked = pickObjectAt(view, false, 320, 240, &camera, {&a, &b, &c, &d}, &ray, &point);
    EXPECT_EQ(picked, &b);
    EXPECT_NEAR(point.y, 10.0f, 1e-4f);
    EXPECT_EQ(d.lineTests, 0);
    EXPECT_GT(ray.direction.y, 0.0f);
    EXPECT_EQ(viewState.selectionPicking, 0);
    EXPECT_EQ(viewState.appliedCamera, nullptr);

    // Behind the camera: rejected by the frustum before its line test.
    MarkObject behind("behind", Vec3(0, -10, 0));
    EXPECT_EQ(pickObjectAt(view, false, 320, 240, &camera, {&behind}, nullptr, nullptr), nullptr);
    EXPECT_EQ(behind.lineTests, 0);
}

TEST_F(Picking, AHitWithoutARecordIsMeasuredByPositionAndItsPointLiesOnTheRay) {
    MarkObject a("a", Vec3(0, 30, 0));  // answers true, records nothing
    Line ray;
    Vec3 point;
    ASSERT_EQ(pickObjectAt(view, false, 320, 240, &camera, {&a}, &ray, &point), &a);
    // 30 m from the camera along the ray from its eye.
    EXPECT_NEAR(point.y, 1.0f + 29.0f, 1e-3f);
    EXPECT_NEAR(point.x, 0.0f, 1e-3f);
}

TEST_F(Picking, ATwoDimensionalViewPicksNothing) {
    auto* flat = new Widget(Widget::root(), 0, 0, 100, 100, false, true, false);
    MarkObject a("a", Vec3(0, 30, 0));
    EXPECT_EQ(pickObjectAt(flat, false, 50, 50, &camera, {&a}, nullptr, nullptr), nullptr);
    EXPECT_EQ(viewState.selectionPicking, 0);
    EXPECT_EQ(a.lineTests, 0);
    delete flat;
}

TEST_F(Picking, SelectionReturnsTheObjectDrawnUnderThePointer) {
    // A large red square far away, a small green one in front of its left part.
    MarkObject back("back", Vec3(0, 40, 0), 8.0f), front("front", Vec3(-3, 20, 0), 1.5f);
    back.drawsQuad = front.drawsQuad = true;
    back.rgb[1] = back.rgb[2] = 0.0f;
    front.rgb[0] = front.rgb[2] = 0.0f;
    view->objects = {&back, &front};
    int32_t fx = 0, fy = 0, bx = 0, by = 0;
    ASSERT_TRUE(camera.worldToWindow(640, 480, front.position, fx, fy, false));
    ASSERT_TRUE(camera.worldToWindow(640, 480, Vec3(4, 40, 0), bx, by, false));

    // The frame as drawn: the green square covers the red one at its own pixel.
    camera.applyProjection(true);
    view->drawScenePass(0);
    EXPECT_EQ(gltest::rgbAt(fx, fy), 0x00FF00u);
    EXPECT_EQ(gltest::rgbAt(bx, by), 0xFF0000u);

    viewDrawCounter = 1;  // the unprojection reads the live matrices
    Vec3 point;
    EXPECT_EQ(pickObjectAt(view, true, fx, fy, &camera, {&back, &front}, nullptr, &point), &front);
    EXPECT_NEAR(point.y, 20.0f, 0.05f);
    EXPECT_NEAR(point.x, -3.0f, 0.1f);
    EXPECT_EQ(pickObjectAt(view, true, bx, by, &camera, {&back, &front}, nullptr, nullptr), &back);
    // Sky only: nothing.
    EXPECT_EQ(pickObjectAt(view, true, 5, 470, &camera, {&back, &front}, nullptr, nullptr), nullptr);
    EXPECT_EQ(viewState.selectionPicking, 0);
}

// ---- Lens flare ----

TEST(LensFlareSamples, APartlyOffScreenSunIsLookedUpAtItsOwnPixels) {
    // Nine samples around a sun standing on the screen's left edge.
    std::vector<int32_t> samples;
    for (int dy = -4; dy <= 4; dy += 4)
        for (int dx = -4; dx <= 4; dx += 4) samples.insert(samples.end(), {dx, 100 + dy});
    const FlareReadRect r = flareReadRect(0, 0, samples, 640, 480);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.w, 5);  // columns 0..4 of the 9-wide box
    EXPECT_EQ(r.y, 96);
    EXPECT_EQ(r.h, 9);
    // Only the screen's first column is open sky.
    std::vector<float> depth(static_cast<size_t>(r.w * r.h), 0.5f);
    for (int row = 0; row < r.h; ++row) depth[static_cast<size_t>(row * r.w)] = 1.0f;
    // The three samples at x = 0 see the sky; the three at x = 4 are covered and
    // the three at x = -4 lie off the screen (read at the box's own corner, the
    // off-screen ones would land on the open column).
    EXPECT_EQ(countVisibleFlareSamples(depth.data(), r, 0, 0, samples), 3);

    // A view placed further right sees its samples through its own corner.
    const FlareReadRect shifted = flareReadRect(100, 0, samples, 640, 480);
    EXPECT_EQ(shifted.x, 96);
    EXPECT_EQ(shifted.w, 9);
    std::vector<float> open(static_cast<size_t>(shifted.w * shifted.h), 1.0f);
    EXPECT_EQ(countVisibleFlareSamples(open.data(), shifted, 100, 0, samples), 9);

    // Wholly off the screen, or no whole pair: nothing to read.
    const std::vector<int32_t> away = {-50, 10, -60, 12};
    EXPECT_LT(flareReadRect(0, 0, away, 640, 480).w, 1);
    EXPECT_LT(flareReadRect(0, 0, {7}, 640, 480).w, 1);
    // A box larger than the read square is cut to 240 pixels.
    EXPECT_EQ(flareReadRect(0, 0, {10, 10, 400, 20}, 640, 480).w, kFlareReadSide);
}

class LensFlare : public ScenePasses {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        ScenePasses::SetUp();
        gltest::begin2D(0.5f, 0.5f, 0.5f);  // grey scene, depth cleared to the far plane
    }
    std::vector<int32_t> sunSamples(int32_t x, int32_t y) {
        std::vector<int32_t> s;
        for (int dy = -3; dy <= 3; dy += 3)
            for (int dx = -3; dx <= 3; dx += 3) s.insert(s.end(), {x + dx, y + dy});
        return s;
    }
};

TEST_F(LensFlare, AnOpenSunDarkensTheSceneToEightySixPercentAndResetsTheState) {
    const uint32_t noTextures[4] = {};
    drawLensFlare(view, 100, 380, sunSamples(100, 380), noTextures);
    // Far from the sun and its rays: the veil alone.
    const uint32_t p = gltest::rgbAt(600, 20);
    const int expected = static_cast<int>(0.5f * 255.0f * 0.86f + 0.5f);
    EXPECT_NEAR(static_cast<int>(p >> 16), expected, 2);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), expected, 2);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);

    // The same call as recorded: the veil's colour carries alpha 0.86.
    gltest::GlRecorder again;
    drawLensFlare(view, 100, 380, sunSamples(100, 380), noTextures);
    EXPECT_EQ(again.count("color4f 0.000000 0.000000 0.000000 0.860000"), 1u);
    EXPECT_EQ(again.count("blendFunc 0x0 0x302"), 1u);  // GL_ZERO, GL_SRC_ALPHA
}

TEST_F(LensFlare, ElementsTakeTheirFullColoursAndStopAtAMissingPicture) {
    GLuint white = 0;
    glGenTextures(1, &white);
    const uint32_t textures[4] = {white, white, white, 0};  // "even" missing: row 3 ends the loop
    gltest::GlRecorder gl;
    drawLensFlare(view, 100, 380, sunSamples(100, 380), textures);
    // Rows 0..2 bound, colours 9, 3, 7 at full intensity.
    EXPECT_EQ(gl.count("bindTexture"), 3u);
    EXPECT_EQ(gl.count("color4f 0.117600 0.266700 0.258800 1.000000"), 1u);
    EXPECT_EQ(gl.count("color4f 0.552900 0.513700 0.196100 1.000000"), 1u);
    EXPECT_EQ(gl.count("color4f 0.105900 0.368600 0.223500 1.000000"), 1u);
    // The rays are drawn all the same: 200 lines.
    EXPECT_EQ(gl.count("vertex2f"), 4u + 3u * 4u + 400u);
    glDeleteTextures(1, &white);
}

TEST_F(LensFlare, AHiddenSunDrawsNothingButPutsTheStateBackAndAnOffScreenSunTouchesNothing) {
    // Something drawn in front of the whole sun.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glColor3f(0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(80, 360, 0);
    glVertex3f(120, 360, 0);
    glVertex3f(120, 400, 0);
    glVertex3f(80, 400, 0);
    glEnd();
    glDepthFunc(GL_LEQUAL);  // the standing function every later pass expects
    glDisable(GL_DEPTH_TEST);

    const uint32_t noTextures[4] = {};
    glStateCache.depthWriteOn = 0;
    {
        gltest::GlRecorder gl;
        drawLensFlare(view, 100, 380, sunSamples(100, 380), noTextures);
        EXPECT_EQ(gl.count("begin"), 0u);
        EXPECT_EQ(gl.count("blendFunc 0x302 0x303"), 1u);
        EXPECT_EQ(gl.count("disable 0xbe2"), 1u);  // blending
        EXPECT_EQ(gl.count("disable 0xbc0"), 1u);  // alpha test
        EXPECT_EQ(gl.count("depthMask 1"), 1u);
    }
    EXPECT_EQ(gltest::rgbAt(600, 20), 0x808080u);  // no veil
    {
        gltest::GlRecorder gl;
        drawLensFlare(view, -500, 100, sunSamples(-500, 100), noTextures);
        EXPECT_TRUE(gl.calls().empty());
    }
    // The recorder kept the flare's own reset from the driver: put back the colour drawn with.
    glColor4f(1, 1, 1, 1);
}

// ---- Scene lights ----

// Two square cards in front of the camera, facing it, with normals given for
// the lighting alone: the first faces the sun, the second faces away.
class CardView final : public Widget {
public:
    CardView(Widget* parent, int w, int h) : Widget(parent, 0, 0, w, h, false, false, false) {}
    void drawScenePass(int pass) override {
        if (pass != 0 || !camera) return;
        const Vec3 f = camera->forward.normalizedClamped();
        const Vec3 side = f.cross(camera->up).normalizedClamped();
        const Vec3 rise = side.cross(f);
        setTexture2D(false);
        for (int i = 0; i < 2; ++i) {
            const Vec3 c = centre(i);
            glNormal3f(normals[i].x, normals[i].y, normals[i].z);
            glBegin(GL_QUADS);
            for (const auto& [u, v] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
                const Vec3 p = c + side * float(u) + rise * float(v);
                glVertex3f(p.x, p.y, p.z);
            }
            glEnd();
        }
    }
    void applyFog(bool) override {}
    // Ten metres ahead, three metres to the left (card 0) or right (card 1).
    Vec3 centre(int i) const {
        const Vec3 f = camera->forward.normalizedClamped();
        const Vec3 side = f.cross(camera->up).normalizedClamped();
        return camera->position + f * 10.0f + side * (i == 0 ? -3.0f : 3.0f);
    }
    const Camera* camera = nullptr;
    Vec3 normals[2];
};

class SceneLights : public ScenePasses {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        ScenePasses::SetUp();
        savedCaps = graphicsCaps;
        savedSun = sunDirection;
        if (graphicsCaps.maxLights < 2) graphicsCaps.maxLights = 8;
        gltest::beginSceneFrame(640, 480);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // A plain material whatever earlier drawing left: ambient 0.2, diffuse 0.8, no shine.
        const float ambientMaterial[4] = {0.2f, 0.2f, 0.2f, 1.0f}, diffuseMaterial[4] = {0.8f, 0.8f, 0.8f, 1.0f};
        const float none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_FOG);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambientMaterial);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuseMaterial);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        lights.emplace();
        sceneHost.width = 640;
        sceneHost.height = 480;
        sceneHost.lights = &*lights;
        renderHost = &sceneHost;
        cards = new CardView(Widget::root(), 640, 480);
        const float ambient[3] = {0.1f, 0.1f, 0.1f}, white[3] = {1.0f, 1.0f, 1.0f};
        lights->setAmbient(ambient);
        lights->setColour(0, white);
        lights->apply(true, 1, true);
    }
    void TearDown() override {
        if (lights) lights->apply(false, 0, false);
        lights.reset();
        delete cards;
        graphicsCaps = savedCaps;
        sunDirection = savedSun;
        ScenePasses::TearDown();
    }

    // One frame as the battle draws it: the sky lighting places the sun while
    // the last frame's view is still loaded, then the scene passes draw with
    // this frame's camera. Answers the red level of each card's centre pixel.
    std::pair<int, int> frame(PerspectiveCamera& camera, const Vec3& sun) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        lights->setPosition(0, true, sun.x, sun.y, sun.z);
        viewState.appliedCamera = nullptr;
        cards->camera = &camera;
        const Vec3 toSun = sun.normalizedClamped();
        cards->normals[0] = toSun;
        cards->normals[1] = toSun * -1.0f;
        renderScenePasses(cards, false, &camera, nullptr, nullptr);
        int level[2] = {};
        for (int i = 0; i < 2; ++i) {
            int32_t x = 0, y = 0;
            EXPECT_TRUE(camera.worldToWindow(640, 480, cards->centre(i), x, y, false));
            level[i] = int(gltest::rgbAt(x, y) >> 16);
        }
        return {level[0], level[1]};
    }


    GraphicsCaps savedCaps;
    Vec3 savedSun;
    SizeHost sceneHost;
    std::optional<LightState> lights;
    CardView* cards = nullptr;
};

TEST_F(SceneLights, TheSunLightsFromItsWorldDirectionWhateverTheCameraAndTheLastFrame) {
    // With a material of ambient 0.2 and diffuse 0.8: a card facing
    // the sun takes 0.1 x 0.2 + 0.8 of full red, one facing away 0.1 x 0.2.
    const int facing = int(std::lround((0.02 + 0.8) * 255.0));
    const int away = int(std::lround(0.02 * 255.0));
    const Vec3 sun(3000.0f, -1000.0f, 2500.0f);

    PerspectiveCamera north, southWest;
    for (PerspectiveCamera* c : {&north, &southWest}) {
        c->position = Vec3(10.0f, 20.0f, 5.0f);
        c->nearDistance = 1.0f;
        c->farDistance = 200.0f;
        c->setFovY(45.0f);
    }
    north.setDirection(0, 1, 0, 0, 0, 1);
    southWest.setDirection(-0.6f, -0.7f, -0.3f, 0, 0, 1);

    // The first frame follows an identity view, each later one the other camera's.
    struct Case {
        const char* name;
        PerspectiveCamera* camera;
    };
    for (const Case& c : {Case{"north", &north}, Case{"south-west", &southWest}, Case{"north again", &north}}) {
        SCOPED_TRACE(c.name);
        const auto [lit, shaded] = frame(*c.camera, sun);
        EXPECT_NEAR(lit, facing, 3);
        EXPECT_NEAR(shaded, away, 3);
    }
    // What the lighting reads of the sun stays the world direction.
    EXPECT_FLOAT_EQ(sunDirection.x, sun.x);
}

}  // namespace
