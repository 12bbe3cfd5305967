// A battle's ground and sky set from a scenario: what the map build and the sky
// take of the mission, and the default village scenario set up in a battle.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../battle/battle_test_support.h"
#include "battle/battle.h"
#include "battle/battle_sound.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "map/sky/sky_box.h"
#include "map/terrain/terrain_types.h"
#include "scenario/mission_tables.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/flavor_object.h"
#include "engine/models/model_instance.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "soldiers/object/soldier_world.h"
#include "vehicles/object/vehicle_world.h"
#include "weapons/crew_served/crew_served_world.h"
#include "support/gl_test_context.h"

TEST(ScenarioBattle, TheSkyAndTheGroundComeFromTheMission) {
    MissionData m;
    m.year = 1944;
    m.month = 5;  // June, counted from 0
    m.day = 10;
    m.timeOfDay = 390;
    m.region = 1;
    m.weather = 2;  // half cover, fog class 2
    m.windDirection = 3;
    m.groundCondition = 7;  // the second snow condition
    m.temperature = 5;
    const BattleSkySetup sky = skySetupForMission(m);
    EXPECT_EQ(sky.year, 1944);
    EXPECT_EQ(sky.month0, 5);
    EXPECT_EQ(sky.day, 10);
    EXPECT_EQ(sky.timeOfDayMinutes, 390);
    EXPECT_EQ(sky.skyRow, 2u);
    EXPECT_EQ(sky.cloudCover, 0.5f);
    EXPECT_EQ(sky.windDirectionCode, 3u);
    EXPECT_EQ(sky.latitudeDegrees, regionTable[1].latitude);
    EXPECT_EQ(sky.utOffset, regionTable[1].skyParameter);

    const MapBuildConditions c = mapConditionsForMission(m, true, 99);
    EXPECT_EQ(c.groundCondition, 7u);
    EXPECT_EQ(c.temperature, 5u);
    EXPECT_EQ(c.groundCoverClass, 2);
    EXPECT_EQ(c.groundFactor, groundFactorFor(false, 7, 5));
    EXPECT_TRUE(c.mergeZones);
    EXPECT_TRUE(c.swapSides);
    EXPECT_EQ(c.mapSeed, 99u);
    // Rows out of range read as row 0.
    m.region = 9;
    m.weather = 40;
    EXPECT_EQ(skySetupForMission(m).latitudeDegrees, regionTable[0].latitude);
    EXPECT_EQ(skySetupForMission(m).skyRow, 0u);
}

// The battle keeps the sides' map edges as the scenario names them; the
// computer player reads them from there.
TEST(ScenarioBattle, TheBattleKeepsEachSidesMapEdge) {
    MissionData m;
    EXPECT_EQ(battleMissionOf(m).sideDirection[0], 3) << "the scenario's defaults: south-east";
    EXPECT_EQ(battleMissionOf(m).sideDirection[1], 7) << "and north-west";
    m.sideDirection[0] = 4;
    m.sideDirection[1] = 0;
    const BattleMission b = battleMissionOf(m);
    EXPECT_EQ(b.sideDirection[0], 4);
    EXPECT_EQ(b.sideDirection[1], 0);
    EXPECT_EQ(octantOfCompassDirection(b.sideDirection[1]), 2) << "north lies along +y";
}

using ScenarioBattleTest = battletest::BattleWithDataFixture;

TEST_F(ScenarioBattleTest, TheVillageScenarioGivesTheBattleItsMapAndSky) {
    std::ifstream in(std::string(BROV_BINARY_DIR) + "/Data/maps/village farmland.btt", std::ios::binary);
    ASSERT_TRUE(in);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MemoryStream file(uint32_t(bytes.size()));
    file.write(bytes.data(), uint32_t(bytes.size()));
    file.rewind();

    Battle& b = make(kStartPlaceholderRow);
    MissionData mission;
    resources->setRecordMissing(true);
    ASSERT_EQ(setUpBattleFromScenario(b, file, 5, mission), ScenarioBattleResult::Ok);
    ASSERT_NE(b.map, nullptr);
    EXPECT_EQ(b.map->mapWidth, 1008.0f);
    EXPECT_FALSE(b.map->obstacles.empty());
    EXPECT_EQ(currentGroundCondition, uint32_t(mission.groundCondition));
    EXPECT_EQ(b.groundCoverClass, groundCoverClass(mission.groundCondition)) << "the clutter asks the battle";
    // The soundscape gets the mission's conditions, so loading's end starts it.
    ASSERT_NE(b.sound, nullptr);
    const AmbientConditions* heard = b.sound->knownConditions();
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->daylight, isDaylight(mission.timeOfDay, mission.month));
    EXPECT_EQ(heard->weather, mission.weather);
    EXPECT_EQ(heard->windStrength, mission.windStrength);
    // The battle made the houses and the bridge; each house stands on levelled
    // building ground with its storeys as cells.
    ASSERT_GE(b.buildings.size(), 8u);
    EXPECT_EQ(b.bridges.size(), 1u);
    uint32_t storeyCells = 0;
    for (uint32_t n = 0; n < b.map->cellGrid.size(); ++n) storeyCells += b.map->cellGrid[n].isStoreyCell() ? 1u : 0u;
    EXPECT_GE(storeyCells, 8u);
    for (const Building* house : b.buildings) {
        std::vector<std::pair<int32_t, int32_t>> tiles;
        house->groundTiles(tiles);
        ASSERT_FALSE(tiles.empty());
        for (const auto& [x, y] : tiles) EXPECT_EQ(b.map->terrainAt(x, y), uint32_t(kTerrainBuildingGround));
        const auto [x, y] = tiles[tiles.size() / 2];
        EXPECT_NEAR(b.map->heights.at(x, y), house->baseHeight(), 1e-4f);  // levelled to its lowest sample
    }
    // The village's props and its vineyard rows stand with their models; the
    // scenario's carts are of a type maps do not place.
    std::map<std::string, int> kinds;
    for (const FlavorObject* f : b.flavorObjects) {
        ++kinds[flavorTypeName(f->type)];
        ASSERT_TRUE(f->model) << flavorTypeName(f->type);
        EXPECT_NE(f->model->base(), nullptr) << flavorTypeName(f->type);
        EXPECT_FALSE(f->isFlattened()) << flavorTypeName(f->type);
    }
    EXPECT_EQ(kinds["haystack"], 3);
    EXPECT_EQ(kinds["fountain large"], 1);
    EXPECT_EQ(kinds["cart"], 0);
    EXPECT_EQ(kinds["grapevine"] % 3, 0);
    EXPECT_GE(kinds["grapevine"], 3 * 12);
    EXPECT_EQ(b.pointFlavorObjects.size(), size_t(kinds["haystack"] + kinds["grapevine"]));
    std::string missing;
    for (const std::string& n : resources->missingNames()) missing += "\"" + n + "\" ";
    EXPECT_TRUE(resources->missingNames().empty()) << missing;
    ASSERT_NE(b.sky, nullptr);
    EXPECT_EQ(b.sky->month, mission.month + 1);
    EXPECT_EQ(b.map->sky, b.sky.get());

    // A file that is no scenario changes nothing.
    MemoryStream junk(16);
    const uint8_t zeros[16] = {};
    junk.write(zeros, 16);
    junk.rewind();
    BattleMap* before = b.map;
    EXPECT_EQ(setUpBattleFromScenario(b, junk, 5, mission), ScenarioBattleResult::NotAScenario);
    EXPECT_EQ(b.map, before);
    discard();
}

// The mission's weather sets how far the battle's vehicles and guns are seen
// through it: a share of clear weather's reach, read by their worlds from the
// battle, every time the battle is dressed in its mission (a saved battle too).
TEST_F(ScenarioBattleTest, TheMissionsWeatherLimitsHowFarMenVehiclesAndGunsAreSeen) {
    Battle& b = make(kStartPlaceholderRow);
    resources->setRecordMissing(true);
    struct Case {
        int32_t weather;
        float ratio;
    };
    // Clear (20 km), then 1200 m and 200 m of the weather table's rows, then clear again.
    for (const Case& c : {Case{2, 0.06f}, Case{12, 0.01f}, Case{0, 1.0f}}) {
        MissionData m;
        m.weather = c.weather;
        applyMissionLook(b, m);
        EXPECT_NEAR(b.visibilityRatio, c.ratio, 1e-6f) << c.weather;
        EXPECT_NEAR(vehicleWorld().visibilityRatio(), c.ratio, 1e-6f) << c.weather;
        EXPECT_NEAR(crewServedWorld().visibilityRatio(), c.ratio, 1e-6f) << c.weather;
        EXPECT_NEAR(soldierWorld().visibilityRatio(), c.ratio, 1e-6f) << c.weather;
    }
    discard();
}
