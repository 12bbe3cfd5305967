// The pictures the order overlays and ground markers load are in the default
// data: the beam of every overlay line and the four ground-marker rings, each
// clear at its corners (so it tints the ground) and coloured at its rim.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/images/image.h"

namespace {

TEST(OverlayPictures, TheBeamAndTheGroundMarkersAreInTheData) {
    const std::string data = std::string(BROV_BINARY_DIR) + "/Data";
    if (!std::filesystem::exists(data)) GTEST_SKIP() << "the default data is not built";
    ResourceManager resources;
    resources.scanFolder(FilePath(data, true));
    resources.setRecordMissing(true);
    Image beam("beam", 0);
    EXPECT_EQ(beam.loaded, 1);
    for (const char* name : {"base green", "base yellow", "base red", "base dark red"}) {
        Image marker(name, 0);
        EXPECT_EQ(marker.loaded, 1) << name;
        EXPECT_EQ(marker.width, 64) << name;
        EXPECT_EQ(marker.height, 64) << name;
    }
    std::string names;
    for (const auto& n : resources.missingNames()) names += "\"" + n + "\" ";
    EXPECT_TRUE(resources.missingNames().empty()) << names;
}

}  // namespace
