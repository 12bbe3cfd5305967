// The generated weapon models drawn side by side: a gun on its carriage, a
// tripod machine gun, a mortar, a light machine gun on its bipod, a rifle and a
// launcher, each showing where it stands.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/engine_test_clock.h"
#include "engine/images/image.h"
#include "engine/models/mesh_renderer.h"
#include "engine/models/model_instance.h"
#include "engine/render/render_state.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "support/gl_test_context.h"

namespace {

namespace fs = std::filesystem;

class WeaponModelDraw : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        viewState = ViewState();
        const gltest::GlWindow& gl = gltest::glTestContext();
        width = gl.width;
        height = gl.height;
        gltest::beginSceneFrame(width, height);
        setTexture2D(true);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        camera.position = Vec3(0, -9, 2.5f);
        camera.lookAt(Vec3(0, 0, 0.6f));
        camera.farDistance = 100.0f;
        camera.setFovY(45.0f);
        camera.applyProjection(true);
        viewState.camera = &camera;
    }
    void TearDown() override {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        setTexture2D(false);
        viewState = savedView;
        resources.reset();
    }
    uint32_t colourAt(const Vec3& p) {
        int32_t x = 0, y = 0;
        EXPECT_TRUE(camera.worldToWindow(width, height, p, x, y, false));
        return gltest::rgbAt(x, y);
    }

    int width = 0, height = 0;
    std::unique_ptr<ResourceManager> resources;
    ViewState savedView = viewState;
    PerspectiveCamera camera;
    enginetest::TestClock clock;
};

}  // namespace

TEST_F(WeaponModelDraw, PiecesStandWhereTheyArePlaced) {
    struct Placed {
        const char* name;
        Vec3 at;
        Vec3 probe;  // a point on the model
    } pieces[] = {
        {"pak40", Vec3(-3.2f, 1.5f, 0), Vec3(-3.2f, 1.9f, 1.0f)},            // the shield
        {"mg-42-tripod", Vec3(-0.6f, 0, 0), Vec3(-0.6f, 0.0f, 0.45f)},        // the receiver
        {"m2 mortar", Vec3(1.2f, 0, 0), Vec3(1.2f, -0.05f, 0.02f)},           // the base plate
        {"mg-34-bipod", Vec3(2.6f, 0, 0.6f), Vec3(2.6f, -0.1f, 0.6f)},        // the receiver
        {"kar98k", Vec3(3.6f, 0, 0.9f), Vec3(3.6f, -0.15f, 0.89f)},           // the stock
        {"panzerschreck 54", Vec3(3.2f, 0, 1.6f), Vec3(3.2f, 0.0f, 1.6f)},   // the tube
    };
    std::vector<std::unique_ptr<MeshInstance>> models;
    for (const Placed& p : pieces) {
        auto m = std::make_unique<MeshInstance>();
        m->loadModel(p.name, true);
        ASSERT_NE(m->current(), nullptr) << p.name;
        int32_t group = -2;
        m->reskinRecursive(group, 1, 1);
        Matrix4x3 t;
        t.setTranslation(p.at.x, p.at.y, p.at.z);
        m->applyTransform(t);
        m->draw(p.at, 1.0f);
        models.push_back(std::move(m));
    }
    flushBatchedNodes();
    std::vector<uint32_t> pixels = gltest::readRgb(0, 0, width, height);
    for (uint32_t& px : pixels) px |= 0xFF000000u;
    const fs::path out = fs::path(BROV_BINARY_DIR) / "test-output" / "weapons";
    fs::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / "weapon_models.bmp").string(), width, height, pixels.data(), false));
    for (const Placed& p : pieces) EXPECT_NE(colourAt(p.probe), 0u) << p.name;
    EXPECT_EQ(colourAt(Vec3(0.0f, 3.0f, 3.0f)), 0u);  // above them all: the cleared background
}
