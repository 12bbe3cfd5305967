/*
 * Draws textured quads in the world, from a single still texture up to short-lived drifting
 * particles. A draw sets up texture and blend state, derives a basis from the facing mode and the
 * camera of the pass, builds four corners from the half sizes, emits the quad and puts the state
 * back. The animated kind picks a frame by game time, lends that frame's texture ids to the base
 * draw and takes them back. The particle kind adds a life window and its own motion, and raises a
 * shared revision counter on each change. Size changes must be followed by a new bounding radius,
 * position changes by a bounds update.
 */
#include "engine/effects/sprite.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "core/text/text_format.h"
#include "core/io/resource_manager.h"
#include "core/math/spin.h"
#include "engine/world/camera.h"
#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "engine/images/texture_cache.h"

namespace {

// Indexed by mirroring, then by corner in the order quadCorners writes them: minus right and down,
// minus right and up, plus right and up, plus right and down. The two rows differ only in u, so
// mirroring swaps left and right and leaves v alone.
constexpr float kTexCoords[2][4][2] = {{{1, 0}, {1, 1}, {0, 1}, {0, 0}}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}};


void drawQuad(const Vec3 corners[4], const Vec3& normal, bool mirrored) {
    glCalls.normal3f(normal.x, normal.y, normal.z);
    glCalls.begin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glCalls.texCoord2f(kTexCoords[mirrored ? 1 : 0][i][0], kTexCoords[mirrored ? 1 : 0][i][1]);
        glCalls.vertex3f(corners[i].x, corners[i].y, corners[i].z);
    }
    glCalls.end();
}

}  // namespace

// ---- Frame lists ---------------------------------------------------------------

void loadFrameList(FrameList& frames, const std::string& baseName, uint32_t count, uint32_t mipMode) {
    destroyFrameList(frames);
    frames.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::string name = baseName;
        if (count != 1) appendIntPadded(name, static_cast<int32_t>(i + 1), -3);
        frames[i] = std::make_unique<TextureRef>();
        frames[i]->load(name, mipMode, 2, 2, false, 0.0f);
    }
}

void destroyFrameList(FrameList& frames) {
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (*it) (*it)->release();
    frames.clear();
}

// The key is the negated squared distance, so an ascending sort puts the farthest first: distances
// 2 and 5 give keys -4 and -25, and -25 comes first. The scratch vector is static to keep its
// memory between calls, so two threads must not sort at the same time.
void sortBackToFront(std::vector<SpriteObject*>& sprites, const Vec3& eye) {
    static std::vector<std::pair<float, SpriteObject*>> keyed;
    keyed.clear();
    keyed.reserve(sprites.size());
    for (SpriteObject* s : sprites) keyed.emplace_back(-(s->position - eye).lengthSquared(), s);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) sprites[i] = keyed[i].second;
}

// ---- SpriteObject --------------------------------------------------------------

SpriteObject::SpriteObject(SpriteFacing facing_, const std::string& textureName, const Vec3* axis_, bool mirrored_,
                           bool additive_, float width, float height)
    : facing(facing_), mirrored(mirrored_ ? 1 : 0), additive(additive_ ? 1 : 0) {
    if (axis_) axis = *axis_;
    halfWidth = width * 0.5f;
    halfHeight = height * 0.5f;
    resetBounds();
    // Asked while the object is still a plain sprite: this load always allows
    // the reduction.
    if (!textureName.empty()) texture.load(textureName, 1, 2, 2, false, 0.0f);
}

// Releases whatever ids the texture holds at this point, which is why AnimatedSprite::draw must
// not leave borrowed ids in it.
SpriteObject::~SpriteObject() { texture.release(); }

bool SpriteObject::allowsTextureReduction() const { return true; }

// The radius is half the quad's diagonal, so it covers the quad however it turns: half sizes 3 and
// 4 give 5. Call it after any change of the half sizes.
void SpriteObject::resetBounds() {
    localCentre = Vec3();
    bounds.radius = std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight);
    updateBounds();
}

// The reduction switch belongs to the texture cache and affects other loads too, so it is turned
// off only around this one load and then restored. Without a current resource manager it is not
// touched.
void SpriteObject::setTexture(const std::string& name, uint32_t mipMode, bool alphaTestOnly) {
    ResourceManager* resources = ResourceManager::current();
    const bool keepDetail = !allowsTextureReduction() && resources;
    uint8_t saved = 0;
    if (keepDetail) {
        saved = TextureCache::of(*resources).applyTextureReduction;
        TextureCache::of(*resources).applyTextureReduction = 0;
    }
    texture.load(name, mipMode, 2, 2, alphaTestOnly, 0.0f);
    if (keepDetail) TextureCache::of(*resources).applyTextureReduction = saved;
}

// Only an exact 1, 1, 1 counts as white. The old tint values then stay in place but are not used
// while tinted is 0.
void SpriteObject::setColour(const float rgb[3]) {
    if (rgb[0] == 1.0f && rgb[1] == 1.0f && rgb[2] == 1.0f) {
        tinted = 0;
        return;
    }
    tinted = 1;
    std::copy(rgb, rgb + 3, tint);
}

void SpriteObject::setBrightness(float level) {
    if (level >= 1.0f) {
        tinted = 0;
        return;
    }
    tinted = 1;
    const float grey = std::max(level, 0.0f);
    tint[0] = tint[1] = tint[2] = grey;
}

// Takes exactly three values from random, in the order x, y, z. With a seeded generator, changing
// that number or order changes everything drawn from it afterwards. The axis is not normalised
// here.
void SpriteObject::randomiseAxis(SpriteRandom* random) {
    if (random) {
        axis.x = random->random01() * 2.0f - 1.0f;
        axis.y = random->random01() * 2.0f - 1.0f;
        axis.z = random->random01() * 2.0f - 1.0f;
        return;
    }
    // The factor is about 2 / 2147483648, so a draw of 1073741824 gives 0 and a draw of 0 gives
    // -1.
    axis.x = static_cast<float>(std::rand()) * 9.313226e-10f - 1.0f;
    axis.y = static_cast<float>(std::rand()) * 9.313226e-10f - 1.0f;
    axis.z = static_cast<float>(std::rand()) * 9.313226e-10f - 1.0f;
}

// The size is the full width, and its angle is atan2(size, distance). At distance 100 with a
// minimum of 1 degree, a smaller sprite is widened to tan(1 degree) x 100, about 1.75. Without a
// camera the size is taken as given.
void SpriteObject::fitAngularSize(float size, float minDegrees, float maxDegrees) {
    if (const Camera* camera = viewState.camera) {
        const float d = (position - camera->position).length();
        const float angle = std::atan2(size, d);
        const float lo = minDegrees * kPi / 180.0f, hi = maxDegrees * kPi / 180.0f;
        if (angle < lo)
            size = std::tan(lo) * d;
        else if (angle > hi)
            size = std::tan(hi) * d;
    }
    // The aspect must be read before halfWidth is overwritten. Half sizes 2 and 1 give 0.5, so
    // size 6 yields half sizes 3 and 1.5. A zero width gives aspect 0 and so a zero height,
    // instead of a division by zero.
    const float aspect = halfWidth != 0.0f ? halfHeight / halfWidth : 0.0f;
    halfHeight = size * aspect * 0.5f;
    halfWidth = size * 0.5f;
    resetBounds();
}

// Uses the current halfHeight, so resize first and place afterwards. With the axis pointing up,
// base height 10 and halfHeight 2, the centre lands at 12 and the lower edge at 10.
void SpriteObject::placeOnAxis(const Vec3& base) {
    position = base + axis.normalizedClamped() * halfHeight;
    updateBounds();
}

void SpriteObject::quadBasis(Vec3& normal, Vec3& right, Vec3& up) const {
    up = axis;
    const Camera* camera = currentPassCamera();
    // Without a camera the viewer is assumed one unit away along negative y, which gives the
    // viewer-facing mode the same normal, (0, -1, 0), as the screen-plane fallback below.
    const Vec3 viewer = camera ? camera->position : position - Vec3(0, 1, 0);
    switch (facing) {
        case SpriteFacing::ScreenPlane:
            normal = camera ? -camera->forward : Vec3(0, -1, 0);
            break;
        // Here the axis is the first vector given to the orthonormalisation and the view direction
        // the second, the reverse of the shared call at the end. That is why this case returns by
        // itself.
        case SpriteFacing::AboutAxis: {
            Vec3 toward = position - viewer;
            orthonormalizeFrame(up, toward, right);
            normal = toward;
            return;
        }
        case SpriteFacing::OwnOrientation:
            normal = Vec3(1, 0, 0).rotatedBy(orientation);
            break;
        case SpriteFacing::TowardViewer:
        default:
            // In the shadow pass the quad faces the light, so it casts its full outline instead of
            // a view-dependent sliver.
            normal = (inShadowPass() ? shadowLightPosition : viewer) - position;
            break;
    }
    orthonormalizeFrame(normal, up, right);
}

// The corners run round the outline, as GL_QUADS needs, and in the order of kTexCoords; changing
// one order means changing the other. Both vectors must have unit length for the half sizes to
// hold in world units.
void SpriteObject::quadCorners(const Vec3& right, const Vec3& up, Vec3 out[4]) const {
    const Vec3 r = right * halfWidth, u = up * halfHeight;
    out[0] = position - r - u;
    out[1] = position - r + u;
    out[2] = position + r + u;
    out[3] = position + r - u;
}

// The stronger need of material and texture wins: from 1 on the alpha test is used, at 2 blending
// as well, except in the shadow pass. Pass the returned need to endTexturedDraw so that it undoes
// the same state.
uint32_t SpriteObject::beginTexturedDraw(float alpha) {
    if (additive) glCalls.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const uint32_t need = std::max(material.apply(alpha), texture.alphaMode);
    setTexture2D(true);
    glCalls.bindTexture(GL_TEXTURE_2D, texture.texture);
    if (need >= 1) setAlphaTest(true);
    if (need == 2 && !inShadowPass()) glCalls.enable(GL_BLEND);
    if (tinted) glCalls.color4f(tint[0], tint[1], tint[2], lightingEnabled ? 1.0f : alpha);
    return need;
}

// Colour and blend function are GL state shared with later draws, so they go back to white and to
// ordinary source-alpha blending. In the additive pass the alpha test and blending are left as
// they are.
void SpriteObject::endTexturedDraw(uint32_t need) {
    if (tinted) glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (!lightingEnabled) glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (!inAdditivePass()) {
        setAlphaTest(false);
        if (need == 2 && !inShadowPass()) glCalls.disable(GL_BLEND);
    }
    if (additive) glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void SpriteObject::draw(float alpha) {
    const uint32_t need = beginTexturedDraw(alpha);
    Vec3 normal, right, up;
    quadBasis(normal, right, up);
    Vec3 corners[4];
    quadCorners(right, up, corners);
    const RenderMode mode = currentRenderMode();
    LightState* lights = lightingEnabled ? viewState.lights : nullptr;
    if (lights) lights->beginFlatLighting(mode == RenderMode::AdditiveLighting ? 1 : 0, 1.0f);
    // A quad with its own orientation does not turn to the viewer, so its back can be in sight;
    // culling is off for it and in the shadow pass. The previous cull mode is restored after the
    // quads.
    const bool bothSides = facing == SpriteFacing::OwnOrientation || mode == RenderMode::ShadowPass;
    const int savedCull = bothSides ? refreshCullModeCache() : 0;
    if (bothSides) setCullMode(0);
    drawQuad(corners, normal, mirrored != 0);
    // In this mode the quad is drawn a second time, inside the shadow map's additive pass and with
    // flat lighting mode 2. This branch ends the flat lighting itself, so the else branch does so
    // only when there was no second quad.
    if (mode == RenderMode::AdditiveLighting && viewState.shadowMap) {
        viewState.shadowMap->beginAdditivePass();
        if (viewState.lights) viewState.lights->beginFlatLighting(2, 1.0f);
        drawQuad(corners, normal, mirrored != 0);
        if (viewState.lights) viewState.lights->endFlatLighting();
        viewState.shadowMap->endAdditivePass();
    } else if (lights) {
        lights->endFlatLighting();
    }
    if (bothSides) setCullMode(savedCull);
    endTexturedDraw(need);
}

// ---- AnimatedSprite --------------------------------------------------------------

AnimatedSprite::AnimatedSprite(SpriteFacing facing_, const FrameList* frames_, uint32_t durationMs_, uint32_t delayMs,
                               bool looping_, const Vec3* axis_, bool mirrored_, bool additive_, float width,
                               float height, SpriteRandom* random)
    : SpriteObject(facing_, std::string(), axis_, mirrored_, additive_, width, height),
      frames(frames_),
      durationMs(durationMs_),
      looping(looping_ ? 1 : 0) {
    frameClockStart = timeStamp + delayMs;
    const size_t count = frames ? frames->size() : 0;
    // A duration of 1000 ms over 8 frames gives 125 ms per frame. For a looping sprite the clock
    // start is then moved back by a random part of the duration, so it begins somewhere inside its
    // cycle.
    msPerFrame = count ? static_cast<float>(durationMs) / static_cast<float>(count) : static_cast<float>(durationMs);
    // Sprites of one kind must not run in step.
    if (looping)
        frameClockStart -= random ? static_cast<uint32_t>(random->random01() * static_cast<float>(durationMs))
                                  : static_cast<uint32_t>(randomBelow(static_cast<int32_t>(durationMs)));
}

// The frame's ids were zeroed after each draw; nothing of the sheet is released.
AnimatedSprite::~AnimatedSprite() = default;

// Moves the clock start by the same step as the time stamp, so the animation keeps its age: start
// 500 and stamp 1000 set to 4000 give start 3500. The step is computed before the base call, from
// the old stamp. Unsigned wrap-around makes steps backwards work too.
void AnimatedSprite::setTime(uint32_t ms) {
    frameClockStart += ms - timeStamp;
    SpriteObject::setTime(ms);
}

// With 8 frames over 1000 ms and an age of 1300, a looping sprite wraps to 300 and shows 300 / 125
// = 2.4, so index 2; one that does not loop stays on index 7. Asking before the start delay is
// over changes the clock, so a caller that wants the delay kept must not ask early.
int32_t AnimatedSprite::currentFrame() {
    if (!frames || frames->empty()) return -1;
    const uint32_t now = gameTimeNow();
    // The unsigned difference read as signed stays right when the millisecond counter wraps, and
    // is negative for a start in the future.
    int64_t t = static_cast<int64_t>(static_cast<int32_t>(now - frameClockStart));
    if (t < 0) {
        frameClockStart = now;
        t = 0;
    }
    // A sprite of no duration has played through: it shows its last frame.
    if (looping && durationMs) t %= durationMs;
    const int32_t last = static_cast<int32_t>(frames->size()) - 1;
    const float f = msPerFrame > 0.0f ? static_cast<float>(t) / msPerFrame : static_cast<float>(last);
    if (!(f >= 0.0f)) return 0;
    // Compared while still a float, so a very large quotient never reaches the integer conversion.
    if (f >= static_cast<float>(last)) return last;
    return static_cast<int32_t>(f);
}

void AnimatedSprite::draw(float alpha) {
    const int32_t i = currentFrame();
    if (i < 0 || !(*frames)[static_cast<size_t>(i)]) return;
    texture.copyFrom(*(*frames)[static_cast<size_t>(i)]);
    SpriteObject::draw(alpha);
    // The frame's ids are the sheet's: never released by this sprite.
    texture.texture = 0;
    texture.specularMap = 0;
    texture.normalMap = 0;
}

// ---- PuffSprite ------------------------------------------------------------------

PuffSprite::PuffSprite(SpriteFacing facing_, const FrameList* frames_, bool additive_, uint32_t lifetimeMs,
                       uint32_t delayMs, float width, float height, float alpha_, float drag_, float sink_,
                       SpriteRandom* random)
    : AnimatedSprite(facing_, frames_, lifetimeMs, delayMs, false, nullptr,
                     random ? random->random01() < 0.5f : randomBelow(2) == 0, additive_, width, height),
      drag(drag_ * 1e-5f),
      sink(sink_ * 0.0098f),
      alpha(alpha_) {
    // The life window opens at the moment the frame clock starts and is as long as the animation,
    // so the frames play through exactly once. Stamp 5000, delay 200 and lifetime 1000 give 5200
    // up to but not including 6200.
    lifeStart = timeStamp + delayMs;
    lifeEnd = lifeStart + lifetimeMs;
    // With the mirroring draw in the initialiser list, a puff takes four values from random; the
    // animated base takes none because it does not loop.
    randomiseAxis(random);
    ++revision;
}

PuffSprite::~PuffSprite() { ++revision; }

uint64_t PuffSprite::revision = 0;

bool PuffSprite::alive() const {
    const uint32_t now = gameTimeNow();
    return lifeStart <= now && now < lifeEnd;
}

// Weighted by size and not limited to 1: alpha 0.5, fade 1 and half sizes 2 and 3 give 3.
float PuffSprite::currentAlpha() const { return alive() ? alpha * fade * halfWidth * halfHeight : 0.0f; }

void PuffSprite::update(int32_t) {}

void PuffSprite::setTime(uint32_t ms) {
    // The life window moves by the same step as the frame clock in the base call, so the puff's
    // age and remaining life are kept. The step has to be taken before that call.
    const uint32_t shift = ms - timeStamp;
    lifeStart += shift;
    lifeEnd += shift;
    AnimatedSprite::setTime(ms);
    ++revision;
}

// Velocity is in units per second while the step is in milliseconds, hence the factor 0.001. Drag
// comes first, then sink, and the position moves with the new velocity. A step of 0 or less moves
// nothing but still runs update and raises the revision.
void PuffSprite::advance(int32_t dtMs) {
    if (!alive()) return;
    if (dtMs > 0) {
        const double dt = static_cast<double>(dtMs);
        if (drag != 0.0f) {
            // Air drag: the speed s falls by drag x dt x s^2, never below 0 and
            // never growing.
            const double s = std::sqrt(static_cast<double>(velocity.lengthSquared()));
            // With drag 0.001 and a step of 20 ms, speed 10 loses 2 and becomes 8, while speed 100
            // would lose 200 and is held at 0.
            double k = s - static_cast<double>(drag) * dt * s * s;
            if (!(k > 0.0)) k = 0.0;
            if (k > s) k = s;
            velocity = s > 0.0 ? velocity * static_cast<float>(k / s) : Vec3();
        }
        velocity.z -= static_cast<float>(dtMs) * sink;
        position += velocity * static_cast<float>(dt * 0.001);
        integrateSpin(orientation, spin, 100, static_cast<uint32_t>(dtMs));
        updateBounds();
    }
    update(dtMs);
    // Raised after update, so what an override changes there is covered by the new revision.
    ++revision;
}

void PuffSprite::draw(float alphaFactor) {
    if (!alive()) return;
    if (viewState.lights) viewState.lights->disable();
    // The offset level is shared by later draws, so the same 20 is added back and applied again
    // after the quad. The lights, switched off for the puff, are restored last.
    polygonOffsetLevel -= 20;
    applyPolygonOffset();
    AnimatedSprite::draw(alphaFactor * fade);
    polygonOffsetLevel += 20;
    applyPolygonOffset();
    if (viewState.lights) viewState.lights->restore();
}
