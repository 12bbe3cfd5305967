#pragma once
// The facade houses' parts: for every side length the footprints have, a wall
// model of every wall kind with its inner face, trim, door and window nodes,
// the replacement wall of a partly fallen storey and the ten balconies.
#include <filesystem>

namespace datagen {

bool writeFacadeModels(const std::filesystem::path& folder);

}  // namespace datagen
