// The battle's answers about its vehicles, spots and support missions on the
// village's open ground: the nearest gun or emplacement, the vehicle in a
// shape nearest to the one asking, the vehicle a unit owns or rides, whether a
// route node is taken and by whom, and whether a unit's own fire mission
// already falls on a target; and which search a restart starts again.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/queries/open_ground_village.h"
#include "core/math/shape.h"
#include "core/time/game_timer.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/route_fixture.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "units/squad/squad.h"
#include "units/tables/squad_types.h"
#include "units/team/team.h"
#include "units/team/team_world.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_types.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/support/artillery_battery.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr uint32_t kObjectQueriesSeed = 9;
// Rows of the vehicle table: a medium tank, a truck, a bunker (it cannot move).
constexpr uint32_t kQueryTankRow = 1, kQueryTruckRow = 85, kQueryBunkerRow = 246;
// A machine gun on a tripod of the weapon tables.
constexpr uint32_t kQueryTripodGunRow = 20;

class BattleObjectQueriesTest : public battletest::OpenGroundVillageFixture {
protected:
    void TearDown() override {
        OpenGroundVillageFixture::TearDown();  // the battle goes first
        installSquadTypeTable({});
    }
    // A squad of the rifle squad's type (two rifle teams) for the side.
    static Unit* rifleSquad(Battle& b, int32_t number, uint32_t side) {
        installSquadTypeTable(battletest::riflemanSquadTypes());
        return b.forceMaker->makeSquad(1.0f, battletest::kRiflemanSquadRow, number, battletest::rifleTeamSpec(side));
    }
    Battle* villageWithOpenGround(Vec3& at) {
        return OpenGroundVillageFixture::villageWithOpenGround(kObjectQueriesSeed, at);
    }
};

TEST_F(BattleObjectQueriesTest, TheNearestGunThatCannotMoveAndStillStandsWithinReach) {
    Vec3 p;
    Battle* b = villageWithOpenGround(p);
    if (!b) GTEST_SKIP() << "no village map in the data";
    ASSERT_EQ(b->nearestStaticVehicleWithin(p, 30.0f), nullptr) << "none near to begin with";
    Vehicle* tank = vehicleAt(*b, kQueryTankRow, 0, p + Vec3(2.0f, 0.0f, 0.0f));
    Vehicle* dump = vehicleAt(*b, kAmmoDumpRow, 0, p + Vec3(0.0f, 3.0f, 0.0f));
    Vehicle* east = vehicleAt(*b, kQueryBunkerRow, 0, p + Vec3(9.0f, 0.0f, 0.0f));
    Vehicle* west = vehicleAt(*b, kQueryBunkerRow, 1, p + Vec3(-9.0f, 0.0f, 0.0f));
    ASSERT_TRUE(tank && dump && east && west);
    ASSERT_FALSE(tank->isStaticType());
    ASSERT_FALSE(dump->isStaticType()) << "the dump cannot move but is not counted as a gun";
    ASSERT_TRUE(east->isStaticType());
    // Both bunkers at one height: the same distance from the point.
    east->WorldObject::position = Vec3(p.x + 9.0f, p.y, p.z);
    west->WorldObject::position = Vec3(p.x - 9.0f, p.y, p.z);

    EXPECT_EQ(b->nearestStaticVehicleWithin(p, 8.9f), nullptr) << "the tank and the dump are no guns";
    EXPECT_EQ(b->nearestStaticVehicleWithin(p, 9.0f), east) << "of two alike the first listed, of either side";
    west->WorldObject::position.x -= 0.5f;
    const Vec3 westOfP = p + Vec3(-1.0f, 0.0f, 0.0f);  // 10 m from the east one, 8.5 m from the west one
    EXPECT_EQ(b->nearestStaticVehicleWithin(westOfP, 8.4f), nullptr);
    EXPECT_EQ(b->nearestStaticVehicleWithin(westOfP, 8.5f), west) << "the nearer, though listed second";
    east->condition = 1;
    EXPECT_EQ(b->nearestStaticVehicleWithin(p, 9.0f), east) << "a damaged gun still counts";
    east->condition = 2;
    EXPECT_EQ(b->nearestStaticVehicleWithin(p, 9.0f), nullptr) << "a lost one no longer does";
    EXPECT_EQ(b->nearestStaticVehicleWithin(p, 9.5f), west);
    // Reach 0: only one standing on the very point.
    EXPECT_EQ(b->nearestStaticVehicleWithin(west->WorldObject::position, 0.0f), west);
    EXPECT_EQ(b->nearestStaticVehicleWithin(west->WorldObject::position + Vec3(0.0f, 0.01f, 0.0f), 0.0f), nullptr);
}

TEST_F(BattleObjectQueriesTest, OfTheHullsInAShapeTheOneNearestTheAskingVehicle) {
    Vec3 p;
    Battle* b = villageWithOpenGround(p);
    if (!b) GTEST_SKIP() << "no village map in the data";
    // A tank heading east; a truck 22 m ahead of it listed before one 12 m ahead.
    Vehicle* self = vehicleAt(*b, kQueryTankRow, 0, p);
    Vehicle* farTruck = vehicleAt(*b, kQueryTruckRow, 0, p + Vec3(22.0f, 0.0f, 0.0f));
    Vehicle* nearTruck = vehicleAt(*b, kQueryTruckRow, 1, p + Vec3(12.0f, 0.0f, 0.0f));
    ASSERT_TRUE(self && farTruck && nearTruck);
    const Vec3 from = self->WorldObject::position;
    const Capsule ahead(Line(from, Vec3(30.0f, 0.0f, 0.0f)), 1.0f);
    EXPECT_EQ(b->vehicleBlockingShape(self, ahead, nullptr), nearTruck) << "the nearer, not the first listed";
    EXPECT_EQ(b->vehicleBlockingShape(self, ahead, nearTruck), farTruck) << "the excluded one is passed over";
    EXPECT_EQ(b->vehicleBlockingShape(nearTruck, ahead, nullptr), farTruck)
        << "asked for the near truck: itself is never in its way; of the tank and the far truck the nearer";
    const Capsule shortOfEvery(Line(from + Vec3(5.0f, 0.0f, 0.0f), Vec3(2.0f, 0.0f, 0.0f)), 1.0f);
    EXPECT_EQ(b->vehicleBlockingShape(self, shortOfEvery, nullptr), nullptr) << "a shape short of every hull";

    // A shape inside the truck's bounding sphere but beside its hull meets
    // nothing: the hull decides, not the sphere.
    const float sideGap = 0.5f * nearTruck->type->width + 0.3f;
    const Vec3 beside = nearTruck->WorldObject::position + Vec3(0.0f, sideGap + 0.2f, 0.0f);
    ASSERT_LT((beside - nearTruck->WorldObject::bounds.centre).length(), nearTruck->WorldObject::bounds.radius);
    const Sphere pebble(beside, 0.2f);
    EXPECT_EQ(b->vehicleBlockingShape(self, pebble, nullptr), nullptr);
    const Sphere touching(beside, 0.6f);
    EXPECT_EQ(b->vehicleBlockingShape(self, touching, nullptr), nearTruck);
}

TEST_F(BattleObjectQueriesTest, TheVehicleHoldingAUnitIsTheFirstItsUnitOrItsSquadOwnsOrControls) {
    Vec3 p;
    Battle* b = villageWithOpenGround(p);
    if (!b) GTEST_SKIP() << "no village map in the data";
    Team* crew = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 5, p + Vec3(0.0f, 10.0f, 0.0f));
    Unit* squad = rifleSquad(*b, 6, 0);
    ASSERT_TRUE(crew && squad);
    const std::vector<Team*> squadTeams = b->forceMaker->squadTeams(*squad);
    ASSERT_FALSE(squadTeams.empty());
    Vehicle* first = vehicleAt(*b, kQueryTruckRow, 0, p);
    Vehicle* second = vehicleAt(*b, kQueryTruckRow, 0, p + Vec3(15.0f, 0.0f, 0.0f));
    ASSERT_TRUE(first && second);
    first->ownerUnit = first->crewUnit = nullptr;
    second->ownerUnit = second->crewUnit = nullptr;
    EXPECT_EQ(b->vehicleHoldingUnit(crew), nullptr) << "no vehicle is anybody's";
    EXPECT_EQ(b->vehicleHoldingUnit(nullptr), nullptr) << "nobody is held by an unowned vehicle";

    second->ownerUnit = crew;
    EXPECT_EQ(b->vehicleHoldingUnit(crew), second);
    first->crewUnit = crew;
    EXPECT_EQ(b->vehicleHoldingUnit(crew), first) << "the first listed of the two";
    // A vehicle of the squad holds each of its teams, not the other way round.
    second->ownerUnit = squad;
    EXPECT_EQ(b->vehicleHoldingUnit(squadTeams[0]), second);
    EXPECT_EQ(b->vehicleHoldingUnit(squad), second);
    second->ownerUnit = squadTeams[0];
    EXPECT_EQ(b->vehicleHoldingUnit(squad), nullptr) << "a team's vehicle does not hold its squad";
}

TEST_F(BattleObjectQueriesTest, ARouteNodeIsTakenByAManInTheFightOrASetUpPieceStandingOnIt) {
    Vec3 p;
    Battle* b = villageWithOpenGround(p);
    if (!b) GTEST_SKIP() << "no village map in the data";
    Team* team = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 5, p + Vec3(0.0f, 8.0f, 0.0f));
    ASSERT_NE(team, nullptr);
    TeamWorld& teams = teamWorld();
    Soldier* man = team->soldiers[0];
    Soldier* other = team->soldiers[1];
    const Vec3 spot = p + Vec3(0.3f, -0.2f, 0.0f);
    teams.placeSoldierAt(man, spot, true);
    const uint32_t node = man->routeNodeId();
    ASSERT_EQ(node, teams.routeNodeIdAt(spot));

    Soldier* occupant = other;
    EXPECT_TRUE(b->isRouteNodeOccupied(node, other, false, &occupant));
    EXPECT_EQ(occupant, man);
    occupant = other;
    EXPECT_FALSE(b->isRouteNodeOccupied(node, man, false, &occupant)) << "the one left out";
    EXPECT_EQ(occupant, nullptr) << "emptied first";
    EXPECT_FALSE(b->isRouteNodeOccupied(teams.routeNodeIdAt(spot + Vec3(2.0f, 0.0f, 0.0f)), other, false, nullptr));
    // The aid point's question through the soldier's world: the same answer.
    EXPECT_TRUE(soldierWorld().routeNodeTaken(spot, *other));
    EXPECT_FALSE(soldierWorld().routeNodeTaken(spot, *man));

    // A fallen man holds it only when the dead are counted.
    man->timeOutOfAction = 1;
    EXPECT_FALSE(b->isRouteNodeOccupied(node, other, false, nullptr));
    EXPECT_TRUE(b->isRouteNodeOccupied(node, other, true, &occupant));
    EXPECT_EQ(occupant, man);
    man->timeOutOfAction = 0;
    // A rider is on no node; nor is a man high above the tile (a roof, a deck).
    WorldObject seat;
    man->carrier = &seat;
    EXPECT_FALSE(b->isRouteNodeOccupied(node, other, false, nullptr));
    man->carrier = nullptr;
    man->WorldObject::position.z += 1.8f;
    ASSERT_EQ(man->routeNodeId(), node);
    EXPECT_FALSE(b->isRouteNodeOccupied(node, other, false, nullptr)) << "1.8 m above the node's ground";
    man->WorldObject::position.z -= 0.2f;
    EXPECT_TRUE(b->isRouteNodeOccupied(node, other, false, nullptr)) << "1.6 m above it";
    teams.placeSoldierAt(man, p + Vec3(0.0f, 8.0f, 0.0f), true);

    // In a house the node is a point of its floor.
    ASSERT_FALSE(b->standingBuildings.empty());
    const Building& house = *b->standingBuildings.front();
    const Vec3 c = house.WorldObject::position;
    const Vec3 inHouse(c.x + 0.3f, c.y - 0.2f, house.baseHeight() + 0.02f);
    teams.placeSoldierAt(man, inHouse, true);
    man->WorldObject::position = inHouse;
    const uint32_t floorNode = man->routeNodeId();
    ASSERT_GE(floorNode, 0x80000000u) << "a house's interior node";
    EXPECT_TRUE(b->isRouteNodeOccupied(floorNode, other, false, &occupant));
    EXPECT_EQ(occupant, man);
    man->WorldObject::position.z += house.storeyHeight;
    EXPECT_FALSE(b->isRouteNodeOccupied(floorNode, other, false, nullptr)) << "a storey up";
    teams.placeSoldierAt(man, p + Vec3(0.0f, 8.0f, 0.0f), true);

    // A set-up piece on the node takes it for everybody but the man serving it.
    Soldier& gunner = *team->soldiers[2];
    Weapon* gun = soldierWorld().createWeapon(kQueryTripodGunRow, gunner, 5);
    ASSERT_NE(gun, nullptr);
    DeployedWeapon* part = gun->worldPart();
    ASSERT_NE(part, nullptr);
    part->deploy();
    part->place() = spot;
    part->updateBounds();
    gun->setOwner(&gunner);
    gunner.secondaryWeapon = gunner.primaryWeapon;
    gunner.primaryWeapon = gun;
    ASSERT_EQ(gunner.crewServedWeapon(), gun);
    occupant = other;
    EXPECT_TRUE(b->isRouteNodeOccupied(node, other, false, &occupant));
    EXPECT_EQ(occupant, nullptr) << "a piece is no soldier";
    EXPECT_FALSE(b->isRouteNodeOccupied(node, &gunner, false, nullptr));
}

TEST_F(BattleObjectQueriesTest, AUnitsOwnFireMissionOnTheTargetOrItsCell) {
    Vec3 p;
    Battle* b = villageWithOpenGround(p);
    if (!b) GTEST_SKIP() << "no village map in the data";
    Unit* squad = rifleSquad(*b, 6, 0);
    Team* stranger = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 7, p + Vec3(0.0f, -60.0f, 0.0f));
    ASSERT_TRUE(squad && stranger);
    b->forceMaker->placeUnit(*squad, p + Vec3(0.0f, 60.0f, 0.0f), 0.0f);
    const std::vector<Team*> squadTeams = b->forceMaker->squadTeams(*squad);
    ASSERT_FALSE(squadTeams.empty());
    Team* spotter = squadTeams[0];
    Team* enemy = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(1), 8, p);
    Vehicle* tank = vehicleAt(*b, kQueryTankRow, 1, p + Vec3(20.0f, 0.0f, 0.0f));
    ASSERT_TRUE(enemy && tank);
    Soldier& target = *enemy->soldiers[0];
    ArtilleryBattery* battery = battletest::addMortarBattery(*b, 0, spotter->tag.force);
    ASSERT_NE(battery, nullptr);
    EXPECT_FALSE(b->isTargetUnderOwnSupportMission(spotter, target)) << "no mission yet";

    // The spotter's mission waits on the enemy soldier.
    battery->pending = true;
    battery->pendingMission.requester = spotter;
    battery->pendingMission.target.kind = kTargetSoldier;
    battery->pendingMission.target.target = reinterpret_cast<uintptr_t>(&target);
    ASSERT_EQ(battery->missionOwner(), spotter);
    EXPECT_TRUE(b->isTargetUnderOwnSupportMission(spotter, target));
    EXPECT_TRUE(b->isTargetUnderOwnSupportMission(squad, target)) << "the squad holds the spotter";
    EXPECT_FALSE(b->isTargetUnderOwnSupportMission(stranger, target)) << "somebody else's mission";
    EXPECT_FALSE(b->isTargetUnderOwnSupportMission(spotter, *tank)) << "another target in another cell";

    // A mission on the cell a target stands in falls on it too.
    battery->pendingMission.target.kind = kTargetCell;
    battery->pendingMission.target.target = b->map->cellAt(tank->WorldObject::position).number;
    battery->pendingMission.target.dx = battery->pendingMission.target.dy = 0;
    EXPECT_TRUE(b->isTargetUnderOwnSupportMission(spotter, *tank));
    EXPECT_FALSE(b->isTargetUnderOwnSupportMission(spotter, target));
    battery->pending = false;
    EXPECT_FALSE(b->isTargetUnderOwnSupportMission(spotter, *tank)) << "nothing on its way any more";
}

TEST_F(BattleObjectQueriesTest, ARestartStartsOnlyTheSearchThatStartedLastAgain) {
    Vec3 p;
    Battle* b = villageWithOpenGround(p);
    if (!b) GTEST_SKIP() << "no village map in the data";
    BattleMap& map = *b->map;
    const uint32_t start = map.cellAt(Vec3(20.0f, 20.0f, 0.0f)).number;
    const uint32_t goal = map.cellAt(Vec3(map.mapWidth - 20.0f, map.mapHeight - 20.0f, 0.0f)).number;
    std::vector<uint32_t> whole, path;
    b->activeSearchKind = kNoActiveSearch;
    const uint64_t first = map.cellSearch->expandedTotal();
    ASSERT_EQ(map.findCellRoute(start, goal, &whole, true, nullptr, 0, 0, 0, false, nullptr, 0.0f),
              RouteResult::Found);
    EXPECT_EQ(b->activeSearchKind, kActiveCellSearch) << "the map tells the battle which search it started";
    const uint64_t wholeWork = map.cellSearch->expandedTotal() - first;

    // The tasks whose searches the queue interrupts restart through the battle.
    Team* team = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 5, p);
    Vehicle* truck = vehicleAt(*b, kQueryTruckRow, 0, p + Vec3(0.0f, 12.0f, 0.0f));
    ASSERT_TRUE(team && truck);

    // Paused part-way, then finished: a restart in between does the paused
    // part over again, and only when the cell search is the one that started last.
    routefix::SteppingClock clock;
    struct Case {
        const char* what;
        uint32_t kind;
        GameTimer* task;  // restarted by the queue; null: the battle asked directly
        bool redone;
    };
    const Case cases[] = {
        {"no search started", kNoActiveSearch, nullptr, false},
        {"the tile search started last", kActiveTileSearch, nullptr, false},
        {"a deck search started last", kActiveDeckSearch, nullptr, false},
        {"the cell search started last", kActiveCellSearch, nullptr, true},
        {"a team's restart", kActiveCellSearch, team, true},
        {"a soldier's restart", kActiveCellSearch, team->soldiers[0], true},
        {"a vehicle's restart after a tile search", kActiveTileSearch, truck, false},
        {"a vehicle's restart after the cell search", kActiveCellSearch, truck, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = map.cellSearch->expandedTotal();
        uint32_t budget = 1;
        ASSERT_EQ(map.findCellRoute(start, goal, &path, true, nullptr, 0, 0, 0, false, &budget, 0.0f),
                  RouteResult::Paused);
        const uint64_t paused = map.cellSearch->expandedTotal() - before;
        ASSERT_GT(paused, 0u);
        b->activeSearchKind = c.kind;
        if (c.task) c.task->restart();
        else b->continueActiveSearch();
        EXPECT_TRUE(map.cellSearch->isPending());
        RouteResult r = RouteResult::Paused;
        for (int i = 0; i < 100000 && r == RouteResult::Paused; ++i) {
            budget = 1;
            r = map.continueCellRoute(&path, nullptr, &budget);
        }
        EXPECT_EQ(r, RouteResult::Found);
        EXPECT_EQ(path, whole);
        const uint64_t work = map.cellSearch->expandedTotal() - before;
        EXPECT_EQ(work, c.redone ? wholeWork + paused : wholeWork);
    }
}

}  // namespace
