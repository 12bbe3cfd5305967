// A rifleman aiming plays the aim clips of his posture from the default data:
// standing the fallback set's, kneeling and lying the rifle set's own; and a
// man who goes down to aim shoulders his rifle once down instead of keeping
// the posture change's last pose.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/movement/clip_movement_fixture.h"
#include "soldiers/states/soldier_states.h"

namespace {

constexpr int32_t kAimingState = 18;

// Every man carries a rifle.
class SoldierAimClips : public movetest::ClipMovementTest {
protected:
    void SetUp() override {
        ClipMovementTest::SetUp();
        clipWorld.forcedRow = kRifleAnimationRow;
    }
    // The clip the man's figure plays in front.
    static const AnimationClip* playing(Soldier& s) {
        const AnimationChannel* front = s.skeleton().primary.front();
        return front ? front->clip() : nullptr;
    }
    // The named clip as the resources hold it (null when the data lacks it).
    const AnimationClip* clipNamed(const std::string& name) {
        held.push_back(std::make_unique<AnimationClipRef>());
        return held.back()->acquire(name, true, false, false, false, false, false) ? held.back()->clip : nullptr;
    }

    std::vector<std::unique_ptr<AnimationClipRef>> held;
};

struct AimCase {
    uint32_t posture;
    const char* clip;  // the straight-ahead clip of the fan he aims with
};
const AimCase kAimCases[] = {
    {0, "kar98k-aim-stand-ahead"},
    {1, "rifle-aim-kneel-ahead"},
    {2, "rifle-aim-prone-ahead"},
};

TEST_F(SoldierAimClips, ARiflemanAimsWithTheClipsOfHisPosture) {
    for (const AimCase& c : kAimCases) {
        SCOPED_TRACE(c.clip);
        const AnimationClip* expected = clipNamed(c.clip);
        ASSERT_NE(expected, nullptr) << "the data lacks the clip";
        Soldier& s = addSoldier(Vec3(20, 20 + 5.0f * float(c.posture), 0), 0.0f);
        s.posture = c.posture;
        s.aimPoint = Vec3(120, 20, 1);
        s.requestAimAnimation(0, 0, 0, Soldier::kKeepPosture);
        EXPECT_EQ(s.animation.posture(), c.posture);
        EXPECT_EQ(playing(s), expected);
    }
}

// Down from standing to kneel or to lie and aim: the change plays first, then
// the aim of the new posture.
TEST_F(SoldierAimClips, AManWhoGoesDownToAimShouldersHisRifleOnceDown) {
    for (const AimCase& c : kAimCases) {
        if (c.posture == 0) continue;
        SCOPED_TRACE(c.clip);
        const AnimationClip* expected = clipNamed(c.clip);
        ASSERT_NE(expected, nullptr) << "the data lacks the clip";
        Soldier& s = addSoldier(Vec3(20, 20 + 5.0f * float(c.posture), 0), 0.0f);
        s.aimPoint = Vec3(120, 20, 1);
        s.requestAimAnimation(0, 0, 320, Soldier::kKeepPosture);
        s.setState(kAimingState, c.posture);
        ASSERT_EQ(s.state, kStatePostureTransition);
        EXPECT_NE(playing(s), expected) << "the posture change plays first";
        // The change's clip runs out and the man takes up the state he went
        // down for, as his update does (without the rest of his update, which
        // with no enemy about would stand him down again).
        uint32_t elapsed = 0, remaining = 0;
        for (int i = 0; i < 200 && !s.skeleton().clipTiming(clock.gameTime, elapsed, remaining, nullptr); ++i)
            clock.advance(50);
        s.setState(int32_t(s.pendingState));
        ASSERT_EQ(s.state, kAimingState);
        EXPECT_EQ(s.posture, c.posture);
        EXPECT_EQ(s.animation.category, uint32_t(kAnimAim));
        EXPECT_EQ(playing(s), expected);
    }
}

}  // namespace
