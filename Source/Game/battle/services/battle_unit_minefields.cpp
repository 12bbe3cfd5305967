// The battle's side of a unit clearing a minefield on its way: the field on
// the unit's next cell, the engineers' work on it, and the game time a step adds.
#include "battle/battle.h"
#include "battle/services/battle_unit_environment.h"
#include "journal/battle_environment.h"
#include "structures/fieldworks/minefield.h"

uint32_t BattleUnitEnvironment::gameDeltaMs() const { return battleEnv().gameDeltaMs(); }

Minefield* BattleUnitEnvironment::findMineAttachedTo(uint32_t cell) const {
    for (Minefield* m : battle.minefields)
        if (m && m->cellNumber >= 0 && uint32_t(m->cellNumber) == cell) return m;
    return nullptr;
}

bool BattleUnitEnvironment::minefieldOpenToClearing(const Minefield* field, uint32_t side) const {
    return field && field->fieldState == MinefieldState::Active && (field->known != 0 || field->tag.side == side);
}

bool BattleUnitEnvironment::addMinefieldClearingWork(Minefield* field, int32_t ms) {
    return !field || field->addClearingWork(ms);
}
