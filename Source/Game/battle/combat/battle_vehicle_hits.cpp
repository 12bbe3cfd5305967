// Rounds meeting the battle's vehicles and crew-served pieces: each round's
// step of the frame is traced against those near it, nearest first, and the
// one it meets decides whether it stops, passes on or glances off.
#include <algorithm>
#include <cmath>
#include <vector>

#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/combat/battle_vehicle_hits.h"
#include "map/battle_map.h"
#include "map/map_random.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "vehicles/damage/vehicle_damage_world.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/impact/hit_scene.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"
#include "weapons/weapon_random.h"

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
    const float light = battleAmbientLight(battle);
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

namespace {
// What a piece's shield puts in a round's way, in the penetration test's units.
constexpr uint32_t kShieldMaterial = 10;
constexpr int32_t kShieldHardness = 200;
constexpr float kShieldThickness = 8.0f;
// A round turned by a shield leaves within this angle of straight back, losing
// most of its way.
constexpr float kShieldGlanceSpread = 0.7853982f;
constexpr float kShieldGlanceBackOff = 0.1f;

struct PieceOnStep {
    DeployedWeapon* piece;
    Vec3 at;
    float distanceSq;
};
}  // namespace

bool strikeCrewServedOnStep(Battle& battle, Projectile& round) {
    if (round.finished || !round.ammo || battle.primaryWeapons.empty() || round.hit.kind == ProjectileHit::Ends)
        return false;
    const Line step = Line::fromPoints(round.previousPosition, round.WorldObject::position);
    if (step.direction.lengthSquared() <= 0.0f) return false;
    // Only a piece before what the round met already on this step is struck.
    const float metSq = round.hit.kind == ProjectileHit::None ? 1e30f : (round.hit.point - step.origin).lengthSquared();
    const float light = battleAmbientLight(battle);
    std::vector<PieceOnStep> met;
    for (DeployedWeapon* piece : battle.primaryWeapons) {
        if (!piece || piece->isInsideVehicle()) continue;
        // Men of the firer's own side serve it: near the firer, in daylight, his rounds pass it.
        if (round.firer && spareFriendlyTarget(round.WorldObject::position, round.firer->combatantPosition(),
                                               round.firer->side(), piece->FormationTag::side, light))
            continue;
        // A round laid on a storey passes a piece in another cell of that building.
        if (battle.map && round.hasTargetCell) {
            const uint32_t cell = piece->mapCellIndex();
            const MapCell* standing = cell < battle.map->cellGrid.size() ? &battle.map->cellGrid[cell] : nullptr;
            if (roundPassesOthersOfTargetBuilding(*battle.map, true, round.targetCell, standing)) continue;
        }
        if (!piece->acceptsRoundContact(step)) continue;
        met.push_back({piece, piece->hitPoint, (piece->hitPoint - step.origin).lengthSquared()});
    }
    if (met.empty()) return false;
    const PieceOnStep& nearest = *std::min_element(
        met.begin(), met.end(), [](const PieceOnStep& a, const PieceOnStep& b) { return a.distanceSq < b.distanceSq; });
    if (nearest.distanceSq >= metSq) return false;
    DeployedWeapon& piece = *nearest.piece;
    piece.hitPoint = nearest.at;

    const ProjectileKind& kind = projectileKindOf(*round.ammo);
    DeployedWeapon::RoundStrike strike;
    strike.penetratorType = kind.penetratorType;
    strike.explosiveFiller = round.ammo->fillerKg > 0.0f;
    strike.penetrationClassValue = penetrationClassOf(kind).threatGrade;
    strike.massKg = round.ammo->massKg;
    strike.speed = round.speed();
    strike.penetration = round.penetration(true, kShieldMaterial, kShieldHardness, 0.0f, kShieldThickness, nullptr);
    strike.firer = round.firer;
    float speedFactor = 1.0f;
    switch (piece.takeRoundStrike(strike, speedFactor)) {
        case DeployedWeapon::StrikeResult::Passed:
            // A flame jet washes over the piece and burns on.
            return true;
        case DeployedWeapon::StrikeResult::Glanced: {
            Vec3 normal = round.velocity * -1.0f;
            MapRandom& random = weaponRandom();
            normal.deflectToward(random.fraction() * 6.2831853f, random.fraction() * kShieldGlanceSpread);
            round.hit.clear();
            round.ricochet(piece.hitPoint, normal.normalizedClamped(), false, kShieldGlanceBackOff);
            return true;
        }
        case DeployedWeapon::StrikeResult::StoppedAtSurface:
        case DeployedWeapon::StrikeResult::Absorbed:
        default:
            // Stopped on the piece: what it would have met beyond is not met,
            // and its charge goes off there.
            round.velocity = round.velocity * speedFactor;
            round.WorldObject::position = piece.hitPoint;
            round.updateBounds();
            round.stopHere();
            round.hit.detail = kHitDetailVehicle;
            round.hit.object = &piece;
            return true;
    }
}
