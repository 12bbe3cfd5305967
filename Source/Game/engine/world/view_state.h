#pragma once
// The state of the 3D pass being drawn that every drawing part reads: which
// camera OpenGL holds, the current camera, the shadow mapper (when the view
// has one), the shared polygon-offset level, and two flags of passes that
// change how cameras load their projection. Also the game clock as the engine
// sees it.
#include <cstdint>

#include "core/math/vec3.h"

class Camera;
class LightState;
class ShadowMap;

struct ViewState {
    // The camera whose projection and view OpenGL holds; code that loads a
    // projection of its own clears it so that the next camera reloads.
    Camera* appliedCamera = nullptr;
    // The camera in use.
    Camera* camera = nullptr;
    // The view's shadow-map renderer, null while there is none.
    ShadowMap* shadowMap = nullptr;
    // The fixed-function lights (the core system's), null while there are none.
    LightState* lights = nullptr;
    // Raised while objects are drawn into OpenGL's selection buffer: cameras
    // load a pick matrix first and map no points to the window.
    uint8_t selectionPicking = 0;
    // Raised while a light camera is fitted to a view: cameras use an aspect
    // of 1 and leave their horizontal field of view alone.
    uint8_t buildingLightCamera = 0;
    // The battle's shadow flag as it published it this frame: the shadow
    // option is on and the sky has a light that casts shadows. Whether the
    // shadow map has targets is another matter (ShadowMap::active).
    uint8_t shadowsOn = 0;
};

extern ViewState viewState;

// Render modes of the shadow mapper.
enum class RenderMode : uint32_t { Normal = 0, ShadowPass = 1, AdditiveLighting = 2 };
RenderMode currentRenderMode();

// The polygon offset in force, 0 when off; drawing code lowers or raises it in
// steps and applies it.
extern int32_t polygonOffsetLevel;
// Enables polygon offset for filled polygons with factor = units = the level,
// or disables it at level 0.
void applyPolygonOffset();

// The point camera-facing quads turn toward in the shadow pass.
extern Vec3 shadowLightPosition;

// Where the engine reads the clocks (milliseconds): the core system's by
// default; tests install their own.
struct EngineClock {
    uint32_t (*gameTime)();    // the game clock
    uint32_t (*gameDelta)();   // game time added by the last clock step, 0 while it stands
    uint32_t (*wallTime)();    // the wall clock at the last clock step
    uint32_t (*frameDelta)();  // wall time of the last frame
};
extern EngineClock engineClock;
inline uint32_t gameTimeNow() { return engineClock.gameTime(); }
inline uint32_t gameDeltaNow() { return engineClock.gameDelta(); }
