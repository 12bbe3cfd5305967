// The default data's 1 km x 1 km village map ("village farmland"), read from the
// scenario file the data generator wrote into the build folder: the ground built
// from its map block's build input (heights, tiles laid and refined, proximity
// and edge classes), or the whole map as a battle builds it.
#pragma once

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/build/map_block_loader.h"
#include "scenario/scenario_file.h"

namespace villagemap {

// The two points of the list farthest apart (in the map plane); their distance,
// 0 with fewer than two points.
inline float farthestApart(const std::vector<Vec3>& points, Vec3& a, Vec3& b) {
    float best = 0.0f;
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j) {
            const float d = std::hypot(points[i].x - points[j].x, points[i].y - points[j].y);
            if (d > best) {
                best = d;
                a = points[i];
                b = points[j];
            }
        }
    return best;
}

// The scenario file's bytes; empty when the data set has no village map.
inline const std::vector<char>& fileBytes(const std::string& binaryDir) {
    static const std::vector<char> bytes = [&] {
        std::ifstream in(binaryDir + "/Data/maps/village farmland.btt", std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// The ground of the village map; null when the file cannot be read.
inline std::unique_ptr<BattleMap> buildGround(const std::vector<char>& bytes) {
    MemoryStream file(uint32_t(bytes.size()));
    file.write(bytes.data(), uint32_t(bytes.size()));
    file.rewind();
    ScenarioFileParts parts;
    MapBuildInput in;
    if (!splitScenarioFile(file, parts) || loadMapBlock(*parts.map, parts.bodyVersion, 1, in) != MapBlockError::None)
        return nullptr;
    auto map = std::make_unique<BattleMap>(in.blocksX, in.blocksY, in.elevation.heights.get());
    map->adoptWaterSquares(std::move(in.elevation.waterSquares));
    for (const MapSquare& q : in.squares) map->fillSquare(q.x, q.y, q.terrainType());
    map->ditherTerrainBorders(77);
    map->markSteepSquares(in.squares);
    map->copyEdgeTiles();
    map->fillDiagonalCorners();
    map->markObstacleProximity();
    map->markSlopesAndSpread();
    return map;
}

// The village map as a battle builds it from the scenario: every stage of the
// construction (squares, overlay pieces, cells and links, trees, obstacles,
// zones); null when the file cannot be read.
inline std::unique_ptr<BattleMap> buildMap(const std::vector<char>& bytes, uint32_t mapSeed = 1) {
    MemoryStream file(uint32_t(bytes.size()));
    file.write(bytes.data(), uint32_t(bytes.size()));
    file.rewind();
    ScenarioFileParts parts;
    if (!splitScenarioFile(file, parts)) return nullptr;
    MapBuildConditions c;
    c.mapSeed = mapSeed;
    MapBlockError error = MapBlockError::None;
    return readFromMapBlock(*parts.map, parts.bodyVersion, c, error);
}

}  // namespace villagemap
