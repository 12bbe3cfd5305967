// The night sky's stars: the Bright Star Catalogue's text (unpacked by the
// build from the distribution's xplanet package) turned into the star records
// the sky reads.
#pragma once

#include <filesystem>

namespace datagen {

// Writes "star catalogue.stars" into the folder from the catalogue text. When
// the text is missing, empty or holds no star, nothing is written and a
// message says the game will show its generated star field; true unless the
// file could not be written.
bool writeStarCatalogue(const std::filesystem::path& catalogueText, const std::filesystem::path& folder);

}  // namespace datagen
