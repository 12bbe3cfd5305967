/*
 * Simulates and draws short-lived clouds of points through OpenGL's immediate mode. A constructor
 * fills the particles through init and then gives each its velocity; after that, update moves them
 * and refreshes the point size, and draw sends them as one batch with a single colour and size.
 * Debris takes its numbers from the kind table and a random source, while exhaust derives its
 * spread from its position and its look from its age. Both draw methods change shared GL and light
 * state and must put it back before returning.
 */
#include "battle/view/battle_view_particles.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"

// The row order matters: DebrisBurst throws kinds 4 and above both upward and downward, the lower
// ones upward only.
const ParticleKindRow particleKindTable[kParticleKindCount] = {
    {0.61f, 0.53f, 0.41f, 0.6f, 0.7f, 4.0f, 11.0f, 3000.0f, 1.0f},
    {0.46f, 0.39f, 0.30f, 1.2f, 0.85f, 3.0f, 10.0f, 3000.0f, 0.5f},
    {0.33f, 0.27f, 0.19f, 2.1f, 1.0f, 2.0f, 9.0f, 3000.0f, 0.1f},
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    {0.32f, 0.27f, 0.20f, 0.5f, 0.6f, 15.0f, 55.0f, 200.0f, 1.0f},
    {0.32f, 0.27f, 0.20f, 1.0f, 0.75f, 10.0f, 35.0f, 100.0f, 0.7f},
    {0.32f, 0.27f, 0.20f, 1.5f, 0.8f, 5.0f, 25.0f, 35.0f, 0.4f},
};

namespace {

const ParticleKindRow& debrisKindRow(int32_t kind) {
    // An unknown kind falls back to row 0, the same choice the DebrisBurst constructor makes for
    // its stored kind.
    return particleKindTable[kind >= 0 && kind < kParticleKindCount ? kind : 0];
}

float systemRandom01() { return float(std::rand()) * (1.0f / 2147483648.0f); }

}  // namespace

int32_t debrisParticleCount(int32_t kind, float size) {
    const ParticleKindRow& t = debrisKindRow(kind);
    const float f = std::pow(size, 0.35f);
    // Small bursts are thinned linearly from the row's floor at size 0 up to 1 at size 1.3, so
    // there is no jump at the limit. Kind 6 at size 1 has k of about 0.86, and 0.86 x 35 truncates
    // to 30.
    const float k = size >= 1.3f ? 1.0f : (1.0f - t.smallSizeFloor) / 1.3f * size + t.smallSizeFloor;
    return int32_t(k * f * t.countFactor);
}

float debrisPointSize(int32_t kind, float distance) {
    // The cap of 3 holds up to about 16.7 m. At 25 m the base is 2, which kind 0 scales to 1.2.
    const float base = distance > 0.0f ? std::min(3.0f, 50.0f / distance) : 3.0f;
    return std::clamp(base * debrisKindRow(kind).pointSizeFactor, 1.0f, 6.0f);
}

uint32_t debrisFallTimeMs(float v, float g) {
    // This is the later root of the height equation for a throw straight up. A speed of 10 with g
    // = 1 gives (10 + 12.6) / 0.0098, about 2306 ms.
    return uint32_t((v + std::sqrt(v * v + 19.6f * g * 3.0f)) / (g * 0.0098f));
}

void PointParticles::init(int32_t count, const Vec3& c, const Vec3& at, bool placeAtOrigin, uint32_t lifeMs,
                          float radius, float gravity) {
    endTimeMs = timeStamp + lifeMs;
    colour = c;
    pointSize = 1.0f;
    gravityFactor = gravity;
    position = at;
    velocity = Vec3();
    bounds = Sphere(at, radius);
    updateBounds();
    particles.assign(size_t(std::max(count, 1)), Particle{});
    if (placeAtOrigin)
        for (Particle& p : particles) p.position = at;
}

void PointParticles::update(uint32_t elapsedMs) {
    const float dt = float(elapsedMs) * 0.001f;
    const float fall = gravityFactor * 9.80665f * dt;
    for (Particle& p : particles) {
        p.velocity.z -= fall;
        p.position += p.velocity * dt;
    }
}

// The signed difference keeps the comparison right when the millisecond counter wraps between the
// two times.
bool PointParticles::isFinished() const { return static_cast<int32_t>(gameTimeNow() - endTimeMs) >= 0; }

void PointParticles::emitVertices() const {
    for (const Particle& p : particles) glCalls.vertex3f(p.position.x, p.position.y, p.position.z);
}

void PointParticles::draw(float) {
    LightState* lights = viewState.lights;
    if (lights) lights->disable();
    setTexture2D(false);
    glCalls.color4f(colour.x, colour.y, colour.z, 1.0f);
    glCalls.pointSize(pointSize);
    glCalls.begin(GL_POINTS);
    emitVertices();
    glCalls.end();
    // White and texturing are set again because GL keeps both for whatever is drawn next.
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    setTexture2D(true);
    if (lights) lights->restore();
}

DebrisBurst::DebrisBurst(int32_t kind_, const Vec3& at, float size, float ambientLight, float (*random)())
    : kind(kind_ >= 0 && kind_ < kParticleKindCount ? kind_ : 0) {
    float (*draw)() = random ? random : systemRandom01;
    const ParticleKindRow& t = debrisKindRow(kind);
    const float f = std::pow(size, 0.35f);
    const int32_t count = debrisParticleCount(kind, size);
    const float vmax = t.maxSpeed * f, vmin = t.minSpeed * f, vd = vmax * 0.70710677f;
    const float shade = 0.8f * ambientLight + 0.2f;
    const float g = t.gravity;
    const uint32_t td = debrisFallTimeMs(vd, g), tmax = debrisFallTimeMs(vmax, g);
    // The life is that of the fastest possible throw, straight up, so no particle is cut off
    // before falling 3 m below the start. The radius is the ground distance covered by a 45 degree
    // throw at full speed: speed times 0.7071 times its fall time.
    init(count, Vec3(t.red * shade, t.green * shade, t.blue * shade), at, true, tmax, 0.001f * vd * float(td), g);
    constexpr float kRadiansPerDegree = 0.017453292f;
    const bool twoWays = kind >= 4;
    for (Particle& p : particles) {
        // The smaller of two draws favours low values, averaging a third of the range: kind 0 at
        // size 1 flies at 4 to 11 m/s, about 6.3 on average. The angle below is skewed the same
        // way.
        const float s = vmin + std::min(draw(), draw()) * (vmax - vmin);
        const float e = std::min(draw(), draw()) * 90.0f;
        const float around = draw() * 6.2831855f;
        if (!twoWays) {
            p.velocity = Vec3(0.0f, 0.0f, s);
            p.velocity.deflectToward(around, (90.0f - e) * kRadiansPerDegree);
            continue;
        }
        const bool downward = int32_t(2.0f * draw()) != 0;
        p.velocity = Vec3(0.0f, 0.0f, -s);
        p.velocity.deflectToward(around, (downward ? 90.0f - e : 90.0f + e) * kRadiansPerDegree);
    }
}

void DebrisBurst::update(uint32_t elapsedMs) {
    // One distance, from the camera to the burst's origin, sets the size for all its points.
    // Without an applied camera the last size stays.
    if (const Camera* camera = viewState.appliedCamera)
        pointSize = debrisPointSize(kind, (camera->position - position).length());
    PointParticles::update(elapsedMs);
}

// ---- Exhaust trails ----

namespace {

// The spread of a puff's points, fixed by where it is: the trail looks the
// same in every copy and replay, and no generator is drawn from.
float hashAt(const Vec3& at, uint32_t salt) {
    // Positions are cut to eighths of a metre before hashing, so puffs starting in the same cell
    // get the same spread. Adding 1 lets salt 0 contribute too.
    uint32_t h = uint32_t(int32_t(at.x * 8.0f)) * 73856093u ^ uint32_t(int32_t(at.y * 8.0f)) * 19349663u ^
                 uint32_t(int32_t(at.z * 8.0f)) * 83492791u ^ (salt + 1u) * 2654435761u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // 24 bits fit a float exactly, so the result stays below 1.
    return float(h & 0xFFFFFFu) / float(0x1000000u);
}

}  // namespace

ExhaustPuff::ExhaustPuff(const Vec3& at, const Vec3& roundVelocity, float ambientLight) {
    // Gravity 0 means the base update adds no fall; the upward drift comes from the starting
    // velocities alone.
    init(kPoints, colourAt(0, ambientLight), at, true, kLifeMs, 2.0f, 0.0f);
    ambient = ambientLight;
    // The gases leave the nozzle slowly against the round's flight, then
    // spread out and rise as they cool.
    const Vec3 carried = roundVelocity * 0.02f;
    for (int32_t i = 0; i < kPoints; ++i) {
        Particle& p = particles[size_t(i)];
        // Each point uses three salts of its own, 3i to 3i + 2, so its angle, speed and rise are
        // hashed separately.
        const float a = hashAt(at, uint32_t(3 * i)) * 6.2831855f;
        const float r = 0.4f + 0.8f * hashAt(at, uint32_t(3 * i + 1));
        p.velocity = carried + Vec3(std::cos(a) * r, std::sin(a) * r, 0.3f + 0.5f * hashAt(at, uint32_t(3 * i + 2)));
        p.position = at;
    }
}

Vec3 ExhaustPuff::colourAt(uint32_t age, float ambientLight) {
    const Vec3 flame(1.0f, 0.78f, 0.35f);
    const float shade = 0.55f + 0.2f * std::clamp(ambientLight, 0.0f, 1.0f);
    const Vec3 smoke(shade, shade, shade * 0.97f);
    if (age >= kFlameMs) return smoke;
    const float f = float(age) / float(kFlameMs);
    return flame * (1.0f - f) + smoke * f;
}

float ExhaustPuff::opacityAt(uint32_t age) {
    // Past the end of life the fade below would turn negative.
    if (age >= kLifeMs) return 0.0f;
    return 0.75f * (1.0f - float(age) / float(kLifeMs));
}

float ExhaustPuff::pointSizeAt(uint32_t age, float distance) {
    // A puff grows from half a metre to some two metres across as it spreads.
    const float metres = 0.5f + 1.5f * std::min(1.0f, float(age) / float(kLifeMs));
    // At age 900 ms a puff is 1.25 m across, which makes 12.5 pixels at 40 m. Very near distances
    // skip the division and take the upper limit.
    const float pixels = distance > 0.5f ? metres * 400.0f / distance : 16.0f;
    return std::clamp(pixels, 1.0f, 16.0f);
}

void ExhaustPuff::update(uint32_t elapsedMs) {
    ageMs += elapsedMs;
    // The gases lose their speed to the air: a tenth left after a second.
    const float keep = std::pow(0.1f, float(elapsedMs) * 0.001f);
    // The power makes the slowing independent of frame length: two steps of 500 ms keep 0.316
    // each, together the same tenth as one full second.
    for (Particle& p : particles) p.velocity *= keep;
    PointParticles::update(elapsedMs);
    colour = colourAt(ageMs, ambient);
    const float distance =
        viewState.appliedCamera ? (viewState.appliedCamera->position - position).length() : 20.0f;
    pointSize = pointSizeAt(ageMs, distance);
}

void ExhaustPuff::draw(float) {
    const float opacity = opacityAt(ageMs);
    // Returning before any state is touched leaves nothing to restore.
    if (opacity <= 0.0f) return;
    LightState* lights = viewState.lights;
    if (lights) lights->disable();
    setTexture2D(false);
    // Seen through, and not hiding what is drawn after it.
    glCalls.enable(GL_BLEND);
    glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glCalls.enable(GL_POINT_SMOOTH);  // round puffs, not squares
    setDepthWrite(false);
    glCalls.color4f(colour.x, colour.y, colour.z, opacity);
    glCalls.pointSize(pointSize);
    glCalls.begin(GL_POINTS);
    emitVertices();
    glCalls.end();
    // Depth writing must come back on, or later opaque objects would leave no depth behind them.
    setDepthWrite(true);
    glCalls.disable(GL_POINT_SMOOTH);
    glCalls.disable(GL_BLEND);
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    setTexture2D(true);
    if (lights) lights->restore();
}

void leaveExhaustPuff(std::vector<std::unique_ptr<PointParticles>>& effects, const Vec3& at, const Vec3& velocity,
                      float ambientLight) {
    // The list owns the puff from here on.
    effects.push_back(std::make_unique<ExhaustPuff>(at, velocity, ambientLight));
}
