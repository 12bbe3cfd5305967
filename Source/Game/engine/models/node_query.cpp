// Node queries on model instances: pose the instance the way the object it
// belongs to holds it, then read a named frame in the world. A weapon in a
// soldier's hand is posed at the soldier's skeleton; a vehicle's model stands
// on its own transforms (the root's placing it in the world, the others
// turning turrets and guns); a skinned body poses its own bones.
#include "engine/models/model_instance.h"

#include <utility>
#include <vector>

namespace {

void writeFrame(const Matrix4x3& m, Vec3& position, Vec3& axis) {
    position = m.translation();
    axis = Vec3(m.m[0], m.m[1], m.m[2]);
}

}  // namespace

bool ModelInstance::findNodePosition(const std::string& name, Vec3& outPosition, bool fallBack) {
    Vec3 axis;
    return findNodeFrame(name, outPosition, axis, fallBack);
}

// ---------------------------------------------------------------- rigid trees

void MeshInstance::poseForNodeQuery(SkinnedMeshInstance* anim) {
    if (anim) {
        // Placed, not drawn: no position, the world matrices stored, the bone
        // named like the model, no smoothing over clip changes.
        poseFromSkeleton(nullptr, *anim, true, false, -1, false, 1.0f);
        return;
    }
    storeOwnWorld();
}

void MeshInstance::storeOwnWorld() {
    // The same chain accumulateNodeTransform walks from a frame up to the
    // root: a node's motion counts only once it has a transform. Walked with
    // a stack of its own, since a model's tree may be deep.
    const Matrix4x3 identity;
    std::vector<std::pair<MeshInstance*, const Matrix4x3*>> open{{this, &identity}};
    while (!open.empty()) {
        auto [node, parent] = open.back();
        open.pop_back();
        if (node->hasTransform && node->baseNode)
            Matrix4x3::multiply(node->world, node->motion(), *parent);
        else
            node->world = *parent;
        for (auto& c : node->children) open.emplace_back(c.get(), &node->world);
    }
}

bool MeshInstance::findNodeFrame(const std::string& name, Vec3& outPosition, Vec3& outAxis, bool fallBack) {
    return framePositionAxis(name, outPosition, outAxis, fallBack);
}

// ---------------------------------------------------------------- skinned bodies

void SkinnedMeshInstance::poseForNodeQuery(SkinnedMeshInstance*) { refreshPose(); }

bool SkinnedMeshInstance::findNodeFrame(const std::string& name, Vec3& outPosition, Vec3& outAxis, bool fallBack) {
    Matrix4x3 m;
    const bool found = accumulateNodeTransform(name, m);
    if (!found) {
        if (!fallBack) return false;
        m.setIdentity();
    }
    writeFrame(m, outPosition, outAxis);
    return found;
}
