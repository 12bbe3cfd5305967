#pragma once
// The sky of one battle: where the Sun, the Moon, the planets and the stars
// stand for the mission's date, hour and latitude, how the sphere turns with
// the game clock, and how the sky lights the scene each frame.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/quaternion.h"
#include "core/math/vec3.h"
#include "engine/world/camera.h"
#include "engine/images/image.h"
#include "engine/models/material.h"
#include "engine/effects/sprite.h"
#include "map/sky/sky_ephemeris.h"
#include "map/sky/sky_lighting.h"
#include "map/sky/star_catalogue.h"

class LightState;
class SpriteObject;

// One spherical shell of the sky: rings from the top down to the cap angle,
// 17 vertices a ring (every 22.5 degrees, the last repeating the first).
struct DomeShape {
    uint8_t capped = 0;
    float radius = 0.0f;
    float centreHeight = 0.0f;
    int32_t ringCount = 0;
    float ringStep = 0.0f;
    float capAngle = 0.0f;

    // The sphere of radius E + h about the Earth's centre under ground level c,
    // cut where a line of sight from the map's edge (a: half the map, b: the
    // margin beyond it, d: the eye's rise) meets it.
    static DomeShape fitCap(float a, float b, float c, float d, float h, float E);
    // Variant 0 cylinder mapping, 1 polar, 2-5 the east, north, west and south
    // panoramas (lowest band only), 6 planar with param as the scale.
    void draw(int32_t variant, float param) const;
    static void texCoord(int32_t k, int32_t ringCount, int32_t variant, float x, float y, float angle, float param,
                         float& s, float& t);
};

class SkyBox {
public:
    // month 1..12; localHour and utOffset in hours; the latitude in degrees.
    // The observer stands at longitude utOffset x 15 degrees east; a local hour
    // before the offset falls on the previous date.
    SkyBox(int32_t year, int32_t month, int32_t day, uint32_t skyRow, float localHour, float utOffset,
           float latitudeDegrees);

    // The ephemeris and the orientation of the sphere; run by the constructor.
    void computeSky();
    // The rotation that turns the celestial frame onto the battlefield now.
    Quaternion currentRotation() const;
    // Places the sun marker and the Moon for a rotation (battlefield frame).
    void placeBodies(const Quaternion& rot);
    // Where the sun marker and the Moon stand for a rotation.
    Vec3 sunAt(const Quaternion& rot) const;
    Vec3 moonAt(const Quaternion& rot) const;

    // The scene light (0..1) gameTimeMs into the battle under the cloud
    // cover, for the battle's own rules: the true light of the hour, whatever
    // the display's bright-nights option, so that every copy of the battle
    // reads the same value at the same moment. Remembers the last answer.
    float sceneLightAt(uint32_t gameTimeMs, float cloudCover) const;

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
    float latitude = 0;   // radians, positive north
    float longitude = 0;  // radians, positive east: the region's zone meridian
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
    // sceneLightAt's last question and answer.
    mutable uint32_t lightAskedMs = 0;
    mutable float lightAskedCloud = -1.0f, lightAnswer = 1.0f;

    // ---- Drawing (needs the OpenGL context) ----
    // The shells, the dome texture and list, the Moon sprite: the drawing half
    // of the construction, for a terrain centre and extent.
    void createGraphics(float centreX, float centreY, float mapExtent, float margin = 800.0f, float ground = 0.0f,
                        float rise = 10.0f, float lowShellFactor = 0.5f);
    void setHighCloudLayer(const std::string& name, float minutes, float angle);
    void setLowCloudLayer(const std::string& name, float minutes, float angle, float repeats);
    void setMountains(const std::string& base, float height);
    void setDistantGround(const std::string& name);
    // The sky pass with the pass camera's view.
    void draw(Camera& passCamera);
    void drawDistantGround(Camera& passCamera);
    // The panoramas into the depth buffer only, so that the Sun's flare samples
    // find the mountains in front of it; passCamera's projection is put back.
    void drawMountainDepth(Camera& passCamera);
    ~SkyBox();
    SkyBox(const SkyBox&) = delete;
    SkyBox& operator=(const SkyBox&) = delete;

    float centreX = 0, centreY = 0;
    PerspectiveCamera skyCamera;
    DomeShape upperShell, lowerShell, innerDome;
    uint32_t layerLists[7] = {};
    uint32_t brightStarLists[26] = {};
    uint32_t faintStarLists[26] = {};
    uint32_t planetList = 0;
    TextureRef skyTexture;
    TextureRef highCloudTexture, lowCloudTexture;
    DriftingOffset highCloudDrift, lowCloudDrift;
    float lowCloudTexScale = 1.0f;
    TextureRef mountainTextures[4];  // north, south, east, west
    float mountainTexHeight = 1.0f;
    TextureRef distantGroundTexture;
    // Marks the Sun for its flare samples; never drawn.
    std::unique_ptr<SpriteObject> sun;
    std::unique_ptr<SpriteObject> moon;

    // Offers the Sun's centre (dir x 1e6 m) and eight points 45 degrees apart
    // on its rim as lens-flare samples, each one only when the applied camera's
    // frustum and view sphere hold it; the centre's window position becomes the
    // render host's sun position.
    void addSunFlareSources(const Vec3& dir);

private:
    // The star and planet lists, made the first time it gets dark (only with
    // graphics; the maths alone just marks them built).
    void buildStarLists();
    void buildLayerList(int32_t slot, int32_t variant, const DomeShape& shape, const TextureRef& texture,
                        float param);
    void drawCelestial(bool opaque);
    void drawStars(const Quaternion& rot);
    void drawMoon(const Quaternion& rot, bool inhibit);
    void placeSun(const Quaternion& rot, bool skipTest);
    // The sky camera takes the pass camera's view with the sky's near and far
    // planes (its frustum renewed) and is applied.
    void applySkyCamera(Camera& passCamera);
    bool graphics = false;
};

// The scene lights the sky works on: the given ones or the render host's.
LightState* skyLights(LightState* lights);
