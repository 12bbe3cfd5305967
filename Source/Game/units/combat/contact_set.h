// A team's contacts: the objects it knows of now. They are walked in the
// battle's order (CombatantOrder, which the draws made for them depend on),
// and asked one by one far more often than they change: whether an object is
// among them is answered from a copy ordered by address, which compares
// pointers only, and every change raises an edit count, so that an index
// built over many teams' contacts can tell it has gone out of date.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "units/combat/combatant.h"

class ContactSet {
public:
    using value_type = Combatant*;
    using const_iterator = CombatantSet::const_iterator;
    using iterator = const_iterator;

    ContactSet() = default;
    ContactSet(std::initializer_list<Combatant*> list);
    ContactSet(const ContactSet& other);
    ContactSet& operator=(const ContactSet& other);
    ContactSet& operator=(const CombatantSet& set);
    ContactSet& operator=(std::initializer_list<Combatant*> list);
    ~ContactSet();

    // ---- Reading ----
    const_iterator begin() const { return ordered.begin(); }
    const_iterator end() const { return ordered.end(); }
    size_t size() const { return ordered.size(); }
    bool empty() const { return ordered.empty(); }
    bool contains(const Combatant* c) const;
    size_t count(const Combatant* c) const { return contains(c) ? 1 : 0; }
    // The contacts in the battle's order, and ordered by address.
    const CombatantSet& inOrder() const { return ordered; }
    const std::vector<const Combatant*>& byAddress() const { return addresses; }

    // ---- Changes (each one that changes the set raises the edit counts) ----
    bool insert(Combatant* c);
    size_t erase(const Combatant* c);
    void clear();
    void swap(ContactSet& other);

    // How many changes this set has seen.
    uint64_t edits() const { return ownEdits; }
    // How many changes all sets have seen, made, emptied or dropped: an index
    // built over some sets holds while this stays the same.
    static uint64_t allEdits();

    friend bool operator==(const ContactSet& a, const ContactSet& b) { return a.ordered == b.ordered; }
    friend bool operator==(const ContactSet& a, const CombatantSet& b) { return a.ordered == b; }

private:
    void assignFrom(const CombatantSet& set);
    void changed();

    CombatantSet ordered;
    std::vector<const Combatant*> addresses;  // the same objects, by address
    uint64_t ownEdits = 0;
};
