/*
 * Builds sounds as vectors of floats, nominally -1 to 1, and turns them into WAV files. A sound
 * starts as noise or a sine sweep, is shaped in place by filters and envelopes, layered with
 * mixInto and scaled by normalise; the write functions convert it to integers last. A Signal
 * carries no sample rate, so one rate has to be passed to every step of a sound. Randomness comes
 * from the caller's Rng, which moves on with each draw, so reordering calls changes the result.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "audio/wave/wav_writer.h"

namespace soundgen {

Rng Rng::forName(const std::string& name, uint32_t salt) {
    // The salt alters the starting value, so variants of one name get unrelated seeds; salt 0
    // leaves plain FNV-1a.
    uint32_t h = 2166136261u ^ salt * 16777619u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return Rng(h);
}

namespace {

// Divides through by a0 because Biquad::run has no a0 term; the delays z1 and z2 start at zero.
Biquad fromCoefficients(float b0, float b1, float b2, float a0, float a1, float a2) {
    Biquad q;
    q.b0 = b0 / a0;
    q.b1 = b1 / a0;
    q.b2 = b2 / a0;
    q.a1 = a1 / a0;
    q.a2 = a2 / a0;
    return q;
}

// Staying below half the rate keeps sin(w), and so alpha, positive, which the filters need for
// stability. At 22050 the ceiling is 9922.5 Hz.
float clampHz(float hz, int rate) { return std::clamp(hz, 10.0f, 0.45f * float(rate)); }

}  // namespace

Biquad Biquad::lowpass(float hz, float q, int rate) {
    const float w = kTwoPi * clampHz(hz, rate) / float(rate), c = std::cos(w), alpha = std::sin(w) / (2 * q);
    return fromCoefficients((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::highpass(float hz, float q, int rate) {
    const float w = kTwoPi * clampHz(hz, rate) / float(rate), c = std::cos(w), alpha = std::sin(w) / (2 * q);
    return fromCoefficients((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

// The gain at the centre is 1 whatever q is, so a higher q narrows the band and lets less noise
// through.
Biquad Biquad::bandpass(float hz, float q, int rate) {
    const float w = kTwoPi * clampHz(hz, rate) / float(rate), c = std::cos(w), alpha = std::sin(w) / (2 * q);
    return fromCoefficients(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

// At least one sample, even for zero seconds, so sounds made from a duration are never empty.
int samplesFor(float seconds, int rate) { return std::max(1, int(seconds * float(rate))); }

Signal silence(float seconds, int rate) { return Signal(size_t(samplesFor(seconds, rate)), 0.0f); }

Signal noise(float seconds, Rng& rng, int rate) {
    Signal s(size_t(samplesFor(seconds, rate)));
    for (float& v : s) v = rng.bipolar();
    return s;
}

void filter(Signal& s, Biquad f) {
    for (float& v : s) v = f.run(v);
}

void sweepBandpass(Signal& s, float fromHz, float toHz, float q, int rate) {
    Biquad f = Biquad::bandpass(fromHz, q, rate);
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        if (i % 64 == 0) {
            const float t = float(i) / float(n);
            const Biquad g = Biquad::bandpass(fromHz * std::pow(toHz / fromHz, t), q, rate);
            // Copies the coefficients only: replacing f whole would zero z1 and z2 and click every
            // 64 samples.
            f.b0 = g.b0, f.b1 = g.b1, f.b2 = g.b2, f.a1 = g.a1, f.a2 = g.a2;
        }
        s[i] = f.run(s[i]);
    }
}

void sweepLowpass(Signal& s, float fromHz, float toHz, int rate) {
    Biquad f = Biquad::lowpass(fromHz, 0.707f, rate);
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        if (i % 64 == 0) {
            const float t = float(i) / float(n);
            // The glide is even in pitch, not in Hz: from 200 to 800 it passes 400 halfway. Both
            // ends must be above zero.
            const Biquad g = Biquad::lowpass(fromHz * std::pow(toHz / fromHz, t), 0.707f, rate);
            f.b0 = g.b0, f.b1 = g.b1, f.b2 = g.b2, f.a1 = g.a1, f.a2 = g.a2;
        }
        s[i] = f.run(s[i]);
    }
}

void decayEnvelope(Signal& s, float attack, float tau, int rate) {
    const float dt = 1.0f / float(rate);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) * dt;
        // A zero attack skips the ramp and its division. The decay counts from the end of the
        // attack, so gain is about 0.37 at attack + tau.
        const float a = attack > 0.0f && t < attack ? t / attack : 1.0f;
        const float tail = t < attack ? 0.0f : t - attack;
        s[i] *= a * std::exp(-tail / tau);
    }
}

Signal sineSweep(float seconds, float fromHz, float toHz, float tau, int rate) {
    Signal s(size_t(samplesFor(seconds, rate)));
    float phase = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / float(s.size());
        const float hz = fromHz * std::pow(toHz / fromHz, t);
        // Summing the phase step by step keeps the wave continuous while hz changes; the wrap
        // keeps the float small and precise.
        phase += kTwoPi * hz / float(rate);
        if (phase > kTwoPi) phase -= kTwoPi;
        s[i] = std::sin(phase) * std::exp(-float(i) / float(rate) / tau);
    }
    return s;
}

void mixInto(Signal& dst, const Signal& src, float atSeconds, float gain, int rate) {
    const size_t at = size_t(std::max(0.0f, atSeconds) * float(rate));
    if (dst.size() < at + src.size()) dst.resize(at + src.size(), 0.0f);
    for (size_t i = 0; i < src.size(); ++i) dst[at + i] += src[i] * gain;
}

void normalise(Signal& s, float peak) {
    float m = 0.0f;
    for (float v : s) m = std::max(m, std::fabs(v));
    // Near silence is left alone, as peak / m would blow up. Otherwise quiet signals are raised
    // too: a peak of 0.25 brought to 0.9 is multiplied by 3.6.
    if (m <= 1e-9f) return;
    for (float& v : s) v *= peak / m;
}

void addEchoes(Signal& s, Rng& rng, float level, float spreadSeconds, int rate) {
    // The echoes are taken from this copy, so they don't echo one another. Their delays are about
    // 0.25, 0.5, 0.75 and 1 times the spread, at 1, 0.6, 0.36 and 0.216 of the level.
    const Signal dry = s;
    for (int k = 0; k < 4; ++k) {
        Signal copy = dry;
        filter(copy, Biquad::lowpass(rng.range(600.0f, 1500.0f), 0.707f, rate));
        mixInto(s, copy, spreadSeconds * (0.25f + 0.25f * float(k)) * rng.range(0.8f, 1.2f),
                level * std::pow(0.6f, float(k)), rate);
    }
}

Signal loopable(const Signal& s, float overlapSeconds, int rate) {
    // The result is shorter by the overlap: 10 s with 1 s of overlap gives 9 s. The cap at half
    // keeps the tail clear of the start it is blended into.
    const size_t overlap = std::min(s.size() / 2, size_t(overlapSeconds * float(rate)));
    Signal out(s.begin(), s.end() - std::ptrdiff_t(overlap));
    // The tail that follows the kept part fades in over the start, which fades
    // out correspondingly (equal power), so the end runs on into the start.
    for (size_t i = 0; i < overlap; ++i) {
        const float t = float(i) / float(overlap);
        const float in = std::sin(t * kTwoPi / 4), out_ = std::cos(t * kTwoPi / 4);
        // At i = 0 this is purely the sample after the last kept one, so the wrap is seamless; the
        // start's own sound then takes over.
        out[i] = out[i] * in + s[s.size() - overlap + i] * out_;
    }
    return out;
}

std::vector<int16_t> toPcm16(const Signal& s) {
    std::vector<int16_t> out(s.size());
    // Clamping first stops loud peaks from wrapping round to the opposite sign. Full scale is
    // 32767 both ways.
    for (size_t i = 0; i < s.size(); ++i) out[i] = int16_t(std::lround(std::clamp(s[i], -1.0f, 1.0f) * 32767.0f));
    return out;
}

// The folder must exist already; a file that can't be opened gives false.
bool writeMonoWav(const std::filesystem::path& path, const Signal& s, int rate) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << encodeWav16(toPcm16(s), 1, uint32_t(rate));
    return out.good();
}

bool writeMono8Wav(const std::filesystem::path& path, const Signal& s, int rate) {
    std::vector<uint8_t> bytes(s.size());
    // 8-bit WAV is unsigned with silence at 128, so samples run from 1 to 255.
    for (size_t i = 0; i < s.size(); ++i) bytes[i] = uint8_t(128 + std::lround(std::clamp(s[i], -1.0f, 1.0f) * 127.0f));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << encodeWav8(bytes, 1, uint32_t(rate));
    return out.good();
}

bool writeStereoWav(const std::filesystem::path& path, const Signal& left, const Signal& right, int rate) {
    const size_t n = std::max(left.size(), right.size());
    // Left and right alternate; the zeros pad out whichever side is shorter.
    Signal both(2 * n, 0.0f);
    for (size_t i = 0; i < left.size(); ++i) both[2 * i] = left[i];
    for (size_t i = 0; i < right.size(); ++i) both[2 * i + 1] = right[i];
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << encodeWav16(toPcm16(both), 2, uint32_t(rate));
    return out.good();
}

}  // namespace soundgen
