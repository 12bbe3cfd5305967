// How much detail the battle view can afford: the detail scale follows the
// frame rate (slowly up, quickly down when the rate collapses), and every
// model picks its level of detail from its camera distance divided by it.
#pragma once

#include <cstdint>

// One row of the detail table (the options' rendering setting picks it).
struct DetailScaleRow {
    float targetFps;
    float baseFactor;
    float detailDistance;
};
inline constexpr float kLeastDetailScale = 0.05f;
inline constexpr float kGreatestDetailScale = 3.5f;

// The row's base factor, lowered on a large map (area in square kilometres)
// where far more ground is in view.
float detailBaseFactor(float rowBaseFactor, float areaKm2);

// The next frame's detail scale from the frame rate over the last frames, the
// one over the last ten seconds, the scale now, the row's target frame rate
// and the base factor for the map.
float nextDetailScale(float fps, float slowFps, float scale, float targetFps, float baseFactor);

// The distance at which ground detail stops, for the row and scale: a small
// scale draws it much nearer.
float detailDistanceFor(float rowDistance, float scale);
// The terrain's error tolerance at the detail scale: the ground coarsens as
// the scale falls, faster below a scale of 1.
float terrainDetailToleranceFor(float scale);

// The far end of the shadows for the scale, the camera's height above the
// ground and the angle (degrees) between the view and the light; in the
// plain graphics mode the near-perpendicular limit is not applied.
float shadowRangeFor(float scale, float cameraHeight, float viewLightAngle, bool plainGraphicsMode);

// The level of detail for a scaled distance x against `count` rising
// thresholds: the first threshold at least x, or count. With bump, a pass that
// picks objects or draws the shadow depth takes one level coarser (0 jumps to
// 2 with two thresholds or more); coarse lowers the detail once more at the two
// lowest rendering settings.
int32_t lodIndexFor(uint32_t count, const float* thresholds, float x, bool bump, bool pickingOrShadowPass,
                    bool coarse, uint32_t renderingSetting);
