// The team's side of riding in vehicles: which vehicle its members sit in,
// when boarding is complete, which cells it may enter, and dismounting. The
// soldiers board and leave on their own.
#include "units/team/team.h"
#include "units/unit_environment.h"

namespace {
constexpr int32_t kRideIdleState = 1;
constexpr int32_t kRideTakingStationState = 10;
constexpr int32_t kRideAboardState = 11;
constexpr int32_t kRideWithSquadState = 12;
constexpr int32_t kRideDismountingState = 13;
// Compared with the squad's state in rideStep, whereas the ride states above are the team's own.
constexpr int32_t kSquadBoardingState = 6;
}  // namespace

// Takes the first soldier in action as the reference and compares the others' vehicles with his;
// with nobody in action the front soldier is the reference and everyone counts. Null has two
// meanings: two men aboard and one walking give null with split 1, a whole team on foot gives null
// with split 0.
Vehicle* Team::ridingVehicle(uint8_t* split) const {
    if (split) *split = 0;
    if (soldiers.empty()) return nullptr;
    Soldier* reference = nullptr;
    for (Soldier* s : soldiers)
        if (unitEnv().soldierInAction(s)) {
            reference = s;
            break;
        }
    const bool someInAction = reference != nullptr;
    if (!reference) reference = soldiers.front();
    Vehicle* v = unitEnv().soldierVehicle(reference);
    for (Soldier* s : soldiers) {
        if (s == reference) continue;
        // While anyone is in action the casualties are passed over, so a man left behind does not
        // make the team count as split.
        if (someInAction && !unitEnv().soldierInAction(s)) continue;
        if (unitEnv().soldierVehicle(s) != v) {
            if (split) *split = 1;
            return nullptr;
        }
    }
    return v;
}

bool Team::canEnterCell(uint32_t c) const {
    const TeamWorld& world = teamWorld();
    // The vehicle decides only when this team owns it. Passengers in another unit's vehicle, and a
    // team getting out, are judged by their own mobility class.
    if (!isDismounting()) {
        Vehicle* v = ridingVehicle(nullptr);
        if (v && world.vehicleOwnedBy(v, this)) return world.vehicleCanStandInCell(v, c);
    }
    return world.cellPassable(c, mobilityClass());
}

void Team::clearAllOrders() {
    ownDeployWeapon = 0;
    packUpWeapon(false, false);
    // startDismount and dismount move a team on to state 13 only from this state.
    setState(kRideTakingStationState);
    command = UnitCommand();
    queuedOrder = EntityOrder();
}

void Team::dismount(Vehicle* from, bool clearThreats) {
    if (memberCount(false) < 1) return;
    if (state != kRideDismountingState) {
        if (parentSquad) {
            parentSquad->dismount(from, clearThreats);
        } else {
            if (state == kRideTakingStationState) setState(kRideDismountingState);
            Unit::dismount(from, clearThreats);
        }
    }
    if (clearThreats && from) teamWorld().vehicleClearThreatContacts(from);
}

// True does not promise a vehicle: out receives null when the owner has waypoints but no vehicle.
// In a squad both are read from the squad, not the team. With orderCounts false only state 11
// qualifies.
bool Team::boardingVehicle(bool orderCounts, Vehicle** out) const {
    const Unit* owner = parentSquad ? static_cast<const Unit*>(parentSquad) : this;
    Vehicle* v = owner->vehicle;
    if (state == kRideAboardState) {
        if (out) *out = v;
        return true;
    }
    if (!orderCounts || (state >= kRideTakingStationState && state <= kRideDismountingState) ||
        !eitherOrderBoardsVehicle())
        return false;
    if (v) {
        if (out) *out = v;
        return true;
    }
    if (owner->waypoints.empty()) return false;
    if (out) *out = nullptr;
    return true;
}

void Team::leaveVehicleNow() {
    setState(kRideIdleState);
    // The loop runs over a copy, so a soldier list changed by the call cannot upset the iteration.
    for (Soldier* s : std::vector<Soldier*>(soldiers)) teamWorld().leaveVehicleNow(s);
}

void Team::rideStep() {
    TeamWorld& world = teamWorld();
    if (!vehicle || unitEnv().vehicleCondition(vehicle) > 1 ||
        (parentSquad && world.squadState(parentSquad) != kSquadBoardingState)) {
        setState(kRideIdleState);
        vehicle = nullptr;
        return;
    }
    // The men walk to their seats and take them.
    for (Soldier* s : std::vector<Soldier*>(soldiers))
        if (unitEnv().soldierFacts(s).boardingOrSeating) unitEnv().soldierWalkToSeat(s, vehicle);
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        // One soldier in action who is not yet seated keeps the team waiting for a later step; men
        // out of action hold nothing up.
        if (f.inAction && (f.boardingOrSeating || !f.vehicle)) return;
    }
    Vehicle* v = ridingVehicle(nullptr);
    if (!v) {
        setState(kRideIdleState);
    } else if (parentSquad) {
        setState(kRideWithSquadState);
    } else {
        clearAllOrders();
        Unit* owner = world.vehicleOwnerUnit(v);
        if (!ownVehicleFlag && world.vehicleSharesFlag(v) && owner && owner->ownVehicleFlag) toggleVehicleFlag();
    }
    vehicle = nullptr;
}

void Team::startDismount() {
    if (state == kRideTakingStationState) setState(kRideDismountingState);
}

void Team::collectBoardingSeats(std::set<int32_t>& out) const {
    out.clear();
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (f.boardingOrSeating && f.seatIndex >= 0) out.insert(f.seatIndex);
    }
}
