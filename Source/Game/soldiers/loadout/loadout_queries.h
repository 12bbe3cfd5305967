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
    std::array<AmmoEntry, 2> grenades{};  // grenade types A and B with their counts
};
// The gear columns of a kit row.
struct KitGearFacts {
    std::array<uint8_t, 4> gearFlags{};       // flags 1..4
    uint32_t visionDevice = 0;
    std::array<uint8_t, 4> equipmentFlags{};  // flags 1..4
    uint8_t singleFlag = 0;
    int32_t count = 0;
    int32_t afterCount = 0;                   // the word after the count
};
// The fields of its kit row.
struct KitFacts {
    uint32_t extraWeapon = 0;    // weapon type id
    uint32_t launcher = 0;       // launcher type 1..9, 0 none
    std::array<AmmoEntry, 3> ammo{};
    KitGearFacts gear;
};

// How useful a weapon is against armour and against men, its support value and
// how it lets its carrier move (1 unhindered).
struct WeaponEffectiveness {
    float antiArmour = 0.0f;
    float antiPersonnel = 0.0f;
    float support = 0.0f;
    float mobility = 1.0f;
};
// The uniform a soldier type would wear: its kit row's load class and weight.
struct UniformLoadFacts {
    uint32_t loadClass = 0;
    float weightKg = 0.0f;
};
using RatingAmmunition = std::vector<std::pair<uint32_t, int32_t>>;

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

    // ---- What the roster rating reads besides ----
    // The launcher a kit's launcher type gives, with the chance (0..1) that it is issued.
    virtual uint32_t pickLauncherTypeWithChance(uint32_t launcher, float& chance) const {
        chance = 1.0f;
        return pickLauncherType(launcher);
    }
    virtual WeaponEffectiveness weaponEffectiveness(uint32_t /*row*/, const RatingAmmunition&, uint32_t /*month*/,
                                                    uint32_t /*year*/) const {
        return {};
    }
    virtual WeaponEffectiveness mortarEffectiveness(uint32_t /*row*/) const { return {}; }
    virtual WeaponEffectiveness launcherEffectiveness(uint32_t /*row*/, const RatingAmmunition&, uint32_t /*month*/,
                                                      uint32_t /*year*/) const {
        return {};
    }
    // What the team type's heavy-weapon tally weighs: a gun row whose packing
    // flag is set counts as 99999 kg; a mortar row's weight.
    virtual bool weaponAllowsPacking(uint32_t /*row*/) const { return false; }
    virtual float mortarWeightKg(uint32_t /*row*/) const { return 0.0f; }
    // The content module codes a weapon row and its variant need (0 none), and a launcher's.
    virtual std::pair<uint8_t, uint8_t> weaponModuleCodes(uint32_t /*row*/) const { return {0, 0}; }
    virtual uint8_t launcherModuleCode(uint32_t /*launcher*/) const { return 0; }
    virtual uint32_t soldierTypeRole(uint32_t soldierType) const = 0;
    // The uniform the type's uniform choice row gives (an exception resolved by
    // the date), as its kit row's load class and weight.
    virtual UniformLoadFacts uniformLoad(uint32_t soldierType, uint32_t nation, uint32_t branch, uint32_t weaponRow,
                                         uint32_t month, uint32_t year, uint32_t uniformTags) const = 0;
};

// The soldier type columns from the installed figure tables (loadout, kit,
// role, uniform); the weapon, launcher, mortar and ammunition answers are left
// to the floor that owns those tables.
class FigureTableLoadouts : public LoadoutSources {
public:
    LoadoutFacts loadout(uint32_t soldierType) const override;
    KitFacts kit(uint32_t soldierType) const override;
    uint32_t soldierTypeRole(uint32_t soldierType) const override;
    UniformLoadFacts uniformLoad(uint32_t soldierType, uint32_t nation, uint32_t branch, uint32_t weaponRow,
                                 uint32_t month, uint32_t year, uint32_t uniformTags) const override;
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

// How a soldier type rates in the force roster with the ammunition its group
// pools: against armour (a), against men (b), support (c), how well it moves
// and the cap it puts on the group's rating.
struct SoldierTypeRatingValues {
    float ratingA = 0.0f;
    float ratingB = 0.0f;
    float ratingC = 0.0f;
    float mobility = 0.5f;
    uint32_t cap = 100;
};
SoldierTypeRatingValues soldierTypeRating(const LoadoutSources& src, uint32_t type, uint32_t nation, uint32_t branch,
                                          uint32_t month, uint32_t year, uint32_t uniformTags,
                                          const RatingAmmunition& ammunition);

// The content modules a soldier type needs, as module codes: its main
// weapon's rows (every option of a choice list) add theirs unless one of them
// needs none; its kit launcher adds its own.
void soldierTypeModuleCodes(const LoadoutSources& src, uint32_t type, std::vector<uint8_t>& out);

// The weights in kg of the crew-served weapons a soldier type brings for a
// nation (99999 for a gun whose row allows packing), appended.
void soldierTypeCrewServedWeights(const LoadoutSources& src, uint32_t type, uint32_t nation, std::vector<float>& out);

// Makes the units floor's soldier type questions (the roster's group rating,
// the team types' heavy-weapon tally, armed soldiers, links and engineers, the
// team and squad types' module codes) ask these queries and the soldier role
// table; null leaves them without soldier type answers.
void installSoldierTypeSources(const LoadoutSources* src);
