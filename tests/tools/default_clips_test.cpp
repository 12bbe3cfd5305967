// The soldier's animation clips in the default data read back through the
// game's clip reader, with every name the blend sets look up, the whole
// skeleton in every clip, and root motion that matches the clip's header.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/math/small_math.h"

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/animation/animation_channels.h"
#include "engine/animation/blend_sets.h"
#include "engine/animation/reach_clip.h"
#include "engine/animation/skinned_figure.h"
#include "engine/world/view_state.h"

namespace {

class DefaultClips : public ::testing::Test {
protected:
    void SetUp() override {
        installAnimationClipHooks();
        resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        resources.setRecordMissing(true);
    }
    void expectComplete(const AnimationClipRef& ref, const std::string& what) {
        ASSERT_NE(ref.clip, nullptr) << what;
        EXPECT_EQ(ref.clip->tracks.size(), 58u) << what;
        EXPECT_EQ(ref.clip->roots.size(), 1u) << what;
        EXPECT_GT(ref.clip->lengthMs, 1u) << what;
    }
    ResourceManager resources;
};

TEST_F(DefaultClips, EveryFamilyTheBlendSetsLookUpIsThere) {
    for (const char* base : {"stand", "walk", "run", "crawl"}) {
        ElevationBlendSet set;
        ASSERT_TRUE(set.load(base, nullptr, nullptr, nullptr, nullptr, true)) << base;
        for (size_t i = 0; i < set.slots.size(); ++i)
            expectComplete(set.slots[i], std::string(base) + ElevationBlendSet::kSuffixes[i]);
    }
    TurnBlendSet turn;
    ASSERT_TRUE(turn.load("turn", true));
    for (size_t i = 0; i < turn.slots.size(); ++i) expectComplete(turn.slots[i], TurnBlendSet::kSuffixes[i]);
    AimBlendSet aim;
    ASSERT_TRUE(aim.load("aim", nullptr, nullptr, nullptr, nullptr, nullptr, true, 1.4f, 1.0f, 1.0f, 0.8f, 0.8f));
    for (size_t i = 0; i < aim.slots.size(); ++i) expectComplete(aim.slots[i], AimBlendSet::kSuffixes[i]);
    for (const char* single : {"kneel", "reach"}) {
        AnimationClipRef ref;
        ASSERT_TRUE(ref.acquire(single, true, false, false, false, false, false)) << single;
        expectComplete(ref, single);
    }
    std::string names;
    for (const auto& n : resources.missingNames()) names += "\"" + n + "\" ";
    EXPECT_TRUE(resources.missingNames().empty()) << names;
}

TEST_F(DefaultClips, RootMotionIsHonest) {
    ElevationBlendSet walk;
    ASSERT_TRUE(walk.load("walk", nullptr, nullptr, nullptr, nullptr, true));
    // The stride lengths the walking plan reads, taken out of the keys.
    EXPECT_NEAR(walk.slots[0].clip->rootTravel[0], 1.5f, 1e-5f);
    EXPECT_NEAR(walk.slots[1].clip->rootTravel[0] / walk.slots[0].clip->rootTravel[0], 0.6f, 1e-5f);
    EXPECT_GT(walk.slots[2].clip->rootTravel[2], 0.01f);   // up rises
    EXPECT_LT(walk.slots[4].clip->rootTravel[2], -0.01f);  // down descends
    const BoneTrack* root = walk.slots[0].clip->roots[0];
    EXPECT_NEAR(root->positionKeys.back().position.x, root->positionKeys.front().position.x, 1e-5f);

    TurnBlendSet turn;
    ASSERT_TRUE(turn.load("turn", true));
    const float expected[] = {kPi / 2, kPi, kPi / 2, kPi};
    for (size_t i = 0; i < 4; ++i) {
        const AnimationClip& c = *turn.slots[i].clip;
        const float signedAngle = c.rootTurnAngle * (c.rootTurnAxis.z < 0 ? -1.0f : 1.0f);
        EXPECT_NEAR(std::fabs(c.rootTurnAngle), expected[i], 1e-3f) << TurnBlendSet::kSuffixes[i];
        // Left and right turn opposite ways.
        if (i == 2) {
            const AnimationClip& right = *turn.slots[0].clip;
            EXPECT_LT(signedAngle * right.rootTurnAngle * (right.rootTurnAxis.z < 0 ? -1.0f : 1.0f), 0.0f);
        }
    }
}

// A walk poses the whole skeleton, and its feet swing: the left foot's place
// changes across the stride.
TEST_F(DefaultClips, AWalkPosesTheSkeleton) {
    ElevationBlendSet walk;
    ASSERT_TRUE(walk.load("walk", nullptr, nullptr, nullptr, nullptr, true));
    AnimatedSkeleton sk;
    walk.apply(sk, true, 1.0f, 0.0f, 0);
    sk.updatePose(250);
    EXPECT_EQ(sk.pose.size(), 58u);
    const uint32_t foot = uint32_t(resources.boneId("bip01 l foot", false));
    ASSERT_NE(sk.findBone(foot), nullptr);
    const Vec3 early = sk.findBone(foot)->transform.translation();
    sk.updatePose(750);
    const Vec3 late = sk.findBone(foot)->transform.translation();
    EXPECT_GT(std::fabs(early.x - late.x), 0.1f);
    // The figure faces +x: its head is above the hips and the toes ahead of the feet.
    const uint32_t toe = uint32_t(resources.boneId("bip01 l toe0", false));
    sk.updatePose(1000);
    EXPECT_GT(sk.findBone(toe)->transform.translation().x, sk.findBone(foot)->transform.translation().x);
}

// The reach clip's right arm, bent as a reach chain, brings the hand to a
// point ahead of the shoulder, and played over the clip it moves the posed hand.
TEST_F(DefaultClips, TheRightHandReachesAPointAhead) {
    AnimationClipRef reachRef;
    ASSERT_TRUE(reachRef.acquire("reach", true, false, false, false, false, false));
    const uint32_t root = uint32_t(resources.boneId("bip01", false));
    const uint32_t upper = uint32_t(resources.boneId("bip01 r upperarm", false));
    const uint32_t hand = uint32_t(resources.boneId("bip01 r hand", false));
    const Vec3 target(0.4f, -0.2f, 1.3f);
    Matrix4x3 targetFrame;
    targetFrame.setTranslationFromVec3(target);
    ReachClip chain(*reachRef.clip, root, upper, hand, Matrix4x3(), targetFrame, 0.01f, 0.0f);
    ASSERT_GE(chain.tracks.size(), 3u);
    const Vec3 end = chain.endFrame().translation();
    EXPECT_LT((end - target).length(), 0.03f);

    AnimationClipRef overlay;
    overlay.clip = &chain;
    AnimatedSkeleton sk;
    sk.primary.play(reachRef, 0, 0);
    sk.overlay.addSynced(overlay, 0, 0);
    sk.updatePose(reachRef.clip->lengthMs);
    ASSERT_NE(sk.findBone(hand), nullptr);
    EXPECT_LT((sk.findBone(hand)->transform.translation() - target).length(), 0.03f);
    sk.overlay.clear();
    overlay.clip = nullptr;
}

uint32_t walkClock = 0;
uint32_t walkDelta = 0;

// The soldier walks a three-point path with the walking clips: each leg ends on
// its point, the last one facing along the last leg, and the feet move on the way.
TEST_F(DefaultClips, AFigureWalksAThreePointPath) {
    const EngineClock saved = engineClock;
    walkClock = 1000;
    engineClock = {[] { return walkClock; }, [] { return walkDelta; }, [] { return walkClock; },
                   [] { return walkDelta; }};
    ElevationBlendSet walk;
    ASSERT_TRUE(walk.load("walk", nullptr, nullptr, nullptr, nullptr, true));
    SkinnedFigure figure(nullptr, "");
    const Vec3 path[] = {Vec3(4, 0, 0), Vec3(4, 3, 0), Vec3(1, 6, 0)};
    const uint32_t foot = uint32_t(resources.boneId("bip01 r foot", false));
    float footTravel = 0.0f;
    Vec3 lastFoot;
    for (const Vec3& point : path) {
        figure.startWalk(point, false, walk, nullptr, false, 0.0f);
        bool ended = false;
        for (int frame = 0; frame < 400 && !ended; ++frame) {
            walkDelta = 50;
            walkClock += walkDelta;
            uint32_t dt = walkDelta;
            ended = figure.updateWalk(dt);
            // The right foot in the world, from the pose and the figure's frame.
            figure.skeleton().updatePose(walkClock);
            const BoneMatrix* b = figure.skeleton().findBone(foot);
            ASSERT_NE(b, nullptr);
            Matrix4x3 world;
            world.setRotationTranslation(figure.orientation, figure.position);
            const Vec3 f = world.transformPoint(b->transform.translation());
            if (frame > 0) footTravel += (f - lastFoot).length();
            lastFoot = f;
        }
        ASSERT_TRUE(ended);
        EXPECT_LT((figure.position - point).length(), 1e-3f);
        EXPECT_EQ(figure.motion.mode, kFigureIdle);
    }
    const float lastLeg = std::atan2(path[2].y - path[1].y, path[2].x - path[1].x);
    float diff = figure.heading() - lastLeg;
    wrapAngleSigned(diff);
    EXPECT_NEAR(diff, 0.0f, 1e-3f);
    // The path is 4 + 3 + 4.24 m; the foot went at least that far.
    EXPECT_GT(footTravel, 11.0f);
    engineClock = saved;
}

// The figure's channels feed the soldier model: the instance poses its bones
// from them, and the standing pose keeps the model's bone lengths.
TEST_F(DefaultClips, TheSoldierModelTakesItsPoseFromTheFiguresChannels) {
    const EngineClock saved = engineClock;
    walkClock = 5000;
    engineClock = {[] { return walkClock; }, [] { return walkDelta; }, [] { return walkClock; },
                   [] { return walkDelta; }};
    SkinnedFigure figure(nullptr, "soldier");
    ASSERT_NE(figure.mesh.current(), nullptr);
    EXPECT_FALSE(figure.mesh.hasChannels());
    ElevationBlendSet stand;
    ASSERT_TRUE(stand.load("stand", nullptr, nullptr, nullptr, nullptr, true));
    stand.apply(figure.skeleton(), true, 1.0f, 0.0f, walkClock);
    ASSERT_TRUE(figure.mesh.refreshPose());
    EXPECT_EQ(figure.mesh.pose.size(), 58u);
    const uint32_t upper = uint32_t(resources.boneId("bip01 l upperarm", false));
    const uint32_t fore = uint32_t(resources.boneId("bip01 l forearm", false));
    const BonePose* a = figure.mesh.findPose(upper);
    const BonePose* b = figure.mesh.findPose(fore);
    ASSERT_TRUE(a && b);
    EXPECT_NEAR((a->matrix.translation() - b->matrix.translation()).length(), 0.28f, 1e-3f);
    figure.mesh.updateSkin(false);
    engineClock = saved;
}

}  // namespace
