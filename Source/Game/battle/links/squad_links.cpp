// The squad's and team's questions about real soldiers: the ammunition a
// squad pools and shares out again by what their weapons fire, and the shock
// a team's fatigue gives its members.
#include <algorithm>
#include <cmath>

#include "battle/links/soldier_team_links.h"
#include "core/math/random.h"
#include "soldiers/soldier.h"
#include "weapons/weapon/weapon.h"

void LinkedTeamWorld::soldierTakeAllAmmunition(Soldier* s, AmmoTally& pool) {
    if (s) pool.merge(s->ammunition);
}

bool LinkedTeamWorld::soldierWeaponUsesAmmunition(Soldier* s, uint32_t type, int32_t& loaded) const {
    loaded = 0;
    if (!s) return false;
    bool uses = false;
    // Asked of the weapons themselves: the pool shares each type out among
    // those who fire it, and a squad whose men were all thought unable to fire
    // anything gave every round to one man (two mortar crews broken up left
    // one of them without a round for its tube).
    for (const Weapon* w : {s->primaryWeapon, s->secondaryWeapon, s->thirdWeapon}) {
        if (!w || w->ammunitionIndex(type) < 0) continue;
        uses = true;
        if (w->loadedType == type) loaded += std::max(w->roundsLoaded, 0);
    }
    return uses;
}

void LinkedTeamWorld::addShock(Soldier* s, int32_t points) {
    if (!s) return;
    s->shockPoints = int32_t(std::trunc(float(s->shockPoints) + battleRandomFactor(2.0f) * float(points) + 0.5f));
}
