// The flame of a flame jet in flight: burning fuel shed behind the jet's head
// as short-lived particles that fan out, slow, rise a little and swell while
// they fade. The projectile makes one at launch, moves it along each frame and
// lets it go when its flight ends.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/vec3.h"

class SpriteObject;

struct FlameParticle {
    Vec3 position;
    Vec3 velocity;
    uint32_t ageMs = 0;
    float spin = 0.0f;  // 0..1: which way the particle's size wobbles
};

class FlameEmitter {
public:
    // At most `capacity` particles, shed at `perSecond`, so that each lives
    // capacity / perSecond seconds. spread: how far a particle's speed falls
    // behind the jet's (x) and how fast it fans out across (y) and up (z), as
    // shares of the jet's speed. delayMs before the first particle; scale
    // sizes every particle. seed gives each jet its own look (no battle draw).
    FlameEmitter(uint32_t capacity, uint32_t perSecond, const Vec3& position, const Vec3& spread, uint32_t delayMs,
                 float scale, uint32_t seed);
    ~FlameEmitter();
    FlameEmitter(const FlameEmitter&) = delete;
    FlameEmitter& operator=(const FlameEmitter&) = delete;

    // The jet's head is now at position, flying at velocity, dtMs later:
    // particles age and move, spent ones go, new ones are shed along the way.
    void follow(const Vec3& position, const Vec3& velocity, uint32_t dtMs);
    // Every particle as a flame quad facing the viewer.
    void draw(float alpha);

    const std::vector<FlameParticle>& particles() const { return particles_; }
    uint32_t lifeMs() const { return lifeMs_; }
    // The jet's own spread: also the shape of the fire ball its impact starts.
    const Vec3& spread() const { return spread_; }
    // Half the quad's size at an age (m).
    float halfSizeAt(uint32_t ageMs) const;

private:
    float draw01();

    uint32_t capacity_;
    uint32_t lifeMs_;
    float msPerParticle_;
    Vec3 spread_;
    float scale_;
    uint32_t waitMs_;
    float sinceShedMs_ = 0.0f;
    uint32_t random_;
    Vec3 head_;
    std::vector<FlameParticle> particles_;
    std::unique_ptr<SpriteObject> quad_;  // made at the first draw
};
