// Small answers about a unit's members: whether two units are one, who of
// them stands in a cell, who keeps the unit's links and speaks for it, and
// whether the unit still has rounds to fire; and the stop of a squad whose
// vehicle has its target in view.
#include <vector>

#include "units/orders/waypoint.h"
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
