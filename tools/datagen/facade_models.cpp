/*
 * Writes the .mdr models of building walls, rubble walls, balconies, window and door details, and
 * roofs into one folder. writeFacadeModels goes through the size prefixes and style tables, gets
 * the geometry from the make functions and passes it to writeWallModel or writeRoofModel, which
 * turn each slot of triangles into a named node under a single root. File names come from the
 * shared naming functions. The first write that fails ends the run with false, and the files
 * already written stay.
 */
#include "facade_models.h"

#include <memory>
#include <string>
#include <vector>

#include "map/build/map_records.h"
#include "mesh_parts.h"
#include "structures/buildings/building_tables.h"
#include "structures/buildings/wall_models.h"

namespace datagen {

namespace fs = std::filesystem;

namespace {

// Height given to the wall and detail models; a rubble wall gets half of it, 1.25.
constexpr float kStoreyHeight = 2.5f;

// The picture each node wears in the file; the game puts on the facade's own.
const char* nodeTexture(WallNode node, bool balcony, bool rubble) {
    // balcony changes only the Wall node's picture and rubble only the Detail node's; the other
    // nodes ignore both flags.
    switch (node) {
        case WallNode::Wall: return balcony ? "balcony1" : "facade1-exterior-single";
        case WallNode::WallInterior: return "facade1-interior";
        case WallNode::Detail: return rubble ? "rubblewalldetail" : "facade1-detail";
        case WallNode::Door:
        case WallNode::DoorInterior: return "door 1";
        case WallNode::Window:
        case WallNode::WindowInterior: return "window 1";
        case WallNode::Count: break;
    }
    return "";
}

// The model's nodes: the wall as the root, each other node that has faces
// under it.
bool writeWallModel(const fs::path& path, const WallModel& model, bool balcony, bool rubble) {
    // These pointers own the nodes, while the list built below only borrows them, so this vector
    // has to live until writeNodes returns.
    std::vector<std::unique_ptr<MeshNode>> nodes;
    for (size_t n = 0; n < size_t(WallNode::Count); ++n) {
        const WallNode node = WallNode(n);
        // The wall is kept even without triangles, because the other nodes name it as their
        // parent.
        if (node != WallNode::Wall && !model.has(node)) continue;
        MeshParts parts;
        for (const WallModelTriangle& t : model.nodes[n])
            parts.triangle(t.p[0], t.p[1], t.p[2], t.uv[0], t.uv[1], t.uv[2], t.uv[3], t.uv[4], t.uv[5]);
        // An empty parent name marks the root.
        nodes.push_back(meshNode(wallNodeName(node), node == WallNode::Wall ? "" : wallNodeName(WallNode::Wall),
                                 nodeTexture(node, balcony, rubble), parts));
    }
    std::vector<const ModelNode*> list;
    for (const auto& n : nodes) list.push_back(n.get());
    return writeNodes(path, list);
}

// A roof: its slopes as the root, the attic's ceiling and the gable ends under it.
bool writeRoofModel(const fs::path& path, const WallModel& model, uint32_t textureGroup) {
    // Roofs reuse the wall model's slots under other names: Wall holds the slopes, WallInterior
    // the ceiling and Detail the gables.
    struct Node {
        WallNode slot;
        const char* name;
        std::string texture;
    };
    // The first entry's name must stay the same as the parent name given to the other nodes below.
    // Texture group 3 would wear "roof3".
    const Node layout[] = {{WallNode::Wall, "roof", "roof" + std::to_string(textureGroup)},
                           {WallNode::WallInterior, "roof-interior", "ceiling"},
                           {WallNode::Detail, "gable", "facade1-exterior-middle"}};
    std::vector<std::unique_ptr<MeshNode>> nodes;
    for (const Node& n : layout) {
        if (n.slot != WallNode::Wall && !model.has(n.slot)) continue;
        MeshParts parts;
        for (const WallModelTriangle& t : model.nodes[size_t(n.slot)])
            parts.triangle(t.p[0], t.p[1], t.p[2], t.uv[0], t.uv[1], t.uv[2], t.uv[3], t.uv[4], t.uv[5]);
        nodes.push_back(meshNode(n.name, n.slot == WallNode::Wall ? "" : "roof", n.texture, parts));
    }
    std::vector<const ModelNode*> list;
    for (const auto& n : nodes) list.push_back(n.get());
    return writeNodes(path, list);
}

}  // namespace

bool writeFacadeModels(const fs::path& folder) {
    // Does nothing if the folder exists; a failure here throws instead of returning false.
    fs::create_directories(folder);
    for (const std::string& prefix : wallSizePrefixes()) {
        const float length = wallLengthOfPrefix(prefix);
        // Started afresh for each prefix. Several style rows can lead to one model name, and only
        // the first of them is written.
        std::vector<std::string> written;
        for (const WallStyle& style : wallStyleTable) {
            // The parapet has no model; the unnamed kinds share the plain wall.
            if (style.kind == kWallKindParapet) continue;
            const std::string name = wallModelName(prefix, style.kind);
            bool seen = false;
            for (const std::string& w : written) seen = seen || w == name;
            if (seen) continue;
            written.push_back(name);
            if (!writeWallModel(folder / (name + ".mdr"), makeWallModel(length, kStoreyHeight, style.kind, false), false,
                                style.kind == kWallKindBlownOut))
                return false;
        }
        if (!writeWallModel(folder / (rubbleWallModelName(prefix) + ".mdr"),
                            makeRubbleWallModel(length, 0.5f * kStoreyHeight), false, true))
            return false;
        // Built once and saved under ten names, so the ten balcony files of a size have the same
        // geometry.
        const WallModel balcony = makeBalconyModel(length);
        for (uint32_t b = 1; b <= 10; ++b)
            if (!writeWallModel(folder / (balconyModelName(prefix, b) + ".mdr"), balcony, true, false)) return false;
    }
    // The windows' and doors' further detail, ten variants each.
    for (uint32_t v = 1; v <= 10; ++v)
        for (bool door : {false, true})
            if (!writeWallModel(folder / (detailModelName(v, door) + ".mdr"), makeDetailModel(v, door, kStoreyHeight),
                                false, false))
                return false;
    // The roofs of the styles with a model, over the footprint each fits.
    for (const RoofStyle& style : roofStyleTable) {
        // Styles with model number 0 or with extraLevel set get no roof file.
        if (style.modelNumber == 0 || style.extraLevel) continue;
        const BuildingFootprint& f = footprintOf(int32_t(style.footprintType));
        // A diagonal footprint has its sides stretched by the square root of 2. A width of 2 gives
        // 4 * 2 = 8 when straight and about 11.31 when diagonal. The prefix is made from the
        // unscaled width and depth, with the diagonal passed as a flag.
        const float k = f.diagonal != 0 ? 1.41421356f : 1.0f;
        const std::string prefix = roofSizePrefix(f.width, f.depth, f.diagonal != 0);
        for (bool damaged : {false, true})
            if (!writeRoofModel(folder / (roofModelName(prefix, style.modelNumber, damaged) + ".mdr"),
                                makeRoofModel(4.0f * float(f.width) * k, 4.0f * float(f.depth) * k, style.height, damaged),
                                style.textureGroup))
                return false;
    }
    return true;
}

}  // namespace datagen
