/*
 * Answers what a kind of soldier carries, and how useful, available or heavy it is, by joining his
 * loadout and kit facts with the weapon, launcher and mortar facts behind a LoadoutSources. Weapon
 * types are narrowed to weapon rows, by a nation's pick or by walking a whole choice list, and the
 * row values are combined by best, worst, sum or product. FigureTableLoadouts supplies the soldier
 * type side from the figure tables. The hooks near the end pass the unit tables' questions to one
 * shared source, which installSoldierTypeSources must set first and which must outlive its use.
 */
#include "soldiers/loadout/loadout_queries.h"

#include <algorithm>

#include "soldiers/figure/figure_tables.h"
#include "soldiers/figure/uniform_choice.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/supply/ammo_tally.h"
#include "units/tables/team_types.h"
#include "units/tables/unit_rating.h"

namespace {
constexpr int32_t kAlwaysAvailable = 7;
constexpr uint32_t kLastSoldierType = 994;
constexpr float kHeavyWeaponKg = 100.0f;
constexpr float kHeavyLauncherKg = 70.0f;

// Rows are 1 to 140, pairs 142 to 145 and choice lists 147 and up. Types 0, 141 and 146 fall in
// none of these ranges.
bool isWeaponRow(uint32_t row) { return row >= kFirstWeaponRowType && row <= kLastWeaponRowType; }
bool isPairedType(uint32_t t) { return t >= kFirstPairedType && t <= kLastPairedType; }
bool isKitLauncher(uint32_t l) { return l >= 1 && l <= 9; }

// The rows a weapon type stands for once resolved for a nation: one row, or
// both rows of a paired type.
std::vector<uint32_t> resolvedRows(const LoadoutSources& src, uint32_t weaponType, uint32_t nation) {
    // The pick comes first because a choice list may give a pair, which then still has to be
    // split. A pick that is neither row nor pair yields an empty list, and the callers' loops
    // simply do nothing.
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
    // Either list may be null when only the yes or no is wanted; the return value does not depend
    // on them.
    if (carriedItems && l.carriedItem != 0) carriedItems->push_back(l.carriedItem);
    bool crewServed = false;
    for (uint32_t weaponType : {l.mainWeapon, k.extraWeapon}) {
        // A choice list is picked for the nation and a pair is then reduced to its one weapon row,
        // so a pair adds at most one entry here, while resolvedRows returns both rows.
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
    // A mortar counts as crew-served without asking the tables, unlike weapons and launchers.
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
        // Both halves of a pair are needed, so the scarcer one decides: 5 and 2 give 2.
        return std::min(src.weaponAvailability(a, month, year, nation), src.weaponAvailability(b, month, year, nation));
    }
    if (t >= kFirstChoiceListType) {
        // A list is as available as its best entry; an empty entry always is.
        int32_t best = 0;
        // Entries may be pairs or further lists, hence the recursion. Without an empty entry, a
        // row at 3 and a pair at 6 and 2 give max(3, 2) = 3; one empty entry lifts the list to 7.
        for (uint32_t entry : src.choiceEntries(t))
            best = std::max(best, entry == 0 ? kAlwaysAvailable : weaponTypeAvailability(src, entry, month, year, nation));
        return best;
    }
    // Types 141 and 146 reach this line and count as always available.
    return kAlwaysAvailable;
}

int32_t soldierTypeAvailability(const LoadoutSources& src, uint32_t type, uint32_t month, uint32_t year,
                                uint32_t nation) {
    const LoadoutFacts l = src.loadout(type);
    const KitFacts k = src.kit(type);
    // The scarcest part decides for the whole soldier: a main weapon at 5, a mortar at 3 and a
    // launcher at 7 give 3. The kit's extra weapon is not asked about.
    int32_t v = std::min(weaponTypeAvailability(src, l.mainWeapon, month, year, nation), kAlwaysAvailable);
    if (l.mortar != 0) v = std::min(v, src.mortarAvailability(l.mortar, month, year, nation));
    if (k.launcher >= 1 && k.launcher <= 9) v = std::min(v, src.launcherAvailability(k.launcher, month, year, nation));
    return v;
}

bool soldierTypeHasHeavyWeapon(const LoadoutSources& src, uint32_t type, uint32_t nation) {
    if (type == 0) return false;
    const LoadoutFacts l = src.loadout(type);
    // The weapon limit is strict and the launcher limit is not: a weapon of exactly 100 kg is not
    // heavy, but a launcher of exactly 70 kg is. One heavy half of a pair is enough.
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
    // A type outside 1 to 994 leaves out as it was.
    if (type < 1 || type > kLastSoldierType) return;
    const LoadoutFacts l = src.loadout(type);
    const KitFacts k = src.kit(type);
    // The type's own ammunition is gathered apart from out, so the launcher test below sees only
    // what this soldier brings and not rounds that others have already added.
    AmmoTally tally;
    if (l.defaultLoads > 0) {
        std::vector<uint32_t> rows = resolvedRows(src, l.mainWeapon, nation);
        for (uint32_t row : resolvedRows(src, k.extraWeapon, nation)) rows.push_back(row);
        // Both halves of a paired type add their first ammunition, and so does the kit's extra
        // weapon.
        for (uint32_t row : rows) tally.add(src.weaponFirstAmmo(row), src.weaponRoundsPerLoad(row));
    }
    for (const AmmoEntry& e : l.extraAmmo) {
        // Type 0 ends the list, so an entry after a gap is not read.
        if (e.type == 0) break;
        // The listed type is exchanged for the one that suits the date before it is counted, so
        // the launcher test compares dated types.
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
            // The default round is added only if nothing gathered so far fits the launcher, so
            // this has to run after the loadout and kit lists. One fitting type is enough to leave
            // the tally alone.
            for (const auto& [ammo, n] : tally.byType()) fires = fires || src.launcherFires(launcher, ammo);
            if (!fires) tally.add(src.launcherDefaultAmmo(launcher), 1);
        }
    }
    out.merge(tally);
}

// ---- The roster rating ----

namespace {

// Grenades of types 5..12 are smoke and signals: they support; the others add
// a little against men and armour.
constexpr uint32_t kFirstSupportGrenade = 5, kLastSupportGrenade = 12;
// The uniform's weight a soldier carries without losing pace, kg.
constexpr float kFreeUniformKg = 4.0823317f;
// Indexed by the uniform's load class, 0 to 4; soldierTypeRating sends a higher class to entry 0.
constexpr float kRatingSupportByLoadClass[5] = {0.642f, 0.663f, 0.824f, 0.903f, 1.0f};

}  // namespace

SoldierTypeRatingValues soldierTypeRating(const LoadoutSources& src, uint32_t type, uint32_t nation, uint32_t branch,
                                          uint32_t month, uint32_t year, uint32_t uniformTags,
                                          const RatingAmmunition& ammunition) {
    SoldierTypeRatingValues v;
    const LoadoutFacts l = src.loadout(type);
    const KitFacts k = src.kit(type);
    std::vector<uint32_t> weapons = resolvedRows(src, l.mainWeapon, nation);
    for (uint32_t row : resolvedRows(src, k.extraWeapon, nation)) weapons.push_back(row);
    // Armour and personnel values take the best weapon, since a second gun does not make the first
    // one better, while support adds up and each weapon's mobility factor multiplies. From the
    // starting 0.5, factors of 0.8 and 0.9 leave 0.36.
    for (uint32_t row : weapons) {
        const WeaponEffectiveness e = src.weaponEffectiveness(row, ammunition, month, year);
        v.ratingA = std::max(v.ratingA, e.antiArmour);
        v.ratingB = std::max(v.ratingB, e.antiPersonnel);
        v.ratingC += e.support;
        v.mobility *= e.mobility;
    }
    if (l.mortar != 0) {
        const WeaponEffectiveness e = src.mortarEffectiveness(l.mortar);
        v.ratingA = std::max(v.ratingA, e.antiArmour);
        v.ratingB = std::max(v.ratingB, e.antiPersonnel);
        v.mobility *= e.mobility;
        // Zero is the lowest cap, so the role limit further down cannot raise it again.
        v.cap = 0;
    }
    if (isKitLauncher(k.launcher)) {
        float p = 1.0f;
        const uint32_t launcher = src.pickLauncherTypeWithChance(k.launcher, p);
        if (launcher != 0) {
            const WeaponEffectiveness e = src.launcherEffectiveness(launcher, ammunition, month, year);
            // An uncertain launcher counts by its chance: 0.6 at a chance of 0.5 competes as 0.3.
            v.ratingA = std::max(v.ratingA, e.antiArmour * p);
            v.ratingB = std::max(v.ratingB, e.antiPersonnel * p);
            // The factor is blended towards 1 by the chance of carrying the launcher. With
            // mobility 0.6 and a chance of 0.5 it is 0.5 * (0.6 - 1) + 1 = 0.8; at chance 0 it
            // would be 1.
            v.mobility *= p * (e.mobility - 1.0f) + 1.0f;
        }
    }
    for (const AmmoEntry& g : l.grenades) {
        // The count decides whether an entry matters, and its size does not: one grenade or five
        // of a type add the same.
        if (g.count == 0) continue;
        if (g.type >= kFirstSupportGrenade && g.type <= kLastSupportGrenade) {
            v.ratingC += 0.01f;
        } else {
            v.ratingA += 0.002f;
            v.ratingB += 0.002f;
        }
    }
    const KitGearFacts& gear = k.gear;
    // The gear flags do not add up. Any of the first three gives 0.04, and the fourth gives 0.03
    // only when none of those is set.
    const float r1 = (gear.gearFlags[0] || gear.gearFlags[1] || gear.gearFlags[2]) ? 0.04f
                     : gear.gearFlags[3]                                          ? 0.03f
                                                                                  : 0.0f;
    float r2 = gear.visionDevice != 0 ? 0.02f : 0.0f;
    if (gear.equipmentFlags[0]) r2 += 0.01f;
    if (gear.equipmentFlags[1]) r2 += 0.01f;
    if (gear.equipmentFlags[3]) r2 += 0.5f;
    if (gear.singleFlag) r2 += 0.5f;
    // These bonuses do add up: a vision device and a count of 2 give 0.02 + 0.06 = 0.08, which
    // goes to both the armour and the personnel rating.
    r2 += 0.03f * float(gear.count) + 0.02f * float(gear.afterCount);
    v.ratingA += r1 + r2;
    v.ratingB += r1 + r2;
    // The uniform is chosen for the first resolved row, which is the main weapon's if it has one,
    // else the extra weapon's, and 0 for a soldier without either.
    const UniformLoadFacts u =
        src.uniformLoad(type, nation, branch, weapons.empty() ? 0 : weapons.front(), month, year, uniformTags);
    v.ratingC += kRatingSupportByLoadClass[u.loadClass <= 4 ? u.loadClass : 0];
    // Weight beyond the free allowance slows him, up to 30 kg of excess. An excess of 6 kg gives a
    // factor of 0.9, and 30 kg or more gives 0.5; a lighter uniform gives no bonus.
    v.mobility *= 1.0f - std::clamp(u.weightKg - kFreeUniformKg, 0.0f, 30.0f) / 60.0f;
    const uint32_t role = src.soldierTypeRole(type);
    if (isObserverRole(role)) {
        v.ratingB += 0.7f;
        v.ratingA += 0.14f;
    }
    // The smaller value wins, so the usual 100 drops to 10 while a mortar's 0 stays.
    if (role == 11 || role == 12) v.cap = std::min(v.cap, 10u);
    // Clamping waits until every bonus is in, so the intermediate sums may pass 1. The support
    // rating is only scaled and can end above 1.
    v.ratingA = std::clamp(v.ratingA, 0.0f, 1.0f);
    v.ratingB = std::clamp(v.ratingB, 0.0f, 1.0f);
    v.mobility = std::clamp(v.mobility, 0.0f, 1.0f);
    v.ratingC *= 0.7f;
    return v;
}

// ---- The figure tables as loadout sources ----

LoadoutFacts FigureTableLoadouts::loadout(uint32_t soldierType) const {
    const SoldierFigureTables& t = soldierFigureTables();
    // The soldier type's row names its loadout row, so two types can share one loadout.
    const LoadoutRow& row = t.loadout(t.soldierType(soldierType).loadout);
    LoadoutFacts f;
    f.mainWeapon = row.mainWeaponType;
    f.mortar = row.mortarType;
    // The table value is signed; a negative one becomes 0 here instead of turning into a huge
    // unsigned number.
    f.defaultLoads = row.defaultLoads > 0 ? uint32_t(row.defaultLoads) : 0;
    for (size_t i = 0; i < 2; ++i) f.extraAmmo[i] = {row.extraAmmoType[i], row.extraAmmoCount[i]};
    f.carriedItem = row.carriedItemType;
    f.grenades = {AmmoEntry{row.grenadeTypeA, row.grenadeCountA}, AmmoEntry{row.grenadeTypeB, row.grenadeCountB}};
    return f;
}

KitFacts FigureTableLoadouts::kit(uint32_t soldierType) const {
    const SoldierFigureTables& t = soldierFigureTables();
    const SoldierKitRow& row = t.kit(t.soldierType(soldierType).kit);
    KitFacts f;
    f.extraWeapon = row.extraWeaponType;
    f.launcher = row.launcherType;
    for (size_t i = 0; i < 3; ++i) f.ammo[i] = {row.ammoType[i], row.ammoCount[i]};
    f.gear.gearFlags = row.gearFlags;
    f.gear.visionDevice = row.visionDevice;
    f.gear.equipmentFlags = row.equipmentFlags;
    f.gear.singleFlag = row.singleFlag;
    f.gear.count = row.count;
    return f;
}

uint32_t FigureTableLoadouts::soldierTypeRole(uint32_t soldierType) const {
    return soldierFigureTables().soldierType(soldierType).role;
}

UniformLoadFacts FigureTableLoadouts::uniformLoad(uint32_t soldierType, uint32_t nation, uint32_t branch,
                                                  uint32_t weaponRow, uint32_t month, uint32_t year,
                                                  uint32_t /*uniformTags*/) const {
    const SoldierFigureTables& t = soldierFigureTables();
    const uint32_t uniform = chooseUniform(t.soldierType(soldierType).uniformChoice, nation, branch, 0, weaponRow,
                                           int32_t(month), int32_t(year));
    // Without a uniform the result is load class 0 and weight 0, so the rating uses the first
    // support entry and takes nothing off mobility.
    if (uniform == 0) return {};
    const UniformKitRow& kit = t.uniformKit(t.uniform(uniform).kitRow);
    return {kit.loadClass, kit.weightKg};
}

// ---- The roster's hook ----

namespace {

// This pointer is borrowed, not owned. Null means no source is installed, and the hooks that need
// one test for it.
const LoadoutSources* installedRatingSources = nullptr;

void ratingHookEquipment(uint32_t soldierType, uint32_t nation, uint32_t month, uint32_t year, AmmoTally& out) {
    if (installedRatingSources) soldierTypeEquipment(*installedRatingSources, soldierType, nation, month, year, out);
}

void ratingHookRating(uint32_t soldierType, const UnitRatingInputs& in, const UnitRatingAmmunition& ammunition,
                      UnitRatingOutputs& out) {
    // Without a source the caller's output values stay as they were.
    if (!installedRatingSources) return;
    const SoldierTypeRatingValues v = soldierTypeRating(*installedRatingSources, soldierType, in.nation, in.branch,
                                                        in.month, in.year, in.uniformTags, ammunition);
    out.ratingA = v.ratingA;
    out.ratingB = v.ratingB;
    out.ratingC = v.ratingC;
    out.mobility = v.mobility;
    out.cap = v.cap;
}

void moduleHookCodes(uint32_t soldierType, std::vector<uint8_t>& out) {
    if (installedRatingSources) soldierTypeModuleCodes(*installedRatingSources, soldierType, out);
}

// The weapon rows a weapon type can give: a row, both rows of a pair, every
// option of a choice list (lists of lists to a small depth).
void collectModuleWeaponRows(const LoadoutSources& src, uint32_t type, uint32_t depth, std::vector<uint32_t>& out) {
    if (isWeaponRow(type)) {
        out.push_back(type);
    } else if (isPairedType(type)) {
        const auto [a, b] = src.pairedRows(type);
        out.push_back(a);
        out.push_back(b);
    } else if (type >= kFirstChoiceListType && depth < 4) {
        // Lists open at depths 0 to 3, and a list met at depth 4 adds nothing, which also ends a
        // list that leads back to itself. No nation is asked for, so each option counts.
        for (uint32_t entry : src.choiceEntries(type))
            if (entry != 0) collectModuleWeaponRows(src, entry, depth + 1, out);
    }
}

}  // namespace

void soldierTypeModuleCodes(const LoadoutSources& src, uint32_t type, std::vector<uint8_t>& out) {
    std::vector<uint32_t> rows;
    collectModuleWeaponRows(src, src.loadout(type).mainWeapon, 0, rows);
    // The codes are needed only if no option works without a module, so all rows are checked
    // before any code is added. Rows with codes (3, 0) and (5, 2) add 3, 5 and 2; one more row
    // with (0, 0) and the weapons add nothing.
    bool oneNeedsNone = false;
    for (uint32_t row : rows) {
        const auto [own, variant] = src.weaponModuleCodes(row);
        oneNeedsNone = oneNeedsNone || (own == 0 && variant == 0);
    }
    if (!oneNeedsNone)
        for (uint32_t row : rows) {
            const auto [own, variant] = src.weaponModuleCodes(row);
            if (own != 0) out.push_back(own);
            if (variant != 0) out.push_back(variant);
        }
    // The launcher's code is added even when the main weapon needs none. Codes are appended
    // without removing duplicates.
    const uint32_t launcher = src.kit(type).launcher;
    if (isKitLauncher(launcher))
        if (const uint8_t code = src.launcherModuleCode(launcher)) out.push_back(code);
}

void soldierTypeCrewServedWeights(const LoadoutSources& src, uint32_t type, uint32_t nation, std::vector<float>& out) {
    constexpr float kPackedGunKg = 99999.0f;
    std::vector<WeaponListEntry> weapons;
    // The carried item is of no interest here, hence the null list. The weights come out in the
    // order soldierTypeWeapons found the weapons, after whatever out already holds.
    soldierTypeWeapons(src, type, nation, &weapons, nullptr);
    for (const WeaponListEntry& w : weapons) {
        // The family tells which table the row number belongs to, as the same number can occur in
        // all three.
        if (w.family == 0) out.push_back(src.weaponAllowsPacking(w.row) ? kPackedGunKg : src.weaponWeightKg(w.row));
        else if (w.family == 1) out.push_back(src.launcherWeightKg(w.row));
        else if (w.family == 2) out.push_back(src.mortarWeightKg(w.row));
    }
}

namespace {

constexpr uint32_t kLevel4Link = 4;

bool typeHookLevel4Link(uint32_t soldierType) {
    if (!installedRatingSources) return false;
    const SoldierRoleRow& r = soldierRoleRow(installedRatingSources->soldierTypeRole(soldierType));
    // A role has two link columns, and a match in either is enough.
    return r.firstLinkLevel == kLevel4Link || r.secondLinkLevel == kLevel4Link;
}

bool typeHookEngineer(uint32_t soldierType) {
    return installedRatingSources && soldierRoleRow(installedRatingSources->soldierTypeRole(soldierType)).engineer != 0;
}

uint32_t typeHookRoleLinkLevel(uint32_t role, bool secondColumn) {
    // This answer comes from the role table alone, so it needs no test for an installed source.
    const SoldierRoleRow& r = soldierRoleRow(role);
    return secondColumn ? r.secondLinkLevel : r.firstLinkLevel;
}

void typeHookWeights(uint32_t soldierType, uint32_t nation, std::vector<float>& out) {
    if (installedRatingSources) soldierTypeCrewServedWeights(*installedRatingSources, soldierType, nation, out);
}

bool typeHookWeapons(uint32_t soldierType, uint32_t nation, std::vector<TeamTypeWeapon>& weapons,
                     std::vector<uint32_t>& carriedItems) {
    if (!installedRatingSources) return false;
    std::vector<WeaponListEntry> own;
    const bool armed = soldierTypeWeapons(*installedRatingSources, soldierType, nation, &own, &carriedItems);
    // The entries are copied one by one because the team tables use their own type for the same
    // family and row pair.
    for (const WeaponListEntry& w : own) weapons.push_back({w.family, w.row});
    return armed;
}

}  // namespace

void installSoldierTypeSources(const LoadoutSources* src) {
    // The pointer and the hooks change together. With null each hook is cleared too, so the unit
    // tables see that there is no answer instead of calling a hook that has nothing to ask.
    installedRatingSources = src;
    soldierTypeRatingFacts.equipment = src ? ratingHookEquipment : nullptr;
    soldierTypeRatingFacts.rating = src ? ratingHookRating : nullptr;
    soldierTypeFacts.moduleCodes = src ? moduleHookCodes : nullptr;
    soldierTypeFacts.roleHasLevel4Link = src ? typeHookLevel4Link : nullptr;
    soldierTypeFacts.roleIsEngineer = src ? typeHookEngineer : nullptr;
    soldierTypeFacts.roleLinkLevel = src ? typeHookRoleLinkLevel : nullptr;
    soldierTypeFacts.crewServedWeights = src ? typeHookWeights : nullptr;
    soldierTypeFacts.crewServedWeapons = src ? typeHookWeapons : nullptr;
}
