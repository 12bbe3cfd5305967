/*
 * Simulates and draws a trail of short-lived flame particles behind a moving head. Each follow()
 * call first ages, moves and drops the old particles, then sheds new ones between the previous
 * head position and the new one, at a steady rate once the start delay is over. The particle list
 * stays ordered from oldest to newest, and draw() relies on that order. Randomness comes from a
 * private generator, so equal seeds and equal calls give equal flames.
 */
#include "weapons/effects/flame_emitter.h"

#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "engine/effects/sprite.h"

namespace {
// Burning fuel slows in the air and its heat lifts it.
constexpr float kFlameDrag = 2.5f;   // share of the speed lost per second
constexpr float kFlameLift = 1.5f;   // m/s^2
// A particle swells from this half size (m) to four times it.
constexpr float kFlameHalfSize = 0.12f, kFlameGrowth = 3.0f;
constexpr const char* kFlameTexture = "flame020";
}  // namespace

// Capacity 60 at 30 per second gives a life of 2000 ms and one particle every 33.3 ms. A rate of 0
// falls back to 1000 ms for both, avoiding a division by zero. Seed 0 is replaced because xorshift
// would stay at 0 forever.
FlameEmitter::FlameEmitter(uint32_t capacity, uint32_t perSecond, const Vec3& position, const Vec3& spread,
                           uint32_t delayMs, float scale, uint32_t seed)
    : capacity_(std::max(capacity, 1u)),
      lifeMs_(perSecond > 0 ? std::max(1u, capacity_ * 1000u / perSecond) : 1000u),
      msPerParticle_(perSecond > 0 ? 1000.0f / float(perSecond) : 1000.0f),
      spread_(spread),
      scale_(scale),
      waitMs_(delayMs),
      random_(seed != 0 ? seed : 0x9E3779B9u),
      head_(position) {
    particles_.reserve(capacity_);
}

// Defined here, where SpriteObject is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
FlameEmitter::~FlameEmitter() = default;

float FlameEmitter::draw01() {
    // xorshift: the jet's looks only, never a draw of the battle.
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    // The top 24 bits over 2^24: a float holds them exactly, so the result stays below 1.
    return float(random_ >> 8) * (1.0f / 16777216.0f);
}

float FlameEmitter::halfSizeAt(uint32_t ageMs) const {
    const float t = std::min(1.0f, float(ageMs) / float(lifeMs_));
    return kFlameHalfSize * scale_ * (1.0f + kFlameGrowth * t);
}

void FlameEmitter::follow(const Vec3& position, const Vec3& velocity, uint32_t dtMs) {
    const float dt = float(dtMs) * 0.001f;
    for (FlameParticle& p : particles_) {
        p.ageMs += dtMs;
        // The floor of 0 keeps a step longer than 400 ms from reversing the particle.
        p.velocity = p.velocity * std::max(0.0f, 1.0f - kFlameDrag * dt);
        p.velocity.z += kFlameLift * dt;
        p.position += p.velocity * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [&](const FlameParticle& p) { return p.ageMs >= lifeMs_; }),
                     particles_.end());

    const Vec3 from = head_;
    head_ = position;
    if (waitMs_ > 0) {
        // A step that outlasts the delay sheds only for the rest: 30 ms of waiting in a 50 ms step
        // leaves 20 ms.
        const uint32_t waited = std::min(waitMs_, dtMs);
        waitMs_ -= waited;
        dtMs -= waited;
    }
    sinceShedMs_ += float(dtMs);
    const float speed = velocity.length();
    const Vec3 along = speed > 0.0f ? velocity * (1.0f / speed) : Vec3(1.0f, 0.0f, 0.0f);
    Vec3 across = along.cross(Vec3(0.0f, 0.0f, 1.0f));
    // Straight up or down the cross product vanishes, so a fixed side axis stands in.
    across = across.lengthSquared() > 1e-6f ? across.normalizedClamped() : Vec3(0.0f, 1.0f, 0.0f);
    const Vec3 up = across.cross(along);
    // Shed along the stretch flown, the newest at the head.
    const uint32_t due = uint32_t(sinceShedMs_ / msPerParticle_);
    // Keeps the remainder: at 40 ms per particle, 100 ms sheds 2 and carries 20 ms over.
    sinceShedMs_ -= float(due) * msPerParticle_;
    for (uint32_t i = 0; i < due && particles_.size() < capacity_; ++i) {
        FlameParticle p;
        const float share = due > 0 ? float(i + 1) / float(due) : 1.0f;
        p.position = from + (head_ - from) * share;
        p.velocity = along * (speed * (1.0f - spread_.x * draw01())) +
                     across * (speed * spread_.y * (2.0f * draw01() - 1.0f)) +
                     up * (speed * spread_.z * (2.0f * draw01() - 1.0f));
        p.spin = draw01();
        particles_.push_back(p);
    }
}

void FlameEmitter::draw(float alpha) {
    if (particles_.empty()) return;
    if (!quad_)
        quad_ = std::make_unique<SpriteObject>(SpriteFacing::ScreenPlane, kFlameTexture, nullptr, false, true, 1.0f, 1.0f);
    // The oldest (largest, faintest) first, so the young flame burns over them.
    for (const FlameParticle& p : particles_) {
        // Stays below 1, since follow() removes particles that reach their full life.
        const float t = float(p.ageMs) / float(lifeMs_);
        const float size = halfSizeAt(p.ageMs) * (0.85f + 0.3f * p.spin);
        quad_->position = p.position;
        quad_->halfWidth = quad_->halfHeight = size;
        quad_->draw(alpha * (1.0f - t));
    }
}
