/*
 * Carries a mission's values into a battle, coming either from a scenario file or from a saved
 * battle. setUpBattleFromScenario splits the file, reads the mission, builds the map under that
 * mission's ground, and then has applyMissionToBattle replace battle.mission and set the look,
 * random seed, effects and sound. A saved battle takes the shorter path: missionOfSavedBattle
 * rebuilds a MissionData from the stored values and dressSavedBattle derives look and sound from
 * it, without touching the seed or the effects' wind. Both paths share applyMissionLook and
 * applyMissionSound, so a value added there reaches both.
 */
#include "scenario/scenario_battle.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "battle/battle_sound.h"
#include "battle/services/battle_world_services.h"
#include "map/build/map_block_loader.h"
#include "scenario/mission_data.h"
#include "scenario/mission_tables.h"
#include "scenario/scenario_file.h"

BattleSkySetup skySetupForMission(const MissionData& m) {
    BattleSkySetup s;
    s.year = m.year;
    s.month0 = m.month;
    s.day = m.day;
    s.timeOfDayMinutes = m.timeOfDay;
    // A region outside the table, negative ones included, falls back to row 0 instead of reading
    // past the end.
    const RegionRow& region = regionTable[m.region >= 0 && size_t(m.region) < regionTable.size() ? size_t(m.region) : 0];
    s.utOffset = region.skyParameter;
    s.latitudeDegrees = region.latitude;
    uint32_t fogClass = 0;
    // One call yields two results: the cloud cover is returned and the fog class, which picks the
    // sky row, comes back through the pointer.
    s.cloudCover = m.cloudCover(&fogClass);
    s.skyRow = fogClass;
    // Keeps the code within 0 to 7 by wrapping: 8 becomes 0 and -1 becomes 7.
    s.windDirectionCode = uint32_t(m.windDirection) & 7u;
    return s;
}

// The mission must have been read before this is called, as the ground values are worked out from
// its condition and temperature here. The side swap and seed are not taken from the mission and
// come from the caller.
MapBuildConditions mapConditionsForMission(const MissionData& m, bool swapSides, uint32_t mapSeed) {
    MapBuildConditions c;
    c.groundCondition = uint32_t(m.groundCondition);
    c.temperature = uint32_t(m.temperature);
    c.groundCoverClass = groundCoverClass(m.groundCondition);
    c.groundFactor = groundFactorFor(false, m.groundCondition, m.temperature);
    c.cloudCover = m.cloudCover(&c.fogClass);
    c.mergeZones = true;
    c.swapSides = swapSides;
    c.mapSeed = mapSeed;
    return c;
}

// Reads from the end of the block's data, so it does not matter how far the block has been read.
// When it returns false, views is left unwritten.
bool mapBlockCameraViews(MemoryStream& block, float views[12]) {
    // The block ends with them: twelve little-endian floats.
    constexpr uint32_t kViewBytes = 12 * 4;
    if (block.size() < kViewBytes) return false;
    const uint8_t* at = block.data() + block.size() - kViewBytes;
    for (int k = 0; k < 12; ++k, at += 4) {
        // Put together byte by byte so that the result does not depend on the machine's byte order
        // or on alignment. The bytes 00 00 80 3F give 0x3F800000, which is 1.0.
        const uint32_t bits = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        std::memcpy(&views[k], &bits, 4);
    }
    return true;
}

namespace {

int32_t groundDustReductionOf(int32_t groundCondition) {
    // An unknown condition gives no reduction, unlike the region lookup, which falls back to row
    // 0.
    if (groundCondition < 0 || size_t(groundCondition) >= groundConditionTable.size()) return 0;
    return groundConditionTable[size_t(groundCondition)].surfaceClass;
}

}  // namespace

// The returned value has no reinforcements filled in, so a caller replacing a battle's mission has
// to carry its schedule over.
BattleMission battleMissionOf(const MissionData& m) {
    BattleMission b;
    b.timeOfDayMinutes = m.timeOfDay;
    b.lengthMinutes = m.gameLength;
    b.extraTimeMinutes = m.extraTimeBound;
    b.region = m.region;
    b.year = m.year;
    b.month = m.month;
    b.day = m.day;
    b.weather = m.weather;
    b.windStrength = m.windStrength;
    b.windDirection = m.windDirection;
    b.temperature = m.temperature;
    b.groundCondition = m.groundCondition;
    b.groundDustReduction = groundDustReductionOf(m.groundCondition);
    b.groundFactor = m.groundFactor(false);
    b.groundFactorCapped = m.groundFactor(true);
    // Values outside 0 to 2 become 2.
    b.intelligenceSide = m.sideChoice >= 0 && m.sideChoice <= 2 ? uint32_t(m.sideChoice) : 2;
    b.intelligencePercent = std::min<int32_t>(m.intelLevel, 100);
    for (int side = 0; side < 2; ++side) b.sideDirection[side] = m.sideDirection[side] & 7;
    return b;
}

namespace {
// The part of the ground's state derived afresh from the condition's row and not relied on from a
// save; both the start of a battle and a change of ground go through it.
void applyGroundLook(Battle& battle, const MissionData& mission) {
    battle.groundCoverClass = groundCoverClass(mission.groundCondition);
    // A saved battle keeps the condition's row, not what the row says.
    battle.mission.groundDustReduction = groundDustReductionOf(mission.groundCondition);
    battle.fireFactor = mission.fireFactor();
}
}  // namespace

// The mission's own condition has to be changed first, as everything here is read from it. Sky and
// drawn weather stay as they are.
void applyGroundCondition(Battle& battle, const MissionData& mission) {
    battle.mission.groundCondition = mission.groundCondition;
    battle.mission.groundFactor = mission.groundFactor(false);
    battle.mission.groundFactorCapped = mission.groundFactor(true);
    applyGroundLook(battle, mission);
}

void applyMissionLook(Battle& battle, const MissionData& mission) {
    applyGroundLook(battle, mission);
    battle.visibilityRatio = mission.visibilityRatio(false);
    battle.buildSky(skySetupForMission(mission));
    // What the battle's view draws by: rain or snow, the fog and the wind.
    BattleWeatherView& weather = battle.view.weather;
    weather.rainLevel = mission.rainLevel();
    weather.snowLevel = mission.snowLevel();
    weather.visibilityMetres = mission.visibility(false);
    // Called only for the fog class it writes; the returned cloud cover has already gone into the
    // sky set-up.
    mission.cloudCover(&weather.fogClass);
    weather.windStrength = mission.windStrength;
    weather.windDirection = mission.windDirection;
}

void applyMissionSound(Battle& battle, const MissionData& mission) {
    // What the soundscape plays when loading ends: day or night, the weather, the wind and the cold.
    if (battle.sound)
        battle.sound->setAmbientConditions({isDaylight(mission.timeOfDay, mission.month), mission.weather,
                                            mission.windStrength, mission.temperature});
}

// The reverse of battleMissionOf for the fields both hold. The ground factors and dust reduction
// are not copied back, because they follow from the condition and temperature.
MissionData missionOfSavedBattle(const BattleMission& m) {
    MissionData d;
    d.region = m.region;
    d.year = m.year;
    d.month = m.month;
    d.day = m.day;
    d.timeOfDay = m.timeOfDayMinutes;
    d.gameLength = m.lengthMinutes;
    d.extraTimeBound = m.extraTimeMinutes;
    d.weather = m.weather;
    d.windStrength = m.windStrength;
    d.windDirection = m.windDirection;
    d.temperature = m.temperature;
    d.groundCondition = m.groundCondition;
    d.sideChoice = int32_t(m.intelligenceSide);
    // Clamped before narrowing to 8 bits; otherwise 300 would turn into 44.
    d.intelLevel = uint8_t(std::clamp(m.intelligencePercent, 0, 100));
    for (int side = 0; side < 2; ++side) d.sideDirection[side] = m.sideDirection[side];
    return d;
}

void dressSavedBattle(Battle& battle, const MissionData& mission) {
    applyMissionLook(battle, mission);
    applyMissionSound(battle, mission);
}

// Replaces the battle's whole mission, so it suits a battle being set up; one loaded from a save
// is dressed by dressSavedBattle, which keeps the saved values and random state.
void applyMissionToBattle(Battle& battle, const MissionData& mission, uint32_t seed) {
    // The battle's clock, intelligence and weather follow the mission; the
    // reinforcement schedule comes with the forces.
    std::vector<BattleReinforcement> schedule = std::move(battle.mission.reinforcements);
    battle.mission = battleMissionOf(mission);
    // Put back after the assignment, which would otherwise have wiped the schedule the battle
    // already had.
    battle.mission.reinforcements = std::move(schedule);
    applyMissionLook(battle, mission);
    // Every draw of the battle follows the scenario's seed; its wind is the mission's.
    battle.seedRandom(seed);
    if (battle.effects) battle.effects->setMissionWind(mission.windStrength, mission.windDirection);
    // How long a smoke round's puffs last follows the weather.
    // A row outside the table (a damaged file) reads as row 0, as the mission's own getters do.
    weatherPuffFactorOfRow = [](int32_t row) {
        return weatherTable[row >= 0 && size_t(row) < weatherTable.size() ? size_t(row) : 0].effectFactor;
    };
    applyMissionSound(battle, mission);
}

// The mission is read before the map because the map's construction needs its ground and the side
// swap found while reading. When the map is refused, the caller's mission has therefore already
// been overwritten.
ScenarioBattleResult setUpBattleFromScenario(Battle& battle, Stream& file, uint32_t mapSeed, MissionData& mission,
                                             MapBlockError* mapError) {
    ScenarioFileParts parts;
    if (!splitScenarioFile(file, parts)) return ScenarioBattleResult::NotAScenario;
    int8_t sideSwap = 0;
    if (mission.read(*parts.mission, parts.bodyVersion, false, nullptr, &sideSwap) != MissionReadResult::Ok)
        return ScenarioBattleResult::BadMission;
    MapBlockError error = MapBlockError::None;
    std::unique_ptr<BattleMap> map =
        readFromMapBlock(*parts.map, parts.bodyVersion, mapConditionsForMission(mission, sideSwap != 0, mapSeed), error);
    // Also written on success, as None; the two earlier failures return without touching it.
    if (mapError != nullptr) *mapError = error;
    if (!map) return ScenarioBattleResult::BadMap;
    // The battle took the map when it registered; without the battle as the map's
    // host it is handed over here.
    if (battle.map != map.get()) {
        // The battle owns its map through a plain pointer, so the old one is freed before the new
        // one takes its place. Deleting null does nothing.
        delete battle.map;
        battle.map = map.get();
    }
    // The battle holds the pointer by now. Without the release, the unique_ptr would delete the
    // map under it when this function returns.
    map.release();
    float views[12];
    // A block too short for the views is no failure; the battle keeps the side views it had.
    if (mapBlockCameraViews(*parts.map, views)) battle.setSideViews(views);
    applyMissionToBattle(battle, mission, mapSeed);
    return ScenarioBattleResult::Ok;
}
