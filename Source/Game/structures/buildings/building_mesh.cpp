#include "structures/buildings/building_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "core/io/resource_manager.h"
#include "structures/building.h"
#include "structures/buildings/model_buildings.h"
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

// Where a surface's picture lies: the picture's (u, v) of a point p is
// ((p - origin) . uAxis, (p - origin) . vAxis), the axes scaled to the
// picture's size in metres.
struct UvFrame {
    Vec3 origin, uAxis, vAxis;
};
const Vec3 kUp(0.0f, 0.0f, 1.0f);
// The light tint a pictured surface is shaded with (the picture has the colour).
constexpr MeshColour kPictureTint{0.97f, 0.97f, 0.97f};
// The inside of a house lies in shadow: seen through a window, a door or a
// breach its walls and the attic's ceiling are dark, not lit like the facade.
constexpr MeshColour kInsidePictureTint{0.3f, 0.28f, 0.26f};

class MeshWriter {
public:
    explicit MeshWriter(bool withPictures) : pictured(withPictures) {}
    bool withPictures() const { return pictured; }

    // The surface and picture frame the next faces belong to.
    void use(BuildingSurface s, const UvFrame& f = {}, bool insideShadow = false) {
        surface = s;
        frame = f;
        inside = insideShadow;
        named = -1;
    }
    // A picture named by the model the faces come from ("building012 (01)").
    void useNamed(const std::string& texture, bool insideShadow = false) {
        surface = BuildingSurface::Plain;
        frame = {};
        inside = insideShadow;
        named = -1;
        if (texture.empty()) return;
        auto it = std::find(namedTextures.begin(), namedTextures.end(), texture);
        if (it == namedTextures.end()) {
            if (namedTextures.size() >= kMostNamed) return;
            it = namedTextures.insert(namedTextures.end(), texture);
        }
        named = int32_t(it - namedTextures.begin());
    }
    // The piece of the house, its storey and its wall's side (-1: none) the
    // next faces belong to.
    void place(MeshPiece p, int32_t onStorey = -1, int32_t onSide = -1) {
        piece = p;
        storey = int8_t(std::clamp(onStorey, -1, 126));
        side = int8_t(std::clamp(onSide, -1, 3));
    }
    // A triangle wearing the current frame's picture coordinates.
    void triangle(const Vec3& a, const Vec3& b, const Vec3& c, const MeshColour& colour) {
        std::array<float, 6> uv{};
        const Vec3* p[3] = {&a, &b, &c};
        for (size_t i = 0; i < 3; ++i) {
            const Vec3 d = *p[i] - frame.origin;
            uv[2 * i] = d.dot(frame.uAxis);
            uv[2 * i + 1] = d.dot(frame.vAxis);
        }
        triangleUv(a, b, c, uv, colour);
    }
    // A triangle with its picture's coordinates given (u, v for each corner).
    void triangleUv(const Vec3& a, const Vec3& b, const Vec3& c, const std::array<float, 6>& uv,
                    const MeshColour& colour) {
        Vec3 n = (b - a).cross(c - a);
        const float len = n.length();
        if (!(len > 1e-6f)) return;
        n = n * (1.0f / len);
        const bool withPicture = pictured && (surface != BuildingSurface::Plain || named >= 0);
        const MeshColour tint = inside ? kInsidePictureTint : kPictureTint;
        const MeshColour k = (withPicture ? tint : colour).scaled(std::min(shadeOf(n), 1.1f));
        // Runs of one picture lie together, so the drawing can draw the
        // pieces it keeps of a picture in few calls.
        const uint32_t look = !withPicture ? uint32_t(BuildingSurface::Plain)
                              : named >= 0 ? uint32_t(BuildingSurface::Count) + uint32_t(named)
                                           : uint32_t(surface);
        const uint32_t key = (look << 24) |
                             (uint32_t(piece) << 16) | (uint32_t(uint8_t(storey + 1)) << 8) | uint32_t(uint8_t(side + 1));
        std::vector<BuildingVertex>& out = buckets[key];
        const Vec3* p[3] = {&a, &b, &c};
        for (size_t i = 0; i < 3; ++i) {
            BuildingVertex v = vertex(*p[i], n, k);
            v.u = uv[2 * i];
            v.v = uv[2 * i + 1];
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
        std::array<std::string, size_t(BuildingSurface::Count)> textures;
        for (size_t i = 0; i < textures.size(); ++i) textures[i] = buildingSurfaceTexture(b, BuildingSurface(i));
        for (const auto& [key, faces] : buckets) {
            if (faces.empty()) continue;
            BuildingMeshRun run;
            const size_t look = key >> 24;
            run.texture = look < textures.size() ? textures[look]
                          : look - textures.size() < namedTextures.size() ? namedTextures[look - textures.size()]
                                                                          : std::string();
            run.first = uint32_t(out.triangles.size());
            run.count = uint32_t(faces.size());
            run.piece = MeshPiece((key >> 16) & 0xFF);
            run.storey = int8_t(int32_t((key >> 8) & 0xFF) - 1);
            run.side = int8_t(int32_t(key & 0xFF) - 1);
            out.triangles.insert(out.triangles.end(), faces.begin(), faces.end());
            out.runs.push_back(std::move(run));
        }
    }

private:
    static float shadeOf(const Vec3& n) { return 0.5f + 0.5f * std::max(0.0f, n.dot(kMeshSun)) + 0.08f * n.z; }
    static uint8_t byteOf(float c) { return uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); }
    static BuildingVertex vertex(const Vec3& p, const Vec3& n, const MeshColour& c) {
        return {p.x, p.y, p.z, n.x, n.y, n.z, byteOf(c.r), byteOf(c.g), byteOf(c.b), 255};
    }
    static constexpr size_t kMostNamed = 200;  // the key's byte holds them after the surfaces
    bool pictured;
    BuildingSurface surface = BuildingSurface::Plain;
    int32_t named = -1;  // index into namedTextures, -1 for the surface's picture
    std::vector<std::string> namedTextures;
    UvFrame frame;
    bool inside = false;  // the faces lie inside the house, in its shadow
    MeshPiece piece = MeshPiece::WallFace;
    int8_t storey = -1, side = -1;
    std::map<uint32_t, std::vector<BuildingVertex>> buckets;
};

// The outside wall picture of a storey: a house of one storey, the ground
// storey on its plinth, the top storey under its cornice, or one between.
BuildingSurface exteriorOf(const Building& b, int32_t storey) {
    const int32_t S = b.storeyCountValue;
    if (S <= 1) return BuildingSurface::ExteriorSingle;
    if (storey == 0) return BuildingSurface::ExteriorBottom;
    return storey >= S - 1 ? BuildingSurface::ExteriorTop : BuildingSurface::ExteriorMiddle;
}

bool isLongWindowKind(uint32_t kind) { return kind == 19 || kind == 20 || kind == 59; }

// Which model a wall's part is.
enum class WallPartRole : uint8_t { Wall, RubbleWall, Balcony, Parapet };

// The picture and colour each node of a wall's part wears.
struct NodeLook {
    BuildingSurface surface;
    MeshColour colour;
};
NodeLook nodeLook(WallNode node, WallPartRole role, uint32_t kind, int32_t storey, const MeshColour& wall,
                  const FacadePalette& palette) {
    const bool upstairs = storey > 0;
    switch (node) {
        case WallNode::Wall:
            if (role == WallPartRole::Balcony) return {BuildingSurface::Balcony, palette.frame};
            return {BuildingSurface(0), wall};  // the storey's outside picture, set by the caller
        case WallNode::WallInterior:
            // Behind a breach lies the dark of the rooms: no lit picture, so
            // the hole reads as a hole.
            if (role == WallPartRole::Wall && kind == kWallKindBlownOut) return {BuildingSurface::Plain, kDarkInterior};
            return {BuildingSurface::Interior, role == WallPartRole::Wall ? kDarkInterior : wall};
        case WallNode::Detail:
            if (role == WallPartRole::RubbleWall || kind == kWallKindBlownOut)
                return {BuildingSurface::RubbleWallDetail, kRubble};
            return {BuildingSurface::Detail, palette.frame};
        case WallNode::Door:
        case WallNode::DoorInterior: return {BuildingSurface::Door, kDoorLeaf};
        case WallNode::Window:
        case WallNode::WindowInterior:
            if (isLongWindowKind(kind))
                return {upstairs ? BuildingSurface::LongWindowUpstairs : BuildingSurface::LongWindow, kGlass};
            return {upstairs ? BuildingSurface::WindowUpstairs : BuildingSurface::Window, kGlass};
        case WallNode::Count: break;
    }
    return {BuildingSurface::Plain, wall};
}

// The piece of the house a node of a wall's part belongs to.
MeshPiece pieceOf(WallNode node, WallPartRole role, uint32_t kind) {
    switch (role) {
        case WallPartRole::RubbleWall: return MeshPiece::Ruin;
        case WallPartRole::Balcony: return MeshPiece::Balcony;
        case WallPartRole::Parapet: return MeshPiece::Roof;
        case WallPartRole::Wall: break;
    }
    const bool blown = kind == kWallKindBlownOut;
    switch (node) {
        case WallNode::Wall: return MeshPiece::WallFace;
        // A breach's dark back and broken edges go with the face, near or far.
        case WallNode::WallInterior: return blown ? MeshPiece::WallFace : MeshPiece::WallInside;
        case WallNode::Detail: return blown ? MeshPiece::WallFace : MeshPiece::WallDetail;
        case WallNode::Door:
        case WallNode::DoorInterior: return MeshPiece::Door;
        case WallNode::Window:
        case WallNode::WindowInterior: return MeshPiece::Window;
        case WallNode::Count: break;
    }
    return MeshPiece::WallFace;
}

// How far behind a wall's outside face its inner face lies: just behind the
// glass and door leaves at the back of the openings.
constexpr float kInnerFaceDepth = 0.27f;

// One of the wall's models put on its side of the storey: the model's x runs
// outward from the wall's face, its y along the wall from its middle.
void writeWallPart(MeshWriter& m, const Building& b, const WallModel& model, WallPartRole role, uint32_t kind,
                   int32_t storey, int32_t side, const Vec3& middle, const Vec3& along, const Vec3& outward, float z0,
                   const MeshColour& wall, const FacadePalette& palette) {
    auto put = [&](const Vec3& q) { return middle + outward * q.x + along * q.y + Vec3(0.0f, 0.0f, z0 + q.z); };
    for (size_t n = 0; n < size_t(WallNode::Count); ++n) {
        NodeLook look = nodeLook(WallNode(n), role, kind, storey, wall, palette);
        if (WallNode(n) == WallNode::Wall && role != WallPartRole::Balcony) look.surface = exteriorOf(b, storey);
        m.use(look.surface, {}, WallNode(n) == WallNode::WallInterior && role == WallPartRole::Wall);
        m.place(pieceOf(WallNode(n), role, kind), role == WallPartRole::Parapet ? -1 : storey, side);
        for (const WallModelTriangle& t : model.nodes[n])
            m.triangleUv(put(t.p[0]), put(t.p[1]), put(t.p[2]), t.uv, look.colour.scaled(t.shade));
    }
    if (role != WallPartRole::Wall) return;
    // The wall seen from the rooms: its face (without the reveals) again just
    // behind the openings' backs, turned inward, in the rooms' shadow.
    m.use(BuildingSurface::Interior, {}, true);
    m.place(MeshPiece::WallInside, storey, side);
    for (const WallModelTriangle& t : model.nodes[size_t(WallNode::Wall)]) {
        if (std::fabs(t.p[0].x) > 1e-3f || std::fabs(t.p[1].x) > 1e-3f || std::fabs(t.p[2].x) > 1e-3f) continue;
        const Vec3 shift(-kInnerFaceDepth, 0.0f, 0.0f);
        const std::array<float, 6> uv{t.uv[0], t.uv[1], t.uv[4], t.uv[5], t.uv[2], t.uv[3]};
        m.triangleUv(put(t.p[0] + shift), put(t.p[2] + shift), put(t.p[1] + shift), uv, kDarkInterior);
    }
}

// A crack running up the wall from the ground line.
void writeCrack(MeshWriter& m, const Vec3& origin, const Vec3& along, const Vec3& outward, float length,
                int32_t storey, uint32_t side, float z0, float height) {
    auto at = [&](float u, float z, float depth) {
        return origin + along * u + Vec3(0.0f, 0.0f, z) - outward * depth;
    };
    m.use(BuildingSurface::Plain);
    m.place(MeshPiece::WallFace, storey, int32_t(side));
    float u = length * (0.3f + 0.1f * float((storey + int32_t(side)) % 3)), v = 0.0f;
    const float step = height / 5.0f;
    for (int i = 0; i < 5; ++i) {
        const float du = (i % 2 ? 0.35f : -0.25f);
        const Vec3 p0 = at(u, z0 + v, -0.02f), p1 = at(u + du, z0 + v + step, -0.02f);
        const Vec3 sideways = along * 0.05f;
        m.quad(p0 - sideways, p0 + sideways, p1 + sideways, p1 - sideways, kCrack);
        u += du;
        v += step;
    }
}

// The paint of the shutters, flower boxes and lamps, by detail variant.
constexpr MeshColour kDetailPaints[5] = {{0.20f, 0.34f, 0.22f}, {0.22f, 0.30f, 0.44f}, {0.42f, 0.26f, 0.16f},
                                         {0.55f, 0.55f, 0.52f}, {0.50f, 0.18f, 0.14f}};

// A detail model of the variant: the data's, else the shape it is made from,
// made once and shared.
WallModelRef detailModel(uint32_t variant, bool door, float storeyHeight) {
    const std::string name = detailModelName(variant, door);
    if (WallModelRef m = dataWallModel(name)) return m;
    static std::mutex guard;
    static std::map<std::string, WallModelRef> made;
    const std::string key = name + "|" + std::to_string(storeyHeight);
    std::lock_guard<std::mutex> lock(guard);
    auto it = made.find(key);
    if (it == made.end()) {
        WallModel shape = makeDetailModel(variant, door, storeyHeight);
        shape.name = name;
        it = made.emplace(key, std::make_shared<const WallModel>(std::move(shape))).first;
    }
    return it->second;
}

void writeOpeningDetails(MeshWriter& m, const Building& b, const Building::Wall& w, int32_t storey,
                         const Vec3& middle, const Vec3& along, const Vec3& outward, float z0, float length,
                         const FacadePalette& palette) {
    const uint32_t variant = std::clamp(b.variant, 1u, 10u);
    const MeshColour paint = kDetailPaints[(variant - 1) % 5];
    for (const WallDetailPlace& place : wallDetailPlaces(w.kind, length, b.storeyHeight)) {
        const WallModelRef model = detailModel(variant, place.door, b.storeyHeight);
        const Vec3 at = middle + along * (place.along - 0.5f * length);
        for (WallNode n : {WallNode::Wall, WallNode::Detail}) {
            const bool painted = n == WallNode::Wall;
            m.use(painted ? BuildingSurface::Plain : BuildingSurface::Detail);
            m.place(MeshPiece::WallDetail, storey, w.side);
            for (const WallModelTriangle& t : model->nodes[size_t(n)]) {
                Vec3 p[3];
                for (size_t i = 0; i < 3; ++i)
                    p[i] = at + outward * t.p[i].x + along * t.p[i].y + Vec3(0.0f, 0.0f, z0 + t.p[i].z);
                m.triangleUv(p[0], p[1], p[2], t.uv, (painted ? paint : palette.frame).scaled(t.shade));
            }
        }
    }
}

// How much of a storey stands: all of it, or a partly fallen one.
enum class StoreyStanding : uint8_t { Whole, Fallen };

void writeWall(MeshWriter& m, BuildingMesh& mesh, const Building& b, const Building::Wall& w, int32_t storey,
               float z0, StoreyStanding standing, const FacadePalette& palette) {
    const Vec3 a = b.corners[w.side], c = b.corners[(w.side + 1) % 4];
    Vec3 along = c - a;
    const float length = std::sqrt(along.x * along.x + along.y * along.y);
    if (!(length > 0.0f)) return;
    along = Vec3(along.x / length, along.y / length, 0.0f);
    const Vec3 outward = b.wallPlanes[w.side].normal;
    const Vec3 middle((a.x + c.x) * 0.5f, (a.y + c.y) * 0.5f, 0.0f);
    const bool cracked = w.damage >= b.crackThreshold() && w.kind != kWallKindBlownOut;
    const MeshColour wall = cracked ? palette.wall.scaled(0.9f) : palette.wall;
    const WallParts parts = resolveWallParts(b, w, storey);
    if (standing == StoreyStanding::Fallen) {
        // A storey that has partly fallen shows its replacement wall.
        if (parts.rubbleModel)
            writeWallPart(m, b, *parts.rubbleModel, WallPartRole::RubbleWall, w.kind, storey, w.side, middle, along,
                          outward, z0, wall, palette);
        return;
    }
    if (parts.model) {
        writeWallPart(m, b, *parts.model, WallPartRole::Wall, w.kind, storey, w.side, middle, along, outward, z0, wall,
                      palette);
        mesh.openings += parts.model->openings();
        mesh.panes += parts.model->panes();
    }
    if (cracked) {
        const Vec3 origin(a.x, a.y, 0.0f);
        writeCrack(m, origin, along, outward, length, storey, w.side, z0, b.storeyHeight);
    }
    // The windows' and doors' further detail of the building's variant.
    if (parts.model) writeOpeningDetails(m, b, w, storey, middle, along, outward, z0, length, palette);
    // A balcony before the wall of an upper storey.
    if (parts.balconyModel && storey > 0)
        writeWallPart(m, b, *parts.balconyModel, WallPartRole::Balcony, w.kind, storey, w.side, middle, along, outward,
                      z0, wall, palette);
}

// The low wall round a roof level of its own: no model, the footprint's side.
void writeParapet(MeshWriter& m, const Building& b, const Building::Wall& w, int32_t storey, float z0,
                  const FacadePalette& palette) {
    const Vec3 a = b.corners[w.side], c = b.corners[(w.side + 1) % 4];
    Vec3 along = c - a;
    const float length = std::sqrt(along.x * along.x + along.y * along.y);
    if (!(length > 0.0f)) return;
    along = Vec3(along.x / length, along.y / length, 0.0f);
    const WallModel parapet = makeWallModel(length, 1.0f, kWallKindParapet, false);
    writeWallPart(m, b, parapet, WallPartRole::Parapet, kWallKindParapet, storey, w.side,
                  Vec3((a.x + c.x) * 0.5f, (a.y + c.y) * 0.5f, 0.0f), along, b.wallPlanes[w.side].normal, z0,
                  palette.wall, palette);
}

// The floor of a level left open to the sky.
// Floor and roof pictures span 2 m by 2 m.
const UvFrame kGroundFrame{Vec3(), Vec3(0.5f, 0.0f, 0.0f), Vec3(0.0f, 0.5f, 0.0f)};

void writeOpenFloor(MeshWriter& m, const Building& b, float z) {
    m.use(BuildingSurface::Floor, kGroundFrame);
    m.place(MeshPiece::Ruin);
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
    m.place(MeshPiece::Roof);
    if (style.extraLevel || rise < 0.3f) {
        m.use(cover, kGroundFrame);
        m.quad(c[0], c[1], c[2], c[3], palette.roof.scaled(0.8f));
        return;
    }
    const RoofParts parts = resolveRoofParts(b);
    const WallModelRef& model = broken && parts.damagedRoof ? parts.damagedRoof : parts.roof;
    if (!model) return;
    // The model's x runs along the footprint's width (its depth for the twin
    // footprint's model turned onto this one), y along its depth, from the
    // middle of the footprint at the eaves.
    const Vec3 centre = (c[0] + c[2]) * 0.5f;
    Vec3 x = c[1] - c[0], y = c[3] - c[0];
    x = x * (1.0f / std::max(x.length(), 1e-3f));
    y = y * (1.0f / std::max(y.length(), 1e-3f));
    if (parts.quarterTurn) {
        const Vec3 t = x;
        x = y;
        y = t * -1.0f;
    }
    const NodeLook looks[size_t(WallNode::Count)] = {
        {cover, palette.roof},                                        // the slopes
        {BuildingSurface::Ceiling, kDarkInterior},                    // the open attic's ceiling
        {BuildingSurface::ExteriorMiddle, palette.wall},              // the gable ends
        {}, {}, {}, {}};
    for (WallNode n : {WallNode::Wall, WallNode::WallInterior, WallNode::Detail}) {
        const NodeLook& look = looks[size_t(n)];
        m.use(look.surface, {}, n == WallNode::WallInterior);
        m.place(n == WallNode::WallInterior ? MeshPiece::RoofInside : MeshPiece::Roof);
        for (const WallModelTriangle& t : model->nodes[size_t(n)]) {
            Vec3 p[3];
            for (size_t i = 0; i < 3; ++i) p[i] = centre + x * t.p[i].x + y * t.p[i].y + Vec3(0.0f, 0.0f, t.p[i].z);
            m.triangleUv(p[0], p[1], p[2], t.uv, look.colour.scaled(t.shade));
        }
    }
}

void writeRubbleHeap(MeshWriter& m, const Building& b, const FacadePalette& palette) {
    const float base = b.baseHeight();
    const Vec3 centre = (b.corners[0] + b.corners[2]) * 0.5f;
    const float layers[3][2] = {{0.15f, 0.7f}, {0.25f, 0.55f}, {0.4f, 0.45f}};  // inset share, height
    float z = base;
    m.place(MeshPiece::Ruin);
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

// The storeys' floors and ceilings, a little inside the walls: each storey's
// floor, and the ceiling over a storey with the floor above it (the top
// storey's ceiling goes with the roof, so an opened house shows its top
// storey from above).
void writeRooms(MeshWriter& m, const Building& b, int32_t standing, bool roofed) {
    const float base = b.baseHeight(), h = b.storeyHeight;
    const Vec3 centre = (b.corners[0] + b.corners[2]) * 0.5f;
    Vec3 c[4];
    for (int k = 0; k < 4; ++k) {
        const Vec3 in = centre - b.corners[k];
        const float len = std::max(Vec3(in.x, in.y, 0.0f).length(), 1e-3f);
        c[k] = b.corners[size_t(k)] + Vec3(in.x, in.y, 0.0f) * (0.05f / len);
    }
    auto level = [&](float z) {
        std::array<Vec3, 4> q;
        for (int k = 0; k < 4; ++k) q[size_t(k)] = Vec3(c[k].x, c[k].y, z);
        return q;
    };
    for (int32_t s = 0; s < standing; ++s) {
        const auto floor = level(base + float(s) * h + (s == 0 ? 0.005f : 0.0f));
        m.use(BuildingSurface::Floor, kGroundFrame, true);
        m.place(MeshPiece::Floor, s);
        m.quad(floor[0], floor[1], floor[2], floor[3], kRubble.scaled(0.7f));
        const bool top = s + 1 >= standing;
        if (top && !roofed) continue;
        const auto ceiling = level(base + float(s + 1) * h - 0.02f);
        m.use(BuildingSurface::Ceiling, kGroundFrame, true);
        if (top) m.place(MeshPiece::RoofInside);
        else m.place(MeshPiece::Floor, s + 1);
        m.quad(ceiling[3], ceiling[2], ceiling[1], ceiling[0], kDarkInterior);
    }
}

// The wall seen from afar: one flat quad over its storey wearing the
// storey's outside picture, 4 m by one storey as on the wall models.
void writeShell(MeshWriter& m, const Building& b, const Building::Wall& w, int32_t storey, float z0) {
    const Vec3 a = b.corners[w.side], c = b.corners[(w.side + 1) % 4];
    const Vec3 along = Vec3(c.x - a.x, c.y - a.y, 0.0f);
    const float length = along.length();
    if (!(length > 0.0f)) return;
    const Vec3 unit = along * (1.0f / length);
    m.use(exteriorOf(b, storey), UvFrame{Vec3(a.x, a.y, z0), unit * 0.25f, kUp * (1.0f / b.storeyHeight)});
    m.place(MeshPiece::Shell, storey, w.side);
    const Vec3 p0(a.x, a.y, z0), p1(c.x, c.y, z0), up(0.0f, 0.0f, b.storeyHeight);
    m.quad(p0, p1, p1 + up, p0 + up, kFacadePalettes[facadeStyleNumber(b) - 1].wall);
}

// A model building's model put on the map: turned by the orientation about
// its origin and stood at the footprint's centre on the base.
struct ModelPlacement {
    Vec3 centre;
    float c = 1.0f, s = 0.0f;
    Vec3 operator()(const Vec3& p) const { return centre + Vec3(c * p.x - s * p.y, s * p.x + c * p.y, p.z); }
};

ModelPlacement placementOf(const Building& b) {
    ModelPlacement at;
    at.centre = (b.corners[0] + b.corners[2]) * 0.5f;
    at.centre.z = b.baseHeight();
    const float angle = float(b.orientation % 8) * 0.785398163f;
    at.c = std::cos(angle);
    at.s = std::sin(angle);
    return at;
}

void writeModelNode(MeshWriter& m, const ModelPlacement& at, const BuildingModelNode& node, int32_t variant,
                    const MeshColour& colour, bool inside = false) {
    m.useNamed(modelTextureName(node.texture, variant), inside);
    for (const WallModelTriangle& t : node.triangles)
        m.triangleUv(at(t.p[0]), at(t.p[1]), at(t.p[2]), t.uv, colour.scaled(t.shade));
}

// A model building from its model's nodes: each standing storey's walls with
// their doors, windows, trim and inner faces, a blown-out wall as what stands
// of it, the floors, the first fallen storey's stubs, and the roof (broken in
// state 1) with its attic, gables and tower; the far form beside them.
void writeModelBuilding(MeshWriter& m, const Building& b, const FacadePalette& palette) {
    const BuildingModelRef model = resolveBuildingModel(b.modelId, false);
    if (!model) return;
    const ModelPlacement at = placementOf(b);
    const int32_t variant = modelTextureVariant(b);
    const int32_t S = b.storeyCountValue, records = int32_t(b.storeys.size());
    int32_t whole = S;
    bool part = false;
    if (b.state == 2) {
        whole = S - 1;
        part = true;
    } else if (b.state == 3) {
        whole = std::max(S - 2, 0);
        part = S >= 2;
    }
    for (int32_t s = 0; s < records && s <= whole; ++s) {
        const bool fallen = s == whole;
        if (fallen && !part) break;
        for (uint32_t side = 0; side < 4; ++side) {
            const Building::Wall& w = b.storeys[size_t(s)].walls[side];
            const std::string name = modelWallNodeName(b.orientation, side, s);
            const BuildingModelNode* wall = model->find(name);
            if (!wall) continue;
            const std::vector<const BuildingModelNode*> children = model->childrenOf(name);
            const bool blown = w.kind == kWallKindBlownOut;
            if (fallen || blown) {
                // Only the broken lower wall stands.
                for (const BuildingModelNode* c : children)
                    if (c->name == "damaged-wall") {
                        m.place(fallen ? MeshPiece::Ruin : MeshPiece::WallFace, fallen ? -1 : s, int32_t(side));
                        writeModelNode(m, at, *c, variant, palette.wall.scaled(0.85f));
                    }
                continue;
            }
            m.place(MeshPiece::WallFace, s, int32_t(side));
            writeModelNode(m, at, *wall, variant, palette.wall);
            for (const BuildingModelNode* c : children) {
                const WallNode role = modelWallChild(c->name);
                if (role == WallNode::Count) continue;
                const NodeLook look = nodeLook(role, WallPartRole::Wall, w.kind, s, palette.wall, palette);
                m.place(pieceOf(role, WallPartRole::Wall, w.kind), s, int32_t(side));
                writeModelNode(m, at, *c, variant, look.colour, role == WallNode::WallInterior);
            }
            if (w.damage >= b.crackThreshold()) {
                const Vec3 a = b.corners[side], e = b.corners[(side + 1) % 4];
                Vec3 along(e.x - a.x, e.y - a.y, 0.0f);
                const float length = along.length();
                if (length > 0.0f)
                    writeCrack(m, Vec3(a.x, a.y, 0.0f), along * (1.0f / length), b.wallPlanes[side].normal, length, s,
                               side, b.baseHeight() + float(s) * b.storeyHeight, b.storeyHeight);
            }
        }
        if (fallen) continue;
        if (const BuildingModelNode* level = model->find(modelLevelNodeName(s))) {
            m.place(MeshPiece::Floor, s);
            writeModelNode(m, at, *level, variant, kRubble.scaled(0.7f), true);
        }
    }
    if (b.state >= 2) {
        writeOpenFloor(m, b, b.baseHeight() + float(std::min(whole, records)) * b.storeyHeight + 0.05f);
    } else if (const BuildingModelNode* roof = model->find("roof")) {
        const BuildingModelNode* cover = roof;
        if (b.state == 1)
            for (const BuildingModelNode* c : model->childrenOf("roof"))
                if (c->name == "damaged-roof") cover = c;
        m.place(MeshPiece::Roof);
        writeModelNode(m, at, *cover, variant, palette.roof);
        for (const BuildingModelNode* c : model->childrenOf("roof")) {
            if (c->name == "damaged-roof") continue;
            const bool attic = c->name == "roof-interior";
            m.place(attic ? MeshPiece::RoofInside : MeshPiece::Roof);
            writeModelNode(m, at, *c, variant, attic ? kDarkInterior : palette.wall, attic);
        }
    }
    if (const BuildingModelRef far = resolveBuildingModel(b.modelId, true); far && b.state <= 1) {
        m.place(MeshPiece::Far);
        for (const BuildingModelNode& node : far->nodes)
            writeModelNode(m, at, node, variant, node.name == "roof" ? palette.roof : palette.wall);
    }
}

// Plain faces that stand in for the house's mass in the shadow map: a ring of
// walls round the outline through each corner and the points 30 % along its
// sides, from 1 m under the base to the silhouette's top, and a lid over the
// inner outline.
void writeSilhouette(MeshWriter& m, const Building& b) {
    const std::vector<Vec3> outline = silhouetteOutline(b);
    const float bottom = b.baseHeight() - 1.0f, top = silhouetteTop(b);
    m.use(BuildingSurface::Plain);
    m.place(MeshPiece::Silhouette);
    const MeshColour grey{0.3f, 0.3f, 0.3f};
    for (size_t i = 0; i < 12; ++i) {
        const Vec3& a = outline[i];
        const Vec3& c = outline[(i + 1) % 12];
        m.quad(Vec3(a.x, a.y, bottom), Vec3(c.x, c.y, bottom), Vec3(c.x, c.y, top), Vec3(a.x, a.y, top), grey);
    }
    Vec3 lid[4];
    for (size_t k = 0; k < 4; ++k) lid[k] = Vec3(outline[12 + k].x, outline[12 + k].y, top);
    m.quad(lid[0], lid[1], lid[2], lid[3], grey);
}

}  // namespace

FacadeStyle facadeStyleOf(int32_t facade) { return FacadeStyle(uint32_t(std::max(facade, 1) - 1) % 3); }

int32_t facadePictureNumber(const Building& b) {
    // A model building's facade is its texture variant: its look follows the model.
    return b.isModelBuilding() ? buildingModelFacadeStyle(b.modelId) : std::max(b.facade, 1);
}

int32_t facadeStyleNumber(const Building& b) { return int32_t(facadeStyleOf(facadePictureNumber(b))) + 1; }

uint32_t roofTextureGroup(const Building& b) {
    const uint32_t group = roofStyleOf(b.roofStyle).textureGroup;
    return group != 0 ? group : uint32_t(facadePictureNumber(b));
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
    const std::string n = std::to_string(facadePictureNumber(b)), f = "facade" + n + "-";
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
        case BuildingSurface::RubbleWallDetail: return "rubblewalldetail";
        case BuildingSurface::Count: break;
    }
    return {};
}

std::vector<std::string> facadeTextureNames(int32_t style, uint32_t roofGroup) {
    const std::string n = std::to_string(style), f = "facade" + n + "-", roof = "roof" + std::to_string(roofGroup);
    return {f + "exterior-single", f + "exterior-bottom", f + "exterior-middle", f + "exterior-top", f + "interior",
            f + "detail", "door " + n, "window " + n, "window " + n + "u", "longwindow " + n, "longwindow " + n + "u",
            "balcony" + n, roof, roof + "-damage", "floor", "ceiling", kGroundRubbleTexture, "rubblewalldetail"};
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
    mix(b.orientation);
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
    writeSilhouette(m, b);
    if (b.isRubble()) {
        writeRubbleHeap(m, b, palette);
        return;
    }
    if (b.isModelBuilding()) {
        writeModelBuilding(m, b, palette);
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
        for (const Building::Wall& w : b.storeys[size_t(s)].walls) {
            writeWall(m, out, b, w, s, base + float(s) * h, StoreyStanding::Whole, palette);
            writeShell(m, b, w, s, base + float(s) * h);
        }
    writeRooms(m, b, std::min(whole, records), b.state <= 1);
    if (part > 0.0f && whole < records) {
        for (const Building::Wall& w : b.storeys[size_t(whole)].walls)
            writeWall(m, out, b, w, whole, base + float(whole) * h, StoreyStanding::Fallen, palette);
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
        for (const Building::Wall& w : b.storeys[size_t(S)].walls) writeParapet(m, b, w, S, eaves, palette);
    writeRoof(m, b, eaves, b.state == 1, palette);
}

}  // namespace

float silhouetteTop(const Building& b) {
    const float base = b.baseHeight();
    if (b.state <= 1) return base + 0.99f * b.topHeight(false) + 0.01f * b.topHeight(true);
    return base + b.topHeight(true);
}

std::vector<Vec3> silhouetteOutline(const Building& b) {
    std::vector<Vec3> out;
    out.reserve(16);
    for (size_t k = 0; k < 4; ++k) {
        const Vec3 a = b.corners[k], c = b.corners[(k + 1) % 4];
        out.push_back(a);
        out.push_back(a + (c - a) * 0.3f);
        out.push_back(a + (c - a) * 0.7f);
    }
    for (size_t k = 0; k < 4; ++k) {
        const Vec3 a = b.corners[k], next = b.corners[(k + 1) % 4], previous = b.corners[(k + 3) % 4];
        out.push_back(a + (next - a) * 0.015f + (previous - a) * 0.015f);
    }
    return out;
}

void buildBuildingMesh(const Building& b, BuildingMesh& out) {
    out.openings = out.panes = 0;
    out.signature = buildingLookSignature(b);
    MeshWriter m(buildingTexturesAvailable(b));
    buildShape(m, b, out);
    m.finish(b, out);
}
