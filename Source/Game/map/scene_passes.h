#pragma once
// The 3D view's frame-level drawing: the order in which one view draws its sky,
// the shadow map's depth pass, the terrain and its objects; picking the world
// object under a point of the view (by a ray or by OpenGL selection); and the
// sun's lens flare over the view at the end of the frame, its strength taken
// from how much of the sun the depth buffer shows unobstructed.
//
// These sit at the map's floor because they reach the view widget, the sky and
// the terrain; the transparency list they close a frame with is the engine's
// (engine/transparency_list.h), since object drawing queues into it.
#include <array>
#include <cstdint>
#include <vector>

#include "core/math/shape.h"
#include "core/math/vec3.h"

class Camera;
class SkyBox;
class Terrain;
class Widget;
class WorldObject;

// ---- Scene passes ----

// How the frame uses the shadow map.
enum class SceneRenderMode : uint8_t {
    Plain = 0,       // no shadow mapping
    CopyShadows = 1, // the depth map is copied from the window's own depth buffer
    FboShadows = 2,  // the depth map is drawn into its framebuffer object
};
// From the view's request and the view's shadow mapper (viewState.shadowMap).
SceneRenderMode sceneRenderMode(bool shadowsWanted);

// Draws the view's sky, shadow depth pass, terrain and objects in their order.
// The sky is used only by a perspective camera. sky and terrain may be null.
void renderScenePasses(Widget* view, bool shadowsWanted, Camera* camera, SkyBox* sky, Terrain* terrain);

// ---- Picking ----

// The object under the point (x, y) of the view (pixels from its lower-left
// corner) among the candidates, or null. useSelection picks through OpenGL's
// selection buffer, otherwise by testing a ray against the objects. outRay
// receives the picking ray, outPoint the picked point (either may be null).
WorldObject* pickObjectAt(Widget* view, bool useSelection, int32_t x, int32_t y, Camera* camera,
                          const std::vector<WorldObject*>& candidates, Line* outRay, Vec3* outPoint);
// Whether an object's bounds pass the camera's view sphere and frustum, and
// when they cross a plane, the object's own visibility answer.
bool pickVisible(WorldObject& object, const Camera& camera);

// ---- Lens flare ----

struct FlareRay {
    float angle = 0.0f;         // radians
    float angularSpeed = 0.0f;  // radians per ms
    float length = 0.0f;        // relative, about -1 .. 1
    float lengthSpeed = 0.0f;   // per ms
};
constexpr int32_t kFlareRayCount = 200;
using FlareRays = std::array<FlareRay, kFlareRayCount>;
extern FlareRays flareRays;

// One element of the flare: where it lies on the line from the view centre to
// the sun (t = (450 - position) / 166), its size in pixels for a view of 1100
// pixels, which flare picture and which colour row.
struct LensFlareElement {
    int16_t position, size;
    uint8_t texture, colour;
};
constexpr int32_t kLensFlareElementCount = 27;
extern const LensFlareElement lensFlareElements[kLensFlareElementCount];
extern const float lensFlareColours[18][3];

// The largest square of depth values read back for the flare.
constexpr int32_t kFlareReadSide = 240;

// The window rectangle read back for the flare's samples; empty (w or h < 1)
// when it lies wholly off the screen.
struct FlareReadRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t minX = 0, minY = 0;  // the samples' lowest coordinates, relative to the view
};
// From the samples (x, y pairs relative to the view's corner) and the view's
// corner on a screen of the given size.
FlareReadRect flareReadRect(int32_t viewX, int32_t viewY, const std::vector<int32_t>& samplePoints,
                            int32_t screenWidth, int32_t screenHeight);
// How many samples land inside the read rectangle on a depth of 1 (nothing in
// front of the far plane). depth holds rect.w x rect.h values, rows from the
// bottom. A sample is looked up at its own window pixel within the rectangle.
int32_t countVisibleFlareSamples(const float* depth, const FlareReadRect& rect, int32_t viewX, int32_t viewY,
                                 const std::vector<int32_t>& samplePoints);

// Draws the flare over the view: (x, y) is the sun relative to the view's
// corner, samplePoints the sky's samples of the sun; textures are the colour
// textures of the four flare pictures (ring, pinpoint, medium, even; 0 for one
// that is missing, which ends the elements there).
void drawLensFlare(Widget* view, int32_t x, int32_t y, const std::vector<int32_t>& samplePoints,
                   const uint32_t textures[4]);
// The flare's rays around (x, y); size is the larger side of the view.
void drawFlareRays(FlareRays& rays, float x, float y, float intensity, float size);
// Spreads the rays evenly around the circle with random lengths.
void initFlareRays(FlareRays& rays);
