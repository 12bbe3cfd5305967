// A short village battle through the game application, ended by agreement:
// soldiers of both sides are hit by the other's, another turn is computed, the
// player agrees to end, and the end-of-battle window shows the results counted
// from the battle's own soldiers; it is drawn with its casualty panel and with
// a check row's detail, and its way on leads back to the main menu.
#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/app_test_support.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/village_app_game.h"
#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/end/casualty_counts.h"
#include "core/time/clock.h"
#include "engine/images/image.h"
#include "frontend/results/victory_screen.h"
#include "scenario/mission_data.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "support/gl_test_context.h"

namespace {

constexpr int kEndShotWidth = 1024, kEndShotHeight = 768;

class EndOfBattleApp : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(kEndShotWidth, kEndShotHeight, "brov end of battle");
        if (!started) return;
        battle = startVillageBattle();
    }
    // Ends the current row and plays its replay to the turn end, back in orders.
    void computeOneTurn() {
        battle->endPhase(false);
        for (int i = 0; i < 5 && coreSystem->gameClockRunning; ++i) {
            coreSystem->gameTimeMs = std::max(coreSystem->gameTimeMs, battle->turnEnd);
            frameStep();
        }
        battle->endPhase(false);
    }
    // Up to `count` soldiers of the side still in action.
    std::vector<Soldier*> fighting(uint32_t side, size_t count) const {
        std::vector<Soldier*> out;
        for (Soldier* s : battle->primarySoldiers)
            if (out.size() < count && s->tag.side == side && s->isInAction()) out.push_back(s);
        return out;
    }
    void shoot(const char* name) {
        const std::vector<uint32_t> px = gltest::readRgb(0, 0, kEndShotWidth, kEndShotHeight);
        const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "app";
        std::filesystem::create_directories(out);
        std::vector<uint32_t> topDown(px.size());
        for (int y = 0; y < kEndShotHeight; ++y)
            std::copy_n(px.begin() + (kEndShotHeight - 1 - y) * kEndShotWidth, kEndShotWidth,
                        topDown.begin() + y * kEndShotWidth);
        EXPECT_TRUE(writeBmpFile((out / name).string(), kEndShotWidth, kEndShotHeight, topDown.data(), false));
    }
    Battle* battle = nullptr;
};

TEST_F(EndOfBattleApp, AShortVillageBattleEndsByAgreementAndShowsItsCountedResults) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    computeOneTurn();  // deployment ends; the first turn is computed and replayed
    ASSERT_EQ(battle->phase, 10u);

    // Three of side 1 fall to side 0's fire, one of side 0 is badly wounded by side 1's.
    const std::vector<Soldier*> blue = fighting(0, 2), red = fighting(1, 4);
    ASSERT_EQ(blue.size(), 2u);
    ASSERT_EQ(red.size(), 4u);
    SoldierHitWorld& hits = battle->combatWorlds->hits;
    for (int i = 0; i < 3; ++i) takeHit(*red[size_t(i)], kWoundGrave, blue[0], true, hits);
    takeHit(*blue[1], kWoundSerious, red[3], true, hits);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(red[size_t(i)]->tag.soldierId, uint32_t(blue[0]->SoldierIdHandle::id));
    computeOneTurn();
    ASSERT_EQ(battle->phase, 10u);
    CasualtyCounts counted[2];
    battle->countCasualties(counted, true);
    EXPECT_GE(counted[1].killed, 3u);

    // Side 0 is to hold the village square, the 56 m around the middle of the
    // map, as the scenario gives it: an occupy objective whose cells reach the
    // battle in map cells. Side 0 scores when side 1 loses at least one part in
    // a hundred, and side 1 has a bonus.
    ASSERT_NE(gameApp->battleMission, nullptr);
    MissionData& mission = *gameApp->battleMission;
    const MissionObjective& square = mission.objectives[0][0];
    EXPECT_EQ(square.name, "Village square");
    EXPECT_EQ(square.kind, 0);
    std::set<std::pair<uint32_t, uint32_t>> squareCells;
    for (uint32_t cx = 59; cx < 66; ++cx)
        for (uint32_t cy = 59; cy < 66; ++cy) squareCells.insert({cx, cy});
    EXPECT_EQ(square.area, squareCells);
    mission.parameterThreshold[0][0] = 1;
    mission.parameterPoints[0][0] = 50;
    mission.parameterPoints[1][6] = 25;

    battle->agreeToEnd();
    ASSERT_EQ(battle->battleEnded, 1);
    auto* window = dynamic_cast<VictoryScreen*>(battle->endOfBattleWindow);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(battle->canIssueOrders());
    const BattleResultMessage& shown = window->results;
    EXPECT_EQ(shown.endStates[0], 1);
    EXPECT_EQ(shown.endStates[1], 1);
    // The armed sides fight on through the turns: the results count a
    // quarter of the badly wounded still in play among the killed by a draw.
    EXPECT_GE(shown.sides[1].casualties.killed, counted[1].killed);
    EXPECT_LE(shown.sides[1].casualties.killed, counted[1].killed + counted[1].badlyWounded);
    EXPECT_EQ(shown.sides[0].casualties.killed + shown.sides[0].casualties.wounded,
              counted[0].killed + counted[0].badlyWounded);
    EXPECT_EQ(shown.sides[0].casualties.unhurt, counted[0].unhurt);
    EXPECT_NE(shown.sides[0].terrain[0].state, kCheckNotInPlay);
    EXPECT_EQ(shown.sides[0].terrain[0].name, "Village square");
    // The village square's 300 points and the northern crossroads' 150.
    EXPECT_EQ(shown.sides[0].groups[0].possible, 450u);
    EXPECT_EQ(shown.sides[0].parameters[0].state, kCheckAchieved);
    EXPECT_EQ(shown.sides[1].totalEarned, 25u);

    // Drawn once faded in: the casualty panel, then the terrain objectives of side 0.
    window->fadeStart = coreClock.nowMs - 5000;
    frameStep();
    frameStep();
    shoot("end_of_battle_casualties.bmp");
    window->showDetailPanel(0, 0);
    frameStep();
    shoot("end_of_battle_objectives.bmp");

    // Its way on: the battle goes and the main menu comes.
    window->handleCommand(VictoryScreen::kGoOn);
    frameStep();
    EXPECT_EQ(battleInstance, nullptr);
}

}  // namespace
