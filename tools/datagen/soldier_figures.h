// The soldiers' figures: per nation look a skinned base model and its numbered
// variants (cut and build differ), their uniform, boots, helmet, chinstrap,
// headset and skin textures, and the equipment models hung on them (helmets,
// chinstrap, field pack, rifle belt, radios, binoculars).
#pragma once

#include <filesystem>

namespace datagen {
bool writeSoldierFigures(const std::filesystem::path& folder);
}  // namespace datagen
