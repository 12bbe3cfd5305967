/*
 * Builds the obstacle pieces from arms that run out from the centre of a sub-square, and writes
 * them with their textures. A shape's octants become arms, and each arm adds either a solid bar
 * with a separate end cap or a stretch of fence to the mesh parts. writeModel gathers those parts
 * into nodes and writes one .mdr file per name. The kind's table row supplies height, thickness
 * and base names, and an empty base name makes the loops pass over that kind's textures or models.
 */
#include "obstacle_models.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "map/obstacles/linear_obstacle.h"
#include "mesh_parts.h"

namespace datagen {

namespace fs = std::filesystem;

namespace {

constexpr float kHalf = LinearObstacle::kSubSquare * 0.5f;  // centre to a side's middle
constexpr float kSink = 0.25f;                                // how far a piece reaches into the ground

// An arm from the centre outward: its unit direction and length.
struct Arm {
    Vec3 u;
    float length;
};

// Octant 0 points along +x and each step turns 45 degrees counter-clockwise, so octant 2 is +y.
// Odd octants run to the square's corner, which is sqrt(2) times as far as the middle of a side;
// with the shorter length, diagonal runs would stop before the corner.
Arm armOf(uint32_t octant) {
    const float a = float(octant) * 0.785398163f;
    const bool diagonal = octant % 2 == 1;
    return {Vec3(std::cos(a), std::sin(a), 0.0f), diagonal ? kHalf * std::sqrt(2.0f) : kHalf};
}

// The arm octants of a model: the shape's, mirrored across y for the mirrored bend.
std::vector<uint32_t> armOctants(uint32_t shape, bool mirrored) {
    const ObstacleShape& s = obstacleShapeTable[shape];
    std::vector<uint32_t> out;
    // Mirroring negates x, which maps octant a to 4 - a. Starting from 12 instead of 4 keeps the
    // unsigned subtraction from wrapping: octant 1 gives 11 % 8 = 3, and octant 7 gives 5. A shape
    // with no arms still yields its first octant.
    for (uint32_t a = 0; a < std::max(s.arms, 1u); ++a) out.push_back(mirrored ? (12 - s.armOctants[a]) % 8 : s.armOctants[a]);
    return out;
}

// A solid bar from the centre along the arm: two long sides and the top, the
// open end left to the end cap.
void solidArm(MeshParts& m, const Arm& arm, float halfWidth, float height, float uRepeat) {
    const Vec3 n(-arm.u.y, arm.u.x, 0.0f);
    // The bar begins half a width behind the centre, so that arms meeting at an angle overlap
    // there and leave no notch at the outer corner.
    const Vec3 s0 = arm.u * -halfWidth, e = arm.u * arm.length;
    const Vec3 l0 = s0 + n * halfWidth, r0 = s0 - n * halfWidth, l1 = e + n * halfWidth, r1 = e - n * halfWidth;
    const Vec3 lo(0, 0, -kSink), hi(0, 0, height);
    m.quad(r0 + lo, r1 + lo, r1 + hi, r0 + hi, uRepeat, 1);  // right side
    m.quad(l1 + lo, l0 + lo, l0 + hi, l1 + hi, uRepeat, 1);  // left side
    m.quad(r0 + hi, r1 + hi, l1 + hi, l0 + hi, uRepeat, 1);  // top
}

// The face that closes an arm's end (rounded a little outward).
void endCap(MeshParts& m, const Arm& arm, float halfWidth, float height, float bulge) {
    const Vec3 n(-arm.u.y, arm.u.x, 0.0f);
    const Vec3 e = arm.u * arm.length;
    const Vec3 r = e - n * halfWidth, l = e + n * halfWidth, tip = e + arm.u * bulge;
    // The tip reaches only 0.55 of the height, so the cap slopes down from the arm's top edge. Two
    // quads close the sides below, and the triangle fills the slope between them.
    const Vec3 lo(0, 0, -kSink), hi(0, 0, height), mid(0, 0, height * 0.55f);
    m.quad(r + lo, tip + lo, tip + mid, r + hi);
    m.quad(tip + lo, l + lo, l + hi, tip + mid);
    m.triangle(r + hi, tip + mid, l + hi, 0, 1, 0.5f, 0.5f, 1, 1);
}

// Posts at the centre and along each arm, rails (or wires, or pickets) between.
void fenceArm(MeshParts& m, const Arm& arm, uint32_t kind, float height) {
    const float post = kind == 10 ? 0.05f : 0.07f;
    const int posts = 2;
    for (int k = 0; k <= posts; ++k) {
        const Vec3 c = arm.u * (arm.length * float(k) / float(posts));
        if (k == 0) continue;  // the centre post is laid once
        // The box takes a centre and half sizes, so the post spans -kSink to height: at height 1
        // the centre is 0.375 and the half size 0.625, giving -0.25 to 1.
        m.box(c + Vec3(0, 0, (height - kSink) * 0.5f), Vec3(post, post, (height + kSink) * 0.5f));
    }
    const Vec3 n(-arm.u.y, arm.u.x, 0.0f);
    // A rail is two upright faces 0.03 apart, without top or underside. The second face runs from
    // b back to a, so that it faces the other way.
    auto rail = [&](float z, float half) {
        const Vec3 a = Vec3(0, 0, z), b = arm.u * arm.length + Vec3(0, 0, z);
        const Vec3 up(0, 0, half), side = n * 0.015f;
        m.quad(a - side - up, b - side - up, b - side + up, a - side + up, 4, 1);
        m.quad(b + side - up, a + side - up, a + side + up, b + side + up, 4, 1);
    };
    switch (kind) {
        case 10:  // wire: three thin strands
            for (float z : {0.3f, 0.6f, 0.9f}) rail(z * height, 0.006f);
            break;
        case 11:  // pickets on two rails
            rail(0.3f * height, 0.04f);
            rail(0.8f * height, 0.04f);
            for (float d = 0.12f; d < arm.length; d += 0.16f) {
                const Vec3 c = arm.u * d;
                m.box(c + Vec3(0, 0, height * 0.45f), Vec3(0.035f, 0.035f, height * 0.45f));
            }
            break;
        case 12:  // crossed sticks
            rail(0.5f * height, 0.03f);
            for (float d = 0.3f; d < arm.length; d += 0.6f) {
                const Vec3 c = arm.u * d;
                m.box(c + Vec3(0, 0, height * 0.5f), Vec3(0.03f, 0.03f, height * 0.5f));
            }
            break;
        // Of the kinds writeModel treats as fences, only 9 arrives here.
        default:  // split rails
            rail(0.35f * height, 0.05f);
            rail(0.8f * height, 0.05f);
            break;
    }
}

struct ModelName {
    std::string name;
    uint32_t shape;
    bool mirrored;
    int variant;  // 0 for shapes without variants
};

// Shapes 1 and 2 are the straight runs and come in three variants. The remaining shapes come once
// each, and the mirrored bend reuses shape 5 with its octants flipped.
std::vector<ModelName> namesOf(const std::string& base) {
    std::vector<ModelName> out;
    for (int v = 1; v <= 3; ++v) {
        out.push_back({base + "-straight-" + std::to_string(v), 1, false, v});
        out.push_back({base + "-straight-wide-" + std::to_string(v), 2, false, v});
    }
    for (uint32_t shape = 3; shape < kObstacleShapes; ++shape)
        out.push_back({base + "-" + obstacleShapeTable[shape].modelSuffix, shape, false, 0});
    out.push_back({base + "-bend-mirror", 5, true, 0});
    return out;
}

bool writeModel(const fs::path& folder, uint32_t kind, const ModelName& n) {
    const LinearObstacleType& t = linearObstacleTypeTable[kind];
    // Variants differ a little in height, so a run does not look cut from one piece.
    const float height = t.height * (n.variant == 2 ? 0.93f : n.variant == 3 ? 1.06f : 1.0f);
    const float halfWidth = t.thickness * 0.5f;
    const std::string texture = std::string(t.textureBase) + " model";
    // This range must match the cases in fenceArm: a kind outside it is built as a solid bar, and
    // a new kind inside it gets split rails unless it has its own case.
    const bool fence = kind >= 9 && kind <= 12;
    MeshParts body, caps;
    for (uint32_t octant : armOctants(n.shape, n.mirrored)) {
        const Arm arm = armOf(octant);
        if (fence) {
            fenceArm(body, arm, kind, height);
        } else {
            // Dividing the length by the height keeps the texture's proportions alike on tall and
            // low pieces. The floor of 0.5 limits the repeats on very low ones: a 2 long arm of
            // height 0.25 repeats 4 times, not 8.
            solidArm(body, arm, halfWidth, height, arm.length / std::max(height, 0.5f));
            endCap(caps, arm, halfWidth, height, halfWidth * 0.6f);
        }
    }
    if (fence) body.box(Vec3(0, 0, (height - kSink) * 0.5f), Vec3(0.07f, 0.07f, (height + kSink) * 0.5f));
    auto root = meshNode("body", "", texture, body);
    std::vector<const ModelNode*> nodes = {root.get()};
    // Declared outside the branch because nodes holds plain pointers: the cap node has to live
    // until writeNodes has run.
    std::unique_ptr<MeshNode> capNode;
    if (!fence) {
        capNode = meshNode("endcap", "body", texture, caps);
        nodes.push_back(capNode.get());
    }
    return writeNodes(folder / (n.name + ".mdr"), nodes);
}

struct Colour {
    int r, g, b, variation, stripe;
};

// The match is on the exact texture base, so a renamed or new base falls through to the wooden
// colours.
Colour colourOf(const std::string& textureBase) {
    if (textureBase == "stone wall") return {128, 124, 116, 26, 6};
    if (textureBase == "brick wall") return {150, 72, 52, 14, 4};
    if (textureBase == "rural stone wall") return {116, 110, 94, 30, 5};
    if (textureBase == "hedge lod") return {52, 96, 38, 26, 0};
    if (textureBase == "bocage lod") return {48, 84, 34, 30, 0};
    if (textureBase == "low rubble lod") return {120, 110, 100, 34, 3};
    if (textureBase == "wire-fence lod") return {110, 108, 100, 10, 0};
    return {120, 92, 60, 12, 3};  // wooden fences
}

}  // namespace

std::vector<std::string> obstacleModelNames() {
    std::vector<std::string> names;
    for (uint32_t kind = 0; kind < kLinearObstacleKinds; ++kind) {
        const std::string base = linearObstacleTypeTable[kind].modelBase;
        if (base.empty()) continue;
        for (const ModelName& n : namesOf(base)) names.push_back(n.name);
    }
    return names;
}

std::vector<std::string> obstacleTextureNames() {
    std::vector<std::string> names;
    for (uint32_t kind = 0; kind < kLinearObstacleKinds; ++kind) {
        const LinearObstacleType& t = linearObstacleTypeTable[kind];
        const std::string base = t.textureBase;
        if (base.empty()) continue;
        // Kinds may share a texture base, so a name is added only once, in the order of first
        // appearance.
        for (const std::string& name : {base + " model", base + " model " + t.topSuffix})
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

// Stops at the first failed write and leaves the files already written in place. A folder that
// cannot be created throws from create_directories instead of returning false.
bool writeObstacleModels(const fs::path& folder) {
    fs::create_directories(folder);
    for (uint32_t kind = 0; kind < kLinearObstacleKinds; ++kind) {
        const LinearObstacleType& t = linearObstacleTypeTable[kind];
        const std::string base = t.textureBase;
        if (base.empty()) continue;
        const Colour c = colourOf(base);
        if (!writeTexture(folder, base + " model", c.r, c.g, c.b, c.variation, c.stripe)) return false;
        // Tops are seen from above: a little lighter, no courses.
        if (!writeTexture(folder, base + " model " + t.topSuffix, std::min(c.r + 18, 255), std::min(c.g + 18, 255),
                          std::min(c.b + 14, 255), c.variation, 0))
            return false;
        // A kind with a texture base but no model base gets its two textures and no models.
        if (std::string(t.modelBase).empty()) continue;
        for (const ModelName& n : namesOf(t.modelBase))
            if (!writeModel(folder, kind, n)) return false;
    }
    return true;
}

}  // namespace datagen
