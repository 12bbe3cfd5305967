// The battle's wind: a steady direction and strength with gusts that vary in
// time and, smoothly, from place to place, so that neighbouring trees, flags and
// smoke sway together but not in lockstep. The gust sines and the phase field
// are drawn from a seeded generator; only direction and strength are saved, so
// a loaded game gets fresh gusts.
#pragma once

#include <array>
#include <cstdint>

class Stream;

// A row of the mission's wind-strength table, calm to strong: the wind speed
// and what a gun's smoke takes from it (the life unit and opacity of its puffs,
// seconds between puffs).
struct WindStrengthRow {
    uint32_t row;
    float speed;
    uint32_t puffLifeUnit;
    float opacityFactor;
    uint32_t puffIntervalSeconds;
};
constexpr uint32_t kWindStrengthRows = 5;
extern const std::array<WindStrengthRow, kWindStrengthRows> windStrengthTable;
// The row a mission's strength code names; a code out of range (a damaged
// file) gives the nearest row.
const WindStrengthRow& windStrengthRow(int32_t code);

class WindModel {
public:
    static constexpr int kSines = 9;
    static constexpr int kFieldSize = 101;  // cells of 1 m; the field wraps

    struct Sine {
        float amplitude, frequency, offset;
    };

    float gustScale = 1.0f;   // 1/(max - min) of the gust sum over a cycle
    float gustOffset = 0.0f;  // -min of the gust sum
    float phase = 0.0f;       // global gust phase in [0, 2 pi)
    float strength = 0.0f;    // wind speed of the mission
    float direction = 0.0f;   // radians; where the wind comes from
    float downwindX = 1.0f, downwindY = 0.0f;  // unit vector the wind blows toward
    Sine sines[kSines] = {};
    float phaseField[kFieldSize][kFieldSize] = {};  // first index from x

    // direction in radians (the mission's code x 45 degrees); seed shapes the gusts.
    WindModel(float direction, float strength, uint32_t seed);

    // The gust sum at time t (radians).
    float gust(float t) const;
    // The wind at map point (x, y): the speed factor m, with (outX, outY) the
    // downwind vector times m. With floorWeight 1 and scale 1, m lies in
    // [0, strength / 45]; smaller weights let it swing below 0.
    float windAt(float& outX, float& outY, float scale, float x, float y, float floorWeight) const;
    // One frame of game time (at most 250 ms counts).
    void advance(uint32_t gameDeltaMs);

    // u32 direction bits, then u32 strength bits.
    void save(Stream& s) const;
    // Reads the two values and rebuilds the rest as the constructor does (the
    // phase restarts at 0, new gusts from seed). False, changing nothing, when
    // the stream ends early or a value is not a finite number.
    bool load(Stream& s, uint32_t seed);

    // The direction of a mission's wind code (0 to 7, 45 degrees each).
    static float directionForCode(uint32_t code);

private:
    void reset(float direction, float strength, uint32_t seed);
    void initGusts(class MapRandom& random);
    void initField(class MapRandom& random);
};
