// Reach chains: the end of a bone chain is bent onto a target, and played as
// an overlay it moves the posed skeleton's end bone there.
#include <gtest/gtest.h>

#include "core/math_expect.h"
#include "engine/animation/animation_channels.h"
#include "engine/animation_fixture.h"
#include "engine/engine_test_clock.h"
#include "engine/animation/reach_clip.h"
#include "engine/animation/skinned_figure.h"

using namespace animtest;

namespace {

// A four-bone arm: "fx body" (root) > "fx shoulder" > "fx elbow" > "fx hand",
// each 0.5 m along +x of its parent.
AniFile armClip() {
    AniFile f;
    f.lengthMs = 1000;
    f.tracks.push_back(track("fx body", "", {{0, Vec3(0, 0, 1)}, {1000, Vec3(0, 0, 1)}},
                             {{0, Quaternion::identity()}, {1000, Quaternion::identity()}}));
    f.tracks.push_back(still("fx shoulder", "fx body", Vec3(0.5f, 0, 0)));
    f.tracks.push_back(still("fx elbow", "fx shoulder", Vec3(0.5f, 0, 0)));
    f.tracks.push_back(still("fx hand", "fx elbow", Vec3(0.5f, 0, 0)));
    return f;
}

Matrix4x3 at(const Vec3& p) {
    Matrix4x3 m;
    m.setTranslationFromVec3(p);
    return m;
}

struct ReachTest : testing::Test {
    ClipFolder data;
    AnimationClipRef arm;
    uint32_t body = 0, shoulder = 0, elbow = 0, hand = 0;
    void SetUp() override {
        data.write("fx arm", armClip());
        data.scan();
        ASSERT_TRUE(arm.acquire("fx arm", true, false, false, false, false, false));
        body = uint32_t(data.resources.boneId("fx body", false));
        shoulder = uint32_t(data.resources.boneId("fx shoulder", false));
        elbow = uint32_t(data.resources.boneId("fx elbow", false));
        hand = uint32_t(data.resources.boneId("fx hand", false));
    }
};

TEST_F(ReachTest, TheHandReachesTargetsWithinTolerance) {
    const Vec3 targets[] = {Vec3(0.8f, 0.6f, 1.0f), Vec3(0.3f, -0.2f, 1.9f), Vec3(1.2f, 0.2f, 0.6f)};
    for (const Vec3& t : targets) {
        ReachClip reach(*arm.clip, body, shoulder, hand, Matrix4x3(), at(t), 0.01f, 0.0f);
        ASSERT_EQ(reach.tracks.size(), 3u);  // shoulder, elbow, hand
        EXPECT_EQ(reach.tracks.front().boneId, shoulder);
        EXPECT_EQ(reach.tracks.back().boneId, hand);
        // Within tolerance, or stalled just outside it.
        EXPECT_TRUE(vecNear(reach.endFrame().translation(), t, 0.02f)) << t;
        // The chain keeps its bone lengths.
        EXPECT_NEAR((reach.tracks[1].pose.translation() - reach.tracks[0].pose.translation()).length(), 0.5f, 1e-4f);
    }
    // The part above the first bone is the chain's base.
    ReachClip reach(*arm.clip, body, shoulder, hand, Matrix4x3(), at(Vec3(1, 0, 1)), 0.01f, 0.0f);
    EXPECT_TRUE(vecNear(reach.chainBase.translation(), Vec3(0, 0, 1), 1e-6f));
}

TEST_F(ReachTest, AnOutOfReachTargetStallsAndMissingBonesLeaveItEmpty) {
    ReachClip far(*arm.clip, body, shoulder, hand, Matrix4x3(), at(Vec3(10, 0, 1)), 0.01f, 0.0f);
    EXPECT_LT(far.solve(at(Vec3(10, 0, 1)), 0.01f, 0.0f), 200);
    EXPECT_TRUE(vecNear(far.endFrame().translation(), Vec3(1.5f, 0, 1), 1e-3f));
    ReachClip none(*arm.clip, body, shoulder, 999, Matrix4x3(), at(Vec3(1, 0, 1)), 0.01f, 0.0f);
    EXPECT_TRUE(none.tracks.empty());
    EXPECT_TRUE(none.boneTable.empty());
}

TEST_F(ReachTest, PlayedAsAnOverlayItMovesThePosedHand) {
    const Vec3 target(0.7f, 0.7f, 1.2f);
    ReachClip reach(*arm.clip, body, shoulder, hand, Matrix4x3(), at(target), 0.01f, 0.0f);
    AnimationClipRef reachRef;
    reachRef.clip = &reach;
    AnimatedSkeleton sk;
    sk.primary.play(arm, 0, 0);
    sk.overlay.addSynced(reachRef, 500, 0);
    sk.updatePose(1000);  // the end of the clip, fully faded in
    ASSERT_NE(sk.findBone(hand), nullptr);
    EXPECT_TRUE(vecNear(sk.findBone(hand)->transform.translation(), target, 0.011f));
    // Re-keying mid-clip keeps the solve on the target.
    reach.update(400, at(target), 0.01f, 0.0f);
    EXPECT_EQ(reach.tracks[0].rotationKeys.front().timeMs, 400u);
    EXPECT_TRUE(vecNear(reach.endFrame().translation(), target, 0.011f));
    sk.overlay.clear();
    reachRef.clip = nullptr;
}

TEST_F(ReachTest, OrientationMatchingTurnsTheEndBone) {
    Matrix4x3 target = at(Vec3(0.8f, 0.5f, 1.2f));
    Matrix4x3 turn;
    turn.setRotation(turnZ(1.0f));
    Matrix4x3 both;
    Matrix4x3::multiply(both, turn, target);
    ReachClip reach(*arm.clip, body, shoulder, hand, Matrix4x3(), both, 0.01f, 0.1f);
    const Matrix4x3 e = reach.endFrame();
    EXPECT_TRUE(vecNear(e.translation(), both.translation(), 0.05f));
    const float c = Quaternion::cosAngleOfProduct(Quaternion::fromMatrix(e, true).conjugate(),
                                                  Quaternion::fromMatrix(both, true));
    EXPECT_GT(c, std::cos(0.3f));
}

TEST_F(ReachTest, TheInstanceKeepsOneReachClipPerChainAndPrunesThemEvery5000Ms) {
    SkinnedMeshInstance instance;
    auto owned = std::make_unique<ChannelAnimator>();
    AnimatedSkeleton& sk = owned->skeleton;
    instance.animator = std::move(owned);
    EXPECT_EQ(sk.reach(body, shoulder, hand, Matrix4x3(), at(Vec3(1, 0, 1)), 0.01f, 0.0f, 0), nullptr);  // no clip plays

    sk.primary.play(arm, 0, 1000);
    const Vec3 first(0.8f, 0.6f, 1.0f), second(0.3f, -0.2f, 1.4f);
    ReachClip* r = sk.reach(body, shoulder, hand, Matrix4x3(), at(first), 0.01f, 0.0f, 1400);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(sk.ownedClips.size(), 1u);
    ASSERT_EQ(sk.overlay.size(), 1u);
    const AnimationChannel& c = *sk.overlay.front();
    EXPECT_EQ(c.clipRef, &sk.ownedClips[0]->ref);
    EXPECT_EQ(c.startMs, 1000u);  // in step with the primary clip
    EXPECT_EQ(c.fadeMs, 600u);    // fading in over the rest of it
    EXPECT_EQ(c.state, uint32_t(kChannelFadingIn));
    EXPECT_TRUE(vecNear(r->endFrame().translation(), first, 0.02f));

    // The same chain again: the clip is re-solved, not duplicated.
    EXPECT_EQ(sk.reach(body, shoulder, hand, Matrix4x3(), at(second), 0.01f, 0.0f, 1600), r);
    EXPECT_EQ(sk.ownedClips.size(), 1u);
    EXPECT_EQ(r->tracks[0].rotationKeys.front().timeMs, 600u);  // re-keyed at the primary clip's time
    EXPECT_TRUE(vecNear(r->endFrame().translation(), second, 0.02f));
    // Another chain gets a clip of its own.
    ReachClip* forearm = sk.reach(body, elbow, hand, Matrix4x3(), at(Vec3(1.2f, 0.2f, 1.0f)), 0.01f, 0.0f, 1600);
    ASSERT_NE(forearm, r);
    EXPECT_EQ(sk.ownedClips.size(), 2u);
    EXPECT_EQ(sk.overlay.size(), 2u);

    // The first chain's channel leaves the overlay; its clip goes at the next
    // prune, which comes at most every 5000 ms.
    sk.overlay.channels.erase(sk.overlay.channels.begin() + 1);
    instance.lastPruneMs = 2000;
    instance.pruneOwnedClipsWhenDue(6999);
    EXPECT_EQ(sk.ownedClips.size(), 2u);
    EXPECT_EQ(instance.lastPruneMs, 2000u);
    instance.pruneOwnedClipsWhenDue(7000);
    EXPECT_EQ(instance.lastPruneMs, 7000u);
    ASSERT_EQ(sk.ownedClips.size(), 1u);
    EXPECT_EQ(sk.ownedClips[0]->clip.get(), forearm);
    EXPECT_EQ(sk.overlay.front()->clipRef, &sk.ownedClips[0]->ref);
    // Reaching with the pruned chain again builds a new clip.
    ASSERT_NE(sk.reach(body, shoulder, hand, Matrix4x3(), at(first), 0.01f, 0.0f, 1700), nullptr);
    EXPECT_EQ(sk.ownedClips.size(), 2u);
    EXPECT_EQ(sk.overlay.size(), 2u);
    // Nothing is pruned while every clip still plays.
    EXPECT_EQ(sk.pruneOwnedClips(), 0u);
}

TEST_F(ReachTest, ShiftingChannelTimesMovesOnlyTheClipsStartedThisFrame) {
    enginetest::TestClock clock;
    clock.advance(2000);
    SkinnedMeshInstance instance;
    auto owned = std::make_unique<ChannelAnimator>();
    AnimatedSkeleton& sk = owned->skeleton;
    instance.animator = std::move(owned);
    AnimationClipRef other;
    ReachClip otherClip(*arm.clip, body, shoulder, hand, Matrix4x3(), at(Vec3(1, 0, 1)), 0.01f, 0.0f);
    other.clip = &otherClip;
    sk.primary.play(arm, 0, 2000);
    sk.overlay.addSynced(other, 100, 1500);  // started earlier: stays
    instance.shiftChannelTimes(300);
    EXPECT_EQ(sk.primary.front()->startMs, 1700u);
    EXPECT_EQ(sk.primary.front()->stateMs, 1700u);
    EXPECT_EQ(sk.overlay.front()->startMs, 1500u);
    uint32_t elapsed = 0, remaining = 0;
    EXPECT_FALSE(instance.clipTiming(&elapsed, &remaining, nullptr));
    EXPECT_EQ(elapsed, 300u);  // as if started 300 ms ago
    EXPECT_EQ(remaining, 700u);
    sk.overlay.clear();
    other.clip = nullptr;
}

}  // namespace
