#pragma once
// Drawing the battle map's walls, hedges, bocage, fences and rubble. Walls,
// and the model kinds far away, are textured quads built from each piece's
// outline: a face along every side, an end face where an arm has no
// neighbour, a flat top. Near hedges, bocage, fences and rubble are their
// models, with the end caps hidden where every arm is joined. What to draw is
// collected only when the camera has moved: one cache for the shadow map's
// depth pass, one for every other pass.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/math/vec3.h"
#include "engine/render/quad_batch.h"

class Camera;
class LinearObstacle;
class TextureRef;

struct ObstacleQuad {
    BatchVertex v[4];
};

// The quads of one texture and mirror flag.
struct ObstacleQuadGroup {
    const TextureRef* texture = nullptr;  // a piece's reference to bind
    std::vector<ObstacleQuad> quads;
};

struct ObstacleDrawCache {
    // The camera state the lists were collected for.
    Vec3 position{-1e24f, 0.0f, 0.0f}, forward, up;
    float fov = 0.0f;
    // Ordered by texture name, then by the mirror flag.
    std::map<std::pair<std::string, bool>, ObstacleQuadGroup> groups;
    // Pieces drawn as their models, ordered by kind.
    std::multimap<uint32_t, LinearObstacle*> models;
    // The group quads are being added to.
    ObstacleQuadGroup* current = nullptr;

    // Whether the camera is where the lists were collected (every value
    // within 0.01).
    bool matches(const Camera& camera) const;
    void store(const Camera& camera);
    void clear();
    size_t quadCount() const;
};

// What the battle view sets for the obstacles' distance rules: its zoom
// factor and its adaptive detail scale (eff = distance x zoom / scale).
struct ObstacleDrawView {
    float zoomFactor = 1.0f;
    float detailScale = 1.0f;
};
extern ObstacleDrawView obstacleDrawView;

// The two caches (the shadow map's depth pass, every other pass).
ObstacleDrawCache& obstacleDrawCache(bool shadowPass);
// Both caches collect again on their next use.
void invalidateObstacleDrawCache();
// Empties both caches (a piece they may hold is going or being rebuilt).
void resetObstacleDrawCaches();

// Collects into the pass's cache when the camera has moved, then draws the
// models and the quad groups. shadowDistanceSq bounds the shadow pass.
void drawLinearObstacles(const std::vector<LinearObstacle*>& pieces, bool shadowPass, const Camera& camera,
                         float shadowDistanceSq = 1e30f);
// The collection step alone (also run by drawLinearObstacles): true when it
// collected, false when the stored lists still serve.
bool collectLinearObstacles(const std::vector<LinearObstacle*>& pieces, bool shadowPass, const Camera& camera,
                            float shadowDistanceSq = 1e30f);
