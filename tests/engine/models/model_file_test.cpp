// Model files and the model cache: linking by parent name, the stand-in for
// a missing or damaged file, the cache's keys, and the reader's checks on
// hostile bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/model_test_support.h"

using namespace modeltest;

namespace {

TEST(ModelFileTest, NodeCountZeroGivesNoModelOrAStandIn) {
    ModelFolder f;
    const int32_t zero = 0;
    // The whole file is the four-byte node count, with no record after it.
    f.writeBytes("empty.mdr", std::string(reinterpret_cast<const char*>(&zero), 4));
    EXPECT_EQ(f.models().loadModel("empty", true), nullptr);
    EXPECT_TRUE(f.models().empty());  // nothing cached
    ModelNode* standIn = f.models().loadModel("empty", false);
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->maxVertexIndex, 2u);
    EXPECT_EQ(standIn->triangles.size(), 3u);
    EXPECT_EQ(f.models().size(), 1u);
    EXPECT_EQ(f.models().loadModel("empty", true), standIn);  // cached now
}

// The first node in the file becomes the root whatever parent it names. The later nodes are linked
// by parent name, and one without a name goes under the root. The same three boxes are written in
// two orders to show that the order matters.
TEST(ModelFileTest, BodyTopArmLinkInFileOrder) {
    ModelFolder f;
    auto body = boxNode("body", ""), top = boxNode("top", "body"), arm = boxNode("arm", "top");
    f.write("tank.mdr", {body.get(), top.get(), arm.get()});
    f.write("odd.mdr", {arm.get(), body.get(), top.get()});
    auto* root = static_cast<MeshNode*>(f.models().loadModel("tank", false));
    ASSERT_EQ(root->name, "body");
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0]->name, "top");
    ASSERT_EQ(root->children[0]->children.size(), 1u);
    EXPECT_EQ(root->children[0]->children[0]->name, "arm");
    // A link that succeeds uses up the parent name, so a name still set after loading marks a node
    // that was not linked by it.
    EXPECT_TRUE(root->children[0]->parentName.empty());

    // arm first: it is the root, body (no parent name) hangs under it, top
    // under body, and arm keeps its parent name.
    auto* oddRoot = static_cast<MeshNode*>(f.models().loadModel("odd", false));
    EXPECT_EQ(oddRoot->name, "arm");
    EXPECT_EQ(oddRoot->parentName, "top");
    ASSERT_EQ(oddRoot->children.size(), 1u);
    EXPECT_EQ(oddRoot->children[0]->name, "body");
    ASSERT_EQ(oddRoot->children[0]->children.size(), 1u);
    EXPECT_EQ(oddRoot->children[0]->children[0]->name, "top");
    std::vector<MeshNode*> tree;
    oddRoot->collectTree(tree);
    // The count includes the root itself: arm, body and top.
    EXPECT_EQ(tree.size(), 3u);
}

// A link that would make a node its own ancestor is dropped, since a walk over such a tree would
// never end. Here a names b and b names a, so only the link made first, a under b, survives.
TEST(ModelFileTest, SelfParentsAndLoopsStayUnlinked) {
    ModelFolder f;
    auto root = boxNode("root", ""), self = boxNode("self", "self"), a = boxNode("a", "b"), b = boxNode("b", "a");
    f.write("loop.mdr", {root.get(), self.get(), a.get(), b.get()});
    auto* r = static_cast<MeshNode*>(f.models().loadModel("loop", false));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->children.empty());
    // Nothing hangs under the root, so the other nodes can be reached only through the cached
    // list. Its key carries the extension, and its entries keep the file's order: root 0, self 1,
    // a 2, b 3.
    const ModelNodeList* nodes = f.models().cached("loop.mdr");
    ASSERT_NE(nodes, nullptr);
    auto* selfNode = static_cast<MeshNode*>((*nodes)[1].get());
    auto* aNode = static_cast<MeshNode*>((*nodes)[2].get());
    auto* bNode = static_cast<MeshNode*>((*nodes)[3].get());
    EXPECT_EQ(selfNode->parent, nullptr);
    // a takes b as its parent; b's link back to a would close a loop.
    EXPECT_EQ(aNode->parent, bNode);
    EXPECT_EQ(bNode->parent, nullptr);
    EXPECT_EQ(bNode->parentName, "a");
}

TEST(ModelFileTest, PropertiesMaterialAndGroupsRoundTrip) {
    ModelFolder f;
    auto n = boxNode("hull", "");
    n->properties = {{"armour", "12"}, {"speed", "4.5"}};
    n->material.specular[0] = 0.5f;
    n->material.shininess = 60;
    n->material.alpha = 0.25f;
    n->material.materialGroup = 3;
    n->frames.push_back({"exhaust", Matrix4x3()});
    n->vertexGroups.push_back({{1, 2, 3}, {0, 1, 2}});
    // Axis 0 is locked so that freeAxis has to pass over it; the answer 1 then shows that both
    // axes came through the file.
    n->hingeJoint.axes[0].locked = 1;
    n->hingeJoint.axes[1] = {0, 1, -0.5f, 0.5f};
    f.write("hull.mdr", {n.get()});
    auto* r = static_cast<MeshNode*>(f.models().loadModel("hull", false));
    EXPECT_EQ(r->propertyInt("armour", 0), 12);
    EXPECT_FLOAT_EQ(r->propertyFloat("speed", 0), 4.5f);
    // The second argument is the fallback, returned here because no property has the key "none".
    EXPECT_EQ(r->propertyText("none", "x"), "x");
    EXPECT_EQ(r->material.materialGroup, 3u);
    EXPECT_FLOAT_EQ(r->material.alpha, 0.25f);
    ASSERT_NE(r->findFrame("exhaust"), nullptr);
    ASSERT_EQ(r->vertexGroups.size(), 1u);
    EXPECT_EQ(r->basePositions, r->positions);  // kept because the node has vertex groups
    EXPECT_EQ(r->hingeJoint.freeAxis(), 1);
}

TEST(ModelFileTest, FirstDuplicatePropertyAndClampedMaterialValues) {
    // Hand-patch the bytes: two pairs with one key, and out-of-range material values.
    auto n = boxNode("n", "");
    n->properties = {{"aa", "first"}, {"ab", "second"}};
    // Each value lies outside its range and comes back at the nearest limit: -1 becomes 0, 200
    // becomes 128, which is also OpenGL's largest shininess, and 1.5 becomes 1.
    n->material.specular[1] = -1.0f;
    n->material.shininess = 200.0f;
    n->material.alpha = 1.5f;
    std::string bytes = bytesOf({n.get()});
    const size_t at = bytes.find("ab");
    ASSERT_NE(at, std::string::npos);
    // Turns the key "ab" into a second "aa". The length does not change, so everything after it in
    // the file stays where the reader expects it.
    bytes[at + 1] = 'a';
    ModelFolder f;
    f.writeBytes("dup.mdr", bytes);
    auto* r = static_cast<MeshNode*>(f.models().loadModel("dup", false));
    EXPECT_EQ(r->propertyText("aa", ""), "first");
    EXPECT_EQ(r->material.specular[1], 0.0f);
    EXPECT_EQ(r->material.shininess, 128.0f);
    EXPECT_EQ(r->material.alpha, 1.0f);
}

// The key is the name with its extension, so x.mdr and x.mds are separate entries and neither
// loader can be handed the other's type of node.
TEST(ModelFileTest, CacheKeysByNameAndExtension) {
    ModelFolder f;
    auto rigid = boxNode("rigid", "");
    f.write("x.mdr", {rigid.get()});
    ModelNode* r = f.models().loadModel("x", false);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->isSkinned());
    // The skinned loader never receives the rigid list: x.mds is missing.
    EXPECT_EQ(f.models().loadSkinnedModel("x", nullptr, true), nullptr);
    ModelNode* s = f.models().loadSkinnedModel("x", nullptr, false);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isSkinned());
    EXPECT_EQ(f.models().loadModel("x", false), r);
    // The pointers above came from the cache's lists, so none of them is read after this.
    f.models().clear();
    EXPECT_TRUE(f.models().empty());
}

TEST(ModelFileTest, SkinnedNodeByNameAndSortedBones) {
    ModelFolder f;
    SkinnedMeshNode a, b;
    a.name = "first";
    b.name = "second";
    // Bones out of id order: "zz" is created before "aa" only when read first.
    for (const char* bone : {"bone two", "bone one"}) {
        SkinBone sb;
        sb.name = bone;
        b.bones.push_back(sb);
    }
    b.bindPositions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};
    // Weights name bones by their index in the node's list, in file order here: 0 is "bone two", 1
    // is "bone one". Reading sorts the bones by id, which swaps the two, so the indices must be
    // rewritten as well: vertex 0 goes from 0 to 1, vertex 1 from 1 to 0, and vertex 2 from the
    // pair 0, 1 to 1, 0.
    b.weights.resize(3);
    b.weights[0].bone[0] = 0;
    b.weights[1].bone[0] = 1;
    // Kind 1 blends two bones, so this vertex checks that the second index is rewritten too, not
    // just the first.
    b.weights[2].kind = 1;
    b.weights[2].bone[0] = 0;
    b.weights[2].bone[1] = 1;
    b.triangles = {0, 1, 2};
    b.texCoords.assign(6, 0.0f);
    // This is the highest index, not the count: 2 for three vertices.
    b.maxVertexIndex = 2;
    f.write("man.mds", {&a, &b});
    // Give "bone one" the lower id so that reading must reorder.
    f.rm().boneId("bone one", true);
    const int32_t idTwo = f.rm().boneId("bone two", true);
    auto* s = static_cast<SkinnedMeshNode*>(f.models().loadSkinnedModel("man", "second", false));
    ASSERT_EQ(s->name, "second");
    ASSERT_EQ(s->bones.size(), 2u);
    EXPECT_EQ(s->bones[0].name, "bone one");
    EXPECT_EQ(s->bones[1].name, "bone two");
    // Every weight still names the bone it named in the file.
    EXPECT_EQ(s->bones[s->weights[0].bone[0]].id, uint32_t(idTwo));
    EXPECT_EQ(s->bones[s->weights[1].bone[0]].name, "bone one");
    EXPECT_EQ(s->bones[s->weights[2].bone[1]].name, "bone one");
    // An unknown node name and a null one both fall back to the first node in the file.
    EXPECT_EQ(f.models().loadSkinnedModel("man", "nobody", false)->name, "first");
    EXPECT_EQ(f.models().loadSkinnedModel("man", nullptr, false)->name, "first");
}

// ---- Hostile bytes ----

struct BadCase {
    const char* what;
    // A plain function pointer takes only lambdas without captures, which is why the byte cases
    // spell out their offsets instead of using the local constants.
    void (*spoil)(std::string& bytes, const std::string& good);
    ModelReadError expected;
};

TEST(ModelFileTest, DamagedRigidFilesGiveTheStandInAndAReason) {
    auto n = boxNode("n", "");
    const std::string good = bytesOf({n.get()});
    // Offsets in the record: count 4, reserved 1, name 2+1, bounds 177, index count at 185.
    const size_t indexCountAt = 4 + 1 + 3 + 177;
    // The index count sits at 4 + 1 + 3 + 177 = 185 and the first index at 189. The sum holds only
    // for a one-letter node name; a longer one shifts both.
    const size_t firstIndexAt = indexCountAt + 4;
    const BadCase cases[] = {
        {"cut short", [](std::string& b, const std::string& g) { b = g.substr(0, g.size() - 2); /* inside the last count */ },
         ModelReadError::Truncated},
        {"huge index count",
         [](std::string& b, const std::string&) {
             // Still positive as a signed 32-bit number, so a test for negative counts alone would
             // not catch it.
             const uint32_t huge = 0x7FFFFFF0u;
             std::memcpy(&b[4 + 1 + 3 + 177], &huge, 4);
         },
         ModelReadError::CountTooLarge},
        {"index past the vertices",
         [](std::string& b, const std::string&) {
             // The index is past the box's last vertex. Only two bytes are replaced, because
             // indices are 16 bits wide.
             const uint16_t bad = 9;
             std::memcpy(&b[4 + 1 + 3 + 177 + 4], &bad, 2);
         },
         ModelReadError::IndexOutOfRange},
        {"huge node count",
         [](std::string& b, const std::string&) {
             const int32_t huge = 1 << 30;
             std::memcpy(&b[0], &huge, 4);
         },
         ModelReadError::TooManyNodes},
    };
    (void)firstIndexAt;
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so the faults do not add up.
        std::string bytes = good;
        c.spoil(bytes, good);
        MemoryStream s(64);
        s.write(bytes.data(), uint32_t(bytes.size()));
        // Writing leaves the stream at its end, so it must be rewound before the reader starts.
        s.seek(0, kSeekStart);
        ModelReader reader;
        ModelNodeList nodes;
        EXPECT_FALSE(readMeshNodes(s, reader, nodes));
        // A failed read must not leave half-read nodes with the caller.
        EXPECT_TRUE(nodes.empty());
        EXPECT_EQ(reader.error, c.expected);
        ModelFolder f;
        f.writeBytes("bad.mdr", bytes);
        testing::internal::CaptureStderr();
        ModelNode* r = f.models().loadModel("bad", false);
        // The capture is ended before the assertions, so a failing one cannot return with stderr
        // still redirected.
        const std::string message = testing::internal::GetCapturedStderr();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->maxVertexIndex, 2u);  // the stand-in triangle
        EXPECT_NE(message.find("bad.mdr"), std::string::npos) << message;
    }
}

TEST(ModelFileTest, DamagedSkinnedFilesAreRefused) {
    // Builds a new valid node for each case. Bone "pa" names "pb", which comes after it in the
    // list, so a parent may follow its child.
    auto base = [] {
        auto s = std::make_unique<SkinnedMeshNode>();
        s->name = "s";
        SkinBone a, b;
        a.name = "pa";
        a.parentName = "pb";
        b.name = "pb";
        s->bones = {a, b};
        s->bindPositions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};
        s->weights.resize(3);
        s->triangles = {0, 1, 2};
        s->texCoords.assign(6, 0.0f);
        s->maxVertexIndex = 2;
        return s;
    };
    struct Case {
        const char* what;
        void (*spoil)(SkinnedMeshNode&);
        ModelReadError expected;
    };
    // Here the node is spoiled before it is written, so no byte offsets are needed. In the last
    // case maxVertexIndex is raised along with the triangle index, so the two agree and what fails
    // is that the vertex arrays hold three entries where index 3 needs four.
    const Case cases[] = {
        {"bone index past the bones", [](SkinnedMeshNode& s) { s.weights[1].bone[0] = 5; }, ModelReadError::BadWeight},
        {"weight kind 5", [](SkinnedMeshNode& s) { s.weights[1].kind = 5; }, ModelReadError::BadWeight},
        {"bone parents loop", [](SkinnedMeshNode& s) { s.bones[1].parentName = "pa"; }, ModelReadError::BadBoneTree},
        {"duplicate past the bind vertices", [](SkinnedMeshNode& s) { s.duplicates = {7}; },
         ModelReadError::IndexOutOfRange},
        {"smoothing face out of range", [](SkinnedMeshNode& s) { s.smoothing = {1, 1, 4, 1, 0}; },
         ModelReadError::IndexOutOfRange},
        {"material group past the vertices",
         [](SkinnedMeshNode& s) {
             SkinMaterialGroup g;
             g.triangleCount = 1;
             g.highVertex = 40;
             s.materialGroups = {g};
         },
         ModelReadError::IndexOutOfRange},
        {"triangles past the vertices", [](SkinnedMeshNode& s) { s.triangles = {0, 1, 3}; s.maxVertexIndex = 3; },
         ModelReadError::ArraysTooShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = base();
        c.spoil(*s);
        ModelFolder f;
        f.write("bad.mds", {s.get()});
        MemoryStream m(64);
        ASSERT_TRUE(f.rm().readWhole("bad.mds", m, true));
        m.seek(0, kSeekStart);
        ModelReader reader;
        // Skinned nodes carry bone names, which the reader turns into ids through the resource
        // manager; the rigid test needs no such link.
        reader.bones = &f.rm();
        ModelNodeList nodes;
        EXPECT_FALSE(readSkinnedNodes(m, reader, nodes));
        EXPECT_EQ(reader.error, c.expected);
        testing::internal::CaptureStderr();
        ModelNode* r = f.models().loadSkinnedModel("bad", nullptr, false);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->triangles.empty());  // an empty skinned node stands in
    }
    // The undamaged node reads.
    auto good = base();
    // The control: if the base node itself were refused, every case above could fail for the wrong
    // reason.
    ModelFolder f;
    f.write("good.mds", {good.get()});
    EXPECT_FALSE(f.models().loadSkinnedModel("good", nullptr, false)->triangles.empty());
}

TEST(ModelFileTest, PlaceholderAndUniquePositions) {
    MeshNode n;
    n.makePlaceholder();
    EXPECT_EQ(n.maxVertexIndex, 2u);
    EXPECT_EQ(n.vertexCount(), 3u);
    std::vector<Vec3> unique;
    auto box = boxNode("b", "");
    // Positions are a flat list of floats, so three values add one vertex. It repeats a corner, so
    // the result stays at the box's eight.
    box->positions.insert(box->positions.end(), {-0.5f, -0.5f, -0.5f});  // a repeat
    box->uniquePositions(unique);
    ASSERT_EQ(unique.size(), 8u);
    EXPECT_EQ(unique.front().x, -0.5f);
    EXPECT_EQ(unique.back().z, 0.5f);
}

}  // namespace
