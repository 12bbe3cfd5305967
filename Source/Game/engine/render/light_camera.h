#pragma once
// Placing the light camera of a shadow map: at the sun, looking at the part of
// the current view that receives shadows, with a field of view just wide
// enough to hold it, clipping distances that enclose it, an up vector chosen
// from the view's geometry, and extra planes that bound where shadow casters
// can lie. The view is left as it was, except that its shadowRange records the
// range used.
#include "engine/world/camera.h"

// Fits light around the applied camera's view cut at shadowRange. Does nothing
// without an applied camera. OpenGL's matrices are as before afterwards.
void buildLightCamera(PerspectiveCamera& light, float shadowRange);
// Turns light toward view's corners, starting at target; returns the half
// angle in degrees (at least 0.1) the corners need.
float aimAt(Camera& light, const Camera& view, Vec3& target);
// The narrowest field of view (tried in growing, then 5 % shrinking steps)
// that holds all of view's corners; 178 degrees when none up to it does.
void fitFov(Camera& light, const Camera& view, float halfAngleDegrees);
// Appends each of view's first six planes that has the light on its inner
// side, pushed out by 5 m, as a caster plane.
void addCasterPlanes(Camera& light, const Camera& view);
// Whether every one of view's corners lies in light's bounding sphere and on
// the inner side of each of its planes.
bool holdsCorners(const Camera& light, const Camera& view);
