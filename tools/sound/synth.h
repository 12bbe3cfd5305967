// The sound synthesiser's building blocks: a seeded noise source, filters,
// envelopes, mixing and the WAV output through the game's own writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace soundgen {

constexpr int kEffectRate = 22050;
constexpr float kTwoPi = 6.28318531f;

using Signal = std::vector<float>;

// A small deterministic generator: the same name always makes the same sound.
class Rng {
public:
    explicit Rng(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    static Rng forName(const std::string& name, uint32_t salt = 0);
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float uniform() { return float(next() >> 8) / 16777216.0f; }  // [0, 1)
    float bipolar() { return uniform() * 2.0f - 1.0f; }          // [-1, 1)
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

private:
    uint32_t state;
};

// A second-order section (RBJ cookbook forms).
struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    static Biquad lowpass(float hz, float q = 0.707f, int rate = kEffectRate);
    static Biquad highpass(float hz, float q = 0.707f, int rate = kEffectRate);
    static Biquad bandpass(float hz, float q, int rate = kEffectRate);
    float run(float x) {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

int samplesFor(float seconds, int rate = kEffectRate);
Signal silence(float seconds, int rate = kEffectRate);
Signal noise(float seconds, Rng& rng, int rate = kEffectRate);
// Runs a filter over a signal in place.
void filter(Signal& s, Biquad f);
// A filter whose centre glides from one frequency to another over the signal.
void sweepBandpass(Signal& s, float fromHz, float toHz, float q, int rate = kEffectRate);
void sweepLowpass(Signal& s, float fromHz, float toHz, int rate = kEffectRate);
// Gain 0 -> 1 over `attack` seconds, then exp(-t / tau).
void decayEnvelope(Signal& s, float attack, float tau, int rate = kEffectRate);
// A sine whose frequency glides exponentially, with an exponential decay.
Signal sineSweep(float seconds, float fromHz, float toHz, float tau, int rate = kEffectRate);
// Adds `src` x gain into `dst` from `atSeconds`, growing `dst` as needed.
void mixInto(Signal& dst, const Signal& src, float atSeconds, float gain, int rate = kEffectRate);
// Scales the peak to `peak` (nothing for silence).
void normalise(Signal& s, float peak);
// A few delayed, darkened copies: the ground and trees answering a loud sound.
void addEchoes(Signal& s, Rng& rng, float level, float spreadSeconds, int rate = kEffectRate);
// Makes a signal loop without a click: its last `overlap` seconds fade into its start.
Signal loopable(const Signal& s, float overlapSeconds, int rate = kEffectRate);

std::vector<int16_t> toPcm16(const Signal& s);
bool writeMonoWav(const std::filesystem::path& path, const Signal& s, int rate = kEffectRate);
// 8-bit unsigned samples: half the size, enough for speech.
bool writeMono8Wav(const std::filesystem::path& path, const Signal& s, int rate);
bool writeStereoWav(const std::filesystem::path& path, const Signal& left, const Signal& right, int rate);

}  // namespace soundgen
