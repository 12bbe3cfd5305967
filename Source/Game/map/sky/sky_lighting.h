#pragma once
// The scene's light for the hour: from the Sun's and the Moon's elevations, the
// Moon's phase and the cloud cover, the key light (Sun by day, Moon by night),
// the fill light from the other side, the ambient level, the tint of the sky
// dome and the level that fades the stars in. The computation is pure; the
// sky applies its result to the light state.

#include <cstdint>

#include "core/math/vec3.h"

// One weather look of the sky.
struct SkyRow {
    char skyTexture[24];
    char mountainsBase[24];
    float daylightRed;       // red of the sky tint in full daylight
    int32_t colourCurve;     // row of skyColourCubicTable
    int32_t fogColourSet;    // which of two fog colours the battle view uses
    int32_t cloudLayers;     // 1 high and low, 2 high only, 0 none
};
constexpr int32_t kSkyRowCount = 7;
extern const SkyRow skyTable[kSkyRowCount];
// Rows that hide the stars and the Moon.
bool skyRowHidesNight(uint32_t row);

// c3, c2, c1, c0 of the red tint between -15 and 15 degrees of Sun elevation.
extern const float skyColourCubicTable[3][4];

struct SkyLightingInput {
    Vec3 sunPosition;   // where the sun marker stands (battlefield frame)
    Vec3 moonPosition;  // where the Moon stands
    float moonPhase = 0;
    uint32_t skyRow = 0;
    bool brightNights = false;
    bool snowGround = false;
    float cloudCover = 0;     // 0..1
    bool depthClamp = false;  // the driver clamps depth, so a low key light needs less lift
};

struct SkyLightingResult {
    float skyColour[3] = {0, 0, 0};
    float lightLevel = 0;
    uint8_t sunHidden = 0;
    float cloudBrightness = 0;
    float fillLight = 0;
    float fillRatio = 0;
    float sceneLight = 0;
    float highestElevation = 0;
    float sunLight = 0, sunShape = 0, moonLight = 0, nightLevel = 0;
    Vec3 keyDirection;  // position of light 0 (directional)
    float keyColour[3] = {0, 0, 0};
    Vec3 fillDirection;  // position of light 1 (directional)
    float ambient = 0;
    bool noShadowLight = false;  // no light worth casting shadows
};

SkyLightingResult computeSkyLighting(const SkyLightingInput& in);
