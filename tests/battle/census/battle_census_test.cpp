// The battle's census on a real battle's computed minute: what the minute does
// (rounds posted to the journal as the weapons post them, a man routed through
// the game's hit code, a house falling) is counted in that minute's row, once;
// its replay, a rewind and the replay played on again add nothing (the gate
// itself, counting only while the battle records, is tested with the tally in
// tests/core/census/).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../battle_test_support.h"
#include "battle/census/battle_census.h"
#include "battle/census/census_report.h"
#include "core/census/census.h"
#include "core/math/uniform_source.h"
#include "journal/records/map/structure_records.h"
#include "journal/records/projectile/projectile_records.h"
#include "soldiers/combat/soldier_hits.h"
#include "support/test_soldier.h"
#include "units/game_entity.h"
#include "units/id_registry.h"

using namespace battletest;

namespace {

class CensusTestDraws : public UniformSource {
public:
    float next01() override { return 0.5f; }
};
class CensusTestHitWorld : public SoldierHitWorld {
public:
    UniformSource& draws() override { return fixed; }
    CensusTestDraws fixed;
};

// At set times of the minute: a round of the firer's posted to the journal,
// as a weapon's poster posts its launch; at 30 s the other man is routed; at
// 40 s a house falls to rubble.
class CensusTestActor : public GameEntity {
public:
    static constexpr uint32_t kRounds = 3;
    CensusTestActor(Soldier& firer, Soldier& routed, uint32_t minuteStart)
        : GameEntity(0, 0), firer(firer), routed(routed), start(minuteStart) {}
    void onStateChanged(int32_t, int32_t) override {}
    void dropCellRange(uint32_t, uint32_t, bool) override {}
    void update(uint32_t) override {
        const uint32_t into = battleEnv().gameTime() - start;
        while (roundsPosted < kRounds && into >= 10000u * (roundsPosted + 1)) {
            auto* launch = takePooledRecord<ProjectileLaunchJournalRecord>();
            launch->time = battleEnv().gameTime();
            launch->subjectId = 100 + roundsPosted;
            launch->firerId = idToWire(firer.id);
            EventJournal::post(launch);
            ++roundsPosted;
        }
        if (!routedDone && into >= 30000) {
            routedDone = true;
            putOutOfAction(routed, OutOfActionCause::Rout, nullptr, hits);
        }
        if (!houseDone && into >= 40000) {
            houseDone = true;
            auto* fell = new BuildingStateJournalRecord;
            fell->time = battleEnv().gameTime();
            fell->body.newState = 4;
            fell->body.oldState = 1;
            EventJournal::post(fell);
        }
    }
    uint32_t roundsPosted = 0;
    bool routedDone = false, houseDone = false;

private:
    Soldier& firer;
    Soldier& routed;
    uint32_t start;
    CensusTestHitWorld hits;
};

class BattleCensusTest : public BattleFixture {
protected:
    BattleEngineClock battleClock;
    void TearDown() override {
        if (battle) {
            battle->primaryEntities.clear();
            battle->primarySoldiers.clear();
        }
        BattleFixture::TearDown();
    }
    static uint64_t countOf(Battle& b, uint32_t turn, uint32_t side, const std::string& name) {
        const auto row = battleCensusOf(b).rows.find(CensusTurnSide{turn, side});
        if (row == battleCensusOf(b).rows.end()) return 0;
        return BattleCensus::figureOf(row->second, name).count;
    }
};

TEST_F(BattleCensusTest, AComputedMinutesEventsAreCountedOnceAndItsReplayAndRewindsAddNothing) {
    Battle& b = make(10);
    env.setGameTime(60000);  // the second minute
    std::unique_ptr<Soldier> firer = makeTestSoldier(1, 0);
    std::unique_ptr<Soldier> routed = makeTestSoldier(0, 1);
    CensusTestActor actor(*firer, *routed, 60000);
    b.primarySoldiers.push_back(firer.get());
    b.primaryEntities.push_back(&actor);
    EventJournal::clearCurrent();
    ASSERT_TRUE(battleCensusOf(b).rows.empty()) << "a new battle starts an empty census";

    b.phase = 11;
    b.enterPhase(false);  // computes the minute, then enters the replay row
    ASSERT_EQ(b.phase, 12u);
    ASSERT_EQ(actor.roundsPosted, CensusTestActor::kRounds);
    ASSERT_TRUE(actor.routedDone && actor.houseDone);
    const CensusRows computed = battleCensusOf(b).rows;
    EXPECT_EQ(countOf(b, 2, 1, "rounds_fired"), CensusTestActor::kRounds);
    EXPECT_EQ(countOf(b, 2, 1, "rounds_fired.none"), CensusTestActor::kRounds) << "the firer has no weapon";
    EXPECT_EQ(countOf(b, 2, 0, "rounds_fired"), 0u) << "the other side fired nothing";
    EXPECT_EQ(countOf(b, 2, 0, "men_out_of_action.rout"), 1u);
    EXPECT_EQ(countOf(b, 2, BattleCensus::kMapSide, "building_damage.collapsed"), 1u);
    EXPECT_EQ(countOf(b, 1, 1, "rounds_fired") + countOf(b, 3, 1, "rounds_fired"), 0u)
        << "the minute's counts are its own turn's";

    // The replay to its end, a rewind into the minute and on to the end again.
    b.replayTo(b.turnEnd);
    b.replayTo(b.turnStart + 20000);
    b.replayTo(b.turnEnd);
    EXPECT_EQ(battleCensusOf(b).rows, computed) << "a replay counts nothing again";
}

TEST_F(BattleCensusTest, TheRunnersRecordTakesEachBattlesRowsAndAddsThemUp) {
    Battle& b = make(10);
    BattleCensus& census = battleCensusOf(b);
    census.recording = nullptr;  // counts whatever the phase
    census.turnNow = nullptr;    // turn 1
    census.note(CensusCount::RoundsFired, 0, "rifle", 4);
    CensusRows run;
    takeCensusRows(census, run);
    EXPECT_TRUE(census.rows.empty()) << "the battle's rows move to the run's record";
    // A loaded battle counts the same turn anew: the record adds it up.
    census.note(CensusCount::RoundsFired, 0, "rifle", 2);
    takeCensusRows(census, run);
    EXPECT_EQ(BattleCensus::figureOf(run[CensusTurnSide{1, 0}], "rounds_fired.rifle").count, 6u);
}

TEST(BattleCensusWeaponClass, NoWeaponIsNamedNone) { EXPECT_STREQ(censusWeaponClass(nullptr), "none"); }

}  // namespace
