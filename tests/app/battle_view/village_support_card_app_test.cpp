// What the player reads of his support in the village: the roster's cards and
// the panel's card of the chosen battery, with its delay picture, its pips,
// its names and the line of what it is doing (one battery waiting out its
// response, another firing for effect); then, while he picks the target on
// the map, the tab window over the panel. The pictures go to the test output.
#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/village_app_game.h"
#include "battle/battle.h"
#include "battleview/panels/support_panel.h"
#include "battleview/panels/support_roster.h"
#include "ui/text_widgets.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/support_unit.h"

namespace {

constexpr int kShotWidth = 1024, kShotHeight = 768;

class VillageSupportCard : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(kShotWidth, kShotHeight, "brov village support card");
        if (!started) return;
        battle = startVillageBattle();
    }
    // The roster grows open over 300 ms of the wall clock; the test moves its start back.
    void openRoster(SupportRoster& roster) {
        for (int i = 0; i < 40 && roster.openState < 2; ++i) {
            roster.openStart -= 100;
            frameStep();
        }
    }
    Battle* battle = nullptr;
};

TEST_F(VillageSupportCard, TheCardsTellWhatEachBatteryIsDoingAndTheTabStandsOverThePanelWhileTargeting) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    mouseX = kShotWidth / 2;
    mouseY = kShotHeight / 2;
    // The caller: the side's team with the best link to its support (the
    // battle has run a while, and a team that lost its leader and its radio
    // man may no longer reach a battery at all).
    Team* team = nullptr;
    uint32_t teamLink = 0;
    for (Team* t : battle->primaryTeams) {
        if (!t || t->tag.side != gameApp->files.localSide || !t->isActive()) continue;
        const uint32_t link = t->bestLinkLevel(false, nullptr, nullptr, false);
        if (!team || link > teamLink) {
            team = t;
            teamLink = link;
        }
    }
    ASSERT_NE(team, nullptr);
    std::vector<SupportUnit*> own;
    for (SupportUnit* u : battle->primaryBatteries)
        if (u && u->ownerSide() == gameApp->files.localSide) own.push_back(u);
    if (own.empty()) GTEST_SKIP() << "the village gives the player no battery";
    gameApp->select(team);
    frameStep();
    // The first battery waits out its response to the team's call; a second
    // one, when there is one, fires for effect for the same team.
    FireMission call;
    call.clear();
    call.requester = team;
    call.target.kind = kTargetCell;
    call.target.target = 5;
    call.kind = 1;
    call.pieces = 99;
    call.lengthClass = 2;
    call.rounds = 12;
    own[0]->assignMission(call, false, 0);
    if (own.size() >= 2) {
        own[1]->firePhase = kPhaseEffect;
        own[1]->engagedTarget = call.target;
        own[1]->requester = team;
    }
    gameApp->handleCommand(72);
    SupportPanel* panel = battleSupportPanel();
    ASSERT_NE(panel, nullptr);
    auto* roster = dynamic_cast<SupportRoster*>(battle->supportRosterWindow);
    ASSERT_NE(roster, nullptr);
    openRoster(*roster);
    ASSERT_EQ(roster->openState, 2u);
    // The roster lists the side's mortar teams, then its batteries in order:
    // the first battery is the one waiting.
    size_t first = 0;
    for (Team* t : battle->primaryTeams)
        if (t && t->tag.side == gameApp->files.localSide && t->supportAsset && t->supportAsset->asset()) ++first;
    ASSERT_LT(first + 1, size_t(SupportRoster::kPerPage)) << "the batteries are on the first page";
    roster->handleCommand(SupportRoster::kFirstItem + int32_t(first));
    ASSERT_EQ(panel->selection.size(), 1u);
    frameStep();
    apptest::writeAppShot("village_support_cards.bmp", kShotWidth, kShotHeight);
    ASSERT_GT(roster->lastCards.size(), first) << "the roster drew its cards";
    const AssetCardContent& waiting = roster->lastCards[first];
    EXPECT_EQ(waiting.missionText, 25) << "a battery waiting out its response reads as pending";
    EXPECT_FALSE(waiting.name.empty()) << "a battery shows its piece's name";
    EXPECT_FALSE(waiting.secondLine.empty());
    EXPECT_NE(waiting.delayPicture, nullptr) << "an available battery shows how quickly it answers";
    EXPECT_GE(waiting.filledPips, 5) << "a battery with its full load shows (nearly) every pip";
    if (own.size() >= 2 && roster->lastCards.size() >= first + 2) {
        EXPECT_EQ(roster->lastCards[first + 1].missionText, 15) << "firing for effect, with the time it has left";
        EXPECT_FALSE(roster->lastCards[first + 1].missionLine.empty());
    }
    EXPECT_EQ(panel->lastCard.name, waiting.name) << "the panel shows the chosen battery's card";
    EXPECT_EQ(panel->lastCard.missionText, 25);
    // The point target: the roster goes and the tab window stands over the panel.
    auto* tab = dynamic_cast<SupportTabWindow*>(battle->supportTabWindow);
    ASSERT_NE(tab, nullptr) << "the call made the tab window";
    EXPECT_FALSE(tab->isShown()) << "the tab window waits hidden while the roster is up";
    // The panel's point button: the panel takes the shape and hands the
    // command on to the game application, which enters the targeting mode.
    EXPECT_FALSE(panel->handleCommand(86));
    gameApp->handleCommand(86);
    EXPECT_EQ(gameApp->interactionMode, 5u);
    EXPECT_EQ(battle->supportRosterWindow, nullptr);
    EXPECT_TRUE(tab->isShown()) << "while the target is picked the tab offers the way out";
    EXPECT_EQ(tab->title->text, "Call for fire");
    frameStep();
    apptest::writeAppShot("village_support_tab_window.bmp", kShotWidth, kShotHeight);
    // Its cancel button closes the whole call.
    gameApp->handleCommand(75);
    frameStep();
    EXPECT_FALSE(battle->isSupportPanelOpen());
    EXPECT_EQ(battle->supportTabWindow, nullptr);

    // The call for aircraft lists the side's airframes, each on the air card;
    // the village's side has none of its own, so two fly in for the test.
    battle->registerAircraft(new Aircraft(16, gameApp->files.localSide, team->tag.force, 2));
    battle->registerAircraft(new Aircraft(1, gameApp->files.localSide, team->tag.force, 2));
    gameApp->select(team);
    gameApp->handleCommand(73);
    roster = dynamic_cast<SupportRoster*>(battle->supportRosterWindow);
    ASSERT_NE(roster, nullptr);
    openRoster(*roster);
    roster->handleCommand(SupportRoster::kFirstItem);
    frameStep();
    apptest::writeAppShot("village_support_air_cards.bmp", kShotWidth, kShotHeight);
    ASSERT_FALSE(roster->lastCards.empty());
    EXPECT_FALSE(roster->lastCards[0].name.empty()) << "an aircraft shows its airframe";
    EXPECT_FALSE(roster->lastCards[0].type.empty()) << "and what it is for";
    EXPECT_TRUE(roster->lastCards[0].calibre.empty());
    gameApp->handleCommand(75);
}

}  // namespace
