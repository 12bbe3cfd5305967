/*
 * Computes a wind that varies in time and place from one steady direction and strength. A seeded
 * reset draws nine sines and a smoothed field of phase offsets, and measures the range of the
 * sines' sum. Each frame advance moves the shared phase, and windAt adds the local cell's offset
 * to it, evaluates the sum and scales the downwind vector by the result. Loading goes through the
 * same reset as construction.
 */
#include "map/sky/wind_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/io/stream.h"
#include "core/math/vec3.h"
#include "map/map_random.h"

namespace {


uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float bitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

}  // namespace

const std::array<WindStrengthRow, kWindStrengthRows> windStrengthTable = {{
    {0, 0.32186f, 160, 1.0f, 11},
    {1, 2.414f, 140, 0.85f, 9},
    {2, 6.437f, 120, 0.7f, 7},
    {3, 16.09f, 60, 0.35f, 4},
    {4, 40.23f, 30, 0.15f, 2},
}};

const WindStrengthRow& windStrengthRow(int32_t code) {
    // A code of -3 gives row 0 and a code of 9 gives row 4.
    return windStrengthTable[size_t(std::clamp(code, 0, int32_t(kWindStrengthRows) - 1))];
}

WindModel::WindModel(float direction_, float strength_, uint32_t seed) { reset(direction_, strength_, seed); }

void WindModel::reset(float direction_, float strength_, uint32_t seed) {
    // Both steps draw from this one generator, so changing their order or their number of draws
    // changes the wind a seed produces.
    MapRandom random(seed);
    initGusts(random);
    initField(random);
    direction = direction_;
    strength = strength_;
    // The stored direction is where the wind comes from, so half a turn is added: direction 0
    // blows toward (-1, 0).
    downwindX = std::cos(direction + kPi);
    downwindY = std::sin(direction + kPi);
}

float WindModel::directionForCode(uint32_t code) { return static_cast<float>(code) * (kPi / 4.0f); }

float WindModel::gust(float t) const {
    float sum = 0.0f;
    for (const Sine& s : sines) sum += s.amplitude * std::sin((s.offset + t) * s.frequency);
    return sum;
}

void WindModel::initGusts(MapRandom& random) {
    for (int k = 0; k < kSines; ++k) {
        sines[k].amplitude = 1.0f + 3.0f * random.fraction();
        // Whole-number frequencies 1, 3, ... 17 make the sum repeat every 2 pi, which is what lets
        // advance wrap the phase without a jump.
        sines[k].frequency = static_cast<float>(2 * k + 1);
        sines[k].offset = kTwoPi * random.fraction();
    }
    // One cycle sampled every 0.025 rad: the gust part of windAt then spans [0, 1].
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0;; ++i) {
        const double t = 0.025 * i;
        if (!(t < 6.251769554615021)) break;
        const float g = gust(static_cast<float>(t));
        lo = std::min(lo, g);
        hi = std::max(hi, g);
    }
    gustOffset = -lo;
    // A flat sum would divide by zero; a scale of 0 gives no wind instead.
    gustScale = hi > lo ? 1.0f / (hi - lo) : 0.0f;
    phase = 0.0f;
}

void WindModel::initField(MapRandom& random) {
    constexpr int n = kFieldSize;
    for (auto& row : phaseField)
        for (float& c : row) c = kTwoPi * random.fraction();
    // Smoothing on a torus: each sweep mixes a cell with its eight neighbours
    // (weights sum to 1), wrapping at the edges so the field has no seams.
    auto scratch = std::make_unique<float[][n]>(n);
    auto sweep = [](const float (*src)[n], float (*dst)[n]) {
        for (int i = 0; i < n; ++i) {
            const int im = (i + n - 1) % n, ip = (i + 1) % n;
            for (int j = 0; j < n; ++j) {
                const int jm = (j + n - 1) % n, jp = (j + 1) % n;
                dst[i][j] = 0.15f * src[i][j] +
                            0.125f * (src[im][j] + src[ip][j] + src[i][jm] + src[i][jp]) +
                            0.0875f * (src[im][jm] + src[im][jp] + src[ip][jm] + src[ip][jp]);
            }
        }
    };
    // Two sweeps a round bring the result back into phaseField, so no final copy is needed.
    for (int round = 0; round < 18; ++round) {
        sweep(phaseField, scratch.get());
        sweep(scratch.get(), phaseField);
    }
}

float WindModel::windAt(float& outX, float& outY, float scale, float x, float y, float floorWeight) const {
    // Points far outside any map still land in the field: the cast is bounded.
    const float ax = std::min(std::fabs(x), 2.0e9f), ay = std::min(std::fabs(y), 2.0e9f);
    // A NaN coordinate passes through std::min and fails this self-comparison; it takes index 0,
    // since casting it would be undefined.
    const uint32_t i = (ax == ax) ? static_cast<uint32_t>(ax) : 0u;
    const uint32_t j = (ay == ay) ? static_cast<uint32_t>(ay) : 0u;
    // Coordinates lost their sign above, so the field is mirrored about both axes: x = -3.5, 3.5
    // and 104.5 all use index 3.
    const float c = phaseField[i % kFieldSize][j % kFieldSize];
    const float g = gust(phase + c);
    const float m = (floorWeight * gustOffset + g) * gustScale * scale * strength / 45.0f;
    outX = downwindX * m;
    outY = downwindY * m;
    return m;
}

void WindModel::advance(uint32_t gameDeltaMs) {
    // The factor is 2 pi / 48000, one gust cycle in 48 s of game time. With the 250 ms cap a step
    // is at most about 0.033 rad, so one subtraction is enough to wrap.
    phase += static_cast<float>(std::min<uint32_t>(gameDeltaMs, 250)) * 1.3089969754219056e-4f;
    if (phase >= kTwoPi) phase -= kTwoPi;
}

void WindModel::save(Stream& s) const {
    const uint32_t words[2] = {floatBits(direction), floatBits(strength)};
    s.write(words, sizeof words);
}

bool WindModel::load(Stream& s, uint32_t seed) {
    uint32_t words[2];
    if (s.read(words, sizeof words) != sizeof words) return false;
    // Both values are checked as locals before reset runs, which keeps a failed load from altering
    // the model.
    const float d = bitsFloat(words[0]), st = bitsFloat(words[1]);
    if (!std::isfinite(d) || !std::isfinite(st)) return false;
    reset(d, st, seed);
    return true;
}
