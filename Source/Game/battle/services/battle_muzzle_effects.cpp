#include "battle/services/battle_muzzle_effects.h"

#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "core/math/random.h"
#include "engine/effects/effect_host.h"
#include "engine/effects/muzzle_flash.h"
#include "engine/effects/particles.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/records/effect/effect_records.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "vehicles/movement/vehicle_mobility.h"
#include "weapons/weapon/weapon_world.h"

namespace {
constexpr float kMuzzleTwoPi = 6.2831853f;
constexpr uint32_t kMuzzleSmokeSheet = uint32_t(EffectSheet::SmokeGray);
constexpr uint32_t kMuzzleDustSheet = uint32_t(EffectSheet::SmokeDust);
constexpr uint32_t kMuzzleStarSheet = uint32_t(EffectSheet::MuzzleStar0);
constexpr uint32_t kMuzzleFlameSheet = uint32_t(EffectSheet::MuzzleBlast0);
constexpr uint32_t kMuzzleFireSheet = uint32_t(EffectSheet::MuzzleFire);
// Powder smoke swells fast and thins out slowly.
constexpr uint32_t kMuzzleSmokeGrowth = 0;
// Dust hangs on longer than smoke and grows to its full size late.
constexpr uint32_t kMuzzleDustGrowth = 4;
// How long the dust of a blast hangs in the air before the random stretch,
// and how fast it rolls away from the muzzle along the line of fire.
constexpr float kMuzzleDustLifeMs = 2500.0f;
constexpr float kMuzzleDustSpeed = 3.0f;
// The dust a blast lifts from each surface class. Open ground gives a light
// cloud, a dry road a thick one.
constexpr float kMuzzleDustBySurface[] = {0.0f, 0.15f, 0.5f, 1.0f};
// Even a shot over water or a floor shows a little; dry dirt the most.
constexpr float kShotDustSignatureBySurface[] = {0.05f, 0.15f, 0.27f, 0.40f};

float muzzleSizeFactor(EffectHost& host, float spread) {
    const float u1 = host.random01();
    return randomFactorOf(spread, u1, host.random01());
}

Vec3 unitOr(const Vec3& v, const Vec3& fallback) {
    const float l = v.length();
    return l > 0.0f && std::isfinite(l) ? v * (1.0f / l) : fallback;
}
}  // namespace

uint32_t muzzleSurfaceOfTerrain(uint32_t terrainType) {
    if (terrainType >= kTerrainTypeCount) return kMuzzleSurfaceGround;
    const TerrainType& t = terrainTypeTable[terrainType];
    if (t.water || t.buildingFloor) return kMuzzleSurfaceNone;
    if (t.wet) return kMuzzleSurfaceDamp;
    if (t.roadLike) return kMuzzleSurfaceDry;
    return kMuzzleSurfaceGround;
}

uint32_t muzzleSurfaceAt(const Battle& battle, const Vec3& p) { return battle.surfaceTypeAt(p, 1); }

uint32_t Battle::surfaceTypeAt(const Vec3& p, uint32_t mode) const {
    uint32_t terrain = kTerrainBuildingFootprint;
    if (!map) {
        terrain = kTerrainGrass;
    } else if (!buildingAtPoint(p, false) && !bridgeAtPoint(p, nullptr)) {
        const int32_t tx = int32_t(std::floor(p.x + 0.5f)), ty = int32_t(std::floor(p.y + 0.5f));
        if (!map->tileInside(tx, ty))
            terrain = kTerrainGrass;  // beyond the edge the ground goes on as grass
        else if (mode != 0)
            terrain = map->terrainAt(tx, ty);
        else
            terrain = const_cast<BattleMap&>(*map).cellAt(p).terrainRow(*map);
    }
    const uint32_t code = mode == 2 ? dustClassOfTerrain(terrain) : muzzleSurfaceOfTerrain(terrain);
    // Wet, muddy or snow-covered ground throws up no dust at a shot, and less
    // at a blast.
    if (mission.groundCondition < 2) return code;
    if (mode != 2) return 0;
    return uint32_t(std::max(int32_t(code) - mission.groundDustReduction, 0));
}

float muzzleDustAmountOf(uint32_t surfaceClass) {
    constexpr uint32_t n = sizeof(kMuzzleDustBySurface) / sizeof(kMuzzleDustBySurface[0]);
    return surfaceClass < n ? kMuzzleDustBySurface[surfaceClass] : 0.0f;
}

float shotDustSignatureOf(uint32_t surfaceClass) {
    constexpr uint32_t n = sizeof(kShotDustSignatureBySurface) / sizeof(kShotDustSignatureBySurface[0]);
    return kShotDustSignatureBySurface[surfaceClass < n ? surfaceClass : kMuzzleSurfaceGround];
}

void emitBattleMuzzleSmoke(EffectHost& host, const Vec3& point, const Vec3& velocity, uint32_t lifeMs, float size,
                           float density) {
    if (!(size > 0.0f) || lifeMs == 0) return;
    makeMovingPuff(host, point, kMuzzleSmokeSheet, lifeMs, kMuzzleSmokeGrowth, &velocity, nullptr, false, false, 0,
                   size, std::clamp(density, 0.05f, 1.0f));
}

void emitBattleMuzzleDust(EffectHost& host, const MuzzleDust& dust) {
    if (!(dust.size > 0.0f) || !std::isfinite(dust.size)) return;
    const Vec3 along = unitOr(dust.direction, Vec3(1.0f, 0.0f, 0.0f));
    // The cloud rolls out along the line of fire, thrown off it by up to the
    // jitter, and stays on the ground.
    Vec3 aside;
    aside.setPerpendicularAt(along, host.random01() * kMuzzleTwoPi);
    const float off = std::min(dust.jitter, 1.5f) * host.random01();
    Vec3 heading = along + aside * off;
    heading.z = std::max(heading.z, 0.0f);
    const Vec3 velocity = unitOr(heading, along) * kMuzzleDustSpeed;
    const uint32_t life = uint32_t(kMuzzleDustLifeMs * std::clamp(dust.lifeScale, 0.1f, 4.0f));
    makeMovingPuff(host, dust.position, kMuzzleDustSheet, life, kMuzzleDustGrowth, &velocity, nullptr, false, false, 0,
                   std::min(dust.size, 30.0f), dust.dense ? 0.8f : 0.5f);
}

void spawnBattleMuzzleFlash(EffectHost& host, bool effectsAllowed, uint32_t side, const Vec3& point,
                            const Vec3& direction, float energy) {
    const Vec3 d = unitOr(direction, Vec3(1.0f, 0.0f, 0.0f));
    const uint8_t sizeClass = MuzzleFlashRecord::sizeClassOf(energy);
    if (effectsAllowed && effectShownHere(uint8_t(std::min<uint32_t>(side, 2)))) {
        makeMuzzleFlashStar(host, point, d, kMuzzleStarSheet + sizeClass, muzzleSizeFactor(host, 0.4f));
        makeMuzzleFlashBlast(host, point, d, kMuzzleFlameSheet + sizeClass, muzzleSizeFactor(host, 0.5f));
    }
    // The host of a network game keeps its own side's flashes from the
    // journal: the other player is not to see them.
    BattleEnvironment& env = battleEnv();
    if (side == env.localSide() && env.hasHostConnection() && env.playMode() == 4) return;
    if (!host.journalRecords()) return;
    auto* r = takePooledRecord<MuzzleFlashRecord>();
    r->time = env.gameTime();
    r->position = point;
    r->direction = d;
    r->side = uint8_t(std::min<uint32_t>(side, 2));
    r->sizeClass = sizeClass;
    EventJournal::post(r);
}

void showBattleMuzzleBlast(EffectHost& host, const Vec3& point, const Vec3& direction, float charge) {
    if (!(charge > 0.0f) || !std::isfinite(charge)) return;
    const float s = std::pow(charge * 2.3e-13f, 0.4676f);
    const float size = 3.3f * s;
    const uint32_t life = uint32_t(200.0f * s + 100.0f);
    const uint32_t delayStep = life / 6;
    const Vec3 d = unitOr(direction, Vec3(1.0f, 0.0f, 0.0f));
    const float spread = (0.6f * s + 0.4f) * 2.0f * s;
    static constexpr uint32_t kCount[5] = {1, 5, 8, 12, 7};
    static constexpr float kReach[5] = {0.0f, 1.0f, 1.2f, 1.5f, 1.0f};
    Vec3 centre = point + d * s;
    for (uint32_t k = 0; k < 5; ++k, centre = centre + d * (2.0f * s)) {
        for (uint32_t i = 0; i < kCount[k]; ++i) {
            Vec3 aside;
            aside.setPerpendicularAt(d, host.random01() * kMuzzleTwoPi);
            const Vec3 at = centre + aside * ((host.random01() * 0.5f + 0.5f) * kReach[k] * spread);
            makeMuzzleFire(host, at, life, k * delayStep, kMuzzleFireSheet, size);
        }
    }
}

void spawnBattleMuzzleBlast(EffectHost& host, bool effectsAllowed, uint32_t side, const Vec3& point,
                            const Vec3& direction, float charge) {
    if (host.journalRecords()) {
        auto* r = new MuzzleBlastRecord;
        r->time = battleEnv().gameTime();
        r->energy = charge;
        r->position = point;
        r->direction = direction;
        r->side = uint8_t(std::min<uint32_t>(side, 2));
        EventJournal::post(r);
    }
    if (!effectsAllowed || !effectShownHere(uint8_t(std::min<uint32_t>(side, 2)))) return;
    showBattleMuzzleBlast(host, point, direction, charge);
}
