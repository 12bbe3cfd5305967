// What a squad or team asks of the formation it belongs to while a battle
// exists. Without these answers a unit of the other side could not join its
// formation (the side test would refuse it), and none would ever find the
// headquarters it links to; and a unit's records name its formation by the
// formation's identifier, without which a replayed or loaded unit would lose it.
#include "battle/forces/battle_force_worlds.h"
#include "battle/links/soldier_team_links.h"
#include "units/formation.h"
#include "units/unit.h"

const Unit* BattleTeamWorld::formationHeadquarters(const Formation* f) const {
    return f ? f->headquartersEntity() : nullptr;
}

uint32_t BattleTeamWorld::formationEchelon(const Formation* f) const { return f ? f->echelon() : 0u; }

uint32_t BattleTeamWorld::formationSide(const Formation* f) const { return f ? f->tag.side : 0u; }

void BattleTeamWorld::formationAddMember(Formation* f, Unit* u, bool addStrength, Unit* after) {
    if (f && u) f->addMember(*u, addStrength, after);
}

void BattleTeamWorld::formationRemoveMember(Formation* f, Unit* u) {
    if (f && u) f->removeMember(*u);
}

uint64_t LinkedUnitEnvironment::formationIdOf(const Formation* f) const { return f ? f->id : 0u; }
