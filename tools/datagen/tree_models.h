#pragma once
// The trees and bushes of the map's tree kinds: a tapered trunk with branches
// ("trunk", bark) carrying several crown clusters of alpha-tested leaf cards
// ("crown"); bushes are a dome of leaf cards ("bush") over a few stems
// ("stems"). Each model comes with four coarser levels ("-lod-1" .. "-lod-4")
// that keep the finest level's height, and with its bark, leaf and needle
// textures (the leaves' alpha is 0 or 255, so they are tested, never blended).
#include <filesystem>
#include <string>
#include <vector>

#include "canvas.h"

namespace datagen {

// The height above the ground of a tree kind's top ("tree1".."tree8", then
// "bush1".."bush3"), the same at every level of detail.
float treeModelTop(int kind);

// The leaf, needle and bark textures, named as the models' nodes name them.
struct TreeTexture {
    std::string name;
    Canvas picture;
    bool withAlpha;
};
std::vector<TreeTexture> treeTextures();

// Writes the tree and bush models and their textures into folder; false on a
// write error.
bool writeTreeModels(const std::filesystem::path& folder);

}  // namespace datagen
