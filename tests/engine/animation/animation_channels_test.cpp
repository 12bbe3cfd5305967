// Animation channels and the blend sets: fades, timed weights, the pose of
// blended channels down a small bone chain, and the weights each blend set
// gives its clips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "core/math_expect.h"
#include "engine/animation/animation_channels.h"
#include "engine/animation_fixture.h"
#include "engine/animation/blend_sets.h"

using namespace animtest;

namespace {

// Angle in radians of the turned x axis within the xy plane. This gives the bone's whole turn
// because the clips here turn about z alone.
float turnOf(const Matrix4x3& m) {
    const Vec3 x = m.transformDirection(Vec3(1, 0, 0));
    return std::atan2(x.y, x.x);
}

// Three one-second clips on the chain root, mid, tip, told apart by the turn each bone makes: 0
// for a, 0.8 for b and 0.4 for c. a and b are acquired as looping, c is not. Channels refer to the
// AnimationClipRef object itself, so tests compare addresses.
struct ChannelTest : testing::Test {
    ClipFolder data;
    AnimationClipRef a, b, c;
    AnimatedSkeleton sk;
    uint32_t rootId = 0, midId = 0, tipId = 0;

    void SetUp() override {
        data.write("fx a", chainClip(1000, 0.0f));
        data.write("fx b", chainClip(1000, 0.8f));
        data.write("fx c", chainClip(1000, 0.4f));
        // The files must be written before the scan, and the scan must come before acquire, which
        // looks the clips up by name.
        data.scan();
        ASSERT_TRUE(a.acquire("fx a", true, true, false, false, false, false));
        ASSERT_TRUE(b.acquire("fx b", true, true, false, false, false, false));
        ASSERT_TRUE(c.acquire("fx c", true, false, false, false, false, false));
        rootId = uint32_t(data.resources.boneId("fx root", false));
        midId = uint32_t(data.resources.boneId("fx mid", false));
        tipId = uint32_t(data.resources.boneId("fx tip", false));
    }
    void pose(uint32_t now) {
        // An emptied pose cannot be kept, so updatePose has to make it from the channels again.
        sk.pose.clear();
        sk.updatePose(now);
    }
    float rootTurn() const { return turnOf(sk.findBone(rootId)->transform); }
};

TEST_F(ChannelTest, CrossFadeIsHalfwayAtHalfTheFadeAndEndsWithTheFade) {
    EXPECT_TRUE(sk.primary.play(a, 250, 1000));
    // The first clip has nothing to fade from. The second goes to the front at full weight at
    // once, and the old front moves to index 1 and fades out over the 250 ms given to the new one.
    EXPECT_TRUE(sk.primary.play(b, 250, 2000));
    ASSERT_EQ(sk.primary.size(), 2u);
    EXPECT_EQ(sk.primary.channels[0].state, kChannelSteady);
    EXPECT_FLOAT_EQ(sk.primary.channels[0].weightNow(2000), 1.0f);
    EXPECT_EQ(sk.primary.channels[1].state, kChannelFadingOut);

    pose(2125);
    // B at 0.8 and A at 0: the front moves halfway towards A.
    EXPECT_NEAR(rootTurn(), 0.4f, 1e-4f);
    EXPECT_FLOAT_EQ(sk.primary.channels[1].currentWeight, 0.5f);
    // The tip accumulates three turns.
    const Vec3 tipAt = sk.findBone(tipId)->transform.translation();
    // The bones are one unit apart. The blended turn is 0.4 per bone, so mid lies at angle 0.4
    // from the root, and tip one further unit along the summed angle 0.8.
    EXPECT_TRUE(vecNear(tipAt, Vec3(std::cos(0.4f) + std::cos(0.8f), std::sin(0.4f) + std::sin(0.8f), 0), 1e-4f));

    // The fade runs from 2000 to 2250. One millisecond before its end the channel is still there;
    // at the end itself it is removed.
    sk.primary.update(2249);
    EXPECT_EQ(sk.primary.size(), 2u);
    sk.primary.update(2250);
    EXPECT_EQ(sk.primary.size(), 1u);
    pose(2300);
    EXPECT_NEAR(rootTurn(), 0.8f, 1e-5f);
}

TEST_F(ChannelTest, PlayingTheFrontClipAgainRestartsOnlyWhenItDoesNotLoop) {
    sk.primary.play(a, 0, 100);
    // False means that no new channel was started. The looping a keeps its start time, whereas c
    // below is set back to its beginning and still returns false.
    EXPECT_FALSE(sk.primary.play(a, 0, 400));
    EXPECT_EQ(sk.primary.channels[0].startMs, 100u);
    sk.primary.play(c, 0, 500);
    EXPECT_FALSE(sk.primary.play(c, 0, 900));
    EXPECT_EQ(sk.primary.channels[0].startMs, 900u);
    EXPECT_EQ(sk.primary.size(), 1u);  // a's fade of 0 ended at the update that play runs
    // Playing a clip that is behind the front replaces its channel.
    sk.primary.setWeight(a, 0, 0.5f, 1000);
    ASSERT_EQ(sk.primary.size(), 2u);
    sk.primary.play(a, 100, 1000);
    // The two are the new a in front and c fading out behind it. Had the old channel of a stayed,
    // there would be three.
    EXPECT_EQ(sk.primary.size(), 2u);
    EXPECT_EQ(sk.primary.channels[0].clipRef, &a);
}

TEST_F(ChannelTest, ChannelsWithNoWeightFadeInNoTime) {
    sk.primary.play(a, 0, 0);
    sk.primary.setWeight(b, 0, 0.0f, 0);
    // The true keeps the front channel. b has weight 0, so there is nothing to fade and its time
    // becomes 0 instead of 300; it stays listed until the next update.
    sk.primary.fadeOutAll(300, true, 10);
    ASSERT_EQ(sk.primary.size(), 2u);
    EXPECT_EQ(sk.primary.channels[1].fadeMs, 0u);
    EXPECT_EQ(sk.primary.channels[0].state, kChannelSteady);  // kept
    sk.primary.update(11);
    EXPECT_EQ(sk.primary.size(), 1u);
}

TEST_F(ChannelTest, SetWeightOnAnEmptyListPlaysAtFullWeight) {
    // With no front channel to blend against, the asked weight 0.25 and the fade of 200 are both
    // ignored.
    sk.primary.setWeight(b, 200, 0.25f, 50);
    ASSERT_EQ(sk.primary.size(), 1u);
    EXPECT_FLOAT_EQ(sk.primary.channels[0].weight, 1.0f);
    EXPECT_EQ(sk.primary.channels[0].state, kChannelSteady);
}

TEST_F(ChannelTest, TimedWeightChangesMoveTowardsTheTarget) {
    sk.primary.play(a, 0, 0);
    sk.primary.setWeight(b, 100, 0.0f, 0);
    EXPECT_EQ(sk.primary.channels[1].state, kChannelSteady);  // the front started now
    // The weight goes from 0 to 1 over 400 ms, so a quarter of the way is reached at 100.
    sk.primary.setWeight(b, 400, 1.0f, 0);
    sk.primary.update(100);
    EXPECT_NEAR(sk.primary.channels[1].weight, 0.25f, 1e-6f);
    sk.primary.update(400);
    EXPECT_FLOAT_EQ(sk.primary.channels[1].weight, 1.0f);
    // A channel added later behind an older front fades in.
    sk.primary.setWeight(c, 200, 0.5f, 500);
    // The new channel is placed right behind the front, ahead of b. Its fade runs from 500 to 700
    // towards 0.5, which makes 0.25 at 600.
    EXPECT_EQ(sk.primary.channels[1].state, kChannelFadingIn);
    EXPECT_FLOAT_EQ(sk.primary.channels[1].weightNow(600), 0.25f);
    sk.primary.update(700);
    EXPECT_EQ(sk.primary.channels[1].state, kChannelSteady);
}

TEST_F(ChannelTest, LoopingClipsWrapAndOthersHoldTheirLastKeys) {
    // The root moves 4 units over the second, so its x position tells the clip time being shown.
    data.write("fx long", chainClip(1000, 0.0f, 4.0f));
    data.scan();
    AnimationClipRef looping, once;
    looping.acquire("fx long", true, true, false, false, false, false);
    once.acquire("fx long", true, false, false, false, false, false);
    sk.primary.play(looping, 0, 1000);
    // 2500 ms after the start the looping clip is at 500, halfway along its travel: x is 2.
    pose(3500);
    EXPECT_EQ(sk.primary.channels[0].clipTimeMs, 500u);
    EXPECT_NEAR(sk.findBone(rootId)->transform.translation().x, 2.0f, 1e-5f);
    AnimatedSkeleton other;
    other.primary.play(once, 0, 1000);
    other.updatePose(3500);
    // Without looping the clip time runs on past the length of 1000 and is not clamped; the pose
    // stays at the last keys, with x at 4.
    EXPECT_EQ(other.primary.channels[0].clipTimeMs, 2500u);
    EXPECT_NEAR(other.findBone(rootId)->transform.translation().x, 4.0f, 1e-5f);
}

TEST_F(ChannelTest, BonesAboveTheLevelAreLeftOutWithTheirChildren) {
    data.resources.setBoneLevel("fx mid", 5, false);
    AnimationClip* clip = a.clip;
    // The level set in the resources reaches the clip's tracks through this call; without it the
    // clip would keep its earlier levels.
    clip->assignBoneLevels(data.resources);
    sk.level = 4;
    sk.primary.play(a, 0, 0);
    pose(10);
    // mid has level 5, above the skeleton's 4, and takes tip with it although the level of tip was
    // not changed. At level 5 all three bones return.
    ASSERT_EQ(sk.pose.size(), 1u);
    EXPECT_EQ(sk.pose[0].boneId, rootId);
    sk.level = 5;
    pose(20);
    EXPECT_EQ(sk.pose.size(), 3u);
    data.resources.setBoneLevel("fx none", 0, false);
    clip->assignBoneLevels(data.resources);
}

TEST_F(ChannelTest, ASingleChannelPosesUnscaledAndAWeightlessOneLeavesTheIdentity) {
    sk.primary.play(b, 0, 0);
    // Weight and target are set together, so the next update has no difference to work off.
    sk.primary.channels[0].weight = sk.primary.channels[0].targetWeight = 0.3f;
    pose(5);
    // Weights count relative to each other: a lone channel at 0.3 gives its full turn of 0.8, not
    // 0.24.
    EXPECT_NEAR(rootTurn(), 0.8f, 1e-5f);
    sk.primary.channels[0].weight = sk.primary.channels[0].targetWeight = 0.0f;
    pose(6);
    const Matrix4x3& m = sk.findBone(midId)->transform;
    EXPECT_TRUE(vecNear(m.transformDirection(Vec3(1, 0, 0)), Vec3(1, 0, 0), 1e-6f));
    EXPECT_TRUE(vecNear(m.translation(), Vec3(0, 0, 0), 1e-6f));
}

TEST_F(ChannelTest, ThePoseWaitsForItsInterval) {
    sk.poseIntervalMs = 100;
    sk.primary.play(a, 0, 0);
    // Poses are made when at least 100 ms have passed since the last one: 1050 is too early, and
    // 1100 is exactly on time.
    EXPECT_TRUE(sk.updatePose(1000));
    EXPECT_FALSE(sk.updatePose(1050));
    EXPECT_TRUE(sk.updatePose(1100));
    uint32_t elapsed = 0, remaining = 0, raw = 0;
    // The result tells whether the clip has run its length once. At 1300 the looping clip has, so
    // elapsed wraps to 300 while raw keeps 1300.
    EXPECT_FALSE(sk.clipTiming(400, elapsed, remaining, &raw));
    EXPECT_EQ(elapsed, 400u);
    EXPECT_EQ(remaining, 600u);
    EXPECT_TRUE(sk.clipTiming(1300, elapsed, remaining, &raw));
    EXPECT_EQ(elapsed, 300u);
    EXPECT_EQ(raw, 1300u);
}

TEST_F(ChannelTest, OverlayChannelsWeighInAsTheyFadeIn) {
    sk.primary.play(a, 0, 0);
    sk.overlay.addSynced(b, 200, 0);
    pose(100);
    EXPECT_FLOAT_EQ(sk.overlay.channels[0].currentWeight, 0.5f);
    // The overlay never moves a bone that is a root of its own clip; below it
    // the child turns halfway to the overlay's 0.8.
    EXPECT_NEAR(rootTurn(), 0.0f, 1e-6f);
    // The root stays at 0, so the turn of mid is its own: halfway from 0 to 0.8 while the overlay
    // weighs 0.5.
    EXPECT_NEAR(turnOf(sk.findBone(midId)->transform), 0.4f, 1e-4f);
    pose(300);
    EXPECT_NEAR(turnOf(sk.findBone(midId)->transform), 0.8f, 1e-4f);
    // shiftBack moves only channels that start now.
    sk.primary.play(c, 0, 400);
    // c started at 400, the time passed in, and moves back by 50 to 350. The overlay started at 0
    // and is left alone.
    sk.shiftBack(50, 400);
    EXPECT_EQ(sk.primary.channels[0].startMs, 350u);
    EXPECT_EQ(sk.overlay.channels[0].startMs, 0u);
}

// A pose kept because nothing it is made from changed is the pose made afresh,
// bit for bit: over random plays, weights, fades, levels, overlays and steps
// of time, through clips whose keys end before the clip does (and so hold
// still a while) and clips keyed to the end, looping and not.
TEST_F(ChannelTest, AKeptPoseIsThePoseMadeAfresh) {
    // Keys stop at lastKeyMs, which may come before lengthMs. With 1000 and 300 the clip stands
    // still for its last 700 ms, the stretch in which a pose can be kept. The middle key falls at
    // a third of lastKeyMs.
    auto keyedClip = [](uint32_t lengthMs, uint32_t lastKeyMs, float turn) {
        AniFile f;
        f.lengthMs = lengthMs;
        const uint32_t mid = lastKeyMs / 3;
        f.tracks.push_back(track("fx root", "", {{0, Vec3(0, 0, 0)}, {lastKeyMs, Vec3(turn, 0.5f, 0)}},
                                 {{0, turnZ(0.0f)}, {mid, turnZ(turn)}}));
        f.tracks.push_back(track("fx mid", "fx root", {{0, Vec3(1, 0, 0)}},
                                 {{0, turnZ(turn)}, {mid, turnZ(-turn)}, {lastKeyMs, turnZ(turn * 0.5f)}}));
        f.tracks.push_back(still("fx tip", "fx mid", Vec3(1, 0, 0), turnZ(turn)));
        return f;
    };
    data.write("fx early a", keyedClip(1000, 300, 0.7f));
    data.write("fx early b", keyedClip(600, 240, -0.5f));
    data.write("fx full", keyedClip(800, 800, 0.3f));
    data.scan();
    AnimationClipRef refs[6];
    const char* names[3] = {"fx early a", "fx early b", "fx full"};
    // Refs 0 to 2 play the three clips once, and refs 3 to 5 loop the same clips.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(refs[i].acquire(names[i % 3], true, i >= 3, false, false, false, false));
    // The walk switches the skeleton level between 2 and 3, so tip, at level 3, drops out of the
    // pose and comes back.
    data.resources.setBoneLevel("fx tip", 3, false);
    for (AnimationClipRef& r : refs) r.clip->assignBoneLevels(data.resources);

    // A fixed seed repeats the same walk on each run, so a failing step number can be reproduced.
    // Taking the remainder avoids the standard distributions, whose results differ between
    // libraries.
    std::mt19937 rng(53);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    AnimatedSkeleton kept, fresh;
    uint32_t now = 1000;
    size_t compared = 0;
    for (int step = 0; step < 4000; ++step) {
        // Mostly time alone passes, often not at all, so that poses can hold.
        const uint32_t what = pick(40);
        const AnimationClipRef& ref = refs[pick(6)];
        const uint32_t fade = pick(4) * 100;
        const float weight = float(pick(5)) * 0.25f;
        // The random values are drawn before this loop, so both skeletons receive exactly the same
        // calls.
        for (AnimatedSkeleton* sk : {&kept, &fresh}) {
            // what runs from 0 to 39 and just six values act, so 34 steps out of 40 merely let
            // time pass.
            if (what == 0) sk->primary.play(ref, fade, now);
            if (what == 1) sk->primary.setWeight(ref, fade, weight, now);
            if (what == 2) sk->primary.fadeOutAll(fade, true, now);
            if (what == 3) sk->overlay.addSynced(ref, fade, now - 100);
            if (what == 4) sk->overlay.fadeOutAll(fade, false, now);
            if (what == 5) sk->level = sk->level == 2 ? 3 : 2;
        }
        // Time stands still in a third of the steps, and otherwise advances by 0 to 125 ms in
        // steps of 25.
        now += pick(3) == 0 ? 0 : pick(6) * 25;
        kept.poseNow(now);
        fresh.pose.clear();  // made afresh
        fresh.poseNow(now);
        ASSERT_EQ(kept.pose.size(), fresh.pose.size()) << "step " << step;
        for (size_t i = 0; i < kept.pose.size(); ++i) {
            EXPECT_EQ(kept.pose[i].boneId, fresh.pose[i].boneId) << "step " << step;
            // Compares the bits of the 12 floats. A float comparison would accept 0 for -0 and so
            // miss a pose computed another way.
            EXPECT_EQ(std::memcmp(kept.pose[i].transform.m, fresh.pose[i].transform.m, sizeof(float) * 12), 0)
                << "step " << step << " bone " << i;
        }
        ASSERT_EQ(kept.primary.size(), fresh.primary.size());
        // Holding a pose must not stop the channels: their clip times and weights still have to
        // advance as if it had been made.
        for (size_t i = 0; i < kept.primary.size(); ++i) {
            EXPECT_EQ(kept.primary.channels[i].clipTimeMs, fresh.primary.channels[i].clipTimeMs);
            EXPECT_EQ(kept.primary.channels[i].currentWeight, fresh.primary.channels[i].currentWeight);
        }
        compared += kept.pose.size();
    }
    // More than one bone per step on average, so the loop did not pass by comparing empty poses.
    EXPECT_GT(compared, 4000u);
    // The walk held poses often and made them often.
    EXPECT_GT(kept.heldPoses, 400u);
    // Together with the line above this asks for held poses in 10 to 90 percent of the 4000 steps.
    // The skeleton whose pose is cleared must not have held any.
    EXPECT_LT(kept.heldPoses, 3600u);
    EXPECT_EQ(fresh.heldPoses, 0u);
}

// The end of a clip's keys is worked out by its link; a clip not linked
// never holds still.
TEST_F(ChannelTest, TheEndOfAClipsKeysIsSetByItsLink) {
    AnimationClip clip;
    EXPECT_EQ(clip.keysEndMs, UINT32_MAX) << "an unlinked clip never holds still";
    clip.tracks.resize(2);
    clip.tracks[0].boneId = 7;
    clip.tracks[0].setKeys({{0, Vec3()}, {350, Vec3()}}, {{0, Quaternion::identity()}});
    clip.tracks[1].boneId = 8;
    clip.tracks[1].parentId = 7;
    clip.tracks[1].setKeys({{0, Vec3()}}, {{0, Quaternion::identity()}, {420, Quaternion::identity()}});
    const uint64_t unlinked = clip.serial();
    clip.linkTracks();
    // The latest last key over all tracks, positions and rotations alike: 350 in the first and 420
    // in the second.
    EXPECT_EQ(clip.keysEndMs, 420u);
    // A new link or new levels make it another clip to a kept pose.
    EXPECT_NE(clip.serial(), unlinked);
    const uint64_t linked = clip.serial();
    clip.assignBoneLevels(data.resources);
    // The serial identifies the clip's content to a kept pose, so a change of levels needs a new
    // one just as a link does.
    EXPECT_NE(clip.serial(), linked);
    AnimationClip other;
    EXPECT_NE(other.serial(), clip.serial());
}

// Levels assigned again while a pose is kept: the next pose follows them.
TEST_F(ChannelTest, NewBoneLevelsAreNotHeldBack) {
    sk.level = 4;
    sk.primary.play(c, 0, 0);
    sk.poseNow(2000);  // past the end of the clip's keys
    sk.poseNow(2100);
    EXPECT_EQ(sk.heldPoses, 1u);
    ASSERT_EQ(sk.pose.size(), 3u);
    data.resources.setBoneLevel("fx mid", 5, false);
    c.clip->assignBoneLevels(data.resources);
    // c does not loop and is past its keys, so time alone would let the pose be held. The new
    // levels force it to be made: the held count stays at 1, and mid and tip are gone.
    sk.poseNow(2200);
    EXPECT_EQ(sk.heldPoses, 1u);
    EXPECT_EQ(sk.pose.size(), 1u);
}

// ---- Blend sets ----

struct BlendSetTest : testing::Test {
    ClipFolder data;
    AnimatedSkeleton sk;

    void SetUp() override {
        const char* elevation[] = {"-level-long", "-level-short", "-up-long", "-up-short", "-down-long", "-down-short"};
        // Root travel of the clips above, in the same order. The level pair gives the short stride
        // a share of 1.2 / 2.0 = 0.6 of the long one, on which the stride tests rest.
        const float travel[] = {2.0f, 1.2f, 1.8f, 1.0f, 1.8f, 1.0f};
        for (int i = 0; i < 6; ++i) data.write(std::string("fx walk") + elevation[i], chainClip(1000, 0.1f, travel[i]));
        for (const char* s : {"-right-90", "-right-180", "-left-90", "-left-180"})
            data.write(std::string("fx turn") + s, chainClip(800, 0.0f));
        for (const char* s : {"-ahead", "-right-up", "-left-up", "-left-down", "-right-down", "-right", "-left"})
            data.write(std::string("fx aim") + s, chainClip(500, 0.0f));
        // This name has an ahead clip and no others, which the fallback test at the end relies on.
        data.write("fx other-ahead", chainClip(500, 0.3f));
        data.scan();
    }
    // Reads the target, so a running weight change does not matter. -1 stands for no channel, as
    // distinct from a channel at weight 0.
    float weightOf(const AnimationClipRef& ref) {
        const AnimationChannel* ch = sk.primary.find(&ref);
        return ch ? ch->targetWeight : -1.0f;
    }
};

TEST_F(BlendSetTest, ElevationStrideAtOrBelowTheShortShareUsesShortClipsOnly) {
    ElevationBlendSet set;
    ASSERT_TRUE(set.load("fx walk", nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_FLOAT_EQ(set.slots[0].clip->rootTravel[0], 2.0f);  // travel taken out on load
    EXPECT_FLOAT_EQ(set.slots[0].clip->roots[0]->positionKeys.back().position.x, 0.0f);
    float w[6];
    // Up to the share of 0.6 the short clip carries everything, and smaller strides must not push
    // the long weight below 0. Above it the long weight is (stride - 0.6) / 0.4, so 0.8 gives one
    // half.
    for (float stride : {0.6f, 0.3f, 0.01f}) {
        set.weights(stride, 0.0f, w);
        EXPECT_FLOAT_EQ(w[0], 0.0f) << stride;
        EXPECT_FLOAT_EQ(w[1], 1.0f) << stride;
    }
    set.weights(1.0f, 0.0f, w);
    EXPECT_FLOAT_EQ(w[0], 1.0f);
    EXPECT_FLOAT_EQ(w[1], 0.0f);
    set.weights(0.8f, 0.5f, w);  // s' = 0.5, halfway up
    EXPECT_FLOAT_EQ(w[1], 0.25f);
    EXPECT_FLOAT_EQ(w[2], 0.25f);
    EXPECT_FLOAT_EQ(w[3], 0.25f);
    EXPECT_FLOAT_EQ(w[4] + w[5], 0.0f);
    set.weights(1.0f, -1.0f, w);
    EXPECT_FLOAT_EQ(w[4], 1.0f);

    EXPECT_TRUE(set.apply(sk, false, 0.6f, 0.0f, 1000));
    EXPECT_EQ(sk.lastPoseMs, 0u);
    // Clips at weight 0 get channels as well, so later changes of stride or slope just move
    // weights. The level long clip stays in front even though the short one has all the weight
    // here.
    EXPECT_EQ(sk.primary.size(), 6u);
    EXPECT_EQ(sk.primary.channels[0].clipRef, &set.slots[0]);
    EXPECT_FLOAT_EQ(weightOf(set.slots[1]), 1.0f);
    // The set is already playing, so the call returns false, but it still moves the weight over to
    // the long clip.
    EXPECT_FALSE(set.apply(sk, false, 1.0f, 0.0f, 1100));
    EXPECT_FLOAT_EQ(weightOf(set.slots[1]), 0.0f);
}

TEST_F(BlendSetTest, ElevationWithLongAndShortOnly) {
    data.write("fx crawl-long", chainClip(1000, 0.0f, 1.0f));
    data.write("fx crawl-short", chainClip(1000, 0.0f, 0.5f));
    data.scan();
    ElevationBlendSet set;
    ASSERT_TRUE(set.loadLongShort("fx crawl", true));
    // Slopes have no clips of their own and share the level ones. That is why two channels suffice
    // and the elevation of 0.7 passed below has no effect.
    EXPECT_EQ(set.slots[2].clip, set.slots[0].clip);
    set.apply(sk, true, 0.75f, 0.7f, 10);
    EXPECT_EQ(sk.primary.size(), 2u);
    // The short stride is 0.5 / 1.0 = 0.5 of the long one, and 0.75 lies midway between 0.5 and 1.
    EXPECT_FLOAT_EQ(weightOf(set.slots[1]), 0.5f);
}

TEST_F(BlendSetTest, TurnWeightsFollowTheAngle) {
    struct Case {
        float angle;
        float w[4];
    };
    const Case cases[] = {{kPi, {0, 0, 0, 1}},        {-kPi, {0, 1, 0, 0}},        {0.0f, {0, 0, 0.5f, 0}},
                          {-kPi / 2, {0, 0, 0, 0}},   {kPi / 2, {0, 0, 1, 0}},     {3 * kPi / 4, {0, 0, 0.5f, 0.5f}},
                          {10.0f, {0, 0, 0, 1}},      {NAN, {0, 1, 0, 0}}};
    // Left turns use slots 2 and 3: three quarters of pi lies midway between their quarter and
    // half turns, so each gets 0.5. 10 is limited to pi, and a NaN angle ends up like -pi instead
    // of spreading into the weights.
    for (const Case& c : cases) {
        float w[4];
        TurnBlendSet::weights(c.angle, w);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], c.w[i], 1e-6f) << c.angle << " slot " << i;
    }
    TurnBlendSet set;
    ASSERT_TRUE(set.load("fx turn", false));
    EXPECT_TRUE(set.apply(sk, true, kPi, 0));
    EXPECT_FLOAT_EQ(weightOf(set.slots[3]), 1.0f);
    EXPECT_FLOAT_EQ(weightOf(set.slots[2]), 0.0f);
}

TEST_F(BlendSetTest, AimFanWeightsAndASecondApplyChangesNothing) {
    AimBlendSet set;
    ASSERT_TRUE(set.load("fx aim", nullptr, nullptr, nullptr, nullptr, nullptr, false, 1.5f, 1.0f, 1.0f, 0.5f, 0.5f));
    const Vec3 origin(0, 0, 0);
    float w[7];
    // The target is level with the 1.5 given to load, so there is no pitch, and it lies straight
    // along x, so there is no yaw. Slot 0, the ahead clip, has weight 0 here too.
    set.weights(origin, Vec3(10, 0, 1.5f), 0.0f, 0.0f, w);
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(w[i], 0.0f) << i;
    set.weights(origin, Vec3(0, 10, 1.5f), 0.0f, 0.0f, w);  // fully left
    EXPECT_FLOAT_EQ(w[6], 1.0f);
    set.weights(origin, Vec3(0, -10, 1.5f), 0.0f, 0.0f, w);  // fully right
    EXPECT_FLOAT_EQ(w[5], 1.0f);
    // The target is 10 to the side and 10 above the aiming height: yaw is 1.57 against a limit of
    // 1.0, pitch 0.785 against 0.5. The whole weight goes to the left-up corner and none remains
    // on plain left.
    set.weights(origin, Vec3(0, 10, 11.5f), 0.0f, 0.0f, w);  // left and up past both limits
    EXPECT_FLOAT_EQ(w[2], 1.0f);
    EXPECT_FLOAT_EQ(w[6], 0.0f);

    EXPECT_TRUE(set.apply(sk, origin, Vec3(0, 10, 1.5f), 100, 0.0f, 0.0f, 0));
    const size_t channels = sk.primary.size();
    // Aiming at the same point again must neither add channels nor restart any, since callers may
    // repeat the call as time passes.
    EXPECT_FALSE(set.apply(sk, origin, Vec3(0, 10, 1.5f), 100, 0.0f, 0.0f, 50));
    EXPECT_EQ(sk.primary.size(), channels);
    EXPECT_FLOAT_EQ(weightOf(set.slots[6]), 1.0f);

    // Zero limits: any angle turns the fan fully, none divides by zero.
    AimBlendSet rigid;
    rigid.load("fx aim", nullptr, nullptr, nullptr, nullptr, nullptr, false, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    rigid.weights(origin, Vec3(1, 1, 0), 0.0f, 0.0f, w);
    for (float v : w) EXPECT_TRUE(std::isfinite(v));
    EXPECT_FLOAT_EQ(w[6], 1.0f);
    // Straight ahead with zero limits is 0 over 0, which has to come out as 0 and not NaN.
    rigid.weights(origin, Vec3(1, 0, 0), 0.0f, 0.0f, w);
    for (float v : w) EXPECT_FLOAT_EQ(v, 0.0f);
}

TEST_F(BlendSetTest, AMissingBaseFallsBackWithoutCachingAStandIn) {
    AimBlendSet set;
    ASSERT_TRUE(set.load("fx none", "fx other", nullptr, nullptr, nullptr, nullptr, false, 0, 1, 1, 1, 1));
    // The turn of 0.3 belongs to the ahead clip of fx other alone, so it proves that the second
    // name was used.
    EXPECT_FLOAT_EQ(set.slots[0].clip->roots[0]->rotationKeys[0].rotation.z, turnZ(0.3f).z);
    EXPECT_EQ(data.resources.clips.count("fx none-ahead"), 0u);
    // The last name tried without quiet leaves a stand-in for the slots it lacks.
    EXPECT_EQ(set.slots[1].clip->lengthMs, 1u);
    EXPECT_EQ(data.resources.clips.count("fx other-right-up"), 1u);
}

}  // namespace
