// Whether the men aboard can still work the vehicle. Each seat counts in its
// class (the seat rank of its role): the driver counts highest while the
// vehicle can move, and a crew of its own (a type whose crew counts apart
// from its passengers) needs its drivers made good by commanders, gunners and
// loaders. An intact vehicle whose crew falls short is bailed out of.
#include <algorithm>
#include <array>
#include <vector>

#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "units/unit.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {

// Seat classes 0..7: 7 the driver of a vehicle that can move; 3, 4 and 5
// the seats that can take the wheel in his place.
constexpr size_t kSeatClasses = 8;
constexpr int32_t kDriverClass = 7;
// A role whose link level is this commands the vehicle.
constexpr uint32_t kCommandLink = 4;
// A commander still just sitting down does not yet command.
constexpr uint32_t kJustSeatedState = 52;

bool occupantFit(const Soldier* s) {
    if (!s || !vehicleWorld().soldierAlive(s) || !s->isInAction()) return false;
    const int32_t action = vehicleWorld().soldierAction(s);
    return action != 90 && action != 93;
}

bool commands(const SoldierRoleRow& role) {
    return role.firstLinkLevel == kCommandLink || role.secondLinkLevel == kCommandLink;
}

bool unitDismounting(const Unit* unit) {
    if (!unit) return false;
    return unit->isSquad ? static_cast<const Squad*>(unit)->isDismounting()
                         : static_cast<const Team*>(unit)->isDismounting();
}

bool unitHasMember(const Unit& unit, const Soldier* s) {
    std::vector<Soldier*> members;
    unit.collectMembers(members, true);
    return std::find(members.begin(), members.end(), s) != members.end();
}

}  // namespace

bool Vehicle::crewCanDrive(Soldier** outDriver) {
    if (outDriver) *outDriver = nullptr;
    commanderMissing = 0;
    crewReshuffle = 0;
    std::array<int32_t, kSeatClasses> missing{}, present{};
    int32_t highestMissing = 0;
    bool aboard = false;
    for (const CrewStation& st : stations) {
        if (st.position >= type->crew.size()) continue;
        const SoldierRoleRow& role = soldierRoleRow(type->crew[st.position].role);
        const int32_t cls = std::clamp(seatRank(st), 0, kDriverClass);
        if (!occupantFit(st.occupant)) {
            ++missing[size_t(cls)];
            highestMissing = std::max(highestMissing, cls);
            if (!commanderMissing && commands(role)) commanderMissing = 1;
            continue;
        }
        ++present[size_t(cls)];
        if (outDriver && role.driver) *outDriver = st.occupant;
        aboard = true;
        if (!commanderMissing && commands(role) && !isObserverRole(type->crew[st.position].role) &&
            st.crewState == kJustSeatedState)
            commanderMissing = 1;
    }
    const bool ownCrew = type->controllerFlag != 0 && crewUnit != nullptr;
    if (highestMissing > 0) {
        // A man of a lesser seat moves up to the highest one left empty.
        for (const CrewStation& st : stations) {
            if (st.position >= type->crew.size() || !occupantFit(st.occupant)) continue;
            if (seatRank(st) >= highestMissing) continue;
            if (highestMissing < 3 || !ownCrew || (ownerUnit && unitHasMember(*ownerUnit, st.occupant))) {
                crewReshuffle = 1;
                break;
            }
        }
    }
    if (type->maxSpeed <= 0.0f) return true;
    if (!aboard) return false;
    if (!ownCrew) return true;
    const int32_t standIns = present[3] + present[4] + present[5];
    if (missing[kDriverClass] > standIns) return false;
    return missing[kDriverClass] + missing[5] <= present[3] + present[4] + 1;
}

void Vehicle::bailOutIfCrewTooFew() {
    if (!ownerUnit || unitDismounting(ownerUnit)) return;
    if (crewCanDrive(nullptr)) return;
    // A replayed turn takes the condition from its records.
    if (!vehicleWorld().executionPhase() || vehicleWorld().phaseReplays()) return;
    // Men already on their way out of the battle settle it.
    for (const CrewStation& st : stations)
        if (st.occupant && st.occupant->state == kStateLeftBattle) return;
    const bool giveUp = (type->controllerFlag != 0 && crewUnit) || isOnDeepTerrain();
    const bool anyoneInAction = std::any_of(stations.begin(), stations.end(), [](const CrewStation& st) {
        return st.occupant && vehicleWorld().soldierAlive(st.occupant) && st.occupant->isInAction();
    });
    if (!giveUp && !anyoneInAction) {
        // Nobody is left to climb out and come back: the owner has lost the
        // vehicle, which stands free for the next unit to board. (Bailing
        // out of it would end at once in an intact vehicle again, and again.)
        ownerUnit = nullptr;
        postOwnerRecord();
        return;
    }
    orderBailOut(giveUp ? 1 : 0, nullptr);
}

void Vehicle::bailOutIfCrewUnitGone() {
    if (ownerUnit || !crewUnit || type->controllerFlag == 0 || condition > 1) return;
    // A replayed turn takes the condition from its records.
    if (vehicleWorld().phaseReplays()) return;
    std::vector<Soldier*> members;
    crewUnit->collectMembers(members, true);
    if (members.empty()) orderBailOut(1, nullptr);
}
