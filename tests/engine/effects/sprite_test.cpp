// Sprites, animated sprites, puffs and beams: sizes and bounds, tints, frame
// selection, life windows and drift, angular size limits, trails, hit and
// visibility tests, frame-list names.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "core/math_expect.h"
#include "core/io/resource_manager.h"
#include "engine/effects/beam.h"
#include "engine/world/camera.h"
#include "engine/engine_test_clock.h"
#include "engine/effects/sprite.h"
#include "engine/world/view_state.h"
#include "support/gl_test_context.h"
#include "support/temp_folder.h"

namespace {

constexpr float kDeg = 3.14159265f / 180.0f;

// The references hold no image, so tests that only compare frame indices need no GL context.
// Sprites are given a pointer to the list, so it must outlive them.
FrameList blankFrames(uint32_t n) {
    FrameList frames;
    for (uint32_t i = 0; i < n; ++i) frames.push_back(std::make_unique<TextureRef>());
    return frames;
}

TEST(SpriteTest, BoundsTintAndPlacement) {
    SpriteObject s(SpriteFacing::TowardViewer, "", nullptr, false, false, 2.0f, 1.0f);
    // The sizes passed are full width and height, and the radius is half the diagonal: the root of
    // 1 squared plus 0.5 squared, about 1.118.
    EXPECT_FLOAT_EQ(s.bounds.radius, std::sqrt(1.25f));
    EXPECT_EQ(s.axis, Vec3(0, 0, 1));
    EXPECT_TRUE(s.allowsTextureReduction());
    const float white[3] = {1, 1, 1}, red[3] = {1, 0, 0};
    s.setColour(red);
    EXPECT_EQ(s.tinted, 1);
    EXPECT_EQ(s.tint[1], 0.0f);
    // White counts as no tint and clears the flag that the red above had set.
    s.setColour(white);
    EXPECT_EQ(s.tinted, 0);
    s.setBrightness(0.25f);
    EXPECT_EQ(s.tinted, 1);
    EXPECT_EQ(s.tint[0], 0.25f);
    EXPECT_EQ(s.tint[2], 0.25f);
    // Brightness below zero is clamped to black. Full brightness, just after, equals white and so
    // switches the tint off again.
    s.setBrightness(-1.0f);
    EXPECT_EQ(s.tint[0], 0.0f);
    s.setBrightness(1.0f);
    EXPECT_EQ(s.tinted, 0);
    s.placeOnAxis(Vec3(3, 4, 5));
    // The given point is the foot of the sprite, not its centre. The centre is moved up the axis
    // by half the height of 1, from 5 to 5.5, and the bounds must move with it.
    EXPECT_EQ(s.position, Vec3(3, 4, 5.5f));
    EXPECT_EQ(s.bounds.centre, s.position);
    // The axis is random, so several draws are checked against the range, which includes -1 but
    // not 1.
    for (int i = 0; i < 20; ++i) {
        s.randomiseAxis();
        for (float c : {s.axis.x, s.axis.y, s.axis.z}) {
            EXPECT_GE(c, -1.0f);
            EXPECT_LT(c, 1.0f);
        }
    }
}

TEST(SpriteTest, FitAngularSizeHoldsTheSubtendedAngle) {
    // The view state is global and will point at a camera local to this test, so it is restored
    // before the camera is gone.
    ViewState saved = viewState;
    PerspectiveCamera camera;
    camera.position = Vec3(0, 0, 0);
    viewState.camera = &camera;
    struct Case {
        float distance, width;
    };
    // The first argument of the fit is the wanted width, 1, and the others are limits of 1 and 5
    // degrees. At 1000 away it would span about 0.06 degrees and is widened to 17.455; at 20 it
    // spans about 2.9 and stays; at 5 it spans about 11.3 and shrinks to 0.437.
    for (const Case& c : {Case{1000.0f, std::tan(1.0f * kDeg) * 1000.0f}, Case{20.0f, 1.0f},
                          Case{5.0f, std::tan(5.0f * kDeg) * 5.0f}}) {
        SpriteObject s(SpriteFacing::TowardViewer, "", nullptr, false, false, 4.0f, 2.0f);
        s.position = Vec3(0, c.distance, 0);
        s.fitAngularSize(1.0f, 1.0f, 5.0f);
        EXPECT_NEAR(s.halfWidth * 2.0f, c.width, 1e-3f) << c.distance;
        EXPECT_NEAR(s.halfHeight * 2.0f, c.width * 0.5f, 1e-3f) << c.distance;  // aspect kept
        EXPECT_FLOAT_EQ(s.bounds.radius, std::hypot(s.halfWidth, s.halfHeight));
    }
    // These are the widths worked out as plain numbers. The cases above get theirs from kDeg, so a
    // wrong constant would show only here.
    EXPECT_NEAR(std::tan(1.0f * kDeg) * 1000.0f, 17.455f, 1e-2f);
    EXPECT_NEAR(std::tan(5.0f * kDeg) * 5.0f, 0.437f, 1e-3f);
    viewState = saved;
}

TEST(SpriteTest, QuadFacesTheViewer) {
    ViewState saved = viewState;
    PerspectiveCamera camera;
    camera.position = Vec3(0, -10, 0);
    camera.setDirection(Vec3(0, 1, 0));
    viewState.camera = &camera;
    SpriteObject s(SpriteFacing::TowardViewer, "", nullptr, false, false, 2.0f, 1.0f);
    s.position = Vec3(0, 0, 0);
    Vec3 n, r, u;
    s.quadBasis(n, r, u);
    EXPECT_TRUE(vecNear(n, Vec3(0, -1, 0), 1e-6f));
    EXPECT_TRUE(vecNear(u, Vec3(0, 0, 1), 1e-6f));
    Vec3 corners[4];
    s.quadCorners(r, u, corners);
    // Corners 0 and 2 lie opposite each other, so their distance is the full diagonal of a 2 by 1
    // quad, the root of 5.
    EXPECT_NEAR((corners[2] - corners[0]).length(), std::sqrt(5.0f), 1e-5f);
    SpriteObject turning(SpriteFacing::AboutAxis, "", nullptr, false, false, 2.0f, 1.0f);
    turning.position = Vec3(0, 0, 0);
    camera.position = Vec3(-10, 0, 30);  // high above: the quad still stands upright
    // The up vector is the sprite's axis, so the viewer's height of 30 drops out and only the
    // offset along x turns the quad. Note that this normal points away from the viewer, while the
    // one above points towards it.
    turning.quadBasis(n, r, u);
    EXPECT_TRUE(vecNear(u, Vec3(0, 0, 1), 1e-6f));
    EXPECT_TRUE(vecNear(n, Vec3(1, 0, 0), 1e-6f));  // away from the viewer along the ground
    viewState = saved;
}

TEST(AnimatedSpriteTest, FrameSelection) {
    enginetest::TestClock clock;
    FrameList frames = blankFrames(25);
    struct Case {
        bool looping;
        uint32_t at;
        int32_t frame;
    };
    // With 25 frames in 1000 ms each frame lasts 40 ms and fractions are dropped: 480 gives 12 and
    // 959 gives 23. Looping wraps the time first, so 1479 counts as 479 and gives 11. Without
    // looping, the last frame, 24, stays from 960 on.
    for (const Case& c : {Case{true, 480, 12}, Case{true, 1000, 0}, Case{true, 1479, 11}, Case{false, 480, 12},
                          Case{false, 959, 23}, Case{false, 960, 24}, Case{false, 50000, 24}}) {
        clock.gameTime = 100;
        AnimatedSprite s(SpriteFacing::TowardViewer, &frames, 1000, 0, c.looping, nullptr, false, false, 1, 1);
        s.frameClockStart = 100;
        clock.gameTime = 100 + c.at;
        EXPECT_EQ(s.currentFrame(), c.frame) << c.looping << " " << c.at;
    }
    // A clock start in the future shows frame 0 and restarts at the current time.
    clock.gameTime = 100;
    AnimatedSprite s(SpriteFacing::TowardViewer, &frames, 1000, 500, false, nullptr, false, false, 1, 1);
    // The start is the game time of 100 plus the delay of 500. It has to be checked before
    // currentFrame is called, because that call changes it.
    EXPECT_EQ(s.frameClockStart, 600u);
    EXPECT_EQ(s.currentFrame(), 0);
    EXPECT_EQ(s.frameClockStart, 100u);
    s.setTime(300);
    EXPECT_EQ(s.frameClockStart, 300u);
    EXPECT_EQ(s.timeStamp, 300u);
    // No frames, or a looping sprite of no duration: nothing to divide by.
    AnimatedSprite empty(SpriteFacing::TowardViewer, nullptr, 1000, 0, true, nullptr, false, false, 1, 1);
    // The result is -1 when there are no frames, so a caller must test it before using it as an
    // index.
    EXPECT_EQ(empty.currentFrame(), -1);
    AnimatedSprite instant(SpriteFacing::TowardViewer, &frames, 0, 0, true, nullptr, false, false, 1, 1);
    EXPECT_EQ(instant.currentFrame(), 24);  // an animation of no length has played through
}

// A puff that grows and fades as it ages, as the effect code's puffs do.
struct GrowingPuff : PuffSprite {
    using PuffSprite::PuffSprite;
    int updates = 0;
    // The counter shows when advance calls this hook. A step of 100 ms adds 0.1 to the half width
    // and takes 0.05 off the fade, which never drops below 0.
    void update(int32_t dtMs) override {
        ++updates;
        halfWidth += 0.001f * static_cast<float>(dtMs);
        fade = std::max(0.0f, fade - 0.0005f * static_cast<float>(dtMs));
    }
};

TEST(PuffSpriteTest, LifeWindowDriftGrowthAndFade) {
    enginetest::TestClock clock;
    clock.gameTime = 1000;
    FrameList frames = blankFrames(4);
    GrowingPuff puff(SpriteFacing::TowardViewer, &frames, false, 2000, 500, 2.0f, 2.0f, 0.8f, 0.0f, 1.0f);
    // The window opens at the game time plus the delay, 1000 + 500, and closes a life of 2000
    // later, at 3500.
    EXPECT_EQ(puff.lifeStart, 1500u);
    EXPECT_EQ(puff.lifeEnd, 3500u);
    EXPECT_EQ(puff.fade, 1.0f);
    EXPECT_FLOAT_EQ(puff.sink, 0.0098f);
    puff.position = Vec3(0, 0, 10);
    puff.velocity = Vec3(1, 0, 0);
    // Inside the delay: no motion, no update, no opacity.
    clock.gameTime = 1400;
    puff.advance(100);
    EXPECT_EQ(puff.position, Vec3(0, 0, 10));
    EXPECT_EQ(puff.updates, 0);
    EXPECT_EQ(puff.currentAlpha(), 0.0f);
    clock.gameTime = 1500;
    // The start of the window belongs to it: at exactly 1500 the puff is already visible and
    // moves.
    EXPECT_FLOAT_EQ(puff.currentAlpha(), 0.8f * 1.0f * 1.0f * 1.0f);
    puff.advance(100);
    // Sinking: 0.0098 m/s per ms of downward speed.
    EXPECT_FLOAT_EQ(puff.velocity.z, -0.98f);
    // The velocity is changed first and the new value moves the puff: 0.98 m/s down for 0.1 s is
    // 0.098. Moving first would have left the height at 10.
    EXPECT_TRUE(vecNear(puff.position, Vec3(0.1f, 0, 10 - 0.098f), 1e-5f));
    EXPECT_EQ(puff.updates, 1);
    EXPECT_FLOAT_EQ(puff.halfWidth, 1.1f);
    EXPECT_FLOAT_EQ(puff.fade, 0.95f);
    // Opacity follows both changes made by update: 0.8 times the fade of 0.95 times the grown half
    // width of 1.1 gives 0.836.
    EXPECT_FLOAT_EQ(puff.currentAlpha(), 0.8f * 0.95f * 1.1f * 1.0f);
    puff.advance(0);  // still updated, not moved
    EXPECT_EQ(puff.updates, 2);
    clock.gameTime = 3500;
    puff.advance(100);
    // The end of the window lies outside it, so at exactly 3500 the puff is neither updated nor
    // visible.
    EXPECT_EQ(puff.updates, 2);
    EXPECT_EQ(puff.currentAlpha(), 0.0f);
    // setTime moves the window and the frame clock with the stamp.
    const uint32_t start = puff.lifeStart, clockStart = puff.frameClockStart;
    // The times are shifted by the change of the stamp and not set to it, so delay and life keep
    // their lengths: the end is the old start plus 2000 plus 700.
    puff.setTime(puff.timeStamp + 700);
    EXPECT_EQ(puff.lifeStart, start + 700);
    EXPECT_EQ(puff.lifeEnd, start + 2700);
    EXPECT_EQ(puff.frameClockStart, clockStart + 700);
}

TEST(PuffSpriteTest, DragNeverSpeedsUp) {
    enginetest::TestClock clock;
    FrameList frames = blankFrames(1);
    // A drag step that took away more than the whole velocity would turn it round and could make
    // it grow. The larger values provoke that, starting from a speed of 50, the length of (30, 40,
    // 0).
    for (float drag : {1.0f, 100.0f, 1e9f}) {
        PuffSprite puff(SpriteFacing::TowardViewer, &frames, false, 1000, 0, 1, 1, 1, drag, 0.0f);
        puff.velocity = Vec3(30, 40, 0);
        puff.advance(50);
        const float s = puff.velocity.length();
        EXPECT_LE(s, 50.0f) << drag;
        EXPECT_GE(s, 0.0f) << drag;
        EXPECT_TRUE(std::isfinite(puff.position.x)) << drag;
    }
}

TEST(SpriteTest, BackToFrontOrder) {
    // The sprites are owned here and sorted through plain pointers, so the owning list keeps the
    // creation order for the comparison below.
    std::vector<std::unique_ptr<SpriteObject>> owned;
    std::vector<SpriteObject*> order;
    for (float y : {5.0f, 50.0f, 20.0f, 50.0f, 1.0f}) {
        owned.push_back(std::make_unique<SpriteObject>(SpriteFacing::TowardViewer, "", nullptr, false, false, 1, 1));
        owned.back()->position = Vec3(0, y, 0);
        order.push_back(owned.back().get());
    }
    sortBackToFront(order, Vec3(0, 0, 0));
    // The distances are 5, 50, 20, 50 and 1, which gives the indices 1, 3, 2, 0, 4. The two
    // sprites at 50 must keep their order of insertion, so the sort has to be stable.
    const SpriteObject* expected[] = {owned[1].get(), owned[3].get(), owned[2].get(), owned[0].get(), owned[4].get()};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(order[size_t(i)], expected[i]) << i;
}

TEST(BeamTest, EndsTailsAndCaps) {
    BeamSprite beam("", false, 0.6f);
    // The cap fraction is clamped: 0.6 comes down to just under one half, and -0.2 below comes up
    // to 0.
    EXPECT_EQ(beam.capFraction, 0.4999999f);
    EXPECT_FALSE(beam.allowsTextureReduction());
    EXPECT_EQ(BeamSprite("", false, -0.2f).capFraction, 0.0f);
    EXPECT_EQ(beam.halfWidth, 0.5f);
    EXPECT_EQ(beam.bounds.radius, 0.5f);
    const Vec3 p(5, 5, 5);
    beam.setEnds(&p, &p);
    // Equal ends would give an axis of zero length, which has no direction. A tiny axis along x
    // takes its place, and the radius stays at the half width.
    EXPECT_EQ(beam.axis, Vec3(1e-4f, 0, 0));
    EXPECT_EQ(beam.bounds.radius, 0.5f);
    const Vec3 a(0, 0, 0), b(10, 0, 0), c(0, 20, 0);
    beam.setEnds(&a, &b);
    EXPECT_EQ(beam.position, Vec3(5, 0, 0));
    // The axis is half the beam, from the midpoint to the end, so the radius is 5 plus the half
    // width of 0.5.
    EXPECT_EQ(beam.bounds.radius, 5.5f);
    beam.setEnds(nullptr, &c);  // the start stays
    EXPECT_TRUE(vecNear(beam.position - beam.axis, a, 1e-5f));
    EXPECT_TRUE(vecNear(beam.position + beam.axis, c, 1e-5f));
    // A tail point: the trail spans tail to position.
    beam.position = Vec3(0, 0, 0);
    const Vec3 tail(-8, 0, 0);
    beam.setTail(&tail);
    EXPECT_TRUE(vecNear(beam.tailPoint(), tail, 1e-5f));
    // After setTail the position is the front end of the beam and no longer its middle, so the
    // centre of the bounds lies halfway to the tail: -4, with a radius of 4 plus 0.5.
    EXPECT_TRUE(vecNear(beam.bounds.centre, Vec3(-4, 0, 0), 1e-5f));
    EXPECT_FLOAT_EQ(beam.bounds.radius, 4.5f);
}

TEST(BeamTest, TrailFollowsMotionOrVelocity) {
    TracerBeam shell("", true, 0.0f);
    shell.trailTime = 1.0f / 70.0f;
    shell.previousPosition = Vec3(0, 0, 0);
    shell.position = Vec3(35, 0, 0);
    shell.velocity = Vec3(700, 0, 0);
    // With no tail point given, the trail is worked out from the distance moved since the previous
    // position, and from the velocity only if there was no movement.
    shell.setTail(nullptr);
    EXPECT_TRUE(vecNear(shell.axis, Vec3(17.0f, 0, 0), 1e-4f));  // half of 35, less the half width
    // At 700 m/s for 1/70 s it is drawn 20 m long: a half extent of 10.
    EXPECT_NEAR(shell.drawnAxis().length(), 10.0f, 1e-4f);
    // Did not move: the direction comes from the velocity.
    shell.previousPosition = shell.position;
    shell.velocity = Vec3(0, 0, -50);
    shell.setTail(nullptr);
    EXPECT_LT(shell.axis.z, 0.0f);
    EXPECT_NEAR(shell.axis.length(), 1e-5f, 1e-9f);
    // Neither moved nor moving: a tiny finite beam.
    shell.velocity = Vec3();
    shell.setTail(nullptr);
    // Scaling a zero velocity to unit length would divide by zero, and the result would spread
    // into the bounds.
    EXPECT_TRUE(finite(shell.axis));
    EXPECT_GT(shell.axis.length(), 0.0f);
    EXPECT_TRUE(finite(shell.bounds.centre));
}

TEST(BeamTest, SegmentsHitTheBeam) {
    BeamSprite beam("", false, 0.0f);
    const Vec3 a(0, 0, 0), b(10, 0, 0);
    beam.setEnds(&a, &b);
    HitList hits;
    // A line is a start and an extent, so this one runs from y = -3 to y = 3 and meets the side of
    // the beam at -0.5, its half width. Only the entry point is filled in; the second point stays
    // zero.
    EXPECT_TRUE(beam.lineHits(Line(Vec3(5, -3, 0), Vec3(0, 6, 0)), hits));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_TRUE(vecNear(hits[0].points[0], Vec3(5, -0.5f, 0), 1e-4f));
    EXPECT_EQ(hits[0].points[1], Vec3());
    EXPECT_FALSE(beam.lineHits(Line(Vec3(5, -3, 0), Vec3(0, 2, 0)), hits));  // stops short
    // At x = 12 the line passes beyond the end of the beam at 10 by more than the half width.
    EXPECT_FALSE(beam.lineHits(Line(Vec3(12, -3, 0), Vec3(0, 6, 0)), hits));
    EXPECT_TRUE(beam.boundsHitByLine(Line(Vec3(5, -3, 0), Vec3(0, 2, 0))));  // the infinite line does
    // The misses added nothing to the list, so hits can be collected from several objects in one
    // list.
    EXPECT_EQ(hits.size(), 1u);
}

TEST(BeamTest, VisibilityAgainstTheFrustum) {
    REQUIRE_GL_CONTEXT();
    glViewport(0, 0, 640, 480);
    const ViewState saved = viewState;
    PerspectiveCamera camera;
    camera.position = Vec3(0, 0, 0);
    camera.setDirection(Vec3(0, 1, 0));
    camera.farDistance = 1000.0f;
    camera.applyProjection(true);
    BeamSprite beam("", false, 0.0f);
    const Vec3 left(-500, 100, 0), right(500, 100, 0);
    beam.setEnds(&left, &right);  // both ends off screen, on opposite sides
    // A test of the two end points alone would reject this beam, although its middle crosses the
    // view at a distance of 100.
    EXPECT_TRUE(beam.isVisibleTo(camera));
    const Vec3 b1(-5, -3, 0), b2(5, -3, 0);  // behind the near plane by more than the half width
    beam.setEnds(&b1, &b2);
    EXPECT_FALSE(beam.isVisibleTo(camera));
    const Vec3 s1(-5, 0.8f, 0), s2(5, 0.8f, 0);  // behind it by less than the half width
    beam.setEnds(&s1, &s2);
    // The centre line at 0.8 is too near to be seen, but the half width of 0.5 reaches out to 1.3,
    // so the thickness has to be part of the test.
    EXPECT_TRUE(beam.isVisibleTo(camera));
    viewState = saved;
}

TEST(FrameListTest, NamesAreNumberedFromOne) {
    REQUIRE_GL_CONTEXT();
    const testsupport::TempFolder temp("brov-frames");
    const std::filesystem::path folder = temp.fsPath();
    // Sizes tell the frames apart: frame i is 2^(i+1) pixels wide.
    const uint32_t pixel = 0xFF336699u;
    struct File {
        const char* name;
        int side;
    };
    for (const File& f : {File{"smoke", 2}, File{"fire001", 4}, File{"fire002", 8}, File{"fire003", 16}})
        ASSERT_TRUE(writeBmpFile((folder / (std::string(f.name) + ".bmp")).string(), f.side, f.side,
                                 std::vector<uint32_t>(size_t(f.side * f.side), pixel).data(), false));
    ResourceManager resources;
    // The bitmaps must be on disk before the scan, which is how the loader comes to find them by
    // bare name.
    resources.rescanFolder(FilePath(folder.string(), true), true);
    FrameList frames;
    // With a count above one, the names are the base name plus a three-digit number from 001 to
    // the count.
    loadFrameList(frames, "fire", 3, 0);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0]->width, 4);
    EXPECT_EQ(frames[1]->width, 8);
    EXPECT_EQ(frames[2]->width, 16);
    // A count of one uses the bare name without a number. The size of 1 also shows that loading
    // replaces the three earlier frames and does not add to them.
    loadFrameList(frames, "smoke", 1, 0);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->width, 2);
    destroyFrameList(frames);
    EXPECT_TRUE(frames.empty());
}

}  // namespace
