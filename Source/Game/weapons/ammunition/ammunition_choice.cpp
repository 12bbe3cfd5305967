/*
 * Rates a weapon's ammunition types against a target or a range. The choosers share one walk,
 * forEachUsableType, which drops types that are unavailable, out of range or of the wrong
 * special-effect kind; each chooser hands it a visitor that tests or scores what remains. Scores
 * are products of table figures, the striking speed, the computed penetration and fixed curves, so
 * they only rank rounds against each other. Facts about the battle come through
 * ammunitionChoiceWorld, with a plain default object standing in while none is installed.
 */
#include "weapons/ammunition/ammunition_choice.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/math/small_math.h"
#include "weapons/ammunition_table.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/blast/blast_pressure.h"
#include "weapons/penetration.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"

// Looked up afresh by each function that needs it, so it may be set or cleared between calls.
// Nothing here deletes it; the installer keeps ownership and must clear it before the object dies.
AmmunitionChoiceWorld* ammunitionChoiceWorld = nullptr;

namespace {
AmmunitionChoiceWorld& choiceWorld() {
    static AmmunitionChoiceWorld plainChoiceWorld;
    return ammunitionChoiceWorld ? *ammunitionChoiceWorld : plainChoiceWorld;
}

constexpr uint32_t kFlameKind = 34;
constexpr uint32_t kSubmunitionCarrierKind = 37;
// A carrier naming a carrier is followed no deeper than this.
constexpr int kCarrierDepthLimit = 4;

uint32_t warheadClassOf(const AmmunitionRow& row) { return warheadRow(row.warhead).warheadClass; }
bool isShellWarheadClass(uint32_t c) { return c >= 1 && c <= 5; }

// Rating curves as (input, factor) points. time takes range divided by striking speed, the two
// armour curves take the scaled penetration from armourValue, and kill takes the chance of
// knocking a vehicle out. Even a chance of 0 keeps a factor of 0.03, so such a round still ranks
// above one that cannot penetrate.
struct ChoiceCurves {
    FloatCurve time, armourFull, armourReduced, kill;
    ChoiceCurves() {
        for (auto [x, y] : {std::pair{0.0f, 1.0f}, {0.25f, 0.97f}, {0.5f, 0.85f}, {1.0f, 0.6f}, {3.0f, 0.4f}, {9.0f, 0.1f}})
            time.addPoint(x, y);
        for (auto [x, y] : {std::pair{5.0f, 0.0f}, {8.0f, 0.05f}, {21.0f, 0.15f}, {34.0f, 0.2f}, {50.0f, 0.3f},
                            {100.0f, 0.4f}, {125.0f, 0.6f}, {190.0f, 0.9f}, {300.0f, 1.0f}})
            armourFull.addPoint(x, y);
        for (auto [x, y] : {std::pair{5.0f, 0.0f}, {31.0f, 0.2f}, {123.0f, 0.9f}, {300.0f, 1.0f}})
            armourReduced.addPoint(x, y);
        for (auto [x, y] : {std::pair{0.0f, 0.03f}, {0.35f, 0.75f}, {1.0f, 1.0f}}) kill.addPoint(x, y);
    }
};
const ChoiceCurves& choiceCurves() {
    static const ChoiceCurves curves;
    return curves;
}

bool isAvailable(const Weapon& weapon, const AmmunitionSources& sources, uint32_t type) {
    // Rounds already loaded count without any source. Team and vehicle are both optional, and a
    // null one is skipped.
    if (type == weapon.loadedType && weapon.roundsLoaded > 0) return true;
    if (sources.team && choiceWorld().teamHasAmmunition(*sources.team, type)) return true;
    return sources.vehicle && choiceWorld().vehicleHasAmmunition(*sources.vehicle, type);
}

// Types that can be fired now at the range, in ascending order.
template <typename Visit>
void forEachUsableType(const Weapon& weapon, const AmmunitionSources& sources, bool specialEffect, float range,
                       Visit visit) {
    // The set removes duplicates and fixes the ascending order. Choosers replace their best only
    // on a strictly higher score, so the lowest type number wins a tie.
    std::set<uint32_t> types;
    weapon.collectAmmunitionTypes(types);
    for (uint32_t type : types) {
        // Row 0 and numbers past the table are dropped before the row is read.
        if (type < 1 || type >= kAmmunitionRows) continue;
        const AmmunitionRow& row = ammunitionTableRow(type);
        if (!isAvailable(weapon, sources, type) || isSpecialEffectRound(row) != specialEffect) continue;
        if (range < weapon.minimumRange(type) || range > weapon.maximumRange(type)) continue;
        // A visitor returning false ends the walk early.
        if (!visit(type, row)) return;
    }
}

// The striking speed at a range on level ground; the muzzle velocity when the
// weapon has no table or the range lies beyond it.
float strikingSpeed(const Weapon& weapon, uint32_t type, float range) {
    float s = 0.0f;
    const RangeTable* table = weapon.rangeTable(type);
    if (table && table->lookup(nullptr, nullptr, nullptr, &s, range, 0.0f) && s > 0.0f) return s;
    weapon.muzzleVelocity(type, s);
    return s;
}

float fragmentValueAt(const AmmunitionRow& row, int depth) {
    if (row.projectileKind == kSubmunitionCarrierKind) {
        // For a carrier, motorStartMs holds the carried type's number and motorEndMs the count of
        // rounds carried. The depth test also ends a carrier that names itself, which would
        // otherwise recurse without end.
        if (depth >= kCarrierDepthLimit || row.motorStartMs < 1 || row.motorStartMs >= kAmmunitionRows) return 0.0f;
        return float(row.motorEndMs) * 0.5f * fragmentValueAt(ammunitionTableRow(row.motorStartMs), depth + 1);
    }
    // Written as a negated comparison so that a NaN mass is refused along with zero and negative
    // ones, before the division.
    if (!(row.massKg > 0.0f)) return 0.0f;
    const float r = row.fillerKg / row.massKg;
    if (!(r > 0.0f)) return 0.0f;
    // With 10 kg mass and 2 kg filler, r is 0.2 and the result about 4.8. A filler heavier than
    // the round gives 0 instead of the root of a negative number.
    return 2.0f * std::sqrt(std::pow(r, 0.2f) * std::max(0.0f, 1.0f - r) * row.massKg);
}
}  // namespace

bool isSpecialEffectRound(const AmmunitionRow& row) { return row.projectileKind >= 28 && row.projectileKind <= 32; }

bool chooseAmmunition(const Weapon& weapon, const AmmunitionSources& sources, bool specialEffect, float range) {
    bool any = false;
    // The first usable type settles the answer, so the visitor stops the walk there.
    forEachUsableType(weapon, sources, specialEffect, range, [&](uint32_t, const AmmunitionRow&) {
        any = true;
        return false;
    });
    return any;
}

ShotEvaluation evaluateShot(const Weapon& weapon, const Vec3& targetPoint, const AmmunitionSources& sources,
                            bool specialEffect, bool preferShellWarhead, float range) {
    AmmunitionChoiceWorld& world = choiceWorld();
    const bool inBuilding = world.buildingAt(targetPoint);
    const bool atMapObject = world.mapObjectAt(targetPoint);
    ShotEvaluation out;
    float best = -1.0f;
    forEachUsableType(weapon, sources, specialEffect, range, [&](uint32_t type, const AmmunitionRow& row) {
        float v = ammunitionTargetValue(row, inBuilding, atMapObject, strikingSpeed(weapon, type, range));
        // Explosive rounds this close would endanger the firer.
        if (!sources.vehicle && range < 25.0f && row.fillerKg > 0.0f) v *= 0.2f;
        // A warhead of the other sort is marked down, not excluded: rated 4.0 it drops to 0.4 and
        // loses to a preferred round at 0.5, but at 6.0 it drops to 0.6 and still wins.
        if (isShellWarheadClass(warheadClassOf(row)) != preferShellWarhead) v *= 0.1f;
        if (v > best && v > 0.0f) {
            best = v;
            out.found = true;
            out.type = type;
        }
        return true;
    });
    // From here on only the value changes. The firing position lowers the worth of the shot but
    // does not alter which type was picked.
    out.value = best;
    if (!out.found || specialEffect) return out;
    const ProjectileKind& kind = projectileKindOf(ammunitionTableRow(out.type));
    const uint32_t group = penetrationClassOf(kind).targetGroup;
    const bool weighPosition =
        group == 2 || (group == 1 && (kind.penetratorType == 3 || kind.penetratorType == 4 || kind.penetratorType == 16));
    if (!weighPosition) return out;
    const uint32_t code = weapon.firingPositionCode();
    // A target in a building is affected by position code 4 alone, and then by half; in the open
    // the same code brings the value to 0.
    if (inBuilding) {
        if (code == 4) out.value = best * 0.5f;
        return out;
    }
    switch (code) {
        case 1: out.value = best * 0.5f; break;
        case 2: out.value = best * 0.1f; break;
        // Codes 3 and 4 replace the score whatever it was. found stays true and type stays set
        // even when the value becomes 0, so callers have to read the value as well.
        case 3: out.value = sources.vehicle ? 0.01f : 0.0f; break;
        case 4: out.value = 0.0f; break;
        default: break;
    }
    return out;
}

uint32_t pickAmmunitionForRange(const Weapon& weapon, const AmmunitionSources& sources, uint32_t targetCode,
                                float range) {
    const uint32_t environment = choiceWorld().environmentCode(targetCode);
    float best = -1.0f;
    uint32_t result = 0;
    forEachUsableType(weapon, sources, false, range, [&](uint32_t type, const AmmunitionRow& row) {
        const float v = roundEffectAtRange(row, weapon, environment, range);
        if (v > 0.0f && v > best) {
            best = v;
            result = type;
        }
        return true;
    });
    return result;
}

float roundEffectAtRange(const AmmunitionRow& row, const Weapon& weapon, uint32_t environment, float range) {
    const uint32_t c = warheadClassOf(row);
    // These warhead classes get a fixed figure by environment, independent of range, speed and
    // filler.
    if (c == 13 || c == 14) return environment == 2 ? 13.4f : environment == 3 ? 6.6f : 20.0f;
    const float s = strikingSpeed(weapon, row.rowNumber, range);
    // Without a speed the time is set to 9, the last point of the curve, which gives the lowest
    // factor.
    const float t = s > 0.0f ? range / s : 9.0f;
    const float p =
        std::clamp(computePenetration(false, 10, 200, row, false, 0.0f, 40.0f, s, 0.0f, nullptr) / 30.0f, 0.0f, 1.0f);
    // Range 200 at speed 400 gives time 0.5 and factor 0.85; penetration 15 gives p 0.5 and factor
    // 0.7; filler 0.25 gives 0.54. The product is about 0.32. The constants 0.4 and 0.04 keep a
    // round without penetration or filler above zero.
    return choiceCurves().time.valueAt(t) * (0.6f * p + 0.4f) * (std::sqrt(std::max(0.0f, row.fillerKg)) + 0.04f);
}

float ammunitionTargetValue(const AmmunitionRow& row, bool inBuilding, bool atMapObject, float s) {
    const ProjectileKind& kind = projectileKindOf(row);
    const uint32_t k = row.projectileKind;
    // A building takes precedence when the point is also at a map object.
    const float e = inBuilding ? kind.effectBuilding : atMapObject ? kind.effectMapObject : kind.effectOpen;
    // Special-effect rounds are valued by their mass, since filler plays no part in their rating.
    if (k >= 28 && k <= 32) return e * (row.massKg * 0.13f + 0.2f);
    if (k == kFlameKind) return 10.0f;
    float v = e * (row.fillerKg + 0.2f);
    if (isLaunchedWarheadClass(warheadClassOf(row))) v *= 0.5f;
    const bool piercesWalls = k <= 7 || (k >= 14 && k <= 37) || k == 39;
    if (inBuilding && piercesWalls) {
        const float p = computePenetration(false, 2, 200, row, false, 0.0f, 150.0f, s, 0.0f, nullptr);
        if (p >= 300.0f) return v * 1.4f;
        if (p <= 50.0f) return v;
        // Rises evenly between the two limits: penetration 175 gives 1 + 0.4 * 125 / 250 = 1.2.
        return v * (1.0f + 0.4f * (p - 50.0f) / 250.0f);
    }
    // The building branch has already returned for kinds 7, 21 to 23 and 36, so their reduction
    // applies only outside buildings. Kinds 8, 12 and 13 are reduced everywhere.
    if (k == 7 || k == 8 || k == 13) return v * 0.4f;
    if (k == 12 || k == 21 || k == 22 || k == 23 || k == 36) return v * 0.1f;
    return v;
}

float blastRadius(const AmmunitionRow& row) {
    float charge = row.fillerKg;
    if (row.projectileKind == kSubmunitionCarrierKind) {
        const bool named = row.motorStartMs >= 1 && row.motorStartMs < kAmmunitionRows;
        // Total filler of the carried rounds, so 60 rounds of 0.05 make a charge of 3. Only one
        // level is followed, unlike fragmentValue: a carried carrier counts with its own filler.
        charge = named ? float(row.motorEndMs) * ammunitionTableRow(row.motorStartMs).fillerKg : 0.0f;
    } else if (row.projectileKind == 7) {
        charge = row.fillerKg * 1.33f;
    }
    return charge > 0.0f ? blastDistanceForPressure(charge, 8.0f) : 0.0f;
}

float fragmentValue(const AmmunitionRow& row) { return fragmentValueAt(row, 0); }

float armourValue(const AmmunitionRow& row, bool reduced, float speed) {
    // These rows rate full value before any penetration is computed, whatever the speed.
    if (isLaunchedWarheadClass(warheadClassOf(row)) && (row.warhead == 25 || row.warhead == 27 || row.warhead == 32))
        return 1.0f;
    const float p =
        computePenetration(false, 10, 300, row, false, 0.5235988f, 100.0f, speed, 250.0f, nullptr) * 1.281f;
    if (!(p > 0.0f)) return 0.0f;
    const ChoiceCurves& curves = choiceCurves();
    float v = (reduced ? curves.armourReduced : curves.armourFull).valueAt(p);
    float chance = 0.0f;
    // The kill chance is asked for only when penetration left something to weigh. On the full
    // curve, penetration 125 gives 0.6, and a chance of 0.35 scales it by 0.75 to 0.45.
    if (v > 0.001f && choiceWorld().vehicleKillChance(row, speed, chance)) v *= curves.kill.valueAt(chance);
    return v;
}

float supportValue(uint32_t type, float distance, float a, float b) {
    float x = distance / 400.0f;
    if (x > 2.0f && isLaunchedWarheadClass(warheadClassOf(ammunitionTableRow(type)))) x = 2.0f;
    // The b part fades to nothing, while the a part keeps a floor of 0.2, or of a itself if
    // smaller. With a 1 and b 0.8, distance 200 gives 1.1 * (0.3 + 0.5) = 0.88 and distance 800
    // gives 0.22.
    return 1.1f * (std::max(b - x, 0.0f) + std::max(a - x, std::min(a, 0.2f)));
}
