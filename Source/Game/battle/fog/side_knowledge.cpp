/*
 * Answers whether a team on a side, or off it, has an object as a contact while one of its members
 * is in action. A question goes to a list of all teams' contacts sorted by object address if that
 * list is still current, and otherwise walks the teams one by one. The sets asked by those walks
 * are counted, and the count decides when building the list is worth its cost. Both ways read a
 * team's side and its members at the moment of the question, so changes there need no new list.
 */
#include "battle/fog/side_knowledge.h"

#include <algorithm>
#include <functional>

#include "battle/battle.h"
#include "units/combat/contact_set.h"
#include "units/team/team.h"
#include "units/unit_environment.h"

namespace {

// The walks since the last change must have asked at least this many sets
// per team before the contacts are counted to see whether gathering pays.
constexpr uint64_t kWalksBeforeCounting = 4;

bool onSide(uint32_t teamSide, uint32_t side, bool otherSides) { return otherSides ? teamSide != side : teamSide == side; }

}  // namespace

bool someMemberInAction(const Team& team) {
    const UnitEnvironment& env = unitEnv();
    return std::any_of(team.soldiers.begin(), team.soldiers.end(),
                       [&](const Soldier* s) { return env.soldierInAction(s); });
}

SideKnowledge& fogSideKnowledge() {
    static SideKnowledge knowledge;
    return knowledge;
}

// The team lists are compared pointer by pointer, so a team swapped for another at equal count
// also makes the entries stale.
bool SideKnowledge::gatheredCurrent(const Battle& battle) const {
    return gatheredValid && gatheredFor == &battle && gatheredEdits == ContactSet::allEdits() &&
           gatheredTeams == battle.primaryTeams;
}

void SideKnowledge::gather(const Battle& battle) {
    entries.clear();
    for (const Team* t : battle.primaryTeams)
        if (t)
            for (const Combatant* c : t->contacts.byAddress()) entries.push_back({c, t});
    // Only the object orders the entries: those of one object lie side by side, its teams in no
    // set order, which a yes-or-no answer does not need.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::less<const Combatant*>()(a.object, b.object);
    });
    gatheredFor = &battle;
    gatheredTeams = battle.primaryTeams;
    gatheredEdits = ContactSet::allEdits();
    gatheredValid = true;
}

bool SideKnowledge::walk(const Battle& battle, const Combatant& c, uint32_t side, bool otherSides) {
    for (const Team* t : battle.primaryTeams) {
        if (!t || !onSide(t->tag.side, side, otherSides)) continue;
        ++setsAsked;
        if (t->contacts.contains(&c) && someMemberInAction(*t)) return true;
    }
    return false;
}

bool SideKnowledge::someTeamKnows(const Battle& battle, const Combatant& c, uint32_t side, bool otherSides) {
    bool current = use != Use::NeverGathered && gatheredCurrent(battle);
    if (!current && use == Use::AlwaysGathered) {
        gather(battle);
        current = true;
    } else if (!current && use == Use::AsWorthwhile) {
        const uint64_t edits = ContactSet::allEdits();
        const size_t teamCount = battle.primaryTeams.size();
        // A change starts the count afresh, so contacts that change often keep being walked. The
        // team count is enough here, since this state steers only the cost and not the answer.
        if (walkedFor != &battle || walkedEdits != edits || walkedTeamCount != teamCount) {
            walkedFor = &battle;
            walkedEdits = edits;
            walkedTeamCount = teamCount;
            setsAsked = 0;
            walkedContacts = kNotCounted;
        }
        // With 10 teams and 200 contacts, the contacts are counted once 40 sets were asked and
        // gathered once 100 were.
        if (setsAsked >= kWalksBeforeCounting * std::max<size_t>(teamCount, 1)) {
            // Gathering sorts every contact; the walks since the change have
            // asked as many sets as half of them.
            if (walkedContacts == kNotCounted) {
                walkedContacts = 0;
                for (const Team* t : battle.primaryTeams) walkedContacts += t ? t->contacts.size() : 0;
            }
            if (setsAsked * 2 >= walkedContacts) {
                gather(battle);
                current = true;
            }
        }
    }
    answeredGathered = current;
    if (!current) return walk(battle, c, side, otherSides);
    const auto first = std::lower_bound(entries.begin(), entries.end(), &c, [](const Entry& e, const Combatant* k) {
        return std::less<const Combatant*>()(e.object, k);
    });
    for (auto it = first; it != entries.end() && it->object == &c; ++it)
        if (onSide(it->team->tag.side, side, otherSides) && someMemberInAction(*it->team)) return true;
    return false;
}
