// A terrain for tests: the minimap that a battle map builds is left out.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "engine/render/graphics_caps.h"
#include "engine/render/render_state.h"
#include "map/terrain/terrain.h"

struct TestTerrain : Terrain {
    using Terrain::Terrain;
    TestTerrain() = default;
    void buildMinimap() override {}
};

// Gives the terrain the overview picture a battle map makes with a graphics
// context: a 2 x 2 picture of one colour (0xAARRGGBB) over the whole map, made
// through the current OpenGL table (a recorder's or the driver's). The terrain
// deletes it through the same table, so a recorder must outlive the terrain.
inline void giveOverviewPicture(Terrain& terrain, uint32_t argb = 0xFF808080u) {
    std::vector<uint32_t> pixels(4, argb);
    unsigned id = 0;
    int width = 2, height = 2;
    createTexture2D(id, 0, 2, 2, GL_RGBA8, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data(), nullptr,
                    false, 0.0f);
    terrain.overview.release();
    terrain.overview.texture = id;
    terrain.overview.texelsX = 2;
    terrain.overview.texelsY = 2;
    terrain.overview.samplesPerTexelX = (terrain.samplesX + 1) / 2;
    terrain.overview.samplesPerTexelY = (terrain.samplesY + 1) / 2;
    terrain.viewDirty = 1;
}

// Sets the probed texture units for a scope and puts the whole probe back after.
struct ProbedTextureUnits {
    explicit ProbedTextureUnits(int32_t units) : saved(graphicsCaps) { graphicsCaps.textureUnits = units; }
    ~ProbedTextureUnits() { graphicsCaps = saved; }
    ProbedTextureUnits(const ProbedTextureUnits&) = delete;
    ProbedTextureUnits& operator=(const ProbedTextureUnits&) = delete;
    GraphicsCaps saved;
};
