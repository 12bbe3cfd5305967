// Heads in or out: between other work a crewman weighs the three modes of
// his seat (0 closed down, 1 head out, 2 standing out) by his seat's hatch
// kind. A crew whose unit (and the vehicle's owner) rides with the open-up
// flag weighs them by the open set; otherwise, and as soon as the flag drops
// (the unit comes under fire), by the closed set, and the commander ducks
// inside and shuts his hatch. A mode he already holds counts at most 0.17,
// so any other with a full weight of 0.18 wins; a change of two modes goes
// through the middle one.
#include <algorithm>

#include "soldiers/soldier.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "units/unit.h"
#include "vehicles/crew/crew_tasks.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {

// The weight of the mode the occupant already holds is capped here.
constexpr float kStayWeightCap = 0.17f;
// Hatch changes: toward mode 0 in 400 ms, up in 350 ms, or 1100 ms when the
// hatch must be opened first.
constexpr uint32_t kCloseDownMs = 400, kHeadOutMs = 350, kOpenHatchFirstMs = 1100;
constexpr uint32_t kStateHatchChange = 73;

}  // namespace

bool Vehicle::stationRestricted(const CrewStation& s) const {
    if (!s.occupant) return false;
    const Unit* unit = s.occupant->unit();
    if (!unit) return true;
    if (unit->isSquad ? static_cast<const Squad*>(unit)->isDismounting() : static_cast<const Team*>(unit)->isDismounting())
        return false;
    return !(unit->vehicleFlag() != 0 && (!ownerUnit || ownerUnit->vehicleFlag() != 0));
}

std::array<float, 3> Vehicle::hatchModeWeights(const CrewStation& s) const {
    const CrewSeatKindRow& row = crewSeatKindRow(type->crew[s.position].seatKind);
    // The table holds set A then set B, each for modes 2, 1, 0.
    const size_t set = stationRestricted(s) ? 3 : 0;
    return {row.modeWeights[set + 2], row.modeWeights[set + 1], row.modeWeights[set]};
}

int32_t Vehicle::wantedHatchMode(const CrewStation& s) const {
    const std::array<float, 3> w = hatchModeWeights(s);
    int32_t best = -1;
    float bestScore = -1.0f;
    for (int32_t m = 0; m < 3; ++m) {
        if (m > 0 && !(w[size_t(m)] > 0.0f)) continue;
        const float score = s.mode == m ? std::min(w[size_t(m)], kStayWeightCap) : w[size_t(m)];
        if (score > bestScore) {
            bestScore = score;
            best = m;
        }
    }
    return best;
}

uint32_t Vehicle::hatchModeTask(CrewStation& s) {
    const int32_t wanted = wantedHatchMode(s);
    if (wanted < 0 || wanted == s.mode) return 0;
    s.task = StationTask();
    s.task.kind = kTaskChangingMode;
    s.task.targetMode = std::abs(wanted - s.mode) == 2 ? 1 : wanted;
    s.hasTask = 1;
    return startHatchChange(*this, s);
}

uint32_t startHatchChange(Vehicle& v, CrewStation& s) {
    const int32_t target = s.task.targetMode;
    uint32_t ms = target < s.mode ? kCloseDownMs : kHeadOutMs;
    if (target > s.mode && v.openHatchOf(s)) ms = kOpenHatchFirstMs;
    setStationTimer(s, ms);
    return kStateHatchChange;
}

void Vehicle::finishHatchChange(CrewStation& s) {
    if (!s.hasTask || s.task.kind != kTaskChangingMode) return;
    s.setMode(s.task.targetMode);
    s.hasTask = 0;
    // Closed down, he shuts his hatch behind him.
    if (s.mode == 0) setStationHatch(s, false);
}
