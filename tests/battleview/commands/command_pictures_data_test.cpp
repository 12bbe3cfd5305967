// The command buttons' pictures are in the default data: every face of every
// number, at the size the popup's rows are laid out for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/images/image.h"

namespace {

TEST(CommandButtonPictures, EveryNumberHasItsFourFacesInTheData) {
    const std::string data = std::string(BROV_BINARY_DIR) + "/Data";
    if (!std::filesystem::exists(data)) GTEST_SKIP() << "the default data is not built";
    ResourceManager resources;
    resources.scanFolder(FilePath(data, true));
    resources.setRecordMissing(true);
    for (int n = 0; n <= 9; ++n)
        for (const char* face : {"", " rollover", " down", " dim"}) {
            const std::string name = "command " + std::to_string(n) + face;
            Image picture(name, 0);
            EXPECT_EQ(picture.loaded, 1) << name;
            EXPECT_EQ(picture.width, 76) << name;
            EXPECT_EQ(picture.height, 32) << name;
        }
    std::string names;
    for (const auto& n : resources.missingNames()) names += "\"" + n + "\" ";
    EXPECT_TRUE(resources.missingNames().empty()) << names;
}

}  // namespace
