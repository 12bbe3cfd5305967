// A terrain for tests: the minimap that a battle map builds is left out.
#pragma once

#include "map/terrain/terrain.h"

struct TestTerrain : Terrain {
    using Terrain::Terrain;
    TestTerrain() = default;
    void buildMinimap() override {}
};
