// What a hit does to a vehicle: its components, the occupants of its
// stations, the crew's bail-out, the knock-out, catastrophic explosions and fire.
#include <algorithm>
#include <cmath>

#include "core/census/census.h"
#include "core/math/random.h"
#include "core/math/small_math.h"
#include "engine/effects/particles.h"
#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"
#include "map/map_random.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "units/unit.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/damage/armour_tables.h"
#include "vehicles/damage/vehicle_damage_world.h"
#include "vehicles/model/vehicle_model.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"

namespace {

constexpr float kDamageDegToRad = 0.017453292f;
// Filler mass times this factor is added straight to kineticEnergy(), so the two must stay on one
// scale: 0.1 kg of filler counts as 461.2.
constexpr float kExplosiveJoulesPerKg = 4612.0f;
constexpr uint32_t kDamageDriveTrain = 103;
constexpr uint32_t kCrewCasualtyCause = 138;
constexpr int32_t kCueVehicleBurns = 708, kCueVehicleHurt = 725;
// How long a fire spot burns (the wreck's fire is renewed at the end of a phase).
constexpr uint32_t kFireSpotBurnMs = 600000;

// The two draws are taken in separate initialisers because C++ leaves the evaluation order of call
// arguments unspecified, and swapping them would change the result for the same random sequence.
float randomFactorDrawn(float spread) {
    const float u1 = damageDraw(), u2 = damageDraw();
    return randomFactorOf(spread, u1, u2);
}

// The factor 0.0005 is the usual one half divided by 1000, so kilograms and metres per second give
// kilojoules: 7 kg at 800 m/s yields 2240. A missing projectile or ammunition record counts as no
// energy.
float kineticEnergy(const Projectile* p) {
    if (!p || !p->ammo) return 0.0f;
    const float v = p->velocity.length();
    return 0.0005f * p->ammo->massKg * v * v;
}

float fillerOf(const Projectile* p) { return p && p->ammo ? std::max(0.0f, p->ammo->fillerKg) : 0.0f; }

// The delay before an abandoned vehicle's crew is out: the least of a few draws, at least 1.5 s.
uint32_t abandonDelay(int32_t draws) {
    // More draws mean an earlier exit. With uniform draws over 0 to 1, two average about 10 s and
    // three about 7.5 s, before the floor is applied.
    uint32_t least = 30000;
    for (int32_t i = 0; i < draws; ++i) least = std::min(least, uint32_t(damageDraw() * 30000.0f));
    return std::max(1500u, least);
}

}  // namespace

// A passenger is an occupant still in action whose seat has a crewFlag of 0. The position is
// checked against kMaxCrewPositions before it indexes the crew table. applyPenetrationDamage()
// uses the answer to decide whether the crew chance is raised.
bool Vehicle::carriesPassengers() const {
    for (const CrewStation& st : stations)
        if (st.occupant && st.position < kMaxCrewPositions && type->crew[st.position].crewFlag == 0 &&
            vehicleDamageWorld().occupantInAction(*st.occupant))
            return true;
    return false;
}

// Returns true only when this very call takes a mobile vehicle down to zero speed, so a vehicle
// that was already immobile is neither reported nor counted again.
bool Vehicle::reduceSpeedFactor(float amount) {
    // Written as a negated comparison so that NaN is turned away along with losses below 0.001.
    if (!(amount >= 0.001f)) return false;
    const bool wasMobile = mobilityStatus() == 0;
    speedFactor = std::max(0.0f, speedFactor - amount);
    VehicleDamageRecord r;
    r.kind = VehicleDamageRecordKind::SpeedFactor;
    r.time = vehicleNow();
    r.vehicleId = wireId();
    r.value = speedFactor;
    vehicleDamageWorld().post(r);
    if (wasMobile && speedFactor <= 0.0f) census::note(CensusCount::VehiclesImmobilised, tag.side, "speed_lost");
    return wasMobile && speedFactor <= 0.0f;
}

// Works in two stages. Filler blast wears down the exposed components that the struck face can
// reach, on whatever location they sit; then at most one component of the struck location itself
// is drawn by weight and takes the direct hit. A component can suffer both.
void Vehicle::hitComponentsAtPoint(VehicleHitRecord& hit, PlateContext& ctx) {
    // The root of the struck location: the hull, or the main turret.
    int32_t root = ctx.location;
    // Climbs the parent chain until it meets the hull or turret 0; the limit of 20 steps ends the
    // walk even if the parent links form a loop.
    for (int32_t steps = 0; steps < 20; ++steps) {
        const LocationRecord& r = type->locations[size_t(root)];
        if (r.kind == uint32_t(LocationKind::Hull) || (r.kind == uint32_t(LocationKind::Turret) && r.number == 0)) break;
        root = locationIndex(type->row, r.parent);
    }
    float rel = turretHeading() - heading();
    wrapAngleSigned(rel);
    const bool back = std::fabs(rel) > 135.0f * kDamageDegToRad;
    const float quarter = 45.0f * kDamageDegToRad;
    // Only the part that was not struck needs its faces turned, so at most one of these becomes
    // non-zero. The side numbers are mirrored because the hull seen from the turret is turned the
    // opposite way: at a relative heading of 90 degrees a turret hit gives hullSector 1, while a
    // hull hit gives turretSector 2.
    uint32_t hullSector = 0, turretSector = 0;
    if (type->locations[size_t(root)].kind == uint32_t(LocationKind::Turret))
        hullSector = back ? 3 : rel < -quarter ? 2 : rel > quarter ? 1 : 0;
    else
        turretSector = back ? 3 : rel < -quarter ? 1 : rel > quarter ? 2 : 0;
    const Projectile* round = hit.projectile;
    const uint32_t penetrator = hitPenetratorType(hit);
    const float filler = fillerOf(round);
    const LocationRecord& struck = type->locations[size_t(ctx.location)];
    std::vector<std::pair<int32_t, float>> candidates;
    float total = 0.0f;
    for (size_t i = 0; i < components.size() && i < kMaxComponents; ++i) {
        const ComponentRecord& c = type->components[i];
        // Exposure 0 keeps a component out of surface hits, while applyPenetrationDamage() leaves
        // out exposure 2; other values can be reached by both routes.
        if (c.exposure == 0) continue;
        // Components on neither the hull nor turret 0 keep their own face here, so they are
        // weighed as if seen squarely.
        uint32_t seen = c.hitFace;
        if (c.location.kind == uint32_t(LocationKind::Hull)) seen = faceAfterTurn(ctx.face, hullSector);
        else if (c.location.kind == uint32_t(LocationKind::Turret) && c.location.number == 0)
            seen = faceAfterTurn(ctx.face, turretSector);
        const float w = faceAdjacency(c.hitFace, seen);
        if (!(w > 0.0f)) continue;
        // Blast delivers 2 percent of the filler energy, scaled by the face weight and cut to 0.7
        // for penetrator types 3 and 16. Half a kilogram in type 3 at weight 1 gives 0.5 * 4612 *
        // 0.7 * 0.02, or about 32.
        if (filler > 0.0f)
            damageComponent(int32_t(i), false,
                            filler * kExplosiveJoulesPerKg * ((penetrator == 3 || penetrator == 16) ? 0.7f : 1.0f) * w *
                                0.02f);
        if (c.location.kind == struck.kind && c.location.number == struck.number) {
            const float p = w * c.hitWeight;
            if (p > 0.0f) {
                candidates.push_back({int32_t(i), p});
                total += p;
            }
        }
    }
    // The summed weights are themselves the chance that anything is hit directly. Weights of 0.2
    // and 0.3 give a 50 percent chance, after which the second component is taken 60 percent of
    // the time.
    if (candidates.empty() || !(total > damageDraw())) return;
    // The cap keeps r below the total, and the last candidate is preset as the pick in case
    // rounding lets the loop end without a choice.
    float r = std::min(damageDraw(), 0.99999f) * total;
    int32_t picked = candidates.back().first;
    for (const auto& [index, p] : candidates) {
        r -= p;
        if (r < 0.0f) {
            picked = index;
            break;
        }
    }
    const float energy = penetrator == kPenetratorFlame ? 10.0f : filler * kExplosiveJoulesPerKg + kineticEnergy(round);
    damageComponent(picked, true, energy);
    // The component's own armour factor goes back to the caller through ctx, replacing the factor
    // of the plate.
    if (type->components[size_t(picked)].armourFactor > 0.0f)
        ctx.plateFactor = type->components[size_t(picked)].armourFactor;
}

// Adds gradual damage, where 1 means destroyed, and posts the new total rather than the increase,
// so a receiver needs no earlier record to know the state.
void Vehicle::damageComponent(int32_t component, bool direct, float energy) {
    if (component < 0 || size_t(component) >= components.size()) return;
    VehicleComponentState& c = components[size_t(component)];
    const uint32_t code = type->components[size_t(component)].systemCode;
    const float toughness = std::max(0.01f, vehicleSystemRow(code).value);
    // The power of 0.4 flattens large energies: 1000 against a toughness of 1 gives about 0.32
    // before the random spread. The toughness floor of 0.01 prevents a division by zero.
    float d = randomFactorDrawn(0.5f) * 0.02f * std::pow(std::max(0.0f, energy), 0.4f) / toughness;
    // One direct hit in a hundred does thirty times the damage. The draw is skipped for blast, so
    // the direct flag also affects how far the random sequence advances.
    if (direct && damageDraw() < 0.01f) d *= 30.0f;
    const bool wasDestroyed = c.damage >= 1.0f;
    // A negative roll counts as outright destruction instead of repairing the component.
    c.damage = d < 0.0f ? 1.0f : std::min(1.0f, c.damage + d);
    // The earlier state is checked so that further hits on a ruined drive train do not announce or
    // count the loss again.
    if (c.damage >= 1.0f && !wasDestroyed && code == kDamageDriveTrain) {
        vehicleDamageWorld().driveTrainDestroyed(*this);
        census::note(CensusCount::VehiclesImmobilised, tag.side, "drive_destroyed");
    }
    VehicleDamageRecord r;
    r.kind = VehicleDamageRecordKind::ComponentDamage;
    r.time = vehicleNow();
    r.vehicleId = wireId();
    r.component = uint16_t(component);
    r.value = c.damage;
    vehicleDamageWorld().post(r);
}

// All or nothing, unlike damageComponent(): a failed roll leaves the damage untouched and posts no
// record. Toughness divides the chance, so 0.5 against a toughness of 2 becomes 0.25.
void Vehicle::tryDestroyComponent(int32_t component, float chance) {
    if (component < 0 || size_t(component) >= components.size()) return;
    VehicleComponentState& c = components[size_t(component)];
    if (c.damage >= 1.0f || c.disabled) return;
    const uint32_t code = type->components[size_t(component)].systemCode;
    if (!(chance / std::max(0.01f, vehicleSystemRow(code).value) > damageDraw())) return;
    c.damage = 1.0f;
    if (code == kDamageDriveTrain) {
        vehicleDamageWorld().driveTrainDestroyed(*this);
        census::note(CensusCount::VehiclesImmobilised, tag.side, "drive_destroyed");
    }
    VehicleDamageRecord r;
    r.kind = VehicleDamageRecordKind::ComponentDamage;
    r.time = vehicleNow();
    r.vehicleId = wireId();
    r.component = uint16_t(component);
    r.value = 1.0f;
    vehicleDamageWorld().post(r);
}

// Turns the energy left behind the plate into a chance. The result is not clamped: it can pass 1,
// and a weak shaped charge can make it negative, which callers treat as a failed roll.
float Vehicle::behindArmourChance(const VehicleHitRecord& hit, bool noFiller, bool reduced, bool unarmoured,
                                  bool armoured) const {
    const Projectile* round = hit.projectile;
    const uint32_t t = hitPenetratorType(hit);
    float E = 0.0f;
    if (isShapedChargeType(t)) {
        // Shaped charges work from their filler alone, scaled by the penetration factor; speed and
        // the noFiller flag have no influence on this branch.
        E = fillerOf(round) * kExplosiveJoulesPerKg * hit.penetrationFactor;
        // For types 3 and 16 the energy is reshaped by a fitted curve: 461.2 becomes about 509,
        // while very small charges fall below zero.
        if (t == 3 || t == 16)
            E = (std::exp(-0.0005913634f * E) * 3.8634259700775146f + 1.0f) * 0.3008309f * E - 37.61162185668945f;
    } else {
        E = kineticEnergy(round) + (noFiller ? 0.0f : fillerOf(round) * kExplosiveJoulesPerKg);
    }
    // Takes off half the energy, but never more than 500: 800 becomes 400 and 3000 becomes 2500.
    if (reduced) E = std::max(E - 500.0f, E / 2.0f);
    if (armoured) E *= 0.6f;
    float size = std::clamp(type->weight, 4.0f, 300.0f);
    if (unarmoured) {
        E *= 15.0f;
        size = 4.0f;
    }
    // The chance levels off towards 1.6 as energy grows, and heavier vehicles dilute it. An energy
    // of 1000 at a size of 30 gives 1.6 * (1 - 0.607), about 0.63.
    float p = 1.6f * (1.0f - std::pow(0.9995f, E / std::sqrt(size / 30.0f)));
    if (t == 10) p *= 1.1f;
    if (mobilityStatus() == 3) p *= 0.4f;
    return p;
}

// Estimates the extra component chance from fragments off the plate's inner side. k is the share
// of the thickness that must be reached before anything breaks off, so a plate can spall without
// being pierced, except by types 3 and 16.
float spallChance(const Projectile* round, const ArmourPlate& plate, float penetration, float vehicleWeight) {
    const float t = plate.thicknessMm;
    if (!(penetration > 0.0f) || !(t > 0.0f)) return 0.0f;
    const uint32_t type = round && round->ammo ? projectileKindOf(*round->ammo).penetratorType : 0;
    if ((type == 3 || type == 16) && t > penetration) return 0.0f;
    float h = float(plate.value);
    float k = 0.0f;
    bool fixedK = false;
    if (armourMaterial(plate.material).faceHardened) {
        if (h > 349.0f) {
            k = 0.75f;
            fixedK = true;
        } else {
            h += 100.0f;
        }
    }
    // The sloping middle part joins the two flat ends almost without a step: a value of 300 gives
    // about 0.88, between 0.93 and 0.75.
    if (!fixedK) k = h < 241.0f ? 0.93f : h < 450.0f ? -0.0008571f * h + 1.136f : 0.75f;
    k *= armourQuality(plate.quality).spallFactor;
    if (t * k >= penetration) return 0.0f;
    const float r = penetration / t;
    // Rises from 0 when penetration just reaches k times the thickness to 1 when it equals the
    // full thickness. Plates under 20 mm are then scaled down in proportion.
    float s = std::min(1.0f, (r - k) / (1.0f - k));
    if (t < 20.0f) s *= t / 20.0f;
    // Overmatch adds a term growing with the square of the diameter, at full strength from a ratio
    // of 1.25. With a 50 mm plate, penetration 60, diameter 75, k 0.93 and weight 30, s becomes
    // about 3.42 and the result about 0.137.
    if (r > 1.0f) {
        const float c = round && round->ammo ? round->ammo->penetrationDiameterMm : 0.0f;
        const float m = r < 1.25f ? 4.0f * (r - 1.0f) : 1.0f;
        s += t * 1e-5f * c * c * m / k;
    }
    return 0.93f / k * s * 0.04f / std::sqrt(std::clamp(vehicleWeight, 4.0f, 300.0f) / 30.0f);
}

// Resolves a pierced plate: it gathers the components behind it, rolls for their destruction, and
// for armoured locations goes on to the crew, a possible knock-out, and then explosion or fire.
// Unarmoured parts stop after the components.
void Vehicle::applyPenetrationDamage(PlateContext& ctx, VehicleHitRecord& hit, bool passing) {
    const LocationRecord& struck = type->locations[size_t(ctx.location)];
    const bool armoured = locationKindArmoured(struck.kind);
    int32_t primary = -1;
    std::vector<int32_t> listed;
    for (size_t i = 0; i < components.size() && i < kMaxComponents; ++i) {
        const ComponentRecord& c = type->components[i];
        if (c.exposure == 2) continue;
        if (c.location.kind == struck.kind && c.location.number == struck.number) {
            if (c.hitFace == ctx.face && c.hitWeight > 0.0f) {
                if (primary < 0) {
                    primary = int32_t(i);
                } else {
                    const float pw = type->components[size_t(primary)].hitWeight;
                    // A running weighted draw between components on the struck face. The newcomer
                    // wins in proportion to its weight, so 0.1 against 0.3 takes over a quarter of
                    // the time, and the loser joins the list.
                    if (damageDraw() * (c.hitWeight + pw) >= pw) {
                        listed.push_back(primary);
                        primary = int32_t(i);
                    } else {
                        listed.push_back(int32_t(i));
                    }
                }
            } else {
                listed.push_back(int32_t(i));
            }
        } else if (!armoured && c.location.kind != 0) {
            // A component further along the location chain of the part pierced.
            int32_t at = locationIndex(type->row, c.location);
            // The walk ends at index 0, so a part whose chain never passes through the pierced
            // location is left out, and the step limit guards against looping parents.
            for (int32_t steps = 0; steps < 20 && at > 0; ++steps) {
                at = locationIndex(type->row, type->locations[size_t(at)].parent);
                if (at == ctx.location) {
                    listed.push_back(int32_t(i));
                    break;
                }
            }
        }
    }
    if (primary < 0 && listed.empty() && !armoured) return;
    const Projectile* round = hit.projectile;
    Soldier* firer = round ? round->firer : nullptr;
    const uint32_t ammunition = round ? round->ammunitionType : 0;
    float crewChance = 0.0f, componentChance = 0.0f;
    const uint32_t penetrator = hitPenetratorType(hit);
    if (penetrator == kPenetratorFlame) {
        crewChance = 1.0f;
        componentChance = armoured ? 0.4f : 1.0f;
    } else {
        crewChance = behindArmourChance(hit, passing, false, !armoured, false);
        componentChance = behindArmourChance(hit, passing, false, !armoured, armoured);
        // Without passengers in action the crew chance is raised, for example from 0.4 to 0.7.
        if (armoured && !carriesPassengers()) crewChance = crewChance * 1.5f + 0.1f;
    }
    if (ctx.plate.thicknessMm > 0.0f)
        componentChance += spallChance(round, ctx.plate, hit.lastPenetration, type->weight);
    for (int32_t c : listed) tryDestroyComponent(c, componentChance);
    // The primary component rolls last and at half the chance of the listed ones.
    if (primary >= 0) tryDestroyComponent(primary, componentChance * 0.5f);
    if (!armoured) return;
    // Wounds behind the plate use the component chance, spall included; the crew chance only
    // decides whether the vehicle is knocked out below.
    hitCrew(ctx.location, true, firer, ammunition, componentChance);
    if (crewChance > damageDraw()) {
        float base = penetrator == 8    ? 2.5f
                     : penetrator == 9  ? 3.0f
                     : penetrator == 10 ? 1.5f + std::min(hit.lastPenetration / 50.0f, 0.6f)
                     : penetrator == 11 ? 9999.0f
                                        : 1.0f;
        if (type->fuelKind == 0) base *= 0.6f;
        else if (type->fuelKind == 2) base *= 1.8f;
        // Fuel counts only while the vehicle is not yet burning. The same value later selects the
        // kind of explosion and where it is placed.
        const float fuel = isBurning() ? 0.0f : type->fuelLoad;
        float A = stowedAmmo.totalWeight() + reserveAmmo.totalWeight() + carriedAmmo.totalWeight() + fuel;
        if (isType271()) A *= 3.0f;
        // Chance of a catastrophic explosion, from penetrator, fuel kind and the load on board. A
        // base of 1 and a load of 300 give 0.26; the next line pulls this up to a fifth of the way
        // towards a higher crew chance, so 0.5 makes it 0.284.
        float p = std::pow(base, 0.87f) * (0.0007f * A + 0.05f);
        if (crewChance > p) p += (crewChance - p) * std::min(crewChance, 1.0f) * 0.2f;
        p *= type->vulnerability;
        if (p > damageDraw()) {
            // A chance of 999 is capped to certainty in hitCrew(). That call may itself start a
            // survivable bail-out, which knockOut() then turns into a lost one. The stores are
            // emptied last, after their weight has fed the explosion.
            hitCrew(-1, false, firer, ammunition, 999.0f);
            knockOut(2, firer);
            explode(fuel > 0.0f, firer, fuel > 0.0f ? nullptr : &currentHitPoint, type->weight * 0.01f + A);
            stowedAmmo.clear();
            reserveAmmo.clear();
            carriedAmmo.clear();
        } else {
            // Without an explosion the vehicle may still catch fire, on a fresh draw against the
            // larger of the two chances. It is knocked out either way.
            const float q = std::sqrt(crewChance) * 0.4f * base * fireClassFactor(type->fireClass);
            if (std::max(p, q) > damageDraw()) {
                hitCrew(-1, false, firer, ammunition, 0.15f);
                startFireSeeded(nullptr);
            }
            knockOut(2, firer);
        }
    }
    const uint32_t now = vehicleNow();
    if (firer && (reactionTime == 0 || reactionTime <= now)) {
        // Read after the fire rolls so that the remark matches a fire started by this same hit.
        // The one-second pause begins only if the remark was accepted.
        const bool burns = isBurning();
        const uint32_t delay = uint32_t(damageDraw() * 2500.0f);
        if (vehicleDamageWorld().firerRemarks(*firer, burns ? kCueVehicleBurns : kCueVehicleHurt, delay,
                                              burns ? 0.75f : 0.75f * crewChance))
            reactionTime = now + 1000;
    }
}

// Rolls for each occupant separately; a negative location reaches the whole vehicle. Afterwards it
// shakes the teams aboard and may make the owner's crew bail out.
void Vehicle::hitCrew(int32_t location, bool scale, Soldier* firer, uint32_t /*ammunition*/, float chance) {
    if (!(chance > 0.0f)) return;
    if (scale) chance *= type->vulnerability;
    const float p = std::min(1.0f, chance);
    VehicleDamageWorld& world = vehicleDamageWorld();
    int32_t worst = 0;
    bool own = false;
    for (CrewStation& st : stations) {
        Soldier* occupant = st.occupant;
        if (!occupant || st.position >= kMaxCrewPositions) continue;
        if (location >= 0 && locationIndex(type->row, type->crew[st.position].location) != location) continue;
        if (firer && attackerId == 0) attackerId = vehicleWorld().soldierId(firer);
        const bool ofOwner = ownerUnit && occupant->unit() == ownerUnit;
        own = own || ofOwner;
        // One roll separates serious, light and no wounds. At p = 0.4 a roll below 0.4 is serious,
        // one from 0.4 up to 0.6 is light, and the rest are unhurt. A second draw splits serious
        // wounds into severity 2 or 3.
        const float r = damageDraw();
        uint32_t severity = 0;
        if (p > r) severity = std::max(p, 0.5f) > damageDraw() ? 3u : 2u;
        else if (std::min((1.0f + p) / 2.0f, 1.5f * p) > r) severity = 1;
        if (severity == 0) continue;
        world.woundOccupant(*occupant, severity, firer);
        if (ofOwner) worst = std::max(worst, severity >= 2 ? 2 : 1);
    }
    // Lifts small chances so that even weak hits unsettle the crew: 0.02 becomes about 0.1, which
    // gives 200 instead of 40.
    const float shaken = p < 0.2f ? 0.2f * std::pow(p / 0.2f, 0.3f) : p;
    shakeCrewUnits(int32_t(2000.0f * shaken), false);
    // Only an untouched condition can lead to a bail-out here, so calls made after knockOut() or
    // orderBailOut() has set the condition do not start a second one.
    if (!own || !ownerUnit || condition != 0 || isOnDeepTerrain() || mobilityStatus() == 3) return;
    Soldier* leader = ownerUnit->leaderSoldier();
    if (!leader) return;
    // The urge to leave grows with the worst wound among the owner's men: p = 0.5 with a serious
    // wound gives 0.7, before the side and leader factors.
    float q = 0.4f * p + (worst == 1 ? 0.3f : worst == 2 ? 0.5f : 0.0f);
    if (side() != world.localSide() && vehicleWorld().playMode() < 2) q *= 0.25f;
    q *= world.bailOutFactor(*leader);
    if (!(q > damageDraw())) return;
    shakeCrewUnits(6500, true);
    const uint32_t delay = abandonDelay(3);
    const uint32_t now = vehicleNow();
    const bool running = bailOutTimer.enabled && bailOutTimer.periodMs != 0 && bailOutTimer.dueMs > now + delay;
    if (condition == 0 || running) {
        bailOutTimer.enabled = 1;
        bailOutTimer.setPeriod(delay);
        bailOutTimer.restartAt(now);
    }
    condition = uint32_t(VehicleCondition::BailingOutSurvives);
    postConditionRecord();
    if (firer && attackerId == 0) attackerId = vehicleWorld().soldierId(firer);
}

// Starts the crew's exit and marks the vehicle as lost, or as surviving at level 0. It does not
// set KnockedOut itself, and does nothing once that state is reached.
void Vehicle::knockOut(int32_t level, Soldier* firer) {
    if (condition == uint32_t(VehicleCondition::KnockedOut)) return;
    if (level == 1 && isType271()) level = 2;
    if (level == 2) fireFlag = 1;
    shakeCrewUnits(level ? 4750 : 6500, true);
    const uint32_t delay = abandonDelay(level == 1 ? 2 : 3);
    const uint32_t now = vehicleNow();
    // A pending exit can only be brought forward: with 12 s left a new delay of 5 s replaces it,
    // while with 3 s left the timer stays as it is.
    const bool running = bailOutTimer.enabled && bailOutTimer.periodMs != 0 && bailOutTimer.dueMs > now + delay;
    const uint32_t before = condition;
    if (condition == 0 || running) {
        bailOutTimer.enabled = 1;
        bailOutTimer.setPeriod(delay);
        bailOutTimer.restartAt(now);
    }
    if (level != 0) {
        condition = uint32_t(VehicleCondition::BailingOutLost);
        if (isType271()) {
            stowedAmmo.clear();
            reserveAmmo.clear();
            carriedAmmo.clear();
            carriedItems.clear();
        }
    } else if (condition == 0) {
        // Level 0 changes only an untouched vehicle, so it cannot turn a lost one back into a
        // survivor.
        condition = uint32_t(VehicleCondition::BailingOutSurvives);
    }
    postConditionRecord();
    // Credit passes to a new firer only when nobody holds it or the condition rose, which relies
    // on worse conditions having higher numeric values.
    if (firer && (attackerId == 0 || condition > before)) attackerId = vehicleWorld().soldierId(firer);
    if (isOnDeepTerrain()) hitCrew(-1, false, firer, 0, 999.0f);
}

// Follows the same timer and credit rules as knockOut(), but neither shakes the crew nor sets
// fireFlag. Mode 0 leaves the vehicle usable, mode 1 gives it up, and mode 2 also marks it
// abandoned.
void Vehicle::orderBailOut(uint32_t mode, Soldier* cause) {
    if (condition == uint32_t(VehicleCondition::KnockedOut)) return;
    // The special object (an ammunition dump) given up is given up for good.
    if (mode == 1 && isType271()) mode = 2;
    const uint32_t delay = abandonDelay(mode == 1 ? 2 : 3);
    const uint32_t now = vehicleNow();
    const bool dueLater = bailOutTimer.enabled && bailOutTimer.periodMs != 0 && bailOutTimer.dueMs > now + delay;
    if (condition == 0 || dueLater) {
        bailOutTimer.enabled = 1;
        bailOutTimer.setPeriod(delay);
        bailOutTimer.restartAt(now);
    }
    const uint32_t before = condition;
    if (mode == 0) {
        if (condition == 0) condition = uint32_t(VehicleCondition::BailingOutSurvives);
    } else {
        condition = uint32_t(VehicleCondition::BailingOutLost);
        if (mode == 2) abandoned = 1;
    }
    if (cause && (attackerId == 0 || condition > before)) attackerId = vehicleWorld().soldierId(cause);
    postConditionRecord();
    // Men climbing out into deep water are lost with the vehicle.
    if (isOnDeepTerrain()) hitCrew(-1, false, cause, 0, 999.0f);
}

void Vehicle::explode(bool fuel, Soldier* firer, const Vec3* point, float energy) {
    const float W = std::clamp(type->weight, 1.0f, 200.0f);
    // Heavier vehicles absorb more: the divisor keeps rising over the clamped weight range. At
    // weight 30 it is about 2.93, so an energy of 300 gives a charge of about 102, with a casing
    // of 256 for fuel or 128 otherwise.
    const float charge = energy / (-0.000160401f * W * W + 0.0703373f * W + 0.96577f);
    const float casing = charge / (fuel ? 0.4f : 0.8f);
    Vec3 at = WorldObject::position;
    at.z += type->visibleHeight * 0.5f;
    if (point) at = *point;
    vehicleDamageWorld().detonateAt(at, firer, 2, casing, charge, nullptr);
    startFireSeeded(nullptr);
}

// Adds a spot and a slightly displaced neighbour. Each new spot burns 30 s longer than the one
// before, so the fire dies down gradually.
void Vehicle::addFireSpotPair(int32_t location, Vec3 point) {
    const uint32_t now = vehicleNow();
    for (int32_t i = 0; i < 2; ++i) {
        FireSpot spot;
        spot.start = now;
        spot.end = now + kFireSpotBurnMs + uint32_t(fireSpots.size()) * 30000u;
        spot.location = location;
        spot.point = point;
        // The size doubles as the chance of black smoke, so the first spot smokes and later ones
        // do so about 9 percent of the time.
        spot.size = fireSpots.empty() ? 1.0f : 0.09f;
        spot.smokeKind = uint32_t(spot.size > damageDraw() ? SmokeKind::Black : SmokeKind::None);
        spot.lastSmokeMs = now;
        fireSpots.push_back(spot);
        // The shift after the second spot moves nothing, but its three draws still advance the
        // sequence and so affect the spots that follow.
        point.x += damageDraw() * 0.32f - 0.16f;
        point.y += damageDraw() * 0.32f - 0.16f;
        point.z += damageDraw() * 0.14f - 0.07f;
    }
}

// A null seed means the fire starts here: a seed is drawn, posted and counted. A given seed only
// lays the spots, without posting or counting again.
void Vehicle::startFireSeeded(const int16_t* givenSeed) {
    if (isBurning() || isOnDeepTerrain()) return;
    MapRandom& generator = vehicleDamageRandom();
    int16_t fireSeed = 0;
    if (givenSeed) {
        fireSeed = *givenSeed;
    } else {
        // The mask keeps the value between 0 and 32767, so it fits the signed 16-bit field without
        // turning negative.
        fireSeed = int16_t(generator.next() & 0x7FFF);
        VehicleDamageRecord r;
        r.kind = VehicleDamageRecordKind::FireSeed;
        r.time = vehicleNow();
        r.vehicleId = wireId();
        r.seed = fireSeed;
        vehicleDamageWorld().post(r);
        census::note(CensusCount::VehiclesBurning, tag.side);
    }
    layFireSpots(fireSeed);
}

void Vehicle::layFireSpots(int16_t fireSeed) {
    // The spots come from the seed alone, so that the other machine and the
    // replay light the same ones; the generator's own sequence goes on after.
    MapRandom& generator = vehicleDamageRandom();
    const MapRandom saved = generator;
    generator.reseed(uint32_t(uint16_t(fireSeed)) + 1u);
    fireSpots.clear();
    // Gives 4 to 12 spots. Since they are added in pairs, an odd count is exceeded by one: 5 ends
    // up as 6.
    const uint32_t count = 4 + uint32_t(damageDraw() * 9.0f);
    if (!models.empty()) {
        const size_t fireLevel = std::min<size_t>(3, models.size() - 1);
        std::vector<MeshInstance*> candidates;
        models[fireLevel]->instance->collectNodes(candidates, "firespot");
        while (!candidates.empty() && fireSpots.size() < count) {
            // The remainder keeps the index in range should the product round up to the list size.
            // Picked nodes are erased so that none is used twice.
            const size_t pick = size_t(damageDraw() * float(candidates.size())) % candidates.size();
            MeshInstance* node = candidates[pick];
            const ModelNode* mesh = node->baseNode;
            addFireSpotPair(0, mesh ? mesh->bounds.bounds.centre() : Vec3());
            candidates.erase(candidates.begin() + std::ptrdiff_t(pick));
        }
    }
    // Spots scattered over the top of the armour.
    const float L = type->hullLength > 0.0f ? type->hullLength : type->length, W = type->width,
                H = type->visibleHeight;
    for (int32_t tries = fireSpots.empty() ? 100 : 11; tries > 0 && fireSpots.size() < count; --tries) {
        const Vec3 spot((damageDraw() - 0.5f) * L * 0.8f, (damageDraw() - 0.5f) * W * 0.8f, H * (0.5f + damageDraw() * 0.4f));
        addFireSpotPair(0, spot);
    }
    generator = saved;
}

// Reaches each team once, however many of its men are aboard, so a full crew is not shaken several
// times by one event.
void Vehicle::shakeCrewUnits(int32_t amount, bool stopOrders) {
    std::vector<Team*> shaken;
    for (const CrewStation& st : stations) {
        Soldier* occupant = st.occupant;
        if (!occupant || !occupant->team || !vehicleDamageWorld().occupantInAction(*occupant)) continue;
        if (std::find(shaken.begin(), shaken.end(), occupant->team) != shaken.end()) continue;
        shaken.push_back(occupant->team);
        vehicleDamageWorld().shakeTeam(*occupant->team, amount, stopOrders);
    }
}
