// Walking with the default data's locomotion clips: the pace is the clip's
// travel over its length, scaled by the soldier's speed factor, and on firm
// level ground it is the marching speed of the soldier's speed class.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/animation/animation_clip.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/movement/clip_movement_fixture.h"
#include "soldiers/states/soldier_states.h"

namespace {

using SoldierClipWalkTest = movetest::ClipMovementTest;

TEST_F(SoldierClipWalkTest, EachGaitWalksAtItsClipsPaceAndItsClassSpeed) {
    struct Case {
        const char* gait;
        uint32_t speedClass;
        uint32_t locomotion;  // the gait's locomotion set
        uint32_t posture;
    };
    const Case cases[] = {{"run", 5, 0, 0}, {"crawl", 2, 1, 2}, {"hunt", 3, 2, 0}, {"walk", 4, 3, 0}};
    for (const Case& c : cases) {
        team->soldiers.clear();
        soldiers.clear();
        orderTeam(c.speedClass);
        Soldier& s = addSoldier(Vec3(5, 20, 0), 0.0f);
        const Vec3 to(30, 20, 0);
        const float factor = std::min(1.0f, s.speedFactor(to));
        ASSERT_TRUE(s.moveTo(to, 0));
        // The pace in full stride: from passing x = 10 to passing x = 25 (the
        // first stride and the arrival are slower by design).
        uint32_t passed10 = 0, passed25 = 0;
        float x10 = 0.0f, x25 = 0.0f;
        bool sawPosture = false, arrived = false;
        for (int i = 0; i < 2400 && !arrived; ++i) {
            tick(50);
            const float x = s.WorldObject::position.x;
            if (s.state == 13) sawPosture = sawPosture || s.posture == c.posture;
            if (!passed10 && x >= 10.0f) passed10 = clock.gameTime, x10 = x;
            if (!passed25 && x >= 25.0f) passed25 = clock.gameTime, x25 = x;
            arrived = s.state == 1 && s.moveQueue.empty();
        }
        ASSERT_GT(passed25, passed10) << c.gait;
        const float walked = x25 - x10;
        const uint32_t walkingMs = passed25 - passed10;
        ASSERT_TRUE(arrived) << c.gait;
        EXPECT_TRUE(sawPosture) << c.gait;
        const AnimationClip* clip = s.animationSet->locomotionSet(c.locomotion)->slots[0].clip;
        ASSERT_NE(clip, nullptr) << c.gait;
        const float pace = clip->rootTravel[0] * factor * 1000.0f / float(clip->lengthMs);
        const float measured = walked / (float(walkingMs) / 1000.0f);
        std::printf("%s: class %u, %.3f m/s measured, clip pace %.3f m/s, table speeds %.3f / %.3f\n", c.gait,
                    c.speedClass, measured, pace, speedClassRow(c.speedClass).speed2, speedClassRow(c.speedClass).speed1);
        EXPECT_NEAR(measured, pace, 0.05f * pace) << c.gait;
        // On firm level ground (the fixture's dirt) each gait keeps the
        // marching speed of its class.
        const float marching = speedClassRow(c.speedClass).speed2;
        EXPECT_NEAR(measured, marching, 0.04f * marching) << c.gait;
        EXPECT_LT(std::hypot(s.WorldObject::position.x - to.x, s.WorldObject::position.y - to.y), 0.5f) << c.gait;
    }
}

}  // namespace
