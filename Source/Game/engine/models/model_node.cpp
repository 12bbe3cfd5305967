/*
 * Reads model nodes from a stream, writes them back, links rigid nodes into trees and tests lines
 * against their triangles. A reader goes through the records field by field, checking counts
 * against the bytes that remain and indices against their arrays, and ends at the first error,
 * which it reports through the ModelReader; the later code then indexes without further checks.
 * Rigid nodes come as a flat list that names parents by text, so linkMeshNodes has to run after
 * readMeshNodes to build the tree. Skinned nodes instead carry bones, which are checked for loops
 * and then sorted by id. Both kinds share one triangle test, the skinned one running it on the
 * shared skinning buffers. Each write function must keep the field order of its read counterpart.
 */
#include "engine/models/model_node.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/models/mesh_renderer.h"
#include "engine/models/model_instance.h"
#include "engine/render/render_state.h"

#include <GL/glew.h>

// One pair of buffers serves all skinned nodes, three floats per vertex. SkinnedMeshNode::lineTest
// reads the positions, so what it hits is whatever skin was written here last.
std::vector<float> skinnedPositions;
std::vector<float> skinnedNormals;

// The buffers only grow: after a call for 100 vertices they hold at least 300 floats each, and a
// later call for 50 leaves them as they are.
void reserveSkinBuffers(uint32_t vertices) {
    const size_t need = size_t(vertices) * 3;
    if (skinnedPositions.size() < need) skinnedPositions.resize(need);
    if (skinnedNormals.size() < need) skinnedNormals.resize(need);
}

// An unknown kind gives 0, which the reader turns into BadWeight and which makes the loops over a
// weight's bones do nothing. Kinds 1 and 3 both use two bones, kinds 2 and 4 both three.
uint32_t influenceCount(uint32_t kind) {
    static constexpr uint32_t kCounts[5] = {1, 2, 3, 2, 3};
    return kind <= kMaxWeightKind ? kCounts[kind] : 0;
}

const char* modelReadErrorText(ModelReadError e) {
    switch (e) {
        case ModelReadError::None: return "no error";
        case ModelReadError::Truncated: return "the file ends inside a node record";
        case ModelReadError::CountTooLarge: return "a count is larger than the bytes that remain";
        case ModelReadError::IndexOutOfRange: return "an index points past its array";
        case ModelReadError::BadWeight: return "a vertex weight has a bad kind or bone index";
        case ModelReadError::BadBoneTree: return "the bone parents form a loop";
        case ModelReadError::ArraysTooShort: return "the vertex arrays are shorter than the triangles need";
        case ModelReadError::TooManyNodes: return "it holds more nodes than a model may have";
        case ModelReadError::TooDeep: return "its node tree is deeper than a model's may be";
        case ModelReadError::TooManyBones: return "a node holds more bones than there are bone ids";
        case ModelReadError::NoBoneId: return "it brings more new bone names than a file may";
    }
    return "unknown error";
}

namespace {

// ---- Bounded field readers ----
bool rd(Stream& s, ModelReader& r, void* out, uint32_t n) {
    if (s.read(out, n) != n) return r.fail(ModelReadError::Truncated);
    return true;
}
// Numbers are taken as raw bytes in the machine's own byte order; nothing is swapped.
bool rdU8(Stream& s, ModelReader& r, uint8_t& v) { return rd(s, r, &v, 1); }
bool rdU32(Stream& s, ModelReader& r, uint32_t& v) { return rd(s, r, &v, 4); }
bool rdString(Stream& s, ModelReader& r, std::string& v) {
    return s.readString(v) ? true : r.fail(ModelReadError::Truncated);
}
bool rdMatrix(Stream& s, ModelReader& r, Matrix4x3& m) { return m.read(s) ? true : r.fail(ModelReadError::Truncated); }
bool rdBounds(Stream& s, ModelReader& r, ModelBounds& b) { return b.read(s) ? true : r.fail(ModelReadError::Truncated); }
bool rdMaterial(Stream& s, ModelReader& r, MaterialState& m) {
    return m.read(s) ? true : r.fail(ModelReadError::Truncated);
}
// A count whose elements (each at least minBytes long) fit in what remains.
bool rdCount(Stream& s, ModelReader& r, uint32_t minBytes, uint32_t& count) {
    if (!rdU32(s, r, count)) return false;
    // The product is taken in 64 bits, since a count of 0x40000000 with 4-byte elements would wrap
    // to 0 in 32 bits and pass. Callers size their arrays only after this check, so a bad count
    // cannot ask for a huge allocation.
    if (uint64_t(count) * minBytes > s.remaining()) return r.fail(ModelReadError::CountTooLarge);
    return true;
}
template <typename T>
bool rdArray(Stream& s, ModelReader& r, std::vector<T>& out) {
    uint32_t n = 0;
    if (!rdCount(s, r, sizeof(T), n)) return false;
    out.resize(n);
    // An empty array is complete once its count is read; its data pointer may be null, so no read
    // is made.
    return n == 0 || rd(s, r, out.data(), uint32_t(n * sizeof(T)));
}
bool rdFrames(Stream& s, ModelReader& r, std::vector<NamedFrame>& frames) {
    uint32_t n = 0;
    // The least a frame can take: 2 bytes for an empty name and 48 for the matrix. With 120 bytes
    // left, a count of 2 passes and 3 is refused.
    if (!rdCount(s, r, 2 + 48, n)) return false;
    frames.resize(n);
    for (NamedFrame& f : frames)
        if (!rdString(s, r, f.name) || !rdMatrix(s, r, f.frame)) return false;
    return true;
}
bool rdJoint(Stream& s, ModelReader& r, JointLimits& j) {
    for (AxisLimit& a : j.axes) {
        uint8_t locked = 0, limited = 0;
        if (!rdU8(s, r, locked) || !rdU8(s, r, limited) || !rd(s, r, &a.min, 4) || !rd(s, r, &a.max, 4))
            return false;
        // Any nonzero byte counts as set, so a flag stored as 2 is written back as 1 if it was
        // read through here.
        a.locked = locked != 0;
        a.limited = limited != 0;
    }
    return true;
}

// ---- Writers ----
void wrString(Stream& s, const std::string& v) { s.writeString(v); }
template <typename T>
void wrArray(Stream& s, const std::vector<T>& v) {
    // The count goes first, then the elements as they lie in memory, which is the layout rdArray
    // expects.
    writeU32(s, uint32_t(v.size()));
    if (!v.empty()) s.write(v.data(), uint32_t(v.size() * sizeof(T)));
}
void wrFrames(Stream& s, const std::vector<NamedFrame>& frames) {
    writeU32(s, uint32_t(frames.size()));
    for (const NamedFrame& f : frames) {
        wrString(s, f.name);
        f.frame.write(s);
    }
}
void wrJoint(Stream& s, const JointLimits& j) {
    for (const AxisLimit& a : j.axes) {
        writeU8(s, a.locked);
        writeU8(s, a.limited);
        writeF32(s, a.min);
        writeF32(s, a.max);
    }
}
// MaterialState::read takes these fields back, so their order and widths have to agree with it.
void wrMaterial(Stream& s, const MaterialState& m) {
    for (float v : m.ambient) writeF32(s, v);
    for (float v : m.diffuse) writeF32(s, v);
    for (float v : m.specular) writeF32(s, v);
    writeF32(s, m.shininess);
    writeF32(s, m.alpha);
    writeU32(s, m.materialGroup);
}

}  // namespace

// ---------------------------------------------------------------- ModelNode

std::string ModelNode::propertyText(const std::string& key, const std::string& fallback) const {
    // Only a missing key gives the fallback; a key with an empty value returns the empty text.
    auto it = properties.find(key);
    return it == properties.end() ? fallback : it->second;
}
int32_t ModelNode::propertyInt(const std::string& key, int32_t fallback) const {
    auto it = properties.find(key);
    // The fallback is for a missing key only. Text that does not start with a number gives 0, and
    // "12abc" gives 12.
    return it == properties.end() ? fallback : int32_t(std::strtol(it->second.c_str(), nullptr, 10));
}
float ModelNode::propertyFloat(const std::string& key, float fallback) const {
    auto it = properties.find(key);
    return it == properties.end() ? fallback : std::strtof(it->second.c_str(), nullptr);
}

// Reads the part that both node kinds begin with. The first byte is read and dropped, and
// writeCommon puts a 0 in its place. On failure the fields read so far stay changed.
bool ModelNode::readCommon(Stream& s, ModelReader& r) {
    uint8_t reserved = 0;
    if (!rdU8(s, r, reserved) || !rdString(s, r, name) || !rdBounds(s, r, bounds)) return false;
    if (!rdArray(s, r, triangles) || !rdArray(s, r, texCoords) || !rdU32(s, r, maxVertexIndex)) return false;
    // Indices are 16-bit: a higher vertex index names nothing (and would size
    // the shared skinning buffers from a hostile number).
    if (maxVertexIndex > 0xFFFFu) return r.fail(ModelReadError::IndexOutOfRange);
    // Drops the indices of an unfinished last triangle: 8 indices become 6.
    if (triangles.size() % 3 != 0) triangles.resize(triangles.size() - triangles.size() % 3);
    int16_t pairs = 0;
    if (!rd(s, r, &pairs, 2)) return false;
    // The count is signed, and a negative one means no pairs, as the loop below does not run for
    // it. Each pair needs at least 4 bytes, 2 for each of its strings.
    if (pairs > 0 && uint64_t(pairs) * 4 > s.remaining()) return r.fail(ModelReadError::CountTooLarge);
    for (int32_t i = 0; i < pairs; ++i) {
        std::string key, value;
        if (!rdString(s, r, key) || !rdString(s, r, value)) return false;
        properties.emplace(std::move(key), std::move(value));  // the first pair of a key is kept
    }
    return true;
}

void ModelNode::writeCommon(Stream& s) const {
    writeU8(s, 0);
    wrString(s, name);
    bounds.write(s);
    wrArray(s, triangles);
    wrArray(s, texCoords);
    writeU32(s, maxVertexIndex);
    // The file holds this count as a signed 16-bit number, so at most 32767 pairs are written. The
    // loop stops at the same number, or the reader would take the surplus pairs for the fields
    // that follow.
    const int16_t pairs = int16_t(std::min<size_t>(properties.size(), 32767));
    s.write(&pairs, 2);
    int16_t written = 0;
    for (const auto& [key, value] : properties) {
        if (written++ == pairs) break;
        wrString(s, key);
        wrString(s, value);
    }
}

// Makes sure that each index reaches a vertex and a pair of texture coordinates. A highest index
// of 2 needs 3 vertices and 6 coordinates. A node without triangles passes whatever its highest
// index says, so that number alone proves nothing about the arrays.
bool ModelNode::checkTriangles(uint32_t vertexCount, ModelReader& r) const {
    if (triangles.empty()) return true;
    if (uint64_t(maxVertexIndex) >= vertexCount) return r.fail(ModelReadError::ArraysTooShort);
    if (texCoords.size() < (uint64_t(maxVertexIndex) + 1) * 2) return r.fail(ModelReadError::ArraysTooShort);
    for (uint16_t i : triangles)
        if (i > maxVertexIndex) return r.fail(ModelReadError::IndexOutOfRange);
    return true;
}

namespace {

// Whether p lies beyond the edge from a to b (seen along the normal n) by more
// than slack metres. The edge function is |b - a| times p's distance from the
// edge, so the slack is scaled by the edge's length (compared squared to keep
// the root out of the loop).
bool outsideEdge(const Vec3& a, const Vec3& b, const Vec3& p, const Vec3& n, float slack) {
    const Vec3 edge = b - a;
    const float side = edge.cross(p - a).dot(n);
    // The sign is tested first because squaring loses it. With a unit normal, an edge 2 long and a
    // point 0.1 beyond it give a side of -0.2; its square, 0.04, is compared with 4 times the
    // squared slack.
    return side < 0.0f && side * side > slack * slack * edge.lengthSquared();
}

// How far outside an edge a point may lie and still count as on it: a few
// units of float rounding at the size of the coordinates involved, never
// below a hundredth of a millimetre.
float edgeSlack(const Line& line) {
    // Coordinates that add up to 1100 give a slack of 0.0011; up to a sum of 10 the lower limit of
    // 0.00001 holds.
    const float reach = std::fabs(line.origin.x) + std::fabs(line.origin.y) + std::fabs(line.origin.z) +
                        std::fabs(line.direction.x) + std::fabs(line.direction.y) + std::fabs(line.direction.z);
    return std::max(1e-5f, reach * 1e-6f);
}

}  // namespace

// Tests the triangles over the given positions, three floats per vertex, in the space the line is
// given in. The node's bounds are tried first, so they have to enclose these positions or hits are
// lost. A hit already held in the result stays unless a nearer one is found.
bool ModelNode::lineTestVertices(const float* v, const Line& line, bool firstOnly, Hit& hit) const {
    const float slack = edgeSlack(line);
    bool bounded = false;
    switch (bounds.kind) {
        case 1: bounded = intersects(line, bounds.capsule); break;
        case 2: bounded = intersects(line, bounds.box); break;
        // Kind 0, which the placeholder uses, and any unknown kind are tested as a sphere.
        default: bounded = intersects(line, bounds.sphere); break;
    }
    // Set before the bounds test, so the direction is filled in even when the line misses.
    hit.direction = line.direction;
    if (!bounded) return false;
    const size_t n = triangles.size() / 3;
    for (size_t k = 0; k < n; ++k) {
        const uint16_t* t = &triangles[k * 3];
        const Vec3 a(v[t[0] * 3], v[t[0] * 3 + 1], v[t[0] * 3 + 2]);
        const Vec3 b(v[t[1] * 3], v[t[1] * 3 + 1], v[t[1] * 3 + 2]);
        const Vec3 c(v[t[2] * 3], v[t[2] * 3 + 1], v[t[2] * 3 + 2]);
        Plane plane;
        // Corners that give no plane, such as three on one line, cannot be hit and are passed
        // over.
        if (!plane.setFromPoints(a, b, c)) continue;
        Vec3 p;
        float tHit = 0.0f;
        if (!plane.intersectRay(line, p, &tHit)) continue;
        // Only a nearer hit replaces the one held, and at equal distance the earlier triangle
        // wins. Testing this first spares the edge tests for triangles that lie behind.
        if (hit.found && hit.t <= tHit) continue;
        // Inside when p lies on the inner side of all three edges, or within
        // a hair of one: a line along the edge two triangles share must meet
        // one of them, and rounding can put its point a little outside both.
        const Vec3 n0 = plane.normal;
        // The edges run in the same turn as the corners that set the plane, so the inner side has
        // the same sign for all three.
        if (outsideEdge(a, b, p, n0, slack) || outsideEdge(b, c, p, n0, slack) || outsideEdge(c, a, p, n0, slack))
            continue;
        hit.found = true;
        hit.t = tHit;
        hit.point = p;
        hit.normal = n0;
        // The first triangle hit in index order is enough here; it need not be the nearest along
        // the line.
        if (firstOnly) break;
    }
    return hit.found;
}

// ---------------------------------------------------------------- MeshNode

MeshNode::MeshNode() = default;

MeshNode::~MeshNode() {
    // A node that holds batch records may still be queued for the flush, which would then read
    // freed memory.
    if (!batches.empty()) unregisterBatchedNode(this);
    if (displayList != 0) glCalls.deleteLists(displayList, 1);
}

void MeshNode::addNamedFrame(const std::string& frameName, const Matrix4x3& m) { frames.push_back({frameName, m}); }
// The cast is unchecked, so the node passed must be a MeshNode. Parent and child links are plain
// pointers: linkMeshNodes takes them from the list that owns the nodes, and that list must outlive
// their use.
void MeshNode::setParent(ModelNode* node) { parent = static_cast<MeshNode*>(node); }
void MeshNode::addChild(ModelNode* node) { children.push_back(static_cast<MeshNode*>(node)); }

bool MeshNode::read(Stream& s, ModelReader& r) {
    if (!readCommon(s, r)) return false;
    if (!rdString(s, r, parentName) || !rdMatrix(s, r, pivotPlacement) || !rdMatrix(s, r, pivotInverse)) return false;
    if (!rdFrames(s, r, frames) || !rdJoint(s, r, slideJoint) || !rdJoint(s, r, hingeJoint)) return false;
    if (!rdMaterial(s, r, material) || !rdString(s, r, textureName) || !rdBounds(s, r, meshBounds)) return false;
    if (!rdArray(s, r, positions) || !rdArray(s, r, normals)) return false;
    uint32_t groupCount = 0;
    // The least a group can take: a 12-byte tag and the 4-byte count of its vertex list.
    if (!rdCount(s, r, 16, groupCount)) return false;
    vertexGroups.resize(groupCount);
    const uint32_t vertices = vertexCount();
    for (VertexGroup& g : vertexGroups) {
        if (!rd(s, r, g.tag, 12) || !rdArray(s, r, g.vertices)) return false;
        for (uint32_t v : g.vertices)
            if (v >= vertices) return r.fail(ModelReadError::IndexOutOfRange);
    }
    if (!checkTriangles(vertices, r)) return false;
    // Normals have three components per vertex like the positions, but checkTriangles does not
    // look at them.
    if (!triangles.empty() && normals.size() < (uint64_t(maxVertexIndex) + 1) * 3)
        return r.fail(ModelReadError::ArraysTooShort);
    // Only a node with vertex groups keeps this second copy of its positions as read.
    if (!vertexGroups.empty()) basePositions = positions;
    return true;
}

void MeshNode::write(Stream& s) const {
    writeCommon(s);
    wrString(s, parentName);
    pivotPlacement.write(s);
    pivotInverse.write(s);
    wrFrames(s, frames);
    wrJoint(s, slideJoint);
    wrJoint(s, hingeJoint);
    wrMaterial(s, material);
    wrString(s, textureName);
    meshBounds.write(s);
    wrArray(s, positions);
    wrArray(s, normals);
    writeU32(s, uint32_t(vertexGroups.size()));
    for (const VertexGroup& g : vertexGroups) {
        s.write(g.tag, 12);
        wrArray(s, g.vertices);
    }
}

// Fills the node with one small triangle in the plane y = 0, its normals along +y. The arrays
// agree as checkTriangles would demand: highest index 2, three vertices, six texture coordinates.
void MeshNode::makePlaceholder() {
    positions = {0.0f, 0.0f, 0.0f, 0.2f, 0.0f, 0.0f, 0.1f, 0.0f, 0.2f};
    normals = {0, 32767, 0, 0, 32767, 0, 0, 32767, 0};
    triangles = {0, 1, 2};
    texCoords = {0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f};
    maxVertexIndex = 2;
    std::vector<Vec3> points = {Vec3(0, 0, 0), Vec3(0.2f, 0, 0), Vec3(0.1f, 0, 0.2f)};
    bounds.fit(points);
    // Set after the fit, so that line tests use the sphere.
    bounds.kind = 0;
    meshBounds = bounds;
}

void MeshNode::collectTree(std::vector<MeshNode*>& out) {
    // Iterative, so that a hostile tree depth cannot exhaust the stack.
    std::vector<MeshNode*> stack{this};
    while (!stack.empty()) {
        MeshNode* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        // Children are pushed last to first so that they come off the stack in their own order. A
        // root with children A and B, where A has a child C, gives root, A, C, B. Nodes are added
        // to what the output already holds.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
    }
}

// Gives each distinct position once, compared exactly. The result is sorted by x, then y, then z,
// so its indices no longer match the node's vertex indices.
void MeshNode::uniquePositions(std::vector<Vec3>& out) const {
    out.clear();
    for (size_t i = 0; i + 2 < positions.size(); i += 3) out.emplace_back(positions[i], positions[i + 1], positions[i + 2]);
    auto less = [](const Vec3& a, const Vec3& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    };
    // std::unique removes only neighbours that are equal, so equal points must be brought together
    // first.
    std::sort(out.begin(), out.end(), less);
    out.erase(std::unique(out.begin(), out.end(),
                          [](const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }),
              out.end());
}

// The first frame of a name wins, so one added later under the same name is not found. The pointer
// holds only until the frame list changes.
const NamedFrame* MeshNode::findFrame(const std::string& frameName) const {
    for (const NamedFrame& f : frames)
        if (f.name == frameName) return &f;
    return nullptr;
}

bool MeshNode::lineTest(const Line& line, bool firstOnly, Hit& hit) const {
    if (triangles.empty()) return false;
    return lineTestVertices(positions.data(), line, firstOnly, hit);
}

// ---------------------------------------------------------------- SkinnedMeshNode

bool SkinnedMeshNode::read(Stream& s, ModelReader& r) {
    // Done before anything is read, because a read that fails halfway returns before sortBones,
    // which would otherwise forget the old layout.
    forgetSkinLayout();
    if (!readCommon(s, r)) return false;
    uint32_t boneTotal = 0;
    // The least a bone can take: two empty strings, the pivot, the inverse bind matrix, a frame
    // count of 0 and the bounds.
    if (!rdCount(s, r, 2 + 2 + 12 + 48 + 4 + BoundingVolumes::kStreamSize, boneTotal)) return false;
    if (boneTotal > kMaxSkinBones) return r.fail(ModelReadError::TooManyBones);
    bones.resize(boneTotal);
    for (SkinBone& b : bones) {
        if (!rdString(s, r, b.name) || !rdString(s, r, b.parentName) || !rd(s, r, &b.pivot, 12) ||
            !rdMatrix(s, r, b.inverseBind) || !rdFrames(s, r, b.frames) || !rdBounds(s, r, b.bounds))
            return false;
        if (r.bones) {
            const int32_t id = r.bones->boneId(b.name, true);
            // An empty parent name becomes id 0, which checkBoneTree takes as the end of a chain.
            // That is why a real bone must get an id above 0.
            const int32_t parentId = b.parentName.empty() ? 0 : r.bones->boneId(b.parentName, true);
            if (id <= 0 || (!b.parentName.empty() && parentId <= 0)) return r.fail(ModelReadError::NoBoneId);
            b.id = uint32_t(id);
            b.parentId = uint32_t(parentId);
        }
    }
    if (!rdArray(s, r, bindPositions)) return false;
    uint32_t weightTotal = 0;
    // The least a weight can take: the kind, one bone byte and one float.
    if (!rdCount(s, r, 1 + 1 + 4, weightTotal)) return false;
    weights.resize(weightTotal);
    for (VertexWeights& w : weights) {
        uint8_t kind = 0;
        if (!rdU8(s, r, kind)) return false;
        const uint32_t n = influenceCount(kind);
        if (n == 0) return r.fail(ModelReadError::BadWeight);
        w.kind = kind;
        uint8_t fileBones[4] = {0, 0, 0, 0};
        if (!rd(s, r, fileBones, n) || !rd(s, r, w.weight, n * 4)) return false;
        for (uint32_t k = 0; k < n; ++k) {
            // The index counts bones in file order; sortBones renumbers it once the bones are
            // sorted.
            if (fileBones[k] >= bones.size()) return r.fail(ModelReadError::BadWeight);
            w.bone[k] = fileBones[k];
        }
    }
    if (!rdArray(s, r, duplicates) || !rdArray(s, r, smoothing)) return false;
    uint32_t groupTotal = 0;
    if (!rdCount(s, r, 12 + 48 + 2, groupTotal)) return false;
    materialGroups.resize(groupTotal);
    for (SkinMaterialGroup& g : materialGroups) {
        if (!rdU32(s, r, g.triangleCount) || !rdU32(s, r, g.lowVertex) || !rdU32(s, r, g.highVertex) ||
            !rdMaterial(s, r, g.material) || !rdString(s, r, g.textureName))
            return false;
    }

    // Consistency: every bind vertex has its weights; duplicates copy bind
    // vertices; the skinned vertices cover what the triangles use.
    if (weights.size() < bindPositions.size()) return r.fail(ModelReadError::ArraysTooShort);
    for (uint32_t d : duplicates)
        if (d >= bindPositions.size()) return r.fail(ModelReadError::IndexOutOfRange);
    const uint32_t vertices = skinVertexCount();
    if (!checkTriangles(vertices, r)) return false;
    uint64_t groupTriangles = 0;
    for (const SkinMaterialGroup& g : materialGroups) {
        // Summed in 64 bits, so that large counts cannot wrap round to a small total and pass the
        // check below.
        groupTriangles += g.triangleCount;
        // Without vertices the limit is still 1, so a group with the range 0 to 0 is accepted in
        // an empty node.
        if (g.lowVertex > g.highVertex || g.highVertex >= std::max<uint32_t>(vertices, 1))
            return r.fail(ModelReadError::IndexOutOfRange);
    }
    // The groups may cover fewer triangles than the node has, but not more.
    if (groupTriangles > triangleCount()) return r.fail(ModelReadError::IndexOutOfRange);
    if (!checkSmoothing(r)) return false;
    if (!checkBoneTree(r)) return false;
    // findBone searches by halves and needs this order. The weights' bone indices were checked
    // above, so each can be renumbered.
    sortBones();
    // Both numbers are needed: a node without triangles skips the check of its highest index,
    // which may then lie above its vertex count.
    reserveSkinBuffers(std::max(maxVertexIndex + 1, vertices));
    return true;
}

bool SkinnedMeshNode::checkBoneTree(ModelReader& r) const {
    // Bone parents must end at a bone without a parent (or one not in the
    // node). A parent id names the first bone of that id. Each bone is walked
    // once: a walk stops at a bone already known to end well, and meeting a
    // bone of the walk in progress is a loop.
    enum : uint8_t { kUnseen, kOnWalk, kEndsWell };
    constexpr int32_t kNone = -1;
    std::vector<int32_t> firstOfId;
    auto indexOfId = [&](uint32_t id) {
        return id < firstOfId.size() ? firstOfId[id] : kNone;
    };
    uint32_t highest = 0;
    for (const SkinBone& b : bones) highest = std::max(highest, b.id);
    firstOfId.assign(size_t(highest) + 1, kNone);
    // Runs backwards so that the lowest index of an id is written last and stays.
    for (size_t i = bones.size(); i-- > 0;) firstOfId[bones[i].id] = int32_t(i);
    std::vector<uint8_t> state(bones.size(), kUnseen);
    std::vector<int32_t> walk;
    for (size_t start = 0; start < bones.size(); ++start) {
        walk.clear();
        int32_t at = int32_t(start);
        while (at != kNone && state[size_t(at)] == kUnseen) {
            state[size_t(at)] = kOnWalk;
            walk.push_back(at);
            const uint32_t parent = bones[size_t(at)].parentId;
            at = parent == 0 ? kNone : indexOfId(parent);
        }
        // With bone 1 under bone 2 and bone 2 under bone 1, the walk marks both and comes back to
        // the first, still marked as on the walk. A bone that is its own parent is caught the same
        // way.
        if (at != kNone && state[size_t(at)] == kOnWalk) return r.fail(ModelReadError::BadBoneTree);
        for (int32_t b : walk) state[size_t(b)] = kEndsWell;
    }
    return true;
}

// The list holds a group count, then for each group a face count, its faces, a vertex count and
// its vertices. So 1, 2, 0, 1, 3, 0, 1, 2 is one group with faces 0 and 1 and vertices 0, 1 and 2.
// Entries after the last group are not looked at.
bool SkinnedMeshNode::checkSmoothing(ModelReader& r) const {
    if (smoothing.empty()) return true;
    size_t p = 0;
    const size_t n = smoothing.size();
    auto next = [&](uint32_t& v) {
        if (p >= n) return false;
        v = smoothing[p++];
        return true;
    };
    uint32_t groups = 0;
    next(groups);
    const uint32_t faces = triangleCount(), vertices = skinVertexCount();
    for (uint32_t g = 0; g < groups; ++g) {
        uint32_t count = 0, v = 0;
        // The count has been taken from the list by the time it is compared, so n - p is exactly
        // the number of entries that follow it.
        if (!next(count) || count > n - p) return r.fail(ModelReadError::IndexOutOfRange);
        for (uint32_t k = 0; k < count; ++k)
            if (!next(v) || v >= faces) return r.fail(ModelReadError::IndexOutOfRange);
        if (!next(count) || count > n - p) return r.fail(ModelReadError::IndexOutOfRange);
        for (uint32_t k = 0; k < count; ++k)
            if (!next(v) || v >= vertices) return r.fail(ModelReadError::IndexOutOfRange);
    }
    return true;
}

void SkinnedMeshNode::write(Stream& s) const {
    writeCommon(s);
    // The file names a weight's bones by a byte. After sorting, a weight may
    // use a bone past index 255: then the bones that weights use are written
    // first, so that their indices fit again (a file holds at most 256 of them).
    std::vector<uint32_t> order(bones.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Maps a bone's index in memory to its place in the file; the two are the same unless the
    // order changes below.
    std::vector<uint32_t> fileIndex(order);
    bool wide = false;
    for (const VertexWeights& w : weights)
        for (uint32_t k = 0; k < influenceCount(w.kind); ++k) wide = wide || w.bone[k] > 255;
    if (wide) {
        std::vector<uint8_t> used(bones.size(), 0);
        for (const VertexWeights& w : weights)
            for (uint32_t k = 0; k < influenceCount(w.kind); ++k)
                if (w.bone[k] < used.size()) used[w.bone[k]] = 1;
        // With 300 bones of which weights use 2 and 290, the order becomes 2, 290, 0, 1, 3 and so
        // on, and bone 290 is written as index 1. The used bones keep their order among
        // themselves.
        std::stable_partition(order.begin(), order.end(), [&](uint32_t b) { return used[b] != 0; });
        for (uint32_t k = 0; k < order.size(); ++k) fileIndex[order[k]] = k;
    }
    writeU32(s, uint32_t(bones.size()));
    for (uint32_t index : order) {
        // Bone ids are not written, only names; the reader gets the ids from the names again.
        const SkinBone& b = bones[index];
        wrString(s, b.name);
        wrString(s, b.parentName);
        s.write(&b.pivot, 12);
        b.inverseBind.write(s);
        wrFrames(s, b.frames);
        b.bounds.write(s);
    }
    wrArray(s, bindPositions);
    writeU32(s, uint32_t(weights.size()));
    for (const VertexWeights& w : weights) {
        const uint32_t n = influenceCount(w.kind);
        writeU8(s, uint8_t(w.kind));
        uint8_t fileBones[4] = {0, 0, 0, 0};
        for (uint32_t k = 0; k < n; ++k)
            fileBones[k] = uint8_t(std::min<uint32_t>(w.bone[k] < fileIndex.size() ? fileIndex[w.bone[k]] : w.bone[k], 255));
        s.write(fileBones, n);
        s.write(w.weight, n * 4);
    }
    wrArray(s, duplicates);
    wrArray(s, smoothing);
    writeU32(s, uint32_t(materialGroups.size()));
    for (const SkinMaterialGroup& g : materialGroups) {
        writeU32(s, g.triangleCount);
        writeU32(s, g.lowVertex);
        writeU32(s, g.highVertex);
        wrMaterial(s, g.material);
        wrString(s, g.textureName);
    }
}

// Needs the bones sorted by id, as sortBones leaves them. Returns the first bone of that id, or -1
// when the node has none.
int32_t SkinnedMeshNode::findBone(uint32_t id) const {
    auto it = std::lower_bound(bones.begin(), bones.end(), id, [](const SkinBone& b, uint32_t v) { return b.id < v; });
    return it != bones.end() && it->id == id ? int32_t(it - bones.begin()) : -1;
}

void SkinnedMeshNode::sortBones() {
    std::vector<uint32_t> order(bones.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable, so bones that share an id keep their order and the first of them remains the one
    // that is found.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return bones[a].id < bones[b].id; });
    std::vector<uint16_t> newIndex(bones.size());
    std::vector<SkinBone> sorted;
    sorted.reserve(bones.size());
    for (uint32_t k = 0; k < order.size(); ++k) {
        // Maps old index to new. Ids 7, 3, 5 sort to the old indices 1, 2, 0, so old bone 0 moves
        // to place 2, bone 1 to 0 and bone 2 to 1.
        newIndex[order[k]] = uint16_t(k);
        sorted.push_back(std::move(bones[order[k]]));
    }
    bones = std::move(sorted);
    // Weights name bones by index, so they must follow the move or the vertices would hang on
    // other bones.
    for (VertexWeights& w : weights) {
        const uint32_t n = influenceCount(w.kind);
        for (uint32_t k = 0; k < n; ++k)
            if (w.bone[k] < newIndex.size()) w.bone[k] = newIndex[w.bone[k]];
    }
    forgetSkinLayout();
}

// The node must have been skinned into the shared buffer just before: the size check shows only
// that the buffer is long enough, not whose skin it holds.
bool SkinnedMeshNode::lineTest(const Line& line, bool firstOnly, Hit& hit) const {
    if (triangles.empty() || skinnedPositions.size() < size_t(maxVertexIndex + 1) * 3) return false;
    return lineTestVertices(skinnedPositions.data(), line, firstOnly, hit);
}

// ---------------------------------------------------------------- files

namespace {

template <typename NodeT>
bool readNodes(Stream& s, ModelReader& r, ModelNodeList& out) {
    int32_t count = 0;
    if (s.read(&count, 4) != 4) return r.fail(ModelReadError::Truncated);
    // A count of zero or less is refused without an error being reported to the reader here.
    if (count <= 0) return false;
    if (uint32_t(count) > kMaxModelNodes) return r.fail(ModelReadError::TooManyNodes);
    // Even an empty record takes more than 200 bytes.
    if (uint64_t(count) * 200 > s.remaining()) return r.fail(ModelReadError::CountTooLarge);
    // The nodes gather in a list of their own and are handed over only when all were read, so a
    // failure leaves the caller's list as it was.
    ModelNodeList nodes;
    nodes.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        auto node = std::make_unique<NodeT>();
        if (!node->read(s, r)) return false;
        nodes.push_back(std::move(node));
    }
    for (auto& n : nodes) out.push_back(std::move(n));
    return true;
}

}  // namespace

// The records do not say which kind of node they hold, so the caller has to pick the matching
// function.
bool readMeshNodes(Stream& s, ModelReader& r, ModelNodeList& out) { return readNodes<MeshNode>(s, r, out); }
bool readSkinnedNodes(Stream& s, ModelReader& r, ModelNodeList& out) { return readNodes<SkinnedMeshNode>(s, r, out); }

void writeModelFile(Stream& s, const std::vector<const ModelNode*>& nodes) {
    const int32_t count = int32_t(nodes.size());
    s.write(&count, 4);
    for (const ModelNode* n : nodes) n->write(s);
}

// All nodes must be MeshNodes. The first is the root and is not given a parent; a node without a
// parent name is hung below it. A node whose parent is not found, or whose link would close a
// loop, stays a root of its own.
bool linkMeshNodes(const ModelNodeList& nodes, ModelReader& r) {
    if (nodes.empty()) return true;
    const size_t count = nodes.size();
    constexpr size_t kNone = SIZE_MAX;
    // The first two nodes of each name: a node's parent is the first other
    // node of its parent's name.
    std::unordered_map<std::string_view, std::array<size_t, 2>> byName;
    // The keys are views of the nodes' own names, so no name may change while the map is in use.
    byName.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto [it, inserted] = byName.try_emplace(nodes[i]->name, std::array<size_t, 2>{i, kNone});
        // With two nodes named "arm" at 2 and 5, children of "arm" go to 2; if node 2 itself asks
        // for a parent named "arm", it gets 5 rather than itself.
        if (!inserted && it->second[1] == kNone) it->second[1] = i;
    }
    // The root of each node's tree so far, with the paths shortened as they
    // are walked. A node is linked at its own turn only, so it is a root then,
    // and a link would close a loop exactly when the parent's root is the node.
    std::vector<size_t> rootLink(count);
    for (size_t i = 0; i < count; ++i) rootLink[i] = i;
    auto rootOf = [&](size_t i) {
        size_t root = i;
        while (rootLink[root] != root) root = rootLink[root];
        // Points each node passed on the way straight at the root, so that long chains are not
        // walked again in full.
        while (rootLink[i] != root) {
            const size_t next = rootLink[i];
            rootLink[i] = root;
            i = next;
        }
        return root;
    };
    for (size_t i = 1; i < count; ++i) {
        auto* node = static_cast<MeshNode*>(nodes[i].get());
        size_t parent = 0;
        if (node->hasParentName()) {
            auto it = byName.find(node->parentName);
            if (it == byName.end()) continue;
            parent = it->second[0] != i ? it->second[0] : it->second[1];
            if (parent == kNone) continue;
        }
        // If nodes 1 and 2 name each other as parent, node 1 is linked below 2 first. At node 2's
        // turn the root of node 1 is node 2 itself, so that link is left out.
        if (rootOf(parent) == i) continue;
        nodes[parent]->addChild(node);
        node->setParent(nodes[parent].get());
        node->clearParentName();
        rootLink[i] = rootOf(parent);
    }
    // Called on the first node once all links are made, but before the depth check, so it runs
    // even for a tree that is then refused.
    nodes[0]->onLinked();

    // Depth of every tree, walked from its root without recursion.
    std::vector<std::pair<const MeshNode*, uint32_t>> stack;
    for (const auto& n : nodes) {
        const auto* mesh = static_cast<const MeshNode*>(n.get());
        // Only roots start a walk, unlinked nodes among them, so each tree is measured once. The
        // walk ends because no loop was linked.
        if (mesh->parent) continue;
        stack.emplace_back(mesh, 1u);
        while (!stack.empty()) {
            auto [at, depth] = stack.back();
            stack.pop_back();
            // A root has depth 1. On failure the links made above remain in place.
            if (depth > kMaxModelDepth) return r.fail(ModelReadError::TooDeep);
            for (const MeshNode* c : at->children) stack.emplace_back(c, depth + 1);
        }
    }
    return true;
}
