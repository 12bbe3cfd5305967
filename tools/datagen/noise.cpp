/*
 * Turns integer coordinates and a seed into repeatable pseudo-random values, blends them smoothly
 * between whole points and sums octaves of the result, with no stored state, so equal arguments
 * give equal pictures.
 */
#include "noise.h"

#include <algorithm>
#include <cmath>

namespace datagen {

uint32_t hash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float lattice(int x, int y, uint32_t seed, int period) {
    if (period > 0) {
        // The second modulo brings negatives into range: with period 8, -1 % 8 is -1, then 7.
        x = ((x % period) + period) % period;
        y = ((y % period) + period) % period;
    }
    return float(hash(x, y, seed) & 0xFFFF) / 65535.0f;
}

float valueNoise(float x, float y, uint32_t seed, int period) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = lattice(x0, y0, seed, period), b = lattice(x0 + 1, y0, seed, period);
    const float c = lattice(x0, y0 + 1, seed, period), d = lattice(x0 + 1, y0 + 1, seed, period);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float fractal(float x, float y, uint32_t seed, int octaves, int period) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += valueNoise(x, y, seed + uint32_t(o) * 17u, period) * amp;
        norm += amp;
        x *= 2;
        y *= 2;
        // The period doubles with the coordinates, so every octave closes over the same span: 7
        // cells become 14 at twice the scale. At least one octave is needed, or norm stays 0.
        if (period) period *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

uint8_t byte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace datagen
