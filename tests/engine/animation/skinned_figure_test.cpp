// The skinned figure: clip-carried motion, turns, the stored motion state, the
// ground tilt, replicated positions, and walking in strides to a point.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <vector>

#include "core/math_expect.h"
#include "core/io/stream.h"
#include "engine/animation_fixture.h"
#include "engine/engine_test_clock.h"
#include "engine/animation/skinned_figure.h"
#include "engine/model_test_support.h"

using namespace animtest;
using enginetest::TestClock;

namespace {

struct Slope : GroundHeightField {
    float dzdx = 0.0f;
    float heightAt(float x, float) const override { return dzdx * x; }
    float sampleSpacing() const override { return 1.0f; }
};

struct FigureTest : testing::Test {
    TestClock clock;
    ClipFolder data;
    Slope ground;

    void SetUp() override {
        clock.gameTime = 1000;
        data.write("fx step", chainClip(1000, 0.0f, 1.0f));
        const char* elevation[] = {"-level-long", "-level-short", "-up-long", "-up-short", "-down-long", "-down-short"};
        const float travel[] = {2.0f, 1.2f, 1.8f, 1.0f, 1.8f, 1.0f};
        for (int i = 0; i < 6; ++i) data.write(std::string("fx walk") + elevation[i], chainClip(1000, 0.0f, travel[i]));
        AniFile turn = chainClip(800, 0.0f);
        turn.tracks[0].rotationKeys = {{0, Quaternion::identity()}, {800, turnZ(kPi / 2)}};
        for (const char* s : {"-right-90", "-right-180", "-left-90", "-left-180"})
            data.write(std::string("fx turn") + s, turn);
        data.scan();
    }
    void run(SkinnedFigure& f, uint32_t ms, uint32_t frame = 50) {
        for (uint32_t t = 0; t < ms; t += frame) {
            clock.advance(frame);
            uint32_t dt = frame;
            if (f.motion.mode == kFigureWalking) f.updateWalk(dt);
            else if (f.motion.mode == kFigureClipMotion) f.updateClipMotion(dt);
            else if (f.motion.mode == kFigureTurning) f.updateTurn(dt);
        }
    }
};

TEST_F(FigureTest, AClipCarriesTheFigureAlongItsHeading) {
    AnimationClipRef step;
    ASSERT_TRUE(step.acquire("fx step", true, false, true, true, true, false));
    SkinnedFigure f(&ground, "");
    f.setHeading(kPi / 2);
    f.startClipMotion(step, false, true);
    EXPECT_EQ(f.motion.mode, kFigureClipMotion);
    EXPECT_TRUE(vecNear(f.motion.segmentEnd, Vec3(0, 1, 0), 1e-5f));
    clock.advance(500);
    uint32_t dt = 500;
    EXPECT_FALSE(f.updateClipMotion(dt));
    EXPECT_EQ(dt, 0u);
    EXPECT_TRUE(vecNear(f.position, Vec3(0, 0.5f, 0), 1e-5f));
    // The clip ends 200 ms into this frame: the rest goes back to the caller.
    clock.advance(700);
    dt = 700;
    EXPECT_TRUE(f.updateClipMotion(dt));
    EXPECT_EQ(dt, 200u);
    EXPECT_TRUE(vecNear(f.position, Vec3(0, 1, 0), 1e-5f));
    EXPECT_EQ(f.motion.mode, kFigureIdle);
}

// The animator tells the instance when a pose came out as the last one: a
// clip that has run out of keys holds, a new clip or a moved bone does not,
// and what it hands over is the skeleton's pose in every case.
TEST_F(FigureTest, TheAnimatorTellsWhenThePoseHeldStill) {
    AnimationClipRef step, walk;
    ASSERT_TRUE(step.acquire("fx step", true, false, false, false, false, false));
    ASSERT_TRUE(walk.acquire("fx walk-level-long", true, true, false, false, false, false));
    SkinnedFigure f(&ground, "");
    ChannelAnimator& a = *f.animator;
    a.skeleton.primary.play(step, 0, 1000);
    struct Step {
        const char* what;
        uint32_t at;
        const AnimationClipRef* play;
        bool same;
    };
    const Step steps[] = {
        {"the first pose", 1200, nullptr, false},
        {"the root still travels", 1700, nullptr, false},
        {"the same time again", 1700, nullptr, true},
        {"the last key reached", 2000, nullptr, false},
        {"past the last key", 2300, nullptr, true},
        {"long past it", 9000, nullptr, true},
        {"another clip", 9050, &walk, false},
        {"the looping clip moves on", 9100, nullptr, false},
    };
    std::vector<BonePose> pose;
    for (const Step& s : steps) {
        if (s.play) a.skeleton.primary.play(*s.play, 0, s.at);
        EXPECT_EQ(a.poseAgain(s.at, f.mesh, pose), s.same) << s.what;
        ASSERT_EQ(pose.size(), a.skeleton.pose.size()) << s.what;
        for (size_t i = 0; i < pose.size(); ++i) {
            const BonePose made{a.skeleton.pose[i].boneId, a.skeleton.pose[i].transform};
            EXPECT_TRUE(sameBonePose(pose[i], made)) << s.what;
        }
    }
    // Zeros of the other sign are another pose: the skin is made again.
    BonePose p, q;
    q.matrix.m[1] = -0.0f;
    EXPECT_FALSE(sameBonePose(p, q));
}

TEST_F(FigureTest, ATurnEndsOnItsAngle) {
    TurnBlendSet set;
    ASSERT_TRUE(set.load("fx turn", false));
    SkinnedFigure f(&ground, "");
    f.startTurn(set, true, kPi / 2);
    run(f, 400);
    EXPECT_NEAR(f.heading(), kPi / 4, 1e-4f);
    run(f, 600);
    EXPECT_EQ(f.motion.mode, kFigureIdle);
    EXPECT_NEAR(f.heading(), kPi / 2, 1e-5f);
}

TEST_F(FigureTest, TheStoredMotionStateIsOneByteWhenIdleAndRoundTrips) {
    FigureMotionState idle;
    MemoryStream s(64);
    idle.write(s);
    EXPECT_EQ(s.size(), 1u);

    FigureMotionState w;
    w.mode = kFigureWalking;
    w.turning = 1;
    w.tiltTo = -1e-5f;
    w.tiltEndMs = 77;
    w.heightOffsetTo = 0.25f;
    w.stepsPerCycle = 2;
    w.stepsLeft = 1;
    w.stepHalfMs = 500;
    w.stepRemainingMs = 123;
    w.stride = 0.75f;
    w.elevation = -0.5f;
    w.targetHeading = 1.5f;
    w.moveTarget = Vec3(1, 2, 3);
    w.finalTarget = Vec3(4, 5, 6);
    w.segmentEnd = Vec3(7, 8, 9);
    w.headingRate = 0.3f;
    MemoryStream t(256);
    w.write(t);
    EXPECT_EQ(t.size(), 1u + 28u + 40u + 3u + 8u + 16u + 24u);
    t.seek(0, kSeekStart);
    SkinnedFigure f(t);
    EXPECT_EQ(f.motion.mode, kFigureWalking);
    EXPECT_EQ(f.motion.turning, 1);
    EXPECT_EQ(f.motion.tiltTo, -1e-5f);
    EXPECT_EQ(f.motion.tiltEndMs, 77u);
    EXPECT_EQ(f.motion.stepsLeft, 1u);
    EXPECT_EQ(f.motion.stepRemainingMs, 123u);
    EXPECT_EQ(f.motion.elevation, -0.5f);
    EXPECT_TRUE(vecNear(f.motion.finalTarget, Vec3(4, 5, 6), 0.0f));
    EXPECT_TRUE(vecNear(f.motion.segmentEnd, Vec3(7, 8, 9), 0.0f));
    EXPECT_EQ(f.motion.headingRate, 0.3f);
    EXPECT_EQ(f.sampleTimeMs, clock.gameTime);

    // A state cut short, or of an unknown mode, is refused.
    MemoryStream cut(8);
    cut.write(t.data(), 10);
    cut.seek(0, kSeekStart);
    FigureMotionState back;
    EXPECT_FALSE(back.read(cut));
    MemoryStream bad(8);
    writeU8(bad, 0xE0);  // mode 7
    bad.seek(0, kSeekStart);
    EXPECT_FALSE(back.read(bad));
}

TEST_F(FigureTest, TheGroundTiltFollowsTheSlope) {
    SkinnedFigure f(&ground, "");
    f.startGroundTilt(0, 0.5f);
    EXPECT_EQ(f.motion.tiltTo, -1e-5f);  // level ground still follows
    f.clearGroundTilt(0);
    EXPECT_EQ(f.motion.tiltTo, 0.0f);

    // A figure in a dip: both ends higher, the offset scaled by 0.85.
    struct Dip : GroundHeightField {
        float heightAt(float x, float y) const override { return x * x + y * y; }
        float sampleSpacing() const override { return 1.0f; }
    } dip;
    f.groundMap = &dip;
    f.startGroundTilt(200, 0.5f);
    EXPECT_NEAR(f.motion.heightOffsetTo, 0.25f * 0.85f, 1e-6f);
    struct Ridge : GroundHeightField {
        float heightAt(float x, float y) const override { return -(x * x + y * y); }
        float sampleSpacing() const override { return 1.0f; }
    } ridge;
    f.groundMap = &ridge;
    f.startGroundTilt(200, 0.5f);
    EXPECT_NEAR(f.motion.heightOffsetTo, -0.25f * 0.4f, 1e-6f);

    // Facing uphill on a slope the body pitches back by the slope's angle.
    ground.dzdx = 0.5f;
    f.groundMap = &ground;
    f.startGroundTilt(0, 0.5f);
    EXPECT_NEAR(f.motion.tiltTo, std::atan2(-0.5f, 1.0f), 1e-6f);
    const Vec3 before = f.position;
    f.applyDisplayPose();
    EXPECT_EQ(f.motion.displayPoseApplied, 1);
    f.restoreDisplayPose();
    EXPECT_EQ(f.motion.displayPoseApplied, 0);
    EXPECT_TRUE(vecNear(f.position, before, 0.0f));
}

// The posted positions lead the drawn figure on along their step only while
// they are recent and close: at most 999 ms apart, the step to now within 3 m.
TEST(FigureExtrapolation, OnlyRecentShortStepsAreCarriedOn) {
    struct Case {
        const char* what;
        uint32_t previous, sample, now;
        Vec3 from, to;
        std::optional<Vec3> expected;
    };
    const Case cases[] = {
        {"300 ms apart, 2/3 of a step on", 2500, 2800, 3000, Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1 + 200.0f / 300.0f, 0, 0)},
        {"999 ms apart", 1801, 2800, 3000, Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1 + 200.0f / 999.0f, 0, 0)},
        {"1000 ms apart", 1800, 2800, 3000, Vec3(0, 0, 0), Vec3(1, 0, 0), std::nullopt},
        {"the newer 999 ms before now", 2700, 2800, 3799, Vec3(0, 0, 0), Vec3(0.1f, 0, 0), Vec3(0.1f + 0.999f, 0, 0)},
        {"the newer 1000 ms before now", 2700, 2800, 3800, Vec3(0, 0, 0), Vec3(0.1f, 0, 0), std::nullopt},
        {"a step of exactly 3 m", 2700, 2800, 2900, Vec3(0, 0, 0), Vec3(3, 0, 0), Vec3(6, 0, 0)},
        {"a step just over 3 m", 2700, 2800, 2900, Vec3(0, 0, 0), Vec3(3.001f, 0, 0), std::nullopt},
        {"a longer step over a shorter time", 2700, 2800, 2850, Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(6, 0, 0)},
        {"the same point twice", 2700, 2800, 3000, Vec3(1, 1, 0), Vec3(1, 1, 0), std::nullopt},
        {"no time since the newer", 2700, 2800, 2800, Vec3(0, 0, 0), Vec3(1, 0, 0), std::nullopt},
        {"only one position posted", 0, 2800, 3000, Vec3(0, 0, 0), Vec3(1, 0, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Vec3> got = extrapolatedPosition(c.previous, c.from, c.sample, c.to, c.now);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (got) {
            EXPECT_TRUE(vecNear(*got, *c.expected, 1e-5f)) << c.what;
        }
    }
}

// The figure's own state, as the next computed turn reads it.
struct OwnFigureState {
    explicit OwnFigureState(SkinnedFigure& f)
        : position(f.position), orientation(f.orientation), bounds(f.bounds.centre) {
        MemoryStream s(256);
        f.motion.write(s);
        motion.assign(s.data(), s.data() + s.size());
        for (const AnimationChannel& c : f.skeleton().primary.channels)
            channels.push_back({c.clipRef, c.startMs, c.stateMs, c.currentWeight, c.targetWeight});
    }
    struct Channel {
        const AnimationClipRef* clip;
        uint32_t start, state;
        float weight, target;
        bool operator==(const Channel&) const = default;
    };
    bool operator==(const OwnFigureState& o) const {
        return position == o.position && orientation.w == o.orientation.w && orientation.x == o.orientation.x &&
               orientation.y == o.orientation.y && orientation.z == o.orientation.z && bounds == o.bounds &&
               motion == o.motion && channels == o.channels;
    }
    Vec3 position;
    Quaternion orientation;
    Vec3 bounds;
    std::vector<uint8_t> motion;
    std::vector<Channel> channels;
};

TEST_F(FigureTest, ThePlaybackCarriesEachScriptedMoveOnAndLeavesTheFigureAsTheRecordsSetIt) {
    ElevationBlendSet walk;
    ASSERT_TRUE(walk.load("fx walk", nullptr, nullptr, nullptr, nullptr, false));
    TurnBlendSet turn;
    ASSERT_TRUE(turn.load("fx turn", false));
    AnimationClipRef step;
    ASSERT_TRUE(step.acquire("fx step", true, false, true, true, true, false));
    struct Case {
        const char* what;
        void (*start)(SkinnedFigure&, ElevationBlendSet&, TurnBlendSet&, const AnimationClipRef&);
        uint32_t ms;
        Vec3 place;
        float heading;
    };
    const Case cases[] = {
        {"mode 1: a walk of 10 m, one step of 1 m in 500 ms",
         [](SkinnedFigure& f, ElevationBlendSet& w, TurnBlendSet&, const AnimationClipRef&) {
             f.startWalk(Vec3(10, 0, 0), false, w, nullptr, true, 0.0f);
         },
         500, Vec3(1, 0, 0), 0.0f},
        {"mode 2: half of a quarter turn",
         [](SkinnedFigure& f, ElevationBlendSet&, TurnBlendSet& t, const AnimationClipRef&) {
             f.startTurn(t, true, kPi / 2);
         },
         400, Vec3(0, 0, 0), kPi / 4},
        {"mode 3: half of a clip's metre",
         [](SkinnedFigure& f, ElevationBlendSet&, TurnBlendSet&, const AnimationClipRef& c) {
             f.startClipMotion(c, false, true);
         },
         500, Vec3(0.5f, 0, 0), 0.0f},
        {"mode 4: half way to a point 4 m off",
         [](SkinnedFigure& f, ElevationBlendSet&, TurnBlendSet&, const AnimationClipRef& c) {
             f.startMoveTo(c, Vec3(4, 0, 0), true, 0.0f, 1.0f);
         },
         500, Vec3(2, 0, 0), 0.0f},
    };
    for (const Case& c : cases) {
        clock.gameTime = 1000;
        SkinnedFigure f(&ground, "");
        c.start(f, walk, turn, step);
        const OwnFigureState recorded(f);
        // The frame the record came in draws the figure as recorded.
        f.replayStep();
        ASSERT_EQ(f.playback.shown, 1) << c.what;
        EXPECT_TRUE(vecNear(f.playback.position, f.position, 0.0f)) << c.what;
        for (uint32_t t = 0; t < c.ms; t += 50) {
            clock.advance(50);
            f.replayStep();
        }
        EXPECT_TRUE(vecNear(f.playback.position, c.place, 1e-4f)) << c.what;
        SkinnedFigure drawn(&ground, "");
        drawn.orientation = f.playback.orientation;
        EXPECT_NEAR(drawn.heading(), c.heading, 1e-4f) << c.what;
        EXPECT_TRUE(OwnFigureState(f) == recorded) << c.what << ": the playback changed the figure's own state";
    }
}

// The playback walks as the computation walked: a figure stepped by its own
// walk and one played back from the walk's record and the positions and
// headings posted every 100 ms are drawn at the same places frame by frame.
TEST_F(FigureTest, ThePlayedBackWalkGoesWhereTheWalkWent) {
    ElevationBlendSet walk;
    ASSERT_TRUE(walk.load("fx walk", nullptr, nullptr, nullptr, nullptr, false));
    ground.dzdx = 0.1f;
    SkinnedFigure computed(&ground, ""), replayed(&ground, "");
    for (SkinnedFigure* f : {&computed, &replayed}) f->startWalk(Vec3(6, 3, 0.6f), false, walk, nullptr, true, 0.5f);
    replayed.replayStep();
    uint32_t lastPost = clock.gameTime;
    for (int frame = 0; frame < 150; ++frame) {
        clock.advance(frame % 3 == 0 ? 50 : 30);
        uint32_t dt = clock.gameDelta;
        if (computed.motion.mode == kFigureWalking) computed.updateWalk(dt);
        if (clock.gameTime >= lastPost + 100) {
            lastPost = clock.gameTime;
            replayed.previousSampleTimeMs = replayed.sampleTimeMs;
            replayed.previousSamplePosition = replayed.samplePosition;
            replayed.sampleTimeMs = lastPost;
            replayed.samplePosition = replayed.position = computed.position;
            replayed.orientation = computed.orientation;  // its heading record
        }
        replayed.replayStep();
        ASSERT_TRUE(vecNear(replayed.playback.position, computed.position, 1e-4f)) << "frame " << frame;
        const Quaternion& a = replayed.playback.orientation;
        const Quaternion& b = computed.orientation;
        ASSERT_TRUE(std::fabs(a.w - b.w) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f) << "frame " << frame;
    }
    EXPECT_EQ(computed.motion.mode, kFigureIdle);
    EXPECT_EQ(replayed.motion.mode, kFigureWalking) << "the figure's own walk is the record's, never stepped";
}

// A walk the computation cut short: the resting point posted once more ends
// the played-back walk there too.
TEST_F(FigureTest, ARestingPointPostedAgainEndsThePlayedBackWalk) {
    ElevationBlendSet walk;
    ASSERT_TRUE(walk.load("fx walk", nullptr, nullptr, nullptr, nullptr, false));
    SkinnedFigure f(&ground, "");
    f.startWalk(Vec3(10, 0, 0), false, walk, nullptr, true, 0.0f);
    f.replayStep();
    for (int i = 0; i < 5; ++i) {
        clock.advance(50);
        f.replayStep();
    }
    ASSERT_GT(f.playback.position.x, 0.2f);
    f.previousSampleTimeMs = clock.gameTime - 100;
    f.sampleTimeMs = clock.gameTime;
    f.previousSamplePosition = f.samplePosition = f.position = Vec3(0.4f, 0, 0);
    clock.advance(50);
    f.replayStep();
    EXPECT_EQ(f.playback.motion.mode, kFigureIdle);
    EXPECT_TRUE(vecNear(f.playback.position, Vec3(0.4f, 0, 0), 0.0f));
    clock.advance(500);
    f.replayStep();
    EXPECT_TRUE(vecNear(f.playback.position, Vec3(0.4f, 0, 0), 0.0f));
}

// A record that sets another motion starts the playback from it; a figure
// moved by the simulation again draws its own pose.
TEST_F(FigureTest, ANewRecordStartsThePlaybackAgainAndTheSimulationEndsIt) {
    ElevationBlendSet walk;
    ASSERT_TRUE(walk.load("fx walk", nullptr, nullptr, nullptr, nullptr, false));
    SkinnedFigure f(&ground, "");
    f.startWalk(Vec3(10, 0, 0), false, walk, nullptr, true, 0.0f);
    f.replayStep();
    for (int i = 0; i < 10; ++i) {
        clock.advance(50);
        f.replayStep();
    }
    EXPECT_TRUE(vecNear(f.playback.position, Vec3(1, 0, 0), 1e-4f));
    // The next records: he stands at 3 m, walking on from there.
    f.position = Vec3(3, 0, 0);
    f.startWalk(Vec3(12, 0, 0), false, walk, nullptr, true, 0.0f);
    clock.advance(50);
    f.replayStep();
    EXPECT_TRUE(vecNear(f.playback.position, Vec3(3, 0, 0), 0.0f));
    {
        const SkinnedFigure::ShownPose shown(f);
        EXPECT_TRUE(vecNear(f.position, Vec3(3, 0, 0), 0.0f));
    }
    for (int i = 0; i < 10; ++i) {
        clock.advance(50);
        f.replayStep();
    }
    EXPECT_TRUE(vecNear(f.playback.position, Vec3(4, 0, 0), 1e-4f));
    {
        // Drawn where the playback stands; its own place back after.
        const SkinnedFigure::ShownPose shown(f);
        EXPECT_TRUE(vecNear(f.position, f.playback.position, 0.0f));
    }
    EXPECT_EQ(f.position, Vec3(3, 0, 0));
    f.endPlayback();
    const SkinnedFigure::ShownPose shown(f);
    EXPECT_EQ(f.position, Vec3(3, 0, 0));
}

// Without a scripted move the drawn figure goes on along its posted step.
TEST_F(FigureTest, AnIdleFigureIsDrawnWhereItsPostedPositionsLead) {
    SkinnedFigure f(&ground, "");
    f.position = Vec3(1, 0, 0);
    f.previousSampleTimeMs = 2700;
    f.previousSamplePosition = Vec3(0, 0, 0);
    f.sampleTimeMs = 2800;
    f.samplePosition = Vec3(1, 0, 0);
    clock.gameTime = 2850;
    clock.gameDelta = 50;
    f.replayStep();
    EXPECT_TRUE(vecNear(f.playback.position, Vec3(1.5f, 0, 0), 1e-5f));
    EXPECT_EQ(f.position, Vec3(1, 0, 0));
}

TEST_F(FigureTest, ATargetHalfAMetreAheadIsReachedInTwoSteps) {
    ElevationBlendSet set;
    ASSERT_TRUE(set.load("fx walk", nullptr, nullptr, nullptr, nullptr, false));
    SkinnedFigure f(&ground, "");
    f.startWalk(Vec3(0.5f, 0, 0), false, set, nullptr, true, 0.0f);
    EXPECT_EQ(f.motion.arriving, 1);
    EXPECT_NEAR(f.motion.stride, 0.25f, 1e-6f);  // 0.5 m of a 2 m stride
    EXPECT_EQ(f.skeleton().primary.channels[0].clipRef, &set.slots[0]);
    EXPECT_TRUE(vecNear(f.motion.segmentEnd, Vec3(0.25f, 0, 0), 1e-5f));
    uint32_t dt = 500;
    clock.advance(500);
    EXPECT_FALSE(f.updateWalk(dt));
    EXPECT_TRUE(vecNear(f.position, Vec3(0.25f, 0, 0), 1e-5f));
    dt = 500;
    clock.advance(500);
    EXPECT_TRUE(f.updateWalk(dt));
    EXPECT_TRUE(vecNear(f.position, Vec3(0.5f, 0, 0), 1e-5f));
    EXPECT_EQ(f.motion.mode, kFigureIdle);
}

// A base clip that the blend set starts anew in the middle of a frame is put
// back to where the step it plays began, so its feet match the step.
TEST_F(FigureTest, ABaseClipStartedAnewTakesThePhaseOfTheStep) {
    ElevationBlendSet set;
    ASSERT_TRUE(set.load("fx walk", nullptr, nullptr, nullptr, nullptr, false));
    AnimationClipRef other;
    ASSERT_TRUE(other.acquire("fx step", true, false, false, false, false, false));
    SkinnedFigure f(&ground, "");
    f.startWalk(Vec3(10, 0, 0), false, set, nullptr, true, 0.0f);  // at 1000, steps of 500 ms
    ASSERT_EQ(f.motion.stepHalfMs, 500u);
    // Another clip takes the front: the next blend starts the base clip again.
    f.skeleton().primary.play(other, 0, clock.gameTime);
    clock.advance(620);
    uint32_t dt = 620;
    EXPECT_FALSE(f.updateWalk(dt));
    EXPECT_EQ(dt, 0u);
    const AnimationChannel* front = f.skeleton().primary.front();
    ASSERT_NE(front, nullptr);
    ASSERT_EQ(front->clipRef, &set.slots[0]);
    // Started at 1620, 120 ms into the step that began at 1500.
    EXPECT_EQ(front->startMs, 1500u);
    EXPECT_EQ(front->stateMs, 1500u);
}

TEST_F(FigureTest, ALongFrameWalksThroughSeveralStridesAndATargetBehindTurnsFirst) {
    ElevationBlendSet set;
    ASSERT_TRUE(set.load("fx walk", nullptr, nullptr, nullptr, nullptr, false));
    SkinnedFigure f(&ground, "");
    f.startWalk(Vec3(-5, 0, 0), false, set, nullptr, true, 0.0f);
    EXPECT_NEAR(f.motion.stride, 0.1f / 2.0f, 1e-6f);  // 0.0001 m away: the least stride
    uint32_t dt = 400;
    clock.advance(400);
    f.updateWalk(dt);
    dt = 100;
    clock.advance(100);
    f.updateWalk(dt);
    EXPECT_NEAR(f.heading(), kPi, 1e-4f);
    dt = 10000;
    clock.advance(10000);
    EXPECT_TRUE(f.updateWalk(dt));
    EXPECT_TRUE(vecNear(f.position, Vec3(-5, 0, 0), 1e-4f));
}

TEST_F(FigureTest, AClimbBeyondTheUpRiseIsClampedToTheUpClip) {
    data.write("fx hill-level-long", chainClip(1000, 0.0f, 2.0f));
    data.write("fx hill-level-short", chainClip(1000, 0.0f, 1.2f));
    AniFile up = chainClip(1000, 0.0f, 1.8f);
    up.tracks[0].positionKeys.back().position.z = 0.5f;
    data.write("fx hill-up-long", up);
    data.write("fx hill-up-short", up);
    AniFile down = chainClip(1000, 0.0f, 1.8f);
    down.tracks[0].positionKeys.back().position.z = -0.5f;
    data.write("fx hill-down-long", down);
    data.write("fx hill-down-short", down);
    data.scan();
    ElevationBlendSet set;
    ASSERT_TRUE(set.load("fx hill", nullptr, nullptr, nullptr, nullptr, false));
    SkinnedFigure f(&ground, "");
    // Level ground with a descending down clip: the level candidate, elevation 0.
    f.startWalk(Vec3(10, 0, 0), false, set, nullptr, true, 0.0f);
    EXPECT_EQ(f.motion.elevation, 0.0f);
    EXPECT_NEAR(f.motion.segmentEnd.x, 1.0f, 1e-5f);  // half of a full 2 m stride
    // A wall of a slope: steeper than the up clip climbs.
    ground.dzdx = 3.0f;
    f.startWalk(Vec3(10, 0, 30), false, set, nullptr, true, 0.0f);
    EXPECT_EQ(f.motion.elevation, 1.0f);
    EXPECT_NEAR(f.motion.segmentEnd.z, ground.heightAt(f.motion.segmentEnd.x, 0), 1e-5f);
}

// A skinned body of four bones, "fx root" > "fx mid" > "fx tip" > "fx hand":
// the clips animate the first three; the hand has no track and follows the
// tip 0.5 m along it by its bind frame. The tip carries an "eye" frame 0.1 m
// above it. A rifle model named like the hand carries a "muzzle" frame 0.25 m
// ahead of its origin.
void writeBodyAndRifle(ClipFolder& data) {
    SkinnedMeshNode body;
    body.name = "fx body";
    const char* bones[4][2] = {{"fx root", ""}, {"fx mid", "fx root"}, {"fx tip", "fx mid"}, {"fx hand", "fx tip"}};
    for (const auto& b : bones) {
        SkinBone bone;
        bone.name = b[0];
        bone.parentName = b[1];
        body.bones.push_back(bone);
    }
    Matrix4x3 eye;
    eye.setTranslation(0, 0, 0.1f);
    body.bones[2].frames.push_back({"eye", eye});
    body.bones[3].inverseBind.setTranslation(-0.5f, 0, 0);
    body.bindPositions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};
    body.weights.resize(3);
    body.triangles = {0, 1, 2};
    body.texCoords.assign(6, 0.0f);
    body.maxVertexIndex = 2;
    auto rifle = modeltest::boxNode("fx hand", "");
    Matrix4x3 muzzle;
    muzzle.setTranslation(0.25f, 0, 0);
    rifle->frames.push_back({"muzzle", muzzle});
    for (const auto& [file, node] : {std::pair<const char*, const ModelNode*>{"fx man.mds", &body},
                                     std::pair<const char*, const ModelNode*>{"fx rifle.mdr", rifle.get()}}) {
        const std::string bytes = modeltest::bytesOf({node});
        std::ofstream(data.folder / file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
}

// Where the muzzle and the eye lie in the body's space with the root turned
// by rootTurn: mid and tip each 1 m along their parent and turned a further
// pi/4, the hand 0.5 m along the tip, the muzzle 0.25 m along the hand.
struct ChainPoints {
    Vec3 muzzle, muzzleAxis, eye;
};
ChainPoints chainPoints(float rootTurn) {
    auto along = [](float a, float d) { return Vec3(d * std::cos(a), d * std::sin(a), 0); };
    const float aMid = rootTurn + kPi / 4, aTip = aMid + kPi / 4;
    const Vec3 tip = along(rootTurn, 1) + along(aMid, 1);
    return {tip + along(aTip, 0.75f), along(aTip, 1), tip + Vec3(0, 0, 0.1f)};
}

// The figure answers node queries from its real pose: a rifle named like a
// bone sits on it as the playing clip poses the skeleton now, carried by the
// figure's place, heading and ground tilt; a frame of the body's own bones is
// read the same way. The display pose is taken off again after each query.
TEST_F(FigureTest, NodeQueriesFollowThePoseTheFigureAndItsTilt) {
    writeBodyAndRifle(data);
    AniFile swing;
    swing.lengthMs = 1000;
    swing.tracks.push_back(track("fx root", "", {{0, Vec3()}}, {{0, Quaternion::identity()}, {1000, turnZ(kPi / 2)}}));
    swing.tracks.push_back(still("fx mid", "fx root", Vec3(1, 0, 0), turnZ(kPi / 4)));
    swing.tracks.push_back(still("fx tip", "fx mid", Vec3(1, 0, 0), turnZ(kPi / 4)));
    data.write("fx swing", swing);
    data.scan();
    AnimationClipRef clip;
    ASSERT_TRUE(clip.acquire("fx swing", true, false, false, false, false, false));
    SkinnedFigure f(&ground, "fx man");
    ASSERT_NE(f.mesh.current(), nullptr);
    MeshInstance rifle;
    rifle.loadModel("fx rifle", false);
    ASSERT_NE(rifle.base(), nullptr);
    f.position = Vec3(10, 20, 0);
    f.setHeading(kPi / 2);
    f.skeleton().primary.play(clip, 0, clock.gameTime);

    auto world = [&](const Vec3& v) { return Vec3(10 - v.y, 20 + v.x, v.z); };  // a quarter turn, then the place
    Vec3 p, axis;
    for (uint32_t at : {0u, 500u}) {
        const ChainPoints c = chainPoints(kPi / 2 * float(at) / 1000.0f);
        ASSERT_TRUE(f.nodeFrame("muzzle", &f.mesh, rifle, p, axis, false)) << at;
        EXPECT_TRUE(vecNear(p, world(c.muzzle), 1e-4f)) << at << ": " << p;
        EXPECT_TRUE(vecNear(axis, Vec3(-c.muzzleAxis.y, c.muzzleAxis.x, 0), 1e-4f)) << at << ": " << axis;
        ASSERT_TRUE(f.nodePosition("eye", nullptr, f.mesh, p, false)) << at;
        EXPECT_TRUE(vecNear(p, world(c.eye), 1e-4f)) << at << ": " << p;
        clock.advance(500);
    }
    EXPECT_FALSE(f.nodeFrame("bayonet", &f.mesh, rifle, p, axis, true));
    EXPECT_EQ(p, Vec3());
    EXPECT_EQ(axis, Vec3(1, 0, 0));

    // Facing up a slope the body leans back by its tilt for the query, and
    // stands as before afterwards.
    ground.dzdx = 0.5f;
    f.setHeading(0.0f);
    f.startGroundTilt(0, 0.5f);
    float tilt = 0.0f, rise = 0.0f;
    f.currentTilt(tilt, rise);
    ASSERT_NEAR(tilt, std::atan2(-0.5f, 1.0f), 1e-6f);
    const Quaternion standing = f.orientation;
    Matrix4x3 leaning;
    leaning.setRotationTranslation(Quaternion(std::cos(tilt / 2), 0, -std::sin(tilt / 2), 0) * standing,
                                   Vec3(10, 20, rise));
    const ChainPoints c = chainPoints(kPi / 2);  // the clip has ended on its last keys
    ASSERT_TRUE(f.nodePosition("muzzle", &f.mesh, rifle, p, false));
    EXPECT_TRUE(vecNear(p, leaning.transformPoint(c.muzzle), 1e-4f)) << p;
    EXPECT_TRUE(vecNear(f.position, Vec3(10, 20, 0), 0.0f));
    EXPECT_EQ(f.orientation, standing);
    EXPECT_EQ(f.motion.displayPoseApplied, 0);
}

}  // namespace
