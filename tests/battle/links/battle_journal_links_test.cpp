// What the battle hands the journal while it exists: the posters, through
// which a soldier's state change made while a turn is computed reaches the
// battle's journal; and the replay links, through which projectile and grenade
// records show and take away their images in the battle. Both go with the
// battle, and a journal installed before it stays in place.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/links/battle_journal_links.h"
#include "journal/records/projectile/projectile_records.h"
#include "journal/records/soldier/soldier_records.h"
#include "journal/records/weapon/grenade_records.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/journal/soldier_journal.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "units/tables/team_types.h"
#include "vehicles/journal/vehicle_journal.h"
#include "weapons/replay/projectile_image.h"
#include "weapons/weapon_journal.h"

namespace {

using namespace battletest;

// Row 1 of the team table: a leader and a rifleman.
std::vector<TeamTypeRow> journalLinksTeamTypes() {
    std::vector<TeamTypeRow> rows(2);
    rows[1].c[0] = 1;
    rows[1].c[1] = 40;
    rows[1].c[7] = 2;
    rows[1].c[8] = 6;
    rows[1].c[9] = 1;
    rows[1].c[10] = 2;
    return rows;
}

// An entity of the battle that, while the turn is computed, has a soldier go
// prone once, halfway through the minute (his own orders would, the same way).
class ProneAtHalfTurn : public GameEntity {
public:
    ProneAtHalfTurn(Soldier& s, journaltest::TestEnvironment& e) : GameEntity(0, 0), soldier(s), env(e) {}
    void onStateChanged(int32_t, int32_t) override {}
    void dropCellRange(uint32_t, uint32_t, bool) override {}
    void update(uint32_t) override {
        if (doneAt != 0 || env.gameTime() < 30000) return;
        doneAt = env.gameTime();
        soldier.posture = 0;
        soldier.setState(12, 2, Soldier::kKeepFollowUp);
    }
    Soldier& soldier;
    journaltest::TestEnvironment& env;
    uint32_t doneAt = 0;
};

class BattleJournalLinksTest : public WithRiflemanTables<BattleFixture> {
protected:
    BattleJournalLinksTest() { teamTypes = journalLinksTeamTypes(); }
};

TEST_F(BattleJournalLinksTest, ASoldiersStateChangeDuringAComputedTurnReachesTheBattlesJournal) {
    env.mode = env.stored = 1;  // turns against the computer
    env.side = 0;
    env.setGameTime(0);
    Battle& b = make(kStartPlaceholderRow);
    b.mission.intelligenceSide = 1;
    UnitSpec spec;
    spec.side = 0;
    Team* team = b.forceMaker->makeTeam(1.0f, 1, 1, spec);
    ASSERT_NE(team, nullptr);
    ASSERT_FALSE(team->soldiers.empty());
    Soldier& soldier = *team->soldiers.front();
    auto* probe = new ProneAtHalfTurn(soldier, env);
    b.primaryEntities.push_back(probe);  // the battle's teardown deletes it
    b.startFromScenario(false);
    ASSERT_EQ(b.phase, 6u);
    b.endPhase(false);  // the deployment ends; the computer's at once: the turn is computed
    for (int i = 0; i < 20 && probe->doneAt == 0; ++i) {
        b.update(0);
        b.afterDrawStep(false);
    }
    ASSERT_NE(probe->doneAt, 0u) << "the turn was not computed";
    // Going prone is posted as the start of his tilt to the ground. He reviews
    // his own posture on later ticks, so only his first tilt is the probe's.
    const SoldierGroundTiltRecord* posted = nullptr;
    for (const RecordPtr& r : currentEventQueue)
        if (r->type() == SoldierGroundTiltRecord::kType) {
            const auto& tilt = static_cast<const SoldierGroundTiltRecord&>(*r);
            if (tilt.subjectId == idToWire(soldier.id)) {
                posted = &tilt;
                break;
            }
        }
    ASSERT_NE(posted, nullptr) << "the soldier's change is not in the journal";
    EXPECT_EQ(posted->start, 1u);
    EXPECT_EQ(posted->time, probe->doneAt);
}

TEST_F(BattleJournalLinksTest, ThePostersAndReplayLinksGoWithTheBattle) {
    make(1);
    EXPECT_NE(soldierJournal(), nullptr);
    EXPECT_NE(vehicleJournal(), nullptr);
    EXPECT_NE(projectileReplayLinks.launch, nullptr);
    EXPECT_NE(grenadeReplayLinks.launch, nullptr);
    discard();
    EXPECT_EQ(soldierJournal(), nullptr);
    EXPECT_EQ(vehicleJournal(), nullptr);
    EXPECT_EQ(projectileReplayLinks.launch, nullptr);
    EXPECT_EQ(grenadeReplayLinks.launch, nullptr);
}

TEST_F(BattleJournalLinksTest, ProjectileRecordsShowMoveAndTakeAwayTheirImage) {
    Battle& b = make(1);
    ProjectileLaunchJournalRecord launch;
    launch.subjectId = 77;
    launch.time = 1000;
    launch.flight.position = Vec3(10, 20, 5);
    launch.flight.velocity = Vec3(100, 0, 0);
    launch.apply(launch.time, kLargestRecordTime);
    ASSERT_EQ(b.replayProjectiles.size(), 1u);
    ASSERT_NE(propelledProjectileRegistry.find(77), nullptr);

    ProjectileFlightJournalRecord flight;
    flight.subjectId = 77;
    flight.time = 1100;
    flight.position = Vec3(20, 20, 5);
    flight.velocity = Vec3(90, 0, 0);
    flight.apply(flight.time, kLargestRecordTime);
    const auto* image = dynamic_cast<const ProjectileImage*>(b.replayProjectiles.front());
    ASSERT_NE(image, nullptr);
    EXPECT_FLOAT_EQ(image->position.x, 20.0f);

    // Launching the same id again starts the one image anew.
    launch.apply(launch.time, kLargestRecordTime);
    EXPECT_EQ(b.replayProjectiles.size(), 1u);

    ProjectileRemovedJournalRecord removed;
    removed.subjectId = 77;
    removed.apply(1200, kLargestRecordTime);
    EXPECT_TRUE(b.replayProjectiles.empty());
    EXPECT_EQ(propelledProjectileRegistry.find(77), nullptr);
}

TEST_F(BattleJournalLinksTest, GrenadeRecordsShowAndTakeAwayTheirImage) {
    Battle& b = make(1);
    GrenadeThrowJournalRecord thrown;
    thrown.subjectId = 5;
    thrown.time = 2000;
    thrown.position = Vec3(1, 2, 3);
    thrown.velocity = Vec3(5, 0, 5);
    thrown.apply(thrown.time, kLargestRecordTime);
    ASSERT_EQ(b.replayGrenades.size(), 1u);
    EXPECT_NE(thrownGrenadeImageRegistry.find(5), nullptr);
    // An image left listed at the battle's end goes with it.
    thrown.subjectId = 6;
    thrown.apply(thrown.time, kLargestRecordTime);
    ASSERT_EQ(b.replayGrenades.size(), 2u);

    GrenadeEndJournalRecord end;
    end.subjectId = 5;
    end.apply(2100, kLargestRecordTime);
    EXPECT_EQ(b.replayGrenades.size(), 1u);
    EXPECT_EQ(thrownGrenadeImageRegistry.find(5), nullptr);
}

// Between records a replayed flight carries on at its last velocity; a rewind
// of the replay takes every image away (the replay shows them again).
TEST_F(BattleJournalLinksTest, ReplayImagesCarryOnBetweenRecordsAndGoAtARewind) {
    Battle& b = make(1);
    ProjectileLaunchJournalRecord launch;
    launch.subjectId = 31;
    launch.time = 1000;
    launch.flight.position = Vec3(10, 20, 5);
    launch.flight.velocity = Vec3(100, 0, 0);
    launch.apply(launch.time, kLargestRecordTime);
    GrenadeThrowJournalRecord thrown;
    thrown.subjectId = 4;
    thrown.time = 1000;
    thrown.position = Vec3(1, 2, 3);
    thrown.velocity = Vec3(0, 10, 0);
    thrown.apply(thrown.time, kLargestRecordTime);
    ASSERT_EQ(replayImageObjects(b).size(), 2u);

    env.setGameTime(1500);
    b.replayEntityStep();
    const std::vector<WorldObject*> shown = replayImageObjects(b);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NEAR(shown[0]->position.x, 60.0f, 1e-3f) << "half a second at 100 m/s";
    EXPECT_NEAR(shown[1]->position.y, 7.0f, 1e-3f);

    b.clearReplayEffects();
    EXPECT_TRUE(b.replayProjectiles.empty());
    EXPECT_TRUE(b.replayGrenades.empty());
    EXPECT_EQ(propelledProjectileRegistry.find(31), nullptr);
}

}  // namespace
