// Spatial indexes over the objects the battle map owns (trees and linear obstacle
// pieces): which objects may lie in a sphere, inside the camera's view or along a
// segment. A query returns leaves; the caller tests their objects one by one. The
// index stores pointers only and never moves or frees the objects.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/shape.h"
#include "engine/world/camera.h"

// T has a public `position` (Vec3), as every world object has.
template <class T>
class ObjectQuadtree {
public:
    ObjectQuadtree() = default;
    virtual ~ObjectQuadtree() {
        // Children go from the last to the first.
        while (!children.empty()) children.pop_back();
    }
    ObjectQuadtree(const ObjectQuadtree&) = delete;
    ObjectQuadtree& operator=(const ObjectQuadtree&) = delete;

    // A node with no items and no children is the empty tree.
    bool empty() const { return items.empty() && children.empty(); }
    bool isLeaf() const { return children.empty(); }

    // Fills this node from the objects: a leaf when they span less than 2 x
    // splitSize in x and in y, else split at the middle of their extent.
    void build(const std::vector<T*>& objects, float splitSize, float margin) {
        sphere = Sphere();
        box = AlignedBox();
        items.clear();
        children.clear();
        if (objects.empty()) return;
        Vec3 lo = objects.front()->position, hi = lo;
        for (const T* o : objects) {
            lo.x = std::min(lo.x, o->position.x);
            lo.y = std::min(lo.y, o->position.y);
            lo.z = std::min(lo.z, o->position.z);
            hi.x = std::max(hi.x, o->position.x);
            hi.y = std::max(hi.y, o->position.y);
            hi.z = std::max(hi.z, o->position.z);
        }
        box.set(lo.x - margin, hi.x + margin, lo.y - margin, hi.y + margin, lo.z - margin, hi.z + margin);
        const float spanX = hi.x - lo.x, spanY = hi.y - lo.y;
        const bool splitX = spanX >= 2.0f * splitSize, splitY = spanY >= 2.0f * splitSize;
        // A span that is not finite cannot be split into smaller ones.
        if ((!splitX && !splitY) || !std::isfinite(spanX) || !std::isfinite(spanY)) {
            items = objects;
            sphere.encloseBox(box);
            return;
        }
        const float cx = (lo.x + hi.x) / 2.0f, cy = (lo.y + hi.y) / 2.0f;
        std::vector<T*> lists[4];
        for (T* o : objects) {
            const bool left = cx > o->position.x, below = cy > o->position.y;
            uint32_t k;
            if (splitX && splitY)
                k = left ? (below ? 0u : 1u) : (below ? 2u : 3u);
            else if (splitX)
                k = left ? 0u : 1u;
            else
                k = below ? 0u : 1u;
            lists[k].push_back(o);
        }
        std::vector<Vec3> corners;
        for (auto& list : lists) {
            if (list.empty()) continue;
            auto child = std::make_unique<ObjectQuadtree<T>>();
            child->build(list, splitSize, margin);
            Vec3 c[8];
            child->box.corners(c);
            corners.insert(corners.end(), c, c + 8);
            children.push_back(std::move(child));
        }
        sphere.enclosePoints(corners, false);
    }

    // Appends the leaves that may hold objects inside the query sphere.
    void collectInSphere(const Sphere& q, std::vector<const ObjectQuadtree*>& out) const {
        if (empty() || !intersects(q, sphere) || !intersects(q, box)) return;
        if (isLeaf()) {
            out.push_back(this);
            return;
        }
        for (const auto& c : children) c->collectInSphere(q, out);
    }

    // Appends the leaves that may be visible from the camera (its frustum planes
    // and bounding sphere): wholly inside the frustum to fullyInside, crossing its
    // boundary to crossing.
    void collectInFrustum(bool allInside, const Camera& view, std::vector<const ObjectQuadtree*>& fullyInside,
                          std::vector<const ObjectQuadtree*>& crossing) const {
        if (empty()) return;
        bool inside = true;
        if (!allInside) {
            if (!intersects(sphere, view.boundingSphere)) return;
            for (int32_t k = 0; k < view.planeCount; ++k) {
                const float t = view.planes[k].signedDistance(sphere.centre);
                if (t < -sphere.radius) return;
                if (t <= sphere.radius) inside = false;
            }
            if (!inside) {
                if (!intersects(view.boundingSphere, box)) return;
                inside = true;
                for (int32_t k = 0; k < view.planeCount; ++k) {
                    const PlaneSide side =
                        view.planes[k].classifyBox(box.minX, box.maxX, box.minY, box.maxY, box.minZ, box.maxZ);
                    if (side == PlaneSide::Behind) return;
                    if (side == PlaneSide::Crossing) inside = false;
                }
            }
        }
        if (isLeaf()) {
            (inside ? fullyInside : crossing).push_back(this);
            return;
        }
        for (const auto& c : children) c->collectInFrustum(inside, view, fullyInside, crossing);
    }

    // Appends the leaves whose sphere and box the segment meets.
    void collectOnSegment(const Line& segment, std::vector<const ObjectQuadtree*>& out) const {
        if (empty() || segment.segmentDistanceSquared(sphere.centre) > sphere.radius * sphere.radius) return;
        Vec3 unused;
        if (!boxLineHit(true, true, segment, unused, box.minX, box.maxX, box.minY, box.maxY, box.minZ, box.maxZ))
            return;
        if (isLeaf()) {
            out.push_back(this);
            return;
        }
        for (const auto& c : children) c->collectOnSegment(segment, out);
    }

    Sphere sphere;
    AlignedBox box;
    std::vector<T*> items;
    std::vector<std::unique_ptr<ObjectQuadtree<T>>> children;
};

// Split size and margin of the two indexes of the battle map.
inline constexpr float kTreeQuadtreeSplit = 20.0f, kTreeQuadtreeMargin = 5.0f;
inline constexpr float kObstacleQuadtreeSplit = 30.0f, kObstacleQuadtreeMargin = 3.0f;

// What the per-tree visibility test reads of a tree.
struct TreeSightFacts {
    Vec3 position;
    uint32_t rank = 0;            // 0..26
    float maxDrawDistanceSq = 0;  // the tree's own limit
    float fallFraction = 0;       // 1: fully fallen
    Sphere bounds;
};

// The state of the shadow pass that the test consults.
struct ShadowPassFacts {
    bool depthPassRunning = false;
    float shadowDistanceSq = 0.0f;
};

// Whether a tree is to be drawn this frame; rankLimitsSq holds the squared draw
// distance of each of the 27 ranks. On true, cameraDistance (may be null)
// receives the tree's distance from the camera for its own drawing.
bool isTreeVisible(const TreeSightFacts& tree, bool testFrustum, const Camera& view,
                   const ShadowPassFacts& shadow, const float rankLimitsSq[27], float* cameraDistance);
