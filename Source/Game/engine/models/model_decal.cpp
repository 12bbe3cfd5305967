// Model decals (hit marks cut from a node's own triangles by an oriented box)
// and their saved record; posing a rigid model at a bone of a skinned figure.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "core/math/geometry.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "core/text/text_format.h"
#include "engine/animation/animation_clip.h"
#include "engine/effects/decal.h"
#include "engine/models/model_instance.h"

namespace {

// Gives names one common form, so that two spellings which normalise alike compare equal.
std::string normalised(const std::string& s) {
    std::string out;
    normaliseName(s, out, false);
    return out;
}

// Cuts the node's triangles that face along `direction` by the box.
std::unique_ptr<DecalMesh> collectDecalTriangles(const MeshNode& node, const OrientedBox& box, const Vec3& direction,
                                                 uint32_t id) {
    DecalBuilder builder;
    const float* p = node.positions.data();
    const int16_t* n = node.normals.data();
    const size_t vertices = node.positions.size() / 3, normalCount = node.normals.size() / 3;
    // The test on k + 2 ignores an incomplete triple at the end and also holds for an empty list,
    // where size() - 2 would wrap round.
    for (size_t k = 0; k + 2 < node.triangles.size(); k += 3) {
        const uint16_t* t = &node.triangles[k];
        // An index past the last position would read outside the array, so the whole triangle is
        // left out.
        if (t[0] >= vertices || t[1] >= vertices || t[2] >= vertices) continue;
        const Vec3 p0(p[t[0] * 3], p[t[0] * 3 + 1], p[t[0] * 3 + 2]);
        const Vec3 p1(p[t[1] * 3], p[t[1] * 3 + 1], p[t[1] * 3 + 2]);
        const Vec3 p2(p[t[2] * 3], p[t[2] * 3 + 1], p[t[2] * 3 + 2]);
        // The cross product is the face normal by winding order: (0,0,0), (1,0,0), (0,1,0) gives
        // (0,0,1), which is kept for direction (0,0,1) and dropped for (0,0,-1). The negated test
        // also drops triangles without area and NaN results.
        if (!((p0 - p1).cross(p1 - p2).dot(direction) > 0.0f)) continue;
        ClipPolygon poly;
        for (int c = 0; c < 3; ++c) {
            for (int a = 0; a < 3; ++a) {
                poly.inputPositions[c][a] = p[t[c] * 3 + a];
                // The 16-bit normals are scaled so that 32767 becomes 1.0; a vertex without a
                // stored normal gets (0, 0, 0).
                poly.inputAttributes[c][a] = t[c] < normalCount ? float(n[t[c] * 3 + a]) / 32767.0f : 0.0f;
            }
        }
        appendClippedTriangle(box, poly, builder);
    }
    (void)id;
    // Null tells projectDecal that the box touched nothing, so neither a mesh nor a record is
    // added.
    if (builder.indexCount == 0) return nullptr;
    return std::make_unique<DecalMesh>(builder);
}

}  // namespace

// ---------------------------------------------------------------- ModelDecal

bool ModelDecal::equals(const ModelDecal& o) const {
    auto same = [](const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    if (!same(position, o.position) || !same(direction, o.direction) || width != o.width || height != o.height ||
        depth != o.depth || kind != o.kind || id != o.id || hasUp != o.hasUp)
        return false;
    // An up vector counts only when both decals use one, so leftover values in an unused field do
    // not make them differ.
    if (hasUp && !same(up, o.up)) return false;
    return normalised(textureName) == normalised(o.textureName) && normalised(nodeName) == normalised(o.nodeName);
}

// The quantised fields fill exactly 11 bytes: 3 x 17 + 2 x 13 + 8 + 1 + 2 = 88 bits. Position
// keeps steps of about 0.0076 and depth about 0.12, so a decal read back may not compare equal to
// the one written. Any change to a width here needs the same change in read and in the byte count
// of both.
void ModelDecal::write(Stream& s) const {
    s.writeString(nodeName);
    s.writeString(textureName);
    direction.writePackedDirection(s);
    writeU32(s, id);
    s.writeQuantized(17, position.x, -500.0f, 500.0f);
    s.writeQuantized(17, position.y, -500.0f, 500.0f);
    s.writeQuantized(17, position.z, -500.0f, 500.0f);
    s.writeQuantized(13, width, 0.01f, 20.0f);
    s.writeQuantized(13, height, 0.01f, 20.0f);
    s.writeQuantized(8, depth, 0.01f, 30.0f);
    s.writeBits(hasUp ? 1u : 0u, 1);
    // Two bits hold kind, so it must lie between 0 and 3.
    s.writeBits(kind & 3u, 2);
    s.flushBits(11);
    if (hasUp) up.writePackedDirection(s);
}

// Fields are filled as they are read, so after false the record is partly overwritten and must not
// be used. The 11 bytes have to be loaded before the first readQuantized, and up follows them only
// when hasUp was set.
bool ModelDecal::read(Stream& s) {
    if (!s.readString(nodeName) || !s.readString(textureName)) return false;
    if (!direction.readPackedDirection(s) || !readU32(s, id) || !s.loadBits(11)) return false;
    position.x = s.readQuantized(17, -500.0f, 500.0f);
    position.y = s.readQuantized(17, -500.0f, 500.0f);
    position.z = s.readQuantized(17, -500.0f, 500.0f);
    width = s.readQuantized(13, 0.01f, 20.0f);
    height = s.readQuantized(13, 0.01f, 20.0f);
    depth = s.readQuantized(8, 0.01f, 30.0f);
    hasUp = uint8_t(s.readBits(1));
    kind = s.readBits(2);
    if (hasUp && !up.readPackedDirection(s)) return false;
    return true;
}

// ---------------------------------------------------------------- projecting

void MeshInstance::projectDecal(const Vec3& position, const Vec3& direction, const Vec3* up,
                                const std::string& texture, uint32_t kind, uint32_t id,
                                std::vector<ModelDecal>* records, float width, float height, float depth) {
    if (!base()) return;
    OrientedBox box;
    makeDecalBox(box, position, direction, up, width, height, depth);
    std::unique_ptr<DecalMesh> mesh = collectDecalTriangles(*base(), box, direction, id);
    if (!mesh) return;
    mesh->setTexture(texture, kind);
    if (!decals) decals = std::make_unique<std::vector<std::unique_ptr<DecalMesh>>>();
    decals->push_back(std::move(mesh));
    // The record keeps the position and direction as given, in this node's space, with the node's
    // name, so that applyDecal can repeat the cut on the same node. It is added only when
    // triangles were hit.
    if (records) {
        ModelDecal d;
        d.nodeName = currentNode ? currentNode->name : std::string();
        d.position = position;
        d.direction = direction;
        d.width = width;
        d.height = height;
        d.depth = depth;
        d.hasUp = up ? 1 : 0;
        if (up) d.up = *up;
        d.textureName = texture;
        d.kind = kind;
        d.id = id;
        records->push_back(d);
    }
}

void MeshInstance::applyDecal(const ModelDecal& d) {
    // Passing null for the records keeps a replayed decal from being recorded a second time.
    projectDecal(d.position, d.direction, d.hasUp ? &d.up : nullptr, d.textureName, d.kind, d.id, nullptr, d.width,
                 d.height, d.depth);
}

void MeshInstance::projectDecalTree(const Vec3& position, const Vec3& direction, const Vec3* up,
                                    const std::string& texture, uint32_t kind, uint32_t id,
                                    std::vector<ModelDecal>* records, float width, float height, float depth) {
    // Each node takes the decal in its own space: M maps node space to the root's.
    std::vector<std::pair<MeshInstance*, Matrix4x3>> stack{{this, Matrix4x3()}};
    while (!stack.empty()) {
        auto [node, M] = stack.back();
        stack.pop_back();
        Matrix4x3 here = M;
        // The node's own motion is applied first and its parent's matrix after it. A node without
        // a transform shares its parent's space.
        if (node->hasTransform && node->baseNode) Matrix4x3::multiply(here, node->motion(), M);
        // The hit is given in the root's space, so the inverse brings it into the node's, where
        // the vertices are.
        Matrix4x3 inv;
        Matrix4x3::rigidInverse(inv, here);
        node->projectDecal(inv.transformPoint(position), inv.transformDirection(direction), up, texture, kind, id,
                           records, width, height, depth);
        // Pushing the children in reverse makes the first child come off the stack first, so
        // meshes and records appear in tree order.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.emplace_back(it->get(), here);
    }
}

// ---------------------------------------------------------------- posing at bones

struct MeshInstance::PoseContext {
    float alpha = 1.0f;
    // With storeWorld the nodes reached keep their matrix in world, even when nothing is drawn.
    bool storeWorld = false;
    bool draw = false;
    // With attachByBone a child looks for a bone of its own before it falls back to its parent's
    // frame.
    bool attachByBone = false;
    SkinnedMeshInstance* source = nullptr;
    Vec3 position;
    // The bone in the carrying figure's parent space (the world for a placed
    // figure): every matrix below is in that space, the one the queued node
    // draws are placed in at the flush, so no view matrix enters here.
    Matrix4x3 bone;
    // The three frames a simply placed node can take: linkMatrix when linkFound is set, else
    // current when useCurrent is set, else bone.
    Matrix4x3 linkMatrix;
    bool linkFound = false;
    Matrix4x3 current;
    bool useCurrent = true;
};

int32_t MeshInstance::ownBoneId() {
    MeshNode* b = base();
    if (!b) return 0;
    // -1 means not looked up yet. The answer is kept on the base node, so the name is resolved
    // once; without a resource manager it becomes 0, no bone, and is not asked for again.
    if (b->boneId == -1) {
        ResourceManager* rm = ResourceManager::current();
        b->boneId = rm ? rm->boneId(b->name, false) : 0;
    }
    return b->boneId;
}

// Returns true while the pose should still be mixed with the frame saved from an earlier clip, and
// leaves the mix in blendWeight. Otherwise the current first clip becomes the source, and
// poseFromSkeleton saves a new frame.
bool MeshInstance::keepBlendSource(const SkinnedMeshInstance& source, int32_t boneId) {
    const AnimationClipRef* first = source.animator ? source.animator->firstClipRef() : nullptr;
    float weight = 0.0f;
    // The stored reference is read only once a channel shows it still plays,
    // so a reference released since is never touched.
    if (first && blendSource && blendSource != first && source.animator->channelWeight(blendSource, weight)) {
        const BoneTrack* now = first->clip ? first->clip->track(uint32_t(boneId)) : nullptr;
        const BoneTrack* before = blendSource->clip ? blendSource->clip->track(uint32_t(boneId)) : nullptr;
        // If both clips give this bone the same track, or neither has one, there is nothing to
        // fade between.
        if (now != before) {
            blendWeight = weight;
            if (weight > 0.01f) return true;
        }
    }
    blendSource = first;
    return false;
}

bool MeshInstance::poseFromSkeleton(const Vec3* position, SkinnedMeshInstance& source, bool storeWorld,
                                    bool attachByBone, int32_t boneId, bool blend, float alpha) {
    // Cleared before any early return, after which projectDecalTree leaves motion() out for this
    // node.
    hasTransform = 0;
    if (boneId == 0 || !baseNode) return false;
    // A missing texture matters only for drawing; a call without a position still poses the nodes.
    if (textures[size_t(std::clamp(textureSlot, 0, int32_t(textures.size()) - 1))].texture == 0 && position)
        return false;
    // Bone 0 was refused above; a negative number asks for the bone named after this node.
    if (boneId < 0) boneId = ownBoneId();
    Matrix4x3 B;
    Vec3 bonePosition;
    const bool found = source.boneTransform(boneId, true, bonePosition, B);
    // When the bone is missing but storeWorld is set, the pass still runs to fill world, and
    // c.draw stays false.
    if (!found && !storeWorld) return false;
    const bool doBlend = blend && found;
    bool blended = false;
    if (doBlend && keepBlendSource(source, boneId)) {
        const Vec3 t = B.translation();
        Quaternion q = Quaternion::fromMatrix(B, false);
        Quaternion toward;
        // The power raises the weight for the rotation, 0.5 to about 0.87 and 0.1 to about 0.63,
        // so the turn stays near the saved pose longer than the position, which uses the weight
        // itself.
        Quaternion::slerp(toward, q, blendRotation, std::pow(blendWeight, 0.2f));
        B.setRotationTranslation(toward, t + (blendPosition - t) * blendWeight);
        blended = true;
    }
    PoseContext c;
    c.alpha = alpha;
    c.storeWorld = storeWorld || doBlend;
    c.draw = position && found;
    c.attachByBone = attachByBone;
    c.source = &source;
    if (position) c.position = *position;
    c.bone = B;
    c.useCurrent = true;
    posePass(c);
    // The frame is saved only when no blending took place. Saving a blended one would make the
    // start of the fade move with its own result.
    if (doBlend && !blended) {
        // The bone frame, not the node's world: a pivot or link offset would
        // otherwise be applied twice when the frame is blended back in.
        blendPosition = B.translation();
        blendRotation = Quaternion::fromMatrix(B, true);
    }
    // Tells whether the model was drawn, not whether it was posed: without a position it is false
    // even if world was filled.
    return c.draw;
}

void MeshInstance::posePass(PoseContext& c) {
    // The skip flags work once and then return to skipDefault. With both set and no world to
    // store, there is nothing to do for this whole branch.
    if (skipSelfOnce && skipChildrenOnce && !c.storeWorld) {
        skipSelfOnce = skipChildrenOnce = skipDefault;
        return;
    }
    // Cleared first, so a link frame left in the shared context by another node is not taken for
    // this node's.
    c.linkFound = false;
    Matrix4x3 L, M;
    if (findNodeTransform("link", L, false)) {
        Matrix4x3 inv;
        Matrix4x3::rigidInverse(inv, L);
        // Undoing the link frame before applying the bone puts the link point on the bone: a link
        // at (0, 2, 0) shifts the mesh by -2 along the bone's y axis. Without a link the pivot
        // inverse takes its place.
        Matrix4x3::multiply(M, inv, c.bone);
        c.linkMatrix = M;
        c.linkFound = true;
    } else {
        Matrix4x3::multiply(M, base()->pivotInverse, c.bone);
    }
    c.current = M;
    if (skipSelfOnce)
        skipSelfOnce = skipDefault;
    else if (c.draw)
        drawNodeMesh(c.position, &M, c.alpha);
    // A skipped node still stores its matrix, so its frame can be read although it was not drawn.
    if (c.storeWorld) world = M;
    if (skipChildrenOnce) {
        skipChildrenOnce = skipDefault;
        return;
    }
    for (auto& child : children) child->childPosePass(c);
}

void MeshInstance::childPosePass(PoseContext& c) {
    if (c.attachByBone) {
        const int32_t id = ownBoneId();
        Matrix4x3 B;
        Vec3 p;
        if (id > 0 && c.source->boneTransform(id, false, p, B)) {
            // The context is shared by reference with the siblings still to come, so the parent's
            // values are copied before posePass overwrites them; the bone, and the link frame if
            // there was one, are put back afterwards.
            const PoseContext saved = c;
            c.useCurrent = false;
            c.bone = B;
            posePass(c);
            const Matrix4x3 keepBone = saved.bone;
            if (saved.linkFound) {
                c.linkMatrix = saved.linkMatrix;
                c.linkFound = true;
                c.current = saved.current;
            }
            c.bone = keepBone;
            return;
        }
    }
    // Reached when bones are not looked up, or when this child has none in the figure.
    simplePosePass(c);
}

void MeshInstance::simplePosePass(PoseContext& c) {
    if (skipSelfOnce) {
        if (skipChildrenOnce && !c.storeWorld) {
            skipSelfOnce = skipChildrenOnce = skipDefault;
            return;
        }
        skipSelfOnce = skipDefault;
    } else if (c.draw) {
        // The same order of choice as for world below, so a node's stored frame matches the place
        // where it was drawn.
        const Matrix4x3 D = c.linkFound ? c.linkMatrix : (c.useCurrent ? c.current : c.bone);
        drawNodeMesh(c.position, &D, c.alpha);
    }
    // The frames of a node reached this way are read where it was drawn: in
    // the same space as the frames of the nodes the full pass placed.
    if (c.storeWorld) world = c.linkFound ? c.linkMatrix : (c.useCurrent ? c.current : c.bone);
    if (skipChildrenOnce) {
        skipChildrenOnce = skipDefault;
        return;
    }
    // This method does not change the frames in c, so the whole subtree is placed rigidly with the
    // same matrix.
    for (auto& child : children) child->simplePosePass(c);
}
