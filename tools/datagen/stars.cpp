/*
 * Reads the whole catalogue text into memory, has it parsed into stars, and writes their encoded
 * records as one binary file. A missing file and a text without stars take the same path: a
 * message, and success.
 */
#include "stars.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "map/sky/star_catalogue.h"

namespace fs = std::filesystem;

namespace datagen {

bool writeStarCatalogue(const fs::path& catalogueText, const fs::path& folder) {
    std::ifstream in(catalogueText, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    const StarTextResult read = starsFromCatalogueText(text.str());
    // Checked before the output is opened, because opening truncates: with no stars, a file from
    // an earlier run stays as it was.
    if (read.stars.empty()) {
        std::fprintf(stderr,
                     "make_data: no star catalogue at \"%s\" (the xplanet package could not be fetched?): "
                     "the game will show a generated star field\n",
                     catalogueText.string().c_str());
        return true;
    }
    const std::string bytes = encodeStarRecords(read.stars);
    std::ofstream out(folder / kStarCatalogueName, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Also catches a failed open, such as a folder that does not exist.
    if (!out.good()) {
        std::fprintf(stderr, "make_data: cannot write %s\n", (folder / kStarCatalogueName).string().c_str());
        return false;
    }
    std::printf("make_data: %zu stars to magnitude %.2f from the Bright Star Catalogue (%d lines refused)\n",
                read.stars.size(), kFaintestStar100 / 100.0, read.linesRefused);
    return true;
}

}  // namespace datagen
