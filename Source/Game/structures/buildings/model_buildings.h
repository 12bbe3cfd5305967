// Model buildings: a house of the catalogue drawn from one ready-made model
// ("building012") instead of facade parts. The model stands in its own frame
// (origin at the footprint's centre on the ground, its front looking along +x,
// its right side along +y) and is turned onto the map by the building's
// orientation. Its nodes are the walls of each storey ("wall-front-level 0"
// with "wall-interior", "detail", "door", "door-interior", "window",
// "window-interior" and "damaged-wall" under it), each storey's floor
// ("level 0"), and the roof ("roof" with "damaged-roof", "roof-interior" and
// the gables or a tower under it). A simple far form ("building012-lod-1")
// stands in from afar. The data's model files hold them; the shapes are made
// here too, so that a catalogue house stands without the data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "structures/buildings/wall_models.h"

class Building;

struct BuildingModelNode {
    std::string name;
    std::string parent;   // empty for a top node
    std::string texture;  // the picture the node wears in the model
    std::vector<WallModelTriangle> triangles;
};

struct BuildingModel {
    std::string name;
    std::vector<BuildingModelNode> nodes;
    bool fromData = false;
    const BuildingModelNode* find(const std::string& name) const;
    // The nodes whose parent is the named node.
    std::vector<const BuildingModelNode*> childrenOf(const std::string& name) const;
    size_t triangleCount() const;
};
using BuildingModelRef = std::shared_ptr<const BuildingModel>;

// What a catalogue house is, by the material and shape its model gives it.
enum class BuildingModelKind : uint8_t { Farmhouse, Barn, Church, Shed, Workshop, Count };
BuildingModelKind buildingModelKindOf(int32_t modelId);
const char* buildingModelKindName(BuildingModelKind kind);
// The facade style (1 stone, 2 brick, 3 plaster) whose doors, windows and
// colours the model's kind borrows.
int32_t buildingModelFacadeStyle(int32_t modelId);

// "building012"; the far form "building012-lod-1".
std::string buildingModelName(int32_t modelId);
std::string buildingFarModelName(int32_t modelId);
// The model whose pictures a model wears: its base model's when it has one.
int32_t buildingTextureOwner(int32_t modelId);
// Every model identifier the catalogue has a row for.
std::vector<int32_t> catalogueModelIds();
// The side names of the model's walls, in the order the orientation counts them.
const char* modelSideName(uint32_t index);
// The model's wall node of a side of the building on a storey: the side's name
// counted from the orientation ("wall-front-level 0").
std::string modelWallNodeName(uint32_t orientation, uint32_t side, int32_t storey);
std::string modelLevelNodeName(int32_t storey);
// The wall part a child node of a wall node is ("door", "window" ...); Count
// for a name that is none of them ("damaged-wall").
WallNode modelWallChild(const std::string& name);

// The texture variants every catalogue model's pictures come in.
inline constexpr int32_t kBuildingModelVariants = 2;
// The picture names a model's nodes wear before the variant is added:
// "building012" (walls) and "building012-roof".
std::string buildingWallTexture(int32_t modelId);
std::string buildingRoofTexture(int32_t modelId);
// A node texture with the building's variant: a name that begins with
// "building" and three digits gets " (NN)" ("building012 (03)").
std::string modelTextureName(const std::string& texture, int32_t variant);
// The variant a model building wears: its own when its model's pictures come
// in it, else one of those they come in; the first when the data has no
// picture of the chosen one.
int32_t modelTextureVariant(const Building& b);

// The model of the identifier as made here; far: its far form.
BuildingModel makeBuildingModel(int32_t modelId, bool far);
// The model read from the current data, null when the data has none.
BuildingModelRef dataBuildingModel(const std::string& name);
// The building's model and far form: the data's, else the shapes made here
// (made once per identifier and shared).
BuildingModelRef resolveBuildingModel(int32_t modelId, bool far);
