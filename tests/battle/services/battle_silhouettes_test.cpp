// The forces' silhouette pictures: loaded once under the force's variant tag,
// shared by the forces of one side group, never from a name that could reach
// beyond the game's resources, and the resource manager's variant levels left
// as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../battle_test_support.h"
#include "battle/view/battle_view.h"
#include "core/io/resource_manager.h"
#include "engine/images/image.h"
#include "support/temp_folder.h"

using namespace battletest;

namespace {

// Rows 0 and 1 stand for the first side's nations, 2 and 3 for the second's;
// row 2 has its own pictures, row 3 none.
uint32_t silhouetteGroupOf(uint32_t row) { return row >= 2 ? 1 : 0; }
const char* silhouetteTagOf(uint32_t row) { return row == 2 ? "grey" : row == 3 ? "sand" : ""; }

class BattleSilhouettes : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        ASSERT_TRUE(folder.made());
        picture("silhouette gun", 2);
        picture("silhouette gun [grey]", 4);
        data = std::make_unique<ResourceManager>();
        data->scanFolder(FilePath(folder.path(), true));
        saved = battleViewHost;
        battleViewHost.forceSideGroup = silhouetteGroupOf;
        battleViewHost.forceVariantTag = silhouetteTagOf;
    }
    void TearDown() override {
        battleViewHost = saved;
        BattleFixture::TearDown();
        data.reset();
    }
    void picture(const std::string& name, int32_t side) {
        const std::vector<uint32_t> pixels(size_t(side * side), 0xFF8040C0u);
        ASSERT_TRUE(writeBmpFile(folder / (name + ".bmp"), side, side, pixels.data(), false));
    }
    testsupport::TempFolder folder{"brov-silhouettes"};
    BattleViewHost saved;
    std::unique_ptr<ResourceManager> data;
};

TEST_F(BattleSilhouettes, EachSideGroupLoadsItsPictureOnceUnderItsForcesTag) {
    Battle& b = make(kContinuousRow);
    const size_t levels = data->variantLevelCount();
    Image* plain = b.silhouetteIcon(0, "gun");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->width, 2);
    EXPECT_EQ(b.silhouetteIcon(1, "gun"), plain) << "a force of the same side group shares it";
    Image* tagged = b.silhouetteIcon(2, "gun");
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->width, 4) << "the force's own picture under its tag";
    EXPECT_EQ(b.silhouetteIcon(3, "gun"), tagged) << "kept per side group: the first force's picture serves";
    EXPECT_EQ(b.silhouetteIcons.size(), 2u);
    EXPECT_EQ(data->variantLevelCount(), levels) << "the variant level is taken away again";
}

TEST_F(BattleSilhouettes, NamesThatReachOutsideOrNameNothingGiveNoPicture) {
    Battle& b = make(kContinuousRow);
    for (const char* name : {"../gun", "x/gun", "..", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(b.silhouetteIcon(0, name), nullptr);
    }
    EXPECT_TRUE(b.silhouetteIcons.empty()) << "a refused name is not even looked up";
    EXPECT_EQ(b.silhouetteIcon(0, "cannon"), nullptr);
    EXPECT_EQ(b.silhouetteIcon(0, "cannon"), nullptr);
    EXPECT_EQ(b.silhouetteIcons.size(), 1u) << "a missing picture is remembered, not asked for again";
}

}  // namespace
