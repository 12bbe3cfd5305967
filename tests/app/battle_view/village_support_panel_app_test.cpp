// The support panel as the player opens it in the village: the call for
// artillery opens the panel in the HUD strip and the roster above it, the
// roster's card selects the battery, and the panel walks the request to its
// confirmation; the pictures go to the test output. Sent, the mission arrives in
// the minutes that follow, as its response time says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "app/app_test_support.h"
#include "app/village_app_game.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/pick_result.h"
#include "battle/battle.h"
#include "battleview/panels/support_panel.h"
#include "battleview/panels/support_roster.h"
#include "map/battle_map.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "weapons/support/fire_timing.h"
#include "weapons/support/support_asset.h"
#include "weapons/support/support_unit.h"

namespace {

constexpr int kSupportShotWidth = 1024, kSupportShotHeight = 768;

class VillageSupportPanel : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(kSupportShotWidth, kSupportShotHeight, "brov village support panel");
        if (!started) return;
        battle = startVillageBattle();
    }
    // The rounds the battery still holds, of every kind.
    static int64_t roundsIn(const SupportAsset& battery) {
        int64_t n = 0;
        if (const SupportStock* stock = battery.stock())
            for (const StockEntry& e : *stock) n += e.rounds;
        return n;
    }
    Battle* battle = nullptr;
};

TEST_F(VillageSupportPanel, TheCallForArtilleryOpensThePanelAndTheRosterAndWalksTheRequest) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    mouseX = kSupportShotWidth / 2;
    mouseY = kSupportShotHeight / 2;
    Unit* unit = nullptr;
    for (Squad* s : battle->primarySquads)
        if (s && s->tag.side == gameApp->files.localSide && s->isActive()) unit = s;
    for (Team* t : battle->primaryTeams)
        if (!unit && t && t->tag.side == gameApp->files.localSide && t->isActive()) unit = t;
    ASSERT_NE(unit, nullptr);
    gameApp->select(unit);
    frameStep();
    gameApp->handleCommand(72);
    SupportPanel* panel = battleSupportPanel();
    ASSERT_NE(panel, nullptr) << "the HUD strip holds the support panel";
    EXPECT_TRUE(panel->isShown());
    EXPECT_EQ(panel->mode, 0u);
    auto* roster = dynamic_cast<SupportRoster*>(battle->supportRosterWindow);
    ASSERT_NE(roster, nullptr) << "the roster stands above the strip";
    EXPECT_FALSE(battle->gameScreen->enabled) << "the game screen waits while the panel is open";
    // The roster grows open over 300 ms of the wall clock.
    for (int i = 0; i < 40 && roster->openState < 2; ++i) {
        roster->openStart -= 100;
        frameStep();
    }
    EXPECT_EQ(roster->openState, 2u);
    // The side's mortar teams come first, then its batteries.
    size_t ownBatteries = 0, teamPieces = 0;
    for (SupportUnit* u : battle->primaryBatteries)
        if (u && u->ownerSide() == gameApp->files.localSide) ++ownBatteries;
    for (Team* t : battle->primaryTeams)
        if (t && t->tag.side == gameApp->files.localSide && t->supportAsset && t->supportAsset->asset()) ++teamPieces;
    EXPECT_EQ(roster->entries.size(), teamPieces + ownBatteries) << "the side's mortars and batteries are listed";
    ASSERT_LT(teamPieces, size_t(SupportRoster::kPerPage)) << "the first battery is on the first page";
    if (roster->entries.size() > teamPieces) {
        roster->handleCommand(SupportRoster::kFirstItem + int32_t(teamPieces));
        EXPECT_EQ(panel->selection.size(), 1u);
    }
    frameStep();
    apptest::writeAppShot("village_support_panel_roster.bmp", kSupportShotWidth, kSupportShotHeight);
    if (panel->selection.empty()) return;  // no battery to call on this map
    // A point target in the middle of the map, then the kind, length, observation and delay.
    EXPECT_FALSE(panel->handleCommand(86));
    Vec3 p(battle->map->mapWidth * 0.5f, battle->map->mapHeight * 0.5f, 0.0f);
    p.z = battle->map->groundHeightAt(p.x, p.y);
    // The target button hands the next map click to the panel, as a player's click on the ground.
    gameApp->handleCommand(86);
    EXPECT_EQ(gameApp->interactionMode, 5u);
    gameApp->lastPick = PickResult{};
    gameApp->lastPick.kind = 2;
    gameApp->lastPick.groundHit = 1;
    gameApp->lastPick.point = p;
    gameApp->lastPick.secondPointValid = 1;
    gameApp->lastPick.secondPoint = p;
    gameApp->handleCommand(118);
    EXPECT_EQ(gameApp->interactionMode, 0u) << "the panel took the clicked point as the target";
    EXPECT_TRUE(battle->isSupportPanelOpen());
    for (int32_t code : {89, 96, 106, 109, 113})
        if (!panel->buttonCodes.empty() && std::find(panel->buttonCodes.begin(), panel->buttonCodes.end(), code) !=
                                               panel->buttonCodes.end())
            panel->handleCommand(code);
    frameStep();
    apptest::writeAppShot("village_support_panel_confirm.bmp", kSupportShotWidth, kSupportShotHeight);
    EXPECT_EQ(panel->step, uint32_t(kSupportConfirm));
    panel->handleCommand(116);
    frameStep();
    EXPECT_FALSE(battle->isSupportPanelOpen()) << "sending closes the panel";
    SupportAsset& battery = *panel->selection.front();
    EXPECT_TRUE(battery.pending) << "the battery has the mission";

    // The mission arrives in the turns that follow, when its timing says. The
    // orders phase of a running battle is part of its play: the mission is not
    // planned ahead, so the link's response runs from the moment the battery took
    // the request (the game time of this orders phase, the end of the minute
    // just played, not the start of that minute). The battery spends no round
    // before the quickest its response could be, and has fired by the end of
    // the minute its slowest response would reach.
    EXPECT_FALSE(battery.pendingMission.prePlanned) << "a mission of a running battle is not planned ahead";
    const uint32_t sentAt = battery.startTimer.startMs;
    EXPECT_EQ(sentAt, coreSystem->gameTimeMs) << "the battery took the request as it was sent";
    const uint32_t estimate = estimatedResponse(battery, unit, 2, false, &p, true);
    const double earliestMs = double(sentAt) + estimate * 1000.0 * 0.75;
    const double latestMs = double(sentAt) + estimate * 1000.0 * 1.25 + 60000.0;
    std::printf("the battery's estimate: first round fired %u s after the request at %u ms\n", estimate, sentAt);
    const int64_t before = roundsIn(battery);
    uint32_t firedBy = 0;
    for (int minute = 0; minute < 6 && firedBy == 0; ++minute) {
        const uint32_t ordersPhase = battle->phase;
        battle->endPhase(false);  // the minute is computed at once
        ASSERT_EQ(battleInstance, battle);
        ASSERT_NE(battle->phase, ordersPhase);
        if (roundsIn(battery) < before) firedBy = battle->turnEnd;
        else EXPECT_LT(double(battle->turnEnd), latestMs) << "no round by the minute ending at " << battle->turnEnd;
        battle->endPhase(false);  // the replay ends
        ASSERT_EQ(battleInstance, battle);
    }
    ASSERT_NE(firedBy, 0u) << "the mission never arrived";
    EXPECT_GT(double(firedBy), earliestMs) << "fired in a minute that ends before the quickest response";
    EXPECT_LE(double(firedBy), latestMs);
    std::printf("the battery's first rounds went in the minute ending at %u ms\n", firedBy);
}

}  // namespace
