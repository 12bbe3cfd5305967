// Every picture the HUD's panels load is in the default data: the names come
// from the panels' own tables, and the data is asked with its miss list on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "battleview/panels/unit_view_facts.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/text/text_database.h"
#include "engine/images/image.h"
#include "weapons/support/aircraft_rules.h"
#include "weapons/support/support_tables.h"
#include "weapons/tables/mortar_table.h"
#include "weapons/tables/weapon_table.h"

namespace {

// Builds the list by joining fixed words with sides, levels, numbers and table rows, so a row
// added to one of the tables walked here puts its picture under test with no edit. The names
// written out by hand do need an edit when a panel changes. No name carries an extension, and a
// name may stand twice: the delay levels and two of the dots come in again with the asset card.
std::vector<std::string> hudPictureNames() {
    std::vector<std::string> names = {
        "compass background", "compass arrows", "unit view background", "soldier view background",
        "coc good", "coc bad", "suppression meter", "suppression meter warning", "weapon slot blank",
        "c&c visual distant", "c&c visual close", "c&c radio", "c&c voice", "c&c pda", "c&c fbcb2",
        "bonus -2", "bonus -1", "bonus 0", "bonus +1", "bonus +2", "def icons", "special smoke",
        "hq icon off", "hq icon on", "ammo, atm", "ammo, large shell", "ammo, small shell", "ammo, bullet",
        "icon, ammo", "icon, defenses", "icon, damage", "icon, unit", "icon, formation", "large orange button"};
    for (const char* side : {"blue", "red"})
        for (const char* base : {"team detail background ", "silhouette hq ", "silhouette vehicle hq "})
            names.push_back(std::string(base) + side);
    // Tab numbers start at 1, so this adds six names, from "tab 1 back" to "tab 3 front".
    for (int t = 1; t <= 3; ++t)
        for (const char* face : {" back", " front"}) names.push_back("tab " + std::to_string(t) + face);
    for (const char* level : {"poor", "bad", "average", "good", "excellent"}) {
        names.push_back(std::string("def ") + level);
        names.push_back(std::string("delay ") + level);
    }
    // Both ends count: the ratings run from 0 to 5, six pictures, while the dots below stop at 4,
    // five pictures.
    for (int d = 0; d <= 5; ++d) names.push_back("rating " + std::to_string(d));
    for (int d = 0; d <= 4; ++d) names.push_back("dot " + std::to_string(d));
    for (int f = 1; f <= 3; ++f)
        for (const char* colour : {"yellow", "red"})
            names.push_back(std::string("attribute pulse ") + colour + " " + std::to_string(f));
    for (const SpecialEquipmentRow& row : specialEquipmentTable) names.push_back(std::string("special equipment ") + row.name);
    // A nation adds a portrait and a branch picture for each branch but 0, then eighteen rank
    // pictures. With three branches, say, that would make 2 x 2 + 18 = 22 names a nation.
    for (uint32_t nation = 0; nation < uint32_t(kPortraitNations); ++nation) {
        for (uint32_t branch = 1; branch < uint32_t(kPortraitBranches); ++branch) {
            // The two helpers take nation and branch in opposite order, and both arguments are
            // plain uint32_t here, so swapping them would compile and quietly ask for other names.
            names.push_back(portraitImageName(nation, branch));
            names.push_back(branchImageName(branch, nation));
        }
        for (int32_t rank = 0; rank <= 17; ++rank) names.push_back(rankImageName(rank, nation));
    }
    for (const char* button : {"artillery support", "air support"}) {
        // The bare name is a picture too, so each button gives six names: itself and five faces,
        // such as "air support dim".
        names.push_back(button);
        for (const char* face : {" down", " dim", " 1", " 2", " 3"}) names.push_back(std::string(button) + face);
    }
    // The support panel and its roster.
    for (const char* name : {"sup panel background", "sup button", "sup roster background"}) names.push_back(name);
    for (const char* item : {"blueforce", "redforce", "naval", "air"})
        names.push_back(std::string("sup roster item background ") + item);
    for (const char* patch : {"air", "naval", "blueforce"})
        names.push_back(std::string("sup panel background ") + patch + " patch");
    for (const char* name : {"sup tab background", "roster cancel", "roster left arrow", "roster right arrow"})
        names.push_back(name);
    // The asset card: its delay pictures, its pips and the picture of every
    // piece and airframe an asset can name.
    for (const char* level : {"poor", "bad", "average", "good", "excellent"})
        names.push_back(std::string("delay ") + level);
    for (const char* pip : {"dot 2", "dot 3"}) names.push_back(pip);
    // Row 0 is left out, as in the row loops below. A row with a null or empty name is passed
    // over, or it would ask for a picture called just "silhouette "; the null test has to come
    // first because *piece reads through the pointer.
    for (uint32_t row = 1; row < kArtilleryPieceRows; ++row)
        if (const char* piece = artilleryPieceRow(row).name; piece && *piece)
            names.push_back(std::string("silhouette ") + piece);
    for (uint32_t row = 1; row < kAirframeRows; ++row)
        if (const char* airframe = airframeRow(row).modelName; airframe && *airframe)
            names.push_back(std::string("silhouette ") + airframe);
    // The soldier view's weapon pictures, green and yellow.
    for (uint32_t row = 1; row < kWeaponModelRows; ++row)
        if (const char* model = weaponModel(row).modelName; model && *model)
            for (const char* colour : {" green", " yellow"}) names.push_back(std::string(model) + colour);
    for (uint32_t row = 1; row < kMortarRows; ++row)
        if (const char* model = mortarTableRow(row).modelName; model && *model)
            for (const char* colour : {" green", " yellow"}) names.push_back(std::string(model) + colour);
    return names;
}

TEST(HudPictures, EveryNameThePanelsLoadIsInTheData) {
    const std::string data = std::string(BROV_BINARY_DIR) + "/Data";
    // The data folder is a build product, so its absence skips the test instead of failing it.
    if (!std::filesystem::exists(data)) GTEST_SKIP() << "the default data is not built";
    ResourceManager resources;
    resources.scanFolder(FilePath(data, true));
    // Must be on before the lookups below: the miss list is what the test judges, and what locate
    // returns is not looked at.
    resources.setRecordMissing(true);
    const std::vector<std::string> names = hudPictureNames();
    // Guards the list itself, since a table loop that ran over no rows would leave nothing to look
    // up and so nothing to miss. Repeated names count towards the 400.
    EXPECT_GT(names.size(), 400u);
    FilePath found;
    // The extension is added here, whereas the Image below takes the bare name. Going on after a
    // miss lets one run gather all the missing names.
    for (const std::string& name : names) resources.locate(name + ".bmp", found);
    std::string missing;
    for (const auto& n : resources.missingNames()) missing += "\"" + n + "\" ";
    EXPECT_TRUE(resources.missingNames().empty()) << missing;
    // The unit view's size is the size the panel is laid out for.
    Image background("unit view background", 0);
    // The image is made after the miss list was checked, so a failed load would show up here as a
    // wrong size and not as a missing name.
    EXPECT_EQ(background.width, 409);
    EXPECT_EQ(background.height, 164);
}

TEST(HudTexts, TheKeysThePanelsReadAreInTheTextTables) {
    const std::string data = std::string(BROV_BINARY_DIR) + "/Data";
    if (!std::filesystem::exists(data)) GTEST_SKIP() << "the default data is not built";
    ResourceManager resources;
    resources.scanFolder(FilePath(data, true));
    TextDatabase texts;
    // A failed load ends the test, as the counts below would mean nothing without the table.
    ASSERT_TRUE(texts.load("strings", resources));
    struct Case {
        const char* key;
        int32_t count;
    } cases[] = {{"experience", 6}, {"fatigue", 6}, {"morale", 7}, {"soldier state display", 18},
                 {"game screen ui tips", 10}, {"internetplay", 8}, {"conditions line items", 6},
                 {"vehicle knocked out", 7}, {"detail stats", 16}, {"reports", 6}, {"metric units", 1},
                 // The support panel's title, rows and unit, its button groups and its prompt.
                 {"support", 36}, {"support 1", 3}, {"support 2", 8}, {"support 3", 6}, {"support 4", 11},
                 {"support 5", 5}, {"support 6", 3}, {"support 7", 4}, {"support 8", 2}, {"support message", 5},
                 // The asset card's kinds of piece and the airframes' purposes.
                 {"support kinds", 12}, {"aircraft purpose", 4}};
    // The count is a minimum: added variants pass and lost ones fail, so "support" needs 36 or
    // more. The loop goes on after a failure and prints the key that fell short.
    for (const Case& c : cases) EXPECT_GE(texts.variantCount(c.key), c.count) << c.key;
}

}  // namespace
