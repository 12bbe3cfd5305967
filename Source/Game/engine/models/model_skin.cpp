// Skinning: a skinned node's bind-pose vertices moved to an instance's bone
// pose into the shared buffers, and the normals rebuilt from the moved
// triangles. Bone matrices and rotations are worked out lazily, once per
// bone per call, into scratch that is reused from call to call.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/models/mesh_renderer.h"
#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"
#include "engine/world/view_state.h"

namespace {

struct BoneScratch {
    Matrix4x3 matrix;
    Quaternion rotation;
    int32_t poseBone = -1;
    uint8_t hasMatrix = 0;
    uint8_t hasRotation = 0;
};
std::vector<BoneScratch> boneScratch;
std::vector<Vec3> faceNormals;

Vec3 clampedUnit(const Vec3& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(len > 0.0f)) return Vec3(1, 0, 0);
    Vec3 n(v.x / len, v.y / len, v.z / len);
    n.x = std::clamp(n.x, -1.0f, 1.0f);
    n.y = std::clamp(n.y, -1.0f, 1.0f);
    n.z = std::clamp(n.z, -1.0f, 1.0f);
    return n;
}

bool inDepthPass() { return shadowMapState() == 1; }

}  // namespace

Matrix4x3 SkinnedMeshNode::skinMatrix(uint32_t b, const SkinnedMeshInstance& instance, int32_t& poseBone) const {
    Matrix4x3 out;
    poseBone = -1;
    uint32_t index = b;
    // Bounded by the bone count: the reader refuses parent loops, and the bound
    // keeps a hand-built node safe too.
    for (size_t steps = 0; steps <= bones.size(); ++steps) {
        const SkinBone& bone = bones[index];
        poseBone = int32_t(index);
        if (const BonePose* p = instance.findPose(bone.id)) {
            Matrix4x3::multiply(out, bone.inverseBind, p->matrix);
            return out;
        }
        if (bone.parentId == 0) break;
        const int32_t parent = findBone(bone.parentId);
        if (parent < 0) {
            // A parent outside this node's bones: the bone keeps its own pivot.
            break;
        }
        index = uint32_t(parent);
    }
    out.setIdentity();
    return out;
}

void SkinnedMeshNode::skin(const SkinnedMeshInstance& instance, bool skipNormals) const {
    reserveSkinBuffers(skinBufferVertices());
    skinPositions(instance, skinnedPositions.data());
    if (!skipNormals && !inDepthPass()) computeNormals();
}

void SkinnedMeshNode::skinPositions(const SkinnedMeshInstance& instance, float* out) const {
    const uint32_t bindCount = uint32_t(bindPositions.size());
    boneScratch.assign(bones.size(), BoneScratch());
    auto matrixOf = [&](uint32_t b) -> BoneScratch& {
        BoneScratch& s = boneScratch[b];
        if (!s.hasMatrix) {
            s.matrix = skinMatrix(b, instance, s.poseBone);
            s.hasMatrix = 1;
        }
        return s;
    };
    auto rotationOf = [&](uint32_t b) -> const Quaternion& {
        BoneScratch& s = matrixOf(b);
        if (!s.hasRotation) {
            s.rotation = Quaternion::fromMatrix(s.matrix, false);
            s.hasRotation = 1;
        }
        return s.rotation;
    };
    // Neighbouring vertices of a joint mostly share its two bones and weights:
    // their blended rotation and pivot terms are worked out once for the run.
    struct JointRun {
        uint32_t bone0 = UINT32_MAX, bone1 = UINT32_MAX;
        float weight0 = 0.0f, weight1 = 0.0f;
        Matrix4x3 rotation;
        Vec3 pivot, term0, term1;
    } run;
    for (uint32_t v = 0; v < bindCount; ++v) {
        const Vec3& p = bindPositions[v];
        const VertexWeights& w = weights[v];
        Vec3 q;
        switch (w.kind) {
            case 1:
                q = matrixOf(w.bone[0]).matrix.transformPoint(p) * w.weight[0] +
                    matrixOf(w.bone[1]).matrix.transformPoint(p) * w.weight[1];
                break;
            case 2:
                q = matrixOf(w.bone[0]).matrix.transformPoint(p) * w.weight[0] +
                    matrixOf(w.bone[1]).matrix.transformPoint(p) * w.weight[1] +
                    matrixOf(w.bone[2]).matrix.transformPoint(p) * w.weight[2];
                break;
            case 3: {
                // Compared by value: the same weights give the same terms, bit for bit.
                if (w.bone[0] != run.bone0 || w.bone[1] != run.bone1 || !(w.weight[0] == run.weight0) ||
                    !(w.weight[1] == run.weight1) || std::signbit(w.weight[0]) != std::signbit(run.weight0) ||
                    std::signbit(w.weight[1]) != std::signbit(run.weight1)) {
                    const BoneScratch& s1 = matrixOf(w.bone[1]);
                    run.pivot = s1.poseBone >= 0 ? bones[uint32_t(s1.poseBone)].pivot : bones[w.bone[1]].pivot;
                    Quaternion q0 = rotationOf(w.bone[0]), q1 = rotationOf(w.bone[1]), r;
                    Quaternion::slerp(r, q0, q1, w.weight[1]);
                    run.rotation.setRotation(r);
                    run.term0 = matrixOf(w.bone[0]).matrix.transformPoint(run.pivot) * w.weight[0];
                    run.term1 = s1.matrix.transformPoint(run.pivot) * w.weight[1];
                    run.bone0 = w.bone[0];
                    run.bone1 = w.bone[1];
                    run.weight0 = w.weight[0];
                    run.weight1 = w.weight[1];
                }
                const Vec3 d = run.rotation.transformDirection(p - run.pivot);
                q = d + run.term0 + run.term1;
                break;
            }
            default: q = matrixOf(w.bone[0]).matrix.transformPoint(p); break;
        }
        out[v * 3] = q.x;
        out[v * 3 + 1] = q.y;
        out[v * 3 + 2] = q.z;
    }
    for (size_t k = 0; k < duplicates.size(); ++k) {
        const uint32_t src = duplicates[k], dst = bindCount + uint32_t(k);
        out[dst * 3] = out[src * 3];
        out[dst * 3 + 1] = out[src * 3 + 1];
        out[dst * 3 + 2] = out[src * 3 + 2];
    }
}

void SkinnedMeshNode::restPose() const {
    reserveSkinBuffers(skinBufferVertices());
    restPositions(skinnedPositions.data());
    if (!inDepthPass()) computeNormals();
}

void SkinnedMeshNode::restPositions(float* out) const {
    const uint32_t bindCount = uint32_t(bindPositions.size());
    for (uint32_t v = 0; v < bindCount; ++v) {
        out[v * 3] = bindPositions[v].x;
        out[v * 3 + 1] = bindPositions[v].y;
        out[v * 3 + 2] = bindPositions[v].z;
    }
    for (size_t k = 0; k < duplicates.size(); ++k) {
        const uint32_t src = duplicates[k], dst = bindCount + uint32_t(k);
        for (int c = 0; c < 3; ++c) out[dst * 3 + c] = out[src * 3 + c];
    }
}

void SkinnedMeshNode::computeNormals() const { computeNormals(skinnedPositions.data(), skinnedNormals.data()); }

void SkinnedMeshNode::computeNormals(const float* p, float* n) const {
    const uint32_t faces = triangleCount();
    faceNormals.resize(faces);
    for (uint32_t f = 0; f < faces; ++f) {
        const uint16_t* t = &triangles[f * 3];
        const Vec3 p0(p[t[0] * 3], p[t[0] * 3 + 1], p[t[0] * 3 + 2]);
        const Vec3 p1(p[t[1] * 3], p[t[1] * 3 + 1], p[t[1] * 3 + 2]);
        const Vec3 p2(p[t[2] * 3], p[t[2] * 3 + 1], p[t[2] * 3 + 2]);
        faceNormals[f] = clampedUnit((p0 - p1).cross(p1 - p2));
    }
    // The reader checked the packed list against the face and vertex counts.
    size_t i = 0;
    const size_t size = smoothing.size();
    if (size == 0) return;
    const uint32_t groups = smoothing[i++];
    for (uint32_t g = 0; g < groups && i < size; ++g) {
        const uint32_t fc = smoothing[i++];
        Vec3 sum(0, 0, 0);
        for (uint32_t k = 0; k < fc && i < size; ++k) sum = sum + faceNormals[smoothing[i++]];
        const Vec3 normal = clampedUnit(sum);
        if (i >= size) break;
        const uint32_t vc = smoothing[i++];
        for (uint32_t k = 0; k < vc && i < size; ++k) {
            const uint32_t v = smoothing[i++];
            n[v * 3] = normal.x;
            n[v * 3 + 1] = normal.y;
            n[v * 3 + 2] = normal.z;
        }
    }
}

bool SkinnedMeshNode::frameTransform(const std::string& frameName, Matrix4x3& out,
                                     const SkinnedMeshInstance& instance) const {
    for (uint32_t b = 0; b < bones.size(); ++b)
        for (const NamedFrame& f : bones[b].frames)
            if (f.name == frameName) {
                int32_t poseBone = -1;
                const Matrix4x3 m = skinMatrix(b, instance, poseBone);
                Matrix4x3::multiply(out, f.frame, m);
                return true;
            }
    return false;
}

// ---------------------------------------------------------------- instance side

const BonePose* SkinnedMeshInstance::findPose(uint32_t boneId) const {
    auto it = std::lower_bound(pose.begin(), pose.end(), boneId,
                               [](const BonePose& p, uint32_t id) { return p.boneId < id; });
    return it != pose.end() && it->boneId == boneId ? &*it : nullptr;
}

bool SkinnedMeshInstance::refreshPose() {
    if (!hasChannels()) return false;
    const uint32_t now = gameTimeNow();
    if (now < lastPoseMs + poseIntervalMs && !pose.empty()) return true;
    lastPoseMs = now;
    animator->computePose(now, *this, pose);
    ++poseGeneration;
    return true;
}

void SkinnedMeshInstance::updateSkin(bool skipNormals) {
    SkinnedMeshNode* node = current();
    if (!node) return;
    if (refreshPose())
        node->skin(*this, skipNormals);
    else
        node->restPose();
}

const SkinnedMeshInstance::DrawnSkin& SkinnedMeshInstance::skinForDraw(bool skipNormals) {
    const SkinnedMeshNode* node = current();
    if (!node) return drawn;
    const uint64_t generation = refreshPose() ? poseGeneration : 0;
    if (!drawn.made || drawn.node != node || drawn.poseGeneration != generation) {
        const size_t floats = size_t(node->skinBufferVertices()) * 3;
        drawn.positions.resize(floats);
        drawn.normals.resize(floats);
        if (generation != 0)
            node->skinPositions(*this, drawn.positions.data());
        else
            node->restPositions(drawn.positions.data());
        drawn.node = node;
        drawn.poseGeneration = generation;
        drawn.made = 1;
        drawn.hasNormals = 0;
    }
    if (!drawn.hasNormals && !skipNormals && !inDepthPass()) {
        node->computeNormals(drawn.positions.data(), drawn.normals.data());
        drawn.hasNormals = 1;
    }
    return drawn;
}

bool SkinnedMeshInstance::accumulateNodeTransform(const std::string& name, Matrix4x3& out) {
    if (!refreshPose() || !current()) return false;
    Matrix4x3 m;
    if (!current()->frameTransform(name, m, *this)) return false;
    if (hasTransform)
        Matrix4x3::multiply(out, m, transform);
    else
        out = m;
    return true;
}

bool SkinnedMeshInstance::boneTransform(int32_t boneId, bool fallback, Vec3& outPosition, Matrix4x3& out) {
    out.setIdentity();
    if (!refreshPose()) return false;
    bool found = false;
    if (const BonePose* p = findPose(uint32_t(boneId))) {
        out = p->matrix;
        found = true;
    } else if (fallback && current()) {
        const SkinnedMeshNode* node = current();
        const int32_t b = node->findBone(uint32_t(boneId));
        if (b >= 0) {
            uint32_t id = node->bones[uint32_t(b)].parentId;
            for (size_t steps = 0; steps <= node->bones.size() && id != 0; ++steps) {
                const int32_t a = node->findBone(id);
                if (a < 0) break;
                const SkinBone& anc = node->bones[uint32_t(a)];
                if (const BonePose* p = findPose(anc.id)) {
                    Matrix4x3 bind, ancSkin;
                    Matrix4x3::rigidInverse(bind, node->bones[uint32_t(b)].inverseBind);
                    Matrix4x3::multiply(ancSkin, anc.inverseBind, p->matrix);
                    Matrix4x3::multiply(out, bind, ancSkin);
                    found = true;
                    break;
                }
                id = anc.parentId;
            }
        }
    }
    if (!found) {
        out.setIdentity();
        return false;
    }
    if (hasTransform) {
        Matrix4x3 t;
        Matrix4x3::multiply(t, out, transform);
        out = t;
    }
    outPosition = out.translation();
    return true;
}

bool SkinnedMeshInstance::clipTiming(uint32_t* elapsed, uint32_t* remaining, uint32_t* rawElapsed) const {
    uint32_t start = 0, length = 0;
    if (!animator || !animator->firstClip(start, length)) {
        if (elapsed) *elapsed = 1;
        if (remaining) *remaining = 0;
        return true;
    }
    const uint32_t e = gameTimeNow() - start;
    if (rawElapsed) *rawElapsed = e;
    if (e < length) {
        if (elapsed) *elapsed = e;
        if (remaining) *remaining = length - e;
        return false;
    }
    if (elapsed) *elapsed = e - length;
    if (remaining) *remaining = 0;
    return true;
}

void SkinnedMeshInstance::shiftChannelTimes(uint32_t ms) {
    if (animator) animator->shiftChannelTimes(ms, gameTimeNow());
}

void SkinnedMeshInstance::pruneOwnedClipsWhenDue(uint32_t now) {
    if (now - lastPruneMs < 5000) return;
    lastPruneMs = now;
    if (animator) animator->pruneOwnedClips();
}
