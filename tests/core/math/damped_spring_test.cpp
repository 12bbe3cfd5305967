// Damped springs: the stored constants, the frame cap, stopped clocks, the
// rotational spring's sub-steps and both springs settling on rest.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/damped_spring.h"
#include "core/math_expect.h"
#include "core/math/spin.h"

namespace {

// The expected constants agree with -200 / 1000 and 1 - 10 / 1000. Stiffness is kept negative, so
// it pulls the value back towards zero.
TEST(DampedSpringTest, SetStoresScaledConstantsAndRests) {
    DampedSpring s;
    // Non-zero state goes in first, so that the zero checks below prove set() clears it.
    s.value = 3.0f;
    s.velocity = 1.0f;
    s.set(200.0f, 10.0f);
    EXPECT_EQ(s.stiffness, -0.2f);
    EXPECT_EQ(s.damping, 0.99f);
    EXPECT_EQ(s.value, 0.0f);
    EXPECT_EQ(s.velocity, 0.0f);
}

TEST(DampedSpringTest, StoppedClockChangesNothingAndLongFramesCountAs75) {
    DampedSpring a, b, c;
    // set() zeroes the motion, so value and velocity have to be written after it.
    for (DampedSpring* s : {&a, &b, &c}) {
        s->set(200.0f, 10.0f);
        s->value = 0.5f;
        s->velocity = -2.0f;
    }
    a.update(0);
    EXPECT_EQ(a.value, 0.5f);
    EXPECT_EQ(a.velocity, -2.0f);
    b.update(200);
    c.update(75);
    EXPECT_EQ(b.value, c.value);
    EXPECT_EQ(b.velocity, c.velocity);
    // One step by the formula.
    const float v = (-0.2f * 0.5f * 75.0f + -2.0f) * std::pow(0.99f, 75.0f);
    // The new velocity moves the value, not the old one: v = (-7.5 - 2) * 0.99^75, about -4.47,
    // and 0.5 - 4.47 * 0.075 is about 0.165. Velocity counts per second, hence 0.075 for 75 ms.
    EXPECT_FLOAT_EQ(c.velocity, v);
    EXPECT_FLOAT_EQ(c.value, static_cast<float>(0.5 + double(v) * 0.075));
}

TEST(DampedSpringTest, ScalarSpringSettlesOnRest) {
    DampedSpring s;
    s.set(200.0f, 10.0f);
    s.velocity = 5.0f;
    for (int i = 0; i < 400; ++i) s.update(20);
    EXPECT_NEAR(s.value, 0.0f, 1e-4f);
    EXPECT_NEAR(s.velocity, 0.0f, 1e-3f);
}

TEST(AngularSpringTest, MaxStepFollowsStiffness) {
    struct Case {
        float k;
        int32_t ms;
    };
    // 1000 / k accounts for 25 and 100, but k = 50 must give 19 rather than 20, and k = 500 must
    // give 10 rather than 2.
    for (const Case& c : {Case{40.0f, 25}, Case{50.0f, 19}, Case{500.0f, 10}, Case{10.0f, 100}}) {
        AngularSpring s;
        s.set(c.k, 10.0f);
        EXPECT_EQ(s.maxStepMs, c.ms) << c.k;
        EXPECT_EQ(s.value, Quaternion::identity());
        EXPECT_EQ(s.velocity, Quaternion::identity());
    }
}

TEST(AngularSpringTest, RestStaysAtRestAndStoppedClockChangesNothing) {
    AngularSpring s;
    s.set(40.0f, 5.0f);
    // With k = 40 a step lasts at most 25 ms, so each 33 ms frame takes two sub-steps. The
    // identity has to survive all of them without rounding drift.
    for (int i = 0; i < 50; ++i) s.update(33);
    EXPECT_EQ(s.value, Quaternion::identity());
    EXPECT_EQ(s.velocity, Quaternion::identity());
    s.addSpin(Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.3f));
    const Quaternion v = s.velocity;
    s.update(0);
    EXPECT_EQ(s.velocity, v);
    EXPECT_EQ(s.value, Quaternion::identity());
}

// The sub-steps a frame is cut into, redone by hand.
AngularSpring stepByHand(AngularSpring s, std::initializer_list<int> steps) {
    for (int step : steps) {
        Quaternion pull = s.value;
        pull.power(false, s.stiffness * float(step));
        s.velocity = s.velocity * pull;
        const float l = s.velocity.length();
        // Products of unit quaternions drift in length, so the length is divided out before the
        // damping power. The results are compared with ==, so the order of operations matters
        // here.
        s.velocity = Quaternion(s.velocity.w / l, s.velocity.x / l, s.velocity.y / l, s.velocity.z / l);
        s.velocity.power(true, std::pow(s.damping, float(step)));
        // The velocity is the rotation made per 1000 ms, applied for step ms.
        integrateSpin(s.value, s.velocity, 1000, uint32_t(step));
    }
    return s;
}

TEST(AngularSpringTest, FramesAreCutIntoSubStepsAndCappedAt75) {
    AngularSpring s;
    s.set(40.0f, 5.0f);
    s.value = Quaternion::fromAxisAngle(Vec3(1, 0, 0), 0.2f);
    s.addSpin(Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.5f));
    struct Case {
        uint32_t frame;
        std::initializer_list<int> steps;
    };
    // 60 ms splits into 25 + 25 + 10, while 90 ms is first cut to 75 and leaves no remainder.
    for (const Case& c : {Case{60, {25, 25, 10}}, Case{90, {25, 25, 25}}}) {
        AngularSpring a = s;
        a.update(c.frame);
        const AngularSpring b = stepByHand(s, c.steps);
        EXPECT_EQ(a.value, b.value) << c.frame;
        EXPECT_EQ(a.velocity, b.velocity) << c.frame;
    }
}

TEST(AngularSpringTest, RotationalSpringSettlesOnRest) {
    AngularSpring s;
    s.set(40.0f, 5.0f);
    s.addSpin(Quaternion::fromAxisAngle(Vec3(0, 1, 0), 0.8f));
    float peak = 0.0f;
    for (int i = 0; i < 600; ++i) {
        s.update(25);
        // The angle is 2 * acos(|w|). fabs treats q and -q as the same rotation, and min keeps a
        // rounded |w| above 1 from giving NaN.
        peak = std::max(peak, 2.0f * std::acos(std::min(1.0f, std::fabs(s.value.w))));
    }
    EXPECT_GT(peak, 0.01f);  // it did swing
    EXPECT_NEAR(std::fabs(s.value.w), 1.0f, 1e-5f);
}

TEST(IntegrateSpinTest, QuarterTurnFor250MsMakesTwoAndAHalfSpins) {
    const Quaternion quarter = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 1.5707964f);
    Quaternion q;
    integrateSpin(q, quarter, 100, 250);
    Quaternion half;
    Quaternion::slerp(half, Quaternion::identity(), quarter, 0.5f);
    Quaternion expected = quarter * quarter * half;
    expected.normalize();
    EXPECT_NEAR(q.w, expected.w, 1e-6f);
    EXPECT_NEAR(q.z, expected.z, 1e-6f);
    // Forward turned by 2.5 quarter turns.
    const Vec3 f = Vec3(1, 0, 0).rotatedBy(q);
    // 2.5 quarter turns are 225 degrees, which atan2 reports as 135 degrees the other way, hence 3
    // * pi / 4.
    EXPECT_NEAR(std::fabs(std::atan2(f.y, f.x)), 3.0f * 3.14159265f / 4.0f, 1e-3f);
    Quaternion same = q;
    integrateSpin(same, Quaternion::identity(), 100, 1000);
    EXPECT_EQ(same, q);
}

}  // namespace
