// A team's contact set and reports as a sighting pass asks them: once for each
// object of the battle, whether the team knew it and where it was last
// reported. The sets keep the battle's order, and each step of a search there
// asks both objects for their identifiers; these copies are ordered by
// address, and a search compares addresses only.
#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "units/combat/combatant.h"
#include "units/combat/contact_set.h"

// Whether an object was in the set when it was copied.
class ContactAddressSet {
public:
    void assign(const CombatantSet& set) {
        sorted.assign(set.begin(), set.end());
        std::sort(sorted.begin(), sorted.end(), std::less<const Combatant*>());
    }
    // A contact set keeps its own copy by address: it is taken as it is.
    void assign(const ContactSet& set) { sorted = set.byAddress(); }
    bool contains(const Combatant* c) const {
        return std::binary_search(sorted.begin(), sorted.end(), c, std::less<const Combatant*>());
    }

private:
    std::vector<const Combatant*> sorted;
};

// The entries of a map by the address of their object. An entry's place stays
// good while the map gains or loses other entries (the map's own places do
// not move); the caller asks no more for an object whose entry it erased or
// added since the copy.
template <class Value>
class ContactAddressMap {
public:
    using Iterator = typename CombatantMap<Value>::iterator;

    void assign(CombatantMap<Value>& map) {
        sorted.clear();
        for (auto it = map.begin(); it != map.end(); ++it) sorted.emplace_back(it->first, it);
        std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
            return std::less<const Combatant*>()(a.first, b.first);
        });
    }
    // The object's entry as map.find would give it: end() when it has none.
    Iterator find(const Combatant* c, CombatantMap<Value>& map) const {
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), c, [](const Entry& e, const Combatant* k) {
            return std::less<const Combatant*>()(e.first, k);
        });
        return at != sorted.end() && at->first == c ? at->second : map.end();
    }

private:
    using Entry = std::pair<const Combatant*, Iterator>;
    std::vector<Entry> sorted;
};

// Whether no object appears twice in the list.
inline bool combatantsDistinct(const std::vector<Combatant*>& list, std::vector<const Combatant*>& scratch) {
    scratch.assign(list.begin(), list.end());
    std::sort(scratch.begin(), scratch.end(), std::less<const Combatant*>());
    return std::adjacent_find(scratch.begin(), scratch.end()) == scratch.end();
}
