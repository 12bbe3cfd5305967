#pragma once
// Larger battles from the default scenarios: a scenario's map laid as a square of
// tiles, each tile carrying its own copy of both sides' forces, set-up zones,
// objectives and the computer player's plans (fresh record ids and seeds), written
// as a scenario file. The battle runner plays such a file to see how the game
// holds up at a battalion's size.
#include <cstdint>
#include <filesystem>
#include <string>

namespace datagen {

// The largest number of tiles along a side: 4 x 4 tiles of the largest default
// map stay inside the largest battlefield and give each tile an AI group of its own.
inline constexpr int32_t kMaxScenarioTilesPerSide = 4;

struct ScaledScenario {
    bool ok = false;
    std::string error;  // why nothing was written
    int32_t tilesPerSide = 1;
    int32_t widthMetres = 0, heightMetres = 0;
};

// The tiles along a side for a scale (the number of tiles): the whole root of a
// square number up to the largest, else 0.
int32_t scenarioTilesPerSide(int32_t scale);

// Builds the named default scenario laid `scale` times (a square number of
// tiles) and writes it to path. Every draw comes from `seed`.
ScaledScenario writeScaledScenario(const std::string& name, int32_t scale, uint32_t seed,
                                   const std::filesystem::path& path);

}  // namespace datagen
