// The flame tank with its trailer swung out behind it as the hull turns,
// drawn from the default data and written to the test output for a look.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>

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

}  // namespace
