/*
 * Rates how well a soldier suits a split of a given kind. Soldier::splitScore copies what matters
 * from the soldier and his world into plain fact structs, and soldierSplitScore adds it all up
 * without touching the game again. The weapons give the starting value, by a rule that depends on
 * the kind; gear, duties, grenades, quality and wounds then shift it. The sum can end below zero.
 */
#include "soldiers/loadout/split_score.h"

#include <algorithm>

#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/unit.h"

namespace {

constexpr int32_t kWeaponClassSplitValues[12] = {2000, 1600, 1600, 2000, 2400, 2400, 2700, 2900, 2900, 3000, 3000, 9000};
constexpr int32_t kShortRangeSplitLimit = 1300;
// These count in full when kind is 4; for the kinds that reach the end of weaponSplitScore a tenth
// of them is charged as penalty instead.
constexpr int32_t kDisposableLauncherSplit = 9000, kLauncherSplit = 15000;

// Roles that carry a weapon or duty the team that stays needs.
bool splitIsKeptRole(uint32_t role) {
    return (role >= 2 && role <= 6) || role == 16 || role == 17 || role == 27 || role == 31 || role == 32;
}

// Every value in the class table lies above 1300, so a short-range weapon of a listed class comes
// out at exactly 1300, while a class of 12 or more stays at 0.
int32_t fieldArmValue(const SplitWeaponFacts& w) {
    const int32_t v = weaponClassSplitValue(w.weaponClass);
    return w.shortRange ? std::min(v, kShortRangeSplitLimit) : v;
}

}  // namespace

int32_t weaponClassSplitValue(uint32_t weaponClass) {
    return weaponClass < 12 ? kWeaponClassSplitValues[weaponClass] : 0;
}

int32_t weaponBaseSplitValue(const SplitWeaponFacts& w) {
    if (w.fieldArm) return fieldArmValue(w);
    if (w.special) return 1000;
    return w.disposable ? -100 : -300;
}

// The penalty is added to and never reset, so the caller sets it to 0 once and lets both weapons
// of a soldier pile onto it.
int32_t weaponSplitScore(const SplitWeaponFacts& w, uint32_t kind, int32_t& penalty) {
    const int32_t base = weaponBaseSplitValue(w);
    const bool antiArmourClose = w.antiArmourAt75m > 0.0f;
    if (kind == 4) {
        if (w.fireKind == 1) return w.disposable ? kDisposableLauncherSplit : kLauncherSplit;
        if (w.crewServed || w.needsAssistant) penalty += 5000;
        return antiArmourClose ? 4000 : base / 2;
    }
    // A rated field arm leaves here, before any penalty. What goes on is a weapon that is neither
    // field arm nor special, or a field arm whose class has no value.
    if (w.fieldArm && base > 0) return base;
    if (!w.fieldArm && w.special) return 1000;
    if (w.fireKind == 0) penalty += 1000;
    if (w.fireKind == 1) {
        penalty += (w.disposable ? kDisposableLauncherSplit : kLauncherSplit) / 10;
    } else if (!w.crewServed && !w.needsAssistant) {
        // The base is 0 or less by now, so only a weapon with a close anti-armour value adds
        // anything: 4000 / 10 = 400. For a base of -300 the result is -15, which the max turns
        // into 0.
        const int32_t t = antiArmourClose ? 4000 : base / 2;
        penalty += std::max(0, t / 10);
    }
    return base;
}

int32_t soldierSplitScore(const SplitSoldierFacts& s, uint32_t kind) {
    int32_t score = 0;
    if (kind == 5) {
        // Kind 5 has its own scale: a special weapon gets no 1000 here but counts as -100 or -300,
        // and 0 stands for an empty slot.
        auto value = [](const SplitWeaponFacts* w) {
            if (!w) return 0;
            return w->fieldArm ? fieldArmValue(*w) : (w->disposable ? -100 : -300);
        };
        const int32_t a = value(s.primary), b = value(s.secondary);
        // With both slots filled, two positive values give the higher one, but a single negative
        // value wins over a positive one: 2000 and -300 give -300.
        if (a == 0) score = b;
        else if (b == 0) score = a;
        else if (a > 0 && b > 0) score = std::max(a, b);
        else score = std::min(a, b);
    } else {
        int32_t penalty = 0;
        // Starting from 0 means a weapon of negative worth cannot lower the score by itself; only
        // the penalty does. A lone plain small arm with kind 3 gives 0 - 1000.
        int32_t best = 0;
        if (s.primary) best = std::max(best, weaponSplitScore(*s.primary, kind, penalty));
        if (s.secondary) best = std::max(best, weaponSplitScore(*s.secondary, kind, penalty));
        score = best - penalty;
    }
    // Gear he lacks raises the score, so a soldier with none of the six items gains 3300. The
    // first bonus needs both of the first two flags clear.
    if (!s.gearFlags[0] && !s.gearFlags[1]) score += 1200;
    if (!s.gearFlags[2]) score += 200;
    if (!s.gearFlags[3]) score += 50;
    if (!s.equipmentFlags[1]) score += 50;
    if (!s.equipmentFlags[3]) score += 600;
    if (!s.radioClass) score += 1200;
    if (s.serves) score -= 750;
    if (!isObserverRole(s.role)) score += 5000;
    bool skipRoleTenPenalty = false;
    switch (kind) {
        case 4:
            score += 250 * s.grenadeCount + 10 * s.counter;
            if (s.role == 9) score += 3000;
            if (splitIsKeptRole(s.role)) score -= 1000;
            break;
        case 5:
        case 6:
            // Grenades and the counter now count against him: 2 grenades and a counter of 3 cost
            // 1300, where the default case would add 6000.
            score -= 500 * s.grenadeCount + 100 * s.counter;
            if (s.role == 9) score -= 3000;
            // Role 6 is also a kept role, so it must be tested first to cost 1500 instead of 5000.
            if (s.role == 6) {
                score -= 1500;
                skipRoleTenPenalty = true;
            } else if (splitIsKeptRole(s.role)) {
                score -= 5000;
            }
            break;
        default: score += 1500 * s.grenadeCount + 1000 * s.counter; break;
    }
    if (!skipRoleTenPenalty && s.role == 10) score -= 2000;
    if (s.inGivenUnit) score += kind == 3 ? 300 : 50;
    if (kind != 5 && kind != 6) score += 140 * int32_t(s.level) + 130 * int32_t(s.motivation) + 250 * int32_t(s.fitness);
    if (s.woundLevel == 0) score += 800;
    return score;
}

int32_t Soldier::splitScore(uint32_t kind, Unit* a) const {
    const SoldierWorld& world = soldierWorld();
    SplitWeaponFacts primary, secondary;
    SplitSoldierFacts f;
    // A slot pointer is set only when there is a weapon, and it points at a local struct, so the
    // facts must not outlive this call.
    if (primaryWeapon) {
        primary = world.splitWeaponFacts(primaryWeapon);
        f.primary = &primary;
    }
    if (secondaryWeapon) {
        secondary = world.splitWeaponFacts(secondaryWeapon);
        f.secondary = &secondary;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        // Byte i of the gear word, lowest byte first: 0x00010000 sets entry 2 alone.
        f.gearFlags[i] = uint8_t(gear.gearFlags >> (8 * i));
        f.equipmentFlags[i] = gear.equipmentFlags[i];
    }
    f.radioClass = gear.singleFlag;
    f.grenadeCount = gear.count;
    f.counter = gear.counter;
    f.serves = servedSoldier != nullptr;
    f.role = role();
    f.level = level;
    f.motivation = motivation;
    f.fitness = fitness;
    f.woundLevel = woundLevel;
    if (a) {
        std::vector<Soldier*> members;
        a->collectMembers(members, true);
        f.inGivenUnit = std::find(members.begin(), members.end(), this) != members.end();
    }
    return soldierSplitScore(f, kind);
}
