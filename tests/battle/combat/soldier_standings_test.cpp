// The copy of where the battle's men stand, which the rounds of a frame test
// their reach against, and the lookup of a man of the list by address: both
// must answer what a walk of the list as it is would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "battle/combat/soldier_standings.h"
#include "soldiers/soldier.h"
#include "support/test_soldier.h"

namespace {

// Checks the standings' box query and the lookup by address against plain walks over the same
// list, so the walks define the right answer. Men owns the soldiers and gives out raw pointers
// beside them, which lets a test cut, shuffle or empty a list while the soldiers stay alive. The
// box query is tried on men placed at random; the validity check and the lookup are tried on
// edited lists.
struct Men {
    std::vector<std::unique_ptr<Soldier>> owned;
    std::vector<Soldier*> list;
    explicit Men(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            owned.push_back(makeTestSoldier(uint32_t(i % 2)));
            list.push_back(owned.back().get());
        }
    }
};

// The walk the copy stands in for: every man of the list within the box.
std::vector<uint32_t> walkWithin(const std::vector<Soldier*>& list, const Vec3& low, const Vec3& high) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < list.size(); ++i) {
        const Vec3 p = list[i]->combatantPosition();
        // Both bounds are inclusive, so a box whose low equals its high still holds the men
        // exactly on that point. Indices come out ascending, and the vector comparison in the test
        // therefore checks order as well as content.
        if (p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y && p.z >= low.z && p.z <= high.z)
            out.push_back(uint32_t(i));
    }
    return out;
}

TEST(SoldierStandingsTest, RandomStretchesFindTheMenAWalkFindsInListOrder) {
    std::mt19937 draws(7);
    std::uniform_real_distribution<float> across(0.0f, 400.0f), height(0.0f, 30.0f), stretch(-60.0f, 60.0f);
    Men men(300);
    for (int frame = 0; frame < 20; ++frame) {
        // Crowds and loners, some men on one spot, some on a box's very edge.
        for (size_t i = 0; i < men.list.size(); ++i) {
            // A reference, so the assignment moves the man himself. Man 7 takes the spot man 6 was
            // given this frame, and men whose index divides by three are squeezed into x below 40,
            // which makes the crowd.
            Vec3& p = men.list[i]->WorldObject::position;
            p = i % 7 == 0 && i > 0 ? men.list[i - 1]->WorldObject::position
                                    : Vec3(across(draws) * (i % 3 ? 1.0f : 0.1f), across(draws), height(draws));
        }
        SoldierStandings standings;
        // Taken after the men have moved, because the walk it is compared with reads their present
        // positions.
        standings.take(men.list);
        ASSERT_TRUE(standings.isOf(men.list));
        for (int round = 0; round < 200; ++round) {
            Vec3 low(across(draws), across(draws), height(draws));
            // The absolute values keep high at or above low on each axis; a negative stretch would
            // turn the box inside out.
            Vec3 high = low + Vec3(std::fabs(stretch(draws)), std::fabs(stretch(draws)), std::fabs(stretch(draws)));
            // Every tenth round shrinks the box to one man's point. Round 70 picks man 70, who
            // shares his spot with man 69, so both must be answered.
            if (round % 10 == 0) high = low = men.list[size_t(round) % men.list.size()]->WorldObject::position;
            EXPECT_EQ(standings.within(low, high), walkWithin(men.list, low, high)) << "frame " << frame;
        }
    }
}

TEST(SoldierStandingsTest, TheCopyIsOfTheListItWasTakenOfAndNoOther) {
    Men men(6);
    SoldierStandings standings;
    EXPECT_FALSE(standings.isOf(men.list)) << "nothing taken yet";
    standings.take(men.list);
    EXPECT_TRUE(standings.isOf(men.list));
    struct Edit {
        const char* what;
        void (*apply)(std::vector<Soldier*>&);
    };
    // Swapping keeps the size and the members, and one leaving as another joins keeps the size at
    // six, so comparing lengths alone would not pass.
    const Edit edits[] = {
        {"a man leaves", [](std::vector<Soldier*>& l) { l.erase(l.begin() + 2); }},
        {"a man joins", [](std::vector<Soldier*>& l) { l.push_back(l.front()); }},
        {"two change places", [](std::vector<Soldier*>& l) { std::swap(l[1], l[4]); }},
        {"one leaves and another joins", [](std::vector<Soldier*>& l) { l.erase(l.begin()); l.push_back(l[0]); }},
        {"the list is emptied", [](std::vector<Soldier*>& l) { l.clear(); }},
    };
    for (const Edit& e : edits) {
        // A fresh copy for each edit, so the edits do not add up and the indices used in them stay
        // within six men.
        std::vector<Soldier*> edited = men.list;
        e.apply(edited);
        EXPECT_FALSE(standings.isOf(edited)) << e.what;
    }
    standings.forget();
    EXPECT_FALSE(standings.isOf(men.list)) << "forgotten after a strike";
}

// What the lookup stands in for.
Soldier* walkFind(const std::vector<Soldier*>& list, uintptr_t address) {
    for (Soldier* s : list)
        if (reinterpret_cast<uintptr_t>(s) == address) return s;
    // Also the answer for address 0 when the list holds an empty entry, since the entry found is
    // itself null.
    return nullptr;
}

TEST(SoldierLookupTest, EveryAddressIsFoundAsTheWalkFindsItThroughTheListsEdits) {
    Men men(40);
    Men strangers(3);
    std::vector<Soldier*> list = men.list;
    SoldierLookup lookup;
    std::vector<uintptr_t> asked;
    for (Soldier* s : men.list) asked.push_back(reinterpret_cast<uintptr_t>(s));
    for (Soldier* s : strangers.list) asked.push_back(reinterpret_cast<uintptr_t>(s));
    asked.push_back(reinterpret_cast<uintptr_t>(men.list[3]) + 8);  // inside a man, not a man
    struct Edit {
        const char* what;
        void (*apply)(std::vector<Soldier*>&, const std::vector<Soldier*>& strangers);
    };
    const Edit edits[] = {
        {"as listed", [](std::vector<Soldier*>&, const std::vector<Soldier*>&) {}},
        {"a casualty leaves the list", [](std::vector<Soldier*>& l, const std::vector<Soldier*>&) { l.erase(l.begin() + 5); }},
        {"reinforcements join", [](std::vector<Soldier*>& l, const std::vector<Soldier*>& s) { l.push_back(s[0]); }},
        {"two change places", [](std::vector<Soldier*>& l, const std::vector<Soldier*>&) { std::swap(l[0], l[20]); }},
        {"one leaves, another joins",
         [](std::vector<Soldier*>& l, const std::vector<Soldier*>& s) {
             // The size returns to 40 after the push, though the members differ.
             l.erase(l.begin() + 10);
             l.push_back(s[1]);
         }},
        {"a man listed twice", [](std::vector<Soldier*>& l, const std::vector<Soldier*>&) { l.insert(l.begin(), l[7]); }},
        {"an empty entry", [](std::vector<Soldier*>& l, const std::vector<Soldier*>&) { l.insert(l.begin() + 2, nullptr); }},
        {"the list is reversed", [](std::vector<Soldier*>& l, const std::vector<Soldier*>&) { std::reverse(l.begin(), l.end()); }},
        {"the list is emptied", [](std::vector<Soldier*>& l, const std::vector<Soldier*>&) { l.clear(); }},
        {"the list is made anew", [](std::vector<Soldier*>& l, const std::vector<Soldier*>& s) { l = s; }},
    };
    for (const Edit& e : edits) {
        // Unlike the edits of the standings test, these pile up on one list under one lookup. The
        // length runs 40, 39, 40, 40, 40, 41, 42, 42, 0, 3, so reordering the table can put an
        // index out of range.
        e.apply(list, strangers.list);
        // Asked twice: the second time after the lookup has filed the list anew.
        for (int pass = 0; pass < 2; ++pass)
            for (uintptr_t a : asked) EXPECT_EQ(lookup.find(list, a), walkFind(list, a)) << e.what << ", pass " << pass;
        EXPECT_EQ(lookup.find(list, 0), walkFind(list, 0)) << e.what;
    }
}

}  // namespace
