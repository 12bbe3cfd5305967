/*
 * Carries out a dismount order, whether called directly or received as a message from the other
 * machine. A received body is decoded, checked against phase, vehicle and side, and then handed to
 * the same dismount routine, with the crew included. That routine first picks the men from the
 * stations, then either orders their teams out or unseats each man directly, depending on the
 * phase.
 */
#include "vehicles/crew/vehicle_dismount.h"
#include "vehicles/crew/vehicle_threat_mode.h"

#include <algorithm>
#include <vector>

#include "core/io/stream.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "units/team/team_world.h"
#include "units/unit.h"
#include "vehicles/damage/vehicle_damage_world.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

void writeDismountMessage(const DismountMessage& m, Stream& s) {
    writeU16(s, m.vehicleId);
    writeU8(s, m.all ? 1 : 0);
}

bool readDismountMessage(DismountMessage& m, Stream& s) {
    // Fields come in the order they were written; on false the message may be half filled, so its
    // contents must not be used.
    if (!readU16(s, m.vehicleId) || !readU8(s, m.all)) return false;
    return m.all <= 1;
}

DismountMessageResult applyDismountMessage(const DismountMessage& m, uint32_t senderSide, bool executionPhase) {
    if (!executionPhase) return DismountMessageResult::NotExecution;
    Vehicle* v = m.vehicleId ? vehicleRegistry.find(m.vehicleId) : nullptr;
    if (!v) return DismountMessageResult::NoVehicle;
    if (v->side() != senderSide) return DismountMessageResult::WrongSide;
    dismountCrew(*v, m.all != 0, true, nullptr, false);
    return DismountMessageResult::Applied;
}

void dismountCrew(Vehicle& v, bool all, bool crewToo, std::set<Unit*>* outUnits, bool /*bailOut*/) {
    VehicleWorld& world = vehicleWorld();
    const bool ownerStays = !all && v.type->controllerFlag != 0 && v.crewUnit != nullptr;
    std::vector<Soldier*> leaving;
    Unit* crewUnit = nullptr;
    for (const CrewStation& st : v.stations) {
        Soldier* s = st.occupant;
        if (!s || !vehicleDamageWorld().occupantInAction(*s)) continue;
        if (ownerStays && v.ownerUnit && s->unit() == v.ownerUnit) continue;
        if (!crewToo && st.position < kMaxCrewPositions && v.type->crew[st.position].crewFlag) {
            // A unit mate in another seat may already be listed, so the unit is only noted here
            // and its men are removed after the loop.
            crewUnit = s->unit();
            continue;
        }
        leaving.push_back(s);
    }
    if (crewUnit)
        leaving.erase(std::remove_if(leaving.begin(), leaving.end(), [crewUnit](Soldier* s) { return s->unit() == crewUnit; }),
                      leaving.end());
    std::set<Unit*> units;
    if (world.executionPhase()) {
        clearThreatContacts(v);
        v.clearRoute();
        for (Soldier* s : leaving) {
            Team* team = s->team;
            if (!team) continue;
            // Runs once per man: three men of one team give three calls, but the set holds their
            // squad once.
            team->dismount(&v, false);
            units.insert(team->squadOrSelf());
        }
    } else {
        // Out of their seats at once: each man stands at his seat's exit.
        for (Soldier* s : leaving) {
            if (Unit* u = s->unit()) units.insert(u);
            teamWorld().leaveVehicleNow(s);
        }
    }
    // Replaces whatever the caller's set held, with an empty set if nobody left.
    if (outUnits) *outUnits = units;
}
