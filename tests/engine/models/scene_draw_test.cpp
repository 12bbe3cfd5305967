// A small 3D scene drawn with the real driver (Mesa under Xvfb): a flat ground
// quad seen from a camera, a decal on it, two sprites (one tinted), a puff and
// a beam; pixels are read back where the camera maps each object, and the
// picture is written to the test output folder.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/effects/beam.h"
#include "engine/world/camera.h"
#include "engine/effects/decal.h"
#include "engine/engine_test_clock.h"
#include "engine/images/image.h"
#include "engine/render/render_state.h"
#include "engine/effects/sprite.h"
#include "engine/world/view_state.h"
#include "support/gl_test_context.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kGround = 0x208020;  // dark green

class SceneDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        // Opaque colours, and a beam texture whose edges fade out.
        solid("sprite red", 0xFFFF0000u);
        solid("sprite white", 0xFFFFFFFFu);
        solid("decal yellow", 0xFFFFFF00u);
        solid("puff grey", 0xFF808080u);
        solid("beam", 0xFFFF00FFu);
        resources = std::make_unique<ResourceManager>();
        resources->rescanFolder(FilePath(folder.string(), true), true);
        viewState = ViewState();
    }
    void TearDown() override {
        viewState = savedView;
        resources.reset();
    }
    void solid(const std::string& name, uint32_t argb) {
        std::vector<uint32_t> pixels(16 * 16, argb);
        ASSERT_TRUE(writeBmpFile((folder / (name + ".bmp")).string(), 16, 16, pixels.data(), false));
    }
    // The window pixel the camera maps a world point to.
    uint32_t colourAt(Camera& camera, const Vec3& p) {
        int32_t x = 0, y = 0;
        EXPECT_TRUE(camera.worldToWindow(width, height, p, x, y, false));
        return gltest::rgbAt(x, y);
    }
    void writePicture(const std::string& name) {
        std::vector<uint32_t> pixels = gltest::readRgb(0, 0, width, height);
        for (uint32_t& p : pixels) p |= 0xFF000000u;
        const fs::path out = fs::path(BROV_BINARY_DIR) / "test-output" / "engine";
        fs::create_directories(out);
        EXPECT_TRUE(writeBmpFile((out / (name + ".bmp")).string(), width, height, pixels.data(), false));
    }

    int width = gltest::kDefaultWidth, height = gltest::kDefaultHeight;
    testsupport::TempFolder temp{"brov-scene"};
    const fs::path folder = temp.fsPath();
    std::unique_ptr<ResourceManager> resources;
    ViewState savedView = viewState;  // taken before a set-up that may skip
    enginetest::TestClock clock;
};

TEST_F(SceneDrawTest, SpritesBeamAndDecalOverTheGround) {
    const gltest::GlWindow& gl = gltest::glTestContext();
    width = gl.width;
    height = gl.height;
    gltest::beginSceneFrame(width, height);

    PerspectiveCamera camera;
    camera.position = Vec3(0, -40, 25);
    camera.lookAt(Vec3(0, 0, 0));
    camera.farDistance = 500.0f;
    camera.setFovY(45.0f);
    camera.applyProjection(true);

    // The ground: a flat quad at z = 0.
    gltest::drawGroundQuad(60.0f, 0x20, 0x80, 0x20);

    // A decal lying on the ground around (-10, 0), drawn with its polygon offset.
    DecalBuilder builder;
    DecalPolygon square;
    square.vertexCount = 4;
    const float corners[4][2] = {{-13, -3}, {-7, -3}, {-7, 3}, {-13, 3}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        square.positions[i][0] = corners[i][0];
        square.positions[i][1] = corners[i][1];
        square.normals[i][2] = 1.0f;
        square.texCoords[i][0] = uv[i][0];
        square.texCoords[i][1] = uv[i][1];
    }
    ASSERT_TRUE(appendDecalPolygon(square, builder));
    DecalMesh decal(builder);
    decal.setTexture("decal yellow", 0);
    decal.draw();
    EXPECT_EQ(polygonOffsetLevel, 0);

    // Two sprites standing over the ground, one tinted blue.
    SpriteObject red(SpriteFacing::TowardViewer, "sprite red", nullptr, false, false, 6.0f, 6.0f);
    red.position = Vec3(10, 0, 4);
    red.updateBounds();
    red.draw(1.0f);
    SpriteObject blue(SpriteFacing::ScreenPlane, "sprite white", nullptr, false, false, 5.0f, 5.0f);
    const float tint[3] = {0, 0, 1};
    blue.setColour(tint);
    blue.position = Vec3(0, 15, 6);
    blue.updateBounds();
    blue.draw(1.0f);

    // A grey puff in its life window.
    FrameList frames;
    loadFrameList(frames, "puff grey", 1, 0);
    PuffSprite puff(SpriteFacing::TowardViewer, &frames, false, 1000, 0, 4.0f, 4.0f, 1.0f, 0.0f, 0.0f);
    puff.position = Vec3(-10, 15, 5);
    puff.updateBounds();
    clock.gameTime = 10;
    puff.draw(1.0f);
    EXPECT_EQ(polygonOffsetLevel, 0);

    // A beam across the front of the scene.
    BeamSprite beam("beam", false, 0.0f);
    const Vec3 from(-20, -15, 2), to(20, -15, 2);
    beam.setEnds(&from, &to);
    beam.halfWidth = 1.0f;
    beam.draw(1.0f);

    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    writePicture("scene_sprites_beam_decal");

    EXPECT_EQ(colourAt(camera, Vec3(25, 25, 0)), kGround);
    EXPECT_EQ(colourAt(camera, Vec3(-10, 0, 0)), 0xFFFF00u);   // decal
    EXPECT_EQ(colourAt(camera, Vec3(-14.5f, 0, 0)), kGround);  // just beside it
    EXPECT_EQ(colourAt(camera, Vec3(10, 0, 4)), 0xFF0000u);    // red sprite
    EXPECT_EQ(colourAt(camera, Vec3(0, 15, 6)), 0x0000FFu);    // tinted sprite
    EXPECT_EQ(colourAt(camera, Vec3(-10, 15, 5)), 0x808080u);  // puff
    EXPECT_EQ(colourAt(camera, Vec3(0, -15, 2)), 0xFF00FFu);   // beam middle
    EXPECT_EQ(colourAt(camera, Vec3(0, -15, 5)), kGround);     // above the beam
    EXPECT_EQ(colourAt(camera, Vec3(16, 0, 4)), kGround);      // beside the red sprite

    // A puff outside its life window draws nothing.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    clock.gameTime = 5000;
    puff.draw(1.0f);
    EXPECT_EQ(colourAt(camera, Vec3(-10, 15, 5)), 0x000000u);
    destroyFrameList(frames);
}

}  // namespace
