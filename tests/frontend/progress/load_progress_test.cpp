// The load progress screen's arithmetic and its immediate frames, and the
// action progress view's redraw rule, on a clock the test drives.
#include "frontend/progress/load_progress_screen.h"

#include "core/time/clock.h"
#include "frontend/front_end_test_support.h"
#include "ui/text_widgets.h"

namespace {

TEST(LoadProgress, UnitsAndPercentages) {
    struct Case {
        int32_t category, done, total, units, percent;
    } cases[] = {
        {-1, 0, 1, 0, 0},   {0, 0, 1, 0, 0},    {0, 1, 1, 1, 0},      {1, 0, 4, 1, 0},     {1, 4, 4, 10, 7},
        {2, 1, 1, 20, 15},  {3, 0, 1, 20, 15},  {3, 1, 1, 120, 92},   {3, 10, 29, 54, 41}, {3, 37, 37, 120, 92},
        {4, 8, 8, 130, 100}, {5, 0, 1, 130, 100}, {9, 0, 1, 130, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.category) + " " + std::to_string(c.done) + "/" + std::to_string(c.total));
        EXPECT_EQ(loadProgressUnits(c.category, c.done, c.total), c.units);
        EXPECT_EQ(loadProgressPercent(c.units), c.percent);
    }
}

class LoadProgressScreenTest : public fetest::HostedUiFixture {};

TEST_F(LoadProgressScreenTest, EachChangeDrawsAFrameAndTheEndThree) {
    auto* screen = new LoadProgressScreen(root, 0);
    EXPECT_EQ(host.framesDrawn, 1) << "category 0 is set on construction";
    EXPECT_EQ(screen->percentLabel->text, "0%");
    screen->step();
    EXPECT_EQ(screen->percentLabel->text, "0%") << "1 unit of 130 is below 1 %";
    screen->setCategory(3, 0);
    EXPECT_EQ(screen->total, 1);
    EXPECT_EQ(screen->percent, 15);
    screen->step();
    EXPECT_EQ(screen->percent, 92) << "one step jumps from 20 to 120 units";
    screen->step();
    EXPECT_EQ(screen->done, 1) << "extra steps leave the bar";
    screen->setCategory(3, 29);
    for (int i = 0; i < 10; ++i) screen->step();
    EXPECT_EQ(screen->percentLabel->text, "41%");
    EXPECT_EQ(screen->barWidth, 41 * screen->barImage->width / 100);
    const int before = host.framesDrawn;
    screen->setCategory(5, 0);
    EXPECT_EQ(screen->percentLabel->text, "100%");
    EXPECT_EQ(host.framesDrawn - before, 3);
    host.cursorShown = false;
    delete screen;
    EXPECT_TRUE(host.cursorShown) << "the cursor comes back with the screen's end";
}

TEST_F(LoadProgressScreenTest, TheActionViewRedrawsOnGrowthOrAfterAWhile) {
    const uint32_t savedGame = coreClock.gameTimeMs, savedNow = coreClock.nowMs;
    coreClock.gameTimeMs = 61000;
    coreClock.nowMs = 100000;
    auto* view = new ActionProgressView(61000, 120000);
    EXPECT_EQ(host.framesDrawn, 3);
    EXPECT_FALSE(host.cursorShown);
    EXPECT_FALSE(progressViewBuilding);
    // A bar of 400 pixels.
    std::vector<uint32_t> pixels(400 * 10, 0xFF0000FFu);
    view->barImage->setPixels(400, 10, pixels.data(), 0);
    struct Step {
        uint32_t gameTime;
        uint32_t nowAdvance;
        int32_t width;  // lastWidth afterwards
        int drawn;      // frames drawn by the update
    } steps[] = {
        {61050, 0, 0, 0},    // one 50 ms step: w = 0
        {61200, 0, 1, 1},    // four steps: w = 1, long since the last draw
        {63950, 0, 1, 0},    // w = 20: grown by less than 25 and no time passed
        {63950, 200, 1, 0},  // 200 ms is not yet more than 200
        {63950, 1, 20, 1},   // now it is
        {67638, 0, 45, 1},   // grown by 25: drawn at once
    };
    for (const Step& step : steps) {
        coreClock.gameTimeMs = step.gameTime;
        coreClock.nowMs += step.nowAdvance;
        const int before = host.framesDrawn;
        view->update();
        EXPECT_EQ(view->lastWidth, step.width) << step.gameTime;
        EXPECT_EQ(host.framesDrawn - before, step.drawn) << step.gameTime;
    }
    delete view;
    EXPECT_TRUE(host.cursorShown);
    coreClock.gameTimeMs = savedGame;
    coreClock.nowMs = savedNow;
}

}  // namespace
