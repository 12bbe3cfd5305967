#include "mountains.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "noise.h"

namespace datagen {
namespace {

constexpr int kStrip = 4 * kMountainWidth;  // the whole horizon, clockwise from north-west

struct Colour {
    float r, g, b;
};
Colour lerp(Colour a, Colour b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour scaled(Colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }

// One range of the panorama, farthest first.
struct Range {
    float base, relief;   // ridge height as a share of the picture: base + relief x profile
    int cells;            // noise cells round the whole horizon (fewer: broader mountains)
    float sharpness;      // 0 rounded hills .. 1 sharp ridged peaks
    Colour colour;        // the range's own colour before the air's haze
    float air;            // how much haze lies in front of it, 0..1
    uint32_t seed;
};

// The ridge height (share of the picture, from the bottom) at column u of the strip.
float ridge(const Range& r, float u) {
    const float x = u / float(kStrip) * float(r.cells);
    const float smooth = fractal(x, 0.37f * float(r.seed % 7u), r.seed, 5, r.cells);
    const float folded = 1.0f - std::fabs(2.0f * fractal(x * 2.0f, 3.1f, r.seed + 101u, 4, r.cells * 2) - 1.0f);
    const float p = smooth * (1.0f - r.sharpness) + (0.35f * smooth + 0.65f * folded * folded) * r.sharpness;
    return r.base + r.relief * p;
}

// A haze level's four quarters. haze 0 is clear air, 1 thick haze.
std::array<Canvas, 4> panoramaStrip(float haze, uint32_t seed) {
    // The air's colour: close to the sky's horizon, a little darker so that
    // the farthest ridges still stand out against it.
    const Colour air = lerp({128, 160, 192}, {176, 180, 186}, haze);
    const Range ranges[] = {
        {0.42f, 0.54f, 7, 1.0f, {104, 112, 132}, 0.52f, seed + 1},   // far high mountains
        {0.28f, 0.36f, 12, 0.75f, {78, 88, 98}, 0.36f, seed + 2},    // the middle range
        {0.14f, 0.22f, 20, 0.4f, {70, 88, 60}, 0.2f, seed + 3},      // foothills
        {0.04f, 0.12f, 32, 0.15f, {50, 68, 42}, 0.08f, seed + 4},    // the nearest wooded hills
    };
    constexpr int kRanges = 4;
    std::array<Canvas, 4> out{Canvas(kMountainWidth, kMountainHeight), Canvas(kMountainWidth, kMountainHeight),
                              Canvas(kMountainWidth, kMountainHeight), Canvas(kMountainWidth, kMountainHeight)};
    const float H = float(kMountainHeight);
    for (int u = 0; u < kStrip; ++u) {
        float top[kRanges], slope[kRanges];
        for (int k = 0; k < kRanges; ++k) {
            top[k] = ridge(ranges[k], float(u)) * H;
            // Light from the left: faces climbing to the right are lit.
            slope[k] = (ridge(ranges[k], float(u) + 2.0f) - ridge(ranges[k], float(u) - 2.0f)) * H / 4.0f;
        }
        Canvas& quarter = out[size_t(u / kMountainWidth)];
        const int x = u % kMountainWidth;
        for (int y = 0; y < kMountainHeight; ++y) {
            const float h = H - 1.0f - float(y);  // rows above the bottom row
            // The nearest range that covers this texel, with the coverage of its ridge line.
            Colour c{0, 0, 0};
            float alpha = 0.0f;
            for (int k = 0; k < kRanges; ++k) {
                const float cover = std::clamp(top[k] - h, 0.0f, 1.0f);
                if (cover <= 0.0f) continue;
                const Range& r = ranges[k];
                const float depth = top[k] - h;  // texels below this range's ridge
                // Relief: a fractal surface hung from the ridge line (spurs and
                // gullies run down from the crest), lit from the left, with the
                // crest's own slope near the top. The panorama is seen
                // stretched about two and a half times across, so slopes are
                // made steeper here than they will look.
                // Noise cells round the whole horizon, whole numbers so that it closes.
                const int across = k < 2 ? 100 : 184;
                const float fy = k < 2 ? 0.07f : 0.12f;
                auto surface = [&](float uu) {
                    return fractal(uu * float(across) / float(kStrip), depth * fy, r.seed + 7u, 5, across);
                };
                const float relief = (surface(float(u) + 1.5f) - surface(float(u) - 1.5f)) * (k < 2 ? 6.0f : 3.0f);
                const float crest = slope[k] * 2.2f * std::exp(-depth / 10.0f);
                const float grain = fractal(float(u) * 600.0f / float(kStrip), float(y) * 0.3f, r.seed + 11u, 3, 600);
                float light = 0.92f + 0.12f * (grain - 0.5f) + std::clamp(relief + crest, -0.32f, 0.32f);
                Colour own = scaled(r.colour, light);
                // Snow on the highest far peaks in clear air.
                if (k == 0 && haze < 0.3f) {
                    const float snowLine = (r.base + r.relief * 0.62f) * H;
                    const float snow =
                        std::clamp((h - snowLine) / 6.0f, 0.0f, 1.0f) * std::clamp(0.4f + grain + relief, 0.0f, 1.0f);
                    own = lerp(own, scaled(Colour{232, 236, 244}, 0.85f + std::clamp(relief + crest, -0.15f, 0.15f)), snow);
                }
                // Haze: the range's own share of air, more in hazy weather, and
                // mist gathering in the valleys towards the range's foot.
                const float mist = std::clamp(depth / (0.35f * H), 0.0f, 1.0f) * 0.35f;
                const float hazeShare = r.air + (1.0f - r.air) * (0.75f * haze) + mist * (1.0f - r.air);
                const Colour seen = lerp(own, air, hazeShare);
                // In thick haze the farthest range all but melts into the sky.
                const float presence = k == 0 ? 1.0f - 0.55f * haze : 1.0f;
                const float a = cover * presence;
                c = lerp(c, seen, alpha <= 0.0f ? 1.0f : a);
                alpha = alpha + (1.0f - alpha) * a;
            }
            auto byteOf = [](float v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
            quarter.set(x, y, rgb(byteOf(c.r), byteOf(c.g), byteOf(c.b), byteOf(alpha * 255.0f)));
        }
    }
    // The top row stays clear: the sky repeats it over the rest of the band.
    for (Canvas& q : out)
        for (int x = 0; x < kMountainWidth; ++x) q.set(x, 0, rgb(0, 0, 0, 0));
    return out;
}

}  // namespace

std::vector<NamedPicture> mountainPictures() {
    std::vector<NamedPicture> out;
    const struct {
        const char* base;
        float haze;
    } levels[] = {{"mountains", 0.0f}, {"mountains haze", 0.45f}, {"mountains thick haze", 0.8f}};
    // The strip runs clockwise from north-west: north, east, south, west.
    const char* quarters[] = {" north", " east", " south", " west"};
    for (const auto& level : levels) {
        std::array<Canvas, 4> strip = panoramaStrip(level.haze, 100);
        for (size_t q = 0; q < 4; ++q) out.push_back({std::string(level.base) + quarters[q], strip[q], true});
    }
    return out;
}

}  // namespace datagen
