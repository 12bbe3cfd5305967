/*
 * Builds the test vehicle and the soldier out of boxes and lathed solids, and writes them as model
 * files together with their small noisy textures. writeDefaultModels is the entry: it makes the
 * folder, then the textures, the trees, the vehicle and the soldier. Shapes are gathered in
 * MeshParts; rigid ones become nodes through meshNode, while the soldier fills a skinned node by
 * hand, and both leave through writeNodes. Nodes refer to textures by name only, so those names
 * must agree with the ones given to writeTexture. The functions declared in mesh_parts.h serve
 * other model makers too.
 */
#include "models.h"

#include "mesh_parts.h"
#include "tree_models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>

#include "core/io/stream.h"
#include "engine/images/image.h"
#include "engine/models/model_node.h"

namespace datagen {

namespace fs = std::filesystem;

namespace {
// Copies the parts into the node. MeshParts stores 16-bit indices and adds three new vertices per
// triangle, so one mesh can hold at most 65536 vertices, or 21845 triangles, before indices wrap.
void fillMesh(MeshNode& node, const MeshParts& m) {
    node.positions = m.positions;
    node.normals = m.normals;
    node.texCoords = m.uvs;
    node.triangles = m.indices;
    // Without the test an empty mesh would give 0 - 1, which wraps to 4294967295 in unsigned
    // arithmetic.
    node.maxVertexIndex = m.vertexCount() ? m.vertexCount() - 1 : 0;
    std::vector<Vec3> points;
    vec3ListFromFloats(m.positions, points);
    node.bounds.fit(points);
    node.meshBounds = node.bounds;
}

}  // namespace

// The caller owns the node. The parent is given by name, and an empty name marks a root, as with
// the vehicle's hull.
std::unique_ptr<MeshNode> meshNode(const std::string& name, const std::string& parent, const std::string& texture,
                                   const MeshParts& parts) {
    auto n = std::make_unique<MeshNode>();
    n->name = name;
    n->parentName = parent;
    n->textureName = texture;
    fillMesh(*n, parts);
    return n;
}

// The node pointers are only borrowed and must stay valid during the call. The model is laid out
// in memory first, then written to the file in one piece; the folder must already exist.
bool writeNodes(const fs::path& path, const std::vector<const ModelNode*>& nodes) {
    MemoryStream s(1 << 16);
    writeModelFile(s, nodes);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size()));
    if (!out.good()) {
        std::fprintf(stderr, "make_data: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

Matrix4x3 translation(float x, float y, float z) {
    Matrix4x3 m;
    m.setTranslation(x, y, z);
    return m;
}

namespace {

constexpr float kPi = 3.14159265f;

// ---- The test vehicle ----

bool writeVehicle(const fs::path& folder) {
    // The vehicle stands on z = 0 with its gun towards +y. All parts are modelled in the vehicle's
    // own space, not relative to their parent node.
    MeshParts hull, turret, gun, firespot;
    hull.box(Vec3(0, 0, 0.75f), Vec3(1.2f, 2.2f, 0.45f));
    hull.box(Vec3(0, -1.9f, 1.1f), Vec3(1.0f, 0.3f, 0.12f));  // engine deck
    for (int w = 0; w < 4; ++w) {
        Matrix4x3 axle;
        axle.setRotationY(kPi / 2);
        // Wheels 0 and 1 sit at x = -1.25, wheels 2 and 3 at +1.25; even ones are at y = 1.4, odd
        // ones at -1.4. Wheel 2, for example, is at (1.25, 1.4).
        const float x = w < 2 ? -1.25f : 1.25f, y = (w % 2) ? -1.4f : 1.4f;
        // The wheel is 0.3 wide and is lathed from one face, so starting 0.15 to the side centres
        // it on x. Its axle height of 0.45 equals its radius, which lets it just touch the ground.
        axle.m[9] = x - 0.15f;
        axle.m[10] = y;
        axle.m[11] = 0.45f;
        hull.lathe({{0.0f, 0.0f}, {0.45f, 0.0f}, {0.45f, 0.3f}, {0.0f, 0.3f}}, 8, axle);
    }
    turret.box(Vec3(0, 0.2f, 1.45f), Vec3(0.7f, 0.8f, 0.25f));
    Matrix4x3 barrel;
    // The lathe builds along z, and this turn lays the barrel along +y. It starts at y = 0.9 and
    // is 2.0 long, so it ends at 2.9, where the muzzle frame below must stay. The profile begins
    // and ends at radius 0 to close both ends.
    barrel.setRotationX(-kPi / 2);
    barrel.m[9] = 0;
    barrel.m[10] = 0.9f;
    barrel.m[11] = 1.45f;
    gun.lathe({{0.0f, 0.0f}, {0.09f, 0.0f}, {0.07f, 2.0f}, {0.0f, 2.0f}}, 6, barrel);
    firespot.box(Vec3(0, -1.6f, 1.25f), Vec3(0.2f, 0.2f, 0.05f));
    auto hullNode = meshNode("hull", "", "testvehicle olive", hull);
    Matrix4x3 exhaust;
    exhaust.setRotationZ(-kPi / 2);  // x axis pointing backwards (-y)
    exhaust.m[9] = 0.8f;
    exhaust.m[10] = -2.25f;
    exhaust.m[11] = 1.0f;
    hullNode->frames.push_back({"link", Matrix4x3()});
    hullNode->frames.push_back({"exhaust", exhaust});
    auto turretNode = meshNode("turret", "hull", "testvehicle olive", turret);
    // The turret's vertices are in vehicle space, so its centre at y = 0.2 is moved to the origin
    // for the turn and back afterwards. The two shifts cancel each other while the turret is at
    // rest; change them together with the turret's box.
    turretNode->pivotInverse = translation(0, -0.2f, 0);
    turretNode->pivotPlacement = translation(0, 0.2f, 0);
    // Only the third axis stays free, from -pi to pi, so the turret can turn all the way round but
    // cannot tilt.
    turretNode->hingeJoint.axes[0].locked = 1;
    turretNode->hingeJoint.axes[1].locked = 1;
    turretNode->hingeJoint.axes[2] = {0, 1, -kPi, kPi};
    auto gunNode = meshNode("gun", "turret", "testvehicle dark", gun);
    gunNode->frames.push_back({"muzzle", translation(0, 2.9f, 1.45f)});
    auto fireNode = meshNode("firespot", "hull", "testvehicle dark", firespot);
    // The raw pointers stay valid because the unique pointers above own the nodes until this
    // function returns.
    return writeNodes(folder / "testvehicle.mdr", {hullNode.get(), turretNode.get(), gunNode.get(), fireNode.get()});
}

// ---- The soldier ----

struct BoneSpec {
    const char* name;
    const char* parent;
    // The joint's position in the figure's own space, not an offset from the parent.
    float x, y, z;
};

// The skeleton: every registered bone name, "l" on +x; the figure faces -y.
const BoneSpec kBones[] = {
    {"bip01", "", 0, 0, 0.95f},
    {"bip01 pelvis", "bip01", 0, 0, 0.95f},
    {"bip01 spine", "bip01 pelvis", 0, 0, 1.05f},
    {"bip01 spine1", "bip01 spine", 0, 0, 1.15f},
    {"bip01 spine2", "bip01 spine1", 0, 0, 1.25f},
    {"bip01 spine3", "bip01 spine2", 0, 0, 1.35f},
    {"bip01 neck", "bip01 spine3", 0, 0, 1.5f},
    {"bip01 head", "bip01 neck", 0, 0, 1.56f},
    {"bip01 l clavicle", "bip01 spine3", 0.05f, 0, 1.45f},
    {"bip01 r clavicle", "bip01 spine3", -0.05f, 0, 1.45f},
    {"bip01 l upperarm", "bip01 l clavicle", 0.27f, 0, 1.45f},
    {"bip01 r upperarm", "bip01 r clavicle", -0.27f, 0, 1.45f},
    {"bip01 l forearm", "bip01 l upperarm", 0.27f, 0, 1.17f},
    {"bip01 r forearm", "bip01 r upperarm", -0.27f, 0, 1.17f},
    {"bip01 l foretwist", "bip01 l forearm", 0.27f, 0, 1.08f},
    {"bip01 l foretwist1", "bip01 l foretwist", 0.27f, 0, 1.0f},
    {"bip01 r foretwist", "bip01 r forearm", -0.27f, 0, 1.08f},
    {"bip01 r foretwist1", "bip01 r foretwist", -0.27f, 0, 1.0f},
    {"bip01 l hand", "bip01 l forearm", 0.27f, 0, 0.91f},
    {"bip01 r hand", "bip01 r forearm", -0.27f, 0, 0.91f},
    {"bip01 l thigh", "bip01 pelvis", 0.1f, 0, 0.9f},
    {"bip01 r thigh", "bip01 pelvis", -0.1f, 0, 0.9f},
    {"bip01 l calf", "bip01 l thigh", 0.1f, 0, 0.5f},
    {"bip01 r calf", "bip01 r thigh", -0.1f, 0, 0.5f},
    {"bip01 l foot", "bip01 l calf", 0.1f, 0, 0.08f},
    {"bip01 r foot", "bip01 r calf", -0.1f, 0, 0.08f},
    {"bip01 l toe0", "bip01 l foot", 0.1f, -0.12f, 0.03f},
    {"bip01 r toe0", "bip01 r foot", -0.1f, -0.12f, 0.03f},
};

// Adds 30 bones, and for each one two strings to names: its own name, then its parent's. The order
// of both lists must stay in step, as writeSoldier finds the strings by the bone's position.
void addFingers(std::vector<BoneSpec>& bones, std::vector<std::string>& names) {
    // Five fingers of three joints on each hand.
    for (int side = 0; side < 2; ++side) {
        const char* s = side == 0 ? "l" : "r";
        const float x = side == 0 ? 0.27f : -0.27f;
        for (int f = 0; f < 5; ++f) {
            for (int j = 0; j < 3; ++j) {
                // The first joint has no joint number: finger 1 of the left hand gives "bip01 l
                // finger1", "bip01 l finger11" and "bip01 l finger12". Their parents are the hand,
                // "finger1" and "finger11" in turn.
                std::string name = std::string("bip01 ") + s + " finger" + std::to_string(f) + (j ? std::to_string(j) : "");
                std::string parent = j == 0 ? std::string("bip01 ") + s + " hand"
                                            : std::string("bip01 ") + s + " finger" + std::to_string(f) +
                                                  (j > 1 ? std::to_string(j - 1) : "");
                names.push_back(name);
                names.push_back(parent);
                // The name pointers stay null because the strings live in names, which may move
                // them as it grows. Fingers are spread from y = 0.02 to -0.02, and their joints
                // lie at z = 0.86, 0.84 and 0.82.
                bones.push_back({nullptr, nullptr, x, -0.01f * float(f - 2), 0.86f - 0.02f * float(j)});
            }
        }
    }
}

bool writeSoldier(const fs::path& folder) {
    std::vector<BoneSpec> bones(std::begin(kBones), std::end(kBones));
    std::vector<std::string> fingerNames;
    addFingers(bones, fingerNames);
    auto node = std::make_unique<SkinnedMeshNode>();
    node->name = "soldier";
    const size_t fixed = std::size(kBones);
    for (size_t i = 0; i < bones.size(); ++i) {
        SkinBone b;
        if (i < fixed) {
            b.name = bones[i].name;
            b.parentName = bones[i].parent;
        } else {
            // Finger bone k has its name at 2k and its parent's name at 2k + 1. The first joint of
            // the left finger 1 is k = 3 and reads strings 6 and 7.
            b.name = fingerNames[(i - fixed) * 2];
            b.parentName = fingerNames[(i - fixed) * 2 + 1];
        }
        b.pivot = Vec3(bones[i].x, bones[i].y, bones[i].z);
        // No bone is rotated in the rest pose, so undoing it takes just the negated pivot.
        b.inverseBind.setTranslation(-bones[i].x, -bones[i].y, -bones[i].z);
        node->bones.push_back(b);
    }
    // An unknown name gives 0, the index of the root bone, so a misspelt name hangs its box on the
    // root without any message.
    auto boneIndex = [&](const char* name) {
        for (uint32_t i = 0; i < node->bones.size(); ++i)
            if (node->bones[i].name == name) return i;
        return 0u;
    };
    // A hand frame where carried weapons sit.
    node->bones[boneIndex("bip01 r hand")].frames.push_back({"weapon", Matrix4x3()});

    MeshParts uniform, skin;
    // Sets the current bone before adding the box, since each vertex records the bone that is
    // current when it is made. Boxes are given in figure space, and each follows a single bone
    // rigidly.
    auto part = [&](MeshParts& m, const char* bone, const Vec3& c, const Vec3& h) {
        m.bone = boneIndex(bone);
        m.box(c, h);
    };
    part(uniform, "bip01 pelvis", Vec3(0, 0, 0.95f), Vec3(0.16f, 0.1f, 0.08f));
    part(uniform, "bip01 spine2", Vec3(0, 0, 1.24f), Vec3(0.18f, 0.11f, 0.21f));
    part(uniform, "bip01 spine2", Vec3(0, 0.14f, 1.25f), Vec3(0.13f, 0.04f, 0.15f));  // pack
    part(uniform, "bip01 l upperarm", Vec3(0.27f, 0, 1.31f), Vec3(0.05f, 0.05f, 0.14f));
    part(uniform, "bip01 r upperarm", Vec3(-0.27f, 0, 1.31f), Vec3(0.05f, 0.05f, 0.14f));
    part(uniform, "bip01 l forearm", Vec3(0.27f, 0, 1.04f), Vec3(0.045f, 0.045f, 0.13f));
    part(uniform, "bip01 r forearm", Vec3(-0.27f, 0, 1.04f), Vec3(0.045f, 0.045f, 0.13f));
    part(uniform, "bip01 l thigh", Vec3(0.1f, 0, 0.7f), Vec3(0.07f, 0.07f, 0.2f));
    part(uniform, "bip01 r thigh", Vec3(-0.1f, 0, 0.7f), Vec3(0.07f, 0.07f, 0.2f));
    part(uniform, "bip01 l calf", Vec3(0.1f, 0, 0.3f), Vec3(0.06f, 0.06f, 0.2f));
    part(uniform, "bip01 r calf", Vec3(-0.1f, 0, 0.3f), Vec3(0.06f, 0.06f, 0.2f));
    part(uniform, "bip01 l foot", Vec3(0.1f, -0.04f, 0.04f), Vec3(0.05f, 0.11f, 0.04f));
    part(uniform, "bip01 r foot", Vec3(-0.1f, -0.04f, 0.04f), Vec3(0.05f, 0.11f, 0.04f));
    part(uniform, "bip01 head", Vec3(0, 0, 1.78f), Vec3(0.12f, 0.13f, 0.04f));  // helmet
    part(skin, "bip01 head", Vec3(0, 0, 1.64f), Vec3(0.08f, 0.09f, 0.1f));
    part(skin, "bip01 l hand", Vec3(0.27f, 0, 0.86f), Vec3(0.035f, 0.03f, 0.05f));
    part(skin, "bip01 r hand", Vec3(-0.27f, 0, 0.86f), Vec3(0.035f, 0.03f, 0.05f));

    // The indices of a part count from its own first vertex, so they are shifted by the vertices
    // already in the node. A box has 36 vertices, so the 14 uniform boxes fill 0 to 503 and the
    // skin starts at 504.
    auto append = [&](const MeshParts& m) {
        const uint32_t base = uint32_t(node->bindPositions.size());
        for (uint32_t v = 0; v < m.vertexCount(); ++v) {
            node->bindPositions.emplace_back(m.positions[v * 3], m.positions[v * 3 + 1], m.positions[v * 3 + 2]);
            VertexWeights w;
            w.kind = 0;
            // 28 fixed and 30 finger bones make 58, well within the 8 bits of an index.
            w.bone[0] = uint8_t(m.bones[v]);
            w.weight[0] = 1.0f;
            node->weights.push_back(w);
            node->texCoords.push_back(m.uvs[v * 2]);
            node->texCoords.push_back(m.uvs[v * 2 + 1]);
        }
        for (uint16_t i : m.indices) node->triangles.push_back(uint16_t(base + i));
    };
    // The uniform has to come first, as the material groups below take its vertices and triangles
    // to be at the front.
    append(uniform);
    append(skin);
    const uint32_t vertices = uint32_t(node->bindPositions.size());
    node->maxVertexIndex = vertices - 1;
    // Flat shading: each triangle is its own normal group.
    const uint32_t faces = node->triangleCount();
    // The list starts with the number of groups. Each group then takes six values: one triangle,
    // its index, three vertices and their indices.
    node->smoothing.push_back(faces);
    for (uint32_t f = 0; f < faces; ++f)
        node->smoothing.insert(node->smoothing.end(),
                               {1u, f, 3u, node->triangles[f * 3], node->triangles[f * 3 + 1], node->triangles[f * 3 + 2]});
    SkinMaterialGroup g0, g1;
    // Three vertices per triangle give 168 uniform triangles on vertices 0 to 503 and 36 skin
    // triangles on 504 to 611. Both parts must hold something, or the subtractions of 1 would
    // wrap.
    g0.triangleCount = uniform.vertexCount() / 3;
    g0.lowVertex = 0;
    g0.highVertex = uniform.vertexCount() - 1;
    g0.textureName = "soldier uniform";
    g1.triangleCount = skin.vertexCount() / 3;
    g1.lowVertex = uniform.vertexCount();
    g1.highVertex = vertices - 1;
    g1.textureName = "soldier skin";
    node->materialGroups = {g0, g1};
    node->bounds.fit(node->bindPositions);
    return writeNodes(folder / "soldier.mds", {node.get()});
}

}  // namespace

// ---- Textures ----

namespace {
// Each channel must already lie in 0 to 255, or its bits would spill into its neighbours.
uint32_t argb(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

}  // namespace

bool writeTexture(const fs::path& folder, const std::string& name, int r, int g, int b, int variation, int stripe) {
    const int size = 32;
    std::vector<uint32_t> pixels(size * size);
    // The seed depends on the colour alone, so the same arguments give the same texture in every
    // build.
    uint32_t seed = 12345u + uint32_t(r * 7 + g * 13 + b);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            seed = seed * 1103515245u + 12345u;
            // The upper bits are used because the low bits of such a generator repeat in short
            // cycles. A variation of 8 takes the remainder by 17, 0 to 16, and shifts it to -8 to
            // 8; 0 gives no noise, and a negative value is not allowed.
            const int noise = int((seed >> 16) % uint32_t(2 * variation + 1)) - variation;
            // With stripe 8, rows 8 to 15 and 24 to 31 are darkened by 12. Testing stripe first
            // avoids a division by zero.
            const int band = stripe && ((y / stripe) % 2) ? -12 : 0;
            auto c = [&](int v) { return std::clamp(v + noise + band, 0, 255); };
            pixels[size_t(y * size + x)] = argb(c(r), c(g), c(b));
        }
    return writeBmpFile((folder / (name + ".bmp")).string(), size, size, pixels.data(), false);
}

// Names without the file extension; "testvehicle" has to match the file writeVehicle makes.
std::vector<std::string> defaultRigidModelNames() {
    std::vector<std::string> names;
    for (int i = 1; i <= 8; ++i) names.push_back("tree" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) names.push_back("bush" + std::to_string(i));
    names.push_back("testvehicle");
    return names;
}

std::vector<std::string> defaultSkinnedModelNames() { return {"soldier"}; }

// The chain stops at the first failure, so later files are then not written.
bool writeDefaultModels(const fs::path& folder) {
    fs::create_directories(folder);
    // The menu's palette: olive field colours, khaki and brass.
    return writeTexture(folder, "soldier uniform", 78, 88, 56, 8, 0) &&
           writeTexture(folder, "soldier skin", 196, 160, 126, 4, 0) &&
           writeTexture(folder, "testvehicle olive", 70, 80, 50, 6, 8) &&
           writeTexture(folder, "testvehicle dark", 38, 44, 30, 4, 0) &&
           writeTreeModels(folder) && writeVehicle(folder) && writeSoldier(folder);
}

}  // namespace datagen
