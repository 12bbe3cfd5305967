// Point-particle effects: the clouds of dirt, stones and splinters an explosion
// throws out, drawn as untextured coloured points flying under gravity until
// the burst's life ends, and the exhaust a rocket leaves along its path.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/vec3.h"
#include "engine/world/world_object.h"

// One row of the debris kinds.
struct ParticleKindRow {
    float red, green, blue;
    float pointSizeFactor;
    float gravity;
    float minSpeed, maxSpeed;  // m/s
    float countFactor;
    float smallSizeFloor;
};
constexpr int32_t kParticleKindCount = 7;
// Kind 3 is an empty row (no burst uses it).
extern const ParticleKindRow particleKindTable[kParticleKindCount];

class PointParticles : public WorldObject {
public:
    struct Particle {
        Vec3 velocity;  // m/s
        Vec3 position;  // m
    };

    // count (at least one) particles of the colour at the position (every one
    // there with placeAtOrigin); the effect ends lifeMs after its time stamp.
    void init(int32_t count, const Vec3& colour, const Vec3& at, bool placeAtOrigin, uint32_t lifeMs, float radius,
              float gravity);
    // Advances every particle: semi-implicit Euler under gravity, no drag, no ground.
    virtual void update(uint32_t elapsedMs);
    // Game time has reached the end time.
    virtual bool isFinished() const;
    // One untextured GL_POINTS batch of the particles' positions.
    void draw(float alpha) override;
    virtual void emitVertices() const;

    std::vector<Particle> particles;
    uint32_t endTimeMs = 0;
    Vec3 colour;
    float pointSize = 1.0f;
    float gravityFactor = 1.0f;
};

class DebrisBurst : public PointParticles {
public:
    // A burst of the kind (a row of particleKindTable) and the explosion's size;
    // ambientLight (0..1) darkens the debris at night; random draws uniform
    // numbers in [0, 1) (null: the system generator).
    DebrisBurst(int32_t kind, const Vec3& at, float size, float ambientLight, float (*random)() = nullptr);
    // The point size from the distance to the last applied camera, then the particles.
    void update(uint32_t elapsedMs) override;

    int32_t kind = 0;
};

// How many particles a burst of the kind and size throws: truncate(k f countFactor).
int32_t debrisParticleCount(int32_t kind, float size);
// The point size at d metres for the kind: min(3, 50 / d) x factor, held in [1, 6].
float debrisPointSize(int32_t kind, float distance);
// The life (ms) for a throw at speed v to fall 3 m below its start under g.
uint32_t debrisFallTimeMs(float speed, float gravity);

// One puff of a rocket's exhaust: a few points that start as a yellow-orange
// flame where the motor passed, cool to grey smoke, spread and drift up a
// little, and fade out over their life.
class ExhaustPuff : public PointParticles {
public:
    static constexpr uint32_t kLifeMs = 1800;
    static constexpr uint32_t kFlameMs = 120;
    static constexpr int32_t kPoints = 5;

    // velocity: the round's; the puff keeps a little of it. ambientLight
    // (0..1) darkens the smoke at night, not the flame.
    ExhaustPuff(const Vec3& at, const Vec3& velocity, float ambientLight);
    void update(uint32_t elapsedMs) override;
    void draw(float alpha) override;

    // The colour and opacity at an age (ms): flame first, then smoke fading.
    static Vec3 colourAt(uint32_t ageMs, float ambientLight);
    static float opacityAt(uint32_t ageMs);
    // The point size at an age and a camera distance, in pixels (1..16).
    static float pointSizeAt(uint32_t ageMs, float distance);

    float ambient = 1.0f;
    uint32_t ageMs = 0;
};

// Adds a puff to the list of view effects (the battle's explosion effects).
void leaveExhaustPuff(std::vector<std::unique_ptr<PointParticles>>& effects, const Vec3& at, const Vec3& velocity,
                      float ambientLight);
