#pragma once
// The default models: a skinned soldier, eight trees and three bushes with two
// coarser levels each (made in tree_models.cpp), and a small test vehicle, with
// their textures. Written with the game's own node writers.
#include <filesystem>
#include <string>
#include <vector>

namespace datagen {

// Model names the generator writes (without extension).
std::vector<std::string> defaultRigidModelNames();
std::vector<std::string> defaultSkinnedModelNames();

// Writes every model and its textures into folder; false on a write error.
bool writeDefaultModels(const std::filesystem::path& folder);

}  // namespace datagen
