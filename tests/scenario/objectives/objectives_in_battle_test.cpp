#include "scenario/objectives/objectives_in_battle.h"

#include <gtest/gtest.h>

#include "scenario/mission_data.h"

namespace {

TEST(ObjectiveClusters, CellsJoinWithinThreeCellsOfTheCluster) {
    struct Case { std::set<ObjectiveCell> area; size_t clusters; };
    // The distance counts along x or y alone as well as diagonally: (4,0) is four cells from (0,0)
    // and stays apart, while (10,13) is three from (10,10) and joins it. The last area is listed
    // out of order and still gives two clusters, and an empty area gives none.
    const Case cases[] = {
        {{{0, 0}, {3, 3}, {6, 6}}, 1},   // (3,3) joins (0,0), then (6,6) joins (3,3)
        {{{0, 0}, {3, 3}, {7, 7}}, 2},   // (7,7) lies four cells from every cell of the first
        {{{0, 0}, {4, 0}}, 2},
        {{}, 0},
        {{{10, 10}, {0, 0}, {10, 13}, {1, 1}}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(objectiveCellClusters(c.area).size(), c.clusters);
}

class FlatGroundWithTower : public ObjectiveTerrain {
public:
    // The tower covers x 170 to 175, inside cell 21 (168 to 176 m). Cell 20 of the area ends at
    // 168 m, so its marker reaches 12 + 4 = 16 only if the height search goes beyond the
    // objective's own cells.
    float surfaceHeight(float x, float y) const override { return (x > 170 && x < 175 && y < 20) ? 12.0f : 1.0f; }
    void raiseAboveObjects(Vec3&, float) const override {}
};

TEST(ObjectiveMarkers, PointsStandAboveTheHighestSurfaceAround) {
    MissionObjective o;
    o.kind = 3;
    // Cells 0 and 1 touch and share one point, while cell 20 is a cluster of its own, hence two
    // points.
    o.area = {{0, 0}, {1, 0}, {20, 0}};
    FlatGroundWithTower terrain;
    buildMarkerPoints(o, terrain);
    ASSERT_EQ(o.markerPoints.size(), 2u);
    EXPECT_FLOAT_EQ(o.markerPoints[0].x, 8.0f);  // mean of 0 and 8, plus 4
    EXPECT_FLOAT_EQ(o.markerPoints[0].y, 4.0f);
    EXPECT_FLOAT_EQ(o.markerPoints[0].z, 5.0f);
    EXPECT_FLOAT_EQ(o.markerPoints[1].z, 16.0f);  // a neighbouring cell holds the tower
    MissionObjective exit;
    exit.kind = 4;
    exit.area = {{0, 0}, {1, 0}};
    buildMarkerPoints(exit, terrain);
    EXPECT_FLOAT_EQ(exit.markerPoints[0].z, 8.0f);  // 3 m higher
}

TEST(ObjectiveVisibility, KnowledgeAndDifficultyDecide) {
    struct Case { int32_t knowledge, kind; uint32_t owner, local; bool reveal, visible; };
    // Knowledge 0 shows the objective to its owner, 1 to the opponent and 2 to both. With 3
    // neither side sees it, except that the reveal flag shows a kind 5 objective to the side that
    // does not own it.
    const Case cases[] = {
        {2, 3, 0, 1, false, true},  {0, 3, 0, 0, false, true},  {0, 3, 0, 1, false, false},
        {1, 3, 0, 1, false, true},  {1, 3, 0, 0, false, false}, {3, 5, 0, 1, true, true},
        {3, 4, 0, 1, true, false},  {3, 5, 0, 0, true, false},  {3, 5, 0, 1, false, false},
    };
    for (const Case& c : cases) {
        MissionObjective o;
        o.knowledge = c.knowledge;
        o.kind = c.kind;
        EXPECT_EQ(isObjectiveVisibleToLocalPlayer(o, c.owner, c.local, c.reveal), c.visible)
            << c.knowledge << " " << c.kind << " " << c.owner << " " << c.local;
    }
}

// Keeps what the evaluation reports instead of acting on it. The turn start and the present time
// differ, so a record's stamp tells which clock it was taken from.
class RecordingObjectiveBattle : public ObjectiveBattle {
public:
    int32_t mode = 0;
    bool records = true;
    std::vector<ObjectiveRecord> posted;
    std::vector<std::pair<uint32_t, uint32_t>> messages;
    std::vector<size_t> removed;
    int32_t playMode() const override { return mode; }
    uint32_t nowMs() const override { return 95000; }
    uint32_t turnStartMs() const override { return 60000; }
    bool phaseRecordsObjectives() const override { return records; }
    void postRecord(const ObjectiveRecord& r) override { posted.push_back(r); }
    void postUnitMessage(const ObjectiveSoldier&, uint32_t side, uint32_t index) override {
        messages.push_back({side, index});
    }
    void requestRedraw() override {}
    void removeSoldier(size_t i) override { removed.push_back(i); }
};

// Side 0 is the local player's side throughout, and the default id differs from the 31 that one
// test looks for in a record.
ObjectiveSoldier soldierAt(uint32_t side, float x, float y, uint16_t id = 7) {
    ObjectiveSoldier s;
    s.side = side;
    s.x = x;
    s.y = y;
    s.id = id;
    s.local = side == 0;
    return s;
}

class ObjectiveEvaluation : public ::testing::Test {
protected:
    void SetUp() override {
        // The count outlives a single test. Left over from an earlier one, it would shift the
        // calls on which exit areas act.
        objectiveEvaluationCount = 0;
        MissionObjective& o = mission.objectives[0][2];
        o.kind = 3;
        o.knowledge = 1;
        o.area = {{10, 10}};  // 80..88 m
    }
    MissionData mission;
    RecordingObjectiveBattle battle;
};

TEST_F(ObjectiveEvaluation, AReportedAreaPostsBeforeAndAfterRecordsAndAMessage) {
    // The first soldier stands outside the 80 to 88 m cell and the second inside, so the record
    // must carry the second one's id, 31.
    evaluateObjectives(mission, {soldierAt(0, 20, 20), soldierAt(0, 84, 85, 31)}, battle);
    const MissionObjective& o = mission.objectives[0][2];
    EXPECT_EQ(o.achieved, 1);
    EXPECT_EQ(o.knowledge, 2);  // the opponent knew it; now both do
    ASSERT_EQ(battle.posted.size(), 2u);
    EXPECT_EQ(battle.posted[0].before, 1);
    EXPECT_EQ(battle.posted[0].timeMs, 60000u);  // stamped with the turn's start
    // The earlier record holds the state from before the change, so knowledge is 1 here and 2 in
    // the later one.
    EXPECT_EQ(battle.posted[0].knowledge, 1);
    EXPECT_EQ(battle.posted[1].before, 0);
    EXPECT_EQ(battle.posted[1].timeMs, 95000u);
    EXPECT_EQ(battle.posted[1].knowledge, 2);
    EXPECT_EQ(battle.posted[1].entityId, 31);
    EXPECT_EQ(battle.posted[1].index, 2);
    EXPECT_EQ(battle.messages, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}}));
    // Reached once: the next evaluation leaves it.
    evaluateObjectives(mission, {soldierAt(0, 84, 85)}, battle);
    EXPECT_EQ(battle.posted.size(), 2u);
}

// Reaching an objective adds its owner to those who know it: 3 becomes 0 here, as 1 becomes 2 in
// the test above.
TEST_F(ObjectiveEvaluation, InNetworkPlayOnlyTheAfterRecordIsPosted) {
    battle.mode = 4;
    mission.objectives[0][2].knowledge = 3;
    evaluateObjectives(mission, {soldierAt(0, 84, 85)}, battle);
    ASSERT_EQ(battle.posted.size(), 1u);
    EXPECT_EQ(battle.posted[0].before, 0);
    EXPECT_EQ(mission.objectives[0][2].knowledge, 0);  // known to neither: now to its owner
}

TEST_F(ObjectiveEvaluation, SoldiersOutOfActionOrWithoutCommandReachNothing) {
    ObjectiveSoldier down = soldierAt(0, 84, 85);
    down.outOfAction = true;
    ObjectiveSoldier cut = soldierAt(0, 84, 85);
    cut.unitCanAct = false;
    // All three stand inside the area, so only their state or side can keep it from being reached.
    evaluateObjectives(mission, {down, cut, soldierAt(1, 84, 85)}, battle);
    EXPECT_EQ(mission.objectives[0][2].achieved, 0);
    EXPECT_TRUE(battle.posted.empty());
}

TEST_F(ObjectiveEvaluation, KindsNameWhoseSoldiersCountAndWhetherInArmour) {
    struct Case { int32_t kind; uint32_t soldierSide; bool armour, achieved; };
    // The objective belongs to side 0. Kinds 5 and 6 count the owner's soldiers, 7 and 8 the
    // opponent's, and 6 and 8 also require an armoured vehicle. Kind 9 is reached by an opponent
    // on foot, and kind 2 is not reached by the owner's soldier.
    const Case cases[] = {
        {5, 0, false, true}, {5, 1, false, false}, {6, 0, false, false}, {6, 0, true, true},
        {7, 1, false, true}, {7, 0, false, false}, {8, 1, false, false}, {8, 1, true, true},
        {9, 1, false, true}, {2, 0, false, false},
    };
    for (const Case& c : cases) {
        // A new mission for each case, because an objective once achieved would carry over into
        // the next.
        MissionData m;
        m.objectives[0][0].kind = c.kind;
        m.objectives[0][0].area = {{1, 1}};
        ObjectiveSoldier s = soldierAt(c.soldierSide, 12, 12);
        s.inArmouredVehicle = c.armour;
        s.outOfAction = true;  // these kinds do not look at the soldier's state
        evaluateObjectives(m, {s}, battle);
        EXPECT_EQ(m.objectives[0][0].achieved, c.achieved ? 1 : 0) << c.kind;
    }
    // The battle is shared by all the cases, so this covers every kind above, although recording
    // is switched on.
    EXPECT_TRUE(battle.posted.empty());
}

TEST_F(ObjectiveEvaluation, ExitAreasTakeSoldiersAwayOnEveryFourthEvaluation) {
    MissionObjective& exit = mission.objectives[1][0];
    exit.kind = 4;
    exit.area = {{0, 0}};
    ObjectiveSoldier walking = soldierAt(1, 3, 3);
    // On foot at 300 m he would be far outside the exit cell; his vehicle at (5,5) is inside it.
    ObjectiveSoldier riding = soldierAt(1, 300, 300);
    riding.inVehicle = true;
    riding.vehicleX = 5, riding.vehicleY = 5;  // judged by its vehicle
    ObjectiveSoldier enemy = soldierAt(0, 3, 3);
    std::vector<int32_t> removedOnCall;
    for (int32_t call = 1; call <= 12; ++call) {
        battle.removed.clear();
        evaluateObjectives(mission, {walking, riding, enemy}, battle);
        if (!battle.removed.empty()) {
            removedOnCall.push_back(call);
            // These are positions in the list passed in. The enemy at position 2 stays, though he
            // stands in the same cell.
            EXPECT_EQ(battle.removed, (std::vector<size_t>{0, 1}));
        }
    }
    EXPECT_EQ(removedOnCall, (std::vector<int32_t>{4, 8, 12}));
}

TEST_F(ObjectiveEvaluation, ReplayedRecordsSetTheObjectiveAndRefuseBadIndexes) {
    ObjectiveRecord r;
    r.side = 0;
    r.index = 2;
    r.before = 0;
    r.knowledge = 2;
    ASSERT_TRUE(applyObjectiveRecord(mission, r));
    EXPECT_EQ(mission.objectives[0][2].achieved, 1);
    EXPECT_EQ(mission.objectives[0][2].knowledge, 2);
    // Applying a before record undoes the achievement, which lets a replay step back past it.
    r.before = 1;
    r.knowledge = 1;
    ASSERT_TRUE(applyObjectiveRecord(mission, r));
    EXPECT_EQ(mission.objectives[0][2].achieved, 0);
    r.index = 15;
    EXPECT_FALSE(applyObjectiveRecord(mission, r));
    r.index = 31;
    EXPECT_FALSE(applyObjectiveRecord(mission, r));
    r.index = 1;
    r.side = 2;
    EXPECT_FALSE(applyObjectiveRecord(mission, r));
}

// The phase decides only about the records; the objective itself is still marked achieved.
TEST_F(ObjectiveEvaluation, WithoutARecordingPhaseNothingIsPosted) {
    battle.records = false;
    evaluateObjectives(mission, {soldierAt(0, 84, 85)}, battle);
    EXPECT_EQ(mission.objectives[0][2].achieved, 1);
    EXPECT_TRUE(battle.posted.empty());
}

TEST(ObjectiveLabels, OnlyVisibleObjectivesAreLabelled) {
    MissionData m;
    m.objectives[0][0].name = "Church";
    m.objectives[0][0].knowledge = 0;
    m.objectives[0][0].markerPoints = {Vec3(1, 2, 3), Vec3(4, 5, 6)};
    m.objectives[1][0].name = "Bridge";
    m.objectives[1][0].knowledge = 0;
    m.objectives[1][0].markerPoints = {Vec3(7, 8, 9)};
    // Each marker point gets its own label, so the church's two points give two. The bridge
    // belongs to side 1 and is known only to its owner, so player 0 gets none for it.
    const auto labels = visibleObjectiveLabels(m, 0, false);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].name, "Church");
    EXPECT_FLOAT_EQ(labels[1].point.x, 4.0f);
}

}  // namespace
