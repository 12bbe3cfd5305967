/*
 * Synthesises one-shot battle sounds, each a single channel, from an effect name and a variant
 * number. makeEffect first asks gunSpecFor whether the name is a gun, then walks a chain of name
 * tests in which the order matters where prefixes overlap. gunReport is the shared blast: gunFire
 * repeats it into bursts, while launcher and explosion layer more sound on it. The variant only
 * feeds the random generator, so variants follow the same recipe with different draws. Recipes mix
 * their layers at relative gains and normalise at the end, so those gains set balance, not final
 * loudness.
 */
#include "effects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace soundgen {

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// ---- Weapons ----

struct GunSpec {
    // The order of these fields is fixed by the table in gunSpecFor and by the brace initialisers
    // in launcher, explosion and makeEffect, which fill them by position.
    float calibre;     // mm
    // At 0, gunFire ignores both guns and burst.
    float roundsPerMinute;  // 0: a single shot
    int guns;          // guns firing together
    float burst;       // seconds of fire
    float sharpness;   // 0..1: barrel length and muzzle velocity
};

// One report: the muzzle crack, the body of the blast, a low thump and the
// tail rolling away, all growing deeper and longer with the calibre.
Signal gunReport(const GunSpec& gun, Rng& rng) {
    // Maps the calibre on a log scale, with 5 mm at 0 and 155 mm at 1: 7.62 mm gives about 0.12,
    // 20 mm 0.40 and 75 mm 0.79. The clamp holds larger calibres at 1, such as the 170 mm that
    // explosion can ask for. The calibre must be above zero for the logarithm.
    const float size = std::clamp(std::log(gun.calibre / 5.0f) / std::log(155.0f / 5.0f), 0.0f, 1.0f);
    // A 7.62 mm round lasts about 0.37 s and a 155 mm one 3.7 s.
    const float length = 0.3f + 3.2f * size * size + 0.2f * size;
    Signal out = silence(length);
    Signal crack = noise(0.004f + 0.012f * size, rng);
    filter(crack, Biquad::highpass(1800.0f - 900.0f * size));
    // Sharpness is used only for the crack, in its decay here and its gain below. Guns of one
    // calibre such as the three 75s therefore share the same settings for body, thump and tail.
    decayEnvelope(crack, 0.0005f, 0.002f + 0.006f * size + 0.003f * gun.sharpness);
    mixInto(out, crack, 0.0f, 0.9f + 0.3f * gun.sharpness);
    Signal body = noise(length, rng);
    // The added 260 Hz keeps the cutoff above zero when size reaches 1.
    filter(body, Biquad::lowpass(4200.0f * (1.0f - size) + 260.0f, 0.8f));
    decayEnvelope(body, 0.001f, 0.015f + 0.22f * size);
    mixInto(out, body, 0.0f, 1.2f);
    // The thump slides down from 170 to 55 Hz for the smallest calibre, and from 50 to 30 Hz for
    // the largest.
    Signal thump = sineSweep(length, 170.0f - 120.0f * size, 55.0f - 25.0f * size, 0.02f + 0.32f * size);
    mixInto(out, thump, 0.0f, 0.5f + 0.7f * size);
    Signal tail = noise(length, rng);
    sweepLowpass(tail, 1500.0f * (1.0f - size) + 400.0f, 150.0f);
    decayEnvelope(tail, 0.02f + 0.05f * size, 0.08f + 0.9f * size);
    mixInto(out, tail, 0.01f, 0.35f + 0.25f * size);
    // Echoes go on last so that they repeat all four layers together.
    addEchoes(out, rng, 0.18f + 0.1f * size, 0.25f + 0.6f * size);
    return out;
}

Signal gunFire(const GunSpec& gun, Rng& rng) {
    if (gun.roundsPerMinute <= 0.0f) {
        Signal s = gunReport(gun, rng);
        normalise(s, 0.95f);
        return s;
    }
    const float interval = 60.0f / gun.roundsPerMinute;
    Signal out;
    for (int g = 0; g < gun.guns; ++g) {
        // Spreads the guns evenly across one interval so that they interleave. Three guns at 600
        // rounds a minute start near 0, 0.033 and 0.067 s, each up to 0.01 s late.
        const float offset = interval * float(g) / float(gun.guns) + rng.range(0.0f, 0.01f);
        // Only the start of a round is held to the burst; the last one rings out in full. The
        // jitter of 3 percent builds up from round to round, and each round is a fresh report, so
        // the burst does not sound like one sample repeated.
        for (float t = offset; t < gun.burst; t += interval * rng.range(0.97f, 1.03f))
            mixInto(out, gunReport(gun, rng), t, rng.range(0.8f, 1.0f));
    }
    normalise(out, 0.95f);
    return out;
}

// Calibres and rates of the named guns.
bool gunSpecFor(const std::string& name, GunSpec& spec) {
    // Built once, on the first call, and matched on the whole name. Every row with a rate also has
    // a burst above zero, which gunFire needs to produce any rounds.
    static const std::map<std::string, GunSpec> guns = {
        {"gun pistol", {9, 0, 1, 0, 0.2f}},          {"gun smg", {9, 600, 1, 0.5f, 0.2f}},
        {"gun thompson", {11.4f, 700, 1, 0.5f, 0.1f}}, {"gun m3 grease", {11.4f, 450, 1, 0.55f, 0.1f}},
        {"gun sten", {9, 550, 1, 0.5f, 0.15f}},      {"gun mp40", {9, 500, 1, 0.55f, 0.2f}},
        {"gun rifle", {7.62f, 0, 1, 0, 0.8f}},       {"gun garand", {7.62f, 0, 1, 0, 0.85f}},
        {"gun springfield", {7.62f, 0, 1, 0, 0.9f}}, {"gun lee-enfield", {7.7f, 0, 1, 0, 0.85f}},
        {"gun kar98k", {7.92f, 0, 1, 0, 0.9f}},      {"gun g43", {7.92f, 0, 1, 0, 0.85f}},
        {"gun 6mm italian", {6.5f, 0, 1, 0, 0.7f}},  {"gun 7 bar", {7.62f, 500, 1, 0.6f, 0.85f}},
        {"gun 7 single", {7.62f, 0, 1, 0, 0.85f}},   {"gun m1917", {7.62f, 450, 1, 0.7f, 0.85f}},
        {"gun m1919", {7.62f, 500, 1, 0.7f, 0.85f}}, {"gun bren", {7.7f, 500, 1, 0.6f, 0.85f}},
        {"gun vickers", {7.7f, 450, 1, 0.7f, 0.85f}}, {"gun 7 coax", {7.62f, 550, 1, 0.6f, 0.8f}},
        {"gun 7 lmg", {7.62f, 600, 1, 0.6f, 0.85f}}, {"gun 7 lmg x2", {7.62f, 600, 2, 0.6f, 0.85f}},
        {"gun 7 lmg x3", {7.62f, 600, 3, 0.6f, 0.85f}}, {"gun mg42", {7.92f, 1200, 1, 0.6f, 0.9f}},
        {"gun mg42 x2", {7.92f, 1200, 2, 0.6f, 0.9f}}, {"gun mg42 x3", {7.92f, 1200, 3, 0.6f, 0.9f}},
        {"gun 7 assault rifle", {7.62f, 600, 1, 0.4f, 0.6f}}, {"gun m1 carbine", {6.0f, 0, 1, 0, 0.4f}},
        {"gun mp44", {7.92f, 550, 1, 0.45f, 0.6f}},  {"gun 12 dshk", {12.7f, 600, 1, 0.7f, 0.9f}},
        {"gun 12 m2", {12.7f, 500, 1, 0.7f, 0.9f}},  {"gun 14 kpvt", {14.5f, 600, 1, 0.7f, 0.95f}},
        {"gun 20", {20, 280, 1, 0.65f, 0.9f}},       {"gun 37", {37, 0, 1, 0, 0.8f}},
        {"gun 50", {50, 0, 1, 0, 0.8f}},             {"gun 75", {75, 0, 1, 0, 0.6f}},
        {"gun 75l", {75, 0, 1, 0, 0.85f}},           {"gun 75ll", {75, 0, 1, 0, 1.0f}},
        {"gun 88l", {88, 0, 1, 0, 0.85f}},           {"gun 88ll", {88, 0, 1, 0, 1.0f}},
        {"gun 105", {105, 0, 1, 0, 0.6f}},           {"gun 155", {155, 0, 1, 0, 0.6f}},
    };
    auto it = guns.find(name);
    if (it != guns.end()) {
        spec = it->second;
        return true;
    }
    // The rocket shares the prefix but has its own recipe in makeEffect; without this exclusion it
    // would come out as machine-gun fire.
    if (!startsWith(name, "air ") || name == "air rocket") return false;
    // Aircraft guns: "air <gun> <rounds per minute> [xN] <range>".
    spec = GunSpec{7.92f, 900, 1, 1.1f, 0.8f};
    // A name with none of these marks keeps the 7.92 mm default. If several match, the last test
    // wins.
    if (name.find("50cal") != std::string::npos) spec.calibre = 12.7f;
    if (name.find("mg131") != std::string::npos) spec.calibre = 13.0f;
    if (name.find("mg-ff") != std::string::npos || name.find("mg151-20") != std::string::npos) spec.calibre = 20.0f;
    if (name.find("30mm") != std::string::npos) spec.calibre = 30.0f;
    std::istringstream words(name);
    std::string word;
    // Keeps the first number that fits as the rate, so a later number in the name cannot replace
    // it.
    bool rateSeen = false;
    while (words >> word) {
        // Takes "x6" as six guns. A word such as "50cal" or "30mm" also starts with a digit, but
        // reads as 50 or 30 and falls below the 200 needed for a rate. The casts are there because
        // isdigit is undefined for negative char values.
        if (word.size() > 1 && word[0] == 'x' && std::isdigit(static_cast<unsigned char>(word[1])))
            spec.guns = std::atoi(word.c_str() + 1);
        else if (!rateSeen && std::isdigit(static_cast<unsigned char>(word[0])) && std::atoi(word.c_str()) >= 200 &&
                 std::atoi(word.c_str()) <= 1500) {
            spec.roundsPerMinute = float(std::atoi(word.c_str()));
            rateSeen = true;
        }
    }
    return true;
}

// ---- Rockets, launchers and mortars ----

Signal whoosh(float seconds, float fromHz, float toHz, Rng& rng) {
    Signal s = noise(seconds, rng);
    sweepBandpass(s, fromHz, toHz, 1.2f);
    for (size_t i = 0; i < s.size(); ++i) {
        // Here t is the fraction of the sound that has passed, not seconds.
        const float t = float(i) / float(s.size());
        // A quarter sine rises over the first sixth, and a straight fall to zero runs across the
        // whole length, so neither end clicks. The loudest part comes at about a sixth of the way
        // in.
        s[i] *= std::sin(std::min(1.0f, t * 6.0f) * kTwoPi / 4) * (1.0f - t);
    }
    return s;
}

Signal launcher(float bang, float flight, float pitch, Rng& rng) {
    // The blast borrows a gun of 20 to 60 mm: a bang of 0.3 gives 32 mm.
    Signal out = gunReport(GunSpec{20.0f + 40.0f * bang, 0, 1, 0, 0.3f}, rng);
    // gunReport returns its sound without normalising it, so this scaling sets the blast against
    // the whoosh before both are normalised.
    for (float& v : out) v *= 0.6f + 0.4f * bang;
    mixInto(out, whoosh(flight, 2200.0f * pitch, 700.0f * pitch, rng), 0.02f, 1.4f);
    normalise(out, 0.95f);
    return out;
}

// The calibre argument works as a shift in Hz, and the callers pass 20 and 45. Those start the
// sweep at 200 and 175 Hz and centre the noise at 300 and 275 Hz. It must stay well below 220 to
// keep both frequencies positive.
Signal mortar(float calibre, Rng& rng) {
    Signal out = sineSweep(0.6f, 220.0f - calibre, 80.0f, 0.09f);
    Signal body = noise(0.6f, rng);
    filter(body, Biquad::bandpass(320.0f - calibre, 1.5f));
    decayEnvelope(body, 0.002f, 0.06f);
    mixInto(out, body, 0.0f, 2.0f);
    addEchoes(out, rng, 0.2f, 0.4f);
    normalise(out, 0.9f);
    return out;
}

// ---- Explosions and impacts ----

Signal explosion(float size, Rng& rng) {
    // The single letter after "explosion " gives the size in steps of a fourteenth, from a at 0 to
    // o at 1. Bombs start at 0.6 and add 0.13 a step, so the fifth reaches 1.12; the formulas here
    // have to cope with sizes above 1.
    const float length = 1.0f + 4.0f * size;
    Signal out = gunReport(GunSpec{30.0f + 140.0f * size, 0, 1, 0, 0.2f}, rng);
    Signal rumble = noise(length, rng);
    // The starting cutoff falls as size grows and stays positive only below a size of about 1.78.
    sweepLowpass(rumble, 1600.0f - 900.0f * size, 90.0f);
    decayEnvelope(rumble, 0.01f, 0.25f + 1.0f * size);
    mixInto(out, rumble, 0.0f, 1.6f);
    // Earth and debris falling back.
    const int bits = int(10 + 60 * size);
    // From 10 bits at size 0 to 70 at size 1, none before 0.25 s, so that the blast is heard
    // first.
    for (int i = 0; i < bits; ++i) {
        Signal bit = noise(0.03f, rng);
        filter(bit, Biquad::bandpass(rng.range(800.0f, 3500.0f), 2.0f));
        decayEnvelope(bit, 0.001f, 0.008f);
        mixInto(out, bit, rng.range(0.25f, 0.6f + 1.5f * size), rng.range(0.02f, 0.12f));
    }
    addEchoes(out, rng, 0.3f, 0.5f + 1.0f * size);
    normalise(out, 0.97f);
    return out;
}

// A struck object rings at its partials.
Signal ring(float baseHz, const std::vector<float>& ratios, float tau, Rng& rng) {
    Signal out;
    for (size_t k = 0; k < ratios.size(); ++k) {
        // Five decay times is long enough for a partial to fade to under 1 percent. Later partials
        // die faster and are quieter: the third gets half of tau and its gain divided by 1.6. The
        // slight droop in pitch is half a percent.
        Signal p = sineSweep(tau * 5.0f, baseHz * ratios[k], baseHz * ratios[k] * 0.995f, tau / (1.0f + 0.5f * k));
        mixInto(out, p, 0.0f, rng.range(0.5f, 1.0f) / (1.0f + 0.3f * k));
    }
    return out;
}

Signal impact(float lowpassHz, float highpassHz, float tau, float length, Rng& rng) {
    Signal s = noise(length, rng);
    // The two filters leave the band between highpassHz and lowpassHz. The arguments run upper
    // limit first: 900, 60 is a dull thud and 8000, 1000 a hard tick.
    filter(s, Biquad::lowpass(lowpassHz));
    filter(s, Biquad::highpass(highpassHz));
    decayEnvelope(s, 0.0005f, tau);
    return s;
}

Signal bulletHit(const std::string& surface, Rng& rng) {
    Signal out;
    if (surface == "ground") {
        out = impact(900, 60, 0.03f, 0.25f, rng);
        mixInto(out, sineSweep(0.15f, 120, 60, 0.03f), 0, 0.6f);
    } else if (surface == "rock") {
        out = impact(7000, 800, 0.012f, 0.2f, rng);
        // About seven in ten hits on rock add a ricochet whine that slides down to 1200 Hz, so
        // variants can differ in whether they have one.
        if (rng.uniform() < 0.7f) mixInto(out, sineSweep(0.5f, rng.range(2500, 4000), 1200, 0.2f), 0.01f, 0.35f);
    } else if (surface == "water") {
        out = impact(2500, 300, 0.06f, 0.35f, rng);
        // Short chirps that rise in pitch, scattered after the splash, sound like bubbles.
        for (int i = 0; i < 6; ++i)
            mixInto(out, sineSweep(0.04f, rng.range(600, 1400), rng.range(1500, 2500), 0.015f), rng.range(0.02f, 0.2f),
                    0.2f);
    } else if (surface == "wood") {
        out = ring(rng.range(380, 460), {1.0f, 2.3f, 3.9f}, 0.03f, rng);
        mixInto(out, impact(3000, 200, 0.01f, 0.1f, rng), 0, 0.8f);
    } else if (surface == "building") {
        out = impact(2600, 150, 0.025f, 0.3f, rng);
        mixInto(out, impact(6000, 1500, 0.05f, 0.3f, rng), 0.01f, 0.3f);  // plaster dust
    } else if (surface == "concrete") {
        out = impact(8000, 1000, 0.008f, 0.2f, rng);
        mixInto(out, impact(1500, 100, 0.02f, 0.2f, rng), 0, 0.5f);
    } else {
        // An unknown surface returns an empty signal, which makeEffect turns into a false result.
        return out;
    }
    normalise(out, 0.9f);
    return out;
}

Signal footstep(const std::string& surface, bool crawl, Rng& rng) {
    Signal out;
    if (crawl) {
        out = noise(0.6f, rng);
        // When crawling, the surface only chooses the centre of the noise band; names other than
        // these two share 1100 Hz.
        filter(out, Biquad::bandpass(surface == "pavement" ? 2500.0f : (surface == "solid" ? 1800.0f : 1100.0f), 0.8f));
        // Half a sine wave over the whole length swells and fades as a drag, with no moment of
        // impact.
        for (size_t i = 0; i < out.size(); ++i) out[i] *= std::sin(float(i) / float(out.size()) * kTwoPi / 2);
    } else if (surface == "water") {
        out = impact(2000, 200, 0.09f, 0.4f, rng);
        for (int i = 0; i < 8; ++i)
            mixInto(out, sineSweep(0.05f, rng.range(500, 1100), rng.range(1200, 2000), 0.02f), rng.range(0.0f, 0.25f),
                    0.15f);
    } else if (surface == "snow") {
        // Snow is twelve tiny crunches within 0.15 s, mixed into an empty signal that mixInto has
        // to lengthen.
        for (int i = 0; i < 12; ++i) mixInto(out, impact(5000, 1200, 0.006f, 0.02f, rng), rng.range(0, 0.15f), 0.5f);
    } else if (surface == "pavement") {
        out = impact(6000, 600, 0.012f, 0.15f, rng);
        mixInto(out, impact(900, 80, 0.02f, 0.15f, rng), 0.0f, 0.6f);
    } else if (surface == "solid") {
        out = impact(3000, 200, 0.02f, 0.2f, rng);
    } else {
        // Any other surface lands here, so unlike bulletHit an unknown name still gives a step.
        out = impact(900, 60, 0.04f, 0.25f, rng);
        mixInto(out, impact(3000, 800, 0.03f, 0.2f, rng), 0.02f, 0.2f);  // grass
    }
    normalise(out, 0.6f);
    return out;
}

Signal collapse(float size, bool wood, bool leaves, Rng& rng) {
    const float length = 1.2f + 4.5f * size;
    Signal out = noise(length, rng);
    sweepLowpass(out, leaves ? 4000.0f : 1400.0f, leaves ? 1200.0f : 200.0f);
    decayEnvelope(out, 0.05f, 0.3f + size);
    // The count grows with size: 15 pieces for the wooden fence at 0.05 and 24 for the wall at
    // 0.2.
    const int pieces = int(12 + 60 * size);
    for (int i = 0; i < pieces; ++i) {
        // Wood is tested before leaves here, while the noise bed above looks only at leaves. The
        // callers set at most one of them.
        Signal piece = wood ? ring(rng.range(250, 600), {1.0f, 2.6f}, 0.04f, rng)
                            : impact(leaves ? 5000.0f : 3000.0f, leaves ? 1500.0f : 150.0f, 0.02f, 0.12f, rng);
        // Pieces start within the first 80 percent, which leaves time for the last ones to settle.
        mixInto(out, piece, rng.range(0.0f, length * 0.8f), rng.range(0.1f, 0.5f));
    }
    // Only masonry gets this low ground rumble.
    if (!wood && !leaves) mixInto(out, sineSweep(length, 70, 40, 0.5f + size), 0.0f, 0.4f);
    normalise(out, 0.92f);
    return out;
}

// ---- Aircraft ----

Signal propeller(float seconds, float bladeHz, bool dive, Rng& rng) {
    Signal out(size_t(samplesFor(seconds)), 0.0f);
    float phase = 0.0f;
    for (size_t i = 0; i < out.size(); ++i) {
        // As a fraction of the flight, t drives the pitch. In a dive it climbs to about 1.19 at
        // three quarters, then drops to 0.8; an approach holds 1.05 until 0.7 and ends at 0.85.
        const float t = float(i) / float(out.size());
        // Approaching: louder and (passing at the end) falling in pitch.
        const float pitch = dive ? 1.0f + 0.25f * t - 0.45f * std::max(0.0f, t - 0.75f) * 4.0f
                                 : 1.05f - 0.2f * std::max(0.0f, t - 0.7f) / 0.3f;
        // The phase is summed sample by sample because the pitch keeps changing; working it out
        // from the current pitch and the elapsed time would bend the tone.
        phase += kTwoPi * bladeHz * pitch / float(kEffectRate);
        float v = 0.0f;
        for (int h = 1; h <= 6; ++h) v += std::sin(phase * float(h)) / float(h);
        const float level = dive ? 0.2f + 0.8f * t : 0.05f + 0.95f * t * t;
        // The last 7 percent fades to zero, as the level is at its highest there and would
        // otherwise end in a click.
        out[i] = v * level * (t > 0.93f ? (1.0f - t) / 0.07f : 1.0f);
    }
    Signal roar = noise(seconds, rng);
    filter(roar, Biquad::lowpass(900.0f));
    // Both buffers are made from the same length in seconds, which is what lets one index serve
    // both. The roar fades in from nothing as the aircraft nears.
    for (size_t i = 0; i < roar.size(); ++i) out[i] += roar[i] * 0.4f * (float(i) / float(roar.size()));
    return out;
}

}  // namespace

// Zero does not mean that a name is unknown: makeEffect also knows names such as "recoilless" that
// get 0 here.
uint32_t effectVariantCount(const std::string& name) {
    GunSpec gun;
    if (gunSpecFor(name, gun)) return 3;
    if (startsWith(name, "bullet hit") || startsWith(name, "bullet penetrate") || name == "bullet zip") return 3;
    if (startsWith(name, "walk on") || startsWith(name, "crawl on")) return 3;
    if (startsWith(name, "explosion ")) return 2;
    return 0;
}

// Clears the output first, and returns false for an unknown name or when a recipe yields nothing.
bool makeEffect(const std::string& name, uint32_t variant, Signal& out) {
    Rng rng = Rng::forName(name, variant);
    out.clear();
    GunSpec gun;
    if (gunSpecFor(name, gun)) {
        out = gunFire(gun, rng);
        return true;
    }
    // The arguments are blast strength, flight time and pitch. Here they give a 60 mm blast and a
    // 1.6 s whoosh falling from 1540 to 490 Hz.
    if (name == "recoilless") out = launcher(1.0f, 1.6f, 0.7f, rng);
    else if (name == "launcher") out = launcher(0.5f, 1.0f, 1.0f, rng);
    else if (name == "launcher rpg") out = launcher(0.6f, 1.1f, 0.9f, rng);
    else if (name == "bazooka") out = launcher(0.3f, 1.2f, 1.1f, rng);
    else if (name == "early panzerfaust") out = launcher(0.7f, 0.7f, 0.8f, rng);
    else if (name == "launcher piat") {
        out = ring(140, {1.0f, 2.2f}, 0.05f, rng);  // the spring's thunk
        mixInto(out, whoosh(0.8f, 1500, 600, rng), 0.03f, 0.8f);
        normalise(out, 0.9f);
    } else if (name == "launcher smoke") {
        out = impact(2000, 200, 0.02f, 0.1f, rng);
        Signal hiss = noise(1.5f, rng);
        filter(hiss, Biquad::highpass(2500));
        decayEnvelope(hiss, 0.1f, 0.6f);
        mixInto(out, hiss, 0.05f, 0.5f);
        normalise(out, 0.8f);
    } else if (name == "grenade launcher small") {
        out = sineSweep(0.3f, 300, 120, 0.04f);
        mixInto(out, impact(1500, 100, 0.02f, 0.2f, rng), 0, 0.7f);
        normalise(out, 0.8f);
    } else if (name == "air rocket") {
        out = whoosh(1.8f, 900, 300, rng);
        Signal roar = noise(1.8f, rng);
        filter(roar, Biquad::lowpass(500));
        decayEnvelope(roar, 0.05f, 0.8f);
        mixInto(out, roar, 0, 1.5f);
        normalise(out, 0.95f);
    } else if (name == "mortar 60") out = mortar(20, rng);
    else if (name == "mortar 81") out = mortar(45, rng);
    else if (startsWith(name, "explosion ") && name.size() == 11) out = explosion(float(name[10] - 'a') / 14.0f, rng);
    else if (startsWith(name, "bomb ")) out = explosion(0.6f + 0.13f * float(std::atoi(name.c_str() + 5) - 1), rng);
    else if (name == "shot trail" || name == "heavy shot trail") {
        // Only the first letter tells the two names apart.
        const bool heavy = name[0] == 'h';
        out = whoosh(heavy ? 0.9f : 0.5f, heavy ? 1400.0f : 3000.0f, heavy ? 400.0f : 900.0f, rng);
        normalise(out, 0.8f);
    } else if (name == "bullet zip") {
        out = sineSweep(0.14f, rng.range(3500, 5000), 1400, 0.05f);
        mixInto(out, impact(9000, 3000, 0.004f, 0.05f, rng), 0, 0.8f);
        normalise(out, 0.8f);
    } else if (startsWith(name, "bullet hit metal ")) {
        // The final letter counts from a as 0, and later letters ring lower and longer: c gives
        // about 1158 Hz with a decay of 0.2 s. This test has to come before the general "bullet
        // hit " one, where "metal c" is no known surface and would fail.
        const float k = float(name.back() - 'a');
        out = ring(2200.0f / (1.0f + 0.45f * k), {1.0f, 2.76f, 5.4f, 8.93f}, 0.08f + 0.06f * k, rng);
        mixInto(out, impact(8000, 1500, 0.005f, 0.05f, rng), 0, 0.8f);
        normalise(out, 0.9f);
    } else if (startsWith(name, "bullet penetrate metal ")) {
        const float k = float(name.back() - 'a');
        // Lower and duller than a hit with the same letter, and the noise burst is mixed in louder
        // than the ring.
        out = ring(1500.0f / (1.0f + 0.3f * k), {1.0f, 2.76f, 5.4f}, 0.1f + 0.05f * k, rng);
        mixInto(out, impact(3000 + 300 * k, 200, 0.05f + 0.02f * k, 0.5f, rng), 0.005f, 1.2f);
        normalise(out, 0.92f);
    } else if (name == "bullet penetrate building") {
        out = impact(2000, 100, 0.06f, 0.5f, rng);
        mixInto(out, impact(6000, 1500, 0.1f, 0.5f, rng), 0.02f, 0.4f);
        normalise(out, 0.9f);
    } else if (startsWith(name, "bullet hit ")) out = bulletHit(name.substr(11), rng);
    else if (name == "small arms reload short" || name == "small arms reload long") {
        // "short" ends in t and "long" in g, so the last letter is enough to choose two clicks or
        // four.
        const int clicks = name.back() == 't' ? 2 : 4;
        for (int i = 0; i < clicks; ++i) {
            Signal click = impact(7000, 1200, 0.004f, 0.04f, rng);
            mixInto(click, ring(rng.range(1800, 3200), {1.0f, 2.4f}, 0.01f, rng), 0, 0.3f);
            // Clicks sit 0.35 s apart with up to 0.05 s of random delay, so they cannot change
            // places.
            mixInto(out, click, 0.05f + 0.35f * float(i) + rng.range(0, 0.05f), rng.range(0.6f, 1.0f));
        }
        normalise(out, 0.7f);
    } else if (name == "garand ping") {
        out = ring(2350, {1.0f, 1.74f, 2.85f}, 0.12f, rng);
        normalise(out, 0.7f);
    } else if (name == "engine shutdown") {
        out = silence(1.8f);
        float phase = 0.0f;
        for (size_t i = 0; i < out.size(); ++i) {
            const float t = float(i) / float(out.size());
            phase += kTwoPi * 32.0f * (1.0f - 0.9f * t) / float(kEffectRate);
            // Wrapping the phase gives a sawtooth between -0.5 and 0.5. Its rate falls from 32 Hz
            // to about 3 Hz while the squared fade takes it to silence.
            out[i] = (std::fmod(phase, kTwoPi) / kTwoPi - 0.5f) * (1.0f - t) * (1.0f - t);
        }
        filter(out, Biquad::lowpass(600));
        normalise(out, 0.85f);
    } else if (name == "scream") {
        out = silence(1.1f);
        float phase = 0.0f;
        for (size_t i = 0; i < out.size(); ++i) {
            const float t = float(i) / float(out.size());
            // The pitch falls from 520 to 340 Hz, with a 3 percent waver six times a second.
            const float hz = (520.0f - 180.0f * t) * (1.0f + 0.03f * std::sin(kTwoPi * 6.0f * float(i) / kEffectRate));
            phase += kTwoPi * hz / float(kEffectRate);
            out[i] = (std::fmod(phase, kTwoPi) / kTwoPi - 0.5f) * std::sin(std::min(1.0f, t * 8) * kTwoPi / 4) * (1 - t);
        }
        // The source is copied before filtering so that each band filters the same raw sawtooth;
        // the three are then added side by side as the resonances of a voice.
        Signal a = out, b = out, c = out;
        filter(a, Biquad::bandpass(800, 5));
        filter(b, Biquad::bandpass(1250, 5));
        filter(c, Biquad::bandpass(2600, 6));
        out = a;
        mixInto(out, b, 0, 0.8f);
        mixInto(out, c, 0, 0.5f);
        normalise(out, 0.8f);
    } else if (startsWith(name, "incoming artillery - ")) {
        static const std::map<std::string, float> weights = {
            {"very light", 0.0f}, {"light", 0.25f}, {"medium", 0.5f}, {"heavy", 0.75f}, {"superheavy", 1.0f}};
        // The prefix is 21 characters long. The rest must match a key exactly, so "very light" is
        // not mistaken for "light", and an unknown weight is treated as medium.
        auto w = weights.find(name.substr(21));
        const float weight = w == weights.end() ? 0.5f : w->second;
        const float length = 1.0f + 2.0f * weight;
        // The heavier the shell, the longer and lower its whistle: 1 s from 1900 to 1100 Hz at
        // weight 0, and 3 s from 1000 to 400 Hz at weight 1.
        out = sineSweep(length, 1900.0f - 900.0f * weight, 1100.0f - 700.0f * weight, 100.0f);
        Signal rush = noise(length, rng);
        sweepBandpass(rush, 1500.0f - 700.0f * weight, 500.0f, 1.0f);
        mixInto(out, rush, 0, 0.6f + weight);
        // Swells in a straight line and stops at its loudest, with no fade.
        for (size_t i = 0; i < out.size(); ++i) out[i] *= float(i) / float(out.size());
        normalise(out, 0.85f);
    } else if (startsWith(name, "propeller approach ")) {
        // The number is read after the 19-character prefix. Text that is not a number reads as 0
        // and gives 70 Hz.
        const float k = float(std::atoi(name.c_str() + 19));
        out = propeller(6.0f, 70.0f + 9.0f * k, false, rng);
        normalise(out, 0.9f);
    } else if (startsWith(name, "propeller strike ")) {
        const float k = float(std::atoi(name.c_str() + 17));
        out = propeller(4.0f, 75.0f + 6.0f * k, true, rng);
        GunSpec guns{k > 4 ? 20.0f : 12.7f, 700, 2, 1.2f, 0.8f};
        // gunFire returns a normalised burst, so 0.5 sets it against the engine directly. Rounds
        // start between 2.2 and 3.4 s of the 4 s dive, on either side of the pitch drop at 3 s.
        mixInto(out, gunFire(guns, rng), 2.2f, 0.5f);
        normalise(out, 0.95f);
    } else if (startsWith(name, "walk on ")) out = footstep(name.substr(8), false, rng);
    else if (startsWith(name, "crawl on ")) out = footstep(name.substr(9), true, rng);
    else if (name == "wood fence collapse") out = collapse(0.05f, true, false, rng);
    else if (name == "hedge collapse") out = collapse(0.1f, false, true, rng);
    else if (name == "solid wall collapse") out = collapse(0.2f, false, false, rng);
    else if (startsWith(name, "building collapse ")) out = collapse(0.4f + 0.2f * float(name.back() - 'a'), false, false, rng);
    else return false;
    // Catches recipes that matched by prefix but made no sound, such as a bullet hit on an unknown
    // surface.
    return !out.empty();
}

}  // namespace soundgen
