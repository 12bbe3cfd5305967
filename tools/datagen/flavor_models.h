#pragma once
// The models of the flavor objects (props, field works and grapevine rows), one
// or more numbered variants of every kind the flavor table names, built of
// simple solids on the object's own axes (x across its width, y along its
// depth, z up from the ground at its centre), and their textures.
#include <filesystem>
#include <string>
#include <vector>

namespace datagen {

// How many numbered variants ("barrel1", "barrel2", ...) of a flavor type the
// generator writes.
int flavorModelVariantCount(unsigned type);
// Every flavor model name and texture name the generator writes.
std::vector<std::string> flavorModelNames();
std::vector<std::string> flavorTextureNames();
bool writeFlavorModels(const std::filesystem::path& folder);

}  // namespace datagen
