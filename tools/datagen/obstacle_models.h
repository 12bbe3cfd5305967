#pragma once
// The models of the hedges, bocage, fences and rubble (every shape, the straight
// runs in three variants, the mirrored bend) with their "endcap" nodes, and the
// side and top textures of every wall and obstacle kind.
#include <filesystem>
#include <string>
#include <vector>

namespace datagen {

std::vector<std::string> obstacleModelNames();
std::vector<std::string> obstacleTextureNames();
bool writeObstacleModels(const std::filesystem::path& folder);

}  // namespace datagen
