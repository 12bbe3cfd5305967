/*
 * Decides whether a target lies inside a covered arc and within its range, and stores the arc in a
 * stream. Bearings are compared as differences from the centre, and that same difference then
 * picks the range between the two edges. Reading fills a temporary arc and replaces the current
 * one only after all checks pass.
 */
#include "units/combat/target_arc.h"

#include <cmath>
#include <cstdlib>

#include "core/io/stream.h"
#include "core/math/random.h"
#include "units/combat/combatant.h"
#include "units/tables/unit_condition.h"
#include "units/unit_environment.h"

namespace {
constexpr float kArcPi = 3.14159265358979f;
constexpr float kArcTwoPi = 6.28318530717959f;

// One correction is enough only when both bearings lie in 0..2 pi, as their difference then stays
// within one turn.
float wrapArcDifference(float d) {
    if (d > kArcPi) d -= kArcTwoPi;
    else if (d < -kArcPi) d += kArcTwoPi;
    return d;
}
}  // namespace

bool TargetArc::containsBearing(float bearing) const {
    return std::fabs(wrapArcDifference(bearing - centreBearing)) <= halfWidth;
}

bool TargetArc::acceptsTarget(const Vec3& shooter, uint32_t conditionLevel, const Combatant& target) const {
    if (armouredOnly) {
        if (!target.isVehicle() || !unitEnv().vehicleIsArmoured(target.asVehicle())) return false;
    }
    float factor = 1.0f;
    // The draw comes after the armour test, so a target refused there uses up no random number.
    const int32_t draw = int32_t(double(battleRand()) / 2147483648.0 * 20000.0);
    if (draw == 0) factor = unitConditionRow(conditionLevel).factor;
    const float width = std::fmin(halfWidth * factor, kArcPi);
    const Vec3 at = target.position();
    const float dx = at.x - shooter.x, dy = at.y - shooter.y;
    float bearing = 0.0f;
    if (dx != 0.0f || dy != 0.0f) {
        bearing = std::atan2(dy, dx);
        if (bearing < 0.0f) bearing += kArcTwoPi;
        // A tiny negative angle plus 2 pi can round to exactly 2 pi; it becomes 0 to keep the
        // bearing below a full turn.
        if (!(bearing >= 0.0f && bearing < kArcTwoPi)) bearing = 0.0f;
    }
    const float d = wrapArcDifference(bearing - centreBearing);
    if (std::fabs(d) > width) return false;
    // A zero-width arc is a line: its range there is the mean of the edges.
    const float t = width > 0.0f ? d / width : 0.0f;
    // t runs from -1 at the clockwise edge to 1 at the other. With ranges 100 and 300 and t = 0.5,
    // the limit is 100 + 200 * 1.5 * 0.5 = 250 m.
    const float range = rangeClockwise + (rangeCounterClockwise - rangeClockwise) * (t + 1.0f) * 0.5f;
    const float ddz = at.z - shooter.z;
    return factor * range >= std::sqrt(dx * dx + dy * dy + ddz * ddz);
}

void TargetArc::write(Stream& s) const {
    writeValues(s, centreBearing, halfWidth, rangeCounterClockwise, rangeClockwise, armouredOnly);
}

bool TargetArc::isUsable() const {
    return std::isfinite(centreBearing) && std::isfinite(halfWidth) && std::isfinite(rangeCounterClockwise) &&
           std::isfinite(rangeClockwise) && halfWidth >= 0.0f && rangeCounterClockwise >= 0.0f &&
           rangeClockwise >= 0.0f;
}

bool TargetArc::read(Stream& s, uint32_t dataVersion) {
    TargetArc arc;
    if (!readValues(s, arc.centreBearing, arc.halfWidth, arc.rangeCounterClockwise, arc.rangeClockwise)) return false;
    if (dataVersion > kLastVersionWithoutFlag && !readU8(s, arc.armouredOnly)) return false;
    if (!arc.isUsable()) return false;
    *this = arc;
    return true;
}
