// The core system's clock, frame-rate history, seeds, state and image variants.
#include <cmath>
#include <set>

#include "app_test_support.h"
#include "core/time/clock.h"
#include "core/math/random.h"
#include "core/text/text_database.h"
#include "engine/effects/fire_effect.h"

using apptest::CoreFixture;

namespace {

class CoreSystemTest : public CoreFixture {};

TEST_F(CoreSystemTest, FrameDeltaIsCappedAtOneSecond) {
    core->gameTimeMs = 5000;
    core->nowMs = monotonicMs() - 5000;  // a five-second stall
    core->tick();
    EXPECT_EQ(core->frameDeltaMs, 1000u);
    EXPECT_EQ(core->gameDeltaMs, 1000u);
    EXPECT_EQ(core->gameTimeMs, 6000u);
}

TEST_F(CoreSystemTest, StoppedGameClockKeepsGameTimeWhileTheWallClockGoesOn) {
    core->gameClockRunning = 0;
    core->gameTimeMs = 777;
    uint32_t index = core->frameStampIndex;
    core->nowMs = monotonicMs() - 40;
    core->tick();
    EXPECT_EQ(core->gameDeltaMs, 0u);
    EXPECT_EQ(core->gameTimeMs, 777u);
    EXPECT_GE(core->frameDeltaMs, 40u);
    EXPECT_EQ(core->frameStampIndex, (index + 1) % kFrameStampCount);
    EXPECT_EQ(core->frameStamps[core->frameStampIndex], core->nowMs);
}

TEST_F(CoreSystemTest, TheCoreClockIsWhatTheLowerFloorsRead) {
    // The core system keeps the core clock: its clock fields are the clock's.
    EXPECT_TRUE(coreClock.driven);
    core->gameTimeMs = 4321;
    core->nowMs = monotonicMs() - 20;
    core->tick();
    EXPECT_EQ(coreClock.gameTimeMs, core->gameTimeMs);
    EXPECT_EQ(coreClock.nowMs, core->nowMs);
    EXPECT_EQ(coreClock.gameDeltaMs, core->gameDeltaMs);
    EXPECT_EQ(coreClock.frameDeltaMs, core->frameDeltaMs);
    // The game clock's running flag is shared the same way (the network session sets it).
    coreClock.gameClockRunning = 0;
    EXPECT_EQ(core->gameClockRunning, 0);
    coreClock.gameClockRunning = 1;
    // Without a core system the clock reads 0 and is kept by nobody.
    delete core;
    core = nullptr;
    EXPECT_FALSE(coreClock.driven);
    EXPECT_EQ(coreClock.gameTimeMs, 0u);
    EXPECT_EQ(coreClock.nowMs, 0u);
}

TEST_F(CoreSystemTest, SetGameDeltaFeedsTheNextFrameDelta) {
    core->setGameDelta(300);
    EXPECT_EQ(core->gameDeltaMs, 300u);
    core->tick();
    EXPECT_GE(core->frameDeltaMs, 300u);
}

TEST_F(CoreSystemTest, FrameRateHistoryStartsAt35Point7) {
    const float expected = 1000.0f / 28.0f;
    for (uint32_t n : {0u, 1u, 4u, 100u, 500u}) EXPECT_NEAR(core->framesPerSecond(n), expected, 0.01f) << n;
    EXPECT_NEAR(core->framesPerSecondOver(500), 18.0f / 0.504f, 0.01f);  // 18 frames span 504 ms
    EXPECT_NEAR(core->framesPerSecondOver(100000), expected, 0.01f);     // no run spans that long
}

TEST_F(CoreSystemTest, FrameRateCountsTheFramesItIsAskedFor) {
    // Stamps 10 ms apart, then one frame of 40 ms.
    for (int k = 0; k < kFrameStampCount; ++k) core->frameStamps[k] = 100000u + 10u * static_cast<uint32_t>(k);
    core->frameStampIndex = 100;
    core->frameStamps[100] = core->frameStamps[99] + 40;
    EXPECT_FLOAT_EQ(core->framesPerSecond(0), 25.0f);  // 0 measures one frame
    EXPECT_FLOAT_EQ(core->framesPerSecond(1), 25.0f);
    EXPECT_FLOAT_EQ(core->framesPerSecond(4), 4000.0f / 70.0f);
    EXPECT_FLOAT_EQ(core->framesPerSecond(500), core->framesPerSecond(100));  // 500 measures 100
    EXPECT_FLOAT_EQ(core->framesPerSecondOver(45), 2.0f / 0.05f);
    // Several clock steps within one millisecond never divide by zero.
    core->frameStamps[100] = core->frameStamps[99];
    EXPECT_TRUE(std::isfinite(core->framesPerSecond(1)));
    EXPECT_TRUE(std::isfinite(core->framesPerSecondOver(0)));
}

TEST_F(CoreSystemTest, ResetFrameHistoryStartsTheRateAtTheGivenValue) {
    core->resetFrameHistory(25.0f);
    EXPECT_FLOAT_EQ(core->framesPerSecond(8), 25.0f);
    EXPECT_FLOAT_EQ(core->framesPerSecondOver(500), 25.0f);
}

TEST_F(CoreSystemTest, SetGameTimeStoresZeroAsOne) {
    core->setGameTime(0);
    EXPECT_EQ(core->gameTimeMs, 1u);
    core->setGameTime(60000);
    EXPECT_EQ(core->gameTimeMs, 60000u);
}

TEST_F(CoreSystemTest, ModifiersReadZeroWhileInactive) {
    core->setModifiers(true, true, true);
    EXPECT_EQ(core->shiftDown + core->controlDown + core->optionDown, 3);
    core->setActive(false);
    core->setModifiers(true, true, true);
    EXPECT_EQ(core->shiftDown + core->controlDown + core->optionDown, 0);
}

TEST_F(CoreSystemTest, IsKeyDownLooksAtTheLowerCaseKey) {
    keyStateTable[keyPressed]['a'] = 1;
    EXPECT_TRUE(core->isKeyDown('a'));
    EXPECT_TRUE(core->isKeyDown('A'));
    EXPECT_FALSE(core->isKeyDown('b'));
    EXPECT_FALSE(core->isKeyDown(-5));
    EXPECT_FALSE(core->isKeyDown(100000));
}

TEST_F(CoreSystemTest, TopWindowIsTheLastChildAboveTheBaseScreen) {
    EXPECT_EQ(core->topWindow(), nullptr);
    Widget* base = new Widget(nullptr, 0, 0, 1024, 768, false, true, false);
    EXPECT_EQ(core->topWindow(), nullptr);
    Widget* dialog = new Widget(nullptr, 10, 10, 100, 100, false, true, false);
    EXPECT_EQ(core->topWindow(), dialog);
    core->closeAllWindows();
    EXPECT_TRUE(base->closed && dialog->closed);
    core->deleteClosedWidgets();
    EXPECT_TRUE(core->rootWidget->children.empty());
}

TEST_F(CoreSystemTest, SetLanguageReplacesTheTextDatabase) {
    ASSERT_NE(core->textDatabase, nullptr);
    core->setLanguage(3);
    ASSERT_NE(core->textDatabase, nullptr);
    EXPECT_EQ(core->textDatabase->lookup("no such key", 0), std::string(255, ' '));
}

TEST(CoreSystemSeeds, NetworkGeneratorStartsFromItsFixedState) {
    resetShellState();
    displayWidth = 640;
    displayHeight = 480;
    coreSeedSource = [] { return 0u; };  // zero seeds leave the state as set
    auto* core = new CoreSystem();
    coreSeedSource = timeMixedSeed;
    EXPECT_EQ(mwcLow, 521288629u);
    EXPECT_EQ(mwcHigh, 362436069u);
    EXPECT_EQ(core->screenWidth, 640);
    EXPECT_EQ(core->screenHeight, 480);
    EXPECT_EQ(core->rootWidget->width, 640);
    EXPECT_EQ(core->running, 1);
    EXPECT_EQ(core->gameClockRunning, 1);
    delete core;
    EXPECT_EQ(coreSystem, nullptr);
}

TEST_F(CoreSystemTest, PickImageVariantChoosesAmongTheNumberedBitmaps) {
    auto add = [&](const std::string& name) {
        ResourceEntry entry;
        entry.file = FilePath("Data/" + name);
        core->resourceManager.registerResource(name, entry);
    };
    std::string name = "plain";
    core->pickImageVariant(name);
    EXPECT_EQ(name, "plain") << "no numbered variants";

    add("single 1.bmp");
    name = "single";
    core->pickImageVariant(name);
    EXPECT_EQ(name, "single 1");

    add("tree 1.bmp");
    add("tree 2.bmp");
    add("tree 3.bmp");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        name = "tree";
        core->pickImageVariant(name);
        seen.insert(name);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"tree 1", "tree 2", "tree 3"}));
}

}  // namespace

namespace {

// The frame's lens flare goes to the view it was aimed at: the scene under it
// darkens while the sun's samples show open sky, and nothing happens once the
// view has left the tree.
TEST_F(CoreSystemTest, LensFlaresDarkenTheTargetViewWhileItIsInTheTree) {
    if (!requireGl()) GTEST_SKIP() << "no display for an OpenGL context";
    gltest::ensureContext();
    const gltest::GlWindow& gl = gltest::glTestContext();
    core->screenWidth = gl.width;
    core->screenHeight = gl.height;
    Widget* view = new Widget(nullptr, 0, 0, gl.width, gl.height, false, false, false);
    core->setLensFlareTarget(view);
    core->setSunScreenPosition(2, 2);
    for (int32_t dx : {0, 1, 2}) {
        core->lensFlareSources.push_back(1 + dx);
        core->lensFlareSources.push_back(2);
    }
    gltest::begin2D(0.5f, 0.5f, 0.5f);
    core->drawLensFlares();
    const uint32_t far = gltest::rgbAt(gl.width - 1, gl.height - 1);
    // Three of nine samples: the veil takes 14 % x 3 / 9 off the grey.
    EXPECT_NEAR(static_cast<int>(far & 0xFF), static_cast<int>(127.5f * (1.0f - 0.14f / 3.0f) + 0.5f), 2);

    gltest::begin2D(0.5f, 0.5f, 0.5f);
    core->rootWidget->removeChild(view);
    EXPECT_FALSE(core->lensFlaresPending());
    core->drawLensFlares();
    EXPECT_EQ(gltest::rgbAt(gl.width - 1, gl.height - 1), 0x808080u);
    delete view;
}

// The battle's fire effect holds a program of the context and a texture of the
// resource manager the system owns: a game quit mid-battle leaves the battle
// untorn, and the effect must go with the system rather than at the program's
// exit, releasing its texture through a manager already gone.
TEST_F(CoreSystemTest, TheFireEffectGoesWithTheSystemWhoseResourcesItHolds) {
    if (!requireGl()) GTEST_SKIP() << "no display for an OpenGL context";
    gltest::ensureContext();
    fireEffect = std::make_unique<FireEffect>();
    delete core;
    core = nullptr;
    EXPECT_EQ(fireEffect, nullptr);
    fireEffect.reset();
}

}  // namespace
