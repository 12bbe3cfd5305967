/*
 * Decides whether a single tree is drawn this frame, going from the cheap distance limits to the
 * frustum planes and leaving at the first test that fails.
 */
#include "map/obstacles/object_quadtree.h"

#include <cmath>

bool isTreeVisible(const TreeSightFacts& tree, bool testFrustum, const Camera& view, const ShadowPassFacts& shadow,
                   const float rankLimitsSq[27], float* cameraDistance) {
    const Vec3 d = tree.position - view.position;
    const float d2 = d.lengthSquared();
    // A rank past 26 uses the last limit, so the table is not read past its end.
    const uint32_t rank = tree.rank < 27 ? tree.rank : 26;
    // Written negated so that a NaN distance fails too.
    if (!(d2 < rankLimitsSq[rank]) || !(d2 < tree.maxDrawDistanceSq)) return false;
    if (tree.fallFraction == 1.0f) return false;
    if (testFrustum) {
        if (!intersects(tree.bounds, view.boundingSphere)) return false;
        for (int32_t k = 0; k < view.planeCount; ++k)
            if (view.planes[k].signedDistance(tree.bounds.centre) < -tree.bounds.radius) return false;
    }
    // Trees farther than 1.4 times the shadow distance cast no shadow.
    if (shadow.depthPassRunning && !(static_cast<double>(d2) <= 1.96 * static_cast<double>(shadow.shadowDistanceSq)))
        return false;
    if (cameraDistance != nullptr) *cameraDistance = std::sqrt(d2);
    return true;
}
