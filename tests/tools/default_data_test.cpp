// The default data the build makes is read back by the game's own readers and is what
// the generator meant: archives, text tables, fonts and pictures.
#include "battle/end/casualty_marker_rules.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/text/text_database.h"
#include "engine/images/font.h"
#include "engine/images/image.h"
#include "engine/effects/effect_host.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_node.h"
#include "map/build/flavor_types.h"
#include "map/sky/sky_box.h"
#include "map/sky/sky_ephemeris.h"
#include "map/sky/star_catalogue.h"
#include "engine/images/tga_image.h"
#include "core/io/stream.h"
#include "support/default_data_names.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kArchives[] = {
    "harrowmere v100a", "harrowmere v100b", "harrowmere v101", "harrowmere v110",
    "harrowmere v110a morrowgate", "harrowmere v110b morrowgate", "harrowmere v110c morrowgate",
    "harrowmere v111", "harrowmere v112", "harrowmere v120", "harrowmere v200", "harrowmere v201",
    "harrowmere v210a", "harrowmere v210b", "harrowmere v210c velcourt", "harrowmere v210d velcourt",
    "harrowmere v210e velcourt", "harrowmere v211", "harrowmere v220"};

const char* const kNations[] = {"afghan", "american", "arabic", "british", "german", "russian",
                                "canadian", "dutch", "polish", "italian", "new zealand", "ukrainian",
                                "french", "brazilian", "south african", "indian"};

class DefaultData : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        resources = new ResourceManager();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    }
    static void TearDownTestSuite() {
        delete resources;
        resources = nullptr;
    }
    static ResourceManager* resources;
};
ResourceManager* DefaultData::resources = nullptr;

TEST_F(DefaultData, EveryArchiveOfTheDataFileTableIsThere) {
    for (const char* name : kArchives) EXPECT_TRUE(resources->isArchiveLoaded(name)) << name;
    EXPECT_TRUE(resources->hasTextFile("hotkeys"));  // loose, so the binding screen can rewrite it
}

TEST_F(DefaultData, TextTablesReadBackWithTheirEntries) {
    TextDatabase texts;
    ASSERT_TRUE(texts.load("strings", *resources));
    ASSERT_TRUE(texts.load("hotkeys", *resources));
    const std::string& blank = texts.missingText();

    struct Case {
        const char* key;
        int count;
    } cases[] = {
        {"splash screen", 8},         {"directories", 8},          {"force names bluered", 6},
        {"force names alliedaxis", 6}, {"panelcommands", 33},     {"command keys direct", 33},
        {"codes for languages supported", 1}, {"toggle messages", 21}, {"months", 12},
        // The key tables the battle's key handling indexes (five bound "misc
        // keys", then the names of fixed keys the key card shows up to entry
        // 13), the key card's texts (six fixed key names beside the camera
        // keys, an action for each of its 29 left rows, the right half's
        // keys and actions in pairs), and the pointer and
        // waypoint texts the battle screen shows.
        {"command keys default", 9}, {"camera keys", 12}, {"camera keys rts", 12}, {"camera keys fps", 12},
        {"misc keys", 14}, {"hotkeys key left", 6}, {"hotkeys action left", 29}, {"hotkeys key right", 25},
        {"hotkeys action right", 25},
        {"mousetext", 25}, {"waypointtext", 6},
        // The control panel's labels: the four groups' names and the
        // high-level area's caption, the selectors, the eight high-level buttons.
        {"command group selectors long", 5}, {"command group selectors", 4}, {"high level command buttons", 8},
    };
    for (const Case& c : cases) EXPECT_EQ(texts.variantCount(c.key), c.count) << c.key;
    for (int i = 0; i < 8; ++i) EXPECT_NE(texts.lookup("splash screen", i), blank);
    EXPECT_EQ(texts.lookup("splash screen", 7), "Quit");
    EXPECT_EQ(texts.lookup("language reverses words"), "no");
    EXPECT_EQ(texts.lookup("font file code"), "");  // English fonts carry no code

    for (const char* nation : kNations) {
        std::string table = std::string("soldier names ") + nation;
        ASSERT_TRUE(resources->hasTextFile(table)) << table;
        ASSERT_TRUE(texts.load(table, *resources)) << table;
        EXPECT_GE(texts.variantCount(table), 40) << table;
    }
}

// In a battle a key does one thing: the camera sees a key first and the
// battle's own keys come before the command hot keys, so a shipped key bound
// twice leaves one of its actions out of reach. The camera keys are checked
// one configuration at a time (only one is in force).
TEST_F(DefaultData, NoTwoKeysOfTheBattleAreBoundAlike) {
    TextDatabase texts;
    ASSERT_TRUE(texts.load("strings", *resources));
    ASSERT_TRUE(texts.load("hotkeys", *resources));
    struct Binding {
        int key;
        std::string what;
    };
    std::vector<Binding> shared = {{' ', "Space"}, {'\t', "Tab"}, {'\b', "Backspace"}, {'\r', "Return"},
                                   {27, "Escape"}, {127, "Delete"}};
    for (int arrow = 28; arrow <= 31; ++arrow) shared.push_back({arrow, "an arrow key"});
    for (int digit = '1'; digit <= '9'; ++digit) shared.push_back({digit, "a camera height digit"});
    auto addTable = [&](std::vector<Binding>& into, const char* table, int count) {
        ASSERT_GE(texts.variantCount(table), count) << table;
        for (int i = 0; i < count; ++i) {
            const std::string& t = texts.lookup(table, i);
            if (t.empty() || t[0] == ' ' || t[0] == '\t') continue;
            into.push_back({std::toupper(static_cast<unsigned char>(t[0])), std::string(table) + " " + std::to_string(i)});
        }
    };
    addTable(shared, "command keys direct", 33);
    addTable(shared, "command keys default", 9);
    addTable(shared, "misc keys", 5);
    int bound = 0;
    for (const char* camera : {"camera keys", "camera keys rts", "camera keys fps"}) {
        std::vector<Binding> all = shared;
        addTable(all, camera, 12);
        bound = int(all.size());
        for (size_t a = 0; a < all.size(); ++a)
            for (size_t b = a + 1; b < all.size(); ++b)
                EXPECT_NE(all[a].key, all[b].key) << all[a].what << " and " << all[b].what << " share a key";
    }
    // The shipped tables bind something: 12 camera keys, the five misc keys and
    // the direct command keys besides the fixed ones.
    EXPECT_GT(bound, 19 + 12 + 5 + 10);
}

TEST_F(DefaultData, FontsAreSixteenByFourteenCellsWithMarkedWidths) {
    struct Case {
        const char* name;
        bool grey;
    } cases[] = {
        {"font monaco 12", false},       {"font geneva 9", false},         {"font jv 11", false},
        {"font jv 7 aa", true},          {"font jv 9 bold aa", true},      {"font jv 10 aa", true},
        {"font jv 10 bold aa", true},    {"font trajan pro 18 aa", true},  {"font trajan pro 30 aa", true},
        {"font modern 12 aa", true},     {"font modern big aa", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image picture(c.name, 0);
        ASSERT_EQ(picture.loaded, 1);
        ASSERT_EQ(picture.width % 16, 0);
        ASSERT_EQ(picture.height % 14, 0);
        FontMetrics m;
        analyzeFontPicture(picture, m);
        EXPECT_EQ(m.cellWidth, picture.width / 16);
        EXPECT_EQ(m.cellHeight, picture.height / 14);
        EXPECT_EQ(m.greyFont, c.grey);
        EXPECT_EQ(m.kind, c.grey ? 2u : 0u);
        EXPECT_EQ(m.fixedWidth, 0);  // every glyph carries its mark
        auto width = [&](unsigned char ch) { return m.glyphWidths[fontGlyphIndex(ch)]; };
        EXPECT_GT(width(' '), 0);
        EXPECT_GT(width(kEllipsisChar), 0);
        EXPECT_LT(width('W'), m.cellWidth);
        if (std::string(c.name) != "font monaco 12") EXPECT_LT(width('i'), width('W'));
        else EXPECT_EQ(width('i'), width('W'));
    }
}

TEST_F(DefaultData, InterfacePicturesHaveTheirSizesAndAlpha) {
    struct Case {
        const char* name;
        int width, height;
        bool alpha;
    } cases[] = {
        {"splash background", 1024, 768, false},
        {"huge blank button", 280, 30, true},
        {"huge blank button down", 280, 30, true},
        {"huge blank button rollover", 280, 30, true},
        {"huge blank button dim", 280, 30, true},
        {"force choice screen background", 640, 405, false},
        {"force choice red button", 200, 200, true},
        {"force choice blue button", 200, 200, true},
        {"module icon main game", 101, 110, true},
        {"module icon morrowgate", 101, 110, true},
        {"module icon velcourt", 101, 110, true},
        {"module icon brindle", 101, 110, true},
        {"force-specific background blue", 1024, 768, false},
        {"force-specific background red", 1024, 768, false},
        {"lensflare ring", 128, 128, true},
        {"lensflare pinpoint", 128, 128, true},
        {"lensflare medium", 128, 128, true},
        {"lensflare even", 128, 128, true},
        {"beam", 64, 16, true},
        {"cursor arrow 2d", 32, 32, true},
        {"cursor prohibited mount", 32, 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image picture(c.name, 0);
        ASSERT_EQ(picture.loaded, 1);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.alphaMode != 0, c.alpha);
    }
}

TEST_F(DefaultData, CursorTipsSitAtTheirHotSpots) {
    // The cursor is drawn at (x - hotX, y - hotY) with y counted upward, so the pointer's
    // pixel is hotY rows above the bottom: the arrow's tip covers it, and nothing lies
    // above or to the left of the tip.
    const char* arrows[] = {"cursor arrow 2d", "cursor arrow 3d", "cursor target", "cursor support",
                            "cursor move", "cursor prohibited move"};
    const int hotY[] = {20, 21, 28, 29, 28, 28};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(arrows[i]);
        Image picture(arrows[i], 0);
        ASSERT_EQ(picture.loaded, 1);
        EXPECT_GT(picture.pixelAt(1, hotY[i]) >> 24, 0u);
        EXPECT_EQ(picture.pixelAt(1, hotY[i] + 1) >> 24, 0u);
        EXPECT_EQ(picture.pixelAt(0, hotY[i]) >> 24, 0u);
    }
    // The prohibited sign is centred on its hot spot.
    Image prohibited("cursor prohibited", 0);
    EXPECT_EQ(prohibited.pixelAt(16, 15) >> 24, 255u);
}

}  // namespace

// The generated models read back through the game's model cache: every tree
// and bush with its four coarser levels, the test vehicle's nodes and frames,
// and the soldier's skeleton with every registered bone name.
TEST_F(DefaultData, GeneratedModelsReadBack) {
    resources->setRecordMissing(true);
    for (int i = 1; i <= 8; ++i)
        for (const std::string& name :
             {"tree" + std::to_string(i), "tree" + std::to_string(i) + "-lod-1", "tree" + std::to_string(i) + "-lod-2",
              "tree" + std::to_string(i) + "-lod-3", "tree" + std::to_string(i) + "-lod-4"}) {
            auto* root = static_cast<MeshNode*>(ModelCache::of(*resources).loadModel(name, true));
            ASSERT_NE(root, nullptr) << name;
            EXPECT_EQ(root->name, "trunk");
            ASSERT_EQ(root->children.size(), 1u) << name;
            EXPECT_EQ(root->children[0]->name, "crown");
            EXPECT_GT(root->children[0]->triangleCount(), 8u);
        }
    for (int i = 1; i <= 3; ++i)
        for (const char* suffix : {"", "-lod-1", "-lod-2", "-lod-3", "-lod-4"})
            EXPECT_NE(ModelCache::of(*resources).loadModel("bush" + std::to_string(i) + suffix, true), nullptr);
    auto* hull = static_cast<MeshNode*>(ModelCache::of(*resources).loadModel("testvehicle", true));
    ASSERT_NE(hull, nullptr);
    EXPECT_NE(hull->findFrame("link"), nullptr);
    EXPECT_NE(hull->findFrame("exhaust"), nullptr);
    std::vector<MeshNode*> nodes;
    hull->collectTree(nodes);
    bool firespot = false;
    for (MeshNode* n : nodes) firespot = firespot || n->name == "firespot";
    EXPECT_TRUE(firespot);

    auto* soldier = static_cast<SkinnedMeshNode*>(ModelCache::of(*resources).loadSkinnedModel("soldier", nullptr, true));
    ASSERT_NE(soldier, nullptr);
    EXPECT_EQ(soldier->bones.size(), 58u);
    for (const char* bone : {"bip01 head", "bip01 pelvis", "bip01 r hand", "bip01 l finger42", "bip01 r toe0"})
        EXPECT_GE(soldier->findBone(uint32_t(resources->boneId(bone, false))), 0) << bone;
    EXPECT_EQ(soldier->materialGroups.size(), 2u);
    for (const SkinMaterialGroup& g : soldier->materialGroups) EXPECT_TRUE(resources->hasBitmap(g.textureName));
    for (const char* texture : {"tree bark", "tree leaves", "tree needles", "testvehicle olive"})
        EXPECT_TRUE(resources->hasBitmap(texture)) << texture;
    // Every flavor object type has a model whose every node has its texture.
    for (uint32_t t = 0; t < kFlavorTypeCount; ++t) {
        const std::string name = flavorModelName(t, 0);
        auto* root = static_cast<MeshNode*>(ModelCache::of(*resources).loadModel(name, true));
        ASSERT_NE(root, nullptr) << name;
        std::vector<MeshNode*> parts;
        root->collectTree(parts);
        uint32_t triangles = 0;
        for (MeshNode* n : parts) {
            EXPECT_TRUE(resources->hasBitmap(n->textureName)) << name << ": " << n->textureName;
            triangles += n->triangleCount();
        }
        EXPECT_GE(triangles, 12u) << name;
        // A model stands on the ground at its centre and stays near its footprint.
        const Sphere& s = root->bounds.sphere;
        const FlavorObjectType& row = flavorTypeRow(t);
        EXPECT_LT(s.radius, 0.75f * float(std::max(row.width, row.depth)) + row.height) << name;
    }
    EXPECT_TRUE(resources->missingNames().empty());
    resources->setRecordMissing(false);
}

// Every frame of the battle's effect sheets, named as the sheet loader names
// them, reads back with an alpha channel; the fire balls' gradient and noise
// are opaque.
TEST_F(DefaultData, EffectSheetsReadBackFrameByFrame) {
    resources->setRecordMissing(true);
    int frames = 0;
    for (uint32_t i = 0; i < kEffectSheetCount; ++i) {
        const EffectSheetSpec& spec = effectSheetSpec(i);
        for (uint32_t k = 1; k <= spec.frames; ++k) {
            std::string name = spec.baseName;
            if (spec.frames != 1) {
                const std::string digits = std::to_string(k);
                name += std::string(3 - digits.size(), '0') + digits;
            }
            SCOPED_TRACE(name);
            Image frame(name, 0);
            ASSERT_EQ(frame.loaded, 1);
            EXPECT_NE(frame.alphaMode, 0u);
            EXPECT_GE(frame.width, 32);
            ++frames;
        }
    }
    EXPECT_EQ(frames, 25 + 39 + 6 + 5 + 5);
    EXPECT_EQ(effectSheetSpec(1).frames, 39u);
    for (const char* name : {kExplosionGradientTexture, kFireNoiseTexture}) {
        Image picture(name, 0);
        ASSERT_EQ(picture.loaded, 1) << name;
        EXPECT_EQ(picture.alphaMode, 0u) << name;
    }
    EXPECT_TRUE(resources->missingNames().empty());
    resources->setRecordMissing(false);
}

// The markers over the fallen: one picture for each cause, with see-through
// corners so only the badge shows over the battlefield.
TEST_F(DefaultData, CasualtyMarkerPicturesReadBack) {
    resources->setRecordMissing(true);
    for (uint32_t cause = 0; cause < 4; ++cause) {
        const std::string name = casualtyMarkerTexture(cause);
        SCOPED_TRACE(name);
        Image picture(name, 0);
        ASSERT_EQ(picture.loaded, 1);
        EXPECT_NE(picture.alphaMode, 0u);
    }
    EXPECT_TRUE(resources->missingNames().empty());
    resources->setRecordMissing(false);
}

// The sky's pictures: every name the sky table, the cloud layers, the distant
// ground and the Moon ask for, read back through the game's image reader.
TEST_F(DefaultData, SkyPicturesReadBack) {
    const struct {
        std::string name;
        int width, height;
        uint32_t alphaMode;  // 0 opaque, else the picture has transparent texels
    } pictures[] = {
        {"worldbox sky", 64, 256, 0},          {"worldbox sky haze", 64, 256, 0},
        {"worldbox sky thick haze", 64, 256, 0}, {"alpha clouds", 256, 256, 1},
        {"alpha clouds2", 256, 256, 1},        {"overcast clouds", 256, 256, 0},
        {"distant ground", 128, 128, 0},
    };
    for (const auto& p : pictures) {
        Image image(p.name, 0);
        EXPECT_EQ(image.width, p.width) << p.name;
        EXPECT_EQ(image.height, p.height) << p.name;
        EXPECT_EQ(image.alphaMode != 0, p.alphaMode != 0) << p.name;
    }
    // The panoramas: four quarters of one strip round the horizon, clockwise
    // from north, so that each quarter's right edge meets the next one's left
    // edge; open sky above the ridges.
    for (const char* base : {"mountains", "mountains haze", "mountains thick haze"}) {
        const char* clockwise[] = {" north", " east", " south", " west"};
        std::vector<std::unique_ptr<Image>> quarters;
        for (const char* side : clockwise) {
            quarters.push_back(std::make_unique<Image>(std::string(base) + side, 0));
            const Image& image = *quarters.back();
            EXPECT_EQ(image.width, 512) << base << side;
            EXPECT_EQ(image.height, 128) << base << side;
            EXPECT_NE(image.alphaMode, 0u) << base << side;
        }
        for (size_t q = 0; q < 4; ++q) {
            const Image& left = *quarters[q];
            const Image& right = *quarters[(q + 1) % 4];
            if (left.width != 512 || right.width != 512) continue;
            int differing = 0, covered = 0;
            for (int y = 0; y < left.height; ++y) {
                const uint32_t a = left.pixels[size_t(y) * left.width + left.width - 1] >> 24;
                const uint32_t b = right.pixels[size_t(y) * right.width] >> 24;
                differing += std::abs(int(a) - int(b)) > 128 ? 1 : 0;
                covered += a > 128 ? 1 : 0;
            }
            EXPECT_LE(differing, 3) << base << clockwise[q] << " into" << clockwise[(q + 1) % 4];
            EXPECT_GT(covered, left.height / 5) << base << clockwise[q];
        }
    }
    for (int k = 0; k < 8; ++k) {
        Image image("worldbox moon0" + std::to_string(k), 0);
        EXPECT_EQ(image.width, 64) << k;
        EXPECT_NE(image.alphaMode, 0u) << k;
    }
    // A full Moon shows more lit texels than the thinnest crescent.
    Image full("worldbox moon00", 0), crescent("worldbox moon07", 0);
    auto lit = [](const Image& im) {
        int n = 0;
        for (int i = 0; i < im.width * im.height; ++i) n += (im.pixels[i] >> 24) > 128 ? 1 : 0;
        return n;
    };
    EXPECT_GT(lit(full), 4 * lit(crescent));
    EXPECT_GT(lit(crescent), 0);
}

TEST_F(DefaultData, StarCatalogueIsTheRealNakedEyeSky) {
    const std::filesystem::path text = std::filesystem::path(BROV_BINARY_DIR) / "star-catalogue" / "BSC";
    std::error_code ec;
    if (std::filesystem::file_size(text, ec) == 0 || ec)
        GTEST_SKIP() << "the build could not fetch the xplanet package: the game shows its generated star field";
    MemoryStream bytes(0);
    ASSERT_TRUE(resources->readWhole(kStarCatalogueName, bytes, true));
    std::vector<StarRecord> stars;
    ASSERT_EQ(decodeStarRecords(bytes.data(), bytes.size(), stars), StarReadResult::Ok);
    EXPECT_GT(stars.size(), 7500u);
    EXPECT_LT(stars.size(), 8500u);
    EXPECT_EQ(stars.front().magnitude100, -146);  // Sirius
    EXPECT_LE(stars.back().magnitude100, kFaintestStar100);
    EXPECT_GT(stars.back().magnitude100, 630);
    const std::vector<StarRecord>& loaded = starCatalogue();
    EXPECT_TRUE(starCatalogueFromData());
    EXPECT_EQ(loaded.size(), stars.size());

    // The pole star, turned with the sky of a summer midnight at 40.83 N on
    // the zone meridian of 15 E, stands due north at the latitude's height.
    const StarRecord* polaris = nullptr;
    for (const StarRecord& s : stars)
        if (s.magnitude100 < 250 && s.z > 0.0f && std::fabs(s.x) < 0.02f && std::fabs(s.y) < 0.02f) polaris = &s;
    ASSERT_NE(polaris, nullptr);
    SkyBox sky(1943, 7, 10, 0, 23.0f, 1.0f, 40.83f);
    sky.clockFrozen = 1;
    const double years = (dayNumber(sky.year, sky.month, sky.day, sky.hour) - 1.5) / 365.25;
    const Vec3 up = precessFromJ2000(Vec3(polaris->x, polaris->y, polaris->z), years)
                        .normalizedClamped()
                        .rotatedBy(sky.currentRotation());
    const double altitude = std::asin(double(up.z)) * 180.0 / 3.14159265358979;
    const double azimuth = std::atan2(double(up.x), double(up.y)) * 180.0 / 3.14159265358979;
    EXPECT_NEAR(altitude, 40.83, 1.0);
    EXPECT_NEAR(azimuth, 0.0, 1.5);
}

namespace {

// The water's maps decode as true-colour TGA: the two tiling maps opaque and
// seamless (the first and last columns and rows differ no more than neighbours
// inside do), the foam with alpha that fades out at its edge.
TEST_F(DefaultData, WaterMapsReadBackAsTga) {
    resources->setRecordMissing(true);
    for (const std::string& name : testsupport::waterMapFiles()) {
        SCOPED_TRACE(name);
        MemoryStream bytes(1024);
        ASSERT_TRUE(resources->readWhole(name, bytes, true));
        TgaPicture p;
        ASSERT_EQ(decodeTga(bytes.data(), bytes.size(), p), TgaStatus::Ok);
        EXPECT_GE(p.width, 128);
        EXPECT_EQ(p.width, p.height);
        EXPECT_EQ(tgaTextureSide(p.width, 4096), p.width) << "uploaded without scaling";
        const int32_t c = p.bytesPerPixel;
        auto at = [&](int32_t x, int32_t y, int32_t k) {
            return int(p.pixels[(size_t(y) * size_t(p.width) + size_t(x)) * size_t(c) + size_t(k)]);
        };
        if (name == "foam.tga") {
            ASSERT_TRUE(p.hasAlpha());
            EXPECT_EQ(at(0, 0, 3), 0);
            EXPECT_GT(at(p.width / 2, p.height / 2, 3), 60);
            continue;
        }
        EXPECT_FALSE(p.hasAlpha());
        int seam = 0, inside = 0;
        const int32_t n = p.width;
        for (int32_t i = 0; i < n; ++i)
            for (int32_t k = 0; k < 3; ++k) {
                seam = std::max({seam, std::abs(at(0, i, k) - at(n - 1, i, k)), std::abs(at(i, 0, k) - at(i, n - 1, k))});
                inside = std::max({inside, std::abs(at(n / 2, i, k) - at(n / 2 - 1, i, k)),
                                   std::abs(at(i, n / 2, k) - at(i, n / 2 - 1, k))});
            }
        EXPECT_LE(seam, inside + 2);
        if (name == "w_normalmap.tga") {
            EXPECT_GT(at(n / 3, n / 3, 2), 180) << "normals point mostly up";
        }
    }
    EXPECT_TRUE(resources->missingNames().empty());
    resources->setRecordMissing(false);
}

// Every ground decal texture reads back as a 128 x 128 picture with transparent
// ground around its feature; the straight overlays leave the square at the
// middles of the north and south edges.
TEST_F(DefaultData, GroundDecalTexturesReadBack) {
    resources->setRecordMissing(true);
    for (const std::string& name : testsupport::groundDecalTextures()) {
        SCOPED_TRACE(name);
        Image picture(name, 0);
        ASSERT_EQ(picture.loaded, 1);
        EXPECT_EQ(picture.width, 128);
        EXPECT_EQ(picture.height, 128);
        EXPECT_NE(picture.alphaMode, 0u);
        int clearCorners = 0;
        for (int32_t corner : {0, 127 * 128, 127, 127 * 128 + 127})
            clearCorners += (picture.pixelAt(corner % 128, corner / 128) >> 24) == 0u;
        EXPECT_GE(clearCorners, 2) << "ground shows around the feature";
        if (name.back() == 'a' && name != "crater") {
            EXPECT_EQ(picture.pixelAt(64, 0) >> 24, 255u);
            EXPECT_EQ(picture.pixelAt(64, 127) >> 24, 255u);
            EXPECT_EQ(picture.pixelAt(2, 64) >> 24, 0u);
        }
    }
    EXPECT_TRUE(resources->missingNames().empty());
    resources->setRecordMissing(false);
}

}  // namespace
