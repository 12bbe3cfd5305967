/*
 * Decides what a numbered group would hold and keeps the groups by digit key. Choosing and storing
 * are separate: the caller passes on the members only if the choice says stored.
 */
#include "battleview/selection/selection_groups.h"

#include <algorithm>

SelectionGroupChoice chooseSelectionGroup(ForceMember* selected, bool selectedIsActiveOwnUnit, bool headsFormation,
                                          uint32_t difficultyLevel, const std::set<ForceMember*>& group) {
    SelectionGroupChoice choice;
    if (!selected || !selectedIsActiveOwnUnit) return choice;
    if (difficultyLevel == 0) {
        // The easiest level keeps groups for the formations' heads, alone.
        if (!headsFormation) return choice;
        choice.members = {selected};
    } else {
        // The selected unit always comes first, and the loop skips it so that it isn't listed
        // twice.
        choice.members.push_back(selected);
        for (ForceMember* m : group)
            if (m != selected) choice.members.push_back(m);
    }
    choice.stored = true;
    return choice;
}

const std::vector<ForceMember*>* SelectionGroups::find(int32_t digitKey) const {
    const auto it = groups.find(digitKey);
    // The pointer leads into the map and is valid only until clear.
    return it == groups.end() ? nullptr : &it->second;
}

void SelectionGroups::forget(const ForceMember* member) {
    // A group that loses its last member keeps its key, so find returns an empty list, not null.
    for (auto& [key, members] : groups) members.erase(std::remove(members.begin(), members.end(), member), members.end());
}

SelectionGroups& selectionGroups() {
    static SelectionGroups groups;
    return groups;
}
