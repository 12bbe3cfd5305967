// A computer group's update: its plan steps, its readiness to leave a step,
// triggers, the destinations it hands out, how arrivals settle, area fire and
// its answers to the fire decision.
#include <gtest/gtest.h>

#include <cmath>

#include "battle/ai/ai_group.h"
#include "battle/ai/ai_player.h"
#include "battle/ai/ai_tables.h"
#include "ai_test_world.h"

namespace {

using aitest::aiArea;
using aitest::AiTestUnit;
using aitest::AiTestWorld;

// Builds a plan step from an area and its two time limits. Both limits are in seconds, while
// world.now counts milliseconds, so a latest time of 100 is compared with 100'000. Fields not set
// here keep AiPlan's defaults, and a test sets the ones it needs before pushing the step.
AiPlan aiStepTo(const CellSet& area, uint32_t earliest = 0, uint32_t latest = 60) {
    AiPlan p;
    p.destination = area;
    p.earliestStart = earliest;
    p.latestTime = latest;
    return p;
}

// Each test gets a finished world with no steps queued. A test pushes a group's steps before
// asking world.group() for it, because the group takes up its first step on creation: stepIndex is
// then 0, and -1 when nothing was queued.
class AiGroupTest : public ::testing::Test {
protected:
    void SetUp() override { world.finish(); }
    AiTestWorld world;
};

TEST_F(AiGroupTest, AGroupWithoutStepsKeepsTheDefaultStepAndNeverAdvances) {
    AiGroup& g = world.group(1, 3);
    EXPECT_TRUE(g.noMoreSteps);
    EXPECT_EQ(g.stepIndex, -1);
    EXPECT_EQ(g.step.posture, 1);
    EXPECT_EQ(g.step.speed, 2);
    EXPECT_TRUE(g.step.destination.cells.empty());
    world.addUnit(1, 3, 2, 2);
    g.addUnit(world.units.back().get());
    // Ten minutes of ticks at 50 ms, with a member present, so an advance that depended on time or
    // on having members would show up.
    for (world.now = 1; world.now < 600000; world.now += 50) g.tick();
    EXPECT_EQ(g.stepIndex, -1);
}

TEST_F(AiGroupTest, AnEmptyGroupHasShareZeroAndNeverLeavesAStepOnItsOwnShare) {
    world.queues.push(1, 0, aiStepTo(aiArea(4, 4, 5, 5)));
    world.queues.push(1, 0, aiStepTo(aiArea(8, 8, 9, 9)));
    AiGroup& g = world.group(1, 0);
    ASSERT_EQ(g.stepIndex, 0);
    // No members means nothing to divide by, so the share has to be a plain 0 and not the NaN that
    // 0/0 would give.
    const float share = g.arrivalShare();
    EXPECT_FALSE(std::isnan(share));
    EXPECT_EQ(share, 0.0f);
    // Long past the latest time: even 0.05 is more than nothing.
    world.now = 3'600'000;
    EXPECT_FALSE(g.isReadyForNextStep());
    // A member standing in the area has arrived: share 1.
    AiTestUnit& u = world.addUnit(1, 0, 4, 4);
    g.addUnit(&u);
    // Arrival is reported by hand, as no unit walks in these tests. One arrival out of one member
    // gives the share of 1.
    g.memberArrived(g.members[0]);
    EXPECT_EQ(g.arrivalShare(), 1.0f);
    EXPECT_TRUE(g.isReadyForNextStep());
}

TEST_F(AiGroupTest, ShareOfSixTenthsWaitsSixtySecondsPastTheLatestTimeAndTurnModesLookAheadAMinute) {
    // The limit under test is 100 s + 60 s = 160 s, hence the probes at 159'000 and 160'000 ms
    // below.
    world.queues.push(1, 0, aiStepTo(aiArea(10, 10, 11, 11), 0, 100));
    world.queues.push(1, 0, aiStepTo(aiArea(12, 12, 13, 13)));
    AiGroup& g = world.group(1, 0);
    for (int i = 0; i < 5; ++i) g.addUnit(&world.addUnit(1, 0, 1 + i, 1));
    // All five units stand in row 1, outside the area, so none is settled by this call. Only the
    // three reported next count as arrived: 3 / 5 = 0.6.
    g.assignDestinations();
    for (int i = 0; i < 3; ++i) g.memberArrived(g.members[size_t(i)]);
    EXPECT_FLOAT_EQ(g.arrivalShare(), 0.6f);
    world.now = 159'000;
    EXPECT_FALSE(g.isReadyForNextStep());
    world.now = 160'000;
    EXPECT_TRUE(g.isReadyForNextStep());
    // One-minute turns look 59 s ahead: ready 59 s sooner.
    world.mode = 1;
    // 101 s + 59 s reaches the same 160 s limit, while 100 s + 59 s stops at 159 s. The clock may
    // go backwards here because readiness is worked out afresh from the current time on each call.
    world.now = 101'000;
    EXPECT_TRUE(g.isReadyForNextStep());
    world.now = 100'000;
    EXPECT_FALSE(g.isReadyForNextStep());
}

TEST_F(AiGroupTest, AnEarliestStartInTheFutureHoldsTheStepWhateverTheShare) {
    world.queues.push(1, 0, aiStepTo(aiArea(0, 0, 3, 3), 300, 400));
    world.queues.push(1, 0, aiStepTo(aiArea(12, 12, 13, 13)));
    AiGroup& g = world.group(1, 0);
    g.addUnit(&world.addUnit(1, 0, 1, 1));
    g.memberArrived(g.members[0]);
    // The only member has arrived, so the share is 1 throughout and the earliest start of 300 s
    // alone keeps the group in step 0.
    for (world.now = 1; world.now < 299'000; world.now += 50) g.tick();
    EXPECT_EQ(g.stepIndex, 0);
    // The clock carries on from the first loop. Running to 330 s leaves room for a whole 15 s
    // check interval after the start at 300 s.
    for (; world.now < 330'000; world.now += 50) g.tick();
    EXPECT_EQ(g.stepIndex, 1) << "left at the first 15 s check after the earliest start";
    ASSERT_NE(g.members[0].destination, nullptr) << "sent to the new area";
}

TEST_F(AiGroupTest, TriggersHoldWhileTheObjectiveIsOpenOrTheOtherGroupIsBehind) {
    AiPlan waits = aiStepTo(aiArea(0, 0, 1, 1), 0, 600);
    waits.waitsForTrigger = 1;
    waits.trigger.isObjective = 0;
    // With isObjective at 0 the index names another group of the same side, and step is the step
    // that group must have reached. With isObjective at 1 the index names an objective instead,
    // which holds the group while it is open.
    waits.trigger.index = 2;
    waits.trigger.step = 1;
    world.queues.push(0, 0, waits);
    world.queues.push(0, 0, aiStepTo(aiArea(5, 5, 6, 6)));
    AiGroup& g = world.group(0, 0);
    world.now = 10'000;
    EXPECT_FALSE(g.isHeldByTrigger()) << "a missing group holds nothing";
    world.queues.push(0, 2, aiStepTo(aiArea(1, 1, 1, 1)));
    world.queues.push(0, 2, aiStepTo(aiArea(2, 2, 2, 2)));
    // Group 2 exists from here on and stands at step 0, short of the required step 1, so the
    // trigger starts to hold. Setting its stepIndex to 1 below releases it.
    AiGroup& other = world.group(0, 2);
    EXPECT_TRUE(g.isHeldByTrigger());
    EXPECT_FALSE(g.isReadyForNextStep());
    other.stepIndex = 1;
    EXPECT_FALSE(g.isHeldByTrigger());
    // This group has no members, so its arrival share alone would never let it leave. Readiness
    // here comes from the trigger having been released.
    EXPECT_TRUE(g.isReadyForNextStep()) << "a trigger step counts as arrived";

    // Edits the group's current step directly; the wait is then judged by objective 4 without the
    // group being made again.
    g.step.trigger.isObjective = 1;
    g.step.trigger.index = 4;
    world.objectiveOpen[4] = true;
    EXPECT_TRUE(g.isHeldByTrigger());
    world.objectiveOpen[4] = false;
    EXPECT_FALSE(g.isHeldByTrigger());
    // Past the latest time the trigger is not asked any more.
    world.objectiveOpen[4] = true;
    // 700 s is beyond the step's latest time of 600 s, so the group is ready although objective 4
    // is open again.
    world.now = 700'000;
    EXPECT_TRUE(g.isReadyForNextStep());
}

TEST_F(AiGroupTest, TheDismountFlagStaysSetForEveryLaterStep) {
    AiPlan first = aiStepTo(aiArea(0, 0, 1, 1), 0, 0);
    // Only the first plan sets the flag. A 1 seen after either advance below has therefore been
    // carried over by the group and was not read from the new step.
    first.dismount = 1;
    world.queues.push(1, 0, first);
    world.queues.push(1, 0, aiStepTo(aiArea(2, 2, 3, 3), 0, 0));
    world.queues.push(1, 0, aiStepTo(aiArea(4, 4, 5, 5), 0, 0));
    AiGroup& g = world.group(1, 0);
    g.addUnit(&world.addUnit(1, 0, 0, 0));
    g.memberArrived(g.members[0]);
    world.now = 2000;
    ASSERT_TRUE(g.advance());
    EXPECT_EQ(g.step.dismount, 1);
    g.memberArrived(g.members[0]);
    ASSERT_TRUE(g.advance());
    EXPECT_EQ(g.step.dismount, 1);
    EXPECT_EQ(g.stepIndex, 2);
}

TEST_F(AiGroupTest, DestinationsAreCellsOfTheAreaAndUnitsAlreadyThereSettleAtOnce) {
    world.queues.push(1, 0, aiStepTo(aiArea(10, 10, 12, 12)));
    AiGroup& g = world.group(1, 0);
    // world.units holds its units by pointer, so this reference stays valid when the next unit is
    // added.
    AiTestUnit& inside = world.addUnit(1, 0, 11, 11);
    AiTestUnit& outside = world.addUnit(1, 0, 2, 2);
    g.addUnit(&inside);
    g.addUnit(&outside);
    g.assignDestinations();
    // A null destination marks a member with nowhere left to go: cell (11,11) already lies within
    // 10..12 on both axes.
    EXPECT_EQ(g.members[0].destination, nullptr);
    ASSERT_NE(g.members[1].destination, nullptr);
    const MapCell& d = *g.members[1].destination;
    // Any cell of the area is acceptable, so the check is on the bounds and not on one particular
    // cell.
    EXPECT_TRUE(d.cellX >= 10 && d.cellX <= 12 && d.cellY >= 10 && d.cellY <= 12);
    EXPECT_GE(world.of(outside).commandsCleared, 1u);
    EXPECT_FALSE(world.of(outside).noTarget);
}

TEST_F(AiGroupTest, ArrivalGivesTheStepsPosture) {
    AiPlan arc = aiStepTo(aiArea(0, 0, 1, 1));
    arc.posture = 5;
    arc.facingMode = 1;
    arc.facingX = 10;
    arc.facingY = 5;
    world.queues.push(1, 0, arc);
    AiGroup& g = world.group(1, 0);
    AiTestUnit& u = world.addUnit(1, 0, 0, 0);
    g.addUnit(&u);
    u.ownDeployWeapon = 0;  // as a ride or a move left it
    g.memberArrived(g.members[0]);
    EXPECT_EQ(u.ownDeployWeapon, 1) << "settled: its heavy weapon is set up here";
    ASSERT_TRUE(world.of(u).hasArc);
    EXPECT_FLOAT_EQ(world.of(u).arc.rangeClockwise, 300.0f);
    // The half width is about 0.001 short of pi, so the arc opens almost all the way round.
    EXPECT_NEAR(world.of(u).arc.halfWidth, 3.1405928f, 1e-6f);
    EXPECT_EQ(world.of(u).arc.armouredOnly, 0);
    // The aim point is the facing cell's corner plus one on each axis, with cells 8 units wide: 10
    // * 8 + 1 = 81 and 5 * 8 + 1 = 41.
    EXPECT_NEAR(world.of(u).arc.centreBearing, aiBearing(world.leaderPosition(u), Vec3(81.0f, 41.0f, 0.0f)), 1e-5f)
        << "centred on the facing cell";
    // The expected value above comes from aiBearing itself, so this separate bound keeps a bearing
    // of zero from passing.
    EXPECT_GT(world.of(u).arc.centreBearing, 0.2f);

    // Hold fire (posture 13) keeps the no-target flag until a later step settles it again.
    g.step.posture = 13;
    // Reporting the same member again settles it anew under the posture just written into the
    // step.
    g.memberArrived(g.members[0]);
    EXPECT_TRUE(world.of(u).noTarget);
    EXPECT_TRUE(world.of(u).faced);
    g.step.posture = 1;
    g.memberArrived(g.members[0]);
    EXPECT_FALSE(world.of(u).noTarget);
}

TEST_F(AiGroupTest, AnEngagedUnitTurnsAnArcPostureIntoPostureZeroForTheWholeGroup) {
    AiPlan arc = aiStepTo(aiArea(0, 0, 1, 1));
    arc.posture = 7;
    world.queues.push(1, 0, arc);
    AiGroup& g = world.group(1, 0);
    AiTestUnit& a = world.addUnit(1, 0, 0, 0);
    AiTestUnit& b = world.addUnit(1, 0, 1, 1);
    g.addUnit(&a);
    g.addUnit(&b);
    g.memberArrived(g.members[0]);
    g.memberArrived(g.members[1]);
    // The arc has to be in place first, or its absence at the end would prove nothing.
    ASSERT_EQ(a.command.kind, kCommandArc);
    g.checkEngagement();
    EXPECT_EQ(g.step.posture, 7) << "nobody engaged yet";
    world.of(b).engaged = 0.5f;
    // Only b is engaged, yet the step's posture is shared by the group, so a loses its arc as
    // well.
    g.checkEngagement();
    EXPECT_EQ(g.step.posture, 0);
    EXPECT_FALSE(world.of(a).hasArc) << "the arc command became none";
}

TEST_F(AiGroupTest, AreaFireAimsEveryUnitThatDrawsItsChanceIntoTheTargetArea) {
    AiPlan fire = aiStepTo(aiArea(0, 0, 1, 1));
    // Posture 0 makes every unit fire, which leaves only the cell and the duration to vary; those
    // are checked as ranges below.
    fire.posture = 0;
    fire.targetArea = aiArea(20, 20, 22, 21);
    world.queues.push(1, 0, fire);
    AiGroup& g = world.group(1, 0);
    for (int i = 0; i < 6; ++i) g.addUnit(&world.addUnit(1, 0, i, 0));
    g.fireAtTargetArea();
    for (const auto& m : g.members) {
        const auto& shots = world.of(*m.unit).areaFire;
        ASSERT_EQ(shots.size(), 1u) << "posture 0 fires with chance 1";
        const Vec3 p = shots[0].point;
        // Turns the point back into a cell, 8 units to a side. The centre of column 20 is x = 164:
        // 164 / 8 = 20, and 164 modulo 8 is 4.
        const int32_t cx = int32_t(p.x) / 8, cy = int32_t(p.y) / 8;
        EXPECT_TRUE(fire.targetArea.cells.count({cx, cy})) << p.x << "," << p.y;
        EXPECT_FLOAT_EQ(std::fmod(p.x, 8.0f), 4.0f) << "at the cell's centre";
        EXPECT_GE(shots[0].seconds, 20u);
        EXPECT_LE(shots[0].seconds, 45u);
    }
    // An arc posture does not fire at the area.
    g.step.posture = 4;
    g.fireAtTargetArea();
    // The shots of the first call stay recorded, so a size still at 1 means the second call added
    // none.
    for (const auto& m : g.members) EXPECT_EQ(world.of(*m.unit).areaFire.size(), 1u);
}

TEST_F(AiGroupTest, MovingUnitsFireByTheMovingFactorAndModeTwoDropsTheirTargets) {
    AiPlan step = aiStepTo(aiArea(20, 20, 21, 21));
    step.posture = 2;
    step.facingMode = 2;
    world.queues.push(1, 0, step);
    AiGroup& g = world.group(1, 0);
    AiTestUnit& moving = world.addUnit(1, 0, 0, 0);
    AiTestUnit& there = world.addUnit(1, 0, 20, 20);
    AiTestUnit stranger(1, 0);
    g.addUnit(&moving);
    g.addUnit(&there);
    // Needed before the questions below: it gives the first unit a destination, which makes it a
    // moving one, and settles the second, already standing in the area.
    g.assignDestinations();
    EXPECT_FLOAT_EQ(g.firePostureFactor(&moving), 1.8f);
    EXPECT_FLOAT_EQ(g.firePostureFactor(&there), 2.2f);
    // A unit outside the group gets the same factor as a member that has arrived, not the moving
    // one.
    EXPECT_FLOAT_EQ(g.firePostureFactor(&stranger), 2.2f);
    EXPECT_TRUE(g.cancelsTargetOf(&moving));
    EXPECT_FALSE(g.cancelsTargetOf(&there));
    // In facing mode 2 only a member that has arrived keeps its target. A unit the group does not
    // know, or no unit at all, is answered like a moving one.
    EXPECT_TRUE(g.cancelsTargetOf(&stranger));
    EXPECT_TRUE(g.cancelsTargetOf(nullptr));
    g.step.facingMode = 1;
    EXPECT_FALSE(g.cancelsTargetOf(&moving));
}

TEST_F(AiGroupTest, AMemberWhoseUnitLostItsSoldiersLeavesAtTheRefresh) {
    AiGroup& g = world.group(1, 0);
    AiTestUnit& a = world.addUnit(1, 0, 0, 0);
    AiTestUnit& b = world.addUnit(1, 0, 1, 0);
    g.addUnit(&a);
    g.addUnit(&b);
    world.of(a).soldiers = 0;
    // Losing the soldiers does not remove the member by itself; the refresh does, and b moves up
    // to index 0.
    g.refreshMembers();
    ASSERT_EQ(g.members.size(), 1u);
    EXPECT_EQ(g.members[0].unit, &b);
    // Removes the member at once, without waiting for a refresh.
    g.forgetUnit(&b);
    EXPECT_TRUE(g.members.empty());
}

TEST_F(AiGroupTest, SquadsAndTeamsTakeEachOthersPlacesAsTheyJoinAndSplit) {
    AiGroup& g = world.group(1, 2);
    // A team that joined a squad of the group: the squad stands for it, keeping its destination.
    AiTestUnit squad(1, 2, true);
    world.of(squad).cell = world.cellNumber(3, 3);
    AiTestUnit& team = world.addUnit(1, 2, 3, 3);
    world.of(team).squad = &squad;
    g.addUnit(&team);
    // Set by hand to a recognisable cell, so that the checks can follow it from the team to the
    // squad and on to the team that replaces the squad.
    g.members[0].destination = &world.cell(9, 9);
    g.refreshMembers();
    ASSERT_EQ(g.members.size(), 1u);
    EXPECT_EQ(g.members[0].unit, &squad);
    EXPECT_EQ(g.members[0].destination, &world.cell(9, 9));

    // The squad splits: its teams of this group whose first number is 0 take its place.
    AiTestUnit mine(1, 2), elsewhere(1, 2, false, 1), otherGroup(1, 5);
    // No teams left is what tells the refresh that the squad has split; the candidates to replace
    // it are read from detachedTeams.
    world.of(squad).teamsLeft = 0;
    world.of(squad).detachedTeams = {&mine, &elsewhere, &otherGroup};
    g.refreshMembers();
    ASSERT_EQ(g.members.size(), 1u);
    EXPECT_EQ(g.members[0].unit, &mine);
    EXPECT_EQ(g.members[0].destination, &world.cell(9, 9));

    // A squad of another group does not take a team's place; the team just leaves.
    AiTestUnit foreign(1, 7, true);
    world.of(mine).squad = &foreign;
    g.refreshMembers();
    EXPECT_TRUE(g.members.empty());

    // A squad of no group number plays in group 0 (and so do the teams it
    // splits into): its teams had been dropped as strangers.
    AiGroup& zero = world.group(1, 0);
    AiTestUnit plain(1, FormationTag::kNoFormation, true), plainTeam(1, FormationTag::kNoFormation),
        numbered(1, 20);
    zero.addUnit(&plain);
    world.of(plain).teamsLeft = 0;
    world.of(plain).detachedTeams = {&plainTeam, &numbered};
    zero.refreshMembers();
    ASSERT_EQ(zero.members.size(), 2u);
    EXPECT_EQ(zero.members[0].unit, &plainTeam);
    EXPECT_EQ(zero.members[1].unit, &numbered) << "a number beyond the plans' groups is group 0 too";
    EXPECT_EQ(aiGroupNumberOf(plain), 0u);
    EXPECT_EQ(aiGroupNumberOf(squad), 2u);
}

TEST_F(AiGroupTest, AComputerSideGivesUpOnlyWhenBadlyBeaten) {
    AiPlayer player;
    // The player owns this world, so the reference taken below is good only while the player
    // lives. The fixture's own world plays no part here.
    player.setWorld(std::make_unique<AiTestWorld>());
    auto& w = static_cast<AiTestWorld&>(*player.worldPtr());
    w.kept[1] = 0.2f;
    // With side 1 at 0.2, the point of giving up lies between 0.62 and 0.64 for the other side,
    // and the two values probe either side of it.
    w.kept[0] = 0.62f;
    EXPECT_FALSE(player.wantsToEndBattle(1));
    w.kept[0] = 0.64f;
    EXPECT_TRUE(player.wantsToEndBattle(1));
    EXPECT_FALSE(player.wantsToEndBattle(0));
    // A number beyond the two sides gets a plain no.
    EXPECT_FALSE(player.wantsToEndBattle(2));
}

// The game application's selected waypoint as the units read it.
class AiSelectionEnvironment : public UnitEnvironment {
public:
    int32_t selectedWaypointIndex() const override { return index; }
    void setSelectedWaypointIndex(int32_t i) override { index = i; }
    // Starts at a real selection, distinct from the -1 that means none, so the test can tell a
    // cleared selection from a restored one.
    int32_t index = 2;
};

TEST(AiPlayerOrders, OrdersGoToTheUnitNotToAWaypointThePlayerHasSelected) {
    AiSelectionEnvironment selection;
    // The environment is reached through a global pointer, so selection is declared outside the
    // inner block and outlives the player and its units.
    installUnitEnvironment(&selection);
    {
        AiPlayer player;
        player.setWorld(std::make_unique<AiTestWorld>());
        auto& w = static_cast<AiTestWorld&>(*player.worldPtr());
        w.finish();
        AiPlan fast = aiStepTo(aiArea(20, 20, 21, 21));
        fast.speed = 4;
        w.queues.push(1, 0, fast);
        // The step is queued before this call, since the group takes its first step when it is
        // made.
        AiGroup& g = player.groupFor(1, 0);
        AiTestUnit& u = w.addUnit(1, 0, 1, 1);
        g.addUnit(&u);
        g.assignDestinations();
        player.tick();  // the launch
        player.tick();  // the orders
        ASSERT_EQ(w.of(u).waypoints.size(), 1u);
        // The unit saw no selected waypoint while the order was given. The selection is cleared
        // for that moment and put back afterwards, as the next check shows.
        EXPECT_EQ(w.of(u).selectedIndexAtOrder, -1);
        EXPECT_EQ(selection.index, 2) << "the player's selection is back";
    }
    // Clears the global pointer before selection goes out of scope, so later tests do not reach a
    // destroyed object.
    installUnitEnvironment(nullptr);
}

}  // namespace
