// The unit's paced checks: a tired, pressed or heavily armed unit slows its
// move (or rests); a command ends when its time is up or it can no longer be
// carried out; a leader on a storey the building has lost brings his unit
// down; a hard-pressed unit gives up its vehicle flag.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "units/orders/order_kinds.h"
#include "unit_test_support.h"

using namespace unittest;

namespace {

// Kinds of plain moves (not towards a vehicle) by their speed class.
constexpr uint32_t kKindClass2 = 7, kKindClass3 = 9, kKindClass4 = 5, kKindClass5 = 3, kKindClass6 = 1;

// Adds the answers the paced checks ask for. The defaults are favourable: in range, in sight, not
// knocked out. Since vehicleIsKnockedOutFor is overridden again here, knockedOut decides and the
// base's vehicleKnockedOut has no effect on this environment.
struct CheckEnv : FakeUnitEnv {
    // Storey cells: cell -> (storey, storeys the building has).
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> storeys;
    bool inVisualRange = true, areaInSight = true;
    bool knockedOut = false;
    uint32_t flagMode = 0;
    bool specialMoveOn = false;
    // A cell without an entry is no building storey: the answer is false and both outputs keep
    // their old values.
    bool buildingStoreyOfCell(uint32_t cell, uint32_t& storey, uint32_t& count) const override {
        auto it = storeys.find(cell);
        if (it == storeys.end()) return false;
        storey = it->second.first;
        count = it->second.second;
        return true;
    }
    bool withinVisualRange(const Vec3&, const Vec3&, uint32_t) const override { return inVisualRange; }
    bool sightLine(const Vec3&, uint32_t, const Vec3&, uint32_t, uint32_t) const override { return areaInSight; }
    bool vehicleIsKnockedOutFor(const Vehicle*, uint32_t) const override { return knockedOut; }
    uint32_t vehicleFlagMode(const Vehicle*) const override { return flagMode; }
    bool vehicleInSpecialMove(const Vehicle*) const override { return specialMoveOn; }
    // The cell and the in-action state both come from the soldiers map, so a test sets one
    // SoldierFacts and all these queries agree.
    uint32_t soldierCell(const Soldier* s) const override { return soldierFacts(s).cell; }
    bool soldierInAction(const Soldier* s) const override { return soldierFacts(s).inAction; }
    // The men who have turned to the facing command, and the vehicle's heading.
    std::set<const Soldier*> turned;
    float heading = 0.0f;
    bool soldierFacingDone(const Soldier* s) const override { return turned.count(s) != 0; }
    float vehicleHeading(const Vehicle*) const override { return heading; }
};

class CheckedUnit : public FakeUnit {
public:
    uint32_t fatigue = 0;
    float pressure = 0.0f;
    bool heavy = false;
    uint32_t fatigueLevel() const override { return fatigue; }
    float pressureLevel() const override { return pressure; }
    // The unit's own address serves as a non-null weapon, since only its presence matters to these
    // tests.
    const void* heavyWeapon() const override { return heavy ? this : nullptr; }
};

class UnitChecksTest : public ::testing::Test {
protected:
    // The scope has already installed its own environment by now, and this replaces it. The
    // destructor body puts the scope's environment back before env is destroyed, so no pointer to
    // a dead environment stays installed while the members go.
    UnitChecksTest() { installUnitEnvironment(&env); }
    ~UnitChecksTest() override { installUnitEnvironment(&scope.env); }
    // A unit on its way with a first waypoint of the kind, its hold over.
    void moving(uint32_t kind) {
        // Cell 50 is the destination in all these moves. It counts as part of a building only
        // where a test enters it in storeys.
        unit.pushWaypoint(Waypoint::toCell(kind, 50));
        // The timer is both enabled and due, so adaptSpeed() may act at once. Setting enabled back
        // to 0 is enough to make the unit hold again.
        unit.holdTimer.enabled = 1;
        unit.holdTimer.setPeriodDueNow(1);
    }
    UnitTestScope scope;
    CheckEnv env;
    CheckedUnit unit;
    SoldierToken leaderToken;
};

TEST_F(UnitChecksTest, SpeedAdaptationSlowsTheTiredThePressedAndTheHeavilyArmed) {
    struct Case {
        const char* what;
        uint32_t kind, fatigue;
        float pressure;
        bool heavy;
        // The kind numbers do not follow the speed order: class 6 is kind 1, class 5 is kind 3 and
        // class 2 is kind 7. Compare kinds through the constants, never by size.
        uint32_t kindAfter;
        int32_t startDelay;
    };
    // Rows come in pairs around a limit. Class 3 goes on at fatigue 3 and rests at 4; class 4
    // under pressure speeds up at fatigue 4 but not at 5. Rules can also add up: a class 6 unit
    // with fatigue 3 and a heavy weapon ends at class 4, not at class 5 as a tired unit without
    // one does.
    const Case cases[] = {
        {"class 3 tired past its limit rests 90 s", kKindClass3, 4, 0.0f, false, kKindClass3, Unit::kTiredRestMs},
        {"class 3 at its limit goes on", kKindClass3, 3, 0.0f, false, kKindClass3, 0},
        {"a tired runner (class 6) slows to class 5", kKindClass6, 3, 0.0f, false, kKindClass5, 0},
        {"a tired man with a heavy weapon keeps his class but for the heavy rule", kKindClass6, 3, 0.0f, true,
         kKindClass4, 0},
        {"a heavy weapon at class 5 moves at class 4", kKindClass5, 0, 0.0f, true, kKindClass4, 0},
        {"a heavy weapon already at class 4 stays", kKindClass4, 0, 0.0f, true, kKindClass4, 0},
        {"class 4 pressed above 2 goes to class 5", kKindClass4, 4, 3.0f, false, kKindClass5, 0},
        {"class 4 pressed but too tired for class 5 keeps on", kKindClass4, 5, 50.0f, false, kKindClass4, 0},
        {"class 4 pressed above 75 and too tired crawls", kKindClass4, 5, 75.1f, false, kKindClass2, 0},
        {"class 5 pressed above 25 and fit runs (class 6)", kKindClass5, 2, 30.0f, false, kKindClass6, 0},
        {"class 5 pressed above 75 but not allowed to panic keeps on", kKindClass5, 4, 90.0f, false, kKindClass5, 0},
        {"a pressed unit with a heavy weapon is not hurried", kKindClass5, 0, 30.0f, true, kKindClass4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one unit. Without clearing, front() would still be the previous row's
        // waypoint, and the rest from the first row would show up as a start delay in the next.
        unit.waypoints.clear();
        unit.ownStartDelay = 0;
        unit.fatigue = c.fatigue;
        unit.pressure = c.pressure;
        unit.heavy = c.heavy;
        moving(c.kind);
        unit.adaptSpeed();
        EXPECT_EQ(unit.waypoints.front().kind, c.kindAfter);
        EXPECT_EQ(unit.ownStartDelay, c.startDelay);
    }
}

// Fatigue 5 is enough to slow a class 6 move, so each unchanged kind is due to the hold or the
// vehicle. The last call removes both obstacles and proves that the slowing was only being held
// back.
TEST_F(UnitChecksTest, SpeedAdaptationWaitsForTheHoldAndLeavesRidersAlone) {
    unit.fatigue = 5;
    moving(kKindClass6);
    unit.holdTimer.enabled = 0;
    unit.adaptSpeed();
    EXPECT_EQ(unit.waypoints.front().kind, kKindClass6) << "the hold is not over";
    unit.holdTimer.enabled = 1;
    SoldierToken seat;
    unit.vehicle = reinterpret_cast<Vehicle*>(&seat);
    unit.adaptSpeed();
    EXPECT_EQ(unit.waypoints.front().kind, kKindClass6) << "aboard a vehicle";
    unit.vehicle = nullptr;
    unit.adaptSpeed();
    EXPECT_EQ(unit.waypoints.front().kind, kKindClass5);
}

TEST_F(UnitChecksTest, AHeavyWeaponMovingIntoABuildingStopsItsStartDelay) {
    // Makes the destination of moving() the ground storey of a two-storey building.
    env.storeys[50] = {0, 2};
    unit.heavy = true;
    moving(kKindClass4);
    unit.holdTimer.enabled = 0;  // whether the other steps run or not
    unit.ownStartDelay = 5000;
    unit.adaptSpeed();
    EXPECT_EQ(unit.ownStartDelay, 0);
    unit.heavy = false;
    // The first call cleared the delay, so it is set again. Only the weapon differs between the
    // two calls.
    unit.ownStartDelay = 5000;
    unit.adaptSpeed();
    EXPECT_EQ(unit.ownStartDelay, 5000) << "men without one go in";
}

TEST_F(UnitChecksTest, ACommandEndsWhenItsTimeIsUpInTheExecutionPhaseOnly) {
    unit.command.kind = kCommandArea;
    unit.command.cell = 77;
    unit.command.timeLimit = 60000;
    // The time is already up here, yet phase 1 keeps the command. In phase 2 the limit is
    // inclusive: 59999 goes on and 60000 ends it.
    env.phase = 1;
    EXPECT_FALSE(unit.checkCommand(60000));
    env.phase = 2;
    EXPECT_FALSE(unit.checkCommand(59999));
    // With this flag the 60000 is a length of time and not a moment on the clock, so reaching
    // 60000 ends nothing until the duration has started.
    unit.command.limitIsDuration = 1;
    EXPECT_FALSE(unit.checkCommand(60000)) << "a duration not yet started";
    unit.command.limitIsDuration = 0;
    EXPECT_TRUE(unit.checkCommand(60000));
    EXPECT_EQ(unit.command.kind, uint32_t(kCommandNone));
}

TEST_F(UnitChecksTest, ACommandEndsWhenItCanNoLongerBeCarriedOut) {
    Soldier* leader = soldierOf(leaderToken);
    unit.members = {leader};
    // Only the address is used, as the command's target. Whether the vehicle is knocked out comes
    // from env.knockedOut.
    SoldierToken tank;
    struct Case {
        const char* what;
        uint32_t kind;
        uint32_t leaderCell;
        bool inVisualRange, inSight, armed, knockedOut;
        bool ends;
    };
    // The command's cell is 77, so a leader cell of 77 means he has arrived. The facing row has
    // everything against it, even the leader in the cell, and still goes on: these conditions do
    // not apply to that kind.
    const Case cases[] = {
        {"an area with a man of his in it", kCommandArea, 77, true, true, true, false, true},
        {"an area still ahead", kCommandArea, 12, true, true, true, false, false},
        {"an area beyond his sight's range", kCommandArea, 12, false, true, true, false, true},
        {"a second-variant area in sight, rounds left", kCommandAreaSecond, 12, true, true, true, false, false},
        {"a second-variant area out of sight", kCommandAreaSecond, 12, true, false, true, false, true},
        {"a second-variant area with no rounds left", kCommandAreaSecond, 12, true, true, false, false, true},
        {"a vehicle knocked out", kCommandTargetVehicle, 12, true, true, true, true, true},
        {"a facing", kCommandFace, 77, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoldierFacts f;
        f.cell = c.leaderCell;
        env.soldiers[leader] = f;
        env.armed.clear();
        if (c.armed) env.armed.push_back(leader);
        env.inVisualRange = c.inVisualRange;
        env.areaInSight = c.inSight;
        env.knockedOut = c.knockedOut;
        // A fresh command for each row, because a command that ended in the row before has had its
        // kind reset.
        unit.command = UnitCommand();
        unit.command.kind = c.kind;
        unit.command.cell = 77;
        unit.command.vehicle = reinterpret_cast<Vehicle*>(&tank);
        EXPECT_EQ(unit.checkCommand(1000), c.ends);
        // The return value and the command must agree: true goes with a command reset to none,
        // false with an untouched kind.
        EXPECT_EQ(unit.command.kind, c.ends ? uint32_t(kCommandNone) : c.kind);
    }
}

TEST_F(UnitChecksTest, ALeaderOnAStoreyTheBuildingLostBringsTheUnitDown) {
    Soldier* leader = soldierOf(leaderToken);
    unit.members = {leader};
    SoldierFacts f;
    f.cell = 402;
    env.soldiers[leader] = f;
    struct Case {
        uint32_t storey, storeys;
        bool down;
    };
    // Storeys count from 0, so a building with 2 has storeys 0 and 1: a leader on 2 or 3 must come
    // down, one on 1 may stay. Storey 0 of 0 gives no order, although 0 is not below 0, as there
    // is no storey beneath it.
    const Case cases[] = {{2, 2, true}, {3, 2, true}, {1, 2, false}, {0, 0, false}, {1, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "storey " << c.storey << " of " << c.storeys);
        unit.waypoints.clear();
        env.storeys[402] = {c.storey, c.storeys};
        unit.checkStorey();
        // Stops the test on a wrong count, since front() below needs a waypoint to exist.
        ASSERT_EQ(unit.waypoints.size(), c.down ? 1u : 0u);
        if (!c.down) continue;
        const Waypoint& w = unit.waypoints.front();
        // One cell down from 402. This holds for storey 3 of 2 as well: the order leads down a
        // single storey, not straight to one that still stands.
        EXPECT_EQ(w.cell, 401u) << "the storey below";
        EXPECT_EQ(w.kind, 1u);
        EXPECT_EQ(w.removable, 0);
        EXPECT_EQ(w.deployWeapon, 0);
    }
    // A unit on its way, or whose leader has fallen, is left alone.
    env.storeys[402] = {2, 2};
    // The lost storey is set up again because the last row left other values. First the existing
    // waypoint alone blocks the order, then the fallen leader alone does.
    unit.waypoints = {Waypoint::toCell(1, 9)};
    unit.checkStorey();
    EXPECT_EQ(unit.waypoints.size(), 1u);
    unit.waypoints.clear();
    f.inAction = false;
    env.soldiers[leader] = f;
    unit.checkStorey();
    EXPECT_TRUE(unit.waypoints.empty());
}

TEST_F(UnitChecksTest, AHardPressedRiderOrASpecialMoveDropsTheVehicleFlag) {
    SoldierToken truck;
    struct Case {
        const char* what;
        uint32_t mode;
        bool specialMove;
        float pressure;
        uint8_t flagAfter;
    };
    // The pressure limit is exclusive: 1.5 keeps the flag and 1.6 drops it. Mode 2 outweighs both
    // reasons, keeping the flag at pressure 50 during a special move.
    const Case cases[] = {
        {"calm, no special move", 0, false, 1.5f, 1},
        {"pressed above 1.5", 0, false, 1.6f, 0},
        {"the vehicle's special move", 1, true, 0.0f, 0},
        {"a type that keeps the flag", 2, true, 50.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unit.vehicle = reinterpret_cast<Vehicle*>(&truck);
        // Raised again for each row, because an earlier row may have dropped it.
        unit.ownVehicleFlag = 1;
        env.flagMode = c.mode;
        env.specialMoveOn = c.specialMove;
        unit.pressure = c.pressure;
        unit.checkVehicleFlag();
        EXPECT_EQ(unit.ownVehicleFlag, c.flagAfter);
    }
    // truck is a local of this test and ends before the fixture's unit does, so the unit must not
    // keep its address.
    unit.vehicle = nullptr;
}

TEST_F(UnitChecksTest, AFacingCommandEndsOnceEveryManInActionOrTheVehicleHasTurned) {
    SoldierToken a, b, c;
    // The third man is never in a turned set, so the rows where all have turned pass only if the
    // check skips men out of action.
    unit.members = {soldierOf(a), soldierOf(b), soldierOf(c)};
    env.soldiers[soldierOf(c)].inAction = false;  // the fallen are not waited for
    SoldierToken seat;
    Vehicle* v = reinterpret_cast<Vehicle*>(&seat);
    struct Case {
        const char* what;
        uint32_t kind;
        float angle;
        std::set<const Soldier*> turned;
        bool aboard;
        float vehicleHeading;
        uint32_t kindAfter;
        float angleAfter;
    };
    const float pi = 3.14159265f;
    // A tenth of a degree is about 0.00175 radians: a heading 0.0015 off is close enough, one
    // 0.0175 off is not. In the last row the two angles lie on either side of zero, only 0.001
    // apart round the circle, though their plain difference is nearly 2 pi.
    const Case cases[] = {
        {"one man still turning", kCommandFace, 1.0f, {soldierOf(a)}, false, 0.0f, kCommandFace, 1.0f},
        {"all turned: the facing is over", kCommandFace, 1.0f, {soldierOf(a), soldierOf(b)}, false, 0.0f,
         kCommandNone, 1.0f},
        {"a smoke command keeps on without its angle", kCommandSmoke, 1.0f, {soldierOf(a), soldierOf(b)}, false,
         0.0f, kCommandSmoke, -1.0f},
        {"no angle: nothing to wait for", kCommandFace, -1.0f, {soldierOf(a), soldierOf(b)}, false, 0.0f,
         kCommandFace, -1.0f},
        {"an area command is no facing", kCommandArea, 1.0f, {soldierOf(a), soldierOf(b)}, false, 0.0f,
         kCommandArea, 1.0f},
        {"the vehicle within a tenth of a degree", kCommandFace, 1.0f, {}, true, 1.0015f, kCommandNone, 1.0f},
        {"the vehicle a degree off", kCommandFace, 1.0f, {}, true, 1.0175f, kCommandFace, 1.0f},
        {"across the wrap of the circle", kCommandFace, 0.0005f, {}, true, 2.0f * pi - 0.0005f, kCommandNone,
         0.0005f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        unit.command = UnitCommand();
        unit.command.kind = k.kind;
        unit.command.angle = k.angle;
        env.turned = k.turned;
        // Aboard, the vehicle's heading decides and not the men: those rows have an empty turned
        // set and can still end the command.
        unit.vehicle = k.aboard ? v : nullptr;
        env.heading = k.vehicleHeading;
        unit.endFacingCommand();
        EXPECT_EQ(unit.command.kind, k.kindAfter);
        EXPECT_FLOAT_EQ(unit.command.angle, k.angleAfter);
    }
    unit.vehicle = nullptr;
}

TEST_F(UnitChecksTest, TheUpdateRunsTheChecksOnTheirTimers) {
    env.phase = 2;
    unit.randomizeTimers();
    Soldier* leader = soldierOf(leaderToken);
    unit.members = {leader};
    SoldierFacts f;
    f.cell = 402;
    env.soldiers[leader] = f;
    env.storeys[402] = {2, 2};
    unit.command.kind = kCommandArea;
    unit.command.cell = 77;
    // The leader stands in 402, not in the command's cell 77, so being out of visual range is what
    // ends the area command.
    env.inVisualRange = false;
    // Within 5 s of game time every paced check has come due once.
    for (int step = 0; step < 100; ++step) {
        // The clock and the elapsed time passed to update() must advance together. 100 steps of 50
        // ms make the 5 s.
        UnitTestScope::now += 50;
        unit.update(50);
    }
    EXPECT_EQ(unit.command.kind, uint32_t(kCommandNone)) << "the command check ran";
    // Exactly one waypoint, even if the storey check came due again, because a unit already on its
    // way gets no second order.
    ASSERT_EQ(unit.waypoints.size(), 1u) << "the storey check ran";
    EXPECT_EQ(unit.waypoints.front().cell, 401u);

    // A tired unit's run down the stairs slows within the next half second.
    EXPECT_EQ(unit.waypoints.front().kind, kKindClass6);
    // Fatigue 3 is the level at which a class 6 move drops to class 5. The ten steps below cover
    // 500 ms.
    unit.fatigue = 3;
    for (int step = 0; step < 10; ++step) {
        UnitTestScope::now += 50;
        unit.update(50);
    }
    EXPECT_EQ(unit.waypoints.front().kind, kKindClass5) << "the speed adaptation ran";

    // A facing command all have turned to ends within three seconds.
    unit.command = UnitCommand::face(1.0f);
    // The leader is the only member, so this one entry means everybody has turned. 60 steps of 50
    // ms give the three seconds.
    env.turned = {leader};
    for (int step = 0; step < 60; ++step) {
        UnitTestScope::now += 50;
        unit.update(50);
    }
    EXPECT_EQ(unit.command.kind, uint32_t(kCommandNone)) << "the facing check ran";
}

}  // namespace
