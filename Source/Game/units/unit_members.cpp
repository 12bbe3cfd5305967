// Small answers about a unit's members: whether two units are one, who of
// them stands in a cell, who keeps the unit's links and speaks for it, and
// whether the unit still has rounds to fire; the stop of a squad whose
// vehicle has its target in view; whether a vehicle can take the unit or
// make its special move; and rounds handed to another unit.
#include <algorithm>
#include <vector>

#include "units/combat/combatant.h"
#include "units/orders/waypoint.h"
#include "units/squad/squad.h"
#include "units/supply/ammo_tally.h"
#include "units/team/team.h"
#include "units/team/team_stress.h"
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

void Unit::playSoundFromSpeaker(uint32_t cue) {
    UnitEnvironment& env = unitEnv();
    Soldier* voice = nullptr;
    for (Soldier* s : membersOf(*this)) {
        const SoldierFacts f = env.soldierFacts(s);
        if (f.inAction && (f.linkLevel[0] == kLinkKeeperLevel || f.linkLevel[1] == kLinkKeeperLevel)) voice = s;
    }
    if (!voice) voice = speakerSoldier(0, 1);
    if (voice) env.soldierSays(voice, cue);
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
    if (vehicle) return false;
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
