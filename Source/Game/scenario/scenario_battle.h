#pragma once
// A battle's ground and sky set from a scenario file: the map built from the
// file's map block under the mission's ground, and the sky of the mission's date,
// hour, region, weather and wind.
#include <cstdint>

#include "battle/view/battle_sky.h"
#include "battle/start/battle_mission.h"
#include "map/battle_map.h"
#include "map/build/map_block.h"

class Battle;
class MissionData;
class MemoryStream;
class Stream;

// The sky of the mission: its date and hour, the region's sky offset and
// latitude, the weather's sky row (its fog class) and cloud cover, the wind.
BattleSkySetup skySetupForMission(const MissionData& mission);
// What the map construction takes of the mission: its ground condition and
// temperature, their snow cover class and ground value, and the side swap.
MapBuildConditions mapConditionsForMission(const MissionData& mission, bool swapSides, uint32_t mapSeed);

// The two sides' starting camera views of a whole map block (its last twelve
// floats): false when the block is too short to hold them.
bool mapBlockCameraViews(MemoryStream& block, float views[12]);
// What the running battle keeps of the mission.
BattleMission battleMissionOf(const MissionData& mission);
// The battle takes the mission: its clock and weather values, the ground
// cover, the sky, the weather the view draws, the wind of its effects and the
// conditions of its soundscape; every draw of the battle follows the seed.
void applyMissionToBattle(Battle& battle, const MissionData& mission, uint32_t seed);
// What the battle's look takes of its mission: the ground's snow cover, the sky
// (which also lights the men, vehicles and trees) and the weather the view draws;
// and how readily the ground burns, which follows from the same weather and
// ground rows the saved battle keeps, so a reloaded battle takes it alike.
void applyMissionLook(Battle& battle, const MissionData& mission);
// The battle takes the ground's condition of the mission and what follows from
// it: the snow cover, the dust an explosion raises, how soaked the ground is
// and how readily it burns (the weather moves it on during a battle).
void applyGroundCondition(Battle& battle, const MissionData& mission);
// The soundscape's conditions: day or night, the weather, the wind and the cold.
void applyMissionSound(Battle& battle, const MissionData& mission);
// The mission a saved battle holds, as the scenario's mission it came from: the
// weather, date, hour and ground that its sky, light and soundscape follow.
MissionData missionOfSavedBattle(const BattleMission& mission);
// What the battle's look takes of its mission is made anew, not saved: the sky
// (which also lights the men, vehicles and trees), the ground's snow cover and
// how readily it burns, the weather the view draws and the soundscape's
// conditions. The rest of what a scenario's start takes of its mission (the
// draws' seed, the wind of the effects, the clock) the saved state holds and
// keeps. A battle loaded from a save is dressed so before it plays on.
void dressSavedBattle(Battle& battle, const MissionData& mission);

enum class ScenarioBattleResult : uint8_t {
    Ok,
    NotAScenario,  // the file does not split into a scenario's blocks
    BadMission,    // the mission block was refused
    BadMap,        // the map block was refused
};
// Reads a whole scenario file (from its start): its mission into `mission`, then
// builds the map, which the battle takes over, and the battle's sky over it. The
// map seed makes every load of the scenario lay the same map. A refused map block
// leaves its reason in mapError when given (mapBlockErrorText words it).
ScenarioBattleResult setUpBattleFromScenario(Battle& battle, Stream& file, uint32_t mapSeed, MissionData& mission,
                                             MapBlockError* mapError = nullptr);
