#pragma once
// The models of the field works and what lies about them: the ten trench
// shapes dug into the ground with plank revetments, the target reference
// marker, the IED, the minefield sign (whose board takes the field's state
// texture) and the cartridge cases, with their textures.
#include <filesystem>
#include <string>
#include <vector>

namespace datagen {

std::vector<std::string> fieldWorkModelNames();
std::vector<std::string> fieldWorkTextureNames();
bool writeFieldWorkModels(const std::filesystem::path& folder);

}  // namespace datagen
