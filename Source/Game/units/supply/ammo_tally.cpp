/*
 * Keeps rounds in a map from ammunition type to count and moves them between tallies, weapons and
 * files. Entries come in through add and read, which admit valid types with counts of at least 1,
 * and take erases an entry it uses up, so an empty map means no rounds. What is known of a type
 * comes through the pointers in ammoTypeFacts, with a fallback where one is unset. The map runs in
 * ascending type order, and that order decides which usable type is found first and how entries
 * are written.
 */
#include "units/supply/ammo_tally.h"

#include <algorithm>
#include <cmath>

#include "core/io/stream.h"
#include "units/unit.h"

// The pointers start null. The functions here test a pointer before calling it, so a tally also
// works before the weapons have installed theirs.
AmmoTypeFacts ammoTypeFacts;

namespace {
constexpr uint32_t kLightRoundType = 546;
constexpr float kLightRoundMassKg = 0.015286f;

int32_t tallyPersistentId(uint32_t type) {
    return ammoTypeFacts.persistentId ? ammoTypeFacts.persistentId(type) : int32_t(type);
}
// Without a table an id that is no valid type becomes 1, the same answer the installed function
// gives for an unknown id.
uint32_t tallyTypeOfId(int32_t id) {
    if (ammoTypeFacts.typeOfId) return ammoTypeFacts.typeOfId(id);
    return AmmoTally::isValidType(uint32_t(id)) ? uint32_t(id) : 1;
}
float tallyFillerMass(uint32_t type) { return ammoTypeFacts.fillerMass ? ammoTypeFacts.fillerMass(type) : 0.0f; }
}  // namespace

float ammoProjectileMass(uint32_t type) {
    // This type's mass is fixed here and wins even over an installed table.
    if (type == kLightRoundType) return kLightRoundMassKg;
    return ammoTypeFacts.projectileMass ? ammoTypeFacts.projectileMass(type) : 0.0f;
}

void AmmoTally::add(uint32_t type, int32_t n) {
    if (n < 1 || !isValidType(type)) return;
    int32_t& c = rounds[type];
    // The sum is made in 64 bits and capped: 2147483000 held plus 1000 stays at 2147483647 instead
    // of overflowing to a negative count.
    c = int32_t(std::min<int64_t>(int64_t(c) + n, INT32_MAX));
}

// Returns what was really taken, which may be less than asked. With 10 held, taking 4 returns 4
// and leaves 6; taking 9 next returns 6.
int32_t AmmoTally::take(uint32_t type, int32_t n) {
    auto it = rounds.find(type);
    if (it == rounds.end()) return 0;
    if (it->second > n) {
        it->second -= n;
        return n;
    }
    const int32_t all = it->second;
    // A request for exactly the held count also ends here, so no entry with zero rounds stays
    // behind.
    rounds.erase(it);
    return all;
}

void AmmoTally::merge(AmmoTally& other) {
    for (const auto& [type, n] : other.rounds) add(type, n);
    other.rounds.clear();
}

int64_t AmmoTally::total() const {
    // Several counts near the 32-bit limit together exceed it, hence the wider sum.
    int64_t sum = 0;
    for (const auto& e : rounds) sum += e.second;
    return sum;
}

float AmmoTally::totalWeight() const {
    float kg = 0.0f;
    for (const auto& [type, n] : rounds) kg += float(n) * ammoProjectileMass(type);
    return kg;
}

float AmmoTally::totalFillerMass() const {
    float kg = 0.0f;
    for (const auto& [type, n] : rounds) kg += float(n) * tallyFillerMass(type);
    return kg;
}

float AmmoTally::removeFraction(float fraction) {
    // A fraction that is not finite removes everything. The lower bound keeps the product above
    // zero, so even a fraction of 0 takes at least one round of each type.
    fraction = std::clamp(std::isfinite(fraction) ? fraction : 1.0f, 0.000001f, 1.0f);
    float removed = 0.0f;
    for (auto it = rounds.begin(); it != rounds.end();) {
        // Rounds up: 10 rounds at 0.25 give 2.5, so 3 go and 7 stay.
        const int32_t r = int32_t(std::ceil(double(it->second) * double(fraction)));
        removed += float(r) * tallyFillerMass(it->first);
        if (it->second - r > 0) {
            it->second -= r;
            ++it;
        } else {
            // erase returns the next entry, so this branch must not advance the iterator again.
            it = rounds.erase(it);
        }
    }
    return removed;
}

void AmmoTally::sortedByRounds(std::vector<std::pair<uint32_t, int32_t>>& out) const {
    out.assign(rounds.begin(), rounds.end());
    // Fewest rounds first. The stable sort keeps types with equal counts in the map's ascending
    // order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
}

int32_t AmmoTally::count(uint32_t type) const {
    auto it = rounds.find(type);
    return it == rounds.end() ? 0 : it->second;
}

void AmmoTally::write(Stream& s) const {
    writeU16(s, uint16_t(int16_t(rounds.size())));
    for (const auto& [type, n] : rounds) {
        writeU16(s, uint16_t(int16_t(tallyPersistentId(type))));
        // A count of 32765 is written as it is; from 32766 on the escape and the full count
        // follow. The escape therefore never stands for a plain count, which read relies on.
        if (n <= kCountEscape - 1) {
            writeU16(s, uint16_t(int16_t(n)));
        } else {
            writeU16(s, uint16_t(kCountEscape));
            writeI32(s, n);
        }
    }
}

bool AmmoTally::read(Stream& s) {
    rounds.clear();
    uint16_t stored = 0;
    if (!readU16(s, stored)) return false;
    const int32_t n = int16_t(stored);
    // Each entry takes at least four bytes; a negative or larger count is damage.
    if (n < 0 || n > kMaxEntries || uint32_t(n) * 4u > s.remaining()) return false;
    for (int32_t i = 0; i < n; ++i) {
        uint16_t id = 0, c16 = 0;
        if (!readU16(s, id) || !readU16(s, c16)) return false;
        int32_t c = int16_t(c16);
        if (c == kCountEscape && !readI32(s, c)) return false;
        const uint32_t type = tallyTypeOfId(int16_t(id));
        // The entry's bytes are all consumed by now, so skipping it leaves the stream at the next
        // entry. Of two entries with one type the first wins.
        if (c < 1 || !isValidType(type) || rounds.count(type)) continue;
        rounds[type] = c;
    }
    return true;
}

// On entry count is the number wanted, on return the number taken; 0 for both results when the
// weapon accepts nothing held.
uint32_t AmmoTally::takeFirstUsable(const TallyWeapon& w, int32_t& count) {
    for (const auto& [type, n] : rounds)
        if (usable(w, type)) {
            // Copied because take may erase the entry that type refers to. For the same reason the
            // loop is left at once.
            const uint32_t t = type;
            count = take(t, count);
            return t;
        }
    count = 0;
    return 0;
}

int64_t AmmoTally::countUsable(const TallyWeapon& w) const {
    int64_t sum = 0;
    for (const auto& [type, n] : rounds)
        if (usable(w, type)) sum += n;
    return sum;
}

bool AmmoTally::findUsable(const TallyWeapon& w, uint32_t* out) const {
    for (const auto& [type, n] : rounds)
        if (usable(w, type)) {
            if (out) *out = type;
            return true;
        }
    return false;
}

uint32_t AmmoTally::mostPlentifulUsable(const TallyWeapon& w) const {
    uint32_t best = 0;
    int32_t most = 0;
    // The strict comparison gives ties to the lowest type: 40 rounds each of types 5 and 9 yield
    // 5.
    for (const auto& [type, n] : rounds)
        if (usable(w, type) && n > most) {
            best = type;
            most = n;
        }
    return best;
}

uint32_t AmmoTally::takeForLoading(uint32_t type, const TallyWeapon* w, int32_t& count) {
    // 552 lies past the last valid type, 549, so it cannot be mistaken for a real one.
    if (type == kFirstUsableType) {
        if (!w) {
            count = 0;
            return 0;
        }
        const uint32_t taken = takeFirstUsable(*w, count);
        return count > 0 ? taken : 0;
    }
    count = take(type, count);
    return count > 0 ? type : 0;
}

void AmmoTally::loadInto(TallyWeapon& w, uint32_t type, int32_t count) {
    if (count < 1) count = w.roundsPerLoad();
    // When none of the type is held, the weapon is still told to load it with 0 rounds;
    // loadFirstUsable leaves the weapon alone in that case.
    w.loadAmmunition(type, take(type, count));
}

void AmmoTally::loadFirstUsable(TallyWeapon& w, int32_t count) {
    if (count < 1) count = w.roundsPerLoad();
    const uint32_t type = takeFirstUsable(w, count);
    if (type != 0 && count >= 1) w.loadAmmunition(type, count);
}

void AmmoTally::switchLoadedType(TallyWeapon& w, uint32_t newType) {
    const int32_t held = w.loadedRounds();
    // An empty weapon counts as type 0, so asking for the type it last reported still loads it.
    const uint32_t loaded = held > 0 ? w.loadedType() : 0;
    if (loaded == newType) return;
    if (held > 0) {
        const int32_t back = w.unloadAmmunition();
        add(loaded, back);
        // As many rounds are asked for as came out. With 20 of type 5 loaded and 12 of type 9
        // held, the tally gains the 20 and the weapon gets 12.
        w.loadAmmunition(newType, take(newType, back));
    } else {
        w.loadAmmunition(newType, take(newType, w.roundsPerLoad()));
    }
}

bool AmmoTally::hasClass7or8Ammo() const {
    if (!ammoTypeFacts.penetratorType) return false;
    for (const auto& [type, n] : rounds) {
        const uint32_t p = ammoTypeFacts.penetratorType(type);
        if (p == 7 || p == 8) return true;
    }
    return false;
}

void AmmoTally::takeUsableByUnit(AmmoTally& other, const Unit& unit) {
    // Gathered first, because take erases entries from the map the first loop walks.
    std::vector<std::pair<uint32_t, int32_t>> moving;
    for (const auto& [type, n] : other.rounds)
        if (unit.anyMemberCanUseAmmunition(type)) moving.emplace_back(type, n);
    for (const auto& [type, n] : moving) {
        add(type, n);
        other.take(type, n);
    }
}

void AmmoTally::collectUsable(const TallyWeapon& w, bool includeLoaded, AmmoTally& out, bool append,
                              bool skipExcluded) const {
    if (!append) out.clear();
    auto excluded = [skipExcluded](uint32_t type) {
        return skipExcluded && ammoTypeFacts.warheadExcluded && ammoTypeFacts.warheadExcluded(type);
    };
    for (const auto& [type, n] : rounds)
        if (isValidType(type) && usable(w, type) && !excluded(type)) out.add(type, n);
    if (includeLoaded) {
        const uint32_t loaded = w.loadedType();
        // Loaded rounds are added to those already in out, without asking whether the weapon can
        // use their type.
        if (isValidType(loaded) && w.loadedRounds() > 0 && !excluded(loaded)) out.add(loaded, w.loadedRounds());
    }
}

void AmmoTally::sumByCategory(uint32_t* byCategory, size_t categories) const {
    for (const auto& [type, n] : rounds) {
        // Without a table every count goes to category 0. The array is not cleared here, so the
        // caller sets its starting values.
        const uint32_t c = ammoTypeFacts.category ? ammoTypeFacts.category(type) : 0;
        if (c < categories) byCategory[c] += uint32_t(n);
    }
}

uint32_t AmmoTally::specialCategoryLevel() const {
    if (!ammoTypeFacts.category) return 0;
    for (const auto& [type, n] : rounds)
        if (ammoTypeFacts.category(type) != 0) return 3;
    return 0;
}
