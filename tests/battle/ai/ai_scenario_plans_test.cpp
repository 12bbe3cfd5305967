// The default scenarios carry the computer player's plans for both sides, and
// a battle set up from them holds one plan set per side as its groups' step
// queues, moved from world squares onto the battle's map.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle_test_support.h"
#include "core/io/stream.h"
#include "map/battle_map.h"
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
    for (const char* name : {"village farmland", "wooded valley", "test ground", "river crossing", "armoured meeting",
                             "fortified line"}) {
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

// Forces bought for the battle ride where the plan's author never put riders:
// a group that never dismounts gets a step to dismount at, its last of one or
// two, else the one before the last; a group that dismounts somewhere keeps
// its plan.
TEST(AiScenarioPlans, BoughtForcesGetAStepToDismountAt) {
    struct Case {
        const char* what;
        std::vector<uint8_t> dismounts;
        std::vector<uint8_t> expected;
    } const cases[] = {
        {"no steps", {}, {}},
        {"one step", {0}, {1}},
        {"two steps", {0, 0}, {0, 1}},
        {"three steps", {0, 0, 0}, {0, 1, 0}},
        {"five steps", {0, 0, 0, 0, 0}, {0, 0, 0, 1, 0}},
        {"already dismounts", {1, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AiPlanSet set;
        set.groups.emplace_back();
        for (uint8_t d : c.dismounts) {
            AiPlan p;
            p.reset();
            p.dismount = d;
            set.groups.back().push_back(p);
        }
        planDismountsForBoughtForces(set);
        std::vector<uint8_t> got;
        for (const AiPlan& p : set.groups.back()) got.push_back(p.dismount);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(AiScenarioPlansBattle, OnlyABattleOfBoughtForcesChangesItsPlansDismounts) {
    for (bool bought : {false, true}) {
        SCOPED_TRACE(bought ? "bought" : "the author's");
        env.purchase = bought;
        AiPlanData data;
        AiPlanSet set;
        AiPlan step;
        step.reset();
        set.groups.push_back({step, step, step});
        data.sets[0].push_back(set);
        MemoryStream block(64);
        writeAiPlanData(block, data);
        block.rewind();
        Battle& b = make(1);
        ASSERT_TRUE(loadComputerPlans(b, block, 0, 0));
        ASSERT_NE(b.computerPlayer, nullptr);
        std::vector<uint8_t> got;
        AiPlan p;
        bool removed = false;
        while (b.computerPlayer->queues.peekNext(0, 0)) {
            b.computerPlayer->queues.popNext(0, 0, p, removed);
            got.push_back(p.dismount);
        }
        EXPECT_EQ(got, bought ? std::vector<uint8_t>({0, 1, 0}) : std::vector<uint8_t>({0, 0, 0}));
    }
    env.purchase = false;
}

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


// The mission's side exchange: side 0's computer plays the set drawn from side
// 1's alternatives and fires side 1's planned orders, as side 0; side 1 the
// other way round.
TEST_F(AiScenarioPlansBattle, TheSidesExchangeTheirPlansAndTheirPlannedOrders) {
    AiPlanData data;
    AiPlan step;
    step.reset();
    AiPlanSet blue, red;
    blue.groups = {{step}};
    red.groups = {{step, step}, {step, step, step}};
    data.sets[0].push_back(blue);
    data.sets[1].push_back(red);
    AiPlanOrder order;
    order.area.cells.insert({2, 2});
    data.orders[0].orders = {order};
    data.orders[1].orders = {order, order};
    MemoryStream block(256);
    writeAiPlanData(block, data);
    block.rewind();
    Battle& b = make(1);
    ASSERT_TRUE(loadComputerPlans(b, block, 0, 0));
    exchangeComputerPlanSides(b);
    AiPlayer& player = *b.computerPlayer;
    std::map<std::pair<uint32_t, uint32_t>, size_t> lengths;
    player.queues.forEach([&](uint32_t side, uint32_t group, const auto& steps) { lengths[{side, group}] = steps.size(); });
    const std::map<std::pair<uint32_t, uint32_t>, size_t> expected = {{{0, 0}, 2}, {{0, 1}, 3}, {{1, 0}, 1}};
    EXPECT_EQ(lengths, expected);
    EXPECT_EQ(player.orderLists[0].side, 0);
    EXPECT_EQ(player.orderLists[0].orders.size(), 2u);
    EXPECT_EQ(player.orderLists[1].side, 1);
    EXPECT_EQ(player.orderLists[1].orders.size(), 1u);
}

// A plans block of one side-0 plan set: one group of one step with the given
// destination and facing square, and one support order over the same squares.
void writePlanBlock(MemoryStream& s, const std::set<std::pair<int32_t, int32_t>>& squares, int32_t facingX,
                    int32_t facingY) {
    AiPlanData data;
    AiPlanSet set;
    AiPlan step;
    step.reset();
    step.destination.cells = squares;
    step.facingMode = 1;
    step.facingX = facingX;
    step.facingY = facingY;
    set.groups.push_back({step});
    data.sets[0].push_back(set);
    AiPlanOrder order;
    order.area.cells = squares;
    data.orders[0].orders.push_back(order);
    writeAiPlanData(s, data);
    s.rewind();
}

// Moved onto a map of 8 x 8 squares, squares that leave it go and a facing
// square off it keeps its numbers but is no longer faced; plans read before
// the map (as the game reads a scenario) are bounded once the map is there.
TEST_F(AiScenarioPlansBattle, PlansMovedOffTheMapLoseTheirOutsideSquaresAndTheirFacing) {
    struct Case {
        const char* what;
        int32_t dx, dy;
        std::set<std::pair<int32_t, int32_t>> kept;
        int32_t facingX, facingY;
        int8_t facingMode;
    };
    // The step: squares (0, 0) and (7, 7), facing (6, 6).
    const Case cases[] = {
        {"in place", 0, 0, {{0, 0}, {7, 7}}, 6, 6, 1},
        {"one east", 1, 0, {{1, 0}}, 7, 6, 1},
        {"two east", 2, 0, {{2, 0}}, 8, 6, 0},
        {"two north", 0, 2, {{0, 2}}, 6, 8, 0},
        {"seven west", -7, 0, {{0, 7}}, -1, 6, 0},
    };
    for (bool mapFirst : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (mapFirst ? ", map first" : ", plans first"));
            Battle& b = make(1);
            BattleMap* map = nullptr;
            if (mapFirst) map = new BattleMap(4, 4, nullptr);  // the battle takes it
            MemoryStream block(4096);
            writePlanBlock(block, {{0, 0}, {7, 7}}, 6, 6);
            ASSERT_TRUE(loadComputerPlans(b, block, c.dx, c.dy));
            if (!mapFirst) {
                map = new BattleMap(4, 4, nullptr);
                fitComputerPlansToMap(b);
            }
            ASSERT_EQ(b.map, map);
            ASSERT_NE(b.computerPlayer, nullptr);
            const AiPlan* step = b.computerPlayer->queues.peekNext(0, 0);
            ASSERT_NE(step, nullptr);
            EXPECT_EQ(step->destination.cells, c.kept);
            EXPECT_EQ(step->facingX, c.facingX);
            EXPECT_EQ(step->facingY, c.facingY);
            EXPECT_EQ(step->facingMode, c.facingMode);
            ASSERT_EQ(b.computerPlayer->orderLists[0].orders.size(), 1u);
            EXPECT_EQ(b.computerPlayer->orderLists[0].orders[0].area.cells, c.kept);
        }
    }
}

}  // namespace
