// How a team takes up orders that involve its weapon or a vehicle, and the
// states that wait on them.
#include <gtest/gtest.h>

#include "team_move_support.h"

using namespace teammove;

namespace {

// A crew-served weapon's fighting part that may be out of action.
class WeaponPartCombatant : public FakeCombatant {
public:
    WeaponPartCombatant() : FakeCombatant(CombatantKind::DeployedWeapon, 0, Vec3()) {}
    bool inAction = true;
    bool isInAction() const override { return inAction; }
};

class OrdersWorld : public MoveWorld {
public:
    using MoveWorld::MoveWorld;
    bool stopped = true;
    int seatings = 0;
    const Vehicle* boarded = nullptr;  // set to threat mode 1
    WeaponPartCombatant weaponPart;
    bool vehicleIsStopped(const Vehicle*) const override { return stopped; }
    void seatTeamInVehicle(Team&, Vehicle*, const std::set<int32_t>&) override { ++seatings; }
    void vehicleSetThreatMode1(Vehicle* v) override { boarded = v; }
    Combatant* weaponCombatant(const void*) const override { return const_cast<WeaponPartCombatant*>(&weaponPart); }
    // The phase's planning column and the weapon's own set-up and pack-up times.
    uint32_t planning = 0;
    float setUpSeconds = 10.0f, packUpSeconds = 4.0f;
    uint32_t phasePlanningValue() const override { return planning; }
    // Seconds the team needs for a clearing task.
    uint32_t clearSeconds = 0;
    uint32_t clearingTime(Team&, uint32_t, bool*, bool*) override { return clearSeconds; }
    float weaponSetUpSeconds(const Weapon*, uint32_t) const override { return setUpSeconds; }
    float weaponPackUpSeconds(const Weapon*) const override { return packUpSeconds; }
};

class TeamOrdersTest : public ::testing::Test {
protected:
    MoveScope scope;
    TeamTestEnv& env = scope.base.env;
    OrdersWorld world{env};
    std::unique_ptr<BattleMap> map;
    void SetUp() override {
        installTeamWorld(&world);
        map = flatMap(4);
        finishCells(*map);
    }
    void TearDown() override { installTeamWorld(&scope.world); }
    std::unique_ptr<Team> teamAt(int32_t x, int32_t y) {
        auto t = std::make_unique<Team>(1, 1, specOfSide(0), 1.0f);
        for (size_t i = 0; i < t->soldiers.size(); ++i) standAt(env, *map, t->soldiers[i], x + int32_t(i), y);
        return t;
    }
    Vehicle* vehicle() { return reinterpret_cast<Vehicle*>(&vehicleToken); }
    // How many of the team's soldiers were last given an order of the kind.
    int crewOrdered(const Team& t, uint32_t kind) const {
        int n = 0;
        for (const Soldier* s : t.soldiers) n += world.lastOrder(s) == kind ? 1 : 0;
        return n;
    }
    char vehicleToken = 0;
};

TEST_F(TeamOrdersTest, AVehicleWaypointOfAKindThatDoesNotBoardIsDropped) {
    auto t = teamAt(4, 4);
    Waypoint w = Waypoint::toCell(1, 0);
    w.isCell = 0;
    w.vehicle = vehicle();
    t->currentOrder.kind = 1;
    t->currentOrder.waypoint = w;
    t->executeOrder();
    EXPECT_TRUE(t->waypoints.empty());
    EXPECT_EQ(t->state, kTeamStateIdle);
    EXPECT_FALSE(t->GameTimer::isQueued());
}

TEST_F(TeamOrdersTest, BoardingAMovingVehicleLeavesTheTeamIdleAndAStoppedOneSeatsIt) {
    for (bool stopped : {false, true}) {
        auto t = teamAt(4, 4);
        world.stopped = stopped;
        world.seatings = 0;
        world.boarded = nullptr;
        t->appendWaypoint(Waypoint::toCell(1, 5));
        t->currentOrder.kind = 16;
        t->currentOrder.waypoint.vehicle = vehicle();
        t->executeOrder();
        EXPECT_TRUE(t->waypoints.empty()) << stopped;
        EXPECT_EQ(t->state, stopped ? kTeamStateAboard : kTeamStateIdle) << stopped;
        EXPECT_EQ(world.seatings, stopped ? 1 : 0);
        EXPECT_EQ(t->vehicle, stopped ? vehicle() : nullptr);
        EXPECT_EQ(world.boarded, stopped ? vehicle() : nullptr) << "the boarded vehicle goes to threat mode 1";
    }
}

TEST_F(TeamOrdersTest, AHeavyWeaponIsPackedBeforeTheTeamMovesAndAFallenOneEndsThePackingAtOnce) {
    auto t = teamAt(4, 4);
    WeaponToken gun;
    gun.facts.liftable = false;
    gun.facts.deployed = true;
    world.crewWeapons[t->soldiers[0]] = weaponOf(gun);
    t->ownDeployWeapon = 0;  // moving without setting up again: pack first
    t->currentOrder.init(1, cellNumber(*map, 3, 3), -1.0f);
    t->executeOrder();
    EXPECT_EQ(t->state, kTeamStatePackingUpWeapon);
    EXPECT_FALSE(t->GameTimer::isQueued());
    // The pack-up waits on its timer while the weapon stands...
    t->servedWeapon = &gun;
    t->update(50);
    EXPECT_EQ(t->state, kTeamStatePackingUpWeapon);
    // ...and ends at once when it is knocked out: the team sets off without it.
    world.weaponPart.inAction = false;
    gun.facts.worldPartInAction = false;
    const uint32_t capHits = teamStateLoopCapHits();
    t->update(50);
    EXPECT_EQ(t->state, kTeamStatePlanRoute);
    EXPECT_EQ(teamStateLoopCapHits(), capHits);
}

// The orders that do not walk to a cell: measuring, stopping, the timed
// clearing task and the minefield task.
TEST_F(TeamOrdersTest, OrdersThatDoNotWalkGoToTheirOwnStates) {
    struct Case {
        const char* what;
        uint32_t kind, clearSeconds;
        int32_t state;
        size_t waypoints;
        uint32_t firstKind, holdMs;
    };
    const Case cases[] = {
        {"measure a route", 17, 0, kTeamStateMeasureRoute, 1, 17, 0},
        {"stop", 24, 0, kTeamStateIdle, 0, 0, 0},
        {"a clearing task of 5 s", 12, 5, kTeamStateTimedTask, 1, 12, 5000},
        {"a clearing task that needs no time becomes a plain move", 12, 0, kTeamStateIdle, 1, 1, 0},
        {"the minefield task", 13, 0, kTeamStateMineTask, 1, 13, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = teamAt(4, 4);
        t->appendWaypoint(Waypoint::toCell(1, cellNumber(*map, 1, 1)));  // an older waypoint
        world.clearSeconds = c.clearSeconds;
        t->currentOrder.init(c.kind, cellNumber(*map, 2, 0), -1.0f);
        EXPECT_TRUE(t->executeOrder());
        EXPECT_EQ(t->state, c.state);
        ASSERT_EQ(t->waypoints.size(), c.waypoints);
        if (c.waypoints) EXPECT_EQ(t->waypoints[0].kind, c.firstKind);
        if (c.holdMs) {
            EXPECT_EQ(t->holdTimer.periodMs, c.holdMs);
            EXPECT_EQ(t->holdTimer.dueMs, scope.base.unitScope.now + c.holdMs);
        }
        if (c.kind == 24)
            for (Soldier* s : t->soldiers) EXPECT_EQ(world.lastOrder(s), 24u);
    }
    // A team of a squad measuring its route (as for a bounding advance) keeps
    // the length and stays idle without route or waypoint: two cells east of
    // the team's cell is 16 m.
    Squad squad;
    auto t = teamAt(4, 4);
    t->parentSquad = &squad;
    t->currentOrder.init(17, cellNumber(*map, 2, 0), -1.0f);
    t->executeOrder();
    for (int i = 0; i < 1000 && !scope.queue.queuedTasks().empty(); ++i) scope.queue.runFor(0);
    t->update(50);
    EXPECT_EQ(t->state, kTeamStateIdle);
    EXPECT_TRUE(t->route.empty());
    EXPECT_TRUE(t->waypoints.empty());
    EXPECT_FLOAT_EQ(t->routeLength, 16.0f);
    t->parentSquad = nullptr;
}

// Setting up and packing up take the weapon's time scaled by the crew's
// level; some set-ups are done at once.
TEST_F(TeamOrdersTest, SetUpAndPackUpTakeTheWeaponsTimeScaledByTheCrewsLevel) {
    WeaponToken gun;
    gun.facts.deployed = true;
    gun.facts.crewSize = 2;
    struct Case {
        uint32_t level;
        uint32_t setUpMs, packUpMs;  // 10 s and 4 s by the weapon
    };
    const Case cases[] = {{0, 13300, 5320}, {1, 11500, 4600}, {2, 10000, 4000},
                          {3, 8500, 3400},  {4, 7500, 3000},  {5, 7000, 2800}};
    for (const Case& c : cases) {
        auto t = teamAt(4, 4);
        world.crewWeapons[t->soldiers[0]] = weaponOf(gun);
        for (Soldier* s : t->soldiers) env.soldiers[s].level = c.level;
        t->setState(kTeamStateSettingUpWeapon);
        EXPECT_EQ(t->timers[6].periodMs, c.setUpMs) << "level " << c.level;
        EXPECT_EQ(t->timers[6].dueMs, scope.base.unitScope.now + c.setUpMs) << "level " << c.level;
        EXPECT_EQ(crewOrdered(*t, 18), 2) << "the crew of two is told to set up";
        t->setState(kTeamStatePackingUpWeapon);
        EXPECT_EQ(t->timers[6].periodMs, c.packUpMs) << "level " << c.level;
        EXPECT_EQ(crewOrdered(*t, 19), 2) << "the crew of two is told to pack up";
    }
}

TEST_F(TeamOrdersTest, SomeSetUpsAreDoneAtOnce) {
    WeaponToken gun;
    gun.facts.crewSize = 2;
    struct Case {
        const char* what;
        uint32_t planning;
        bool inHouse, partsComplete;
        uint32_t side, mode, now;
        uint32_t setUpMs;
    };
    const Case cases[] = {
        {"execution, open ground", 0, false, true, 0, 0, 5000, 10000},
        {"orders phase", 1, false, true, 0, 0, 5000, 1},
        {"set-up phase", 2, false, true, 0, 0, 5000, 1},
        {"in a house with every part", 0, true, true, 0, 0, 5000, 1},
        {"in a house with a part missing", 0, true, false, 0, 0, 5000, 10000},
        {"the computer's side at the start", 0, false, true, 1, 0, 999, 1},
        {"the computer's side a moment later", 0, false, true, 1, 0, 1000, 10000},
        {"the player's own side at the start", 0, false, true, 0, 0, 999, 10000},
        {"the other side in a network game", 0, false, true, 1, 2, 999, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = teamAt(4, 4);
        world.crewWeapons[t->soldiers[0]] = weaponOf(gun);
        world.planning = c.planning;
        gun.facts.hasRequiredParts = c.partsComplete;
        env.storeyCells.clear();
        if (c.inHouse) env.storeyCells.insert(t->cell());
        t->tag.side = c.side;
        env.mode = c.mode;
        TeamTestScope::setNow(c.now);
        t->setState(kTeamStateSettingUpWeapon);
        EXPECT_EQ(t->timers[6].periodMs, c.setUpMs);
    }
    // A pack-up is only quickened by a planning phase.
    gun.facts.deployed = true;
    for (const uint32_t planning : {0u, 1u}) {
        auto t = teamAt(4, 4);
        world.crewWeapons[t->soldiers[0]] = weaponOf(gun);
        world.planning = planning;
        env.storeyCells = {t->cell()};
        t->setState(kTeamStatePackingUpWeapon);
        EXPECT_EQ(t->timers[6].periodMs, planning ? 1u : 4000u) << planning;
    }
}

TEST_F(TeamOrdersTest, WithoutAWeaponToSetUpTheTeamIsIdle) {
    auto t = teamAt(4, 4);
    t->setState(kTeamStateSettingUpWeapon);
    EXPECT_EQ(t->state, kTeamStateIdle);
    // Nothing set up: nothing to pack up either.
    WeaponToken gun;
    world.crewWeapons[t->soldiers[0]] = weaponOf(gun);
    t->setState(kTeamStatePackingUpWeapon);
    EXPECT_EQ(t->state, kTeamStateIdle);
}

TEST_F(TeamOrdersTest, DismountingWaitsWhileASoldierInActionIsStillCarried) {
    auto t = teamAt(4, 4);
    t->state = kTeamStateDismounting;
    env.soldiers[t->soldiers[2]].vehicle = vehicle();
    t->update(50);
    EXPECT_EQ(t->state, kTeamStateDismounting);
    env.soldiers[t->soldiers[2]].inAction = false;  // a fallen rider does not hold the team
    t->update(50);
    EXPECT_NE(t->state, kTeamStateDismounting);
}

TEST_F(TeamOrdersTest, AFastSoldierAsksHisIdleTeamToMoveWithTheTeamsFacing) {
    auto t = teamAt(4, 4);
    t->command = UnitCommand::face(0.5f);
    t->requestMoveToCell(9, 2.0f);
    ASSERT_EQ(t->waypoints.size(), 1u);
    EXPECT_EQ(t->waypoints[0].kind, 3u);
    EXPECT_EQ(t->waypoints[0].cell, 9u);
    EXPECT_EQ(t->waypoints[0].command.kind, uint32_t(kCommandFace));
    EXPECT_FLOAT_EQ(t->waypoints[0].command.angle, 2.0f);
    // A team with orders, or not idle, is not moved.
    t->requestMoveToCell(10, 2.0f);
    EXPECT_EQ(t->waypoints.size(), 1u);
}

}  // namespace
