// The default scenarios carry the computer player's plans for both sides, and
// a battle set up from them holds one plan set per side as its groups' step
// queues, moved from world squares onto the battle's map.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle_test_support.h"
#include "core/io/stream.h"
#include "scenario/scenario_file.h"

namespace {

bool aiReadScenarioParts(const std::string& name, ScenarioFileParts& parts) {
    std::ifstream in(std::string(BROV_BINARY_DIR) + "/Data/maps/" + name + ".btt", std::ios::binary);
    if (!in) return false;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MemoryStream file(uint32_t(bytes.size()));
    file.write(bytes.data(), uint32_t(bytes.size()));
    file.rewind();
    return splitScenarioFile(file, parts);
}

TEST(AiScenarioPlans, EveryDefaultScenarioPlansForBothSides) {
    for (const char* name : {"village farmland", "wooded valley", "test ground"}) {
        ScenarioFileParts parts;
        if (!aiReadScenarioParts(name, parts)) GTEST_SKIP() << "the default data is not built";
        AiPlanData plans;
        ASSERT_EQ(readAiPlanData(*parts.plans, plans), AiPlanReadResult::Ok) << name;
        for (uint32_t side = 0; side < 2; ++side) {
            ASSERT_FALSE(plans.sets[side].empty()) << name << " side " << side;
            for (const AiPlanSet& set : plans.sets[side]) {
                EXPECT_GT(set.chanceOfUse, 0) << name;
                ASSERT_FALSE(set.groups.empty()) << name;
                EXPECT_GE(set.groups[0].size(), 2u) << name << ": a set-up step and at least one more";
                EXPECT_TRUE(set.groups[0][0].destination.cells.empty()) << "the first step stands where set up";
                // Cells in world squares: the maps' windows start at square 10 or more.
                for (const AiPlan& step : set.groups[0])
                    for (const auto& [x, y] : step.destination.cells) {
                        EXPECT_GE(x, 10) << name;
                        EXPECT_GE(y, 10) << name;
                    }
            }
        }
    }
    // The village: an attack for blue with four steps; a defence and a hold for red.
    ScenarioFileParts village;
    ASSERT_TRUE(aiReadScenarioParts("village farmland", village));
    AiPlanData plans;
    ASSERT_EQ(readAiPlanData(*village.plans, plans), AiPlanReadResult::Ok);
    EXPECT_EQ(plans.sets[0][0].groups[0].size(), 4u);
    EXPECT_EQ(plans.sets[1].size(), 2u);
}

TEST(AiScenarioPlans, PlanSetsAreDrawnByTheirChances) {
    std::vector<AiPlanSet> sets(3);
    sets[0].chanceOfUse = 0;  // never
    sets[1].chanceOfUse = 1;  // weight 1
    sets[2].chanceOfUse = 3;  // weight 4
    EXPECT_EQ(chooseAiPlanSet(sets, 0.0f), 1);
    EXPECT_EQ(chooseAiPlanSet(sets, 0.19f), 1);
    EXPECT_EQ(chooseAiPlanSet(sets, 0.21f), 2);
    EXPECT_EQ(chooseAiPlanSet(sets, 0.999f), 2);
    sets[1].chanceOfUse = sets[2].chanceOfUse = 0;
    EXPECT_EQ(chooseAiPlanSet(sets, 0.5f), -1);
    sets[2].chanceOfUse = -7;  // a value of no meaning counts as never
    EXPECT_EQ(chooseAiPlanSet(sets, 0.5f), -1);
}

class AiScenarioPlansBattle : public battletest::BattleFixture {};

TEST_F(AiScenarioPlansBattle, TheBattleTakesOnePlanSetPerSideOntoItsMap) {
    ScenarioFileParts village;
    if (!aiReadScenarioParts("village farmland", village)) GTEST_SKIP() << "the default data is not built";
    Battle& b = make(1);
    ASSERT_TRUE(loadComputerPlans(b, *village.plans, -100, -100));
    ASSERT_NE(b.computerPlayer, nullptr);
    for (uint32_t side = 0; side < 2; ++side) {
        const AiPlan* first = b.computerPlayer->queues.peekNext(side, 0);
        ASSERT_NE(first, nullptr) << side;
        EXPECT_TRUE(first->destination.cells.empty());
    }
    // Blue's second step: the fields short of the stream, now in the map's own cells.
    AiPlan step;
    bool removed = false;
    b.computerPlayer->queues.popNext(0, 0, step, removed);
    b.computerPlayer->queues.popNext(0, 0, step, removed);
    ASSERT_FALSE(step.destination.cells.empty());
    for (const auto& [x, y] : step.destination.cells) {
        EXPECT_GE(x, 50);
        EXPECT_LT(x, 75);
        EXPECT_GE(y, 33);
        EXPECT_LT(y, 38);
    }
    EXPECT_FALSE(step.targetArea.cells.empty());

    // An empty block makes nothing; a damaged one is refused.
    Battle& other = make(1);
    MemoryStream empty(4);
    EXPECT_TRUE(loadComputerPlans(other, empty, 0, 0));
    EXPECT_EQ(other.computerPlayer, nullptr);
    MemoryStream damaged(8);
    writeU32(damaged, 3);
    damaged.rewind();
    EXPECT_FALSE(loadComputerPlans(other, damaged, 0, 0));
}

}  // namespace
