// Small answers about a unit's members: whether two units are one, who of
// them stands in a cell, who keeps the unit's links and speaks for it, and
// whether the unit still has rounds to fire; the stop of a squad whose
// vehicle has its target in view; whether a vehicle can take the unit or
// make its special move; and rounds handed to another unit. Getting to a
// vehicle and out of it, what goes into its stowage when the men board,
// drawing supplies from a vehicle or dump, and making room for a weapon.
#include <algorithm>
#include <optional>
#include <vector>

#include "map/battle_map.h"
#include "map/cells/map_cell.h"

#include "units/combat/combatant.h"
#include "units/orders/waypoint.h"
#include "units/squad/squad.h"
#include "units/supply/ammo_tally.h"
#include "units/team/team.h"
#include "units/team/team_stress.h"
#include "units/team/team_supplies.h"
#include "units/team/team_world.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {

// The link level of a role that keeps a unit's links.
constexpr uint32_t kLinkKeeperLevel = 4;

std::vector<Soldier*> membersOf(const Unit& u) {
    std::vector<Soldier*> members;
    u.collectMembers(members, true);
    return members;
}

Soldier* soldierWithMostRoom(Unit& u) {
    if (Squad* q = u.asSquad()) return q->soldierWithMostSpareCapacity();
    if (Team* t = u.asTeam()) return t->soldierWithMostSpareCapacity();
    return nullptr;
}

std::vector<Team*> teamsOf(Unit& u) {
    if (Squad* q = u.asSquad()) return q->teams;
    if (Team* t = u.asTeam()) return {t};
    return {};
}

}  // namespace

bool Unit::isRelated(const Unit* other) const {
    if (!other) return false;
    if (other == this) return true;
    Unit* self = const_cast<Unit*>(this);
    Unit* them = const_cast<Unit*>(other);
    // Two squads or two teams are related only as one unit.
    if (bool(isSquad) == bool(other->isSquad)) return false;
    if (Squad* squad = self->asSquad()) return squad->containsUnit(other, false);
    if (Squad* squad = them->asSquad()) return squad->containsUnit(this, false);
    return false;
}

bool Unit::isShownToViewer() const {
    const UnitEnvironment& env = unitEnv();
    const TeamWorld& world = teamWorld();
    const auto visible = [&env](Combatant* c) { return c && env.visibleToViewingSide(c); };
    if (vehicle && visible(world.vehicleCombatant(vehicle))) return true;
    bool anyInAction = false;
    for (Soldier* s : membersOf(*this)) {
        if (visible(world.soldierCombatant(s))) return true;
        anyInAction = anyInAction || env.soldierInAction(s);
    }
    if (anyInAction) return false;
    for (Team* t : teamsOf(*const_cast<Unit*>(this))) {
        const Weapon* w = t ? t->crewServedWeapon() : nullptr;
        if (w && visible(world.weaponCombatant(world.weaponWorldPart(w)))) return true;
    }
    return false;
}

void Unit::breakConcealment() {
    const TeamWorld& world = teamWorld();
    for (Soldier* s : membersOf(*this))
        if (Combatant* c = world.soldierCombatant(s)) c->breakConcealment(false);
}

bool Unit::anyMemberInCell(uint32_t cell) const {
    const UnitEnvironment& env = unitEnv();
    for (Soldier* s : membersOf(*this))
        if (env.soldierInAction(s) && env.soldierCell(s) == cell) return true;
    return false;
}

Soldier* Unit::linkSoldier(bool& first, bool& second) const {
    first = second = false;
    Soldier* keeper = nullptr;
    const UnitEnvironment& env = unitEnv();
    for (Soldier* s : membersOf(*this)) {
        const SoldierFacts f = env.soldierFacts(s);
        if (!f.inAction) continue;
        if (f.linkLevel[0] == kLinkKeeperLevel) {
            first = true;
            keeper = s;
        }
        if (f.linkLevel[1] == kLinkKeeperLevel) {
            second = true;
            keeper = s;
        }
    }
    return keeper;
}

void Unit::playSoundFromSpeaker(uint32_t cue, uint32_t delayMs, uint32_t nation) {
    UnitEnvironment& env = unitEnv();
    Soldier* voice = nullptr;
    for (Soldier* s : membersOf(*this)) {
        const SoldierFacts f = env.soldierFacts(s);
        if (f.inAction && (f.linkLevel[0] == kLinkKeeperLevel || f.linkLevel[1] == kLinkKeeperLevel)) voice = s;
    }
    if (!voice) voice = speakerSoldier(0, 1);
    if (voice) env.speakerSays(voice, cue, delayMs, nation);
}

void Unit::stopForView() {
    Unit* squad = squadOrSelf();
    if (!squad) return;
    if (squad->vehicle && !unitEnv().vehicleControlledBy(squad->vehicle, squad)) return;
    squad->setStartDelay(0);
    if (squad->command.kind == kCommandArea || squad->command.kind == kCommandAreaSecond)
        squad->command.kind = kCommandNone;
}

bool Unit::hasAmmunition() const {
    const UnitEnvironment& env = unitEnv();
    const std::vector<Soldier*> members = membersOf(*this);
    if (vehicle && env.vehicleControlledBy(vehicle, this) && members.size() >= 2)
        return env.vehicleHasAmmunition(vehicle);
    for (Soldier* s : members)
        if (env.soldierInAction(s) && env.soldierHasAmmunition(s)) return true;
    return false;
}

void Unit::handAmmunitionTo(Unit* other, uint32_t type, int32_t& count) {
    if (!other || other == this || !AmmoTally::isValidType(type)) return;
    // A team's rounds are already its squad's.
    if (Squad* squad = other->asSquad(); squad && asTeam() && squad->containsUnit(this, false)) return;
    const std::vector<Team*> givers = teamsOf(*this);
    while (count > 0) {
        Soldier* receiver = soldierWithMostRoom(*other);
        int32_t step = 0;
        if (receiver && unitEnv().soldierFacts(receiver).spareCapacityKg > 0.0f)
            step = std::min(roundsPerStep(ammoProjectileMass(type), count), count);
        if (step < 1 || givers.empty()) return;
        int32_t taken = 0;
        for (Team* t : givers) {
            if (t == other) continue;
            int32_t rounds = step - taken;
            t->takeAmmunitionFor(type, nullptr, nullptr, false, nullptr, rounds);
            taken += std::max(rounds, 0);
            if (taken >= step) break;
        }
        if (taken < 1) return;
        teamWorld().soldierAddAmmunition(receiver, type, taken);
        count -= taken;
    }
}

bool Unit::canBoard(const Vehicle* v) const {
    const UnitEnvironment& env = unitEnv();
    if (!v || env.vehicleSide(v) != tag.side || env.vehicleIsKnockedOutFor(v, tag.side)) return false;
    // Boarding one already, or riding one: the boarding field clears once the men sit.
    if (vehicle || vehicleAboard()) return false;
    if (!waypoints.empty() && !waypoints.back().isCell) return false;
    if (const void* heavy = heavyWeapon(); heavy && !env.vehicleCarriesHeavyWeapon(v, heavy)) return false;
    uint32_t inAction = 0;
    for (Soldier* s : membersOf(*this)) inAction += env.soldierInAction(s) ? 1u : 0u;
    if (inAction <= env.vehicleFreeSeats(v, false)) return true;
    return env.vehicleControlledBy(v, this) && inAction <= env.vehicleFreeSeats(v, true);
}

bool Unit::canUseSpecialMove() const {
    const UnitEnvironment& env = unitEnv();
    return vehicle && env.vehicleControlledBy(vehicle, this) && env.vehicleHasSpecialMove(vehicle) &&
           env.vehicleMobilityStatus(vehicle) == 0;
}

namespace {

// Within this distance of a unit's centroid a vehicle is boarded where it stands.
constexpr float kBoardingDistanceSquared = 256.0f;  // 16 m
// Everything of an ammunition type.
constexpr int32_t kWholeStock = 999999;
// A hand-over step draws a twentieth of a listed stock, at most ten rounds a man.
constexpr int32_t kStepShare = 20;
constexpr int32_t kStepRoundsPerMan = 10;
// Launchers go into the vehicle's stowage when their men board.
constexpr uint32_t kLauncherFireKind = 1;

uint32_t membersInAction(const Unit& u) {
    uint32_t n = 0;
    for (Soldier* s : membersOf(u)) n += unitEnv().soldierInAction(s) ? 1u : 0u;
    return n;
}

float horizontalDistanceSquared(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// A storey above the ground floor of a building: men there go down first.
bool isUpperStorey(uint32_t cell) {
    uint32_t storey = 0, storeys = 0;
    return unitEnv().buildingStoreyOfCell(cell, storey, storeys) && storey >= 1;
}

float unitSpareCapacity(Unit& u) {
    if (Squad* q = u.asSquad()) return q->spareCapacity();
    if (Team* t = u.asTeam()) return t->spareCapacity();
    return 0.0f;
}

AmmoTally unitAmmunition(Unit& u) {
    AmmoTally tally;
    uint32_t items = 0, grenades = 0;
    if (Squad* q = u.asSquad()) q->ammunition(tally, items, grenades);
    else if (Team* t = u.asTeam()) t->ammunition(tally, items, grenades);
    return tally;
}

}  // namespace

uint32_t Unit::approachVehicle(Vehicle* v, uint32_t& cellOut) const {
    const UnitEnvironment& env = unitEnv();
    if (!v || env.vehicleIsKnockedOutFor(v, tag.side)) return kCannotBoard;
    const uint32_t inAction = membersInAction(*this);
    if (!env.vehicleControlledBy(v, this) && !env.vehicleWaivesSeatCheck(v) &&
        env.vehicleFreeSeats(v, false) < inAction + env.soldiersBoarding(v))
        return kCannotBoard;
    Vec3 c;
    centroid(c);
    const uint32_t u = cell();
    // The vehicle is about to drive off: meet it where it goes.
    const Unit* owner = teamWorld().vehicleOwnerUnit(v);
    if (owner && !owner->waypoints.empty() && owner->startDelay() == 0 && owner->waypoints.back().isCell) {
        const uint32_t goal = owner->waypoints.back().cell;
        if (horizontalDistanceSquared(env.cellPosition(goal), c) > kBoardingDistanceSquared || isUpperStorey(u)) {
            cellOut = goal;
            return kMoveFirst;
        }
        return kBoardLater;
    }
    const Vec3 at = env.vehiclePosition(v);
    if (horizontalDistanceSquared(at, c) > kBoardingDistanceSquared || isUpperStorey(u)) {
        cellOut = env.cellAt(at.x, at.y);
        return kMoveFirst;
    }
    return env.vehicleStoppedForBoarding(v) ? kBoardNow : kBoardLater;
}

void Unit::leaveVehicle(bool everybody) {
    UnitEnvironment& env = unitEnv();
    Vehicle* v = vehicle ? vehicle : vehicleAboard();
    if (!v) {
        abandonHeavyWeapons();
        return;
    }
    if (env.vehicleOnDeepTerrain(v)) return;
    if (env.vehicleControlledBy(v, this)) {
        const bool passengersOnly = !everybody && env.vehicleKeepsOwnCrew(v) && teamWorld().vehicleOwnerUnit(v);
        env.vehicleDismountCrew(v, !passengersOnly);
        return;
    }
    if (env.phaseKind() == 2) return dismount(v, true);
    // Before the turn is carried out the men are simply set down by the
    // vehicle: out of their seats first, or they would still ride it.
    if (Squad* squad = asSquad()) squad->leaveVehicleNow();
    else if (auto* team = dynamic_cast<Team*>(this)) team->leaveVehicleNow();
    placeAtPoint(env.vehiclePosition(v));
}

void Unit::stowEquipmentIn(Vehicle* v) {
    if (!v) return;
    UnitEnvironment& env = unitEnv();
    const std::vector<Soldier*> members = membersOf(*this);
    for (Soldier* s : members) {
        Weapon* slots[3];
        env.soldierWeaponSlots(s, slots);
        for (Weapon* w : slots) {
            if (!w || env.weaponFireKind(w) != kLauncherFireKind || env.weaponVehicleMounted(w)) continue;
            env.soldierReleaseWeapon(s, w);
            env.vehicleStowWeapon(v, w);
        }
    }
    // Rounds nobody left in action can fire ride in the vehicle.
    AmmoTally tally = unitAmmunition(*this);
    for (uint32_t type = AmmoTally::kFirstType; type <= AmmoTally::kLastType; ++type) {
        if (tally.count(type) <= 0 || anyMemberCanUseAmmunition(type)) continue;
        const int32_t rounds = tally.take(type, kWholeStock);
        if (rounds <= 0) continue;
        env.vehicleStowAmmunition(v, type, rounds);
        for (Soldier* s : members) env.soldierDiscardAmmunitionType(s, type);
    }
}

bool Unit::takeAmmunitionFrom(Vehicle* holder, bool oneStep) {
    if (!holder) return false;
    UnitEnvironment& env = unitEnv();
    Soldier* s = soldierWithMostRoom(*this);
    if (!s) return false;
    std::vector<SupplyEntry> supplies;
    if (!env.vehicleListSupplies(holder, unitSpareCapacity(*this), env.soldierFacts(s).spareCapacityKg, supplies))
        return false;
    for (const SupplyEntry& e : supplies) {
        if (e.kind == 0) continue;
        if (env.distributeEquipment(e, *this) && oneStep) return true;
    }
    const int32_t men = int32_t(membersInAction(*this));
    for (SupplyEntry e : supplies) {
        if (e.kind != 0 || !anyMemberCanUseAmmunition(e.ammunitionType)) continue;
        // A vehicle keeps half of what its own guns fire.
        if (env.vehicleUsesAmmunitionType(holder, e.ammunitionType)) e.rounds /= 2;
        if (e.rounds < 1) continue;
        if (oneStep) e.rounds = std::max(std::min(e.rounds / kStepShare, kStepRoundsPerMan * men), 1);
        if (env.distributeEquipment(e, *this) && oneStep) return true;
    }
    return false;
}

Vehicle* Unit::nearbyAmmunitionDump() const {
    if (vehicle || vehicleAboard()) return nullptr;
    Vec3 at;
    position(at, true);
    return teamWorld().nearestAmmunitionDump(tag.side, at, SupplyRequest::kReach);
}

Weapon* Unit::makeRoomForWeapon() {
    UnitEnvironment& env = unitEnv();
    Soldier* last = nullptr;
    for (Soldier* s : membersOf(*this)) {
        if (!env.soldierInAction(s) || !env.soldierHasAntitankRole(s) || env.soldierHasCrewServedWeapon(s)) continue;
        Weapon* slots[3];
        env.soldierWeaponSlots(s, slots);
        // A free hand already: nothing needs dropping.
        if (!slots[1] || !slots[2]) return nullptr;
        last = s;
    }
    return last ? env.soldierDropSecondaryWeapon(last) : nullptr;
}

void Unit::abandonHeavyWeapons() {
    UnitEnvironment& env = unitEnv();
    for (Soldier* s : membersOf(*this)) {
        Weapon* slots[3];
        env.soldierWeaponSlots(s, slots);
        for (Weapon* w : {slots[2], slots[1]})
            if (w && !env.weaponLiftable(w)) env.soldierLayDownWeapon(s, w);
    }
}

bool Unit::vehicleHasTwoPositionStation() const {
    return vehicle && unitEnv().vehicleHasTwoPositionStation(vehicle);
}

namespace {

// The cell a minefield question starts from: the destination of the
// waypoint before the one selected on the game screen, the unit's own cell
// when the first is selected, else the end of its route (or its own cell
// without one). Null when the waypoint that decides is not a cell waypoint.
std::optional<uint32_t> minefieldReferenceCell(const Unit& u) {
    const UnitEnvironment& env = unitEnv();
    const int32_t selected = env.selectedWaypointIndex();
    const auto ownCell = [&] {
        Vec3 c;
        u.centroid(c);
        return env.cellAt(c.x, c.y);
    };
    const auto cellOf = [](const Waypoint& w) { return w.isCell ? std::optional<uint32_t>(w.cell) : std::nullopt; };
    if (selected > 0) {
        // A selection past the route's end has no waypoint before it to answer.
        const size_t n = size_t(selected) - 1;
        return n < u.waypoints.size() ? cellOf(u.waypoints[n]) : std::nullopt;
    }
    if (selected == 0) {
        if (!u.waypoints.empty() && !u.waypoints.front().isCell) return std::nullopt;
        return ownCell();
    }
    if (!u.waypoints.empty()) return cellOf(u.waypoints.back());
    return ownCell();
}

// The cells linked to the cell, last link first; none without a map.
std::vector<uint32_t> linkedCells(uint32_t cell) {
    std::vector<uint32_t> out;
    const BattleMap* map = currentMap;
    if (!map || cell >= map->cellGrid.size()) return out;
    const MapCell& c = map->cellGrid[cell];
    for (uint32_t i = c.linkCount(); i-- > 0;) out.push_back(c.links[i].neighbour);
    return out;
}

}  // namespace

bool Unit::canClearMinefieldAt(std::optional<uint32_t> cell, bool& hasEngineer) {
    hasEngineer = hasSpecialistRole();
    if (!hasEngineer) return false;
    const std::optional<uint32_t> reference = minefieldReferenceCell(*this);
    if (!reference) return false;
    const UnitEnvironment& env = unitEnv();
    const std::vector<uint32_t> around = linkedCells(*reference);
    if (!cell) {
        // The field nearest along the route's end decides: the reference
        // cell's, else the first neighbour's that holds one.
        const Minefield* field = env.findMineAttachedTo(*reference);
        for (size_t i = 0; !field && i < around.size(); ++i) field = env.findMineAttachedTo(around[i]);
        return field && env.minefieldOpenToClearing(field, tag.side);
    }
    if (*cell != *reference && std::find(around.begin(), around.end(), *cell) == around.end()) return false;
    const Minefield* field = env.findMineAttachedTo(*cell);
    return field && env.minefieldOpenToClearing(field, tag.side);
}
