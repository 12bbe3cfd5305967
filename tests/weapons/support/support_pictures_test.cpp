// Every artillery piece of the support tables has its silhouette for the
// support cards in the default data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "weapons/support/support_tables.h"

TEST(SupportPictures, EveryPieceHasItsSilhouette) {
    const std::string data = std::string(BROV_BINARY_DIR) + "/Data";
    if (!std::filesystem::exists(data)) GTEST_SKIP() << "the default data is not built";
    ResourceManager resources;
    resources.scanFolder(FilePath(data, true));
    resources.setRecordMissing(true);
    FilePath found;
    for (uint32_t row = 1; row < kArtilleryPieceRows; ++row)
        resources.locate(std::string("silhouette ") + artilleryPieceRow(row).name + ".bmp", found);
    std::string missing;
    for (const auto& n : resources.missingNames()) missing += "\"" + n + "\" ";
    EXPECT_TRUE(resources.missingNames().empty()) << missing;
}
