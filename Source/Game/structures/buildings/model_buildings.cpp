/*
 * Supplies the 3D model of a building as a flat list of named nodes, linked by parent name, with
 * their triangles and textures. resolveBuildingModel() takes a model read from the data if there
 * is one, and otherwise has makeBuildingModel() put one together from the catalogue row, the
 * footprint and the roof style, and keeps it. Both near and far forms are made this way. The node
 * and texture names are the contract with the users of a model: the naming functions here have to
 * spell them as makeBuildingModel() does.
 */
#include "structures/buildings/model_buildings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "core/io/resource_manager.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_node.h"
#include "map/build/map_records.h"
#include "structures/building.h"
#include "structures/buildings/building_tables.h"
#include "structures/facade_catalogue.h"

namespace {

constexpr float kStoreyHeight = 2.5f;
// Starts with left, while the catalogue's sides start with front; catalogueSideNameIndex() bridges
// the two orders.
constexpr const char* kSideNames[4] = {"left", "front", "right", "rear"};

// The look of each kind: the facade style its doors, windows, trim and rooms
// borrow, how steep its roof is against the roof style's height, and whether
// a tower stands at its front.
struct KindLook {
    const char* name;
    // Ends up in the texture names of the wall parts: style 3 gives "door 3" and "facade3-detail".
    int32_t facadeStyle;
    float roofShare;
    bool tower;
};
// Indexed directly by BuildingModelKind, so the rows have to stay in the order of that enum.
constexpr KindLook kKindLooks[size_t(BuildingModelKind::Count)] = {
    {"farmhouse", 3, 1.0f, false},
    {"barn", 2, 1.25f, false},
    {"church", 1, 1.2f, true},
    {"shed", 3, 0.45f, false},
    {"workshop", 2, 0.7f, false},
};

// Builds the model in its own frame: a storey's wall on a side put from the
// wall model's frame (x outward, y along from the middle, z up).
class ModelWriter {
public:
    // The nodes are handed out by reference while later ones are added: room
    // for every node a model can have is made first.
    static constexpr size_t kMostNodes = 256;
    // A near model of three storeys needs at most 1 + 4 * (1 + 6 + 1) = 33 nodes a storey and six
    // for roof and tower, 105 in all. New parts have to stay within the reserve.
    explicit ModelWriter(BuildingModel& m) : model(m) { model.nodes.reserve(kMostNodes); }
    BuildingModelNode& node(const std::string& name, const std::string& parent, const std::string& texture) {
        if (model.nodes.size() >= kMostNodes) std::abort();  // a model beyond the room made would move its nodes
        model.nodes.push_back(BuildingModelNode{name, parent, texture, {}});
        return model.nodes.back();
    }
    static void put(BuildingModelNode& n, const std::vector<WallModelTriangle>& tris, const Vec3& middle,
                    const Vec3& outward, const Vec3& along, float z0) {
        // Works on a copy of the triangle, so the wall model can be put again elsewhere. With
        // middle (4, 0, 0), outward +x, along +y and z0 2.5, the point (0, 1, 1) lands at (4, 1,
        // 3.5).
        for (WallModelTriangle t : tris) {
            for (Vec3& p : t.p) p = middle + outward * p.x + along * p.y + Vec3(0.0f, 0.0f, z0 + p.z);
            n.triangles.push_back(t);
        }
    }
    static void quad(BuildingModelNode& n, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                     float uScale, float vScale, float shade = 1.0f) {
        // Split along the diagonal a-c, with u growing from a to b and v from a to d. The order of
        // the corners decides which way the face looks: counter-clockwise as seen from its front.
        WallModelTriangle t0, t1;
        t0.p = {a, b, c};
        t0.uv = {0.0f, 0.0f, uScale, 0.0f, uScale, vScale};
        t1.p = {a, c, d};
        t1.uv = {0.0f, 0.0f, uScale, vScale, 0.0f, vScale};
        t0.shade = t1.shade = shade;
        n.triangles.push_back(t0);
        n.triangles.push_back(t1);
    }
    // A box's four sides and its top, the sides' pictures a storey high.
    static void box(BuildingModelNode& n, float x0, float y0, float x1, float y1, float z0, float z1) {
        const Vec3 c[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
        // The side pictures repeat every 4 m along and every 2.5 m up, so a box 10 m high runs v
        // from 0 to -4. The bottom is left open.
        const float rise = (z1 - z0) / kStoreyHeight;
        for (int k = 0; k < 4; ++k) {
            const Vec3 a = c[k], b = c[(k + 1) % 4];
            const float len = (b - a).length() / 4.0f;
            quad(n, a + Vec3(0, 0, z0), b + Vec3(0, 0, z0), b + Vec3(0, 0, z1), a + Vec3(0, 0, z1), len, -rise, 0.92f);
        }
        quad(n, c[0] + Vec3(0, 0, z1), c[1] + Vec3(0, 0, z1), c[2] + Vec3(0, 0, z1), c[3] + Vec3(0, 0, z1),
             (x1 - x0) / 4.0f, (y1 - y0) / 4.0f);
    }
    // A pyramid over a square from its eaves to its point.
    static void spire(BuildingModelNode& n, float x0, float y0, float x1, float y1, float z0, float height) {
        // Counter-clockwise from above, as in box(), so that the four faces look outward.
        const Vec3 c[4] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}};
        const Vec3 top(0.5f * (x0 + x1), 0.5f * (y0 + y1), z0 + height);
        for (int k = 0; k < 4; ++k) {
            WallModelTriangle t;
            t.p = {c[k], c[(k + 1) % 4], top};
            t.uv = {0.0f, 0.0f, 1.5f, 0.0f, 0.75f, height / 2.0f};
            n.triangles.push_back(t);
        }
    }

private:
    BuildingModel& model;
};

// The sides in the model's frame, in the catalogue's order (front, right,
// rear, left): the outward direction of each.
const Vec3 kOutward[4] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
// The catalogue's side k is named by the orientation's count as index k + 1.
uint32_t catalogueSideNameIndex(uint32_t k) { return (k + 1) % 4; }

// Along the wall, seen from outside from its start to its end: the outward
// direction turned a quarter to the left, as the footprint's sides run.
Vec3 alongOf(const Vec3& outward) { return Vec3(-outward.y, outward.x, 0.0f); }

// The wall seen from the rooms: its face (without the reveals) again just
// behind the openings' backs, turned inward.
void addInnerFace(WallModel& shape) {
    constexpr float kInnerFaceDepth = 0.27f;
    std::vector<WallModelTriangle>& inner = shape.nodes[size_t(WallNode::WallInterior)];
    for (const WallModelTriangle& t : shape.nodes[size_t(WallNode::Wall)]) {
        // Triangles with a corner off the wall plane x = 0 are the reveals; they are left out, so
        // the copy is a flat sheet with the same openings.
        if (std::fabs(t.p[0].x) > 1e-3f || std::fabs(t.p[1].x) > 1e-3f || std::fabs(t.p[2].x) > 1e-3f) continue;
        WallModelTriangle back = t;
        const Vec3 shift(-kInnerFaceDepth, 0.0f, 0.0f);
        // Swapping the second and third corner turns the face round; the uv pairs below are
        // swapped with them, or the picture would be sheared.
        back.p = {t.p[0] + shift, t.p[2] + shift, t.p[1] + shift};
        back.uv = {t.uv[0], t.uv[1], t.uv[4], t.uv[5], t.uv[2], t.uv[3]};
        inner.push_back(back);
    }
}

// Count stands for no match. Index 0 is passed over, so its name gives Count as well.
WallNode wallNodeOfName(const std::string& name) {
    for (size_t i = 1; i < size_t(WallNode::Count); ++i)
        if (name == wallNodeName(WallNode(i))) return WallNode(i);
    return WallNode::Count;
}

}  // namespace

// The first node of that name wins. Part names such as "damaged-wall" repeat under each wall, so a
// certain wall's part has to be looked up through childrenOf(). The pointer goes stale when nodes
// are added or the model is destroyed.
const BuildingModelNode* BuildingModel::find(const std::string& n) const {
    for (const BuildingModelNode& node : nodes)
        if (node.name == n) return &node;
    return nullptr;
}

// An empty name gives the top nodes, as these have an empty parent.
std::vector<const BuildingModelNode*> BuildingModel::childrenOf(const std::string& n) const {
    std::vector<const BuildingModelNode*> out;
    for (const BuildingModelNode& node : nodes)
        if (node.parent == n) out.push_back(&node);
    return out;
}

size_t BuildingModel::triangleCount() const {
    size_t n = 0;
    for (const BuildingModelNode& node : nodes) n += node.triangles.size();
    return n;
}

// A model without a base (negative) owns its textures; the others borrow those of their base
// model, and with them its kind.
int32_t buildingTextureOwner(int32_t modelId) {
    const int32_t base = buildingModelBase(modelId);
    return base >= 0 ? base : modelId;
}

BuildingModelKind buildingModelKindOf(int32_t modelId) {
    const int32_t owner = std::max(buildingTextureOwner(modelId), 0);
    // The last two digits plus the hundreds, wrapped to the number of kinds: owner 237 gives 37 +
    // 2 = 39, and 39 % 5 = 4, the workshop. The owner was held at 0 or above because a negative
    // sum would turn into a huge unsigned number.
    return BuildingModelKind(uint32_t(owner % 100 + owner / 100) % uint32_t(BuildingModelKind::Count));
}

const char* buildingModelKindName(BuildingModelKind kind) {
    return kind < BuildingModelKind::Count ? kKindLooks[size_t(kind)].name : "";
}

int32_t buildingModelFacadeStyle(int32_t modelId) { return kKindLooks[size_t(buildingModelKindOf(modelId))].facadeStyle; }

std::string buildingModelName(int32_t modelId) {
    char text[24];
    // Three digits are what modelTextureName() looks for: id 7 gives "building007". Ids outside 0
    // to 999 are clamped, so 1200 shares the name of 999.
    std::snprintf(text, sizeof text, "building%03d", std::clamp(modelId, 0, 999));
    return text;
}

std::string buildingFarModelName(int32_t modelId) { return buildingModelName(modelId) + "-lod-1"; }

std::vector<int32_t> catalogueModelIds() {
    std::vector<int32_t> ids;
    // Row 0 means the id has no catalogue entry. The list comes out in ascending order.
    for (int32_t id = 0; id < kCatalogueIdCount; ++id)
        if (buildingCatalogueRowOf(id) != 0) ids.push_back(id);
    return ids;
}

const char* modelSideName(uint32_t index) { return kSideNames[index % 4]; }

std::string modelWallNodeName(uint32_t orientation, uint32_t side, int32_t storey) {
    // Turns the orientation into the name index of side 0: orientation 5 gives (9 - 5) / 2 = 2,
    // right, so side 1 is the rear. The min keeps the unsigned subtraction from wrapping below
    // zero.
    const uint32_t first = (9u - std::min(orientation, 9u)) / 2u;
    return std::string("wall-") + modelSideName(first + side) + "-level " + std::to_string(storey);
}

std::string modelLevelNodeName(int32_t storey) { return "level " + std::to_string(storey); }

std::string buildingWallTexture(int32_t modelId) { return buildingModelName(buildingTextureOwner(modelId)); }
std::string buildingRoofTexture(int32_t modelId) { return buildingModelName(buildingTextureOwner(modelId)) + "-roof"; }

std::string modelTextureName(const std::string& texture, int32_t variant) {
    // Decides whether a texture comes in variants. "building012-roof" with variant 1 becomes
    // "building012-roof (01)", while "door 3" or "floor" is returned as it stands. The length is
    // tested first, so that indices 8 to 10 exist.
    const bool numbered = texture.size() >= 11 && texture.compare(0, 8, "building") == 0 &&
                          std::isdigit(uint8_t(texture[8])) && std::isdigit(uint8_t(texture[9])) &&
                          std::isdigit(uint8_t(texture[10]));
    if (!numbered) return texture;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, " (%02d)", std::clamp(variant, 0, 99));
    return texture + suffix;
}

int32_t modelTextureVariant(const Building& b) {
    int32_t variant = b.facade;
    // A facade the model's entry does not list is folded onto one it does: facade 5 with three
    // variants takes index 5 % 3 = 2. Without an entry the facade number is used unchanged.
    if (const ModelTextureVariants* entry = findModelTextureVariants(modelTextureVariantTable, b.modelId);
        entry && !entry->variants.empty() &&
        std::find(entry->variants.begin(), entry->variants.end(), variant) == entry->variants.end())
        variant = entry->variants[size_t(std::max(variant, 0)) % entry->variants.size()];
    const ResourceManager* resources = ResourceManager::current();
    const std::string wall = buildingWallTexture(b.modelId);
    // Falls back to variant 1 if the wanted wall picture is missing and number 1 exists; if both
    // are missing, the wanted variant stays.
    if (resources && !resources->hasBitmap(modelTextureName(wall, variant)) &&
        resources->hasBitmap(modelTextureName(wall, 1)))
        return 1;
    return variant;
}

BuildingModel makeBuildingModel(int32_t modelId, bool far) {
    BuildingModel model;
    model.name = far ? buildingFarModelName(modelId) : buildingModelName(modelId);
    const BuildingCatalogueRow& row = buildingCatalogueRow(buildingCatalogueRowOf(modelId));
    // An id without a catalogue row gives a model with a name but no nodes, not a null.
    if (row.index == 0) return model;
    const BuildingFootprint& f = footprintOf(row.footprintType);
    const KindLook& look = kKindLooks[size_t(buildingModelKindOf(modelId))];
    // The model's x runs along the footprint's depth (its front looks along
    // +x), its y along the width.
    const float W = 4.0f * float(f.width), D = 4.0f * float(f.depth);
    // Indexed by catalogue side like kOutward: front and rear lie half the depth from the centre
    // and are as long as the width, right and left the other way round.
    const float halfLen[4] = {0.5f * D, 0.5f * W, 0.5f * D, 0.5f * W};  // distance of each side from the centre
    const float sideLen[4] = {W, D, W, D};
    // At least one storey, so there is always a wall to carry the roof, and at most the three the
    // row's wall sections are read for.
    const int32_t storeys = int32_t(std::clamp<uint32_t>(row.levelCount, 1, 3));
    const float eaves = float(storeys) * kStoreyHeight;
    // Never flatter than 0.8 m, even for a roof style without height: 1.5 m on a shed gives 0.675
    // and is raised to 0.8.
    const float rise = std::max(0.8f, roofStyleOf(uint32_t(row.roofStyle)).height * look.roofShare);
    const std::string wallTex = buildingWallTexture(modelId), roofTex = buildingRoofTexture(modelId);
    const std::string n = std::to_string(look.facadeStyle);
    ModelWriter w(model);

    if (far) {
        // The far form: the walls as plain faces, the roof and the tower.
        BuildingModelNode& walls = w.node("building", "", wallTex);
        for (int32_t s = 0; s < storeys; ++s)
            for (uint32_t k = 0; k < 4; ++k) {
                const Vec3 out = kOutward[k], along = alongOf(out), mid = out * halfLen[k];
                // From outside, a is the left end of the wall and b the right one.
                const Vec3 a = mid - along * (0.5f * sideLen[k]), b = mid + along * (0.5f * sideLen[k]);
                const float z0 = float(s) * kStoreyHeight, z1 = z0 + kStoreyHeight;
                w.quad(walls, a + Vec3(0, 0, z0), b + Vec3(0, 0, z0), b + Vec3(0, 0, z1), a + Vec3(0, 0, z1),
                       sideLen[k] / 4.0f, -1.0f);
            }
        const WallModel roof = makeRoofModel(D, W, rise, false);
        // The walls reference is still used after this node is added, which works because
        // ModelWriter reserved the room beforehand.
        BuildingModelNode& cover = w.node("roof", "building", roofTex);
        ModelWriter::put(cover, roof.nodes[size_t(WallNode::Wall)], Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), eaves);
        // The gables go into the walls' node because they wear the wall texture, not the roof's.
        ModelWriter::put(walls, roof.nodes[size_t(WallNode::Detail)], Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0),
                         eaves);
        if (look.tower) {
            // The tower is 3.6 m square and stands 0.15 m proud of the front: a depth of 8 m puts
            // it from x 0.55 to 4.15. The near form below repeats these numbers and has to change
            // with them, or the tower would jump between the two forms.
            const float x1 = 0.5f * D + 0.15f, x0 = x1 - 3.6f, top = eaves + rise + 5.0f;
            w.box(walls, x0, -1.8f, x1, 1.8f, 0.0f, top);
            w.spire(cover, x0, -1.8f, x1, 1.8f, top, 6.0f);
        }
        return model;
    }

    for (int32_t s = 0; s < storeys; ++s) {
        const float z0 = float(s) * kStoreyHeight;
        // The storey's floor.
        BuildingModelNode& level = w.node(modelLevelNodeName(s), "", "floor");
        // The inset keeps the floor's edges off the wall planes, and the ground floor is lifted 5
        // mm off z = 0.
        const float inset = 0.05f, fz = z0 + (s == 0 ? 0.005f : 0.0f);
        w.quad(level, Vec3(-0.5f * D + inset, -0.5f * W + inset, fz), Vec3(0.5f * D - inset, -0.5f * W + inset, fz),
               Vec3(0.5f * D - inset, 0.5f * W - inset, fz), Vec3(-0.5f * D + inset, 0.5f * W - inset, fz),
               (D - 2 * inset) / 2.0f, (W - 2 * inset) / 2.0f, 0.8f);
        for (uint32_t k = 0; k < 4; ++k) {
            const WallSection& section = row.walls[std::min(s, 2)][k];
            // A section with no facade (0 or less) takes wall kind 1, so each side of each storey
            // gets a wall.
            const uint32_t kind = uint32_t(std::max(section.facade, 1));
            const Vec3 out = kOutward[k], along = alongOf(out), mid = out * halfLen[k];
            // Has to match modelWallNodeName(), which spells the same name from an orientation:
            // side 0 on the ground storey is "wall-front-level 0".
            const std::string wallName =
                std::string("wall-") + modelSideName(catalogueSideNameIndex(k)) + "-level " + std::to_string(s);
            WallModel shape = makeWallModel(sideLen[k], kStoreyHeight, kind, false);
            // Comes before the parts are written, since the loop below skips a part without
            // triangles and would otherwise miss the inner face.
            addInnerFace(shape);
            ModelWriter::put(w.node(wallName, "", wallTex), shape.nodes[size_t(WallNode::Wall)], mid, out, along, z0);
            // In the order of WallNode. Doors and windows take "door 3" or "window 3" from the
            // facade style, the other parts "facade3-interior" or "facade3-detail".
            const char* textures[size_t(WallNode::Count)] = {"", "interior", "detail", "door", "door", "window",
                                                             "window"};
            for (size_t node = 1; node < size_t(WallNode::Count); ++node) {
                if (!shape.has(WallNode(node))) continue;
                const std::string t = textures[node];
                const std::string tex = t == "door" || t == "window" ? t + " " + n : "facade" + n + "-" + t;
                // The part is named by wallNodeName() so that modelWallChild() can turn the name
                // back into its WallNode.
                ModelWriter::put(w.node(wallNodeName(WallNode(node)), wallName, tex), shape.nodes[node], mid, out,
                                 along, z0);
            }
            // What stands of the wall when the storey has fallen or the wall is blown out.
            const WallModel stub = makeRubbleWallModel(sideLen[k], 0.5f * kStoreyHeight);
            // The stump, 1.25 m high, is in the model together with the whole wall; drawing all
            // nodes at once would show both.
            ModelWriter::put(w.node("damaged-wall", wallName, wallTex), stub.nodes[size_t(WallNode::Wall)], mid, out,
                             along, z0);
        }
    }
    // The roof over the top storey: its slopes, the broken slopes of a damaged
    // roof, the attic's ceiling, the gables and a church's tower.
    const WallModel roof = makeRoofModel(D, W, rise, false), broken = makeRoofModel(D, W, rise, true);
    const Vec3 centre(0, 0, 0), x(1, 0, 0), y(0, 1, 0);
    ModelWriter::put(w.node("roof", "", roofTex), roof.nodes[size_t(WallNode::Wall)], centre, x, y, eaves);
    // Shares the place of the whole roof, as a child of it, so the two are alternatives like the
    // wall and its stump.
    ModelWriter::put(w.node("damaged-roof", "roof", roofTex), broken.nodes[size_t(WallNode::Wall)], centre, x, y,
                     eaves);
    BuildingModelNode& attic = w.node("roof-interior", "roof", "ceiling");
    // The corners run clockwise seen from above, so the ceiling faces down into the top storey; it
    // hangs 2 cm below the eaves.
    w.quad(attic, Vec3(-0.5f * D, 0.5f * W, eaves - 0.02f), Vec3(0.5f * D, 0.5f * W, eaves - 0.02f),
           Vec3(0.5f * D, -0.5f * W, eaves - 0.02f), Vec3(-0.5f * D, -0.5f * W, eaves - 0.02f), D / 2.0f, W / 2.0f,
           0.5f);
    ModelWriter::put(w.node("gable", "roof", wallTex), roof.nodes[size_t(WallNode::Detail)], centre, x, y, eaves);
    if (look.tower) {
        const float x1 = 0.5f * D + 0.15f, x0 = x1 - 3.6f, top = eaves + rise + 5.0f;
        // Unlike in the far form, the tower is a node of its own, and it and the spire hang under
        // the roof node.
        BuildingModelNode& tower = w.node("tower", "roof", wallTex);
        w.box(tower, x0, -1.8f, x1, 1.8f, 0.0f, top);
        w.spire(w.node("spire", "roof", roofTex), x0, -1.8f, x1, 1.8f, top, 6.0f);
    }
    return model;
}

namespace {

// The building models read from the data, kept beside the resource manager.
class BuildingModels final : public ResourceCache {
public:
    explicit BuildingModels(ResourceManager& r) : resources(r) {}
    BuildingModelRef model(const std::string& name) {
        auto it = models.find(name);
        // A null result is kept too, so a name without a usable model is not read again.
        if (it == models.end()) it = models.emplace(name, read(name)).first;
        return it->second;
    }

private:
    BuildingModelRef read(const std::string& name) {
        // Null for a name the data lacks, a file that cannot be read or one without nodes;
        // resolveBuildingModel() then makes the model itself.
        if (!resources.hasModel(name)) return nullptr;
        ModelNodeList nodes;
        if (!ModelCache::of(resources).readModelFile(name, nodes) || nodes.empty()) return nullptr;
        auto model = std::make_shared<BuildingModel>();
        model->name = name;
        model->fromData = true;
        // The file's nodes hang under its first one once read: a node under
        // the first is a top node of the model.
        const ModelNode* first = nodes.front().get();
        for (const auto& node : nodes) {
            const auto* mesh = dynamic_cast<const MeshNode*>(node.get());
            if (!mesh) continue;
            // The first node's children get an empty parent name, so childrenOf("") finds them
            // just as it finds the walls and storeys of a made model.
            const std::string parent = mesh->parent && mesh->parent != first ? mesh->parent->name : std::string();
            BuildingModelNode out{mesh->name, parent, mesh->textureName, {}};
            appendMeshTriangles(*mesh, out.triangles);
            model->nodes.push_back(std::move(out));
        }
        return model;
    }

    ResourceManager& resources;
    std::map<std::string, BuildingModelRef> models;
};

}  // namespace

BuildingModelRef dataBuildingModel(const std::string& name) {
    ResourceManager* resources = ResourceManager::current();
    // Without a current resource manager the answer is null, which callers treat like a missing
    // model.
    return resources ? resources->cache<BuildingModels>().model(name) : nullptr;
}

BuildingModelRef resolveBuildingModel(int32_t modelId, bool far) {
    if (modelId < 0) return nullptr;
    // The data is asked first, so a model file takes the place of the made form, separately for
    // near and far.
    if (BuildingModelRef m = dataBuildingModel(far ? buildingFarModelName(modelId) : buildingModelName(modelId))) return m;
    static std::mutex guard;
    static std::map<std::pair<int32_t, bool>, BuildingModelRef> made;
    // Held while the model is made, so two threads asking for the same id neither build it twice
    // nor disturb the map.
    std::lock_guard<std::mutex> lock(guard);
    auto it = made.find({modelId, far});
    // Near and far are kept under separate keys. The stored model is const and shared, so callers
    // hold the same one.
    if (it == made.end()) it = made.emplace(std::pair{modelId, far}, std::make_shared<const BuildingModel>(makeBuildingModel(modelId, far))).first;
    return it->second;
}

// Gives WallNode::Count for a node that is not a wall part, which callers have to test before
// using it as an index.
WallNode modelWallChild(const std::string& name) { return wallNodeOfName(name); }
