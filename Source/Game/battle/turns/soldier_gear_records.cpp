/*
 * Posts each soldier's weapons record and then his ammunition record, the primary list before the
 * secondary.
 */
#include "battle/turns/soldier_gear_records.h"

#include <vector>

#include "battle/battle.h"
#include "soldiers/soldier.h"

namespace {

// The optional hooks let a caller slot further records at fixed points in a soldier's sequence; an
// unset hook is skipped.
void postGearOf(const std::vector<Soldier*>& soldiers, const SoldierGearExtras& extras) {
    for (Soldier* s : soldiers) {
        if (extras.beforeWeapons) extras.beforeWeapons(*s);
        s->postWeaponsRecord();
        if (extras.beforeAmmunition) extras.beforeAmmunition(*s);
        s->postAmmunitionRecord();
        if (extras.afterAmmunition) extras.afterAmmunition(*s);
    }
}

}  // namespace

void postEverySoldiersGear(const Battle& battle, const SoldierGearExtras& primary, const SoldierGearExtras& secondary) {
    postGearOf(battle.primarySoldiers, primary);
    postGearOf(battle.secondarySoldiers, secondary);
}
