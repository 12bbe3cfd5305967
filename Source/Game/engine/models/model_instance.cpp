/*
 * Places, textures, hit-tests and draws instances of cached models: rigid models as a tree of
 * instances mirroring the node tree, skinned models as a single posed mesh. Mesh data sits in
 * nodes obtained from the model cache, while an instance holds its own transform, textures, lods
 * list and one-shot draw flags. Loading fills the lods lists, and drawing and hit tests then work
 * on currentNode, chosen from them. Rigid trees draw with their transforms on the GL matrix stack;
 * a lone transformed mesh is instead queued on its node and waits for flushBatchedNodes. Texture
 * variants are found by probing numbered bitmap names under a shared stack of limits.
 */
#include "engine/models/model_instance.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/effects/bump_map_effect.h"
#include "engine/effects/decal.h"
#include "engine/render/light_state.h"
#include "engine/models/mesh_renderer.h"
#include "engine/models/model_cache.h"
#include "engine/render/render_state.h"
#include "engine/world/view_state.h"

namespace {

// Works as a stack whose last entry is in force. Negative limits are stored as 0, and 0, also the
// answer for an empty stack, means no limit.
std::vector<int32_t> variantLimits;

ResourceManager* resources() { return ResourceManager::current(); }

// Draws or queues one rigid node (immediate draws take the shadowed two-pass
// form inside the shadow range); answers whether the renderer drew.
bool drawMeshNode(MeshNode& node, const Vec3& position, const TextureRef* texture, uint32_t passSplit,
                  uint8_t noAlphaTest, const Matrix4x3* matrix, float alpha, float scrollU, float scrollV) {
    // Cleared first so that the result speaks for this call alone. A queued node leaves it at 0
    // and so answers false.
    meshDrawnFlag = 0;
    if (node.triangles.empty()) return false;
    MeshDrawRecord r;
    // The record borrows the node's arrays by pointer, so a queued record needs the node alive and
    // its arrays in place until the flush.
    r.indices = node.triangles.data();
    r.positions = node.positions.data();
    r.texCoords = node.texCoords.data();
    r.alpha = alpha;
    r.passSplit = passSplit;
    r.indexCount = int32_t(node.triangles.size());
    r.maxVertex = node.maxVertexIndex;
    r.texture = texture;
    r.material = &node.material;
    // A deformed node offers no display list slot, because its positions hold for this draw only
    // and are put back below.
    r.displayListSlot = node.deformed ? nullptr : &node.displayList;
    r.shortNormals = 1;
    r.noAlphaTest = noAlphaTest;
    r.testPoint = position;
    r.normalMapping = bumpMapEffect ? bumpMapEffect->normalMapping : 0;
    r.scrollU = scrollU;
    r.scrollV = scrollV;
    r.normals = node.normals.data();
    if (matrix) {
        r.placement = *matrix;
        // Records are grouped by GL texture name, which lets the flush hand over each texture's
        // records in one call.
        node.batches[texture ? texture->texture : 0].push_back(r);
        registerBatchedNode(&node);
    } else if (shadowedAt(position)) {
        // The lights are dimmed before the first pass; the second pass then draws the same record
        // again with only the mode changed.
        if (viewState.lights) viewState.lights->dimForShadow();
        r.mode = 1;
        drawMeshRecord(r);
        r.mode = 2;
        drawShadowSecondPass([&] { drawMeshRecord(r); });
    } else {
        drawMeshRecord(r);
    }
    if (node.deformed) {
        // Deformation lasts for one draw: the flag is dropped and the positions return to the
        // undeformed copy.
        node.deformed = 0;
        node.positions = node.basePositions;
    }
    return meshDrawnFlag != 0;
}

}  // namespace

// ---------------------------------------------------------------- batched nodes

namespace {
// Nodes with queued records, held by plain pointer and not owned. A node destroyed while listed
// must be unregistered first, since the flush dereferences every entry.
std::vector<MeshNode*> batchedNodes;
}

// The search keeps a node listed once however many of its instances are queued, so the flush
// visits it once, in order of first registration.
void registerBatchedNode(MeshNode* node) {
    if (std::find(batchedNodes.begin(), batchedNodes.end(), node) == batchedNodes.end()) batchedNodes.push_back(node);
}
void unregisterBatchedNode(MeshNode* node) {
    batchedNodes.erase(std::remove(batchedNodes.begin(), batchedNodes.end(), node), batchedNodes.end());
}
size_t batchedNodeCount() { return batchedNodes.size(); }
// Draws what the matrix path of drawMeshNode queued, one batch call per node and texture, then
// empties both the nodes' queues and the list so that the next round starts from nothing.
void flushBatchedNodes() {
    for (MeshNode* node : batchedNodes) {
        for (auto& [texture, records] : node->batches) drawMeshRecordBatch(records);
        node->batches.clear();
    }
    batchedNodes.clear();
}
// Drops the queued records without drawing them. The queues on the nodes must be cleared too, or
// stale records would come back when a node is next registered.
void forgetBatchedNodes() {
    for (MeshNode* node : batchedNodes) node->batches.clear();
    batchedNodes.clear();
}

// ---------------------------------------------------------------- variants

void pushTextureVariantLimit(int32_t value) { variantLimits.push_back(std::max(value, 0)); }
void popTextureVariantLimit() {
    if (!variantLimits.empty()) variantLimits.pop_back();
}
int32_t topTextureVariantLimit() { return variantLimits.empty() ? 0 : variantLimits.back(); }
void clearTextureVariantLimits() { variantLimits.clear(); }

void appendLodSuffix(std::string& s, int32_t n) {
    if (n >= 1) s += "-lod-" + std::to_string(n);
}

// Index 0 is the bare name and later indices are numbered from 2: for base "crate", n = 1 gives
// "crate 2".
std::string textureVariantName(const std::string& base, int32_t n) {
    return n == 0 ? base : base + " " + std::to_string(n + 1);
}

namespace {
// Tests variant n and leaves its bitmap name in out. The name in out counts only when the answer
// is true, as it is also written for a numbered bitmap that turns out not to exist.
bool variantExists(const std::string& base, int32_t n, std::string& out) {
    ResourceManager* rm = resources();
    if (!rm) return false;
    // Index 0 prefers the bare name; if that bitmap is missing, the code below tries the name with
    // " 1" added.
    if (n == 0 && rm->hasBitmap(base)) {
        out = base;
        return true;
    }
    const int32_t limit = topTextureVariantLimit();
    // The limit is a count of usable variants: with a limit of 3, indices 0, 1 and 2 pass and
    // index 3 is refused.
    if (limit >= 1 && limit <= n) return false;
    out = base + " " + std::to_string(n + 1);
    return rm->hasBitmap(out);
}
}  // namespace

// Counts upwards and stops at the first missing index, so "wall", "wall 2" and "wall 4" count as
// 2. The cap of 1000 ends the probing in any case, and no resource manager gives 0.
int32_t countTextureVariants(const std::string& base) {
    int32_t count = 0;
    std::string name;
    while (count < 1000 && variantExists(base, count, name)) ++count;
    return count;
}

// ---------------------------------------------------------------- ModelInstance

ModelInstance::ModelInstance() { textures.resize(1); }

ModelInstance::~ModelInstance() {
    // Decals go from the last to the first, before the textures are released.
    if (decals)
        while (!decals->empty()) decals->pop_back();
    for (TextureRef& t : textures) t.release();
}

// The index must lie within lods, as it is used unchecked; setLodClamped takes any value.
void ModelInstance::setLod(int32_t i) { currentNode = lods[size_t(i)]; }

void ModelInstance::setLodClamped(int32_t i) {
    if (lods.empty()) return;
    // With three entries an index of 5 selects entry 2 and -1 selects entry 0. An empty list
    // leaves currentNode as it was.
    const int32_t c = std::clamp(i, 0, int32_t(lods.size()) - 1);
    currentNode = lods[size_t(c)];
}

const ModelBounds* ModelInstance::bounds() const { return currentNode ? &currentNode->bounds : nullptr; }

// With fallback set the answer is true even when the name is unknown, so a caller that must tell
// the two apart passes false.
bool ModelInstance::findNodeTransform(const std::string& name, Matrix4x3& out, bool fallback) {
    out.setIdentity();
    return accumulateNodeTransform(name, out) || fallback;
}

// A result of 0 means either the first entry or that currentNode is not in the list.
int32_t ModelInstance::lodIndex() const {
    for (size_t i = 0; i < lods.size(); ++i)
        if (lods[i] == currentNode) return int32_t(i);
    return 0;
}

// Adds m after the movement already held: the left operand of multiply acts first. The product
// goes through a temporary because transform is itself an input.
void ModelInstance::applyTransform(const Matrix4x3& m) {
    if (!hasTransform) {
        transform = m;
        hasTransform = 1;
    } else {
        Matrix4x3 t;
        Matrix4x3::multiply(t, transform, m);
        transform = t;
    }
}

void ModelInstance::setTexture(uint32_t slot, const std::string& name, uint32_t mipMode) {
    // Grows the list to fit the slot, so slots may be set in any order; slots skipped over hold
    // empty references. The old texture is released before the new one is loaded into its place.
    if (textures.size() < size_t(slot) + 1) textures.resize(size_t(slot) + 1);
    textures[slot].release();
    textures[slot] = TextureRef();
    textures[slot].load(name, mipMode);
}

// Splits the node's matrix into its translation and its first three elements as an axis. Both
// outputs are written even when the name is not found.
bool ModelInstance::nodeLocation(const std::string& name, Vec3& position, Vec3& axis, bool fallback) {
    Matrix4x3 m;
    const bool found = findNodeTransform(name, m, fallback);
    position = m.translation();
    axis = Vec3(m.m[0], m.m[1], m.m[2]);
    return found;
}

// Carries the line into node space instead of moving the mesh, and adds at most one hit. W must be
// rigid, as its inverse is formed on that assumption; this also lets t be copied unchanged and
// compared between nodes with different placements.
void ModelInstance::testNode(const Line& line, std::vector<ModelHit>& hits, bool firstOnly, const Matrix4x3& W) {
    if (!currentNode) return;
    Matrix4x3 inv;
    Matrix4x3::rigidInverse(inv, W);
    const Line local(inv.transformPoint(line.origin), inv.transformDirection(line.direction));
    ModelNode::Hit h;
    if (!currentNode->lineTest(local, firstOnly, h)) return;
    ModelHit hit;
    hit.instance = this;
    hit.t = h.t;
    hit.localPoint = h.point;
    hit.localNormal = h.normal;
    hit.localDirection = local.direction;
    hit.worldPoint = W.transformPoint(h.point);
    hit.worldNormal = W.transformDirection(h.normal);
    hit.worldDirection = line.direction;
    hits.push_back(hit);
}

// Replaces the contents of hits with the result of the walk. A segment ends at t = 1, so the
// direction must span its full length rather than be a unit vector.
bool ModelInstance::intersectLine(const Line& line, std::vector<ModelHit>& hits, bool recurse, bool firstOnly,
                                  bool segmentOnly) {
    hits.clear();
    // A segment test cannot stop at the first hit, because that hit may lie beyond the end. With
    // hits at 1.4 and then 0.3, stopping early would leave nothing after the filter, while the
    // full walk keeps 0.3.
    const bool first = firstOnly && !segmentOnly;
    lineTest(line, hits, recurse, first, Matrix4x3());
    if (segmentOnly)
        hits.erase(std::remove_if(hits.begin(), hits.end(), [](const ModelHit& h) { return h.t > 1.0f; }), hits.end());
    // In first-hit mode there is at most one entry, from whichever node the walk met first, so
    // there is nothing to sort. Otherwise the nearest comes first and equal distances keep walk
    // order.
    if (!first) std::stable_sort(hits.begin(), hits.end(), [](const ModelHit& a, const ModelHit& b) { return a.t < b.t; });
    return !hits.empty();
}

// ---------------------------------------------------------------- MeshInstance

MeshInstance::~MeshInstance() {
    while (!children.empty()) children.pop_back();
}

// Appends the loaded root to lods and builds child instances to match its nodes, then attaches
// lower detail levels by node name. With no resource manager or no model it returns with the
// instance unchanged.
void MeshInstance::loadModel(const std::string& name, bool withLods) {
    ResourceManager* rm = resources();
    if (!rm) return;
    MeshNode* root = static_cast<MeshNode*>(ModelCache::of(*rm).loadModel(name, false));
    if (!root) return;
    lods.push_back(root);
    baseNode = currentNode = root;
    // Build the instance tree alongside the node tree (iteratively).
    std::vector<std::pair<MeshInstance*, MeshNode*>> stack{{this, root}};
    while (!stack.empty()) {
        auto [inst, node] = stack.back();
        stack.pop_back();
        // Children are held through unique_ptr, so the instance pointers on the stack stay valid
        // while the children lists grow.
        for (MeshNode* child : node->children) stack.emplace_back(inst->addChildNode(child), child);
    }
    if (!withLods) return;
    for (int32_t n = 1; n < 64; ++n) {
        std::string lodName = name;
        appendLodSuffix(lodName, n);
        // Levels must be numbered without gaps from "-lod-1", since the first missing one ends the
        // search.
        if (!rm->hasModel(lodName)) break;
        MeshNode* lodRoot = static_cast<MeshNode*>(ModelCache::of(*rm).loadModel(lodName, true));
        if (!lodRoot) break;
        lods.push_back(lodRoot);
        // Each LOD node joins the instance node of the same name.
        std::vector<MeshNode*> lodNodes;
        // Only the nodes below the LOD root need matching by name, as the root itself has just
        // gone into this instance's own list.
        for (MeshNode* c : lodRoot->children) c->collectTree(lodNodes);
        std::vector<MeshInstance*> all;
        collectNodes(all, nullptr);
        for (MeshNode* ln : lodNodes)
            for (MeshInstance* inst : all)
                if (inst != this && inst->baseNode && inst->baseNode->name == ln->name) {
                    // The first instance in tree order with the name takes the node, and a node
                    // without a match is not attached. A child's list can therefore be shorter
                    // than the root's.
                    inst->lods.push_back(ln);
                    break;
                }
    }
}

// The child is owned by children; the returned pointer is borrowed and lasts until the child is
// removed.
MeshInstance* MeshInstance::addChildNode(MeshNode* node) {
    auto child = std::make_unique<MeshInstance>();
    child->lods.push_back(node);
    child->baseNode = child->currentNode = node;
    children.push_back(std::move(child));
    return children.back().get();
}

// The root takes the exact level, but children are clamped because their lists may be shorter:
// with three levels on the root and one on a child, level 2 leaves the child on its only node.
void MeshInstance::setLod(int32_t i) {
    ModelInstance::setLod(i);
    for (auto& c : children) c->setLodClamped(i);
}

void MeshInstance::setLodClamped(int32_t i) {
    ModelInstance::setLodClamped(i);
    for (auto& c : children) c->setLodClamped(i);
}

// Answers meshBounds, a different field from the one the base class version returns.
const ModelBounds* MeshInstance::bounds() const { return currentNode ? &current()->meshBounds : nullptr; }

void MeshInstance::clearDrawn() {
    passSplit = 0;
    for (auto& c : children) c->clearDrawn();
}

// When no frame has the name, fallback supplies this instance's own motion, or identity if it has
// none, and still answers true.
bool MeshInstance::findNodeTransform(const std::string& name, Matrix4x3& out, bool fallback) {
    out.setIdentity();
    if (accumulateNodeTransform(name, out)) return true;
    if (!fallback) return false;
    transformToNode(this, out);
    return true;
}

// Makes transform act about the node's pivot: into pivot space, transform, and back. With a pivot
// at x = 2 and a half turn about Z, a point at x = 3 goes to 1, then -1, and ends at 1. It reads
// the pivot from the base node, which must be set.
Matrix4x3 MeshInstance::motion() const {
    const MeshNode* b = base();
    Matrix4x3 a, out;
    Matrix4x3::multiply(a, b->pivotInverse, transform);
    Matrix4x3::multiply(out, a, b->pivotPlacement);
    return out;
}

void MeshInstance::pushNodeTransform() {
    if (!hasTransform || !baseNode) return;
    glCalls.pushMatrix();
    multiplyMatrix(motion());
}

// Looks for the frame here first, then depth first in the children, and applies motions while
// unwinding. For a frame in a grandchild the order is frame, grandchild, child, then this
// instance. If nothing is found, out keeps its value.
bool MeshInstance::accumulateNodeTransform(const std::string& name, Matrix4x3& out) {
    bool found = false;
    if (const NamedFrame* f = base() ? base()->findFrame(name) : nullptr) {
        out = f->frame;
        found = true;
    } else {
        for (auto& c : children)
            if (c->accumulateNodeTransform(name, out)) {
                found = true;
                break;
            }
    }
    if (found && hasTransform) {
        Matrix4x3 t;
        Matrix4x3::multiply(t, out, motion());
        out = t;
    }
    return found;
}

// Places the hinge at a fraction of its range. With reset the angle is absolute, as the earlier
// transform is dropped; without it the turn is added to the one already held.
void MeshInstance::setHingeFraction(bool reset, float t) {
    if (reset) hasTransform = 0;
    if (!base()) return;
    const JointLimits& j = base()->hingeJoint;
    const int32_t axis = j.freeAxis();
    const AxisLimit& a = j.axes[axis];
    // An axis without limits has no range to take a fraction of, so no turn is applied, though
    // reset has already taken effect.
    if (!a.limited) return;
    // With limits 0 and 1.5, t = 0.5 gives 0.75. The fraction is not clamped, so values outside 0
    // to 1 pass the limits.
    const float angle = a.min + (a.max - a.min) * t;
    Matrix4x3 r;
    if (axis == 0)
        r.setRotationX(angle);
    else if (axis == 1)
        r.setRotationY(angle);
    else
        r.setRotationZ(angle);
    applyTransform(r);
}

// Clamping relies on there being at least one texture, which the constructor provides.
void MeshInstance::setTextureSlot(int32_t slot) { textureSlot = std::clamp(slot, 0, int32_t(textures.size()) - 1); }

// Textures this instance if its material group matches. A group of -2 matches all; -1 adopts the
// group of the first instance asked, and since it is passed by reference, a recursive walk then
// keeps to that group. An instance without a node counts as group 1.
void MeshInstance::pickTextureVariant(const std::string& name, int32_t& group, uint32_t mipMode, int32_t seed) {
    const int32_t g = currentNode ? int32_t(current()->material.materialGroup) : 1;
    if (group == -1)
        group = g;
    else if (group != -2 && group != g)
        return;
    const int32_t count = countTextureVariants(name);
    // With no variant found the plain name is still handed to the loader.
    if (count == 0) {
        setTexture(0, name, mipMode);
        return;
    }
    // A seed of 1 or more makes the choice repeatable: seed 7 with 3 variants gives index 1, the
    // bitmap ending in " 2". Any other seed draws a random number for each instance.
    const int32_t r = seed >= 1 ? seed : int32_t(float(std::rand()) * 4.656613e-10f * 32767.0f);
    std::string chosen;
    variantExists(name, r % count, chosen);
    setTexture(0, chosen, mipMode);
}

// Passes seed 0, so each matching instance draws its own random variant of the one name.
void MeshInstance::setSkinRecursive(const std::string& textureName, int32_t& group, uint32_t mipMode) {
    pickTextureVariant(textureName, group, mipMode, 0);
    for (auto& c : children) c->setSkinRecursive(textureName, group, mipMode);
}

// Unlike setSkinRecursive, this starts from each node's own texture name, so different parts keep
// their different skins.
void MeshInstance::reskinRecursive(int32_t& group, uint32_t mipMode, int32_t seed) {
    if (base()) pickTextureVariant(base()->textureName, group, mipMode, seed);
    for (auto& c : children) c->reskinRecursive(group, mipMode, seed);
}

// Setting both flags makes draw leave a child's whole subtree out the next time. The exception
// must be a direct child, as deeper instances are not compared.
void MeshInstance::skipChildrenOnceExcept(MeshInstance* except) {
    for (auto& c : children)
        if (c.get() != except) c->skipSelfOnce = c->skipChildrenOnce = 1;
}

void MeshInstance::hideOnceExcept(MeshInstance* except) {
    skipSelfOnce = 1;
    skipChildrenOnceExcept(except);
}

namespace {
float wrapScroll(float v) { return std::fmod(v, 1.0f); }
}  // namespace
void MeshInstance::scrollTextureU(float delta) { scrollU = wrapScroll(scrollU + delta); }
void MeshInstance::scrollTextureV(float delta) { scrollV = wrapScroll(scrollV + delta); }

// Matches the node of the current detail level, a parent before its children, and answers the
// first match.
MeshInstance* MeshInstance::findNode(const std::string& name) {
    if (currentNode && currentNode->name == name) return this;
    for (auto& c : children)
        if (MeshInstance* f = c->findNode(name)) return f;
    return nullptr;
}

MeshInstance* MeshInstance::findNodeByPrefix(const std::string& prefix) {
    if (currentNode && currentNode->name.compare(0, prefix.size(), prefix) == 0) return this;
    for (auto& c : children)
        if (MeshInstance* f = c->findNodeByPrefix(prefix)) return f;
    return nullptr;
}

// Counts the levels from this instance down to node: 0 for itself, 1 for a direct child. If node
// is not in the tree, outDepth is left alone.
bool MeshInstance::depthOf(const MeshInstance* node, int32_t* outDepth) const {
    if (node == this) {
        if (outDepth) *outDepth = 0;
        return true;
    }
    for (const auto& c : children) {
        int32_t d = 0;
        if (c->depthOf(node, &d)) {
            if (outDepth) *outDepth = d + 1;
            return true;
        }
    }
    return false;
}

// Lists the tree parent first, replacing what out held. A null prefix collects every instance.
void MeshInstance::collectNodes(std::vector<MeshInstance*>& out, const char* prefix) {
    out.clear();
    std::vector<MeshInstance*> stack{this};
    while (!stack.empty()) {
        MeshInstance* n = stack.back();
        stack.pop_back();
        if (prefix && n->baseNode && n->baseNode->name.rfind(prefix, 0) == 0) {
            out.push_back(n);
            // A match stands for its whole subtree, so matching instances further down are not
            // listed.
            continue;
        }
        if (!prefix) out.push_back(n);
        // Pushed in reverse so that the first child is popped first.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
    }
}

// Searches the whole tree below and settles ownership in one of three ways: deleteIt destroys the
// child, otherwise detached receives it, and with neither the caller's raw pointer becomes the
// owner.
bool MeshInstance::removeChild(MeshInstance* child, bool deleteIt, std::unique_ptr<MeshInstance>* detached) {
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (it->get() == child) {
            std::unique_ptr<MeshInstance> taken = std::move(*it);
            children.erase(it);
            if (!deleteIt && detached) *detached = std::move(taken);
            else if (!deleteIt) taken.release();  // the caller keeps it by pointer
            return true;
        }
        if ((*it)->removeChild(child, deleteIt, detached)) return true;
    }
    return false;
}

// Builds the product while unwinding from the node, whose motion acts first, up to this instance.
// The caller must start out at identity, because each step multiplies onto it.
bool MeshInstance::transformToNodeInner(const MeshInstance* node, Matrix4x3& out) {
    if (node != this) {
        bool below = false;
        for (auto& c : children)
            if (c->transformToNodeInner(node, out)) {
                below = true;
                break;
            }
        if (!below) return false;
    }
    if (hasTransform && baseNode) {
        Matrix4x3 t;
        Matrix4x3::multiply(t, out, motion());
        out = t;
    }
    return true;
}

bool MeshInstance::transformToNode(const MeshInstance* node, Matrix4x3& out) {
    out.setIdentity();
    if (transformToNodeInner(node, out)) return true;
    out.setIdentity();
    return false;
}

bool MeshInstance::transformToNamedNode(const std::string& name, Matrix4x3& out) {
    MeshInstance* n = findNode(name);
    if (!n) {
        out.setIdentity();
        return false;
    }
    return transformToNode(n, out);
}

// Gives the node's bounding sphere centre in this instance's space, with all motions on the way
// applied. A null node, or one without a current mesh, gives the origin.
void MeshInstance::nodeCentre(const MeshInstance* node, Vec3& out) {
    Matrix4x3 m;
    transformToNode(node, m);
    out = node && node->currentNode ? m.transformPoint(node->currentNode->bounds.sphere.centre) : Vec3(0, 0, 0);
}

MeshInstance* MeshInstance::findFrameOwner(const std::string& frameName) {
    if (base() && base()->findFrame(frameName)) return this;
    for (auto& c : children)
        if (MeshInstance* f = c->findFrameOwner(frameName)) return f;
    return nullptr;
}

// Uses the world matrix stored on the owning instance instead of multiplying motions along the
// path, so the answer is only as current as that field.
bool MeshInstance::frameWorld(const std::string& frameName, Matrix4x3& out, bool identityIfMissing) {
    MeshInstance* owner = findFrameOwner(frameName);
    if (!owner) {
        if (identityIfMissing) out.setIdentity();
        return false;
    }
    Matrix4x3::multiply(out, owner->base()->findFrame(frameName)->frame, owner->world);
    return true;
}

bool MeshInstance::framePositionAxis(const std::string& frameName, Vec3& position, Vec3& axis,
                                     bool identityIfMissing) {
    Matrix4x3 m;
    const bool found = frameWorld(frameName, m, identityIfMissing);
    // When the frame is missing and no identity was asked for, the caller's position and axis stay
    // untouched.
    if (found || identityIfMissing) {
        position = m.translation();
        axis = Vec3(m.m[0], m.m[1], m.m[2]);
    }
    return found;
}

void MeshInstance::drawNodeMesh(const Vec3& position, const Matrix4x3* matrix, float alpha) {
    const bool scrolled = scrollU != 0.0f || scrollV != 0.0f;
    // Immediate draws scroll through the GL texture matrix. A queued draw carries the offsets in
    // its record instead, since matrix state set here would be gone by the flush.
    if (scrolled && !matrix) {
        glCalls.matrixMode(GL_TEXTURE);
        glCalls.translatef(scrollU, scrollV, 0.0f);
        glCalls.matrixMode(GL_MODELVIEW);
    }
    const TextureRef* texture = &textures[size_t(std::clamp(textureSlot, 0, int32_t(textures.size()) - 1))];
    const bool drew = drawMeshNode(*current(), position, texture, passSplit, noAlphaTest, matrix, alpha,
                                   scrollU, scrollV);
    if (scrolled && !matrix) {
        glCalls.matrixMode(GL_TEXTURE);
        // Resets instead of popping, so the texture matrix is expected to be identity outside this
        // method.
        glCalls.loadIdentity();
        glCalls.matrixMode(GL_MODELVIEW);
    }
    // Decals follow only a mesh that was really drawn, so a queued mesh gets none here.
    if (drew && shadowMapState() != 1 && !viewState.selectionPicking && decals)
        for (auto& d : *decals) d->draw();
}

void MeshInstance::draw(const Vec3& position, float alpha) {
    // Both flags together leave out the whole subtree before any GL state is touched, and are used
    // up by doing so.
    if (skipSelfOnce && skipChildrenOnce) {
        skipSelfOnce = skipChildrenOnce = skipDefault;
        return;
    }
    const TextureRef& tex = textures[size_t(std::clamp(textureSlot, 0, int32_t(textures.size()) - 1))];
    // An instance without a mesh or texture also hides its children, as the walk ends here.
    if (!currentNode || tex.texture == 0) return;
    // Only a lone instance drawn directly may be queued: one below a parent depends on matrices
    // the parent has pushed, and these are popped again before a flush could use them. Selection
    // picking and the transparent pass need the draw to happen now.
    const bool matrixPath = !reachedThroughParent && children.empty() && hasTransform &&
                            !viewState.selectionPicking && !transparentPassActive;
    Matrix4x3 m;
    if (matrixPath)
        m = motion();
    else
        pushNodeTransform();
    if (skipSelfOnce)
        skipSelfOnce = skipDefault;
    else
        drawNodeMesh(position, matrixPath ? &m : nullptr, alpha);
    if (skipChildrenOnce) {
        skipChildrenOnce = skipDefault;
    } else {
        for (auto& c : children) {
            // Marked before the child draws, so that the child stays on the matrix stack path even
            // when it has no children itself.
            c->reachedThroughParent = 1;
            c->draw(position, alpha);
        }
    }
    if (!matrixPath && hasTransform) glCalls.popMatrix();
}

bool MeshInstance::lineTest(const Line& line, std::vector<ModelHit>& hits, bool recurse, bool firstOnly,
                            const Matrix4x3& matrix) {
    // Depth first, a node before its children and the children in order, on a
    // stack of its own so that no tree depth can exhaust the call stack. With
    // firstOnly the walk ends at the first hit, before the next child.
    std::vector<std::pair<MeshInstance*, Matrix4x3>> pending{{this, matrix}};
    while (!pending.empty()) {
        auto [node, parentPlacement] = pending.back();
        pending.pop_back();
        // This instance is tested even if hits already holds entries; the early end applies from
        // the next node on.
        if (node != this && firstOnly && !hits.empty()) break;
        Matrix4x3 W = parentPlacement;
        // The node's motion acts first and the parent's placement after it, so W takes node space
        // to the space of the line. Children inherit this W.
        if (node->hasTransform && node->baseNode) Matrix4x3::multiply(W, node->motion(), parentPlacement);
        node->testNode(line, hits, firstOnly, W);
        if (!recurse) break;
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.emplace_back(it->get(), W);
    }
    return !hits.empty();
}

// ---------------------------------------------------------------- display-list baking

void MeshInstance::buildDisplayList(BakedMesh& out, const MeshInstance& node, uint32_t mipMode) const {
    const MeshNode* mesh = node.current();
    if (!mesh) return;
    // The vertices are copied because the transform is baked into them, and the shared mesh must
    // stay as it is for other instances.
    std::vector<float> positions = mesh->positions;
    std::vector<int16_t> normals = mesh->normals;
    if (node.hasTransform) {
        const Matrix4x3& t = node.transform;
        for (size_t i = 0; i + 2 < positions.size(); i += 3) {
            const Vec3 p = t.transformPoint(Vec3(positions[i], positions[i + 1], positions[i + 2]));
            positions[i] = p.x;
            positions[i + 1] = p.y;
            positions[i + 2] = p.z;
        }
        for (size_t i = 0; i + 2 < normals.size(); i += 3) {
            const Vec3 n = t.transformDirection(Vec3(normals[i], normals[i + 1], normals[i + 2]));
            normals[i] = int16_t(n.x);
            normals[i + 1] = int16_t(n.y);
            normals[i + 2] = int16_t(n.z);
        }
    }
    // With lights applied the normal array state is left as found; otherwise it is switched on for
    // the compile and off again after.
    const bool enableNormals = !(viewState.lights && viewState.lights->applied);
    if (enableNormals) glCalls.enableClientState(GL_NORMAL_ARRAY);
    glCalls.vertexPointer(3, GL_FLOAT, 0, positions.data());
    glCalls.texCoordPointer(2, GL_FLOAT, 0, mesh->texCoords.data());
    glCalls.normalPointer(GL_SHORT, 0, normals.data());
    out.displayList = glCalls.genLists(1);
    // GL reads the client arrays while the list is compiled, so the local copies need to last only
    // until endList.
    glCalls.newList(out.displayList, GL_COMPILE);
    if (!mesh->triangles.empty())
        glCalls.drawRangeElements(GL_TRIANGLES, 0, mesh->maxVertexIndex, GLsizei(mesh->triangles.size()), GL_UNSIGNED_SHORT,
                            mesh->triangles.data());
    glCalls.endList();
    if (enableNormals) glCalls.disableClientState(GL_NORMAL_ARRAY);
    out.texture.load(mesh->textureName, mipMode);
    out.material = mesh->material;
}

// ---------------------------------------------------------------- SkinnedMeshInstance

void SkinnedMeshInstance::loadSkinned(const std::string& name, const char* nodeName) {
    ResourceManager* rm = resources();
    if (!rm) return;
    ModelNode* node = ModelCache::of(*rm).loadSkinnedModel(name, nodeName, false);
    baseNode = currentNode = node;
    lods.push_back(node);
    lastPruneMs = gameTimeNow();
    lastPoseMs = 0;
    maxBoneLevel = 2147483647u;
    poseIntervalMs = 1;
    skipNormalsOnce = 0;
    // Levels follow the same unbroken "-lod-" numbering as rigid models, but there are no child
    // instances, so all of them go into this one list.
    for (int32_t n = 1; n < 64; ++n) {
        std::string lodName = name;
        appendLodSuffix(lodName, n);
        if (!rm->hasSkinnedModel(lodName)) break;
        ModelNode* lod = ModelCache::of(*rm).loadSkinnedModel(lodName, nodeName, true);
        if (!lod) break;
        lods.push_back(lod);
    }
}

void SkinnedMeshInstance::pushNodeTransform() {
    if (!hasTransform) return;
    glCalls.pushMatrix();
    // A skinned mesh applies transform directly, without the pivot step that motion() adds for
    // rigid nodes.
    multiplyMatrix(transform);
}

// Prunes clips, fetches the posed skin and only then draws, with the transform on the GL stack.
// The records borrow the skin's arrays, so the skin must not change until the passes are done.
void SkinnedMeshInstance::draw(const Vec3& position, float alpha) {
    SkinnedMeshNode* node = current();
    if (node && textures[0].texture != 0) {
        pruneOwnedClipsWhenDue(gameTimeNow());
        const DrawnSkin& skin = skinForDraw(skipNormalsOnce != 0);
        pushNodeTransform();
        if (!node->triangles.empty()) {
            const int32_t state = shadowMapState();
            // In this state one plain record with texture slot 0 covers the whole mesh, and alpha,
            // material groups and the shadowed second pass do not come into it.
            if (state == 1) {
                MeshDrawRecord r;
                r.indices = node->triangles.data();
                r.positions = skin.positions.data();
                r.texCoords = node->texCoords.data();
                r.indexCount = int32_t(node->triangles.size());
                r.maxVertex = node->maxVertexIndex;
                r.texture = &textures[0];
                r.shortNormals = 0;
                r.normals = skin.normals.data();
                drawMeshRecord(r);
            } else {
                SkinnedDrawRecord r;
                r.indices = node->triangles.data();
                r.positions = skin.positions.data();
                r.texCoords = node->texCoords.data();
                r.alpha = alpha;
                r.passSplit = passSplit;
                r.groups = &node->materialGroups;
                r.textures = &textures;
                r.normals = skin.normals.data();
                const bool shadowed = shadowedAt(position);
                if (shadowed && viewState.lights) viewState.lights->dimForShadow();
                drawSkinnedMeshGroups(r);
                if (shadowed) drawShadowSecondPass([&] { drawSkinnedMeshGroups(r); });
            }
        }
        if (hasTransform) glCalls.popMatrix();
    }
    // Cleared even when nothing was drawn, so the request never outlasts one call.
    skipNormalsOnce = 0;
}

// Stands in for draw when the mesh is not shown: clips are still pruned under the same texture
// condition, the pose is refreshed and the one-shot flag is used up.
void SkinnedMeshInstance::animateUndrawn() {
    if (current() && !textures.empty() && textures[0].texture != 0) pruneOwnedClipsWhenDue(gameTimeNow());
    refreshPose();
    skipNormalsOnce = 0;
}

bool SkinnedMeshInstance::lineTest(const Line& line, std::vector<ModelHit>& hits, bool, bool firstOnly,
                                   const Matrix4x3& matrix) {
    // The skin is updated before the test so that the line meets the current pose, even if the
    // mesh has not been drawn.
    updateSkin(true);
    Matrix4x3 W = matrix;
    if (hasTransform) Matrix4x3::multiply(W, transform, matrix);
    testNode(line, hits, firstOnly, W);
    return !hits.empty();
}

// The group number serves both as index into the material groups and as texture slot, and a given
// name overrides the group's own. Each call chooses for one group, so groups can end up with
// different variants unless the same seed is passed.
void SkinnedMeshInstance::pickGroupVariant(uint32_t group, uint32_t mipMode, int32_t seed, const char* name) {
    const SkinnedMeshNode* node = current();
    std::string base = name ? std::string(name)
                            : (node && group < node->materialGroups.size() ? node->materialGroups[group].textureName
                                                                          : std::string());
    const int32_t count = countTextureVariants(base);
    if (count == 0) {
        setTexture(group, base, mipMode);
        return;
    }
    const int32_t r = seed >= 1 ? seed : int32_t(float(std::rand()) * 4.656613e-10f * 32767.0f);
    std::string chosen;
    variantExists(base, r % count, chosen);
    setTexture(group, chosen, mipMode);
}
