#include "battleview/selection/selection_cycle.h"

#include <gtest/gtest.h>

#include "battleview/selection/selection_test_support.h"
#include "units/id_registry.h"

namespace {

class SelectionCycleTest : public ::testing::Test {
protected:
    selectiontest::SelectionScope scope;
    selectiontest::PlacedUnit u1{0}, u2{0}, u3{0}, enemy{1};
    std::vector<CycleCandidate> candidates() {
        // Listed out of order: the cycle sorts by identifier.
        return {{&u3, 30, 0}, {&enemy, 5, 1}, {&u1, 10, 0}, {&u2, 20, 0}};
    }
    Unit* step(const Unit* sel, CycleDirection d, std::vector<const ForceMember*> group = {}, bool wide = false) {
        return nextInCycle(candidates(), sel, sel ? sel->tag.side : 0, 0, wide, group, d);
    }
};

TEST_F(SelectionCycleTest, StepsThroughTheOwnUnitsByIdentifierAndWrapsAround) {
    EXPECT_EQ(step(nullptr, CycleDirection::Next), &u1);
    EXPECT_EQ(step(nullptr, CycleDirection::Previous), &u3);
    EXPECT_EQ(step(&u1, CycleDirection::Next), &u2);
    EXPECT_EQ(step(&u3, CycleDirection::Next), &u1);
    EXPECT_EQ(step(&u1, CycleDirection::Previous), &u3);
    EXPECT_EQ(step(&u2, CycleDirection::Previous), &u1);
    // From an enemy selection the local side starts over.
    EXPECT_EQ(step(&enemy, CycleDirection::Next), &u1);
    // Wide cycling (after the battle) stays on the selected unit's side.
    EXPECT_EQ(step(&enemy, CycleDirection::Next, {}, true), &enemy);
}

TEST_F(SelectionCycleTest, WithOneCandidateBothDirectionsGiveItAndWithNoneNothing) {
    const std::vector<CycleCandidate> one = {{&u1, 10, 0}};
    EXPECT_EQ(nextInCycle(one, &u1, 0, 0, false, {}, CycleDirection::Next), &u1);
    EXPECT_EQ(nextInCycle(one, &u1, 0, 0, false, {}, CycleDirection::Previous), &u1);
    EXPECT_EQ(nextInCycle({{&enemy, 5, 1}}, nullptr, 0, 0, false, {}, CycleDirection::Next), nullptr);
}

TEST_F(SelectionCycleTest, AGroupSelectionKeepsTheCycleInsideIt) {
    // u2 lies between them by identifier but is not in the group.
    EXPECT_EQ(step(&u1, CycleDirection::Next, {&u3}), &u3);
    EXPECT_EQ(step(&u3, CycleDirection::Next, {&u1}), &u1);
    EXPECT_EQ(step(&u3, CycleDirection::Previous, {&u1}), &u1);
}

TEST_F(SelectionCycleTest, UnassignedIdentifiersSortFirst) {
    const std::vector<CycleCandidate> list = {{&u1, 10, 0}, {&u2, kNoId, 0}};
    EXPECT_EQ(nextInCycle(list, nullptr, 0, 0, false, {}, CycleDirection::Next), &u2);
}

TEST(FollowTurn, TheRateIsATenthOfARadianASecondAtTwoTenthsAndNeverOvershoots) {
    EXPECT_NEAR(followTurnRate(0.2f), 0.1f, 1e-3f);
    EXPECT_NEAR(followTurnRate(0.2001f), 0.1f, 1e-3f);  // both pieces meet there
    EXPECT_NEAR(followTurnStep(0.2f, 1.0f, false, true), 0.1f, 1e-3f);
    EXPECT_NEAR(followTurnStep(-0.2f, 0.1f, true, true), -0.03f, 3e-4f);  // three times in a vehicle
    EXPECT_FLOAT_EQ(followTurnStep(-0.2f, 1.0f, true, true), -0.2f);    // but never past the heading
    EXPECT_FLOAT_EQ(followTurnStep(0.01f, 10.0f, true, true), 0.01f);  // clamped to the difference
    EXPECT_FLOAT_EQ(followTurnStep(2.5f, 0.0f, false, true), 0.0f);    // a stopped clock turns nothing
    EXPECT_FLOAT_EQ(followTurnStep(2.5f, 0.0f, false, false), 2.5f);   // without smoothing: at once
}

}  // namespace
