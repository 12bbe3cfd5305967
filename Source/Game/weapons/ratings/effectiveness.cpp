#include "weapons/ratings/effectiveness.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "weapons/ammunition/ammunition_choice.h"
#include "weapons/ammunition_table.h"
#include "weapons/ballistics/hit_chance.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/items/grenade.h"
#include "weapons/tables/launcher_table.h"
#include "weapons/tables/mortar_table.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/vision/sighting.h"
#include "weapons/weapon/launcher.h"

namespace {

// The sums are divided by these so that the best rows of the tables rate near 1.
constexpr float kWeaponArmourNorm = 79.543f, kWeaponPersonnelNorm = 2754.85f;
constexpr float kLauncherArmourNorm = 19.69996f, kLauncherPersonnelNorm = 3149.622f;
// A target 2 m by 2 m standing 0.3 m higher per metre of range.
constexpr float kTargetSize = 2.0f, kTargetRise = 0.3f;
// Rounds of projectile kind 23 spread a little more than the row's dispersion.
constexpr uint32_t kWideSpreadKind = 23;
constexpr float kWideSpreadExtra = 0.0008901179f;
constexpr float kSupportWeightKg = 275.0f, kSupportValue = 6.0f;

struct Candidate {
    uint32_t type = 0;
    int32_t rounds = 0;
    uint32_t entry = 0;
    float muzzleVelocity = 0.0f;
};

// The values of one range: the largest `count` of them are summed, heaviest
// first. Each value is kept with how many times it was put in.
class LargestValues {
public:
    void clear() { values_.clear(); }
    void add(float value, int32_t times) {
        if (times > 0) values_.emplace_back(value, times);
    }
    // The `count` largest, the i-th weighted decay^i.
    float sumOfLargest(int32_t count, float decay) {
        std::sort(values_.begin(), values_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        float sum = 0.0f, weight = 1.0f;
        for (const auto& [value, times] : values_) {
            for (int32_t i = 0; i < times && count > 0; ++i, --count) {
                sum += value * weight;
                weight *= decay;
            }
            if (count <= 0) break;
        }
        return sum;
    }

private:
    std::vector<std::pair<float, int32_t>> values_;
};

template <size_t N>
int32_t entryIndex(const std::array<AmmunitionEntry, N>& list, uint32_t type) {
    for (size_t i = 0; i < N && list[i].ammunitionType != 0; ++i)
        if (list[i].ammunitionType == type) return int32_t(i);
    return -1;
}

// The rounds to rate: every entry of the list (each `allRounds` times), or the
// carried types the list holds with their own rounds; each then replaced as
// the battle's date requires and found again in the list.
template <size_t N>
std::vector<Candidate> candidates(const std::array<AmmunitionEntry, N>& list, const RatedAmmunition* carried,
                                  int32_t allRounds, uint32_t month, uint32_t year) {
    std::vector<Candidate> out;
    if (!carried) {
        for (size_t i = 0; i < N && list[i].ammunitionType != 0; ++i) out.push_back({list[i].ammunitionType, allRounds});
    } else {
        for (const auto& [type, rounds] : *carried)
            if (type != 0 && entryIndex(list, type) >= 0) out.push_back({type, rounds});
    }
    std::vector<Candidate> found;
    for (Candidate c : out) {
        if (c.type < kAmmunitionRows) ammunitionForDate(c.type, int32_t(month), int32_t(year));
        const int32_t i = entryIndex(list, c.type);
        if (i < 0) continue;  // a table that breaks its own rule: the substitute has no entry to rate by
        c.entry = uint32_t(i);
        c.muzzleVelocity = list[size_t(i)].muzzleVelocity;
        found.push_back(c);
    }
    return found;
}

// Blast distance and fragment figure of each type, computed once per rating.
class RoundFigures {
public:
    std::pair<float, float> of(uint32_t type) {
        auto it = cache_.find(type);
        if (it == cache_.end()) {
            const AmmunitionRow& row = ammunitionTableRow(type);
            it = cache_.emplace(type, std::pair<float, float>{blastRadius(row), fragmentValue(row)}).first;
        }
        return it->second;
    }

private:
    std::map<uint32_t, std::pair<float, float>> cache_;
};

// The armour value of a round at a range, weighed by how likely it hits.
float armourAtRange(const RangeTable* table, uint32_t type, float r, float dispersion) {
    float speed = 0.0f;
    if (!table || !table->lookup(nullptr, nullptr, nullptr, &speed, r, 0.0f)) return 0.0f;
    const AmmunitionRow& row = ammunitionTableRow(type);
    float k = armourValue(row, false, speed);
    if (k > 0.001f) {
        const uint32_t warheadClassNumber = warheadRow(row.warhead).warheadClass;
        if (isLaunchedWarheadClass(warheadClassNumber))
            k *= warheadClass(warheadClassNumber).hitFactor;
        else
            k *= estimateHitChance(*table, r, kTargetRise * r, kTargetSize, kTargetSize, dispersion);
    }
    return k;
}

float carriedItemMass(uint32_t type) { return type < kCarriedItemTypes ? carriedItemMassKg[type] : 0.0f; }

// A crew-served piece weighs with the parts it needs carried: the first, and
// the second only beside a first.
float withRequiredParts(float weightKg, const std::array<uint32_t, 2>& parts) {
    if (parts[0] == 0) return weightKg;
    return weightKg + carriedItemMass(parts[0]) + (parts[1] != 0 ? carriedItemMass(parts[1]) : 0.0f);
}

// Optics lift the value against men: sights of the better classes more.
float opticsFactor(uint32_t visionDevice) {
    const uint32_t kind = opticsDevice(visionDevice).visionKind;
    const bool sighted = kind == 2 || kind == 3 || kind == 5 || (kind >= 16 && kind <= 24);
    if (!sighted || kind >= kVisionKinds) return 1.0f;
    const uint32_t opticsClass = visionKindTable[kind].opticsClass;
    return opticsClass >= 4 && opticsClass <= 9 ? 1.35f : 1.15f;
}

}  // namespace

float crewCarryMobility(float w) {
    if (w <= 100.0f) return std::max(0.5f, 0.85f - 0.01f * w);
    return 0.15f * (1.0f - std::clamp(w / 4000.0f, 0.0f, 1.0f));
}

EffectivenessFigures weaponEffectiveness(uint32_t weaponRow, const RatedAmmunition* ammunition, uint32_t month,
                                         uint32_t year, float rateScale) {
    EffectivenessFigures out;
    const WeaponRow& row = weaponTableRow(weaponRow);
    const bool ownRate = row.sustainedRate != 0;
    const float rate = ownRate ? float(row.sustainedRate) * rateScale : float(weaponKind(row.weaponKind).defaultSustainedRate);
    const int32_t nA = int32_t(2.0f * (rate + 5.0f));
    const int32_t nP = int32_t(8.0f * std::sqrt(std::max(rate, 0.0f)));
    const int32_t nP0 = ownRate ? nP : int32_t(weaponKind(row.weaponKind).ratingParameter);
    const std::vector<Candidate> rounds =
        candidates(row.ammunitionList, ammunition, std::max({nA, nP, nP0}), month, year);

    RoundFigures figures;
    LargestValues armour, personnel;
    float armourSum = 0.0f, personnelSum = 0.0f;
    for (size_t ri = 0; ri < weaponRatingRanges.size(); ++ri) {
        const float r = weaponRatingRanges[ri];
        if (r > row.maximumRange + 0.1f) break;
        armour.clear();
        personnel.clear();
        const int32_t personnelCount = ri < 2 ? nP0 : nP;
        for (const Candidate& c : rounds) {
            const float v = c.muzzleVelocity;
            if (r > 0.088f * v * v) continue;
            const auto [b, f] = figures.of(c.type);
            const AmmunitionRow& a = ammunitionTableRow(c.type);
            const float dispersion = row.dispersion + (a.projectileKind == kWideSpreadKind ? kWideSpreadExtra : 0.0f);
            const float k = armourAtRange(requireWeaponRangeTable(weaponRow, c.entry), c.type, r, dispersion);
            const float lethality = supportValue(c.type, r, b, f);
            const float strike = v > 0.0f ? std::min(1.0f, 0.25f / std::sqrt(r / v)) : 0.0f;
            const float p = std::max(lethality, strike * std::min(1.0f, 1.9f * std::pow(a.massKg, 0.19085f)));
            armour.add(k, std::min(c.rounds, nA));
            personnel.add(p, std::min(c.rounds, personnelCount));
        }
        armourSum += armour.sumOfLargest(nA, 0.9f);
        personnelSum += personnel.sumOfLargest(personnelCount, 1.0f);
    }
    out.antiArmour = armourSum / kWeaponArmourNorm;
    out.antiPersonnel = personnelSum / kWeaponPersonnelNorm * opticsFactor(row.visionDevice);
    out.support = row.weightKg >= kSupportWeightKg ? kSupportValue : 0.0f;
    if (weaponRow > 0 && row.crewServed) {
        out.mobility = crewCarryMobility(withRequiredParts(row.weightKg, row.requiredParts));
    }
    return out;
}

EffectivenessFigures launcherEffectiveness(uint32_t launcherRow, const RatedAmmunition* ammunition, uint32_t month,
                                           uint32_t year) {
    EffectivenessFigures out;
    const LauncherRow& row = launcherTableRow(launcherRow);
    // A launcher that can be reloaded fires a few rounds at a target; a
    // disposable one a single round.
    const bool reloads = row.rateOfFire != 0;
    const int32_t nA = reloads ? 2 : 1, nP = reloads ? 4 : 1;
    const std::vector<Candidate> rounds = candidates(row.ammunitionList, ammunition, std::max(nA, nP), month, year);

    RoundFigures figures;
    LargestValues armour, personnel;
    float armourSum = 0.0f, personnelSum = 0.0f;
    for (const float r : launcherRatingRanges) {
        if (r < row.minimumRange - 0.1f || r > row.maximumRange + 0.1f) continue;
        armour.clear();
        personnel.clear();
        for (const Candidate& c : rounds) {
            const auto [b, f] = figures.of(c.type);
            const float k = armourAtRange(launcherRangeTable(launcherRow, c.entry), c.type, r, row.dispersion);
            armour.add(k, std::min(c.rounds, nA));
            personnel.add(supportValue(c.type, r, b, f), std::min(c.rounds, nP));
        }
        armourSum += armour.sumOfLargest(nA, 1.0f);
        personnelSum += personnel.sumOfLargest(nP, 1.0f);
    }
    out.antiArmour = armourSum / kLauncherArmourNorm;
    out.antiPersonnel = personnelSum / kLauncherPersonnelNorm;
    if (launcherRow <= 9 && row.crewServed) {
        out.mobility = crewCarryMobility(withRequiredParts(row.weightKg, row.requiredParts));
    }
    return out;
}

EffectivenessFigures mortarEffectiveness(uint32_t mortarRow) {
    EffectivenessFigures out;
    const MortarRow& row = mortarTableRow(mortarRow);
    const uint32_t r = row.rowNumber;
    // What cover takes off the burst: the heavier rows 3 and 4 lose more.
    const float cover = r == 0 ? 0.36f : (r == 3 || r == 4) ? 0.52f : 0.40f;
    const MortarAmmunitionEntry& first = row.ammunitionList[0];
    if (first.ammunitionType != 0) {
        const AmmunitionRow& a = ammunitionTableRow(first.ammunitionType);
        const float b = std::max(blastRadius(a) - cover, 0.0f), f = std::max(fragmentValue(a) - cover, 0.0f);
        out.antiPersonnel = 0.01725f * (b + f) * std::sqrt(float(std::max(row.rateOfFire, 0))) *
                            std::min(1.0f, std::sqrt(std::max(first.rangeLimit, 0.0f) / 2000.0f));
        out.antiArmour = 0.15f * out.antiPersonnel;
    }
    // Some rows carry their parts inside the weight already.
    float w = row.weightKg;
    if (r != 0 && r != 3 && r != 4 && r != 9) w += carriedItemMass(row.requiredParts[0]);
    if (r != 0 && r != 3 && r != 4 && r != 6 && r != 9) w += carriedItemMass(row.requiredParts[1]);
    out.mobility = crewCarryMobility(w);
    return out;
}

EffectivenessFigures grenadeEffectiveness(uint32_t grenadeType) {
    EffectivenessFigures out;
    if (grenadeType >= 5 && grenadeType <= 12) {
        out.support = 0.01f;
    } else {
        out.antiArmour = out.antiPersonnel = 0.002f;
    }
    return out;
}
