#pragma once
// The leavings of a fallen building: the rubble pile model strewn over its
// ground and its laid-open levels, the broken wall slab its top storey falls
// as, and the textures of broken masonry they and the rubble ground wear.
#include <filesystem>
#include <string>
#include <vector>

namespace datagen {

std::vector<std::string> rubbleModelNames();
std::vector<std::string> rubbleTextureNames();
bool writeRubbleModels(const std::filesystem::path& folder);

}  // namespace datagen
