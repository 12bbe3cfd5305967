// What a kind of soldier carries, asked before a battle and when a squad
// splits: answered from the soldier type's loadout and kit rows and the weapon,
// launcher, mortar and ammunition tables alone, not from a living soldier.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class AmmoTally;

// A crew-served weapon a soldier type brings: family 0 a weapon row, 1 a
// launcher row, 2 a mortar row.
struct WeaponListEntry {
    uint32_t family = 0;
    uint32_t row = 0;
    bool operator==(const WeaponListEntry&) const = default;
};

struct AmmoEntry {
    uint32_t type = 0;  // 0 ends a list
    int32_t count = 0;
};

// The fields of a soldier type's loadout row these queries read.
struct LoadoutFacts {
    uint32_t mainWeapon = 0;     // weapon type id
    uint32_t mortar = 0;         // mortar row, 0 none
    uint32_t defaultLoads = 0;
    std::array<AmmoEntry, 2> extraAmmo{};
    uint32_t carriedItem = 0;
};
// The fields of its kit row.
struct KitFacts {
    uint32_t extraWeapon = 0;    // weapon type id
    uint32_t launcher = 0;       // launcher type 1..9, 0 none
    std::array<AmmoEntry, 3> ammo{};
};

// The soldier type and weapon tables, as the queries see them; the tables'
// owners install one.
class LoadoutSources {
public:
    virtual ~LoadoutSources() = default;
    virtual LoadoutFacts loadout(uint32_t soldierType) const = 0;
    virtual KitFacts kit(uint32_t soldierType) const = 0;
    // A choice list (147 and up) resolved for the nation; other types as given.
    virtual uint32_t pickWeaponType(uint32_t weaponType, uint32_t nation) const = 0;
    // The row of a plain type, or the weapon row of a paired type (142..145).
    virtual uint32_t resolveWeaponVariant(uint32_t weaponType) const = 0;
    // Both rows of a paired type; the type itself for a row.
    virtual std::pair<uint32_t, uint32_t> pairedRows(uint32_t weaponType) const = 0;
    // The 13 entries of a choice list (0 for an empty entry).
    virtual std::array<uint32_t, 13> choiceEntries(uint32_t weaponType) const = 0;
    virtual bool weaponCrewServed(uint32_t row) const = 0;
    virtual float weaponWeightKg(uint32_t row) const = 0;
    virtual uint32_t weaponFirstAmmo(uint32_t row) const = 0;
    virtual int32_t weaponRoundsPerLoad(uint32_t row) const = 0;
    // Availability 0..7 at a date (7 without a schedule).
    virtual int32_t weaponAvailability(uint32_t row, uint32_t month, uint32_t year, uint32_t nation) const = 0;
    virtual int32_t launcherAvailability(uint32_t row, uint32_t month, uint32_t year, uint32_t nation) const = 0;
    virtual int32_t mortarAvailability(uint32_t row, uint32_t month, uint32_t year, uint32_t nation) const = 0;
    virtual uint32_t pickLauncherType(uint32_t launcher) const = 0;
    virtual bool launcherCrewServed(uint32_t row) const = 0;
    virtual float launcherWeightKg(uint32_t row) const = 0;
    virtual uint32_t launcherDefaultAmmo(uint32_t row) const = 0;
    virtual bool launcherFires(uint32_t row, uint32_t ammoType) const = 0;
    virtual uint32_t ammunitionForDate(uint32_t type, uint32_t month, uint32_t year) const = 0;
};

constexpr uint32_t kFirstWeaponRowType = 1, kLastWeaponRowType = 140;
constexpr uint32_t kFirstPairedType = 142, kLastPairedType = 145, kFirstChoiceListType = 147;

// Whether the type brings a crew-served weapon; the weapons and its carried
// item are appended to the lists given.
bool soldierTypeWeapons(const LoadoutSources& src, uint32_t type, uint32_t nation,
                        std::vector<WeaponListEntry>* weapons, std::vector<uint32_t>* carriedItems);
int32_t weaponTypeAvailability(const LoadoutSources& src, uint32_t weaponType, uint32_t month, uint32_t year,
                               uint32_t nation);
int32_t soldierTypeAvailability(const LoadoutSources& src, uint32_t type, uint32_t month, uint32_t year,
                                uint32_t nation);
bool soldierTypeHasHeavyWeapon(const LoadoutSources& src, uint32_t type, uint32_t nation);
// The ammunition a soldier type starts with, merged into out (types 1..994).
void soldierTypeEquipment(const LoadoutSources& src, uint32_t type, uint32_t nation, uint32_t month, uint32_t year,
                          AmmoTally& out);
