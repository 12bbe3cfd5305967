// A team's contact set answers "is it a contact" from its address-ordered
// copy exactly as the set ordered by kind and identifier does, walks in that
// order, and counts every change (and only changes) in its own and the shared
// edit count.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "units/combat/contact_set.h"
#include "units/combat/numbered_combatants.h"

namespace {

using Objects = contacttest::NumberedObjects;

// The set agrees with a plain set kept alongside: the same objects in the
// same order, each asked alike, and the address copy sorted.
void expectAgrees(const ContactSet& set, const CombatantSet& plain, const Objects& o, const std::string& step) {
    // The four-iterator form compares order as well as content and also fails when the lengths
    // differ.
    EXPECT_TRUE(std::equal(set.begin(), set.end(), plain.begin(), plain.end())) << step;
    EXPECT_EQ(set.size(), plain.size()) << step;
    EXPECT_EQ(set.empty(), plain.empty()) << step;
    // Asks about every object, not just the members. Objects 8 and 9 are never inserted by the
    // steps below, so outsiders are tested each time.
    for (size_t i = 0; i < o.all.size(); ++i) {
        EXPECT_EQ(set.contains(o[i]), plain.count(o[i]) != 0) << step << ", object " << i;
        EXPECT_EQ(set.count(o[i]), plain.count(o[i])) << step << ", object " << i;
    }
    EXPECT_FALSE(set.contains(nullptr)) << step;
    std::vector<const Combatant*> sorted(plain.begin(), plain.end());
    // The plain set is ordered by kind and identifier, so its pointers need sorting again.
    // std::less gives a total order even for pointers to unrelated objects, which the bare < does
    // not promise.
    std::sort(sorted.begin(), sorted.end(), std::less<const Combatant*>());
    EXPECT_EQ(set.byAddress(), sorted) << step;
}

TEST(ContactSet, EveryEditAnswersAsAPlainSetAndCountsOnlyRealChanges) {
    // Declared before the sets, so the objects outlive the plain pointers held in them.
    Objects o;
    enum class Op { Insert, Erase, Clear, AssignPlain, AssignList };
    struct Step {
        const char* name;
        Op op;
        // Indices into Objects, not identifiers: 5 and 6 are the two that share identifier 40.
        std::vector<size_t> objects;
        // Whether the step as a whole must move the edit counts. Only a difference is checked, not
        // its size, so inserting five objects may count in any way that moves them.
        bool changes;
    };
    const Step steps[] = {
        {"clear an empty set", Op::Clear, {}, false},
        {"erase from an empty set", Op::Erase, {3}, false},
        {"insert one", Op::Insert, {3}, true},
        {"insert it again", Op::Insert, {3}, false},
        {"insert the two of one identifier", Op::Insert, {5, 6}, true},
        {"insert the rest", Op::Insert, {0, 1, 2, 4, 7}, true},
        {"erase one of the two", Op::Erase, {6}, true},
        {"erase it again", Op::Erase, {6}, false},
        {"re-add it", Op::Insert, {6}, true},
        {"erase the first and last by address", Op::Erase, {0, 7}, true},
        {"clear", Op::Clear, {}, true},
        {"assign a plain set", Op::AssignPlain, {2, 4, 6}, true},
        {"assign a list", Op::AssignList, {1, 7}, true},
        {"erase all but one", Op::Erase, {1}, true},
    };
    ContactSet set;
    CombatantSet plain;
    for (const Step& s : steps) {
        // Both counts are read before the edit, so each step is judged on its own.
        const uint64_t ownBefore = set.edits(), allBefore = ContactSet::allEdits();
        switch (s.op) {
        case Op::Insert:
            for (size_t i : s.objects) {
                // The return values must agree too: true only when the object was not yet in the
                // set.
                EXPECT_EQ(set.insert(o[i]), plain.insert(o[i]).second) << s.name << ", object " << i;
            }
            break;
        case Op::Erase:
            for (size_t i : s.objects) EXPECT_EQ(set.erase(o[i]), plain.erase(o[i])) << s.name << ", object " << i;
            break;
        case Op::Clear:
            set.clear();
            plain.clear();
            break;
        case Op::AssignPlain:
            plain.clear();
            for (size_t i : s.objects) plain.insert(o[i]);
            set = plain;
            break;
        case Op::AssignList:
            plain.clear();
            for (size_t i : s.objects) plain.insert(o[i]);
            // Takes exactly the first two indices, so an AssignList step has to name two objects.
            // The old contents, here 2, 4 and 6, must be gone afterwards.
            set = {o[s.objects[0]], o[s.objects[1]]};
            break;
        }
        expectAgrees(set, plain, o, s.name);
        EXPECT_EQ(set.edits() != ownBefore, s.changes) << s.name;
        EXPECT_EQ(ContactSet::allEdits() != allBefore, s.changes) << s.name;
        EXPECT_TRUE(set == plain) << s.name;
    }
}

TEST(ContactSet, SwapCopyAndDropRaiseTheSharedCount) {
    Objects o;
    ContactSet a{o[0], o[1]}, b;
    // Read after both sets are built, so that filling a cannot pass for the effect of the swap.
    uint64_t all = ContactSet::allEdits();
    const uint64_t aBefore = a.edits(), bBefore = b.edits();
    a.swap(b);
    EXPECT_NE(ContactSet::allEdits(), all);
    // Each set sees its contents change, the one that gains objects and the one that loses them,
    // so both own counts must move.
    EXPECT_NE(a.edits(), aBefore);
    EXPECT_NE(b.edits(), bBefore);
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(b.contains(o[0]) && b.contains(o[1]));
    // The address copy has to travel with the ordered set; otherwise a would still answer for an
    // object it no longer holds.
    EXPECT_FALSE(a.contains(o[0]));

    ContactSet none, alsoNone;
    all = ContactSet::allEdits();
    none.swap(alsoNone);
    EXPECT_EQ(ContactSet::allEdits(), all) << "two empty sets swapped change nothing";

    all = ContactSet::allEdits();
    {
        ContactSet copy(b);
        EXPECT_NE(ContactSet::allEdits(), all) << "a copy is made with objects";
        EXPECT_TRUE(copy == b);
        EXPECT_EQ(copy.byAddress(), b.byAddress());
        // Read again as the last statement of the block, so only the copy's destructor runs before
        // the next check.
        all = ContactSet::allEdits();
    }
    EXPECT_NE(ContactSet::allEdits(), all) << "a set dropped with objects changes what indexes saw";
    all = ContactSet::allEdits();
    { ContactSet empty; }
    EXPECT_EQ(ContactSet::allEdits(), all) << "an empty set dropped changes nothing";
}

}  // namespace
