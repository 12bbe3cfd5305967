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
#include "support/model_scene.h"

namespace {

namespace fs = std::filesystem;

class WeaponModelDraw : public ModelSceneTest {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        openScene(Vec3(0, -9, 2.5f), Vec3(0, 0, 0.6f), 100.0f);
    }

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
    writePicture("weapons", "weapon_models");
    for (const Placed& p : pieces) EXPECT_NE(colourAt(p.probe), 0u) << p.name;
    EXPECT_EQ(colourAt(Vec3(0.0f, 3.0f, 3.0f)), 0u);  // above them all: the cleared background
}
