// The light camera of the shadow maps, fitted around views on the real driver.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "core/math_expect.h"
#include "engine/render/light_camera.h"
#include "engine/render/light_state.h"
#include "engine/world/view_state.h"
#include "support/gl_test_context.h"

namespace {

class LightCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        glViewport(0, 0, 640, 480);
        viewState = ViewState();
    }
    void TearDown() override {
        viewState = savedView;
        sunDirection = savedSun;
    }
    // The view looking north over the ground from 30 m up.
    void placeView(PerspectiveCamera& view) {
        view.position = Vec3(0, 0, 30);
        view.setDirection(Vec3(0, 1, -0.3f));
        view.farDistance = 5000.0f;
        view.applyProjection(true);
    }
    // The shortened view the builder fits the light around.
    void slice(const Camera& view, float range, PerspectiveCamera& out) {
        viewState.buildingLightCamera = 1;
        out.assign(view);
        out.farDistance = range;
        out.frustumValid = 0;
        out.applyProjection(true);
        viewState.buildingLightCamera = 0;
    }
    // Taken before a set-up that may skip, so that the tear-down puts back what was there.
    ViewState savedView = viewState;
    Vec3 savedSun = sunDirection;
};

TEST_F(LightCameraTest, LightSitsAtTheSunAndHoldsTheViewSlice) {
    PerspectiveCamera view, light;
    light.setFov(30.0f);
    placeView(view);
    float before[16];
    glMatrixMode(GL_PROJECTION);
    glGetFloatv(GL_PROJECTION_MATRIX, before);
    sunDirection = Vec3(30000, 0, 40000);  // length 50000
    buildLightCamera(light, 300.0f);
    EXPECT_TRUE(vecNear(light.position, Vec3(6000, 0, 8000), 0.05f));
    EXPECT_EQ(view.shadowRange, 300.0f);
    EXPECT_EQ(viewState.appliedCamera, &view);
    EXPECT_EQ(viewState.buildingLightCamera, 0);
    float after[16];
    glMatrixMode(GL_PROJECTION);
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]);
    EXPECT_GE(light.planeCount, 6);
    EXPECT_LE(light.planeCount, 12);
    EXPECT_EQ(light.nearDistance, 100.0f);
    // Every corner of the slice lies inside the light's frustum and sphere.
    PerspectiveCamera part;
    slice(view, 300.0f, part);
    for (const Vec3& c : part.corners) {
        for (int p = 0; p < 6; ++p) EXPECT_GE(light.planes[p].signedDistance(c), -0.01f) << p;
        EXPECT_LE((c - light.boundingSphere.centre).length(), light.boundingSphere.radius * 1.0001f);
    }
    EXPECT_LT(light.fovY, 30.0f);  // a 300 m slice seen from 10 km needs only a narrow view
}

TEST_F(LightCameraTest, FitShrinksUntilACornerLeaves) {
    PerspectiveCamera view, light;
    placeView(view);
    PerspectiveCamera part;
    slice(view, 300.0f, part);
    light.position = Vec3(0, 0, 9000);
    Vec3 target = part.position + part.forward * 150.0f;
    viewState.buildingLightCamera = 1;
    const float half = aimAt(light, part, target);
    EXPECT_GE(half, 0.1f);
    fitFov(light, part, half);
    EXPECT_TRUE(holdsCorners(light, part));
    const float fitted = light.fovY;
    // 5 % narrower no longer holds them.
    light.setFovY(fitted * 0.95f);
    light.applyProjection(true);
    EXPECT_FALSE(holdsCorners(light, part));
    viewState.buildingLightCamera = 0;
}

TEST_F(LightCameraTest, ViewTooCloseEndsAt178) {
    PerspectiveCamera view, light;
    placeView(view);
    PerspectiveCamera part;
    slice(view, 300.0f, part);
    light.position = part.position + part.forward * 150.0f;  // inside the slice
    const Vec3 north(0, 1, 0);
    light.setDirection(Vec3(0, 0, -1), &north);
    viewState.buildingLightCamera = 1;
    fitFov(light, part, 60.0f);
    viewState.buildingLightCamera = 0;
    EXPECT_EQ(light.fovY, 178.0f);
    EXPECT_EQ(light.tanHalfFovYSquared, 3282.135f);
}

TEST_F(LightCameraTest, CasterPlanesOnlyWhereTheLightIsInside) {
    PerspectiveCamera view, light;
    placeView(view);
    light.planeCount = 6;
    light.position = Vec3(0, 100, 5000);  // high above the view: outside at least its top plane
    addCasterPlanes(light, view);
    int inside = 0;
    for (int i = 0; i < 6; ++i)
        if (view.planes[i].signedDistance(light.position) >= 0.0f) ++inside;
    EXPECT_EQ(light.planeCount, 6 + inside);
    EXPECT_LT(inside, 6);
    int k = 6;
    for (int i = 0; i < 6; ++i) {
        if (view.planes[i].signedDistance(light.position) < 0.0f) continue;
        EXPECT_TRUE(vecNear(light.planes[k].normal, view.planes[i].normal, 1e-6f));
        EXPECT_FLOAT_EQ(light.planes[k].d, view.planes[i].d + 5.0f);
        ++k;
    }
}

}  // namespace
