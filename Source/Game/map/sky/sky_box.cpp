/*
 * Works out where the Sun and Moon stand for a battle's date, hour and place, and turns that into
 * scene light. The constructor computes the sky once in a fixed celestial frame; after that only a
 * rotation that follows the game clock is needed to bring those vectors onto the battlefield.
 * Lighting reads the stored body positions, so bodies must be placed before updateLighting runs.
 * sceneLightAt goes its own way: it derives positions for the time it is given and leaves the
 * stored ones alone.
 */
#include "map/sky/sky_box.h"

#include <algorithm>
#include <cstdio>

#include "core/math/vec3.h"
#include "core/time/clock.h"
#include "engine/render/graphics_caps.h"
#include "engine/render/light_state.h"
#include "engine/render/render_host.h"

namespace {


}  // namespace

// Can still return null when neither a set nor a render host exists, so callers test the result.
LightState* skyLights(LightState* lights) {
    if (lights) return lights;
    return renderHost ? renderHost->sceneLights() : nullptr;
}

SkyBox::SkyBox(int32_t year_, int32_t month_, int32_t day_, uint32_t skyRow_, float localHour, float utOffset,
               float latitudeDegrees)
    : latitude(latitudeDegrees * kDegToRad),
      longitude(utOffset * 15.0f * kDegToRad),
      year(year_),
      month(month_),
      day(day_),
      skyRow(skyRow_) {
    // The observer stands on the region's zone meridian (15 degrees a zone
    // hour), where local clock noon is close to solar noon. A local hour before
    // the offset (or a day's end past it) falls on the neighbouring date, month
    // and year changing with it.
    hour = localHour - utOffset;
    // Local hour 1 at offset 3 gives -2, which becomes hour 22 with dayShift -1.
    int32_t dayShift = 0;
    while (hour < 0.0f) hour += 24.0f, --dayShift;
    while (hour >= 24.0f) hour -= 24.0f, ++dayShift;
    if (dayShift != 0) {
        // Going through a day count carries month and year ends: 1 January 2000 less one day is 31
        // December 1999.
        const CivilDate shifted = civilFromDays(daysFromCivil(year, month, day) + dayShift);
        year = shifted.year, month = shifted.month, day = shifted.day;
    }
    // Must come first: the image name needs moonPhase, and the rotation needs baseOrientation.
    computeSky();
    std::snprintf(moonImage, sizeof moonImage, "worldbox moon0%d", moonImageDigit(moonPhase));
    placeBodies(currentRotation());
    updateLighting(false, false, 0.0f);
}

void SkyBox::computeSky() {
    Ephemeris eph = computeEphemeris(year, month, day, hour);
    const SkyOrientation o = orientSky(eph, latitude, longitude, hour);
    sunVector = eph.sunVector;
    moonVector = eph.moonVector;
    moonSizeFactor = eph.moonSizeFactor;
    moonPhase = eph.moonPhase;
    for (int32_t k = 0; k < kPlanetCount; ++k) {
        planetPositions[k] = eph.planetPositions[k];
        planetMagnitudes[k] = eph.planetMagnitudes[k];
    }
    baseOrientation = o.baseOrientation;
}

Quaternion SkyBox::currentRotation() const {
    // 5,400,000 ms add 1.5 hours to the starting hour; a frozen clock keeps the sky at that hour.
    const double gameHours = clockFrozen ? 0.0 : static_cast<double>(coreClock.gameTimeMs) / 3.6e6;
    return skyRotationAt(baseOrientation, static_cast<double>(hour) + gameHours);
}

void SkyBox::placeBodies(const Quaternion& rot) {
    sunPosition = sunAt(rot);
    moonPosition = moonAt(rot);
}

Vec3 SkyBox::sunAt(const Quaternion& rot) const { return sunVector.normalizedClamped().rotatedBy(rot) * 1e6f; }

Vec3 SkyBox::moonAt(const Quaternion& rot) const {
    return moonVector.normalizedClamped().rotatedBy(rot) * (1e6f * moonSizeFactor);
}

float SkyBox::sceneLightAt(uint32_t gameTimeMs, float cloudCover) const {
    // The key is time and cloud cover alone, so the answer relies on hour, skyRow and
    // baseOrientation staying as constructed. The initial cover of -1 makes the first real
    // question miss.
    if (gameTimeMs == lightAskedMs && cloudCover == lightAskedCloud) return lightAnswer;
    const Quaternion rot =
        skyRotationAt(baseOrientation, static_cast<double>(hour) + static_cast<double>(gameTimeMs) / 3.6e6);
    SkyLightingInput in;
    in.sunPosition = sunAt(rot);
    in.moonPosition = moonAt(rot);
    in.moonPhase = moonPhase;
    in.skyRow = skyRow;
    in.cloudCover = cloudCover;
    lightAskedMs = gameTimeMs;
    lightAskedCloud = cloudCover;
    // Clamped here, while the sceneLight field keeps the unclamped result.
    lightAnswer = std::clamp(computeSkyLighting(in).sceneLight, 0.0f, 1.0f);
    return lightAnswer;
}

bool SkyBox::updateLighting(bool brightNights, bool snowGround, float cloudCover, LightState* lights) {
    SkyLightingInput in;
    in.sunPosition = sunPosition;
    in.moonPosition = moonPosition;
    in.moonPhase = moonPhase;
    in.skyRow = skyRow;
    in.brightNights = brightNights;
    in.snowGround = snowGround;
    in.cloudCover = cloudCover;
    in.depthClamp = graphicsCaps.hasDepthClamp;
    const SkyLightingResult r = computeSkyLighting(in);
    for (int i = 0; i < 3; ++i) skyColour[i] = r.skyColour[i];
    lightLevel = r.lightLevel;
    sunHidden = r.sunHidden;
    cloudBrightness = r.cloudBrightness;
    fillLight = r.fillLight;
    fillRatio = r.fillRatio;
    sceneLight = r.sceneLight;
    highestElevation = r.highestElevation;
    // buildStarLists sets starsBuilt, so the lists are requested once, at the first darkness. The
    // fields above are refreshed even when there is no light set to write to.
    if (lightLevel < 0.15f && !starsBuilt) {
        ++starListRequests;
        buildStarLists();
    }
    if (LightState* ls = skyLights(lights)) {
        ls->setPosition(0, true, r.keyDirection.x, r.keyDirection.y, r.keyDirection.z);
        ls->setPosition(1, true, r.fillDirection.x, r.fillDirection.y, r.fillDirection.z);
        const float fill[3] = {fillLight, fillLight, fillLight};
        ls->setColour(1, fill);
        ls->setAttenuation(1, 0.0f, 0.0f);
        ls->apply(true, 2, true);
        ls->setAttenuation(0, 0.0f, 0.0f);
        ls->setColour(0, r.keyColour);
        const float ambient[3] = {r.ambient, r.ambient, r.ambient};
        ls->setAmbient(ambient);
    }
    return r.noShadowLight;
}

void SkyBox::applyFillLight(LightState* lights) const {
    LightState* ls = skyLights(lights);
    if (!ls || ls->count < 2 || fillLight <= 0.0f) return;
    const float grey[3] = {fillLight, fillLight, fillLight};
    ls->setColour(1, grey);
}

void SkyBox::applyFillLightScaled(LightState* lights) const {
    LightState* ls = skyLights(lights);
    if (!ls || ls->count < 2 || fillLight <= 0.0f) return;
    // A fillLight of 0.05 with ratio 0.1 would give 0.005 and is raised to 0.01.
    const float g = std::max(fillLight * fillRatio, 0.01f);
    const float grey[3] = {g, g, g};
    ls->setColour(1, grey);
}

void SkyBox::brightenForOverlay(bool restore, LightState* lights) const {
    // One remembered set: the calls bracket one object list and never nest.
    static float savedAmbient[3];
    static float savedKey[3];
    LightState* ls = skyLights(lights);
    // Both calls make this test, so fillLight must not cross zero between the brightening call and
    // its restore.
    if (!ls || fillLight <= 0.0f) return;
    if (!restore) {
        float a[3], k[3];
        for (int i = 0; i < 3; ++i) {
            savedAmbient[i] = ls->ambient[i];
            // Light 1 goes black below, and part of its share moves into the ambient: 0.3 with a
            // fillLight of 0.5 becomes 0.4.
            a[i] = savedAmbient[i] + 0.2f * fillLight;
        }
        ls->getColour(0, savedKey);
        for (int i = 0; i < 3; ++i) k[i] = 1.2f * savedKey[i];
        ls->setAmbient(a);
        ls->setColour(0, k);
        const float black[3] = {0, 0, 0};
        ls->setColour(1, black);
    } else {
        ls->setAmbient(savedAmbient);
        ls->setColour(0, savedKey);
        const float grey[3] = {fillLight, fillLight, fillLight};
        ls->setColour(1, grey);
    }
}

// A body exactly on the horizon counts as down, and out is left untouched when the result is
// false.
bool SkyBox::lightDirection(Vec3& out) const {
    const Vec3* body = nullptr;
    if (sunPosition.z > 0.0f) {
        body = &sunPosition;
    } else if (moonPosition.z > 0.0f) {
        body = &moonPosition;
    }
    if (!body) return false;
    out = body->normalizedClamped() * 100000.0f;
    return true;
}
