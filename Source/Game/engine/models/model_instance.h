#pragma once
// Model instances: the per-object state over the shared, cached model nodes.
// A rigid model is instanced as a tree of MeshInstance nodes mirroring the
// model's node tree; a skinned model as one SkinnedMeshInstance carrying the
// animation and the bone pose. Instances hold the level of detail, the joint
// motion, texture overrides and variants, one-draw hiding, texture scrolling
// and the decals projected onto them.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/math/shape.h"
#include "engine/images/image.h"
#include "engine/models/model_node.h"

class AnimationClipRef;
class DecalMesh;
class Stream;
class SkinnedMeshInstance;

// One line-test hit against an instance node.
struct ModelHit {
    class ModelInstance* instance = nullptr;
    float t = 0.0f;
    Vec3 worldPoint, worldNormal, worldDirection;
    Vec3 localPoint, localNormal, localDirection;
};

// A decal projected onto a model node, as saved and re-applied.
struct ModelDecal {
    std::string nodeName;
    Vec3 position;
    Vec3 direction;
    float width = 0.0f, height = 0.0f, depth = 0.0f;
    uint8_t hasUp = 0;
    Vec3 up;
    std::string textureName;
    uint32_t kind = 0;  // 0..3
    uint32_t id = 0;

    bool equals(const ModelDecal& other) const;
    void write(Stream& s) const;
    // False for a record cut short (the fields read so far stay).
    bool read(Stream& s);
};

// The stack of texture-variant limits (0 means no limit).
void pushTextureVariantLimit(int32_t value);
void popTextureVariantLimit();
int32_t topTextureVariantLimit();
void clearTextureVariantLimits();

// Rigid nodes queued for the batched draw this frame: each node is
// registered once; the flush draws every node's queued records texture by
// texture and empties the registry.
void registerBatchedNode(MeshNode* node);
// A node that goes while queued leaves the registry, so the next flush never
// reads a freed node's records.
void unregisterBatchedNode(MeshNode* node);
size_t batchedNodeCount();
void flushBatchedNodes();
// Drops the queued records without drawing them.
void forgetBatchedNodes();

// Appends "-lod-" and n when n is 1 or more.
void appendLodSuffix(std::string& s, int32_t n);

class ModelInstance {
public:
    std::vector<ModelNode*> lods;
    ModelNode* baseNode = nullptr;
    ModelNode* currentNode = nullptr;
    uint8_t hasTransform = 0;
    uint8_t passSplit = 1;
    Matrix4x3 transform;
    std::vector<TextureRef> textures;
    std::unique_ptr<std::vector<std::unique_ptr<DecalMesh>>> decals;

    ModelInstance();
    virtual ~ModelInstance();
    ModelInstance(const ModelInstance&) = delete;
    ModelInstance& operator=(const ModelInstance&) = delete;

    virtual void setLod(int32_t i);
    virtual void setLodClamped(int32_t i);
    virtual void draw(const Vec3& position, float alpha) = 0;
    virtual const ModelBounds* bounds() const;
    virtual void clearDrawn() { passSplit = 0; }
    virtual bool findNodeTransform(const std::string& name, Matrix4x3& out, bool fallback);
    virtual void pushNodeTransform() = 0;
    virtual bool accumulateNodeTransform(const std::string& name, Matrix4x3& out) = 0;
    virtual bool lineTest(const Line& line, std::vector<ModelHit>& hits, bool recurse, bool firstOnly,
                          const Matrix4x3& matrix) = 0;

    // ---- Node queries: what a world object asks of the model it is drawn
    // with (the muzzle of a weapon in a soldier's hand, of a vehicle's gun) ----
    // Poses the instance for a query. `anim` is the animation state that
    // carries the model: the skinned instance of the figure holding it, posed
    // now and placed in the world by the figure's display pose. A rigid tree
    // is put at anim's bone named like the model, every node's world matrix
    // stored; without anim it stands on its own transforms. A skinned
    // instance brings its own bone pose up to date and needs no anim.
    virtual void poseForNodeQuery(SkinnedMeshInstance* anim) = 0;
    // The world position and forward (x) axis of a named frame as last posed
    // for a query; false when no node has it, and then, with fallBack, the
    // identity frame (the origin, +x).
    virtual bool findNodeFrame(const std::string& name, Vec3& outPosition, Vec3& outAxis, bool fallBack) = 0;
    bool findNodePosition(const std::string& name, Vec3& outPosition, bool fallBack);

    int32_t lodIndex() const;
    void applyTransform(const Matrix4x3& m);
    void setTexture(uint32_t slot, const std::string& name, uint32_t mipMode = 1);
    bool nodeLocation(const std::string& name, Vec3& position, Vec3& axis, bool fallback);
    // The entry point of other subsystems: the line in the root's parent space.
    bool intersectLine(const Line& line, std::vector<ModelHit>& hits, bool recurse, bool firstOnly,
                       bool segmentOnly);

protected:
    // Tests currentNode with W mapping node space to the caller's.
    void testNode(const Line& line, std::vector<ModelHit>& hits, bool firstOnly, const Matrix4x3& W);
};

// Texture variants of a base name: how many exist (within the variant
// limit) and the name of variant n.
int32_t countTextureVariants(const std::string& base);
std::string textureVariantName(const std::string& base, int32_t n);

struct BakedMesh {
    TextureRef texture;
    MaterialState material;
    uint32_t displayList = 0;
};

class MeshInstance : public ModelInstance {
public:
    uint8_t reachedThroughParent = 0;
    std::vector<std::unique_ptr<MeshInstance>> children;
    Matrix4x3 world;
    uint8_t skipSelfOnce = 0, skipChildrenOnce = 0, skipDefault = 0;
    uint8_t noAlphaTest = 0;
    float scrollU = 0.0f, scrollV = 0.0f;
    int32_t textureSlot = 0;
    // Smoothing over a change of the carrying figure's clip: the first clip
    // last seen (compared by address only), the bone frame stored under it
    // and the weight of its fading channel.
    const AnimationClipRef* blendSource = nullptr;
    Vec3 blendPosition;
    Quaternion blendRotation = Quaternion::identity();
    float blendWeight = 0.0f;

    MeshInstance() = default;
    ~MeshInstance() override;

    MeshNode* base() const { return static_cast<MeshNode*>(baseNode); }
    MeshNode* current() const { return static_cast<MeshNode*>(currentNode); }

    // Loads the rigid model (the placeholder when missing) and, with withLods,
    // its levels name-lod-1, -2, ... up to the first missing one.
    void loadModel(const std::string& name, bool withLods);
    MeshInstance* addChildNode(MeshNode* node);

    void setLod(int32_t i) override;
    void setLodClamped(int32_t i) override;
    void draw(const Vec3& position, float alpha) override;
    const ModelBounds* bounds() const override;
    void clearDrawn() override;
    bool findNodeTransform(const std::string& name, Matrix4x3& out, bool fallback) override;
    void pushNodeTransform() override;
    bool accumulateNodeTransform(const std::string& name, Matrix4x3& out) override;
    bool lineTest(const Line& line, std::vector<ModelHit>& hits, bool recurse, bool firstOnly,
                  const Matrix4x3& matrix) override;
    void poseForNodeQuery(SkinnedMeshInstance* anim) override;
    bool findNodeFrame(const std::string& name, Vec3& outPosition, Vec3& outAxis, bool fallBack) override;

    // The node's own motion: pivotInverse x transform x pivotPlacement.
    Matrix4x3 motion() const;
    void setHingeFraction(bool reset, float t);
    void setTextureSlot(int32_t slot);
    // Texture variants by material group (-1 adopts the first node's group,
    // -2 accepts every node); seed 0 draws from the C library generator.
    void setSkinRecursive(const std::string& textureName, int32_t& group, uint32_t mipMode);
    void reskinRecursive(int32_t& group, uint32_t mipMode, int32_t seed);
    void pickTextureVariant(const std::string& name, int32_t& group, uint32_t mipMode, int32_t seed);
    void skipChildrenOnceExcept(MeshInstance* except);
    void hideOnceExcept(MeshInstance* except);
    void scrollTextureU(float delta);
    void scrollTextureV(float delta);

    MeshInstance* findNode(const std::string& name);
    MeshInstance* findNodeByPrefix(const std::string& prefix);
    bool depthOf(const MeshInstance* node, int32_t* outDepth) const;
    void collectNodes(std::vector<MeshInstance*>& out, const char* prefix);
    bool removeChild(MeshInstance* child, bool deleteIt, std::unique_ptr<MeshInstance>* detached = nullptr);
    bool transformToNamedNode(const std::string& name, Matrix4x3& out);
    bool transformToNode(const MeshInstance* node, Matrix4x3& out);
    void nodeCentre(const MeshInstance* node, Vec3& out);
    MeshInstance* findFrameOwner(const std::string& frameName);
    bool frameWorld(const std::string& frameName, Matrix4x3& out, bool identityIfMissing);
    bool framePositionAxis(const std::string& frameName, Vec3& position, Vec3& axis, bool identityIfMissing);

    void drawNodeMesh(const Vec3& position, const Matrix4x3* matrix, float alpha);

    // Decals: onto this node (node space), or given in the root's space onto
    // every node of the tree.
    void projectDecal(const Vec3& position, const Vec3& direction, const Vec3* up, const std::string& texture,
                      uint32_t kind, uint32_t id, std::vector<ModelDecal>* records, float width, float height,
                      float depth);
    void applyDecal(const ModelDecal& decal);
    void projectDecalTree(const Vec3& position, const Vec3& direction, const Vec3* up, const std::string& texture,
                          uint32_t kind, uint32_t id, std::vector<ModelDecal>* records, float width, float height,
                          float depth);
    size_t decalCount() const { return decals ? decals->size() : 0; }

    // Bakes the node's current mesh under `transform` into a display list.
    void buildDisplayList(BakedMesh& out, const MeshInstance& node, uint32_t mipMode) const;

    // Places the tree at a bone of a posed figure (bone -1: the bone named
    // like the base node); draws it there when a position is given. With
    // blend, a change of the figure's first clip is smoothed: the model moves
    // from its last stored frame to the bone as the old clip's channel fades.
    bool poseFromSkeleton(const Vec3* position, SkinnedMeshInstance& source, bool storeWorld, bool attachByBone,
                          int32_t boneId, bool blend, float alpha);
    // True while the stored frame is to be blended in (blendWeight set);
    // otherwise remembers the source's first clip.
    bool keepBlendSource(const SkinnedMeshInstance& source, int32_t boneId);

private:
    // Stores every node's world matrix from the nodes' own motions.
    void storeOwnWorld();
    bool transformToNodeInner(const MeshInstance* node, Matrix4x3& out);
    struct PoseContext;
    void posePass(PoseContext& c);
    void childPosePass(PoseContext& c);
    void simplePosePass(PoseContext& c);
    int32_t ownBoneId();
};

// One bone's pose: its matrix in the instance's space.
struct BonePose {
    uint32_t boneId = 0;
    Matrix4x3 matrix;
};

// Bit for bit (a zero's sign too): a pose found the same skins the same.
inline bool sameBonePose(const BonePose& a, const BonePose& b) {
    return a.boneId == b.boneId && std::memcmp(a.matrix.m, b.matrix.m, sizeof a.matrix.m) == 0;
}

// What the animation code supplies to a skinned instance: whether a clip
// plays, the pose of the playing clips at a game time, and the first clip's
// timing. The animation subsystem implements it; tests install fixed poses.
class SkinAnimator {
public:
    virtual ~SkinAnimator() = default;
    virtual bool hasChannels() const = 0;
    // Advances the channels to `now` and rebuilds `pose` (sorted by bone id).
    virtual void computePose(uint32_t now, const SkinnedMeshInstance& instance, std::vector<BonePose>& pose) = 0;
    // computePose, telling whether `pose` came out bit for bit as it was.
    virtual bool poseAgain(uint32_t now, const SkinnedMeshInstance& instance, std::vector<BonePose>& pose);
    // Start time and length (ms) of the first channel; false without one.
    virtual bool firstClip(uint32_t& startMs, uint32_t& lengthMs) const = 0;
    // The reference of the first channel's clip; null without channels.
    virtual const AnimationClipRef* firstClipRef() const { return nullptr; }
    // The weight the last pose gave the channel that plays this very
    // reference (compared by address); false when no channel does.
    virtual bool channelWeight(const AnimationClipRef* /*clipRef*/, float& /*weight*/) const { return false; }
    // Moves every channel that started at `now` back by ms.
    virtual void shiftChannelTimes(uint32_t /*ms*/, uint32_t /*now*/) {}
    // Deletes the clips the instance made itself that no overlay channel plays.
    virtual void pruneOwnedClips() {}
};

class SkinnedMeshInstance : public ModelInstance {
public:
    std::unique_ptr<SkinAnimator> animator;
    // The animator's last pose. Only refreshPose writes it: a skin kept over
    // a pose that came out unchanged counts on that.
    std::vector<BonePose> pose;
    uint32_t lastPruneMs = 0;
    uint32_t lastPoseMs = 0;
    uint32_t maxBoneLevel = 2147483647u;
    uint32_t poseIntervalMs = 1;
    uint8_t skipNormalsOnce = 0;
    // Counts the poses computed.
    uint64_t poseGeneration = 0;
    // The count at the last pose that differed from the one before it: the
    // drawn skin and kept frames are made again only when it moves.
    uint64_t shapeGeneration = 0;

    // The figure's skin as last drawn and what it was made from, so that the
    // passes of a frame (shadow casters, colour, shadowed colour) and the
    // frames between two poses of a far or standing figure draw it again
    // without skinning. Generation 0 is the rest pose.
    struct DrawnSkin {
        const SkinnedMeshNode* node = nullptr;
        uint64_t poseGeneration = 0;
        uint8_t made = 0;
        uint8_t hasNormals = 0;
        std::vector<float> positions, normals;  // skinBufferVertices() x 3 each
    };

    SkinnedMeshNode* current() const { return static_cast<SkinnedMeshNode*>(currentNode); }

    void loadSkinned(const std::string& name, const char* nodeName);
    bool hasChannels() const { return animator && animator->hasChannels(); }
    // Brings the pose up to date; false without channels.
    bool refreshPose();
    void updateSkin(bool skipNormals);
    // The skin to draw the current node with, its pose brought up to date;
    // normals are made when wanted outside the depth pass and missing.
    const DrawnSkin& skinForDraw(bool skipNormals);
    const DrawnSkin& drawnSkin() const { return drawn; }
    void draw(const Vec3& position, float alpha) override;
    // What a draw does to the animation, without skinning or drawing: for a
    // figure out of view, whose clips and pose move on as if drawn.
    void animateUndrawn();
    void pushNodeTransform() override;
    bool accumulateNodeTransform(const std::string& name, Matrix4x3& out) override;
    bool lineTest(const Line& line, std::vector<ModelHit>& hits, bool recurse, bool firstOnly,
                  const Matrix4x3& matrix) override;
    void poseForNodeQuery(SkinnedMeshInstance* anim) override;
    // Named frames of the skinned node's bones, carried by the bone pose and
    // the instance's transform.
    bool findNodeFrame(const std::string& name, Vec3& outPosition, Vec3& outAxis, bool fallBack) override;
    // The bone's transform in the space of the instance's parent.
    bool boneTransform(int32_t boneId, bool fallback, Vec3& outPosition, Matrix4x3& out);
    const BonePose* findPose(uint32_t boneId) const;
    // Elapsed and remaining time of the first clip; true when it has finished.
    bool clipTiming(uint32_t* elapsed, uint32_t* remaining, uint32_t* rawElapsed) const;
    // Lets the clips started this frame behave as if started ms earlier.
    void shiftChannelTimes(uint32_t ms);
    // Every 5000 ms of game time: deletes the owned clips no overlay channel plays.
    void pruneOwnedClipsWhenDue(uint32_t now);
    void pickGroupVariant(uint32_t group, uint32_t mipMode, int32_t seed, const char* name);

    // A named bone frame in the pose, as kept for the pose it was worked out
    // in: the frames a figure's attachments ask for each frame are worked out
    // again only for a new pose or node.
    struct KeptFrame {
        std::string name;
        const SkinnedMeshNode* node = nullptr;
        uint64_t poseGeneration = 0;
        Matrix4x3 frame;
        bool found = false;
    };
    static constexpr size_t kMostKeptFrames = 16;
    // The frame of that name in the current pose of the current node (which
    // must exist), from the kept list when it holds it.
    const KeptFrame& poseFrame(const std::string& name);

private:
    DrawnSkin drawn;
    std::vector<KeptFrame> keptFrames;
};
