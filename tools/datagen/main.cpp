// Makes the game's default data: text tables, bitmap fonts and interface pictures,
// laid out in a staging folder with one sub-folder per data archive ("loose" for the
// files that stay outside the archives). The build then packs each folder with brzpack.
//
//   make_data SOURCE_FOLDER STAGING_FOLDER [STAR_CATALOGUE]
//
// SOURCE_FOLDER is tools/data: the authored text tables and the soldier name parts.
// STAR_CATALOGUE is the Bright Star Catalogue's text the build unpacked.
#include "canvas.h"
#include "clips.h"
#include "clutter_pictures.h"
#include "bridge_models.h"
#include "effects.h"
#include "building_models.h"
#include "facade_models.h"
#include "facade_pictures.h"
#include "fonts.h"
#include "ground_decals.h"
#include "ground_textures.h"
#include "images.h"
#include "field_work_models.h"
#include "flavor_models.h"
#include "rubble_models.h"
#include "models.h"
#include "mountains.h"
#include "obstacle_models.h"
#include "sky.h"
#include "stars.h"
#include "team_types.h"
#include "organisation_tables.h"
#include "scenario_maps.h"
#include "screen_pictures.h"
#include "command_pictures.h"
#include "control_panel_pictures.h"
#include "hud_pictures.h"
#include "ground_marker_pictures.h"
#include "contact_icons.h"
#include "water_maps.h"
#include "soldier_figures.h"
#include "vehicle_models.h"
#include "weapon_models.h"

#include "core/io/stream.h"
#include "engine/images/image.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace datagen;

namespace {

// Where each kind of file goes; every archive of the game's data-file table is made,
// most of them empty until later content fills them.
const char* const kArchives[] = {
    "harrowmere v100a", "harrowmere v100b", "harrowmere v101", "harrowmere v110",
    "harrowmere v110a morrowgate", "harrowmere v110b morrowgate", "harrowmere v110c morrowgate",
    "harrowmere v111", "harrowmere v112", "harrowmere v120", "harrowmere v200", "harrowmere v201",
    "harrowmere v210a", "harrowmere v210b", "harrowmere v210c velcourt", "harrowmere v210d velcourt",
    "harrowmere v210e velcourt", "harrowmere v211", "harrowmere v220"};
// These names must also stand in kArchives, as main makes folders from that list alone and the
// output streams do not create a missing folder.
const char* const kTextArchive = "harrowmere v100a";
const char* const kFontArchive = "harrowmere v100b";
const char* const kPictureArchive = "harrowmere v101";
const char* const kShaderArchive = "harrowmere v120";
const char* const kClipArchive = "harrowmere v110";
const char* const kGroundArchive = "harrowmere v200";

// The false result is there for the callers' one-line forms: a bool function writes "ok ||
// fail(...)", and main writes "return fail(...), 1", where the comma operator prints the message
// and then gives 1 as the exit code.
bool fail(const std::string& what) {
    std::fprintf(stderr, "make_data: %s\n", what.c_str());
    return false;
}

// Binary mode keeps the line ends exactly as they are in the string. An existing file is replaced,
// and the parent folder must already be there.
bool writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return out.good() || fail("cannot write " + path.string());
}

// A file that cannot be opened gives an empty string, just like an empty file, so a caller that
// needs the content has to test for empty, as main does with the strings table.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool writePicture(const fs::path& path, const Canvas& c, bool withAlpha) {
    // Canvas rows run from the top; a BMP stores the bottom row first.
    std::vector<uint32_t> pixels(size_t(c.width()) * size_t(c.height()));
    // y counts BMP rows from the bottom. In a picture 4 pixels high, y = 0 reads canvas row 3 and
    // y = 3 reads canvas row 0.
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            Rgba p = c.at(x, c.height() - 1 - y);
            // Each pixel is packed as alpha, red, green, blue from the top byte down. The channels
            // are widened to 32 bits unsigned before the shift, since 255 shifted by 24 does not
            // fit a signed int. Without alpha the top byte is forced to 255 whatever the canvas
            // holds.
            pixels[size_t(y) * c.width() + x] =
                uint32_t(withAlpha ? p.a : 255) << 24 | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
        }
    return writeBmpFile(path.string(), c.width(), c.height(), pixels.data(), withAlpha) ||
           fail("cannot write " + path.string());
}

// The texts of one key in a text table, in order (only the simple "<E>" form the
// authored tables use).
std::vector<std::string> textsOfKey(const std::string& table, const std::string& key) {
    std::vector<std::string> texts;
    std::istringstream in(table);
    std::string line;
    bool inKey = false;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a Windows line end in place, and with it the
        // comparison with the key below would fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("<E>", 0) == 0) {
            if (inKey) texts.push_back(line.substr(3));
        } else if (!line.empty() && line.rfind("//", 0) != 0) {
            // A line that is neither blank, a "//" comment nor an "<E>" entry counts as a key line
            // and starts or ends the collecting. Blank and comment lines between entries do not
            // end a key, and if the key occurs twice the entries of both places are joined in file
            // order.
            inKey = line == key;
        }
    }
    return texts;
}

// Splits at runs of white space, so a blank string gives an empty list and a single name cannot
// contain a space.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string trim(const std::string& s) {
    // A carriage return is cut at the end only. For a string that is just "\r", a is 0 and b is
    // npos, so b - a + 1 wraps to 0 and the result is still empty.
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// One soldier-name table per nation: every given name paired with several family
// names in a fixed shuffle, so the lists look varied yet stay the same every build.
bool writeSoldierNames(const fs::path& source, const fs::path& folder) {
    std::istringstream in(readText(source));
    int nations = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        // A line reads "nation | given names | family names". If the first bar is missing, bar1 +
        // 1 wraps to 0 and the second search is harmless, because the test below rejects the line
        // anyway.
        size_t bar1 = line.find('|'), bar2 = line.find('|', bar1 + 1);
        if (bar1 == std::string::npos || bar2 == std::string::npos) return fail("bad name line: " + line);
        std::string nation = trim(line.substr(0, bar1));
        std::vector<std::string> given = words(line.substr(bar1 + 1, bar2 - bar1 - 1));
        std::vector<std::string> family = words(line.substr(bar2 + 1));
        // Both lists are used as divisors in the loop below, so an empty one has to be stopped
        // here.
        if (given.empty() || family.empty()) return fail("no names for " + nation);
        // The table holds one key named like the table itself.
        std::string table = "soldier names " + nation + "\n";
        // Each given name comes up five times, once per round i / given.size(). With 10 given and
        // 12 family names, given name 0 is met at i = 0, 10, 20, 30 and 40 and gets family names
        // 0, 11, 10, 9 and 8. Whether the pairs of one given name all differ depends on the two
        // list sizes.
        for (size_t i = 0; i < given.size() * 5; ++i)
            table += "<E>" + given[i % given.size()] + " " + family[(i * 7 + i / given.size()) % family.size()] + "\n";
        if (!writeText(folder / ("soldier names " + nation + ".txt"), table)) return false;
        ++nations;
    }
    // This counts accepted lines, not different nations: two lines for one nation write the same
    // file, yet count twice. A source that could not be read gives 0 and fails here too. Adding a
    // nation means changing this number.
    return nations == 16 || fail("expected 16 nations of soldier names");
}

}  // namespace

// Runs the generators one after the other and stops at the first failure, leaving the staging
// folder partly filled. The exit code is 2 for wrong arguments, 1 for a failed step and 0 when
// everything was written.
int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: make_data SOURCE_FOLDER STAGING_FOLDER [STAR_CATALOGUE]\n");
        return 2;
    }
    fs::path source = argv[1], staging = argv[2];
    std::error_code ec;
    // The old staging folder goes first, so that a file no longer generated cannot linger and be
    // packed. Everything below that path is deleted, so it must not contain the source folder,
    // which is read only after this.
    fs::remove_all(staging, ec);
    for (const char* archive : kArchives) fs::create_directories(staging / archive, ec);
    fs::create_directories(staging / "loose", ec);
    if (ec) return fail("cannot make " + staging.string()), 1;

    // Text tables. The hot-key table stays loose: the command-binding screen rewrites it.
    std::string strings = readText(source / "text" / "strings.txt");
    if (strings.empty()) return fail("no strings table in " + source.string()), 1;
    // The generated texts are added before the table is written and before the force names are
    // looked up, so both steps see the authored and the generated texts as one table.
    strings += datagen::unitNameTexts();
    strings += datagen::hudTexts();
    {
        // The team type table, generated with the names its rows refer to.
        MemoryStream table(1u << 20);
        writeTeamTypeTable(table, datagen::generateTeamTypes());
        // The three tables are binary data: each is built in memory first and then written in one
        // go, in binary mode so that no byte is taken for a line end and changed. The inner block
        // closes the files and frees the buffers before the next step.
        std::ofstream out(staging / kTextArchive / kTeamTypeFileName, std::ios::binary);
        out.write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
        if (!out) return fail("cannot write the team type table"), 1;
        MemoryStream squads(1u << 16);
        writeSquadTypeTable(squads, datagen::generateSquadTypes());
        std::ofstream squadOut(staging / kTextArchive / kSquadTypeFileName, std::ios::binary);
        squadOut.write(reinterpret_cast<const char*>(squads.data()), std::streamsize(squads.size()));
        if (!squadOut) return fail("cannot write the squad type table"), 1;
        MemoryStream organisation(1u << 16);
        writeOrganisationTables(organisation, datagen::generateOrganisationTables());
        std::ofstream orgOut(staging / kTextArchive / kOrganisationTablesFileName, std::ios::binary);
        orgOut.write(reinterpret_cast<const char*>(organisation.data()), std::streamsize(organisation.size()));
        if (!orgOut) return fail("cannot write the organisation tables"), 1;
    }
    // The calls run from left to right and the first failure skips the rest. Both functions print
    // their own message, so only the exit code is left to give.
    if (!writeText(staging / kTextArchive / "strings.txt", strings) ||
        !writeText(staging / "loose" / "hotkeys.txt", readText(source / "text" / "hotkeys.txt")) ||
        !writeSoldierNames(source / "soldier_names.txt", staging / kTextArchive))
        return 1;

    for (const FontSpec& font : gameFonts())
        if (!writePicture(staging / kFontArchive / (font.name + ".bmp"), renderFontPicture(font), false)) return 1;

    // The force backgrounds are named after entries 2 and 5 of the blue/red force names.
    std::vector<std::string> forceNames = textsOfKey(strings, "force names bluered");
    // The size is checked before entries 2 and 5 are read, since indexing past the end of a vector
    // is undefined. Six entries make 5 the last valid index.
    if (forceNames.size() < 6) return fail("\"force names bluered\" needs six entries"), 1;
    TextRenderer text;
    if (!text.ok()) return fail("FreeType did not start"), 1;
    for (const NamedPicture& p : interfacePictures(text, {forceNames[2], forceNames[5]}))
        if (!writePicture(staging / kPictureArchive / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;
    // The loops that write to the picture folder form the path from the picture's name alone, so
    // names must be unique across all these generators, or two pictures would claim the same file.
    for (const NamedPicture& p : datagen::frontEndScreenPictures())
        if (!writePicture(staging / kPictureArchive / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;
    for (const NamedPicture& p : datagen::commandButtonPictures())
        if (!writePicture(staging / kPictureArchive / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;
    for (const NamedPicture& p : datagen::controlPanelPictures())
        if (!writePicture(staging / kPictureArchive / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;
    for (const NamedPicture& p : datagen::hudPictures())
        if (!writePicture(staging / kPictureArchive / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;
    for (const NamedPicture& p : datagen::groundMarkerPictures())
        if (!writePicture(staging / kPictureArchive / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;
    for (const NamedPicture& p : datagen::contactIconPictures())
        if (!writePicture(staging / kPictureArchive / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;
    // The folder spelled out here and in the calls below is the one kClipArchive names, so models,
    // their pictures and the soldier clips end up together. Renaming the archive means changing
    // the literals, the constant and kArchives alike.
    if (!datagen::writeDefaultModels(staging / "harrowmere v110")) return fail("cannot write the models"), 1;
    if (!datagen::writeObstacleModels(staging / "harrowmere v110"))
        return fail("cannot write the wall, hedge and fence models"), 1;
    if (!datagen::writeFlavorModels(staging / "harrowmere v110")) return fail("cannot write the flavor models"), 1;
    if (!datagen::writeRubbleModels(staging / "harrowmere v110")) return fail("cannot write the rubble models"), 1;
    if (!datagen::writeBridgeModels(staging / "harrowmere v110")) return fail("cannot write the bridge models"), 1;
    if (!datagen::writeFacadeModels(staging / "harrowmere v110"))
        return fail("cannot write the facade walls, replacement walls and balconies"), 1;
    for (const NamedPicture& p : datagen::facadePictures())
        if (!writePicture(staging / "harrowmere v110" / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;
    if (!datagen::writeBuildingModels(staging / "harrowmere v110"))
        return fail("cannot write the catalogue's model buildings"), 1;
    for (const NamedPicture& p : datagen::buildingModelPictures())
        if (!writePicture(staging / "harrowmere v110" / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;
    if (!datagen::writeFieldWorkModels(staging / "harrowmere v110"))
        return fail("cannot write the trench, IED, minefield and cartridge models"), 1;
    if (!datagen::writeSoldierFigures(staging / "harrowmere v110"))
        return fail("cannot write the soldier figures, their textures and equipment"), 1;
    if (!datagen::writeWeaponModels(staging / "harrowmere v110"))
        return fail("cannot write the weapon, round and grenade models"), 1;
    if (!datagen::writeVehicleModels(staging / "harrowmere v110")) return fail("cannot write the vehicle models"), 1;
    // The tracer pictures go to the picture folder, not to the folder of the models written around
    // them.
    for (const NamedPicture& p : datagen::tracerPictures())
        if (!writePicture(staging / kPictureArchive / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;
    if (!datagen::writeDefaultScenarioMaps(staging / "loose" / "maps")) return fail("cannot write the maps"), 1;

    for (const NamedPicture& p : skyPictures())
        if (!writePicture(staging / kShaderArchive / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;
    for (const NamedPicture& p : mountainPictures())
        if (!writePicture(staging / kShaderArchive / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;
    // Without the third argument the writer is handed an empty path in place of a catalogue file.
    if (!writeStarCatalogue(argc == 4 ? fs::path(argv[3]) : fs::path(), staging / kShaderArchive)) return 1;
    for (const NamedPicture& p : groundTexturePictures())
        if (!writePicture(staging / kPictureArchive / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;

    // The GLSL sources of the shader effects, authored as text.
    int shaders = 0;
    // The order in which the folder is listed is unspecified, which does no harm because each file
    // is copied under its own name. Sub-folders are not entered.
    for (const auto& entry : fs::directory_iterator(source / "shaders")) {
        if (!entry.is_regular_file()) continue;
        if (!writeText(staging / kShaderArchive / entry.path().filename(), readText(entry.path()))) return 1;
        ++shaders;
    }
    // The count has to match exactly, so a lost shader stops the build, and so does a stray extra
    // file in the folder. Change the number when a shader is added or removed.
    if (shaders != 12) return fail("expected the twelve shader sources in " + (source / "shaders").string()), 1;
    if (!writeSoldierClips(staging / kClipArchive)) return 1;

    // The battle's effect sheets, the fire balls' gradient and noise.
    for (const NamedPicture& p : effectPictures())
        if (!writePicture(staging / "harrowmere v110" / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;

    // The water's maps (TGA) beside the shaders; the ground decals with the ground.
    if (!writeWaterPictures(staging / kShaderArchive)) return fail("cannot write the water maps"), 1;
    for (const NamedPicture& p : groundDecalPictures())
        if (!writePicture(staging / kGroundArchive / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;
    for (const NamedPicture& p : clutterPictures())
        if (!writePicture(staging / kGroundArchive / (p.name + ".bmp"), p.picture, p.withAlpha)) return 1;
    return 0;
}
