// The flame tank with its trailer swung out behind it as the hull turns,
// drawn from the default data and written to the test output for a look.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "../vehicle_test_support.h"
#include "engine/models/mesh_renderer.h"
#include "support/model_scene.h"

namespace {

using namespace vehicle_test;

class VehicleTrailerPicture : public ModelSceneTest {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        openScene(Vec3(-4.0f, -16.0f, 9.0f), Vec3(-4.0f, 0.0f, 0.5f), 200.0f);
        clearToSky(0.55f, 0.65f, 0.8f);
    }
    VehicleScene scene;
};

TEST_F(VehicleTrailerPicture, TheTrailerSwingsOutBehindTheTurningHull) {
    auto croc = makeVehicle(kTowedCarriageRow);
    if (croc->models.empty()) GTEST_SKIP() << "the default data has no vehicle models";
    const int32_t carriage = locationIndex(kTowedCarriageRow, {uint32_t(LocationKind::Mount), 3});
    ASSERT_GT(carriage, 0);
    // The hull has turned left; the trailer still trails 30 degrees off its line.
    croc->locations[size_t(carriage)].traverse = -0.5235988f + 6.2831853f;
    croc->draw(1.0f);
    flushBatchedNodes();
    writePicture("vehicles", "flame_tank_trailer");
    // The trailer's body, swung 30 degrees about the hitch behind the hull,
    // stands out against the sky.
    const float hitch = -0.56f * croc->type->hullLength;
    const Vec3 body(hitch - 3.0f * 0.8660254f, 3.0f * 0.5f, 1.05f);
    EXPECT_NE(colourAt(body), colourAt(Vec3(-4.0f, 20.0f, 3.0f)));
}

// The trailer step turns the axle's location about the vertical by the
// ground's pitch under the wheels: the drawn trailer shows no trace of it, its
// wheels neither slewing sideways nor leaving the body.
TEST_F(VehicleTrailerPicture, TurningTheAxleLocationLeavesTheWheelsUnderTheBody) {
    auto croc = makeVehicle(kTowedCarriageRow);
    if (croc->models.empty()) GTEST_SKIP() << "the default data has no vehicle models";
    const int32_t axle = locationIndex(kTowedCarriageRow, {uint32_t(LocationKind::Mount), 4});
    ASSERT_GT(axle, 0);
    std::vector<std::vector<uint32_t>> frames;
    for (float turn : {0.0f, 0.35f}) {
        clearToSky(0.55f, 0.65f, 0.8f);
        croc->locations[size_t(axle)].traverse = turn;
        croc->draw(1.0f);
        flushBatchedNodes();
        frames.push_back(gltest::readRgb(0, 0, width, height));
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    size_t differing = 0;
    for (size_t i = 0; i < frames[0].size(); ++i) differing += frames[0][i] != frames[1][i] ? 1u : 0u;
    std::printf("%zu pixels differ with the axle's location turned 0.35 rad\n", differing);
    EXPECT_LT(differing, 40u);
}

}  // namespace
