#pragma once
// Open water: one flat quad per 8 m map square that is water or next to it, at
// the map's water level, shaded with a rippling normal map and a distortion map,
// lit by the sun or moon and dimmed by cloud cover. Things that splash into the
// water leave foam: small textured quads that drift outward, fade out over a few
// seconds and are replayed through the event journal.
//
// The water effect owns the foam program and the foam particles. The terrain
// creates it when the map has water, hands it the camera, the sky's light, the
// cloud cover and the battle phase's replay kind, binds its program and draws it
// once per frame (drawWaterPass does all of that in one call).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/math/shape.h"
#include "core/math/vec3.h"
#include "engine/effects/shader_effect.h"

class Camera;
class GameEntity;

// One 8 m map square with water drawn on it (square coordinates).
struct WaterSquare {
    int32_t x = 0;
    int32_t y = 0;
};

// What the water asks of the terrain it lies on; the battle map implements it.
class WaterSurface {
public:
    virtual ~WaterSurface() = default;
    // The squares to cover, in drawing order; null when the map keeps no such set.
    virtual const std::vector<WaterSquare>* waterSquares() const = 0;
    // Height of the water surface in metres.
    virtual float waterLevel() const = 0;
    // The terrain's stored byte normal at a metre grid point.
    virtual void byteNormalAt(int32_t x, int32_t y, int8_t out[3]) const = 0;
};

// The light the effects take from the sky, given before each draw.
struct EffectSkyLight {
    bool present = false;  // without a sky: no light direction and full power
    Vec3 lightDirection;   // the sun's or moon's direction, scaled to 100000 m
    float sceneLight = 1.0f;
};

// A foam ring as the journal carries it (record 110).
struct FoamRecord {
    uint32_t time = 0;
    Vec3 centre;  // the splash sphere
    float radius = 0.0f;
    Vec3 vector;
    uint32_t side = 2;  // 0 or 1: only that side sees it; 2: both
    uint32_t ring = 0;
};

// Splash radius accepted from the journal: a replayed or received record cannot
// ask for more foam than a large vehicle's splash makes.
constexpr float kMaxFoamSplashRadius = 20.0f;

// What spawning foam needs from the battle; installed by the battle's effects.
struct WaterHooks {
    std::function<void(const FoamRecord&)> postFoamRecord;  // journal the ring
    std::function<uint32_t()> gameTimeMs;
};
extern WaterHooks waterHooks;

class FoamEffect : public ShaderEffect {
public:
    // Built when the driver offers both shader kinds and may run them.
    FoamEffect();
    ~FoamEffect() override;
    void init(const std::string& vertexFile, const std::string& fragmentFile) override;
    // The foam colour; the caller has made the program current.
    void draw() override;

    int32_t texLocation = -1;
    int32_t colorLocation = -1;
    int32_t lifetimeLocation = -1;
};

class FoamParticle {
public:
    // Drifts outward from the centre at a random pace, lives 4..8 s, 0.5..1.5 m
    // across, turned by a random angle.
    FoamParticle(const Vec3& position, const Vec3& centre, uint32_t side, bool fromJournal);
    ~FoamParticle();
    FoamParticle(const FoamParticle&) = delete;
    FoamParticle& operator=(const FoamParticle&) = delete;

    // Ages and moves the particle (while it lives); draws it unless only the
    // other side sees it.
    void draw(float dt, uint32_t localSide);
    // The four corners of its quad around its own origin, in drawing order.
    void corners(Vec3 out[4]) const;

    Vec3 position;
    Vec3 velocity;  // metres per frame
    Vec3 centre;
    float life = 0.0f;  // seconds left
    uint32_t displayList = 0;
    float size = 0.0f;
    float angle = 0.0f;  // degrees
    uint8_t fromJournal = 0;
    uint32_t side = 2;
};

class WaterEffect : public ShaderEffect {
public:
    WaterEffect(const std::string& vertexFile, const std::string& fragmentFile, const WaterSurface* terrain);
    ~WaterEffect() override;
    void init(const std::string& vertexFile, const std::string& fragmentFile) override;
    // The water, then the foam. The caller has made the program current and
    // given camera, sky, cloud cover and replay kind.
    void draw() override;

    uint32_t replayKind = 0;
    std::vector<std::unique_ptr<FoamParticle>> foamParticles;
    Vec3 waterDirection{-0.866f, 0.5f, 0.0f};
    float specularExponent = 7.0f;
    float waterSpeed = 0.036f;
    float reflectionColour[3] = {0.46f, 0.52f, 0.57f};
    float refractionColour[3] = {0.23f, 0.22f, 0.17f};
    float depthColour[3] = {0.0f, 0.0f, 0.0f};
    float cloudCover = 0.0f;
    uint32_t normalMap = 0;
    uint32_t dudvMap = 0;
    uint32_t foamTexture = 0;
    struct Locations {
        int32_t normalMap = -1, dudvMap = -1, reflection = -1, refraction = -1, depthMap = -1;
        int32_t viewpos = -1, lightpos = -1, time = -1, time2 = -1, waterDirection = -1, waterSpeed = -1,
                waterColour = -1, waterDepth = -1, skyColour = -1, lightPower = -1, specularExponent = -1,
                reflectionColour = -1, refractionColour = -1, depthColour = -1, overcastFraction = -1;
    } locations;
    float time = 1.0f;
    const Camera* camera = nullptr;
    EffectSkyLight sky;
    uint32_t waterList = 0;
    const WaterSurface* terrain = nullptr;
    std::unique_ptr<FoamEffect> foamEffect;

private:
    void buildWaterList();
    void drawFoam(float fps);
};

// The process-wide water effect; null when the map has no water.
extern std::unique_ptr<WaterEffect> waterEffect;

// The terrain's entry point: makes the water effect for a map with water
// squares (none for a map without). Sources "water_simple.vert" and ".frag".
void createWaterEffect(const WaterSurface& terrain);
// One frame of water and foam: gives the effect what it needs this frame,
// binds its program and draws. Nothing without an effect or a program.
void drawWaterPass(const Camera* camera, const EffectSkyLight& sky, float cloudCover, uint32_t replayKind);

// A ring (or a disc) of foam where a splash sphere meets the water: about one
// particle per metre of the splash's radius, at the water level. The side that
// sees it is the owner's (both sides without an owner: the side given). Live
// foam is journalled; foam from the journal has its radius clamped to
// kMaxFoamSplashRadius.
void spawnFoamRing(WaterEffect& water, const Sphere& splash, const Vec3& vector, bool ring, const GameEntity* owner,
                   bool fromJournal, uint32_t side);
// The number of particles a splash of this radius makes.
int32_t foamParticleCount(float splashRadius);
