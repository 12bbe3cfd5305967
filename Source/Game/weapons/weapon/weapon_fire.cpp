// Firing a round: the launch direction, pellets of a canister round, the swing
// of a flame jet, the back-blast warning, the noise of the shot, the spent
// round and the dust the muzzle raises.
#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "engine/models/model_instance.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"
#include "weapons/weapon/weapon_world.h"
#include "weapons/weapon_random.h"

WeaponWorld* weaponWorld = nullptr;

WeaponWorld& currentWeaponWorld() {
    static WeaponWorld quietWorld;
    return weaponWorld ? *weaponWorld : quietWorld;
}

namespace {
constexpr float kWeaponFirePi = 3.14159265f;
// A pellet leaves the bore turned by up to 1.2 degrees from the aim.
constexpr float kPelletConeStep = 9.752787e-12f;
constexpr float kPelletRollStep = 2.9258362e-9f;
// Projectile kind of a round made of several pellets.
constexpr uint32_t kPelletRoundKind = 33;
// Guns of a bore above this fire with a blast (below it a small-arms flash);
// the blast grows a step at each of the next calibres.
constexpr float kBlastCalibreMm = 19.5f;
constexpr float kMediumBlastCalibreMm = 50.0f, kHeavyBlastCalibreMm = 75.0f;
// Rounds lighter than this raise no dust at the muzzle.
constexpr float kDustlessMassKg = 0.07f;

// A whole draw 0..2^31-1 from the weapons' generator.
float pelletWholeDraw() { return std::floor(weaponDraw01() * 2147483648.0f); }

// The aim point along a direction at the distance of the shot's own aim point.
Vec3 aimAlong(const Vec3& muzzle, const Vec3& direction, float distance) {
    return muzzle + direction * std::max(distance, 1.0f);
}

// The sideways swing of a flame jet's aim over time (a sum of cosines that
// never repeats within a burst).
float flameSwing(uint32_t timeMs) {
    const float t = float(timeMs) * 0.0003f;
    return 0.22f * (std::cos(t) + std::cos(4.0f * t) + 2.0f * std::sin(-3.0f * t) - 1.5f * std::cos(7.0f * t));
}
}  // namespace

uint32_t firingBlastStrength(float calibreMm) {
    if (!(calibreMm > kBlastCalibreMm)) return 0;
    if (calibreMm < kMediumBlastCalibreMm) return 1;
    return calibreMm < kHeavyBlastCalibreMm ? 2 : 3;
}

void Weapon::fire(FireRecord&& shot, bool withEffects) {
    if (!owner) return;
    WeaponWorld& world = currentWeaponWorld();
    uint32_t type = loadedType >= 1 && loadedType < kAmmunitionRows ? loadedType : defaultAmmunitionType();
    // Through the battle's lookup, which tests may replace with rows of their own.
    const AmmunitionRow* launchable = ::ammunitionRow ? ::ammunitionRow(type) : nullptr;
    const AmmunitionRow& row = launchable ? *launchable : ammunitionTableRow(type);
    float speed = 0.0f;
    muzzleVelocityAt(kLoadedAmmunition, &shot.targetPoint, speed);

    const Vec3 muzzle = shot.muzzle;
    Vec3 toAim = shot.aimPoint - muzzle;
    const float aimDistance = toAim.length();
    const Vec3 direction = aimDistance > 0.0f ? toAim * (1.0f / aimDistance) : Vec3(1.0f, 0.0f, 0.0f);

    if (withEffects) muzzleBlast(muzzle, direction, row.massKg, speed);

    const uint32_t blast = backBlastCode();
    if (blast != 0 && world.isSheltered(*owner)) world.noticeBackBlast(blast, muzzle - direction * 1.5f, *owner);
    // Every round of a mounted gun shakes the men riding near its muzzle.
    if (vehicle) {
        if (const uint32_t strength = firingBlastStrength(row.calibreMm)) world.firingBlast(strength, muzzle, *vehicle);
    }

    world.reportShotNoise(*owner, std::pow(row.massKg, 0.55f) * speed * speed * 2e-8f);

    --roundsLoaded;
    if (!vehicle && !world.ownerIsLocalInNetworkPlay(*owner)) postAmmunitionRecord();

    shot.weapon = this;
    if (row.projectileKind == kPelletRoundKind) {
        // A canister round: every pellet is a shot of its own, none drawn.
        const int32_t pellets = int32_t(row.penetrationAdjust);
        for (int32_t i = 0; i < pellets; ++i) {
            FireRecord pellet;
            pellet.firer = shot.firer;
            pellet.firerState = shot.firerState;
            pellet.muzzle = muzzle;
            pellet.targetPoint = shot.targetPoint;
            pellet.target = shot.target;
            pellet.spread = shot.spread;
            pellet.burstHeight = shot.burstHeight;
            pellet.hasTargetCell = shot.hasTargetCell;
            pellet.targetCell = shot.targetCell;
            pellet.weapon = this;
            pellet.ammunitionType = kCanisterPelletType;
            const float cone = pelletWholeDraw() * kPelletConeStep;
            const float roll = pelletWholeDraw() * kPelletRollStep;
            Vec3 d = direction;
            d.deflectToward(roll, cone);
            pellet.aimPoint = aimAlong(muzzle, d, aimDistance);
            world.launchShot(std::move(pellet));
        }
        roundModel.reset();
        return;
    }

    if (isFlamethrower()) {
        const float horizontal = std::hypot(toAim.x, toAim.y);
        const float degrees = std::min(350.0f / std::max(horizontal, 0.1f), 30.0f) * flameSwing(world.gameTimeMs());
        const float turn = degrees * kWeaponFirePi / 180.0f;
        const float c = std::cos(turn), s = std::sin(turn);
        const Vec3 swung(toAim.x * c - toAim.y * s, toAim.x * s + toAim.y * c, toAim.z);
        shot.aimPoint = muzzle + swung;
    }
    const bool shell = roundModelIsShell(row.roundModel);
    shot.ammunitionType = type;
    if (!shell) shot.roundModel = std::move(roundModel);
    world.launchShot(std::move(shot));
    if (!shell) {
        roundModel.reset();
        if (roundsLoaded > 0) roundModel = createRoundModel(type, false);
    }
}

void Weapon::muzzleBlast(const Vec3& muzzle, const Vec3& direction, float mass, float speed) {
    WeaponWorld& world = currentWeaponWorld();
    surfaceClass = world.surfaceClassAt(muzzle) & 127u;
    if (mass < kDustlessMassKg || isFlamethrower()) return;
    if (vehicle && family() == WeaponFamily::Mortar) return;
    const float dust = world.dustAmount(surfaceClass);
    if (dust == 0.0f) return;
    float h = muzzle.z - world.groundHeight(muzzle.x, muzzle.y);
    adjustMuzzleHeight(h);
    if (h < 0.0f) return;
    float energy = mass * dust * speed * speed;
    if (h > 1.0f) energy /= h * h;
    MuzzleDust puff;
    puff.position = muzzle;
    puff.direction = direction;
    puff.size = std::pow(energy, 0.33333f) * 0.1f;
    puff.jitter = 0.0007f * speed;
    const float scale = 1.0f + 0.2f * weaponDraw01();
    puff.lifeScale = weaponDraw01() < 0.5f ? scale : 1.0f / scale;
    puff.dense = scale >= 1.5f;
    world.emitMuzzleDust(puff);
}
