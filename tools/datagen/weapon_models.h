#pragma once
// The models of the weapons, rounds and grenades the weapon, round-model and
// grenade tables name, with the node contract the game reads ("weapon",
// "muzzle", "clip", "bipod", "bipod up", "base", "deployedonly", "gunner",
// "wheel", "wheel2", "hatch", a round's "fin" nodes), their textures, and the
// tracer beam textures ("beam_tracer" and one per nation of the force table).
#include <filesystem>
#include <string>
#include <vector>

#include "images.h"

namespace datagen {

std::vector<std::string> weaponModelNames();
std::vector<std::string> roundModelNames();
std::vector<std::string> grenadeModelNames();
bool writeWeaponModels(const std::filesystem::path& folder);
std::vector<NamedPicture> tracerPictures();

}  // namespace datagen
