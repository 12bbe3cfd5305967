// Rounds by ammunition type: what a soldier or vehicle carries, what a unit
// reports or shares, and the unit in which ammunition moves between carriers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class Stream;

// What the tally reads of the ammunition table (the weapons install it):
// persistent ids in files and the masses of a type's round.
struct AmmoTypeFacts {
    int32_t (*persistentId)(uint32_t type) = nullptr;   // the row's id; the type itself without a table
    uint32_t (*typeOfId)(int32_t id) = nullptr;         // 1 when no row has the id
    float (*projectileMass)(uint32_t type) = nullptr;   // kg
    float (*fillerMass)(uint32_t type) = nullptr;       // kg of explosive
};
extern AmmoTypeFacts ammoTypeFacts;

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
