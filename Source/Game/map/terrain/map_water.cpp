/*
 * Lets the water effect read one map's squares, level and normals through a single surface object.
 * Effect and surface are made and ended together, the effect first, because it reads the surface.
 */
#include "map/terrain/map_water.h"

#include <algorithm>
#include <memory>

#include "map/battle_map.h"

namespace {

std::unique_ptr<MapWaterSurface> mapWaterSurface;

}  // namespace

// Without a set, waterSquares() returns null; an empty set gives an empty list instead.
MapWaterSurface::MapWaterSurface(const BattleMap& map_) : map(map_) {
    if (!map.waterSquares) return;
    hasSet = true;
    squares.reserve(map.waterSquares->size());
    // The set holds (square y, square x): rows from the south, west to east.
    for (const auto& [y, x] : *map.waterSquares) squares.push_back(WaterSquare{x, y});
}

float MapWaterSurface::waterLevel() const { return currentWaterLevel; }

void MapWaterSurface::byteNormalAt(int32_t x, int32_t y, int8_t out[3]) const {
    // Straight up is the answer when the map has no samples or too few normals.
    out[0] = 0;
    out[1] = 0;
    out[2] = 127;
    if (map.samplesX <= 0 || map.samplesY <= 0) return;
    x = std::clamp(x, 0, map.samplesX - 1);
    y = std::clamp(y, 0, map.samplesY - 1);
    // Three bytes per sample: with 100 samples a row, (5, 2) starts at 615.
    const size_t at = (size_t(y) * size_t(map.samplesX) + size_t(x)) * 3;
    if (at + 2 >= map.normals.size()) return;
    std::copy_n(map.normals.begin() + long(at), 3, out);
}

void createMapWaterEffect(const BattleMap& map) {
    waterEffect.reset();
    mapWaterSurface = std::make_unique<MapWaterSurface>(map);
    createWaterEffect(*mapWaterSurface);
    // Without an effect, no surface is left referring to the map.
    if (!waterEffect) mapWaterSurface.reset();
}

void destroyMapWaterEffect() {
    waterEffect.reset();
    mapWaterSurface.reset();
}

void releaseMapWaterEffect(const BattleMap& map) {
    if (mapWaterSurface && mapWaterSurface->reads(map)) destroyMapWaterEffect();
}
