// The battle frame: what update and the step after drawing run, the job budget,
// the sight cache limits, the host's journal batches and the network clock
// control.
#include "battle_test_support.h"

#include "battle/start/mission_upkeep.h"
#include "core/io/codec.h"
#include "engine/effects/sprite.h"
#include "soldiers/journal/soldier_journal.h"
#include "soldiers/object/soldier_world.h"
#include "structures/field_works.h"
#include "support/test_soldier.h"
#include "units/formation.h"
#include "units/id_registry.h"
#include "vehicles/vehicle.h"
#include "weapons/item.h"
#include "weapons/projectile.h"

using namespace battletest;

namespace {

std::vector<std::string> events;

// An entity that logs its name and the delta it was given. It starts active, since the frame moves
// inactive entities out of the primary list; with dropOut set it turns inactive during its own
// update, after logging.
struct Entity : GameEntity {
    std::string name;
    bool dropOut = false;
    explicit Entity(std::string n) : GameEntity(0, 0), name(std::move(n)) { active = 1; }
    void onStateChanged(int32_t, int32_t) override {}
    void dropCellRange(uint32_t, uint32_t, bool) override {}
    void update(uint32_t delta) override {
        events.push_back(name + " " + std::to_string(delta));
        if (dropOut) active = 0;
    }
};
// Replacing tick keeps the real vehicle simulation out of the frame, leaving just the mark that
// the vehicle step ran.
struct LoggingVehicle : Vehicle {
    void tick(uint32_t) override { events.push_back("vehicle"); }
};
struct LoggingWeapon : DeployedWeapon {
    void tick(uint32_t) override { events.push_back("weapon"); }
};
struct SpentIed : Ied {
    bool spent = false;
    bool isSpent() const override { return spent; }
};
// Counts the calls only. Clearing does not lower entries, so the size the battle sees is whatever
// the test last set.
struct CountingCache : SightCache {
    uint32_t entries = 0;
    int clears = 0, rebuilds = 0;
    uint32_t entryCount() const override { return entries; }
    void clearCache() override { ++clears; }
    void rebuild() override { ++rebuilds; }
};

// Gives the same default row for whatever type is asked, so tests can use the ammunition type as a
// tag, such as 1000 or 500, without needing such a row in the data. The row is static, so the
// pointer stays good after the call.
const AmmunitionRow* plainRow(uint32_t) {
    static const AmmunitionRow plain;
    return &plain;
}

class BattleFrameTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        events.clear();
        // The row lookup is a global function pointer, so TearDown has to put the real one back or
        // later tests would launch plain rounds.
        ammunitionRow = plainRow;
    }
    void TearDown() override {
        ammunitionRow = launchableAmmunitionRow;
        BattleFixture::TearDown();
    }
};

TEST_F(BattleFrameTest, UpdateOfZeroStopsAfterTheEntityStep) {
    Battle& b = make(kContinuousRow);
    Entity a("a");
    LoggingVehicle v;
    LoggingWeapon w;
    b.placeUnitInList(true, &a);
    b.placeVehicleInList(true, &v);
    b.placeWeaponInList(true, &w);
    b.addScheduledLaunch(ScheduledLaunch{});
    // A zero delta still updates entities and ticks vehicles, but the frame ends there: the weapon
    // logs nothing and the launch, although due, stays scheduled. The 16 ms frame after it runs
    // the remaining steps.
    b.update(0);
    EXPECT_EQ(events, (std::vector<std::string>{"a 0", "vehicle"}));
    EXPECT_EQ(b.scheduledLaunches.size(), 1u);
    events.clear();
    b.update(16);
    EXPECT_EQ(events, (std::vector<std::string>{"a 16", "vehicle", "weapon"}));
    EXPECT_TRUE(b.scheduledLaunches.empty());
    EXPECT_EQ(b.projectiles.size(), 1u);
    b.primaryEntities.clear();
    b.primaryVehicles.clear();
}

TEST_F(BattleFrameTest, ReplayRowsHandTheFrameToTheReplay) {
    Battle& b = make(12);
    Entity a("a");
    b.placeUnitInList(true, &a);
    // On a replay row the live entity is not updated at all; had the frame simulated, it would
    // have logged "a 16".
    b.update(16);
    EXPECT_TRUE(events.empty());
    b.primaryEntities.clear();
}

TEST_F(BattleFrameTest, EntityThatDropsOutLeavesInTheSameFrame) {
    Battle& b = make(kContinuousRow);
    Entity a("a"), c("c"), d("d");
    // One entity drops out during its update and another was inactive from the start. Both must be
    // in the secondary list after a single frame, with only the first left in the primary one.
    c.dropOut = true;
    d.active = 0;
    for (Entity* e : {&a, &c, &d}) b.placeUnitInList(true, e);
    b.update(10);
    EXPECT_EQ(b.primaryEntities, (std::vector<GameEntity*>{&a}));
    EXPECT_EQ(b.secondaryEntities.size(), 2u);
    // These entities live on the stack, so they are taken out of the lists before they go, or the
    // battle would be left pointing at dead objects.
    b.primaryEntities.clear();
    b.secondaryEntities.clear();
}

TEST_F(BattleFrameTest, ScheduledLaunchesDueNowFireInOrder) {
    Battle& b = make(kContinuousRow);
    env.setGameTime(1000);
    ScheduledLaunch l;
    // At time 1000 a launch due at 1000 fires and one due at 1001 waits. The due ones go in the
    // order they were added, not by due time, so 1000 comes before 500. The type repeats the due
    // time to tell the rounds apart.
    for (uint32_t due : {1000u, 1001u, 500u}) {
        l.dueTime = due;
        l.ammunitionType = due;
        b.addScheduledLaunch(l);
    }
    b.fireScheduledLaunches();
    ASSERT_EQ(b.projectiles.size(), 2u);
    EXPECT_EQ(b.projectiles[0]->ammunitionType, 1000u);
    EXPECT_EQ(b.projectiles[1]->ammunitionType, 500u);
    EXPECT_EQ(b.projectiles[1]->nation, 13u);
    ASSERT_EQ(b.scheduledLaunches.size(), 1u);
    EXPECT_EQ(b.scheduledLaunches[0].dueTime, 1001u);
    // Expired projectiles go back to the pool, the last one taking the slot.
    b.projectiles[0]->finished = 1;
    // The pointer is taken before the step because removal moves the last projectile into the
    // freed slot, so its index changes.
    Projectile* last = b.projectiles[1];
    b.projectileStep();
    EXPECT_EQ(b.projectiles, std::vector<Projectile*>{last});
}

// Vehicles with an active protection device engage the rounds in flight each
// step, while they still fight; nothing is asked without rounds in flight.
TEST_F(BattleFrameTest, FittedVehiclesStillFightingEngageTheRoundsInFlight) {
    // Only the sweeps and the number of rounds handed over are noted; the empty tick leaves
    // nothing else of the vehicle to run.
    struct ShieldedVehicle : Vehicle {
        int sweeps = 0;
        size_t roundsSeen = 0;
        void tick(uint32_t) override {}
        void activeProtectionStep(std::vector<Projectile*>& rounds) override {
            ++sweeps;
            roundsSeen = rounds.size();
        }
    };
    struct Case {
        const char* what;
        uint8_t fitted;
        uint32_t condition;
        bool roundInFlight;
        int sweeps;
    };
    // Conditions 0 and 1 still fight and 2 does not. The last row has a fitted, intact vehicle but
    // an empty sky, so the sweep is skipped altogether rather than called with an empty list.
    const Case cases[] = {
        {"fitted and intact", 1, 0, true, 1},
        {"fitted and damaged", 1, 1, true, 1},
        {"fitted but knocked out", 1, 2, true, 0},
        {"not fitted", 0, 0, true, 0},
        {"no round in flight", 1, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Battle& b = make(kContinuousRow);
        ShieldedVehicle v;
        v.activeProtection = c.fitted;
        v.condition = c.condition;
        b.placeVehicleInList(true, &v);
        if (c.roundInFlight) ASSERT_TRUE(b.spawnProjectile(1000, Vec3(), Vec3(100, 0, 0), nullptr, 0, nullptr, 1, 0, 0));
        b.projectileStep();
        EXPECT_EQ(v.sweeps, c.sweeps);
        if (c.sweeps) EXPECT_EQ(v.roundsSeen, 1u);
        b.primaryVehicles.clear();
    }
}

// The view tells where the support rounds came down: a round launched from
// the schedule is logged once, at its end point and time, when it ends; a
// round of anyone else's fire never is, nor one still in flight.
TEST_F(BattleFrameTest, SupportRoundsAreLoggedWhereTheyLandAndNoOtherRounds) {
    Battle& b = make(kContinuousRow);
    env.setGameTime(1000);
    ScheduledLaunch l;
    l.dueTime = 1000;
    l.ammunitionType = 1000;
    b.addScheduledLaunch(l);
    l.ammunitionType = 500;
    b.addScheduledLaunch(l);
    b.fireScheduledLaunches();
    ASSERT_EQ(b.projectiles.size(), 2u);
    // This round has the same type as the first support round, so the type cannot tell them apart.
    // Only having come from the schedule makes a round a support round.
    ASSERT_TRUE(b.spawnProjectile(1000, Vec3(), Vec3(), nullptr, 0, nullptr, 1, 0, 0));
    ASSERT_EQ(b.projectiles.size(), 3u);
    Projectile* landing = b.projectiles[0];
    Projectile* flying = b.projectiles[1];
    Projectile* rifleRound = b.projectiles[2];
    landing->position = Vec3(120.0f, 340.0f, 2.0f);
    // Ending the support round and the rifle round in the same step shows that the log picks by
    // origin: both leave flight, but the rifle round adds no landing.
    landing->finished = 1;
    rifleRound->finished = 1;
    // The clock moves on from the launch time, so the 1500 checked below can only be the time the
    // round ended, not 1000 when it was fired.
    env.setGameTime(1500);
    b.projectileStep();
    // The flight of the other may end it in the same step; until then it is not logged.
    const uint32_t landed = flying->finished ? 2u : 1u;
    ASSERT_EQ(b.supportLandings.total(), landed);
    const ShownBlast first = b.supportLandings.since(0).front();
    EXPECT_FLOAT_EQ(first.at.x, 120.0f);
    EXPECT_FLOAT_EQ(first.at.y, 340.0f);
    EXPECT_EQ(first.timeMs, 1500u);
    if (!flying->finished) {
        flying->position = Vec3(130.0f, 350.0f, 2.0f);
        flying->finished = 1;
        b.projectileStep();
    }
    EXPECT_EQ(b.supportLandings.total(), 2u);
    // An ended round must be forgotten by the tracker too. Projectiles are pooled, so a stale
    // entry could match a later round that reuses the same object; the extra step checks that
    // nothing is logged twice.
    EXPECT_EQ(b.supportRounds.inFlight(), 0u);
    b.projectileStep();
    EXPECT_EQ(b.supportLandings.total(), 2u);
}

// The log keeps the newest blasts; what a reader has not yet seen comes back
// oldest first, however far behind it fell.
TEST(ShownBlastLogTest, WhatIsNewSinceAReadersCount) {
    ShownBlastLog log;
    // Six more than the log keeps, with x equal to the running number, so the x of a returned
    // blast tells which one it is.
    for (uint32_t i = 0; i < ShownBlastLog::kKept + 6; ++i) log.add({Vec3(float(i), 0, 0), i, 0.0f});
    const uint32_t total = ShownBlastLog::kKept + 6;
    struct Case {
        uint32_t seen;
        size_t count;
        float firstX;
    };
    // A reader at total - 10 gets the ten newest. One at 0 has missed more than is kept, so the
    // six oldest are lost and its list starts at x = 6. A count beyond the total gives nothing
    // instead of wrapping round to a huge number.
    for (const Case& c : {Case{total, 0, 0.0f}, Case{total - 1, 1, float(total - 1)}, Case{total - 10, 10, float(total - 10)},
                          Case{0, ShownBlastLog::kKept, 6.0f}, Case{total + 3, 0, 0.0f}}) {
        const std::vector<ShownBlast> fresh = log.since(c.seen);
        ASSERT_EQ(fresh.size(), c.count) << c.seen;
        if (!fresh.empty()) {
            EXPECT_FLOAT_EQ(fresh.front().at.x, c.firstX) << c.seen;
            EXPECT_FLOAT_EQ(fresh.back().at.x, float(total - 1)) << c.seen;
        }
    }
}

TEST_F(BattleFrameTest, SpentIedMovesAndIsJournaled) {
    Battle& b = make(kContinuousRow);
    auto* ied = new SpentIed;
    ied->id = 9;
    // The second IED is not spent and has to stay, which also shows that only the retired one is
    // journaled.
    auto* kept = new SpentIed;
    b.placeIedInList(true, ied);
    b.placeIedInList(true, kept);
    ied->spent = true;
    env.setGameTime(4000);
    b.hazardStep();
    EXPECT_EQ(b.primaryIeds, std::vector<Ied*>{kept});
    EXPECT_EQ(b.secondaryIeds, std::vector<Ied*>{ied});
    ASSERT_EQ(currentEventQueue.size(), 1u);
    auto* r = dynamic_cast<IedRetiredRecord*>(currentEventQueue.front().get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->subjectId, 9);
    EXPECT_EQ(r->time, 4000u);
    // Replayed onto the battle it moves the IED the same way.
    b.placeIedInList(true, ied);
    // The record carries only the id, so the IED must be in the registry under 9 for the replay to
    // find it. It was put back in the primary list first, so that applying the record has
    // something to move.
    iedRegistry.add(9, ied);
    r->apply(r->time, 5000);
    EXPECT_EQ(b.secondaryIeds, std::vector<Ied*>{ied});
}

TEST_F(BattleFrameTest, JobBudgetIsHalfTheFrameWithinItsLimits) {
    Battle& b = make(kContinuousRow);
    // Half the delta, rounded down, held between 10 and 50: 15 gives 7 and is raised to 10, 99
    // gives 49, 200 gives 100 and is cut to 50. With the flag set the budget is 250 whatever the
    // frame took.
    for (auto [delta, budget] : {std::pair{15u, 10u}, {60u, 30u}, {200u, 50u}, {21u, 10u}, {99u, 49u}}) {
        env.frameDelta = delta;
        EXPECT_EQ(b.jobBudget(false), budget) << delta;
    }
    EXPECT_EQ(b.jobBudget(true), 250u);
}

TEST_F(BattleFrameTest, SightCacheIsClearedOnItsTimerAndRebuiltWhenHuge) {
    Battle& b = make(kContinuousRow);
    auto cache = std::make_unique<CountingCache>();
    // The battle takes over the cache, so a plain pointer is kept to set its size and read its
    // counters.
    CountingCache* c = cache.get();
    b.lineOfSight = std::move(cache);
    b.sightCacheTimer.periodMs = 60000;
    b.sightCacheTimer.restartAt(1);
    // The turn end is put out of reach, so that the steps below cannot end the phase on their way
    // to the timers. Other tests here do the same.
    b.turnEnd = 0xFFFFFFFF;
    env.setGameTime(100);
    // Each entry counts as 576, so the first count to reach 131072000 is 227556, the division
    // rounded up. The timer, restarted at 1 with a period of 60000, is due at 60001, and being
    // large is not enough before then.
    c->entries = (131072000 + 575) / 576;  // the first count at the clearing size; timer not due
    b.afterDrawStep(false);
    EXPECT_EQ(c->clears, 0);
    env.setGameTime(60001);
    b.afterDrawStep(false);
    EXPECT_EQ(c->clears, 1);
    EXPECT_EQ(b.sightCacheTimer.dueMs, 120001u);
    c->entries = 131072000 / 576;  // just below
    // The timer is due again since 120001, but 227555 entries fall just short of the limit, so
    // nothing is cleared. Clearing needs both the time and the size.
    env.setGameTime(130000);
    b.afterDrawStep(false);
    EXPECT_EQ(c->clears, 1);
    c->entries = 209715200 / 576;
    b.afterDrawStep(false);
    EXPECT_EQ(c->rebuilds, 0);
    // Going from 364088 to 364089 entries crosses the second limit. The clock stands still between
    // the two calls, so the rebuild follows from size alone.
    c->entries = (209715200 + 575) / 576;
    b.afterDrawStep(false);
    EXPECT_EQ(c->rebuilds, 1);
}

TEST_F(BattleFrameTest, HostBatchIsUncompressedUpTo63Bytes) {
    env.mode = 4;
    env.host = true;
    Battle& b = make(kNetworkHostRow);
    // Making the battle may already have sent messages, so the list is emptied to let the counts
    // below start from zero.
    env.sent.clear();
    env.setGameTime(0x012345);
    for (uint16_t id = 1; id <= 12; ++id) {
        auto* r = new IedRetiredRecord;
        r->subjectId = id;
        EventJournal::post(r);
    }
    b.sendJournalBatch();
    ASSERT_EQ(env.sent.size(), 1u);
    EXPECT_EQ(env.sent[0].code, 12);
    EXPECT_FALSE(env.sent[0].urgent);
    const std::vector<uint8_t>& p = env.sent[0].payload;
    // Three bytes of time, four of batch header, then three for each of the twelve records. The
    // time 0x012345 is sent as its top byte followed by the low sixteen bits, low byte first,
    // hence 01 45 23.
    ASSERT_EQ(p.size(), 3u + 4 + 12 * 3);  // 43 bytes: no time per record
    EXPECT_EQ(p[0], 0x01);
    EXPECT_EQ(p[1], 0x45);
    EXPECT_EQ(p[2], 0x23);
    EXPECT_TRUE(currentEventQueue.empty());
    // 64 bytes and more go compressed as message 13, and decompress to the batch.
    for (uint16_t id = 1; id <= 20; ++id) {
        auto* r = new IedRetiredRecord;
        r->subjectId = id;
        EventJournal::post(r);
    }
    b.sendJournalBatch();
    ASSERT_EQ(env.sent.size(), 2u);
    EXPECT_EQ(env.sent[1].code, 13);
    MemoryStream packed(256), plain(256);
    packed.write(env.sent[1].payload.data(), uint32_t(env.sent[1].payload.size()));
    packed.rewind();
    ASSERT_TRUE(decompressStream(plain, packed));
    EXPECT_EQ(plain.size(), 3u + 4 + 20 * 3);
    // No host connection, nothing is sent and the queue stays for the replay.
    env.host = false;
    EventJournal::post(new IedRetiredRecord);
    b.sendJournalBatch();
    EXPECT_EQ(env.sent.size(), 2u);
    EXPECT_EQ(currentEventQueue.size(), 1u);
}

TEST_F(BattleFrameTest, ClientLagGuardStopsAndResumesWithAGrowingAllowance) {
    env.mode = 4;
    env.stored = 4;
    env.client = true;
    Battle& b = make(kNetworkClientRow);
    b.turnEnd = 0xFFFFFFFF;
    env.sent.clear();
    env.setGameClockRunning(true);
    // The starting allowance is kept as the first element, so the check after the loop also covers
    // the first growth.
    std::vector<uint32_t> allowances{env.allowance};
    uint32_t now = 10000;
    for (int pause = 0; pause < 30; ++pause) {
        // Caught up with the newest batch: the clock stops and the host is told.
        env.setGameTime(now);
        // The newest batch lies behind the client's clock, so there is nothing left to play. It
        // arrived only 100 ms ago, which gives lag flag 2; the same stop with a batch 1000 ms old
        // gives flag 1 at the end of the test.
        b.lastBatchTime = now - 1;
        b.lastBatchArrival = now - 100;
        b.afterDrawStep(false);
        ASSERT_FALSE(env.gameClockRunning());
        ASSERT_EQ(env.sent.back().code, 54);
        EXPECT_EQ(env.lag, 2u);
        // The host gets ahead by the allowance: the clock runs again.
        b.lastBatchTime = now + env.allowance;
        b.afterDrawStep(false);
        ASSERT_TRUE(env.gameClockRunning());
        EXPECT_EQ(env.sent.back().code, 55);
        EXPECT_EQ(env.lag, 0u);
        allowances.push_back(env.allowance);
        now += 1000;
    }
    EXPECT_EQ(allowances[1], 1805u);
    EXPECT_EQ(allowances[2], 3429u);
    // Thirty pauses are enough to reach the ceiling, and from there the allowance stays level, so
    // the check below allows equal neighbours.
    EXPECT_EQ(allowances.back(), kLagAllowanceCeiling);
    for (size_t i = 1; i < allowances.size(); ++i) EXPECT_GE(allowances[i], allowances[i - 1]);
    // A batch that arrived long ago gives the other flag.
    env.setGameTime(now);
    b.lastBatchTime = now - 1;
    b.lastBatchArrival = now - 1000;
    b.afterDrawStep(false);
    EXPECT_EQ(env.lag, 1u);
}

TEST_F(BattleFrameTest, ContinuousNetworkHostAsksForAPauseEachMinute) {
    env.mode = 4;
    env.stored = 6;
    env.host = true;
    Battle& b = make(kNetworkHostRow);
    b.turnEnd = 0xFFFFFFFF;
    env.sent.clear();
    b.nextMinute = 60000;
    // One millisecond before the minute nothing may be sent; at 60000 itself the request goes out.
    env.setGameTime(59999);
    b.afterDrawStep(false);
    EXPECT_TRUE(env.sent.empty());
    env.setGameTime(60000);
    b.afterDrawStep(false);
    ASSERT_EQ(env.sent.size(), 1u);
    EXPECT_EQ(env.sent[0].code, 50);
    EXPECT_TRUE(env.sent[0].urgent);
    // Two 32-bit words, low byte first: 48 and 1. Sending them also puts both sides' handshake
    // state to 3.
    EXPECT_EQ(env.sent[0].payload, (std::vector<uint8_t>{48, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(b.handshakeState[0], 3u);
    EXPECT_EQ(b.handshakeState[1], 3u);
    // With the pause in force a further step at the same time must not ask again.
    b.pauseMode = 1;
    b.afterDrawStep(false);
    EXPECT_EQ(env.sent.size(), 1u);
}

TEST_F(BattleFrameTest, RecordingRowEndsAtTheTurnEnd) {
    env.mode = 1;
    Battle& b = make(10);
    b.turnEnd = 60000;
    // The turn end is inclusive: at 59999 the row goes on, at 60000 it ends. Which row follows is
    // not checked, only that row 10 was left.
    env.setGameTime(59999);
    b.afterDrawStep(false);
    EXPECT_EQ(b.phase, 10u);
    env.setGameTime(60000);
    b.afterDrawStep(false);
    EXPECT_NE(b.phase, 10u);
}

TEST_F(BattleFrameTest, HostSignalsTheClientOnceTheClockPassesTheAllowance) {
    env.mode = 4;
    env.stored = 4;
    env.host = true;
    Battle& b = make(kNetworkHostRow);
    b.turnEnd = 0xFFFFFFFF;
    b.networkStartPending = 1;
    env.sent.clear();
    // The signal needs the clock to be past 950, not on it, so 950 sends nothing and 951 sends
    // message 10. The pending flag is cleared with it, so that the signal goes out once.
    env.setGameTime(950);
    b.afterDrawStep(false);
    EXPECT_TRUE(env.sent.empty());
    env.setGameTime(951);
    b.afterDrawStep(false);
    ASSERT_EQ(env.sent.size(), 1u);
    EXPECT_EQ(env.sent[0].code, 10);
    EXPECT_EQ(b.networkStartPending, 0);
}

TEST_F(BattleFrameTest, FormationsStepOnTheirTimer) {
    struct CountingFormation : Formation {
        int steps = 0;
        void periodicStep() override { ++steps; }
    };
    Battle& b = make(kContinuousRow);
    b.turnEnd = 0xFFFFFFFF;
    auto* f = new CountingFormation;
    b.registerFormation(f);
    b.formationTimer.periodMs = 15000;
    // Restarted at 1 with a period of 15000, the timer is due at 15001, so the step at 15000 comes
    // a millisecond too early.
    b.formationTimer.restartAt(1);
    env.setGameTime(15000);
    b.afterDrawStep(false);
    EXPECT_EQ(f->steps, 0);
    env.setGameTime(15001);
    b.afterDrawStep(false);
    EXPECT_EQ(f->steps, 1);
    EXPECT_EQ(b.formationTimer.dueMs, 30001u);  // keeps its phase
}

// The mission timer judges the objectives at its due time, then moves the
// weather on to now; only battle rows that simulate run it.
TEST_F(BattleFrameTest, TheMissionTimerJudgesTheObjectivesThenMovesTheWeatherOn) {
    // Both hooks log the timer's due time, which shows where the timer moves on: the objectives
    // still see 2501, the weather already sees the next one.
    struct LoggingUpkeep : MissionUpkeep {
        void updateObjectives(Battle& b) override { events.push_back("objectives due " + std::to_string(b.missionTimer.dueMs)); }
        void advanceWeather(Battle& b, uint32_t now) override {
            events.push_back("weather " + std::to_string(now) + " next " + std::to_string(b.missionTimer.dueMs));
        }
    };
    struct Case {
        uint32_t row;
        std::vector<std::string> expected;
    };
    // The step comes at 2600, 99 ms late. The next due time is 2501 + 2500 = 5001 and not 2600 +
    // 2500, so late frames do not make the timer drift.
    const Case cases[] = {
        {kContinuousRow, {"objectives due 2501", "weather 2600 next 5001"}},
        {1, {}},   // a set-up row
        {12, {}},  // a replay row: the journal brings what the objectives did
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        LoggingUpkeep upkeep;
        Battle& b = make(c.row);
        battleMissionUpkeep = &upkeep;
        b.turnEnd = 0xFFFFFFFF;
        b.missionTimer.periodMs = 2500;
        b.missionTimer.restartAt(1);
        env.setGameTime(2500);
        events.clear();
        b.afterDrawStep(false);
        EXPECT_TRUE(events.empty()) << "not due yet";
        env.setGameTime(2600);
        b.afterDrawStep(false);
        EXPECT_EQ(events, c.expected);
        // The hook is a global pointer to an object local to this round of the loop, so it is
        // cleared before that object goes.
        battleMissionUpkeep = nullptr;
    }
}

TEST_F(BattleFrameTest, PuffsGoWhenTheirLifeEndsAndSmokeGoesWithTheDeployment) {
    Battle& b = make(1);
    // The life end is set directly, so the lifetime given to the constructor plays no part. A puff
    // whose end equals the current time is already removed, as the two ending at 100 show.
    auto puff = [](uint32_t end) {
        auto* p = new PuffSprite(SpriteFacing::ScreenPlane, nullptr, false, 1000, 0, 1, 1, 1, 0, 0);
        p->lifeEnd = end;
        return p;
    };
    b.effectSprites = {puff(100), puff(5000)};
    b.obscurants = {puff(5000), puff(100), puff(6000)};
    env.setGameTime(100);
    b.deactivationStep();
    EXPECT_EQ(b.effectSprites.size(), 1u);
    EXPECT_EQ(b.obscurants.size(), 2u);
    b.endPhase(true);  // row 1 leaves with the deployment reset
    EXPECT_TRUE(b.obscurants.empty());
    EXPECT_EQ(b.effectSprites.size(), 1u);  // the teardown deletes it
}

// A crewman killed aboard is set down beside his vehicle by the hit, after the
// step has posted what the soldiers changed, and leaves play in the same step.
// His carrier and his place reach the journal, in that order, before he leaves
// the list whose changes are posted; else the replay keeps his body riding on.
TEST_F(BattleFrameTest, ASoldierLeavingPlayHasHisLastChangesJournalled) {
    // Keeps the kind of each call in order, since the order of carrier and position is what the
    // test is about.
    struct KeptJournal : SoldierJournal {
        std::vector<std::string> kinds;
        std::vector<Vec3> places;
        void position(uint16_t, const Vec3& p) override {
            kinds.push_back("position");
            places.push_back(p);
        }
        void carrier(uint16_t, Vehicle*) override { kinds.push_back("carrier"); }
    } journal;
    Battle& b = makeNetworkCopy(true, 0);  // a host posts what its soldiers do
    installSoldierJournal(&journal);
    WorldObject hull;
    std::unique_ptr<Soldier> crewman = makeTestSoldier(), standing = makeTestSoldier(0, 1);
    for (Soldier* s : {crewman.get(), standing.get()}) {
        s->WorldObject::position = Vec3(30, 40, 0);
        b.placeUnitInList(true, s);
        b.placeSoldierInList(true, s);
    }
    crewman->carrier = &hull;
    // Only changes since the last posting are journaled. This first posting sets the baseline,
    // with the crewman aboard, and clearing the log afterwards leaves just what the hit changed.
    for (Soldier* s : {crewman.get(), standing.get()}) s->postJournalChanges();
    journal.kinds.clear();
    journal.places.clear();
    // The hit: down beside the hull, out of play.
    crewman->carrier = nullptr;
    crewman->WorldObject::position = Vec3(33, 41, 0);
    crewman->active = 0;
    b.deactivationStep();
    // Gives the index of the first call of a kind, or the list's size when there was none. The two
    // bounds checks must therefore come before the order is compared, or a missing call could pass
    // as a late one.
    const auto first = [&](const char* kind) {
        return std::find(journal.kinds.begin(), journal.kinds.end(), kind) - journal.kinds.begin();
    };
    ASSERT_LT(size_t(first("carrier")), journal.kinds.size());
    ASSERT_LT(size_t(first("position")), journal.kinds.size());
    EXPECT_LT(first("carrier"), first("position"));
    // The standing soldier is still at (30, 40), so a posting from him would show up here as a
    // wrong place.
    for (const Vec3& p : journal.places) EXPECT_EQ(p, Vec3(33, 41, 0)) << "only he posts, and where he lies";
    EXPECT_EQ(b.primaryEntities, std::vector<GameEntity*>{standing.get()});
    // The journal is a local object and the soldiers belong to unique pointers, so the journal is
    // uninstalled and the lists emptied before either goes out of scope.
    installSoldierJournal(nullptr);
    b.primaryEntities.clear();
    b.secondaryEntities.clear();
    b.primarySoldiers.clear();
    b.secondarySoldiers.clear();
}

}  // namespace
