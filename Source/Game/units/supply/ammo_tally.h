// Rounds by ammunition type: what a soldier or vehicle carries, what a unit
// reports or shares, and the unit in which ammunition moves between carriers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class Stream;
class Unit;

// What the tally reads of the ammunition table (the weapons install it):
// persistent ids in files and the masses of a type's round.
struct AmmoTypeFacts {
    int32_t (*persistentId)(uint32_t type) = nullptr;   // the row's id; the type itself without a table
    uint32_t (*typeOfId)(int32_t id) = nullptr;         // 1 when no row has the id
    float (*projectileMass)(uint32_t type) = nullptr;   // kg
    float (*fillerMass)(uint32_t type) = nullptr;       // kg of explosive
    uint32_t (*penetratorType)(uint32_t type) = nullptr;  // of the type's projectile kind
    uint32_t (*category)(uint32_t type) = nullptr;        // the row's category, 0 for most rows
    // The type's warhead class carries the exclusion flag of the warhead class table.
    bool (*warheadExcluded)(uint32_t type) = nullptr;
};
extern AmmoTypeFacts ammoTypeFacts;
// The projectile mass of a type, kg; 0 when no table answers.
float ammoProjectileMass(uint32_t type);

// What a tally asks of a weapon; the weapon classes implement it.
class TallyWeapon {
public:
    virtual ~TallyWeapon() = default;
    // The position of the type in the weapon's ammunition list, -1 when it cannot fire it.
    virtual int32_t ammunitionIndexOf(uint32_t type) const = 0;
    virtual int32_t roundsPerLoad() const = 0;
    // The loaded type (0 none) and rounds.
    virtual uint32_t loadedType() const = 0;
    virtual int32_t loadedRounds() const = 0;
    virtual void loadAmmunition(uint32_t type, int32_t rounds) = 0;
    // Empties the weapon; returns the rounds it held.
    virtual int32_t unloadAmmunition() = 0;
};

class AmmoTally {
public:
    static constexpr uint32_t kFirstType = 1;
    static constexpr uint32_t kLastType = 549;
    // Counts at or above this are written as the escape and an i32.
    static constexpr int32_t kCountEscape = 32766;
    // Most entries a file may announce: one per type.
    static constexpr int32_t kMaxEntries = int32_t(kLastType);

    static bool isValidType(uint32_t type) { return type >= kFirstType && type <= kLastType; }

    void add(uint32_t type, int32_t count);
    int32_t take(uint32_t type, int32_t count);
    // Adds every valid entry of the other tally, then empties it.
    void merge(AmmoTally& other);
    int64_t total() const;
    float totalWeight() const;
    float totalFillerMass() const;
    // Removes ceil(count x fraction) rounds of every type; returns the filler mass removed.
    float removeFraction(float fraction);
    void sortedByRounds(std::vector<std::pair<uint32_t, int32_t>>& out) const;

    // ---- With a weapon ----
    static bool usable(const TallyWeapon& w, uint32_t type) { return w.ammunitionIndexOf(type) >= 0; }
    // Type 552 stands for the first type the weapon accepts.
    static constexpr uint32_t kFirstUsableType = 552;
    uint32_t takeFirstUsable(const TallyWeapon& w, int32_t& count);
    int64_t countUsable(const TallyWeapon& w) const;
    bool findUsable(const TallyWeapon& w, uint32_t* type = nullptr) const;
    uint32_t mostPlentifulUsable(const TallyWeapon& w) const;
    uint32_t takeForLoading(uint32_t type, const TallyWeapon* w, int32_t& count);
    // A count below 1 is a full load; loads even when nothing was taken.
    // Whether some type's projectile kind has penetrator type 7 or 8.
    bool hasClass7or8Ammo() const;
    // Every entry of the other tally that some member of the unit can use
    // moves here.
    void takeUsableByUnit(AmmoTally& other, const Unit& unit);
    // The usable entries copied into out (emptied first unless appending),
    // leaving out excluded warheads when asked; with includeLoaded the
    // weapon's loaded rounds too.
    void collectUsable(const TallyWeapon& w, bool includeLoaded, AmmoTally& out, bool append, bool skipExcluded) const;
    // Adds each count into the element of its type's category (categories
    // beyond the array are left out).
    void sumByCategory(uint32_t* byCategory, size_t categories) const;
    // 3 when some type has a category, else 0.
    uint32_t specialCategoryLevel() const;

    void loadInto(TallyWeapon& w, uint32_t type, int32_t count);
    void loadFirstUsable(TallyWeapon& w, int32_t count);
    void switchLoadedType(TallyWeapon& w, uint32_t newType);
    int32_t count(uint32_t type) const;
    bool empty() const { return rounds.empty(); }
    size_t entries() const { return rounds.size(); }
    void clear() { rounds.clear(); }

    void write(Stream& s) const;
    // Clears, then reads. Entries that break the tally's rules (a count below 1,
    // a second entry of a type) are dropped; false when the bytes run out or the
    // entry count is impossible.
    bool read(Stream& s);

    const std::map<uint32_t, int32_t>& byType() const { return rounds; }

private:
    std::map<uint32_t, int32_t> rounds;
};
