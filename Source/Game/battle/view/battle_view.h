// The battle's side of its view: the four cameras, the shake, the camera
// read-out timers, the weather the view needs, the flavor objects' culling tree
// and the explosions' debris bursts; and the small pure rules the view's
// operations are made of (near and far distances, pitch limits, shake falloff),
// kept apart so that they can be checked without a display.
//
// The battle draws what it holds today (map objects, buildings, bridges,
// flavor objects, effects); the forces (soldiers, vehicles, crew-served
// weapons) draw through BattleForceDrawHooks, which their subsystems fill.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "battle/view/battle_view_culling.h"
#include "battle/view/battle_view_particles.h"
#include "core/math/vec3.h"
#include "engine/effects/sprite.h"
#include "engine/world/camera.h"

class Battle;
class Widget;
class WorldObject;

// A display time: a text or read-out shows until the timer expires. Times are
// milliseconds of the clock the owner reads (wall clock unless told).
struct DisplayTimer {
    uint8_t enabled = 1;
    uint32_t durationMs = 1;
    uint32_t startMs = 0;
    uint32_t endMs = 0;  // passed at construction, so nothing shows before a text is set
    float timeFactor = 1.0f;

    // Starts the timer now for durationMs (divided by the factor when it is not 1).
    void set(uint32_t durationMs, uint32_t nowMs);
    // Ends it at once: the end becomes the start.
    void end() { endMs = startMs; }
    // Enabled, with a duration, and the clock has reached the end.
    bool expired(uint32_t nowMs) const;
};

// What of the mission's weather the view draws by: rain or snow (the near
// distance is held to 200 m in either), the visibility and the fog class.
struct BattleWeatherView {
    int32_t rainLevel = 0;
    int32_t snowLevel = 0;
    int32_t windStrength = 0;
    int32_t windDirection = 0;
    float visibilityMetres = 20000.0f;
    uint32_t fogClass = 0;
    float ambientLight = 1.0f;  // 1 full daylight, lower toward night
};

// The forces' drawing, filled by their subsystems (null: nothing of that kind
// is drawn). stage is the shadow stage: 0 normal, 1 shadow casters, 2 the
// shadow map captured.
struct BattleForceDrawHooks {
    void (*drawSoldiers)(Battle& battle, int32_t stage) = nullptr;
    void (*drawVehicles)(Battle& battle, int32_t stage) = nullptr;
    void (*drawCrewWeapons)(Battle& battle, int32_t stage) = nullptr;
    // The sample points of soldiers (kind 0) and vehicles (kind 1) that the
    // near distance must not clip; appended to out.
    void (*nearSamplePoints)(const Battle& battle, int32_t kind, std::vector<Vec3>& out) = nullptr;
};
extern BattleForceDrawHooks battleForceDrawHooks;

// What the view asks of the game application above it (installed by the battle
// view; the defaults answer as a program without options would).
struct BattleViewHost {
    // OptionsRecord::cameraShake: 0 off, 1 reduced, 2 full.
    int32_t (*cameraShakeSetting)() = nullptr;
    // Whether the side's opponents see the entity (null: every event is seen).
    bool (*spottedByOpponentsOf)(const WorldObject* entity, uint32_t side) = nullptr;
    // Posts the shake journal record (null: not recorded; a replay does not shake).
    void (*postShakeRecord)(const Vec3& point, bool seenBySide0, bool seenBySide1, float intensity) = nullptr;
    // The camera control above the battle: a key (true when it took it; keepHeld
    // false asks that it act once per press), the wheel and the screen edges.
    bool (*cameraKey)(int32_t key, bool& keepHeld) = nullptr;
    void (*cameraWheel)(int32_t delta) = nullptr;
    void (*cameraEdge)(int32_t edge, int32_t position) = nullptr;
    // The battle camera's zoom factor (null: unzoomed).
    float (*cameraZoom)() = nullptr;
    // A force row's side group and its resource variant tag (null: every
    // force in group 0, untagged).
    uint32_t (*forceSideGroup)(uint32_t forceRow) = nullptr;
    const char* (*forceVariantTag)(uint32_t forceRow) = nullptr;
};
extern BattleViewHost battleViewHost;

// ---- The battle's view state (one per battle) ----
class Vehicle;

// The flame drawn over one fire spot of a burning vehicle. Its look (size,
// growth, flicker) is the picture's alone: it is drawn from the system
// generator, never from the battle's, so that showing it changes nothing.
struct VehicleFlame {
    std::unique_ptr<AnimatedSprite> sprite;
    uint32_t growMs = 0;
    float width = 0.0f, height = 0.0f;  // full size, metres
};
// The flames of one vehicle, one per fire spot, made when its spots are lit.
struct VehicleFlames {
    const Vehicle* vehicle = nullptr;  // compared only, never followed
    uint32_t firstStart = 0;           // the first spot's start: a fire lit again makes new flames
    std::vector<VehicleFlame> flames;
};
// Brings the flames in line with the vehicles' fire spots at now (vehicles no
// longer burning lose theirs) and lists the flames that burn now, sized by
// their growth and placed over their spots, their bases on the spots.
void showVehicleFlames(std::vector<VehicleFlames>& cache, const std::vector<Vehicle*>& vehicles, uint32_t now,
                       const FrameList* sheet, std::vector<AnimatedSprite*>& out);

struct BattleViewData {
    PerspectiveCamera mainCamera;
    OrthoCamera mapCamera;
    PerspectiveCamera otherCamera;
    OrthoCamera mapCameraCopy;
    // The camera the view draws from: the main camera unless the map view is up.
    Camera* current = &mainCamera;

    CameraShake cameraShake;
    DisplayTimer elevationReadout;
    DisplayTimer zoomReadout;
    // The near and far distances are fitted at least this often (ms) while the
    // camera stands still.
    uint32_t nearPlanePeriodMs = 1000;
    uint32_t nearPlaneDueMs = 0;

    // The follow camera's state (the follow camera comes later; moves clear it).
    WorldObject* followedObject = nullptr;
    uint8_t followHeading = 0;
    float followDistance = -1.0f;
    uint8_t initialFocusPending[2] = {0, 0};

    BattleWeatherView weather;
    float detailZoom = 1.0f;
    float detailDistanceScale = 1.0f;

    std::unique_ptr<CullingNode> flavorCullingTree;
    FlavorViewCache flavorCaches[2];  // 0 the normal passes, 1 the shadow casters

    // The explosions' debris bursts (owned; deleted when finished).
    std::vector<std::unique_ptr<PointParticles>> explosionEffects;
    // The flames shown on the burning vehicles (see showVehicleFlames).
    std::vector<VehicleFlames> vehicleFlames;
    // The noise the fire balls are shaded with, handed to the fire effect.
    TextureRef fireNoise;
};

// ---- Rules of the near and far distances ----

// The nearest distance along the lowest view ray to flat ground h metres below,
// for a perspective camera of the vertical field of view (degrees) whose
// forward vector stands elevationRad above the horizon: 0.9 L - 0.75, at least
// 0.2 and at most the ceiling; the ceiling when that ray never meets the ground.
float nearDistanceFromGround(float elevationRad, float fovYDegrees, float h, float ceiling);
// The cap of the near distance by the view's elevation in degrees.
float nearDistancePitchCap(float elevationDegrees);
// The lowest elevation (radians) a camera h metres above the ground may pitch to.
float lowestCameraElevation(float h);
constexpr float kHighestCameraElevation = 1.4835298f;  // 85 degrees
// The far distance for a camera at height z: 1.2 z, at least 5000 m.
float farDistanceForHeight(float z);
// (a / pi + 1)^4: points toward the view's edge count as farther.
float nearAngleWeight(float angleRad);

// ---- Rules of the camera shake ----

// The shake a camera d metres from an event of the intensity feels: full up to
// 3.1 m, falling as (3.1 / d)^2.5 beyond; reduced (setting 1) to half, at most
// 0.25; then times 7.
float shakeAmountAt(float intensity, double distance, int32_t setting);
// Intensities of firing and of a moving vehicle.
float firingShakeIntensity(float massKg, float muzzleSpeed);
float vehicleMotionShakeIntensity(float factor, float speed);
