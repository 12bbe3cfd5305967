// The numbered groups: what Control with a digit stores at each level, and
// members that leave play leaving every group.
#include "battleview/selection/selection_groups.h"

#include <gtest/gtest.h>

#include "units/force_member.h"

namespace {

// A bare member with fixed answers: the tests compare pointers only, so its place, kind and world
// object do not matter.
class GroupedMember : public ForceMember {
public:
    GroupedMember() : ForceMember(FormationTag{}, ForceMemberKind::Unit) {}
    uint32_t kindCode() const override { return 0; }
    bool isSelected() const override { return false; }
    WorldObject* worldObject() const override { return nullptr; }
    void position(Vec3& out, bool) const override { out = Vec3(); }
    void placeAt(const Vec3&, bool) override {}
    bool canPlaceAt(const Vec3&) const override { return true; }
};

TEST(SelectionGroups, TheEasiestLevelStoresOnlyAHeadAloneAndTheOthersTheUnitWithItsGroup) {
    GroupedMember head, a, b;
    const std::set<ForceMember*> group = {&a, &b};
    struct Case {
        bool activeOwn, heads;
        uint32_t level;
        bool stored;
        size_t count;
    };
    // Level 0 with heads stores the head alone (1), leaving a and b out, and without heads stores
    // nothing. Levels 2 and 3 store the head plus both others (3), but a head that is not the
    // player's own stores nothing even at level 2.
    for (const Case& c : {Case{true, true, 0, true, 1}, Case{true, false, 0, false, 0}, Case{true, false, 2, true, 3},
                          Case{true, true, 3, true, 3}, Case{false, true, 2, false, 0}}) {
        const SelectionGroupChoice choice = chooseSelectionGroup(&head, c.activeOwn, c.heads, c.level, group);
        EXPECT_EQ(choice.stored, c.stored) << c.level << " " << c.heads;
        // This must stop the test on a mismatch, because front() on an empty list is undefined.
        ASSERT_EQ(choice.members.size(), c.count) << c.level << " " << c.heads;
        if (c.count) {
            EXPECT_EQ(choice.members.front(), &head) << "the selected unit comes first";
        }
    }
    EXPECT_FALSE(chooseSelectionGroup(nullptr, true, true, 2, group).stored);
}

TEST(SelectionGroups, AMemberLeavingPlayLeavesEveryGroup) {
    GroupedMember a, b;
    SelectionGroups groups;
    groups.store('1', {&a, &b});
    groups.store('2', {&b});
    // b is in both groups. Group 1 keeps a; group 2 stays stored as an empty list, while group 3,
    // which was not stored, gives null, so a caller has to tell the two apart.
    groups.forget(&b);
    ASSERT_NE(groups.find('1'), nullptr);
    EXPECT_EQ(*groups.find('1'), std::vector<ForceMember*>{&a});
    EXPECT_TRUE(groups.find('2')->empty());
    EXPECT_EQ(groups.find('3'), nullptr);
}

}  // namespace
