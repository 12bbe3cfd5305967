// The ground textures the terrain is painted with: their names, how many metres
// one repeat covers, and their detail variants; which texture each terrain type
// shows; and the small-scale overview picture of the whole map.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct GroundTexture {
    char name[32];
    float tileSize;         // metres per repeat
    uint32_t variantCount;  // detail variants
    uint32_t firstVariant;  // row of the first detail variant
};
inline constexpr uint32_t kGroundTextureCount = 87;
// A texture column holding this value names no texture.
inline constexpr uint32_t kNoGroundTexture = 88;
extern const std::array<GroundTexture, kGroundTextureCount> groundTextureTable;

// The ground texture of every terrain type (the terrain table's texture column),
// by what the type stands for: its square kind's own texture, the surface of roads
// and tracks, what lies under walls, hedges, trees and buildings.
inline constexpr uint8_t kGroundTextureOfTerrain[107] = {
    8,  16, 24, 28, 27, 9,  0,  0,  3,  9,   // 0..9
    9,  3,  3,  39, 12, 3,  3,  3,  3,  0,   // 10..19
    0,  1,  3,  4,  5,  7,  10, 11, 12, 13,  // 20..29
    19, 20, 10, 11, 14, 15, 10, 11, 5,  7,   // 30..39
    0,  1,  3,  4,  26, 26, 21, 29, 30, 31,  // 40..49
    32, 33, 31, 18, 34, 36, 12, 0,  3,  17,  // 50..59
    18, 14, 12, 37, 38, 23, 34, 12, 17, 16,  // 60..69
    17, 16, 17, 16, 10, 39, 40, 35, 27, 12,  // 70..79
    39, 39, 9,  9,  9,  9,  9,  9,  9,  9,   // 80..89
    9,  9,  9,  9,  9,  9,  22, 39, 6,  29,  // 90..99
    28, 28, 10, 10, 13, 35, 31,              // 100..106
};

// The texture that stands in for a row when a map needs more ground textures than
// the terrain has layers: the nearest look among the others (a detail variant's
// is its own texture; red dirt's is dirt, the brush kinds' is grass, the
// pavements' is pavement, ...). kNoGroundTexture for the roots of the chains
// (dirt, grass, pavement, snow, water), which fall back on the base layer.
uint32_t groundTextureStandIn(uint32_t row);

// The ground texture of a tile's terrain type (types above 106 count as dirt).
uint32_t groundTextureOfTerrain(uint32_t terrainType);

// The name of the small picture of a ground texture that the overview samples.
std::string miniGroundTextureName(uint32_t row);

// Size of the overview texture and the tiles one texel steps over.
struct OverviewSize {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stepX = 1;
    int32_t stepY = 1;
    int32_t smoothingPasses = 1;
};
// From the sample grid: rounded up to powers of two without non-power-of-two
// textures, then halved (doubling the step) while above the limit (0: none).
OverviewSize overviewTextureSize(int32_t samplesX, int32_t samplesY, bool nonPowerOfTwo, int32_t limit);

// One smoothing pass over 32-bit pixels (A8 R8 G8 B8 in a word): each colour
// channel becomes the weighted mean of the pixel (4x) and its existing
// neighbours; alpha becomes opaque. Reads from, writes to.
void smoothOverviewPass(const std::vector<uint32_t>& from, std::vector<uint32_t>& to, int32_t width,
                        int32_t height);
