#pragma once
// The catalogue's model buildings: every model identifier the catalogue has a
// row for gets its model ("building012") and its far form ("building012-lod-1").
#include <filesystem>

namespace datagen {

bool writeBuildingModels(const std::filesystem::path& folder);

}  // namespace datagen
