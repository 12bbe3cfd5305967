// The battle camera the player steers: keys, mouse drags, the wheel and the
// screen edges move, turn, pitch, raise and zoom the battle's current camera,
// scaled by the frame time (the same speed at any frame rate) and by the zoom
// (turning and pitching slow down as the view narrows). One controller lives
// for the whole program; it owns no camera.
#pragma once

#include <cstdint>
#include <string>

class Battle;

// What the controller asks of the game application and the core system.
class CameraInput {
public:
    virtual ~CameraInput() = default;
    virtual uint32_t frameDeltaMs() const = 0;
    virtual uint32_t nowMs() const = 0;
    virtual bool isKeyDown(int32_t key) const = 0;
    virtual bool optionHeld() const { return false; }
    virtual bool shiftHeld() const { return false; }
    virtual bool controlHeld() const { return false; }
    // A window is open above the base screen.
    virtual bool windowOpenAbove() const { return false; }
    // 0 standard, 1 RTS, 2 FPS.
    virtual int32_t cameraConfiguration() const { return 0; }
    // Text k (0..11) of the configuration's camera keys; empty binds nothing.
    virtual std::string cameraKeyText(int32_t configuration, int32_t k) const;
    virtual bool edgeScrollOff() const { return false; }
    virtual int32_t interactionMode() const { return 0; }
    virtual void setInteractionMode(int32_t) {}
    virtual bool waypointDragArmed() const { return false; }
    virtual void clearWaypointDragArmed() {}
    virtual void beginBoxSelection() {}
    virtual void beginWaypointDrag() {}
    virtual void finishWaypointDrag() {}
    virtual int32_t screenWidth() const { return 1024; }
    virtual int32_t screenHeight() const { return 768; }
};

// The bindings of the standard configuration when the text tables have none:
// forward, left, right, back, turn left, turn right, turn about, raise, lower,
// zoom out, zoom in, wide view.
extern const char kDefaultCameraKeys[3][13];

// Key codes of the arrows as the key dispatch delivers them.
constexpr int32_t kKeyLeftArrow = 28, kKeyRightArrow = 29, kKeyUpArrow = 30, kKeyDownArrow = 31;

// Mouse event codes the controller sees.
enum CameraMouseCode : int32_t {
    kCameraMouseMove = 0, kCameraMouseLeave = 1, kCameraMouseLeftDown = 2, kCameraMouseDoubleClick = 3,
    kCameraMouseLeftUp = 4, kCameraMouseRightDown = 5, kCameraMouseRightUp = 6,
};

// The height preset table: minimum heights (m) and degrees below the horizon of
// the keys "1".."9".
struct CameraPreset {
    float heightFraction;
    float degreesDown;
};
extern const CameraPreset cameraPresets[9];
// H x 1998.3 + 1.7.
float presetHeight(int32_t index);

class CameraControl {
public:
    CameraControl();

    // A key offered by the battle; true when a camera binding took it. keepHeld
    // false asks that the key act once per press.
    bool keyPressed(int32_t key, bool& keepHeld, bool& result);
    // A mouse event (y from the bottom); true for a right click.
    bool mouseEvent(int32_t code, int32_t x, int32_t y);
    void screenEdge(int32_t edge, int32_t position);
    void scrollWheel(int32_t delta);
    void applyPreset(int32_t index);

    void move(bool accelerate, float forward, float right);
    void turn(float amount);
    void pitch(float amount);
    void changeHeight(float amount);
    void changeHeightKeepingTarget(float amount);
    void zoomStep(bool zoomIn);
    void toggleWideView();
    void mouseLook(int32_t x, int32_t y);
    void dragMove(int32_t x, int32_t y);
    bool isComboDown(int32_t key, int32_t a, int32_t b) const;
    // Drags and button flags cleared (a press on a control, a new battle).
    void clearDrags();

    uint8_t primaryDrag = 0;
    uint8_t secondaryDrag = 0;
    uint8_t moved = 0;
    int32_t anchorX = 0, anchorY = 0;
    uint8_t leftDown = 0;
    uint8_t rightClickPending = 0;
    uint8_t leftClick = 0;
    uint32_t pressTime = 0;
    float savedZoom = 1.0f;

    // Process-wide: the accelerated-move ramp and the last preset.
    uint32_t rampStartMs = 0, lastAcceleratedMs = 0;
    int32_t lastPreset = -1;
    uint32_t lastPresetMs = 0;

private:
    // n: the frame time in ms, at most 111.
    uint32_t frameStep() const;
    int32_t binding(int32_t configuration, int32_t k) const;
    void turnBy(float radians);
};

// The one controller and the input it reads; both installed by the battle view.
CameraControl& cameraControl();
void installCameraInput(CameraInput* input);
CameraInput& cameraInput();

// 38 over the battle camera's vertical field of view (1 without a battle).
float cameraZoomFactor();
// The speed factor of pitching at the elevation (radians).
float pitchSpeedFactor(float elevation);
