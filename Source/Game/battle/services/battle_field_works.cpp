/*
 * Answers the field works from two sources: the battle environment gives the clock, local side and
 * play mode, while the battle held by reference gives the phase, draws and lists. That battle must
 * therefore outlive the host's use.
 */
#include "battle/services/battle_field_works.h"

#include <typeinfo>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "structures/fieldworks/ied.h"

uint32_t BattleFieldWorksHost::gameTime() const { return battleEnv().gameTime(); }

// Kinds 1 and 2 are named; every other kind, 0 or 3 alike, counts as Orders.
FieldPhase BattleFieldWorksHost::phase() const {
    switch (battle.phaseRow().kind) {
        case 1: return FieldPhase::Setup;
        case 2: return FieldPhase::Execution;
        default: return FieldPhase::Orders;
    }
}

uint32_t BattleFieldWorksHost::localSide() const { return battleEnv().localSide(); }
uint32_t BattleFieldWorksHost::playMode() const { return battleEnv().playMode(); }
float BattleFieldWorksHost::random01() { return battle.random.fraction(); }
bool BattleFieldWorksHost::mayPost() const { return EventJournal::mayPost(); }
std::vector<Fortification*> BattleFieldWorksHost::fortifications() const { return battle.fortifications; }

void BattleFieldWorksHost::iedListChanged(Ied* ied, bool active) { battle.placeIedInList(active, ied); }

// typeid compares exact types, so a host of any derived class already in place is kept.
void installBattleFieldWorksHost(BattleFieldWorksHost& host) {
    // A host of its own installed before the battle (a test's) stays.
    if (typeid(fieldWorksHost()) != typeid(FieldWorksHost)) return;
    setFieldWorksHost(&host);
}

// Does nothing when another host is in place, so one that the install left standing survives this
// call.
void removeBattleFieldWorksHost(BattleFieldWorksHost& host) {
    if (&fieldWorksHost() == &host) setFieldWorksHost(nullptr);
}
