#include "engine/render/transparency_list.h"

#include <algorithm>

#include "engine/world/camera.h"
#include "engine/models/mesh_renderer.h"
#include "engine/render/render_state.h"
#include "engine/world/view_state.h"
#include "engine/world/world_object.h"

std::vector<TransparencyEntry> transparencyList;

void queueTransparentObject(WorldObject* object, float alpha) {
    if (!object || viewState.selectionPicking || transparentPassActive || shadowMapState() == 1) return;
    float distanceSq = 0.0f;
    if (const Camera* camera = viewState.camera) {
        const Vec3 d = object->position - camera->position;
        distanceSq = d.dot(d);
    }
    transparencyList.push_back({object, distanceSq, alpha});
}

void drawTransparencyList() {
    if (transparencyList.empty()) return;
    const bool depthWasOn = glStateCache.depthWriteOn != 0;
    if (depthWasOn) setDepthWrite(false);
    transparentPassActive = 1;
    // The list is taken out first: an object's draw may reach the queue (it is
    // ignored now) and must not disturb the walk.
    std::vector<TransparencyEntry> entries;
    entries.swap(transparencyList);
    std::sort(entries.begin(), entries.end(),
              [](const TransparencyEntry& a, const TransparencyEntry& b) { return a.distanceSq > b.distanceSq; });
    for (const TransparencyEntry& e : entries) e.object->draw(e.alpha);
    transparentPassActive = 0;
    if ((glStateCache.depthWriteOn != 0) != depthWasOn) setDepthWrite(depthWasOn);
    entries.clear();
    // Keep the storage for the next frame.
    if (transparencyList.empty()) transparencyList.swap(entries);
}
