// Where an occupant is: at his seat in its mode, or on his way between his
// seat and another seat or a hatch, at the share of the way he has come.
#include <algorithm>

#include "core/math/small_math.h"
#include "vehicles/vehicle.h"

namespace {

// Readiness bytes: up to here a man is on his way from his seat to a hatch.
constexpr uint8_t kLastToHatch = 30, kFirstFromHatch = kPostureFromHatch;

bool boardingOrLeaving(uint8_t posture) { return isInHatchPosture(posture) || isClimbingOutPosture(posture); }

}  // namespace

SeatPoint Vehicle::stationWorldFrame(const CrewStation& station) const {
    SeatPoint out = station.seatFrame();
    locationPointToWorld(false, 0, out.position, out.heading);
    return out;
}

const CrewStation* Vehicle::stationFrames(const CrewStation& station, SeatPoint& from, SeatPoint& to) const {
    from = stationWorldFrame(station);
    to = from;
    const uint8_t posture = station.posture;
    if (posture >= kSeatMoveCodes) {
        const size_t other = size_t(uint8_t(~posture));
        if (other >= stations.size()) return nullptr;
        to = stationWorldFrame(stations[other]);
        return &stations[other];
    }
    if (posture > kLastToHatch && posture < kFirstFromHatch) return nullptr;
    // A byte past the hatches a byte can name (93..127, and the seated 128
    // and leaving codes) moves nowhere.
    const size_t hatch = posture <= kLastToHatch ? posture : size_t(posture) - kFirstFromHatch;
    if (hatch >= hatches.size() || hatch >= kHatchesAPostureNames) return nullptr;
    const HatchState& h = hatches[hatch];
    to = h.hatchPoint;
    locationPointToWorld(false, h.location, to.position, to.heading);
    if (posture >= kFirstFromHatch) std::swap(from, to);
    return nullptr;
}

bool Vehicle::occupantFrame(const Soldier* soldier, Vec3& out, float& heading) const {
    const CrewStation* st = stationOf(soldier);
    if (!st || boardingOrLeaving(st->posture)) return false;
    if (st->posture == kPostureSeated) {
        const SeatPoint seat = stationWorldFrame(*st);
        out = seat.position;
        heading = seat.heading;
        return true;
    }
    SeatPoint from, to;
    stationFrames(*st, from, to);
    const float t = std::clamp(st->moveShare, 0.0f, 1.0f);
    out = from.position + (to.position - from.position) * t;
    float turn = to.heading - from.heading;
    wrapAngleSigned(turn);
    heading = from.heading + turn * t;
    wrapAngle(heading);
    return true;
}
