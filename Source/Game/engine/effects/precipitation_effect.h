#pragma once
// Rain and snow around the camera: up to four layers of particles, each layer
// one display list of points (snow) or short vertical streaks (rain) scattered
// in a disc of 176 m, scrolled down at the layer's fall speed, tilted by the
// wind, turned to the wind's direction and started again when it has fallen
// through. One source pair serves both kinds: deleting a marker comment makes
// the line behind it live for rain or for snow.
//
// The terrain makes the effect for the mission's rain or snow level
// (createPrecipitationEffect) and draws it each frame (drawPrecipitationPass).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/shader_effect.h"
#include "engine/effects/water_effect.h"

class Camera;

class PrecipitationEffect : public ShaderEffect {
public:
    // waterLevel: the map's water-surface height, the base of the layers.
    PrecipitationEffect(bool snow, float waterLevel);
    ~PrecipitationEffect() override;
    void init(const std::string& vertexFile, const std::string& fragmentFile) override;
    // The layers around the camera; the caller has made the program current.
    void draw() override;

    // Wind strength code 1..4 (others count as calm): faster snow, more tilt.
    // Scales the speeds as they are, so calls combine.
    void setWindLevel(int32_t windLevel);
    // Wind direction code 1..7 = 45..315 degrees; any other 0.
    void setWindDirection(int32_t code);
    // Builds the display lists of the layers this level draws.
    void buildLayers();
    // Starts again every layer that has fallen through or risen past the top;
    // s is the jitter the restarted layers take.
    void restartLayers(float s);

    float push = 0.0f;
    float tiltA = 0.0f, tiltB1 = 0.0f, tiltB2 = 0.0f, tiltC = 0.0f;
    float density = 16.0f;  // particles per 1024
    float windDirection = 0.0f;
    int32_t level = 0;  // 1..4, set by the terrain
    uint32_t listA = 0, listB = 0, listC = 0;
    float zA = 0.0f, zB1 = 0.0f, zC = 0.0f, zB2 = 0.0f;
    float restartHeightA = 40.0f;
    float top = 0.0f;
    float speedA = 0.0f, speedB1 = 0.0f, speedC = 0.0f, speedB2 = 0.0f;
    float discWidth = 176.0f;
    float xA = 0.0f, xB1 = 0.0f, xC = 0.0f, xB2 = 0.0f, yA = 0.0f, yB1 = 0.0f, yC = 0.0f, yB2 = 0.0f;
    uint8_t snow = 0;
    const Camera* camera = nullptr;
    EffectSkyLight sky;
    int32_t viewposLocation = -1, minBoundLocation = -1, maxBoundLocation = -1, timeLocation = -1;
    uint32_t frameCounter = 0;
    float waterLevel = 0.0f;
    // Particles in lists A, B and C as built (0 for a list not built).
    int32_t builtParticles[3] = {0, 0, 0};

private:
    bool drawsLayerA() const;
    float newTilt(float current) const;
};

// The particle count a layer list aims at: the particles are emitted while
// their count is below it (rain at level 1 with density 4: 455.1, so 456).
float precipitationParticleTarget(float density, int32_t level, bool snow);
// Scatters particles in the disc until their count reaches the target: points
// for snow (x, y, z each), streaks for rain (two points each). depth is the
// layer's depth below its top. Returns the particle count.
int32_t scatterPrecipitation(float target, float depth, float waterLevel, bool snow, std::vector<float>& vertices);

// The upwind offset of the layers' centre from the camera for a wind direction
// in degrees (0, 45, .. 315).
void precipitationUpwindOffset(float windDirection, float& dx, float& dy);

// The process-wide effect; null without rain or snow.
extern std::unique_ptr<PrecipitationEffect> precipitationEffect;

// The terrain's entry point for a mission: rain when its rain level is 1 or
// more, else snow when its snow level is, else none. The effect gets density 4
// and the mission's wind strength and direction codes.
void createPrecipitationEffect(int32_t rainLevel, int32_t snowLevel, int32_t windLevel, int32_t windDirectionCode,
                               float waterLevel);
// One frame of rain or snow: gives the effect the camera and the sky, binds its
// program and draws. Nothing without an effect or a program.
void drawPrecipitationPass(const Camera* camera, const EffectSkyLight& sky);
