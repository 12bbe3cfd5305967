#pragma once
// Model nodes: the shared, cached pieces of a model file. A rigid model
// (".mdr") is a list of MeshNode records linked into a tree by parent name; a
// skinned model (".mds") is a list of SkinnedMeshNode records whose vertices
// follow a skeleton of bones. The readers take the file as hostile: every
// count is bounded by the bytes that remain, every index is checked against
// what it indexes, and a record that fails a check fails the whole file. The
// writers produce exactly what the readers accept (the data generator uses
// them).
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/math/bounding_volumes.h"
#include "core/math/matrix.h"
#include "core/math/vec3.h"
#include "engine/models/material.h"
#include "engine/models/skin_layout.h"

class Stream;
class ResourceManager;
class SkinnedMeshInstance;
class Line;
struct MeshDrawRecord;

using ModelBounds = BoundingVolumes;

struct NamedFrame {
    std::string name;
    Matrix4x3 frame;
};

struct AxisLimit {
    uint8_t locked = 0;
    uint8_t limited = 0;
    float min = 0.0f;
    float max = 0.0f;
};

// A joint moves about (or along) its first axis that is not locked.
struct JointLimits {
    AxisLimit axes[3];
    int32_t freeAxis() const { return !axes[0].locked ? 0 : (!axes[1].locked ? 1 : 2); }
};

struct VertexGroup {
    float tag[3] = {0, 0, 0};
    std::vector<uint32_t> vertices;
};

// Bones and weights of one bind-pose vertex; only the first influenceCount(kind)
// entries mean anything. A file names bones by a byte (its own bone order);
// once the bones are sorted by id an index may pass 255, so it is kept wider.
struct VertexWeights {
    uint32_t kind = 0;
    uint16_t bone[4] = {0, 0, 0, 0};
    float weight[3] = {0, 0, 0};
};
// Number of influences of each weight kind (0..4); 0 for any other kind.
uint32_t influenceCount(uint32_t kind);
constexpr uint32_t kMaxWeightKind = 4;

struct SkinBone {
    uint32_t id = 0;
    uint32_t parentId = 0;  // 0: none
    Vec3 pivot;
    Matrix4x3 inverseBind;
    std::vector<NamedFrame> frames;
    ModelBounds bounds;
    // The names as read; kept so that the file can be written back.
    std::string name;
    std::string parentName;
};

struct SkinMaterialGroup {
    uint32_t triangleCount = 0;
    uint32_t lowVertex = 0;
    uint32_t highVertex = 0;
    std::string textureName;
    MaterialState material;
};

// Most nodes one model file may hold, and the deepest a rigid model's node
// tree may link (a vehicle's hull, turret, gun and muzzle are four levels).
constexpr uint32_t kMaxModelNodes = 1024;
constexpr uint32_t kMaxModelDepth = 32;
// Most bones one skinned node may hold: one per bone id (ids 1 to 511).
constexpr uint32_t kMaxSkinBones = 511;

// Why a model file was refused.
enum class ModelReadError : uint8_t {
    None,
    Truncated,        // the file ends inside a record
    CountTooLarge,    // a count the remaining bytes cannot hold
    IndexOutOfRange,  // a triangle, group, duplicate or smoothing index past its array
    BadWeight,        // a weight kind above 4 or a bone index past the bones
    BadBoneTree,      // bone parents that loop
    ArraysTooShort,   // fewer positions, normals or texture coordinates than the triangles use
    TooManyNodes,     // more than kMaxModelNodes node records
    TooDeep,          // a node tree deeper than kMaxModelDepth
    TooManyBones,     // more than kMaxSkinBones bones in a node
    NoBoneId,         // a bone name that got no id (the file's allowance or the id space used up)
};
const char* modelReadErrorText(ModelReadError e);

// Reading context of one file: the bone-name table (for skinned files) and
// the first error met.
struct ModelReader {
    ResourceManager* bones = nullptr;
    ModelReadError error = ModelReadError::None;
    bool fail(ModelReadError e) {
        if (error == ModelReadError::None) error = e;
        return false;
    }
};

class ModelNode {
public:
    std::string name;
    ModelBounds bounds;
    std::vector<uint16_t> triangles;
    std::vector<float> texCoords;
    uint32_t maxVertexIndex = 0;
    std::map<std::string, std::string> properties;

    ModelNode() = default;
    virtual ~ModelNode() = default;
    ModelNode(const ModelNode&) = delete;
    ModelNode& operator=(const ModelNode&) = delete;

    virtual void addNamedFrame(const std::string&, const Matrix4x3&) {}
    virtual void onLinked() {}
    virtual void setParent(ModelNode*) {}
    virtual void addChild(ModelNode*) {}
    virtual bool isRoot() const { return true; }
    virtual bool hasParentName() const { return false; }
    virtual bool parentNameIs(const std::string&) const { return false; }
    virtual void clearParentName() {}
    struct Hit {
        float t = 0.0f;
        Vec3 point;
        Vec3 normal;
        Vec3 direction;
        bool found = false;
    };
    virtual bool lineTest(const Line& line, bool firstOnly, Hit& hit) const = 0;
    virtual uint32_t boneCount() const { return 0; }
    // Reads one record; false (with the reason in `reader`) for a record that
    // is cut short or fails a check.
    virtual bool read(Stream& s, ModelReader& reader) = 0;
    virtual void write(Stream& s) const = 0;
    virtual bool isSkinned() const { return false; }

    // Property lookups with a default.
    std::string propertyText(const std::string& key, const std::string& fallback) const;
    int32_t propertyInt(const std::string& key, int32_t fallback) const;
    float propertyFloat(const std::string& key, float fallback) const;

    uint32_t triangleCount() const { return uint32_t(triangles.size() / 3); }
    // Line test of the triangles over the given vertex array (three floats per
    // vertex), after the bounds shape.
    bool lineTestVertices(const float* vertices, const Line& line, bool firstOnly, Hit& hit) const;

protected:
    bool readCommon(Stream& s, ModelReader& reader);
    void writeCommon(Stream& s) const;
    // Every triangle index is within `vertexCount` and maxVertexIndex.
    bool checkTriangles(uint32_t vertexCount, ModelReader& reader) const;
};

class MeshNode : public ModelNode {
public:
    std::string parentName;
    MeshNode* parent = nullptr;
    std::vector<MeshNode*> children;
    Matrix4x3 pivotPlacement;
    Matrix4x3 pivotInverse;
    ModelBounds meshBounds;
    std::string textureName;
    MaterialState material;
    std::vector<NamedFrame> frames;
    JointLimits slideJoint;
    JointLimits hingeJoint;
    int32_t boneId = -1;
    std::vector<VertexGroup> vertexGroups;
    uint8_t deformed = 0;
    std::vector<float> basePositions;
    std::vector<float> positions;
    std::vector<int16_t> normals;
    std::map<uint32_t, std::vector<MeshDrawRecord>> batches;
    uint32_t displayList = 0;

    MeshNode();
    ~MeshNode() override;

    void addNamedFrame(const std::string& frameName, const Matrix4x3& m) override;
    void setParent(ModelNode* node) override;
    void addChild(ModelNode* node) override;
    bool isRoot() const override { return parent == nullptr; }
    bool hasParentName() const override { return !parentName.empty(); }
    bool parentNameIs(const std::string& n) const override { return parentName == n; }
    void clearParentName() override { parentName.clear(); }
    bool lineTest(const Line& line, bool firstOnly, Hit& hit) const override;
    bool read(Stream& s, ModelReader& reader) override;
    void write(Stream& s) const override;

    // One small triangle so that a missing model still draws.
    void makePlaceholder();
    // This node, then each child's subtree, depth first.
    void collectTree(std::vector<MeshNode*>& out);
    // Distinct vertex positions ordered by x, then y, then z.
    void uniquePositions(std::vector<Vec3>& out) const;
    uint32_t vertexCount() const { return uint32_t(positions.size() / 3); }
    // The frame of that name, or null.
    const NamedFrame* findFrame(const std::string& frameName) const;
};

class SkinnedMeshNode : public ModelNode {
public:
    std::vector<SkinBone> bones;
    std::vector<VertexWeights> weights;
    std::vector<Vec3> bindPositions;
    std::vector<uint32_t> duplicates;
    std::vector<uint32_t> smoothing;
    std::vector<SkinMaterialGroup> materialGroups;

    uint32_t boneCount() const override { return uint32_t(bones.size()); }
    bool lineTest(const Line& line, bool firstOnly, Hit& hit) const override;
    bool read(Stream& s, ModelReader& reader) override;
    void write(Stream& s) const override;
    bool isSkinned() const override { return true; }

    // Vertices the skinning writes: the bind-pose ones, then the duplicates.
    uint32_t skinVertexCount() const { return uint32_t(bindPositions.size() + duplicates.size()); }
    // Index into `bones` of the bone with that id; -1 when none.
    int32_t findBone(uint32_t id) const;
    // Sorts the bones by id and renumbers every weight's bone indices to match.
    void sortBones();

    // Vertices a skin buffer holds: every skinned vertex and every index.
    uint32_t skinBufferVertices() const { return std::max(skinVertexCount(), maxVertexIndex + 1); }
    // Skinning into the shared buffers, one figure at a time; normals too
    // unless skipped or in the shadow map's depth pass.
    void skin(const SkinnedMeshInstance& instance, bool skipNormals) const;
    void restPose() const;
    void computeNormals() const;
    // The same into a caller's buffers of skinBufferVertices() x 3 floats.
    void skinPositions(const SkinnedMeshInstance& instance, float* positions) const;
    void restPositions(float* positions) const;
    void computeNormals(const float* positions, float* normals) const;
    // A bone frame in the instance's pose; false when no bone has that frame.
    bool frameTransform(const std::string& frameName, Matrix4x3& out, const SkinnedMeshInstance& instance) const;
    // The skin matrix of bone index b in the instance's pose, and the index of
    // the bone whose pose gave it (-1 when the walk ended without a bone).
    Matrix4x3 skinMatrix(uint32_t b, const SkinnedMeshInstance& instance, int32_t& poseBone) const;
    // The vertices laid out for skinning, made on first use and again when
    // the positions or weights are other arrays; a node whose weights are
    // changed in place calls forgetSkinLayout().
    const SkinLayout& skinLayout() const;
    void forgetSkinLayout() { layout.clear(); }
    // Where the frame of that name is: bone index and index among its frames.
    struct FramePlace {
        uint32_t bone = 0;
        uint32_t frame = 0;
        bool found = false;
    };
    FramePlace findFrame(const std::string& frameName) const;

private:
    mutable SkinLayout layout;

    bool checkSmoothing(ModelReader& reader) const;
    // Bone parents end at a root: no loops.
    bool checkBoneTree(ModelReader& reader) const;
};

// The two buffers all skinned figures share (three floats per vertex).
extern std::vector<float> skinnedPositions;
extern std::vector<float> skinnedNormals;
// Grows both to hold `vertices` vertices; they never shrink.
void reserveSkinBuffers(uint32_t vertices);

using ModelNodeList = std::vector<std::unique_ptr<ModelNode>>;

// A whole file: reading (node count, then the records; false with the reason
// for a file that is empty or fails a check; the nodes read are appended to
// `out`) and writing.
bool readMeshNodes(Stream& s, ModelReader& reader, ModelNodeList& out);
bool readSkinnedNodes(Stream& s, ModelReader& reader, ModelNodeList& out);
void writeModelFile(Stream& s, const std::vector<const ModelNode*>& nodes);

// Links rigid nodes into a tree by parent name (the first node is the root);
// a link that would close a loop is refused and the node stays unlinked. Runs
// in about linear time. False (TooDeep in `reader`) when a tree it made is
// deeper than kMaxModelDepth; the links stay, and the caller drops the nodes.
bool linkMeshNodes(const ModelNodeList& nodes, ModelReader& reader);
