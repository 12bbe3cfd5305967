/*
 * Fills the fact snapshot that commandState() judges. gatherCommandFacts() resets it, records the
 * battle's phase and stage, then adds what belongs to the kind of object selected; units go
 * through gatherUnitFacts(), which also reads their vehicle and waypoints. Objects of another side
 * leave the selected kind at None, which hides every command.
 */
#include "battleview/commands/command_facts.h"

#include <vector>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "battleview/selection/selection_world.h"
#include "units/force_member.h"
#include "units/unit.h"
#include "vehicles/vehicle.h"

namespace {

void gatherUnitFacts(Unit& u, int32_t selectedWaypointIndex, CommandFacts& out) {
    SelectionWorld& world = selectionWorld();
    out.selected = SelectedObjectKind::Unit;
    std::vector<Soldier*> members;
    u.collectMembers(members, false);
    out.memberCount = uint32_t(members.size());
    out.templateStrength = out.memberCount;
    out.unitEmptied = !u.canAct(true);
    out.isSquad = u.asSquad() != nullptr;
    out.subunitCount = world.subunitCount(u);
    // A squad down to one subunit counts as single, so the table's allowSingle flag applies to it.
    out.multi = out.isSquad && out.subunitCount > 1;
    out.ridesVehicle = u.vehicle != nullptr;
    out.ownsVehicle = u.vehicle && u.vehicle->ownerUnit == &u;
    if (u.vehicle) {
        out.vehicleCondition = u.vehicle->condition;
        out.vehicleMobility = u.vehicle->mobilityStatus();
        out.passengerOfVehicle = u.isPassenger();
    }
    out.commandKind = u.command.kind;
    out.waypointCount = uint32_t(u.waypoints.size());
    // The sign is tested before the cast, since -1 would become a huge unsigned number. With 2
    // waypoints, 0 and 1 are valid; for anything else the unit's own command is the edited one and
    // the waypoint counts as last.
    const bool waypointValid = selectedWaypointIndex >= 0 && uint32_t(selectedWaypointIndex) < out.waypointCount;
    out.editedCommandKind = waypointValid ? u.waypoints[size_t(selectedWaypointIndex)].command.kind : u.command.kind;
    out.waypointIsLast = !waypointValid || uint32_t(selectedWaypointIndex) + 1 == out.waypointCount;
    out.lastWaypointHasCell = u.lastWaypointIsCell();
    out.averageLoad = u.averageCarriedLoad();
    out.hasHeavyWeapon = u.heavyWeapon() != nullptr;
    out.hasOrders = u.hasOrders();
    out.hasGrenadesKind0 = world.hasGrenadesOfKind(u, 0);
}

}  // namespace

bool battleTakesOrders(const Battle* battle) {
    return battle && battle->canIssueOrders();
}

void gatherCommandFacts(ForceMember* selection, bool groupSelected, int32_t selectedWaypointIndex,
                        CommandFacts& out) {
    // Clears the previous selection's facts, so the early returns below leave defaults and nothing
    // stale.
    out = CommandFacts();
    Battle* battle = battleInstance;
    out.canIssueOrders = battleTakesOrders(battle);
    // Without a battle the phase kind is 0, and canIssueOrders is false, which alone hides all
    // commands.
    out.phaseKind = battle ? battle->phaseRow().kind : 0;
    out.stage = int32_t(selectionWorld().orderStage());
    out.groupSelected = groupSelected;
    out.selectedWaypointIndex = selectedWaypointIndex;
    // The battle's facts are already set here; with nothing selected the kind stays None.
    if (!selection) return;
    const bool own = selectionWorld().isLocalSide(selection->tag.side);
    switch (selection->memberKind) {
        case ForceMemberKind::Unit:
            if (Unit* u = selection->asUnit(); u && own) gatherUnitFacts(*u, selectedWaypointIndex, out);
            return;
        case ForceMemberKind::Vehicle:
            if (!own) return;
            out.selected = SelectedObjectKind::Vehicle;
            if (Vehicle* v = selection->asVehicle()) {
                out.vehicleCondition = v->condition;
                out.vehicleMobility = v->mobilityStatus();
            }
            return;
        case ForceMemberKind::Minefield:
            if (own) out.selected = SelectedObjectKind::Minefield;
            return;
        case ForceMemberKind::Ied:
            if (own) out.selected = SelectedObjectKind::Ied;
            return;
        case ForceMemberKind::Fortification:
            if (own) out.selected = SelectedObjectKind::OwnFortification;
            return;
    }
}
