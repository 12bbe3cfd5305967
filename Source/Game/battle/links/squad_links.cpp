// The squad's and team's questions about real soldiers: the ammunition a
// squad pools and shares out again by what their weapons fire, and the shock
// a team's fatigue gives its members.
#include <cmath>

#include "battle/links/soldier_team_links.h"
#include "core/math/random.h"
#include "soldiers/soldier.h"

void LinkedTeamWorld::soldierTakeAllAmmunition(Soldier* s, AmmoTally& pool) {
    if (s) pool.merge(s->ammunition);
}

bool LinkedTeamWorld::soldierWeaponUsesAmmunition(Soldier* s, uint32_t type, int32_t& loaded) const {
    loaded = 0;
    if (!s) return false;
    bool uses = false;
    for (const Weapon* w : {s->primaryWeapon, s->secondaryWeapon, s->thirdWeapon}) {
        const TallyWeapon* tw = w ? tallyWeapon(w) : nullptr;
        if (!tw || !AmmoTally::usable(*tw, type)) continue;
        uses = true;
        if (tw->loadedType() == type) loaded += tw->loadedRounds();
    }
    return uses;
}

void LinkedTeamWorld::addShock(Soldier* s, int32_t points) {
    if (!s) return;
    s->shockPoints = int32_t(std::trunc(float(s->shockPoints) + battleRandomFactor(2.0f) * float(points) + 0.5f));
}
