#include "rubble_models.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "mesh_parts.h"

namespace datagen {

namespace fs = std::filesystem;

namespace {

// The generator's own fixed sequence, so that the data is the same every build.
struct Scatter {
    uint32_t state;
    float next() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / 16777216.0f;
    }
    float between(float lo, float hi) { return lo + next() * (hi - lo); }
};

// A block turned about z by yaw and tilted about x by tilt, its centre at c.
void tumbledBlock(MeshParts& m, const Vec3& c, const Vec3& half, float yaw, float tilt) {
    const float cy = std::cos(yaw), sy = std::sin(yaw), ct = std::cos(tilt), st = std::sin(tilt);
    auto place = [&](float x, float y, float z) {
        const float y1 = y * ct - z * st, z1 = y * st + z * ct;
        return Vec3(c.x + x * cy - y1 * sy, c.y + x * sy + y1 * cy, c.z + z1);
    };
    Vec3 k[8];
    for (int i = 0; i < 8; ++i)
        k[i] = place((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
    m.quad(k[0], k[2], k[3], k[1]);
    m.quad(k[4], k[5], k[7], k[6]);
    m.quad(k[0], k[1], k[5], k[4]);
    m.quad(k[2], k[6], k[7], k[3]);
    m.quad(k[0], k[4], k[6], k[2]);
    m.quad(k[1], k[3], k[7], k[5]);
}

// A low mound of broken masonry about 4 m across (the pile's bounding sphere
// is 2.2 m): a rough heap under "rubble", beams and bricks on it under
// "rubble-detail".
void rubblePile(MeshParts& heap, MeshParts& detail) {
    Scatter s{0x5EEDu};
    constexpr int kRing = 10;
    const float radii[3] = {2.0f, 1.2f, 0.45f}, heights[3] = {0.0f, 0.55f, 0.95f};
    Vec3 rings[3][kRing];
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < kRing; ++i) {
            const float a = 6.2831853f * float(i) / kRing + s.between(-0.15f, 0.15f);
            const float rad = radii[r] * s.between(0.8f, 1.15f);
            rings[r][i] = Vec3(rad * std::cos(a), rad * std::sin(a), heights[r] + (r ? s.between(-0.12f, 0.12f) : 0.0f));
        }
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < kRing; ++i) {
            const int j = (i + 1) % kRing;
            heap.quad(rings[r][i], rings[r][j], rings[r + 1][j], rings[r + 1][i], 2.0f, 1.0f);
        }
    const Vec3 peak(0.1f, -0.1f, 1.15f);
    for (int i = 0; i < kRing; ++i) heap.triangle(rings[2][i], rings[2][(i + 1) % kRing], peak, 0, 0, 1, 0, 0.5f, 1);
    // Broken beams lying across the heap and bricks tumbled about it.
    for (int b = 0; b < 4; ++b) {
        const float a = s.between(0.0f, 6.283f), d = s.between(0.2f, 1.2f);
        tumbledBlock(detail, Vec3(d * std::cos(a), d * std::sin(a), 0.6f + s.between(0.0f, 0.3f)),
                     Vec3(s.between(0.8f, 1.4f), 0.09f, 0.09f), s.between(0.0f, 3.14f), s.between(-0.4f, 0.4f));
    }
    for (int b = 0; b < 18; ++b) {
        const float a = s.between(0.0f, 6.283f), d = s.between(0.3f, 2.1f);
        const float z = std::max(0.08f, 1.0f - d * 0.5f);
        tumbledBlock(detail, Vec3(d * std::cos(a), d * std::sin(a), z), Vec3(0.12f, 0.06f, 0.05f) * s.between(1.0f, 2.2f),
                     s.between(0.0f, 3.14f), s.between(-0.8f, 0.8f));
    }
}

// A storey-high wall slab 8 m wide broken off jagged at the top, on x across,
// its foot at z 0, 0.3 m thick.
void brokenWall(MeshParts& m) {
    Scatter s{0xB40Cu};
    constexpr int kTeeth = 8;
    const float half = 4.0f, t = 0.15f;
    float top[kTeeth + 1];
    for (int i = 0; i <= kTeeth; ++i) top[i] = s.between(1.2f, 2.6f);
    for (int i = 0; i < kTeeth; ++i) {
        const float x0 = -half + 2 * half * float(i) / kTeeth, x1 = -half + 2 * half * float(i + 1) / kTeeth;
        m.quad({x0, -t, 0}, {x1, -t, 0}, {x1, -t, top[i + 1]}, {x0, -t, top[i]}, 0.5f, 1.0f);
        m.quad({x1, t, 0}, {x0, t, 0}, {x0, t, top[i]}, {x1, t, top[i + 1]}, 0.5f, 1.0f);
        m.quad({x0, -t, top[i]}, {x1, -t, top[i + 1]}, {x1, t, top[i + 1]}, {x0, t, top[i]}, 0.5f, 0.1f);
    }
    m.quad({-half, t, 0}, {-half, -t, 0}, {-half, -t, top[0]}, {-half, t, top[0]}, 0.1f, 1.0f);
    m.quad({half, -t, 0}, {half, t, 0}, {half, t, top[kTeeth]}, {half, -t, top[kTeeth]}, 0.1f, 1.0f);
}

struct Paint {
    const char* name;
    int r, g, b, variation, stripe;
};
// Broken plaster and brick, their darker detail, the strewn ground and the
// wall's broken edge. A pile picks among the variants named base, "base 2",
// "base 3" (the game's variant names); the ones numbered without a space are
// the same paints under the names older data gave them.
const Paint kPaints[] = {
    {"rubble", 142, 132, 118, 30, 0},        {"rubble 2", 150, 128, 108, 34, 0},      {"rubble 3", 128, 126, 120, 28, 0},
    {"rubble1", 150, 128, 108, 34, 0},       {"rubble2", 128, 126, 120, 28, 0},       {"rubble-detail", 110, 84, 60, 18, 3},
    {"rubble-detail 2", 138, 70, 52, 20, 2}, {"rubble-detail1", 138, 70, 52, 20, 2}, {"ground rubble", 120, 112, 100, 36, 0},
    {"rubblewalldetail", 158, 150, 138, 26, 4},
};

bool writeModel(const fs::path& path, const std::vector<std::pair<std::string, const MeshParts*>>& parts) {
    std::vector<std::unique_ptr<MeshNode>> nodes;
    for (const auto& [texture, mesh] : parts)
        nodes.push_back(meshNode(nodes.empty() ? "body" : "detail", nodes.empty() ? "" : "body", texture, *mesh));
    std::vector<const ModelNode*> list;
    for (const auto& n : nodes) list.push_back(n.get());
    return writeNodes(path, list);
}

}  // namespace

std::vector<std::string> rubbleModelNames() { return {"short-rubble-1", "rubble-wall-1"}; }

std::vector<std::string> rubbleTextureNames() {
    std::vector<std::string> names;
    for (const Paint& p : kPaints) names.push_back(p.name);
    return names;
}

bool writeRubbleModels(const fs::path& folder) {
    fs::create_directories(folder);
    for (const Paint& p : kPaints)
        if (!writeTexture(folder, p.name, p.r, p.g, p.b, p.variation, p.stripe)) return false;
    MeshParts heap, detail, wall;
    rubblePile(heap, detail);
    brokenWall(wall);
    return writeModel(folder / "short-rubble-1.mdr", {{"rubble", &heap}, {"rubble-detail", &detail}}) &&
           writeModel(folder / "rubble-wall-1.mdr", {{"rubblewalldetail", &wall}});
}

}  // namespace datagen
