// The parts in front of a vehicle's armour (skirts, running gear, slat
// armour, reactive blocks), blasts near the vehicle, the armour estimates a
// firer makes before he shoots, the threat a hit leaves, a grenade on the
// hull, and the fires kept burning with their cook-off.
#include <algorithm>
#include <cmath>

#include "audio/music.h"
#include "core/math/random.h"
#include "core/math/small_math.h"
#include "engine/effects/particles.h"
#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"
#include "soldiers/soldier.h"
#include "units/unit.h"
#include "vehicles/damage/armour_estimates.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/damage/armour_tables.h"
#include "vehicles/damage/vehicle_damage_world.h"
#include "vehicles/gunnery/vehicle_threats.h"
#include "vehicles/model/vehicle_model.h"
#include "vehicles/movement/vehicle_mobility.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/blast/blast_pressure.h"
#include "weapons/blast/explosion.h"
#include "weapons/grenades/thrown_grenade.h"
#include "weapons/items/grenade.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"

namespace {

constexpr float kPartsDegToRad = 0.017453292f;
constexpr int32_t kSoundPartPierced = 96;
constexpr int32_t kSoundRunningGearHit = 94;
// A kinetic round sets a reactive block off from this energy (0.0005 m v^2) up.
constexpr float kBlockTriggerEnergy = 800.0f;
// The flames loop of the loop table.
constexpr uint32_t kFlamesLoop = 9;

bool partNameStarts(const MeshInstance* n, const char* word) {
    // Searching backwards from position 0 matches only at the start, so this is a prefix test. A
    // missing node or base node counts as no match.
    return n && n->baseNode && n->baseNode->name.rfind(word, 0) == 0;
}

// The repeat rule: a part already passed lets the round on, unless the last
// point meets a round with filler that bursts early.
HitStep repeatRule(const VehicleHitRecord& hit, bool moreFollow) {
    return !moreFollow && hitHasEarlyFiller(hit, 1) ? HitStep::Stops : HitStep::GoesOn;
}

void raiseBelow4(VehicleAlert& a, uint32_t part, int32_t limit = 4) {
    // With the default limit an existing level of 4 stays, so the first part struck keeps the
    // credit: a round through a skirt and then a wheel reports the skirt.
    if (a.level < limit) {
        a.level = 4;
        a.part = part;
        a.face = kFaceNone;
        a.subFace = 0;
    }
}

float roundEnergy(const Projectile* p) {
    // No round or no ammunition gives 0, which stays below the trigger of a reactive block. A mass
    // of 5 at speed 1000 gives 2500, well above it.
    if (!p || !p->ammo) return 0.0f;
    const float v = p->velocity.length();
    return 0.0005f * p->ammo->massKg * v * v;
}

}  // namespace

// The return value says whether the point was a skirt at all, and result is set only then. The
// first contact is tested against the plate; later ones go by the repeat rule.
bool Vehicle::hitSkirt(const VehicleIntersection& point, VehicleHitRecord& hit, bool moreFollow, HitStep& result) {
    if (!partNameStarts(point.node, "skirt")) return false;
    if (struckLocationSetHas(kStruckSkirt)) {
        result = repeatRule(hit, moreFollow);
        return true;
    }
    struckLocationSet().push_back(kStruckSkirt);
    PlateContext ctx;
    ctx.plate = skirtPlate();
    // The skirt counts as an upright side plate whatever the mesh's own normal is. The angle is
    // capped at 60 degrees, so a round running nearly along the hull does not meet an endless
    // thickness.
    const Vec3 n(0.0f, point.localDirection.y < 0.0f ? -1.0f : 1.0f, 0.0f);
    ctx.obliquity = std::min(obliquityAngle(n, point.localDirection, true), 1.0471976f);
    raiseBelow4(hit.alert, kPartSkirt);
    if (armourPenetrationTest(ctx, hit, false, nullptr, nullptr)) {
        if (hit.projectile) vehicleDamageWorld().playSound(kSoundPartPierced, hit.projectile->WorldObject::position);
        result = repeatRule(hit, moreFollow);
    } else if (hitHasEarlyFiller(hit, 1)) {
        // A filler that bursts early ends the flight here, before any ricochet is tried.
        result = HitStep::Stops;
    } else {
        result = tryRicochet(point, hit, 8, false) ? HitStep::Deflected : HitStep::Stops;
    }
    return true;
}

bool Vehicle::hitRunningGear(const VehicleIntersection& point, VehicleHitRecord& hit, bool moreFollow,
                             HitStep& result, bool& wantsDecal) {
    const bool track = partNameStarts(point.node, "track");
    const bool wheel = partNameStarts(point.node, "wheel");
    const bool tire = partNameStarts(point.node, "tire");
    if (!track && !wheel && !tire) return false;
    // Half the rounds that meet a track go on to the armour behind it.
    if (track && int32_t(damageDraw() * 100.0f) < 50) return false;
    // A track point let through above is not marked as struck, so a later track point draws again.
    // Only wheels ask for a decal.
    wantsDecal = wheel;
    if (struckLocationSetHas(kStruckRunningGear)) {
        result = repeatRule(hit, moreFollow);
        return true;
    }
    struckLocationSet().push_back(kStruckRunningGear);
    // T is the thickness to pierce and L the greatest speed loss from one hit. C / D is the effect
    // at which that loss is reached: 11.25 for a track, about 4.3 otherwise. A track hit can thus
    // cost all speed, a wheel hit at most 0.15.
    float T = track ? 14.0f : 18.0f, D = track ? 20.0f : 35.0f, L = track ? 1.0f : 0.15f, C = track ? 225.0f : 150.0f;
    const uint32_t penetrator = hitPenetratorType(hit);
    const float toughness = vehicleMobilityRow(type->mobilityClass).obstacleToughness;
    // Applies to wheels and tires while the speed factor is still above the toughness: a draw
    // above it strikes a much weaker part. Flame stops here with a loss of around 0.01, and other
    // rounds continue with the thin values below. The draw is taken only when the first two tests
    // pass, so reordering them shifts the random sequence.
    if (!track && speedFactor > toughness && damageDraw() > toughness) {
        if (penetrator == kPenetratorFlame) {
            reduceSpeedFactor(0.01f * randomFactorOf(0.5f, damageDraw(), damageDraw()));
            raiseBelow4(hit.alert, kPartRunningGear, 4);
            result = HitStep::Stops;
            return true;
        }
        T = 2.0f;
        D = 2.0f;
        L = 0.2f;
        C = 20.0f;
    }
    Projectile* round = hit.projectile;
    // The factor carries what earlier parts took from the round, so running gear behind a skirt
    // meets a weakened one. Without a round the result is 0.
    const float pen = (round ? round->penetration(false, 10, 200, 0.0f, T, &vehicleDamageDraws()) : 0.0f) *
                      hit.penetrationFactor;
    hit.lastPenetration = pen;
    float r = pen / T;
    if (isShapedChargeType(penetrator)) {
        // A shaped charge loses part of its factor instead of speed: a ratio of 4 leaves three
        // quarters, and a ratio of 1 or less leaves nothing.
        hit.penetrationFactor *= r > 0.0f ? std::max(0.0f, (r - 1.0f) / r) : 0.0f;
    } else if (r >= 1.0f) {
        if (round) round->velocity *= residualPenetrationFactor(pen, T);
        r = std::min(r, 1000.0f);
    }
    const float filler = round && round->ammo ? std::max(0.0f, round->ammo->fillerKg) : 0.0f;
    // Filler works even without penetration: 0.5 kg adds about 17 on a track. The sum decides
    // below whether the round goes on.
    const float x = r + filler * 484.0f / T;
    const float z = randomFactorOf(0.2f, damageDraw(), damageDraw()) * (T / D) * x;
    if (z > 1.0f) {
        // Rises in a straight line from nothing at z = 1 to L at C / D. For a track, z = 6.125
        // gives 5.125 / 10.25, or half of L. The random factor comes after this, so L is applied
        // again as a cap.
        float loss = L * (std::min(C / D, z) - 1.0f) / (C / D - 1.0f);
        loss = std::min(L, randomFactorOf(0.6f, damageDraw(), damageDraw()) * loss);
        reduceSpeedFactor(loss);
        if (round) vehicleDamageWorld().playSound(kSoundRunningGearHit, round->WorldObject::position);
    }
    raiseBelow4(hit.alert, kPartRunningGear);
    if (hitHasEarlyFiller(hit, 1)) result = x > 1.0f && moreFollow ? HitStep::GoesOn : HitStep::Stops;
    else if (x > 1.0f) result = HitStep::GoesOn;
    else result = tryRicochet(point, hit, 6, false) ? HitStep::Deflected : HitStep::Stops;
    return true;
}

// Follows the skirt's pattern without an angle and without a ricochet: a round that fails the
// plate test simply stops.
bool Vehicle::hitSlatArmour(const VehicleIntersection& point, VehicleHitRecord& hit, bool moreFollow,
                            HitStep& result) {
    if (!partNameStarts(point.node, "slat")) return false;
    if (struckLocationSetHas(kStruckSlat)) {
        result = repeatRule(hit, moreFollow);
        return true;
    }
    struckLocationSet().push_back(kStruckSlat);
    PlateContext ctx;
    ctx.plate = slatPlate();
    if (armourPenetrationTest(ctx, hit, false, nullptr, nullptr)) {
        if (!moreFollow && hitHasEarlyFiller(hit, 1)) {
            result = HitStep::Stops;
        } else {
            result = HitStep::GoesOn;
            if (hit.projectile) vehicleDamageWorld().playSound(kSoundPartPierced, hit.projectile->WorldObject::position);
        }
    } else {
        result = HitStep::Stops;
    }
    raiseBelow4(hit.alert, kPartSlat);
    return true;
}

// The name after "era" identifies a block in spentBlocks, in the posted record and in
// removeReactiveBlock, which puts the prefix back to find the node.
bool Vehicle::hitReactiveArmour(const VehicleIntersection& point, VehicleHitRecord& hit, bool moreFollow,
                                HitStep& result) {
    if (!partNameStarts(point.node, "era")) return false;
    const std::string suffix = point.node->baseNode->name.substr(3);
    const int32_t location = locationOfNode(point.node);
    uint32_t row = type->reactiveArmourValue;
    if (row == 8 && type->locations[size_t(location)].kind == uint32_t(LocationKind::Turret)) row = 9;
    const ReactiveArmourRow& block = reactiveArmour(row);
    const ProjectileKind& kind = hitProjectileKind(hit);
    const bool fresh = spentBlocks.count(suffix) == 0;
    bool goesOff = false;
    // The spent thickness also holds for a fresh block that is not set off, as when a light
    // kinetic round strikes it.
    float thickness = float(block.spent);
    if (fresh) {
        // Penetrator types 3 and 16 set off a fresh block at any energy, and the flag picks the
        // lower tandem protection. Other rounds must exceed the trigger energy.
        if (kind.penetratorType == 3 || kind.penetratorType == 16) {
            goesOff = true;
            thickness = float(kind.puffStyleFlag ? block.tandem : block.single);
        } else if (roundEnergy(hit.projectile) > kBlockTriggerEnergy) {
            goesOff = true;
            thickness = float(block.kinetic);
        }
        // Passing this vehicle as the source shields it from the blast of its own block.
        if (goesOff)
            vehicleDamageWorld().detonateAt(currentHitPoint, hit.projectile ? hit.projectile->firer : nullptr, 2, 1.8f,
                                            1.44f, this);
    }
    const int32_t level = goesOff ? 6 : 4;
    if (hit.alert.level < 9 && hit.alert.level < level) {
        hit.alert.level = level;
        hit.alert.part = fresh ? kPartReactiveBlock : kPartSpentBlock;
        hit.alert.face = kFaceNone;
        hit.alert.subFace = 0;
    }
    PlateContext ctx;
    // The plate test runs even when the block went off, because the round may still defeat the
    // added thickness. If it does not, a block that went off stops the round without a ricochet.
    ctx.plate = reactivePlate(thickness);
    if (armourPenetrationTest(ctx, hit, false, nullptr, nullptr)) result = repeatRule(hit, moreFollow);
    else if (goesOff) result = HitStep::Stops;
    else if (hitHasEarlyFiller(hit, 1)) result = HitStep::Stops;
    else result = tryRicochet(point, hit, 8, false) ? HitStep::Deflected : HitStep::Stops;
    // The record is posted in every mode, but the block is removed here only in modes 0 and 4.
    // applyVehicleDamageRecord makes the same removal when a record is applied.
    if (goesOff) {
        VehicleDamageRecord r;
        r.kind = VehicleDamageRecordKind::SpentBlock;
        r.time = vehicleNow();
        r.vehicleId = wireId();
        r.blockName = suffix;
        vehicleDamageWorld().post(r);
        const uint32_t mode = vehicleWorld().playMode();
        if (mode == 0 || mode == 4) removeReactiveBlock(suffix);
    }
    return true;
}

// The name is remembered even with no models loaded, and a repeated removal changes nothing. The
// block is taken off each detail level, but a level's root node is left in place even if its name
// matches.
void Vehicle::removeReactiveBlock(const std::string& suffix) {
    if (suffix.size() > kMaxBlockNameBytes) return;
    spentBlocks.insert(suffix);
    for (auto& level : models) {
        if (!level) continue;
        if (MeshInstance* node = level->instance->findNode("era" + suffix))
            if (node != level->instance.get()) level->instance->removeChild(node, true);
    }
}

// ---- Blasts ----

void Vehicle::applyBlast(const Explosion& e, uint32_t blastSide, Soldier* firer) {
    // Blasts of the vehicle's own side do nothing, nor does one it is setting off itself.
    if (side() == blastSide || blastSource) return;
    float W = type->weight;
    const bool attached = e.sourceObject == this;
    float P = 0.0f, spread = 0.0f;
    if (attached) {
        // An attached charge uses a fixed distance with a wide spread. Otherwise the distance is
        // measured from the vehicle's centre, and very light vehicles count as weighing at least
        // 2.
        P = blastPressureAtDistance(e.chargeMass, 2.5f, 2.5f) * 0.47f;
        spread = 0.4f;
    } else {
        const float d = (WorldObject::position - e.position).length();
        P = blastPressureAtDistance(e.chargeMass, d, 5.2f);
        spread = 0.15f;
        W = std::max(W, 2.0f);
    }
    const float p = randomFactorOf(spread, damageDraw(), damageDraw()) * P;
    // The limits scale with weight: at 40 the crew is hit and the vehicle knocked out from a
    // pressure of 32, and fire starts above 320.
    if (p >= 0.8f * W) {
        hitCrew(-1, false, firer, 0, blastCrewChance(p, W));
        if (p > 8.0f * W) startFireSeeded(nullptr);
        knockOut(2, firer);
    } else if (e.clearingCode != 0 && mobilityStatus() == 3 && (WorldObject::position - e.position).length() <= 6.0f) {
        knockOut(2, firer);
    }
    // The running gear: the blast's pressure at the near and far sides of the hull.
    const float halfL = 0.5f * (type->hullLength > 0.0f ? type->hullLength : type->length), halfW = 0.5f * type->width;
    Vec3 rel = e.position - WorldObject::position;
    const float h = heading();
    // Turns the offset into the hull's own frame, so the distances below are measured from its
    // sides and ends.
    const float lx = rel.x * std::cos(h) + rel.y * std::sin(h), ly = -rel.x * std::sin(h) + rel.y * std::cos(h);
    const float dx = std::max(0.0f, std::fabs(lx) - halfL);
    // The end distance is 0 while the blast lies alongside the hull. With a half width of 1.5 and
    // a blast 4 to the side, the near side is 2.5 away and the far side 5.5.
    const float nearSide = std::hypot(dx, std::max(0.0f, std::fabs(ly) - halfW));
    const float farSide = std::hypot(dx, std::fabs(ly) + halfW);
    const float q1 = attached ? blastPressureAtDistance(e.chargeMass, 0.0f, 0.35f)
                              : blastPressureAtDistance(e.chargeMass, nearSide, 0.9f);
    const float q2 = blastPressureAtDistance(e.chargeMass, farSide, 0.9f);
    // The two pressures together must pass 30 before the running gear suffers at all.
    const float x = q1 + q2 - 30.0f;
    if (x > 0.0f) {
        const float toughness = std::max(0.01f, vehicleMobilityRow(type->mobilityClass).obstacleToughness);
        // An excess of 100 at weight 30 and toughness 1 costs about 0.2 before the random factor;
        // four times the weight halves that. The floor on toughness prevents a division by zero.
        const float loss = x * 0.002f / std::sqrt(std::clamp(type->weight, 4.0f, 300.0f) / 30.0f) /
                           std::sqrt(toughness) * randomFactorOf(0.4f, damageDraw(), damageDraw());
        reduceSpeedFactor(loss);
    }
}

// ---- Threats, grenades ----

void Vehicle::recordHitThreat(Projectile& round, bool armoured, bool force) {
    Soldier* firer = round.firer;
    if (!firer || !ownerUnit) return;
    // An unarmoured, unforced hit is noted only while the unit has no waypoints.
    if (!armoured && !force && !ownerUnit->waypoints.empty()) return;
    ThreatContact contact;
    Vec3 from = firer->WorldObject::position;
    // A firer inside a vehicle is reported as that vehicle, at the vehicle's position. The target
    // is stored as a bare address, which does not keep the object alive.
    if (Vehicle* carrier = dynamic_cast<Vehicle*>(firer->carrier)) {
        contact.target.kind = kTargetVehicle;
        contact.target.target = reinterpret_cast<uintptr_t>(carrier);
        from = carrier->WorldObject::position;
    } else {
        contact.target.kind = kTargetSoldier;
        contact.target.target = reinterpret_cast<uintptr_t>(firer);
    }
    // Where the shot came from, as the crew felt it; an armoured hit is a real danger.
    contact.position = from;
    contact.bearing = worldBearing(WorldObject::position, from);
    if (armoured) contact.level = 3;
    contact.time = vehicleNow();
    threatContacts.push_back(contact);
}

void Vehicle::onGrenadeContact(ThrownGrenade& grenade) {
    const GrenadeRow& row = grenadeRow(grenade.grenadeType);
    if (row.smoke != 0) return;
    if (!intersections.empty()) {
        VehicleIntersection point = intersections.front();
        const int32_t location = locationOfNode(point.node);
        const LocationRecord& record = type->locations[size_t(location)];
        if (locationKindArmoured(record.kind)) {
            PlateContext ctx;
            ctx.location = location;
            resolvePlate(false, point, ctx);
            // The small addition keeps the value above 0 for a grenade with an impact value, even
            // on a draw of 0. The tests below use that to tell such grenades from those without
            // one.
            const float pen = row.impactValue > 0.0f ? row.impactValue * damageDraw() + 0.001f : 0.0f;
            const float armour = armourQuality(ctx.plate.quality).thicknessFactor * combinedThickness(ctx.plate);
            if (pen >= armour) {
                hitCrew(location, true, grenade.thrower, 0, 0.5f);
                const uint32_t now = vehicleNow();
                // A stronger alert from the last 4 seconds is not overwritten by the grenade's
                // level 10.
                if (pen > 0.0f && !(alert.level >= 11 && now <= alert.time + 4000)) {
                    VehicleAlert a;
                    a.time = now;
                    a.level = 10;
                    a.part = record.kind;
                    a.face = ctx.face;
                    a.subFace = ctx.subFace;
                    // Set first so that raiseAlert compares equal levels and cannot drop it: the
                    // test above has already decided that it should show.
                    alert = a;
                    raiseAlert(a);
                }
            }
            // Only the outcome matters for the mark. 999 lies far above the range in which
            // addHitDecal shrinks narrow penetrations.
            if (pen > 0.0f) addHitDecal(point, nullptr, armour <= pen ? 999.0f : 0.0f);
        }
    }
    // The floor keeps the power well defined for a grenade without filler. x grows slowly with the
    // filler: about 1.5 for 0.1 kg and 3.5 for 1 kg.
    const float f = std::max(1e-6f, row.fillerKg);
    const float x = 1.0f / (std::exp(std::pow(f, 0.0017739035f) * -3.7682044506073f) * 1028.751708984375f -
                            23.471397399902344f);
    if (mobilityStatus() <= 1) {
        // The smaller of two draws favours light damage.
        const float d = std::min(damageDraw() * x, damageDraw() * x);
        reduceSpeedFactor(d);
    }
    // Mobility is asked again because the loss above may have changed it. For 0.1 kg the chance is
    // about 0.15 on an armoured vehicle and 0.5 on another.
    if (mobilityStatus() != 0 && (isArmoured() ? 0.1f : 0.33f) * x > damageDraw()) knockOut(1, grenade.thrower);
    intersections.clear();
}

// ---- Fires ----

void Vehicle::renewFires() {
    // In deep water no fire starts: the old spots are left to burn out, and
    // nothing is drawn or posted.
    if (!isBurning() || isOnDeepTerrain()) return;
    fireSpots.clear();
    startFireSeeded(nullptr);
}

// Sound and smoke follow the fire in every phase, but the cook-off and its draws belong to the
// execution phase alone.
void Vehicle::updateFires(uint32_t elapsedMs) {
    const bool burning = isBurning();
    if (burning && !flamesLoop) {
        flamesLoop = std::shared_ptr<Sound>(createAmbientLoop(kFlamesLoop, WorldObject::position).release());
    } else if (!burning && flamesLoop) {
        flamesLoop.reset();
    }
    if (!burning || elapsedMs == 0) return;
    smokeFromFires(vehicleNow());
    if (!vehicleWorld().executionPhase()) return;
    // About one update in a hundred gets past this, so the cook-off rate depends on how often this
    // is called as well as on the elapsed time.
    if (int32_t(damageDraw() * 100.0f) != 0) return;
    const float E = stowedAmmo.totalFillerMass() + reserveAmmo.totalFillerMass() + carriedAmmo.totalFillerMass();
    if (!(E > 0.0f)) return;
    const float volume = std::max(0.1f, type->hullLength * type->width * type->visibleHeight);
    // Filler packed into a small hull is more dangerous: 20 kg in a volume of 36 at vulnerability
    // 1 gives 0.05 for a 50 ms step.
    const float p = float(elapsedMs) * (E * 0.0018f / volume * type->vulnerability);
    if (!(p > damageDraw())) return;
    const float u = damageDraw();
    // Squaring leans towards small shares: a draw of 0 gives 0.1, 0.5 gives about 0.33, and only
    // draws near 1 take nearly everything.
    const float f = (u * 0.95f) * (u * 0.95f) + 0.1f;
    // The same share is taken from all three stores, and the amount removed drives both the crew
    // hit and the explosion. If nothing came out, nothing happens.
    const float removed = stowedAmmo.removeFraction(f) + reserveAmmo.removeFraction(f) + carriedAmmo.removeFraction(f);
    if (!(removed > 0.0f)) return;
    Soldier* firer = attackerId ? vehicleWorld().findSoldier(attackerId) : nullptr;
    hitCrew(-1, true, firer, 0, removed);
    explode(false, firer, nullptr, removed);
}

Vec3 Vehicle::fireSpotBase(const FireSpot& spot) const {
    // The spot is stored in the hull's frame, so it moves and turns with the vehicle.
    return WorldObject::position + spot.point.rotatedBy(orientation);
}

void Vehicle::smokeFromFires(uint32_t now) {
    if (!effectHost) return;
    // Smoke rises from the middle of the flame, not from its base.
    const Vec3 halfFlame(0.0f, 0.0f, kFireSpotFlameHeight * 0.5f);
    for (FireSpot& spot : fireSpots)
        if (spot.burningAt(now))
            smokeFrom(*effectHost, spot.smokeKind, fireSpotBase(spot) + halfFlame, spot.lastSmokeMs, now);
}

// ---- Estimates ----

float impactKillChance(bool kind10, bool capAtOne, bool immobile, float energy, float size) {
    // Size 30 is the neutral point: an energy of 1000 gives about 0.63 there. The value can climb
    // to 1.6 before the factors below, so a caller that needs a probability must ask for the cap.
    float p = 1.6f * (1.0f - std::pow(0.9995f, energy / std::sqrt(std::clamp(size, 4.0f, 300.0f) / 30.0f)));
    if (kind10) p *= 1.1f;
    if (immobile) p *= 0.4f;
    if (capAtOne && p > 1.0f) p = 1.0f;
    return p;
}

float projectileImpactEnergy(const AmmunitionRow& a, bool noFiller, bool reduced, float speed,
                             float penetrationFactor) {
    const uint32_t t = projectileKindOf(a).penetratorType;
    float E = 0.0f;
    // A shaped charge takes its energy from filler and the penetration factor, ignoring speed and
    // the no-filler switch. Other rounds add kinetic energy and filler.
    if (isShapedChargeType(t)) {
        E = std::max(0.0f, a.fillerKg) * 4612.0f * penetrationFactor;
        if (t == 3 || t == 16)
            E = (std::exp(-0.0005913634f * E) * 3.8634259700775146f + 1.0f) * 0.3008309f * E - 37.61162185668945f;
    } else {
        E = 0.0005f * a.massKg * speed * speed + (noFiller ? 0.0f : std::max(0.0f, a.fillerKg) * 4612.0f);
    }
    // Takes off 500 but no more than half: 2000 becomes 1500 and 800 becomes 400.
    if (reduced) E = std::max(E - 500.0f, E / 2.0f);
    return E;
}

// Collects the faces that could be struck from the threat's bearing and reports the strongest and
// weakest armour among them. Without a vehicle, the threat is a direction in the type's own frame.
// False means the type has no location of that kind, and both estimates are then 0.
bool armourEstimate(const Vehicle* v, uint32_t typeRow, uint32_t projectileKind, uint32_t locationKind,
                    const Vec3& threat, bool top, ArmourEstimate& largest, ArmourEstimate& smallest, float calibre) {
    const VehicleType& t = vehicleTypeRow(typeRow);
    uint32_t reactive = t.reactiveArmourValue;
    if (reactive == 8 && locationKind == uint32_t(LocationKind::Turret)) reactive = 9;
    // Row 3 adds no protection here, although hitReactiveArmour does use it.
    if (reactive == 3) reactive = 0;
    int32_t location = -1;
    for (uint32_t i = 0; i < kMaxLocations; ++i)
        if (t.locations[i].kind == locationKind) {
            location = int32_t(i);
            break;
        }
    if (location < 0) {
        largest.armourMm = smallest.armourMm = 0.0f;
        return false;
    }
    const LocationRecord& rec = t.locations[size_t(location)];
    float b = 0.0f;
    if (v) {
        const Vec3 d = threat - v->WorldObject::position;
        b = std::atan2(d.y, d.x) - v->locationHeading(location, false);
        wrapAngleSigned(b);
        // Folding the sign away makes left and right alike, so the right side's plates (face 5)
        // stand for both sides below.
        b = std::fabs(b);
    } else {
        // Folded like the vehicle's own bearing: a threat on either side is
        // judged against that side, not against the rear at a right angle.
        b = std::atan2(threat.y, threat.x);
        wrapAngleSigned(b);
        b = std::fabs(b);
    }
    const uint32_t m = rec.armourModel;
    const ArmourModelRow& model = armourModel(m);
    struct Candidate {
        uint32_t face, subFace;
    };
    std::vector<Candidate> list;
    const float deg = kPartsDegToRad;
    // These ranges are the blocks of buildArmourModels: shapes 3 and 4 have a top band, which the
    // front offers as sub-face 5, and only shape 4 offers it on the sides and rear too.
    const bool rows53 = m >= 53 && m <= 66, rows37 = m >= 37 && m <= 66;
    if (m <= 3) {
        list = {{0, 0}};
    } else if (model.shape == 0) {
        if (top) list = {{7, 0}};
        else if (b < 20 * deg) list = {{1, 0}};
        else if (b < 45 * deg) list = {{1, 0}, {5, 0}};
        else if (b < 135 * deg) list = {{5, 0}};
        else list = {{6, 0}};
    } else if (top) {
        list = {{7, 3}, {7, 4}};
    } else {
        // Seen from 45 degrees on, one face is considered: the side up to 135 degrees, then the
        // rear. Between 20 and 45 degrees front and side both count.
        const uint32_t side = b < 135 * deg ? 5u : 6u;
        if (b < 20 * deg) {
            list = {{1, 2}, {1, 1}};
            if (rows37) list.push_back({1, 5});
        } else if (b < 45 * deg) {
            list = {{1, 2}, {1, 1}};
            if (model.shape == 1) list.push_back({5, 0});
            else {
                list.push_back({5, 2});
                list.push_back({5, 1});
                if (rows53) list.push_back({5, 5});
            }
        } else {
            if (model.shape == 1) list = {{side, 0}};
            else {
                list = {{side, 2}, {side, 1}};
                if (rows53) list.push_back({side, 5});
            }
        }
    }
    largest = {10, -1.0f};
    smallest = {10, -1.0f};
    bool any = false;
    for (const Candidate& c : list) {
        float offset = 0.0f;
        // The offset is the angle between the threat and the face's own direction: 0 degrees for
        // the front, 90 for a side and 180 for the rear.
        if (m >= 4 && !top) offset = c.face == 1 ? b : c.face == 5 ? std::fabs(b - 1.5707964f) : std::fabs(b - 3.14159265f);
        const ArmourPlate plate = findPlate(t, {rec.kind, rec.number}, c.face, c.subFace);
        const float slope = plate.slopeDegrees * deg;
        // Combines the sideways angle with the plate's slope: 60 and 60 degrees give acos(0.25),
        // about 75.5. With no offset the slope is used as it stands.
        const float obliquity = offset != 0.0f ? std::acos(std::cos(offset) * std::cos(slope)) / deg : std::fabs(plate.slopeDegrees);
        const float armour = obliquityFactorForKind(projectileKind, calibre, obliquity) *
                             armourQuality(plate.quality).thicknessFactor * combinedThickness(plate);
        if (!any || armour > largest.armourMm) largest = {plate.material, armour};
        if (!any || armour < smallest.armourMm) smallest = {plate.material, armour};
        any = true;
    }
    const ProjectileKind& kind = projectileKindTable[projectileKind < kProjectileKinds ? projectileKind : 0];
    const ReactiveArmourRow& block = reactiveArmour(reactive);
    // The block is added to the largest estimate only, so the smallest still describes a spot that
    // no block covers.
    if (kind.penetratorType == 3 || kind.penetratorType == 16)
        largest.armourMm += float(kind.puffStyleFlag ? block.tandem : block.single);
    else
        largest.armourMm += float(block.kinetic);
    return true;
}

bool vehicleTypeArmourEstimate(uint32_t typeRow, uint32_t projectileKind, const Vec3& threat, ArmourEstimate& largest,
                               ArmourEstimate& smallest, bool top, float calibre) {
    ArmourEstimate hl, hs, tl, ts;
    // The hull's result is taken without a check, so a type without a hull location starts from 0.
    // The turret is merged only if there is one.
    armourEstimate(nullptr, typeRow, projectileKind, 1, threat, top, hl, hs, calibre);
    largest = hl;
    smallest = hs;
    if (armourEstimate(nullptr, typeRow, projectileKind, 2, threat, top, tl, ts, calibre)) {
        if (tl.armourMm > largest.armourMm) largest = tl;
        if (ts.armourMm < smallest.armourMm) smallest = ts;
    }
    // False also when the weakest spot comes out at zero, so callers should not treat the
    // estimates as real armour then.
    return smallest.armourMm > 0.0f;
}
