/*
 * Finds what a camera can see, testing the cheap view sphere before the frustum planes. The tree's
 * constructor divides the objects recursively and encloses each subtree in a box and a sphere;
 * collect then walks down from the root, dropping or accepting whole subtrees by those volumes.
 * For the cache, store records the camera and empties the list, so the caller adds the drawn
 * objects after it, and hit decides whether that list may be reused.
 */
#include "battle/view/battle_view_culling.h"

#include <algorithm>

#include "engine/world/camera.h"
#include "structures/flavor_object.h"

namespace {

bool viewSphereMeets(const Camera& camera, const Sphere& s) {
    const Vec3 d = s.centre - camera.boundingSphere.centre;
    const float reach = s.radius + camera.boundingSphere.radius;
    return d.dot(d) <= reach * reach;
}

}  // namespace

int32_t classifySphereInView(const Sphere& s, const Camera& camera) {
    if (!viewSphereMeets(camera, s)) return 0;
    int32_t state = 2;
    for (int32_t i = 0; i < camera.planeCount; ++i) {
        const Plane& p = camera.planes[i];
        const float d = p.normal.dot(s.centre) + p.d;
        if (d < -s.radius) return 0;
        // No early return: a later plane may still reject the sphere. With radius 5, a distance of
        // 3 gives 1, 8 leaves the state alone and -6 returns 0.
        if (d <= s.radius) state = 1;
    }
    return state;
}

CullingNode::CullingNode(const std::vector<FlavorObject*>& list, float minExtent, float margin) {
    if (list.empty()) return;
    Vec3 lo = list.front()->position, hi = lo;
    for (const FlavorObject* o : list) {
        const Vec3& p = o->position;
        lo = Vec3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vec3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    box.set(lo.x - margin, hi.x + margin, lo.y - margin, hi.y + margin, lo.z - margin, hi.z + margin);
    // With minExtent 30 the limit is 60: a spread of 100 by 50 splits on x alone, 70 by 70 on both
    // axes. Height never causes a split.
    const float split = 2.0f * minExtent;
    const bool wideX = hi.x - lo.x >= split, wideY = hi.y - lo.y >= split;
    if (!wideX && !wideY) {
        objects = list;
        sphere.encloseBox(box);
        return;
    }
    // With a positive minExtent, the lowest and highest objects of a wide axis land in different
    // buckets, so each child holds fewer objects and the recursion ends.
    const float mx = (lo.x + hi.x) * 0.5f, my = (lo.y + hi.y) * 0.5f;
    std::vector<FlavorObject*> buckets[4];
    for (FlavorObject* o : list) {
        const bool right = o->position.x >= mx, upper = o->position.y >= my;
        int32_t b = 0;
        if (wideX && wideY)
            b = (right ? 2 : 0) + (upper ? 1 : 0);
        else if (wideX)
            b = right ? 1 : 0;
        else
            b = upper ? 1 : 0;
        buckets[b].push_back(o);
    }
    std::vector<Vec3> corners;
    for (const auto& bucket : buckets) {
        if (bucket.empty()) continue;
        children.push_back(std::make_unique<CullingNode>(bucket, minExtent, margin));
        Vec3 c[8];
        children.back()->box.corners(c);
        corners.insert(corners.end(), c, c + 8);
    }
    sphere.enclosePoints(corners, false);
}

void CullingNode::collect(const CullingNode& node, bool fullyInside, const Camera& camera,
                          std::vector<const CullingNode*>& insideLeaves,
                          std::vector<const CullingNode*>& partialLeaves) {
    bool inside = true;
    if (!fullyInside) {
        const int32_t s = classifySphereInView(node.sphere, camera);
        if (s == 0) return;
        if (s == 1) {
            if (!intersects(camera.boundingSphere, node.box)) return;
            for (int32_t i = 0; i < camera.planeCount; ++i) {
                const PlaneSide side = camera.planes[i].classifyBox(node.box.minX, node.box.maxX, node.box.minY,
                                                                    node.box.maxY, node.box.minZ, node.box.maxZ);
                if (side == PlaneSide::Behind) return;
                // The loop goes on because a later plane may have the whole box behind it. A box
                // that crosses no plane keeps inside true even though its sphere crossed one.
                if (side == PlaneSide::Crossing) inside = false;
            }
        }
    }
    if (node.isLeaf()) {
        if (node.objects.empty()) return;
        (inside ? insideLeaves : partialLeaves).push_back(&node);
        return;
    }
    for (const auto& child : node.children) collect(*child, inside, camera, insideLeaves, partialLeaves);
}

bool FlavorViewCache::hit(const Camera& camera, uint32_t nowMs) const {
    return stampMs != 0 && nowMs - stampMs < kFlavorCacheMs && camera.position == position &&
           camera.forward == forward && camera.fovY == fovY && camera.fovX == fovX;
}

void FlavorViewCache::store(const Camera& camera, uint32_t nowMs) {
    objects.clear();
    // A clock reading of 0 is stored as 1, or the filled cache would count as empty.
    stampMs = nowMs ? nowMs : 1;
    position = camera.position;
    forward = camera.forward;
    up = camera.up;
    fovY = camera.fovY;
    fovX = camera.fovX;
    nearDistance = camera.nearDistance;
    farDistance = camera.farDistance;
}

float flavorRangeScale(float z, float s) {
    // z = 1 and s = 1 give 319.942 x 0.8, about 256. The quadratic rises only until z is about
    // 6.8.
    return ((-16.218f * z + 219.55f) * z + 116.61f) * 0.8f / (s > 0.0f ? s : 1.0f);
}
