// Every model and skin the field works load is in the default data: the ten
// trench shapes, the obstacles a fortification stands for, the target marker,
// the IED and its larger skin, the minefield sign with the board of each state,
// and the cartridge cases that lie about a firing position.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "structures/fieldworks/trench.h"

TEST(FieldWorkModelsData, EveryNameTheFieldWorksLoadIsInTheData) {
    const std::string data = std::string(BROV_BINARY_DIR) + "/Data";
    if (!std::filesystem::exists(data)) GTEST_SKIP() << "the default data is not built";
    ResourceManager resources;
    resources.scanFolder(FilePath(data, true));

    std::vector<std::string> models = {
        "wire-4-1",   "wire-566-1", "sandbags-left1", "sandbags-right1", "foxhole1",     "hedgehog1",
        "trp marker", "ied-small",  "mines sign",     "casing-556mm",    "casing-762mm", "casing-9mm",
        "casing-50cal", "casing-20mm"};
    for (uint32_t v = 1; v <= kTrenchShapeCount; ++v) models.push_back("trench " + std::to_string(v));
    // Skins put on those models: the IED's larger charge and the sign's board by the field's state.
    const std::vector<std::string> skins = {"ied-medium", "mines active", "mines marked", "mines cleared"};

    std::string missing;
    for (const std::string& m : models)
        if (!resources.hasModel(m)) missing += " model \"" + m + "\"";
    for (const std::string& s : skins)
        if (!resources.hasBitmap(s)) missing += " skin \"" + s + "\"";
    EXPECT_TRUE(missing.empty()) << "missing from the data:" << missing;
}
