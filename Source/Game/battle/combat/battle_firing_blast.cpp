// The blast of a gun fired from a vehicle, carried to the men of the battle:
// only those riding the firing vehicle near its muzzle feel it, and their
// wounds are drawn from the battle's combat generator.
#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"

void Battle::broadcastFiringBlast(uint32_t strength, const Vec3& point, const Vehicle* vehicle) {
    if (strength == 0 || !combatWorlds) return;
    for (Soldier* s : primarySoldiers)
        if (s) sufferFiringBlast(*s, strength, point, vehicle, combatWorlds->hits);
}
