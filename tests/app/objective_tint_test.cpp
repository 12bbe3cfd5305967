// Which of the mission's objectives the battle's ground tint shows: those with
// squares that the local player may know of, and an event objective only until
// its owner has reached it.
#include <gtest/gtest.h>

#include <memory>

#include "../journal/journal_test_support.h"
#include "app/setup/objective_tint.h"
#include "scenario/mission_data.h"

namespace {

// The fixture supplies env, whose side field stands for the local player's side in the lookups
// below.
class ObjectiveTintTest : public journaltest::EnvironmentFixture {};

// Each row fills slot 4 of the owner's table in a fresh mission and asks for its squares.
// Knowledge counts from the owner's view, so with owner 1 and local side 0 the code 1 (the
// opponent knows) means the local player knows, and the objective is tinted. Kind 3 is the event
// kind: achieved hides it, while kind 0 with achieved set stays tinted.
TEST_F(ObjectiveTintTest, AnObjectiveIsTintedWhenTheLocalPlayerKnowsOfItAndItHasSquares) {
    struct Case {
        const char* what;
        uint32_t owner, localSide;
        int32_t kind, knowledge;
        uint8_t achieved;
        bool squares, tinted;
    };
    // Knowledge: 0 the owner knows, 1 the opponent, 2 both, 3 neither.
    const Case cases[] = {
        {"own, owner knows", 0, 0, 0, 0, 0, true, true},
        {"own, only the opponent knows", 0, 0, 0, 1, 0, true, false},
        {"enemy's, owner knows", 1, 0, 0, 0, 0, true, false},
        {"enemy's, the opponent knows", 1, 0, 0, 1, 0, true, true},
        {"both know", 1, 0, 1, 2, 0, true, true},
        {"neither knows", 0, 0, 0, 3, 0, true, false},
        {"red's own as red", 1, 1, 2, 0, 0, true, true},
        {"no squares", 0, 0, 0, 2, 0, false, false},
        {"event not yet reached", 0, 0, 3, 2, 0, true, true},
        {"event reached", 0, 0, 3, 2, 1, true, false},
        {"other kind reached", 0, 0, 0, 2, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.side = c.localSide;
        auto mission = std::make_unique<MissionData>();
        MissionObjective& o = mission->objectives[c.owner][4];
        o.kind = c.kind;
        o.knowledge = c.knowledge;
        o.achieved = c.achieved;
        if (c.squares) o.area = {{3, 4}, {3, 5}};
        const MissionObjectiveTint tint(mission);
        const auto* squares = tint.tintedSquares(c.owner, 4);
        EXPECT_EQ(squares != nullptr, c.tinted);
        // The pointer must be that of the mission's own list of squares, not of a copy.
        if (squares) EXPECT_EQ(squares, &o.area);
        EXPECT_EQ(tint.tintedSquares(1 - c.owner, 4), nullptr) << "the other side's slot is empty";
    }
}

TEST_F(ObjectiveTintTest, NoMissionOrAnIndexOutsideTheTablesTintsNothing) {
    std::unique_ptr<MissionData> mission;
    // The tint is built while the pointer is still empty and must find the mission assigned
    // further down. It therefore has to keep a reference to the unique_ptr, not the address the
    // pointer held at this moment.
    const MissionObjectiveTint tint(mission);
    EXPECT_EQ(tint.tintedSquares(0, 0), nullptr);
    mission = std::make_unique<MissionData>();
    mission->objectives[0][14].knowledge = 2;
    mission->objectives[0][14].area = {{1, 1}};
    EXPECT_NE(tint.tintedSquares(0, 14), nullptr) << "the mission held is read when asked";
    // Slot 14 is the last one of a side and sides run from 0 to 1, so 15 and side 2 are the first
    // values past each end.
    EXPECT_EQ(tint.tintedSquares(0, 15), nullptr);
    EXPECT_EQ(tint.tintedSquares(2, 0), nullptr);
}

// The computer player's waiting steps read an objective's kind and done flag
// from the mission the game holds at the time of asking.
TEST_F(ObjectiveTintTest, TheTriggersReadKindAndDoneOfTheMissionHeld) {
    std::unique_ptr<MissionData> mission;
    const MissionObjectiveTriggers triggers(mission);
    // Both start at values the successful calls must overwrite: kind goes from -1 to 7 and then to
    // 0, and done ends false after having been true.
    int32_t kind = -1;
    bool done = true;
    EXPECT_FALSE(triggers.objectiveState(0, 0, kind, done)) << "no mission, no objective";
    mission = std::make_unique<MissionData>();
    mission->objectives[1][14].kind = 7;
    mission->objectives[1][14].achieved = 1;
    ASSERT_TRUE(triggers.objectiveState(1, 14, kind, done));
    EXPECT_EQ(kind, 7);
    EXPECT_TRUE(done);
    ASSERT_TRUE(triggers.objectiveState(0, 14, kind, done));
    EXPECT_EQ(kind, 0);
    EXPECT_FALSE(done) << "the other side's slot is its own";
    EXPECT_FALSE(triggers.objectiveState(1, 15, kind, done));
    EXPECT_FALSE(triggers.objectiveState(2, 0, kind, done));
}

}  // namespace
