// The player's numbered groups: Control with a digit stores the selected unit
// (and, above the easiest level, the units picked with it) under the digit,
// for the game application to recall. The groups hold members only while they
// are in play: a member that leaves play leaves every group.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class ForceMember;

// What a Control+digit would store for the selection. stored is false when
// nothing may be stored: the selection is not an active own unit, or at the
// easiest level the unit does not head its formation.
struct SelectionGroupChoice {
    bool stored = false;
    std::vector<ForceMember*> members;
};
SelectionGroupChoice chooseSelectionGroup(ForceMember* selected, bool selectedIsActiveOwnUnit, bool headsFormation,
                                          uint32_t difficultyLevel, const std::set<ForceMember*>& group);

class SelectionGroups {
public:
    void store(int32_t digitKey, std::vector<ForceMember*> members) { groups[digitKey] = std::move(members); }
    // The group of the key, or null.
    const std::vector<ForceMember*>* find(int32_t digitKey) const;
    // A member leaves play: it leaves every group.
    void forget(const ForceMember* member);
    void clear() { groups.clear(); }

private:
    std::map<int32_t, std::vector<ForceMember*>> groups;
};
SelectionGroups& selectionGroups();
