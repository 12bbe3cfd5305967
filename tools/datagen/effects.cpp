#include "effects.h"

#include "noise.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace datagen {

namespace {

constexpr float kPi = 3.14159265f;

std::string numbered(const std::string& base, int k) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", k);
    return base + digits;
}

// Fire colour from heat in [0, 1]: dark red through orange to pale yellow.
Rgba fireColour(float heat, float alpha) {
    const float r = std::min(1.0f, heat * 2.2f);
    const float g = std::clamp(heat * 1.8f - 0.45f, 0.0f, 1.0f);
    const float b = std::clamp(heat * 2.0f - 1.4f, 0.0f, 1.0f);
    return Rgba{byte(r), byte(g), byte(b), byte(alpha)};
}

// One frame of a flickering flame: a tongue narrowing upward, its edge broken
// by noise that rises with the frame.
Canvas flameFrame(int frame, int frames) {
    const int w = 64, h = 128;
    Canvas c(w, h);
    const float phase = float(frame) / float(frames);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (float(x) + 0.5f) / w * 2 - 1;  // -1..1 across
            const float v = 1.0f - (float(y) + 0.5f) / h;   // 0 bottom .. 1 top
            const float n = fractal(u * 2.5f + 7, v * 4 - phase * 8, 11, 4, 0);
            const float width = (1.0f - v) * 0.85f * (0.6f + 0.4f * std::sqrt(std::max(v, 0.0f)) * 2) + 0.05f;
            const float sway = std::sin(v * 5 + phase * 2 * kPi) * 0.12f * v;
            const float edge = width * (0.65f + 0.7f * n) - std::fabs(u - sway);
            const float base = std::min(1.0f, v * 12);  // soft foot
            if (edge <= 0) continue;
            const float heat = std::min(1.0f, edge / std::max(width, 0.05f) * 1.6f) * (1.0f - 0.6f * v);
            c.set(x, y, fireColour(heat, std::min(1.0f, edge * 6) * base));
        }
    return c;
}

// A soft round puff of smoke or dust with a cloudy inside.
Canvas puff(Rgba colour, float density, uint32_t seed) {
    const int s = 64;
    Canvas c(s, s);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const float dx = (x + 0.5f) / s * 2 - 1, dy = (y + 0.5f) / s * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float n = fractal(dx * 3 + 5, dy * 3 + 9, seed, 4);
            const float a = std::clamp((1.0f - r * (0.8f + 0.5f * n)) * 1.6f, 0.0f, 1.0f) * density;
            if (a <= 0) continue;
            const float shade = 0.75f + 0.35f * n - 0.15f * dy;
            c.set(x, y, Rgba{byte(colour.r / 255.0f * shade), byte(colour.g / 255.0f * shade),
                             byte(colour.b / 255.0f * shade), byte(a)});
        }
    return c;
}

// A star of rays from the centre; the flash seen from the front.
Canvas muzzleStar(int rays, uint32_t seed) {
    const int s = 64;
    Canvas c(s, s);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const float dx = (x + 0.5f) / s * 2 - 1, dy = (y + 0.5f) / s * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float ang = std::atan2(dy, dx);
            const float jag = lattice(int((ang + kPi) / (2 * kPi) * float(rays)), 0, seed, rays);
            const float ray = std::pow(std::fabs(std::cos(ang * float(rays) * 0.5f)), 6.0f) * (0.55f + 0.45f * jag);
            const float core = std::max(0.0f, 1.0f - r * 3.5f);
            const float a = std::clamp(core + ray * std::max(0.0f, 1.0f - r), 0.0f, 1.0f);
            // Premultiplied: the colour already carries the alpha.
            c.set(x, y, fireColour(0.55f + 0.45f * a, a));
            Rgba p = c.at(x, y);
            c.set(x, y, Rgba{byte(p.r / 255.0f * a), byte(p.g / 255.0f * a), byte(p.b / 255.0f * a), p.a});
        }
    return c;
}

// A long flame along the texture's height: the flash seen from the side.
Canvas muzzleBlast(float spread, uint32_t seed) {
    const int w = 32, h = 128;
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / w * 2 - 1, v = (y + 0.5f) / h;  // v 0 at the muzzle (top row)
            const float n = fractal(u * 2 + 3, v * 6, seed, 3);
            const float width = spread * std::sin(std::min(1.0f, v * 1.3f) * kPi) * (0.7f + 0.5f * n) + 0.02f;
            const float a = std::clamp((width - std::fabs(u)) / width * 1.5f, 0.0f, 1.0f) * (1.0f - v * 0.7f);
            const Rgba f = fireColour(0.5f + 0.5f * a, a);
            c.set(x, y, Rgba{byte(f.r / 255.0f * a), byte(f.g / 255.0f * a), byte(f.b / 255.0f * a), f.a});
        }
    return c;
}

// A round burst that swells and cools over the frames.
Canvas burst(int frame, int frames, int size, uint32_t seed) {
    Canvas c(size, size);
    const float t = float(frame) / float(std::max(frames - 1, 1));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float n = fractal(dx * 3 + t * 2, dy * 3, seed, 4);
            const float radius = 0.35f + 0.55f * std::sqrt(t);
            const float edge = radius * (0.75f + 0.45f * n) - r;
            if (edge <= 0) continue;
            const float heat = std::clamp(edge / radius * 2.0f, 0.0f, 1.0f) * (1.0f - 0.75f * t);
            const float a = std::min(1.0f, edge * 8) * (1.0f - 0.5f * t * t);
            const Rgba f = heat > 0.15f ? fireColour(heat, a) : Rgba{60, 55, 50, byte(a)};
            c.set(x, y, f);
        }
    return c;
}

// The markers that rise over a man who leaves the fight, each on a dark
// ring so it reads against grass and snow alike: a red cross for a casualty,
// a yellow backward chevron for a rout, a white flag for a surrender and a
// green arrow for a man who left the map.
Canvas casualtyMarkerPicture(uint32_t cause) {
    constexpr int kSize = 64;
    constexpr float kMid = kSize / 2.0f;
    Canvas c(kSize, kSize);
    c.fillCircle(kMid, kMid, 29.0f, rgb(20, 20, 20, 170));
    c.ring(kMid, kMid, 29.0f, 2.5f, rgb(235, 235, 230, 230));
    switch (cause) {
        case 0:
            c.fillCircle(kMid, kMid, 22.0f, rgb(245, 245, 240, 240));
            c.fillRect(28, 14, 36, 50, rgb(200, 24, 24));
            c.fillRect(14, 28, 50, 36, rgb(200, 24, 24));
            break;
        case 1:
            c.fillPolygon({{40, 14}, {48, 20}, {34, 32}, {48, 44}, {40, 50}, {20, 32}}, rgb(236, 196, 40));
            break;
        case 2:
            c.line(22, 12, 22, 52, 3.0f, rgb(150, 110, 70));
            c.fillPolygon({{23, 13}, {48, 17}, {44, 25}, {48, 33}, {23, 30}}, rgb(250, 250, 250));
            break;
        default:
            c.fillPolygon({{32, 10}, {50, 30}, {38, 30}, {38, 52}, {26, 52}, {26, 30}, {14, 30}}, rgb(60, 190, 70));
            break;
    }
    return c;
}

}  // namespace

std::vector<NamedPicture> effectPictures() {
    std::vector<NamedPicture> out;
    for (int k = 1; k <= 39; ++k) out.push_back({numbered("flame", k), flameFrame(k - 1, 39), true});
    for (int k = 1; k <= 25; ++k) out.push_back({numbered("explosiona", k), burst(k - 1, 25, 128, 41), true});
    for (int k = 1; k <= 5; ++k) out.push_back({numbered("muzzle fire", k), burst(k - 1, 5, 64, 53), true});
    for (int i = 0; i < 3; ++i) {
        char suffix[4];
        std::snprintf(suffix, sizeof suffix, "%02d", i);
        out.push_back({std::string("muzzle flash star") + suffix, muzzleStar(5 + 2 * i, 61u + uint32_t(i)), true});
        out.push_back({std::string("muzzle flash blast") + suffix, muzzleBlast(0.5f + 0.2f * float(i), 71u + uint32_t(i)),
                       true});
    }
    out.push_back({"rocket flame", muzzleBlast(0.35f, 83), true});
    out.push_back({"smoke black", puff(rgb(28, 26, 24), 0.95f, 91), true});
    out.push_back({"smoke gray", puff(rgb(120, 120, 118), 0.85f, 92), true});
    out.push_back({"smoke white", puff(rgb(235, 235, 232), 0.8f, 93), true});
    out.push_back({"smoke dust", puff(rgb(168, 148, 112), 0.8f, 94), true});
    const char* const markerNames[] = {"goaway casualty", "goaway rout", "goaway surrender", "goaway exit"};
    for (uint32_t cause = 0; cause < 4; ++cause)
        out.push_back({markerNames[cause], casualtyMarkerPicture(cause), true});

    // Colour of a fire ball by heat, cold (left) to hot (right).
    Canvas gradient(256, 4);
    for (int x = 0; x < 256; ++x) {
        const float heat = float(x) / 255.0f;
        const Rgba f = heat < 0.12f ? Rgba{byte(heat * 2), byte(heat * 2), byte(heat * 2), 255}
                                    : fireColour(heat, 1.0f);
        for (int y = 0; y < 4; ++y) gradient.set(x, y, f);
    }
    out.push_back({"explosion_gradient", gradient, false});

    // Tiling noise the fire shader scrolls through.
    Canvas noise(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const uint8_t v = byte(fractal(float(x) / 16.0f, float(y) / 16.0f, 101, 4, 8));
            const uint8_t w = byte(fractal(float(x) / 16.0f, float(y) / 16.0f, 211, 4, 8));
            noise.set(x, y, Rgba{v, w, byte(1.0f - v / 255.0f), 255});
        }
    out.push_back({"fire noise", noise, false});
    return out;
}

}  // namespace datagen
