// Model instances over cached nodes: levels of detail, texture variants and
// scrolling, skinning in a pose, attachment at a bone, line tests and model
// decals.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/math_expect.h"
#include "engine/animation/animation_clip.h"
#include "engine/engine_test_clock.h"
#include "engine/world/camera.h"
#include "engine/models/mesh_renderer.h"
#include "engine/render/shadow_map.h"
#include "engine/models/model_instance.h"
#include "engine/model_test_support.h"

using namespace modeltest;

namespace {

// A pose that stays as the test sets it.
class FixedPose : public SkinAnimator {
public:
    std::vector<BonePose> bones;
    uint32_t start = 0, length = 0;
    bool hasChannels() const override { return true; }
    void computePose(uint32_t, const SkinnedMeshInstance&, std::vector<BonePose>& pose) override { pose = bones; }
    bool firstClip(uint32_t& s, uint32_t& l) const override {
        s = start;
        l = length;
        return length > 0;
    }
};

// A fixed pose whose first clip the test switches, with the weights the
// last pose gave the channels still playing.
class SwitchingPose : public FixedPose {
public:
    const AnimationClipRef* first = nullptr;
    std::vector<std::pair<const AnimationClipRef*, float>> weights;
    const AnimationClipRef* firstClipRef() const override { return first; }
    bool channelWeight(const AnimationClipRef* ref, float& w) const override {
        for (const auto& e : weights)
            if (e.first == ref) {
                w = e.second;
                return true;
            }
        return false;
    }
};

// A clip made in place; with a bone it has a track for that bone.
struct MadeClip {
    AnimationClip clip;
    AnimationClipRef ref;
    explicit MadeClip(uint32_t bone) {
        ref.clip = &clip;
        if (bone == 0) return;
        clip.tracks.resize(1);
        clip.tracks[0].boneId = bone;
        clip.minBoneId = bone;
        clip.boneTable = {&clip.tracks[0]};
    }
    ~MadeClip() { ref.clip = nullptr; }  // not from the resource manager's cache
};

::testing::AssertionResult matrixNear(const Matrix4x3& a, const Matrix4x3& b, float tol) {
    for (size_t i = 0; i < 12; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > tol)
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    return ::testing::AssertionSuccess();
}

Matrix4x3 translation(float x, float y, float z) {
    Matrix4x3 m;
    m.setTranslation(x, y, z);
    return m;
}

TEST(ModelInstanceTest, ANodeThatGoesWhileQueuedLeavesTheBatchedDraw) {
    auto kept = std::make_unique<MeshNode>();
    auto gone = std::make_unique<MeshNode>();
    kept->batches[0].push_back(MeshDrawRecord{});
    gone->batches[0].push_back(MeshDrawRecord{});
    registerBatchedNode(kept.get());
    registerBatchedNode(gone.get());
    ASSERT_EQ(batchedNodeCount(), 2u);
    gone.reset();
    EXPECT_EQ(batchedNodeCount(), 1u);
    forgetBatchedNodes();
    EXPECT_TRUE(kept->batches.empty());
    EXPECT_EQ(batchedNodeCount(), 0u);
}

TEST(ModelInstanceTest, LodLevelsStopAtTheFirstMissingFile) {
    ModelFolder f;
    auto hull = boxNode("hull", ""), turret = boxNode("turret", "hull");
    f.write("tank.mdr", {hull.get(), turret.get()});
    f.write("tank-lod-1.mdr", {hull.get(), turret.get()});
    f.write("tank-lod-3.mdr", {hull.get(), turret.get()});
    f.write("gun.mdr", {hull.get(), turret.get()});
    f.write("gun-lod-1.mdr", {hull.get()});  // no turret at level 1
    f.write("gun-lod-2.mdr", {hull.get()});
    f.rm();
    MeshInstance tank;
    tank.loadModel("tank", true);
    EXPECT_EQ(tank.lods.size(), 2u);
    ASSERT_EQ(tank.children.size(), 1u);
    EXPECT_EQ(tank.children[0]->lods.size(), 2u);

    MeshInstance gun;
    gun.loadModel("gun", true);
    ASSERT_EQ(gun.lods.size(), 3u);
    EXPECT_EQ(gun.children[0]->lods.size(), 1u);
    gun.setLodClamped(7);
    EXPECT_EQ(gun.lodIndex(), 2);
    EXPECT_EQ(gun.children[0]->lodIndex(), 0);
    gun.setLod(1);
    EXPECT_EQ(gun.lodIndex(), 1);
    EXPECT_EQ(gun.children[0]->lodIndex(), 0);
    // Probing the levels asks for no missing name.
    f.rm().setRecordMissing(true);
    MeshInstance again;
    again.loadModel("tank", true);
    EXPECT_TRUE(f.rm().missingNames().empty());
}

TEST(ModelInstanceTest, MissingModelGetsThePlaceholder) {
    ModelFolder f;
    f.rm();
    MeshInstance m;
    m.loadModel("nothing here", true);
    ASSERT_NE(m.current(), nullptr);
    EXPECT_EQ(m.current()->maxVertexIndex, 2u);
    EXPECT_EQ(m.lods.size(), 1u);
}

TEST(ModelInstanceTest, TextureVariantsScrollAndSkips) {
    ModelFolder f;
    f.solid("hull", 0xFF808080u);
    f.solid("hull 2", 0xFF808080u);
    f.solid("hull 3", 0xFF808080u);
    f.solid("wheel 1", 0xFF808080u);
    f.solid("wheel 2", 0xFF808080u);
    f.rm();
    EXPECT_EQ(countTextureVariants("hull"), 3);
    pushTextureVariantLimit(2);
    EXPECT_EQ(countTextureVariants("hull"), 2);
    popTextureVariantLimit();
    EXPECT_EQ(countTextureVariants("wheel"), 2);  // "wheel 1" is variant 0
    EXPECT_EQ(topTextureVariantLimit(), 0);

    MeshInstance m;
    m.scrollTextureU(0.75f);
    m.scrollTextureU(0.75f);
    EXPECT_FLOAT_EQ(m.scrollU, 0.5f);

    auto root = boxNode("root", "");
    f.write("skip.mdr", {root.get(), boxNode("a", "").get(), boxNode("b", "").get()});
    f.rescan();
    MeshInstance s;
    s.loadModel("skip", false);
    ASSERT_EQ(s.children.size(), 2u);
    s.skipSelfOnce = s.skipChildrenOnce = 1;
    s.draw(Vec3(), 1.0f);
    EXPECT_EQ(s.skipSelfOnce, 0);
    EXPECT_EQ(s.skipChildrenOnce, 0);
    MeshInstance* a = s.children[0].get();
    std::unique_ptr<MeshInstance> detached;
    EXPECT_TRUE(s.removeChild(a, false, &detached));
    EXPECT_EQ(detached.get(), a);
    ASSERT_EQ(s.children.size(), 1u);
    EXPECT_EQ(s.children[0]->baseNode->name, "b");
    EXPECT_FALSE(s.removeChild(a, true));
}

// A two-bone skinned node: bone "upper" at the origin, bone "lower" below it.
std::unique_ptr<SkinnedMeshNode> twoBoneNode(ResourceManager& rm, uint32_t kind, float w0, float w1) {
    auto s = std::make_unique<SkinnedMeshNode>();
    SkinBone upper, lower;
    upper.id = uint32_t(rm.boneId("upper", true));
    lower.id = uint32_t(rm.boneId("lower", true));
    lower.parentId = upper.id;
    lower.pivot = Vec3(0, 0, -1);
    lower.inverseBind = translation(0, 0, 1);
    s->bones = {upper, lower};
    s->sortBones();
    s->bindPositions = {Vec3(1, 0, -1)};
    VertexWeights w;
    w.kind = kind;
    w.bone[0] = uint8_t(s->findBone(lower.id));
    w.bone[1] = uint8_t(s->findBone(upper.id));
    w.weight[0] = w0;
    w.weight[1] = w1;
    s->weights = {w};
    s->maxVertexIndex = 0;
    return s;
}

TEST(SkinningTest, WeightKinds) {
    ModelFolder f;
    enginetest::TestClock clock;
    ResourceManager& rm = f.rm();
    const uint32_t lowerId = uint32_t(rm.boneId("lower", true)), upperId = uint32_t(rm.boneId("upper", true));
    // Kind 1 with both bones at their bind pose keeps the position.
    {
        auto node = twoBoneNode(rm, 1, 0.3f, 0.7f);
        SkinnedMeshInstance inst;
        inst.currentNode = node.get();
        auto pose = std::make_unique<FixedPose>();
        pose->bones = {{upperId, Matrix4x3()}, {lowerId, translation(0, 0, -1)}};
        std::sort(pose->bones.begin(), pose->bones.end(),
                  [](const BonePose& a, const BonePose& b) { return a.boneId < b.boneId; });
        inst.animator = std::move(pose);
        inst.updateSkin(true);
        EXPECT_NEAR(skinnedPositions[0], 1.0f, 1e-6f);
        EXPECT_NEAR(skinnedPositions[2], -1.0f, 1e-6f);
    }
    // Kind 0 with weight 0.5 still moves fully with its bone.
    {
        auto node = twoBoneNode(rm, 0, 0.5f, 0.5f);
        SkinnedMeshInstance inst;
        inst.currentNode = node.get();
        auto pose = std::make_unique<FixedPose>();
        pose->bones = {{lowerId, translation(0, 2, -1)}};
        inst.animator = std::move(pose);
        inst.updateSkin(true);
        EXPECT_NEAR(skinnedPositions[1], 2.0f, 1e-6f);
    }
    // A bone without a pose follows its parent's; without any posed ancestor
    // the vertex stays at its bind position.
    {
        auto node = twoBoneNode(rm, 0, 1.0f, 0.0f);
        SkinnedMeshInstance inst;
        inst.currentNode = node.get();
        auto pose = std::make_unique<FixedPose>();
        pose->bones = {{upperId, translation(5, 0, 0)}};
        inst.animator = std::move(pose);
        inst.updateSkin(true);
        EXPECT_NEAR(skinnedPositions[0], 6.0f, 1e-6f);
        static_cast<FixedPose*>(inst.animator.get())->bones.clear();
        inst.pose.clear();
        clock.advance(10);
        inst.updateSkin(true);
        EXPECT_NEAR(skinnedPositions[0], 1.0f, 1e-6f);
    }
    // Kind 3 whose second bone's parent is not among the bones: the bone's own pivot serves.
    {
        auto node = twoBoneNode(rm, 3, 0.5f, 0.5f);
        node->bones[size_t(node->findBone(lowerId))].parentId = 999;
        SkinnedMeshInstance inst;
        inst.currentNode = node.get();
        inst.animator = std::make_unique<FixedPose>();
        inst.updateSkin(true);
        EXPECT_TRUE(std::isfinite(skinnedPositions[0]));
        EXPECT_NEAR(skinnedPositions[0], 1.0f, 1e-5f);
    }
}

// The drawn skin is made once per pose: the passes of a frame and frames
// without a new pose (or with a pose the same as the last) draw it again; a
// new pose, another level of detail or normals first wanted make it again. It matches the shared buffers' skin.
TEST(SkinningTest, TheDrawnSkinIsMadeAgainOnlyForANewPoseOrNode) {
    ModelFolder f;
    enginetest::TestClock clock;
    ResourceManager& rm = f.rm();
    const uint32_t lowerId = uint32_t(rm.boneId("lower", true));
    auto node = twoBoneNode(rm, 0, 1.0f, 0.0f);
    auto other = twoBoneNode(rm, 0, 1.0f, 0.0f);
    other->bindPositions = {Vec3(2, 0, -1)};
    SkinnedMeshInstance inst;
    inst.currentNode = node.get();
    auto owned = std::make_unique<FixedPose>();
    FixedPose* pose = owned.get();
    pose->bones = {{lowerId, translation(0, 2, -1)}};
    inst.animator = std::move(owned);
    clock.advance(10);

    const SkinnedMeshInstance::DrawnSkin& skin = inst.skinForDraw(true);
    ASSERT_EQ(skin.positions.size(), 3u);
    EXPECT_NEAR(skin.positions[1], 2.0f, 1e-6f);
    EXPECT_EQ(skin.hasNormals, 0);
    inst.updateSkin(true);
    EXPECT_EQ(skin.positions[0], skinnedPositions[0]);
    EXPECT_EQ(skin.positions[1], skinnedPositions[1]);
    EXPECT_EQ(skin.positions[2], skinnedPositions[2]);
    const uint64_t generation = skin.poseGeneration;

    struct Step {
        const char* what;
        uint32_t advanceMs;
        SkinnedMeshNode* node;
        bool wantNormals;
        float y;  // the vertex's y drawn
        bool newPose;
    };
    // The animator's next pose moves the bone to y = 5; it is taken only
    // once the clock moves.
    const Step steps[] = {
        {"the same frame, a later pass", 0, node.get(), false, 2.0f, false},
        {"the same frame, normals wanted", 0, node.get(), true, 2.0f, false},
        {"a new frame: a new pose", 10, node.get(), false, 5.0f, true},
        {"a new frame, the pose bit for bit the last", 10, node.get(), false, 5.0f, false},
        {"another level of detail", 0, other.get(), false, 5.0f, false},
    };
    pose->bones = {{lowerId, translation(0, 5, -1)}};
    uint64_t lastGeneration = generation;
    for (const Step& s : steps) {
        clock.advance(s.advanceMs);
        inst.currentNode = s.node;
        const SkinnedMeshInstance::DrawnSkin& d = inst.skinForDraw(!s.wantNormals);
        EXPECT_EQ(d.node, s.node) << s.what;
        EXPECT_NEAR(d.positions[1], s.y, 1e-6f) << s.what;
        EXPECT_EQ(d.poseGeneration != lastGeneration, s.newPose) << s.what;
        if (s.wantNormals) {
            EXPECT_EQ(d.hasNormals, 1) << s.what;
        }
        lastGeneration = d.poseGeneration;
    }
    EXPECT_NEAR(inst.drawnSkin().positions[0], 2.0f, 1e-6f) << "the other node's bind position";

    // Without channels the rest pose is drawn.
    SkinnedMeshInstance still;
    still.currentNode = node.get();
    const SkinnedMeshInstance::DrawnSkin& rest = still.skinForDraw(true);
    EXPECT_EQ(rest.poseGeneration, 0u);
    EXPECT_NEAR(rest.positions[0], 1.0f, 1e-6f);
    EXPECT_NEAR(rest.positions[2], -1.0f, 1e-6f);
}

TEST(SkinningTest, DegenerateTrianglesAndDuplicates) {
    ModelFolder f;
    SkinnedMeshNode n;
    SkinBone b;
    b.id = 1;
    n.bones = {b};
    n.bindPositions = {Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0)};
    n.weights.resize(3);
    n.duplicates = {1};
    n.triangles = {0, 1, 2};
    n.maxVertexIndex = 3;
    n.smoothing = {1, 1, 0, 3, 0, 1, 3};
    n.restPose();
    EXPECT_EQ(skinnedNormals[0], 1.0f);  // a degenerate face contributes (1, 0, 0)
    EXPECT_EQ(skinnedNormals[9], 1.0f);
    EXPECT_EQ(skinnedPositions[9], skinnedPositions[3]);
}

class GeneratedModels : public ::testing::Test {
protected:
    void SetUp() override {
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    }
    std::unique_ptr<ResourceManager> resources;
    enginetest::TestClock clock;
};

TEST_F(GeneratedModels, RifleAtTheHandFollowsThePose) {
    SkinnedMeshInstance soldier;
    soldier.loadSkinned("soldier", nullptr);
    ASSERT_NE(soldier.current(), nullptr);
    const int32_t hand = resources->boneId("bip01 r hand", false);
    ASSERT_GT(hand, 0);
    auto pose = std::make_unique<FixedPose>();
    FixedPose* fixed = pose.get();
    soldier.animator = std::move(pose);
    MeshInstance rifle;
    rifle.loadModel("testvehicle", false);  // any rigid model with a "link" frame
    for (const Vec3& at : {Vec3(-0.27f, 0, 0.91f), Vec3(0.4f, -0.5f, 1.4f)}) {
        fixed->bones = {{uint32_t(hand), translation(at.x, at.y, at.z)}};
        clock.advance(5);
        EXPECT_FALSE(rifle.poseFromSkeleton(nullptr, soldier, true, false, hand, false, 1.0f));  // placed, not drawn
        Vec3 p, axis;
        ASSERT_TRUE(rifle.framePositionAxis("link", p, axis, false));
        EXPECT_NEAR(p.x, at.x, 1e-5f);
        EXPECT_NEAR(p.y, at.y, 1e-5f);
        EXPECT_NEAR(p.z, at.z, 1e-5f);
    }
}

TEST_F(GeneratedModels, WithoutLinkTheRootPivotSitsOnTheBone) {
    ModelFolder f;
    auto pack = boxNode("bip01 spine2", "");
    pack->pivotInverse.setTranslation(0, -0.2f, 0);  // the pack's pivot is 0.2 m behind its origin
    f.write("pack.mdr", {pack.get()});
    auto other = boxNode("no such bone", "");
    f.write("other.mdr", {other.get()});
    f.rm();
    SkinnedMeshInstance soldier;
    soldier.loadSkinned("soldier", nullptr);  // missing in this folder: an empty node stands in
    auto pose = std::make_unique<FixedPose>();
    const int32_t spine = f.rm().boneId("bip01 spine2", true);
    pose->bones = {{uint32_t(spine), translation(1, 2, 3)}};
    soldier.animator = std::move(pose);
    MeshInstance m, none;
    m.loadModel("pack", false);
    none.loadModel("other", false);
    EXPECT_FALSE(m.poseFromSkeleton(nullptr, soldier, true, false, -1, false, 1.0f));  // placed, not drawn
    EXPECT_EQ(m.base()->boneId, spine);  // bone -1: the bone named like the model, cached
    EXPECT_NEAR(m.world.m[10], 2.0f - 0.2f, 1e-6f);
    EXPECT_NEAR(m.world.m[9], 1.0f, 1e-6f);
    // A model named like no bone resolves to id 0, which no pose holds.
    EXPECT_FALSE(none.poseFromSkeleton(nullptr, soldier, false, false, -1, false, 1.0f));
    EXPECT_EQ(none.base()->boneId, 0);
}

// A child that no bone carries is placed with its parent's matrix, and its
// frames are read in the same space as the parent's: the space the figure's
// bones are in, with no view matrix folded in.
TEST_F(GeneratedModels, FramesOfAChildPlacedWithItsParentReadInTheParentsSpace) {
    ModelFolder f;
    auto pack = boxNode("bip01 spine2", "");
    pack->frames.push_back({"strap", translation(0, 0.5f, 0)});
    auto flap = boxNode("flap", "bip01 spine2");
    flap->frames.push_back({"tip", translation(0, 0, 1)});
    f.write("pack.mdr", {pack.get(), flap.get()});
    f.rm();
    SkinnedMeshInstance soldier;
    soldier.loadSkinned("soldier", nullptr);
    auto pose = std::make_unique<FixedPose>();
    const int32_t spine = f.rm().boneId("bip01 spine2", true);
    pose->bones = {{uint32_t(spine), translation(1, 2, 3)}};
    soldier.animator = std::move(pose);
    MeshInstance m;
    m.loadModel("pack", false);
    ASSERT_EQ(m.children.size(), 1u);
    EXPECT_FALSE(m.poseFromSkeleton(nullptr, soldier, true, false, spine, false, 1.0f));
    Matrix4x3 strap, tip;
    ASSERT_TRUE(m.frameWorld("strap", strap, false));
    ASSERT_TRUE(m.frameWorld("tip", tip, false));
    EXPECT_TRUE(matrixNear(strap, translation(1, 2.5f, 3), 1e-6f));
    EXPECT_TRUE(matrixNear(tip, translation(1, 2, 4), 1e-6f));
}

TEST_F(GeneratedModels, AnAttachedModelBlendsOverAChangeOfClip) {
    ModelFolder f;
    auto pack = boxNode("bip01 spine2", "");
    pack->pivotInverse.setTranslation(0, -0.2f, 0);
    f.write("pack.mdr", {pack.get()});
    f.rm();
    const uint32_t spine = uint32_t(f.rm().boneId("bip01 spine2", true));
    MadeClip stand(spine), kneel(spine), idleA(0), idleB(0);
    SkinnedMeshInstance soldier;
    soldier.loadSkinned("soldier", nullptr);
    auto owned = std::make_unique<SwitchingPose>();
    SwitchingPose& anim = *owned;
    soldier.animator = std::move(owned);
    MeshInstance m, plain;
    m.loadModel("pack", false);
    plain.loadModel("pack", false);
    const auto pose = [&](const Matrix4x3& bone, const AnimationClipRef& first, float oldWeight,
                          const AnimationClipRef& old) {
        anim.bones = {{spine, bone}};
        anim.first = &first;
        anim.weights = {{&first, 1.0f - oldWeight}, {&old, oldWeight}};
        clock.advance(5);
        m.poseFromSkeleton(nullptr, soldier, false, false, -1, true, 1.0f);
        plain.poseFromSkeleton(nullptr, soldier, true, false, -1, false, 1.0f);
    };
    const Matrix4x3 standing = translation(1, 2, 3);
    Matrix4x3 kneeling;
    kneeling.setRotationTranslation(Quaternion::fromEulerAngles(0, 0, 1.5707964f), Vec3(5, 2, 3));

    pose(standing, stand.ref, 0.0f, stand.ref);
    EXPECT_TRUE(vecNear(m.world.translation(), Vec3(1, 1.8f, 3), 1e-5f));  // blending stores the world
    // The first clip changes while the old one still weighs fully: the pack
    // stays where it was (its pivot applied once), not at the new bone.
    pose(kneeling, kneel.ref, 1.0f, stand.ref);
    EXPECT_TRUE(vecNear(m.world.translation(), Vec3(1, 1.8f, 3), 1e-4f)) << m.world.translation();
    EXPECT_EQ(m.blendSource, &stand.ref);
    // Half way: half way along, turned part of the way.
    pose(kneeling, kneel.ref, 0.5f, stand.ref);
    const Vec3 half = m.world.translation();
    EXPECT_NEAR(half.x, 3.0f, 0.25f);
    EXPECT_GT(half.x, 3.0f);  // the pivot offset turned only slightly
    // At weight 0.01 the pack follows the bone exactly.
    pose(kneeling, kneel.ref, 0.01f, stand.ref);
    EXPECT_TRUE(matrixNear(m.world, plain.world, 1e-5f));
    EXPECT_EQ(m.blendSource, &kneel.ref);
    EXPECT_TRUE(vecNear(m.world.translation(), Vec3(5.2f, 2, 3), 1e-4f)) << m.world.translation();

    // Clips that share their (missing) track for the bone are not blended.
    pose(standing, idleA.ref, 0.0f, idleA.ref);
    pose(kneeling, idleB.ref, 1.0f, idleA.ref);
    EXPECT_TRUE(matrixNear(m.world, plain.world, 1e-5f));
}

TEST(ModelInstanceTest, HingeAndVariantSeeds) {
    ModelFolder f;
    auto lid = boxNode("lid", "");
    lid->hingeJoint.axes[0].locked = 1;
    lid->hingeJoint.axes[1] = {0, 1, 0.0f, 1.0f};
    f.write("lid.mdr", {lid.get()});
    f.solid("hull 1", 0xFF808080u);
    f.solid("hull 2", 0xFF808080u);
    f.solid("hull 3", 0xFF808080u);
    f.rm();
    MeshInstance m;
    m.loadModel("lid", false);
    m.setHingeFraction(true, 0.5f);
    ASSERT_TRUE(m.hasTransform);
    Matrix4x3 expected;
    expected.setRotationY(0.5f);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(m.transform.m[i], expected.m[i], 1e-6f);
    m.setHingeFraction(true, 0.0f);
    EXPECT_NEAR(m.transform.m[0], 1.0f, 1e-6f);
    // The variants of a name without its own bitmap: "hull 1", "hull 2", "hull 3".
    EXPECT_EQ(countTextureVariants("hull"), 3);
    EXPECT_EQ(textureVariantName("hull", 1), "hull 2");
    std::string lodName = "tank";
    appendLodSuffix(lodName, 0);
    EXPECT_EQ(lodName, "tank");
    appendLodSuffix(lodName, 2);
    EXPECT_EQ(lodName, "tank-lod-2");
}

TEST(ModelFileTest, WeightKindsCarryTheirInfluences) {
    ModelFolder f;
    SkinnedMeshNode n;
    n.name = "w";
    for (const char* b : {"b0", "b1", "b2"}) {
        SkinBone sb;
        sb.name = b;
        n.bones.push_back(sb);
    }
    n.bindPositions.assign(5, Vec3(0, 0, 0));
    for (uint32_t k = 0; k <= 4; ++k) {
        VertexWeights w;
        w.kind = k;
        for (uint32_t i = 0; i < influenceCount(k); ++i) {
            w.bone[i] = uint8_t(i);
            w.weight[i] = 0.25f * float(i + 1);
        }
        n.weights.push_back(w);
    }
    f.write("w.mds", {&n});
    MemoryStream s(64);
    writeModelFile(s, {&n});
    // Kinds 0..4 carry 1, 2, 3, 2 and 3 bones with as many weights.
    const uint32_t weightBytes = (1 + 1 * 5) + (1 + 2 * 5) + (1 + 3 * 5) + (1 + 2 * 5) + (1 + 3 * 5);
    SkinnedMeshNode empty;
    empty.name = "w";
    empty.bones = n.bones;
    empty.bindPositions = n.bindPositions;
    MemoryStream e(64);
    writeModelFile(e, {&empty});
    EXPECT_EQ(s.size() - e.size(), weightBytes);
    auto* r = static_cast<SkinnedMeshNode*>(f.models().loadSkinnedModel("w", nullptr, true));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->weights.size(), 5u);
    EXPECT_EQ(r->weights[4].kind, 4u);
    EXPECT_FLOAT_EQ(r->weights[4].weight[2], 0.75f);
    EXPECT_EQ(r->bones[r->weights[4].bone[2]].name, "b2");
}

TEST_F(GeneratedModels, ClipTiming) {
    SkinnedMeshInstance s;
    auto pose = std::make_unique<FixedPose>();
    pose->start = 100;
    pose->length = 2000;
    s.animator = std::move(pose);
    clock.advance(2600);
    uint32_t elapsed = 0, remaining = 9, raw = 0;
    EXPECT_TRUE(s.clipTiming(&elapsed, &remaining, &raw));
    EXPECT_EQ(elapsed, 500u);
    EXPECT_EQ(remaining, 0u);
    EXPECT_EQ(raw, 2500u);
}

TEST_F(GeneratedModels, LineThroughTheChestHitsAndUnderTheArmMisses) {
    SkinnedMeshInstance soldier;
    soldier.loadSkinned("soldier", nullptr);
    std::vector<ModelHit> hits;
    // From in front (-y) through the chest.
    ASSERT_TRUE(soldier.intersectLine(Line(Vec3(0, -2, 1.3f), Vec3(0, 4, 0)), hits, false, false, true));
    EXPECT_NEAR(hits[0].worldPoint.y, -0.11f, 1e-4f);
    EXPECT_NEAR(hits[0].worldNormal.y, -1.0f, 1e-4f);
    EXPECT_NEAR(hits[0].t, (2.0f - 0.11f) / 4.0f, 1e-4f);
    // Between the torso (|x| <= 0.18) and the arm (|x| >= 0.22).
    EXPECT_FALSE(soldier.intersectLine(Line(Vec3(0.2f, -2, 1.3f), Vec3(0, 4, 0)), hits, false, false, true));
    // A segment that ends before the body reports nothing; the line does, beyond t = 1.
    EXPECT_FALSE(soldier.intersectLine(Line(Vec3(0, -2, 1.3f), Vec3(0, 1, 0)), hits, false, false, true));
    ASSERT_TRUE(soldier.intersectLine(Line(Vec3(0, -2, 1.3f), Vec3(0, 1, 0)), hits, false, false, false));
    EXPECT_GT(hits[0].t, 1.0f);
    // Posed: the whole figure raised 0.5 m by its bones; the chest line now
    // passes under the torso and above the legs.
    auto pose = std::make_unique<FixedPose>();
    for (const SkinBone& b : soldier.current()->bones)
        pose->bones.push_back({b.id, translation(b.pivot.x, b.pivot.y, b.pivot.z + 0.5f)});
    soldier.animator = std::move(pose);
    EXPECT_FALSE(soldier.intersectLine(Line(Vec3(0, -2, 1.3f), Vec3(0, 4, 0)), hits, false, false, true));
    EXPECT_TRUE(soldier.intersectLine(Line(Vec3(0, -2, 1.8f), Vec3(0, 4, 0)), hits, false, false, true));
}

TEST_F(GeneratedModels, VehicleTreeLineTestsSortByDistance) {
    MeshInstance vehicle;
    vehicle.loadModel("testvehicle", true);
    ASSERT_NE(vehicle.findNode("firespot"), nullptr);
    ASSERT_NE(vehicle.findNode("turret"), nullptr);
    Vec3 p, axis;
    EXPECT_TRUE(vehicle.nodeLocation("exhaust", p, axis, false));
    EXPECT_NEAR(p.y, -2.25f, 1e-5f);
    std::vector<ModelHit> hits;
    // Straight down through the turret and the hull: two nodes, nearest first.
    ASSERT_TRUE(vehicle.intersectLine(Line(Vec3(0, 0.2f, 5), Vec3(0, 0, -5)), hits, true, false, false));
    ASSERT_GE(hits.size(), 2u);
    EXPECT_EQ(static_cast<MeshInstance*>(hits[0].instance)->baseNode->name, "turret");
    EXPECT_LE(hits[0].t, hits[1].t);
    // firstOnly with recurse stops at the first hit.
    ASSERT_TRUE(vehicle.intersectLine(Line(Vec3(0, 0.2f, 5), Vec3(0, 0, -5)), hits, true, true, false));
    EXPECT_EQ(hits.size(), 1u);
    // A line starting inside the hull and pointing away from every triangle beyond it.
    MeshInstance tree;
    tree.loadModel("tree1", true);
    // A generated tree carries five levels: the four by distance and the far model.
    EXPECT_EQ(tree.lods.size(), 5u);
    EXPECT_EQ(tree.children[0]->lods.size(), 5u);
}

TEST(ModelDecalTest, RecordRoundTripAndLimits) {
    ModelDecal d;
    d.nodeName = "Hull";
    d.textureName = "hole";
    d.position = Vec3(600, -600, 3);
    d.direction = Vec3(0, 0, -1);
    d.width = 25;
    d.height = 1;
    d.depth = 0;
    d.kind = 2;
    d.id = 77;
    MemoryStream s(64);
    d.write(s);
    EXPECT_EQ(s.size(), 2u + 4 + 2 + 4 + 4 + 4 + 11);
    s.seek(0, kSeekStart);
    ModelDecal r;
    ASSERT_TRUE(r.read(s));
    EXPECT_FLOAT_EQ(r.position.x, 500.0f);
    EXPECT_FLOAT_EQ(r.position.y, -500.0f);
    EXPECT_NEAR(r.position.z, 3.0f, 0.01f);
    EXPECT_FLOAT_EQ(r.width, 20.0f);
    EXPECT_FLOAT_EQ(r.depth, 0.01f);
    EXPECT_EQ(r.kind, 2u);
    EXPECT_EQ(r.id, 77u);
    EXPECT_EQ(r.hasUp, 0);
    // With up, four more bytes.
    d.hasUp = 1;
    d.up = Vec3(0, 1, 0);
    MemoryStream u(64);
    d.write(u);
    EXPECT_EQ(u.size(), s.size() + 4);
    u.seek(0, kSeekStart);
    ASSERT_TRUE(r.read(u));
    EXPECT_NEAR(r.up.y, 1.0f, 0.01f);
    // Equality ignores the letter case of names.
    ModelDecal a = d, b = d;
    b.textureName = "HOLE";
    b.nodeName = "hull ";
    EXPECT_TRUE(a.equals(b));
    b.id = 78;
    EXPECT_FALSE(a.equals(b));
    // A record cut short is refused.
    MemoryStream cut(64);
    cut.write(u.data(), u.size() - 3);
    cut.seek(0, kSeekStart);
    EXPECT_FALSE(r.read(cut));
}

TEST(ModelDecalTest, ProjectedOnlyOntoFacingTriangles) {
    ModelFolder f;
    f.solid("mark", 0xFF000000u);
    auto box = boxNode("box", "");
    f.write("box.mdr", {box.get()});
    f.rm();
    MeshInstance m;
    m.loadModel("box", false);
    std::vector<ModelDecal> records;
    // Far from the box: nothing.
    m.projectDecal(Vec3(10, 10, 10), Vec3(0, 0, -1), nullptr, "mark", 0, 1, &records, 0.4f, 0.4f, 1.0f);
    EXPECT_EQ(m.decalCount(), 0u);
    EXPECT_TRUE(records.empty());
    // Onto the top face along +z (the face whose winding normal points along the direction).
    m.projectDecal(Vec3(0, 0, 0.5f), Vec3(0, 0, 1), nullptr, "mark", 0, 1, &records, 0.4f, 0.4f, 1.0f);
    EXPECT_EQ(m.decalCount(), 1u);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nodeName, "box");
    m.applyDecal(records[0]);
    EXPECT_EQ(m.decalCount(), 2u);
}

TEST(MeshRendererTest, IndexChunks) {
    std::vector<std::pair<int32_t, int32_t>> draws;
    forEachIndexChunk(10000, 3000, [&](int32_t o, int32_t n) { draws.emplace_back(o, n); });
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0], std::make_pair(0, 3000));
    EXPECT_EQ(draws[3], std::make_pair(9000, 1000));
    draws.clear();
    forEachIndexChunk(0, 3000, [&](int32_t o, int32_t n) { draws.emplace_back(o, n); });
    EXPECT_TRUE(draws.empty());
}

TEST(MeshRendererTest, ShadowedWithinTheShadowDistance) {
    EXPECT_EQ(shadowMapState(), 0);
    EXPECT_FALSE(shadowedAt(Vec3(0, 0, 0)));
    const ViewState saved = viewState;
    ShadowMap shadows;
    shadows.active = 1;
    shadows.renderMode = RenderMode::AdditiveLighting;
    PerspectiveCamera camera;
    camera.position = Vec3(0, 0, 0);
    viewState.shadowMap = &shadows;
    viewState.camera = &camera;
    EXPECT_EQ(shadowMapState(), 2);
    const float d = std::sqrt(shadowDistanceSq());
    EXPECT_TRUE(shadowedAt(Vec3(d, 0, 0)));
    EXPECT_FALSE(shadowedAt(Vec3(std::nextafter(d, 1e9f), 0, 0)));
    shadows.renderMode = RenderMode::ShadowPass;
    EXPECT_EQ(shadowMapState(), 1);
    viewState = saved;
}

}  // namespace
