#include "field_work_models.h"

#include <cmath>
#include <memory>

#include "mesh_parts.h"
#include "structures/fieldworks/trench.h"

namespace datagen {

namespace fs = std::filesystem;

namespace {

constexpr float kFieldPi = 3.14159265f;

// Height of each trench code's tile centre above the trench's base, which
// stands at the ground: the floor at the base (the battle's ground inside the
// trench follows the model where it lies above the terrain, and the digging
// lowers the terrain there to the base), the spoil thrown up into a parapet
// along the rim and the slope between them. The battle samples the surface at
// the tile centres, so these are the heights it stands men and stops rounds on:
// a man kneeling on the floor keeps his head below the parapet's crest, a man
// standing sees and fires over it.
constexpr float kTrenchCodeDepth[4] = {0.0f, 1.2f, 0.6f, 0.0f};

struct FieldPaint {
    const char* name;
    int r, g, b, variation, stripe;
};
const FieldPaint kFieldPaints[] = {
    {"trench earth", 104, 84, 58, 18, 0},   {"trench revetment", 112, 86, 54, 10, 3},
    {"trp marker", 214, 60, 40, 6, 4},      {"ied-small", 96, 92, 80, 14, 0},
    {"ied-medium", 84, 70, 52, 16, 0},      {"mines active", 196, 36, 30, 6, 0},
    {"mines marked", 222, 190, 40, 6, 0},   {"mines cleared", 70, 150, 70, 6, 0},
    {"mines post", 90, 70, 48, 8, 3},       {"casing brass", 196, 160, 72, 10, 0},
};

// The height of a corner of the trench's 10 x 10 grid: on the floor where a
// floor tile or the ground outside meets it (so the floor is level and the
// parapet runs down to the ground), else the mean of the tiles around it.
float trenchVertexHeight(uint32_t variant, int32_t vx, int32_t vy) {
    float sum = 0.0f;
    int32_t n = 0;
    for (int32_t c = vx - 1; c <= vx; ++c)
        for (int32_t r = vy - 1; r <= vy; ++r) {
            const uint8_t code = c >= 0 && c < 10 && r >= 0 && r < 10 ? trenchGridCode(variant, 0, c, r) : 0;
            if (code == kTrenchNone || code == kTrenchFloor) return 0.0f;
            sum += kTrenchCodeDepth[code];
            ++n;
        }
    return sum / float(n);
}

// The height of the middle of the edge a tile shares with its neighbour: on
// the floor where either is floor or outside the trench, else the mean of the
// two (so a parapet's crest runs on unbroken along the rim).
float trenchEdgeHeight(uint32_t variant, int32_t c, int32_t r, int32_t nc, int32_t nr) {
    const uint8_t a = trenchGridCode(variant, 0, c, r);
    const uint8_t b = nc >= 0 && nc < 10 && nr >= 0 && nr < 10 ? trenchGridCode(variant, 0, nc, nr) : 0;
    if (a == kTrenchNone || a == kTrenchFloor || b == kTrenchNone || b == kTrenchFloor) return 0.0f;
    return (kTrenchCodeDepth[a] + kTrenchCodeDepth[b]) / 2;
}

// The dug shape of a trench variant, on its own axes (tile column c spans
// x = c - 5 .. c - 4, row r spans y = r - 5 .. r - 4): each tile a fan of
// eight triangles about its centre, which stands at its code's height, with a
// revetment of planks along the floor's edge.
void trenchParts(uint32_t variant, MeshParts& earth, MeshParts& planks) {
    for (int32_t r = 0; r < 10; ++r)
        for (int32_t c = 0; c < 10; ++c) {
            const uint8_t code = trenchGridCode(variant, 0, c, r);
            if (code == kTrenchNone) continue;
            const float x0 = float(c) - 5.0f, y0 = float(r) - 5.0f;
            // The rim of the fan counter-clockwise from the south-west corner:
            // corners and the middles of the edges between them.
            const Vec3 ring[8] = {Vec3(x0, y0, trenchVertexHeight(variant, c, r)),
                                  Vec3(x0 + 0.5f, y0, trenchEdgeHeight(variant, c, r, c, r - 1)),
                                  Vec3(x0 + 1, y0, trenchVertexHeight(variant, c + 1, r)),
                                  Vec3(x0 + 1, y0 + 0.5f, trenchEdgeHeight(variant, c, r, c + 1, r)),
                                  Vec3(x0 + 1, y0 + 1, trenchVertexHeight(variant, c + 1, r + 1)),
                                  Vec3(x0 + 0.5f, y0 + 1, trenchEdgeHeight(variant, c, r, c, r + 1)),
                                  Vec3(x0, y0 + 1, trenchVertexHeight(variant, c, r + 1)),
                                  Vec3(x0, y0 + 0.5f, trenchEdgeHeight(variant, c, r, c - 1, r))};
            const Vec3 centre(x0 + 0.5f, y0 + 0.5f, kTrenchCodeDepth[code]);
            for (int k = 0; k < 8; ++k) {
                const Vec3 &a = ring[k], &b = ring[(k + 1) % 8];
                earth.triangle(a, b, centre, a.x - x0, a.y - y0, b.x - x0, b.y - y0, 0.5f, 0.5f);
            }
            if (code != kTrenchSlope) continue;
            // Planks stand where the slope meets the floor.
            for (int32_t k = 0; k < 4; ++k) {
                const int32_t nc = c + (k == 0) - (k == 1), nr = r + (k == 2) - (k == 3);
                if (nc < 0 || nc > 9 || nr < 0 || nr > 9 || trenchGridCode(variant, 0, nc, nr) != kTrenchFloor) continue;
                const float cx = x0 + 0.5f + 0.5f * float((k == 0) - (k == 1));
                const float cy = y0 + 0.5f + 0.5f * float((k == 2) - (k == 3));
                const bool alongY = k < 2;
                planks.box(Vec3(cx, cy, 0.3f), Vec3(alongY ? 0.04f : 0.5f, alongY ? 0.5f : 0.04f, 0.3f));
            }
        }
}

bool writeModel(const fs::path& folder, const std::string& name,
                const std::vector<std::pair<std::string, const MeshParts*>>& parts) {
    std::vector<std::unique_ptr<MeshNode>> nodes;
    for (const auto& [texture, mesh] : parts) {
        if (mesh->vertexCount() == 0) continue;
        const std::string nodeName = nodes.empty() ? "body" : "part" + std::to_string(nodes.size());
        nodes.push_back(meshNode(nodeName, nodes.empty() ? "" : "body", texture, *mesh));
    }
    std::vector<const ModelNode*> list;
    for (const auto& n : nodes) list.push_back(n.get());
    return writeNodes(folder / (name + ".mdr"), list);
}

void fieldCylinder(MeshParts& m, float x, float y, float z0, float radius, float height, int segments) {
    Matrix4x3 at;
    at.m[9] = x;
    at.m[10] = y;
    at.m[11] = z0;
    m.lathe({{0.0f, 0.0f}, {radius, 0.0f}, {radius, height}, {0.0f, height}}, segments, at);
}

}  // namespace

std::vector<std::string> fieldWorkModelNames() {
    std::vector<std::string> names;
    for (uint32_t v = 1; v <= kTrenchShapeCount; ++v) names.push_back("trench " + std::to_string(v));
    for (const char* n : {"trp marker", "ied-small", "mines sign", "casing-556mm", "casing-762mm", "casing-9mm",
                          "casing-50cal", "casing-20mm"})
        names.push_back(n);
    return names;
}

std::vector<std::string> fieldWorkTextureNames() {
    std::vector<std::string> names;
    for (const FieldPaint& p : kFieldPaints) names.push_back(p.name);
    return names;
}

bool writeFieldWorkModels(const fs::path& folder) {
    fs::create_directories(folder);
    for (const FieldPaint& p : kFieldPaints)
        if (!writeTexture(folder, p.name, p.r, p.g, p.b, p.variation, p.stripe)) return false;

    for (uint32_t v = 0; v < kTrenchShapeCount; ++v) {
        MeshParts earth, planks;
        trenchParts(v, earth, planks);
        if (!writeModel(folder, "trench " + std::to_string(v + 1), {{"trench earth", &earth}, {"trench revetment", &planks}}))
            return false;
    }

    // A target reference point: a striped post with a triangular pennant.
    MeshParts post, pennant;
    fieldCylinder(post, 0, 0, -0.1f, 0.04f, 1.9f, 8);
    pennant.triangle(Vec3(0.03f, 0, 1.75f), Vec3(0.6f, 0, 1.6f), Vec3(0.03f, 0, 1.45f), 0, 0, 1, 0.5f, 0, 1);
    pennant.triangle(Vec3(0.03f, 0, 1.75f), Vec3(0.03f, 0, 1.45f), Vec3(0.6f, 0, 1.6f), 0, 0, 0, 1, 1, 0.5f);
    if (!writeModel(folder, "trp marker", {{"trp marker", &post}, {"mines post", &pennant}})) return false;

    // A charge half buried: a battered shell on its side with a wire.
    MeshParts shell;
    Matrix4x3 lying;
    lying.setRotationY(kFieldPi / 2);
    lying.m[9] = -0.25f;
    lying.m[11] = 0.06f;
    shell.lathe({{0.0f, 0.0f}, {0.09f, 0.0f}, {0.1f, 0.35f}, {0.06f, 0.5f}, {0.0f, 0.52f}}, 10, lying);
    shell.box(Vec3(0.35f, 0.1f, 0.01f), Vec3(0.12f, 0.01f, 0.01f));
    if (!writeModel(folder, "ied-small", {{"ied-small", &shell}})) return false;

    // The minefield sign: its board is the root, so the board takes the state's texture.
    MeshParts board, stake;
    board.box(Vec3(0, 0, 1.05f), Vec3(0.35f, 0.02f, 0.22f));
    stake.box(Vec3(0, 0.07f, 0.42f), Vec3(0.06f, 0.05f, 0.6f));
    if (!writeModel(folder, "mines sign", {{"mines active", &board}, {"mines post", &stake}})) return false;

    // Cartridge cases: brass cylinders of each calibre's size (metres).
    const struct {
        const char* name;
        float radius, length;
    } casings[] = {{"casing-556mm", 0.0048f, 0.045f},
                   {"casing-762mm", 0.006f, 0.051f},
                   {"casing-9mm", 0.005f, 0.019f},
                   {"casing-50cal", 0.010f, 0.099f},
                   {"casing-20mm", 0.0147f, 0.102f}};
    for (const auto& c : casings) {
        MeshParts brass;
        fieldCylinder(brass, 0, 0, 0, c.radius, c.length, 8);
        if (!writeModel(folder, c.name, {{"casing brass", &brass}})) return false;
    }
    return true;
}

}  // namespace datagen
