// A charge of the field works going off in the battle: the weapons detonate it
// (crater, record, effects), and its blast reaches the soldiers around it, the
// vehicle it went off under, the other charges, the minefields and the flavor
// objects, each of which may set off more.
#include <algorithm>
#include <cmath>
#include <vector>

#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/links/field_works_battle_host.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"
#include "structures/flavor_object.h"
#include "vehicles/vehicle.h"
#include "weapons/blast/explosion.h"
#include "weapons/blast/soldier_blast.h"

namespace {

// A buried charge of an anti-tank mine's weight or more under a vehicle (within
// this reach of its centre) leaves it unable to move.
constexpr float kTrackBreakingChargeKg = 3.0f;
constexpr float kUnderVehicleReach = 3.0f;

BlastTarget fieldBlastTargetOf(const Soldier& s) {
    BlastTarget t;
    t.position = s.WorldObject::position;
    t.posture = s.posture < 3 ? s.posture : 0;
    t.state = uint32_t(s.state);
    t.carried = s.isInsideVehicle();
    t.hasVehicle = s.vehicle() != nullptr;
    t.shelter = t.hasVehicle ? BlastTarget::Shelter::ArmouredCover : BlastTarget::Shelter::Open;
    t.handle = &s;
    return t;
}

}  // namespace

void BattleFieldWorksHost::detonate(const FieldWorkCharge& charge) {
    Explosion e;
    ::detonate(e, charge.position, charge.buried, false, ExplosionKind::Choose, nullptr, charge.side, 0, nullptr,
               charge.casingKg, charge.chargeKg);

    // The soldiers around it: each one's exposure decides his wound; every draw
    // comes from the battle's generator, so a replay of the turn repeats it.
    if (battle.combatWorlds) {
        const std::vector<Soldier*> soldiers = battle.primarySoldiers;
        for (Soldier* s : soldiers) {
            if (!s || !s->isInAction()) continue;
            const BlastEffect effect = effectOnSoldier(e, fieldBlastTargetOf(*s), battle.random.next());
            if (effect.woundLevel > kWoundNone)
                takeHit(*s, effect.woundLevel, nullptr, false, battle.combatWorlds->hits);
        }
    }

    // A heavy buried charge under a vehicle breaks its running gear. The
    // vehicles' own blast damage will take this over; until then the vehicle
    // is stopped through its mobility state.
    if (charge.buried && charge.chargeKg >= kTrackBreakingChargeKg)
        for (Vehicle* v : battle.primaryVehicles) {
            if (!v) continue;
            const Vec3 d = v->WorldObject::position - charge.position;
            if (v != charge.owner && d.x * d.x + d.y * d.y > kUnderVehicleReach * kUnderVehicleReach) continue;
            v->setMobilityState(MobilityState::Immobilised);
            v->route.clear();
        }

    FieldWorkBlast blast;
    blast.position = e.position;
    blast.chargeKg = e.chargeMass;
    blast.craterRadius = e.craterRadius;
    blast.owner = charge.owner;
    // Copies: a charge or a minefield set off by this blast detonates in turn
    // and may change what the lists hold.
    const std::vector<Ied*> charges = battle.primaryIeds;
    for (Ied* ied : charges)
        if (ied) ied->applyBlast(blast);
    const std::vector<Minefield*> fields = battle.minefields;
    for (Minefield* m : fields)
        if (m) m->applyBlast(blast);
    for (FlavorObject* f : battle.flavorObjects)
        if (f) f->applyBlast(blast);
}
