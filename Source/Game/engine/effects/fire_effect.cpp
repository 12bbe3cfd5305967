/*
 * Makes burning balls, shrinks them over their lives and draws them with a shader. launchFireBall
 * builds a ball, lets start decide whether it burns, and hands a burning one to the global effect,
 * which owns it until a draw finds it finished. Each frame, draw sets the shared uniforms and
 * blending before the balls draw themselves, and finishDraw must follow to end the blending.
 * Sphere meshes are compiled into display lists that balls of the same shape share.
 */
#include "engine/effects/fire_effect.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "core/time/clock.h"
#include "engine/effects/effect_host.h"
#include "engine/effects/particles.h"
#include "engine/render/render_state.h"
#include "engine/world/view_state.h"

std::unique_ptr<FireEffect> fireEffect;

namespace {

// Two is the least that keeps rows - 1 and cols - 1 from being zero divisors. At 256 x 256 a mesh
// has 65536 vertices, whose last index, 65535, still fits the 16-bit indices.
constexpr uint32_t kMinSide = 2, kMaxSide = 256;
constexpr uint32_t kCoarseRows = 4, kCoarseCols = 128;

std::map<FireBallShape, FireBallLists>& listCache() {
    static std::map<FireBallShape, FireBallLists> cache;
    return cache;
}

// Lists are compiled only with a current drawing context (without one the
// version string is null); a ball made earlier compiles them when first drawn.
bool hasContext() { return glGetString(GL_VERSION) != nullptr; }

// Returns 0 when no list can be made. The vertex data is copied into the list during compilation,
// so the caller may refill the mesh afterwards. The client attribute push and pop give the caller
// its array state back.
uint32_t compileList(const SphereMesh& mesh) {
    const GLuint list = glCalls.genLists(1);
    if (!list) return 0;
    glCalls.newList(list, GL_COMPILE);
    glCalls.pushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // The arrays are read from memory while the list is compiled: no buffer
    // object may stand in for them, and no other array may be read along.
    glCalls.bindBuffer(GL_ARRAY_BUFFER, 0);
    glCalls.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glCalls.disableClientState(GL_COLOR_ARRAY);
    glCalls.disableClientState(GL_TEXTURE_COORD_ARRAY);
    glCalls.enableClientState(GL_VERTEX_ARRAY);
    glCalls.enableClientState(GL_NORMAL_ARRAY);
    glCalls.vertexPointer(3, GL_FLOAT, 0, mesh.vertices.data());
    glCalls.normalPointer(GL_FLOAT, 0, mesh.normals.data());
    glCalls.drawElements(GL_QUADS, GLsizei(mesh.indices.size()), GL_UNSIGNED_SHORT, mesh.indices.data());
    glCalls.popClientAttrib();
    glCalls.endList();
    return list;
}

// A value in [1, 1 + spread] or its reciprocal, each half the time.
float spreadFactor(EffectHost& host, float spread) {
    // With a spread of 0.3 the result lies between 1 / 1.3, about 0.77, and 1.3. Both random
    // numbers are drawn in either case, so the seeded stream moves on by two.
    const float f = 1.0f + host.random01() * spread;
    return host.random01() < 0.5f ? 1.0f / f : f;
}

}  // namespace

// ---- Meshes ------------------------------------------------------------------------

void buildSphereMesh(uint32_t rows, uint32_t cols, bool flatten, float radius, SphereMesh& out) {
    rows = std::clamp(rows, kMinSide, kMaxSide);
    cols = std::clamp(cols, kMinSide, kMaxSide);
    out.vertices.clear();
    out.normals.clear();
    out.indices.clear();
    out.vertices.reserve(size_t(rows) * cols * 3);
    out.normals.reserve(size_t(rows) * cols * 3);
    for (uint32_t i = 0; i < rows; ++i) {
        // Rows run from pole to pole along y with both ends included, so the first and last rows
        // each collapse to a point. The last column repeats the first at a full turn, which closes
        // the seam without wrapping the indices.
        const float t = float(i) / float(rows - 1);
        for (uint32_t j = 0; j < cols; ++j) {
            const float a = float(j) * 2.0f * kPi / float(cols - 1);
            const float s = std::sin(kPi * t);
            const Vec3 d(std::cos(a) * s, std::sin(kPi * (t - 0.5f)), std::sin(a) * s);
            for (float v : {d.x * radius, d.y * radius, d.z * radius}) out.vertices.push_back(v);
            Vec3 n = d.normalizedClamped();
            // Flattening changes only the normals, not the shape: a normal z of 0.5 becomes -0.1,
            // and the result is not brought back to unit length.
            if (flatten && n.z >= 0.0f) n.z *= -0.2f;
            for (float v : {n.x, n.y, n.z}) out.normals.push_back(v);
        }
    }
    out.indices.reserve(size_t(rows - 1) * (cols - 1) * 4);
    // Each cell gives one quad, walked around its edge: with 4 columns the first cell is 0, 1, 5,
    // 4.
    for (uint32_t i = 0; i + 1 < rows; ++i)
        for (uint32_t j = 0; j + 1 < cols; ++j)
            for (uint32_t k : {i * cols + j, i * cols + j + 1, (i + 1) * cols + j + 1, (i + 1) * cols + j})
                out.indices.push_back(uint16_t(k));
}

bool FireBallShape::operator<(const FireBallShape& o) const {
    return std::tie(rows, cols, flatten, radius) < std::tie(o.rows, o.cols, o.flatten, o.radius);
}

const FireBallLists& fireBallLists(const FireBallShape& shape) {
    auto& cache = listCache();
    auto it = cache.find(shape);
    if (it != cache.end()) return it->second;
    static const FireBallLists none;
    // Nothing is cached here, so a later call with a context still compiles the lists.
    if (!hasContext()) return none;
    FireBallLists lists;
    SphereMesh mesh;
    buildSphereMesh(shape.rows, shape.cols, shape.flatten, shape.radius, mesh);
    lists.full = compileList(mesh);
    buildSphereMesh(kCoarseRows, kCoarseCols, shape.flatten, shape.radius, mesh);
    lists.coarse = compileList(mesh);
    return cache.emplace(shape, lists).first->second;
}

size_t fireBallListCount() { return listCache().size(); }

// Needs the drawing context that owns the lists. Balls still alive are not harmed, because they
// look their lists up by shape at each draw and so compile them anew.
void releaseFireBallLists() {
    for (auto& [shape, lists] : listCache()) {
        if (lists.full) glCalls.deleteLists(lists.full, 1);
        if (lists.coarse) glCalls.deleteLists(lists.coarse, 1);
    }
    listCache().clear();
}

// ---- Fire balls -----------------------------------------------------------------------

FireBall::FireBall(uint32_t rows, uint32_t cols, const Vec3& position_, const Vec3& scale_, bool flatten,
                   float radius, float random01)
    : scale(scale_), position(position_), axis(0.0f, 0.0f, 0.0f), phase(random01 * 50000.0f) {
    // The counts are clamped before they become part of the cache key, so requests for 1 and 2
    // rows share the same lists.
    shape.rows = std::clamp(rows, kMinSide, kMaxSide);
    shape.cols = std::clamp(cols, kMinSide, kMaxSide);
    shape.flatten = flatten;
    shape.radius = radius;
    buildSphereMesh(shape.rows, shape.cols, flatten, radius, mesh);
    fireBallLists(shape);
}

bool FireBall::start(EffectHost& host, const Vec3& at) {
    const uint32_t now = gameTimeNow();
    startMs = now;
    // Half the balls stop here after a single random draw, before any smoke is made.
    if (host.random01() >= 0.5f) {
        endMs = removeMs = now;  // this one never burns
        return false;
    }
    // The burning time falls between about 5.4 s (7000 / 1.3) and 9.1 s (7000 x 1.3).
    endMs = now + uint32_t(spreadFactor(host, 0.3f) * 7000.0f);
    const uint32_t mode = host.playMode();
    // Where turns are replayed, a burnt-out ball stays listed (undrawn) for
    // another minute.
    removeMs = mode == 0 || mode == 4 ? endMs : endMs + 60000;
    // Gives 0.25 to 0.36 of the x scale. It must be taken before the first shrinking draw, which
    // overwrites scale.
    maxScale = spreadFactor(host, 0.2f) * 0.3f * scale.x;
    position = at;
    axis = Vec3(0.0f, 0.0f, 1.0f);

    // The column of black smoke the ball leaves.
    const uint32_t life = 10000 + uint32_t(host.random01() * 10000.0f);
    // Declarators are evaluated in order, unlike constructor arguments, so the seeded numbers go
    // to x, then y, then z.
    const float vx = host.random01() * 0.8f - 0.4f, vy = host.random01() * 0.8f - 0.4f;
    const Vec3 velocity(vx, vy, host.random01() * 0.5f);
    const float q = 1.0f + host.random01();
    // Sizes range from 2.5 to 10, as many below 5 as above on average.
    const float size = host.random01() < 0.5f ? 5.0f * q : 5.0f / q;
    const float q2 = 1.0f + 0.1f * host.random01();
    const float opacity = host.random01() < 0.5f ? 0.2f * q2 : 0.2f / q2;
    makeMovingPuff(host, position + Vec3(0.0f, 0.0f, 0.5f), uint32_t(EffectSheet::SmokeBlack), life, 0, &velocity,
                   nullptr, true, false, 0, size, opacity);
    return true;
}

void FireBall::draw() {
    const uint32_t now = gameTimeNow();
    if ((endMs != 0 && now >= endMs) || now < startMs) return;
    if (!fireEffect || !fireEffect->program) return;
    fireEffect->setLozengePosition(position);
    // A started ball sends its fixed duration, and any step made to this local copy is dropped. A
    // ball never started sends its counter, which is stored back after the call.
    float lifetime = startMs != 0 ? float(endMs - startMs) : lifetimeCounter;
    fireEffect->setTimeUniforms(lifetime, advance != 0, phase);
    if (startMs == 0) lifetimeCounter = lifetime;
    const FireBallLists& lists = fireBallLists(shape);
    glCalls.pushMatrix();
    glCalls.translatef(position.x, position.y, position.z);
    glCalls.rotatef(angle, axis.x, axis.y, axis.z);
    if (!inList || !coreClock.gameClockRunning) {
        // A paused game shows the ball at its last size with the full mesh.
        glCalls.scalef(scale.x, scale.y, scale.z);
        if (lists.full) glCalls.callList(lists.full);
    } else {
        lifetimeCounter -= 1.5f;
        const float span = float(endMs - startMs);
        // f is the share of life left, and the size follows its square: halfway through, f = 0.5
        // and the ball is at a quarter of maxScale. The lower bound keeps the scale above zero and
        // the matrix invertible.
        const float f = span > 0.0f ? std::clamp((span - float(now - startMs)) / span, 0.00001f, 1.0f) : 0.00001f;
        const float s = maxScale * f * f;
        scale = Vec3(s, s, s);
        glCalls.scalef(s, s, s);
        if (lists.coarse) glCalls.callList(lists.coarse);
    }
    glCalls.popMatrix();
}

bool FireBall::isFinished() const {
    // The draw-counted lifetime decides only for a ball without a removal time.
    if (removeMs != 0) return gameTimeNow() >= removeMs;
    return lifetimeCounter <= 0.0f;
}

// ---- The effect ---------------------------------------------------------------------------

void fireWindUniform(int32_t strengthCode, int32_t directionCode, float out[2]) {
    // Direction codes are steps of 45 degrees, and the sum and difference turn the vector 45
    // degrees further and lengthen it by the square root of 2. Strength 2 with code 0 gives (2,
    // 2), with code 1 about (0, 2.83).
    const float a = float(directionCode) * 45.0f * kPi / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    out[0] = float(strengthCode) * (c - s);
    out[1] = float(strengthCode) * (s + c);
}

FireEffect::FireEffect() {
    inUse = 0;
    if (shadersAvailable()) init(kVertexFile, kFragmentFile);
}

FireEffect::~FireEffect() {
    balls.clear();
    gradient.release();
    releaseProgram();
}

void FireEffect::init(const std::string& vertexFile, const std::string& fragmentFile) {
    releaseProgram();
    if (rendererExcludesShaders()) return;
    std::string vs, fs;
    if (!findShaderSources(vertexFile, fragmentFile, true, vs, fs)) return;
    if (!buildProgram(vs, fs, "fire_shader")) return;
    locations.time = uniformLocation("time");
    locations.lifetime = uniformLocation("lifetime");
    locations.weight = uniformLocation("weight");
    locations.tExplosion = uniformLocation("tExplosion");
    locations.noiseTexture = uniformLocation("noise_texture");
    locations.wind = uniformLocation("wind");
    locations.lozengePos = uniformLocation("lozengePos");
    time = 0.0f;
    if (!gradientReady) {
        gradient.load(kExplosionGradientTexture, 0, 2, 2, false, 0.0f);
        gradientTexture = gradient.texture;
    }
    // The gradient is bound to a unit of its own. Unit 0 must be active again at the end, because
    // setNoiseTexture binds to the active unit and draw points the noise sampler at unit 0.
    glCalls.activeTexture(GL_TEXTURE0 + kGradientUnit);
    glCalls.bindTexture(GL_TEXTURE_2D, gradientTexture);
    glCalls.activeTexture(GL_TEXTURE0 + 14);
    glCalls.activeTexture(GL_TEXTURE0);
    gradientReady = 1;
    frameStamp = 0;
}

void FireEffect::setNoiseTexture(uint32_t texture) {
    noiseTexture = texture;
    glCalls.bindTexture(GL_TEXTURE_2D, texture);
}

void FireEffect::setTimeUniforms(float& value, bool advanceValue, float t) {
    if (!program) return;
    if (locations.time >= 0) glCalls.uniform1f(locations.time, t + time);
    if (locations.lifetime >= 0) glCalls.uniform1f(locations.lifetime, value);
    // The value is stepped after it was sent, so the shader sees the old one, and a paused game
    // leaves it unchanged.
    if (coreClock.gameClockRunning && advanceValue) value += 1.0f;
}

void FireEffect::setLozengePosition(const Vec3& p) {
    lozengePosition = p;
    if (program && locations.lozengePos >= 0) glCalls.uniform3f(locations.lozengePos, p.x, p.y, p.z);
}

void FireEffect::draw() {
    if (!program) return;
    // Several draws within one view count share the same wind and time, so the flames advance once
    // per frame however often they are drawn.
    if (frameStamp != viewDrawCounter) {
        fireWindUniform(windStrengthCode, windDirectionCode, wind);
        if (frameRate) {
            framesPerSecond = frameRate();
        } else {
            // A delta of 20 ms gives 50 frames per second and moves time by 1.2 / 50 = 0.024. The
            // clock thus gains about 1.2 each second at any frame rate.
            const uint32_t ms = engineClock.frameDelta();
            framesPerSecond = ms ? 1000.0f / float(ms) : 0.0f;
        }
        // A frame rate not yet measured leaves the clock where it is.
        if (framesPerSecond > 0.0f) time += 1.2f / framesPerSecond;
        frameStamp = viewDrawCounter;
    }
    if (locations.wind >= 0) glCalls.uniform2f(locations.wind, wind[0], wind[1]);
    if (locations.time >= 0) glCalls.uniform1f(locations.time, time);
    if (locations.tExplosion >= 0) glCalls.uniform1i(locations.tExplosion, kGradientUnit);
    if (locations.noiseTexture >= 0) glCalls.uniform1i(locations.noiseTexture, 0);
    if (locations.weight >= 0) glCalls.uniform1f(locations.weight, 20.0f);
    glCalls.enable(GL_BLEND);
    glCalls.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Erasing moves the next ball into slot i, so the index advances only when a ball stays.
    for (size_t i = 0; i < balls.size();) {
        FireBall* ball = balls[i].get();
        if (ball) ball->draw();
        if (!ball || ball->isFinished())
            balls.erase(balls.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

void FireEffect::finishDraw() {
    glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glCalls.disable(GL_BLEND);
}

void FireEffect::adopt(std::unique_ptr<FireBall> ball) {
    if (!ball) return;
    // This flag switches the ball from its constant size to the shrinking course in its draw.
    ball->inList = 1;
    balls.push_back(std::move(ball));
}

// The returned pointer is borrowed: it dangles once the effect erases the finished ball. Null
// means the ball did not burn or there is no effect to hold it.
FireBall* launchFireBall(EffectHost& host, uint32_t rows, uint32_t cols, const Vec3& position, const Vec3& scale,
                         bool flatten, float radius) {
    auto ball = std::make_unique<FireBall>(rows, cols, position, scale, flatten, radius, host.random01());
    // start runs first even without an effect, so the random draws and the smoke column do not
    // depend on whether fire can be shown.
    if (!ball->start(host, position) || !fireEffect) return nullptr;
    FireBall* raw = ball.get();
    fireEffect->adopt(std::move(ball));
    return raw;
}
