// Skinning through the node's span layout gives the very floats of moving
// each vertex alone, and a figure's kept bone frames follow every change of
// what they are worked out from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/engine_test_clock.h"
#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"

namespace {

// A pose the test sets; each computation counts.
class SetPose : public SkinAnimator {
public:
    std::vector<BonePose> bones;
    int computed = 0;
    bool hasChannels() const override { return true; }
    void computePose(uint32_t, const SkinnedMeshInstance&, std::vector<BonePose>& pose) override {
        pose = bones;
        ++computed;
    }
    bool firstClip(uint32_t&, uint32_t&) const override { return false; }
};

Matrix4x3 turnAndShift(std::mt19937& g, float reach) {
    std::uniform_real_distribution<float> angle(-3.1f, 3.1f), shift(-reach, reach);
    Matrix4x3 a, b, c;
    a.setRotationZ(angle(g));
    b.setRotationX(angle(g));
    Matrix4x3::multiply(c, a, b);
    c.m[9] = shift(g);
    c.m[10] = shift(g);
    c.m[11] = shift(g);
    return c;
}

// The skinning as one vertex at a time: each bone's matrix from the pose,
// the joint kind blending the two bones' rotations about the second's pivot.
std::vector<float> plainSkin(const SkinnedMeshNode& n, const SkinnedMeshInstance& inst) {
    std::vector<float> out(size_t(n.skinBufferVertices()) * 3, 0.0f);
    auto matrix = [&](uint32_t b) {
        int32_t poseBone = -1;
        return n.skinMatrix(b, inst, poseBone);
    };
    for (size_t v = 0; v < n.bindPositions.size(); ++v) {
        const Vec3& p = n.bindPositions[v];
        const VertexWeights& w = n.weights[v];
        Vec3 q;
        if (w.kind == 1) {
            q = matrix(w.bone[0]).transformPoint(p) * w.weight[0] + matrix(w.bone[1]).transformPoint(p) * w.weight[1];
        } else if (w.kind == 2) {
            q = matrix(w.bone[0]).transformPoint(p) * w.weight[0] + matrix(w.bone[1]).transformPoint(p) * w.weight[1] +
                matrix(w.bone[2]).transformPoint(p) * w.weight[2];
        } else if (w.kind == 3) {
            int32_t poseBone = -1;
            const Matrix4x3 m1 = n.skinMatrix(w.bone[1], inst, poseBone);
            const Matrix4x3 m0 = matrix(w.bone[0]);
            const Vec3 pivot = n.bones[size_t(poseBone)].pivot;
            Quaternion r;
            Quaternion::slerp(r, Quaternion::fromMatrix(m0, false), Quaternion::fromMatrix(m1, false), w.weight[1]);
            Matrix4x3 rotation;
            rotation.setRotation(r);
            q = rotation.transformDirection(p - pivot) + m0.transformPoint(pivot) * w.weight[0] +
                m1.transformPoint(pivot) * w.weight[1];
        } else {
            q = matrix(w.bone[0]).transformPoint(p);
        }
        out[v * 3] = q.x;
        out[v * 3 + 1] = q.y;
        out[v * 3 + 2] = q.z;
    }
    for (size_t k = 0; k < n.duplicates.size(); ++k) {
        const size_t src = n.duplicates[k], dst = n.bindPositions.size() + k;
        for (int c = 0; c < 3; ++c) out[dst * 3 + c] = out[src * 3 + c];
    }
    return out;
}

// A node of `boneCount` bones (some parents outside the node, some bones
// without a pose) and vertices in runs of shared bones, with weights that
// include 0, -0 and 1.
struct RandomFigure {
    SkinnedMeshNode node;
    SkinnedMeshInstance inst;
    SetPose* pose = nullptr;

    RandomFigure(uint32_t seed, uint32_t boneCount, uint32_t vertexCount) {
        std::mt19937 g(seed);
        auto pick = [&](uint32_t n) { return uint32_t(g() % n); };
        for (uint32_t b = 0; b < boneCount; ++b) {
            SkinBone bone;
            bone.id = 10 + 3 * b;
            bone.parentId = b == 0 ? 0 : (pick(5) == 0 ? 999 : 10 + 3 * pick(b));
            bone.pivot = turnAndShift(g, 1.0f).translation();
            bone.inverseBind = turnAndShift(g, 1.0f);
            node.bones.push_back(bone);
        }
        const float picked[] = {0.0f, -0.0f, 1.0f, 0.5f, 0.25f, 0.75f};
        auto weight = [&]() {
            return pick(2) == 0 ? picked[pick(6)] : std::uniform_real_distribution<float>(-0.2f, 1.2f)(g);
        };
        while (node.bindPositions.size() < vertexCount) {
            VertexWeights w;
            w.kind = pick(5);
            for (uint16_t& b : w.bone) b = uint16_t(pick(boneCount));
            for (float& x : w.weight) x = weight();
            // Runs from one vertex to past two lanes of four, so that every
            // remainder after the four-at-a-time part is met.
            for (uint32_t run = 1 + pick(11); run > 0 && node.bindPositions.size() < vertexCount; --run) {
                node.bindPositions.push_back(turnAndShift(g, 2.0f).translation());
                if (w.kind == 1 || w.kind == 2)
                    for (float& x : w.weight) x = weight();
                node.weights.push_back(w);
            }
        }
        for (uint32_t k = 0; k < vertexCount / 10; ++k) node.duplicates.push_back(pick(vertexCount));
        node.maxVertexIndex = uint32_t(node.skinVertexCount()) + 2;
        auto a = std::make_unique<SetPose>();
        pose = a.get();
        inst.animator = std::move(a);
        inst.currentNode = &node;
        for (uint32_t b = 0; b < boneCount; ++b)
            if (pick(4) != 0) pose->bones.push_back({node.bones[b].id, turnAndShift(g, 3.0f)});
    }

    std::vector<float> skinned() {
        inst.refreshPose();
        std::vector<float> out(size_t(node.skinBufferVertices()) * 3, 0.0f);
        node.skinPositions(inst, out.data());
        return out;
    }
};

bool sameBytes(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(SkinLayoutTest, SpansGiveTheFloatsOfOneVertexAtATime) {
    enginetest::TestClock clock;
    struct Case {
        uint32_t seed, bones, vertices;
    };
    const Case cases[] = {{1, 1, 1}, {2, 2, 3}, {3, 3, 4}, {4, 5, 5}, {5, 8, 97}, {6, 20, 500}, {7, 60, 1500}};
    for (const Case& c : cases) {
        RandomFigure f(c.seed, c.bones, c.vertices);
        const std::vector<float> got = f.skinned();
        EXPECT_TRUE(sameBytes(got, plainSkin(f.node, f.inst))) << "seed " << c.seed;
    }
}

TEST(SkinLayoutTest, EveryWeightKindAlone) {
    enginetest::TestClock clock;
    for (uint32_t kind = 0; kind <= 4; ++kind)
        for (float w1 : {0.0f, 1.0f, -0.0f, 0.3f}) {
            RandomFigure f(100 + kind, 4, 13);
            for (VertexWeights& w : f.node.weights) {
                w.kind = kind;
                w.weight[0] = 1.0f - w1;
                w.weight[1] = w1;
            }
            f.node.forgetSkinLayout();
            const std::vector<float> got = f.skinned();  // posed first
            EXPECT_TRUE(sameBytes(got, plainSkin(f.node, f.inst))) << "kind " << kind << " weight " << w1;
        }
}

// The layout is made again for other arrays, and after a change in place
// that the node is told of; a new pose moves the skin.
TEST(SkinLayoutTest, FollowsTheNodesArraysAndThePose) {
    enginetest::TestClock clock;
    RandomFigure f(9, 6, 40);
    const std::vector<float> first = f.skinned();
    ASSERT_TRUE(sameBytes(first, plainSkin(f.node, f.inst)));

    std::vector<Vec3> moved = f.node.bindPositions;
    for (Vec3& p : moved) p = p + Vec3(0.5f, 0, 0);
    f.node.bindPositions.swap(moved);  // other arrays, the old ones still held
    const std::vector<float> second = f.skinned();
    EXPECT_FALSE(sameBytes(second, first));
    EXPECT_TRUE(sameBytes(second, plainSkin(f.node, f.inst)));

    for (VertexWeights& w : f.node.weights) w.bone[0] = uint16_t((w.bone[0] + 1) % 6);
    f.node.forgetSkinLayout();
    const std::vector<float> third = f.skinned();
    EXPECT_FALSE(sameBytes(third, second));
    EXPECT_TRUE(sameBytes(third, plainSkin(f.node, f.inst)));

    std::mt19937 g(4);
    for (BonePose& b : f.pose->bones) b.matrix = turnAndShift(g, 3.0f);
    clock.advance(5);
    const std::vector<float> fourth = f.skinned();
    EXPECT_FALSE(sameBytes(fourth, third));
    EXPECT_TRUE(sameBytes(fourth, plainSkin(f.node, f.inst)));
}

// The unit normal of one face alone, as the skin's normals were first made.
Vec3 plainFaceNormal(const float* p, const uint16_t* t) {
    const Vec3 p0(p[t[0] * 3], p[t[0] * 3 + 1], p[t[0] * 3 + 2]);
    const Vec3 p1(p[t[1] * 3], p[t[1] * 3 + 1], p[t[1] * 3 + 2]);
    const Vec3 p2(p[t[2] * 3], p[t[2] * 3 + 1], p[t[2] * 3 + 2]);
    const Vec3 v = (p0 - p1).cross(p1 - p2);
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(len > 0.0f)) return Vec3(1, 0, 0);
    return Vec3(std::clamp(v.x / len, -1.0f, 1.0f), std::clamp(v.y / len, -1.0f, 1.0f),
                std::clamp(v.z / len, -1.0f, 1.0f));
}

TEST(SkinLayoutTest, FaceNormalsAreThoseOfOneFaceAtATime) {
    std::mt19937 g(3);
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
    std::vector<float> p(64 * 3);
    for (float& x : p) x = coordinate(g);
    // Coincident and collinear corners, a vertex far out, one at NaN.
    for (int c = 0; c < 3; ++c) p[3 + c] = p[c];
    for (int c = 0; c < 3; ++c) p[9 + c] = 2.0f * p[6 + c] - p[c];
    p[30] = 3e19f;
    p[33] = std::nanf("");
    for (uint32_t faces : {0u, 1u, 3u, 4u, 5u, 8u, 11u, 40u}) {
        std::vector<uint16_t> t(faces * 3);
        for (uint16_t& i : t) i = uint16_t(g() % 64);
        if (faces > 0) t[0] = 0, t[1] = 1, t[2] = 5;  // two corners at one place
        if (faces > 2) t[6] = 0, t[7] = 2, t[8] = 3;  // three on one line
        if (faces > 4) t[12] = 10, t[13] = 4, t[14] = 6;
        if (faces > 5) t[15] = 11, t[16] = 4, t[17] = 6;
        std::vector<Vec3> got(faces);
        faceNormals(p.data(), t.data(), faces, got.data());
        for (uint32_t f = 0; f < faces; ++f) {
            const Vec3 want = plainFaceNormal(p.data(), &t[f * 3]);
            EXPECT_EQ(std::memcmp(&got[f], &want, sizeof want), 0) << faces << " faces, face " << f;
        }
    }
}

// Vertex normals as one smoothing group after another: the group's face
// normals summed, made unit, set on its vertices (a later group's last).
std::vector<float> plainVertexNormals(const SkinnedMeshNode& node, const std::vector<float>& p) {
    std::vector<float> n(p.size(), 0.0f);
    std::vector<Vec3> faces(node.triangleCount());
    for (uint32_t f = 0; f < faces.size(); ++f) faces[f] = plainFaceNormal(p.data(), &node.triangles[f * 3]);
    size_t i = 0;
    const std::vector<uint32_t>& s = node.smoothing;
    const uint32_t groups = s[i++];
    for (uint32_t g = 0; g < groups; ++g) {
        Vec3 sum(0, 0, 0);
        for (uint32_t k = 0, fc = s[i++]; k < fc; ++k) sum = sum + faces[s[i++]];
        const float len = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
        const Vec3 normal = !(len > 0.0f) ? Vec3(1, 0, 0)
                                          : Vec3(std::clamp(sum.x / len, -1.0f, 1.0f), std::clamp(sum.y / len, -1.0f, 1.0f),
                                                 std::clamp(sum.z / len, -1.0f, 1.0f));
        for (uint32_t k = 0, vc = s[i++]; k < vc; ++k) {
            const uint32_t v = s[i++];
            n[v * 3] = normal.x;
            n[v * 3 + 1] = normal.y;
            n[v * 3 + 2] = normal.z;
        }
    }
    return n;
}

TEST(SkinLayoutTest, VertexNormalsAreThoseOfOneGroupAtATime) {
    std::mt19937 g(8);
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
    for (uint32_t groups : {1u, 3u, 4u, 9u, 30u}) {
        SkinnedMeshNode node;
        const uint32_t vertices = 40, faces = 37;
        std::vector<float> p(vertices * 3);
        for (float& x : p) x = coordinate(g);
        for (uint32_t k = 0; k < faces * 3; ++k) node.triangles.push_back(uint16_t(g() % vertices));
        node.triangles[3] = node.triangles[4];  // a face without area
        // Groups of a few faces and vertices, some vertices in two groups,
        // one group of one face over again.
        node.smoothing = {groups};
        for (uint32_t k = 0; k < groups; ++k) {
            const uint32_t fc = 1 + g() % 4, vc = 1 + g() % 5;
            node.smoothing.push_back(fc);
            for (uint32_t f = 0; f < fc; ++f) node.smoothing.push_back(k == 1 ? 1 : g() % faces);
            node.smoothing.push_back(vc);
            for (uint32_t v = 0; v < vc; ++v) node.smoothing.push_back(g() % vertices);
        }
        std::vector<float> got(p.size(), 0.0f);
        node.computeNormals(p.data(), got.data());
        EXPECT_TRUE(sameBytes(got, plainVertexNormals(node, p))) << groups << " groups";
    }
}

// ---- Kept bone frames ----

bool sameMatrix(const Matrix4x3& a, const Matrix4x3& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

// The frame as worked out afresh: the bone frame in the pose, then the
// instance's placement.
bool freshFrame(const SkinnedMeshInstance& inst, const std::string& name, Matrix4x3& out) {
    Matrix4x3 m;
    if (!inst.current()->frameTransform(name, m, inst)) return false;
    if (inst.hasTransform)
        Matrix4x3::multiply(out, m, inst.transform);
    else
        out = m;
    return true;
}

// A figure with a hand frame on one bone and a head frame on a bone that has
// no pose of its own (it follows its parent's), in two levels of detail.
struct FramedFigure {
    std::unique_ptr<SkinnedMeshNode> lods[2];
    SkinnedMeshInstance inst;
    SetPose* pose = nullptr;
    std::mt19937 g{11};

    FramedFigure() {
        for (int l = 0; l < 2; ++l) {
            lods[l] = std::make_unique<SkinnedMeshNode>();
            SkinBone root, hand, head;
            root.id = 1;
            hand.id = 2;
            hand.parentId = 1;
            head.id = 3;
            head.parentId = 1;
            hand.inverseBind = turnAndShift(g, 1.0f);
            head.inverseBind = turnAndShift(g, 1.0f);
            hand.frames.push_back({"weapon", turnAndShift(g, 0.3f)});
            head.frames.push_back({"headgear", turnAndShift(g, 0.3f)});
            lods[l]->bones = {root, hand, head};
            inst.lods.push_back(lods[l].get());
        }
        inst.baseNode = inst.currentNode = lods[0].get();
        auto a = std::make_unique<SetPose>();
        pose = a.get();
        inst.animator = std::move(a);
        newPose();
    }
    void newPose() { pose->bones = {{1, turnAndShift(g, 2.0f)}, {2, turnAndShift(g, 2.0f)}}; }
};

TEST(KeptFrameTest, EveryInputThatMovesAFrameWorksItOutAgain) {
    enginetest::TestClock clock;
    FramedFigure f;
    f.inst.poseIntervalMs = 50;  // a far figure: a new pose every 50 ms only
    struct Step {
        const char* what;
        std::function<void()> change;
        bool moves;  // whether the frames differ from the step before
    };
    const Step steps[] = {
        {"first pose", [] {}, true},
        {"nothing changed", [] {}, false},
        {"time within the pose's interval", [&] {
             f.newPose();
             clock.advance(20);
         }, false},
        {"time past the interval: the animation's next pose", [&] { clock.advance(40); }, true},
        {"the next pose bit for bit the last", [&] { clock.advance(60); }, false},
        {"another posture's clip, posed at once", [&] {
             f.newPose();
             f.inst.lastPoseMs = 0;
         }, true},
        {"placed elsewhere", [&] { f.inst.applyTransform(turnAndShift(f.g, 50.0f)); }, true},
        {"turned where he stands", [&] {
             Matrix4x3 t = f.inst.transform;
             Matrix4x3 turn;
             turn.setRotationZ(0.5f);
             Matrix4x3::multiply(f.inst.transform, turn, t);
         }, true},
        {"another level of detail", [&] { f.inst.setLodClamped(1); }, true},
        {"fallen dead: the last pose", [&] {
             f.newPose();
             f.inst.lastPoseMs = 0;
         }, true},
        {"back to the first level", [&] { f.inst.setLodClamped(0); }, true},
    };
    Matrix4x3 before[2];
    const std::string names[2] = {"weapon", "headgear"};
    for (const Step& s : steps) {
        s.change();
        for (int n = 0; n < 2; ++n) {
            Matrix4x3 kept, again, fresh;
            ASSERT_TRUE(f.inst.accumulateNodeTransform(names[n], kept)) << s.what;
            ASSERT_TRUE(f.inst.accumulateNodeTransform(names[n], again)) << s.what;
            ASSERT_TRUE(freshFrame(f.inst, names[n], fresh));
            EXPECT_TRUE(sameMatrix(kept, fresh)) << s.what << ": " << names[n];
            EXPECT_TRUE(sameMatrix(again, fresh)) << s.what << ": " << names[n];
            EXPECT_EQ(!sameMatrix(kept, before[n]), s.moves) << s.what << ": " << names[n];
            before[n] = kept;
        }
        Matrix4x3 none;
        EXPECT_FALSE(f.inst.accumulateNodeTransform("binoculars", none)) << s.what;
    }
}

// A frame asked for with a weapon that has changed to one drawn at another
// node: each name keeps its own frame, and names that come and go do not
// grow the list without end.
TEST(KeptFrameTest, NamesKeepTheirOwnFrames) {
    enginetest::TestClock clock;
    FramedFigure f;
    Matrix4x3 weapon, head, fresh;
    for (int k = 0; k < 40; ++k) {
        Matrix4x3 none;
        EXPECT_FALSE(f.inst.accumulateNodeTransform("frame " + std::to_string(k), none));
        ASSERT_TRUE(f.inst.accumulateNodeTransform(k % 2 ? "weapon" : "headgear", k % 2 ? weapon : head));
    }
    ASSERT_TRUE(freshFrame(f.inst, "weapon", fresh));
    EXPECT_TRUE(sameMatrix(weapon, fresh));
    ASSERT_TRUE(freshFrame(f.inst, "headgear", fresh));
    EXPECT_TRUE(sameMatrix(head, fresh));
    EXPECT_FALSE(sameMatrix(weapon, head));
}

}  // namespace
