/*
 * Chooses which target to fire at and with which ammunition. For each candidate in reach it
 * gathers facts from the installed world, rates every usable round by hit chance, effect and
 * volume of fire, and lets the fire rules turn these into a merit. Merits that pass the
 * situation's threshold become scores, and the scored pairs are then tried from the best down
 * until one has a line of sight. The order of the ammunition list matters twice: it settles ties,
 * and it lets an anti-armour round mark down the ordinary rounds rated after it.
 */
#include "units/fire/fire_decision.h"

#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "core/math/small_math.h"
#include "units/fire/fire_effect.h"
#include "units/fire/fire_rules.h"

namespace {

FireWorld defaultFireWorld;
FireWorld* installedFireWorld = nullptr;

// Morale factor by unit condition level: a shaken unit is slower to leave its
// current target for another.
constexpr float kFireMoraleFactors[7] = {1.0f, 1.1f, 1.3f, 1.6f, 3.3f, 5.0f, 1.3f};

// Beyond this range (squared, metres) a moving shooter's threshold applies.
constexpr float kMovingSlowRangeSq = 2500.0f;
// The square of 37.5 m; the slow and fast limits are the squares of 50 m and 25 m.
constexpr float kMovingMediumRangeSq = 1406.25f;
constexpr float kMovingFastRangeSq = 625.0f;

struct FireAmmoEntry {
    uint32_t type;
    int32_t rounds;
    FireAmmoFacts facts;
};

bool isFireObjectKind(uint32_t kind) {
    return kind == kTargetSoldier || kind == kTargetVehicle || kind == kTargetCrewWeapon;
}

// How much of the hit chance survives a bearing of degrees off the reference.
float fireBearingFactor(float degrees, bool moving, bool firingPositionReference, uint32_t mount,
                        bool computerControlled) {
    // Every slope is multiplied by the angle again below, so the loss grows with the bearing. At
    // 180 degrees a moving shooter keeps 0.5, mount 3 about 0.6 and higher mounts about 0.2. The
    // firing position curve falls slightly below zero there, which the caller treats as no hit
    // chance.
    float slope;
    if (moving) {
        slope = -1.234568e-05f * degrees - 0.0005555556f;
    } else if (firingPositionReference) {
        slope = ((-4.06e-09f * degrees + 1.55e-06f) * degrees - 0.000177f) * degrees - 0.00037f;
    } else if (mount <= 2) {
        slope = -5.2e-06f * degrees - 0.000714f;
    } else if (mount == 3) {
        slope = -0.002222f;
    } else {
        slope = -0.00444f;
    }
    float factor = 1.0f + degrees * slope;
    // Squeezes the loss for a stationary computer shooter: a factor of 0.2 becomes 0.6 + 0.08 =
    // 0.68.
    if (computerControlled && !moving) factor = 0.6f + 0.4f * factor;
    return factor;
}

// The most hit chance an anti-armour round is credited with against a target
// that is not an armoured vehicle, by launcher kind; negative: no cap.
float fireAntiArmourCap(uint32_t launcherKind, bool computerControlled) {
    // A cap of 0 is a real cap that removes the hit chance altogether, so the caller must test for
    // negative values and not for zero.
    switch (launcherKind) {
    case 1: return computerControlled ? 0.75f : 0.5f;
    case 2: return computerControlled ? 0.45f : 0.25f;
    case 3: return computerControlled ? 0.3f : 0.0f;
    case 4: return computerControlled ? 0.15f : 0.0f;
    default: return -1.0f;
    }
}

// Built once, on first use. Its points lift weak effects (0 to 0.05, 0.15 to 1), while from 2
// upward each point's value equals its input.
const FloatCurve& fireLongRangeEffectCurve() {
    static const FloatCurve curve = [] {
        FloatCurve c;
        c.addPoint(0.0f, 0.05f);
        c.addPoint(0.15f, 1.0f);
        c.addPoint(2.0f, 2.0f);
        c.addPoint(999.0f, 999.0f);
        return c;
    }();
    return curve;
}

}  // namespace

float FireWorld::meritJitter() const { return battleRandomFactor(0.05f); }

// Only the pointer is kept, so the world must outlive its use here; installing null brings back
// the default world.
void installFireWorld(FireWorld* world) { installedFireWorld = world; }
FireWorld& fireWorld() { return installedFireWorld ? *installedFireWorld : defaultFireWorld; }

// Levels past the table use the first entry, 1.0. The factor scales the hit chance of targets
// other than the current one: 0.05 * 5.0 = 0.25 at level 5, against 0.05 at level 0.
float fireMoraleFactor(uint32_t conditionLevel) {
    return kFireMoraleFactors[conditionLevel < 7 ? conditionLevel : 0];
}

// Gives the merit a round must reach to be accepted. The range matters only in the moving
// situations, which is why the caller can compute the threshold once for all the others.
float fireThreshold(const FireThresholdInputs& in, float range) {
    const float rangeSq = range * range;
    switch (in.situation) {
    case 3:
    case 4:
    case 5:
        if (in.insideVehicle) return 0.5f;
        return in.restrained ? 6.46f : 5.2f;
    case kFireSituationLevelRule:
    case kFireSituationLevelRuleEager: {
        float t = in.levelFireThreshold;
        // The adjustments build on each other, so their order counts. A computer shooter with 1.5
        // that is not identified rises to 1.99, held back to 5.49, inside a vehicle drops to 4.74,
        // and under the eager rule to 3.99. Only the final value is clamped, so an intermediate
        // one may leave the limits.
        if (in.computerControlled) {
            t = in.computerFireThreshold;
            if (t < 1.99f && !in.identified) t = 1.99f;
        }
        // Values below 1.7 all jump to 5.2, which is also what 1.7 + 3.5 gives, so the threshold
        // has no step there.
        if (in.heldBack) t = t >= 1.7f ? t + 3.5f : 5.2f;
        if (in.insideVehicle) t -= 0.75f;
        if (in.situation == kFireSituationLevelRuleEager) t -= 0.75f;
        const float low = in.computerControlled ? 0.1f : 0.75f;
        return std::clamp(t, low, 6.5f);
    }
    case kFireSituationCounted: return 1.0f;
    case kFireSituationNone: return in.computerControlled ? 6.1f : 6.9f;
    // On the move a shooter only takes the near targets freely; the distance
    // that counts is the one to the target.
    case kFireSituationMovingSlow: return rangeSq > kMovingSlowRangeSq ? 3.5f : 0.0f;
    case kFireSituationMovingMedium: return rangeSq > kMovingMediumRangeSq ? 5.0f : 0.0f;
    case kFireSituationMovingFast: return rangeSq > kMovingFastRangeSq ? 5.7f : 0.0f;
    default: return in.heldBack ? 1.8f : 0.75f;
    }
}

// Maps the rounds available, measured in bursts after the first round, to 0..1. Curve 0 ignores
// the burst length and gives only 0.5 or 1.
float fireVolume(uint32_t curve, float roundsCounted, float burstLength) {
    if (curve == 0) return roundsCounted > 1.0f ? 1.0f : 0.5f;
    // A burst length from damaged data must not divide by zero.
    const float burst = burstLength > 0.0f ? burstLength : 1.0f;
    const float x = (roundsCounted - 1.0f) / burst;
    if (x <= 0.15f) return 0.0f;
    const float upper = curve == 1 ? 3.0f : curve == 2 ? 4.3f : curve == 4 ? 10.0f : 8.0f;
    if (x >= upper) return 1.0f;
    // The polynomials meet the cut-offs above closely, near 0 at x = 0.15 and near 1 at the upper
    // limit. On curve 1, 11 rounds with a burst of 5 give x = 2 and a volume of about 0.59.
    switch (curve) {
    case 1: return (0.0307f * x + 0.2542f) * x - 0.0388f;
    case 2: return (-0.0248f * x + 0.3514f) * x - 0.0522f;
    case 4: return 0.1015f * x - 0.01523f;
    default: return 0.1274f * x - 0.01911f;
    }
}

namespace {

// The rounds the query offers that the decision rates, into `list` when given:
// anti-armour types first, highest type first, then the others in ascending
// order (the order settles ties). Returns the longest maximum range among them
// (0 without any): no candidate farther off is rated.
float listFireAmmunition(const FireWorld& world, const FireQuery& query, std::vector<FireAmmoEntry>* list) {
    float maxRange = 0.0f;
    for (const auto& [type, rounds] : query.ammunition.byType()) {
        FireAmmoFacts facts = world.ammoFacts(query, type);
        if (facts.excluded) continue;
        // Raised before the list is checked, so a call without a list finds the same reach as the
        // full rating.
        maxRange = std::max(maxRange, facts.maxRange);
        if (!list) continue;
        if (facts.antiArmour) {
            // Inserting at the front reverses the ascending walk, which is how the highest
            // anti-armour type ends up first.
            list->insert(list->begin(), FireAmmoEntry{type, rounds, facts});
        } else {
            list->push_back(FireAmmoEntry{type, rounds, facts});
        }
    }
    return maxRange;
}

}  // namespace

// The same limit by which rateFireAtTarget drops distant candidates; 0 means there is no round to
// rate.
float fireDecisionReach(const FireQuery& query) { return listFireAmmunition(fireWorld(), query, nullptr); }

// Writes out only when it returns Visible or HiddenOnly; on None the caller's value is untouched.
FireResult rateFireAtTarget(const FireQuery& query, FireChoice& out) {
    if (!query.candidates || query.candidates->empty()) return FireResult::None;
    const FireWorld& world = fireWorld();
    const FireShooterFacts shooter = world.shooterFacts(query);
    const FireWeaponFacts weapon = world.weaponFacts(query);
    const bool computerControlled = shooter.computerControlled;
    // A restrained shooter escapes being held back only with a weapon whose fire kind is 1;
    // without a weapon it is held back.
    const bool heldBack = query.restrained && (!query.weapon || weapon.fireKind != 1);
    const bool moving = query.situation > 12;
    const float burstLength = weapon.burstLength;

    FireThresholdInputs thresholdInputs;
    thresholdInputs.situation = query.situation;
    thresholdInputs.restrained = query.restrained;
    thresholdInputs.heldBack = heldBack;
    thresholdInputs.insideVehicle = shooter.insideVehicle;
    thresholdInputs.computerControlled = computerControlled;
    thresholdInputs.identified = shooter.identified;
    thresholdInputs.levelFireThreshold = shooter.levelFireThreshold;
    thresholdInputs.computerFireThreshold = shooter.computerFireThreshold;
    const float fixedThreshold = moving ? 0.0f : fireThreshold(thresholdInputs, 0.0f);

    std::vector<FireAmmoEntry> ammoList;
    const float maxRange = listFireAmmunition(world, query, &ammoList);

    const float baseNotCurrent = query.situation == kFireSituationLevelRuleEager ? 0.27f : 0.17f;
    std::vector<FireChoice> scores;

    for (const TargetRef& c : *query.candidates) {
        const bool isVehicle = c.kind == kTargetVehicle;
        const bool isSoldier = c.kind == kTargetSoldier;
        // Vehicles skip the in-action test here; an unmanned static one is dropped further down
        // unless it is already the current target.
        if (!isVehicle && !world.candidateInAction(c)) continue;
        const FireCandidateFacts facts = world.candidateFacts(query, c);
        const Vec3 aim = facts.aimPoint;
        const float d = (aim - query.position).length();
        if (d > maxRange) continue;
        if (shooter.building >= 0 && facts.building == shooter.building && !weapon.usableInBuilding) continue;

        // The candidate's own firepower at this range, worse when aimed at us.
        const FireThreatFacts threatFacts = world.threatFacts(query, shooter, c);
        int32_t levels[7];
        float threatRange = d;
        for (int i = 0; i < 7; ++i) levels[i] = threatFacts.levels[i];
        // When the candidate aims at someone else, the threat is the worse of the two level sets
        // at each step, taken at the shorter of the two distances. A candidate 200 m from us but
        // 60 m from its victim is therefore rated at 60 m.
        if (threatFacts.aim == FireThreatFacts::Aim::Other) {
            for (int i = 0; i < 7; ++i) levels[i] = std::max(levels[i], threatFacts.victimLevels[i]);
            threatRange = std::min(d, (threatFacts.candidatePosition - threatFacts.victimPosition).length());
        }
        float membership[7];
        fuzzyRangeMembership(membership, threatRange);
        if (threatFacts.aim == FireThreatFacts::Aim::Shooter) {
            for (int i = 0; i < 7; ++i)
                if (levels[i] < 3) ++levels[i];
        }
        FireRuleInputs rules;
        buildThreatSet(membership, levels, rules.threat);

        const bool isCurrent = query.currentTarget && query.currentTarget->sameTarget(c);
        if (isVehicle && !isCurrent && facts.staticUnmanned) continue;
        const bool armoured = isVehicle && facts.armoured;
        if (ammoList.empty()) continue;

        // The pair only points at locals of this pass, so nothing may keep it after the candidate
        // is done. Its ammunition fields are filled in for each round before the effect is
        // estimated.
        FireEffectPair pair;
        pair.query = &query;
        pair.shooter = &shooter;
        pair.weapon = &weapon;
        pair.candidate = &c;
        pair.facts = &facts;
        pair.range = d;
        pair.dispersion75 = facts.dispersion * 0.75f;
        // Stays at 0.4 up to 25 m, then falls linearly through 0 at 80 m and is negative beyond.
        pair.k25 = d > 25.0f ? 0.4f * (80.0f - d) / 55.0f : 0.4f;
        pair.rangeThird = d * 0.3333f;
        pair.k80 = 3.0f - 2.5f * (80.0f - d) / 80.0f;
        pair.rangeTenth = d * 0.11f;
        bool candidateAntiArmour = false;
        const float threshold = moving ? fireThreshold(thresholdInputs, d) : fixedThreshold;

        // The bearing part of the hit chance does not depend on the round.
        bool firingPositionReference = !moving && shooter.hasReferenceFacing;
        // A stationary shooter with a reference facing is measured from the query position, any
        // other from its body position and heading.
        Vec3 reference = firingPositionReference ? query.position : shooter.bodyPosition;
        float facing = firingPositionReference ? shooter.referenceFacing : shooter.bodyHeading;
        const float dx = aim.x - reference.x, dy = aim.y - reference.y;
        float bearing = (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dy, dx);
        wrapAngle(bearing);
        float offset = bearing - facing;
        wrapAngleSigned(offset);
        const float degrees = std::fabs(offset) * 57.29578f;
        const float bearingFactor =
            fireBearingFactor(degrees, moving, firingPositionReference, query.mount, computerControlled);
        float hitBase = 1.0f;
        // This base applies only to candidates other than the current target, whose hit chance is
        // set directly below. Having a current target thus makes switching costly.
        if (query.currentTarget) hitBase = 0.05f * fireMoraleFactor(shooter.unitConditionLevel);
        if (isFireObjectKind(shooter.ownTarget.kind) && !shooter.ownTarget.sameTarget(c))
            hitBase *= weapon.switchFactor;

        for (const FireAmmoEntry& entry : ammoList) {
            const FireAmmoFacts& ammo = entry.facts;
            if (d < ammo.minRange || d > ammo.maxRange) continue;
            const bool antiT = ammo.antiArmour;
            // Set only by a round that is in range. Since anti-armour rounds come first in the
            // list, the flag is already up when the ordinary rounds reach the score reduction
            // below.
            if (armoured && antiT) candidateAntiArmour = true;

            // Hit chance.
            float p;
            bool zeroHitSet = false;
            if (isCurrent) {
                // Commanded fire gives the current target no hit chance, so it also gets no volume
                // and only 0.6 of its effect.
                p = query.commandedFire ? 0.0f : 1.0f;
            } else {
                p = hitBase * bearingFactor;
                if (query.mount == 0 && facts.othersEngage) p *= 1.15f;
                if (isVehicle && facts.vehicleCondition >= 2) p *= 0.8f;
                if (antiT && !armoured) {
                    const float cap = fireAntiArmourCap(weapon.launcherKind, computerControlled);
                    if (cap >= 0.0f && p > cap) p = cap;
                }
                p = std::min(p, 1.0f);
                const float closeLimit = weapon.launcherKind == 4 ? 40.0f : 30.0f;
                zeroHitSet = ammo.fillerMass > 0.0f && !isVehicle && d < closeLimit;
            }

            pair.ammo = &ammo;
            pair.ammunitionType = entry.type;
            float effect = estimateFireEffect(pair);

            // Volume of fire.
            float volume = 0.0f;
            const bool unsuitable =
                isSoldier && (ammo.launchedWarhead || ammo.projectileClassFlag ||
                              (ammo.secondCalibre > 32.0f &&
                               !((ammo.fillerMass > 0.0f && ammo.projectileClassGroup < 2) || ammo.penetratorType == 15)));
            if (unsuitable || p <= 0.0f) {
                effect *= 0.6f;
            } else {
                float counted = float(entry.rounds);
                // Only one multiplier applies: 10 rounds count as 30 for a computer shooter on
                // curves 0 to 2, otherwise as 15 against the current target.
                if (computerControlled && ammo.volumeCurve < 3) counted *= 3.0f;
                else if (isCurrent) counted *= 1.5f;
                volume = fireVolume(ammo.volumeCurve, counted, burstLength);
                bool volumeDone = false;
                if (antiT && armoured) {
                    // The current target gets the higher floor, 0.5 against 0.15, and may still go
                    // on to the long-range step.
                    if (isCurrent) {
                        volume = std::max(volume, 0.5f);
                    } else {
                        volume = std::max(volume, 0.15f);
                        volumeDone = true;
                    }
                }
                if (!volumeDone && isCurrent && !shooter.insideVehicle && weapon.isLongRange) {
                    effect = fireLongRangeEffectCurve().valueAt(effect);
                    volume = std::max(volume, 0.6f);
                }
            }

            rules.volume = volume;
            rules.hitChance = p;
            rules.noHitChance = zeroHitSet;
            rules.effect = effect;
            float merit = evaluateFireRules(rules);
            if (ammo.launchedWarhead && isVehicle && !ammo.launchedFromGun) {
                // These floors come before the jitter and the threshold test, so they can lift a
                // poorly rated warhead to acceptance but do not guarantee it.
                if (facts.armourGrade == 1) merit = std::max(merit, 2.0f);
                else if (facts.armourGrade == 2) merit = std::max(merit, 2.75f);
                else if (facts.armourGrade == 3) merit = std::max(merit, 3.5f);
            }
            // Asked for once per rated round, in candidate and list order. The default jitter uses
            // the battle's random source, so moving a skip across this line would change later
            // draws.
            merit *= world.meritJitter();
            // The current target is kept below the threshold as long as its merit exceeds 0.01,
            // unless the shooter is held back.
            const bool accepted = merit >= threshold || (isCurrent && merit > 0.01f && !heldBack);
            if (!accepted) continue;

            float s = std::min(merit / 7.0f, 1.0f);
            if (candidateAntiArmour && !antiT) s *= 0.6667f;
            if (isVehicle && (ammo.projectileClassFlag || ammo.launchedWarhead)) {
                if (facts.targetClass < 3) s *= 0.5f;
                else if (facts.targetClass == 3) s *= 0.625f;
                else if (facts.targetClass == 4 || facts.targetClass == 10) s *= 0.75f;
            } else if (isSoldier && ammo.projectileClassFlag) {
                s *= 0.5f;
            }
            const float base = isCurrent ? (weapon.isHeavy ? 0.6f : 0.4f) : baseNotCurrent;
            // Lifts the score into the span from base to 1. With s = 0.5, a new target gets 0.585
            // at base 0.17, the current one 0.7, or 0.8 with a heavy weapon.
            s = base + (1.0f - base) * s;
            // Applies to every pair of the query alike, so it lowers the returned score without
            // changing the ranking.
            if (query.commandedFire) s *= 0.8f;
            scores.push_back(FireChoice{c, entry.type, s});
        }
    }

    // The best pair the shooter can see; failing that, the best of all.
    bool kept = false;
    while (!scores.empty()) {
        size_t best = 0;
        // The strict comparison keeps the earlier pair on a tie, and erasing below preserves the
        // order, so candidate and ammunition order decide between equals.
        for (size_t i = 1; i < scores.size(); ++i)
            if (scores[i].score > scores[best].score) best = i;
        Vec3 aim;
        const uint32_t aimClass = world.plainAimPoint(scores[best].target, aim);
        if (world.lineOfSight(query.position, shooter.heightClass, shooter.cell, aim, aimClass, nullptr,
                              query.visionClass, nullptr)) {
            out = scores[best];
            return FireResult::Visible;
        }
        // The first pair to fail is the best of all, so it alone is remembered as the hidden
        // fallback.
        if (!kept) {
            out = scores[best];
            kept = true;
        }
        scores.erase(scores.begin() + std::ptrdiff_t(best));
    }
    return kept ? FireResult::HiddenOnly : FireResult::None;
}
