/*
 * Keeps two views of the same contacts in step: an ordered set for walking and a pointer vector
 * sorted by address for binary search. Every path that alters the contents updates both views and
 * then calls changed(), which raises this set's count and the one shared by all sets. Leaving out
 * either view or the count would make lookups or outside indexes stale.
 */
#include "units/combat/contact_set.h"

#include <algorithm>
#include <atomic>
#include <functional>

namespace {

// Every set's changes, counted together. Battles run on one thread each; the
// count is atomic only so that two of them never lose a change between them.
std::atomic<uint64_t> contactEditsOfAllSets{0};

// std::less orders unrelated pointers totally, which the built-in comparison does not promise;
// sorting and searching must share it.
bool addressBefore(const Combatant* a, const Combatant* b) { return std::less<const Combatant*>()(a, b); }

}  // namespace

ContactSet::ContactSet(std::initializer_list<Combatant*> list) { assignFrom(CombatantSet(list)); }

ContactSet::ContactSet(const ContactSet& other) { assignFrom(other.ordered); }

ContactSet& ContactSet::operator=(const ContactSet& other) {
    if (this != &other) assignFrom(other.ordered);
    return *this;
}

ContactSet& ContactSet::operator=(const CombatantSet& set) {
    assignFrom(set);
    return *this;
}

ContactSet& ContactSet::operator=(std::initializer_list<Combatant*> list) {
    assignFrom(CombatantSet(list));
    return *this;
}

ContactSet::~ContactSet() {
    // An index may still name this set's objects under its team.
    if (!ordered.empty()) contactEditsOfAllSets.fetch_add(1, std::memory_order_relaxed);
}

uint64_t ContactSet::allEdits() { return contactEditsOfAllSets.load(std::memory_order_relaxed); }

void ContactSet::changed() {
    ++ownEdits;
    contactEditsOfAllSets.fetch_add(1, std::memory_order_relaxed);
}

// Counts as a change even when the new contents equal the old.
void ContactSet::assignFrom(const CombatantSet& set) {
    if (&set != &ordered) ordered = set;
    addresses.assign(ordered.begin(), ordered.end());
    std::sort(addresses.begin(), addresses.end(), addressBefore);
    changed();
}

bool ContactSet::contains(const Combatant* c) const {
    return std::binary_search(addresses.begin(), addresses.end(), c, addressBefore);
}

bool ContactSet::insert(Combatant* c) {
    if (!ordered.insert(c).second) return false;
    addresses.insert(std::lower_bound(addresses.begin(), addresses.end(), c, addressBefore), c);
    changed();
    return true;
}

// Searches by address first, so an absent pointer returns 0 without being dereferenced. A present
// object must still be alive, because the ordered set compares by kind and identifier.
size_t ContactSet::erase(const Combatant* c) {
    const auto at = std::lower_bound(addresses.begin(), addresses.end(), c, addressBefore);
    if (at == addresses.end() || *at != c) return 0;
    addresses.erase(at);
    ordered.erase(const_cast<Combatant*>(c));
    changed();
    return 1;
}

void ContactSet::clear() {
    if (ordered.empty()) return;
    ordered.clear();
    addresses.clear();
    changed();
}

void ContactSet::swap(ContactSet& other) {
    if (this == &other || (ordered.empty() && other.ordered.empty())) return;
    ordered.swap(other.ordered);
    addresses.swap(other.addresses);
    changed();
    other.changed();
}
