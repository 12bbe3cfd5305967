// Skinning: a skinned node's bind-pose vertices moved to an instance's bone
// pose into the shared buffers, and the normals rebuilt from the moved
// triangles. The matrices and rotations of the bones the vertices use are
// worked out once per call into scratch that is reused from call to call,
// then the node's spans of vertices go through them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/models/mesh_renderer.h"
#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"
#include "engine/world/view_state.h"

namespace {

struct BoneScratch {
    Matrix4x3 matrix;
    Quaternion rotation;
    int32_t poseBone = -1;
};
std::vector<BoneScratch> boneScratch;
std::vector<Vec3> faceNormalScratch;
// A smoothing group's face sum, its unit normal and where its vertices lie
// in the packed list.
std::vector<Vec3> groupSums, groupNormals;
std::vector<std::pair<size_t, size_t>> groupVertices;
// The pose before the one being made, to tell whether it moved.
std::vector<BonePose> posedBefore;

// Bit for bit, so that a pose taken for the same is the same to the skin.
bool samePose(const std::vector<BonePose>& a, const std::vector<BonePose>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameBonePose);
}

bool inDepthPass() { return shadowMapState() == 1; }

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Two joint spans whose terms are the same: the same bones and weights.
bool sameJoint(const SkinSpan& a, const SkinSpan& b) {
    return a.bone[0] == b.bone[0] && a.bone[1] == b.bone[1] && sameBits(a.weight[0], b.weight[0]) &&
           sameBits(a.weight[1], b.weight[1]);
}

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

const SkinLayout& SkinnedMeshNode::skinLayout() const {
    if (!layout.madeFrom(bindPositions, weights)) layout.build(bindPositions, weights);
    return layout;
}

void SkinnedMeshNode::skinPositions(const SkinnedMeshInstance& instance, float* out) const {
    const SkinLayout& plan = skinLayout();
    // Every bone the vertices use, once: its skin matrix and, for the joints,
    // its rotation.
    const uint32_t boneTotal = uint32_t(bones.size());
    boneScratch.resize(boneTotal);
    for (uint16_t b : plan.usedBones())
        if (b < boneTotal) boneScratch[b].matrix = skinMatrix(b, instance, boneScratch[b].poseBone);
    for (uint16_t b : plan.rotatedBones())
        if (b < boneTotal) boneScratch[b].rotation = Quaternion::fromMatrix(boneScratch[b].matrix, false);
    static const BoneScratch kNoBone;
    auto scratchOf = [&](uint16_t b) -> const BoneScratch& { return b < boneTotal ? boneScratch[b] : kNoBone; };
    // Joint spans apart that share bones and weights share their terms.
    const SkinSpan* lastJoint = nullptr;
    JointTerms joint;
    for (const SkinSpan& span : plan.spans()) {
        switch (span.kind) {
            case SkinSpanKind::OneBone: plan.skinOneBone(span, scratchOf(span.bone[0]).matrix, out); break;
            case SkinSpanKind::TwoMatrices:
                plan.skinTwoMatrices(span, scratchOf(span.bone[0]).matrix, scratchOf(span.bone[1]).matrix, out);
                break;
            case SkinSpanKind::ThreeMatrices:
                plan.skinThreeMatrices(span, scratchOf(span.bone[0]).matrix, scratchOf(span.bone[1]).matrix,
                                       scratchOf(span.bone[2]).matrix, out);
                break;
            case SkinSpanKind::JointRotation: {
                if (!lastJoint || !sameJoint(*lastJoint, span)) {
                    const BoneScratch& s0 = scratchOf(span.bone[0]);
                    const BoneScratch& s1 = scratchOf(span.bone[1]);
                    const uint32_t pivotBone = s1.poseBone >= 0 ? uint32_t(s1.poseBone) : span.bone[1];
                    joint.pivot = pivotBone < boneTotal ? bones[pivotBone].pivot : Vec3();
                    Quaternion r;
                    Quaternion::slerp(r, s0.rotation, s1.rotation, span.weight[1]);
                    joint.rotation.setRotation(r);
                    joint.term0 = s0.matrix.transformPoint(joint.pivot) * span.weight[0];
                    joint.term1 = s1.matrix.transformPoint(joint.pivot) * span.weight[1];
                    lastJoint = &span;
                }
                plan.skinJoint(span, joint, out);
                break;
            }
        }
    }
    const uint32_t bindCount = uint32_t(bindPositions.size());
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
    faceNormalScratch.resize(faces);
    faceNormals(p, triangles.data(), faces, faceNormalScratch.data());
    // The reader checked the packed list against the face and vertex counts.
    // Each group's faces summed first, with where its vertices lie in the
    // list; then the sums made unit four at a time; then the vertices set.
    size_t i = 0;
    const size_t size = smoothing.size();
    if (size == 0) return;
    const uint32_t groups = smoothing[i++];
    groupSums.clear();
    groupVertices.clear();
    for (uint32_t g = 0; g < groups && i < size; ++g) {
        const uint32_t fc = smoothing[i++];
        Vec3 sum(0, 0, 0);
        for (uint32_t k = 0; k < fc && i < size; ++k) sum = sum + faceNormalScratch[smoothing[i++]];
        if (i >= size) break;
        const uint32_t vc = smoothing[i++];
        const size_t first = i;
        i += std::min<size_t>(vc, size - i);
        groupSums.push_back(sum);
        groupVertices.push_back({first, i});
    }
    groupNormals.resize(groupSums.size());
    clampedUnits(groupSums.data(), groupSums.size(), groupNormals.data());
    for (size_t g = 0; g < groupNormals.size(); ++g) {
        const Vec3& normal = groupNormals[g];
        for (size_t k = groupVertices[g].first; k < groupVertices[g].second; ++k) {
            const uint32_t v = smoothing[k];
            n[v * 3] = normal.x;
            n[v * 3 + 1] = normal.y;
            n[v * 3 + 2] = normal.z;
        }
    }
}

SkinnedMeshNode::FramePlace SkinnedMeshNode::findFrame(const std::string& frameName) const {
    FramePlace place;
    for (uint32_t b = 0; b < bones.size(); ++b)
        for (uint32_t f = 0; f < bones[b].frames.size(); ++f)
            if (bones[b].frames[f].name == frameName) {
                place.bone = b;
                place.frame = f;
                place.found = true;
                return place;
            }
    return place;
}

bool SkinnedMeshNode::frameTransform(const std::string& frameName, Matrix4x3& out,
                                     const SkinnedMeshInstance& instance) const {
    const FramePlace place = findFrame(frameName);
    if (!place.found) return false;
    int32_t poseBone = -1;
    const Matrix4x3 m = skinMatrix(place.bone, instance, poseBone);
    Matrix4x3::multiply(out, bones[place.bone].frames[place.frame].frame, m);
    return true;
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
    // A figure that holds still (a clip run out, a steady hold) gets the
    // same pose frame after frame: its skin and frames stay as they are.
    const bool unchanged = animator->poseAgain(now, *this, pose);
    ++poseGeneration;
    if (shapeGeneration == 0 || !unchanged) shapeGeneration = poseGeneration;
    return true;
}

bool SkinAnimator::poseAgain(uint32_t now, const SkinnedMeshInstance& instance, std::vector<BonePose>& pose) {
    posedBefore.assign(pose.begin(), pose.end());
    computePose(now, instance, pose);
    return samePose(posedBefore, pose);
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
    const uint64_t generation = refreshPose() ? shapeGeneration : 0;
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

const SkinnedMeshInstance::KeptFrame& SkinnedMeshInstance::poseFrame(const std::string& name) {
    const SkinnedMeshNode* node = current();
    KeptFrame* slot = nullptr;
    for (KeptFrame& k : keptFrames)
        if (k.name == name) {
            if (k.node == node && k.poseGeneration == shapeGeneration) return k;
            slot = &k;
            break;
        }
    if (!slot) {
        // A figure asks for a handful of frames; a list that grows past that
        // is asked for names that come and go, and starts over.
        if (keptFrames.size() >= kMostKeptFrames) keptFrames.clear();
        keptFrames.emplace_back();
        slot = &keptFrames.back();
        slot->name = name;
    }
    slot->node = node;
    slot->poseGeneration = shapeGeneration;
    slot->found = node->frameTransform(name, slot->frame, *this);
    return *slot;
}

bool SkinnedMeshInstance::accumulateNodeTransform(const std::string& name, Matrix4x3& out) {
    if (!refreshPose() || !current()) return false;
    const KeptFrame& kept = poseFrame(name);
    if (!kept.found) return false;
    const Matrix4x3& m = kept.frame;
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
