// Pictures of generated models whose shape the battle relies on: a medium tank
// seen from its front quarter, its two-plate glacis leaning back, and a trench
// seen along its line and from the open ground before it, with a man kneeling
// and a man standing on its floor.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/io/resource_manager.h"
#include "engine/engine_test_clock.h"
#include "engine/models/mesh_renderer.h"
#include "engine/models/model_instance.h"
#include "engine/render/render_state.h"
#include "support/gl_test_context.h"
#include "support/model_scene.h"
#include "vehicles/types/vehicle_type.h"

namespace {

class DugInPictures : public ModelSceneTest {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        openScene(Vec3(0.0f, -10.0f, 2.0f), Vec3(0.0f, 0.0f, 0.0f), 200.0f);
        if (!resources->hasModel("trench 1")) GTEST_SKIP() << "no default data";
    }
    // Looks from `eye` toward `target` over a cleared sky.
    void look(const Vec3& eye, const Vec3& target) {
        camera.position = eye;
        camera.lookAt(target);
        camera.applyProjection(true);
        clearToSky(0.55f, 0.68f, 0.82f);
    }
    std::unique_ptr<MeshInstance> place(const std::string& name, const Vec3& at) {
        auto m = std::make_unique<MeshInstance>();
        m->loadModel(name, true);
        if (!m->current()) return nullptr;
        int32_t group = -2;
        m->reskinRecursive(group, 1, 1);
        Matrix4x3 t;
        t.setTranslation(at.x, at.y, at.z);
        m->applyTransform(t);
        m->draw(at, 1.0f);
        return m;
    }
    // A man as a plain upright block of his height, standing at `feet`.
    static void drawMan(const Vec3& feet, float height, unsigned char r, unsigned char g, unsigned char b) {
        drawBlock(feet + Vec3(0, 0, height / 2), Vec3(0.2f, 0.15f, height / 2), r, g, b);
    }
    // The trench on ground a little below its base (as the digging leaves
    // it), a man kneeling (1.0 m) and a man standing (1.75 m) on its floor.
    void drawTrenchWithMen() {
        glPushMatrix();
        glTranslatef(0.0f, 0.0f, -0.1f);
        gltest::drawGroundQuad(60.0f, 96, 110, 70);
        glPopMatrix();
        trench = place("trench 1", Vec3(0, 0, 0));
        ASSERT_NE(trench, nullptr);
        flushBatchedNodes();
        drawMan(Vec3(-1.0f, 0.0f, 0.0f), 1.0f, 230, 40, 200);  // kneeling
        drawMan(Vec3(1.5f, 0.0f, 0.0f), 1.75f, 40, 220, 230);  // standing
    }
    static bool isMagenta(uint32_t c) { return (c >> 16 & 0xFF) > 180 && (c >> 8 & 0xFF) < 90 && (c & 0xFF) > 150; }
    static bool isCyan(uint32_t c) { return (c >> 16 & 0xFF) < 90 && (c >> 8 & 0xFF) > 180 && (c & 0xFF) > 180; }

    std::unique_ptr<MeshInstance> trench;
    enginetest::TestClock clock;
};

}  // namespace

TEST_F(DugInPictures, AMediumTankFromItsFrontQuarter) {
    look(Vec3(9.0f, -6.5f, 3.2f), Vec3(0.5f, 0.0f, 1.1f));
    gltest::drawGroundQuad(60.0f, 96, 110, 70);
    const std::string name = vehicleTypeRow(1).modelName;
    auto tank = place(name, Vec3(0, 0, 0));
    ASSERT_NE(tank, nullptr) << name;
    flushBatchedNodes();
    writePicture("tools", "medium_tank_front_quarter");
    // The middle of each glacis plate shows the hull's paint, the air above
    // the nose shows the sky.
    const VehicleType& t = vehicleTypeRow(1);
    const float nose = t.hullLength / 2;
    const uint32_t sky = gltest::rgbAt(width / 2, height - 2);
    for (const Vec3& p : {Vec3(nose - 0.3f, 0.0f, 0.75f), Vec3(nose - 1.1f, 0.0f, 1.35f)}) {
        const uint32_t c = colourAt(p);
        EXPECT_NE(c, sky) << p.x << " " << p.z;
        EXPECT_GT(int(c >> 8 & 0xFF), int(c & 0xFF)) << "olive paint at " << p.x << " " << p.z;
    }
}

TEST_F(DugInPictures, ATrenchSeenAlongItsLine) {
    look(Vec3(-9.0f, -1.2f, 1.9f), Vec3(0.0f, 0.0f, 0.4f));
    drawTrenchWithMen();
    writePicture("tools", "trench_section");
    // The parapets' crests stand either side of the floor.
    for (float y : {-2.5f, 2.5f}) {
        const uint32_t c = colourAt(Vec3(-3.5f, y, 1.1f));
        EXPECT_GT(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF)) << "earth at the crest, y " << y;
    }
}

TEST_F(DugInPictures, FromTheOpenGroundTheParapetHidesAKneelingManNotAStandingOne) {
    // A standing eye 20 m off, square to the trench's line.
    look(Vec3(0.0f, -20.0f, 1.5f), Vec3(0.0f, 0.0f, 0.8f));
    drawTrenchWithMen();
    writePicture("tools", "trench_from_the_front");
    EXPECT_FALSE(isMagenta(colourAt(Vec3(-1.0f, -0.16f, 0.95f)))) << "the kneeling man's head shows";
    EXPECT_TRUE(isCyan(colourAt(Vec3(1.5f, -0.16f, 1.7f)))) << "the standing man's head is hidden";
}
