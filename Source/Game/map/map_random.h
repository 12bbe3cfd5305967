// The generator of every random draw that shapes the map. It is seeded from the
// scenario before each construction stage, so that the host, the client and every
// reload of a scenario lay the same tiles, whatever else drew random numbers before.
#pragma once

#include <cstdint>

class MapRandom {
public:
    explicit MapRandom(uint32_t seed) { reseed(seed); }
    void reseed(uint32_t seed) {
        // Spread the seed over the state; a zero state would stay zero.
        state_ = seed * 0x9E3779B9u + 0x7F4A7C15u;
        if (state_ == 0) state_ = 0x2545F491u;
    }
    // A value in [0, 2^31), like the C library generator.
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ >> 1;
    }
    // A fraction in [0, 1): next() x 2^-31 in single precision.
    float fraction() { return static_cast<float>(next()) * 4.656613e-10f; }
    int32_t below(int32_t n) { return n == 0 ? 0 : static_cast<int32_t>(next() % static_cast<uint32_t>(n < 0 ? -n : n)); }

    // The whole state, for a saved game that must go on drawing as it would have;
    // a zero state (which would stay zero) is taken as the fixed non-zero one.
    uint32_t state() const { return state_; }
    void setState(uint32_t s) { state_ = s != 0 ? s : 0x2545F491u; }

    // The seed of one stage of one map.
    static uint32_t stageSeed(uint32_t mapSeed, uint32_t stage) { return mapSeed ^ (stage * 0x85EBCA6Bu); }

private:
    uint32_t state_ = 1;
};

// Construction stages that draw random numbers.
enum class MapStage : uint32_t {
    Dither = 1,
    Filler = 2,
    DefaultSquare = 3,
    Obstacles = 4,
    Vineyards = 5,
    // The buildings' looks the map records leave open: facade styles and
    // detail variants, each building from its own seed of this stage.
    Buildings = 6,
    // The battle's own draws (its timers' phases, scattered submunitions) and
    // those of its effects (fires, smoke, dust, flashes, blasts on obstacles).
    BattleDraws = 16,
    BattleEffects = 17,
    // The weapons' own draws: aim errors, dispersion, hits and fragments.
    BattleWeapons = 18,
    // The draws of the battle's forces and structures: its units', soldiers'
    // and vehicles' chances, timer phases and seeds, and its buildings' and
    // bridges' damage.
    BattleForces = 19,
};
