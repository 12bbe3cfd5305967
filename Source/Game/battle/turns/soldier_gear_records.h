// Every soldier's weapons and ammunition records, posted together wherever a
// replay or the other copy must learn what each man carries: at a turn's
// start and end and at a network pause.
#pragma once

class Battle;
class Soldier;

// What a caller posts for each man of one list around his two records; an
// empty slot posts nothing.
struct SoldierGearExtras {
    void (*beforeWeapons)(Soldier&) = nullptr;
    void (*beforeAmmunition)(Soldier&) = nullptr;
    void (*afterAmmunition)(Soldier&) = nullptr;
};

// For each man of the primary list, then of the secondary list: the extras
// before, his weapons record, the extras between, his ammunition record, the
// extras after. The journal keeps them in that order and a replay reads them
// in it, so a caller's extras go in the slot that keeps its records' order.
void postEverySoldiersGear(const Battle& battle, const SoldierGearExtras& primary = {},
                           const SoldierGearExtras& secondary = {});
