/*
 * Derives the lights and sky colours of a scene from the Sun and Moon positions, cloud cover, Moon
 * phase and sky row. computeSkyLighting first reduces each body to one strength, then uses those
 * strengths for the key light, ambient, fill and shadow choice, so the early steps must stay ahead
 * of the later ones. It holds no state between calls.
 */
#include "map/sky/sky_lighting.h"

#include <algorithm>
#include <cmath>

const SkyRow skyTable[kSkyRowCount] = {
    {"worldbox sky", "mountains", 0.6f, 0, 1, 1},
    {"worldbox sky haze", "mountains haze", 0.9f, 1, 1, 2},
    {"worldbox sky thick haze", "mountains thick haze", 1.0f, 2, 1, 0},
    {"worldbox sky", "mountains haze", 0.6f, 0, 0, 0},
    {"worldbox sky", "mountains thick haze", 0.6f, 0, 0, 0},
    {"worldbox sky haze", "mountains haze", 0.6f, 0, 0, 0},
    {"worldbox sky thick haze", "mountains thick haze", 0.6f, 0, 0, 0},
};

// These are positions in skyTable, so reordering its rows means changing this list. Rows 1 and 5
// carry the same names, but only row 5 is listed.
bool skyRowHidesNight(uint32_t row) { return row == 2 || row == 4 || row == 5 || row == 6; }

// Coefficients of red, highest power first, in degrees of Sun elevation. The first row at -10
// degrees gives -0.1 - 0.35 + 0.025 + 1.088 = 0.663.
const float skyColourCubicTable[3][4] = {
    {0.0001f, -0.0035f, -0.0025f, 1.088f},
    {0.0001292f, -0.002836f, -0.0009333f, 1.088f},
    {0.0001134f, -0.002726f, 0.007822f, 1.116f},
};

namespace {

constexpr float kTenDegrees = 0.17453292f;
constexpr float kRadToDeg = 57.29578f;

// Clouds take light away: a little off a bright body, most of a dim one.
float dimByClouds(float f, float cover) {
    if (cover <= 0.0f) return f;
    // At full cover the branches meet: 0.3 becomes 0.1 either way, while a strength of 1 keeps
    // 0.8.
    if (f >= 0.3f) return f - 0.2f * cover;
    return f / (2.0f * cover + 1.0f);
}

}  // namespace

SkyLightingResult computeSkyLighting(const SkyLightingInput& in) {
    SkyLightingResult out;
    const float C = in.cloudCover;
    const uint32_t rowIndex = in.skyRow < static_cast<uint32_t>(kSkyRowCount) ? in.skyRow : 0;
    const SkyRow& row = skyTable[rowIndex];

    // 1. Sun.
    const float se = in.sunPosition.elevation();
    // Strength climbs from 0 at the horizon to 1 at ten degrees, before clouds.
    const float sunLight = dimByClouds(std::clamp(se / kTenDegrees, 0.0f, 1.0f), C);
    float sunShape = sunLight;
    // The curve lifts 0.5 to about 0.56 and ends near 1. Full cover skips it, leaving the light
    // without a red cast.
    if (C < 1.0f) {
        const float x = sunLight;  // above the diagonal: the low Sun reddens
        sunShape = x * (2.309f + x * (-4.285f + x * (4.649f - 1.674f * x)));
    }

    // 2. Sky tint and light level.
    const float e = se * kRadToDeg;
    float level;
    if (e >= 15.0f) {
        out.skyColour[0] = row.daylightRed;
        out.skyColour[1] = 1.0f;
        out.skyColour[2] = 1.0f;
        level = 1.0f;
    } else if (e <= -15.0f) {
        // skyColour is not written here and keeps the value the result starts with.
        level = 0.0f;
    } else {
        const float* c = skyColourCubicTable[std::clamp(row.colourCurve, 0, 2)];
        out.skyColour[0] = std::min(1.0f, ((c[0] * e + c[1]) * e + c[2]) * e + c[3]);
        // Reaches 0 at -15 degrees and 1 at 15, joining the upper band without a jump; level does
        // the same.
        out.skyColour[1] = ((6.667e-05f * e - 0.0015f) * e + 0.01833f) * e + 0.8375f;
        out.skyColour[2] = e >= -5.0f ? 1.0f : 0.1f * e + 1.5f;
        level = 0.2f + (e >= 0.0f ? 0.0533333f : 0.0133333f) * e;
    }
    out.lightLevel = (1.0f - 0.15f * C) * level;

    // 3.
    out.sunHidden = (e < -5.0f || C == 1.0f) ? 1 : 0;

    // 4, 5. Moon and the night level.
    const float me = in.moonPosition.elevation();
    const float moonLight =
        dimByClouds((1.0f - in.moonPhase) * std::clamp(me / kTenDegrees, 0.0f, 1.0f) * 0.3f, C);
    // Moonlight peaks at 0.3, so with brightNights set the floor of 0.5 decides.
    const float nightLevel = in.brightNights ? std::max(0.5f, moonLight) : moonLight;
    const float A = nightLevel > sunShape ? nightLevel : sunShape;
    const float B = nightLevel > sunLight ? nightLevel : sunLight;

    // 6.
    out.cloudBrightness = 0.3f * nightLevel + 0.04f;

    // 8. Key light direction, lifted when low so that it lights and shadows
    // the scene from a few degrees up.
    float x = 0.0f;
    bool keyFromAbove = true;
    if (sunLight > 0.0f) {
        out.keyDirection = in.sunPosition;
        x = e;
    } else if (nightLevel > 0.0f) {
        out.keyDirection = in.moonPosition;
        x = me * kRadToDeg;
    } else {
        out.keyDirection = Vec3(0.0f, 0.0f, -50000.0f);
        keyFromAbove = false;
    }
    // A body below the horizon is not lifted, which can happen to the Moon with brightNights on.
    // The lift fades out with height: at 6 degrees without depth clamp it is 6, giving 12.
    if (keyFromAbove && x >= 0.0f) {
        if (in.depthClamp) {
            if (x < 10.0f) out.keyDirection.rotateElevation((5.0f - 0.5f * x) / kRadToDeg);
        } else if (x < 15.0f) {
            out.keyDirection.rotateElevation((10.0f - 0.66667f * x) / kRadToDeg);
        }
    }

    // 9.
    const float total = A + 2.0f * B;
    // Saturates once total reaches 1, so ambient starts between 0.24 and 0.39.
    const float f7 = std::min(0.15f * total, 0.15f);
    float ambient = 0.24f + f7;

    // 10. Fill ratio from the stronger body.
    const bool sunStronger = sunLight >= nightLevel;
    const Vec3& strong = sunStronger ? in.sunPosition : in.moonPosition;
    if (in.snowGround) {
        out.fillRatio = 3.6f;
    } else {
        const float el = strong.elevation();
        if (std::max(sunLight, nightLevel) <= 0.0f || el < kTenDegrees) {
            out.fillRatio = 2.4f;
        } else if (el >= 0.7853982f) {
            out.fillRatio = 1.0f;
        } else {
            // About 2.0 at 20 degrees; the clamp holds it between the values of the neighbouring
            // branches.
            out.fillRatio = std::clamp(3.8f * (1.6224f + el * (-3.9961f + 2.4577f * el)), 1.0f, 2.4f);
        }
    }

    // 11. Fill light from the side opposite the stronger body.
    const float horizontal = std::sqrt(strong.x * strong.x + strong.y * strong.y);
    if (horizontal > 0.0f) {
        // Gives the horizontal part a fixed length of 9000, so the fill always comes from about 29
        // degrees up.
        const float k = -9000.0f / horizontal;
        out.fillDirection = Vec3(strong.x * k, strong.y * k, 5000.0f);
    } else {
        out.fillDirection = Vec3(0.0f, 0.0f, 5000.0f);  // a body overhead has no opposite side
    }
    const float ff = std::max(f7, 0.072f);
    out.fillLight = 2.47f * ff;
    ambient *= 1.0f - 1.2f * ff;
    // Caps ambient at the fill light and raises the ratio instead. A full Moon above 45 degrees
    // under full cover has ambient 0.26 against fill 0.178, so the ratio goes from 1 to about
    // 1.46. ff is at least 0.072, so the divisor is not zero.
    if (ambient > out.fillRatio * out.fillLight) {
        out.fillRatio = ambient / out.fillLight;
        ambient = out.fillLight;
    }

    // 12. Colour scale: red follows the reddened curve, green and blue the light.
    const float y = total / 3.0f + ambient;
    // Dims the key light as the total grows; the pieces join at 1.0 and at 0.9.
    const float s = y > 1.4f ? 0.9f : (y > 1.0f ? 1.25f - 0.25f * y : 1.0f);
    out.keyColour[0] = A * s;
    out.keyColour[1] = B * s;
    out.keyColour[2] = B * s;
    out.ambient = ambient;

    // 14.
    const float m = moonLight > sunLight ? B : sunLight;
    out.sceneLight = std::max({0.02f, out.lightLevel, m});
    out.highestElevation = me > se ? me : se;

    // 15.
    if (total == 0.0f) {
        out.noShadowLight = true;
    } else if (C >= 0.45f) {
        out.noShadowLight = sunLight <= 0.0f;
    } else {
        out.noShadowLight = false;
    }
    out.sunLight = sunLight;
    out.sunShape = sunShape;
    out.moonLight = moonLight;
    out.nightLevel = nightLevel;
    return out;
}
