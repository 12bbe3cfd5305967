// What a soldier type brings, answered from small stand-in tables.
#include <gtest/gtest.h>

#include <map>

#include "soldiers/figure/figure_tables.h"
#include "soldiers/loadout/loadout_queries.h"
#include "units/supply/ammo_tally.h"
#include "units/tables/team_types.h"
#include "units/tables/unit_rating.h"

namespace {

// Weapon rows 1..140: row 10 a rifle (ammo 3, 5 rounds), row 20 a machine gun
// on a tripod (crew-served, 45 kg, ammo 7, 250 rounds), row 30 a gun of 101 kg.
// Paired type 142 is rows 10 and 30; list 150 holds rows 10 and 20, list 151 all
// 13 entries filled with row 20.
class StandInTables : public LoadoutSources {
public:
    std::map<uint32_t, LoadoutFacts> loadouts;
    std::map<uint32_t, KitFacts> kits;
    LoadoutFacts loadout(uint32_t t) const override { return loadouts.count(t) ? loadouts.at(t) : LoadoutFacts{}; }
    KitFacts kit(uint32_t t) const override { return kits.count(t) ? kits.at(t) : KitFacts{}; }
    uint32_t pickWeaponType(uint32_t t, uint32_t) const override { return t == 150 ? 10 : t; }
    uint32_t resolveWeaponVariant(uint32_t t) const override { return t == 142 ? 10 : t; }
    std::pair<uint32_t, uint32_t> pairedRows(uint32_t t) const override {
        return t == 142 ? std::pair<uint32_t, uint32_t>{10, 30} : std::pair<uint32_t, uint32_t>{t, t};
    }
    std::array<uint32_t, 13> choiceEntries(uint32_t t) const override {
        std::array<uint32_t, 13> e{};
        if (t == 150) e[0] = 10, e[1] = 20;
        if (t == 151) e.fill(20);
        return e;
    }
    bool weaponCrewServed(uint32_t row) const override { return row == 20 || row == 30; }
    float weaponWeightKg(uint32_t row) const override { return row == 30 ? 101.0f : row == 20 ? 45.0f : 4.0f; }
    uint32_t weaponFirstAmmo(uint32_t row) const override { return row == 20 ? 7 : 3; }
    int32_t weaponRoundsPerLoad(uint32_t row) const override { return row == 20 ? 250 : 5; }
    int32_t weaponAvailability(uint32_t row, uint32_t, uint32_t, uint32_t) const override { return row == 20 ? 2 : 5; }
    int32_t launcherAvailability(uint32_t, uint32_t, uint32_t, uint32_t) const override { return 3; }
    int32_t mortarAvailability(uint32_t, uint32_t, uint32_t, uint32_t) const override { return 1; }
    uint32_t pickLauncherType(uint32_t l) const override { return l; }
    bool launcherCrewServed(uint32_t l) const override { return l == 2; }
    float launcherWeightKg(uint32_t l) const override { return l == 2 ? 70.0f : 7.0f; }
    uint32_t launcherDefaultAmmo(uint32_t) const override { return 90; }
    bool launcherFires(uint32_t, uint32_t ammo) const override { return ammo == 90; }
    uint32_t ammunitionForDate(uint32_t type, uint32_t, uint32_t year) const override {
        return type == 3 && year >= 1944 ? 4 : type;
    }
    // For the roster rating: the rifle row 10 and launcher 2 (issued half the
    // time) have telling values; the mortar rates by its row.
    std::map<uint32_t, uint32_t> roles;
    UniformLoadFacts uniform{2, 10.0823317f};
    uint32_t soldierTypeRole(uint32_t t) const override { return roles.count(t) ? roles.at(t) : 1; }
    UniformLoadFacts uniformLoad(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) const override {
        return uniform;
    }
    uint32_t pickLauncherTypeWithChance(uint32_t l, float& chance) const override {
        chance = l == 2 ? 0.5f : 1.0f;
        return l;
    }
    WeaponEffectiveness weaponEffectiveness(uint32_t row, const RatingAmmunition& ammunition, uint32_t,
                                            uint32_t) const override {
        lastAmmunition = ammunition;
        return row == 10 ? WeaponEffectiveness{0.3f, 0.5f, 0.2f, 0.9f} : WeaponEffectiveness{0.1f, 0.1f, 0.1f, 1.0f};
    }
    WeaponEffectiveness mortarEffectiveness(uint32_t) const override { return {0.2f, 0.6f, 0.0f, 0.5f}; }
    WeaponEffectiveness launcherEffectiveness(uint32_t, const RatingAmmunition&, uint32_t, uint32_t) const override {
        return {0.8f, 0.2f, 0.0f, 0.8f};
    }
    mutable RatingAmmunition lastAmmunition;
};

TEST(LoadoutQueries, CrewServedWeaponsAndCarriedItem) {
    StandInTables t;
    t.loadouts[1] = {20, 0, 1, {}, 55, {}};
    t.kits[1] = {10, 2, {}, {}};
    t.loadouts[2] = {10, 6, 1, {}, 0, {}};
    std::vector<WeaponListEntry> weapons;
    std::vector<uint32_t> items;
    EXPECT_TRUE(soldierTypeWeapons(t, 1, 0, &weapons, &items));
    EXPECT_EQ(weapons, (std::vector<WeaponListEntry>{{0, 20}, {1, 2}}));
    EXPECT_EQ(items, (std::vector<uint32_t>{55}));
    // Without lists the answer is the same.
    EXPECT_TRUE(soldierTypeWeapons(t, 2, 0, nullptr, nullptr));
    EXPECT_FALSE(soldierTypeWeapons(t, 3, 0, nullptr, nullptr));
}

TEST(LoadoutQueries, Availability) {
    StandInTables t;
    EXPECT_EQ(weaponTypeAvailability(t, 0, 6, 1944, 0), 7);
    EXPECT_EQ(weaponTypeAvailability(t, 20, 6, 1944, 0), 2);
    EXPECT_EQ(weaponTypeAvailability(t, 142, 6, 1944, 0), 5);
    // A list with empty entries never restricts; a full one gives its best entry.
    EXPECT_EQ(weaponTypeAvailability(t, 150, 6, 1944, 0), 7);
    EXPECT_EQ(weaponTypeAvailability(t, 151, 6, 1944, 0), 2);
    t.loadouts[1] = {20, 6, 0, {}, 0, {}};
    EXPECT_EQ(soldierTypeAvailability(t, 1, 6, 1944, 0), 1);
    t.loadouts[2] = {150, 0, 0, {}, 0, {}};
    t.kits[2] = {20, 4, {}, {}};  // the kit's extra weapon does not count
    EXPECT_EQ(soldierTypeAvailability(t, 2, 6, 1944, 0), 3);
}

TEST(LoadoutQueries, HeavyWeapon) {
    StandInTables t;
    t.loadouts[1] = {142, 0, 0, {}, 0, {}};  // the pair's second row weighs 101 kg
    t.loadouts[2] = {20, 0, 0, {}, 0, {}};
    t.loadouts[3] = {10, 0, 0, {}, 0, {}};
    t.kits[3] = {0, 2, {}, {}};  // a 70 kg launcher
    EXPECT_TRUE(soldierTypeHasHeavyWeapon(t, 1, 0));
    EXPECT_FALSE(soldierTypeHasHeavyWeapon(t, 2, 0));
    EXPECT_TRUE(soldierTypeHasHeavyWeapon(t, 3, 0));
    EXPECT_FALSE(soldierTypeHasHeavyWeapon(t, 0, 0));
}

TEST(LoadoutQueries, StartingAmmunition) {
    StandInTables t;
    t.loadouts[1] = {10, 0, 2, {{{3, 20}, {0, 99}}}, 0, {}};
    t.kits[1] = {20, 5, {{{11, 2}, {0, 0}, {12, 9}}}, {}};
    AmmoTally out;
    soldierTypeEquipment(t, 1, 0, 6, 1944, out);
    EXPECT_EQ(out.count(3), 5);     // one load of the rifle
    EXPECT_EQ(out.count(4), 20);    // the extra rounds by their 1944 substitute
    EXPECT_EQ(out.count(7), 250);   // one load of the kit's machine gun
    EXPECT_EQ(out.count(11), 2);
    EXPECT_EQ(out.count(12), 0);    // after an empty entry nothing more
    EXPECT_EQ(out.count(90), 1);    // a round for the launcher, which nothing else fits
    // Without default loads only the extra and kit ammunition.
    t.loadouts[2] = {10, 0, 0, {{{3, 20}, {0, 0}}}, 0, {}};
    AmmoTally only;
    soldierTypeEquipment(t, 2, 0, 6, 1943, only);
    EXPECT_EQ(only.total(), 20);
    AmmoTally none;
    soldierTypeEquipment(t, 995, 0, 6, 1943, none);
    EXPECT_TRUE(none.empty());
}

TEST(LoadoutQueries, RosterRatingAddsWeaponsGrenadesGearUniformAndRole) {
    StandInTables t;
    LoadoutFacts l{10, 0, 1, {}, 0, {}};
    l.grenades = {AmmoEntry{1, 2}, AmmoEntry{6, 1}};  // a hand grenade pair and a smoke
    t.loadouts[1] = l;
    KitFacts k{0, 2, {}, {}};
    k.gear.gearFlags = {0, 0, 0, 1};
    k.gear.visionDevice = 3;
    k.gear.equipmentFlags = {1, 0, 0, 0};
    k.gear.count = 1;
    t.kits[1] = k;
    t.roles[1] = 14;  // an observer
    const RatingAmmunition pooled = {{3, 40}};
    const SoldierTypeRatingValues v = soldierTypeRating(t, 1, 0, 1, 6, 1944, 0, pooled);
    // a: the launcher's 0.8 at half chance beats the rifle's 0.3; + 0.002 grenades,
    // + 0.03 (gear flag 4) + 0.02 + 0.01 + 0.03 (gear), + 0.14 as an observer.
    EXPECT_NEAR(v.ratingA, 0.4f + 0.002f + 0.03f + 0.06f + 0.14f, 1e-5f);
    EXPECT_FLOAT_EQ(v.ratingB, 1.0f);  // 0.5 + 0.002 + 0.09 + 0.7, clamped
    EXPECT_NEAR(v.ratingC, (0.2f + 0.01f + 0.824f) * 0.7f, 1e-5f);
    // 0.5 start x 0.9 rifle x (0.5 x -0.2 + 1) launcher x (1 - 6 / 60) uniform
    EXPECT_NEAR(v.mobility, 0.5f * 0.9f * 0.9f * 0.9f, 1e-5f);
    EXPECT_EQ(v.cap, 100u);
    EXPECT_EQ(t.lastAmmunition, pooled);
}

TEST(LoadoutQueries, RosterRatingCapsMortarsAtZeroAndRoleElevenAtTen) {
    StandInTables t;
    t.uniform = {7, 0.0f};  // no such load class: the lowest support value
    t.loadouts[1] = {0, 6, 0, {}, 0, {}};
    const SoldierTypeRatingValues mortar = soldierTypeRating(t, 1, 0, 1, 6, 1944, 0, {});
    EXPECT_EQ(mortar.cap, 0u);
    EXPECT_NEAR(mortar.ratingB, 0.6f, 1e-6f);
    EXPECT_NEAR(mortar.mobility, 0.25f, 1e-6f);
    EXPECT_NEAR(mortar.ratingC, 0.642f * 0.7f, 1e-6f);
    t.roles[2] = 11;
    t.loadouts[2] = {10, 0, 0, {}, 0, {}};
    EXPECT_EQ(soldierTypeRating(t, 2, 0, 1, 6, 1944, 0, {}).cap, 10u);
    t.roles[3] = 12;
    t.loadouts[3] = {0, 6, 0, {}, 0, {}};
    EXPECT_EQ(soldierTypeRating(t, 3, 0, 1, 6, 1944, 0, {}).cap, 0u);
}

TEST(LoadoutQueries, InstalledSourcesRateTheRostersGroups) {
    StandInTables t;
    t.loadouts[1] = {10, 0, 1, {}, 0, {}};  // one rifle load: 5 rounds of type 3
    t.loadouts[2] = {10, 0, 1, {}, 0, {}};
    UnitRatingInputs in;
    UnitRatingOutputs out;
    unitGroupRating({1, 2}, in, out);
    EXPECT_EQ(out.ratingB, 0.0f);  // nothing installed: the types rate nothing
    installSoldierTypeSources(&t);
    unitGroupRating({1, 2}, in, out);
    EXPECT_NEAR(out.ratingB, 2 * 0.5f, 1e-5f);
    EXPECT_NEAR(out.mobility, 0.5f * 0.9f * 0.9f, 1e-5f);
    // The group's pooled ammunition reaches every type's rating.
    EXPECT_EQ(t.lastAmmunition, (RatingAmmunition{{3, 10}}));
    installSoldierTypeSources(nullptr);
    unitGroupRating({1, 2}, in, out);
    EXPECT_EQ(out.ratingB, 0.0f);
}

TEST(LoadoutQueries, FigureTablesGiveTheLoadoutKitRoleAndUniformColumns) {
    SoldierFigureTables tables;
    tables.soldierTypes.resize(3);
    tables.soldierTypes[2] = {14, 1, 1, 1, 2, 0};
    tables.loadouts.resize(2);
    tables.loadouts[1].mainWeaponType = 80;
    tables.loadouts[1].defaultLoads = 4;
    tables.loadouts[1].grenadeTypeB = 6;
    tables.loadouts[1].grenadeCountB = 2;
    tables.loadouts[1].mortarType = 3;
    tables.kits.resize(2);
    tables.kits[1].launcherType = 4;
    tables.kits[1].count = 3;
    tables.kits[1].gearFlags = {1, 0, 0, 0};
    tables.uniformKits = {{0, 0.0f, 0, 0, 0}, {1, 6.5f, 3, 0, 0}};
    tables.uniformChoices.resize(2);
    tables.uniformChoices[1].push_back({1, kNationAny, kBranchAny, 0, 0});
    tables.uniforms.resize(2);
    tables.uniforms[1].kitRow = 1;
    installSoldierFigureTables(&tables);
    struct Probe : FigureTableLoadouts {
        uint32_t pickWeaponType(uint32_t t, uint32_t) const override { return t; }
        uint32_t resolveWeaponVariant(uint32_t t) const override { return t; }
        std::pair<uint32_t, uint32_t> pairedRows(uint32_t t) const override { return {t, t}; }
        std::array<uint32_t, 13> choiceEntries(uint32_t) const override { return {}; }
        bool weaponCrewServed(uint32_t) const override { return false; }
        float weaponWeightKg(uint32_t) const override { return 0; }
        uint32_t weaponFirstAmmo(uint32_t) const override { return 0; }
        int32_t weaponRoundsPerLoad(uint32_t) const override { return 0; }
        int32_t weaponAvailability(uint32_t, uint32_t, uint32_t, uint32_t) const override { return 7; }
        int32_t launcherAvailability(uint32_t, uint32_t, uint32_t, uint32_t) const override { return 7; }
        int32_t mortarAvailability(uint32_t, uint32_t, uint32_t, uint32_t) const override { return 7; }
        uint32_t pickLauncherType(uint32_t l) const override { return l; }
        bool launcherCrewServed(uint32_t) const override { return false; }
        float launcherWeightKg(uint32_t) const override { return 0; }
        uint32_t launcherDefaultAmmo(uint32_t) const override { return 0; }
        bool launcherFires(uint32_t, uint32_t) const override { return false; }
        uint32_t ammunitionForDate(uint32_t t, uint32_t, uint32_t) const override { return t; }
    } probe;
    const LoadoutFacts l = probe.loadout(2);
    EXPECT_EQ(l.mainWeapon, 80u);
    EXPECT_EQ(l.defaultLoads, 4u);
    EXPECT_EQ(l.mortar, 3u);
    EXPECT_EQ(l.grenades[1].type, 6u);
    EXPECT_EQ(l.grenades[1].count, 2);
    const KitFacts k = probe.kit(2);
    EXPECT_EQ(k.launcher, 4u);
    EXPECT_EQ(k.gear.count, 3);
    EXPECT_EQ(k.gear.gearFlags[0], 1);
    EXPECT_EQ(probe.soldierTypeRole(2), 14u);
    const UniformLoadFacts u = probe.uniformLoad(2, 0, 1, 80, 6, 1944, 0);
    EXPECT_EQ(u.loadClass, 3u);
    EXPECT_FLOAT_EQ(u.weightKg, 6.5f);
    installSoldierFigureTables(nullptr);
}

TEST(LoadoutQueries, ModuleCodesOfTheWeaponsAndTheLauncher) {
    struct ModuleTables : StandInTables {
        std::pair<uint8_t, uint8_t> weaponModuleCodes(uint32_t row) const override {
            if (row == 10) return {2, 0};
            if (row == 20) return {3, 0x54};
            return {0, 0};
        }
        uint8_t launcherModuleCode(uint32_t l) const override { return l == 2 ? 6 : 0; }
    } t;
    std::vector<uint8_t> codes;
    t.loadouts[1] = {150, 0, 0, {}, 0, {}};  // every option of the list needs a module
    t.kits[1] = {0, 2, {}, {}};
    soldierTypeModuleCodes(t, 1, codes);
    EXPECT_EQ(codes, (std::vector<uint8_t>{2, 3, 0x54, 6}));
    codes.clear();
    t.loadouts[2] = {142, 0, 0, {}, 0, {}};  // the pair's second row (30) needs none: no weapon module
    soldierTypeModuleCodes(t, 2, codes);
    EXPECT_TRUE(codes.empty());
    // Installed, the team type table's questions reach it.
    installSoldierTypeSources(&t);
    ASSERT_NE(soldierTypeFacts.moduleCodes, nullptr);
    soldierTypeFacts.moduleCodes(1, codes);
    EXPECT_EQ(codes.size(), 4u);
    installSoldierTypeSources(nullptr);
    EXPECT_EQ(soldierTypeFacts.moduleCodes, nullptr);
}

// Installed, the team type table's tally, armed soldiers, support links and
// engineers come from the soldier types.
TEST(LoadoutQueries, InstalledSourcesAnswerTheTeamTypeQuestions) {
    StandInTables t;
    t.loadouts[1] = {20, 0, 1, {}, 0, {}};   // a 45 kg machine gun
    t.loadouts[2] = {30, 0, 1, {}, 77, {}};   // a 101 kg gun and a carried item
    t.loadouts[3] = {10, 0, 1, {}, 0, {}};
    t.roles[3] = 14;                          // a forward observer: link level 4
    t.roles[4] = 11;                          // an engineer
    std::vector<TeamTypeRow> rows(3);
    for (uint32_t i = 1; i < 3; ++i) {
        rows[i].c[0] = int32_t(i);
        rows[i].c[1] = int32_t(i) * 10;
    }
    const int32_t types1[3] = {1, 2, 3}, types2[1] = {4};
    for (int k = 0; k < 3; ++k) {
        rows[1].c[7 + 2 * k] = types1[k];
        rows[1].c[8 + 2 * k] = 1;
    }
    rows[2].c[7] = types2[0];
    rows[2].c[8] = 1;
    installTeamTypeTable(rows);
    EXPECT_EQ(teamTypeTally(1, 0), 0u);  // nothing installed
    installSoldierTypeSources(&t);
    EXPECT_EQ(teamTypeTally(1, 0), 101u);
    std::vector<TeamTypeWeapon> weapons;
    std::vector<uint32_t> items;
    EXPECT_EQ(teamTypeArmedSoldiers(1, 0, weapons, items), 2u);
    EXPECT_EQ(weapons, (std::vector<TeamTypeWeapon>{{0, 20}, {0, 30}}));
    EXPECT_EQ(items, (std::vector<uint32_t>{77}));
    EXPECT_TRUE(teamTypeHasLevel4Link(1));
    EXPECT_FALSE(teamTypeHasLevel4Link(2));
    ASSERT_NE(soldierTypeFacts.roleIsEngineer, nullptr);
    EXPECT_TRUE(soldierTypeFacts.roleIsEngineer(4));
    EXPECT_FALSE(soldierTypeFacts.roleIsEngineer(3));
    installSoldierTypeSources(nullptr);
    installTeamTypeTable({});
}

}  // namespace
