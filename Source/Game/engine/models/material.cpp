/*
 * Sends fixed-function materials to OpenGL, draws textures as centred 2D quads and moves texture
 * offsets with the game clock. MaterialState::apply compares its values with the shared
 * materialCache, sends those that differ and returns 0 or 2 as the alpha mode. SizedTexture::draw
 * applies the default material this way and merges the result with the texture's own alpha mode.
 * The cache is right only as long as lit material values reach OpenGL through apply.
 */
#include "engine/models/material.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/time/clock.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/world/view_state.h"
#include "engine/images/texture_cache.h"

MaterialCache materialCache;
uint32_t materialCallCount = 0;

namespace {

uint32_t coreGameTime() { return coreClock.gameTimeMs; }
uint32_t coreGameDelta() { return coreClock.gameDeltaMs; }
uint32_t coreWallTime() { return coreClock.nowMs; }
uint32_t coreFrameDelta() { return coreClock.frameDeltaMs; }

inline bool sameRgb(const float a[3], const float b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

const MaterialState& defaultMaterial() {
    static const MaterialState material;
    return material;
}

}  // namespace

uint32_t (*driftingOffsetClock)() = coreGameTime;
EngineClock engineClock = {coreGameTime, coreGameDelta, coreWallTime, coreFrameDelta};

// ---------------------------------------------------------------------------
// MaterialState

bool MaterialState::read(Stream& s) {
    // Both reads go into locals, so a stream that ends early returns false with every field
    // unchanged. The floats are ambient 0-2, diffuse 3-5, specular 6-8, shininess 9 and alpha 10.
    float values[11];
    uint32_t group = 0;
    bool complete = s.read(values, sizeof values) == sizeof values;
    if (complete) complete = s.read(&group, sizeof group) == sizeof group;
    if (!complete) return false;
    std::memcpy(ambient, values, sizeof ambient);
    std::memcpy(diffuse, values + 3, sizeof diffuse);
    std::memcpy(specular, values + 6, sizeof specular);
    shininess = values[9];
    alpha = values[10];
    materialGroup = group;
    // The negated test also catches NaN, which fails every comparison and would pass a plain c <
    // 0.
    for (float& c : specular)
        if (!(c >= 0.0f)) c = 0.0f;
    // std::clamp would let NaN through, so NaN becomes 0 first; 200 becomes 128, the highest
    // shininess OpenGL accepts.
    shininess = std::clamp(std::isnan(shininess) ? 0.0f : shininess, 0.0f, 128.0f);
    alpha = std::clamp(std::isnan(alpha) ? 0.0f : alpha, 0.0f, 1.0f);
    return true;
}

uint32_t MaterialState::apply(float alphaFactor) const {
    const float a = alphaFactor * alpha;
    if (!lightingEnabled) {
        glCalls.color4f(1.0f, 1.0f, 1.0f, a);
    } else {
        MaterialCache& c = materialCache;
        if (shininess != c.shininess) {
            glCalls.materialf(GL_FRONT, GL_SHININESS, shininess);
            ++materialCallCount;
        }
        if (!sameRgb(specular, c.specular)) {
            const float v[4] = {specular[0], specular[1], specular[2], 1.0f};
            glCalls.materialfv(GL_FRONT, GL_SPECULAR, v);
            ++materialCallCount;
        }
        if (!sameRgb(ambient, c.ambient)) {
            const float v[4] = {ambient[0], ambient[1], ambient[2], 1.0f};
            glCalls.materialfv(GL_FRONT, GL_AMBIENT, v);
            ++materialCallCount;
        }
        // Lit vertices take their alpha from the diffuse material, so a change of opacity alone
        // resends diffuse. The cache must hold a, the product sent, and not the member alpha: 0.5
        // x 0.5 is stored as 0.25.
        if (!sameRgb(diffuse, c.diffuse) || a != c.alpha) {
            const float v[4] = {diffuse[0], diffuse[1], diffuse[2], a};
            glCalls.materialfv(GL_FRONT, GL_DIFFUSE, v);
            ++materialCallCount;
        }
        std::copy(ambient, ambient + 3, c.ambient);
        std::copy(diffuse, diffuse + 3, c.diffuse);
        std::copy(specular, specular + 3, c.specular);
        c.shininess = shininess;
        c.alpha = a;
        return a < 1.0f ? 2 : 0;
    }
    // With lighting off OpenGL received no material: the cache stays as it was.
    return a < 1.0f ? 2 : 0;
}

void resetMaterial() {
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    defaultMaterial().apply(1.0f);
}

// ---------------------------------------------------------------------------
// SizedTexture

SizedTexture::~SizedTexture() { texture.release(); }

void SizedTexture::load(int32_t w, int32_t h, const std::string& name, bool clamp) {
    load(name, clamp);
    width = w;
    height = h;
    angle = 0.0f;
    flipped = 0;
}

void SizedTexture::load(const std::string& name, bool clamp) {
    ResourceManager* resources = ResourceManager::current();
    // The flag belongs to the whole texture cache, so it is cleared for this one load and then put
    // back; otherwise later textures would load with it still 0.
    const uint8_t previous = resources ? TextureCache::of(*resources).applyTextureReduction : 1;
    if (resources) TextureCache::of(*resources).applyTextureReduction = 0;
    const uint32_t wrap = clamp ? 2 : 0;
    texture.load(name, 0, wrap, wrap, false, 0.0f);
    if (resources) TextureCache::of(*resources).applyTextureReduction = previous;
}

void SizedTexture::quadExtent(int32_t x, int32_t y, int32_t w, int32_t h, int32_t& x0, int32_t& y0,
                              int32_t& x1, int32_t& y1) {
    // Halves round toward minus infinity.
    const int32_t hw = w >= 0 ? w / 2 : -((-w + 1) / 2);
    const int32_t hh = h >= 0 ? h / 2 : -((-h + 1) / 2);
    // Giving the far side w - hw keeps x1 - x0 equal to w for odd sizes: x = 10, w = 5 gives 8 to
    // 13. With w = -5, hw is -3 and the same corners come out swapped, 13 to 8.
    x0 = x - hw;
    y0 = y - hh;
    x1 = x + (w - hw);
    y1 = y + (h - hh);
}

void SizedTexture::drawQuad(int32_t x, int32_t y) {
    glCalls.pushMatrix();
    // The move comes before the turn, so the quad, built around (0, 0), rotates about its own
    // centre and not about the screen origin.
    glCalls.translatef(float(x), float(y), 0.0f);
    if (angle != 0.0f) glCalls.rotatef(angle * 57.29578f, 0.0f, 0.0f, 1.0f);
    int32_t x0, y0, x1, y1;
    quadExtent(0, 0, width, height, x0, y0, x1, y1);
    const float u0 = flipped ? 1.0f : 0.0f;
    const float u1 = flipped ? 0.0f : 1.0f;
    glCalls.begin(GL_QUADS);
    glCalls.texCoord2f(u0, 0.0f);
    glCalls.vertex2i(x0, y0);
    glCalls.texCoord2f(u0, 1.0f);
    glCalls.vertex2i(x0, y1);
    glCalls.texCoord2f(u1, 1.0f);
    glCalls.vertex2i(x1, y1);
    glCalls.texCoord2f(u1, 0.0f);
    glCalls.vertex2i(x1, y0);
    glCalls.end();
    glCalls.popMatrix();
}

void SizedTexture::draw(int32_t x, int32_t y, float alpha) {
    if (texture.texture == 0) return;
    const bool wasTextured = texture2DEnabled != 0;
    if (!wasTextured) setTexture2D(true);
    const uint32_t materialNeed = defaultMaterial().apply(alpha);
    glCalls.bindTexture(GL_TEXTURE_2D, texture.texture);
    // The stronger need wins: an opaque material (0) with a texture of mode 1 is alpha-tested,
    // while alpha 0.5 gives 2 and blends too. In the shadow pass the test stays but blending is
    // left out.
    const uint32_t need = std::max(materialNeed, texture.alphaMode);
    const bool blend = need == 2 && !inShadowPass();
    if (need != 0) setAlphaTest(true);
    if (blend) glCalls.enable(GL_BLEND);

    glCalls.disableClientState(GL_VERTEX_ARRAY);
    glCalls.disableClientState(GL_TEXTURE_COORD_ARRAY);
    drawQuad(x, y);
    glCalls.enableClientState(GL_VERTEX_ARRAY);
    glCalls.enableClientState(GL_TEXTURE_COORD_ARRAY);

    // With lighting off, apply put the opacity into the current colour, which the next unlit draw
    // would inherit.
    if (!lightingEnabled) glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    // During the additive pass the test and blending stay on, as switching blending off here would
    // end it for the draws that follow.
    if (!inAdditivePass()) {
        if (need != 0) setAlphaTest(false);
        if (blend) glCalls.disable(GL_BLEND);
    }
    if (!wasTextured) setTexture2D(false);
}

void SizedTexture::drawGeometry(int32_t x, int32_t y) {
    if (texture.texture == 0) return;
    drawQuad(x, y);
}

// ---------------------------------------------------------------------------
// DriftingOffset

void DriftingOffset::init(bool randomStart, float period) {
    speed = 0.0f;
    dirX = 1.0f;
    dirY = 0.0f;
    startTime = lastTime = driftingOffsetClock();
    scale = 1.0f / period;
    if (randomStart) {
        u = float(double(std::rand()) * 100.0 / 2147483648.0);
        v = float(double(std::rand()) * 100.0 / 2147483648.0);
    } else {
        u = 0.0f;
        v = 0.0f;
    }
}

void DriftingOffset::advance() {
    if (speed == 0.0f) return;
    const uint32_t now = driftingOffsetClock();
    if (now == lastTime) return;
    // The unsigned difference, read as signed, survives the counter wrapping: from 0xFFFFFFF0 to
    // 0x10 is 32 ms. A clock set back gives a negative step, not a huge one.
    const float seconds = float(int32_t(now - lastTime)) * 0.001f;
    // With speed 2, 500 ms and period 4 (scale 0.25), d is 0.25. It is subtracted because lowering
    // the coordinates moves the picture along the direction.
    const float d = speed * seconds * scale;
    u -= dirX * d;
    v -= dirY * d;
    lastTime = now;
}

void DriftingOffset::setDirection(float angleRadians) {
    // The time already passed is settled under the old direction before the new one takes over.
    if (speed != 0.0f) advance();
    dirX = std::cos(angleRadians);
    dirY = std::sin(angleRadians);
}
