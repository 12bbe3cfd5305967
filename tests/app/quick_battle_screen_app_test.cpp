// The quick battle screen in the running game with the shipped data: both sides'
// nations offer the force types their lists open at the chosen month, and the
// screen is drawn into the test output folder.
#include <gtest/gtest.h>

#include <vector>

#include "app/app_test_support.h"
#include "app/village_app_game.h"
#include "frontend/quick_battle/quick_battle_screen.h"
#include "ui/framed_popup.h"

namespace {

constexpr int kShotWidth = 1024, kShotHeight = 768;
constexpr uint32_t kUsa = 0, kGerman = 9;

class QuickBattleScreenApp : public apptest::VillageAppGame {
protected:
    void SetUp() override { makeGame(kShotWidth, kShotHeight, "brov quick battle screen"); }
    apptest::TempUserFolder user;
};

TEST_F(QuickBattleScreenApp, TheShippedListsOfferBothSidesTheirForceTypesAtTheMonth) {
    int32_t* q = gameApp->options.quickBattleChoices;
    q[qbvalue::kRegion] = 0;
    q[qbvalue::kYearIndex] = 0;
    q[qbvalue::kMonth] = 6;  // July 1943
    gameApp->handleCommand(328);  // the main menu's "Quick Battle"
    QuickBattleScreen* screen = gameApp->quickBattleScreen;
    ASSERT_NE(screen, nullptr);
    frameStep();
    frameStep();
    apptest::writeAppShot("quick_battle_screen.bmp", kShotWidth, kShotHeight);

    const std::vector<int32_t> fielded{1, 2, 4, kForceTypeAll, kForceTypeRandom};
    EXPECT_EQ(screen->branchCodes[kUsa], fielded);
    EXPECT_EQ(screen->branchCodes[kGerman], fielded);
    EXPECT_EQ(screen->nationSelectors[0]->current, int32_t(kUsa));
    EXPECT_EQ(screen->nationSelectors[1]->current, int32_t(kGerman));
    EXPECT_TRUE(screen->forceTypeSelectors[0][kUsa]->visible);
    EXPECT_TRUE(screen->forceTypeSelectors[1][kGerman]->visible);
    EXPECT_FALSE(screen->nationSelectors[0]->faces[5]->enabled) << "a nation without lists";
    EXPECT_TRUE(screen->nationSelectors[0]->faces[kNationEntryGroup1]->enabled);
}

}  // namespace
