#pragma once
// The default scenario maps: a village crossroads in rolling farmland, a wooded
// valley with a river, a flat test ground and the open farmland of the armoured
// meeting (its sketch in scenarios/). Each is described in a few shapes
// (hills, roads, fields, woods, water, buildings; roads, streams, walls and hedges
// as lines of overlay pieces) and laid into squares, pinned
// heights and records from a fixed seed, then written through the game's own
// map-block, header and mission writers as a scenario file.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "map/build/map_block.h"

class MissionData;

namespace datagen {

struct ScenarioSetup;

struct ScenarioMap {
    std::string name;   // file name without extension
    std::string title;
    MapBlock block;
    std::unique_ptr<ElevationGrid> grid;
};

// The names of the scenario files the generator writes (without extension).
std::vector<std::string> defaultScenarioMapNames();
// Builds one map by name; null for an unknown name.
std::unique_ptr<ScenarioMap> buildScenarioMap(const std::string& name);
// Writes the map with a mission and set-up of its own as a scenario file; false
// on a write error.
bool writeScenarioFile(const std::filesystem::path& path, const ScenarioMap& map, const MissionData& mission,
                       const ScenarioSetup& setup);
// Writes every map as a scenario file ("btt") into folder; false on a write error.
bool writeDefaultScenarioMaps(const std::filesystem::path& folder);

}  // namespace datagen
