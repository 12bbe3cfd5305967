// What a soldier type brings, answered from small stand-in tables.
#include <gtest/gtest.h>

#include <map>

#include "soldiers/loadout/loadout_queries.h"
#include "units/supply/ammo_tally.h"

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
};

TEST(LoadoutQueries, CrewServedWeaponsAndCarriedItem) {
    StandInTables t;
    t.loadouts[1] = {20, 0, 1, {}, 55};
    t.kits[1] = {10, 2, {}};
    t.loadouts[2] = {10, 6, 1, {}, 0};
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
    t.loadouts[1] = {20, 6, 0, {}, 0};
    EXPECT_EQ(soldierTypeAvailability(t, 1, 6, 1944, 0), 1);
    t.loadouts[2] = {150, 0, 0, {}, 0};
    t.kits[2] = {20, 4, {}};  // the kit's extra weapon does not count
    EXPECT_EQ(soldierTypeAvailability(t, 2, 6, 1944, 0), 3);
}

TEST(LoadoutQueries, HeavyWeapon) {
    StandInTables t;
    t.loadouts[1] = {142, 0, 0, {}, 0};  // the pair's second row weighs 101 kg
    t.loadouts[2] = {20, 0, 0, {}, 0};
    t.loadouts[3] = {10, 0, 0, {}, 0};
    t.kits[3] = {0, 2, {}};  // a 70 kg launcher
    EXPECT_TRUE(soldierTypeHasHeavyWeapon(t, 1, 0));
    EXPECT_FALSE(soldierTypeHasHeavyWeapon(t, 2, 0));
    EXPECT_TRUE(soldierTypeHasHeavyWeapon(t, 3, 0));
    EXPECT_FALSE(soldierTypeHasHeavyWeapon(t, 0, 0));
}

TEST(LoadoutQueries, StartingAmmunition) {
    StandInTables t;
    t.loadouts[1] = {10, 0, 2, {{{3, 20}, {0, 99}}}, 0};
    t.kits[1] = {20, 5, {{{11, 2}, {0, 0}, {12, 9}}}};
    AmmoTally out;
    soldierTypeEquipment(t, 1, 0, 6, 1944, out);
    EXPECT_EQ(out.count(3), 5);     // one load of the rifle
    EXPECT_EQ(out.count(4), 20);    // the extra rounds by their 1944 substitute
    EXPECT_EQ(out.count(7), 250);   // one load of the kit's machine gun
    EXPECT_EQ(out.count(11), 2);
    EXPECT_EQ(out.count(12), 0);    // after an empty entry nothing more
    EXPECT_EQ(out.count(90), 1);    // a round for the launcher, which nothing else fits
    // Without default loads only the extra and kit ammunition.
    t.loadouts[2] = {10, 0, 0, {{{3, 20}, {0, 0}}}, 0};
    AmmoTally only;
    soldierTypeEquipment(t, 2, 0, 6, 1943, only);
    EXPECT_EQ(only.total(), 20);
    AmmoTally none;
    soldierTypeEquipment(t, 995, 0, 6, 1943, none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
