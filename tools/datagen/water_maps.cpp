#include "water_maps.h"

#include <algorithm>
#include <cmath>

#include "noise.h"
#include "tga.h"

namespace datagen {

namespace {

constexpr int kSize = 256;
constexpr float kTwoPi = 6.2831853f;

// A periodic ripple height in [0, 1]: crossing swells whose wave numbers are
// whole turns across the picture, roughened by tiling noise.
float rippleHeight(int x, int y) {
    const float u = float(x) / kSize, v = float(y) / kSize;
    float h = 0.30f * std::sin(kTwoPi * (3 * u + 2 * v)) + 0.22f * std::sin(kTwoPi * (-2 * u + 5 * v) + 1.3f) +
              0.16f * std::sin(kTwoPi * (7 * u + 1 * v) + 0.4f) + 0.10f * std::sin(kTwoPi * (4 * u - 9 * v) + 2.1f);
    h = h * 0.5f + 0.5f;
    return 0.65f * h + 0.35f * fractal(float(x) / 16.0f, float(y) / 16.0f, 0x3A7E5u, 4, kSize / 16);
}

int wrap(int i) { return (i % kSize + kSize) % kSize; }

Canvas normalMap() {
    Canvas c(kSize, kSize);
    std::vector<float> h(size_t(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) h[size_t(y) * kSize + x] = rippleHeight(x, y);
    auto at = [&](int x, int y) { return h[size_t(wrap(y)) * kSize + size_t(wrap(x))]; };
    const float strength = 6.0f;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float dx = (at(x + 1, y) - at(x - 1, y)) * strength;
            const float dy = (at(x, y + 1) - at(x, y - 1)) * strength;
            const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
            c.set(x, y, rgb(byte(-dx / len * 0.5f + 0.5f), byte(-dy / len * 0.5f + 0.5f), byte(1.0f / len * 0.5f + 0.5f)));
        }
    return c;
}

// Distortion offsets around the neutral 128 in red and green, blue unused.
Canvas dudvMap() {
    Canvas c(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float du = fractal(float(x) / 32.0f, float(y) / 32.0f, 0x5D1Fu, 3, kSize / 32);
            const float dv = fractal(float(x) / 32.0f, float(y) / 32.0f, 0x9C2Bu, 3, kSize / 32);
            c.set(x, y, rgb(byte(0.5f + (du - 0.5f) * 0.9f), byte(0.5f + (dv - 0.5f) * 0.9f), 0));
        }
    return c;
}

// A soft, bubbly blob of foam on a transparent ground: drawn on small square
// quads, so it fades out well inside the picture's edge.
Canvas foamBlob() {
    const int size = 128;
    Canvas c(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (float(x) + 0.5f) / size - 0.5f, dy = (float(y) + 0.5f) / size - 0.5f;
            const float r = std::sqrt(dx * dx + dy * dy) * 2.0f;  // 0 centre, 1 at the edge's middle
            const float edge = std::clamp((0.95f - r) / 0.45f, 0.0f, 1.0f);
            // Cells of bubbles: bright rims where the noise crosses bands.
            const float n = fractal(float(x) / 9.0f, float(y) / 9.0f, 0xF0A3u, 3);
            const float band = std::fabs(std::sin(n * 18.0f));
            const float bubbles = std::clamp(1.2f - band * 1.6f, 0.0f, 1.0f);
            const float lace = fractal(float(x) / 5.0f, float(y) / 5.0f, 0x77E1u, 2);
            const float a = edge * std::clamp(0.25f + 0.75f * bubbles * (0.6f + 0.4f * lace), 0.0f, 1.0f);
            const float shade = 0.86f + 0.14f * bubbles;
            c.set(x, y, rgb(byte(shade), byte(shade * 0.99f), byte(shade * 0.97f), byte(a)));
        }
    return c;
}

}  // namespace

std::vector<WaterPicture> waterPictures() {
    std::vector<WaterPicture> out;
    out.push_back({"w_normalmap.tga", normalMap(), false, false});
    out.push_back({"dudv_map.tga", dudvMap(), false, false});
    out.push_back({"foam.tga", foamBlob(), true, true});
    return out;
}

bool writeWaterPictures(const std::filesystem::path& folder) {
    for (const WaterPicture& p : waterPictures())
        if (!writeTgaFile(folder / p.fileName, p.picture, p.withAlpha, p.runLength)) return false;
    return true;
}

}  // namespace datagen
