#pragma once
// The battle map's water as the water effect draws it: the map's water squares
// in row order, the water level and the terrain's stored normals. The terrain
// makes the map's water effect through createMapWaterEffect when the map is
// built or loaded; the surface it reads lives as long as that effect.

#include <vector>

#include "engine/effects/water_effect.h"

class BattleMap;

class MapWaterSurface : public WaterSurface {
public:
    // Takes the map's water squares as they are now (the water is laid once).
    explicit MapWaterSurface(const BattleMap& map);

    bool reads(const BattleMap& other) const { return &map == &other; }

    const std::vector<WaterSquare>* waterSquares() const override { return hasSet ? &squares : nullptr; }
    float waterLevel() const override;
    // The normal stored for the sample, the nearest edge sample outside the grid.
    void byteNormalAt(int32_t x, int32_t y, int8_t out[3]) const override;

private:
    const BattleMap& map;
    std::vector<WaterSquare> squares;
    bool hasSet = false;
};

// Replaces the process-wide water effect by one for this map's water; none for
// a map without water squares.
void createMapWaterEffect(const BattleMap& map);
// Ends the map's water effect.
void destroyMapWaterEffect();
// Ends the water effect when it reads this map (the map is going).
void releaseMapWaterEffect(const BattleMap& map);
