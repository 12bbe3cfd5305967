// The game's mission in a running battle: the mission timer's judgement of the
// objectives reaches the mission through the battle's soldiers, the exit areas
// are swept on every fourth judgement by the timer's phase, a replayed record
// gives a reached objective back, and the ground follows the weather.
#include "scenario/objectives/mission_in_battle.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../battle/battle_test_support.h"
#include "battle/battle.h"
#include "battle/phase_table.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "soldiers/soldier.h"
#include "support/test_soldier.h"

using namespace battletest;

namespace {

class MissionInBattleTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        mission = std::make_unique<MissionData>();
        upkeep = std::make_unique<MissionInBattle>(mission);
    }
    // A battle row that simulates, its mission timer at its period.
    Battle& battleRow() {
        Battle& b = make(kContinuousRow);
        battleMissionUpkeep = upkeep.get();
        b.turnEnd = 0xFFFFFFFF;
        b.missionTimer.periodMs = 2500;
        return b;
    }
    Soldier& soldierAt(Battle& b, uint32_t side, float x, float y) {
        soldiers.push_back(makeTestSoldier(side, uint32_t(soldiers.size())));
        Soldier& s = *soldiers.back();
        s.WorldObject::position = Vec3(x, y, 0.0f);
        b.primarySoldiers.push_back(&s);
        return s;
    }
    void TearDown() override {
        if (battle) battle->primarySoldiers.clear();
        battleMissionUpkeep = nullptr;
        BattleFixture::TearDown();
        soldiers.clear();
    }
    std::unique_ptr<MissionData> mission;
    std::unique_ptr<MissionInBattle> upkeep;
    std::vector<std::unique_ptr<Soldier>> soldiers;
};

// Kind 5 is reached by any man of its side standing in it, kind 7 by a man of
// the other side; kind 6 wants him inside an armoured vehicle.
TEST_F(MissionInBattleTest, TheMissionTimerMarksAreasReachedByTheMenStandingInThem) {
    Battle& b = battleRow();
    struct Objective {
        uint32_t side, index;
        int32_t kind;
        bool reached;
    };
    const Objective objectives[] = {
        {0, 0, 5, true},   // side 0's man stands in it
        {0, 1, 7, false},  // wants a man of side 1
        {0, 2, 6, false},  // wants him in an armoured vehicle
        {1, 0, 7, true},   // side 1's area, reached by side 0's man
        {1, 1, 5, false},
    };
    for (const Objective& o : objectives) {
        MissionObjective& m = mission->objectives[o.side][o.index];
        m.kind = o.kind;
        m.area = {{10, 10}};  // 80..88 m
    }
    soldierAt(b, 0, 84.0f, 85.0f);
    soldierAt(b, 1, 20.0f, 20.0f);  // off the area
    b.missionTimer.restartAt(1);
    env.setGameTime(2000);
    b.afterDrawStep(false);
    EXPECT_EQ(mission->objectives[0][0].achieved, 0) << "the timer is not due";
    env.setGameTime(2501);
    b.afterDrawStep(false);
    for (const Objective& o : objectives)
        EXPECT_EQ(mission->objectives[o.side][o.index].achieved, o.reached ? 1 : 0) << o.side << " " << o.index;
}

// A reported area (kind 3) wants a man whose unit can act: a man without a
// unit does not reach it, and nothing is recorded.
TEST_F(MissionInBattleTest, AManWithoutAUnitThatCanActDoesNotReachAReportedArea) {
    Battle& b = battleRow();
    MissionObjective& o = mission->objectives[0][4];
    o.kind = 3;
    o.area = {{10, 10}};
    soldierAt(b, 0, 84.0f, 85.0f);
    const std::vector<ObjectiveSoldier> seen = objectiveSoldiersOf(b);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].unitCanAct);
    EXPECT_FALSE(seen[0].outOfAction);
    EXPECT_TRUE(seen[0].local);
    upkeep->updateObjectives(b);
    EXPECT_EQ(o.achieved, 0);
}

// The exit areas are swept on every fourth judgement; which one follows from
// the timer's due time, which the saved battle keeps, and not from a count
// that a loaded battle would start afresh.
TEST_F(MissionInBattleTest, TheExitAreasAreSweptOnEveryFourthJudgementByTheTimersPhase) {
    Battle& b = battleRow();
    MissionObjective& exitArea = mission->objectives[1][3];
    exitArea.kind = 4;
    exitArea.area = {{10, 10}};
    struct Case {
        uint32_t due;
        bool swept;
    };
    for (const Case& c : {Case{2501, false}, Case{5001, false}, Case{7501, true}, Case{10001, false},
                          Case{17501, true}}) {
        SCOPED_TRACE(c.due);
        objectiveEvaluationCount = 2;  // whatever an earlier battle left
        b.primarySoldiers.clear();
        Soldier& man = soldierAt(b, 1, 84.0f, 85.0f);
        b.missionTimer.dueMs = c.due;
        upkeep->updateObjectives(b);
        EXPECT_EQ(!man.isInAction(), c.swept);
    }
}

// Every man standing in an exit area leaves the fight in one sweep, each
// judged where he stood in the list when the sweep began.
TEST_F(MissionInBattleTest, OneSweepTakesEveryManInTheExitAreaAway) {
    Battle& b = battleRow();
    MissionObjective& exitArea = mission->objectives[0][1];
    exitArea.kind = 4;
    exitArea.area = {{10, 10}};
    Soldier& first = soldierAt(b, 0, 84.0f, 85.0f);
    Soldier& outside = soldierAt(b, 0, 20.0f, 20.0f);
    Soldier& second = soldierAt(b, 0, 86.0f, 81.0f);
    Soldier& enemy = soldierAt(b, 1, 85.0f, 85.0f);  // the area is side 0's way out
    b.missionTimer.dueMs = 7501;
    upkeep->updateObjectives(b);
    EXPECT_FALSE(first.isInAction());
    EXPECT_FALSE(second.isInAction());
    EXPECT_TRUE(outside.isInAction());
    EXPECT_TRUE(enemy.isInAction());
}

// A replayed record gives the objective the state it carries; an index past
// the side's fifteen or a side past 1 changes nothing.
TEST_F(MissionInBattleTest, AReplayedRecordGivesTheObjectiveItsState) {
    make(kContinuousRow);
    MissionObjective& o = mission->objectives[1][2];
    o.kind = 3;
    o.knowledge = 1;
    upkeep->setObjectiveState(1, 2, 2, 1, 31, true);
    EXPECT_EQ(o.achieved, 1);
    EXPECT_EQ(o.knowledge, 2);
    upkeep->setObjectiveState(1, 2, 1, 0, 31, false);  // the record of the turn's start
    EXPECT_EQ(o.achieved, 0);
    EXPECT_EQ(o.knowledge, 1);
    upkeep->setObjectiveState(1, 15, 2, 1, 31, false);
    upkeep->setObjectiveState(2, 2, 2, 1, 31, false);
    EXPECT_EQ(o.achieved, 0);
}

// Rain soaks the ground: dry ground under heavy rain (9 a second against its
// threshold of 1080) turns wet after 120 s, and the battle takes the wet
// ground's values at once.
TEST_F(MissionInBattleTest, RainTurnsTheGroundWetAndTheBattleFollows) {
    Battle& b = battleRow();
    mission->weather = 5;
    mission->groundCondition = 0;
    applyGroundCondition(b, *mission);
    const float dryFire = b.fireFactor;
    const float dryGround = b.mission.groundFactor;
    upkeep->advanceWeather(b, 120000);
    EXPECT_EQ(mission->groundCondition, 0) << "1080 is not yet passed";
    upkeep->advanceWeather(b, 121000);
    EXPECT_EQ(mission->groundCondition, 1);
    EXPECT_EQ(mission->rainChangeTime, 121000u);
    EXPECT_EQ(b.mission.groundCondition, 1);
    EXPECT_EQ(b.fireFactor, mission->fireFactor());
    EXPECT_NE(b.mission.groundFactor, dryGround);
    EXPECT_LE(b.fireFactor, dryFire);
    // The next soaking counts from the change.
    upkeep->advanceWeather(b, 200000);
    EXPECT_EQ(mission->groundCondition, 1);
}

// Without a mission the timer asks and nothing happens.
TEST_F(MissionInBattleTest, WithoutAMissionNothingIsJudged) {
    Battle& b = battleRow();
    mission.reset();
    soldierAt(b, 0, 84.0f, 85.0f);
    upkeep->updateObjectives(b);
    upkeep->advanceWeather(b, 500000);
    EXPECT_EQ(b.mission.groundCondition, 0);
}

}  // namespace
