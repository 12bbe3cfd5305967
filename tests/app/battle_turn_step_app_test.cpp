// A computed turn steps its world in 50 ms steps whatever the last frame gave
// the game clock: in the orders phase the clock stands, and a turn computed
// from there with the frame's delta of 0 moved nothing (rounds hung in the
// air, men stood still).
#include <gtest/gtest.h>

#include "app_test_support.h"
#include "battle/battle.h"
#include "battle/turns/turn_playback.h"
#include "village_app_game.h"

namespace {

constexpr int kTurnStepShotWidth = 320, kTurnStepShotHeight = 240;

class AppTurnStep : public apptest::VillageAppGame {
protected:
    void SetUp() override { makeGame(kTurnStepShotWidth, kTurnStepShotHeight, "brov turn step"); }
    apptest::TempUserFolder user;
};

struct ObservedDelta {
    bool seen = false;
    uint32_t gameDeltaMs = 0;
};

void noteTurnStepDelta(void* context) {
    auto& observed = *static_cast<ObservedDelta*>(context);
    observed.seen = true;
    observed.gameDeltaMs = coreSystem->gameDeltaMs;
}

TEST_F(AppTurnStep, ATurnComputedFromTheOrdersPhaseStepsByFiftyMilliseconds) {
    ASSERT_NE(gameApp, nullptr);
    Battle* battle = startVillageBattle();
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    ASSERT_EQ(battleInstance, battle);
    // A frame of the orders phase: the clock stands, so the frame adds nothing.
    frameOfGameTime(16);
    ASSERT_EQ(coreSystem->gameDeltaMs, 0u) << "the orders phase's clock stands";

    ObservedDelta observed;
    TurnPlayback::observeComputedTurns(noteTurnStepDelta, &observed);
    battle->endPhase(false);
    TurnPlayback::observeComputedTurns(nullptr, nullptr);
    ASSERT_TRUE(observed.seen) << "ending the orders phase computes the turn";
    EXPECT_EQ(observed.gameDeltaMs, 50u);
}

}  // namespace
