/*
 * Turns one volley into timed rounds with launch points and velocities. computeLaunchData
 * simulates the fall once per ammunition and angle; planVolley then places that result on the
 * side's bearing around the aim point and moves each round by its own scatter and its piece's
 * sheaf offset. The draws come from one shared sequence, so adding, dropping or reordering a draw
 * changes the rounds that follow.
 */
#include "weapons/support/volley.h"

#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "weapons/ammunition_table.h"
#include "weapons/ballistics/drag.h"

namespace {

constexpr double kVolleyPi = 3.141592653589793;
constexpr float kFallStepGravity = 0.980665f;
// Ten minutes of fall in 0.1 s steps: no round takes longer.
constexpr uint32_t kMostFallSteps = 6000;
// Where a round that cannot be simulated starts: straight above the aim point.
constexpr float kUnsimulatedEntryHeight = 200.0f;
constexpr float kUnsimulatedFallSpeed = 100.0f;
// Folding the scatter angle: from here on it counts as straight across the line of fire.
constexpr double kAcrossLineOfFire = 1.5690509853884578;

// A positive stored load wins; zero or less means it is worked out from the row.
float rowDragLoad(const AmmunitionRow& row) { return row.dragLoad > 0.0f ? row.dragLoad : ammunitionDragLoad(row); }

}  // namespace

float BattleSupportDraws::draw() { return float(double(battleRand()) / 2147483648.0); }

LaunchData computeLaunchData(const AmmunitionRow& row, float elevation, const AmmunitionRow* submunition) {
    LaunchData out;
    out.elevation = elevation;
    const AmmunitionRow* used = &row;
    if (row.projectileKind == 37 && submunition) {
        used = submunition;
        out.substituted = true;
    }
    const float w = rowDragLoad(*used);
    const float c = dragCoefficient(used->dragShape, 1.0f, used->dragParameter);
    // The steady descent speed, at which drag balances gravity. Without drag the division gives no
    // finite figure, and the check below catches that.
    const float v = std::sqrt(kGravityPerMs / (c * w));
    if (!std::isfinite(v) || !(v > 0.0f)) {
        out.entryHeight = kUnsimulatedEntryHeight;
        out.velocity = {0.0f, 0.0f, -kUnsimulatedFallSpeed};
        return out;
    }
    const float sinE = std::sin(elevation), cosE = std::cos(elevation);
    // At v = 100 and 30 degrees the round enters 105 m up; a submunition enters at a fixed 150 m.
    out.entryHeight = out.substituted ? 150.0f : 2.1f * v * sinE;
    out.velocity = {v * cosE, 0.0f, -v * sinE};
    if (!(out.entryHeight > 0.0f)) {
        out.entryHeight = 0.0f;
        return out;
    }
    Vec3 vel = out.velocity;
    float height = out.entryHeight, distance = 0.0f;
    for (uint32_t step = 0; step < kMostFallSteps; ++step) {
        applyDragToVelocity(used->dragShape, 100, vel, w, used->dragParameter);
        vel.z -= kFallStepGravity;
        const float prevHeight = height, prevDistance = distance;
        height += 0.1f * vel.z;
        distance += 0.1f * vel.x;
        if (height <= 0.0f) {
            const float span = prevHeight - height;
            // Interpolates the crossing inside the last step: from 3 m above to 2 m below ground,
            // the round lands 3/5 of the way along it.
            out.groundDistance = span > 0.0f ? prevDistance + (distance - prevDistance) * prevHeight / span : distance;
            return out;
        }
    }
    // It never came down: drop it from above the aim point rather than from nowhere.
    out.groundDistance = 0.0f;
    return out;
}

// The factor is the radius, in the scatter's direction, of an ellipse with half-axes s and 1/s, so
// its area stays that of the unit circle. A vertical fall gives s = 1 and no stretch; at 30
// degrees s = 3.25, and across the line the factor is about 0.31.
float scatterStretch(float elevation, float lineOfFireHeading, float scatterAngle) {
    const double s = 1.0 + 4.5 * (1.0 - std::sin(double(elevation)));
    // Folds the difference into 0 to 90 degrees, since the ellipse is symmetric: headings of 350
    // and 10 degrees differ by 340, which becomes 20.
    double phi = std::fabs(double(lineOfFireHeading) - double(scatterAngle));
    phi = std::fmod(phi, 2.0 * kVolleyPi);
    if (phi > kVolleyPi) phi = 2.0 * kVolleyPi - phi;
    if (phi > kVolleyPi / 2.0) phi = kVolleyPi - phi;
    if (phi > kAcrossLineOfFire) return float(1.0 / s);
    const double t = std::tan(phi);
    const double s2 = s * s, s4 = s2 * s2;
    // q is the squared part of the radius along the line of fire; the remaining terms below are
    // the squared part across it.
    const double q = s2 / (s4 * t * t + 1.0);
    return float(std::sqrt(1.0 / s2 - q / s4 + q));
}

uint32_t incomingCueForMass(float massKg, float draw) {
    // Also keeps the power below from a negative base, which would give NaN.
    if (massKg <= 1.67f) return 107;
    const double m = double(massKg);
    // The draw shifts the value by up to 0.4 either way before it is truncated. A 43 kg round
    // gives about 110.4, so it stays at cue 110 for any draw.
    const double v = (std::pow(m - 0.93779784, -0.00034661646) * -2029.4714 + 2029.763) + 107.5 + (0.8 * draw - 0.4);
    return uint32_t(std::clamp(int64_t(v), int64_t(107), int64_t(111)));
}

void planVolley(const VolleyPlan& plan, uint32_t ammunitionRow, const LaunchData& launch, SupportDraws& draws,
                VolleyResult& out, BurstHeightFn burstHeight, void* burstContext) {
    out.rounds.clear();
    out.firstDelayMs = 0;
    Vec3 aim = plan.targetPoint;
    if (plan.errorLevel > 0) {
        const float e = aimErrorDistance(plan.errorLevel);
        aim.x += plan.errorCos * e;
        aim.y += plan.errorSin * e;
    }
    out.aimPoint = aim;

    const double bearing = double(plan.octant % 8) * kVolleyPi / 4.0;
    const float cb = float(std::cos(bearing)), sb = float(std::sin(bearing));
    // The start lies towards the side's artillery: octant 2 puts it groundDistance along +y from
    // the aim point.
    const Vec3 start{aim.x + launch.groundDistance * cb, aim.y + launch.groundDistance * sb, aim.z + launch.entryHeight};
    // Turned by bearing + pi: the round flies back towards the aim point.
    const Vec3 velocity{-launch.velocity.x * cb, -launch.velocity.x * sb, launch.velocity.z};
    double heading = 0.0;
    if (velocity.x != 0.0f || velocity.y != 0.0f) {
        heading = std::atan2(double(velocity.y), double(velocity.x));
        if (heading < 0.0) heading += 2.0 * kVolleyPi;
    }
    const AmmunitionRow& row = ammunitionTableRow(ammunitionRow);
    const uint32_t tubes = std::max<uint32_t>(1, plan.tubes);
    float sheafX = 0.0f, sheafY = 0.0f;
    out.rounds.reserve(plan.rounds);
    for (uint32_t k = plan.rounds; k >= 1; --k) {
        VolleyRound round;
        round.ammunitionRow = ammunitionRow;
        round.launchPoint = start;
        // Adjusting rounds get no burst height unless a submunition gave the launch data. A
        // submunition records its burst height but keeps its entry height.
        if (!(plan.adjusting && !launch.substituted) && burstHeight) {
            round.burstHeight = burstHeight(burstContext, ammunitionRow);
            if (!launch.substituted) round.launchPoint.z += round.burstHeight;
        }
        const float a = float(2.0 * kVolleyPi * double(draws.draw()));
        const float f = scatterStretch(launch.elevation, float(heading), a);
        // The radius is drawn evenly, not the area, so rounds crowd the centre: half of them fall
        // within half the radius.
        const float r2 = draws.draw();
        round.launchPoint.x += std::cos(a) * r2 * plan.dispersion * f;
        round.launchPoint.y += std::sin(a) * r2 * plan.dispersion * f;
        // k counts down, so a piece's highest round picks the sheaf offset and its other tubes
        // reuse it. With 6 rounds and 2 tubes, k = 6, 4 and 2 pick new offsets.
        if ((k - 1) % tubes == tubes - 1) {
            float d[3] = {0.0f, 0.0f, 0.0f};
            const uint32_t needed = plan.shape.shape == 87 ? 3 : plan.shape.shape == 88 ? 1 : 0;
            for (uint32_t i = 0; i < needed; ++i) d[i] = draws.draw();
            offsetInTarget(plan.shape, k - 1, plan.firingPieces, d, sheafX, sheafY);
        }
        round.launchPoint.x += sheafX;
        round.launchPoint.y += sheafY;
        round.velocity = velocity;

        uint32_t delay = plan.flightSeconds * 1000;
        if (!plan.adjusting) {
            if (plan.waitingForFirstRound) {
                // The volley's first round gets no random delay here; the others trail by up to
                // two seconds.
                if (k != plan.rounds) delay += uint32_t(draws.draw() * 2000.0f);
            } else {
                // A single piece takes 0.3 whatever its rate setting. With a factor of 0.4 and a
                // 10000 ms interval, a round slips by less than 4 s.
                const float g = plan.firingPieces == 1 ? 0.3f
                                : (plan.rateSetting == 3 || plan.rateSetting == 7) ? 0.7f
                                                                                    : 0.4f;
                delay += uint32_t(draws.draw() * g * float(plan.intervalMs));
            }
            // The ripple falls as k does: four tubes at 500 ms add 1500, 1000, 500 and 0. The
            // rounds are therefore not listed in order of dueTime.
            delay += ((k - 1) % tubes) * plan.rippleMs;
        }
        round.dueTime = plan.now + delay;
        if (k == plan.rounds) out.firstDelayMs = delay;
        round.incomingCue = incomingCueForMass(row.massKg, draws.draw());
        const uint32_t early = uint32_t(draws.draw() * 200.0f);
        // The cue leads the round by up to 200 ms; the comparison keeps the unsigned subtraction
        // from wrapping when the delay is shorter than that.
        round.cueTime = plan.now + (delay > early ? delay - early : 0);
        out.rounds.push_back(round);
    }
}
