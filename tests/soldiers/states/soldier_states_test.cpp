/*
 * Checks the soldier state table and the speed class table against fixed rows, then drives a
 * soldier through state changes, orders and questions about his pace. A shared fixture gives each
 * soldier test a fresh man, a clock that moves only when a test moves it, and a journal that
 * collects posture changes; a derived fixture adds a team and a world with scripted weapon
 * answers. An order is queued on the soldier and taken up by advanceOrder, after which his state,
 * move queue and follow-up are read. Cases in one test share the same man, so each must reset what
 * the last one left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/time/periodic_timer.h"
#include "soldiers/journal/soldier_journal.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/orders/order_kinds.h"
#include "units/team/team.h"
#include "units/unit.h"

namespace {

// Milliseconds, set to 5000 by SetUp and pushed on by hand where a test needs time to pass.
uint32_t soldierStatesTestNow = 0;
uint32_t soldierStatesTestClock() { return soldierStatesTestNow; }

// Keeps the id and prone flag of each posture change in the order posted and drops the third
// argument, so a test can check both that a record was made and that none was.
class SoldierStatesTestJournal : public SoldierJournal {
public:
    struct Posture {
        uint16_t id;
        uint8_t prone;
    };
    void postureChange(uint16_t id, uint8_t prone, uint32_t) override { postures.push_back({id, prone}); }
    std::vector<Posture> postures;
};

class SoldierStatesTest : public ::testing::Test {
protected:
    // The registries are emptied before the soldier is created, so ids left by an earlier test
    // cannot affect his. Clock and journal are installed before him too, so they are in place from
    // his first state change.
    void SetUp() override {
        clearAllIdRegistries();
        periodicTimerClock = soldierStatesTestClock;
        soldierStatesTestNow = 5000;
        installSoldierJournal(&journal);
        soldier = Soldier::create(1, 3, 1, SoldierUnitData{}, nullptr);
    }
    void TearDown() override {
        soldier.reset();
        installSoldierJournal(nullptr);
        periodicTimerClock = nullptr;
        clearAllIdRegistries();
    }
    SoldierStatesTestJournal journal;
    std::unique_ptr<Soldier> soldier;
};

TEST(SoldierStateTableTest, RowsWithFixedRoles) {
    struct Case {
        int32_t state;
        uint32_t entry, behaviour;
        uint32_t flags;
        int32_t group;
        uint32_t route, hold;
    };
    // Flags are compared as a whole word, so a row that gains a flag fails here just as one that
    // loses a flag does.
    const Case cases[] = {
        {1, 2, 0, kStateBinoculars, 0, 0, 0},
        {4, 11, 2, kStateMayFlee, 2, 0, 0},
        {6, 3, 5, kStateWaitsForRoute, 3, 3, 0},
        {8, 0, 6, kStateWaitsForRoute, 3, 4, 0},
        {21, 0, 16, kStateOwnSpot | kStateAiming | kStateGuides, 9, 0, 0},
        {27, 0, 21, kStateOwnSpot | kStateWeaponInUse | kStateR, 10, 0, 3},
        {39, 10, 31, kStateOwnSpot | kStateTransition, 5, 0, 0},
        {41, 0, 33, kStateOwnSpot, 13, 0, 0},
        {52, 0, 44, kStateBinoculars | kStateInVehicle, 0, 0, 0},
        {81, 0, 44, kStateMoving | kStateInVehicle | kStateX, 21, 0, 0},
        {83, 0, 44, kStateSeatedAtStation | kStateInVehicle | kStateY, 20, 0, 0},
        {87, 0, 27, kStateOwnSpot | kStateWeaponInUse, 10, 0, 0},
        {90, 0, 47, kStateOwnSpot | kStateBinoculars, 22, 0, 0},
        {95, 0, 51, kStateOwnSpot | kStateWeaponInUse, 10, 0, 4},
        {99, 0, 44, kStateAiming | kStateGuides, 9, 0, 0},
    };
    for (const Case& c : cases) {
        const SoldierStateRow& r = soldierStateRow(c.state);
        EXPECT_EQ(r.index, uint32_t(c.state));
        EXPECT_EQ(r.entryAction, c.entry) << c.state;
        EXPECT_EQ(r.behaviour, c.behaviour) << c.state;
        EXPECT_EQ(r.flags, c.flags) << c.state;
        EXPECT_EQ(r.group, c.group) << c.state;
        EXPECT_EQ(r.routeKind, c.route) << c.state;
        EXPECT_EQ(r.holdMode, c.hold) << c.state;
    }
    // Rows are found by position, so the index column must match the place in the table; a row
    // inserted or moved without renumbering fails here.
    for (uint32_t i = 0; i < kSoldierStateCount; ++i) EXPECT_EQ(soldierStateTable[i].index, i);
    // Riding states all run behaviour 44.
    for (int32_t s : {51, 60, 70, 80, 86, 88, 97, 99}) EXPECT_EQ(soldierStateRow(s).behaviour, 44u) << s;
    // States outside the table get row 0 instead of reading past its ends. Addresses are compared,
    // so a different row with equal contents would not pass.
    EXPECT_EQ(&soldierStateRow(100), &soldierStateTable[0]);
    EXPECT_EQ(&soldierStateRow(-3), &soldierStateTable[0]);
}

TEST(SoldierStateTableTest, SpeedClassRows) {
    EXPECT_EQ(speedClassRow(3).tiredClass, 11u);
    EXPECT_EQ(speedClassRow(3).speakerMovementCue, 436u);
    EXPECT_FLOAT_EQ(speedClassRow(4).pressureLimit, 2.0f);
    EXPECT_EQ(speedClassRow(4).panicAllowed, 1);
    EXPECT_FLOAT_EQ(speedClassRow(5).speed1, 8.941f);
    EXPECT_FLOAT_EQ(speedClassRow(6).visibilityFactor, 1.7f);
    EXPECT_EQ(speedClassRow(7).fatigueActivity, 4u);
    EXPECT_FLOAT_EQ(speedClassRow(0).exposureFactor, 0.15f);
    EXPECT_EQ(speedClassRow(0).speedClassCode, 6u);
    EXPECT_EQ(speedClassRow(2).routeSearchVariant, 1);
    EXPECT_EQ(speedClassRow(2).fireSituation, 13u);
    EXPECT_EQ(speedClassRow(9).speakerMovementCue, 419u);
    // Class 9 is the last with a row of its own; 10 falls back to row 0, as an out-of-range state
    // does.
    EXPECT_EQ(&speedClassRow(10), &speedClassTable[0]);
    // Indexed by speed class: classes 2, 3 and 4 give movement kinds 1, 2 and 3, and the others
    // give 0.
    const uint32_t gait[kSpeedClassCount] = {0, 0, 1, 2, 3, 0, 0, 0, 0, 0};
    for (uint32_t c = 0; c < kSpeedClassCount; ++c) EXPECT_EQ(movementKindOfSpeedClass(c), gait[c]) << c;
}

TEST_F(SoldierStatesTest, PostureChangesGoThroughTheTransitionState) {
    struct Case {
        uint32_t from, to;
        int32_t expectedState;
        int expectedRecordProne;  // -1 none
    };
    // A record is expected only when prone is entered or left. From 2 to 0, for example, he goes
    // to state 39 with 12 pending, posture 0 and previous posture 2, and one record with prone 0
    // is posted.
    const Case cases[] = {
        {0, 0, 12, -1},   // same posture: the state only
        {0, 4, 12, -1},   // 4 keeps the posture
        {0, 1, 39, -1},   // kneeling down posts nothing
        {1, 0, 39, -1},
        {0, 2, 39, 1},    // going prone
        {1, 2, 39, 1},
        {2, 0, 39, 0},    // rising from prone
        {2, 1, 39, 0},
    };
    for (const Case& c : cases) {
        // Calling the base class's version skips the soldier's own posture handling, so the case
        // begins in plain rest whatever the case before did.
        soldier->GameEntity::setState(kStateResting);
        soldier->posture = c.from;
        // A value other than 12, so the check below shows that setState stored the state to go on
        // to.
        soldier->pendingState = 1;
        journal.postures.clear();
        soldier->setState(12, c.to, Soldier::kKeepFollowUp);
        EXPECT_EQ(soldier->state, c.expectedState) << c.from << "->" << c.to;
        if (c.expectedState == 39) {
            EXPECT_EQ(soldier->pendingState, 12u);
            // The new posture is in force as soon as the transition starts, not when it ends; the
            // old one is kept beside it.
            EXPECT_EQ(soldier->posture, c.to);
            EXPECT_EQ(soldier->previousPosture, c.from);
        }
        if (c.expectedRecordProne < 0) {
            EXPECT_TRUE(journal.postures.empty()) << c.from << "->" << c.to;
        } else {
            ASSERT_EQ(journal.postures.size(), 1u) << c.from << "->" << c.to;
            EXPECT_EQ(journal.postures[0].prone, c.expectedRecordProne);
            EXPECT_EQ(journal.postures[0].id, uint16_t(soldier->id));
        }
    }
}

TEST_F(SoldierStatesTest, CasualtyIsFinalAndFollowUpIsKeptOrStored) {
    soldier->setState(15, Soldier::kKeepPosture, 3);
    EXPECT_EQ(soldier->followUpAction, 3u);
    // Called with the state alone, setState leaves posture and follow-up as they were, so the 3
    // stored above survives.
    soldier->setState(16);
    EXPECT_EQ(soldier->followUpAction, 3u);  // 8 keeps it
    EXPECT_EQ(soldier->stateTime, soldierStatesTestNow);
    soldier->setState(kStateCasualty);
    soldierStatesTestNow += 100;
    // Asks for a new state, posture and follow-up together, after the clock has moved on; a
    // casualty takes none of the three.
    soldier->setState(1, 2, 0);
    EXPECT_EQ(soldier->state, kStateCasualty);
    EXPECT_EQ(soldier->posture, 0u);
    EXPECT_EQ(soldier->followUpAction, 3u);
}

TEST_F(SoldierStatesTest, StandStillRecordsNothingWithoutAJournal) {
    // With no journal installed, going prone must still reach the transition state, and the
    // fixture's journal must not be written to through a pointer kept from before.
    installSoldierJournal(nullptr);
    soldier->setState(1, 2);
    EXPECT_EQ(soldier->state, 39);
    EXPECT_TRUE(journal.postures.empty());
}

TEST_F(SoldierStatesTest, OwnOrderKinds) {
    struct Case {
        uint32_t kind;
        int32_t expected;
    };
    // Each case starts in state 12, so kind 7 ends where it began, yet advanceOrder still returns
    // true for it.
    const Case cases[] = {{19, 44}, {21, 30}, {24, 1}, {25, 94}, {7, 12}};
    for (const Case& c : cases) {
        soldier->GameEntity::setState(12);
        EntityOrder order;
        order.kind = c.kind;
        soldier->queueOrder(order);
        soldierStatesTestNow += 1000;
        EXPECT_TRUE(soldier->advanceOrder());
        EXPECT_EQ(soldier->state, c.expected) << c.kind;
    }
    // Kind 25 leaves the action timer due on the next tick.
    EXPECT_LE(soldier->actionTimer.dueMs, soldierStatesTestNow);
}

// A team's weapon for its crew: where each role stands and faces, whether the
// weapon is packed and whether the role has a fixed place at it.
class CrewOrdersWorld : public SoldierWorld {
public:
    // Points at an int, not at a weapon, so nothing may read through it. It aims into this very
    // object, so a copy of the world would still point at the original.
    Weapon* weapon = reinterpret_cast<Weapon*>(&weaponBody);  // only passed back to this world
    Vec3 gunnerPoint{20.0f, 10.0f, 0.0f};
    float gunnerHeading = 1.5707964f;
    bool stowed = false;
    CrewPositionRecord record;
    Weapon* teamFirstUsableWeapon(const Team&) const override { return weapon; }
    bool weaponWorldPartStowed(const Weapon*) const override { return stowed; }
    // Ignores role and map cell, and returns false while setting done. The walking test expects
    // exactly this point in the move queue, so a false return does not mean the point is to be
    // discarded.
    bool weaponGunnerPosition(const Weapon*, uint32_t, const MapCell*, Vec3& point, float& heading,
                              bool& done) const override {
        point = gunnerPoint;
        heading = gunnerHeading;
        done = true;
        return false;
    }
    CrewPositionRecord weaponCrewPosition(const Weapon*, uint32_t) const override { return record; }

private:
    int weaponBody = 0;
};

class SoldierCrewOrdersTest : public SoldierStatesTest {
protected:
    // The base SetUp has to come first because it creates the soldier. He is placed 6 m from the
    // gunner's point (x 14 against 20), so an order to go there needs a real walk.
    void SetUp() override {
        SoldierStatesTest::SetUp();
        installSoldierWorld(&world);
        soldier->team = &team;
        soldier->crewRole = 1;
        soldier->WorldObject::position = Vec3(14.0f, 10.0f, 0.0f);
        soldier->GameEntity::setState(1);
    }
    // He is detached from the team and the world is uninstalled before the base class destroys
    // him.
    void TearDown() override {
        soldier->team = nullptr;
        installSoldierWorld(nullptr);
        SoldierStatesTest::TearDown();
    }
    // Queues the order, lets a second pass and has him take it up. The result of advanceOrder is
    // dropped because the tests read his state and move queue instead, also for orders that change
    // nothing.
    void order(uint32_t kind) {
        EntityOrder o;
        o.kind = kind;
        soldier->queueOrder(o);
        soldierStatesTestNow += 1000;
        soldier->advanceOrder();
    }
    CrewOrdersWorld world;
    Team team;
};

TEST_F(SoldierCrewOrdersTest, GoingToTheWeaponWalksThereWithTheFollowUpOfTheKind) {
    order(18);
    ASSERT_EQ(soldier->moveQueue.size(), 1u);
    EXPECT_EQ(soldier->moveQueue.front().point, world.gunnerPoint);
    // Either state will do: 6 carries the waiting-for-route flag in the state table, and 7 counts
    // as busy in the isBusy test.
    EXPECT_TRUE(soldier->state == 6 || soldier->state == 7) << soldier->state;
    EXPECT_EQ(soldier->followUpAction, 2u);
    // The first walk is wiped so that the single point and the follow-up 0 after kind 20 belong to
    // that order alone.
    soldier->moveQueue.clear();
    soldier->GameEntity::setState(1);
    order(20);
    ASSERT_EQ(soldier->moveQueue.size(), 1u);
    EXPECT_EQ(soldier->followUpAction, 0u);
}

TEST_F(SoldierCrewOrdersTest, AtThePlaceHeTurnsToFaceAlongTheWeapon) {
    soldier->WorldObject::position = world.gunnerPoint + Vec3(0.03f, 0.0f, 0.0f);  // within the 0.05 m of a loose place
    order(18);
    // No walk is queued for 0.03 m. He goes straight to the turn, which carries the same follow-up
    // 2 that the walk for kind 18 would.
    EXPECT_TRUE(soldier->moveQueue.empty());
    EXPECT_EQ(soldier->state, 11);
    EXPECT_EQ(soldier->followUpAction, 2u);
    EXPECT_EQ(soldier->animation.category, uint32_t(kAnimTurn));
    // Facing already along it: nothing to do.
    soldier->GameEntity::setState(1);
    // Sets the orientation directly, as the rotation from the x axis to the weapon's heading. The
    // assertion below checks that heading() reads it back, since otherwise the order would start a
    // turn.
    soldier->orientation = Quaternion::fromTwoVectors(
        Vec3(1.0f, 0.0f, 0.0f), Vec3(std::cos(world.gunnerHeading), std::sin(world.gunnerHeading), 0.0f));
    ASSERT_NEAR(soldier->heading(), world.gunnerHeading, 1e-3f);
    order(20);
    EXPECT_EQ(soldier->state, 1);
    EXPECT_TRUE(soldier->moveQueue.empty());
}

// He stands 6 m from the gunner's point throughout, so an order wrongly taken up would show as a
// queued point. Each refusal leaves him as he was, and the next one starts from there.
TEST_F(SoldierCrewOrdersTest, NoRoleNoWeaponOrAPackedWeaponLeaveHimBe) {
    soldier->crewRole = Soldier::kNoCrewRole;
    order(18);
    EXPECT_TRUE(soldier->moveQueue.empty());
    EXPECT_EQ(soldier->state, 1);
    soldier->crewRole = 1;
    world.stowed = true;
    order(18);
    EXPECT_TRUE(soldier->moveQueue.empty());
    world.stowed = false;
    world.weapon = nullptr;
    order(20);
    EXPECT_TRUE(soldier->moveQueue.empty());
    EXPECT_EQ(soldier->state, 1);
}

TEST_F(SoldierCrewOrdersTest, TakingTheCrewPositionByTheRecordAndTheSetUp) {
    world.record.positionFlag = true;
    // Both ways of taking the position end in state 46, so the timer tells them apart: 10000 ms
    // with the record's flag set, 800 ms when he sets up without it.
    EXPECT_TRUE(soldier->takeCrewPosition(true));
    EXPECT_EQ(soldier->state, 46);
    EXPECT_EQ(soldier->actionTimer.periodMs, 10000u);
    // Back to state 1 before each attempt, or the 46 from the last one would satisfy the next
    // check by itself.
    soldier->GameEntity::setState(1);
    order(22);  // a queued order takes it without setting up
    EXPECT_EQ(soldier->state, 46);
    world.record.positionFlag = false;
    soldier->GameEntity::setState(1);
    EXPECT_TRUE(soldier->takeCrewPosition(true));
    EXPECT_EQ(soldier->state, 46);
    EXPECT_EQ(soldier->actionTimer.periodMs, 800u);
    // Without a fixed place and without setting up only an idle crew member of a
    // crew weapon's set moves; this one carries none.
    soldier->GameEntity::setState(1);
    EXPECT_FALSE(soldier->takeCrewPosition(false));
    EXPECT_EQ(soldier->state, 1);
    // Without a team even setting up is refused, though the same call succeeded above.
    soldier->team = nullptr;
    EXPECT_FALSE(soldier->takeCrewPosition(true));
}

TEST_F(SoldierStatesTest, FollowingTheTeamRouteNeedsTheTeam) {
    Team team;
    soldier->team = &team;
    // One point to start with, so the empty queue below shows that the order cleared it.
    soldier->moveQueue.push_back(MovePoint{});
    EntityOrder order;
    order.kind = 23;
    // An order for another unit still empties his move queue but leaves his state at 12; only the
    // matching id further down changes it.
    order.unitId = int16_t(idToWire(team.id) + 1);  // another unit's order
    soldier->GameEntity::setState(12);
    soldier->queueOrder(order);
    soldier->advanceOrder();
    EXPECT_TRUE(soldier->moveQueue.empty());
    EXPECT_EQ(soldier->state, 12);
    order.unitId = int16_t(idToWire(team.id));
    soldier->queueOrder(order);
    soldier->advanceOrder();
    EXPECT_EQ(soldier->state, 1);  // the team has no route
}

TEST_F(SoldierStatesTest, BusyWhenMovingOrAboutTo) {
    struct Case {
        int32_t state;
        uint32_t followUp;
        bool movePoint;
        uint32_t queuedKind;
        uint32_t outOfAction;
        bool expected;
    };
    // Each reason is tried on its own: a moving state, follow-up 4 or 5, a queued point, or a
    // queued order of kind 3 or 23. Kind 19 does not count. The last row has three reasons at
    // once, but the 800 out of action overrides them.
    const Case cases[] = {
        {1, 0, false, 0, 0, false}, {13, 0, false, 0, 0, true},  {1, 4, false, 0, 0, true},
        {1, 5, false, 0, 0, true},  {1, 0, true, 0, 0, true},    {7, 0, false, 0, 0, true},
        {1, 0, false, 3, 0, true},  {1, 0, false, 23, 0, true},  {1, 0, false, 19, 0, false},
        {13, 0, true, 3, 800, false},
    };
    for (const Case& c : cases) {
        // The fields are written directly, so no transition or order handling can alter the
        // combination being tried.
        soldier->state = c.state;
        soldier->followUpAction = c.followUp;
        soldier->moveQueue.clear();
        if (c.movePoint) soldier->moveQueue.push_back(MovePoint{});
        soldier->queuedOrder.kind = c.queuedKind;
        soldier->timeOutOfAction = c.outOfAction;
        EXPECT_EQ(soldier->isBusy(), c.expected) << c.state << " " << c.followUp << " " << c.queuedKind;
    }
}

TEST_F(SoldierStatesTest, SpeedClassFromRideAndWaypoints) {
    WorldObject vehicleBody;
    soldier->carrier = &vehicleBody;
    // Aboard and still, the argument decides between class 0 and 4; once his own state is a moving
    // one, he gets 4 without it.
    EXPECT_EQ(soldier->speedClass(false), 0u);
    EXPECT_EQ(soldier->speedClass(true), 4u);
    soldier->state = 13;  // moving
    EXPECT_EQ(soldier->speedClass(false), 4u);
    soldier->carrier = nullptr;
    soldier->state = 1;

    Team team;
    soldier->team = &team;
    EXPECT_EQ(soldier->speedClass(false), 0u);
    EXPECT_EQ(soldier->speedClass(true), 2u);  // no execution phase: creeps
    // The order kinds' classes come from the order-kind table.
    for (uint32_t kind = 1; kind <= 17; ++kind) {
        team.waypoints.clear();
        team.waypoints.push_back(Waypoint::toCell(kind, 0));
        const uint32_t c = orderKindRow(kind).speedClass;
        // Table classes 0, 1, 7 and 8 come out as 5 and the rest pass through: a kind listed with
        // 7 gives 5, one listed with 3 gives 3.
        const uint32_t expected = (c == 0 || c == 1 || c == 7 || c == 8) ? 5 : c;
        EXPECT_EQ(soldier->speedClass(false), expected) << kind;
    }
}

// What the sighting code asks of a soldier as a combatant: the code of his pace
// (a man standing still or riding gives the standing row's) and how far off he
// is heard, by his training and the pace his team's order sets.
TEST_F(SoldierStatesTest, HisPaceGivesHisSpeedCodeAndHowFarHeIsHeard) {
    Team team;
    soldier->team = &team;
    soldier->level = 0;  // a recruit: exposure 1.5
    const int32_t stillCode = int32_t(speedClassRow(0).speedClassCode);
    EXPECT_EQ(soldier->speedClassCode(), stillCode);
    // Training factor times 50 times the exposure factor of his speed class: 1.5 * 50 * 0.15 =
    // 11.25 standing, 1.5 * 50 * 0.75 = 56.25 at the quick pace, and 0.7 * 50 * 0.75 = 26.25 once
    // he is at level 5.
    EXPECT_NEAR(soldier->exposureArea(), 1.5f * 50.0f * 0.15f, 1e-4f);

    // An order whose pace is class 5 (a quick move): 0.75 of exposure, code 1.
    uint32_t quick = 0;
    // Takes the first kind of class 5 from the table instead of naming one. Kinds start at 1, so 0
    // means none was found, and the assertion stops the test before a waypoint is made from it.
    for (uint32_t kind = 1; kind <= 17 && quick == 0; ++kind)
        if (orderKindRow(kind).speedClass == 5) quick = kind;
    ASSERT_NE(quick, 0u);
    team.waypoints.push_back(Waypoint::toCell(quick, 0));
    // Ordered but not yet under way: his code is still the standing one.
    EXPECT_EQ(soldier->speedClassCode(), stillCode);
    // A queued point is enough to count as under way: his code goes from the standing row's 6 to 1
    // with no change of state.
    soldier->moveQueue.push_back(MovePoint{Vec3(50.0f, 50.0f, 0.0f)});
    EXPECT_EQ(soldier->speedClassCode(), 1);
    EXPECT_NEAR(soldier->exposureArea(), 1.5f * 50.0f * 0.75f, 1e-4f);
    soldier->level = 5;  // a veteran is heard less: 0.7
    EXPECT_NEAR(soldier->exposureArea(), 0.7f * 50.0f * 0.75f, 1e-4f);

    // A rider's code is the standing one, however the vehicle goes.
    WorldObject vehicleBody;
    // The quick order and the move point are both still there, so only the carrier can bring the
    // standing code back.
    soldier->carrier = &vehicleBody;
    EXPECT_EQ(soldier->speedClassCode(), stillCode);
    soldier->carrier = nullptr;
}

}  // namespace
