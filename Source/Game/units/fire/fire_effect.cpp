/*
 * Scores what one burst would do to a candidate, as a number the fuzzy rules later read as the
 * effect. The estimate splits by target: vehicles go through hit, penetration and kill chances or
 * a near-miss blast, while soldiers and objects go through a direct or blast value weighted by
 * visibility. Both paths finish with the burst factor or the caps, so those limits apply to the
 * final value. World facts come from fireWorld(), and the pointers in the pair are read without a
 * null check, so the caller has to fill them all.
 */
#include "units/fire/fire_effect.h"

#include <algorithm>
#include <cmath>

namespace {

// Height of a soldier's figure by posture (standing, kneeling, prone), metres.
constexpr float kFireFigureHeights[3] = {1.1f, 0.5f, 0.5f};
// Eye heights of the height classes, metres.
constexpr float kFireEyeHeights[6] = {0.35f, 1.25f, 1.6f, 2.1f, 2.55f, 25.0f};
// Fractions of the aim error over which a vehicle hit chance is averaged.
constexpr float kFireAimErrorSteps[5] = {1.0f, 0.5f, 0.25f, 0.125f, 0.03125f};

// How neighbours of the target raise the value: the count within the radius is raised to the
// exponent, which is below 1 so that each further enemy adds less. Four enemies at 0.4 give about
// 1.74, not 4.
struct FireCrowd {
    float radius = 3.0f;
    float exponent = 0.4f;
    bool lookForOwnTroops = false;
};

bool isFirePenetrator(uint32_t type, std::initializer_list<uint32_t> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Classes past the table use its last entry, 25 m, so the index stays in range.
float fireEyeHeight(uint32_t heightClass) { return kFireEyeHeights[heightClass < 6 ? heightClass : 5]; }

// The chance of a hit on the figure times what a hit is worth, and the crowd
// rule that goes with it.
float fireDirectValue(const FireEffectPair& pair, uint32_t posture, float visSeen, FireCrowd& crowd) {
    const FireWorld& world = fireWorld();
    const FireAmmoFacts& ammo = *pair.ammo;
    const bool soldier = pair.candidate->kind == kTargetSoldier;
    float width, height, factor;
    if (soldier) {
        width = world.targetWidth(posture) * 1.57f;
        height = kFireFigureHeights[posture < 3 ? posture : 0];
        if (ammo.penetratorType == 15) {
            width *= 2.0f;
            height *= 2.0f;
        }
        // The heavy-round branch divides by visSeen because the caller later multiplies by
        // visibility. For a target in sight at 0.5 the factor is 0.6 * 0.75 / 0.5 = 0.9, and after
        // weighting 0.45 remains, where a small round keeps 0.3.
        if (ammo.firstCalibre < 10.0f || ammo.projectileClass == 1) {
            factor = 0.6f;
        } else if (visSeen > 0.0f) {
            // A heavy round is worth more the worse the target is seen.
            factor = 0.6f * ((1.0f - visSeen) / 2.0f + visSeen) / visSeen;
        } else {
            factor = 0.0f;  // nothing seen: nothing to hit directly
        }
    } else {
        // Anything but a soldier is treated as a square whose side is the eye height of its height
        // class.
        width = height = fireEyeHeight(world.targetHeightClass(*pair.candidate));
        factor = ammo.objectFactor == 0.0f ? 0.0001f : 0.1f;
    }
    const float aimError = world.rangeErrorSpread(*pair.query, pair.facts->aimPoint, pair.weapon->sightClass) *
                           pair.rangeThird;
    const float h = world.hitProbability(*pair.query, pair.ammunitionType, pair.range, aimError, width, height,
                                         pair.dispersion75);
    float value = h * factor;
    if (ammo.penetratorType == 15) {
        value *= 1.5f;
        crowd = FireCrowd{4.0f, 0.8f, false};
    } else {
        // The direct rules never look for own troops; only the blast rule does.
        crowd = FireCrowd{pair.range >= 80.0f ? 3.0f : pair.k80, 0.4f, false};
    }
    return value;
}

// The blast of the round landing at its expected miss distance.
float fireBlastOfPair(const FireEffectPair& pair, FireCrowd& crowd) {
    const FireWorld& world = fireWorld();
    const FireAmmoFacts& ammo = *pair.ammo;
    const TargetRef& c = *pair.candidate;
    const bool soldier = c.kind == kTargetSoldier;
    const bool inBuilding = pair.facts->building >= 0;
    float m;
    if (ammo.launchedWarhead) {
        m = ammo.warheadMissDistance;
    } else if (pair.weapon->fireKind == 2) {
        // The miss grows by fifteen seconds of the target's movement: at 2 m/s it is 30 m before
        // dispersion is added.
        m = 15.0f * world.targetSpeed(c, true) +
            world.dispersionToMiss(world.dispersionAt(*pair.query, 0, pair.range));
        // Inside a building the distance is measured from the building's top down to the aim
        // point, so 4 m of height and a 3 m miss count as 5 m.
        if (soldier && inBuilding) {
            const float up = world.buildingTopHeight(pair.facts->building) - pair.facts->aimPoint.z;
            m = std::sqrt(up * up + m * m);
        }
    } else {
        Vec3 plain;
        world.plainAimPoint(c, plain);
        const float h = plain.z - pair.query->position.z - (pair.shooter->insideVehicle ? 2.0f : 1.875f);
        m = 0.5f * world.targetSpeed(c, false) +
            world.ballisticMissDistance(*pair.query, pair.ammunitionType, pair.range, h,
                                        world.dispersionAt(*pair.query, pair.ammunitionType, pair.range) * 0.25f);
        // A history chance below 1 widens the miss. At 0.75 the power gives 0.125 of the aim
        // error, and about a tenth of the range is taken off. The clamp at 0 keeps this term from
        // bringing the round closer.
        const float g = world.historyChance(*pair.query);
        if (g < 1.0f) {
            const float spread = world.rangeErrorSpread(*pair.query, pair.facts->aimPoint, pair.weapon->sightClass);
            m += std::max(0.0f, spread * pair.rangeThird * std::pow(1.0f - g, 1.5f) - pair.rangeTenth);
        }
    }
    // Posture stretches the distance instead of cutting the blast: a 6 m miss counts as about 8 m
    // for a kneeling man and 12 m for a prone one.
    if (soldier) {
        const uint32_t posture = world.targetPosture(c);
        if (posture == 1) m *= 1.333f;
        else if (posture == 2) m *= 2.0f;
    }
    const float charge = ammo.fillerMass * (ammo.penetratorType == 3 && !inBuilding ? 0.75f : 1.0f);
    float b = fireBlastValue(m, charge);
    if (soldier && isFirePenetrator(ammo.penetratorType, {13, 14, 16}))
        b *= world.ammunitionSuitsTarget(pair.ammunitionType, c, pair.facts->aimPoint) ? 1.5f : 0.85f;
    crowd = FireCrowd{12.0f, 0.7f, true};
    return b;
}

// Runs after the burst factor, so a long burst cannot lift a gun-launched round above 1.8. Other
// launched warheads get at least 2.0 against armour grades 1 to 3, the peak of the third effect
// set, even when the computed value was 0.
float fireCaps(const FireEffectPair& pair, float e) {
    const FireAmmoFacts& ammo = *pair.ammo;
    if (ammo.launchedWarhead && pair.candidate->kind == kTargetVehicle && !ammo.launchedFromGun) {
        const uint32_t grade = pair.facts->armourGrade;
        if (e < 2.0f && grade >= 1 && grade <= 3) e = 2.0f;
    } else if (ammo.launchedFromGun && e > 1.8f) {
        e = 1.8f;
    }
    return e;
}

// Small arms count at least four rounds, so a burst length of 1 still multiplies by 4; other kinds
// of fire are not multiplied.
float fireBurstFactor(const FireEffectPair& pair) {
    return pair.weapon->fireKind == 0 ? std::max(pair.weapon->burstLength, 4.0f) : 1.0f;
}

// Soldiers on foot and objects, and soldiers inside vehicles: visibility,
// direct and blast values, crowd, burst.
float fireFigureEffect(const FireEffectPair& pair) {
    const FireWorld& world = fireWorld();
    const FireQuery& query = *pair.query;
    const FireAmmoFacts& ammo = *pair.ammo;
    const TargetRef& c = *pair.candidate;
    const bool soldier = c.kind == kTargetSoldier;
    const Vec3& aim = pair.facts->aimPoint;
    FireCrowd crowd;
    float e = 0.0f;
    float vis = 0.0f;

    if (soldier && world.targetInVehicle(c)) {
        const int32_t exposure = world.occupantExposure(c, query.position);
        if (exposure <= 0) return 0.0f;
        // The limit of 1.0472 radians is 60 degrees to either side of the vehicle's facing.
        if (world.mobilityStatus(c) == 3) {
            // A crew of an immobilised vehicle shows only to the front.
            if (std::fabs(world.bearingOffFacing(c, query.position)) > 1.0472f) return 0.0f;
            vis = 0.03f;
        } else {
            vis = exposure == 1 ? 0.05f : 0.6f;
        }
        e = fireDirectValue(pair, 2, vis, crowd);
        if (!world.carrierArmoured(c)) e *= 0.1f;
    } else {
        const uint32_t cell = pair.facts->cell;
        const bool visible = world.lineOfSight(query.position, pair.shooter->heightClass, pair.shooter->cell, aim, 0,
                                               &cell, query.visionClass, &vis);
        bool explosive = false;
        // Without a line of sight the value lineOfSight wrote is replaced by an estimate, and
        // explosive stays false, so a direct round gets no blast value against an unseen target.
        if (!visible) {
            vis = world.visibilityEstimate(query.position, aim, world.targetHeightClass(c), query.visionClass);
        } else {
            explosive = ammo.blastMode == 0 || (ammo.blastMode == 1 && ammo.fillerMass > 0.0f);
        }
        const bool areaRound = pair.weapon->fireKind == 2 || ammo.launchedWarhead ||
                               world.ammunitionSuitsTarget(pair.ammunitionType, c, aim);
        // Cover is applied first, then the gains below win back a share of what is still hidden,
        // which keeps the result within 1. Visibility 1.0 under cover 0.6 drops to 0.4, and
        // penetrator type 3 against a building raises it to 0.4 + 0.6 * 0.7 = 0.82.
        vis *= 1.0f - world.coverFactor(cell);
        if (pair.facts->building >= 0) {
            if (isFirePenetrator(ammo.penetratorType, {3, 4, 16})) vis += (1.0f - vis) * 0.7f;
            else if (ammo.penetratorType == 6) vis += (1.0f - vis) * 0.8f;
        }
        if (soldier && pair.range < 80.0f) vis += (1.0f - vis) * pair.k25;
        // The reduced figure feeds only the direct value; the final weighting still uses vis.
        const float visSeen = visible ? vis : vis * 0.65f;
        if (areaRound) {
            e = fireBlastOfPair(pair, crowd);
        } else {
            e = fireDirectValue(pair, soldier ? world.targetPosture(c) : 0, visSeen, crowd);
            // The blast call also replaces the crowd rule, so the 12 m radius and the check for
            // own troops apply even if the direct value is the larger.
            if (explosive) e = std::max(e, fireBlastOfPair(pair, crowd));
        }
    }

    e *= vis;
    if (soldier) {
        bool ownNear = false;
        // A count of at least 1 leaves a lone target's value unchanged instead of zeroing it.
        const uint32_t n = std::max<uint32_t>(1, world.contactsNear(query, aim, crowd.radius, ownNear));
        e *= std::pow(float(n), crowd.exponent);
        if (crowd.lookForOwnTroops && ownNear) e *= 0.25f;
    }
    e *= fireBurstFactor(pair);
    return fireCaps(pair, e);
}

// Indirect fire returns early with a blast estimate. Other fire multiplies a hit chance by the
// damage expected with and without penetration.
float fireVehicleEffect(const FireEffectPair& pair) {
    const FireWorld& world = fireWorld();
    const FireQuery& query = *pair.query;
    const FireAmmoFacts& ammo = *pair.ammo;
    const TargetRef& c = *pair.candidate;
    FireEffectInputs in;
    world.vehicleFireFacts(query, c, pair.ammunitionType, pair.range, in);

    if (pair.weapon->fireKind == 2) {
        // Indirect fire: the blast at the expected miss distance.
        float m = 15.0f * in.speed + world.dispersionToMiss(world.dispersionAt(query, 0, pair.range));
        m = std::max(m, 0.1f);  // a direct hit is no better than 10 cm off
        float e = 0.0f;
        // The near-hit term falls with the square of the miss: 10 at the 0.1 m minimum, 0.1 at 1
        // m. Armour with a protected top skips it and keeps only the pressure terms below.
        if (!(in.armoured && in.topArmour)) {
            e = 0.1f / (m * m);
            if (!in.armoured) e += fireBlastValue(m, ammo.fillerMass * (ammo.penetratorType == 3 ? 0.75f : 1.0f));
        }
        const float weight = std::max(in.weight, 0.001f);
        const float p = 10.0f * world.blastPressureAtDistance(ammo.fillerMass, m);
        e += std::min(0.2f, 0.0003f * p / std::sqrt(std::clamp(in.weight, 4.0f, 300.0f) / 30.0f));
        // Pressure relative to weight adds nothing up to 0.5 and a full 1 above 2. The curve
        // between meets both ends and gives about 0.5 at r = 1.
        const float r = p / (79.7f * weight);
        if (r > 2.0f) e += 1.0f;
        else if (r > 0.5f) e += (1.5f - 0.3333f * r) * r - 0.6667f;
        return fireCaps(pair, e);
    }

    const bool partlyVisible = !in.visibleLow && in.visibleHigh;
    // Returns before the caps, so no minimum value can revive this pair.
    if (ammo.penetratorType == 15 && in.armoured) return 0.0f;
    const float v = in.strikingVelocity;
    float hit = 0.0f;
    float ratio, chance, residual;
    if (ammo.launchedWarhead) {
        hit = ammo.warheadHitFactor * (partlyVisible ? 0.8f : 1.0f);
    } else {
        const float height = in.height * (partlyVisible ? 0.5f : 1.0f);
        const float spread = world.dispersionAt(query, pair.ammunitionType, pair.range) + in.aimDisturbance;
        const float aimError =
            world.rangeErrorSpread(query, pair.facts->aimPoint, pair.weapon->sightClass) * pair.rangeThird;
        float sum = 0.0f;
        // Averages the hit chance over five shrinking aim errors; the 0.2 below must match the
        // number of steps.
        for (float s : kFireAimErrorSteps)
            sum += world.hitProbability(query, pair.ammunitionType, pair.range, aimError * s, in.width, height, spread);
        hit = 0.2f * sum;
    }
    if (ammo.certainPenetration) {
        ratio = 20.0f;
        chance = 1.0f;
        residual = 988.0f;
    } else {
        const float cThick = facingPenetrationChance(in.penetrationThick, in.thicknessThick, ammo.firstCalibre);
        const float cThin = facingPenetrationChance(in.penetrationThin, in.thicknessThin, ammo.firstCalibre);
        // Both facings are blended, 65 parts thick to 35 thin: 100 mm and 60 mm give 86 mm.
        const float p = in.penetrationThick + 0.35f * (in.penetrationThin - in.penetrationThick);
        const float t = in.thicknessThick + 0.35f * (in.thicknessThin - in.thicknessThick);
        ratio = t > 0.0f ? p / t : 100.0f;
        chance = cThick + 0.35f * (cThin - cThick);
        residual = p - 12.0f;
    }
    if (isFirePenetrator(ammo.penetratorType, {3, 16}) && in.spacedArmourFactor >= 0.0f)
        hit *= 1.0f - (0.1f + 0.6f * in.spacedArmourDraw) * in.spacedArmourFactor;
    // Share of energy left after piercing: a ratio of 2 gives 0.5, and from 1.25 down the floor of
    // 0.2 holds.
    const float q = ratio > 0.0f ? std::max((ratio - 1.0f) / ratio, 0.2f) : 0.2f;
    const float k = world.penetrationKillChance(query, c, pair.ammunitionType, q, v);
    float z = std::min(0.2f, 0.00015f * (2.0f * std::sqrt(4612.0f * std::max(ammo.fillerMass, 0.0f)) +
                                         std::clamp(residual, 0.0f, 100.0f)));
    if (world.mobilityStatus(c) >= 2) z *= 0.3f;
    // Without penetration a hit is worth z, with it the larger of z and k. For hit 0.5, z 0.1,
    // chance 0.6 and k 0.8 the result is 0.5 * (0.1 + 0.6 * 0.7) = 0.26.
    float e = hit * (z + chance * (std::max(z, k) - z));
    e *= fireBurstFactor(pair);
    return fireCaps(pair, e);
}

}  // namespace

// The distance is scaled by the root of the charge, so four times the charge reaches twice as far.
// A direct hit gives about 15.
float fireBlastValue(float missDistance, float charge) {
    if (charge <= 0.0f) return 0.0f;
    return 15.022f * std::pow(missDistance / std::sqrt(charge) + 1.0011f, -1.3456f);
}

// Larger calibres start to pierce at a lower ratio, 0.6 at 20 mm and 0.2 at 100 mm. The chance
// climbs to 0.3 at a ratio of 1 and to certainty at 1.4. No thickness returns 1 before the
// division.
float facingPenetrationChance(float penetration, float thickness, float firstCalibre) {
    if (thickness <= 0.0f) return 1.0f;
    const float q = penetration / thickness;
    const float low = 0.7f - 0.005f * std::clamp(firstCalibre, 20.0f, 100.0f);
    if (q <= low) return 0.0f;
    if (q < 1.0f) return 0.3f * (q - low) / (1.0f - low);
    if (q < 1.4f) return 0.3f + 0.7f * (q - 1.0f) / 0.4f;
    return 1.0f;
}

// Penetrator type 11 gets a fixed 10, beyond the 6 where the highest effect set is full, without
// asking the world anything.
float estimateFireEffect(const FireEffectPair& pair) {
    if (pair.ammo->penetratorType == 11) return 10.0f;
    if (pair.candidate->kind == kTargetVehicle) return std::max(0.0f, fireVehicleEffect(pair));
    return std::max(0.0f, fireFigureEffect(pair));
}
