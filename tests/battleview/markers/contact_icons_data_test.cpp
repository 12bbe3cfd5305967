// Every contact icon a marker can ask for is in the default data: each class,
// both sides, both blink variants, and every nation of the force table for the
// classes whose icons differ by nation; the two variants differ, as do the sides.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/images/image.h"
#include "scenario/force_table.h"
#include "units/tables/contact_classes.h"

namespace {

TEST(ContactIconPictures, EveryClassSideNationAndVariantIsInTheData) {
    const std::string data = std::string(BROV_BINARY_DIR) + "/Data";
    if (!std::filesystem::exists(data)) GTEST_SKIP() << "the default data is not built";
    ResourceManager resources;
    resources.scanFolder(FilePath(data, true));
    resources.setRecordMissing(true);
    std::string name;
    uint32_t checked = 0;
    for (const ContactClassRow& row : contactClassTable)
        for (uint32_t side = 0; side < 2; ++side)
            for (uint32_t force = 0; force < kForceRowCount; ++force)
                for (int32_t variant = 1; variant <= 2; ++variant) {
                    contactIconName(row, side, force, variant, name);
                    Image icon(name.c_str(), 0);
                    EXPECT_EQ(icon.loaded, 1) << name;
                    ++checked;
                }
    EXPECT_EQ(checked, kContactClassCount * 2 * kForceRowCount * 2);
    std::string names;
    for (const auto& n : resources.missingNames()) names += "\"" + n + "\" ";
    EXPECT_TRUE(resources.missingNames().empty()) << names;

    // The lit variant and the other side are told apart at a glance.
    Image blue1("icon german blue tank 1", 0), blue2("icon german blue tank 2", 0), red1("icon german red tank 1", 0);
    ASSERT_EQ(blue1.loaded, 1);
    ASSERT_EQ(blue2.loaded, 1);
    ASSERT_EQ(red1.loaded, 1);
    ASSERT_TRUE(blue1.pixels && blue2.pixels && red1.pixels);
    const size_t plate = size_t(blue1.width) * 16 + 5;  // on the plate, clear of the symbol and band
    EXPECT_NE(blue1.pixels[plate], blue2.pixels[plate]);
    EXPECT_NE(blue1.pixels[plate], red1.pixels[plate]);
}

}  // namespace
