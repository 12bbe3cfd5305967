/*
 * Deals a side's records over the computer player's groups in two steps. split() sorts the records
 * into manoeuvre and supporting pieces, breaks up large formations while there are too few, and
 * reports how many of each there are. assign() then takes one group per piece, matched by position
 * in those lists, and writes it into the leaves, so it must follow the split() it belongs to.
 */
#include "scenario/forces/roster_ai_groups.h"

#include <algorithm>
#include <cmath>

#include "scenario/forces/organisation_tables.h"
#include "scenario/forces/roster_record.h"

namespace {

// Formations of this echelon and above are large enough to split over groups.
constexpr uint32_t kBreakUpEchelon = 7;
// The computer-player group is the third of a record's group bytes.
constexpr uint32_t kAiGroupByte = 2;

}  // namespace

bool branchIsManoeuvre(uint32_t branchRow) { return branchRow >= 1 && branchRow <= 6; }

uint32_t rosterEchelon(const RosterRecord& record) {
    return record.kind == kElementFormation ? formationTemplate(record.typeRow).echelon : 0u;
}

bool echelonGreater(const RosterRecord* a, const RosterRecord* b) { return rosterEchelon(*a) > rosterEchelon(*b); }

RosterSpreadLists splitRosterForGroups(const std::vector<RosterRecord*>& records, uint32_t groupCount) {
    RosterSpreadLists out;
    for (RosterRecord* r : records) {
        if (!r || r->removed) continue;
        (branchIsManoeuvre(r->branch) ? out.spread : out.support).push_back(r);
    }
    // Rounded down: 3 groups ask for 5 pieces (5.25), 4 groups for 7.
    const size_t target = size_t(std::floor(1.75f * float(groupCount)));
    // Broken formations count towards the target because they rejoin the list at the end. One
    // formation with three sub-formations becomes three pieces: itself and its second and third.
    while (out.spread.size() + out.brokenUp.size() < target && !out.spread.empty()) {
        // Sorted anew each round, as the sub-formations just added may outrank what is left. The
        // stable sort keeps equals in their earlier order.
        std::stable_sort(out.spread.begin(), out.spread.end(), echelonGreater);
        RosterRecord* largest = out.spread.front();
        // The front is the largest, so when it is too small to break, all the others are too.
        if (rosterEchelon(*largest) < kBreakUpEchelon) break;
        out.spread.erase(out.spread.begin());
        out.brokenUp.push_back(largest);
        bool first = true;
        for (const auto& child : largest->children) {
            if (!child || child->kind != kElementFormation || child->removed) continue;
            // The first sub-formation stays with its parent.
            if (first) {
                first = false;
                continue;
            }
            // These point into the parent's children, so the record tree must stay unchanged until
            // assign() is done.
            out.spread.push_back(child.get());
        }
    }
    out.spread.insert(out.spread.end(), out.brokenUp.begin(), out.brokenUp.end());
    std::stable_sort(out.spread.begin(), out.spread.end(), echelonGreater);
    return out;
}

void RosterAiGroupPieces::split(uint32_t groupCount, size_t& manoeuvre, size_t& support) {
    lists = splitRosterForGroups(records, groupCount);
    manoeuvre = lists.spread.size();
    support = lists.support.size();
}

void RosterAiGroupPieces::assign(const std::vector<uint32_t>& manoeuvreGroups,
                                 const std::vector<uint32_t>& supportGroups) {
    auto isBroken = [&](const RosterRecord* r) {
        return std::find(lists.brokenUp.begin(), lists.brokenUp.end(), r) != lists.brokenUp.end();
    };
    // The broken formations in the order they were broken: a parent before
    // its sub-formations.
    for (const RosterRecord* broken : lists.brokenUp)
        for (size_t i = 0; i < lists.spread.size() && i < manoeuvreGroups.size(); ++i)
            if (lists.spread[i] == broken) lists.spread[i]->setLeafFlag(uint8_t(manoeuvreGroups[i]), kAiGroupByte);
    // Comes second so that pieces broken off overwrite the group their parent has just written to
    // all its leaves.
    for (size_t i = 0; i < lists.spread.size() && i < manoeuvreGroups.size(); ++i)
        if (!isBroken(lists.spread[i])) lists.spread[i]->setLeafFlag(uint8_t(manoeuvreGroups[i]), kAiGroupByte);
    for (size_t i = 0; i < lists.support.size() && i < supportGroups.size(); ++i)
        lists.support[i]->setLeafFlag(uint8_t(supportGroups[i]), kAiGroupByte);
}
