/*
 * Builds each named ambience from filtered noise and summed sines. makeAmbience picks the recipe
 * by name and hands it one random generator made from that name, so adding or reordering random
 * draws in a recipe alters everything drawn after them. The loops are made longer than needed and
 * closed by loopable, with the extra length as its overlap. Music instead grows from empty
 * channels at kMusicRate, which each helper call on that path must be given.
 */
#include "ambience.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace soundgen {

namespace {

// Searching backwards from position 0 can match only at index 0, so the rest of the string is not
// scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// ---- Vehicle loops ----

// An engine: firing pulses at `hz` through the exhaust's resonance, with
// rumble. Periodic parts have whole cycles in the loop; the noise is faded round.
Signal engineLoop(float seconds, float hz, float roughness, float clankHz, float whine, Rng& rng) {
    // The extra 0.3 s is the overlap handed to loopable below, so the two values must change
    // together.
    const int n = samplesFor(seconds + 0.3f);
    const float loopN = float(samplesFor(seconds));
    // For example, 28.3 Hz over 2 s is 56.6 cycles, rounded to 57, which gives 28.5 Hz. A
    // fractional count would make the wave jump where the loop restarts.
    const float f = std::round(hz * seconds) / seconds;  // whole cycles per loop
    Signal out(size_t(n), 0.0f);
    for (int i = 0; i < n; ++i) {
        const float phase = kTwoPi * f * float(i) / float(kEffectRate);
        float v = 0.0f;
        // Whole multiples of the phase close with the loop as well. The fixed offset per harmonic
        // keeps their peaks from piling up at one instant.
        for (int h = 1; h <= 8; ++h) v += std::sin(phase * float(h) + float(h) * 0.7f) / std::sqrt(float(h));
        out[size_t(i)] = v * 0.25f;
        // The factor 23 must stay whole for the same reason. At 52 Hz the whine sits at 1196 Hz,
        // above the lowpass that follows, so it is softened.
        if (whine > 0.0f) out[size_t(i)] += whine * std::sin(phase * 23.0f) * 0.2f;
    }
    (void)loopN;
    filter(out, Biquad::lowpass(hz * 10.0f));
    Signal rumble = noise(seconds + 0.3f, rng);
    // Roughness both brightens and raises the rumble: 0.2 gives a 330 Hz cutoff at gain 0.7, and
    // 1.0 gives 650 Hz at gain 1.5.
    filter(rumble, Biquad::lowpass(250.0f + 400.0f * roughness));
    mixInto(out, rumble, 0, 0.5f + roughness);
    if (clankHz > 0.0f) {
        // Track links meeting the sprockets: irregular metallic knocks.
        const float step = 1.0f / clankHz;
        // Each step varies by 15 percent either way, so 11 knocks a second come 0.077 to 0.105 s
        // apart. They run on through the surplus, so the overlap has knocks too.
        for (float t = 0.0f; t < seconds + 0.3f; t += step * rng.range(0.85f, 1.15f)) {
            Signal knock = noise(0.05f, rng);
            filter(knock, Biquad::bandpass(rng.range(700, 1600), 3.0f));
            decayEnvelope(knock, 0.001f, 0.012f);
            mixInto(out, knock, t, rng.range(0.6f, 1.4f) * 1.5f);
        }
    }
    Signal looped = loopable(out, 0.3f);
    // Normalising comes last because the crossfade can change the peak.
    normalise(looped, 0.85f);
    return looped;
}

Signal flamesLoop(Rng& rng) {
    Signal out = noise(3.4f, rng);
    filter(out, Biquad::lowpass(700));
    // About 47 crackles a second over the low roar. The latest start, 3.35 s, plus 0.02 s still
    // ends inside the 3.4 s bed.
    for (int i = 0; i < 160; ++i) {
        Signal pop = noise(0.02f, rng);
        filter(pop, Biquad::bandpass(rng.range(1200, 4000), 1.5f));
        decayEnvelope(pop, 0.0005f, 0.004f);
        mixInto(out, pop, rng.range(0, 3.35f), rng.range(0.5f, 2.5f));
    }
    Signal looped = loopable(out, 0.4f);
    normalise(looped, 0.8f);
    return looped;
}

// ---- Background layers (stereo loops) ----

void backgroundCombat(bool night, Rng& rng, Signal& left, Signal& right) {
    const float seconds = 12.4f;
    // Each channel draws its own noise, so the bed sounds wide and not centred.
    left = noise(seconds, rng);
    right = noise(seconds, rng);
    filter(left, Biquad::lowpass(160));
    filter(right, Biquad::lowpass(160));
    for (float& v : left) v *= 0.3f;
    for (float& v : right) v *= 0.3f;
    // Roughly three events a second by day, and about one a second by night.
    const int events = night ? 14 : 40;
    for (int i = 0; i < events; ++i) {
        const float t = rng.range(0, seconds - 1.5f);
        const float pan = rng.uniform();
        Signal e;
        if (rng.uniform() < 0.35f) {
            // Distant artillery.
            e = noise(2.5f, rng);
            sweepLowpass(e, 500, 80);
            decayEnvelope(e, 0.01f, 0.6f);
            for (float& v : e) v *= 2.0f;
        } else {
            // A distant burst of small-arms fire.
            const int shots = int(rng.range(1, 9));
            // Even nine shots 0.15 s apart last only 1.4 s, within the 1.5 s kept free after the
            // latest start.
            const float gap = rng.range(0.06f, 0.15f);
            for (int s = 0; s < shots; ++s) {
                Signal shot = noise(0.2f, rng);
                filter(shot, Biquad::lowpass(rng.range(700, 1400)));
                decayEnvelope(shot, 0.001f, 0.03f);
                // The event starts empty here, so this relies on mixInto lengthening its target.
                mixInto(e, shot, float(s) * gap, 1.0f);
            }
        }
        // The same event goes to both sides and only the gains place it. A pan of 0.25 gives
        // weights of 0.75 and 0.25, each then varied by its own draw.
        mixInto(left, e, t, (1.0f - pan) * rng.range(0.3f, 1.0f));
        mixInto(right, e, t, pan * rng.range(0.3f, 1.0f));
    }
    left = loopable(left, 1.0f);
    right = loopable(right, 1.0f);
}

// Gusts come from two slow sines multiplied together, mapped to a gain between 1 - gustDepth and
// 1. A depth of 0.7 therefore swings from 0.3 to 1. Noise and gust phase are drawn per side, so
// the two ears do not swell in step.
void windLayer(Rng& rng, Signal& left, Signal& right, float brightHz, float gustDepth, float seconds) {
    for (Signal* side : {&left, &right}) {
        *side = noise(seconds + 1.0f, rng);
        sweepBandpass(*side, brightHz, brightHz * 0.6f, 0.6f);
        const float phase = rng.range(0, kTwoPi);
        for (size_t i = 0; i < side->size(); ++i) {
            const float t = float(i) / kEffectRate;
            (*side)[i] *= 1.0f - gustDepth + gustDepth * (0.5f + 0.5f * std::sin(kTwoPi * t / 3.7f + phase) *
                                                                     std::sin(kTwoPi * t / 1.9f + 2 * phase));
        }
        *side = loopable(*side, 1.0f);
    }
}

void rainLayer(Rng& rng, Signal& left, Signal& right) {
    for (Signal* side : {&left, &right}) {
        *side = noise(9.0f, rng);
        // The two filters leave hiss between 1500 and 7000 Hz as the bed, and about a hundred
        // short drops a second give it grain.
        filter(*side, Biquad::highpass(1500));
        filter(*side, Biquad::lowpass(7000));
        for (float& v : *side) v *= 0.4f;
        for (int i = 0; i < 900; ++i) {
            Signal drop = noise(0.01f, rng);
            filter(drop, Biquad::bandpass(rng.range(2000, 6000), 2));
            decayEnvelope(drop, 0.0003f, 0.002f);
            mixInto(*side, drop, rng.range(0, 8.9f), rng.range(0.3f, 1.2f));
        }
        *side = loopable(*side, 0.8f);
    }
}

// ---- Music ----

float noteHz(int midi) { return 440.0f * std::pow(2.0f, float(midi - 69) / 12.0f); }

// A voice of brass or strings: a few harmonics under a soft attack and release.
void addNote(Signal& left, Signal& right, float at, float length, int midi, float gain, float pan, bool brass) {
    // The extra 0.3 s holds the release, which has fallen to about 2 percent (e to the -3.75) when
    // the buffer ends, so the cut makes no click.
    const int n = samplesFor(length + 0.3f, kMusicRate);
    Signal s(size_t(n), 0.0f);
    const float hz = noteHz(midi);
    // The highest melody note, 74, is 587 Hz, so its eighth harmonic is near 4.7 kHz, well below
    // half of kMusicRate.
    const int harmonics = brass ? 8 : 5;
    for (int i = 0; i < n; ++i) {
        const float t = float(i) / kMusicRate;
        const float vibrato = 1.0f + 0.004f * std::sin(kTwoPi * 5.5f * t);
        float v = 0.0f;
        for (int h = 1; h <= harmonics; ++h)
            v += std::sin(kTwoPi * hz * float(h) * vibrato * t) * (brass ? 1.0f / float(h) : 1.0f / float(h * h));
        const float attack = std::min(1.0f, t / (brass ? 0.04f : 0.15f));
        const float release = t > length ? std::exp(-(t - length) / 0.08f) : 1.0f;
        // Brass sinks from full level towards a floor of 0.3, which accents the start of the note;
        // strings hold steady.
        s[size_t(i)] = v * attack * release * (brass ? std::exp(-t * 0.6f) * 0.7f + 0.3f : 1.0f);
    }
    mixInto(left, s, at, gain * (1.0f - pan), kMusicRate);
    mixInto(right, s, at, gain * pan, kMusicRate);
}

// The skin noise is mixed into the sweep first, and the result goes equally to both sides, so the
// drum sits in the centre.
void addDrum(Signal& left, Signal& right, float at, float gain, Rng& rng) {
    Signal d = sineSweep(0.8f, 110, 55, 0.25f, kMusicRate);
    Signal skin = noise(0.3f, rng, kMusicRate);
    filter(skin, Biquad::lowpass(900, 0.707f, kMusicRate));
    decayEnvelope(skin, 0.001f, 0.05f, kMusicRate);
    mixInto(d, skin, 0, 0.6f, kMusicRate);
    mixInto(left, d, at, gain, kMusicRate);
    mixInto(right, d, at, gain, kMusicRate);
}

struct Phrase {
    // The melody needs notesPerBar entries for each chord, or tune and harmony end apart: 32 notes
    // over 8 chords in the intro.
    std::vector<int> melody;  // MIDI notes, 0 a rest
    std::vector<int> chords;  // root of each bar
    float beat;               // seconds per note
    int notesPerBar;
    bool minor;
};

void playPhrase(const Phrase& p, Rng& rng, Signal& left, Signal& right, bool drums) {
    // A rest adds no note but still takes up its beat, because start times come from the index.
    for (size_t i = 0; i < p.melody.size(); ++i)
        if (p.melody[i] > 0) addNote(left, right, float(i) * p.beat, p.beat * 0.9f, p.melody[i], 0.5f, 0.45f, true);
    const float bar = p.beat * float(p.notesPerBar);
    for (size_t b = 0; b < p.chords.size(); ++b) {
        const int root = p.chords[b];
        // Builds a triad on the root: 50 in minor gives 50, 53, 57, and 46 in major gives 46, 50,
        // 53. One flag sets the quality of every bar.
        for (int interval : {0, p.minor ? 3 : 4, 7})
            addNote(left, right, float(b) * bar, bar * 0.95f, root + interval, 0.22f, interval == 0 ? 0.3f : 0.7f,
                    false);
        if (drums)
            for (int k = 0; k < p.notesPerBar; k += 2) addDrum(left, right, float(b) * bar + float(k) * p.beat, 0.35f, rng);
    }
}

// Any name other than the two tested gets the elegy, so an unknown theme still produces music.
void music(const std::string& name, Rng& rng, Signal& left, Signal& right) {
    Phrase p;
    if (name == "music intro") {
        // A march in D minor.
        p = {{62, 62, 65, 69, 67, 65, 64, 62, 60, 64, 67, 70, 69, 67, 65, 64, 62, 65, 69, 74, 72, 70, 69, 67,
              65, 64, 62, 61, 62, 0, 62, 0},
             {50, 48, 46, 45, 50, 46, 45, 50}, 0.3f, 4, true};
        playPhrase(p, rng, left, right, true);
    } else if (name == "music splash") {
        // A fanfare in B flat.
        p = {{58, 0, 58, 62, 65, 0, 65, 70, 69, 67, 65, 62, 63, 65, 70, 0}, {46, 51, 53, 46}, 0.22f, 4, false};
        playPhrase(p, rng, left, right, true);
    } else {
        // A slow elegy in A minor.
        p = {{69, 72, 71, 69, 67, 65, 64, 0, 65, 69, 67, 65, 64, 62, 64, 0}, {45, 41, 43, 40}, 0.75f, 4, true};
        playPhrase(p, rng, left, right, false);
    }
    // The sides are normalised separately, which evens out the level difference left by panning.
    normalise(left, 0.8f);
    normalise(right, 0.8f);
}

}  // namespace

// The result is reset before the name is matched, so a failed call leaves it empty.
bool makeAmbience(const std::string& name, MadeSound& out) {
    Rng rng = Rng::forName(name);
    out = MadeSound{};
    if (name == "vehicle loop engine idle") out.left = engineLoop(2.0f, 28.0f, 0.2f, 0.0f, 0.0f, rng);
    else if (name == "vehicle loop engine idle heavy") out.left = engineLoop(2.0f, 21.0f, 0.5f, 0.0f, 0.0f, rng);
    else if (name == "vehicle loop move wheeled light") out.left = engineLoop(2.0f, 52.0f, 0.4f, 0.0f, 0.3f, rng);
    else if (name == "vehicle loop move wheeled medium") out.left = engineLoop(2.0f, 44.0f, 0.6f, 0.0f, 0.35f, rng);
    else if (name == "vehicle loop move wheeled heavy") out.left = engineLoop(2.0f, 37.0f, 0.8f, 0.0f, 0.4f, rng);
    else if (name == "vehicle loop move light track") out.left = engineLoop(2.0f, 48.0f, 0.6f, 11.0f, 0.2f, rng);
    else if (name == "vehicle loop move medium track") out.left = engineLoop(2.0f, 40.0f, 0.8f, 9.0f, 0.25f, rng);
    else if (name == "vehicle loop move heavy track") out.left = engineLoop(2.0f, 32.0f, 1.0f, 7.0f, 0.3f, rng);
    else if (name == "flames") out.left = flamesLoop(rng);
    else if (name == "background day combat") backgroundCombat(false, rng, out.left, out.right);
    else if (name == "background night combat") backgroundCombat(true, rng, out.left, out.right);
    else if (name == "background wind") windLayer(rng, out.left, out.right, 500.0f, 0.7f, 10.0f);
    else if (name == "background fog") windLayer(rng, out.left, out.right, 180.0f, 0.3f, 10.0f);
    else if (name == "background rain") rainLayer(rng, out.left, out.right);
    else if (name == "chat squawk") {
        out.left = noise(0.08f, rng);
        filter(out.left, Biquad::bandpass(1800, 1.0f));
        // Equal start and end frequencies with a 10 s decay make a steady tone; the second beep
        // starts at 0.2 s, just after the first ends at 0.19 s.
        Signal beep = sineSweep(0.12f, 1250, 1250, 10.0f);
        Signal beep2 = sineSweep(0.12f, 1650, 1650, 10.0f);
        mixInto(out.left, beep, 0.07f, 0.6f);
        mixInto(out.left, beep2, 0.2f, 0.6f);
        normalise(out.left, 0.7f);
    } else if (startsWith(name, "music ")) {
        out.rate = kMusicRate;
        music(name, rng, out.left, out.right);
    } else {
        return false;
    }
    // The background recipes leave their level unset, so both sides are brought to it here.
    if (startsWith(name, "background ")) {
        normalise(out.left, 0.7f);
        normalise(out.right, 0.7f);
    }
    return true;
}

}  // namespace soundgen
