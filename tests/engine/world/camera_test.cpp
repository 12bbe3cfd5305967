// Cameras on the real OpenGL driver (Mesa under Xvfb): projection, frustum,
// window mapping and pick rays; the saved form; the moves, the ground clamp,
// the box and the shake (these need no driver).
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/math_expect.h"
#include "core/io/stream.h"
#include "engine/world/camera.h"
#include "engine/engine_test_clock.h"
#include "engine/world/ground_height.h"
#include "engine/world/view_state.h"
#include "support/gl_test_context.h"

namespace {

constexpr float kDeg = 3.14159265f / 180.0f;

class CameraGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        glViewport(0, 0, 640, 480);
        viewState = ViewState();
    }
    void TearDown() override { viewState = savedView; }
    ViewState savedView = viewState;  // taken before a set-up that may skip

    // A camera at the origin looking along +y.
    void place(Camera& c) {
        c.position = Vec3(0, 0, 0);
        c.setDirection(Vec3(0, 1, 0));
        c.nearDistance = 1.0f;
        c.farDistance = 1000.0f;
    }
};

TEST_F(CameraGlTest, NewCameraIn640x480GetsFovX30) {
    PerspectiveCamera c;
    EXPECT_EQ(c.fovY, 22.5f);
    c.applyProjection(false);
    EXPECT_FLOAT_EQ(c.fovX, 30.0f);
    EXPECT_EQ(viewState.appliedCamera, &c);
    EXPECT_EQ(viewState.camera, &c);
    EXPECT_EQ(c.frustumValid, 1);
}

TEST_F(CameraGlTest, RepeatedApplyLoadsOnceAndPickPointForcesReload) {
    PerspectiveCamera c;
    place(c);
    c.applyProjection(false);
    float loaded[16];
    glGetFloatv(GL_PROJECTION_MATRIX, loaded);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    c.applyProjection(false);  // already applied: nothing is loaded
    float now[16];
    glGetFloatv(GL_PROJECTION_MATRIX, now);
    EXPECT_EQ(now[0], 1.0f);
    c.setPickPoint(320, 240);
    glGetFloatv(GL_PROJECTION_MATRIX, now);
    EXPECT_EQ(now[0], loaded[0]);
    EXPECT_EQ(c.frustumValid, 0);
    c.applyProjection(false);  // applied already: the frustum waits for the next load
    EXPECT_EQ(c.frustumValid, 0);
    c.applyProjection(true);
    EXPECT_EQ(c.frustumValid, 1);
}

TEST_F(CameraGlTest, FrustumPlanesCutAtTheViewEdges) {
    PerspectiveCamera c;
    place(c);
    c.applyProjection(true);
    const float t = std::tan(c.fovY * 0.5f * kDeg);
    const float aspect = 640.0f / 480.0f;
    const float d = 100.0f;
    struct Case {
        Camera::PlaneIndex plane;
        Vec3 onEdge;
    };
    const Case cases[] = {{Camera::LeftPlane, Vec3(-d * t * aspect, d, 0)},
                          {Camera::RightPlane, Vec3(d * t * aspect, d, 0)},
                          {Camera::BottomPlane, Vec3(0, d, -d * t)},
                          {Camera::TopPlane, Vec3(0, d, d * t)},
                          {Camera::NearPlane, Vec3(0, 1, 0)},
                          {Camera::FarPlane, Vec3(0, 1000, 0)}};
    for (const Case& k : cases) {
        const Plane& p = c.planes[k.plane];
        EXPECT_NEAR(p.signedDistance(k.onEdge), 0.0f, 2e-3f * std::max(1.0f, k.onEdge.length() / 100.0f)) << k.plane;
        EXPECT_GT(p.signedDistance(Vec3(0, 50, 0)), 0.0f) << k.plane;  // normals point inward
    }
    EXPECT_TRUE(vecNear(c.nearCentre, Vec3(0, 1, 0), 1e-4f));
    EXPECT_TRUE(vecNear(c.corners[Camera::FarTopRight], Vec3(1000 * t * aspect, 1000, 1000 * t), 0.05f));
    // The sphere holds all eight corners.
    for (const Vec3& corner : c.corners)
        EXPECT_LE((corner - c.boundingSphere.centre).length(), c.boundingSphere.radius);
    EXPECT_TRUE(c.sphereInFrustum(Sphere(Vec3(0, 500, 0), 1)));
    EXPECT_FALSE(c.sphereInFrustum(Sphere(Vec3(0, -5, 0), 1)));
    EXPECT_TRUE(c.sphereInFrustum(Sphere(Vec3(-d * t * aspect - 0.5f, d, 0), 1)));  // straddles the left edge
    const Sphere batch[] = {Sphere(Vec3(0, 500, 0), 1), Sphere(Vec3(0, -5, 0), 1), Sphere(Vec3(0, 1200, 0), 250),
                            Sphere(Vec3(0, 1200, 0), 50), Sphere(Vec3(-d * t * aspect - 2.0f, d, 0), 1)};
    uint8_t shown[5];
    EXPECT_EQ(c.cullSpheres(batch, 5, shown), 2);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(shown[i], c.sphereInFrustum(batch[i]) ? 1 : 0) << i;
}

TEST_F(CameraGlTest, WorldToWindowAgreesWithOpenGLAndPickRayComesBack) {
    PerspectiveCamera c;
    place(c);
    c.position = Vec3(10, -20, 5);
    c.setDirection(Vec3(0.3f, 1, -0.2f));
    c.applyProjection(true);
    double mv[16], pr[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    const GLint vp[4] = {0, 0, 640, 480};
    Vec3 side, up = c.up, dir = c.forward;
    orthonormalizeFrame(dir, up, side);
    for (const Vec3& p : {c.position + dir * 100.0f, c.position + dir * 50.0f + side * 5.0f + up * 3.0f,
                          c.position + dir * 400.0f - side * 60.0f - up * 30.0f}) {
        int32_t x = -1, y = -1;
        ASSERT_TRUE(c.worldToWindow(640, 480, p, x, y, false)) << p;
        double wx, wy, wz;
        ASSERT_EQ(gluProject(p.x, p.y, p.z, mv, pr, vp, &wx, &wy, &wz), GL_TRUE);
        EXPECT_NEAR(x, wx, 1.0) << p;
        EXPECT_NEAR(y, wy, 1.0) << p;
        // Unproject the window point at its depth: back at p.
        double ux, uy, uz;
        ASSERT_EQ(gluUnProject(wx, wy, wz, mv, pr, vp, &ux, &uy, &uz), GL_TRUE);
        EXPECT_TRUE(vecNear(Vec3(float(ux), float(uy), float(uz)), p, 0.05f));
        // The pick ray through the window point passes through p.
        Line ray;
        c.pickRay(ray, float(wx / 640.0), float(wy / 480.0));
        EXPECT_LT(std::sqrt(ray.segmentDistanceSquared(p)), 0.05f) << p;
    }
}

TEST_F(CameraGlTest, CentreMapsToMiddleAndLeftOfViewOnlyWhenAllowed) {
    PerspectiveCamera c;
    place(c);
    c.applyProjection(true);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(c.worldToWindow(640, 480, Vec3(0, 100, 0), x, y, false));
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    const float t = std::tan(c.fovY * 0.5f * kDeg) * 640.0f / 480.0f;
    const Vec3 left(-100 * t - 3.0f, 100, 0);
    EXPECT_FALSE(c.worldToWindow(640, 480, left, x, y, false));
    ASSERT_TRUE(c.worldToWindow(640, 480, left, x, y, true));
    EXPECT_LT(x, 0);
    EXPECT_FALSE(c.worldToWindow(640, 480, Vec3(0, -10, 0), x, y, true));  // behind
    viewState.selectionPicking = 1;
    EXPECT_FALSE(c.worldToWindow(640, 480, Vec3(0, 100, 0), x, y, false));
    EXPECT_EQ(x, 0);
    viewState.selectionPicking = 0;
}

TEST_F(CameraGlTest, CentrePickRayRunsFromNearCentreToFarCentre) {
    PerspectiveCamera c;
    place(c);
    c.applyProjection(true);
    Line ray;
    c.pickRay(ray, 0.5f, 0.5f);
    EXPECT_TRUE(vecNear(ray.origin, c.nearCentre, 1e-4f));
    const Vec3 farCentre = (c.corners[Camera::FarBottomLeft] + c.corners[Camera::FarTopRight]) * 0.5f;
    EXPECT_TRUE(vecNear(ray.end(), farCentre, 0.05f));
}

TEST_F(CameraGlTest, PullBackPutsTheNearPlaneThroughThePosition) {
    PerspectiveCamera c;
    place(c);
    c.position = Vec3(5, 5, 5);
    c.pullBack = 1;
    c.applyProjection(true);
    EXPECT_NEAR(c.planes[Camera::NearPlane].signedDistance(c.position), 0.0f, 1e-4f);
    EXPECT_TRUE(vecNear(c.nearCentre, c.position, 1e-4f));
}

TEST_F(CameraGlTest, OrthoCameraFitsARegion) {
    OrthoCamera c;
    place(c);
    c.nearDistance = 100.0f;
    c.fitToRegion(true, 400, 400, 200.0f, 100.0f);  // wider than the view: the width fits
    EXPECT_NEAR(c.fovX, 2.0f * std::atan2(100.0f, 100.0f) / kDeg, 1e-3f);
    EXPECT_NEAR(c.fovY, c.fovX, 1e-3f);
    c.applyProjection(true);
    EXPECT_FALSE(c.isPerspective());
    EXPECT_EQ(c.frustumValid, 1);
}

TEST(CameraStateTest, SavedFormRoundTripsAndHoldsTheFieldOfView) {
    PerspectiveCamera a;
    a.boundMode = 2;
    a.heightAboveGround = 40.0f;
    a.lookAhead = 120.0f;
    a.bounds.set(-1, 2, -3, 4, -5, 6);
    a.pullBack = 1;
    a.fovY = 45.0f;
    a.fovX = 60.0f;
    a.nearDistance = 2.0f;
    a.farDistance = 5000.0f;
    a.position = Vec3(1, 2, 3);
    a.forward = Vec3(0, 1, 0);
    a.up = Vec3(0, 0, 1);
    MemoryStream s(128);
    a.writeState(s);
    EXPECT_EQ(s.size(), 86u);
    s.rewind();
    PerspectiveCamera b;
    ASSERT_TRUE(b.readState(s));
    EXPECT_EQ(b.boundMode, 2u);
    EXPECT_EQ(b.heightAboveGround, 40.0f);
    EXPECT_EQ(b.lookAhead, 120.0f);
    EXPECT_EQ(b.bounds.maxZ, 6.0f);
    EXPECT_EQ(b.pullBack, 1);
    EXPECT_EQ(b.fovY, 45.0f);
    EXPECT_EQ(b.fovX, 60.0f);
    EXPECT_EQ(b.farDistance, 5000.0f);
    EXPECT_EQ(b.position, a.position);
    EXPECT_FLOAT_EQ(b.tanHalfFovYSquared, std::pow(std::tan(22.5f * kDeg), 2.0f));

    // A stored fovY of 200 reads back as 179 with fovX scaled along.
    a.fovY = 200.0f;
    a.fovX = 100.0f;
    MemoryStream t(128);
    a.writeState(t);
    t.rewind();
    ASSERT_TRUE(b.readState(t));
    EXPECT_EQ(b.fovY, 179.0f);
    EXPECT_FLOAT_EQ(b.fovX, 100.0f * 179.0f / 200.0f);
}

TEST(CameraStateTest, ShortRecordChangesNothing) {
    PerspectiveCamera a;
    a.position = Vec3(7, 8, 9);
    MemoryStream full(128);
    a.writeState(full);
    for (uint32_t cut : {0u, 1u, 9u, 33u, 34u, 50u, 85u}) {
        MemoryStream s(128);
        s.write(full.data(), cut);
        s.rewind();
        PerspectiveCamera b;
        EXPECT_FALSE(b.readState(s)) << cut;
        EXPECT_EQ(b.position, Vec3(1e7f, 1e7f, 1e7f)) << cut;
        EXPECT_EQ(b.fovY, 22.5f) << cut;
    }
}

TEST(CameraStateTest, FieldOfViewRequestsAreHeld) {
    PerspectiveCamera c;
    c.setFovY(0.0f);
    EXPECT_EQ(c.fovY, 1.0f);
    EXPECT_FLOAT_EQ(c.fovX, 30.0f / 22.5f);
    c.setFov(400.0f);
    EXPECT_EQ(c.fovY, 179.0f);
    EXPECT_EQ(c.fovX, 179.0f);
    c.setFov(-3.0f);
    EXPECT_EQ(c.fovY, 1.0f);
    for (float below : {0.5f, 1e-38f, NAN}) {
        c.setFov(below);
        EXPECT_EQ(c.fovY, 1.0f) << below;
    }
    c.setFov(179.5f);
    EXPECT_EQ(c.fovY, 179.0f);
}

// ---- Moves, clamp, box, shake -------------------------------------------------

// Ground that rises by slope metres per metre along +x, sampled every spacing metres.
struct SlopedGround : GroundHeightField {
    float slope = 0.0f;
    float spacing = 2.0f;
    mutable int queries = 0;
    float heightAt(float x, float) const override {
        ++queries;
        return slope * x;
    }
    float sampleSpacing() const override { return spacing; }
};

TEST(CameraMoveTest, SetHeadingTwiceChangesNothingTheSecondTime) {
    PerspectiveCamera c;
    c.position = Vec3(0, 0, 0);
    c.setHeading(1.0f);
    EXPECT_NEAR(c.heading(), 1.0f, 1e-6f);
    const Vec3 f = c.forward, u = c.up;
    c.setHeading(1.0f);
    EXPECT_TRUE(vecNear(c.forward, f, 1e-7f));
    EXPECT_TRUE(vecNear(c.up, u, 1e-7f));
}

TEST(CameraMoveTest, PitchIsBoundedOnlyByNonZeroLimits) {
    PerspectiveCamera c;
    c.position = Vec3(0, 0, 0);
    c.setDirection(Vec3(std::cos(1.0f), 0, std::sin(1.0f)));
    c.pitchBy(0.5f, 0.0f, 1.2f);
    EXPECT_NEAR(c.forward.elevation(), 1.2f, 1e-4f);
    c.setDirection(Vec3(1, 0, 0));
    c.pitchBy(0.5f, 0.0f, 0.0f);
    EXPECT_NEAR(c.forward.elevation(), 0.5f, 1e-4f);
    c.pitchBy(-2.0f, -0.3f, 0.0f);
    EXPECT_NEAR(c.forward.elevation(), -0.3f, 1e-4f);
    EXPECT_NEAR(c.up.dot(c.forward), 0.0f, 1e-5f);
}

TEST(CameraMoveTest, MovesKeepThePreviousPosition) {
    PerspectiveCamera c;
    c.setPosition(1, 2, 3);
    c.translate(1, 1, 1);
    EXPECT_EQ(c.previousPosition, Vec3(1, 2, 3));
    EXPECT_EQ(c.position, Vec3(2, 3, 4));
    c.setDirection(Vec3(3, 4, 10));
    c.moveForward(true, 10.0f);  // the horizontal part is stretched to the whole step
    EXPECT_NEAR(c.position.x, 2 + 6.0f, 1e-4f);
    EXPECT_NEAR(c.position.y, 3 + 8.0f, 1e-4f);
    EXPECT_EQ(c.position.z, 4.0f);
    const Vec3 alongX(1, 0, 0);
    c.setDirection(Vec3(0, 0, 1), &alongX);
    const Vec3 before = c.position;
    c.moveForward(true, 10.0f);  // straight up: no horizontal part
    EXPECT_EQ(c.position, before);
    c.moveForward(false, 10.0f);
    EXPECT_TRUE(vecNear(c.position, before + Vec3(0, 0, 10), 1e-4f));
}

TEST(CameraMoveTest, GroundClampKeepsTheHeightAboveTheHighestGroundAhead) {
    SlopedGround ground;
    ground.slope = 0.1f;
    PerspectiveCamera c;
    c.setPosition(100, 0, 500);
    c.setDirection(Vec3(1, 0, 0));
    c.setGroundClamp(&ground, 40.0f, 50.0f);
    // The fan reaches lookAhead + 0.5 m ahead along +x: ground 0.1 x (150.5).
    EXPECT_NEAR(c.position.z, 0.1f * 150.5f + 40.0f, 0.05f);
    c.translate(0, 0, -100);  // would go lower
    EXPECT_NEAR(c.position.z, 0.1f * 150.5f + 40.0f, 0.05f);
    c.translate(10, 0, 300);  // would go higher
    EXPECT_NEAR(c.position.z, 0.1f * 160.5f + 40.0f, 0.05f);
    c.setHeading(3.14159265f);  // facing down the slope: the camera's own point is highest
    c.translate(0, 0, 0);
    EXPECT_NEAR(c.position.z, 0.1f * 110.0f + 40.0f, 0.05f);
}

TEST(CameraMoveTest, DegenerateGroundSpacingAndLookAheadStillEnd) {
    struct Case {
        float spacing, lookAhead;
    };
    for (const Case& k : {Case{0.0f, 50.0f}, Case{-1.0f, 50.0f}, Case{NAN, 50.0f}, Case{1e-9f, 50.0f},
                          Case{2.0f, 0.0f}, Case{2.0f, 1e9f}}) {
        SlopedGround ground;
        ground.spacing = k.spacing;
        PerspectiveCamera c;
        c.setPosition(0, 0, 0);
        c.setGroundClamp(&ground, 10.0f, k.lookAhead);
        EXPECT_EQ(c.position.z, 10.0f) << k.spacing << " " << k.lookAhead;
        EXPECT_LT(ground.queries, 1100000) << k.spacing << " " << k.lookAhead;
    }
}

TEST(CameraMoveTest, BoxModesBringTheCameraBack) {
    PerspectiveCamera c;
    c.setPosition(0, 0, 10);
    c.setBounds(false, -100, 100, -100, 100, 0, 50);
    c.translate(200, 0, 0);  // through the side x = 100
    EXPECT_TRUE(vecNear(c.position, Vec3(100, 0, 10), 1e-3f));
    c.translate(0, 0, 100);  // only over the top
    EXPECT_TRUE(vecNear(c.position, Vec3(100, 0, 50), 1e-3f));
    c.setBounds(true, -10, 10, -10, 10, 0, 5);  // outside the new box: to its centre, then clamped
    EXPECT_TRUE(vecNear(c.position, Vec3(10, 0, 5), 1e-3f));
    c.translate(-50, 50, 50);
    EXPECT_TRUE(vecNear(c.position, Vec3(-10, 10, 5), 1e-3f));
}

TEST(CameraShakeTest, ShakeDecaysAndThenLeavesTheCameraAlone) {
    enginetest::TestClock clock;
    PerspectiveCamera c;
    c.setPosition(0, 0, 100);
    c.setDirection(Vec3(1, 0, 0));
    CameraShake shake;
    EXPECT_FALSE(shake.apply(c, 0.0f));  // quiet
    shake.intensity = 2.0f;
    clock.advance(50);
    EXPECT_FALSE(shake.apply(c, 0.0f));  // under 100 ms: not stepped yet
    EXPECT_EQ(shake.intensity, 2.0f);
    clock.advance(70);
    const bool shaken = shake.apply(c, 0.0f);
    EXPECT_FLOAT_EQ(shake.intensity, 1.6f);
    // 120 ms since the last step but a frame of 70: one step of 100, nothing carried.
    EXPECT_EQ(shake.lastStepMs, 120u);
    if (shaken) {
        // Moved by the offset: the lowest height (0) lies far below.
        EXPECT_NEAR(c.position.x, shake.offset.x, 1e-4f);
        EXPECT_NEAR(c.position.y, shake.offset.y, 1e-4f);
        EXPECT_NEAR(c.position.z, 100.0f + shake.offset.z, 1e-4f);
        shake.restore();
        EXPECT_EQ(c.position, Vec3(0, 0, 100));
        EXPECT_TRUE(vecNear(c.forward, Vec3(1, 0, 0), 1e-6f));
    }
    int frames = 0;
    while (frames < 400) {
        clock.advance(100);
        if (!shake.apply(c, 0.0f)) break;
        shake.restore();
        ++frames;
    }
    EXPECT_LT(frames, 400);
    EXPECT_EQ(shake.intensity, 0.0f);
    EXPECT_EQ(shake.active, 0);
    EXPECT_LT(shake.offset.lengthSquared(), 4.0000004e-6f);
    EXPECT_EQ(c.position, Vec3(0, 0, 100));
    clock.advance(1000);
    EXPECT_FALSE(shake.apply(c, 0.0f));
    EXPECT_EQ(c.position, Vec3(0, 0, 100));
}

// The lowest height the game screen passes is a world height (the ground
// under the camera plus 0.75 m), not an offset: a shaken camera never goes
// below it, is not lifted to it when it already stood lower, and its shake
// dies away as any other.
TEST(CameraShakeTest, TheLowestHeightBoundsTheShakenCameraAndTheShakeEnds) {
    struct Case {
        const char* name;
        float height;  // the camera's height unshaken
        float lowest;
    };
    const Case cases[] = {
        {"an eye 1.7 m over ground at 30 m", 31.7f, 30.75f},
        {"a camera 200 m up", 230.0f, 30.75f},
        {"a camera already below the lowest height", 30.5f, 30.75f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        enginetest::TestClock clock;
        PerspectiveCamera c;
        c.setPosition(10, 20, k.height);
        c.setDirection(Vec3(1, 0, 0));
        CameraShake shake;
        shake.intensity = 3.0f;
        const float floor = std::min(k.height, k.lowest);
        int frames = 0, shaken = 0;
        for (; frames < 400; ++frames) {
            clock.advance(100);
            if (!shake.apply(c, k.lowest)) break;
            ++shaken;
            EXPECT_GE(c.position.z, floor - 1e-3f);
            // Kicks of at most 3 m decaying by a quarter each step stay within 12 m.
            EXPECT_LE(c.position.z, k.height + 12.0f);
            shake.restore();
            EXPECT_EQ(c.position, Vec3(10, 20, k.height));
        }
        EXPECT_GT(shaken, 0);
        EXPECT_LT(frames, 400);
        EXPECT_EQ(shake.active, 0);
        EXPECT_EQ(c.position, Vec3(10, 20, k.height));
    }
}

// The shake steps on game time: while the game stands, however long the
// frames run on the wall clock, the shake stays as it was; it decays again
// once the game runs.
TEST(CameraShakeTest, APausedGameKeepsItsShake) {
    enginetest::TestClock clock;
    PerspectiveCamera c;
    c.setPosition(0, 0, 100);
    c.setDirection(Vec3(1, 0, 0));
    CameraShake shake;
    shake.intensity = 2.0f;
    clock.advance(100);
    clock.wallTime = clock.frameDelta = 100;
    shake.apply(c, 0.0f);
    shake.restore();
    ASSERT_FLOAT_EQ(shake.intensity, 1.6f);
    const Vec3 offset = shake.offset;
    const float roll = shake.roll, pitch = shake.pitch, yaw = shake.yaw;
    // Ten seconds of paused frames: the wall clock runs, game time stands.
    clock.gameDelta = 0;
    for (int frame = 0; frame < 100; ++frame) {
        clock.wallTime += 100;
        clock.frameDelta = 100;
        shake.apply(c, 0.0f);
        shake.restore();
    }
    EXPECT_FLOAT_EQ(shake.intensity, 1.6f);
    EXPECT_EQ(shake.offset, offset);
    EXPECT_EQ(shake.roll, roll);
    EXPECT_EQ(shake.pitch, pitch);
    EXPECT_EQ(shake.yaw, yaw);
    EXPECT_EQ(shake.lastStepMs, 100u);
    // The game runs on: two steps of game time, two decays.
    clock.advance(200);
    shake.apply(c, 0.0f);
    shake.restore();
    EXPECT_FLOAT_EQ(shake.intensity, 1.6f * 0.8f * 0.8f);
    EXPECT_EQ(shake.lastStepMs, 300u);
}

}  // namespace
