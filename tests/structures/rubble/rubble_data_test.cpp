// Every model and skin a fallen building's leavings load is in the default
// data: the pile with its two skins and their variants, the broken wall slab,
// the rubble ground and the cases launched pieces are drawn with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "structures/rubble.h"

TEST(RubbleData, EveryNameTheRubbleLoadsIsInTheData) {
    const std::string data = std::string(BROV_BINARY_DIR) + "/Data";
    if (!std::filesystem::exists(data)) GTEST_SKIP() << "the default data is not built";
    ResourceManager resources;
    resources.scanFolder(FilePath(data, true));

    std::vector<std::string> models = {kRubbleModel, kRubbleWallModel};
    for (const char* m : kFallingDebrisModels)
        if (*m) models.push_back(m);
    const std::vector<std::string> skins = {kRubbleSkin, kRubbleDetailSkin, kGroundRubbleTexture, "rubblewalldetail",
                                            "rubble1", "rubble-detail1", "rubble 2", "rubble 3", "rubble-detail 2"};
    std::string missing;
    for (const std::string& m : models)
        if (!resources.hasModel(m)) missing += " model \"" + m + "\"";
    for (const std::string& s : skins)
        if (!resources.hasBitmap(s)) missing += " skin \"" + s + "\"";
    EXPECT_TRUE(missing.empty()) << "missing from the data:" << missing;
}
