#include "tree_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "mesh_parts.h"
#include "noise.h"

#include "engine/images/image.h"

namespace datagen {

namespace fs = std::filesystem;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kGoldenAngle = 2.39996323f;

// ---- Shapes of the kinds ----

// A tree kind's shape in metres: the bare trunk up to trunkHeight, the crown
// between crownBase and crownTop, crownRadius wide; conifers carry whorls of
// drooping branches, broad-leaved trees round clusters on branches.
struct TreeShape {
    float trunkHeight, trunkRadius, crownBase, crownTop, crownRadius;
    bool conifer;
    int tiers;
    const char* leaves;
};

const TreeShape kTrees[8] = {
    {2.2f, 0.22f, 1.6f, 9.0f, 2.2f, true, 3, "tree needles"},
    {3.0f, 0.30f, 2.4f, 8.0f, 3.2f, false, 0, "tree leaves"},
    {1.8f, 0.18f, 1.2f, 7.0f, 1.8f, true, 4, "tree needles"},
    {3.5f, 0.35f, 2.8f, 9.5f, 3.8f, false, 0, "tree leaves"},
    {2.6f, 0.25f, 2.0f, 11.0f, 2.6f, true, 3, "tree needles"},
    {2.4f, 0.24f, 1.9f, 6.5f, 2.9f, false, 0, "tree leaves light"},
    {1.5f, 0.16f, 1.0f, 5.5f, 1.6f, true, 2, "tree needles"},
    {4.0f, 0.40f, 3.2f, 10.5f, 4.2f, false, 0, "tree leaves light"},
};

struct BushShape {
    float radius, height;
};
const BushShape kBushes[3] = {{0.7f, 0.9f}, {1.0f, 1.25f}, {1.3f, 1.6f}};

// How much each level of detail carries: leaf cards per crown cluster (their
// size grows as their number falls, so the crown keeps its cover), sides of
// the trunk and branches, and how many branches or whorls.
struct Detail {
    int cardsPerCluster;
    float cardScale;
    int sides;
    int clusters;      // broad-leaved crowns and bushes
    float whorlFactor; // conifers: whorls per tier
    int cardsPerWhorl;
};
// Level 0 is the finest, seen only close by; level 1 is the everyday near
// model; level 4 is the far model, a handful of large cards per cluster.
constexpr int kTreeLevels = 5;
const Detail kDetail[kTreeLevels] = {
    {24, 0.9f, 10, 8, 3.2f, 10},
    {18, 1.0f, 8, 7, 3.0f, 9},
    {12, 1.2f, 6, 6, 2.8f, 8},
    {6, 1.5f, 4, 5, 2.2f, 7},
    {3, 2.0f, 3, 4, 1.6f, 5},
};

// ---- Deterministic randomness ----

struct Random {
    uint32_t state;
    explicit Random(uint32_t seed) : state(seed * 747796405u + 2891336453u) {}
    float next() {
        state = state * 1664525u + 1013904223u;
        uint32_t x = state ^ (state >> 15);
        x *= 0x2C1B3C6Du;
        x ^= x >> 12;
        return float(x & 0xFFFFFFu) / float(0x1000000);
    }
    float range(float a, float b) { return a + (b - a) * next(); }
    // A direction on the unit sphere, its z raised by lift (0: uniform).
    Vec3 direction(float lift) {
        const float z = std::clamp(range(-1.0f, 1.0f) + lift, -1.0f, 1.0f);
        const float a = range(0.0f, 2.0f * kPi), r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        return Vec3(r * std::cos(a), r * std::sin(a), z);
    }
};

Vec3 normalised(const Vec3& v) {
    const float l = std::sqrt(v.dot(v));
    return l > 0.0f ? v * (1.0f / l) : Vec3(0, 0, 1);
}

// Two unit vectors across the axis d.
void basisAcross(const Vec3& d, Vec3& u, Vec3& v) {
    const Vec3 helper = std::abs(d.z) < 0.9f ? Vec3(0, 0, 1) : Vec3(1, 0, 0);
    u = normalised(d.cross(helper));
    v = d.cross(u);
}

// ---- Mesh building with shared, smoothly lit vertices ----

uint16_t vertex(MeshParts& m, const Vec3& p, const Vec3& n, float u, float v) {
    const uint16_t index = uint16_t(m.vertexCount());
    m.positions.insert(m.positions.end(), {p.x, p.y, p.z});
    const Vec3 k = normalised(n);
    m.normals.insert(m.normals.end(), {int16_t(k.x * 32767), int16_t(k.y * 32767), int16_t(k.z * 32767)});
    m.uvs.insert(m.uvs.end(), {u, v});
    m.bones.push_back(0);
    return index;
}

void triangle(MeshParts& m, uint16_t a, uint16_t b, uint16_t c) { m.indices.insert(m.indices.end(), {a, b, c}); }

// A tapered limb from a (radius ra) to b (radius rb) with smooth sides and
// closed ends; the bark repeats about once a metre along it.
void limb(MeshParts& m, const Vec3& a, const Vec3& b, float ra, float rb, int sides, float vStart) {
    const Vec3 d = normalised(b - a);
    Vec3 u, w;
    basisAcross(d, u, w);
    const float length = std::sqrt((b - a).dot(b - a));
    const uint16_t first = uint16_t(m.vertexCount());
    for (int s = 0; s <= sides; ++s) {
        const float t = 2.0f * kPi * float(s) / float(sides);
        const Vec3 out = u * std::cos(t) + w * std::sin(t);
        // The sides lean toward the thinner end: their normal tips along the axis.
        const Vec3 n = out + d * ((ra - rb) / std::max(length, 0.01f));
        const float uu = float(s) / float(sides) * std::max(1.0f, std::round(ra * 8.0f));
        vertex(m, a + out * ra, n, uu, vStart);
        vertex(m, b + out * rb, n, uu, vStart + length);
    }
    for (int s = 0; s < sides; ++s) {
        const uint16_t a0 = uint16_t(first + 2 * s), b0 = uint16_t(a0 + 1), a1 = uint16_t(a0 + 2), b1 = uint16_t(a0 + 3);
        triangle(m, a0, a1, b1);
        triangle(m, a0, b1, b0);
    }
    // The thin end's cap (the thick end sits in the ground or in its parent).
    if (rb > 0.0f) {
        const uint16_t tip = vertex(m, b, d, 0.5f, vStart + length);
        for (int s = 0; s < sides; ++s) triangle(m, uint16_t(first + 2 * s + 1), uint16_t(first + 2 * s + 3), tip);
    }
}

// A leaf card: a square of side `size` at centre, facing `facing`, turned by
// `turn` about it, seen from both sides; both faces take the light by `light`
// (the crown's outward direction), so the crown shades as one volume.
void card(MeshParts& m, const Vec3& centre, const Vec3& facing, float size, float turn, const Vec3& light, bool flip) {
    Vec3 u, v;
    basisAcross(normalised(facing), u, v);
    const Vec3 e1 = (u * std::cos(turn) + v * std::sin(turn)) * (0.5f * size);
    const Vec3 e2 = (v * std::cos(turn) - u * std::sin(turn)) * (0.5f * size);
    const float u0 = flip ? 1.0f : 0.0f, u1 = flip ? 0.0f : 1.0f;
    const Vec3 corner[4] = {centre - e1 - e2, centre + e1 - e2, centre + e1 + e2, centre - e1 + e2};
    const float uv[4][2] = {{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}};
    uint16_t front[4], back[4];
    for (int k = 0; k < 4; ++k) front[k] = vertex(m, corner[k], light, uv[k][0], uv[k][1]);
    for (int k = 0; k < 4; ++k) back[k] = vertex(m, corner[k], light, uv[k][0], uv[k][1]);
    triangle(m, front[0], front[1], front[2]);
    triangle(m, front[0], front[2], front[3]);
    triangle(m, back[0], back[2], back[1]);
    triangle(m, back[0], back[3], back[2]);
}

// A branch card: a strip from the trunk point `base` out to `tip`, `width`
// wide, rolled by `roll` about its axis; the texture's spray runs from v 0 at
// the base to v 1 at the tip.
void branchCard(MeshParts& m, const Vec3& base, const Vec3& tip, float width, float roll, const Vec3& light) {
    const Vec3 d = normalised(tip - base);
    const Vec3 side0 = normalised(d.cross(Vec3(0, 0, 1)));
    const Vec3 flat = side0.cross(d);  // the strip's unrolled normal, upward
    const Vec3 side = side0 * std::cos(roll) + flat * std::sin(roll);
    const Vec3 h = side * (0.5f * width);
    const Vec3 corner[4] = {base - h, base + h, tip + h, tip - h};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    uint16_t front[4], back[4];
    for (int k = 0; k < 4; ++k) front[k] = vertex(m, corner[k], light, uv[k][0], uv[k][1]);
    for (int k = 0; k < 4; ++k) back[k] = vertex(m, corner[k], light, uv[k][0], uv[k][1]);
    triangle(m, front[0], front[1], front[2]);
    triangle(m, front[0], front[2], front[3]);
    triangle(m, back[0], back[2], back[1]);
    triangle(m, back[0], back[3], back[2]);
}

// A round cluster of leaf cards about centre, radius r, lit as part of the
// crown around crownCentre.
void cluster(MeshParts& m, Random& rnd, const Vec3& centre, float r, const Vec3& crownCentre, const Detail& detail,
             float floorZ) {
    const float size = 1.25f * r * detail.cardScale;
    for (int k = 0; k < detail.cardsPerCluster; ++k) {
        const Vec3 dir = rnd.direction(0.25f);
        Vec3 at = centre + dir * (r * rnd.range(0.15f, 0.7f));
        at.z = std::max(at.z, floorZ + 0.36f * size);
        const Vec3 facing = normalised(dir + rnd.direction(0.0f) * 0.7f);
        // Mostly outward: a low sun lights the crown's near side and leaves
        // the far side in shade, as on a solid crown.
        const Vec3 light = normalised(normalised(at - crownCentre) + Vec3(0, 0, 0.3f));
        card(m, at, facing, size, rnd.range(0.0f, 2.0f * kPi), light, rnd.next() < 0.5f);
    }
}

// Every vertex's height scaled so that the model's top is exactly `top`; a
// leaf card's corner that would reach into the ground is lifted onto it (the
// wood may reach below, to stand in sloping ground).
void fitTop(MeshParts& wood, MeshParts& leaves, float top) {
    const std::array<MeshParts*, 2> parts = {&wood, &leaves};
    float highest = 0.0f;
    for (MeshParts* p : parts)
        for (size_t i = 2; i < p->positions.size(); i += 3) highest = std::max(highest, p->positions[i]);
    if (highest <= 0.0f) return;
    const float k = top / highest;
    for (MeshParts* p : parts)
        for (size_t i = 2; i < p->positions.size(); i += 3) p->positions[i] *= k;
    for (size_t i = 2; i < leaves.positions.size(); i += 3) leaves.positions[i] = std::max(0.0f, leaves.positions[i]);
}

// The height of the earlier solid crowns' tops, which sight and cover were
// measured with: a conifer's last cone rose 0.2 of a tier above the crown.
float shapeTop(const TreeShape& t) {
    if (!t.conifer) return t.crownTop;
    const float step = (t.crownTop - t.crownBase) / float(t.tiers + 1);
    return t.crownBase + step * (float(t.tiers) + 1.2f);
}

// ---- Broad-leaved trees ----

void broadleaf(const TreeShape& t, int kind, const Detail& detail, MeshParts& wood, MeshParts& leaves) {
    Random rnd(uint32_t(kind) * 7919u + 17u);
    const float height = t.crownTop - t.crownBase;
    const float zc = t.crownBase + 0.5f * height, half = 0.5f * height, R = t.crownRadius;
    const Vec3 crownCentre(0, 0, zc);
    // The trunk: flared at the foot, leaning a little, running up into the crown.
    const Vec3 lean(rnd.range(-0.08f, 0.08f), rnd.range(-0.08f, 0.08f), 0.0f);
    const Vec3 p0(0, 0, 0), p1 = Vec3(0, 0, t.trunkHeight) + lean, p2 = Vec3(0, 0, zc + 0.1f * half) + lean * 1.6f;
    limb(wood, p0 - Vec3(0, 0, 0.2f), p1, t.trunkRadius * 1.1f, t.trunkRadius * 0.75f, detail.sides, 0.0f);
    limb(wood, p1, p2, t.trunkRadius * 0.75f, t.trunkRadius * 0.35f, detail.sides, t.trunkHeight);
    // Clusters: one crowning the top, the others around the crown on branches.
    const int n = detail.clusters;
    const float rc = 0.62f * R * std::sqrt(7.0f / float(n + 1));
    cluster(leaves, rnd, Vec3(0, 0, zc + 0.5f * half) + lean * 1.6f, std::min(rc, 0.9f * half), crownCentre, detail,
            t.crownBase);
    const int branchSides = std::max(3, detail.sides / 2);
    for (int k = 1; k < n; ++k) {
        const float a = kGoldenAngle * float(k) + rnd.range(-0.3f, 0.3f);
        const float up = -0.3f + 0.75f * float(k - 1) / float(std::max(1, n - 2)) + rnd.range(-0.1f, 0.1f);
        const float reach = 0.6f * R * rnd.range(0.85f, 1.05f);
        const Vec3 centre(std::cos(a) * reach, std::sin(a) * reach, zc + up * half);
        const float forkZ = t.trunkHeight + (zc - t.trunkHeight) * rnd.range(0.2f, 0.9f);
        const Vec3 fork = Vec3(0, 0, forkZ) + lean * (forkZ / std::max(t.trunkHeight, 0.1f));
        // The branch reaches into its cluster, thinning to a twig.
        const Vec3 tip = fork + (centre - fork) * 0.85f;
        limb(wood, fork, tip, t.trunkRadius * 0.45f, t.trunkRadius * 0.12f, branchSides, forkZ);
        cluster(leaves, rnd, centre, rc * rnd.range(0.9f, 1.1f), crownCentre, detail, t.crownBase);
    }
}

// ---- Conifers ----

void conifer(const TreeShape& t, int kind, const Detail& detail, MeshParts& wood, MeshParts& needles) {
    Random rnd(uint32_t(kind) * 7919u + 29u);
    const float top = shapeTop(t);
    limb(wood, Vec3(0, 0, -0.2f), Vec3(0, 0, t.trunkHeight), t.trunkRadius * 1.2f, t.trunkRadius * 0.85f, detail.sides,
         0.0f);
    limb(wood, Vec3(0, 0, t.trunkHeight), Vec3(0, 0, top * 0.86f), t.trunkRadius * 0.85f, t.trunkRadius * 0.12f,
         detail.sides, t.trunkHeight);
    // Whorls of drooping branches from the crown's foot to near the top, the
    // lower ones longer; each whorl turned against the one below.
    const int whorls = std::max(2, int(std::lround(float(t.tiers) * detail.whorlFactor)) + 1);
    const float span = top - t.crownBase;
    for (int w = 0; w < whorls; ++w) {
        const float f = float(w) / float(whorls);  // 0 at the foot
        const float z = t.crownBase + span * f * 0.92f;
        const float length = std::max(0.5f, (t.crownRadius * (1.1f - 0.9f * f) + 0.25f) * rnd.range(0.9f, 1.1f));
        const int count = detail.cardsPerWhorl;
        const float turn = rnd.range(0.0f, 2.0f * kPi);
        for (int k = 0; k < count; ++k) {
            const float a = turn + 2.0f * kPi * float(k) / float(count) + rnd.range(-0.2f, 0.2f);
            const Vec3 out(std::cos(a), std::sin(a), 0.0f);
            const Vec3 base(0, 0, z);
            const Vec3 tip = base + out * length + Vec3(0, 0, -length * rnd.range(0.45f, 0.7f) + 0.15f * f);
            const float width = length * 0.85f * detail.cardScale;
            const Vec3 light = normalised(out + Vec3(0, 0, 0.3f));
            branchCard(needles, base, tip, width, rnd.range(-0.8f, 0.8f), light);
            // The finest level shows the bough under its needles.
            if (detail.sides >= 8 && f < 0.7f)
                limb(wood, base, base + (tip - base) * 0.8f, t.trunkRadius * 0.22f, t.trunkRadius * 0.06f, 3, z);
        }
    }
    // The leader: two crossed cards at the top.
    const float leader = span * 0.22f;
    for (int k = 0; k < 2; ++k) {
        const float a = kPi * 0.5f * float(k);
        const Vec3 base(0, 0, top - leader);
        branchCard(needles, base, Vec3(0, 0, top), leader * 0.9f, 0.0f, Vec3(std::cos(a), std::sin(a), 1.0f));
    }
}

// ---- Bushes ----

void bush(const BushShape& b, int index, const Detail& detail, MeshParts& stems, MeshParts& leaves) {
    Random rnd(uint32_t(index) * 104729u + 5u);
    const Vec3 centre(0, 0, 0.5f * b.height);
    const int n = std::max(3, detail.clusters - 2);
    const float rc = 0.62f * b.radius;
    cluster(leaves, rnd, Vec3(0, 0, 0.62f * b.height), rc, centre, detail, 0.0f);
    for (int k = 1; k < n; ++k) {
        const float a = kGoldenAngle * float(k) + rnd.range(-0.3f, 0.3f);
        const Vec3 c(std::cos(a) * 0.5f * b.radius, std::sin(a) * 0.5f * b.radius, 0.4f * b.height);
        const Vec3 foot(std::cos(a) * 0.08f, std::sin(a) * 0.08f, -0.05f);
        limb(stems, foot, foot + (c - foot) * 0.9f, 0.035f, 0.012f, 3, 0.0f);
        cluster(leaves, rnd, c, rc * rnd.range(0.85f, 1.05f), centre, detail, 0.0f);
    }
}

// ---- Textures ----

// Hard-edged painting: every pixel is wholly inside a shape or not, so the
// leaves' alpha is 0 or 255. Shapes are given on a 128-unit square, scaled to
// the canvas.
struct Painter {
    Canvas& c;
    float scale = float(c.width()) / 128.0f;
    void segment(float x0, float y0, float x1, float y1, float halfWidth, Rgba colour) {
        x0 *= scale;
        y0 *= scale;
        x1 *= scale;
        y1 *= scale;
        halfWidth *= scale;
        const int xa = int(std::floor(std::min(x0, x1) - halfWidth)), xb = int(std::ceil(std::max(x0, x1) + halfWidth));
        const int ya = int(std::floor(std::min(y0, y1) - halfWidth)), yb = int(std::ceil(std::max(y0, y1) + halfWidth));
        const float dx = x1 - x0, dy = y1 - y0, len2 = std::max(dx * dx + dy * dy, 1e-6f);
        for (int y = ya; y <= yb; ++y)
            for (int x = xa; x <= xb; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                const float t = std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0f, 1.0f);
                const float ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
                if (ex * ex + ey * ey <= halfWidth * halfWidth) c.set(x, y, colour);
            }
    }
    // A pointed leaf from its stalk at (x, y) along angle a.
    void leaf(float x, float y, float a, float length, float width, Rgba colour, Rgba rib) {
        x *= scale;
        y *= scale;
        length *= scale;
        width *= scale;
        const float ca = std::cos(a), sa = std::sin(a);
        const int r = int(std::ceil(length)) + 1;
        for (int py = int(y) - r; py <= int(y) + r; ++py)
            for (int px = int(x) - r; px <= int(x) + r; ++px) {
                const float fx = float(px) + 0.5f - x, fy = float(py) + 0.5f - y;
                const float s = fx * ca + fy * sa, w = -fx * sa + fy * ca;
                if (s < 0.0f || s > length) continue;
                const float edge = 0.5f * width * std::pow(std::sin(kPi * s / length), 0.75f);
                if (std::abs(w) > edge) continue;
                // Lit on one side of the midrib, shaded on the other.
                const float side = w > 0.0f ? 1.08f : 0.9f;
                Rgba p = std::abs(w) < 0.55f * scale && s < 0.8f * length ? rib : colour;
                p = rgb(std::min(255, int(float(p.r) * side)), std::min(255, int(float(p.g) * side)),
                        std::min(255, int(float(p.b) * side)));
                c.set(px, py, p);
            }
    }
};

// Leaf and needle textures are fine enough that a near tree's cards read
// leaf by leaf at the mipmap level a card seen aslant takes.
constexpr int kLeafTextureSize = 256;

// Transparent texels take the leaves' mean colour, so that the mipmaps'
// averages do not darken the cards' edges.
void fillTransparent(Canvas& c) {
    uint64_t r = 0, g = 0, b = 0, n = 0;
    for (const Rgba& p : c.pixels())
        if (p.a == 255) {
            r += p.r;
            g += p.g;
            b += p.b;
            ++n;
        }
    if (!n) return;
    const Rgba mean = rgb(int(r / n), int(g / n), int(b / n), 0);
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (c.at(x, y).a != 255) c.set(x, y, mean);
}

Rgba vary(Rgba base, float f, float hueShift) {
    return rgb(std::clamp(int(float(base.r) * f + hueShift * 30.0f), 0, 255), std::clamp(int(float(base.g) * f), 0, 255),
               std::clamp(int(float(base.b) * f - hueShift * 10.0f), 0, 255));
}

// A spray of broad leaves on twigs spreading from the middle, inside a round
// outline so that the cards show no corners.
Canvas leafSpray(Rgba base, float leafLength, uint32_t seed) {
    const int size = kLeafTextureSize;
    Canvas c(size, size, rgb(0, 0, 0, 0));
    Painter paint{c};
    Random rnd(seed);
    const Rgba twig = rgb(84, 64, 44);
    const float mid = 64.0f, reach = 50.0f;
    const int twigs = 9;
    struct Leaf {
        float x, y, a;
    };
    std::vector<Leaf> leaves;
    for (int k = 0; k < twigs; ++k) {
        const float a = 2.0f * kPi * float(k) / float(twigs) + rnd.range(-0.3f, 0.3f);
        const float len = reach * rnd.range(0.75f, 1.0f);
        const float ex = mid + std::cos(a) * len, ey = mid + std::sin(a) * len;
        paint.segment(mid, mid, ex, ey, 1.0f, twig);
        for (float t = 0.12f; t <= 1.0f; t += 0.085f) {
            const float x = mid + std::cos(a) * len * t, y = mid + std::sin(a) * len * t;
            const float sideA = a + (leaves.size() % 2 ? 0.9f : -0.9f) + rnd.range(-0.3f, 0.3f);
            leaves.push_back({x, y, sideA});
        }
        leaves.push_back({ex, ey, a + rnd.range(-0.2f, 0.2f)});
    }
    // Inner leaves fill the middle.
    for (int k = 0; k < 18; ++k) leaves.push_back({mid + rnd.range(-20.0f, 20.0f), mid + rnd.range(-20.0f, 20.0f), rnd.range(0.0f, 2.0f * kPi)});
    for (const Leaf& l : leaves) {
        const float len = leafLength * rnd.range(0.8f, 1.15f);
        // Keep every leaf inside the card's round outline.
        const float tipX = l.x + std::cos(l.a) * len, tipY = l.y + std::sin(l.a) * len;
        const float dx = tipX - mid, dy = tipY - mid;
        if (dx * dx + dy * dy > 61.0f * 61.0f) continue;
        const Rgba colour = vary(base, rnd.range(0.82f, 1.18f), rnd.range(-0.4f, 0.6f));
        paint.leaf(l.x, l.y, l.a, len, len * 0.48f, colour, vary(colour, 0.8f, 0.3f));
    }
    fillTransparent(c);
    return c;
}

// A conifer bough: a twig up the middle from the base (bottom) to the tip
// (top), side twigs, and needles along all of them.
Canvas needleSpray(Rgba base, uint32_t seed) {
    const int size = kLeafTextureSize;
    Canvas c(size, size, rgb(0, 0, 0, 0));
    Painter paint{c};
    Random rnd(seed);
    const Rgba twig = rgb(78, 60, 40);
    struct Twig {
        float x0, y0, x1, y1;
    };
    std::vector<Twig> twigs;
    twigs.push_back({64.0f, 126.0f, 64.0f, 6.0f});
    for (int k = 0; k < 9; ++k) {
        const float y = 112.0f - float(k) * 11.5f;
        const float along = 1.0f - float(k) / 10.0f;  // longer near the base
        const float len = 14.0f + 34.0f * std::sin(kPi * (0.15f + 0.85f * (1.0f - along)));
        for (int side = -1; side <= 1; side += 2) {
            const float a = -kPi / 2 + float(side) * rnd.range(0.75f, 1.0f);
            twigs.push_back({64.0f, y, 64.0f + std::cos(a) * len, y + std::sin(a) * len});
        }
    }
    for (const Twig& t : twigs) {
        const float dx = t.x1 - t.x0, dy = t.y1 - t.y0, len = std::sqrt(dx * dx + dy * dy);
        const float ux = dx / len, uy = dy / len;
        for (float s = 1.5f; s < len; s += 1.7f)
            for (int side = -1; side <= 1; side += 2) {
                const float x = t.x0 + ux * s, y = t.y0 + uy * s;
                const float a = std::atan2(uy, ux) + float(side) * rnd.range(0.7f, 1.1f);
                const float nl = rnd.range(5.0f, 8.0f) * std::min(1.0f, (len - s) / 6.0f + 0.45f);
                const Rgba colour = vary(base, rnd.range(0.78f, 1.22f), rnd.range(-0.2f, 0.3f));
                paint.segment(x, y, x + std::cos(a) * nl, y + std::sin(a) * nl, 0.75f, colour);
            }
        paint.segment(t.x0, t.y0, t.x1, t.y1, 0.9f, twig);
    }
    fillTransparent(c);
    return c;
}

// Bark: vertical ridges that wander, tiling in both directions.
Canvas bark(Rgba dark, Rgba light, uint32_t seed) {
    const int size = 64;
    Canvas c(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float wander = tileableNoise(float(x), float(y), size, 2, seed);
            const float ridge = 0.5f + 0.5f * std::sin(2.0f * kPi * (float(x) / float(size) * 5.0f + 0.9f * wander));
            const float grain = tileableNoise(float(x), float(y), size, 16, seed + 3);
            const float v = std::clamp(0.15f + 0.6f * std::pow(ridge, 0.6f) + 0.3f * grain, 0.0f, 1.0f);
            c.set(x, y, mix(dark, light, v));
        }
    return c;
}

bool writeCanvas(const fs::path& path, const Canvas& c, bool withAlpha) {
    std::vector<uint32_t> pixels(size_t(c.width()) * size_t(c.height()));
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const Rgba p = c.at(x, c.height() - 1 - y);  // a BMP stores the bottom row first
            pixels[size_t(y) * c.width() + x] =
                uint32_t(withAlpha ? p.a : 255) << 24 | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
        }
    if (writeBmpFile(path.string(), c.width(), c.height(), pixels.data(), withAlpha)) return true;
    std::fprintf(stderr, "make_data: cannot write %s\n", path.string().c_str());
    return false;
}

std::string levelName(const std::string& base, int lod) { return lod ? base + "-lod-" + std::to_string(lod) : base; }

// The texture's mipmap levels, each filtered from the one above (2 x 2 boxes,
// colour weighted by alpha so that gaps do not dilute the leaves). For a
// cut-out texture every level keeps alpha 0 or 255 and the share of leaf the
// finest level has: the texels whose averaged alpha is highest are kept
// solid (at least one), so that leaf cards neither swell into blobs nor thin
// away as the tree recedes, whatever the alpha test's threshold.
std::vector<Canvas> mipChain(const Canvas& top, bool cutOut) {
    struct Texel {
        float r, g, b, a;  // colour premultiplied by alpha
    };
    int w = top.width(), h = top.height();
    std::vector<Texel> level(size_t(w) * size_t(h));
    double cover = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba p = top.at(x, y);
            const float a = cutOut ? float(p.a) / 255.0f : 1.0f;
            level[size_t(y) * w + x] = {float(p.r) * a, float(p.g) * a, float(p.b) * a, a};
            cover += a;
        }
    cover /= double(w) * double(h);
    // The gaps' colour: the leaves' mean (see fillTransparent).
    Texel sum{0, 0, 0, 0};
    for (const Texel& t : level) sum = {sum.r + t.r, sum.g + t.g, sum.b + t.b, sum.a + t.a};
    const Rgba gap = sum.a > 0 ? rgb(int(sum.r / sum.a), int(sum.g / sum.a), int(sum.b / sum.a), 0) : rgb(0, 0, 0, 0);
    std::vector<Canvas> out;
    while (w > 1 || h > 1) {
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        std::vector<Texel> next(size_t(nw) * size_t(nh));
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x) {
                Texel t{0, 0, 0, 0};
                int n = 0;
                for (int dy = 0; dy < (h > 1 ? 2 : 1); ++dy)
                    for (int dx = 0; dx < (w > 1 ? 2 : 1); ++dx) {
                        const Texel& s = level[size_t(2 * y + dy < h ? 2 * y + dy : y) * w + size_t(2 * x + dx < w ? 2 * x + dx : x)];
                        t = {t.r + s.r, t.g + s.g, t.b + s.b, t.a + s.a};
                        ++n;
                    }
                next[size_t(y) * nw + x] = {t.r / float(n), t.g / float(n), t.b / float(n), t.a / float(n)};
            }
        level = std::move(next);
        w = nw;
        h = nh;
        Canvas c(w, h);
        float cut = -1.0f;
        if (cutOut) {
            // The alpha above which the finest level's share of texels lies.
            std::vector<float> alphas;
            for (const Texel& t : level) alphas.push_back(t.a);
            std::sort(alphas.begin(), alphas.end(), std::greater<float>());
            const size_t keep = std::clamp<size_t>(size_t(std::lround(cover * double(alphas.size()))), 1, alphas.size());
            cut = alphas[keep - 1];
        }
        size_t kept = 0;
        const size_t keepMost = cutOut ? std::max<size_t>(1, size_t(std::lround(cover * double(level.size())))) : level.size();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Texel& t = level[size_t(y) * w + x];
                const bool solid = !cutOut || (t.a >= cut && t.a > 0.0f && kept < keepMost);
                if (!solid) {
                    c.set(x, y, gap);
                    continue;
                }
                ++kept;
                const float a = std::max(t.a, 1e-6f);
                c.set(x, y, rgb(std::clamp(int(std::lround(t.r / a)), 0, 255), std::clamp(int(std::lround(t.g / a)), 0, 255),
                                std::clamp(int(std::lround(t.b / a)), 0, 255), 255));
            }
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace

float treeModelTop(int kind) {
    if (kind >= 0 && kind < 8) return shapeTop(kTrees[kind]);
    if (kind >= 8 && kind < 11) return kBushes[kind - 8].height;
    return 0.0f;
}

std::vector<TreeTexture> treeTextures() {
    return {
        {"tree bark", bark(rgb(52, 40, 30), rgb(118, 98, 74), 71), false},
        {"tree leaves", leafSpray(rgb(64, 104, 44), 19.0f, 11), true},
        {"tree leaves light", leafSpray(rgb(96, 128, 52), 17.0f, 23), true},
        {"tree needles", needleSpray(rgb(36, 74, 44), 37), true},
        {"bush leaves", leafSpray(rgb(78, 112, 46), 14.0f, 53), true},
    };
}

bool writeTreeModels(const fs::path& folder) {
    fs::create_directories(folder);
    // The trees load their textures with mipmaps from level files: "<name> mip1"
    // half the size, and so on down to 1 x 1.
    for (const TreeTexture& t : treeTextures()) {
        if (!writeCanvas(folder / (t.name + ".bmp"), t.picture, t.withAlpha)) return false;
        int n = 0;
        for (const Canvas& level : mipChain(t.picture, t.withAlpha))
            if (!writeCanvas(folder / (t.name + " mip" + std::to_string(++n) + ".bmp"), level, t.withAlpha)) return false;
    }
    for (int i = 0; i < 8; ++i)
        for (int lod = 0; lod < kTreeLevels; ++lod) {
            MeshParts wood, crown;
            if (kTrees[i].conifer) conifer(kTrees[i], i, kDetail[lod], wood, crown);
            else broadleaf(kTrees[i], i, kDetail[lod], wood, crown);
            fitTop(wood, crown, shapeTop(kTrees[i]));
            auto root = meshNode("trunk", "", "tree bark", wood);
            auto top = meshNode("crown", "trunk", kTrees[i].leaves, crown);
            if (!writeNodes(folder / (levelName("tree" + std::to_string(i + 1), lod) + ".mdr"), {root.get(), top.get()}))
                return false;
        }
    for (int i = 0; i < 3; ++i)
        for (int lod = 0; lod < kTreeLevels; ++lod) {
            MeshParts stems, leaves;
            bush(kBushes[i], i, kDetail[lod], stems, leaves);
            fitTop(stems, leaves, kBushes[i].height);
            auto root = meshNode("bush", "", "bush leaves", leaves);
            auto twigs = meshNode("stems", "bush", "tree bark", stems);
            if (!writeNodes(folder / (levelName("bush" + std::to_string(i + 1), lod) + ".mdr"), {root.get(), twigs.get()}))
                return false;
        }
    return true;
}

}  // namespace datagen
