// What a shot shows at the muzzle: the powder smoke, the flash of a small arm,
// the fire of a gun's blast and the dust the blast throws off the ground. Each
// is made through the battle's effect host and posted to the journal, so that
// a replay and the other player of a network game see the same.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class Battle;
class EffectHost;
struct MuzzleDust;

// The surface classes a muzzle blast meets. The classes rise with how much
// loose ground a blast can lift: hard or wet ground and floors throw up none.
enum MuzzleSurface : uint32_t {
    kMuzzleSurfaceNone = 0,    // water, building floors, bridge decks, off the map
    kMuzzleSurfaceDamp = 1,    // wet ground, marsh, fords
    kMuzzleSurfaceGround = 2,  // ordinary open ground, fields, woods
    kMuzzleSurfaceDry = 3,     // roads, tracks, rail beds: loose dry dirt
};

// The surface class under a point: none inside a building, on a bridge or off
// the map, else the class of the tile's terrain.
uint32_t muzzleSurfaceAt(const Battle& battle, const Vec3& point);
// The surface class of a terrain type (an unknown type counts as ordinary ground).
uint32_t muzzleSurfaceOfTerrain(uint32_t terrainType);
// The dust a muzzle blast lifts from a surface class (0: none).
float muzzleDustAmountOf(uint32_t surfaceClass);
// How much a shot's dust gives its firer away on a surface class, added to the
// flash in the fire signature by daylight.
float shotDustSignatureOf(uint32_t surfaceClass);

// A puff of powder smoke leaving the muzzle.
void emitBattleMuzzleSmoke(EffectHost& host, const Vec3& point, const Vec3& velocity, uint32_t lifeMs, float size,
                           float density);
// The dust cloud of a muzzle blast.
void emitBattleMuzzleDust(EffectHost& host, const MuzzleDust& dust);

// A small arm's flash: a star and a blast of the energy's size class, shown
// when effects are allowed and the side may see it, and posted to the journal.
void spawnBattleMuzzleFlash(EffectHost& host, bool effectsAllowed, uint32_t side, const Vec3& point,
                            const Vec3& direction, float energy);
// A gun's muzzle blast: five groups of fire sprites along the line of fire,
// sized by the charge; posted to the journal and shown as the flash is.
void spawnBattleMuzzleBlast(EffectHost& host, bool effectsAllowed, uint32_t side, const Vec3& point,
                            const Vec3& direction, float charge);
// Only the sprites of a blast (what a replayed record shows again).
void showBattleMuzzleBlast(EffectHost& host, const Vec3& point, const Vec3& direction, float charge);
