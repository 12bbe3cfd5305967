// A mortar's gunner fires round by round: a range solution inside the
// round's reach, the crew laying the piece before the first round, a series
// of 4 to 9 rounds on a good solution (never more than the team carries), a
// single ranging round otherwise, and the crew's pace between rounds, slower
// with fewer men.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/time/periodic_timer.h"
#include "engine/engine_test_clock.h"
#include "soldiers/combat/aim_at_target.h"
#include "soldiers/combat/crew_served_fire.h"
#include "soldiers/combat/reloading.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/combat/soldier_firing.h"
#include "soldiers/combat/target_choice.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "support/test_soldier.h"
#include "units/id_registry.h"
#include "units/team/team.h"

namespace {

// Every draw returns the same settable number, so a test picks the outcome by setting value before
// the start call. SetUp leaves it at 0.5.
class CrewDraws : public UniformSource {
public:
    float value = 0.5f;
    float next01() override { return value; }
};

class CrewChoiceWorld : public TargetChoiceWorld {
public:
    CrewDraws* draw = nullptr;
    UniformSource& draws() const override { return *draw; }
};

// The enemy stands `distance` metres ahead on flat ground; the range error
// is exact unless told otherwise.
class CrewAimWorld : public SoldierAimWorld {
public:
    // Unowned pointer, null until the CrewCombatWorld constructor sets it; draws() dereferences it
    // unchecked, so this world cannot be used alone.
    CrewDraws* draw = nullptr;
    float distance = 250.0f;
    float minRange = 10.0f, maxRange = 457.0f;
    bool exact = true;
    bool hasPrimary(const Soldier& s) const override { return s.primaryWeapon != nullptr; }
    // The point ignores the soldier and his target and is measured from the map origin. SetUp
    // stands the soldier at the origin, which is what makes the x coordinate equal to the range.
    Vec3 targetPoint(const Soldier&, bool) const override { return Vec3(distance, 0.0f, 1.35f); }
    Vec3 ballisticAim(const Soldier&, const Vec3& muzzle, const Vec3& point, uint32_t& flightMs) const override {
        flightMs = 12000;
        // High-angle: the aim stands far above the point.
        return Vec3(point.x, point.y, muzzle.z + 2.0f * (point - muzzle).length());
    }
    RangeErrorInputs rangeErrorInputs(const Soldier&) const override {
        RangeErrorInputs in;
        // The one switch between a good and a poor solution: with the flag set the draw does not
        // spoil the range, with it cleared the drawn error applies.
        in.fixedCellTarget = exact;
        return in;
    }
    float loadedMinRange(const Soldier&) const override { return minRange; }
    float loadedMaxRange(const Soldier&) const override { return maxRange; }
    UniformSource& draws() const override { return *draw; }
};

// Ties the choice, aim and firing worlds together for one gunner and plays the crew's part: a
// script of laying answers, a stock of rounds that shrinks as they leave, and a record of where
// each one went.
class CrewCombatWorld : public SoldierCombatWorld {
public:
    CrewDraws drawSource;
    CrewChoiceWorld choiceWorld;
    CrewAimWorld aimWorld;
    SoldierFiringWorld firingWorld;
    std::vector<CrewStep> steps;  // answered in turn; the last one repeats
    // Cursor into steps. It runs on across engagements, so a test that replaces the script sets it
    // back to 0.
    size_t stepsAsked = 0;
    int32_t rounds = 20;
    float rate = 8.0f;
    bool inSight = true;
    std::vector<Vec3> fired;
    // Both inner worlds point at this object's own drawSource, so one assignment steers every
    // draw. A copy of this world would still point at the first one's source.
    CrewCombatWorld() {
        choiceWorld.draw = &drawSource;
        aimWorld.draw = &drawSource;
    }
    TargetChoiceWorld& choice() override { return choiceWorld; }
    SoldierAimWorld& aim() override { return aimWorld; }
    SoldierFiringWorld& firing() override { return firingWorld; }
    UniformSource& draws() override { return drawSource; }
    // Answers without touching the weapon, which has no object behind it in these tests.
    bool weaponIndirect(const Weapon&) const override { return true; }
    bool primaryIsSetUpPiece(const Soldier&) const override { return true; }
    bool targetInSight(const Soldier&) const override { return inSight; }
    uint32_t aimTimeMs(const Soldier&) const override { return 3000; }
    CrewStep crewStep(Soldier&, const Vec3&) override {
        // With no script the piece counts as laid at once, so tests that do not care about laying
        // go straight to the fire state.
        if (steps.empty()) return CrewStep::Laid;
        // The index is held at the last entry: with three answers the fourth call reads min(3, 2)
        // = 2 and hears the third answer again.
        const CrewStep s = steps[std::min(stepsAsked, steps.size() - 1)];
        ++stepsAsked;
        return s;
    }
    int32_t crewRoundsAvailable(const Soldier&) const override { return rounds; }
    float crewRate(const Soldier&) const override { return rate; }
    bool fireCrewRound(Soldier&, uint32_t, const Vec3& point) override {
        // An empty stock refuses the round and records nothing, so fired holds just the rounds
        // that really left.
        if (rounds <= 0) return false;
        --rounds;
        fired.push_back(point);
        return true;
    }
};

// A made-up address that is not null, enough for hasPrimary. It must never be dereferenced or
// deleted.
Weapon* crewStandInMortar() { return reinterpret_cast<Weapon*>(uintptr_t(64)); }
// Gives periodic timers the same game time that fireFor advances, so timers and ticks cannot drift
// apart.
uint32_t crewNow() { return enginetest::TestClock::gameTime; }

class CrewServedFireTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        installSoldierWorld(&soldiers);
        periodicTimerClock = crewNow;
        // Starting well above 0 puts a lastFireTime of 0 at least 100 s in the past, longer than
        // the slowest pace tested, 22.5 s.
        clock.gameTime = 100000;
        team = std::make_unique<Team>();
        soldier = makeTestSoldier(0, 0);
        soldier->team = team.get();
        // The team holds a raw pointer to the soldier and he holds one to the team; the fixture
        // owns both, so TearDown has to undo the link.
        team->soldiers.push_back(soldier.get());
        soldier->level = 3;
        soldier->WorldObject::position = Vec3();
        soldier->setState(kStateResting, 0);
        soldier->primaryWeapon = crewStandInMortar();
        soldier->target = TargetRef{kTargetSoldier};
        // No soldier with this id is created. The engagement needs a named target, while its
        // position comes from CrewAimWorld.
        soldier->target.target = 77;
        installSoldierCombatWorld(&world);
    }
    // The globals are unhooked because the worlds they point to die with the fixture. The made-up
    // weapon address is cleared before the soldier is destroyed, and the team's list is emptied
    // first so that it never holds a dangling pointer.
    void TearDown() override {
        installSoldierCombatWorld(nullptr);
        soldier->primaryWeapon = nullptr;
        team->soldiers.clear();
        soldier.reset();
        team.reset();
        periodicTimerClock = nullptr;
        installSoldierWorld(nullptr);
        clearAllIdRegistries();
    }
    // Ticks the fire state for the time, in 50 ms steps.
    void fireFor(uint32_t ms) {
        // The clock moves before each step, so the first step sees 50 ms gone. Leaving the fire
        // state ends the loop early, which lets a test pass a generous time.
        for (uint32_t t = 0; t < ms && soldier->state == kCrewFireState; t += 50) {
            clock.advance(50);
            crewServedFireStep(*soldier, world);
        }
    }

    enginetest::TestClock clock;
    SoldierWorld soldiers;
    CrewCombatWorld world;
    std::unique_ptr<Team> team;
    std::unique_ptr<Soldier> soldier;
};

struct ReachCase {
    float distance;
    bool solved;
};
class CrewReachTest : public CrewServedFireTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(CrewReachTest, ASolutionExistsOnlyInsideTheRoundsReach) {
    world.aimWorld.distance = GetParam().distance;
    const CrewSolution s = prepareCrewShot(*soldier, world, true);
    EXPECT_EQ(s.solved, GetParam().solved) << GetParam().distance << " m";
    // The start must agree with the solution just computed: it succeeds exactly when the range can
    // be solved.
    EXPECT_EQ(startCrewServedFire(*soldier, world, true), GetParam().solved);
    if (!GetParam().solved) {
        EXPECT_EQ(soldier->target.kind, kTargetNoneWanted) << "the engagement is given up";
        EXPECT_TRUE(soldier->firePlan.empty());
    }
}

// Both ends of the reach count as inside: 10 m and 457 m solve, while 9.9 m and 458 m do not.
INSTANTIATE_TEST_SUITE_P(CrewReach, CrewReachTest,
                         ::testing::Values(ReachCase{5.0f, false}, ReachCase{9.9f, false}, ReachCase{10.0f, true},
                                           ReachCase{250.0f, true}, ReachCase{457.0f, true},
                                           ReachCase{458.0f, false}, ReachCase{600.0f, false}));

TEST_F(CrewServedFireTest, AGoodSolutionFiresASeriesNeverLongerThanTheRoundsAtHand) {
    world.drawSource.value = 0.99f;  // the longest series: 4 + int(6 x 0.99) = 9
    ASSERT_TRUE(startCrewServedFire(*soldier, world, true));
    EXPECT_EQ(soldier->state, kCrewFireState);
    EXPECT_EQ(soldier->firePlan.size(), 9u);
    EXPECT_EQ(soldier->aimFailed, 0u);

    // Back to rest, so the second start is a new engagement. The draw still asks for nine rounds,
    // and the stock of six cuts the series to min(9, 6) = 6.
    soldier->setState(kStateResting, 0);
    world.rounds = 6;
    ASSERT_TRUE(startCrewServedFire(*soldier, world, true));
    EXPECT_EQ(soldier->firePlan.size(), 6u) << "the team carries six";
}

TEST_F(CrewServedFireTest, APoorSolutionFiresOneRangingRoundAndMarksTheAimFailed) {
    world.aimWorld.exact = false;
    world.drawSource.value = 0.9f;  // a long range error
    ASSERT_TRUE(startCrewServedFire(*soldier, world, true));
    EXPECT_EQ(soldier->firePlan.size(), 1u);
    EXPECT_EQ(soldier->aimFailed, 1u);
    // A factor of 1 is the exact range. The error may fall short or long, hence the absolute value
    // against the allowed share.
    EXPECT_GT(std::fabs(soldier->rangeFactor - 1.0f), kCrewGoodSolutionShare);
}

TEST_F(CrewServedFireTest, NoRoundsNoFire) {
    world.rounds = 0;
    EXPECT_FALSE(startCrewServedFire(*soldier, world, true));
    EXPECT_EQ(soldier->target.kind, kTargetNoneWanted);
    EXPECT_TRUE(soldier->firePlan.empty());
}

TEST_F(CrewServedFireTest, TheCrewLaysThePieceBeforeTheFirstRoundAndAGonePieceEndsIt) {
    // The start call uses up the first answer and each laying step one more: Working leaves him
    // laying, Working again changes nothing, and Laid moves him to the fire state and plans the
    // rounds.
    world.steps = {CrewStep::Working, CrewStep::Working, CrewStep::Laid};
    ASSERT_TRUE(startCrewServedFire(*soldier, world, true));
    EXPECT_EQ(soldier->state, kCrewLayingState);
    EXPECT_TRUE(soldier->firePlan.empty()) << "no rounds planned before the piece is laid";
    crewLayingStep(*soldier, world);
    EXPECT_EQ(soldier->state, kCrewLayingState);
    crewLayingStep(*soldier, world);
    EXPECT_EQ(soldier->state, kCrewFireState);
    EXPECT_FALSE(soldier->firePlan.empty());

    soldier->setState(kStateResting, 0);
    world.steps = {CrewStep::Cancelled};
    // Starts the new script from its first answer. With a single entry the clamp in crewStep would
    // return Cancelled anyway, but a longer script would depend on this.
    world.stepsAsked = 0;
    EXPECT_FALSE(startCrewServedFire(*soldier, world, true));
    EXPECT_EQ(soldier->target.kind, kTargetNoneWanted);
}

// The rounds leave at the crew's pace: 8 rounds a minute scaled by a level-3
// crew's sustained rate (the reference) is one every 7.5 s; a crew cut to a
// third keeps a third of the pace.
TEST_F(CrewServedFireTest, RoundsLeaveAtTheCrewsPaceAndAFewerCrewFiresSlower) {
    // The draw gives a plan of nine rounds, so neither count below is cut short by a spent plan.
    world.drawSource.value = 0.99f;
    ASSERT_TRUE(startCrewServedFire(*soldier, world, true));
    // Rounds are due at 3, 10.5, 18, 25.5 and 33 s after the start. The last falls right at the
    // end of the 30 s, so the extra 100 ms leaves room for the 50 ms ticks.
    fireFor(3000 + 30000 + 100);  // the aim time, then 30 s
    const size_t fullCrew = world.fired.size();
    EXPECT_EQ(fullCrew, 5u) << "at once after the aim, then every 7.5 s";
    EXPECT_NEAR(world.fired.front().x, 250.0f, 0.01f) << "at the target's ground";

    world.fired.clear();
    // 60 s / (8 / 3) = 22.5 s between rounds: the first leaves at 3 s, the second at 25.5 s, and a
    // third would come at 48 s, after the window.
    world.rate = 8.0f / 3.0f;
    soldier->lastFireTime = 0;  // a fresh crew, not one still pacing its last series
    soldier->setState(kStateResting, 0);
    soldier->target = TargetRef{kTargetSoldier};
    soldier->target.target = 77;
    ASSERT_TRUE(startCrewServedFire(*soldier, world, true));
    fireFor(3000 + 30000 + 100);
    EXPECT_EQ(world.fired.size(), 2u) << "one every 22.5 s";
    // A rate of 0 has no interval to divide out, so the longest possible wait stands for never.
    EXPECT_EQ(crewServedRoundWait(0.0f, false, 3, 0), INT32_MAX) << "a crew rate of nothing never fires";
}

TEST_F(CrewServedFireTest, TheSpentPlanEndsAtRest) {
    // One round in stock makes a plan of one. Once it leaves, the soldier drops his target and
    // rests, and fireFor stops long before its 20 s.
    world.rounds = 1;
    ASSERT_TRUE(startCrewServedFire(*soldier, world, true));
    fireFor(20000);
    EXPECT_EQ(world.fired.size(), 1u);
    EXPECT_EQ(soldier->state, kStateResting);
    EXPECT_EQ(soldier->target.kind, kTargetNoneWanted);
}

}  // namespace
