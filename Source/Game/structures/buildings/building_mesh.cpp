#include "structures/buildings/building_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/io/resource_manager.h"
#include "structures/building.h"
#include "structures/rubble.h"

namespace {

struct MeshColour {
    float r, g, b;
    MeshColour scaled(float k) const { return {r * k, g * k, b * k}; }
};

// The light the colours are shaded by: from high in the south-west, so that
// every side of a house reads apart from its neighbours.
const Vec3 kMeshSun = Vec3(-0.45f, -0.35f, 0.82f) * (1.0f / Vec3(-0.45f, -0.35f, 0.82f).length());

struct FacadePalette {
    MeshColour wall, frame, roof;
};
constexpr FacadePalette kFacadePalettes[3] = {
    {{0.62f, 0.60f, 0.55f}, {0.80f, 0.78f, 0.72f}, {0.30f, 0.31f, 0.34f}},  // stone, slate roof
    {{0.58f, 0.30f, 0.22f}, {0.86f, 0.82f, 0.74f}, {0.42f, 0.16f, 0.12f}},  // brick, tiled roof
    {{0.86f, 0.79f, 0.63f}, {0.55f, 0.40f, 0.26f}, {0.50f, 0.22f, 0.15f}},  // plaster, tiled roof
};
constexpr MeshColour kGlass{0.16f, 0.20f, 0.25f};
constexpr MeshColour kDoorLeaf{0.36f, 0.22f, 0.12f};
constexpr MeshColour kDarkInterior{0.08f, 0.07f, 0.06f};
constexpr MeshColour kRubble{0.47f, 0.44f, 0.40f};
constexpr MeshColour kCrack{0.18f, 0.16f, 0.15f};
constexpr float kRevealDepth = 0.25f;
constexpr float kRoofOverhang = 0.35f;

// Where a surface's picture lies: the picture's (u, v) of a point p is
// ((p - origin) . uAxis, (p - origin) . vAxis), the axes scaled to the
// picture's size in metres.
struct UvFrame {
    Vec3 origin, uAxis, vAxis;
};
const Vec3 kUp(0.0f, 0.0f, 1.0f);
// The light tint a pictured surface is shaded with (the picture has the colour).
constexpr MeshColour kPictureTint{0.97f, 0.97f, 0.97f};

class MeshWriter {
public:
    explicit MeshWriter(bool withPictures) : pictured(withPictures) {}
    bool withPictures() const { return pictured; }

    // The surface and picture frame the next faces belong to.
    void use(BuildingSurface s, const UvFrame& f = {}) {
        surface = s;
        frame = f;
    }
    void triangle(const Vec3& a, const Vec3& b, const Vec3& c, const MeshColour& colour) {
        Vec3 n = (b - a).cross(c - a);
        const float len = n.length();
        if (!(len > 1e-6f)) return;
        n = n * (1.0f / len);
        const float light = 0.5f + 0.5f * std::max(0.0f, n.dot(kMeshSun)) + 0.08f * n.z;
        const bool withPicture = pictured && surface != BuildingSurface::Plain;
        const MeshColour k = (withPicture ? kPictureTint : colour).scaled(std::min(light, 1.1f));
        std::vector<BuildingVertex>& out = bySurface[withPicture ? size_t(surface) : 0];
        for (const Vec3* p : {&a, &b, &c}) {
            BuildingVertex v = vertex(*p, n, k);
            const Vec3 d = *p - frame.origin;
            v.u = d.dot(frame.uAxis);
            v.v = d.dot(frame.vAxis);
            out.push_back(v);
        }
    }
    // Corners counter-clockwise seen from the side the face looks to.
    void quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const MeshColour& colour) {
        triangle(a, b, c, colour);
        triangle(a, c, d, colour);
    }
    // A box from a footprint quad (counter-clockwise from above) up by a height.
    void block(const Vec3 base[4], float height, const MeshColour& colour) {
        const Vec3 up(0.0f, 0.0f, height);
        quad(base[0] + up, base[1] + up, base[2] + up, base[3] + up, colour);
        for (int k = 0; k < 4; ++k) {
            const Vec3& a = base[k];
            const Vec3& b = base[(k + 1) % 4];
            quad(a, b, b + up, a + up, colour.scaled(0.92f));
        }
    }
    // The faces into the mesh, one run per surface that has any.
    void finish(const Building& b, BuildingMesh& out) {
        out.triangles.clear();
        out.runs.clear();
        for (size_t i = 0; i < bySurface.size(); ++i) {
            if (bySurface[i].empty()) continue;
            BuildingMeshRun run;
            run.texture = buildingSurfaceTexture(b, BuildingSurface(i));
            run.first = uint32_t(out.triangles.size());
            run.count = uint32_t(bySurface[i].size());
            out.triangles.insert(out.triangles.end(), bySurface[i].begin(), bySurface[i].end());
            out.runs.push_back(std::move(run));
        }
    }

private:
    static uint8_t byteOf(float c) { return uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); }
    static BuildingVertex vertex(const Vec3& p, const Vec3& n, const MeshColour& c) {
        return {p.x, p.y, p.z, n.x, n.y, n.z, byteOf(c.r), byteOf(c.g), byteOf(c.b), 255};
    }
    bool pictured;
    BuildingSurface surface = BuildingSurface::Plain;
    UvFrame frame;
    std::array<std::vector<BuildingVertex>, size_t(BuildingSurface::Count)> bySurface;
};

// One opening drawn into a wall: along the wall from u0 to u1, from v0 to v1
// above the storey's floor.
struct WallHole {
    float u0, u1, v0, v1;
    WallItemKind kind;
};

// The frame of one wall: where it starts, which way it runs and looks.
struct WallFrame {
    Vec3 origin, along, outward;
    float length;
    Vec3 at(float u, float z, float depth) const {
        return origin + along * u + Vec3(0.0f, 0.0f, z) - outward * depth;
    }
};

std::vector<WallHole> holesOf(const Building& b, const Building::Wall& w, int32_t storey, float length, float height) {
    std::vector<WallHole> holes;
    const WallStyle& style = wallStyleOf(w.kind);
    const uint32_t n = wallItemCount(w.kind);
    const float scale = height / 2.5f;
    for (uint32_t i = 0; i < n; ++i) {
        const WallItem& item = style.items[i];
        WallItemKind kind = item.kind;
        // A door upstairs without a balcony opens onto nothing: a long window.
        if (kind == WallItemKind::Door && storey > 0 && w.balcony == 0) kind = WallItemKind::LongWindow;
        float width = 1.0f, v0 = 0.9f, v1 = 2.0f;
        switch (kind) {
            case WallItemKind::LongWindow: width = 0.75f; v0 = 0.3f; v1 = 2.05f; break;
            case WallItemKind::Door: width = 1.1f; v0 = 0.0f; v1 = 2.1f; break;
            case WallItemKind::Hole: width = 1.7f; v0 = 0.35f; v1 = 2.15f; break;
            default: break;
        }
        holes.push_back({item.a * length - width / 2, item.a * length + width / 2, v0 * scale, v1 * scale, kind});
    }
    (void)b;
    // Openings keep clear of each other and of the wall's ends.
    for (size_t i = 0; i < holes.size(); ++i) {
        WallHole& h = holes[i];
        const float lo = i == 0 ? 0.25f : (holes[i - 1].u1 + 0.15f);
        h.u0 = std::max(h.u0, lo);
        if (i + 1 < holes.size()) h.u1 = std::min(h.u1, 0.5f * (h.u1 + holes[i + 1].u0) - 0.08f);
        h.u1 = std::min(h.u1, length - 0.25f);
    }
    holes.erase(std::remove_if(holes.begin(), holes.end(), [](const WallHole& h) { return h.u1 - h.u0 < 0.2f; }),
                holes.end());
    return holes;
}

// The outside wall picture of a storey: a house of one storey, the ground
// storey on its plinth, the top storey under its cornice, or one between.
BuildingSurface exteriorOf(const Building& b, int32_t storey) {
    const int32_t S = b.storeyCountValue;
    if (S <= 1) return BuildingSurface::ExteriorSingle;
    if (storey == 0) return BuildingSurface::ExteriorBottom;
    return storey >= S - 1 ? BuildingSurface::ExteriorTop : BuildingSurface::ExteriorMiddle;
}

BuildingSurface openingSurface(WallItemKind kind, int32_t storey) {
    switch (kind) {
        case WallItemKind::Door: return BuildingSurface::Door;
        case WallItemKind::Hole: return BuildingSurface::Interior;
        case WallItemKind::LongWindow: return storey > 0 ? BuildingSurface::LongWindowUpstairs : BuildingSurface::LongWindow;
        default: return storey > 0 ? BuildingSurface::WindowUpstairs : BuildingSurface::Window;
    }
}

void writeWall(MeshWriter& m, BuildingMesh& mesh, const Building& b, const Building::Wall& w, int32_t storey,
               float z0, float height, const FacadePalette& palette) {
    const Vec3 a = b.corners[w.side], c = b.corners[(w.side + 1) % 4];
    WallFrame f{a, (c - a), b.wallPlanes[w.side].normal, 0.0f};
    f.length = std::sqrt(f.along.x * f.along.x + f.along.y * f.along.y);
    if (!(f.length > 0.0f)) return;
    f.along = f.along * (1.0f / f.length);
    f.origin.z = 0.0f;
    const bool cracked = w.damage >= b.crackThreshold() && w.kind != kWallKindBlownOut;
    const MeshColour wall = cracked ? palette.wall.scaled(0.9f) : palette.wall;
    const std::vector<WallHole> holes =
        w.kind == kWallKindParapet ? std::vector<WallHole>{} : holesOf(b, w, storey, f.length, height);
    // The outside wall picture spans 4 m and one storey; the trim 1 m.
    const Vec3 storeyOrigin = f.origin + Vec3(0.0f, 0.0f, z0);
    const UvFrame wallFrame{storeyOrigin, f.along * 0.25f, kUp * (1.0f / b.storeyHeight)};
    const UvFrame trimFrame{storeyOrigin, f.along - f.outward, kUp - f.outward};
    const BuildingSurface outside = exteriorOf(b, storey);
    auto face = [&](float u0, float u1, float v0, float v1, const MeshColour& colour) {
        if (u1 - u0 <= 1e-4f || v1 - v0 <= 1e-4f) return;
        m.use(outside, wallFrame);
        m.quad(f.at(u0, z0 + v0, 0), f.at(u1, z0 + v0, 0), f.at(u1, z0 + v1, 0), f.at(u0, z0 + v1, 0), colour);
    };
    float cursor = 0.0f;
    for (const WallHole& h : holes) {
        face(cursor, h.u0, 0.0f, height, wall);
        face(h.u0, h.u1, 0.0f, h.v0, wall);
        face(h.u0, h.u1, h.v1, height, wall);
        cursor = h.u1;
        ++mesh.openings;
        const bool blown = h.kind == WallItemKind::Hole;
        const MeshColour reveal = blown ? palette.wall.scaled(0.6f) : palette.frame;
        const float d = kRevealDepth;
        // The opening's sides, sill and lintel, set back into the wall.
        m.use(blown ? outside : BuildingSurface::Detail, blown ? wallFrame : trimFrame);
        m.quad(f.at(h.u0, z0 + h.v0, 0), f.at(h.u0, z0 + h.v1, 0), f.at(h.u0, z0 + h.v1, d), f.at(h.u0, z0 + h.v0, d),
               reveal);
        m.quad(f.at(h.u1, z0 + h.v0, 0), f.at(h.u1, z0 + h.v0, d), f.at(h.u1, z0 + h.v1, d), f.at(h.u1, z0 + h.v1, 0),
               reveal);
        if (h.v0 > 0.0f)
            m.quad(f.at(h.u0, z0 + h.v0, 0), f.at(h.u0, z0 + h.v0, d), f.at(h.u1, z0 + h.v0, d),
                   f.at(h.u1, z0 + h.v0, 0), reveal.scaled(1.1f));
        m.quad(f.at(h.u0, z0 + h.v1, 0), f.at(h.u1, z0 + h.v1, 0), f.at(h.u1, z0 + h.v1, d), f.at(h.u0, z0 + h.v1, d),
               reveal.scaled(0.7f));
        // Behind it: the glass, the door leaf, or the dark of the rooms; the
        // picture fills the opening.
        const MeshColour back = blown ? kDarkInterior : h.kind == WallItemKind::Door ? kDoorLeaf : kGlass;
        const Vec3 backOrigin = f.at(h.u0, z0 + h.v0, d);
        m.use(openingSurface(h.kind, storey),
              UvFrame{backOrigin, f.along * (1.0f / (h.u1 - h.u0)), kUp * (1.0f / (h.v1 - h.v0))});
        m.quad(f.at(h.u0, z0 + h.v0, d), f.at(h.u1, z0 + h.v0, d), f.at(h.u1, z0 + h.v1, d), f.at(h.u0, z0 + h.v1, d),
               back);
        if (!blown) ++mesh.panes;
        // Windows get a cross of glazing bars (the pictures have their own).
        if (h.kind == WallItemKind::Window) {
            m.use(BuildingSurface::Detail, trimFrame);
            const float um = 0.5f * (h.u0 + h.u1), vm = 0.55f * h.v0 + 0.45f * h.v1, t = 0.035f;
            const float dd = d - 0.02f;
            if (!m.withPictures()) {
                m.quad(f.at(um - t, z0 + h.v0, dd), f.at(um + t, z0 + h.v0, dd), f.at(um + t, z0 + h.v1, dd),
                       f.at(um - t, z0 + h.v1, dd), palette.frame);
                m.quad(f.at(h.u0, z0 + vm - t, dd), f.at(h.u1, z0 + vm - t, dd), f.at(h.u1, z0 + vm + t, dd),
                       f.at(h.u0, z0 + vm + t, dd), palette.frame);
            }
        }
    }
    face(cursor, f.length, 0.0f, height, wall);
    // A band under the eaves of every storey.
    if (w.kind != kWallKindParapet && height > 1.5f) {
        const float t = 0.12f;
        m.use(BuildingSurface::Detail, trimFrame);
        m.quad(f.at(0, z0 + height - t, -0.04f), f.at(f.length, z0 + height - t, -0.04f),
               f.at(f.length, z0 + height, -0.04f), f.at(0, z0 + height, -0.04f), palette.frame.scaled(0.95f));
    }
    if (cracked) {
        // A crack running up from the ground line.
        m.use(BuildingSurface::Plain);
        float u = f.length * (0.3f + 0.1f * float((storey + w.side) % 3)), v = 0.0f;
        const float step = height / 5.0f;
        for (int i = 0; i < 5; ++i) {
            const float du = (i % 2 ? 0.35f : -0.25f);
            const Vec3 p0 = f.at(u, z0 + v, -0.02f), p1 = f.at(u + du, z0 + v + step, -0.02f);
            const Vec3 side = f.along * 0.05f;
            m.quad(p0 - side, p0 + side, p1 + side, p1 - side, kCrack);
            u += du;
            v += step;
        }
    }
    // A balcony before the wall of an upper storey: a slab on brackets with a
    // balustrade along its edge and ends, over the middle of the wall.
    if (w.balcony != 0 && storey > 0 && w.kind != kWallKindBlownOut && height > 1.5f) {
        const float u0 = 0.2f * f.length, u1 = 0.8f * f.length, depth = 1.0f, slab = 0.15f, rail = 1.0f;
        auto out = [&](float u, float z, float o) { return f.at(u, z0 + z, -o); };
        m.use(BuildingSurface::Detail, trimFrame);
        const Vec3 base[4] = {out(u0, -slab, 0), out(u0, -slab, depth), out(u1, -slab, depth), out(u1, -slab, 0)};
        m.block(base, slab, palette.frame);
        m.use(BuildingSurface::Balcony, UvFrame{out(u0, 0, depth), (f.along - f.outward) * 0.5f, kUp * (1.0f / rail)});
        m.quad(out(u0, 0, depth), out(u1, 0, depth), out(u1, rail, depth), out(u0, rail, depth), palette.frame);
        m.quad(out(u0, 0, 0), out(u0, 0, depth), out(u0, rail, depth), out(u0, rail, 0), palette.frame);
        m.quad(out(u1, 0, depth), out(u1, 0, 0), out(u1, rail, 0), out(u1, rail, depth), palette.frame);
    }
}

// The floor of a level left open to the sky.
// Floor and roof pictures span 2 m by 2 m.
const UvFrame kGroundFrame{Vec3(), Vec3(0.5f, 0.0f, 0.0f), Vec3(0.0f, 0.5f, 0.0f)};

void writeOpenFloor(MeshWriter& m, const Building& b, float z) {
    m.use(BuildingSurface::Floor, kGroundFrame);
    Vec3 c[4];
    for (int k = 0; k < 4; ++k) c[k] = Vec3(b.corners[k].x, b.corners[k].y, z);
    m.quad(c[0], c[1], c[2], c[3], kRubble.scaled(0.7f));
}

void writeRoof(MeshWriter& m, const Building& b, float eaves, bool broken, const FacadePalette& palette) {
    const RoofStyle& style = roofStyleOf(b.roofStyle);
    const float rise = style.height;
    Vec3 c[4];
    for (int k = 0; k < 4; ++k) c[k] = Vec3(b.corners[k].x, b.corners[k].y, eaves);
    const BuildingSurface cover = broken ? BuildingSurface::RoofDamaged : BuildingSurface::Roof;
    if (style.extraLevel || rise < 0.3f) {
        m.use(cover, kGroundFrame);
        m.quad(c[0], c[1], c[2], c[3], palette.roof.scaled(0.8f));
        return;
    }
    // The ridge runs along the longer sides.
    const bool alongX = b.widthMetres() >= b.depthMetres();
    const int s0 = alongX ? 0 : 1;  // the eave sides are s0 and s0 + 2
    const Vec3 a0 = c[s0], a1 = c[(s0 + 1) % 4], a2 = c[(s0 + 2) % 4], a3 = c[(s0 + 3) % 4];
    Vec3 r0 = (a3 + a0) * 0.5f, r1 = (a1 + a2) * 0.5f;
    r0.z = r1.z = eaves + rise;
    // Gable ends in the facade; broken off with the slopes on a damaged roof.
    const float keep = broken ? 0.55f : 1.0f;
    const Vec3 gableAlong = (a0 - a3) * (1.0f / std::max((a0 - a3).length(), 1e-3f));
    m.use(BuildingSurface::ExteriorMiddle, UvFrame{a3, gableAlong * 0.25f, kUp * (1.0f / b.storeyHeight)});
    if (broken) {
        m.quad(a3, a0, a0 + (r0 - a0) * keep, a3 + (r0 - a3) * keep, palette.wall);
        m.quad(a1, a2, a2 + (r1 - a2) * keep, a1 + (r1 - a1) * keep, palette.wall);
    } else {
        m.triangle(a3, a0, r0, palette.wall);
        m.triangle(a1, a2, r1, palette.wall);
    }
    // The slopes, standing out over the walls.
    const Vec3 ridgeDir = (r1 - r0) * (1.0f / std::max((r1 - r0).length(), 1e-3f));
    const Vec3 overAlong = ridgeDir * kRoofOverhang;
    const Vec3 out0 = (a0 - a3) * (kRoofOverhang / std::max((a0 - a3).length(), 1e-3f));
    const Vec3 drop(0.0f, 0.0f, -kRoofOverhang * rise / std::max(0.5f * (a0 - a3).length(), 1e-3f));
    const Vec3 e0 = a0 - overAlong + out0 + drop, e1 = a1 + overAlong + out0 + drop;
    const Vec3 e2 = a2 + overAlong - out0 + drop, e3 = a3 - overAlong - out0 + drop;
    const Vec3 q0 = r0 - overAlong, q1 = r1 + overAlong;
    // The covering's courses run along the ridge, 2 m of picture each way.
    auto slope = [&](const Vec3& eaveStart, const Vec3& ridgeStart, const Vec3& along) {
        const Vec3 up = (ridgeStart - eaveStart) * (1.0f / std::max((ridgeStart - eaveStart).length(), 1e-3f));
        m.use(cover, UvFrame{eaveStart, along * 0.5f, up * 0.5f});
    };
    if (!broken) {
        slope(e0, q0, ridgeDir);
        m.quad(e0, e1, q1, q0, palette.roof);
        slope(e2, q1, ridgeDir * -1.0f);
        m.quad(e2, e3, q0, q1, palette.roof);
        return;
    }
    // Damaged: the slopes broken off short of the ridge, the attic open.
    const Vec3 h0 = e0 + (q0 - e0) * keep, h1 = e1 + (q1 - e1) * keep;
    const Vec3 h2 = e2 + (q1 - e2) * keep, h3 = e3 + (q0 - e3) * keep;
    slope(e0, q0, ridgeDir);
    m.quad(e0, e1, h1, h0, palette.roof);
    slope(e2, q1, ridgeDir * -1.0f);
    m.quad(e2, e3, h3, h2, palette.roof.scaled(0.9f));
    m.use(BuildingSurface::Ceiling, kGroundFrame);
    m.quad(c[0], c[1], c[2], c[3], kDarkInterior);
}

void writeRubbleHeap(MeshWriter& m, const Building& b, const FacadePalette& palette) {
    const float base = b.baseHeight();
    const Vec3 centre = (b.corners[0] + b.corners[2]) * 0.5f;
    const float layers[3][2] = {{0.15f, 0.7f}, {0.25f, 0.55f}, {0.4f, 0.45f}};  // inset share, height
    float z = base;
    m.use(BuildingSurface::GroundRubble, UvFrame{Vec3(), Vec3(0.5f, 0.5f, 0.0f), Vec3(0.0f, -0.5f, 0.5f)});
    for (int i = 0; i < 3; ++i) {
        Vec3 q[4];
        for (int k = 0; k < 4; ++k) {
            const Vec3 corner = b.corners[k];
            q[k] = centre + (corner - centre) * (1.0f - layers[i][0]) + Vec3(0.3f * float((k + i) % 2), 0.0f, 0.0f);
            q[k].z = z;
        }
        m.block(q, layers[i][1], i % 2 ? palette.wall.scaled(0.8f) : kRubble);
        z += layers[i][1];
    }
    // Stumps of the walls at two corners.
    m.use(BuildingSurface::ExteriorBottom, UvFrame{Vec3(), Vec3(0.25f, 0.25f, 0.0f), kUp * (1.0f / b.storeyHeight)});
    for (int k : {0, 2}) {
        const Vec3 corner = b.corners[k], next = b.corners[(k + 1) % 4];
        const Vec3 along = (next - corner) * (1.2f / std::max((next - corner).length(), 1e-3f));
        const Vec3 in = (centre - corner) * (0.5f / std::max((centre - corner).length(), 1e-3f));
        Vec3 q[4] = {corner, corner + along, corner + along + in, corner + in};
        for (Vec3& p : q) p.z = base;
        m.block(q, 1.4f, palette.wall);
    }
}

}  // namespace

FacadeStyle facadeStyleOf(int32_t facade) { return FacadeStyle(uint32_t(std::max(facade, 1) - 1) % 3); }

int32_t facadeStyleNumber(const Building& b) {
    // A model building's facade is its texture variant: its look follows the model.
    const int32_t facade = b.isModelBuilding() ? (b.modelId % 3) + 1 : b.facade;
    return int32_t(facadeStyleOf(facade)) + 1;
}

uint32_t roofTextureGroup(const Building& b) {
    const uint32_t group = roofStyleOf(b.roofStyle).textureGroup;
    return group != 0 ? group : uint32_t(facadeStyleNumber(b));
}

namespace {

bool dataHasBitmap(const std::string& name) {
    const ResourceManager* resources = ResourceManager::current();
    return resources != nullptr && resources->hasBitmap(name);
}

// The upstairs form ("window 2u") when the data has it.
std::string upstairsForm(const std::string& name) {
    return dataHasBitmap(name + "u") ? name + "u" : name;
}

}  // namespace

std::string buildingSurfaceTexture(const Building& b, BuildingSurface s) {
    const std::string n = std::to_string(facadeStyleNumber(b)), f = "facade" + n + "-";
    const std::string roof = "roof" + std::to_string(roofTextureGroup(b));
    switch (s) {
        case BuildingSurface::Plain: return {};
        case BuildingSurface::ExteriorSingle: return f + "exterior-single";
        case BuildingSurface::ExteriorBottom: return f + "exterior-bottom";
        case BuildingSurface::ExteriorMiddle: return f + "exterior-middle";
        case BuildingSurface::ExteriorTop: return f + "exterior-top";
        case BuildingSurface::Interior: return f + "interior";
        case BuildingSurface::Detail: return f + "detail";
        case BuildingSurface::Door: return "door " + n;
        case BuildingSurface::Window: return "window " + n;
        case BuildingSurface::WindowUpstairs: return upstairsForm("window " + n);
        case BuildingSurface::LongWindow: return "longwindow " + n;
        case BuildingSurface::LongWindowUpstairs: return upstairsForm("longwindow " + n);
        case BuildingSurface::Balcony: return "balcony" + n;
        case BuildingSurface::Roof: return roof;
        case BuildingSurface::RoofDamaged: return dataHasBitmap(roof + "-damage") ? roof + "-damage" : roof;
        case BuildingSurface::Floor: return "floor";
        case BuildingSurface::Ceiling: return "ceiling";
        case BuildingSurface::GroundRubble: return kGroundRubbleTexture;
        case BuildingSurface::Count: break;
    }
    return {};
}

std::vector<std::string> facadeTextureNames(int32_t style, uint32_t roofGroup) {
    const std::string n = std::to_string(style), f = "facade" + n + "-", roof = "roof" + std::to_string(roofGroup);
    return {f + "exterior-single", f + "exterior-bottom", f + "exterior-middle", f + "exterior-top", f + "interior",
            f + "detail", "door " + n, "window " + n, "window " + n + "u", "longwindow " + n, "longwindow " + n + "u",
            "balcony" + n, roof, roof + "-damage", "floor", "ceiling", kGroundRubbleTexture};
}

bool buildingTexturesAvailable(const Building& b) {
    return dataHasBitmap(buildingSurfaceTexture(b, BuildingSurface::ExteriorSingle));
}

uint64_t buildingLookSignature(const Building& b) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(b.state);
    mix(uint64_t(b.levelCount));
    mix(uint64_t(b.facade) + 7);
    uint32_t baseBits = 0;
    const float base = b.baseHeight();
    std::memcpy(&baseBits, &base, 4);
    mix(baseBits);
    mix(b.roofStyle);
    mix(uint64_t(b.modelId) + 11);
    mix(buildingTexturesAvailable(b) ? 1 : 0);
    for (const Building::Storey& st : b.storeys)
        for (const Building::Wall& w : st.walls)
            mix((uint64_t(w.kind) * 2 + (w.damage >= b.crackThreshold() ? 1 : 0)) * 16 + w.balcony);
    return h;
}

namespace {

void buildShape(MeshWriter& m, const Building& b, BuildingMesh& out) {
    const FacadePalette& palette = kFacadePalettes[facadeStyleNumber(b) - 1];
    const float h = b.storeyHeight, base = b.baseHeight();
    const int32_t S = b.storeyCountValue;
    if (b.isRubble()) {
        writeRubbleHeap(m, b, palette);
        return;
    }
    // Whole storeys standing, and the share of the next one left.
    int32_t whole = S;
    float part = 0.0f;
    if (b.state == 2) {
        whole = S - 1;
        part = 0.5f;
    } else if (b.state == 3) {
        whole = std::max(S - 2, 0);
        part = S >= 2 ? 0.5f : 0.0f;
    }
    const int32_t records = int32_t(b.storeys.size());
    for (int32_t s = 0; s < whole && s < records; ++s)
        for (const Building::Wall& w : b.storeys[size_t(s)].walls)
            writeWall(m, out, b, w, s, base + float(s) * h, h, palette);
    if (part > 0.0f && whole < records) {
        for (const Building::Wall& w : b.storeys[size_t(whole)].walls)
            writeWall(m, out, b, w, whole, base + float(whole) * h, part * h, palette);
        writeOpenFloor(m, b, base + float(whole) * h + 0.05f);
        return;
    }
    if (b.state >= 2) {
        writeOpenFloor(m, b, base + float(whole) * h + 0.05f);
        return;
    }
    const float eaves = base + float(S) * h;
    // The parapet of a roof level of its own.
    if (b.levelCount > S && S < records)
        for (const Building::Wall& w : b.storeys[size_t(S)].walls) writeWall(m, out, b, w, S, eaves, 1.0f, palette);
    writeRoof(m, b, eaves, b.state == 1, palette);
}

}  // namespace

void buildBuildingMesh(const Building& b, BuildingMesh& out) {
    out.openings = out.panes = 0;
    out.signature = buildingLookSignature(b);
    MeshWriter m(buildingTexturesAvailable(b));
    buildShape(m, b, out);
    m.finish(b, out);
}
