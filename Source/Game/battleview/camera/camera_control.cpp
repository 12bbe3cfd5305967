/*
 * Turns keys, screen edges, the wheel and mouse drags into movements of the current battle's
 * camera. Input is read through a replaceable interface, and the event handlers translate it into
 * a few basic motions: move, turn, pitch, height and zoom. Most motions scale with the capped
 * frame time, and turning and pitching slow down as the zoom grows. Motions also reset parts of
 * the battle view's follow state, so that following does not go on as before. Mouse handling is a
 * small state machine in which a press starts as a possible click and may become a drag.
 */
#include "battleview/camera/camera_control.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "battle/battle.h"
#include "core/math/shape.h"
#include "engine/world/camera.h"
#include "ui/widget.h"

// One row per configuration. The column is the key index used by keyPressed: 0 forward, 1 left, 2
// right, 3 back, 4 and 5 turn, 6 half turn, 7 and 8 raise and lower, 9 and 10 zoom out and in, 11
// wide view.
const char kDefaultCameraKeys[3][13] = {"WADSQEXRFZCV", "WADSQEXRFZCV", "WADSQEXRFZCV"};

const CameraPreset cameraPresets[9] = {
    {0.0f, 5.0f},    {0.0015f, 7.5f}, {0.01f, 10.0f}, {0.04f, 15.0f}, {0.15f, 45.0f},
    {0.125f, 70.0f}, {0.21f, 90.0f},  {0.45f, 90.0f}, {1.0f, 90.0f},
};

// Fraction 0 gives 1.7 and fraction 1 gives 2000, the same range changeHeight keeps to. Index 3
// gives 0.04 * 1998.3 + 1.7, about 81.6.
float presetHeight(int32_t i) { return cameraPresets[std::clamp(i, 0, 8)].heightFraction * 1998.3f + 1.7f; }

namespace {

// Radians per millisecond at zoom 1, so a full turn input covers 1.4 radians in a second.
constexpr float kTurnRate = 0.0014f;
constexpr float kMinHeight = 1.7f, kMaxHeight = 2000.0f;
constexpr float kMinZoom = 1.0f, kMaxZoom = 20.0f, kWideZoom = 2.0f / 3.0f;

// Stands in until an input is installed. Its zero frame time makes the timed motions return early
// or turn by nothing.
class DefaultCameraInput final : public CameraInput {
public:
    uint32_t frameDeltaMs() const override { return 0; }
    uint32_t nowMs() const override { return 0; }
    bool isKeyDown(int32_t) const override { return false; }
};
DefaultCameraInput defaultCameraInput;
CameraInput* installedCameraInput = nullptr;

Camera* battleCamera() { return battleInstance ? battleInstance->currentCamera() : nullptr; }

bool cameraLocked() { return battleInstance && battleInstance->appliedPauseMode == 3; }

// Steps evenly in z^(2/7) and raises back with the inverse power 3.5, so steps grow with the zoom.
// From 1, 100 ms inward gives 1.1^3.5, about 1.4. The wide zoom of 2/3 lies below the clamp, so
// any step from it lands at 1 or just above.
float zoomedStep(float z, uint32_t n, bool in) {
    const float base = std::pow(z, 2.0f / 7.0f) + (in ? 0.001f : -0.001f) * float(n);
    return std::clamp(std::pow(std::max(base, 0.0f), 3.5f), kMinZoom, kMaxZoom);
}

float heightAboveGround(const Camera& c) {
    if (c.groundTerrain) return c.heightAboveGround;
    const float ground = battleInstance && battleInstance->map
                             ? battleInstance->map->groundHeightAt(c.position.x, c.position.y)
                             : 0.0f;
    return c.position.z - ground;
}

// Subtracting the dead zone makes the ramp start from zero at its edge instead of jumping. With
// dead zone 15 and span 350, an offset of 190 gives 0.5, -190 gives -0.5, and 365 or more gives 1.
float dragRamp(int32_t d, float deadZone, float span) {
    if (std::abs(d) <= int32_t(deadZone)) return 0.0f;
    const float s = d > 0 ? 1.0f : -1.0f;
    return std::clamp((float(d) - deadZone * s) / span, -1.0f, 1.0f);
}

}  // namespace

std::string CameraInput::cameraKeyText(int32_t configuration, int32_t k) const {
    const int32_t c = std::clamp(configuration, 0, 2);
    if (k < 0 || k >= 12) return std::string();
    return std::string(1, kDefaultCameraKeys[c][k]);
}

CameraControl& cameraControl() {
    static CameraControl control;
    return control;
}

void installCameraInput(CameraInput* input) { installedCameraInput = input; }

CameraInput& cameraInput() { return installedCameraInput ? *installedCameraInput : defaultCameraInput; }

// A field of view of 38 degrees counts as zoom 1. With no camera or a field of zero it falls back
// to 1, which matters because callers divide by it.
float cameraZoomFactor() {
    const Camera* c = battleCamera();
    return c && c->fovY > 0.0f ? 38.0f / c->fovY : 1.0f;
}

// Takes radians, in pieces split at -5 degrees and level. The factor is about 1 near the horizon,
// rising to about 5 straight down and 4 straight up.
float pitchSpeedFactor(float e) {
    if (e <= -0.0872665f) return ((-2.819f * e - 10.1f) * e - 12.08f) * e + 0.025f;
    if (e <= 0.0f) return ((2524.0f * e + 418.3f) * e + 17.28f) * e + 1.0f;
    return ((1.987f * e - 6.793f) * e + 7.706f) * e + 0.9633f;
}

CameraControl::CameraControl() = default;

// The cap keeps one long frame from throwing the camera far: a 500 ms stall moves it as 111 ms
// would.
uint32_t CameraControl::frameStep() const { return std::min<uint32_t>(cameraInput().frameDeltaMs(), 111); }

// Blank or missing text means unbound and gives -1, which callers must reject before comparing.
// Letters are raised to upper case to match key codes; the cast is needed because toupper is
// undefined for negative char values.
int32_t CameraControl::binding(int32_t configuration, int32_t k) const {
    const std::string text = cameraInput().cameraKeyText(configuration, k);
    if (text.empty() || text[0] == ' ' || text[0] == '\t') return -1;
    return std::toupper(static_cast<unsigned char>(text[0]));
}

// One key of the pair is the one being reported and the other must be held, in either order.
bool CameraControl::isComboDown(int32_t key, int32_t a, int32_t b) const {
    if (a < 0 || b < 0) return false;
    const CameraInput& in = cameraInput();
    return (key == a && in.isKeyDown(b)) || (key == b && in.isKeyDown(a));
}

void CameraControl::clearDrags() { primaryDrag = secondaryDrag = leftDown = rightClickPending = 0; }

void CameraControl::turnBy(float radians) {
    Camera* c = battleCamera();
    if (!c) return;
    c->rotateAboutZ(radians);
    battleInstance->view.followHeading = 0;
}

void CameraControl::move(bool accelerate, float forward, float right) {
    Camera* c = battleCamera();
    const uint32_t n = frameStep();
    if (!c || (forward == 0.0f && right == 0.0f) || n == 0) return;
    if (accelerate) {
        const uint32_t t = cameraInput().nowMs();
        // A pause of more than 143 ms since the last accelerated step starts the ramp again.
        if (t - lastAcceleratedMs > 143) rampStartMs = t;
        forward *= 1.7f;
        right *= 1.7f;
        lastAcceleratedMs = t;
        if (t - rampStartMs < 1700) {
            const float share = std::min(1.0f, float(t - rampStartMs) / 1700.0f);
            for (float* v : {&forward, &right}) {
                if (std::fabs(*v) <= 0.05f) continue;
                // Speed grows from 0.05 to full over 1.7 s, keeping its sign. A forward value of
                // 1.7 after 850 ms is 0.05 + 1.65 * 0.5 = 0.875.
                const float s = *v > 0.0f ? 0.05f : -0.05f;
                *v = s + (*v - s) * share;
            }
        }
    }
    float f = forward * 1.2f, r = right * 0.4f;
    if (cameraInput().cameraConfiguration() == 2) {
        f /= 3.0f;
        r *= 0.5f;
    }
    const float ground = battleInstance->map ? battleInstance->map->groundHeightAt(c->position.x, c->position.y) : 0.0f;
    // Height speeds up travel: at 1000 or more above ground, forward motion is 4 times and
    // sideways motion 6 times as fast as at ground level.
    const float g = std::clamp((c->position.z - ground) / 1000.0f, 0.0f, 1.0f);
    f *= 1.0f + 3.0f * g;
    r *= 1.0f + 5.0f * g;
    // The camera is turned to the direction of travel, moved ahead and turned back by the same
    // angle, so its heading is kept. Right is negated because positive angles turn left.
    float a = (f == 0.0f && r == 0.0f) ? 0.0f : std::atan2(-r, f);
    if (a < 0.0f) a += 6.2831855f;
    c->rotateAboutZ(a);
    c->moveForward(true, std::sqrt(f * f + r * r) * float(n) * 0.1f);
    c->rotateAboutZ(-a);
    battleInstance->view.followedObject = nullptr;
}

void CameraControl::turn(float amount) {
    const uint32_t n = frameStep();
    if (n == 0) return;
    turnBy(amount * float(n) * kTurnRate / cameraZoomFactor());
}

void CameraControl::pitch(float amount) {
    Camera* c = battleCamera();
    const uint32_t n = frameStep();
    if (!c || !c->isPerspective() || n == 0) return;
    battleInstance->pitchCamera(amount * float(n) * 0.015f * pitchSpeedFactor(c->forward.elevation()) /
                                cameraZoomFactor());
}

void CameraControl::changeHeight(float amount) {
    Camera* c = battleCamera();
    const uint32_t n = frameStep();
    if (!c || n == 0) return;
    const float h = heightAboveGround(*c);
    // The rate grows with height. At 100, an amount of 0.03 over 20 ms adds 0.6 * 21.2 = 12.72.
    // When the clamp leaves the height unchanged, the follow distance is left alone too.
    const float next = std::clamp(h + amount * float(n) * (0.21f * h + 0.2f), kMinHeight, kMaxHeight);
    if (next == h) return;
    c->setMinHeight(next);
    battleInstance->view.followDistance = -1.0f;
}

void CameraControl::changeHeightKeepingTarget(float amount) {
    Camera* c = battleCamera();
    if (!c) return;
    if (!c->isPerspective()) {
        changeHeight(amount);
        return;
    }
    const float ground = battleInstance->map ? battleInstance->map->groundHeightAt(c->position.x, c->position.y) : 0.0f;
    // The target is where the line of sight meets a level plane at the ground height under the
    // camera, not the terrain itself. It must be found before the height changes, since the camera
    // is then turned back to it.
    const Plane level(Vec3(0, 0, 1), -ground);
    Vec3 target;
    if (!level.intersectRay(Line(c->position, c->forward), target, nullptr)) {
        // No meeting point: a view more than 1 degree above level only changes height, while a
        // nearly level one aims at a point 2000 ahead on the plane.
        if (c->forward.elevation() > 0.017453292f) {
            changeHeight(amount);
            return;
        }
        const float hd = std::atan2(c->forward.y, c->forward.x);
        target = Vec3(c->position.x + 2000.0f * std::cos(hd), c->position.y + 2000.0f * std::sin(hd), ground);
    }
    changeHeight(amount);
    const Vec3 up(0, 0, 1);
    c->lookAt(target, &up);
}

void CameraControl::zoomStep(bool zoomIn) {
    const uint32_t n = frameStep();
    if (!battleInstance || n == 0) return;
    const float z = cameraZoomFactor();
    battleInstance->setCameraZoom(z, zoomedStep(z, n, zoomIn));
}

void CameraControl::toggleWideView() {
    if (!battleInstance) return;
    const float z = cameraZoomFactor();
    // The zoom is recomputed from the field of view, so 0.99 leaves room for rounding around 1.
    // Below it the view counts as wide and the saved zoom returns.
    if (z >= 0.99f) {
        savedZoom = z;
        battleInstance->setCameraZoom(z, kWideZoom);
    } else {
        battleInstance->setCameraZoom(z, savedZoom);
    }
}

void CameraControl::applyPreset(int32_t index) {
    Camera* c = battleCamera();
    if (!c || index < 0 || index > 8) return;
    const uint32_t now = cameraInput().nowMs();
    // Repeats of the same preset within a second are dropped; a different one applies at once.
    if (index == lastPreset && now - lastPresetMs < 1000) return;
    lastPreset = index;
    lastPresetMs = now;
    c->setMinHeight(presetHeight(index));
    // pitchCamera takes a change, so the current elevation is subtracted from the wanted one.
    // Looking 10 degrees down with a preset of 45 down gives -35 degrees.
    battleInstance->pitchCamera(-cameraPresets[index].degreesDown * 0.017453292f - c->forward.elevation());
    battleInstance->view.followDistance = -1.0f;
}

bool CameraControl::keyPressed(int32_t key, bool& keepHeld, bool& result) {
    keepHeld = result = true;
    const CameraInput& in = cameraInput();
    // The outputs are already true here, so a caller must look at the return value first.
    if (!battleInstance || cameraLocked() || in.optionHeld() || in.windowOpenAbove()) return false;
    if (battleInstance->chatEntryWindow && battleInstance->chatEntryWindow->isShown()) return false;
    const int32_t config = in.cameraConfiguration();
    int32_t b[12];
    for (int32_t k = 0; k < 12; ++k) b[k] = binding(config, k);
    const uint32_t n = frameStep();
    const float turnStep = float(n) * kTurnRate / cameraZoomFactor();
    auto is = [&](int32_t k) { return b[k] >= 0 && key == b[k]; };
    // Pairs come before single keys; otherwise the single test would match first and diagonal
    // movement would never happen.
    if (isComboDown(key, b[0], b[1])) move(true, 1, -1);
    else if (isComboDown(key, b[0], b[2])) move(true, 1, 1);
    else if (isComboDown(key, b[3], b[1])) move(true, -1, -1);
    else if (isComboDown(key, b[3], b[2])) move(true, -1, 1);
    else if (is(0)) move(true, 1, 0);
    else if (is(3)) move(true, -1, 0);
    else if (is(1)) move(true, 0, -1);
    else if (is(2)) move(true, 0, 1);
    else if (is(4)) turnBy(turnStep);
    else if (key == kKeyLeftArrow) turnBy(0.6f * turnStep);
    else if (is(5)) turnBy(-turnStep);
    else if (key == kKeyRightArrow) turnBy(-0.6f * turnStep);
    else if (is(6)) {
        if (Camera* c = battleCamera()) c->rotateAboutZ(3.14159265f);
        battleInstance->view.followedObject = nullptr;
        // Clears keepHeld, unlike the gradual motions, because a second half turn would undo the
        // first. The wide view toggle does the same.
        keepHeld = result = false;
    } else if (is(7)) changeHeightKeepingTarget(0.03f);
    else if (is(8)) changeHeightKeepingTarget(-0.03f);
    else if (key == kKeyDownArrow) pitch(-0.025f);
    else if (key == kKeyUpArrow) pitch(0.025f);
    else if (is(9)) zoomStep(false);
    else if (is(10)) zoomStep(true);
    else if (is(11)) {
        toggleWideView();
        keepHeld = result = false;
    } else if (key >= '1' && key <= '9') applyPreset(key - '1');
    else return false;
    return true;
}

// Edges 0 and 2 are left and right, 1 is the top and anything else the bottom. Configuration 1
// only pans. The others turn in the lowest quarter of the side edges, from 750 on a screen 1000
// high, and in the outer fifths of the top edge.
void CameraControl::screenEdge(int32_t edge, int32_t position) {
    const CameraInput& in = cameraInput();
    if (!battleInstance || in.edgeScrollOff() || cameraLocked() || primaryDrag || secondaryDrag) return;
    const bool rts = in.cameraConfiguration() == 1;
    const float turnStep = float(frameStep()) * kTurnRate / cameraZoomFactor();
    switch (edge) {
        case 0:
        case 2: {
            const float r = float(position) / float(std::max(in.screenHeight(), 1));
            if (!rts && r >= 0.75f)
                turnBy(edge == 0 ? turnStep : -turnStep);
            else
                move(false, 0.0f, edge == 0 ? -1.0f : 1.0f);
            return;
        }
        case 1: {
            if (rts) {
                move(false, 1.0f, 0.0f);
                return;
            }
            const float r = float(position) / float(std::max(in.screenWidth(), 1));
            if (r <= 0.2f)
                turnBy(turnStep);
            else if (r >= 0.8f)
                turnBy(-turnStep);
            else
                move(false, 1.0f, 0.0f);
            return;
        }
        default:
            move(false, -1.0f, 0.0f);
            return;
    }
}

void CameraControl::scrollWheel(int32_t delta) {
    const uint32_t n = frameStep();
    if (!battleInstance || cameraLocked() || n == 0) return;
    const CameraInput& in = cameraInput();
    if (in.cameraConfiguration() == 1) {
        const float z = cameraZoomFactor();
        battleInstance->setCameraZoom(z, zoomedStep(z, n, delta > 0));
        return;
    }
    // Dividing by the frame time cancels the multiplication in the height and pitch methods, so a
    // notch does the same at any frame rate. A delta of 120 at height 100 lowers the camera by
    // 21.2.
    const float a = (float(delta) / -120.0f) / float(n);
    if (in.shiftHeld())
        changeHeightKeepingTarget(a);
    else if (in.controlHeld())
        pitch(a);
    else
        changeHeight(a);
}

// The offset from the anchor sets a speed, not a distance: the view keeps turning for as long as
// calls arrive with the pointer outside the dead zone.
void CameraControl::mouseLook(int32_t x, int32_t y) {
    const int32_t dy = y - anchorY;
    if (std::abs(dy) > 20) pitch(0.04f * dragRamp(dy, 20.0f, 400.0f));
    const int32_t dx = x - anchorX;
    const uint32_t n = frameStep();
    if (std::abs(dx) > 15 && n > 0)
        turnBy(-1.5f * dragRamp(dx, 15.0f, 400.0f) * float(n) * kTurnRate / cameraZoomFactor());
}

void CameraControl::dragMove(int32_t x, int32_t y) {
    move(false, dragRamp(y - anchorY, 15.0f, 350.0f), dragRamp(x - anchorX, 15.0f, 350.0f));
}

// Returns true only for a right click that did not become a drag. A left click is reported through
// leftClick, which the next event clears while the camera is unlocked.
bool CameraControl::mouseEvent(int32_t code, int32_t x, int32_t y) {
    if (!battleInstance) {
        leftClick = 0;
        return false;
    }
    if (cameraLocked()) return false;
    leftClick = 0;
    CameraInput& in = cameraInput();
    const int32_t config = in.cameraConfiguration();
    bool tracked = false;
    // In configuration 2, holding any of the four movement keys makes the mouse look around
    // without a button, measured from the middle of the screen. A left press keeps its own anchor.
    if (config == 2 && (std::abs(x - anchorX) >= 2 || std::abs(y - anchorY) >= 2)) {
        bool held = false;
        for (int32_t k = 0; k < 4 && !held; ++k) {
            const int32_t b = binding(2, k);
            held = b >= 0 && in.isKeyDown(b);
        }
        if (held) {
            if (code != kCameraMouseLeftDown) {
                anchorX = in.screenWidth() / 2;
                anchorY = in.screenHeight() / 2;
            }
            mouseLook(x, y);
            tracked = true;
        }
    }
    // In configuration 0 the primary drag moves and the secondary looks. Elsewhere the primary
    // looks, and the secondary moves nothing yet still counts as tracked.
    if (!tracked && (primaryDrag || secondaryDrag)) {
        if (config == 0) {
            if (primaryDrag) dragMove(x, y);
            else mouseLook(x, y);
        } else if (primaryDrag) {
            mouseLook(x, y);
        }
        tracked = true;
    }
    if (!tracked && (leftDown || rightClickPending)) {
        if (std::abs(x - anchorX) >= 2 || std::abs(y - anchorY) >= 2) moved = 1;
        const bool modeFree = in.interactionMode() == 0;
        const bool shift = leftDown && modeFree && in.shiftHeld();
        const bool waypointArmed = leftDown && modeFree && in.waypointDragArmed();
        // A press becomes a drag once it has moved 2 pixels on either axis and lasted over 175 ms;
        // shift with the left button skips the wait. moved stays set, so returning to the anchor
        // does not undo it.
        if (moved && (in.nowMs() - pressTime > 175 || shift)) {
            if (rightClickPending) {
                rightClickPending = 0;
                primaryDrag = 0;
                secondaryDrag = 1;
            } else {
                if (shift) in.beginBoxSelection();
                else if (waypointArmed) in.beginWaypointDrag();
                else primaryDrag = 1;
                // Clearing leftDown here means the later release reports no click, whichever kind
                // of drag began.
                leftDown = 0;
                secondaryDrag = 0;
            }
        }
    }
    // Runs after the drag test, so a release can itself complete a drag: let go 5 pixels away
    // after 200 ms and it is no longer a click.
    switch (code) {
        case kCameraMouseLeftDown:
            leftDown = 1;
            anchorX = x;
            anchorY = y;
            pressTime = in.nowMs();
            moved = 0;
            return false;
        case kCameraMouseLeftUp:
            primaryDrag = 0;
            leftClick = leftDown;
            leftDown = 0;
            if (in.interactionMode() == 11) in.finishWaypointDrag();
            else if (in.interactionMode() == 7) in.setInteractionMode(0);
            in.clearWaypointDragArmed();
            return false;
        case kCameraMouseRightDown:
            rightClickPending = 1;
            anchorX = x;
            anchorY = y;
            pressTime = in.nowMs();
            moved = 0;
            return false;
        case kCameraMouseRightUp:
            secondaryDrag = 0;
            if (rightClickPending) {
                rightClickPending = 0;
                return true;
            }
            return false;
        default:
            return false;
    }
}
