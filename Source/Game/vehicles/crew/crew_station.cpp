// Crew stations: seating, the seat point between modes, the exposure test and
// the mount traverse clamps.
#include "vehicles/crew/crew_station.h"

#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {

// An occupant in either action is handled like a dead one by the callers here: his running mode
// change is ignored.
bool isSurrenderAction(int32_t action) { return action == 90 || action == 93; }

}  // namespace

CrewStation::CrewStation() { task.target.kind = kTargetKindNone; }

void CrewStation::empty() {
    occupant = nullptr;
    occupantId = 0;
    mode = 0;
    posture = kPostureSeated;
    // The old task stays in place, so readers must test hasTask before they look at it.
    hasTask = 0;
    facing = facingGoal = seatPoints[0].heading;
    lastPose = -1;
    stationValue = 0;
    shown = CrewPose();
    shownPending = 0;
}

void CrewStation::seat(Soldier* soldier, Vehicle& vehicle, int32_t m) {
    occupant = soldier;
    stationValue = 0;
    mode = clampMode(m);
    posture = kPostureSeated;
    hasTask = 0;
    facing = facingGoal = modeSeat(mode).heading;
    lastPose = -1;
    shown = CrewPose();
    shownPending = 0;
    // Called last, so the vehicle gets the station with its new occupant and mode already set.
    vehicle.assignStationWeapons(*this);
}

SeatPoint CrewStation::seatPoint(uint32_t now) const {
    const SeatPoint& here = modeSeat(mode);
    if (!hasTask || task.kind != kTaskChangingMode || !occupant) return here;
    if (!vehicleWorld().soldierAlive(occupant) || isSurrenderAction(vehicleWorld().soldierAction(occupant)))
        return here;
    const SeatPoint& there = modeSeat(task.targetMode);
    // The signed 64-bit difference keeps a clock reading before the start negative, so it clamps
    // to 0 instead of wrapping to a huge share. A zero period counts as finished. Started at 1000
    // with a period of 400, a reading of 1100 gives 0.25.
    float t = transition.periodMs == 0 ? 1.0f : float(int64_t(now) - int64_t(transition.startMs)) / float(transition.periodMs);
    t = std::clamp(t, 0.0f, 1.0f);
    SeatPoint out;
    out.position = here.position + (there.position - here.position) * t;
    out.heading = here.heading + (there.heading - here.heading) * t;
    return out;
}

bool CrewStation::exposesOccupant(const Vehicle& vehicle, bool inMode0Test) const {
    const VehicleType& type = *vehicle.type;
    // A position past the table falls back to the first record rather than reading out of bounds.
    const CrewPositionRecord& p = type.crew[position < kMaxCrewPositions ? position : 0];
    const VehicleWorld& world = vehicleWorld();
    if (inMode0Test && mode == 0) {
        if (p.coveredFlag) return false;
        const bool onHull = p.location.kind == uint32_t(LocationKind::Hull);
        const bool mainTurret =
            std::any_of(type.locations.begin(), type.locations.end(), [](const LocationRecord& r) {
                return r.kind == uint32_t(LocationKind::Turret) && r.number == 0;
            });
        if (onHull && mainTurret && !crewSeatKindRow(p.seatKind).fixedFacing) return false;
    }
    if (occupant && p.modes[0].modePose == 0) {
        // Read as signed, the posture byte splits into ranges: 62 to 127 (moving in from a hatch)
        // stay above 61, seated 128 becomes -128, climbing out 129 to 159 becomes -127 to -97, and
        // seat moves from 160 start at -96.
        const int32_t signedPosture = int32_t(int8_t(posture));
        if (mode == 0) {
            // Climbing-out postures fail both tests and skip this block, so a crewman halfway out
            // of his hatch is not taken as sheltered.
            if (posture == kPostureSeated || signedPosture >= -96) {
                if (world.soldierIsVehicleCrew(occupant)) return false;
                if (signedPosture > 61) return false;
            }
        } else if (signedPosture > 61) {
            return false;
        }
    }
    // In a replay the recorded visibility decides; any value but 1 or 2 falls through to the live
    // rules.
    if (world.phaseReplays()) {
        if (visibility == 2) return true;
        if (visibility == 1) return false;
    }
    // The -1 set by empty and seat also passes here, so only a last pose of 0 goes on to the mode
    // change test.
    if (lastPose != 0) return true;
    if (!hasTask || !occupant || !world.soldierAlive(occupant)) return false;
    if (isSurrenderAction(world.soldierAction(occupant))) return false;
    if (task.kind != kTaskChangingMode) return false;
    // The poses tested depend on the modes being crossed: 1 to 2 looks at modes 2 and 1, while 0
    // to 1 or 1 to 0 looks at modes 0 and 1.
    if (mode == 2 || (mode == 1 && task.targetMode != 0))
        return p.modes[2].modePose != 0 ? true : p.modes[1].modePose != 0;
    return p.modes[0].modePose != 0 ? true : p.modes[1].modePose != 0;
}

bool CrewStation::isAvailable(bool inside) const {
    if (!occupant) return false;
    if (inside) {
        if (mode != 0) return false;
        if (!hasTask || !vehicleWorld().soldierAlive(occupant) || isSurrenderAction(vehicleWorld().soldierAction(occupant)))
            return true;
        // An able occupant who is changing mode does not count as inside, although his mode is
        // still 0.
        return task.kind != kTaskChangingMode;
    }
    return mode != 2;
}

bool clampToArcSigned(const ArcLimits& limits, float& angle) {
    const float half = std::max(0.0f, limits.halfWidthDeg);
    if (half >= 180.0f) return false;
    const float a = degreesToRadians(limits.centreDeg + half);
    const float b = degreesToRadians(limits.centreDeg - half);
    // Centre 10 and half width 30 give -20 to 40 degrees, so 50 is moved to 40.
    const float lo = std::min(a, b), hi = std::max(a, b);
    if (angle > hi) {
        angle = hi;
        return true;
    }
    if (angle < lo) {
        angle = lo;
        return true;
    }
    return false;
}

bool clampToArc(const ArcLimits& limits, float& angle) {
    const float half = std::max(0.0f, limits.halfWidthDeg);
    if (half >= 180.0f) return false;
    float a = degreesToRadians(limits.centreDeg + half);
    float b = degreesToRadians(limits.centreDeg - half);
    wrapAngle(a);
    wrapAngle(b);
    // With the upper bound still above the lower, the arc is one plain interval: centre 90, half
    // width 30 gives 60 to 120. A zero half width makes both equal and pins the angle to the
    // centre.
    if (a >= b) {
        if (angle > a) {
            angle = a;
            return true;
        }
        if (angle < b) {
            angle = b;
            return true;
        }
        return false;
    }
    // The arc crosses zero: the gap (a, b) is forbidden.
    const float mid = (a + b) / 2.0f;
    // The gap's midpoint picks the nearer edge. For centre 0 and half width 30 the gap runs from
    // 30 to 330, so 100 goes to 30 and 200 to 330.
    if (angle <= mid && angle > a) {
        angle = a;
        return true;
    }
    if (angle > mid && angle < b) {
        angle = b;
        return true;
    }
    return false;
}
