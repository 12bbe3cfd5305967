// The static culling tree over the battle's flavor objects: built once per
// battle from their positions, it hands the drawing the leaves a camera may see,
// split into those wholly inside the view (drawn without further tests) and
// those crossing its edge (each object tested). Two short-lived caches keep the
// objects drawn while the camera stands still.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/shape.h"
#include "core/math/vec3.h"

class Camera;
class FlavorObject;

class CullingNode {
public:
    // Builds the node and its subtree: a leaf once the objects spread less than
    // 2 x minExtent on both x and y, else split at the midpoints of the wider
    // axes. margin widens every box.
    CullingNode(const std::vector<FlavorObject*>& objects, float minExtent, float margin);
    CullingNode(const CullingNode&) = delete;
    CullingNode& operator=(const CullingNode&) = delete;

    // Appends the leaves the camera may see: those wholly inside to insideLeaves,
    // those crossing an edge of the view to partialLeaves.
    static void collect(const CullingNode& node, bool fullyInside, const Camera& camera,
                        std::vector<const CullingNode*>& insideLeaves, std::vector<const CullingNode*>& partialLeaves);

    bool isLeaf() const { return children.empty(); }
    bool isEmpty() const { return objects.empty() && children.empty(); }

    Sphere sphere;
    AlignedBox box;
    std::vector<FlavorObject*> objects;  // leaves only; not owned
    std::vector<std::unique_ptr<CullingNode>> children;
};

// The objects one pass drew and the camera it drew them from; valid for
// kFlavorCacheMs of wall-clock time while the camera holds still.
struct FlavorViewCache {
    static constexpr uint32_t kFlavorCacheMs = 2000;
    uint32_t stampMs = 0;  // 0 empty
    Vec3 position, forward, up;
    float fovY = 0.0f, fovX = 0.0f, nearDistance = 0.0f, farDistance = 0.0f;
    std::vector<FlavorObject*> objects;

    void clear() {
        stampMs = 0;
        objects.clear();
    }
    // A hit: filled, younger than the limit, the camera in the same place
    // looking the same way with the same field of view.
    bool hit(const Camera& camera, uint32_t nowMs) const;
    void store(const Camera& camera, uint32_t nowMs);
};

// The flavor objects' draw range scale: ((-16.218 z + 219.55) z + 116.61) x 0.8 / s
// for the detail zoom z and detail distance scale s.
float flavorRangeScale(float detailZoom, float detailDistanceScale);

// A sphere against the camera's view sphere and frustum planes: 0 outside,
// 1 crossing a plane, 2 wholly inside every plane.
int32_t classifySphereInView(const Sphere& s, const Camera& camera);
