// The results of a battle evaluated from its soldiers against its mission: the
// casualty tallies, a terrain objective held, a force group's losses, the side
// parameters and the outcome level; a side that gave up; and the results
// message with the battle's own block, as the host sends it.
#include "frontend/results/battle_evaluation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "battle/battle_test_support.h"
#include "core/io/stream.h"
#include "scenario/mission_data.h"
#include "soldiers/combat/soldier_hits.h"
#include "support/test_soldier.h"

namespace {

TEST(BattleEvaluationRules, TheSideThatGaveUpAlone) {
    struct Case {
        int32_t e0, e1;
        uint32_t side;
    };
    const Case cases[] = {{0, 0, 2}, {2, 0, 0}, {0, 2, 1}, {2, 2, 2}, {1, 1, 2}, {1, 2, 1}};
    for (const Case& c : cases) {
        const int32_t states[2] = {c.e0, c.e1};
        EXPECT_EQ(surrenderedSide(states), c.side) << c.e0 << ", " << c.e1;
    }
}

class BattleEvaluationTest : public battletest::BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        env.mode = 0;
        make(5);
        battle->handshakeState[0] = battle->handshakeState[1] = 0;
        // Side 0 holds a crossroads (cells 10..11, 10) worth 100 and has an event
        // worth 50 still to happen; side 1's group 1 (group number 2) is worth
        // 40 to side 0 by its losses squared.
        MissionObjective& crossroads = mission.objectives[0][0];
        crossroads.kind = 0;
        crossroads.points = 100;
        crossroads.name = "Crossroads";
        crossroads.area = {{10, 10}, {11, 10}};
        MissionObjective& event = mission.objectives[0][1];
        event.kind = 3;
        event.points = 50;
        event.area = {{2, 2}};
        MissionNoteRecord& group = mission.unitObjectives[1][1];
        group.type = 1;
        group.points = 40;
        group.name = "Rearguard";
        // Side 0 scores 30 when side 1 loses half its force; side 1 has a bonus of 20.
        mission.parameterThreshold[0][0] = 50;
        mission.parameterPoints[0][0] = 30;
        mission.parameterPoints[1][6] = 20;
        Soldier* holder = addSoldier(0, kWoundNone);
        holder->WorldObject::position = Vec3(84.0f, 84.0f, 0.0f);
        for (int i = 0; i < 4; ++i) {
            Soldier* s = addSoldier(1, i < 2 ? kWoundGrave : kWoundNone);
            s->groupNumber = 2;
            if (i < 2) s->tag.soldierId = uint32_t(holder->SoldierIdHandle::id);
        }
    }
    void TearDown() override {
        if (battle) battle->primarySoldiers.clear();
        BattleFixture::TearDown();
    }
    Soldier* addSoldier(uint32_t side, uint32_t wound) {
        soldiers.push_back(makeTestSoldier(side, uint32_t(soldiers.size() % 7)));
        Soldier* s = soldiers.back().get();
        s->woundLevel = wound;
        if (wound >= kWoundSerious) s->timeOutOfAction = 3000;
        s->WorldObject::position = Vec3(300.0f, 300.0f, 0.0f);
        battle->primarySoldiers.push_back(s);
        return s;
    }
    MissionData mission;
    std::vector<std::unique_ptr<Soldier>> soldiers;
};

TEST_F(BattleEvaluationTest, ObjectivesGroupsParametersAndTheLevelComeFromTheBattle) {
    const BattleResultMessage m = evaluateBattleResults(*battle, mission);
    const SideResult& s0 = m.sides[0];
    const SideResult& s1 = m.sides[1];
    EXPECT_EQ(s0.casualties.unhurt, 1u);
    EXPECT_EQ(s1.casualties.killed, 2u);
    EXPECT_EQ(s1.casualties.unhurt, 2u);
    EXPECT_EQ(s0.terrain[0].state, kCheckAchieved);
    EXPECT_EQ(s0.terrain[0].earned, 100u);
    EXPECT_EQ(s0.terrain[1].state, kCheckFailed);
    EXPECT_EQ(s0.terrain[2].state, kCheckNotInPlay);
    EXPECT_EQ(s0.groups[0].earned, 100u);
    EXPECT_EQ(s0.groups[0].possible, 150u);
    EXPECT_EQ(s0.groups[0].state, kCheckPartly);
    // Half of the rearguard lost, squared: a quarter of its 40 points.
    EXPECT_EQ(s0.units[1].state, kCheckFailed);
    EXPECT_EQ(s0.units[1].earned, 10u);
    EXPECT_EQ(s0.units[1].name, "Rearguard");
    EXPECT_EQ(s0.groups[1].possible, 40u);
    EXPECT_EQ(s0.parameters[0].state, kCheckAchieved);
    EXPECT_EQ(s0.parameters[0].earned, 30u);
    EXPECT_EQ(s0.parameters[3].state, kCheckNotInPlay);
    EXPECT_EQ(s1.parameters[6].state, kCheckAchieved);
    EXPECT_EQ(s1.parameters[6].earned, 20u);
    EXPECT_EQ(s0.totalEarned, 140u);
    EXPECT_EQ(s0.totalPossible, 220u);
    EXPECT_EQ(s1.totalEarned, 20u);
    // r = 150 / 30 = 5 with e0 = 0.64: a major victory of side 0.
    EXPECT_EQ(m.level, 7);
}

TEST_F(BattleEvaluationTest, ASideThatGaveUpHasLostWhateverItStillHas) {
    for (Soldier* s : battle->primarySoldiers) s->woundLevel = kWoundNone;
    mission.parameterThreshold[0][0] = 100;
    battle->handshakeState[1] = 2;
    const BattleResultMessage m = evaluateBattleResults(*battle, mission);
    EXPECT_EQ(m.endStates[1], 2);
    EXPECT_EQ(m.sides[0].parameters[0].state, kCheckAchieved);
    // The side that gave up: its force groups count as lost whole.
    EXPECT_EQ(m.sides[0].units[1].state, kCheckAchieved);
    EXPECT_EQ(m.sides[0].units[1].earned, 40u);
}

TEST_F(BattleEvaluationTest, TheHostsMessageCarriesTheFiguresAndWhoPutWhomOut) {
    const BattleResultMessage sent = evaluateBattleResults(*battle, mission);
    MemoryStream payload(4096);
    writeBattleResultsWithBlock(sent, *battle, payload);
    std::vector<uint32_t> killers;
    for (Soldier* s : battle->primarySoldiers) {
        killers.push_back(s->tag.soldierId);
        s->tag.soldierId = 0;
    }
    payload.rewind();
    BattleResultMessage received;
    ASSERT_TRUE(readBattleResultsWithBlock(payload, received, *battle, 158));
    EXPECT_EQ(received.level, sent.level);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(received.sides[s].totalEarned, sent.sides[s].totalEarned);
        EXPECT_EQ(received.sides[s].totalPossible, sent.sides[s].totalPossible);
        EXPECT_EQ(received.sides[s].casualties.killed, sent.sides[s].casualties.killed);
        EXPECT_EQ(received.sides[s].terrain[0].name, sent.sides[s].terrain[0].name);
    }
    for (size_t i = 0; i < killers.size(); ++i) EXPECT_EQ(battle->primarySoldiers[i]->tag.soldierId, killers[i]);
    // The same figures without the block are refused: the block is part of the message.
    MemoryStream bare(4096);
    writeBattleResultMessage(sent, bare);
    bare.rewind();
    EXPECT_FALSE(readBattleResultsWithBlock(bare, received, *battle, 158));
}

}  // namespace
