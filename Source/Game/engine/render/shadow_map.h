#pragma once
// Cast shadows from the sun or moon. Each frame the scene is drawn once more,
// depth only, into a square depth texture seen from the light; the visible
// passes then compare against it, through the fixed-function texture units
// (terrain, decals, models, sprites and quads) or inside the bump-mapping
// shader. The light's projection is built in the post-perspective space of the
// viewing camera, so that the texels go where the camera looks.
#include <cstdint>

#include "core/math/vec3.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"

// What the shadow mapper is doing in the frame.
enum class ShadowMapState : uint8_t { Idle = 0, DepthPass = 1, Ready = 2 };

// True while the view's shadow map draws its depth pass: what is drawn then needs
// no blending, lighting or texturing.
bool shadowDepthPassRunning();

// Raised during the depth pass; other draws read it.
extern uint8_t shadowPassActive;
// The mission's cloud cover, stored by the battle (0..1).
extern float currentCloudCover;

// Default half-width of the shadowed region: 750 m x tan 19 degrees.
constexpr float kDefaultShadowExtent = 258.2457f;

// The light's projection-view for a camera's projection x view M and the
// direction toward the sun, in OpenGL's column-major layout.
struct LightView {
    float matrix[16];
    bool orthographic = false;
    float fovDegrees = 0.0f;
    float nearPlane = 0.0f, farPlane = 0.0f;
};
LightView computeLightView(const float cameraMatrix[16], const Vec3& sun);

// Side of the copy-path depth map: 1024 at most, halved while it exceeds the
// smaller side of the window.
int32_t copyPathMapSize(int32_t maxTextureSize, int32_t windowWidth, int32_t windowHeight);
// How dark shadowed ground becomes: the light state's shadow brightness plus
// half the cloud cover, at most 0.97.
float projectedShadowIntensity(float shadowBrightness, float cloudCover);

// Column-major matrices as gluPerspective, glOrtho and gluLookAt make them.
void perspectiveMatrix(float out[16], float fovYDegrees, float aspect, float nearPlane, float farPlane);
void orthoMatrix(float out[16], float l, float r, float b, float t, float n, float f);
void lookAtMatrix(float out[16], const Vec3& eye, const Vec3& centre, const Vec3& up);

class ShadowMap {
public:
    ShadowMap() { lightCamera.setFov(30.0f); }
    ~ShadowMap();
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    // ---- Set-up ----
    // Makes the depth texture (and the framebuffer where the driver has one);
    // true when shadows can be drawn. Targets set aside by setTargetsAside are
    // taken again when they have the size this call would make.
    bool createTargets();
    // Deletes the targets (those set aside too) and starts the drawing state afresh.
    void reset();
    // As reset, but the targets are kept for the next createTargets: a battle's
    // screen goes and the next battle's comes, and making a 2048-square depth
    // map anew costs a software driver tens of milliseconds of clearing. What
    // they hold does not matter: every frame's depth pass fills the map before
    // anything reads it.
    void setTargetsAside();
    // Deletes the targets set aside, if any; nothing else changes.
    void dropKeptTargets() { deleteTargets(kept); }
    // extent = distance x tan(fov / 2); the light camera is refitted.
    void setExtent(float distance, float fovDegrees);
    // After the frame's shadowed passes.
    void invalidate();

    // ---- The frame ----
    // Depth-only pass from the light around the shadow casters' drawing.
    void beginDepthPass();
    void endDepthPass();
    // Eye-linear texture coordinates on the active unit, turned into depth-map
    // coordinates by the texture matrix.
    void setupTexGen(bool keepTextureMatrix);
    // Ground decals: texture darkened by `intensity` where shadowed.
    void setupTerrainShadow();
    void endTerrainShadow();
    // Models: the depth comparison on unit 1 for their additive lit pass.
    void beginModelShadow();
    void endModelShadow();
    // The additive lit pass of one shadowed object.
    void beginShadowBlend() { beginAdditivePass(); }
    void endShadowBlend() { endAdditivePass(); }
    // Texture unit 1 on, unit 0 selected, alpha test and additive blending
    // (one, one) on, fog off; the end undoes it.
    void beginAdditivePass();
    void endAdditivePass();
    // Terrain: multiplies the ground already drawn by `intensity` where shadowed.
    // Called inside the terrain's patch pass with unit 0 free: the texture
    // matrix is selected on return from both and unit 0's is identity after
    // the end (the pass sets its texture offsets through the selected matrix).
    void beginProjectedShadow();
    void endProjectedShadow();

    // ---- Fields ----
    uint8_t active = 0;  // the shadow mapper is in use (targets made)
    uint8_t created = 0;
    uint8_t additivePassActive = 0;  // the additive lit pass is running
    uint8_t dirty = 1;               // the light camera must be refitted
    float extent = kDefaultShadowExtent;
    float shadowDistanceSq = 150.0f * 150.0f;
    ShadowMapState state = ShadowMapState::Idle;
    RenderMode renderMode = RenderMode::Normal;
    uint32_t depthTexture = 0;
    uint32_t colourTexture = 0;
    uint32_t size = 0;
    float intensity = 0.0f;
    uint32_t framebuffer = 0;
    float lightMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t savedViewport[4] = {0, 0, 0, 0};
    PerspectiveCamera lightCamera;
    uint8_t lightCameraEnabled = 0;
    // The viewing camera at the last fit.
    struct CachedCamera {
        Vec3 position{1e7f, 1e7f, 1e7f};
        Vec3 forward, up;
        float fovY = 0, nearDistance = 0, farDistance = 0;
        bool perspective = false;
    } cached;
    // Counts light-camera fits, for checks.
    uint32_t fitCount = 0;

private:
    // The textures and framebuffer of a shadow map, with the side of its square.
    struct Targets {
        uint32_t framebuffer = 0, depthTexture = 0, colourTexture = 0, size = 0;
    };
    void makeDepthTexture();
    void deleteTargets(Targets& t);
    bool takeKeptTargets();
    // The drawing state as a new shadow map has it; no targets.
    void startAfresh();
    Targets kept;
    void computeCameraMatrices(float out[16]);
    uint8_t fogWasOn = 0;
};
