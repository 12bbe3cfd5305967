// A saved battle loaded back looks as it did when it was saved: the sky of its
// mission over the village, not what the loading screen left in the frame, and
// its men drawn with their figures and lit by the mission's sun, not drawn
// black or left out. Both frames go to the test output folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/app_test_support.h"
#include "app/shell_state.h"
#include "app/village_app_game.h"
#include "battle/battle.h"
#include "scenario/game_files.h"
#include "soldiers/soldier.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
// The HUD's panels take the bottom of the screen; the battle is drawn above.
constexpr int kViewBottom = 160;

class SavedBattleLook : public apptest::VillageAppGame {
protected:
    void SetUp() override { makeGame(kWidth, kHeight, "brov saved battle look"); }
    apptest::TempUserFolder user;
};

struct FrameComparison {
    double differingShare = 0;  // of the view's pixels, those far from the other frame's
    double brightness[2] = {0, 0};  // mean of the channels over the view, 0..255
};

FrameComparison compareViews(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    FrameComparison c;
    size_t differing = 0, counted = 0;
    for (int y = kViewBottom; y < kHeight; y += 2)
        for (int x = 0; x < kWidth; x += 2) {
            const size_t i = size_t(y) * kWidth + size_t(x);
            int far = 0;
            for (int shift : {0, 8, 16}) {
                const int ca = int(a[i] >> shift & 0xFF), cb = int(b[i] >> shift & 0xFF);
                far = std::max(far, std::abs(ca - cb));
                c.brightness[0] += ca;
                c.brightness[1] += cb;
            }
            differing += far > 48 ? 1 : 0;
            ++counted;
        }
    c.differingShare = double(differing) / double(counted);
    c.brightness[0] /= 3.0 * double(counted);
    c.brightness[1] /= 3.0 * double(counted);
    return c;
}

TEST_F(SavedBattleLook, ASavedBattleIsDrawnUnderItsSkyAndLitAsBeforeTheSave) {
    ASSERT_NE(startVillageBattle(), nullptr) << gameApp->files.lastFileError;
    reachOrders();
    ASSERT_EQ(battleInstance->phase, 10u);
    // The pointer rests in the middle: at the window's edge it would turn the view.
    mouseX = kWidth / 2;
    mouseY = kHeight / 2;
    for (int i = 0; i < 3; ++i) frameStep();
    const std::vector<uint32_t> saved = apptest::writeAppShot("saved_battle_as_saved.bmp", kWidth, kHeight);

    FilePath file;
    ASSERT_TRUE(gameApp->files.saveGameFile("village look", kFileSavedBattle, 3, true, &file))
        << gameApp->files.lastFileError;
    gameApp->files.filePath = file;
    gameApp->session.startCommand = 326;
    gameApp->session.startState = 5;
    frameStep();  // the loading screen and the load
    ASSERT_NE(battleInstance, nullptr) << gameApp->files.lastFileError;
    ASSERT_EQ(battleInstance->phase, 10u);
    for (int i = 0; i < 3; ++i) frameStep();
    const std::vector<uint32_t> loaded = apptest::writeAppShot("saved_battle_loaded.bmp", kWidth, kHeight);
    // The scene draws a man by the sphere around him: after the load it lies
    // where he stands.
    ASSERT_FALSE(battleInstance->primarySoldiers.empty());
    for (Soldier* s : battleInstance->primarySoldiers) {
        const WorldObject& o = *s;
        EXPECT_LT((o.bounds.centre - o.position).length(), 3.0f) << o.position.x << " " << o.position.y;
        EXPECT_GT(o.bounds.radius, 0.1f);
    }
    // And each has his figure again: a man without one is passed over by the draw.
    for (Soldier* s : battleInstance->primarySoldiers) EXPECT_FALSE(s->mesh.lods.empty()) << s->name;

    const FrameComparison c = compareViews(saved, loaded);
    std::printf("pixels far apart %.1f%%, brightness as saved %.1f, loaded %.1f\n", 100.0 * c.differingShare,
                c.brightness[0], c.brightness[1]);
    EXPECT_LT(c.differingShare, 0.05) << "the loaded battle is drawn otherwise than it was saved";
    EXPECT_NEAR(c.brightness[1], c.brightness[0], 0.1 * c.brightness[0]);
}

}  // namespace
