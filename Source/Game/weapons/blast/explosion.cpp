/*
 * Turns a charge and a casing at a point into a filled Explosion and hands it to the BlastWorld
 * for damage and effects, or for a crater alone. Explosion::detonate is a chain in which order
 * matters: contact raises the charge, the charge gives fragments and crater, the ground then trims
 * them, and the blast distances come from the final charge. The journal functions carry the
 * outcome to the replay, which checks each body it reads back.
 */
#include "weapons/blast/explosion.h"

#include <algorithm>
#include <cmath>

#include "core/io/stream.h"
#include "engine/world/view_state.h"
#include "weapons/weapon_journal.h"

BlastWorld* blastWorld = nullptr;

namespace {
BlastWorld fallbackBlastWorld;
BlastWorld& detonationWorld() { return blastWorld ? *blastWorld : fallbackBlastWorld; }

constexpr float kExplosionLiftAboveGround = 0.4f;
constexpr float kSmallestExplosionMass = 1e-5f;
// A replayed explosion this far behind the replay clock is not shown any more.
constexpr uint32_t kExplosionReplayLagMs = 7500;
}  // namespace

// Works from r, the charge's share of the casing's weight, held to at most 1. A 1 kg casing with
// 0.1 kg gives r = 0.1, g of about 1.12, some 45 fragments and a reach of about 46 m. Casings
// under 10 g return zeros.
CasingFragments casingFragments(float casingKg, float chargeKg) {
    CasingFragments out;
    const float casing = std::max(kSmallestExplosionMass, casingKg);
    const float charge = std::max(kSmallestExplosionMass, chargeKg);
    if (double(casing) < 0.01) return out;
    const float m = std::min(casing, charge);
    const float r = m / casing;
    const float g = std::min(2.0f, 2.6598794f / (std::pow(casing / 0.3819769f, 0.7332903f) + 1.0f) + 0.2392435f);
    out.count = g * 53.0f * (casing - m) * r * (12.251f - 37.514f * r);
    if (out.count > 0.0f)
        out.reach = 140.0f * 0.399f * std::exp(1.058f * (r - 1.024f) * (r - 1.024f)) * std::pow(m, 0.476f);
    else
        out.count = 0.0f;  // a charge as heavy as a third of its casing or more throws no counted fragments
    return out;
}

void Explosion::computeBlastDistances(Explosion& e) { e.blastDistances = cachedBlastDistances(e.chargeMass); }

void Explosion::detonate(Explosion& e, const Vec3& position, uint8_t groundEffect, uint8_t contact,
                         ExplosionKind kind, WorldObject* attacker, uint32_t attackerSide, uint32_t clearingCode,
                         WorldObject* sourceObject, float casingKg, float chargeKg) {
    BlastWorld& world = detonationWorld();
    e.position = position;
    e.chargeMass = std::max(kSmallestExplosionMass, chargeKg);
    e.sourceObject = sourceObject;
    e.clearingCode = clearingCode;

    const float ground = world.groundHeightAt(position.x, position.y);
    e.contact = contact ? 1 : 0;
    e.aboveGround = position.z > ground + kExplosionLiftAboveGround ? 1 : 0;
    // A burst at or below this height is raised to it, so the building lookup and the later
    // distances use the lifted point.
    if (!e.aboveGround) e.position.z = ground + kExplosionLiftAboveGround;
    e.casingMass = std::max(kSmallestExplosionMass, casingKg);
    e.building = world.buildingAtPoint(e.position);

    // A charge in contact with what it strikes works twice as hard, more so inside walls.
    if (e.contact) {
        e.chargeMass *= 2.0f;
        if (e.building) e.chargeMass *= 1.5f;
    }

    // The charge already carries the contact factor here: 2 kg in a 10 kg casing gives a ratio of
    // 0.2 without contact but 0.4 with it, which is past the cut-off and yields no fragments.
    const CasingFragments fragments = casingFragments(e.casingMass, e.chargeMass);
    e.fragmentCount = fragments.count;
    e.fragmentReach = fragments.reach;

    const float tileX = e.position.x + 0.5f, tileY = e.position.y + 0.5f;
    BlastWorld::TileTerrain tile;
    // The added 0.5 makes truncation pick the nearest tile, 12.6 becoming 13. The range tests must
    // come before the casts, since converting a float that does not fit int32_t is undefined.
    const bool hasTile = std::isfinite(tileX) && std::isfinite(tileY) && std::fabs(tileX) < 2e9f &&
                         std::fabs(tileY) < 2e9f && world.tileTerrain(int32_t(tileX), int32_t(tileY), tile);

    e.craterRadius = 0.0f;
    if (!e.building) {
        const float radius = ::craterRadius(e.chargeMass);
        if (hasTile && radius > 0.0f && tile.allowsCraters) {
            const double w = world.groundFactor(false);
            // A ground factor of 0.5 scales the radius by 0.89; a burst 1 m up then loses 2 m of
            // it, so one high enough leaves no crater.
            double r = double(radius) * (1.43 - 1.08 * w);
            if (e.aboveGround) r -= 2.0 * double(e.position.z - ground);
            e.craterRadius = float(std::max(0.0, r));
        }
    }

    if (e.aboveGround) {
        e.fragmentReach *= 1.7f;
    } else if (groundEffect && !e.building) {
        // Soft ground swallows fragments and blast; hard ground throws them.
        float w = world.groundFactor(true);
        if (hasTile) {
            switch (tile.soilClass) {
                case 3: w += 0.4f; break;
                case 1: w = std::min(w, 0.3f); break;
                case 0: w = std::min(0.2f, w) - 0.3f; break;
                default: break;
            }
        }
        // With w = 0.5, soil class 2 gives f = 0.75: the reach falls by a quarter and the charge
        // is untouched. Soil class 0 turns the same w into -0.1, so f = 0.45 and the charge drops
        // to about 64 %.
        const float f = 0.5f * w + 0.5f;
        e.fragmentReach *= f;
        e.chargeMass *= std::min(1.0f, f / 0.7f);
        e.craterRadius *= 1.1f;
    }

    computeBlastDistances(e);

    if (kind == ExplosionKind::CraterOnly) {
        e.kind = kind;
        world.makeCrater(e, e.craterRadius);
        return;
    }
    world.resolveBlast(e, attackerSide, attacker);
    if (kind == ExplosionKind::Choose)
        kind = e.building ? ExplosionKind::InBuilding : (e.aboveGround ? ExplosionKind::AirBurst : ExplosionKind::Ground);
    e.kind = kind;
    postExplosionRecord(e.position, kind, e.distance(D3), e.craterRadius, e.chargeMass);
    world.spawnExplosionEffects(e.position, kind, e.distance(D3), e.craterRadius, e.chargeMass);
}

void detonate(Explosion& explosion, const Vec3& position, bool groundEffect, bool contact, ExplosionKind kind,
              WorldObject* attacker, uint32_t attackerSide, uint32_t clearingCode, WorldObject* sourceObject,
              float casingKg, float chargeKg) {
    Explosion::detonate(explosion, position, groundEffect ? 1 : 0, contact ? 1 : 0, kind, attacker, attackerSide,
                        clearingCode, sourceObject, casingKg, chargeKg);
}

void postExplosionRecord(const Vec3& position, ExplosionKind kind, float size, float crater, float chargeMass) {
    if (!weaponJournal || !weaponJournal->shouldRecord()) return;
    ExplosionRecord record;
    record.time = gameTimeNow();
    record.kind = kind;
    record.size = size;
    record.craterRadius = crater;
    record.chargeMass = chargeMass;
    record.position = position;
    weaponJournal->post(record);
}

void writeExplosionBody(const ExplosionRecord& r, Stream& s) {
    writeU8(s, uint8_t(r.kind));
    writeF32(s, r.size);
    writeF32(s, r.craterRadius);
    writeF32(s, r.chargeMass);
    writeF32(s, r.position.x);
    writeF32(s, r.position.y);
    writeF32(s, r.position.z);
}

// The record is written only after all checks pass, so a refused body leaves r as it was. Its time
// is not part of the body and is not set here.
bool readExplosionBody(ExplosionRecord& r, Stream& s) {
    uint8_t kind = 0;
    float v[6];
    if (!readU8(s, kind)) return false;
    for (float& f : v)
        if (!readF32(s, f)) return false;
    // Kind 0 is always resolved before posting and kind 7 is never posted.
    if (kind == uint8_t(ExplosionKind::Choose) || kind >= uint8_t(ExplosionKind::CraterOnly)) return false;
    for (float f : v)
        if (!std::isfinite(f)) return false;
    // A NaN would slip through these comparisons, which is why the finite test comes first.
    // Coordinates may be negative.
    if (v[0] < 0.0f || v[1] < 0.0f || v[2] < 0.0f) return false;
    r.kind = ExplosionKind(kind);
    r.size = v[0];
    r.craterRadius = v[1];
    r.chargeMass = v[2];
    r.position = Vec3(v[3], v[4], v[5]);
    return true;
}

bool replayShowsExplosion(const ExplosionRecord& record, uint32_t replayTimeMs) {
    // The first test keeps the unsigned subtraction from wrapping while the replay clock is behind
    // the record: 1000 - 5000 would come out huge and hide the explosion.
    return replayTimeMs < record.time || replayTimeMs - record.time < kExplosionReplayLagMs;
}
