/*
 * Keeps the light values in a LightState and mirrors them into OpenGL's fixed-function lighting.
 * Setters store a value first and send it on while applied is set; apply sends the stored set when
 * lighting comes on or the number of lights changes. Two flags steer this: enabled says lighting
 * is wanted, applied that OpenGL has it now, so disable and restore can bracket unlit drawing. The
 * shadow and flat passes overwrite OpenGL's colours and later bring them back from the stored
 * ones.
 */
#include "engine/render/light_state.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "engine/render/graphics_caps.h"
#include "core/math/vec3.h"
#include "engine/world/camera.h"
#include "engine/render/render_state.h"
#include "engine/world/view_state.h"

uint8_t lightingEnabled = 0;
float shadowLightFactor = 0.0f;
Vec3 sunDirection;

namespace {
// The ambient term of every enabled light: the smallest normal float, so that
// the light model's ambient alone carries the ambient light.
const float kNearBlack[4] = {1.17549435e-38f, 1.17549435e-38f, 1.17549435e-38f, 1.0f};
const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};

unsigned lightId(int i) { return GL_LIGHT0 + unsigned(i); }

float mean3(const float* c) { return (c[0] + c[1] + c[2]) / 3.0f; }
}  // namespace

int lightLimit() { return std::clamp(graphicsCaps.maxLights, 0, kLightTableSize); }

// Sends the switch only when it differs from lightingEnabled; changing GL_LIGHTING past this
// function would make it skip a needed call.
void setLightingEnabled(bool on) {
    if (lightingEnabled == (on ? 1 : 0)) return;
    lightingEnabled = on ? 1 : 0;
    if (on) glCalls.enable(GL_LIGHTING);
    else glCalls.disable(GL_LIGHTING);
}

LightState::LightState() {
    count = 0;
    // The constructor always sends the switch: OpenGL's state is unknown here.
    lightingEnabled = 0;
    // Sent directly: with the cache just set to 0, setLightingEnabled(false) would return without
    // a call.
    glCalls.disable(GL_LIGHTING);
    glCalls.disableClientState(GL_NORMAL_ARRAY);
    enabled = applied = 0;
    std::fill(std::begin(linearAttenuation), std::end(linearAttenuation), 0.0f);
    std::fill(std::begin(quadraticAttenuation), std::end(quadraticAttenuation), 0.0f);
    shadowLightFactor = 0.0f;
}

// requested is capped at lightLimit(), so with 8 lights offered a request for 12 gives n = 8. A
// value of -1 keeps the stored count, and does nothing at all when the lights are already applied.
void LightState::apply(bool enable, int requested, bool withPositions) {
    if (!enable) {
        if (!applied) return;
        setLightingEnabled(false);
        glCalls.disableClientState(GL_NORMAL_ARRAY);
        enabled = applied = 0;
        return;
    }
    const int limit = lightLimit();
    int n = std::min(requested, limit);
    bool sameCount = false;
    if (applied) {
        if (n == -1) return;
        sameCount = n == count;
    }
    if (n >= 0) count = n;
    // Nothing to send: while applied, the setters have already passed each changed value on.
    if (applied && sameCount) return;

    setLightingEnabled(true);
    glCalls.lightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    for (int i = 0; i < count; ++i) {
        const unsigned id = lightId(i);
        glCalls.enable(id);
        glCalls.lightfv(id, GL_AMBIENT, kNearBlack);
        glCalls.lightfv(id, GL_DIFFUSE, colours[i]);
        glCalls.lightfv(id, GL_SPECULAR, colours[i]);
        glCalls.lightf(id, GL_LINEAR_ATTENUATION, linearAttenuation[i]);
        glCalls.lightf(id, GL_QUADRATIC_ATTENUATION, quadraticAttenuation[i]);
        if (withPositions) glCalls.lightfv(id, GL_POSITION, positions[i]);
    }
    // An earlier apply may have switched on more lights than count, so the rest up to the limit
    // are switched off.
    for (int i = count; i < limit; ++i) glCalls.disable(lightId(i));
    glCalls.enableClientState(GL_NORMAL_ARRAY);
    enabled = applied = 1;
}

// Leaves enabled and count as they are, which is what lets restore bring the same lights back.
void LightState::disable() {
    if (!enabled) return;
    if (applied) {
        setLightingEnabled(false);
        glCalls.disableClientState(GL_NORMAL_ARRAY);
        applied = 0;
    }
}

void LightState::restore() {
    // Positions are left out because OpenGL would transform them by whatever modelview is current
    // here; the ones it holds stay in force.
    if (enabled && !applied) apply(true, count, false);
}

void LightState::setAmbient(const float rgb[3]) {
    ambient[0] = rgb[0];
    ambient[1] = rgb[1];
    ambient[2] = rgb[2];
    ambient[3] = 1.0f;
    if (applied) glCalls.lightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

void LightState::setColour(int index, const float rgb[3]) {
    if (index < 0 || index >= kLightTableSize) return;
    float* c = colours[index];
    c[0] = rgb[0];
    c[1] = rgb[1];
    c[2] = rgb[2];
    c[3] = 1.0f;
    if (applied) {
        glCalls.lightfv(lightId(index), GL_DIFFUSE, c);
        glCalls.lightfv(lightId(index), GL_SPECULAR, c);
    }
}

void LightState::getColour(int index, float rgb[3]) const {
    if (index < 0 || index >= kLightTableSize) return;
    rgb[0] = colours[index][0];
    rgb[1] = colours[index][1];
    rgb[2] = colours[index][2];
}

// A fourth component of 0 makes OpenGL take x, y, z as a direction without attenuation, 1 as a
// point. For light 0 the same three values become sunDirection, which points toward the sun.
void LightState::setPosition(int index, bool directional, float px, float py, float pz) {
    if (index < 0 || index >= lightLimit()) return;
    float* p = positions[index];
    p[0] = px;
    p[1] = py;
    p[2] = pz;
    p[3] = directional ? 0.0f : 1.0f;
    if (applied) glCalls.lightfv(lightId(index), GL_POSITION, p);
    if (index == 0) sunDirection = Vec3(px, py, pz);
}

void LightState::sendPositions() const {
    if (!enabled) return;
    for (int i = 0; i < count; ++i) glCalls.lightfv(lightId(i), GL_POSITION, positions[i]);
}

void LightState::setAttenuation(int index, float linear, float quadratic) {
    if (index < 0 || index >= kLightTableSize) return;
    linearAttenuation[index] = linear;
    quadraticAttenuation[index] = quadratic;
    if (applied) {
        glCalls.lightf(lightId(index), GL_LINEAR_ATTENUATION, linear);
        glCalls.lightf(lightId(index), GL_QUADRATIC_ATTENUATION, quadratic);
    }
}

// First half of lighting a shadowed face: lights keep shadowLightFactor of their diffuse colour
// and lose their highlights. For a colour of 0.8 and a factor of 0.3 this pass gives 0.24 and
// litPassLights adds 0.56, together the full 0.8.
void LightState::dimForShadow() {
    if (!applied) return;
    for (int i = 0; i < count; ++i) {
        const float d[4] = {colours[i][0] * shadowLightFactor, colours[i][1] * shadowLightFactor,
                            colours[i][2] * shadowLightFactor, 1.0f};
        glCalls.lightfv(lightId(i), GL_DIFFUSE, d);
        glCalls.lightfv(lightId(i), GL_SPECULAR, kBlack);
    }
}

void LightState::litPassLights() {
    if (!applied) return;
    // Black, since this pass is added to one that already contains the ambient light.
    glCalls.lightModelfv(GL_LIGHT_MODEL_AMBIENT, kBlack);
    const float k = 1.0f - shadowLightFactor;
    for (int i = 0; i < count; ++i) {
        const float d[4] = {colours[i][0] * k, colours[i][1] * k, colours[i][2] * k, 1.0f};
        glCalls.lightfv(lightId(i), GL_DIFFUSE, d);
        glCalls.lightfv(lightId(i), GL_SPECULAR, colours[i]);
    }
}

// Specular is not sent: litPassLights has already put the full specular colours back, so this
// belongs after it.
void LightState::restoreAfterShadow() {
    if (!applied) return;
    glCalls.lightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    for (int i = 0; i < count; ++i) glCalls.lightfv(lightId(i), GL_DIFFUSE, colours[i]);
}

void LightState::blackenLights() {
    if (!applied) return;
    for (int i = 0; i < count; ++i) {
        glCalls.lightfv(lightId(i), GL_DIFFUSE, kBlack);
        glCalls.lightfv(lightId(i), GL_SPECULAR, kBlack);
    }
}

void LightState::unblackenLights() {
    if (!applied) return;
    for (int i = 0; i < count; ++i) {
        glCalls.lightfv(lightId(i), GL_SPECULAR, colours[i]);
        glCalls.lightfv(lightId(i), GL_DIFFUSE, colours[i]);
    }
}

// Folds light 0 into the light model's ambient, so brightness no longer depends on normals. Mode 0
// is ambient plus light 0 times amount; mode 1 takes shadowLightFactor of light 0, mode 2 the
// remainder without ambient, so 1 and 2 add up to the result of 0. With ambient 0.2, light 0.8,
// factor 0.3 and amount 0.5 that is 0.6 against 0.32 + 0.28.
void LightState::flatLighting(int mode, float amount) {
    float a[4] = {0, 0, 0, 1.0f};
    const double k = mode == 0   ? double(amount)
                     : mode == 1 ? double(shadowLightFactor) * amount
                                 : (1.0 - double(shadowLightFactor)) * amount;
    for (int c = 0; c < 3; ++c) {
        const double base = mode <= 1 ? double(ambient[c]) : 0.0;
        a[c] = float(base + double(colours[0][c]) * k);
    }
    glCalls.lightModelfv(GL_LIGHT_MODEL_AMBIENT, a);
    if (mode <= 1) {
        for (int i = 0; i < count; ++i) {
            glCalls.lightfv(lightId(i), GL_DIFFUSE, kBlack);
            glCalls.lightfv(lightId(i), GL_SPECULAR, kBlack);
        }
    }
}

void LightState::restoreAmbient() { glCalls.lightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient); }

void LightState::scaleAmbient(const float factor[3]) {
    if (!applied) return;
    const float a[4] = {ambient[0] * factor[0], ambient[1] * factor[1], ambient[2] * factor[2], ambient[3]};
    glCalls.lightModelfv(GL_LIGHT_MODEL_AMBIENT, a);
}

void LightState::restoreLights() {
    glCalls.lightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    for (int i = 0; i < count; ++i) {
        glCalls.lightfv(lightId(i), GL_SPECULAR, colours[i]);
        glCalls.lightfv(lightId(i), GL_DIFFUSE, colours[i]);
    }
}

// Share of the full light that a shadowed surface keeps, averaged over the channels. Without
// outTotal a fixed 0.3 takes the place of shadowLightFactor: light 0.8 and ambient 0.2 give (0.3 *
// 0.8 + 0.2) / 1.0 = 0.44. With no light at all the answer is 1, which also avoids dividing by
// zero.
float LightState::shadowBrightness(float* outTotal) const {
    const float a = mean3(ambient);
    const float s = mean3(colours[0]);
    const float k = outTotal ? shadowLightFactor : 0.3f;
    const float sum = s + a;
    if (outTotal) *outTotal = sum;
    if (sum == 0.0f) return 1.0f;
    return std::min(1.0f, (k * s + a) / sum);
}

void LightState::averages(float* outAmbient, float* outSun, float* outSun2) const {
    const float a = mean3(ambient), s = mean3(colours[0]);
    if (outAmbient) *outAmbient = a;
    if (outSun) *outSun = s;
    if (outSun2) *outSun2 = s;
}

float LightState::sunAngleToView(const Vec3& cameraForward) const {
    return cameraForward.angleTo(-sunDirection);
}

float LightState::sunAngleToView() const {
    const Camera* camera = viewState.appliedCamera;
    return camera ? sunAngleToView(camera->forward) : 0.0f;
}

// Scales the colour by 1 + 0.28 * s / a; the floor of 0.05 under the ambient keeps the factor
// finite in darkness. With s = 0.8 and a = 0.2 it is 2.12.
void LightState::brightenForSun(float* record) const {
    const float a = std::max(mean3(ambient), 0.05f);
    const float s = mean3(colours[0]);
    const float f = (0.28f * s + a) / a;
    for (int i = 0; i < 3; ++i) record[i] *= f;
    for (int i = 3; i < 9; ++i) record[i] = 0.0f;
}
