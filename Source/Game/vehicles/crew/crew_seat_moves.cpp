// A crewman who moves over to another seat: when a man of a more important
// seat falls (the gunner, the commander, the driver of a vehicle that can
// still move), the crewman of the least important seat who can take his place
// climbs over at walking pace (2 m/s between the two seats), and the fallen
// man is laid in the seat he left. While he moves his station's readiness
// byte holds the complement of the seat he goes to, so nobody else heads
// there and he works no weapon on the way.
#include <algorithm>
#include <cmath>

#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/unit.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {

// A seat move proceeds at 2 m/s: the share grows by elapsed ms x 0.002 / metres.
constexpr float kSeatMoveRate = 0.002f;
// Seats closer than this are changed at once.
constexpr float kLeastSeatDistance = 0.01f;
// The rank a driver counts while the vehicle can still move.
constexpr int32_t kMobileDriverRank = 7;
// Seats up to this rank are the passengers' and the lesser crew's; a move
// from them to a rank above asks the type's crew-move flag.
constexpr int32_t kLesserSeatRank = 2;
constexpr int32_t kHighestMovingRank = 6;
constexpr uint32_t kStateReady = 51, kStateSeatMove = 78;

bool able(const Soldier* s) {
    if (!s || !vehicleWorld().soldierAlive(s) || !s->isInAction()) return false;
    const int32_t action = vehicleWorld().soldierAction(s);
    return action != 90 && action != 93;
}

}  // namespace

int32_t Vehicle::seatRank(const CrewStation& station) const {
    const SoldierRoleRow& role = soldierRoleRow(type->crew[station.position].role);
    if (role.driver) return mobilityStatus() < 2 ? kMobileDriverRank : 0;
    return int32_t(role.stationKind);
}

bool Vehicle::seatVacant(const CrewStation& station) const {
    return !station.occupant || !able(station.occupant);
}

int32_t Vehicle::replacementSeatFor(const CrewStation& s) const {
    if (!able(s.occupant) || s.posture != kPostureSeated) return -1;
    const int32_t r = seatRank(s);
    if (r > kHighestMovingRank) return -1;
    if (crewSeatKindRow(type->crew[s.position].seatKind).fixedFacing) return -1;  // an always exposed seat
    const int32_t self = int32_t(&s - stations.data());
    int32_t target = -1, targetRank = r;
    for (size_t i = 0; i < stations.size(); ++i) {
        const CrewStation& other = stations[i];
        if (int32_t(i) == self || !seatVacant(other)) continue;
        const int32_t rank = seatRank(other);
        if (rank <= targetRank) continue;
        // Nobody heads for a seat another man is already moving to.
        const uint8_t heading = uint8_t(~uint8_t(i));
        const bool taken = std::any_of(stations.begin(), stations.end(),
                                       [heading](const CrewStation& st) { return st.occupant && st.posture == heading; });
        if (taken) continue;
        if (r <= kLesserSeatRank && rank > kLesserSeatRank &&
            !(type->controllerFlag && crewUnit && ownerUnit && ownerUnit->isRelated(s.occupant->unit())))
            continue;
        target = int32_t(i);
        targetRank = rank;
    }
    return target;
}

bool Vehicle::tryChangeSeat(CrewStation& s) {
    if (condition != uint32_t(VehicleCondition::Intact)) return false;
    const int32_t target = replacementSeatFor(s);
    if (target < 0) return false;
    // The man of the lowest seat moves first.
    const int32_t r = seatRank(s);
    for (const CrewStation& other : stations)
        if (&other != &s && able(other.occupant) && seatRank(other) < r && replacementSeatFor(other) >= 0) return false;
    beginSeatMove(s, target);
    return true;
}

void Vehicle::beginSeatMove(CrewStation& s, int32_t target) {
    s.moveShare = 0.0f;
    s.posture = uint8_t(~uint8_t(target));
    s.hasTask = 0;
    s.setMode(0);
    s.crewState = kStateSeatMove;
}

void Vehicle::passMissingBoardingHatch(CrewStation& s) const {
    if (!isInHatchPosture(s.posture)) return;
    const size_t hatch = size_t(s.posture - kPostureInHatch);
    if (hatch < hatches.size() && hatch < type->hatches.size() && type->hatches[hatch].kind != 0) return;
    s.posture = uint8_t(kPostureFromHatch + hatch);
    s.moveShare = 0.0f;
}

// Come in by a hatch he goes on to his seat at walking pace, and sits there
// standing out (mode 2), with the hatch he came through opened.
static uint32_t moveInFromHatch(Vehicle& v, CrewStation& s, uint32_t elapsedMs) {
    SeatPoint from, to;
    v.stationFrames(s, from, to);
    const float metres = (to.position - from.position).length();
    s.moveShare = metres < kLeastSeatDistance ? 1.0f : s.moveShare + float(elapsedMs) * kSeatMoveRate / metres;
    if (s.moveShare < 1.0f) return kStateSeatMove;
    s.moveShare = 0.0f;
    s.seat(s.occupant, v, 2);
    s.crewState = kStateReady;
    v.setStationHatch(s, true);
    return kStateReady;
}

uint32_t Vehicle::advanceSeatMove(CrewStation& s, uint32_t elapsedMs) {
    if (isMovingInPosture(s.posture)) return moveInFromHatch(*this, s, elapsedMs);
    if (s.posture < kSeatMoveCodes) return s.crewState;
    const size_t target = uint8_t(~s.posture);
    if (target >= stations.size() || &stations[target] == &s) {
        s.posture = kPostureSeated;
        return kStateReady;
    }
    CrewStation& to = stations[target];
    const float metres = (to.modeSeat(0).position - s.modeSeat(0).position).length();
    s.moveShare = metres < kLeastSeatDistance ? 1.0f : s.moveShare + float(elapsedMs) * kSeatMoveRate / metres;
    if (s.moveShare < 1.0f) return kStateSeatMove;
    s.moveShare = 0.0f;
    Soldier* mover = s.occupant;
    Soldier* fallen = to.occupant;
    s.empty();
    to.seat(mover, *this, 0);
    to.crewState = kStateReady;
    // The fallen man is laid in the seat his comrade left.
    if (fallen) {
        s.seat(fallen, *this, 0);
        s.crewState = kStateReady;
    }
    return kStateReady;
}
