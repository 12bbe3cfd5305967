/*
 * Builds soldier figures out of boxes, along with their equipment and textures, and writes them as
 * model and texture files. For each look and body variant, writeFigure lays out a named skeleton,
 * hangs attachment frames on it, copies it into a skinned mesh node and adds boxes that each
 * follow a single bone. Helmets, radios, straps and packs are separate rigid models. The look
 * number ties everything together: it indexes the cut and colour tables and selects the helmet
 * shape, so these must keep the same order. Every writer returns false at the first failure, and
 * writeSoldierFigures passes that on.
 */
#include "soldier_figures.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mesh_parts.h"
#include "models.h"
#include "engine/models/model_node.h"
#include "soldiers/figure/default_figure_tables.h"

namespace fs = std::filesystem;

namespace datagen {
namespace {

constexpr float kFigurePi = 3.14159265f;

// A bone before it goes into the mesh node. The pivot is given in the space of the whole figure,
// not relative to the parent: the head's 1.56 is its height above the ground, not above the neck.
struct FigureBone {
    std::string name, parent;
    Vec3 pivot;
    std::vector<NamedFrame> frames;
};

// The skeleton the soldier clips animate: every bone name, "l" on +x; the figure faces -y.
std::vector<FigureBone> figureSkeleton() {
    // Parents stand before their children, and "bip01" must stay first because the name lookups
    // fall back to the first entry. No bone has a rotation in this pose, which the inverse bind in
    // writeFigure relies on.
    std::vector<FigureBone> b = {
        {"bip01", "", {0, 0, 0.95f}, {}},
        {"bip01 pelvis", "bip01", {0, 0, 0.95f}, {}},
        {"bip01 spine", "bip01 pelvis", {0, 0, 1.05f}, {}},
        {"bip01 spine1", "bip01 spine", {0, 0, 1.15f}, {}},
        {"bip01 spine2", "bip01 spine1", {0, 0, 1.25f}, {}},
        {"bip01 spine3", "bip01 spine2", {0, 0, 1.35f}, {}},
        {"bip01 neck", "bip01 spine3", {0, 0, 1.5f}, {}},
        {"bip01 head", "bip01 neck", {0, 0, 1.56f}, {}},
        {"bip01 l clavicle", "bip01 spine3", {0.05f, 0, 1.45f}, {}},
        {"bip01 r clavicle", "bip01 spine3", {-0.05f, 0, 1.45f}, {}},
        {"bip01 l upperarm", "bip01 l clavicle", {0.27f, 0, 1.45f}, {}},
        {"bip01 r upperarm", "bip01 r clavicle", {-0.27f, 0, 1.45f}, {}},
        {"bip01 l forearm", "bip01 l upperarm", {0.27f, 0, 1.17f}, {}},
        {"bip01 r forearm", "bip01 r upperarm", {-0.27f, 0, 1.17f}, {}},
        {"bip01 l foretwist", "bip01 l forearm", {0.27f, 0, 1.08f}, {}},
        {"bip01 l foretwist1", "bip01 l foretwist", {0.27f, 0, 1.0f}, {}},
        {"bip01 r foretwist", "bip01 r forearm", {-0.27f, 0, 1.08f}, {}},
        {"bip01 r foretwist1", "bip01 r foretwist", {-0.27f, 0, 1.0f}, {}},
        {"bip01 l hand", "bip01 l forearm", {0.27f, 0, 0.91f}, {}},
        {"bip01 r hand", "bip01 r forearm", {-0.27f, 0, 0.91f}, {}},
        {"bip01 l thigh", "bip01 pelvis", {0.1f, 0, 0.9f}, {}},
        {"bip01 r thigh", "bip01 pelvis", {-0.1f, 0, 0.9f}, {}},
        {"bip01 l calf", "bip01 l thigh", {0.1f, 0, 0.5f}, {}},
        {"bip01 r calf", "bip01 r thigh", {-0.1f, 0, 0.5f}, {}},
        {"bip01 l foot", "bip01 l calf", {0.1f, 0, 0.08f}, {}},
        {"bip01 r foot", "bip01 r calf", {-0.1f, 0, 0.08f}, {}},
        {"bip01 l toe0", "bip01 l foot", {0.1f, -0.12f, 0.03f}, {}},
        {"bip01 r toe0", "bip01 r foot", {-0.1f, -0.12f, 0.03f}, {}},
    };
    for (int side = 0; side < 2; ++side) {
        const std::string s = side == 0 ? "l" : "r";
        const float x = side == 0 ? 0.27f : -0.27f;
        // Five fingers of three joints on each hand add 30 bones to the 28 above. The fingers are
        // spread along y from 0.02 to -0.02, and each joint sits 0.02 below the one before.
        for (int f = 0; f < 5; ++f)
            for (int j = 0; j < 3; ++j) {
                const std::string finger = "bip01 " + s + " finger" + std::to_string(f);
                // The first joint carries no digit of its own. On the left, "finger12" hangs on
                // "finger11", that on "finger1", and that on the hand.
                b.push_back({finger + (j ? std::to_string(j) : ""),
                             j == 0 ? "bip01 " + s + " hand" : finger + (j > 1 ? std::to_string(j - 1) : ""),
                             {x, -0.01f * float(f - 2), 0.86f - 0.02f * float(j)},
                             {}});
            }
    }
    return b;
}

// An unknown name yields the first bone instead of an error, so a misspelt one moves the frame to
// the root. The list must not be empty, and the reference holds only until the list grows.
FigureBone& boneNamed(std::vector<FigureBone>& bones, const char* name) {
    for (FigureBone& b : bones)
        if (b.name == name) return b;
    return bones[0];
}

// A frame offset from its bone's pivot; frames are placed in the bind pose's space.
void addFrame(std::vector<FigureBone>& bones, const char* bone, const char* frame, float dx, float dy, float dz) {
    FigureBone& b = boneNamed(bones, bone);
    // The offset is added to the pivot: "headgear" at 0.2 above the head bone's 1.56 lands at
    // height 1.76.
    b.frames.push_back({frame, translation(b.pivot.x + dx, b.pivot.y + dy, b.pivot.z + dz)});
}

// How a look's uniform is cut.
struct FigureCut {
    float skirt;      // how far the tunic hangs below the belt
    // Must lie between the ankle at 0.08 and the knee at 0.5; outside that range writeFigure would
    // compute a negative half height for the boot or the trouser leg.
    float bootTop;    // height the boots (or gaiters, leggings) reach
    // Scales the width and depth of the torso, arms, legs and boot shafts. Heights, neck, head,
    // hands and feet keep their size, so the joints still meet.
    float bulk;       // body width factor
    float collar;     // collar height
};
// Indexed by look number. A row left out would be filled with zeros without a compile error, so
// add one whenever the number of looks grows.
constexpr FigureCut kCuts[kFigureLookCount] = {
    {0.10f, 0.30f, 1.00f, 0.03f},  // american: short jacket, canvas leggings
    {0.02f, 0.17f, 1.04f, 0.05f},  // british: battledress blouse, short gaiters
    {0.20f, 0.42f, 0.98f, 0.04f},  // german: long tunic, marching boots
    {0.16f, 0.36f, 0.97f, 0.02f},  // italian: tunic, puttees
    {0.24f, 0.44f, 1.02f, 0.03f},  // soviet: smock shirt worn long over breeches, high boots
};

// The look must be below kFigureLookCount, since it indexes kCuts unchecked. Variant 0 is the base
// build, 1 the slighter one, and any higher number the stockier one.
bool writeFigure(const fs::path& folder, uint32_t look, uint32_t variant) {
    std::vector<FigureBone> bones = figureSkeleton();
    // Frames have to be added before the bones are copied into the node below; later additions
    // would not reach the file.
    addFrame(bones, "bip01 head", "headgear", 0, 0, 0.2f);
    addFrame(bones, "bip01 head", "helmet", 0, 0, 0.2f);
    addFrame(bones, "bip01 head", "chinstrap", 0, -0.02f, 0.04f);
    addFrame(bones, "bip01 spine2", "storage-back", 0, 0.15f, 0.05f);
    // Each nation's radio frame sits at the same spot. The figure faces -y, so the positive y
    // offset puts it behind the back.
    for (const char* radio : {"german_radio", "soviet_radio", "american_radio", "british_radio", "canadian_radio"})
        addFrame(bones, "bip01 spine2", radio, 0, 0.17f, 0.02f);
    for (const char* poncho : {"german horizontal poncho", "german diagonal poncho", "german frame cluster"})
        addFrame(bones, "bip01 spine2", poncho, 0, 0.15f, -0.1f);
    addFrame(bones, "bip01 pelvis", "american_ammo-rifle", 0, 0, 0.06f);
    addFrame(bones, "bip01 r hand", "weapon", 0, 0, 0);
    addFrame(bones, "bip01 r hand", "grenade", 0, -0.03f, -0.04f);
    addFrame(bones, "bip01 l hand", "binoculars", 0, -0.05f, 0.02f);

    auto node = std::make_unique<SkinnedMeshNode>();
    node->name = figureBaseModelOfLook(look);
    for (const FigureBone& fb : bones) {
        SkinBone b;
        b.name = fb.name;
        b.parentName = fb.parent;
        b.pivot = fb.pivot;
        // With no rotation in the bind pose, the inverse is just the negated pivot. It takes
        // figure space to bone space: the middle of the head box at 1.64 ends up 0.08 above the
        // head bone.
        b.inverseBind.setTranslation(-fb.pivot.x, -fb.pivot.y, -fb.pivot.z);
        b.frames = fb.frames;
        node->bones.push_back(b);
    }
    // Looks a bone up by its position in the node, so it works only after the loop above has
    // filled the list.
    auto boneIndex = [&](const char* name) {
        for (uint32_t i = 0; i < node->bones.size(); ++i)
            if (node->bones[i].name == name) return i;
        // An unknown name maps to the root bone. The unsigned literal matches the type of the
        // other return, which the lambda's deduced return type requires.
        return 0u;
    };
    // The final width factor is the product of look and variant: look 2 in variant 1 gets 0.98 *
    // 0.93, about 0.91.
    const FigureCut& cut = kCuts[look];
    // The numbered variants are slighter or stockier men.
    const float w = cut.bulk * (variant == 0 ? 1.0f : variant == 1 ? 0.93f : 1.08f);
    MeshParts uniform, boots, skin;
    // Adds a box given by its centre and half sizes in figure space. The bone has to be set before
    // the box is added, because the vertices are tagged with it as they are made.
    auto part = [&](MeshParts& m, const char* bone, const Vec3& c, const Vec3& h) {
        m.bone = boneIndex(bone);
        m.box(c, h);
    };
    // Half the skirt goes into the centre and half into the half height, so the top stays at 1.03
    // and only the hem drops. A skirt of 0.20 gives a box from 1.03 down to 0.67.
    part(uniform, "bip01 pelvis", Vec3(0, 0, 0.95f - cut.skirt / 2), Vec3(0.16f * w, 0.1f * w, 0.08f + cut.skirt / 2));
    // Starts at 1.03, exactly where the pelvis box ends, and reaches 1.45, where the neck box
    // begins.
    part(uniform, "bip01 spine2", Vec3(0, 0, 1.24f), Vec3(0.18f * w, 0.11f * w, 0.21f));
    // The same trick upside down: the lower edge stays at 1.45 and the collar raises only the top.
    part(uniform, "bip01 neck", Vec3(0, 0, 1.47f + cut.collar / 2), Vec3(0.07f, 0.07f, 0.02f + cut.collar / 2));
    for (const char* side : {"l", "r"}) {
        const float sx = side[0] == 'l' ? 1.0f : -1.0f;
        const std::string s(side);
        // The limb boxes run from joint to joint, so a bend opens at the pivot: the upper arm from
        // 1.45 to 1.17, the forearm on to 0.91, the thigh from 0.9 to 0.5.
        part(uniform, ("bip01 " + s + " upperarm").c_str(), Vec3(0.27f * sx, 0, 1.31f), Vec3(0.05f * w, 0.05f * w, 0.14f));
        part(uniform, ("bip01 " + s + " forearm").c_str(), Vec3(0.27f * sx, 0, 1.04f), Vec3(0.045f * w, 0.045f * w, 0.13f));
        part(uniform, ("bip01 " + s + " thigh").c_str(), Vec3(0.1f * sx, 0, 0.7f), Vec3(0.07f * w, 0.07f * w, 0.2f));
        // The trouser leg down to the boot top, the boot below it.
        const float legBottom = cut.bootTop;
        // With a boot top of 0.42 the trouser leg spans 0.5 to 0.42 and the boot shaft 0.42 to
        // 0.08. Both follow the calf bone and so never part at the seam.
        part(uniform, ("bip01 " + s + " calf").c_str(), Vec3(0.1f * sx, 0, (0.5f + legBottom) / 2),
             Vec3(0.06f * w, 0.06f * w, (0.5f - legBottom) / 2));
        part(boots, ("bip01 " + s + " calf").c_str(), Vec3(0.1f * sx, 0, (legBottom + 0.08f) / 2),
             Vec3(0.055f * w, 0.055f * w, (legBottom - 0.08f) / 2));
        // Shifted towards -y so that the foot points forward; its underside lies at height 0, on
        // the ground. The toe bones carry no vertices.
        part(boots, ("bip01 " + s + " foot").c_str(), Vec3(0.1f * sx, -0.04f, 0.04f), Vec3(0.05f, 0.11f, 0.04f));
        part(skin, ("bip01 " + s + " hand").c_str(), Vec3(0.27f * sx, 0, 0.86f), Vec3(0.035f, 0.03f, 0.05f));
    }
    part(skin, "bip01 head", Vec3(0, 0, 1.64f), Vec3(0.08f, 0.09f, 0.1f));

    const std::pair<const MeshParts*, const char*> groups[3] = {
        {&uniform, "placeholder uniform"}, {&boots, "placeholder boots"}, {&skin, "placeholder skin"}};
    for (const auto& [m, texture] : groups) {
        // Each part counts its vertices from 0, so its indices are shifted by the number already
        // in the node. If the uniform had 240 vertices, index 3 of the boots would become 243.
        const uint32_t base = uint32_t(node->bindPositions.size());
        for (uint32_t v = 0; v < m->vertexCount(); ++v) {
            node->bindPositions.emplace_back(m->positions[v * 3], m->positions[v * 3 + 1], m->positions[v * 3 + 2]);
            VertexWeights vw;
            vw.kind = 0;
            vw.bone[0] = uint16_t(m->bones[v]);
            // The full weight on one bone keeps every box rigid; nothing stretches across a joint.
            vw.weight[0] = 1.0f;
            node->weights.push_back(vw);
            node->texCoords.push_back(m->uvs[v * 2]);
            node->texCoords.push_back(m->uvs[v * 2 + 1]);
        }
        // Indices are 16 bits wide, so all parts together must stay within 65536 vertices or the
        // cast wraps around.
        for (uint16_t i : m->indices) node->triangles.push_back(uint16_t(base + i));
        SkinMaterialGroup g;
        g.triangleCount = uint32_t(m->indices.size() / 3);
        g.lowVertex = base;
        // The upper bound is inclusive. An empty part would make it fall below the lower one, so
        // each group needs at least one vertex.
        g.highVertex = base + m->vertexCount() - 1;
        g.textureName = texture;
        node->materialGroups.push_back(g);
    }
    node->maxVertexIndex = uint32_t(node->bindPositions.size()) - 1;
    const uint32_t faces = node->triangleCount();
    // The list opens with the face count, followed by six numbers per face: 1, the face index, 3
    // and the three vertex indices. It can be built only when all triangles are in place.
    node->smoothing.push_back(faces);
    for (uint32_t f = 0; f < faces; ++f)
        node->smoothing.insert(node->smoothing.end(),
                               {1u, f, 3u, node->triangles[f * 3], node->triangles[f * 3 + 1], node->triangles[f * 3 + 2]});
    node->bounds.fit(node->bindPositions);
    // The number goes into the file name only; the node inside keeps the base name in each
    // variant.
    const std::string name = variant == 0 ? node->name : node->name + " " + std::to_string(variant);
    return writeNodes(folder / (name + ".mds"), {node.get()});
}

// A helmet by its nation's shape, in the "headgear" frame (origin on the crown's centre line).
MeshParts helmetShape(uint32_t look) {
    MeshParts m;
    Matrix4x3 up;  // lathe about +z
    // Lowers the profile so that height 0 lies 0.12 below the frame. On the figure that is 1.76 -
    // 0.12 = 1.64, halfway up the head box.
    up.setTranslation(0, 0, -0.12f);
    // Profile points are radius and height, from the crown down to the rim. Each starts and ends
    // at radius 0, which closes the shell at the top and underneath. Look 3 takes the default
    // shape.
    switch (look) {
        case 0:  // round and deep
            m.lathe({{0.0f, 0.2f}, {0.08f, 0.19f}, {0.125f, 0.13f}, {0.14f, 0.04f}, {0.145f, 0.0f}, {0.0f, 0.0f}}, 12, up);
            break;
        case 1:  // shallow bowl, wide flat brim
            m.lathe({{0.0f, 0.16f}, {0.09f, 0.14f}, {0.12f, 0.07f}, {0.2f, 0.05f}, {0.2f, 0.04f}, {0.0f, 0.04f}}, 12, up);
            break;
        case 2:  // deep, flared at the neck
            m.lathe({{0.0f, 0.21f}, {0.09f, 0.19f}, {0.13f, 0.12f}, {0.14f, 0.04f}, {0.17f, -0.02f}, {0.0f, -0.02f}}, 12, up);
            break;
        case 4:  // tall round dome, a short skirt flared all round
            m.lathe({{0.0f, 0.23f}, {0.07f, 0.22f}, {0.12f, 0.17f}, {0.14f, 0.08f}, {0.155f, 0.01f}, {0.0f, 0.01f}}, 12, up);
            break;
        default:  // domed with a short brim
            m.lathe({{0.0f, 0.19f}, {0.1f, 0.16f}, {0.13f, 0.08f}, {0.16f, 0.03f}, {0.16f, 0.02f}, {0.0f, 0.02f}}, 12, up);
            break;
    }
    return m;
}

// The name serves both as the node's name and as the file name, so the two cannot drift apart.
bool writeRigid(const fs::path& folder, const std::string& name, const std::string& texture, const MeshParts& m) {
    auto n = meshNode(name, "", texture, m);
    return writeNodes(folder / (name + ".mdr"), {n.get()});
}

bool writeEquipment(const fs::path& folder) {
    for (uint32_t look = 0; look < kFigureLookCount; ++look) {
        const std::string nation = figureLookNames[look];
        if (!writeRigid(folder, "helmet " + nation, uniformTextureOfLook(look, "helmet"), helmetShape(look))) return false;
        MeshParts radio;
        // The set reaches from y = 0 to 0.12, so its front lies against the frame and its bulk
        // points backwards. The aerial starts at 0.13, inside the set, which ends at 0.17, and
        // leaves no gap.
        radio.box(Vec3(0, 0.06f, 0), Vec3(0.13f, 0.06f, 0.17f));
        radio.box(Vec3(0.1f, 0.06f, 0.35f), Vec3(0.006f, 0.006f, 0.22f));  // the aerial
        if (!writeRigid(folder, "radio " + nation, "radio set", radio)) return false;
    }
    MeshParts strap;
    // The side straps stand at 0.085, just outside the head box with its half width of 0.08.
    strap.box(Vec3(0.085f, 0, 0), Vec3(0.006f, 0.02f, 0.07f));
    strap.box(Vec3(-0.085f, 0, 0), Vec3(0.006f, 0.02f, 0.07f));
    strap.box(Vec3(0, -0.02f, -0.075f), Vec3(0.08f, 0.02f, 0.006f));
    MeshParts pack;
    pack.box(Vec3(0, 0.05f, 0), Vec3(0.14f, 0.05f, 0.13f));
    pack.box(Vec3(0, 0.05f, 0.16f), Vec3(0.15f, 0.045f, 0.035f));  // the rolled blanket
    MeshParts belt;
    // Seven pouches, 0.04 wide and 0.045 apart, leave narrow gaps and span 0.155 to each side,
    // about the half width of the pelvis box. Negative y is the front.
    for (int i = -3; i <= 3; ++i) belt.box(Vec3(0.045f * float(i), -0.11f, 0), Vec3(0.02f, 0.015f, 0.03f));
    MeshParts binoculars;
    Matrix4x3 barrel;
    // The rotation lays the lathe's axis along y. It is set once; the loop then writes only the
    // position in elements 9 to 11, so both barrels keep it. The offset of 0.06 is half the
    // barrel's length.
    barrel.setRotationX(-kFigurePi / 2);
    for (float x : {-0.035f, 0.035f}) {
        barrel.m[9] = x;
        barrel.m[10] = -0.06f;
        barrel.m[11] = 0;
        binoculars.lathe({{0.0f, 0.0f}, {0.025f, 0.0f}, {0.025f, 0.12f}, {0.0f, 0.12f}}, 8, barrel);
    }
    return writeRigid(folder, "chinstrap", "american chinstrap", strap) && writeRigid(folder, "field pack", "webbing", pack) &&
           writeRigid(folder, "rifle belt", "webbing", belt) && writeRigid(folder, "binoculars", "binocular black", binoculars);
}

// Uniform and skin textures come in this many variants (the base and " 2", " 3").
constexpr int kFigureTextureVariants = 3;

// Colours a player tells the nations apart by.
struct LookColours {
    int uniform[3], boots[3], helmet[3], chinstrap[3], headset[3], skin[3];
    int uniformStripe;
};
// Rows follow the look numbers, as in kCuts. Each triple is red, green and blue from 0 to 255.
constexpr LookColours kLookColours[kFigureLookCount] = {
    {{104, 96, 62}, {112, 84, 52}, {76, 84, 48}, {92, 70, 40}, {40, 40, 36}, {198, 160, 128}, 0},  // olive drab
    {{128, 100, 60}, {58, 46, 34}, {98, 94, 60}, {78, 66, 44}, {36, 36, 34}, {204, 168, 138}, 0},  // khaki serge
    {{88, 98, 92}, {28, 26, 24}, {70, 76, 74}, {40, 36, 30}, {30, 30, 30}, {200, 166, 134}, 0},    // field grey
    {{118, 112, 78}, {84, 58, 36}, {104, 104, 80}, {70, 56, 38}, {38, 38, 36}, {188, 148, 112}, 6},  // grey-green
    {{150, 138, 94}, {36, 30, 26}, {56, 86, 44}, {60, 48, 32}, {34, 34, 32}, {202, 164, 132}, 0},    // faded khaki, green helmet
};

bool writeFigureTextures(const fs::path& folder) {
    for (uint32_t look = 0; look < kFigureLookCount; ++look) {
        const LookColours& c = kLookColours[look];
        auto tex = [&](const std::string& name, const int rgb[3], int variation, int stripe) {
            return writeTexture(folder, name, rgb[0], rgb[1], rgb[2], variation, stripe);
        };
        // Numbered variants of the uniform (faded and dark cloth) and the skin,
        // which a soldier's appearance seed chooses among.
        for (int v = 2; v <= kFigureTextureVariants; ++v) {
            const float shade = v == 2 ? 0.9f : 1.08f;
            auto shaded = [shade](const int rgb[3], int out[3]) {
                // The product is cut to a whole number: a skin red of 198 becomes 178 in variant 2
                // and 213 in variant 3. The clamp matters only for colours above 236, which the
                // lighter shade would push past 255.
                for (int k = 0; k < 3; ++k) out[k] = std::clamp(int(float(rgb[k]) * shade), 0, 255);
            };
            int uniform[3], skin[3];
            shaded(c.uniform, uniform);
            shaded(c.skin, skin);
            const std::string n = " " + std::to_string(v);
            if (!tex(uniformTextureOfLook(look, "uniform") + n, uniform, 10, c.uniformStripe) ||
                !tex(skinTextureOfLook(look) + n, skin, 5, 0))
                return false;
        }
        // The unnumbered textures use the table's colours unchanged. Boots, helmet, chinstrap and
        // headset have no numbered variants.
        if (!tex(uniformTextureOfLook(look, "uniform"), c.uniform, 10, c.uniformStripe) ||
            !tex(uniformTextureOfLook(look, "boots"), c.boots, 4, 0) ||
            !tex(uniformTextureOfLook(look, "helmet"), c.helmet, 5, 0) ||
            !tex(uniformTextureOfLook(look, "chinstrap"), c.chinstrap, 3, 0) ||
            !tex(uniformTextureOfLook(look, "headset"), c.headset, 3, 0) || !tex(skinTextureOfLook(look), c.skin, 5, 0))
            return false;
    }
    // Shared by all looks. The names must match the ones writeEquipment gives its models.
    return writeTexture(folder, "webbing", 150, 140, 100, 6, 4) && writeTexture(folder, "radio set", 70, 78, 52, 4, 0) &&
           writeTexture(folder, "binocular black", 28, 28, 28, 3, 0);
}

}  // namespace

// Creates missing parent folders too, and accepts a folder that already exists. If it cannot be
// created, this throws instead of returning false. Files written before a failure stay on disk.
bool writeSoldierFigures(const fs::path& folder) {
    fs::create_directories(folder);
    for (uint32_t look = 0; look < kFigureLookCount; ++look)
        for (uint32_t v = 0; v <= kFigureModelVariants; ++v)
            if (!writeFigure(folder, look, v)) return false;
    return writeEquipment(folder) && writeFigureTextures(folder);
}

}  // namespace datagen
