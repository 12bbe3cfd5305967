/*
 * Moves a vehicle's crewTransferMode through the stages of boarding and dismounting.
 * setThreatMode1 enters at 1 and clearThreatContacts at 2; stepCrewTransfer then has to be called
 * repeatedly, each call either returning with the mode unchanged while its wait lasts or advancing
 * to the row's next, so 1 ends at 0 and 2 goes through 3 to 0. leavesWorkForDismount reads the
 * same table, so a change to kThreatModes can alter both the stepping and which crewmen drop their
 * work.
 */
#include "vehicles/crew/vehicle_threat_mode.h"

#include <array>

#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "units/unit.h"
#include "vehicles/crew/crew_tasks.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {

// noDriveOrTraverse, holdCrew, bailOut, stopped, react, waivesSeatCheck, next.
const std::array<ThreatModeRow, 4> kThreatModes = {{
    {false, false, false, true, true, false, 0},
    {true, false, false, true, false, false, 0},
    {false, true, false, false, false, false, 3},
    {true, true, true, false, false, true, 0},
}};

constexpr uint32_t kBoarded = 1, kDismountOrdered = 2, kClimbingOut = 3;

bool unitDismounting(const Unit* unit) {
    if (!unit) return false;
    return unit->isSquad ? static_cast<const Squad*>(unit)->isDismounting()
                         : static_cast<const Team*>(unit)->isDismounting();
}

}  // namespace

const ThreatModeRow& threatModeRow(uint32_t mode) { return kThreatModes[mode < kThreatModes.size() ? mode : 0]; }

bool occupantUnitDismounting(const CrewStation& s) {
    if (!s.occupant) return false;
    const Unit* unit = s.occupant->unit();
    if (unitDismounting(unit)) return true;
    // A team answers for the squad it belongs to.
    const Team* team = s.occupant->team;
    return team && team->parentSquad && unitDismounting(team->parentSquad);
}

bool crewStateAllowsLeaving(uint32_t crewState) {
    return soldierStateRow(int32_t(crewState)).has(kStateInVehicle);
}

bool leavesWorkForDismount(const Vehicle& v, const CrewStation& s) {
    return threatModeRow(v.crewTransferMode).holdCrew && crewOccupantAble(s) && occupantUnitDismounting(s) &&
           crewStateAllowsLeaving(s.crewState);
}

void setThreatMode1(Vehicle& v) { v.crewTransferMode = kBoarded; }

void clearThreatContacts(Vehicle& v) {
    v.threatContacts.clear();
    // A repeated order in mode 3 clears the contacts again but keeps the mode, since going back to
    // 2 would wait once more for the vehicle to stop.
    if (v.crewTransferMode != kClimbingOut) v.crewTransferMode = kDismountOrdered;
}

void stepCrewTransfer(Vehicle& v) {
    if (v.crewTransferMode == kBoarded) {
        if (vehicleWorld().boardingUnderway(v)) return;
        v.setHatches(false);
        v.crewTransferMode = threatModeRow(kBoarded).next;
    } else if (v.crewTransferMode == kDismountOrdered) {
        // The test is for exactly zero, so a slow creep still holds the mode at 2.
        if (!(v.WorldObject::velocity.length() == 0.0f)) return;
        bool anyoneAboard = false;
        for (const CrewStation& s : v.stations) {
            if (!crewOccupantAble(s)) continue;
            // A crewman of the unit getting out finishes what he is at first.
            if (occupantUnitDismounting(s) && !crewStateAllowsLeaving(s.crewState)) return;
            anyoneAboard = true;
        }
        // Without an able occupant the hatches stay as they are, but the mode still goes on, so an
        // empty vehicle passes through 3 to 0.
        if (anyoneAboard) v.setHatches(true);
        v.crewTransferMode = threatModeRow(kDismountOrdered).next;
    } else if (v.crewTransferMode == kClimbingOut) {
        for (const CrewStation& s : v.stations)
            if (crewOccupantAble(s) && occupantUnitDismounting(s)) return;
        if (v.ownerUnit) v.setHatches(false);
        v.crewTransferMode = threatModeRow(kClimbingOut).next;
    }
}
