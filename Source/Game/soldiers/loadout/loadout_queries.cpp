#include "soldiers/loadout/loadout_queries.h"

#include <algorithm>

#include "units/supply/ammo_tally.h"

namespace {
constexpr int32_t kAlwaysAvailable = 7;
constexpr uint32_t kLastSoldierType = 994;
constexpr float kHeavyWeaponKg = 100.0f;
constexpr float kHeavyLauncherKg = 70.0f;

bool isWeaponRow(uint32_t row) { return row >= kFirstWeaponRowType && row <= kLastWeaponRowType; }
bool isPairedType(uint32_t t) { return t >= kFirstPairedType && t <= kLastPairedType; }

// The rows a weapon type stands for once resolved for a nation: one row, or
// both rows of a paired type.
std::vector<uint32_t> resolvedRows(const LoadoutSources& src, uint32_t weaponType, uint32_t nation) {
    const uint32_t picked = src.pickWeaponType(weaponType, nation);
    if (isPairedType(picked)) {
        const auto [a, b] = src.pairedRows(picked);
        return {a, b};
    }
    if (isWeaponRow(picked)) return {picked};
    return {};
}
}  // namespace

bool soldierTypeWeapons(const LoadoutSources& src, uint32_t type, uint32_t nation,
                        std::vector<WeaponListEntry>* weapons, std::vector<uint32_t>* carriedItems) {
    const LoadoutFacts l = src.loadout(type);
    const KitFacts k = src.kit(type);
    if (carriedItems && l.carriedItem != 0) carriedItems->push_back(l.carriedItem);
    bool crewServed = false;
    for (uint32_t weaponType : {l.mainWeapon, k.extraWeapon}) {
        const uint32_t row = src.resolveWeaponVariant(src.pickWeaponType(weaponType, nation));
        if (row >= 1 && isWeaponRow(row) && src.weaponCrewServed(row)) {
            crewServed = true;
            if (weapons) weapons->push_back({0, row});
        }
    }
    if (k.launcher >= 1 && k.launcher <= 9 && src.launcherCrewServed(k.launcher)) {
        crewServed = true;
        if (weapons) weapons->push_back({1, k.launcher});
    }
    if (l.mortar != 0) {
        crewServed = true;
        if (weapons) weapons->push_back({2, l.mortar});
    }
    return crewServed;
}

int32_t weaponTypeAvailability(const LoadoutSources& src, uint32_t t, uint32_t month, uint32_t year,
                               uint32_t nation) {
    if (t == 0) return kAlwaysAvailable;
    if (isWeaponRow(t)) return src.weaponAvailability(t, month, year, nation);
    if (isPairedType(t)) {
        const auto [a, b] = src.pairedRows(t);
        return std::min(src.weaponAvailability(a, month, year, nation), src.weaponAvailability(b, month, year, nation));
    }
    if (t >= kFirstChoiceListType) {
        // A list is as available as its best entry; an empty entry always is.
        int32_t best = 0;
        for (uint32_t entry : src.choiceEntries(t))
            best = std::max(best, entry == 0 ? kAlwaysAvailable : weaponTypeAvailability(src, entry, month, year, nation));
        return best;
    }
    return kAlwaysAvailable;
}

int32_t soldierTypeAvailability(const LoadoutSources& src, uint32_t type, uint32_t month, uint32_t year,
                                uint32_t nation) {
    const LoadoutFacts l = src.loadout(type);
    const KitFacts k = src.kit(type);
    int32_t v = std::min(weaponTypeAvailability(src, l.mainWeapon, month, year, nation), kAlwaysAvailable);
    if (l.mortar != 0) v = std::min(v, src.mortarAvailability(l.mortar, month, year, nation));
    if (k.launcher >= 1 && k.launcher <= 9) v = std::min(v, src.launcherAvailability(k.launcher, month, year, nation));
    return v;
}

bool soldierTypeHasHeavyWeapon(const LoadoutSources& src, uint32_t type, uint32_t nation) {
    if (type == 0) return false;
    const LoadoutFacts l = src.loadout(type);
    for (uint32_t row : resolvedRows(src, l.mainWeapon, nation))
        if (src.weaponWeightKg(row) > kHeavyWeaponKg) return true;
    const KitFacts k = src.kit(type);
    if (k.launcher >= 1 && k.launcher <= 9) {
        const uint32_t launcher = src.pickLauncherType(k.launcher);
        if (launcher != 0 && src.launcherWeightKg(launcher) >= kHeavyLauncherKg) return true;
    }
    return false;
}

void soldierTypeEquipment(const LoadoutSources& src, uint32_t type, uint32_t nation, uint32_t month, uint32_t year,
                          AmmoTally& out) {
    if (type < 1 || type > kLastSoldierType) return;
    const LoadoutFacts l = src.loadout(type);
    const KitFacts k = src.kit(type);
    AmmoTally tally;
    if (l.defaultLoads > 0) {
        std::vector<uint32_t> rows = resolvedRows(src, l.mainWeapon, nation);
        for (uint32_t row : resolvedRows(src, k.extraWeapon, nation)) rows.push_back(row);
        for (uint32_t row : rows) tally.add(src.weaponFirstAmmo(row), src.weaponRoundsPerLoad(row));
    }
    for (const AmmoEntry& e : l.extraAmmo) {
        if (e.type == 0) break;
        tally.add(src.ammunitionForDate(e.type, month, year), e.count);
    }
    for (const AmmoEntry& e : k.ammo) {
        if (e.type == 0) break;
        tally.add(src.ammunitionForDate(e.type, month, year), e.count);
    }
    if (k.launcher >= 1 && k.launcher <= 9) {
        const uint32_t launcher = src.pickLauncherType(k.launcher);
        if (launcher != 0) {
            bool fires = false;
            for (const auto& [ammo, n] : tally.byType()) fires = fires || src.launcherFires(launcher, ammo);
            if (!fires) tally.add(src.launcherDefaultAmmo(launcher), 1);
        }
    }
    out.merge(tally);
}
