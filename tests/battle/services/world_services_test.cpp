// What the battle serves the other subsystems while it exists: the projectiles'
// flight world, the mission's date, and the map's questions about the
// buildings and bridges standing on it.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "../battle_test_support.h"
#include "battle/services/battle_world_services.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "battle/services/battle_structure_events.h"
#include "scenario/mission_data.h"
#include "units/game_entity.h"
#include "scenario/scenario_battle.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "units/unit_environment.h"
#include "weapons/ammunition/ammunition_queries.h"
#include "weapons/blast/explosion.h"
#include "engine/world/camera.h"
#include "vehicles/vehicle.h"
#include "battle/forces/battle_force_maker.h"
#include "weapons/choice/weapon_choice.h"

using namespace battletest;

namespace {

class WorldServicesTest : public BattleFixture {};

// A tank of the vehicle table.
constexpr uint32_t kServicesTankRow = 140;

TEST_F(WorldServicesTest, TheFlightWorldAnswersFromTheBattlesMapWhileTheBattleExists) {
    ProjectileWorld* before = projectileWorld;
    Battle& b = make(1);
    ASSERT_NE(projectileWorld, nullptr);
    ASSERT_NE(projectileWorld, before);
    // Without a map the world is unbounded.
    float w = 0, h = 0;
    EXPECT_FALSE(projectileWorld->mapSize(w, h));
    EXPECT_TRUE(projectileWorld->insideMap(Vec3(-5000, 0, 0)));

    auto* map = new BattleMap(8, 8, nullptr);  // 128 m a side; the battle takes it
    for (int32_t cy = 0; cy < map->cellRows; ++cy)
        for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, cx < 4 ? kTerrainDirt : kTerrainGrass);
    ASSERT_EQ(b.map, map);
    ASSERT_TRUE(projectileWorld->mapSize(w, h));
    EXPECT_EQ(w, map->mapWidth);
    EXPECT_EQ(h, map->mapHeight);
    struct Case {
        Vec3 point;
        bool inside;
    };
    for (const Case& c : {Case{{0, 0, 0}, true}, Case{{127.9f, 64, 0}, true}, Case{{128, 64, 0}, false},
                          Case{{64, -0.01f, 0}, false}}) {
        SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y);
        EXPECT_EQ(projectileWorld->insideMap(c.point), c.inside);
    }
    EXPECT_EQ(projectileWorld->terrainHeight(40, 50), map->groundHeightAt(40, 50));
    EXPECT_EQ(projectileWorld->terrainTypeAt(10, 10), uint32_t(kTerrainDirt));
    EXPECT_EQ(projectileWorld->terrainTypeAt(100, 10), uint32_t(kTerrainGrass));
    uint32_t cell = 0;
    EXPECT_TRUE(projectileWorld->cellNumberAt(Vec3(20, 20, 0), cell));
    EXPECT_EQ(cell, map->cellAt(Vec3(20, 20, 0)).number);
    EXPECT_FALSE(projectileWorld->cellNumberAt(Vec3(-20, 20, 0), cell));
    // The listener is the battle's camera.
    b.view.mainCamera.position = Vec3(1, 2, 3);
    Vec3 listener;
    ASSERT_TRUE(projectileWorld->listenerPosition(listener));
    EXPECT_EQ(listener, Vec3(1, 2, 3));

    discard();
    EXPECT_EQ(projectileWorld, before) << "the hook goes back to what it was";
}

TEST_F(WorldServicesTest, DetonationsAskTheBattlesGroundAndMakeTheirCratersInItsMap) {
    BlastWorld* before = blastWorld;
    Battle& b = make(10);
    ASSERT_NE(blastWorld, nullptr);
    ASSERT_NE(blastWorld, before);
    // Ground that takes craters.
    uint32_t soil = 0;
    while (soil < terrainTypeTable.size() && (!terrainTypeTable[soil].craterable || terrainTypeTable[soil].water)) ++soil;
    ASSERT_LT(soil, terrainTypeTable.size());
    auto* map = new BattleMap(8, 8, nullptr);  // the battle takes it
    for (int32_t cy = 0; cy < map->cellRows; ++cy)
        for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, soil);
    b.mission.groundFactor = 0.8f;
    b.mission.groundFactorCapped = 0.6f;
    EXPECT_EQ(blastWorld->groundFactor(false), 0.8f);
    EXPECT_EQ(blastWorld->groundFactor(true), 0.6f);
    BlastWorld::TileTerrain tile;
    ASSERT_TRUE(blastWorld->tileTerrain(20, 30, tile));
    EXPECT_TRUE(tile.allowsCraters);
    EXPECT_FALSE(blastWorld->tileTerrain(-1, 30, tile));
    EXPECT_FALSE(blastWorld->tileTerrain(20, map->tileRows, tile));
    EXPECT_EQ(blastWorld->groundHeightAt(40, 50), map->groundHeightAt(40, 50));
    EXPECT_EQ(blastWorld->buildingAtPoint(Vec3(40, 50, 0)), nullptr);

    // A shell's crater laid where it bursts: the ground there sinks.
    const float groundBefore = map->groundHeightAt(64, 64);
    Explosion e;
    detonate(e, Vec3(64, 64, groundBefore), true, true, ExplosionKind::CraterOnly, nullptr, 2, 0, nullptr, 5.0f, 5.0f);
    EXPECT_GT(e.craterRadius, 0.0f);
    EXPECT_LT(map->groundHeightAt(64, 64), groundBefore);
    discard();
    EXPECT_EQ(blastWorld, before);
}

TEST_F(WorldServicesTest, TheUnitsAskTheBattleForItsPhaseAndMapUnlessAStandInWasInstalled) {
    Battle& b = make(10);
    UnitEnvironment& units = unitEnv();
    EXPECT_EQ(units.phaseKind(), 1) << "row 10 plans a turn";
    EXPECT_EQ(units.cellCount(), 0u) << "no map yet";
    auto* map = new BattleMap(8, 8, nullptr);  // the battle takes it
    for (int32_t cy = 0; cy < map->cellRows; ++cy)
        for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainGrass);
    EXPECT_EQ(units.mapWidth(), map->mapWidth);
    EXPECT_EQ(units.cellCount(), uint32_t(map->cellGrid.cells.size()));
    const uint32_t cell = units.cellAt(30, 40);
    EXPECT_EQ(cell, map->cellAt(Vec3(30, 40, 0)).number);
    Vec3 at;
    map->cellGrid.cells[cell].position(*map, at);
    EXPECT_EQ(units.cellPosition(cell), at);
    EXPECT_EQ(units.groundHeight(30, 40), map->groundHeightAt(30, 40));
    b.phase = 1;
    EXPECT_EQ(units.phaseKind(), 0) << "row 1 deploys";
    discard();
    EXPECT_EQ(unitEnv().phaseKind(), -1) << "the default answers again";

    // A stand-in installed before the battle stays.
    struct StandInUnitEnvironment : UnitEnvironment {
    } standIn;
    installUnitEnvironment(&standIn);
    make(10);
    EXPECT_EQ(&unitEnv(), &standIn);
    discard();
    EXPECT_EQ(&unitEnv(), &standIn);
    installUnitEnvironment(nullptr);
}

// The weather a smoke round's puffs drift in: the mission's wind-strength row
// and the puff factor of its weather row, which the scenario's floor answers.
TEST_F(WorldServicesTest, ASmokeRoundsPuffsTakeTheMissionsWindAndWeather) {
    Battle& b = make(1);
    float (*const installed)(int32_t) = weatherPuffFactorOfRow;
    struct PutBack {
        float (*hook)(int32_t);
        ~PutBack() { weatherPuffFactorOfRow = hook; }
    } putBack{installed};
    weatherPuffFactorOfRow = nullptr;
    b.mission.windStrength = 3;
    b.mission.weather = 5;
    PuffWeather w = projectileWorld->puffWeather();
    EXPECT_EQ(w.windRow, 3u);
    EXPECT_EQ(w.puffFactor, 1.0f) << "without the weather table smoke lasts as in clear weather";
    // A damaged file's wind code reads as the nearest row.
    b.mission.windStrength = 9;
    EXPECT_EQ(projectileWorld->puffWeather().windRow, 4u);
    b.mission.windStrength = -2;
    EXPECT_EQ(projectileWorld->puffWeather().windRow, 0u);

    weatherPuffFactorOfRow = [](int32_t row) { return row == 5 ? 0.55f : 1.0f; };
    EXPECT_EQ(projectileWorld->puffWeather().puffFactor, 0.55f);
    // A factor that is no number or below zero is not taken.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), -1.0f, std::numeric_limits<float>::infinity()}) {
        static float answer;
        answer = bad;
        weatherPuffFactorOfRow = [](int32_t) { return answer; };
        EXPECT_EQ(projectileWorld->puffWeather().puffFactor, 1.0f) << bad;
    }
}

TEST_F(WorldServicesTest, TheMissionDateIsTheBattlesWhileItExists) {
    MissionDate (*before)() = currentMissionDate;
    Battle& b = make(1);
    b.mission.year = 1941;
    b.mission.month = 11;
    b.mission.region = 3;
    ASSERT_NE(currentMissionDate, nullptr);
    const MissionDate d = currentMissionDate();
    EXPECT_EQ(d.year, 1941);
    EXPECT_EQ(d.month, 11);
    EXPECT_EQ(d.region, 3u);
    discard();
    EXPECT_EQ(currentMissionDate, before);
}

// The village scenario of the data, set up in a battle.
class VillageServicesTest : public BattleWithDataFixture {};

TEST_F(VillageServicesTest, TheMapFindsTheStoreyCellOfABuildingAndTheDeckOfABridge) {
    Battle& b = make(kStartPlaceholderRow);
    ASSERT_TRUE(setUpVillage(b));
    ASSERT_FALSE(b.standingBuildings.empty());
    MapHost* host = mapHost();
    ASSERT_NE(host, nullptr);
    const Building& house = *b.standingBuildings.front();
    Vec3 inside = house.position;
    inside.z = house.baseHeight() + 1.0f;
    MapCell* cell = host->buildingCellAt(inside);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->number, house.storeyCellNumber(0));
    Vec3 outside = house.position + Vec3(60, 60, 0);
    bool outsideEveryBuilding = true;
    for (const Building* other : b.standingBuildings)
        if (other->containsPoint(outside.x, outside.y)) outsideEveryBuilding = false;
    if (outsideEveryBuilding) {
        EXPECT_EQ(host->buildingCellAt(outside), nullptr);
    }
    // A detonation in the house finds it, and its ground storey at the floor.
    const BlastBuilding* blastHouse = blastWorld->buildingAtPoint(inside);
    ASSERT_NE(blastHouse, nullptr);
    EXPECT_EQ(blastHouse->cellAtHeight(inside.z), int32_t(house.storeyCellNumber(0)));
    EXPECT_EQ(blastHouse->baseHeight(), house.baseHeight());
    // High above the roof is no storey.
    Vec3 above = inside;
    above.z += 200.0f;
    EXPECT_EQ(host->buildingCellAt(above), nullptr);

    // The village's road crosses its stream on a bridge: the deck answers at its middle.
    ASSERT_FALSE(b.bridges.empty());
    const Bridge& bridge = *b.bridges.front();
    float deck = 0.0f;
    Vec3 onDeck = bridge.position;
    onDeck.z += 1.0f;
    ASSERT_TRUE(host->bridgeDeckAt(onDeck, deck));
    EXPECT_GT(deck, b.map->groundHeightAt(onDeck.x, onDeck.y) - 0.01f);
    EXPECT_FALSE(host->bridgeDeckAt(Vec3(1, 1, 0), deck));
}

// The units find which storey of which house a cell is, and a destination
// inside a house near the camera has it cut away; an area round fired into a
// storey is refused; the battle's area-target world goes with the battle.
TEST_F(VillageServicesTest, TheUnitsAndTheRoundsFindTheStoreysOfTheVillagesHouses) {
    Battle& b = make(kStartPlaceholderRow);
    ASSERT_TRUE(setUpVillage(b));
    ASSERT_FALSE(b.standingBuildings.empty());
    Building& house = *b.standingBuildings.front();
    ASSERT_GE(house.storeyCount(), 1u);
    const uint32_t top = house.storeyCount() - 1;
    uint32_t storey = 99, count = 0;
    ASSERT_TRUE(unitEnv().buildingStoreyOfCell(house.storeyCellNumber(int32_t(top)), storey, count));
    EXPECT_EQ(storey, top);
    EXPECT_EQ(count, uint32_t(house.standingStoreyCount()));
    const Vec3 field = house.position + Vec3(60, 60, 0);
    EXPECT_FALSE(unitEnv().buildingStoreyOfCell(b.map->cellAt(field).number, storey, count)) << "a field is no storey";

    Camera* camera = b.currentCamera();
    ASSERT_NE(camera, nullptr);
    camera->setPosition(house.position.x + 20.0f, house.position.y, house.position.z + 30.0f);
    house.cutAway = house.occupied = 0;
    unitEnv().noteBuildingDestination(house.storeyCellNumber(0));
    EXPECT_EQ(house.cutAway, 1) << "a destination inside a house near the camera shows its interior";

    ASSERT_NE(ammunitionTargetWorld, nullptr);
    Vec3 inside = house.position;
    inside.z = house.baseHeight() + 1.0f;
    EXPECT_TRUE(ammunitionTargetWorld->pointInBuildingStorey(inside));
    Vec3 above = inside;
    above.z += 200.0f;
    EXPECT_FALSE(ammunitionTargetWorld->pointInBuildingStorey(above));
    discard();
    EXPECT_EQ(ammunitionTargetWorld, nullptr);
}

// The units ask the battle for a vehicle's heading and whether it carries
// smoke dischargers.
TEST_F(WorldServicesTest, TheUnitsReadAVehiclesHeadingAndDischargers) {
    Battle& b = make(1);
    UnitSpec spec;
    Vehicle* tank = b.forceMaker->makeVehicle(kServicesTankRow, 0, 1, 0, false, spec, 0);
    ASSERT_NE(tank, nullptr);
    tank->WorldObject::orientation = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 1.2f);
    EXPECT_NE(tank->heading(), 0.0f);
    EXPECT_FLOAT_EQ(unitEnv().vehicleHeading(tank), tank->heading());
    EXPECT_EQ(unitEnv().vehicleHasSmokeDischarger(tank), tank->type->chargeStoreCount > 0);
    EXPECT_FALSE(unitEnv().vehicleHasSmokeDischarger(nullptr));
}

// An entity that remembers the cells it was told to forget.
struct CellForgettingEntity : GameEntity {
    CellForgettingEntity() : GameEntity(0, 0) {}
    void onStateChanged(int32_t, int32_t) override {}
    void update(uint32_t) override {}
    void dropCellRange(uint32_t first, uint32_t last, bool) override { dropped.push_back({first, last}); }
    std::vector<std::pair<uint32_t, uint32_t>> dropped;
};

TEST_F(VillageServicesTest, AFallenBuildingLeavesTheStandingOnesAndABrokenBridgeTakesItsCellsFromTheRoutes) {
    Battle& b = make(10);
    ASSERT_TRUE(setUpVillage(b));
    ASSERT_NE(b.structureEvents, nullptr);
    auto* entity = new CellForgettingEntity;  // the battle's lists own it
    b.primaryEntities.push_back(entity);
    Building& house = *b.standingBuildings.front();
    b.redrawRequested = 0;
    house.collapse(*b.structureEvents);
    EXPECT_EQ(b.collapsingBuildings, std::vector<Building*>{&house});
    EXPECT_EQ(b.redrawRequested, 1u);
    b.update(16);  // the frame retires it
    EXPECT_TRUE(std::find(b.standingBuildings.begin(), b.standingBuildings.end(), &house) == b.standingBuildings.end());
    EXPECT_TRUE(std::find(b.collapsedBuildings.begin(), b.collapsedBuildings.end(), &house) != b.collapsedBuildings.end());

    ASSERT_FALSE(b.bridges.empty());
    Bridge& bridge = *b.bridges.front();
    int32_t first = 0, last = 0;
    bridge.cellRange(first, last);
    entity->dropped.clear();
    b.structureEvents->bridgeDestroyed(bridge);
    ASSERT_EQ(entity->dropped.size(), 1u);
    EXPECT_EQ(entity->dropped[0], std::make_pair(uint32_t(first), uint32_t(last)));
}

TEST_F(VillageServicesTest, EachSideStartsAtTheViewOfTheVillagesMapBlock) {
    Battle& b = make(kStartPlaceholderRow);
    ASSERT_TRUE(setUpVillage(b));
    const float w = b.map->mapWidth, h = b.map->mapHeight;
    EXPECT_EQ(b.sideViews[0].point.x, w / 2);
    EXPECT_EQ(b.sideViews[0].point.y, -40.0f);
    EXPECT_EQ(b.sideViews[1].point.x, w / 2);
    EXPECT_EQ(b.sideViews[1].point.y, h + 40);
    // Each eye is well above the ground of its edge, looking down toward the middle.
    EXPECT_GT(b.sideViews[0].point.z, b.map->heightAt(w / 2, 1.0f) + 50.0f);
    EXPECT_GT(b.sideViews[1].point.z, b.map->heightAt(w / 2, h - 1.0f) + 50.0f);
    EXPECT_GT(b.sideViews[0].direction.y, 0.0f) << "side 0 looks north";
    EXPECT_LT(b.sideViews[1].direction.y, 0.0f) << "side 1 looks south";
    EXPECT_LT(b.sideViews[0].direction.z, 0.0f);
    EXPECT_LT(b.sideViews[1].direction.z, 0.0f);
}

}  // namespace
