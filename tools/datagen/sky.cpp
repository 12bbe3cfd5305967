#include "sky.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace datagen {
namespace {

constexpr float kPi = 3.14159265f;

// The dome: deep blue at the zenith (top row) to a pale horizon (bottom row).
// The sky's tint multiplies it, so the blue stays above the red at noon.
Canvas skyGradient(float haze) {
    Canvas c(64, 256);
    const Rgba zenith = mix(rgb(40, 90, 205), rgb(150, 170, 200), haze);
    const Rgba horizon = mix(rgb(190, 215, 240), rgb(215, 215, 215), haze);
    for (int y = 0; y < c.height(); ++y) {
        const float t = std::pow(float(y) / float(c.height() - 1), 2.2f);
        const Rgba p = mix(zenith, horizon, t);
        for (int x = 0; x < c.width(); ++x) c.set(x, y, p);
    }
    return c;
}

// Cloud layers: white with alpha from fractal noise; the overcast layer opaque grey.
Canvas clouds(uint32_t seed, float cover, bool opaque) {
    Canvas c(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float n = tileableNoise(float(x), float(y), 256, 4, seed);
            if (opaque) {
                const int g = int(150 + 80 * n);
                c.set(x, y, rgb(g, g, g + 5));
            } else {
                const float a = std::clamp((n - (1.0f - cover)) / 0.25f, 0.0f, 1.0f);
                const int g = int(235 + 20 * n);
                c.set(x, y, rgb(std::min(g, 255), std::min(g, 255), 255, int(a * 255)));
            }
        }
    return c;
}

Canvas distantGround() {
    Canvas c(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const float n = tileableNoise(float(x), float(y), 128, 4, 91);
            c.set(x, y, mix(rgb(66, 90, 44), rgb(94, 106, 60), n));
        }
    return c;
}

// Phase k: 0 full, 7 the thinnest crescent; the lit side faces +x (the Sun
// side of the sprite's axis).
Canvas moonPhase(int k) {
    Canvas c(64, 64);
    const float r = 30.0f, cx = 31.5f, cy = 31.5f;
    // Illuminated fraction from the phase digit (digit k covers phases k/9..).
    const float phase = (float(k) + 0.5f) / 9.0f;
    const float terminator = std::cos(phase * kPi);  // 1 full .. -1 new
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float dx = (float(x) - cx) / r, dy = (float(y) - cy) / r;
            const float d2 = dx * dx + dy * dy;
            if (d2 > 1.0f) continue;
            const float halfWidth = std::sqrt(1.0f - dy * dy);
            // Lit where x lies beyond the terminator ellipse.
            const bool lit = dx >= -terminator * halfWidth;
            const float mare = tileableNoise(float(x), float(y), 64, 4, 7);
            const int g = int(200 + 45 * mare);
            const float edge = std::clamp((1.0f - std::sqrt(d2)) * r, 0.0f, 1.0f);
            c.set(x, y, lit ? rgb(g, g, g - 10, int(255 * edge)) : rgb(0, 0, 0, 0));
        }
    return c;
}

}  // namespace

std::vector<NamedPicture> skyPictures() {
    std::vector<NamedPicture> out;
    out.push_back({"worldbox sky", skyGradient(0.0f), false});
    out.push_back({"worldbox sky haze", skyGradient(0.45f), false});
    out.push_back({"worldbox sky thick haze", skyGradient(0.8f), false});
    out.push_back({"alpha clouds", clouds(31, 0.45f, false), true});
    out.push_back({"alpha clouds2", clouds(47, 0.35f, false), true});
    out.push_back({"overcast clouds", clouds(53, 1.0f, true), false});
    out.push_back({"distant ground", distantGround(), false});
    for (int k = 0; k < 8; ++k) out.push_back({"worldbox moon0" + std::to_string(k), moonPhase(k), true});
    return out;
}

}  // namespace datagen
