// Two medium tanks seen from above and behind: on the left the commander's
// seat weighed by the opened-up set has gone head out and his cupola hatch
// stands open; on the right the tank as built, every hatch shut. Written to
// the test output for a look.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>

#include "../vehicle_test_support.h"
#include "support/gl_test_context.h"
#include "support/model_scene.h"

namespace {

using namespace vehicle_test;

constexpr float kHatchPicturePi = 3.14159265f;

class VehicleHatchPicture : public ModelSceneTest {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        openScene(Vec3(0.0f, -5.0f, 12.0f), Vec3(0.0f, 0.5f, 2.0f), 100.0f);
        clearToSky(0.55f, 0.68f, 0.82f);
    }
};

TEST_F(VehicleHatchPicture, TheCommandersHatchOpensWhenHeHeadsOut) {
    VehicleScene scene;
    gltest::drawGroundQuad(30.0f, 96, 110, 70);
    std::unique_ptr<Vehicle> tanks[2];
    for (size_t i = 0; i < 2; ++i) {
        tanks[i] = makeVehicle(kMediumTankRow);
        Vehicle& v = *tanks[i];
        ASSERT_FALSE(v.models.empty());
        v.WorldObject::position = Vec3(-3.2f + 6.4f * float(i), 0.0f, 0.0f);
        v.orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, kHatchPicturePi * 0.5f);
        v.updateBounds();
        v.ownerUnit = nullptr;
    }
    CrewStation* commander = nullptr;
    for (CrewStation& s : tanks[0]->stations)
        if (tanks[0]->type->crew[s.position].seatKind == 6) commander = &s;
    ASSERT_NE(commander, nullptr);
    const uint8_t hatch = tanks[0]->type->crew[commander->position].hatchIndex;
    ASSERT_LT(size_t(hatch), tanks[0]->hatches.size());
    ASSERT_EQ(tanks[0]->hatchModeTask(*commander), 73u);
    tanks[0]->finishHatchChange(*commander);
    tanks[0]->finishHatchMovements();
    EXPECT_EQ(commander->mode, 1);
    EXPECT_EQ(tanks[0]->hatches[hatch].state, HatchMotion::Open);
    EXPECT_GT(tanks[0]->hatches[hatch].angle, 0.0f);
    EXPECT_TRUE(tanks[1]->allHatchesShut());
    for (auto& v : tanks) v->draw(1.0f);
    flushBatchedNodes();
    writePicture("vehicles", "commander_hatch");
}

}  // namespace
