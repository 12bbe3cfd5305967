// Volley delivery: launch data from the ammunition, the scatter stretched along
// the line of fire, the sheaf over the target and the timing of each round.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "weapons/ammunition_table.h"
#include "weapons/support/volley.h"

namespace {

// A fixed cycle of draws, so that a case picks exactly the scatter it needs.
class ScriptedSupportDraws : public SupportDraws {
public:
    explicit ScriptedSupportDraws(std::vector<float> values) : values_(std::move(values)) {}
    float draw() override {
        // The modulo makes the list repeat, so it needs at least one value. The position carries
        // on from one planVolley call to the next; the tests that plan twice with the same draws
        // therefore script a single value.
        const float v = values_[next_ % values_.size()];
        ++next_;
        return v;
    }

private:
    std::vector<float> values_;
    size_t next_ = 0;
};

AmmunitionRow howitzerShellRow() {
    AmmunitionRow r;
    r.rowNumber = 299;
    r.projectileKind = 4;
    r.calibreMm = r.dragDiameterMm = 105.0f;
    r.massKg = 14.97f;
    r.fillerKg = 2.18f;
    r.dragShape = 2;
    // The drag load is worked out from the finished row, so it comes after the mass, diameter and
    // shape have been set.
    r.dragLoad = ammunitionDragLoad(r);
    return r;
}

float horizontalDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

TEST(VolleyLaunch, ShellFallsFromItsEntryHeightOntoTheAimPoint) {
    const AmmunitionRow shell = howitzerShellRow();
    // The angle is in radians; 0.959931 is 55 degrees.
    const LaunchData d = computeLaunchData(shell, 0.959931f, nullptr);
    EXPECT_FALSE(d.substituted);
    EXPECT_GT(d.entryHeight, 0.0f);
    EXPECT_GT(d.groundDistance, 0.0f);
    // The entry height is 2.1 descent speeds of fall at the piece's angle.
    const float v = std::hypot(d.velocity.x, d.velocity.z);
    // v x sin(angle) is the downward part of the speed, so at 55 degrees the height is 2.1 x 0.819
    // = 1.72 times v. The y part of the velocity is left out of v because the launch data describe
    // a fall in the x-z plane.
    EXPECT_NEAR(d.entryHeight, 2.1f * v * std::sin(0.959931f), 1e-3f);
    EXPECT_LT(d.velocity.z, 0.0f);
}

TEST(VolleyLaunch, DraglessRoundsAreNotSimulatedForever) {
    AmmunitionRow dragless = howitzerShellRow();
    dragless.dragShape = 13;  // no drag: the descent speed would be endless
    const LaunchData d = computeLaunchData(dragless, 0.9f, nullptr);
    EXPECT_TRUE(std::isfinite(d.entryHeight));
    EXPECT_TRUE(std::isfinite(d.groundDistance));
    EXPECT_GT(d.entryHeight, 0.0f);
    // A round with neither mass nor drag load is the other extreme; isfinite rejects both infinity
    // and NaN, whichever a division by zero would bring.
    AmmunitionRow massless = howitzerShellRow();
    massless.massKg = 0.0f;
    massless.dragLoad = 0.0f;
    const LaunchData m = computeLaunchData(massless, 0.9f, nullptr);
    EXPECT_TRUE(std::isfinite(m.groundDistance));
}

TEST(VolleyLaunch, CarrierUsesItsSubmunitionFromOneHundredFiftyMetres) {
    AmmunitionRow carrier = howitzerShellRow();
    // This kind marks the shell as a carrier, for which the row in the third argument falls in its
    // place.
    carrier.projectileKind = 37;
    AmmunitionRow bomblet = howitzerShellRow();
    bomblet.massKg = 0.5f;
    bomblet.dragDiameterMm = 40.0f;
    // The copied drag load still belongs to the 105 mm shell and has to be worked out again for
    // the new mass and diameter.
    bomblet.dragLoad = ammunitionDragLoad(bomblet);
    const LaunchData d = computeLaunchData(carrier, 0.9f, &bomblet);
    EXPECT_TRUE(d.substituted);
    EXPECT_FLOAT_EQ(d.entryHeight, 150.0f);
}

TEST(VolleyScatter, StretchedAlongTheLineOfFireShrunkAcrossIt) {
    const float lowAngle = 0.436332f;  // 25 degrees
    // The sine of 25 degrees is 0.4226, so s = 1 + 4.5 x 0.5774 = 3.598.
    const float s = 1.0f + 4.5f * (1.0f - std::sin(lowAngle));
    // Only the angle between the two directions counts: 0 and half a turn lie along the line of
    // fire and give s, a quarter and three quarters of a turn lie across it and give 1 / s.
    EXPECT_NEAR(scatterStretch(lowAngle, 1.0f, 1.0f), s, 1e-4f);
    EXPECT_NEAR(scatterStretch(lowAngle, 1.0f, 1.0f + 3.14159265f), s, 1e-3f);
    EXPECT_NEAR(scatterStretch(lowAngle, 0.0f, 1.5707963f), 1.0f / s, 1e-4f);
    EXPECT_NEAR(scatterStretch(lowAngle, 0.2f, 0.2f + 4.712389f), 1.0f / s, 1e-3f);
    EXPECT_NEAR(s, 3.6f, 0.05f);
    // At 75 degrees the same formula gives 1 + 4.5 x 0.0341 = 1.153, so steep fire scatters almost
    // in a circle.
    EXPECT_NEAR(scatterStretch(1.309f, 0.0f, 0.0f), 1.15f, 0.05f);  // a mortar
}

TEST(VolleyPlanning, RoundsFallWithinTheStretchedDispersion) {
    const AmmunitionRow shell = howitzerShellRow();
    const LaunchData launch = computeLaunchData(shell, 0.436332f, nullptr);
    VolleyPlan plan;
    plan.targetPoint = {1000, 1000, 0};
    plan.dispersion = 40;
    plan.rounds = 1;
    plan.firingPieces = 1;
    plan.octant = 0;  // the guns stand to the east: the line of fire runs along x
    const float s = 1.0f + 4.5f * (1.0f - std::sin(0.436332f));
    // Rounds start up the line of fire by the ground they cover while falling, so the scatter is
    // measured around this point and not around the target.
    const Vec3 centre{plan.targetPoint.x + launch.groundDistance, plan.targetPoint.y, launch.entryHeight};
    // Draw order per round: scatter angle, scatter radius.
    struct Case {
        float angleDraw;
        float expectedReach;
    };
    // The angle draw is a fraction of a full turn: 0 and 0.5 point along x, 0.25 points across it.
    // With a dispersion of 40 the reach is 40 x 3.598 = 143.9 along and 40 / 3.598 = 11.1 across.
    for (const Case& c : {Case{0.0f, 40.0f * s}, Case{0.5f, 40.0f * s}, Case{0.25f, 40.0f / s}}) {
        // A radius draw just under 1 puts the round at the outer edge of the scatter. The draws
        // are made anew for each case so that the angle comes first again.
        ScriptedSupportDraws draws({c.angleDraw, 1.0f - 1e-7f});
        VolleyResult out;
        planVolley(plan, 299, launch, draws, out);
        ASSERT_EQ(out.rounds.size(), 1u);
        EXPECT_NEAR(horizontalDistance(out.rounds[0].launchPoint, centre), c.expectedReach, 0.05f) << c.angleDraw;
        // It flies back towards the aim point.
        EXPECT_LT(out.rounds[0].velocity.x, 0.0f);
    }
}

TEST(VolleyPlanning, AimErrorMovesTheAimPoint) {
    const AmmunitionRow shell = howitzerShellRow();
    const LaunchData launch = computeLaunchData(shell, 0.959931f, nullptr);
    VolleyPlan plan;
    plan.targetPoint = {500, 500, 0};
    plan.errorLevel = 1;
    // Cosine 0 and sine 1 turn the whole error onto y: level 1 shifts the aim by 29, from 500 to
    // 529, and x stays put.
    plan.errorCos = 0.0f;
    plan.errorSin = 1.0f;
    ScriptedSupportDraws draws({0.0f});
    VolleyResult out;
    planVolley(plan, 299, launch, draws, out);
    EXPECT_FLOAT_EQ(out.aimPoint.x, 500.0f);
    EXPECT_FLOAT_EQ(out.aimPoint.y, 529.0f);
}

TEST(VolleyPlanning, SheafSpreadsPiecesOverAnArea) {
    const AmmunitionRow shell = howitzerShellRow();
    const LaunchData launch = computeLaunchData(shell, 0.959931f, nullptr);
    VolleyPlan plan;
    plan.targetPoint = {0, 0, 0};
    // Without dispersion, any distance from the centre can come only from the sheaf.
    plan.dispersion = 0;
    plan.rounds = 4;
    plan.firingPieces = 4;
    plan.shape.shape = 87;
    plan.shape.radius = 100;
    // These draws are not scripted, so the test checks limits and not exact places.
    BattleSupportDraws draws;
    VolleyResult out;
    planVolley(plan, 299, launch, draws, out);
    ASSERT_EQ(out.rounds.size(), 4u);
    // The height can stay 0 because horizontalDistance looks at x and y only.
    const Vec3 centre{launch.groundDistance, 0, 0};
    bool spread = false;
    for (const VolleyRound& r : out.rounds) {
        const float d = horizontalDistance(r.launchPoint, centre);
        EXPECT_LE(d, 100.0f + 1e-3f);
        spread = spread || d > 1.0f;
    }
    EXPECT_TRUE(spread);
}

TEST(VolleyPlanning, RipplePiecesLastRoundLandsFirst) {
    const AmmunitionRow shell = howitzerShellRow();
    const LaunchData launch = computeLaunchData(shell, 0.872665f, nullptr);
    VolleyPlan plan;
    plan.rounds = 6;
    plan.tubes = 6;
    plan.firingPieces = 1;
    // The ripple and the clock are in milliseconds, the flight time in seconds.
    plan.rippleMs = 2000;
    plan.flightSeconds = 20;
    plan.intervalMs = 0;  // no random spread on top
    plan.now = 1000;
    ScriptedSupportDraws draws({0.0f});
    VolleyResult out;
    planVolley(plan, 299, launch, draws, out);
    ASSERT_EQ(out.rounds.size(), 6u);
    // Firing order is k = 6 .. 1: the first round fired lands (tubes - 1) intervals later.
    EXPECT_EQ(out.rounds.front().dueTime, 1000u + 20000u + 5u * 2000u);
    EXPECT_EQ(out.rounds.back().dueTime, 1000u + 20000u);
    // The delay is counted from now, so the 1000 of the clock is not in it: 30000.
    EXPECT_EQ(out.firstDelayMs, 20000u + 5u * 2000u);
    // Adjusting rounds get neither the spread nor the ripple.
    plan.adjusting = true;
    // The same result object is used again, so planVolley has to replace the earlier rounds; one
    // left over with its ripple would fail the loop below.
    planVolley(plan, 299, launch, draws, out);
    for (const VolleyRound& r : out.rounds) EXPECT_EQ(r.dueTime, 21000u);
}

TEST(VolleyPlanning, FireForEffectSpreadsLaterRoundsOfTheFirstVolley) {
    const AmmunitionRow shell = howitzerShellRow();
    const LaunchData launch = computeLaunchData(shell, 0.959931f, nullptr);
    VolleyPlan plan;
    plan.rounds = 4;
    plan.firingPieces = 4;
    plan.flightSeconds = 30;
    plan.waitingForFirstRound = true;
    ScriptedSupportDraws draws({0.5f});
    VolleyResult out;
    planVolley(plan, 299, launch, draws, out);
    // plan.now is not set and adds nothing, so the first round lands after the bare 30 seconds of
    // flight. For the others the draw of 0.5 adds 1000 ms.
    EXPECT_EQ(out.rounds[0].dueTime, 30000u);
    for (size_t i = 1; i < out.rounds.size(); ++i) EXPECT_EQ(out.rounds[i].dueTime, 31000u);
    plan.waitingForFirstRound = false;
    plan.intervalMs = 10000;
    plan.rateSetting = 3;
    planVolley(plan, 299, launch, draws, out);
    // Once the first round is no longer awaited, it gets the spread like the rest.
    for (const VolleyRound& r : out.rounds) EXPECT_EQ(r.dueTime, 30000u + 3500u);  // 0.5 * 0.7 * 10000
}

TEST(VolleyPlanning, IncomingCueByMass) {
    EXPECT_EQ(incomingCueForMass(1.36f, 0.5f), 107u);
    EXPECT_EQ(incomingCueForMass(1.67f, 0.9f), 107u);
    // The two middle masses are held only to the cue range and to their order, so the steps
    // between 107 and 111 can move without breaking the test.
    const uint32_t light = incomingCueForMass(6.0f, 0.5f);
    const uint32_t heavy = incomingCueForMass(95.0f, 0.5f);
    EXPECT_GE(light, 107u);
    EXPECT_LE(heavy, 111u);
    EXPECT_LE(light, heavy);
    // However heavy the round, the cue stops at 111; the cues of the heaviest bomb in the support
    // ammunition test start at 112.
    EXPECT_EQ(incomingCueForMass(100000.0f, 0.9f), 111u);
}
