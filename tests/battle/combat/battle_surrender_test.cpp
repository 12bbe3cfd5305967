// A man giving up in a battle: taken by an enemy close to him he leaves the
// fight through the battle's own hit world (a marker stands over him, his
// unit counts the loss, the enemy is his captor); with no contact of his team
// close, an enemy the battle knows to be about keeps his hands up whether his
// team saw that enemy or not. And the mission's day tires marching men: the
// battle answers the soldiers with its mission's temperature.
#include <gtest/gtest.h>

#include <memory>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/end/casualty_markers.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "support/test_soldier.h"
#include "units/team/team.h"

namespace {

class BattleSurrenderTest : public battletest::BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        env.setGameTime(200000);
        team->ownConditionLevel = 5;
        team->tag.side = 0;
        placePrisoner();
    }
    void placePrisoner() {
        team->soldiers = {prisoner.get()};
        team->contacts.clear();
        prisoner->team = team.get();
        prisoner->WorldObject::position = Vec3(500.0f, 500.0f, 0.0f);
        // At rest he does not look for targets during the test.
        prisoner->reactionTimer.setPeriod(10000000);
        prisoner->reactionTimer.restartAt(env.gameTime());
    }
    // Two new men for the next case: a man's figure plays the clips of his
    // battle's world, which go with that battle.
    void freshMen() {
        team->soldiers.clear();
        prisoner = makeTestSoldier(0, 0);
        enemy = makeTestSoldier(1, 0);
        placePrisoner();
    }
    void TearDown() override {
        if (battle) {
            battle->primarySoldiers.clear();
            battle->primaryEntities.clear();
        }
        team->contacts.clear();
        team->soldiers.clear();
        prisoner->team = nullptr;
        BattleFixture::TearDown();
    }
    // A battle with the prisoner and the enemy in its lists, the enemy east of
    // him; a contact of his team when `seen`.
    Battle& start(float enemyAt, bool seen) {
        Battle& b = make(1);
        b.primarySoldiers = {prisoner.get(), enemy.get()};
        enemy->WorldObject::position = Vec3(500.0f + enemyAt, 500.0f, 0.0f);
        if (seen) team->contacts.insert(enemy.get());
        prisoner->setState(kStateSurrendering);
        prisoner->actionTimer.setPeriodDueNow(1);
        return b;
    }
    std::unique_ptr<Team> team = std::make_unique<Team>();
    std::unique_ptr<Soldier> prisoner = makeTestSoldier(0, 0);
    std::unique_ptr<Soldier> enemy = makeTestSoldier(1, 0);
};

TEST_F(BattleSurrenderTest, TheBattlesFightWorldAnswersForLeavingTheFight) {
    Battle& b = start(60.0f, true);
    SoldierCombatWorld* fight = soldierCombatWorld();
    ASSERT_EQ(fight, &b.combatWorlds->fighting);
    EXPECT_EQ(fight->hits(), &b.combatWorlds->hits);
}

TEST_F(BattleSurrenderTest, AnEnemyCloseTakesHimAndAMarkerStandsOverHim) {
    Battle& b = start(60.0f, true);
    ASSERT_TRUE(b.casualtyMarkers.empty());
    prisoner->update(50);
    EXPECT_EQ(prisoner->state, kStateSurrendered);
    EXPECT_FALSE(prisoner->isInAction());
    EXPECT_EQ(prisoner->tag.soldierId, uint32_t(enemy->SoldierIdHandle::id)) << "the enemy is his captor";
    ASSERT_EQ(b.casualtyMarkers.size(), 1u) << "the battle's hit world leaves the marker";
    EXPECT_EQ(b.casualtyMarkers[0]->soldier, prisoner.get());
    EXPECT_EQ(b.casualtyMarkers[0]->cause, uint32_t(OutOfActionCause::Surrender));
    EXPECT_EQ(team->lastCasualtyTime, env.gameTime()) << "his unit counts the loss";
}

TEST_F(BattleSurrenderTest, AnEnemyAboutKeepsHisHandsUpThoughHisTeamNeverSawHim) {
    struct Case {
        const char* what;
        float enemyAt;
        bool enemyGivingUp, enemyFallen;
        uint32_t state;
    };
    const Case cases[] = {
        {"an unseen enemy 120 m off", 120.0f, false, false, kStateSurrendering},
        {"an unseen enemy 149 m off", 149.0f, false, false, kStateSurrendering},
        {"the nearest enemy 160 m off", 160.0f, false, false, kStateResting},
        {"an enemy 120 m off giving up himself", 120.0f, true, false, kStateResting},
        {"an enemy 120 m off out of the fight", 120.0f, false, true, kStateResting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.enemyAt, false);
        enemy->setState(c.enemyGivingUp ? kStateSurrendering : kStateResting);
        enemy->timeOutOfAction = c.enemyFallen ? 5 : 0;
        prisoner->update(50);
        EXPECT_EQ(prisoner->state, c.state);
        EXPECT_TRUE(prisoner->isInAction());
        battle->primarySoldiers.clear();
        discard();
        freshMen();
    }
}

TEST_F(BattleSurrenderTest, TheMissionsTemperatureRowReachesTheSoldiers) {
    struct Case {
        int32_t row;
        float fahrenheit;
    };
    // A row outside the table (a damaged file) reads as a mild day.
    const Case cases[] = {{0, 97.0f}, {3, 54.0f}, {6, -5.0f}, {-1, 54.0f}, {7, 54.0f}};
    for (const Case& c : cases) {
        Battle& b = make(1);
        b.mission.temperature = c.row;
        EXPECT_FLOAT_EQ(soldierWorld().missionTemperatureF(), c.fahrenheit) << c.row;
        discard();
    }
}

TEST_F(BattleSurrenderTest, AManMarchingOnAHotDayTiresFasterThanOnTheDefaultDay) {
    const auto tiring = [&](int32_t row) {
        Battle& b = make(1);
        b.mission.temperature = row;
        // Running (speed class 6) to a cell of his team's.
        team->waypoints = {Waypoint::toCell(1, 5)};
        prisoner->fitness = 2;
        prisoner->fatigue = 1000;
        prisoner->followUpAction = 4;  // on his way: he counts as moving
        prisoner->figureDelta = 10;
        prisoner->updateFatigue();
        discard();
        return prisoner->fatigue - 1000;
    };
    const int32_t mild = tiring(3), hot = tiring(0);
    ASSERT_GT(mild, 0);
    EXPECT_GT(hot, mild);
    EXPECT_NEAR(double(hot) / double(mild), 1.379917 / 0.991224, 0.02);
}

}  // namespace
