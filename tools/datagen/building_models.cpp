/*
 * Writes a near and a far model file for every id in the building catalogue, turning each model's
 * triangle lists into mesh nodes and saving those together; the first empty model or failed write
 * ends the run with false, leaving earlier files in place.
 */
#include "building_models.h"

#include <memory>
#include <vector>

#include "mesh_parts.h"
#include "structures/buildings/model_buildings.h"

namespace datagen {

namespace fs = std::filesystem;

namespace {

bool writeModel(const fs::path& path, const BuildingModel& model) {
    std::vector<std::unique_ptr<MeshNode>> nodes;
    for (const BuildingModelNode& n : model.nodes) {
        MeshParts parts;
        for (const WallModelTriangle& t : n.triangles)
            parts.triangle(t.p[0], t.p[1], t.p[2], t.uv[0], t.uv[1], t.uv[2], t.uv[3], t.uv[4], t.uv[5]);
        nodes.push_back(meshNode(n.name, n.parent, n.texture, parts));
    }
    // These pointers only borrow from nodes, which must stay alive until writeNodes returns.
    std::vector<const ModelNode*> list;
    for (const auto& n : nodes) list.push_back(n.get());
    return writeNodes(path, list);
}

}  // namespace

bool writeBuildingModels(const fs::path& folder) {
    fs::create_directories(folder);
    for (int32_t id : catalogueModelIds())
        for (bool far : {false, true}) {
            const BuildingModel model = makeBuildingModel(id, far);
            if (model.nodes.empty() || !writeModel(folder / (model.name + ".mdr"), model)) return false;
        }
    return true;
}

}  // namespace datagen
