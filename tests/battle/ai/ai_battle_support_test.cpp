// The computer player's fire support in a battle on the village: a rifle team
// of the computer's side in the southern fields and an enemy team some way
// north of it. The side's battery is called on the enemy once a team of the
// side holds it as a contact and sees it, never before; a planned support
// order over the enemy's ground is handed to the battery as the first orders
// phase ends and its rounds fall within the first computed minute.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "battle/ai/ai_player.h"
#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "units/team/team.h"
#include "weapons/support/artillery_battery.h"
#include "weapons/support/support_tables.h"
#include "weapons/support/support_world.h"

namespace {

constexpr uint32_t kAiSupportStepMs = 50;

class AiBattleSupport : public battletest::RiflemanBattleFixture {
protected:
    // The village with our two teams, the side's own battery and the
    // computer's group of side 0; false without the data.
    bool setUp(uint32_t seed) {
        env.mode = env.stored = 1;
        b = startSeededVillage(seed);
        if (!b) return false;
        const Vec3 middle = battletest::buildingsMiddle(*b);
        // Every team the scenario brought forgets what it has seen: the side
        // knows only what the test gives it.
        for (Team* t : b->primaryTeams) t->contacts.clear();
        spotter = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 40, middle + Vec3(-60, -430, 0), 1.5708f);
        enemy = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(1), 41, middle + Vec3(-60, -300, 0), -1.5708f);
        if (!spotter || !enemy) return false;
        battery = battletest::addMortarBattery(*b, 0, spotter->tag.force);
        ai = &b->ensureComputerPlayer();
        ai->groupFor(0, 0).addUnit(spotter);
        return true;
    }
    void playMinute() {
        b->endPhase(false);
        for (int frame = 0; frame < 2000 && env.gameClockRunning(); ++frame) {
            env.setGameTime(env.gameTime() + kAiSupportStepMs);
            clock.advance(kAiSupportStepMs);
            b->update(kAiSupportStepMs);
            b->afterDrawStep(false);
        }
        b->endPhase(false);
    }
    // Every other battery of side 0 is out of the way, so that the test's is the one asked.
    void onlyOurBattery() {
        for (SupportUnit* u : b->primaryBatteries)
            if (u != battery && u->side == 0) u->side = 2;
        for (Aircraft* a : b->primaryAircraft)
            if (reinterpret_cast<SupportUnit*>(a)->side == 0) reinterpret_cast<SupportUnit*>(a)->side = 2;
    }
    static int32_t shellsOf(const SupportAsset& a) {
        int32_t n = 0;
        if (const SupportStock* stock = a.stock())
            for (const StockEntry& e : *stock) n += e.rounds;
        return n;
    }
    Vec3 enemyCentre() const { return battletest::teamMiddle(*enemy); }

    Battle* b = nullptr;
    Team* spotter = nullptr;
    Team* enemy = nullptr;
    ArtilleryBattery* battery = nullptr;
    AiPlayer* ai = nullptr;
    enginetest::TestClock clock;
};

TEST_F(AiBattleSupport, TheSidesBatteryIsCalledOnAnEnemyItsTeamSeesAndNeverOnOneItHasNotSeen) {
    if (!setUp(3)) GTEST_SKIP() << "no village map in the data";
    onlyOurBattery();
    ASSERT_TRUE(battery->hasRoundsLeft());
    env.setGameTime(20u * 60000u);
    AiGroup& group = ai->groupFor(0, 0);

    // The enemy stands in plain view, but no team of the side holds it as a contact.
    group.decideFireSupport();
    EXPECT_FALSE(battery->pending) << "called on an enemy the side has not seen";

    for (Soldier* s : enemy->soldiers) spotter->contacts.insert(s);
    group.decideFireSupport();
    ASSERT_TRUE(battery->pending) << "the battery was not called on the seen enemy";
    const FireMission& m = battery->pendingMission;
    EXPECT_EQ(m.requester, spotter);
    EXPECT_NE(m.lengthClass, 0u) << "the computer's missions end by themselves";
    // Where the battery will look for its target.
    Vec3 aim;
    ASSERT_TRUE(supportWorld().locate(m.target, spotter, true, aim));
    const Vec3 c = enemyCentre();
    EXPECT_LT(std::hypot(aim.x - c.x, aim.y - c.y), 40.0f) << "the mission is aimed at the enemy";

    // And the battery fires it: ranging rounds, then the fire for effect.
    const int32_t before = shellsOf(*battery);
    for (int minute = 0; minute < 6 && shellsOf(*battery) == before; ++minute) playMinute();
    ASSERT_LT(shellsOf(*battery), before) << "the battery fired";

    // Its shells come down on the enemy's ground, not somewhere else on the map.
    for (int minute = 0; minute < 3 && b->supportLandings.total() == 0; ++minute) playMinute();
    ASSERT_GT(b->supportLandings.total(), 0u) << "no shell the battery fired came down";
    float nearest = 1e9f;
    for (const ShownBlast& landed : b->supportLandings.since(0))
        nearest = std::min(nearest, std::hypot(landed.at.x - aim.x, landed.at.y - aim.y));
    EXPECT_LT(nearest, 150.0f) << "the nearest shell came down that far from the mission's aim";
}

TEST_F(AiBattleSupport, APlannedOrderIsHandedToTheBatteryAsTheOrdersEndAndItsRoundsFallInTheFirstMinute) {
    if (!setUp(4)) GTEST_SKIP() << "no village map in the data";
    onlyOurBattery();
    const Vec3 c = enemyCentre();
    AiPlanOrder order;
    order.intensity = 0;
    const int32_t cx = int32_t(c.x / 8.0f), cy = int32_t(c.y / 8.0f);
    // Nine cells: a budget of 3 x (1/1.3 .. 1.3), less than one mission of
    // the three-gun battery takes (2 x 3 x its blast of 1).
    for (int32_t y = cy - 1; y <= cy + 1; ++y)
        for (int32_t x = cx - 1; x <= cx + 1; ++x) order.area.cells.insert({x, y});
    ai->orderLists[0].side = 0;
    ai->orderLists[0].orders = {order};
    const int32_t before = shellsOf(*battery);
    ASSERT_GT(before, 0);
    playMinute();
    EXPECT_TRUE(ai->prepared);
    EXPECT_TRUE(ai->orderLists[0].orders.empty()) << "the order's budget went to the battery";
    EXPECT_FALSE(battery->pending) << "the planned mission began within the first minute";
    EXPECT_LT(shellsOf(*battery), before) << "the battery fired on the planned ground in the first minute";
}

}  // namespace
