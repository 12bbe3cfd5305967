// Rounds meeting the battle's vehicles: each round's step of the frame is
// traced against the vehicles near it, nearest first, and the vehicle it
// meets decides whether it stops, passes on or glances off.
#include <algorithm>
#include <vector>

#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/combat/battle_vehicle_hits.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "vehicles/damage/vehicle_damage_world.h"
#include "vehicles/vehicle.h"
#include "weapons/impact/hit_scene.h"
#include "weapons/projectile.h"

namespace {

struct VehicleOnStep {
    Vehicle* vehicle;
    float t;
};

// Whether the step passes within the vehicle's reach at all (its length and height).
bool stepPassesNearVehicle(const Line& step, const Vehicle& v) {
    const float reach = std::max(v.type->length, v.type->width) + v.type->height + 1.0f;
    return step.segmentDistanceSquared(v.WorldObject::position) <= reach * reach;
}

// The battle's side of a hit on a vehicle: occupants are wounded through the
// battle's own hit code (markers, falls, records), sounds through the rounds'
// world; installed for the span of one round's contact.
class BattleVehicleDamageWorld : public VehicleDamageWorld {
public:
    explicit BattleVehicleDamageWorld(Battle& b) : battle(b) {}
    void woundOccupant(Soldier& occupant, uint32_t severity, Soldier* firer) override {
        if (battle.combatWorlds) takeHit(occupant, severity, firer, false, battle.combatWorlds->hits);
        else VehicleDamageWorld::woundOccupant(occupant, severity, firer);
    }
    void playSound(int32_t cue, const Vec3& at) override {
        if (projectileWorld) projectileWorld->playSoundCue(cue, at);
    }

private:
    Battle& battle;
};

class ScopedBattleVehicleDamage {
public:
    explicit ScopedBattleVehicleDamage(Battle& b) : world(b), previous(installedVehicleDamageWorld()) {
        installVehicleDamageWorld(&world);
    }
    ~ScopedBattleVehicleDamage() { installVehicleDamageWorld(previous); }
    ScopedBattleVehicleDamage(const ScopedBattleVehicleDamage&) = delete;
    ScopedBattleVehicleDamage& operator=(const ScopedBattleVehicleDamage&) = delete;

private:
    BattleVehicleDamageWorld world;
    VehicleDamageWorld* previous;
};

}  // namespace

bool strikeVehiclesOnStep(Battle& battle, Projectile& round) {
    if (round.finished || !round.ammo) return false;
    const Line step = Line::fromPoints(round.previousPosition, round.WorldObject::position);
    if (step.direction.lengthSquared() <= 0.0f) return false;
    std::vector<VehicleOnStep> met;
    const float light = battleLightForRounds(battle);
    for (Vehicle* v : battle.primaryVehicles) {
        if (!v || (round.ignoredVehicle != 0 && v->wireId() == round.ignoredVehicle)) continue;
        if (round.firer && round.firer->carrier == v) continue;
        if (round.firer && spareFriendlyTarget(round.WorldObject::position, round.firer->combatantPosition(),
                                               round.firer->side(), v->side(), light))
            continue;
        if (!stepPassesNearVehicle(step, *v)) continue;
        if (!v->acceptsRoundContact(step)) continue;
        met.push_back({v, v->intersections.front().t});
        v->intersections.clear();
    }
    if (met.empty()) return false;
    const auto nearest = std::min_element(met.begin(), met.end(),
                                          [](const VehicleOnStep& a, const VehicleOnStep& b) { return a.t < b.t; });
    Vehicle& v = *nearest->vehicle;
    ScopedBattleVehicleDamage damage(battle);
    if (!v.acceptsRoundContact(step)) return false;
    bool continues = false;
    const bool through = v.onProjectileContact(round, continues);
    if (!continues) {
        // The round stops on the vehicle; whatever it would have met beyond is
        // not met, and its charge goes off as on a vehicle.
        round.stopHere();
        round.hit.detail = kHitDetailVehicle;
        round.hit.object = &v;
    } else if (!through && round.hit.kind == ProjectileHit::None) {
        round.hit.clear();
    }
    return true;
}
