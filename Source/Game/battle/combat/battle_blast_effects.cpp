/*
 * Turns one explosion into a fireball, smoke, debris and a bang.
 * BattleBlastWorld::spawnExplosionEffects notes the burst in the battle and passes it to
 * spawnBattleExplosionEffects, which converts the size to a scale once and derives the visible
 * parts from it, in the order fireball, puffs, debris, sound. The formula functions touch no
 * battle state, while the phase row decides which parts run. The steps share the battle's effects
 * object, which takes the fireball and supplies the random draws; without it only debris is still
 * asked for.
 */
#include "battle/combat/battle_blast_effects.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/cues/sound_cues.h"
#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "battle/phase_table.h"
#include "battle/services/battle_world_services.h"
#include "battle/turns/turn_playback.h"
#include "engine/effects/particles.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "vehicles/movement/vehicle_mobility.h"

namespace {

// Indexed by dust class. Class 0 has no alpha, so a ground burst there raises no puffs at all; the
// factor column only matters for ground bursts, the alpha column for every kind.
constexpr ExplosionDustRow kExplosionDustRows[4] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 0.7f}, {1.33f, 0.85f}};

struct ExplosionSoundRow {
    uint32_t id;
    float fromKg, toKg;
};
// The ranges overlap so that a charge near a boundary may sound either way.
constexpr ExplosionSoundRow kExplosionSoundRows[15] = {
    {65, 0.005f, 0.12f}, {66, 0.1f, 0.27f},  {67, 0.22f, 0.37f}, {68, 0.25f, 0.6f},  {69, 0.37f, 0.75f},
    {70, 0.38f, 1.2f},   {71, 0.7f, 1.5f},   {72, 0.8f, 1.6f},   {73, 0.9f, 2.6f},   {74, 1.7f, 2.75f},
    {75, 2.7f, 4.8f},    {76, 2.8f, 7.5f},   {77, 4.8f, 20.1f},  {78, 20.0f, 60.1f}, {79, 60.0f, 1e24f},
};

constexpr float kFireballLongestScale = 195.0f;
constexpr float kOnVehicleFireballFactor = 1.6f;
constexpr float kFireballLift = 0.05f;
constexpr float kFireballAlpha = 5.0f;
// The dust class under a blast for every kind but a ground burst.
constexpr uint32_t kOffGroundDustClass = 2;
// Puffs: how they spread, grow, last and look.
constexpr float kPuffSpreadFactor = 0.3f, kPuffSpreadLimit = 0.6f;
constexpr float kThinPuffAmount = 0.3333f;
constexpr float kPuffLifePerAmountMs = 11000.0f, kPuffLifeBaseMs = 5000.0f;
constexpr uint32_t kPuffGrowthKind = 1, kPuffDelayMs = 100;
constexpr float kLargePuffSize = 1.5f;

// Smoke sheets by their index among the battle's sheets.
constexpr uint32_t kExplosionSmokeBlackSheet = 10, kExplosionSmokeGraySheet = 11, kExplosionSmokeWhiteSheet = 12, kExplosionSmokeDustSheet = 13;

// The smoke and dust puffs of one explosion (or of the ground under an air burst).
// They are made also where the turn is computed without its show: smoke hides
// soldiers from each other, so the computation must see the smoke its replay
// shows (a record alone left the computed minute without it).
void spawnExplosionPuffs(Battle& battle, const Vec3& point, ExplosionKind kind, float scale, float craterRadius) {
    BattleEffects* fx = battle.effects.get();
    if (!fx) return;
    // Played back from the journal, the puffs come from their own records: the
    // explosion's record making them again showed every puff twice.
    if (TurnPlayback::journalBeingPlayed()) return;
    uint32_t dustClass = kOffGroundDustClass;
    if (kind == ExplosionKind::Ground && battle.map) {
        // Only a ground burst reads the tile under it. A point off the map gets class 0 and so no
        // smoke, while a battle without a map keeps the off-ground class.
        const int32_t x = BattleMap::roundToTile(point.x), y = BattleMap::roundToTile(point.y);
        dustClass = battle.map->tileInside(x, y) ? dustClassOfTerrain(battle.map->terrainAt(x, y)) : 0u;
    }
    const ExplosionDustRow& dust = explosionDustRow(dustClass);
    if (!(dust.smokeAlpha > 0.0f)) return;
    const ExplosionPuffPlan plan = explosionPuffPlan(kind, scale, craterRadius, dust.smokeFactor);
    if (!(plan.amount > 0.0f)) return;
    const float spread = std::min(scale * kPuffSpreadFactor, kPuffSpreadLimit);
    // Thin smoke is also fainter: an amount of 0.2 on class 3 gives 0.85 x 3 x 0.2 = 0.51. At a
    // third the factor reaches 1, so the alpha does not jump at the limit.
    const float alpha0 = plan.amount < kThinPuffAmount ? dust.smokeAlpha * 3.0f * plan.amount : dust.smokeAlpha;
    float s = 6.0f + fx->random01() * 2.0f;
    const float lifeBase = kPuffLifePerAmountMs * plan.amount + kPuffLifeBaseMs;
    for (uint32_t k = 0; k < plan.puffs; ++k) {
        float size = s * plan.amount + 0.03f;
        // The factor is 1 to 1.2, turned over half the time, so a life varies from about 0.83 to
        // 1.2 of its base. An amount of 0.5 has a base of 10500 ms and lasts about 8750 to 12600
        // ms.
        float factor = 1.0f + fx->random01() * 0.2f;
        if (fx->random01() < 0.5f) factor = 1.0f / factor;
        float life = float(uint32_t(lifeBase * factor));
        float alpha = std::min(1.0f, alpha0 + fx->random01() * 0.1f);
        uint32_t sheet = kExplosionSmokeDustSheet;
        // One draw splits the puffs: a fifth black, a fifth gray, the rest plain. White is drawn
        // only among the plain ones, so a white chance of 0.25 makes 15% of all puffs white.
        const float u = fx->random01();
        if (u < 0.2f) {
            size *= 0.35f;
            life *= 0.14f;
            alpha *= 0.5f;
            sheet = kExplosionSmokeBlackSheet;
        } else if (u < 0.4f) {
            size *= 0.7f;
            life *= 0.8f;
            alpha *= 0.7f;
            sheet = kExplosionSmokeGraySheet;
        } else if (fx->random01() < plan.whiteChance) {
            sheet = kExplosionSmokeWhiteSheet;
        }
        const float vx = (fx->random01() * 2.0f - 1.0f) * spread;
        const float vy = (fx->random01() * 2.0f - 1.0f) * spread;
        const Vec3 velocity(vx, vy, fx->random01() * 0.3f * spread);
        // Judged on the size after the black or gray cut, so a puff can fall below the limit
        // through its colour.
        const bool large = size >= kLargePuffSize && kind != ExplosionKind::OnVehicle;
        makeMovingPuff(*fx, point, sheet, uint32_t(life), kPuffGrowthKind, &velocity, nullptr, large, false,
                       kPuffDelayMs, size, alpha);
        // Each further puff starts from half the size: with an amount of 0.5 and a first s of 7,
        // the sizes before any cut are 3.53 and 1.78.
        s *= 0.5f;
    }
}

}  // namespace

float explosionScale(float size) { return std::pow(std::max(size, 0.0f), 1.2f) * 0.79f; }

uint32_t fireballLifeMs(float scale) {
    // The cap keeps the curve on its rising side: it peaks near 200.7 and would fall to zero near
    // 412, giving huge blasts no fireball time. At 195 the life is 3149 ms.
    const double c = std::min(double(scale), double(kFireballLongestScale));
    const double life = (-0.07055 * c + 28.32) * c + 309.8;
    return life > 0.0 ? uint32_t(life) : 0u;
}

float fireballSize(ExplosionKind kind, float scale) {
    return kind == ExplosionKind::OnVehicle ? scale * kOnVehicleFireballFactor : scale;
}

// Falls from about 0.94 at the ground to 0.15 at 5 m and reaches zero a little above 20 m, beyond
// which it is negative and callers must skip the dust.
float airBurstDustFactor(float h) { return std::pow(std::max(h, 0.0f) + 1.1f, -0.9f) * 1.1f - 0.07f; }

const ExplosionDustRow& explosionDustRow(uint32_t dustClass) { return kExplosionDustRows[std::min(dustClass, 3u)]; }

// Both ends of a range count. A charge of 0.5 gives 68, 69 and 70; one below 0.005 gives an empty
// list, which the caller must handle.
void explosionSoundCandidates(float chargeKg, std::vector<uint32_t>& out) {
    out.clear();
    for (const ExplosionSoundRow& row : kExplosionSoundRows)
        if (row.fromKg <= chargeKg && chargeKg <= row.toKg) out.push_back(row.id);
}

ExplosionPuffPlan explosionPuffPlan(ExplosionKind kind, float scale, float craterRadius, float smokeFactor) {
    const double s = scale, r = craterRadius;
    ExplosionPuffPlan p;
    p.whiteChance = 0.1f;
    switch (kind) {
        case ExplosionKind::AirBurst: p.amount = float(s * 0.05); p.puffs = 2; break;
        case ExplosionKind::Choose:
        // Crater size weighs more than scale here: scale 10, radius 2 and factor 0.5 give 0.5 x (3
        // + 1.4) = 2.2.
        case ExplosionKind::Ground: p.amount = float(double(smokeFactor) * (s * 0.3 + r * 0.7)); p.puffs = 2; break;
        case ExplosionKind::Impact3: p.amount = 0.0f; p.puffs = 0; break;
        case ExplosionKind::InBuilding: p.amount = float(s * 0.3); p.puffs = 1; break;
        case ExplosionKind::Impact4: p.amount = float(s * 0.15); p.puffs = 2; break;
        default:
            // Goes to zero at a scale of 0.64, so smaller blasts of these kinds leave no puffs.
            p.amount = float(s * 0.25 - 0.16);
            p.puffs = 2;
            p.whiteChance = 0.25f;
            break;
    }
    return p;
}

// Kinds not named here leave the list empty and throw no debris. For a ground burst with scale 10
// and crater radius 2, r is 1.4: kinds 2 and 1 get 1.4 and kind 0 gets 1.523. Without a crater
// only kind 0 remains, sized by the scale alone.
void explosionBursts(ExplosionKind kind, const Vec3& point, float scale, float craterRadius,
                     std::vector<ExplosionBurst>& out) {
    out.clear();
    if (kind == ExplosionKind::Ground || kind == ExplosionKind::Choose) {
        const Vec3 p = point + Vec3(0.0f, 0.0f, 0.03f);
        const float r = craterRadius * 0.7f;
        if (r > 0.0f) {
            out.push_back({2, r, p});
            out.push_back({1, r, p});
        }
        out.push_back({0, 0.995f * r + 0.013f * scale, p});
    } else if (kind == ExplosionKind::InBuilding || kind == ExplosionKind::Impact4) {
        const float f = kind == ExplosionKind::InBuilding ? 0.01f : 0.005f;
        if (kind == ExplosionKind::InBuilding && scale - 0.1f > 0.0f) out.push_back({6, (scale - 0.1f) * f, point});
        if (scale - 0.05f > 0.0f) out.push_back({5, (scale - 0.05f) * f, point});
        if (scale > 0.0f) out.push_back({4, scale * f, point});
    }
}

void (*addExplosionFlash)(Widget* gameScreen, const Vec3& point, float chargeKg, float radius) = nullptr;

void spawnBattleExplosionEffects(Battle& battle, const Vec3& point, ExplosionKind kind, float size,
                                 float craterRadius, float chargeKg) {
    if (kind == ExplosionKind::CraterOnly) return;
    // Must come before the puffs, whose terrain lookup tests for Ground alone; left as Choose, the
    // burst would smoke as class 2 whatever it stood on.
    if (kind == ExplosionKind::Choose) kind = ExplosionKind::Ground;
    const PhaseRow& phase = battle.phaseRow();
    // Silences the fireball and debris only; puffs and the bang do not ask it.
    const bool effectsOff = phase.noEffects != 0;
    const float scale = explosionScale(size);

    // The fireball.
    const float s = fireballSize(kind, scale);
    // The threshold uses the enlarged size, so a scale of 0.3 shows a fireball on a vehicle (0.48)
    // but not elsewhere. The life still comes from the plain scale.
    if (!effectsOff && s >= kSmallestFireball && battle.effects) {
        auto ball = std::make_unique<PuffSprite>(SpriteFacing::TowardViewer, battle.effects->sheet(0), true,
                                                 fireballLifeMs(scale), 0, s, s, kFireballAlpha, 0.0f, 0.0f,
                                                 battle.effects.get());
        ball->position = Vec3(point.x, point.y, point.z + s * kFireballLift);
        battle.effects->adoptFlash(std::move(ball));
        if (addExplosionFlash && battle.gameScreen) addExplosionFlash(battle.gameScreen, point, chargeKg, s);
    }

    // Smoke and dust, made only where the battle is computed: a replay brings
    // the puffs back from their own records.
    if (phase.replayKind == 0) {
        spawnExplosionPuffs(battle, point, kind, scale, craterRadius);
        // An air burst smokes twice: at its own height, then as a weaker ground burst below, with
        // scale and crater both cut by the height factor. The ground's own dust class still
        // applies to the second.
        if (kind == ExplosionKind::AirBurst) {
            const float ground = battle.map ? battle.map->groundHeightAt(point.x, point.y) : 0.0f;
            const float f = airBurstDustFactor(std::max(point.z - ground, 0.0f));
            if (f > 0.0f)
                spawnExplosionPuffs(battle, Vec3(point.x, point.y, ground), ExplosionKind::Ground, scale * f,
                                    craterRadius * f);
        }
    }

    // Debris.
    if (!effectsOff && kind != ExplosionKind::AirBurst) {
        static std::vector<ExplosionBurst> bursts;
        explosionBursts(kind, point, scale, craterRadius, bursts);
        for (const ExplosionBurst& b : bursts) battle.spawnDebrisBurst(b.particleKind, b.at, b.size);
    }

    // The bang.
    static std::vector<uint32_t> sounds;
    explosionSoundCandidates(chargeKg, sounds);
    if (!sounds.empty() && battle.effects) {
        // The draw picks evenly among the candidates: 0.5 of three gives index 1. The min keeps a
        // draw of exactly 1 inside the list, and the empty check above keeps size() - 1 from
        // wrapping.
        const size_t pick = std::min(sounds.size() - 1, size_t(battle.effects->random01() * float(sounds.size())));
        playSoundCue(sounds[pick], point, false, 0, false, 2);
    }
}

void BattleBlastWorld::spawnExplosionEffects(const Vec3& point, ExplosionKind kind, float size, float craterRadius,
                                             float chargeKg) {
    // Noted before anything is shown and for every kind, even CraterOnly, which then returns
    // without a sight or sound.
    battle.explosionsShown.add({point, battleEnv().gameTime(), chargeKg});
    spawnBattleExplosionEffects(battle, point, kind, size, craterRadius, chargeKg);
}
