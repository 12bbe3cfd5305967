// What a crew-served piece suffers: rounds, blasts and falling buildings that
// knock it out, and how well it can be seen.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/small_math.h"
#include "engine/models/model_instance.h"
#include "weapons/blast/blast_pressure.h"
#include "weapons/blast/explosion.h"
#include "weapons/crew_served/crew_served_world.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/weapon/weapon.h"
#include "weapons/weapon_random.h"

namespace {
// Chance that flame knocks a piece out, falling with its weight.
constexpr float kFlameChanceLight = 0.035f, kFlameChanceHeavy = 0.01f, kFlameHeavyKg = 7000.0f;
// Chance of a knock-out by the storeys that come down above the piece's cell.
constexpr float kCollapseChance[] = {0.1f, 0.2f, 0.4f, 0.7f, 1.0f};
constexpr float kCollapseReachSquared = 2500.0f;
// How much of a blast's pressure a piece shrugs off, and its energy per unit.
constexpr float kBlastPressureShrugged = 20.0f;
constexpr float kBlastEnergyPerPressure = 24.0f;
// Exposure of a piece by its mount code.
constexpr float kExposureFactor[] = {0.35f, 1.25f, 1.6f, 2.1f, 2.55f, 25.0f};
// A round that glances off the shield (penetration at most this).
constexpr float kShieldPlate = 8.0f;
constexpr float kShieldedWeightKg = 275.0f;
constexpr uint32_t kFlamePenetrator = 11;

float flameKnockOutChance(float weightKg) {
    const float t = std::clamp(weightKg / kFlameHeavyKg, 0.0f, 1.0f);
    return kFlameChanceLight + (kFlameChanceHeavy - kFlameChanceLight) * t;
}
}  // namespace

void DeployedWeapon::knockOut(Soldier* firer) {
    if (state_ == DeployedWeaponState::KnockedOut) return;
    state_ = DeployedWeaponState::KnockedOut;
    if (Soldier* crew = owner()) crewServedWorld().releaseWeapon(*crew, *weapon);
    slump();
    if (firer && soldierId == 0) {
        const uint32_t id = crewServedWorld().soldierId(*firer);
        soldierId = id == 0xFFFFFFFFu ? 0 : id;
    }
}

void DeployedWeapon::knockOutByEnergy(Soldier* firer, float energyKj) {
    if (state_ == DeployedWeaponState::KnockedOut) return;
    const float base = weapon->canUseLaunchedWarhead() ? 0.0f : 0.01f;
    const float chance = energyKj / (weapon->weight(false) + 60.0f) - base;
    if (chance > weaponDraw01()) knockOut(firer);
}

void DeployedWeapon::onBlast(const Explosion& x, uint32_t exemptSide, Soldier* firer) {
    if (FormationTag::side == exemptSide) return;
    const float d = (x.position - place()).length();
    const float q = blastPressureAtDistance(x.chargeMass, d, 1.0f) - kBlastPressureShrugged;
    if (q > 0.0f) knockOutByEnergy(firer, kBlastEnergyPerPressure * q);
}

void DeployedWeapon::onBuildingCollapse(const Vec3& point, uint32_t first, uint32_t last, bool inclusive, bool apply,
                                        Soldier* firer) {
    if (!apply || !deployed) return;
    const float dx = point.x - place().x, dy = point.y - place().y;
    if (dx * dx + dy * dy > kCollapseReachSquared) return;
    const uint32_t c = mapCellIndex();
    if ((first < c && c <= last) || (c == first && inclusive)) {
        knockOut(firer);
        place().z = crewServedWorld().groundHeight(place().x, place().y);
        updateBounds();
        return;
    }
    if (c == first && state_ != DeployedWeaponState::KnockedOut) {
        const uint32_t storeys = std::min<uint32_t>(last - first, 4);
        if (kCollapseChance[storeys] > weaponDraw01()) knockOut(firer);
    }
}

DeployedWeapon::StrikeResult DeployedWeapon::takeRoundStrike(RoundStrike& p, float& speedFactor) {
    speedFactor = 1.0f;
    const float weightKg = weapon->weight(false);
    if (p.penetratorType == kFlamePenetrator) {
        if (flameKnockOutChance(weightKg) > weaponDraw01() && state_ != DeployedWeaponState::KnockedOut)
            knockOut(p.firer);
        return StrikeResult::Passed;
    }
    if (p.penetratorType == 7 || p.penetratorType == 8 || (p.explosiveFiller && p.penetrationClassValue < 2))
        return StrikeResult::StoppedAtSurface;
    if (weapon->family() == WeaponFamily::SmallArms && weapon->weight(true) >= kShieldedWeightKg) {
        const float s = p.penetration;
        if (s <= kShieldPlate) return StrikeResult::Glanced;
        const float ratio = s / kShieldPlate;
        speedFactor = std::pow((ratio - 1.0f) / ratio, 0.70710677f);
        p.speed *= speedFactor;
    }
    const float energy = 0.0005f * p.massKg * p.speed * p.speed;
    knockOutByEnergy(p.firer, 1.3f * energy);
    const float splinters = std::min(weightKg, 0.2f * energy) / 4612.0f;
    crewServedWorld().detonateSplinters(hitPoint, splinters, p.firer);
    return StrikeResult::Absorbed;
}

bool DeployedWeapon::acceptsRoundContact(const Line& stretch) {
    const float r = bounds.radius;
    if (!(r > 0.0f) || stretch.segmentDistanceSquared(bounds.centre) > r * r) return false;
    if (weapon->model) {
        poseModel();
        std::vector<ModelHit> hits;
        if (!weapon->model->intersectLine(stretch, hits, true, true, true) || hits.empty()) return false;
        hitPoint = hits.front().worldPoint;
        return true;
    }
    // Without a model the sphere stands for the piece: met where the stretch
    // comes nearest its centre.
    const float lengthSq = stretch.direction.dot(stretch.direction);
    const float t = lengthSq > 0.0f ? std::clamp((bounds.centre - stretch.origin).dot(stretch.direction) / lengthSq,
                                                 0.0f, 1.0f)
                                    : 0.0f;
    hitPoint = stretch.pointAt(t);
    return true;
}

void DeployedWeapon::slump() {
    const float low = weapon->lowestElevation();
    const bool knocked = state_ == DeployedWeaponState::KnockedOut;
    if (low < 0.0f)
        elevation = knocked ? low * (0.7f + 0.3f * weaponDraw01()) : low * (0.4f + 0.2f * weaponDraw01());
    else
        elevation = low;
    if (!knocked) return;
    Vec3 axis(2.0f * weaponDraw01() - 1.0f, 2.0f * weaponDraw01() - 1.0f, 2.0f * weaponDraw01() - 1.0f);
    if (axis.length() == 0.0f) axis = Vec3(0.001f, 0.0f, 0.0f);
    axis = axis * (1.0f / axis.length());
    const float angle = (10.0f + 5.0f * weaponDraw01()) * 0.017453292f;
    orientation = orientation * Quaternion::fromAxisAngle(axis, angle);
    updateBounds();
    place().z -= 0.1f + 0.1f * weaponDraw01();
    updateBounds();
    sinkIntoGroundCover();
}

float DeployedWeapon::effectiveBulk() const {
    const float w = weapon->weight(false);
    if (movedInPlay) return w;
    return std::pow(w, turnedInPlace ? 0.85f : 0.75f);
}

float DeployedWeapon::sightingRangeFor(float factor, float& fireSignature) const {
    const uint32_t mount = std::min<uint32_t>(weapon->mountCode(), 5);
    float s = 400.0f * kExposureFactor[mount] * (0.65f + 0.0007f * effectiveBulk()) * factor;
    CrewServedWorld& world = crewServedWorld();
    s *= 0.2f + 0.8f * world.terrainSightingFactor(place());
    s *= world.coverFactor(place(), 0.5f);
    fireSignature = 0.0f;
    if (owner()) {
        fireSignature = weapon->fireSignature();
        s += fireSignature;
    }
    return s + 25.0f;
}

float DeployedWeapon::weatherSightingRangeFor(float& extra) const {
    const float w = effectiveBulk();
    float s = 300.0f * (17.2f * w + 3200.0f) / (w + 3200.0f);
    CrewServedWorld& world = crewServedWorld();
    s *= 0.2f + 0.8f * world.terrainSightingFactor(place());
    s *= world.coverFactor(place(), 7.0f);
    extra = 0.0f;
    return s * world.visibilityRatio();
}
