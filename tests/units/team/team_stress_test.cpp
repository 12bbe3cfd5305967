// Rounds handed over per step and the time a team needs to breach.
#include <gtest/gtest.h>

#include "units/team/team_stress.h"

namespace {

TEST(TeamStressSums, RoundsPerStepWeighTwoAndAHalfPounds) {
    struct Case {
        float mass;
        int32_t wanted, rounds;
    };
    const Case cases[] = {
        {0.00325f, 1000, 348}, {0.00325f, 5, 5}, {0.00325f, 0, 0}, {3.0f, 10, 1},
        {0.0f, 10, 0},         {-1.0f, 10, 0},   {std::nanf(""), 10, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(roundsPerStep(c.mass, c.wanted), c.rounds) << c.mass << " " << c.wanted;
}

TEST(TeamStressSums, TwoEngineersOfLevelsOneAndThreeBreachInElevenSeconds) {
    // min(trunc(1.35^1.7 x 15), trunc(0.85^1.7 x 15)) = min(24, 11)
    EXPECT_EQ(breachSeconds({{1, true}, {3, true}}, 0.0f), 11u);
    EXPECT_EQ(breachSeconds({{3, true}}, 50.0f), 22u) << "pressure 50 doubles it";
    EXPECT_EQ(breachSeconds({{2, false}}, 0.0f), 45u);
    EXPECT_EQ(breachSeconds({}, 0.0f), 600u);
}

}  // namespace
