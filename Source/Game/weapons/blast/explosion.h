// One detonation: a charge and a casing at a point become an Explosion (an
// effective charge, a crater, nine blast distances, the reach and number of
// casing fragments) that the battle offers to everything near it.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"
#include "weapons/blast/blast_pressure.h"

class Stream;
class WorldObject;

// A building as the blast code sees it; the building floor implements it.
class BlastBuilding {
public:
    virtual ~BlastBuilding() = default;
    // The building's cell at a height, -1 for none.
    virtual int32_t cellAtHeight(float z) const = 0;
    virtual float storeyHeight() const = 0;
    virtual float baseHeight() const = 0;
    // The bottom of the roof zone.
    virtual float roofBottom() const = 0;
};

// How an explosion is presented (its effects and its journal record).
enum class ExplosionKind : uint8_t {
    Choose = 0,  // inside a building, on the ground or in the air, chosen at the point
    Ground = 1,
    InBuilding = 2,
    Impact3 = 3,
    Impact4 = 4,
    OnVehicle = 5,
    AirBurst = 6,
    CraterOnly = 7,  // a crater laid when the map is built: no damage, no record
};
constexpr uint8_t kLargestExplosionKind = 7;

struct Explosion;

// What a detonation needs of the battle. The battle installs it; without it the
// ground is level at height 0 everywhere and nothing is there to be hurt.
class BlastWorld {
public:
    virtual ~BlastWorld() = default;
    virtual float groundHeightAt(float, float) const { return 0.0f; }
    // The building containing the point, storeys not tested; null for none.
    virtual const BlastBuilding* buildingAtPoint(const Vec3&) const { return nullptr; }
    // The terrain of the map tile (x, y); false when the tile is off the map.
    struct TileTerrain {
        bool allowsCraters = true;
        uint32_t soilClass = 2;  // 0..3
    };
    virtual bool tileTerrain(int32_t, int32_t, TileTerrain&) const { return false; }
    // The mission's ground factor (0 dry .. 1 soaked), capped or not.
    virtual float groundFactor(bool) const { return 0.5f; }
    virtual void makeCrater(const Explosion&, float) {}
    // Offers the explosion to every object list (soldiers, vehicles, buildings, trees, ...).
    virtual void resolveBlast(const Explosion&, uint32_t, WorldObject*) {}
    virtual void spawnExplosionEffects(const Vec3&, ExplosionKind, float, float, float) {}
};
extern BlastWorld* blastWorld;

struct Explosion {
    // Names of the nine blast distances by the pressure they fall to.
    enum Distance : uint32_t { D0004 = 0, D04, D3, D3b, D20, D10, D25, D35, D50 };

    Vec3 position;
    float chargeMass = 1e-5f;  // kg, never below 1e-5
    float craterRadius = 0.0f;
    const BlastBuilding* building = nullptr;
    WorldObject* sourceObject = nullptr;
    uint8_t aboveGround = 0;
    uint8_t contact = 0;
    BlastDistances blastDistances{};
    float fragmentReach = 0.0f;
    float fragmentCount = 0.0f;
    uint32_t clearingCode = 0;
    float casingMass = 1e-5f;  // kg
    ExplosionKind kind = ExplosionKind::Choose;

    float distance(Distance d) const { return blastDistances[d]; }

    static void detonate(Explosion& explosion, const Vec3& position, uint8_t groundEffect, uint8_t contact,
                         ExplosionKind kind, WorldObject* attacker, uint32_t attackerSide, uint32_t clearingCode,
                         WorldObject* sourceObject, float casingKg, float chargeKg);
    static void computeBlastDistances(Explosion& explosion);
};

// The entry every caller uses.
void detonate(Explosion& explosion, const Vec3& position, bool groundEffect, bool contact, ExplosionKind kind,
              WorldObject* attacker, uint32_t attackerSide, uint32_t clearingCode, WorldObject* sourceObject,
              float casingKg, float chargeKg);

// The casing fragments of a charge: count and reach (m) on open ground.
struct CasingFragments {
    float count = 0.0f;
    float reach = 0.0f;
};
CasingFragments casingFragments(float casingKg, float chargeKg);

// Journal record 75: an explosion to show again in the replay.
struct ExplosionRecord {
    uint32_t time = 0;
    ExplosionKind kind = ExplosionKind::Ground;
    float size = 0.0f;  // the distance of pressure 3
    float craterRadius = 0.0f;
    float chargeMass = 0.0f;
    Vec3 position;
};
// Body after the journal's common fields: u8 kind, f32 size, crater radius, charge, x, y, z.
void writeExplosionBody(const ExplosionRecord& record, Stream& stream);
// False when the stream ends inside the body, the kind is not one that is
// posted, or a value is not finite.
bool readExplosionBody(ExplosionRecord& record, Stream& stream);
// The replay shows a record again unless its clock is 7.5 s or more past it.
bool replayShowsExplosion(const ExplosionRecord& record, uint32_t replayTimeMs);
// Posted through the weapons' journal sink when the journal records.
void postExplosionRecord(const Vec3& position, ExplosionKind kind, float size, float craterRadius,
                         float chargeMass);
