#pragma once
// The sky of one battle: where the Sun, the Moon, the planets and the stars
// stand for the mission's date, hour and latitude, how the sphere turns with
// the game clock, and how the sky lights the scene each frame.

#include <cstdint>

#include "core/quaternion.h"
#include "core/vec3.h"
#include "map/sky_ephemeris.h"
#include "map/sky_lighting.h"

class LightState;

class SkyBox {
public:
    // month 1..12; localHour and utOffset in hours; the latitude in degrees.
    // A local hour before the offset falls on the previous day (the month
    // never changes, and the first of a month stays the first).
    SkyBox(int32_t year, int32_t month, int32_t day, uint32_t skyRow, float localHour, float utOffset,
           float latitudeDegrees);

    // The ephemeris and the orientation of the sphere; run by the constructor.
    void computeSky();
    // The rotation that turns the celestial frame onto the battlefield now.
    Quaternion currentRotation() const;
    // Places the sun marker and the Moon for a rotation (battlefield frame).
    void placeBodies(const Quaternion& rot);

    // Sets the key and fill lights and the ambient of the scene lights (the
    // render host's, when lights is null). True when no light is worth casting
    // shadows.
    bool updateLighting(bool brightNights, bool snowGround, float cloudCover, LightState* lights = nullptr);
    // Light 1 grey fillLight (or fillLight x fillRatio, at least 0.01) when two
    // lights are active and the fill light is on.
    void applyFillLight(LightState* lights = nullptr) const;
    void applyFillLightScaled(LightState* lights = nullptr) const;
    // Brightens the scene lights for one object list and puts them back.
    void brightenForOverlay(bool restore, LightState* lights = nullptr) const;
    // The Sun when above the horizon, else the Moon, 100000 m long; false when
    // both are below.
    bool lightDirection(Vec3& out) const;

    // ---- Fields ----
    float latitude = 0;  // radians, positive north
    int32_t year = 2000, month = 1, day = 1;
    float hour = 0;  // universal time
    uint32_t skyRow = 0;
    float sceneLight = 0, highestElevation = 0;
    uint8_t clockFrozen = 0;
    float fillLight = 0, fillRatio = 0;
    Quaternion baseOrientation;
    Vec3 sunVector, moonVector;
    Vec3 planetPositions[kPlanetCount];
    int32_t planetMagnitudes[kPlanetCount] = {};
    float skyColour[3] = {0, 0, 0};
    uint8_t starsBuilt = 0;
    uint8_t sunHidden = 0;
    float moonSizeFactor = 1, moonPhase = 0;
    float cloudBrightness = 0;
    float lightLevel = 0;
    // Where the sun marker and the Moon stand, set when the sky is drawn.
    Vec3 sunPosition, moonPosition;
    // The Moon image for the phase: "worldbox moon0" and the digit.
    char moonImage[24] = {};
    // Counts requests to build the star lists (the light fell below 0.15).
    uint32_t starListRequests = 0;

private:
    // The star and planet lists, made the first time it gets dark.
    void buildStarLists() { starsBuilt = 1; }
};

// The scene lights the sky works on: the given ones or the render host's.
LightState* skyLights(LightState* lights);
