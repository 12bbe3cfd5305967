// The address-ordered copies of a team's contacts and reports answer each
// object as the sets ordered by kind and identifier do.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "battle/fog/contact_index.h"
#include "units/combat/numbered_combatants.h"

namespace {

using Objects = contacttest::NumberedObjects;

TEST(ContactIndex, TheSetCopyAnswersAsTheSetForEveryObject) {
    Objects o;
    struct Case {
        const char* name;
        std::vector<size_t> members;
    };
    // Objects 5 and 6 share an identifier, so the cases hold both, then one alone: with only 6 in
    // the set, asking for 5 must still answer false.
    const Case cases[] = {
        {"empty", {}},
        {"one", {4}},
        {"the first and last by address", {0, 9}},
        {"the two of one identifier", {5, 6}},
        {"one of the two", {6}},
        {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"every other", {1, 3, 5, 7, 9}},
    };
    for (const Case& c : cases) {
        CombatantSet set;
        for (size_t i : c.members) set.insert(o[i]);
        ContactAddressSet copy;
        copy.assign(set);
        // Asks about each object, not just the members, so a wrong yes fails as surely as a wrong
        // no.
        for (size_t i = 0; i < o.all.size(); ++i)
            EXPECT_EQ(copy.contains(o[i]), set.count(o[i]) != 0) << c.name << ", object " << i;
        EXPECT_FALSE(copy.contains(nullptr)) << c.name;
    }
}

TEST(ContactIndex, TheReportCopyFindsTheMapsOwnEntries) {
    Objects o;
    CombatantMap<Sighting> reports;
    // Each time is 100 plus the object's index, so object 6 holds 106 and an entry mistaken for
    // its neighbour's shows.
    for (size_t i : {0u, 2u, 5u, 6u, 9u}) reports[o[i]] = Sighting{Vec3(float(i), 0.0f, 0.0f), uint32_t(100 + i)};
    ContactAddressMap<Sighting> copy;
    copy.assign(reports);
    for (size_t i = 0; i < o.all.size(); ++i) EXPECT_EQ(copy.find(o[i], reports), reports.find(o[i])) << i;

    // Entries of other objects come and go; the places found stay the map's.
    reports.erase(o[0]);
    // The copy is not assigned again after this, so the lookups below rest on what it took before
    // the erase and the insert. Neither o[0] nor o[3] is asked for again.
    reports.try_emplace(o[3], Sighting{Vec3(), 7});
    for (size_t i : {2u, 5u, 6u, 9u}) {
        auto it = copy.find(o[i], reports);
        ASSERT_NE(it, reports.end()) << i;
        EXPECT_EQ(it->first, o[i]);
        EXPECT_EQ(it->second.time, uint32_t(100 + i));
        // Writing through the found place must change the map itself, which a copied Sighting
        // would not do.
        it->second.time = 1;
        EXPECT_EQ(reports.at(o[i]).time, 1u) << i;
    }
    EXPECT_EQ(copy.find(o[1], reports), reports.end());

    CombatantMap<Sighting> none;
    // Assigning an empty map must drop the earlier entries: o[2] was found until now.
    copy.assign(none);
    EXPECT_EQ(copy.find(o[2], none), none.end());
}

TEST(ContactIndex, ListsWithAnObjectTwiceAreTold) {
    Objects o;
    // One scratch list serves all the cases, so what one call leaves in it must not sway the next.
    std::vector<const Combatant*> scratch;
    struct Case {
        std::vector<size_t> list;
        bool distinct;
    };
    // Distinct goes by object, not identifier: {5, 6} passes. In {9, 1, 4, 1} the repeats are not
    // neighbours, yet must be noticed.
    const Case cases[] = {
        {{}, true}, {{3}, true}, {{0, 1, 2, 3}, true}, {{5, 6}, true}, {{3, 3}, false}, {{9, 1, 4, 1}, false},
    };
    for (const Case& c : cases) {
        std::vector<Combatant*> list;
        for (size_t i : c.list) list.push_back(o[i]);
        EXPECT_EQ(combatantsDistinct(list, scratch), c.distinct) << list.size();
    }
}

}  // namespace
