/*
 * Draws the scene's depth as seen from the light into a square texture, then sets up
 * fixed-function texture units that compare later drawing against it. createTargets must succeed
 * first; it picks a framebuffer or falls back to copying the window's depth buffer. In a frame,
 * beginDepthPass builds lightMatrix from the camera and the sun, the casters are drawn, and
 * endDepthPass moves state to Ready. The terrain, model and projected-shadow passes then read
 * depthTexture through lightMatrix, and invalidate closes the frame. The begin and end methods
 * work on shared GL state, so their pairs must stay matched and must not interleave.
 */
#include "engine/render/shadow_map.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "core/math/matrix.h"
#include "core/math/vec3.h"
#include "engine/effects/bump_map_effect.h"
#include "engine/render/graphics_caps.h"
#include "engine/render/light_camera.h"
#include "engine/render/light_state.h"
#include "engine/render/render_host.h"
#include "engine/world/view_state.h"
#include "engine/render/render_state.h"

uint8_t shadowPassActive = 0;
float currentCloudCover = 0.0f;

namespace {

constexpr float kSqrt2 = 1.41421356f;
// Distance from the centre of the -1..1 clip cube to a corner, hence the radius of the sphere that
// encloses the cube.
constexpr float kSqrt3 = 1.73205081f;

void identity(float m[16]) {
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void scaleMatrix(float out[16], float x, float y, float z) {
    identity(out);
    out[0] = x;
    out[5] = y;
    out[10] = z;
}

// Switches one texgen coordinate to eye-linear with its plane.
void eyeLinear(unsigned coord, unsigned enableCap, const float plane[4]) {
    // GL multiplies an eye plane by the inverse of the modelview matrix current at this call. With
    // the camera's view loaded, unit planes therefore yield world coordinates, whatever object
    // matrices are loaded later.
    glCalls.texGeni(coord, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glCalls.texGenfv(coord, GL_EYE_PLANE, plane);
    glCalls.enable(enableCap);
}

// Acts on the active texture unit, so the caller must have selected the unit whose generation is
// to stop.
void texGenOff() {
    glCalls.disable(GL_TEXTURE_GEN_S);
    glCalls.disable(GL_TEXTURE_GEN_T);
    glCalls.disable(GL_TEXTURE_GEN_R);
    glCalls.disable(GL_TEXTURE_GEN_Q);
}

// One texture unit's combiner: an RGB function of up to three sources, the
// alpha passed through from one source.
struct Combiner {
    int rgbFunction;
    int rgbSources[3];     // 0 ends the list
    // When false, the unit's operands stay as they are. GL's default for the third operand is
    // source alpha rather than colour, so a three-source function that blends by colour has to
    // name them.
    bool colourOperands;   // name each source's operand (its colour)
    int alphaSource;
};

// Combiner of each shadowed pass.
constexpr Combiner kTerrainLitOrShadowed = {  // plain texture where lit, darkened where shadowed
    GL_INTERPOLATE, {GL_TEXTURE0, GL_PREVIOUS, GL_TEXTURE}, true, GL_PREVIOUS};
// The lighting goes on after the shadow choice, so lit and shadowed texels are both scaled by the
// vertex colour.
constexpr Combiner kTerrainVertexLight = {GL_MODULATE, {GL_PRIMARY_COLOR, GL_PREVIOUS, 0}, false, GL_PREVIOUS};
constexpr Combiner kTerrainDarkened = {GL_MODULATE, {GL_TEXTURE, GL_CONSTANT, 0}, false, GL_TEXTURE};
// The comparison gives 1 where lit and 0 where shadowed, so a lighting term of 0.4 stays 0.4 or
// becomes 0, and the additive pass then adds nothing in shadow.
constexpr Combiner kModelShadowed = {GL_MODULATE, {GL_PREVIOUS, GL_TEXTURE, 0}, false, GL_PREVIOUS};

// Sets the active unit's combiner.
void applyCombiner(const Combiner& c) {
    static constexpr unsigned kSourceNames[3] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB};
    static constexpr unsigned kOperandNames[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
    glCalls.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glCalls.texEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, c.rgbFunction);
    int count = 0;
    // Stops at the first 0, so a two-source function leaves the unit's third source untouched;
    // count also bounds the operand loop below.
    while (count < 3 && c.rgbSources[count] != 0) {
        glCalls.texEnvi(GL_TEXTURE_ENV, kSourceNames[count], c.rgbSources[count]);
        ++count;
    }
    if (c.colourOperands) {
        for (int i = 0; i < count; ++i) glCalls.texEnvi(GL_TEXTURE_ENV, kOperandNames[i], GL_SRC_COLOR);
    }
    glCalls.texEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glCalls.texEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, c.alphaSource);
}

// Turns the shadow's texture unit(s) off, unit 1's texture matrix back to
// identity for the next user of the unit, and unit 0 back to modulation.
void endShadowUnits(bool unit2) {
    // The texgen and matrix calls that follow act on the active unit, so they depend on unit 1
    // still being selected here and must come before unit 2 is touched.
    disableTextureUnit(1);
    texGenOff();
    glCalls.matrixMode(GL_TEXTURE);
    glCalls.loadIdentity();
    glCalls.matrixMode(GL_MODELVIEW);
    if (unit2) disableTextureUnit(2);
    glCalls.activeTexture(GL_TEXTURE0);
    glCalls.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

}  // namespace

// Needs a non-zero aspect and different near and far planes. The -1 in out[11] makes clip w the
// distance in front of the eye. With near 1 and far 3, out[10] is -2 and out[14] is -3: at z = -1
// depth is (2 - 3) / 1 = -1, and at z = -3 it is (6 - 3) / 3 = 1.
void perspectiveMatrix(float out[16], float fovYDegrees, float aspect, float nearPlane, float farPlane) {
    std::fill(out, out + 16, 0.0f);
    const double f = 1.0 / std::tan(fovYDegrees * kDegToRad / 2.0);
    out[0] = static_cast<float>(f / aspect);
    out[5] = static_cast<float>(f);
    out[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    out[11] = -1.0f;
    out[14] = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
}

// Opposite bounds must differ, since each difference is a divisor. Bounds symmetric about zero, as
// computeLightView passes, make the three offsets zero.
void orthoMatrix(float out[16], float l, float r, float b, float t, float n, float f) {
    identity(out);
    out[0] = 2.0f / (r - l);
    out[5] = 2.0f / (t - b);
    out[10] = -2.0f / (f - n);
    out[12] = -(r + l) / (r - l);
    out[13] = -(t + b) / (t - b);
    out[14] = -(f + n) / (f - n);
}

// The rows of the rotation are side, up and backward, and the last column moves the eye to the
// origin. The length checks prevent division by zero, but a full rotation still needs eye and
// centre to differ and up not to be parallel to the line of sight.
void lookAtMatrix(float out[16], const Vec3& eye, const Vec3& centre, const Vec3& up) {
    Vec3 f = centre - eye;
    const float fl = f.length();
    if (fl > 0.0f) f /= fl;
    Vec3 s = f.cross(up);
    const float sl = s.length();
    if (sl > 0.0f) s /= sl;
    const Vec3 u = s.cross(f);
    identity(out);
    out[0] = s.x;
    out[4] = s.y;
    out[8] = s.z;
    out[1] = u.x;
    out[5] = u.y;
    out[9] = u.z;
    out[2] = -f.x;
    out[6] = -f.y;
    out[10] = -f.z;
    out[12] = -(s.dot(eye));
    out[13] = -(u.dot(eye));
    out[14] = f.dot(eye);
}

// Works in the space after the camera's projection, where the visible volume is the -1..1 cube.
// The result takes that space to the light's clip space, so the caller must still multiply it by M
// to start from world coordinates.
LightView computeLightView(const float M[16], const Vec3& sun) {
    LightView out;
    float q[4];
    // M times (sun, 1), with M stored by columns. The size and sign of q[3] choose between the
    // cases below.
    for (int r = 0; r < 4; ++r) q[r] = M[r] * sun.x + M[4 + r] * sun.y + M[8 + r] * sun.z + M[12 + r];
    float projection[16], view[16];
    // Dividing by a q[3] this small would throw the light's position towards infinity, so only its
    // direction is used. fovDegrees stays 0 in this case.
    if (std::fabs(q[3]) <= 0.001f) {
        // The light lies on the camera's plane at infinity: parallel rays.
        out.orthographic = true;
        out.nearPlane = -kSqrt2;
        out.farPlane = kSqrt2;
        orthoMatrix(projection, -kSqrt2, kSqrt2, -kSqrt2, kSqrt2, -kSqrt2, kSqrt2);
        lookAtMatrix(view, Vec3(0, 0, 0), Vec3(-q[0], -q[1], -q[2]), Vec3(0, 1, 0));
        multiplyMatrix4(out.matrix, projection, view);
        return out;
    }
    float flip[16];
    // A negative q[3] means the light is behind the camera, and the perspective divide then
    // reverses depth order along its rays. Negating clip z turns the order round again, so the
    // less-or-equal comparison still keeps the surface nearest the light.
    scaleMatrix(flip, 1.0f, 1.0f, q[3] < 0.0f ? -1.0f : 1.0f);
    const Vec3 p(q[0] / q[3], q[1] / q[3], q[2] / q[3]);
    const float d = p.length();
    // Near and far touch the enclosing sphere. At d = 3 they are about 1.27 and 4.73. Once the
    // light is inside the sphere the difference goes negative, and the floor keeps the near plane
    // in front of the eye.
    out.nearPlane = std::max(d - kSqrt3, 0.001f);
    out.farPlane = d + kSqrt3;
    // Wide enough to hold the sphere of radius sqrt 3 around the unit cube.
    out.fovDegrees = d > 1.7859024f
                         ? static_cast<float>(2.0 * std::atan(kSqrt3 / std::sqrt(d * d - 3.0)) / kDegToRad)
                         : 160.0f;
    perspectiveMatrix(projection, out.fovDegrees, 1.0f, out.nearPlane, out.farPlane);
    lookAtMatrix(view, p, Vec3(0, 0, 0), Vec3(0, 1, 0));
    float pv[16];
    multiplyMatrix4(pv, projection, view);
    multiplyMatrix4(out.matrix, flip, pv);
    return out;
}

// The map is drawn inside the window before being copied, so it has to fit there. For a 1280 x 720
// window 1024 exceeds 720 and is halved to 512. A zero-sized window ends the loop at 1.
int32_t copyPathMapSize(int32_t maxTextureSize, int32_t windowWidth, int32_t windowHeight) {
    int32_t size = std::min(1024, maxTextureSize);
    const int32_t limit = std::min(windowWidth, windowHeight);
    while (size > limit && size > 1) size /= 2;
    return size;
}

// The result multiplies the ground's colour, so a larger value means a fainter shadow: brightness
// 0.5 with cloud 0.6 gives 0.8, while 0.9 with full cloud is capped from 1.4 to 0.97, leaving
// shadows 3 percent darker than lit ground.
float projectedShadowIntensity(float shadowBrightness, float cloudCover) {
    return std::min(shadowBrightness + 0.5f * cloudCover, 0.97f);
}

ShadowMap::~ShadowMap() {
    // The pointer is cleared only if it still names this object, so destroying an old map after
    // another was installed leaves the new one in place. GL objects are released by reset, not
    // here.
    if (viewState.shadowMap == this) viewState.shadowMap = nullptr;
}

// Leaves the new texture bound, because the caller's next texImage2D call gives it its size and
// storage.
void ShadowMap::makeDepthTexture() {
    glCalls.genTextures(1, &depthTexture);
    glCalls.bindTexture(GL_TEXTURE_2D, depthTexture);
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Intensity mode copies the comparison result into alpha as well as colour; the alpha test in
    // beginProjectedShadow depends on that.
    glCalls.texParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_INTENSITY);
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    // The comparison yields 1 when the fragment is no farther from the light than the stored
    // depth, and 0 when something nearer covers it.
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    const float border[4] = {1, 1, 1, 1};  // outside the map counts as lit
    glCalls.texParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
}

// Repeated calls return at once while created is set. A first call leaves the depth texture bound
// on the active unit. On failure created stays 0, which turns beginDepthPass and endDepthPass into
// no-ops.
bool ShadowMap::createTargets() {
    if (created) return true;
    const GraphicsCaps& caps = graphicsCaps;
    // The crossbar is needed because the terrain combiner on unit 1 reads unit 0's texture
    // directly.
    if (!caps.hasCrossbar || !caps.hasShadowTextures || caps.textureUnits < 4 || caps.isAtiX1x00) {
        created = 0;
        return false;
    }
    created = caps.maxTextureSize >= 512 ? 1 : 0;
    if (!created) return false;
    if (takeKeptTargets()) {
        active = 1;
        return true;
    }
    const bool otherVendor = caps.glVendor != 1 && caps.glVendor != 2;
    framebuffer = 0;
    if (caps.hasFramebufferObject && glGenFramebuffersEXT) {
        // An off-screen target does not depend on the window's size, so this side can exceed the
        // copy path's 1024.
        size = static_cast<uint32_t>(std::min(caps.maxTextureSize, 2048));
        const int s = static_cast<int>(size);
        // Vendors other than codes 1 and 2 get a colour attachment of the same size; for those
        // two, drawing to colour is switched off on the framebuffer instead.
        if (otherVendor) {
            glCalls.genTextures(1, &colourTexture);
            glCalls.bindTexture(GL_TEXTURE_2D, colourTexture);
            glCalls.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s, s, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        makeDepthTexture();
        glCalls.texImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, s, s, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE,
                           nullptr);
        glCalls.genFramebuffers(1, &framebuffer);
        // Zeroing framebuffer, here or after a failed completeness check, is what sends control to
        // the copy path below. The depth texture goes too, since the copy path makes its own in
        // another size.
        if (framebuffer == 0) {
            glCalls.deleteTextures(1, &depthTexture);
            depthTexture = 0;
            if (otherVendor && colourTexture) glCalls.deleteTextures(1, &colourTexture);
            colourTexture = 0;
        } else {
            glCalls.bindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
            glCalls.framebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depthTexture, 0);
            if (!otherVendor) {
                glCalls.drawBuffer(GL_NONE);
            } else {
                glCalls.framebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colourTexture,
                                          0);
            }
            glCalls.readBuffer(GL_NONE);
            if (glCalls.checkFramebufferStatus(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
                glCalls.deleteTextures(1, &depthTexture);
                depthTexture = 0;
                glCalls.deleteFramebuffers(1, &framebuffer);
                framebuffer = 0;
            }
            // The window must be the target again on success as well as failure, as beginDepthPass
            // binds the framebuffer itself.
            glCalls.bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
        }
    }
    if (framebuffer == 0) {
        // Copy path: the window's depth buffer is drawn into, then copied.
        if (depthTexture) glCalls.deleteTextures(1, &depthTexture);
        makeDepthTexture();
        const int32_t w = renderHost ? renderHost->renderWidth() : viewportCache[2];
        const int32_t h = renderHost ? renderHost->renderHeight() : viewportCache[3];
        size = static_cast<uint32_t>(copyPathMapSize(caps.maxTextureSize, w, h));
        const int s = static_cast<int>(size);
        glCalls.texImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, s, s, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE,
                           nullptr);
    }
    active = 1;
    return true;
}

// The kept targets when they are what this call would make: the framebuffer
// path's side depends only on the driver, the copy path's on the window, which
// may have changed since. Other kept targets are deleted.
bool ShadowMap::takeKeptTargets() {
    // A zero depth texture marks the kept set as empty.
    if (kept.depthTexture == 0) return false;
    const GraphicsCaps& caps = graphicsCaps;
    uint32_t wanted = 0;
    if (kept.framebuffer) {
        wanted = static_cast<uint32_t>(std::min(caps.maxTextureSize, 2048));
    } else {
        const int32_t w = renderHost ? renderHost->renderWidth() : viewportCache[2];
        const int32_t h = renderHost ? renderHost->renderHeight() : viewportCache[3];
        wanted = static_cast<uint32_t>(copyPathMapSize(caps.maxTextureSize, w, h));
    }
    // The caller makes new targets after this, so a mismatched set is freed rather than left to
    // occupy memory.
    if (wanted != kept.size) {
        deleteTargets(kept);
        return false;
    }
    framebuffer = kept.framebuffer;
    depthTexture = kept.depthTexture;
    colourTexture = kept.colourTexture;
    size = kept.size;
    // Ownership has moved to the live fields. Clearing the kept names stops a later
    // dropKeptTargets from deleting textures in use.
    kept = Targets();
    // Making them leaves the depth texture bound; so does taking them.
    glCalls.bindTexture(GL_TEXTURE_2D, depthTexture);
    return true;
}

// Clears the names it was given, so a second call on the same set does nothing. The framebuffer
// entry point is tested because it is null where the extension was not loaded.
void ShadowMap::deleteTargets(Targets& t) {
    if (t.framebuffer && glDeleteFramebuffersEXT) glCalls.deleteFramebuffers(1, &t.framebuffer);
    if (t.depthTexture) glCalls.deleteTextures(1, &t.depthTexture);
    if (t.colourTexture) glCalls.deleteTextures(1, &t.colourTexture);
    t = Targets();
}

void ShadowMap::setTargetsAside() {
    // One set is kept at most, so an older one is deleted before being replaced. With no live
    // depth texture the older set survives, and calling this twice in a row loses nothing.
    if (depthTexture) {
        deleteTargets(kept);
        kept = Targets{framebuffer, depthTexture, colourTexture, size};
        framebuffer = depthTexture = colourTexture = 0;
    }
    startAfresh();
}

void ShadowMap::reset() {
    // deleteTargets clears this local copy, not the members, so the members are zeroed separately
    // below.
    Targets current{framebuffer, depthTexture, colourTexture, size};
    deleteTargets(current);
    deleteTargets(kept);
    framebuffer = depthTexture = colourTexture = 0;
    startAfresh();
}

void ShadowMap::startAfresh() {
    // With created at 0 the next createTargets does its full work, and dirty forces the next depth
    // pass to refit the light camera. Texture names are not touched here; callers must have moved
    // or deleted them first.
    created = 0;
    active = 0;
    state = ShadowMapState::Idle;
    extent = kDefaultShadowExtent;
    dirty = 1;
    lightCamera.setFov(30.0f);
}

void ShadowMap::setExtent(float distance, float fovDegrees) {
    // Half the width seen at that distance: 100 at 90 degrees gives 100 x tan 45 = 100.
    // beginDepthPass inverts this with the viewing camera's own angle.
    extent = distance * static_cast<float>(std::tan(fovDegrees * kDegToRad / 2.0));
    dirty = 1;
}

void ShadowMap::invalidate() {
    // Leaving Ready turns setupTerrainShadow and endTerrainShadow into no-ops until the next depth
    // pass ends, so a terrain pair must be finished before this call.
    if (created) state = ShadowMapState::Idle;
}

// Returns projection x view, or identity without a camera. The view is read back from GL, so the
// camera's modelview must be loaded at the time; the projection is rebuilt from the camera's
// fields, with an aspect of 1 if the viewport has no height.
void ShadowMap::computeCameraMatrices(float out[16]) {
    Camera* camera = viewState.camera;
    if (!camera) {
        identity(out);
        return;
    }
    float view[16];
    glCalls.getFloatv(GL_MODELVIEW_MATRIX, view);
    const float w = static_cast<float>(viewportCache[2]);
    const float h = static_cast<float>(viewportCache[3]);
    float projection[16];
    perspectiveMatrix(projection, camera->fovY, h > 0.0f ? w / h : 1.0f, camera->nearDistance,
                      camera->farDistance);
    if (bumpMapEffect) {
        std::copy(view, view + 16, bumpMapEffect->shadowTextureMatrix);  // scratch, as the effect expects
        std::copy(projection, projection + 16, bumpMapEffect->cameraProjection);
    }
    multiplyMatrix4(out, projection, view);
}

void ShadowMap::beginDepthPass() {
    if (!created) return;
    // 1-2. The light's projection in the camera's post-perspective space.
    float M[16];
    // Must run before the light's matrix is loaded below, since it reads the camera's view from
    // the modelview matrix.
    computeCameraMatrices(M);
    const LightView light = computeLightView(M, sunDirection);
    if (bumpMapEffect) std::copy(light.matrix, light.matrix + 16, bumpMapEffect->lightProjection);
    // Takes world coordinates to the light's clip space. It is rebuilt on every call, unlike the
    // light camera, and setupTexGen uses this same matrix so that drawing and lookup agree.
    multiplyMatrix4(lightMatrix, light.matrix, M);

    // Refit the light camera when the view moved (before the target is bound:
    // the fit reads the applied camera's matrices).
    Camera* camera = viewState.camera;
    if (camera) {
        // The comparison is exact, so the slightest camera movement causes a refit.
        const bool same = !dirty && camera->position == cached.position && camera->forward == cached.forward &&
                          camera->up == cached.up && camera->fovY == cached.fovY &&
                          camera->nearDistance == cached.nearDistance && camera->farDistance == cached.farDistance &&
                          camera->isPerspective() == cached.perspective;
        if (!same) {
            cached.position = camera->position;
            cached.forward = camera->forward;
            cached.up = camera->up;
            cached.fovY = camera->fovY;
            cached.nearDistance = camera->nearDistance;
            cached.farDistance = camera->farDistance;
            cached.perspective = camera->isPerspective();
            dirty = 0;
            // The distance at which the camera's half-height of view equals extent: the default
            // 258.2457 at 38 degrees gives about 750, and at 90 degrees about 258. The square is
            // stored beside it.
            const float d = extent / static_cast<float>(std::tan(camera->fovY * kDegToRad / 2.0));
            shadowDistanceSq = d * d;
            if (viewState.appliedCamera) buildLightCamera(lightCamera, d);
            ++fitCount;
        }
    }

    // The target.
    const int s = static_cast<int>(size);
    glCalls.getIntegerv(GL_VIEWPORT, savedViewport);
    // The copy path clears nothing here and draws over the window's depth buffer as it stands;
    // endDepthPass clears that buffer after copying it.
    if (framebuffer) {
        glCalls.bindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
        glCalls.clear(GL_DEPTH_BUFFER_BIT);
    }
    glCalls.viewport(0, 0, s, s);
    // On the copy path the casters are drawn into the window itself, so masking colour keeps them
    // from showing.
    glCalls.colorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glCalls.shadeModel(GL_FLAT);
    if (graphicsCaps.hasMultisample) glCalls.disable(GL_MULTISAMPLE);
    if (viewState.lights) viewState.lights->disable();
    glCalls.matrixMode(GL_PROJECTION);
    glCalls.pushMatrix();
    // Projection becomes identity and the whole light transform goes into modelview, so casters
    // may multiply their own matrices on top but must not replace the loaded one.
    glCalls.loadIdentity();
    glCalls.matrixMode(GL_MODELVIEW);
    glCalls.pushMatrix();
    glCalls.loadMatrixf(lightMatrix);
    // Clamping keeps casters that lie beyond the light's near or far plane from being clipped out
    // of the map.
    if (graphicsCaps.hasDepthClamp) glCalls.enable(GL_DEPTH_CLAMP_NV);
    glStateCache.cullModeStale = 1;
    setCullMode(2);
    shadowPassActive = 1;
    glCalls.enable(GL_POLYGON_OFFSET_FILL);
    // Pushes stored depths slightly away from the light, so a surface does not shadow itself
    // through rounding when it is compared with its own depth.
    glCalls.polygonOffset(1.0f, 1.0f);
    renderMode = RenderMode::ShadowPass;

    lightCameraEnabled = 1;
    state = ShadowMapState::DepthPass;
}

// Tests the same flag as beginDepthPass, so created must not change between the two, or the matrix
// pushes and pops would no longer balance.
void ShadowMap::endDepthPass() {
    if (!created) return;
    if (graphicsCaps.hasMultisample && renderHost && renderHost->multisampleEnabled()) glCalls.enable(GL_MULTISAMPLE);
    glCalls.shadeModel(GL_SMOOTH);
    glCalls.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (viewState.lights) viewState.lights->restore();
    shadowPassActive = 0;
    glCalls.disable(GL_POLYGON_OFFSET_FILL);
    if (graphicsCaps.hasDepthClamp) glCalls.disable(GL_DEPTH_CLAMP_NV);
    glCalls.matrixMode(GL_PROJECTION);
    glCalls.popMatrix();
    glCalls.matrixMode(GL_MODELVIEW);
    glCalls.popMatrix();
    if (framebuffer) {
        glCalls.bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
        glCalls.viewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
        glStateCache.cullModeStale = 1;
        setCullMode(1);
    } else {
        glCalls.viewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
        glStateCache.cullModeStale = 1;
        setCullMode(1);
        glCalls.bindTexture(GL_TEXTURE_2D, depthTexture);
        const int s = static_cast<int>(size);
        // Copies the lower-left square that was just drawn. It must come before the clear, which
        // then removes the light's depths so that the visible scene is not tested against them.
        glCalls.copyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, s, s);
        glCalls.clear(GL_DEPTH_BUFFER_BIT);
    }
    renderMode = RenderMode::Normal;
    lightCameraEnabled = 0;
    if (viewState.camera) viewState.camera->applyProjection(true);
    state = ShadowMapState::Ready;
}

void ShadowMap::setupTexGen(bool keepTextureMatrix) {
    static const float planeS[4] = {1, 0, 0, 0}, planeT[4] = {0, 1, 0, 0}, planeR[4] = {0, 0, 1, 0},
                       planeQ[4] = {0, 0, 0, 1};
    eyeLinear(GL_S, GL_TEXTURE_GEN_S, planeS);
    eyeLinear(GL_T, GL_TEXTURE_GEN_T, planeT);
    eyeLinear(GL_R, GL_TEXTURE_GEN_R, planeR);
    eyeLinear(GL_Q, GL_TEXTURE_GEN_Q, planeQ);
    glCalls.matrixMode(GL_TEXTURE);
    glCalls.loadIdentity();
    // These steps take clip coordinates from -1..1 to the texture's 0..1 before the divide by w: x
    // = 1 with w = 2 becomes 0.5 + 1 = 1.5, and 1.5 / 2 = 0.75. Since matrices multiply on the
    // right, lightMatrix applies first although it is given last.
    glCalls.translatef(0.5f, 0.5f, 0.5f);
    glCalls.scalef(0.5f, 0.5f, 0.5f);
    glCalls.multMatrixf(lightMatrix);
    if (!keepTextureMatrix) glCalls.matrixMode(GL_MODELVIEW);
}

// With a texel of 0.5 and an intensity of 0.6, unit 0 yields 0.3, unit 1 picks 0.5 where lit or
// 0.3 where shadowed, and unit 2 multiplies the choice by the vertex colour. The camera's view
// must be the current modelview.
void ShadowMap::setupTerrainShadow() {
    if (state != ShadowMapState::Ready) return;
    // Unit 1: the depth comparison picks lit or darkened texture.
    enableTextureUnit(1);
    setupTexGen(false);
    glCalls.bindTexture(GL_TEXTURE_2D, depthTexture);
    applyCombiner(kTerrainLitOrShadowed);
    // Unit 2: the vertex lighting on top.
    enableTextureUnit(2);
    // The combiner here does not sample this texture, but GL skips a unit that has no complete
    // texture bound, and the lighting would be lost with it.
    glCalls.bindTexture(GL_TEXTURE_2D, depthTexture);
    applyCombiner(kTerrainVertexLight);
    // Unit 0: the decal's texture darkened by the shadow intensity.
    glCalls.activeTexture(GL_TEXTURE0);
    const float constant[4] = {intensity, intensity, intensity, 1.0f};
    glCalls.texEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    applyCombiner(kTerrainDarkened);
}

void ShadowMap::endTerrainShadow() {
    if (state != ShadowMapState::Ready) return;
    endShadowUnits(true);
}

void ShadowMap::beginModelShadow() {
    // Selects unit 1 without enabling it; beginAdditivePass does the enabling.
    glCalls.activeTexture(GL_TEXTURE1);
    setupTexGen(false);
    glCalls.bindTexture(GL_TEXTURE_2D, depthTexture);
    applyCombiner(kModelShadowed);
    glCalls.activeTexture(GL_TEXTURE0);
    renderMode = RenderMode::AdditiveLighting;
}

void ShadowMap::endModelShadow() {
    endShadowUnits(false);
    renderMode = RenderMode::Normal;
}

void ShadowMap::beginAdditivePass() {
    enableTextureUnit(1);
    glCalls.activeTexture(GL_TEXTURE0);
    setAlphaTest(true);
    glCalls.enable(GL_BLEND);
    // Adds to what is already drawn: 0.3 on screen plus 0.4 of light gives 0.7.
    glCalls.blendFunc(GL_ONE, GL_ONE);
    fogWasOn = glStateCache.fogEnabled;
    // Fog was already blended into the first drawing, and a second share would be added on top.
    // The earlier setting is held in one field, so these passes cannot nest.
    if (fogWasOn) glCalls.disable(GL_FOG);
    additivePassActive = 1;
}

void ShadowMap::endAdditivePass() {
    disableTextureUnit(2);
    disableTextureUnit(1);
    glCalls.activeTexture(GL_TEXTURE0);
    setAlphaTest(false);
    glCalls.disable(GL_BLEND);
    glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (fogWasOn) glCalls.enable(GL_FOG);
    additivePassActive = 0;
}

void ShadowMap::beginProjectedShadow() {
    const float brightness = viewState.lights ? viewState.lights->shadowBrightness(nullptr) : 0.0f;
    intensity = projectedShadowIntensity(brightness, currentCloudCover);
    glCalls.activeTexture(GL_TEXTURE0);
    // The terrain's patch pass works with the texture matrix selected (each
    // patch sets its blend textures' offsets through it), so it stays selected.
    setupTexGen(true);
    glCalls.bindTexture(GL_TEXTURE_2D, depthTexture);
    setAlphaTest(true);
    // Lit fragments have alpha 1 and are rejected, while fully shadowed ones have 0 and pass. A
    // filtered edge value of 0.5 is rejected too.
    glCalls.alphaFunc(GL_LESS, 0.1f);
    setDepthWrite(false);
    glCalls.disableClientState(GL_TEXTURE_COORD_ARRAY);
    glCalls.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glCalls.blendColor(0.0f, 0.0f, 0.0f, intensity);
    // The source counts for nothing and the ground is scaled by the constant alpha: 0.5 at
    // intensity 0.8 becomes 0.4. Blending itself is not enabled here, so it must already be on.
    glCalls.blendFunc(GL_ZERO, GL_CONSTANT_ALPHA);
}

// Unit 0 must still be active, and the texture matrix still selected, for these calls to undo the
// right state. The alpha and blend functions return to fixed values, not to ones saved at the
// start.
void ShadowMap::endProjectedShadow() {
    texGenOff();
    // Unit 0's texture matrix back to identity for the next patch's base
    // layer; the texture matrix stays selected for the patch pass.
    glCalls.loadIdentity();
    setAlphaTest(false);
    glCalls.alphaFunc(GL_GREATER, 0.0f);
    setDepthWrite(true);
    glCalls.enableClientState(GL_TEXTURE_COORD_ARRAY);
    glCalls.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

bool shadowDepthPassRunning() {
    return viewState.shadowMap && viewState.shadowMap->state == ShadowMapState::DepthPass;
}
