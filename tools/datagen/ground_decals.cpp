/*
 * Paints square decals for roads, railways, streams and a crater. groundDecalPictures walks a
 * table of kinds and letters; armsOf turns a letter into the directions in which the way leaves
 * the square, and overlay colours each texel by its distance from the nearest arm, roughened with
 * noise. The crater works from the distance to the centre instead.
 */
#include "ground_decals.h"

#include <algorithm>
#include <cmath>

#include "noise.h"

namespace datagen {

namespace {

constexpr int kSize = 128;
// The square covers 8 metres at 16 texels each; overlay divides by this to state its widths in
// metres.
constexpr float kPerMetre = kSize / 8.0f;

struct Arm {
    float x, y;  // where the arm leaves the square, in texels from the top left
};

// The arms end 6 or 8 texels outside the picture, so the way runs off the edge instead of stopping
// in a rounded end. A single arm, as for 'g', is a dead end at the centre, and an unlisted letter
// gives the straight piece.
std::vector<Arm> armsOf(char letter) {
    const Arm N{64, -8}, S{64, kSize + 8}, E{kSize + 8, 64}, W{-8, 64};
    const Arm NE{kSize + 6, -6}, SW{-6, kSize + 6}, SE{kSize + 6, kSize + 6};
    switch (letter) {
        case 'a': return {N, S};
        case 'b': return {NE, SW};
        case 'c': return {S, E};
        case 'd': return {N, S, E};
        case 'e': return {S, NE};
        case 'f': return {N, S, E, W};
        case 'g': return {S};
        case 'h': return {SW, SE};
        case 'i': return {N, S, NE};
        case 'j': return {N, SW};
        case 'k': return {W, NE};
        case 'l': return {N, SE};
        case 'm': return {E, SW};
        default: return {N, S};
    }
}

// Distance of a texel to the nearest arm (centre to edge) and how far along
// that arm it lies, both in texels.
struct Near {
    float across = 1e9f, along = 0.0f;
};
Near nearestArm(const std::vector<Arm>& arms, float px, float py) {
    Near best;
    const float cx = kSize / 2.0f, cy = kSize / 2.0f;
    for (const Arm& a : arms) {
        const float dx = a.x - cx, dy = a.y - cy, len = std::hypot(dx, dy);
        // The projection is clamped to the arm, so texels behind the centre measure to the centre
        // itself, which rounds the joint between arms.
        const float t = std::clamp(((px - cx) * dx + (py - cy) * dy) / len, 0.0f, len);
        const float qx = cx + dx / len * t, qy = cy + dy / len * t;
        const float d = std::hypot(px - qx, py - qy);
        if (d < best.across) best = Near{d, t};
    }
    return best;
}

// Eases from 0 to 1 with a level start and finish. The edges must differ, as their difference is
// the divisor.
float smooth(float edge0, float edge1, float v) {
    const float t = std::clamp((v - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

enum class Feature { PavedRoad, NarrowRoad, Highway, Railroad, Stream };

Rgba shade(Rgba c, float f) { return rgb(byte(c.r / 255.0f * f), byte(c.g / 255.0f * f), byte(c.b / 255.0f * f), c.a); }

Canvas overlay(Feature feature, char letter, uint32_t seed) {
    Canvas c(kSize, kSize);
    const std::vector<Arm> arms = armsOf(letter);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const Near n = nearestArm(arms, float(x) + 0.5f, float(y) + 0.5f);
            const float d = n.across / kPerMetre;  // metres from the centre line
            const float grain = fractal(float(x) / 8.0f, float(y) / 8.0f, seed, 3, kSize / 8);
            Rgba colour;
            float alpha = 0.0f;
            switch (feature) {
                case Feature::PavedRoad:
                case Feature::NarrowRoad:
                case Feature::Highway: {
                    // Half widths in metres, so the full widths are 7, 5 and 4.
                    const float half = feature == Feature::Highway ? 3.5f : feature == Feature::PavedRoad ? 2.5f : 2.0f;
                    const Rgba asphalt = feature == Feature::NarrowRoad ? rgb(118, 114, 106) : rgb(84, 84, 82);
                    colour = shade(asphalt, 0.85f + 0.3f * grain);
                    alpha = 1.0f - smooth(half - 0.25f, half + 0.15f, d);
                    if (d > half - 0.3f) colour = mix(colour, rgb(120, 108, 86), 0.5f);  // worn verge
                    if (feature == Feature::Highway) {
                        // Edge line: for a half width of 3.5 it is centred 3.05 from the middle
                        // and 0.16 wide.
                        if (std::fabs(d - (half - 0.45f)) < 0.08f) colour = rgb(214, 212, 200);
                        // Dashes repeat every 32 texels, or 2 metres, half of it painted. The
                        // offset of 4 puts paint at 0 to 12 along each arm and again at 28 to 44.
                        const float dash = std::fmod(n.along + 4.0f, 32.0f);
                        if (d < 0.07f && dash < 16.0f) colour = rgb(220, 210, 150);
                    }
                    break;
                }
                case Feature::Railroad: {
                    const Rgba ballast = shade(rgb(126, 118, 104), 0.75f + 0.5f * grain);
                    colour = ballast;
                    alpha = 1.0f - smooth(1.5f, 1.9f, d);
                    const float across = d;
                    // Sleepers 2.5 metres long, 4 texels wide and 10 apart.
                    if (across < 1.25f && std::fmod(n.along + 3.0f, 10.0f) < 4.0f) colour = shade(rgb(92, 66, 44), 0.8f + 0.3f * grain);
                    // Rails lie 0.72 to either side, 1.44 apart. They are painted after the
                    // sleepers to lie on top, and the brighter head comes last.
                    if (std::fabs(across - 0.72f) < 0.05f) colour = rgb(150, 150, 156);
                    if (std::fabs(across - 0.72f) < 0.02f) colour = rgb(196, 196, 204);
                    break;
                }
                case Feature::Stream: {
                    const float half = 1.8f;
                    const Rgba water = rgb(58, 74, 72), bank = rgb(96, 84, 62);
                    // Full water out to 0.81 metres, turning to bare bank by 1.71.
                    const float wet = 1.0f - smooth(half * 0.45f, half * 0.95f, d);
                    colour = shade(mix(bank, water, wet), 0.85f + 0.3f * grain);
                    alpha = 1.0f - smooth(half, half + 0.5f, d);
                    break;
                }
            }
            // Set after the switch, because the colours chosen there carry an alpha of their own.
            colour.a = byte(alpha);
            if (alpha > 0.0f) c.set(x, y, colour);
        }
    return c;
}

// A scorched bowl: dark soot at the centre, thrown-up light soil on the rim,
// broken edges fading into the ground.
Canvas craterMark() {
    Canvas c(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float dx = (float(x) + 0.5f) / kSize - 0.5f, dy = (float(y) + 0.5f) / kSize - 0.5f;
            const float n = fractal(float(x) / 8.0f, float(y) / 8.0f, 0xC4A7u, 4, kSize / 8);
            // Before the noise, r is 0 at the centre and 1 at the middle of each side. Noise of 0
            // or 1 moves it by 0.11 inwards or outwards, which breaks up the rings.
            const float r = std::sqrt(dx * dx + dy * dy) * 2.0f + (n - 0.5f) * 0.22f;
            const Rgba soot = rgb(34, 30, 26), earth = rgb(88, 72, 52), rim = rgb(128, 108, 80);
            Rgba colour = mix(soot, earth, smooth(0.15f, 0.6f, r));
            // A rise multiplied by a fall leaves a ring, strongest for r from 0.75 to 0.8.
            colour = mix(colour, rim, smooth(0.55f, 0.75f, r) * (1.0f - smooth(0.8f, 0.95f, r)));
            colour = shade(colour, 0.8f + 0.4f * n);
            const float alpha = 1.0f - smooth(0.78f, 1.0f, r);
            colour.a = byte(alpha);
            if (alpha > 0.0f) c.set(x, y, colour);
        }
    return c;
}

}  // namespace

std::vector<NamedPicture> groundDecalPictures() {
    std::vector<NamedPicture> out;
    struct Kind {
        const char* prefix;
        Feature feature;
        const char* letters;
    };
    const Kind kinds[] = {
        {"paved road 1", Feature::PavedRoad, "abcdefghi"}, {"paved road 2", Feature::NarrowRoad, "abcdefghi"},
        {"highway 3", Feature::Highway, "abcdefghij"},     {"railroad ", Feature::Railroad, "abcejhk"},
        {"stream ", Feature::Stream, "abclejmhk"},
    };
    // Goes up by one per picture, so each has its own grain. Inserting a kind or letter changes
    // the grain of all overlays after it; the crater has a fixed seed.
    uint32_t seed = 0x2D0Au;
    for (const Kind& k : kinds)
        for (const char* l = k.letters; *l; ++l)
            out.push_back({std::string(k.prefix) + *l, overlay(k.feature, *l, seed++), true});
    out.push_back({"crater", craterMark(), true});
    return out;
}

}  // namespace datagen
