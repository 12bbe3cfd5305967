// The "name" texts of off-map support: each artillery piece's designation and
// kind, the self-propelled suffix, each airframe's name and variant, at the
// numbers the game's support tables give them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace datagen {
// (number, English text) pairs, for the "name" key of the strings table.
std::vector<std::pair<int, std::string>> supportNameTexts();
}  // namespace datagen
