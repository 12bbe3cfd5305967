/*
 * Builds wall, rubble, balcony, roof and trim models as triangle lists grouped by WallNode, and
 * loads ready-made ones from the data. The name functions turn sizes and kinds into keys, which
 * dataWallModel looks up through a cache kept with the current ResourceManager, giving null when
 * there is no such model. The make functions work from sizes alone and share no state.
 * makeWallModel and wallDetailPlaces both take their openings from holesOf, so trim lands on the
 * openings drawn. Loaded nodes are sorted by name into the same WallNode groups, so both sources
 * fill the same structure.
 */
#include "structures/buildings/wall_models.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/io/resource_manager.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_node.h"
#include "map/build/map_records.h"
#include "structures/building.h"
#include "structures/buildings/building_tables.h"

namespace {

// How far glass and door leaves sit behind the wall's face; also the thickness of a rubble wall.
constexpr float kRevealDepth = 0.25f;
// The wall pictures span one storey of this height.
constexpr float kPictureStoreyHeight = 2.5f;
// The 45-degree footprints' sides are longer by the diagonal.
constexpr float kDiagonal = 1.41421356f;

// Builds a model in the wall's working frame: u along the wall from its start,
// z up from the floor, d into the wall from its face; stored in the model's
// frame (x outward, y along from the middle).
class WallShapeWriter {
public:
    // Keeps a reference, so the model must outlive the writer. A length of 0 makes u count from
    // the middle, which makeDetailModel uses.
    explicit WallShapeWriter(WallModel& m, float length) : model(m), half(0.5f * length) {}
    // For a wall 8 long, u = 0 lands at y = -4, and a depth of 0.25 at x = -0.25. A negative d
    // stands out in front of the face.
    Vec3 at(float u, float z, float d) const { return Vec3(-d, u - half, z); }
    // Corners counter-clockwise seen from the side the face looks to; the
    // picture's (u, v) of a point given by uvOf.
    template <typename UvOf>
    void quad(WallNode node, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float shade, UvOf uvOf) {
        // Split along the a to c diagonal; both halves keep the corner order, so they face the
        // same way.
        triangle(node, a, b, c, shade, uvOf);
        triangle(node, a, c, d, shade, uvOf);
    }
    template <typename UvOf>
    void triangle(WallNode node, const Vec3& a, const Vec3& b, const Vec3& c, float shade, UvOf uvOf) {
        WallModelTriangle t;
        t.p = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            // The picture position comes from the point alone, so pieces that meet at an edge and
            // use the same mapping show no seam.
            const auto [u, v] = uvOf(t.p[size_t(i)]);
            t.uv[size_t(2 * i)] = u;
            t.uv[size_t(2 * i + 1)] = v;
        }
        t.shade = shade;
        model.nodes[size_t(node)].push_back(t);
    }
    // The working frame's u, z and d of a model point.
    float uOf(const Vec3& p) const { return p.y + half; }
    // Undoes the sign that at() gives the depth, so uvOf functions can work in the wall's own
    // frame.
    static float dOf(const Vec3& p) { return -p.x; }

private:
    WallModel& model;
    float half;
};

// One opening of the wall: along the wall from u0 to u1, from v0 to v1 above
// the floor.
struct WallHole {
    float u0, u1, v0, v1;
    WallItemKind kind;
};

std::vector<WallHole> holesOf(uint32_t kind, float length, float height) {
    std::vector<WallHole> holes;
    const WallStyle& style = wallStyleOf(kind);
    const uint32_t n = wallItemCount(kind);
    const float scale = height / kPictureStoreyHeight;
    for (uint32_t i = 0; i < n; ++i) {
        const WallItem& item = style.items[i];
        float width = 1.0f, v0 = 0.9f, v1 = 2.0f;
        switch (item.kind) {
            case WallItemKind::LongWindow: width = 0.75f; v0 = 0.3f; v1 = 2.05f; break;
            case WallItemKind::Door: width = 1.1f; v0 = 0.0f; v1 = 2.1f; break;
            case WallItemKind::Hole: width = 1.7f; v0 = 0.35f; v1 = 2.15f; break;
            default: break;
        }
        holes.push_back({item.a * length - width / 2, item.a * length + width / 2, v0 * scale, v1 * scale, item.kind});
    }
    // Openings keep clear of each other and of the wall's ends.
    for (size_t i = 0; i < holes.size(); ++i) {
        WallHole& h = holes[i];
        // The previous opening has been trimmed already, so its u1 is final here.
        const float lo = i == 0 ? 0.25f : (holes[i - 1].u1 + 0.15f);
        h.u0 = std::max(h.u0, lo);
        // Ends the opening a little short of the midpoint between its end and the next one's
        // start. If it ends at 4.5 and the next starts at 4.3, it is cut to 4.32, and the next is
        // then pushed to 4.47.
        if (i + 1 < holes.size()) h.u1 = std::min(h.u1, 0.5f * (h.u1 + holes[i + 1].u0) - 0.08f);
        h.u1 = std::min(h.u1, length - 0.25f);
    }
    // Trimming can leave slivers or even negative widths. Dropping them also protects
    // makeWallModel, which divides by the width to fit the picture.
    holes.erase(std::remove_if(holes.begin(), holes.end(), [](const WallHole& h) { return h.u1 - h.u0 < 0.2f; }),
                holes.end());
    return holes;
}

}  // namespace

// Counts quads of two triangles each. makeWallModel puts exactly one such quad behind each
// opening, in one of these three nodes.
uint32_t WallModel::openings() const {
    return uint32_t(nodes[size_t(WallNode::Door)].size() + nodes[size_t(WallNode::Window)].size() +
                    nodes[size_t(WallNode::WallInterior)].size()) / 2;
}
// Leaves out blown holes, whose backing goes into WallInterior.
uint32_t WallModel::panes() const {
    return uint32_t(nodes[size_t(WallNode::Door)].size() + nodes[size_t(WallNode::Window)].size()) / 2;
}

// nodeNamed compares the data's node names with these strings, so a changed spelling here would
// make loaded nodes go unrecognised.
const char* wallNodeName(WallNode node) {
    switch (node) {
        case WallNode::Wall: return "wall";
        case WallNode::WallInterior: return "wall-interior";
        case WallNode::Detail: return "detail";
        case WallNode::Door: return "door";
        case WallNode::DoorInterior: return "door-interior";
        case WallNode::Window: return "window";
        case WallNode::WindowInterior: return "window-interior";
        case WallNode::Count: break;
    }
    return "";
}

// Even sides take the footprint's width and odd sides its depth. A unit is 4 long, so 3 units give
// "12-". Diagonal footprints use two fixed prefixes, which wallLengthOfPrefix turns back into
// exact lengths.
std::string wallSizePrefix(const Building& b, uint32_t side) {
    const BuildingFootprint& f = footprintOf(int32_t(b.footprintType));
    const uint32_t units = (side & 1) == 0 ? f.width : f.depth;
    if (f.diagonal != 0) return units == 2 ? "11-" : "17-";
    return std::to_string(4 * units) + "-";
}

std::string wallModelName(const std::string& prefix, uint32_t kind) { return prefix + wallStyleOf(kind).name; }
std::string rubbleWallModelName(const std::string& prefix) { return prefix + "rubble-wall-1"; }
std::string balconyModelName(const std::string& prefix, uint32_t balcony) {
    return prefix + "balcony-" + std::to_string(balcony);
}

// atoi stops at the dash, so "12-" gives 12. The diagonal prefixes are rounded names: their true
// lengths are about 11.31 and 16.97, and using 11 or 17 would leave the walls not quite meeting at
// the corners.
float wallLengthOfPrefix(const std::string& prefix) {
    const float n = float(std::atoi(prefix.c_str()));
    if (prefix == "11-") return 8.0f * kDiagonal;
    if (prefix == "17-") return 12.0f * kDiagonal;
    return n;
}

// Lists each prefix once, in the order the footprint table first needs it. Rows with a zero side
// are skipped.
std::vector<std::string> wallSizePrefixes() {
    std::vector<std::string> out;
    for (const BuildingFootprint& f : buildingFootprintTable) {
        if (f.width == 0 || f.depth == 0) continue;
        for (uint32_t units : {f.width, f.depth}) {
            // Has to follow the same rule as wallSizePrefix, or the listed names would differ from
            // those asked for.
            const std::string p = f.diagonal != 0 ? (units == 2 ? "11-" : "17-") : std::to_string(4 * units) + "-";
            if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
        }
    }
    return out;
}

// Lists the names of walls, rubble walls and balconies for each wall size, then the details, which
// do not depend on size.
std::vector<std::string> facadeModelNames() {
    std::vector<std::string> out;
    for (const std::string& p : wallSizePrefixes()) {
        for (const WallStyle& style : wallStyleTable) {
            // Parapets are left out of the list of names.
            if (style.kind == kWallKindParapet) continue;
            const std::string name = wallModelName(p, style.kind);
            // Styles may share a name, and the check keeps such a model from being listed twice.
            if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
        }
        out.push_back(rubbleWallModelName(p));
        // Balconies run from 1 to 10, the same range buildStoreys accepts.
        for (uint32_t k = 1; k <= 10; ++k) out.push_back(balconyModelName(p, k));
    }
    for (uint32_t v = 1; v <= 10; ++v)
        for (bool door : {false, true}) out.push_back(detailModelName(v, door));
    return out;
}

std::string detailModelName(uint32_t variant, bool door) {
    return "detail-" + std::to_string(variant) + (door ? "-door" : "-window");
}

// Gives the middle of each opening that takes trim, and whether it is a door. Long windows and
// holes get none. The middle is taken after holesOf has trimmed the opening, so it can differ from
// the item's own fraction.
std::vector<WallDetailPlace> wallDetailPlaces(uint32_t kind, float length, float height) {
    std::vector<WallDetailPlace> out;
    if (kind == kWallKindParapet || kind == kWallKindBlownOut) return out;
    for (const WallHole& h : holesOf(kind, length, height))
        if (h.kind == WallItemKind::Window || h.kind == WallItemKind::Door)
            out.push_back({0.5f * (h.u0 + h.u1), h.kind == WallItemKind::Door});
    return out;
}

// Models the trim of one opening, with u = 0 at the opening's middle, so one model fits any place
// wallDetailPlaces returns. Heights stretch with the storey as they do in holesOf, which keeps
// sill and hood against the window's edges.
WallModel makeDetailModel(uint32_t variant, bool door, float storeyHeight) {
    WallModel model;
    WallShapeWriter w(model, 0.0f);
    const float scale = storeyHeight / kPictureStoreyHeight;
    // Adding the depth to both coordinates lets the picture run on along faces that go into the
    // wall, where u or z alone would stay constant and smear it.
    auto trimUv = [&](const Vec3& p) {
        const float d = WallShapeWriter::dOf(p);
        return std::pair(w.uOf(p) + d, p.z + d);
    };
    auto paintUv = [&](const Vec3& p) { return std::pair(w.uOf(p), p.z); };
    // A box standing out of the wall's face: along u0..u1, up z0..z1, out to o.
    auto box = [&](WallNode node, float u0, float u1, float z0, float z1, float o, float shade) {
        // Offsets are given outward here, hence the minus sign, and z is scaled in this one place.
        auto out = [&](float u, float z, float x) { return w.at(u, z * scale, -x); };
        const auto uv = [&](const Vec3& p) { return node == WallNode::Detail ? trimUv(p) : paintUv(p); };
        // Five faces are drawn; the back lies against the wall and is left out.
        w.quad(node, out(u0, z0, o), out(u1, z0, o), out(u1, z1, o), out(u0, z1, o), shade, uv);           // front
        w.quad(node, out(u0, z1, 0), out(u0, z1, o), out(u1, z1, o), out(u1, z1, 0), shade * 1.05f, uv);  // top
        w.quad(node, out(u0, z0, 0), out(u1, z0, 0), out(u1, z0, o), out(u0, z0, o), shade * 0.7f, uv);   // under
        w.quad(node, out(u0, z0, 0), out(u0, z0, o), out(u0, z1, o), out(u0, z1, 0), shade * 0.85f, uv);  // ends
        w.quad(node, out(u1, z0, o), out(u1, z0, 0), out(u1, z1, 0), out(u1, z1, o), shade * 0.85f, uv);
    };
    // Numbers outside the range take the nearest variant, so 0 looks like 1 and 12 like 10.
    const uint32_t v = std::clamp(variant, 1u, 10u);
    if (door) {
        // A stone step before every door; a canopy over some, a lamp by others.
        box(WallNode::Detail, -0.75f, 0.75f, 0.0f, 0.14f, 0.4f, 1.0f);
        // The tests are independent: variant 6 has both canopy and lamp, while 1, 5 and 7 have the
        // step alone.
        if (v % 2 == 0) box(WallNode::Detail, -0.85f, 0.85f, 2.22f, 2.32f, 0.65f, 0.95f);
        if (v % 3 == 0) box(WallNode::Wall, 0.72f, 0.86f, 1.75f, 1.95f, 0.16f, 1.0f);
        return model;
    }
    // A sill under every window; shutters beside most; a flower box under
    // some; a hood over others.
    box(WallNode::Detail, -0.6f, 0.6f, 0.82f, 0.9f, 0.12f, 1.0f);
    // Variants 5 and 10 go without shutters. These start at 0.52, just clear of a window that
    // reaches 0.5 from its middle.
    if (v % 5 != 0) {
        box(WallNode::Wall, -0.98f, -0.52f, 0.9f, 2.0f, 0.04f, 1.0f);
        box(WallNode::Wall, 0.52f, 0.98f, 0.9f, 2.0f, 0.04f, 1.0f);
    }
    // Combinations follow from the remainders: variant 9 has shutters, flower box and hood,
    // variant 10 only its sill.
    if (v % 3 == 0) box(WallNode::Wall, -0.5f, 0.5f, 0.62f, 0.82f, 0.2f, 0.9f);
    if (v % 4 == 1) box(WallNode::Detail, -0.62f, 0.62f, 2.0f, 2.08f, 0.14f, 1.0f);
    return model;
}

// Sweeps along the wall from its start: a full-height strip up to each opening, the pieces under
// and over it, its reveals and what lies behind, then the strip that is left. This relies on
// holesOf returning openings in order and without overlap. With one window from 3.5 to 4.5 on a
// wall 8 long, the full strips are 0 to 3.5 and 4.5 to 8.
WallModel makeWallModel(float length, float height, uint32_t kind, bool glazingBars) {
    WallModel model;
    model.glazingBars = glazingBars;
    WallShapeWriter w(model, length);
    const std::vector<WallHole> holes =
        kind == kWallKindParapet ? std::vector<WallHole>{} : holesOf(kind, length, height);
    // The outside wall picture spans 4 m and one storey; the trim 1 m.
    auto wallUv = [&](const Vec3& p) { return std::pair(w.uOf(p) * 0.25f, p.z / kPictureStoreyHeight); };
    auto trimUv = [&](const Vec3& p) {
        const float d = WallShapeWriter::dOf(p);
        return std::pair(w.uOf(p) + d, p.z + d);
    };
    auto face = [&](float u0, float u1, float v0, float v1) {
        // Skips pieces with no area, such as the one under a door, whose opening starts at the
        // floor.
        if (u1 - u0 <= 1e-4f || v1 - v0 <= 1e-4f) return;
        w.quad(WallNode::Wall, w.at(u0, v0, 0), w.at(u1, v0, 0), w.at(u1, v1, 0), w.at(u0, v1, 0), 1.0f, wallUv);
    };
    float cursor = 0.0f;
    for (const WallHole& h : holes) {
        face(cursor, h.u0, 0.0f, height);
        face(h.u0, h.u1, 0.0f, h.v0);
        face(h.u0, h.u1, h.v1, height);
        // The next strip starts where this opening ends.
        cursor = h.u1;
        const bool blown = h.kind == WallItemKind::Hole;
        // The opening's sides, sill and lintel, set back into the wall: the
        // trim, or the broken wall itself round a hole.
        const WallNode reveal = blown ? WallNode::Wall : WallNode::Detail;
        const float k = blown ? 0.6f : 1.0f;
        const float d = kRevealDepth;
        auto revealUv = [&](const Vec3& p) { return blown ? wallUv(p) : trimUv(p); };
        w.quad(reveal, w.at(h.u0, h.v0, 0), w.at(h.u0, h.v1, 0), w.at(h.u0, h.v1, d), w.at(h.u0, h.v0, d), k, revealUv);
        w.quad(reveal, w.at(h.u1, h.v0, 0), w.at(h.u1, h.v0, d), w.at(h.u1, h.v1, d), w.at(h.u1, h.v1, 0), k, revealUv);
        // A door has no sill, as its opening begins at floor level.
        if (h.v0 > 0.0f)
            w.quad(reveal, w.at(h.u0, h.v0, 0), w.at(h.u0, h.v0, d), w.at(h.u1, h.v0, d), w.at(h.u1, h.v0, 0), k * 1.1f,
                   revealUv);
        w.quad(reveal, w.at(h.u0, h.v1, 0), w.at(h.u1, h.v1, 0), w.at(h.u1, h.v1, d), w.at(h.u0, h.v1, d), k * 0.7f,
               revealUv);
        // Behind it: the glass, the door leaf, or the dark of the rooms; the
        // picture fills the opening.
        const WallNode back = blown ? WallNode::WallInterior
                              : h.kind == WallItemKind::Door ? WallNode::Door
                                                             : WallNode::Window;
        const float bu0 = h.u0, bu1 = h.u1, bv0 = h.v0, bv1 = h.v1;
        // Stretches the picture from 0 to 1 across the opening, whatever its size. The division is
        // sound because holesOf has dropped openings narrower than 0.2.
        auto backUv = [&, bu0, bu1, bv0, bv1](const Vec3& p) {
            return std::pair((w.uOf(p) - bu0) / (bu1 - bu0), (p.z - bv0) / (bv1 - bv0));
        };
        w.quad(back, w.at(h.u0, h.v0, d), w.at(h.u1, h.v0, d), w.at(h.u1, h.v1, d), w.at(h.u0, h.v1, d), 1.0f, backUv);
        // Windows get a cross of glazing bars when the pictures do not draw theirs.
        if (glazingBars && h.kind == WallItemKind::Window) {
            // The crossbar sits at 45% of the opening's height: for a window from 0.9 to 2.0 that
            // is 1.395. Each bar is 0.07 wide, as t is half of it. Long windows get no bars.
            const float um = 0.5f * (h.u0 + h.u1), vm = 0.55f * h.v0 + 0.45f * h.v1, t = 0.035f;
            // Slightly in front of the glass, so the two surfaces do not flicker through each
            // other.
            const float dd = d - 0.02f;
            w.quad(WallNode::Detail, w.at(um - t, h.v0, dd), w.at(um + t, h.v0, dd), w.at(um + t, h.v1, dd),
                   w.at(um - t, h.v1, dd), 1.0f, trimUv);
            w.quad(WallNode::Detail, w.at(h.u0, vm - t, dd), w.at(h.u1, vm - t, dd), w.at(h.u1, vm + t, dd),
                   w.at(h.u0, vm + t, dd), 1.0f, trimUv);
        }
    }
    // Closes the wall after the last opening; with no openings this is the whole wall.
    face(cursor, length, 0.0f, height);
    // A band under the eaves of every storey.
    if (kind != kWallKindParapet && height > 1.5f) {
        // The band stands 0.04 out from the face, which keeps it from lying in the same plane as
        // the wall behind it.
        const float t = 0.12f;
        w.quad(WallNode::Detail, w.at(0, height - t, -0.04f), w.at(length, height - t, -0.04f),
               w.at(length, height, -0.04f), w.at(0, height, -0.04f), 0.95f, trimUv);
    }
    return model;
}

// Builds a broken wall from columns about 1 wide, each with an outer face, an inner face and a
// sloping top between them. The same length and height give the same outline each time, because no
// random numbers are used.
WallModel makeRubbleWallModel(float length, float height) {
    WallModel model;
    WallShapeWriter w(model, length);
    auto wallUv = [&](const Vec3& p) { return std::pair(w.uOf(p) * 0.25f, p.z / kPictureStoreyHeight); };
    auto edgeUv = [&](const Vec3& p) { return std::pair(w.uOf(p) * 0.5f, (p.z - WallShapeWriter::dOf(p)) * 0.5f); };
    // The broken top: a fixed run of heights up to the given one, lower where
    // the wall has come down furthest.
    const int columns = std::max(2, int(std::lround(length)));
    std::vector<float> top(size_t(columns) + 1);
    for (int i = 0; i <= columns; ++i) {
        // Two sine waves of different pace keep the outline from looking regular. At i = 1 the sum
        // is about 0.73, so a wall 2.5 high stands about 1.82 there.
        const float wave = 0.6f + 0.2f * std::sin(float(i) * 2.3f) + 0.12f * std::sin(float(i) * 5.1f + 1.0f);
        top[size_t(i)] = height * std::clamp(wave, 0.3f, 0.95f);
    }
    // The corners, bonded to the next walls, stand to the full height.
    top.front() = top.back() = height;
    const float d = kRevealDepth;
    for (int i = 0; i < columns; ++i) {
        const float u0 = length * float(i) / float(columns), u1 = length * float(i + 1) / float(columns);
        const float t0 = top[size_t(i)], t1 = top[size_t(i + 1)];
        w.quad(WallNode::Wall, w.at(u0, 0, 0), w.at(u1, 0, 0), w.at(u1, t1, 0), w.at(u0, t0, 0), 1.0f, wallUv);
        // The corners go the opposite way to the outer face, so that this one looks into the
        // building.
        w.quad(WallNode::WallInterior, w.at(u1, 0, d), w.at(u0, 0, d), w.at(u0, t0, d), w.at(u1, t1, d), 1.0f, wallUv);
        w.quad(WallNode::Detail, w.at(u0, t0, 0), w.at(u1, t1, 0), w.at(u1, t1, d), w.at(u0, t0, d), 0.8f, edgeUv);
    }
    // The ends of the broken wall.
    w.quad(WallNode::Detail, w.at(0, 0, 0), w.at(0, top[0], 0), w.at(0, top[0], d), w.at(0, 0, d), 0.8f, edgeUv);
    // The end pieces reach the height of the outermost columns, closing the gap between inner and
    // outer face.
    const float tl = top.back();
    w.quad(WallNode::Detail, w.at(length, 0, 0), w.at(length, 0, d), w.at(length, tl, d), w.at(length, tl, 0), 0.8f,
           edgeUv);
    return model;
}

// Builds a slab and a rail on three sides over the middle 60% of the wall: on a wall 8 long, from
// 1.6 to 6.4. The slab's top is level with the storey's floor at z = 0 and its body hangs below.
WallModel makeBalconyModel(float length) {
    WallModel model;
    WallShapeWriter w(model, length);
    const float u0 = 0.2f * length, u1 = 0.8f * length, depth = 1.0f, slab = 0.15f, rail = 1.0f;
    auto out = [&](float u, float z, float o) { return w.at(u, z, -o); };
    auto trimUv = [&](const Vec3& p) {
        const float d = WallShapeWriter::dOf(p);
        return std::pair(w.uOf(p) + d, p.z + d);
    };
    // The slab: its top, then its four sides a shade darker.
    const Vec3 base[4] = {out(u0, -slab, 0), out(u0, -slab, depth), out(u1, -slab, depth), out(u1, -slab, 0)};
    const Vec3 up(0.0f, 0.0f, slab);
    w.quad(WallNode::Detail, base[0] + up, base[1] + up, base[2] + up, base[3] + up, 1.0f, trimUv);
    for (int k = 0; k < 4; ++k) {
        const Vec3& a = base[k];
        // The remainder brings the fourth side back to the first corner. The underside itself is
        // not drawn.
        const Vec3& b = base[(k + 1) % 4];
        w.quad(WallNode::Detail, a, b, b + up, a + up, 0.92f, trimUv);
    }
    // Measures along the rail, so the picture carries on round the corners. At the outer left
    // corner both terms are 0; the left end rises to 0.5 at the wall, and the right end goes on
    // from where the front stops.
    auto railUv = [&](const Vec3& p) {
        return std::pair(0.5f * (w.uOf(p) - u0) + 0.5f * (WallShapeWriter::dOf(p) + depth), p.z / rail);
    };
    w.quad(WallNode::Wall, out(u0, 0, depth), out(u1, 0, depth), out(u1, rail, depth), out(u0, rail, depth), 1.0f,
           railUv);
    w.quad(WallNode::Wall, out(u0, 0, 0), out(u0, 0, depth), out(u0, rail, depth), out(u0, rail, 0), 1.0f, railUv);
    w.quad(WallNode::Wall, out(u1, 0, depth), out(u1, 0, 0), out(u1, rail, 0), out(u1, rail, depth), 1.0f, railUv);
    return model;
}

// Builds a gabled roof centred on the origin with the wall tops at z = 0 and the ridge at z =
// rise. Slopes go into Wall, gables into Detail, and the open attic's floor into WallInterior. A
// broken roof keeps the same planes but is cut at 55% of the way to the ridge.
WallModel makeRoofModel(float width, float depth, float rise, bool broken) {
    WallModel model;
    constexpr float kOverhang = 0.35f;
    const float hw = 0.5f * width, hd = 0.5f * depth;
    // Counter-clockwise from above; the choice of eave sides below is a shift of the starting
    // corner.
    const Vec3 c[4] = {Vec3(-hw, -hd, 0.0f), Vec3(hw, -hd, 0.0f), Vec3(hw, hd, 0.0f), Vec3(-hw, hd, 0.0f)};
    // Each face's picture in a frame of its own: (u, v) = ((p - o) . uAxis, (p - o) . vAxis).
    auto framed = [](const Vec3& o, const Vec3& uAxis, const Vec3& vAxis) {
        // Captures by value, because the returned function is used after the frame's arguments are
        // gone.
        return [o, uAxis, vAxis](const Vec3& p) { return std::pair((p - o).dot(uAxis), (p - o).dot(vAxis)); };
    };
    auto add = [&model](WallNode node, const Vec3& a, const Vec3& b, const Vec3& cc, float shade, auto uvOf) {
        WallModelTriangle t;
        t.p = {a, b, cc};
        for (size_t i = 0; i < 3; ++i) {
            const auto [u, v] = uvOf(t.p[i]);
            t.uv[2 * i] = u;
            t.uv[2 * i + 1] = v;
        }
        t.shade = shade;
        model.nodes[size_t(node)].push_back(t);
    };
    auto quad = [&](WallNode node, const Vec3& a, const Vec3& b, const Vec3& cc, const Vec3& d, float shade, auto uvOf) {
        add(node, a, b, cc, shade, uvOf);
        add(node, a, cc, d, shade, uvOf);
    };
    // The lower limit on the length avoids a division by zero for a degenerate roof.
    auto unit = [](const Vec3& v) { return v * (1.0f / std::max(v.length(), 1e-3f)); };
    // The ridge runs along the longer sides.
    const int s0 = width >= depth ? 0 : 1;  // the eave sides are s0 and s0 + 2
    // Renames the corners so that a0 to a1 is an eave whichever way the ridge runs. For 12 by 8,
    // a0 is (-6, -4), a1 is (6, -4), and the ridge goes from (-6, 0) to (6, 0); for 8 by 12 the
    // start shifts by one corner.
    const Vec3 a0 = c[s0], a1 = c[(s0 + 1) % 4], a2 = c[(s0 + 2) % 4], a3 = c[(s0 + 3) % 4];
    // Each ridge end is the middle of a gable side, lifted to the rise.
    Vec3 r0 = (a3 + a0) * 0.5f, r1 = (a1 + a2) * 0.5f;
    r0.z = r1.z = rise;
    // Gable ends in the facade; broken off with the slopes on a damaged roof.
    const float keep = broken ? 0.55f : 1.0f;
    const Vec3 up(0.0f, 0.0f, 1.0f);
    // One frame serves both gables: they are parallel, and the distance along the ridge drops out
    // of the products.
    const auto gableUv = framed(a3, unit(a0 - a3) * 0.25f, up * (1.0f / kPictureStoreyHeight));
    if (broken) {
        // Cut below the peak, the gable has four corners instead of three.
        quad(WallNode::Detail, a3, a0, a0 + (r0 - a0) * keep, a3 + (r0 - a3) * keep, 1.0f, gableUv);
        quad(WallNode::Detail, a1, a2, a2 + (r1 - a2) * keep, a1 + (r1 - a1) * keep, 1.0f, gableUv);
    } else {
        add(WallNode::Detail, a3, a0, r0, 1.0f, gableUv);
        add(WallNode::Detail, a1, a2, r1, 1.0f, gableUv);
    }
    // The slopes, standing out over the walls.
    const Vec3 ridgeDir = unit(r1 - r0);
    const Vec3 overAlong = ridgeDir * kOverhang;
    const Vec3 out0 = (a0 - a3) * (kOverhang / std::max((a0 - a3).length(), 1e-3f));
    // Lowers the overhanging eave by the slope's own gradient, so that the slope stays flat and
    // still passes over the wall's top edge. With half a span of 4 and a rise of 3, an overhang of
    // 0.35 drops by about 0.26.
    const Vec3 drop(0.0f, 0.0f, -kOverhang * rise / std::max(0.5f * (a0 - a3).length(), 1e-3f));
    const Vec3 e0 = a0 - overAlong + out0 + drop, e1 = a1 + overAlong + out0 + drop;
    const Vec3 e2 = a2 + overAlong - out0 + drop, e3 = a3 - overAlong - out0 + drop;
    // The ridge is lengthened at both ends as the eaves are, so the roof also stands out over the
    // gables.
    const Vec3 q0 = r0 - overAlong, q1 = r1 + overAlong;
    // The covering's courses run along the ridge, 2 m of picture each way.
    auto slopeUv = [&](const Vec3& eaveStart, const Vec3& ridgeStart, const Vec3& along) {
        // The second direction follows the slope rather than the vertical, so the covering is not
        // stretched on steep roofs.
        return framed(eaveStart, along * 0.5f, unit(ridgeStart - eaveStart) * 0.5f);
    };
    if (!broken) {
        quad(WallNode::Wall, e0, e1, q1, q0, 1.0f, slopeUv(e0, q0, ridgeDir));
        quad(WallNode::Wall, e2, e3, q0, q1, 1.0f, slopeUv(e2, q1, ridgeDir * -1.0f));
        return model;
    }
    // Damaged: the slopes broken off short of the ridge, the attic open.
    const Vec3 h0 = e0 + (q0 - e0) * keep, h1 = e1 + (q1 - e1) * keep;
    const Vec3 h2 = e2 + (q1 - e2) * keep, h3 = e3 + (q0 - e3) * keep;
    quad(WallNode::Wall, e0, e1, h1, h0, 1.0f, slopeUv(e0, q0, ridgeDir));
    quad(WallNode::Wall, e2, e3, h3, h2, 0.9f, slopeUv(e2, q1, ridgeDir * -1.0f));
    // Lies level with the wall tops and closes the view down into the building; an unbroken roof
    // hides this and does not draw it.
    quad(WallNode::WallInterior, c[0], c[1], c[2], c[3], 1.0f, framed(Vec3(), Vec3(0.5f, 0, 0), Vec3(0, 0.5f, 0)));
    return model;
}

// Both factors are a little over the true unit, and the product is cut to a whole number: 3 by 2
// units give "12x8-". The diagonal factor gives 11 for 2 units and 17 for 3, the same numbers as
// the wall prefixes; the exact 16.97 would be cut to 16.
std::string roofSizePrefix(uint32_t widthUnits, uint32_t depthUnits, bool diagonal) {
    const float s = diagonal ? 5.713422775f : 4.04f;
    return std::to_string(int32_t(float(widthUnits) * s)) + "x" + std::to_string(int32_t(float(depthUnits) * s)) + "-";
}

std::string roofModelName(const std::string& prefix, uint32_t modelNumber, bool damaged) {
    return prefix + (damaged ? "roofdamaged-" : "roof-") + std::to_string(modelNumber);
}

std::vector<std::string> roofModelNames() {
    std::vector<std::string> out;
    for (const RoofStyle& style : roofStyleTable) {
        // Styles without a model number and those with an extra level have no roof model to list.
        if (style.modelNumber == 0 || style.extraLevel) continue;
        const BuildingFootprint& f = footprintOf(int32_t(style.footprintType));
        const std::string prefix = roofSizePrefix(f.width, f.depth, f.diagonal != 0);
        for (bool damaged : {false, true}) out.push_back(roofModelName(prefix, style.modelNumber, damaged));
    }
    return out;
}

namespace {

// Sorts a data node into a wall part by its name. A name that matches nothing is taken as the wall
// itself when it belongs to the file's first node, and gives Count otherwise, which tells the
// reader to skip it.
WallNode nodeNamed(const std::string& name, bool root) {
    for (size_t i = 1; i < size_t(WallNode::Count); ++i)
        if (name == wallNodeName(WallNode(i))) return WallNode(i);
    // A roof's nodes: its open attic's ceiling and its gable ends.
    if (name == "roof-interior") return WallNode::WallInterior;
    // The same places makeRoofModel uses for its gables and attic floor, so loaded and made roofs
    // can be drawn alike.
    if (name == "gable") return WallNode::Detail;
    return root ? WallNode::Wall : WallNode::Count;
}

}  // namespace

// Copies an indexed mesh into separate triangles, adding to whatever the list already holds. The
// shade keeps its default.
void appendMeshTriangles(const MeshNode& mesh, std::vector<WallModelTriangle>& out) {
    const std::vector<float>& pos = mesh.positions;
    const std::vector<float>& uv = mesh.texCoords;
    const size_t vertices = pos.size() / 3;
    // An incomplete group of indices at the end is ignored.
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        WallModelTriangle tri;
        bool inside = true;
        for (size_t i = 0; i < 3 && inside; ++i) {
            const size_t v = mesh.triangles[t + i];
            // The vertex needs both a position and a picture coordinate. One bad index drops the
            // whole triangle, so damaged data cannot cause a read past the arrays.
            inside = v < vertices && 2 * v + 1 < uv.size();
            if (!inside) break;
            tri.p[i] = Vec3(pos[3 * v], pos[3 * v + 1], pos[3 * v + 2]);
            tri.uv[2 * i] = uv[2 * v];
            tri.uv[2 * i + 1] = uv[2 * v + 1];
        }
        if (inside) out.push_back(tri);
    }
}

namespace {

// The wall models read from the data, kept beside the resource manager.
class WallModels final : public ResourceCache {
public:
    explicit WallModels(ResourceManager& r) : resources(r) {}
    // A failed read is stored as null too, so a name missing from the data is looked for only
    // once.
    WallModelRef model(const std::string& name) {
        auto it = models.find(name);
        if (it == models.end()) it = models.emplace(name, read(name)).first;
        return it->second;
    }

private:
    // Null when the data has no such model, when it cannot be read, or when it holds no nodes.
    WallModelRef read(const std::string& name) {
        if (!resources.hasModel(name)) return nullptr;
        ModelNodeList nodes;
        if (!ModelCache::of(resources).readModelFile(name, nodes) || nodes.empty()) return nullptr;
        auto model = std::make_shared<WallModel>();
        model->name = name;
        model->fromData = true;
        for (size_t n = 0; n < nodes.size(); ++n) {
            // Nodes that carry no mesh are passed over.
            const auto* mesh = dynamic_cast<const MeshNode*>(nodes[n].get());
            if (!mesh) continue;
            // The first node counts as the root, so its name need not be known.
            const WallNode node = nodeNamed(mesh->name, n == 0);
            if (node == WallNode::Count) continue;
            // Several nodes of the same part end up together in one list.
            appendMeshTriangles(*mesh, model->nodes[size_t(node)]);
        }
        return model;
    }

    ResourceManager& resources;
    std::map<std::string, WallModelRef> models;
};

}  // namespace

// Null also when no resource manager is current, so callers have to be ready to fall back on a
// made model.
WallModelRef dataWallModel(const std::string& name) {
    ResourceManager* resources = ResourceManager::current();
    return resources ? resources->cache<WallModels>().model(name) : nullptr;
}
