// Deterministic value noise for the generated pictures; with a period it tiles,
// so that textures repeated across the ground show no seams.
#pragma once

#include <cstdint>

namespace datagen {

uint32_t hash(int x, int y, uint32_t seed);
// The lattice value at a whole point, in [0, 1]; with a period it repeats.
float lattice(int x, int y, uint32_t seed, int period);
// Smooth value noise in [0, 1] over a lattice of unit cells; with a period (in
// cells) it repeats.
float valueNoise(float x, float y, uint32_t seed, int period = 0);
// Octaves of valueNoise, each twice as fine and half as strong, in [0, 1].
float fractal(float x, float y, uint32_t seed, int octaves, int period = 0);
// v in [0, 1] as a byte.
uint8_t byte(float v);

}  // namespace datagen
