// A charge of the field works going off in the battle: the weapons detonate it
// (crater, record, effects), and the battle's blast pass carries it to the
// soldiers, the vehicles, the other charges, the minefields and the flavor
// objects around it, each of which may set off more. A mine going off under a
// vehicle is the vehicle's own charge: it takes the blast at its belly.
#include "battle/battle.h"
#include "battle/links/field_works_battle_host.h"
#include "soldiers/soldier.h"
#include "vehicles/vehicle.h"
#include "weapons/blast/explosion.h"

namespace {

// The object the field works named as the charge's owner (the victim under
// whom a mine went off), as the blast code knows it; null when it is none of
// the battle's vehicles or soldiers.
WorldObject* fieldChargeOwnerObject(const Battle& battle, const void* owner) {
    if (!owner) return nullptr;
    for (Vehicle* v : battle.primaryVehicles)
        if (v && static_cast<const void*>(v) == owner) return v;
    for (Soldier* s : battle.primarySoldiers)
        if (s && static_cast<const void*>(s) == owner) return s;
    return nullptr;
}

}  // namespace

void BattleFieldWorksHost::detonate(const FieldWorkCharge& charge) {
    Explosion e;
    ::detonate(e, charge.position, charge.buried, false, ExplosionKind::Choose, nullptr, charge.side, 0,
               fieldChargeOwnerObject(battle, charge.owner), charge.casingKg, charge.chargeKg);
}
