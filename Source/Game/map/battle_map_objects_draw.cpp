// Drawing the objects the battle map owns: its trees through the tree quadtree,
// thinned by rank with distance, and the placed model objects.
#include <GL/glew.h>

#include "core/time/clock.h"
#include "engine/world/camera.h"
#include "engine/render/render_state.h"
#include "engine/world/world_object.h"
#include "map/battle_map.h"

namespace {

// Both fields of view count as well as the pose, and equality is exact, so the slightest camera
// movement rejects the stored list.
bool sameView(const BattleMap::TreePass& p, const Camera& c) {
    return p.position == c.position && p.forward == c.forward && p.up == c.up && p.fovX == c.fovX &&
           p.fovY == c.fovY;
}

// The distance reaches the tree through a static member, so it has to be set right before each
// draw; otherwise a tree would be drawn with the previous tree's distance.
void drawTree(MapTree& t, float distance) {
    MapTree::drawDistance = distance;
    t.draw(1.0f);
}

}  // namespace

void BattleMap::drawObjects(const ShadowPassFacts& shadow) {
    MapHost* host = mapHost();
    if (host && host->treeOption() == 0) return;
    const Camera* camera = currentPassCamera();
    if (!camera || treeQuadtree.empty()) return;
    // The depth pass and the normal pass keep separate lists, so culling for shadows does not
    // overwrite the list the normal pass may draw again.
    TreePass& pass = treePasses[shadow.depthPassRunning ? 1 : 0];
    const uint32_t now = monotonicMs();
    // Read before the first tree is drawn, so that restore can tell what drawing switched on from
    // what the caller already had enabled.
    const GLboolean alphaTestBefore = glCalls.isEnabled(GL_ALPHA_TEST), blendBefore = glCalls.isEnabled(GL_BLEND);
    auto restore = [&] {
        glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
        if (!alphaTestBefore && glCalls.isEnabled(GL_ALPHA_TEST)) glCalls.disable(GL_ALPHA_TEST);
        if (!shadow.depthPassRunning && !blendBefore && glCalls.isEnabled(GL_BLEND)) glCalls.disable(GL_BLEND);
    };
    // A camera standing still sees the same trees: the normal pass draws its list again.
    if (!shadow.depthPassRunning && pass.stamped && now - pass.stampMs < 3000 && sameView(pass, *camera)) {
        for (auto& [tree, distance] : pass.visible) drawTree(*tree, distance);
        restore();
        return;
    }
    std::vector<const ObjectQuadtree<MapTree>*> inside, crossing;
    treeQuadtree.collectInFrustum(false, *camera, inside, crossing);
    if (inside.empty() && crossing.empty()) return;
    computeTreeRankLimits(largestTreeDrawDistance, host ? host->treeDistanceScale() : 1.0f, treeRankLimitsSq);
    pass.visible.clear();
    // The stamp is renewed only when the list is rebuilt, not when it is reused, so even a still
    // camera gets a fresh cull after 3000 ms.
    if (!shadow.depthPassRunning) {
        pass.stamped = true;
        pass.stampMs = now;
        pass.position = camera->position;
        pass.forward = camera->forward;
        pass.up = camera->up;
        pass.fovX = camera->fovX;
        pass.fovY = camera->fovY;
    }
    // Trees in leaves wholly inside the frustum skip the frustum test but still pass through
    // isTreeVisible with the rank limits.
    auto consider = [&](const std::vector<const ObjectQuadtree<MapTree>*>& leaves, bool testFrustum) {
        for (const auto* leaf : leaves)
            for (MapTree* t : leaf->items) {
                TreeSightFacts facts;
                facts.position = t->position;
                facts.rank = t->rank;
                facts.maxDrawDistanceSq = t->maxDistanceSquared;
                facts.fallFraction = t->fallFraction;
                facts.bounds = t->bounds;
                float distance = 0.0f;
                if (!isTreeVisible(facts, testFrustum, *camera, shadow, treeRankLimitsSq, &distance)) continue;
                pass.visible.emplace_back(t, distance);
                drawTree(*t, distance);
            }
    };
    consider(inside, false);
    consider(crossing, true);
    restore();
}

void BattleMap::drawMarkers() {
    const MapHost* host = mapHost();
    if (host && !host->labelsShown()) return;
    Camera* camera = currentPassCamera();
    if (!camera) return;
    for (auto& o : labels) {
        const Sphere& s = o->bounds;
        if (!intersects(s, camera->boundingSphere)) continue;
        bool behind = false, crosses = false;
        // With radius 2, a signed distance of -3 puts the sphere behind the plane, 1 makes it
        // cross, and 5 leaves it fully in front.
        for (int32_t k = 0; k < camera->planeCount; ++k) {
            const float t = camera->planes[k].signedDistance(s.centre);
            if (t < -s.radius) behind = true;
            else if (t <= s.radius) crosses = true;
        }
        // Only a label whose sphere crosses a plane needs its own visibility test.
        if (behind || (crosses && !o->isVisibleTo(*camera))) continue;
        o->draw(1.0f);
    }
}
