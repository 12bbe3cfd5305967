// What a model file may ask of the game: bones past the 256 a weight byte can
// name, more bones than there are bone ids, bone names that would use the id
// space up, node trees too deep or too large, and the line test's walk of a
// deep instance tree.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/math/shape.h"
#include "engine/animation/animation_clip.h"
#include "engine/animation_fixture.h"
#include "engine/model_test_support.h"
#include "engine/models/model_instance.h"

using namespace modeltest;

namespace {

std::string boneName(const std::string& prefix, int i) { return prefix + " " + std::to_string(i); }

// One skinned node with `count` bones named prefix 0, prefix 1, ...; as a chain
// (each bone the child of the one before) or all roots. Three vertices, each
// held by bone 0.
std::unique_ptr<SkinnedMeshNode> skinned(const std::string& prefix, int count, bool chain) {
    auto s = std::make_unique<SkinnedMeshNode>();
    s->name = "body";
    for (int i = 0; i < count; ++i) {
        SkinBone b;
        b.name = boneName(prefix, i);
        if (chain && i > 0) b.parentName = boneName(prefix, i - 1);
        s->bones.push_back(std::move(b));
    }
    s->bindPositions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};
    s->weights.resize(3);
    s->triangles = {0, 1, 2};
    s->texCoords.assign(6, 0.0f);
    s->maxVertexIndex = 2;
    return s;
}

// The bone names a node's weights use, influence by influence.
std::vector<std::string> weightBoneNames(const SkinnedMeshNode& s) {
    std::vector<std::string> out;
    for (const VertexWeights& w : s.weights)
        for (uint32_t k = 0; k < influenceCount(w.kind); ++k) out.push_back(s.bones[w.bone[k]].name);
    return out;
}

TEST(ModelBones, WeightsKeepTheirBonesWhenSortingMovesThemPast255) {
    ModelFolder f;
    // Ids in the reverse of the file's order: sorting by id turns the file's
    // bone i into bone 299 - i, so the bones a weight byte names move past 255.
    for (int i = 299; i >= 0; --i) f.rm().boneId(boneName("wide", i), true);
    auto node = skinned("wide", 300, false);
    node->weights[0].kind = 0;
    node->weights[0].bone[0] = 0;
    node->weights[1].kind = 1;
    node->weights[1].bone[0] = 1;
    node->weights[1].bone[1] = 200;
    node->weights[2].kind = 2;
    node->weights[2].bone[0] = 43;
    node->weights[2].bone[1] = 255;
    node->weights[2].bone[2] = 44;
    const std::vector<std::string> expected = {"wide 0", "wide 1", "wide 200", "wide 43", "wide 255", "wide 44"};
    f.write("wide.mds", {node.get()});
    f.rescan();

    auto* read = static_cast<SkinnedMeshNode*>(f.models().loadSkinnedModel("wide", nullptr, true));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->bones.size(), 300u);
    EXPECT_EQ(read->bones.front().name, "wide 299");
    EXPECT_EQ(weightBoneNames(*read), expected);

    // Written back, the bones the weights use come first so that their bytes
    // hold them; the file reads to the same weights.
    MemoryStream again(1024);
    writeModelFile(again, {read});
    again.rewind();
    ModelReader reader;
    reader.bones = &f.rm();
    ModelNodeList second;
    ASSERT_TRUE(readSkinnedNodes(again, reader, second));
    EXPECT_EQ(weightBoneNames(static_cast<SkinnedMeshNode&>(*second[0])), expected);
}

TEST(ModelBones, MoreBonesThanIdsAreRefusedBeforeAnyNameIsTaken) {
    ModelFolder f;
    auto many = skinned("many", int(kMaxSkinBones) + 1, false);
    f.write("many.mds", {many.get()});
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.models().loadSkinnedModel("many", nullptr, true), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("more bones than there are bone ids"), std::string::npos);
    EXPECT_EQ(f.rm().boneNameCount(), 0u);
}

TEST(ModelBones, TheLongestChainReadsAndAClosedOneIsRefused) {
    // A chain of every bone id there is (the names known already, as the game's
    // own are), and the same chain closed into a ring by its first bone.
    ModelFolder f;
    for (int i = 0; i < int(kMaxSkinBones); ++i) ASSERT_GT(f.rm().boneId(boneName("chain", i), true), 0);
    auto chain = skinned("chain", int(kMaxSkinBones), true);
    f.write("chain.mds", {chain.get()});
    f.rescan();
    auto* read = static_cast<SkinnedMeshNode*>(f.models().loadSkinnedModel("chain", nullptr, true));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->bones.size(), size_t(kMaxSkinBones));

    chain->bones.front().parentName = chain->bones.back().name;
    f.write("ring.mds", {chain.get()});
    f.rescan();
    MemoryStream bytes(64);
    ASSERT_TRUE(f.rm().readWhole("ring.mds", bytes, true));
    bytes.rewind();
    ModelReader reader;
    reader.bones = &f.rm();
    ModelNodeList nodes;
    EXPECT_FALSE(readSkinnedNodes(bytes, reader, nodes));
    EXPECT_EQ(reader.error, ModelReadError::BadBoneTree);
}

// The game's own bones, registered with their levels at start-up.
const char* const kGameBones[] = {"bip01", "bip01 pelvis", "bip01 spine", "bip01 head"};

void registerGameBones(ResourceManager& rm) {
    bool first = true;
    for (const char* name : kGameBones) {
        rm.setBoneLevel(name, 1, !first);
        first = false;
    }
}

// A clip of still bones, each given with its parent's name ("" for a root).
AniFile stillClip(const std::vector<std::pair<std::string, std::string>>& bones) {
    AniFile clip;
    clip.lengthMs = 100;
    for (const auto& [bone, parent] : bones) clip.tracks.push_back(animtest::still(bone, parent, Vec3(0, 0, 0)));
    return clip;
}

void writeClip(ModelFolder& f, const std::string& name, const AniFile& clip) {
    f.writeBytes(name + ".ani", animtest::bytesOf(clip));
}

TEST(ModelBones, AFileBringsAtMostItsAllowanceOfNewNamesAndARefusedFileTakesThemBack) {
    installAnimationClipHooks();
    ModelFolder f;
    registerGameBones(f.rm());
    const size_t gameNames = f.rm().boneNameCount();
    EXPECT_EQ(gameNames, std::size(kGameBones));

    auto greedy = skinned("greedy", kMaxNewBoneNamesPerFile + 1, true);
    auto fits = skinned("fits", kMaxNewBoneNamesPerFile, true);
    f.write("greedy.mds", {greedy.get()});
    f.write("fits.mds", {fits.get()});
    f.rescan();
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.models().loadSkinnedModel("greedy", nullptr, true), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("more new bone names than a file may"), std::string::npos);
    EXPECT_EQ(f.rm().boneNameCount(), gameNames) << "the refused file's names are taken back";
    EXPECT_EQ(f.rm().boneId("greedy 0", false), 0);

    ASSERT_NE(f.models().loadSkinnedModel("fits", nullptr, true), nullptr);
    EXPECT_EQ(f.rm().boneNameCount(), gameNames + size_t(kMaxNewBoneNamesPerFile));
    // The freed ids went to the file that was kept: they follow the game's.
    EXPECT_EQ(f.rm().boneId("fits 0", false), int32_t(gameNames) + 1);
}

TEST(ModelBones, SixHundredNewNamesCannotStarveLaterClipsOrTheGameBones) {
    installAnimationClipHooks();
    ModelFolder f;
    registerGameBones(f.rm());

    // One hostile model with 600 new bone names is refused whole.
    auto hostile = skinned("hostile", 600, false);
    f.write("hostile.mds", {hostile.get()});
    f.rescan();
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.models().loadSkinnedModel("hostile", nullptr, true), nullptr);
    testing::internal::GetCapturedStderr();

    // A later clip on a bone nobody has named yet still animates it.
    writeClip(f, "late", stillClip({{"bip01 pelvis", ""}, {"fx late", "bip01 pelvis"}}));
    f.rescan();
    AnimationClip* late = f.rm().getClip("late", true, false, false, false, false);
    ASSERT_NE(late, nullptr);
    const int32_t lateId = f.rm().boneId("fx late", false);
    ASSERT_GT(lateId, 0);
    EXPECT_LT(lateId, kBoneIdSpace);
    EXPECT_NE(late->track(uint32_t(lateId)), nullptr);

    // Files that each stay within their allowance can still fill the id space;
    // then a new name gets no id, and the game's bones keep theirs.
    for (int k = 0; f.rm().boneNameCount() < size_t(kBoneIdSpace - 1); ++k) {
        const std::string name = "filler" + std::to_string(k);
        const int left = kBoneIdSpace - 1 - int(f.rm().boneNameCount());
        auto filler = skinned(name, std::min(left, kMaxNewBoneNamesPerFile), false);
        f.write(name + ".mds", {filler.get()});
        f.rescan();
        testing::internal::CaptureStderr();
        f.models().loadSkinnedModel(name, nullptr, true);
        testing::internal::GetCapturedStderr();
        ASSERT_LT(k, 8);
    }
    EXPECT_EQ(f.rm().boneNameCount(), size_t(kBoneIdSpace - 1));
    EXPECT_EQ(f.rm().boneId("one too many", true), 0);
    for (const char* bone : kGameBones) {
        const int32_t id = f.rm().boneId(bone, false);
        EXPECT_GT(id, 0) << bone;
        EXPECT_LT(id, kBoneIdSpace) << bone;
    }
    writeClip(f, "game", stillClip({{"bip01", ""}, {"bip01 head", "bip01"}}));
    f.rescan();
    AnimationClip* game = f.rm().getClip("game", true, false, false, false, false);
    ASSERT_NE(game, nullptr);
    EXPECT_NE(game->track(uint32_t(f.rm().boneId("bip01 head", false))), nullptr);
}

// ---- Rigid node trees ----

std::vector<std::unique_ptr<MeshNode>> boxChain(int count) {
    std::vector<std::unique_ptr<MeshNode>> nodes;
    for (int i = 0; i < count; ++i) nodes.push_back(boxNode(boneName("link", i), i ? boneName("link", i - 1) : ""));
    return nodes;
}

std::vector<const ModelNode*> view(const std::vector<std::unique_ptr<MeshNode>>& nodes) {
    std::vector<const ModelNode*> out;
    for (const auto& n : nodes) out.push_back(n.get());
    return out;
}

TEST(ModelTree, ChainsDeeperThanTheLimitAreRefused) {
    ModelFolder f;
    const auto deepest = boxChain(int(kMaxModelDepth));
    const auto tooDeep = boxChain(int(kMaxModelDepth) + 1);
    f.write("deepest.mdr", view(deepest));
    f.write("toodeep.mdr", view(tooDeep));
    f.rm();

    MeshInstance model;
    model.loadModel("deepest", false);
    std::vector<ModelHit> hits;
    // Every box sits at the origin: a line through it crosses each level once.
    EXPECT_TRUE(model.intersectLine(Line(Vec3(0.1f, -5, 0.2f), Vec3(0, 10, 0)), hits, true, false, false));
    EXPECT_EQ(hits.size(), size_t(kMaxModelDepth));

    testing::internal::CaptureStderr();
    EXPECT_EQ(f.models().loadModel("toodeep", true), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("deeper than a model's may be"), std::string::npos);
}

TEST(ModelTree, MoreNodesThanTheLimitAreRefused) {
    std::vector<std::unique_ptr<MeshNode>> nodes;
    for (uint32_t i = 0; i <= kMaxModelNodes; ++i) {
        nodes.push_back(std::make_unique<MeshNode>());
        nodes.back()->name = "n";
    }
    MemoryStream bytes(1024);
    writeModelFile(bytes, view(nodes));
    bytes.rewind();
    ModelReader reader;
    ModelNodeList read;
    EXPECT_FALSE(readMeshNodes(bytes, reader, read));
    EXPECT_EQ(reader.error, ModelReadError::TooManyNodes);
    EXPECT_TRUE(read.empty());
}

// The links as the rule states them, searched the slow and obvious way: a
// node's parent is the first other node of its parent's name (the first node
// when it names none), unless that node already descends from it.
std::vector<int> referenceParents(const std::vector<std::string>& names, const std::vector<std::string>& parents) {
    const size_t n = names.size();
    std::vector<int> parent(n, -1);
    for (size_t i = 1; i < n; ++i) {
        int p = -1;
        if (parents[i].empty()) {
            p = 0;
        } else {
            for (size_t k = 0; k < n && p < 0; ++k)
                if (k != i && names[k] == parents[i]) p = int(k);
            if (p < 0) continue;
        }
        bool loop = false;
        for (int up = p; up >= 0 && !loop; up = parent[size_t(up)]) loop = size_t(up) == i;
        if (!loop) parent[i] = p;
    }
    return parent;
}

TEST(ModelTree, LinkingFollowsTheRuleOnTangledNames) {
    // Few names for many nodes: duplicates, self-parents, parents named later,
    // names that match nothing and would-be loops, in many shuffles.
    std::mt19937 random(7);
    const char* const pool[] = {"a", "b", "c", "d", "e", "f", "g"};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const size_t n = 2 + random() % 40;
        std::vector<std::string> names(n), parents(n);
        ModelNodeList nodes;
        for (size_t i = 0; i < n; ++i) {
            names[i] = pool[random() % 6];
            if (random() % 5 != 0) parents[i] = pool[random() % 7];  // "g" names no node
            auto node = std::make_unique<MeshNode>();
            node->name = names[i];
            node->parentName = parents[i];
            nodes.push_back(std::move(node));
        }
        ModelReader reader;
        linkMeshNodes(nodes, reader);
        const std::vector<int> expected = referenceParents(names, parents);
        for (size_t i = 0; i < n; ++i) {
            const auto* node = static_cast<const MeshNode*>(nodes[i].get());
            const MeshNode* want = expected[i] < 0 ? nullptr : static_cast<const MeshNode*>(nodes[size_t(expected[i])].get());
            EXPECT_EQ(node->parent, want) << "node " << i;
            EXPECT_EQ(node->parentName, i > 0 && want ? std::string() : parents[i]) << "node " << i;
        }
    }
}

// A line test of an instance chain far deeper than any file may give, on a
// thread with a small stack: a walk that recursed once per level would run
// out of it.
struct DeepWalk {
    MeshInstance root;
    std::vector<ModelHit> hits;
    std::vector<ModelHit> firstHits;
    const MeshInstance* deepest = nullptr;
};

void* walkDeepTree(void* argument) {
    auto& walk = *static_cast<DeepWalk*>(argument);
    walk.root.intersectLine(Line(Vec3(0.1f, -5, 0.2f), Vec3(0, 10, 0)), walk.hits, true, false, false);
    walk.root.intersectLine(Line(Vec3(0.1f, -5, 0.2f), Vec3(0, 10, 0)), walk.firstHits, true, true, false);
    return nullptr;
}

TEST(ModelTree, TheLineTestWalksADeepTreeWithoutRecursing) {
    constexpr int kLevels = 5000;
    auto box = boxNode("box", "");
    DeepWalk walk;
    walk.root.lods.push_back(box.get());
    walk.root.baseNode = walk.root.currentNode = box.get();
    MeshInstance* at = &walk.root;
    for (int i = 1; i < kLevels; ++i) at = at->addChildNode(box.get());
    walk.deepest = at;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, walkDeepTree, &walk), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);

    ASSERT_EQ(walk.hits.size(), size_t(kLevels));
    EXPECT_EQ(walk.hits.front().instance, &walk.root);
    EXPECT_EQ(walk.hits.back().instance, walk.deepest);  // equal t: the walk's order stays
    ASSERT_EQ(walk.firstHits.size(), 1u);
    EXPECT_EQ(walk.firstHits.front().instance, &walk.root);

    // Taken apart level by level from the bottom, so that no destructor chain
    // runs as deep as the tree.
    std::vector<MeshInstance*> levels{&walk.root};
    while (!levels.back()->children.empty()) levels.push_back(levels.back()->children.front().get());
    for (size_t i = levels.size() - 1; i > 0; --i) levels[i - 1]->children.clear();
}

}  // namespace
