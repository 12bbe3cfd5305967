// A battle's turns through its phase rows: the computation row computes the
// minute and records what it posts, the replay row restores the turn-start
// snapshot and replays, and a rewind reaches the same state again; a soldier
// who walked during the minute walks again in its replay, the smoke of two
// computed minutes (fires, blasts, wind) ends their replays where it was, and
// a smoke round's cloud hides and comes back in the replay; every computed
// minute starts with a new sight cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../battle_test_support.h"
#include "battle/battle_effects.h"
#include "battle/combat/battle_blast_effects.h"
#include "battle/fog/battle_sight_line.h"
#include "battle/turns/state_fingerprint.h"
#include "battle/turns/turn_playback.h"
#include "battle/turns/turn_snapshot.h"
#include "engine/effects/particles.h"
#include "journal/records/effect/effect_records.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "support/test_soldier.h"
#include "units/game_entity.h"
#include "vehicles/vehicle.h"

using namespace battletest;

namespace {

// Posted from the turn-end pass, where the turn's closing records are posted.
struct TurnEndProbe {
    static inline bool mayPostAtTurnEnd = false;
    static inline int calls = 0;
    static void atTurnEnd() {
        ++calls;
        mayPostAtTurnEnd = EventJournal::mayPost();
    }
};

// Walks a soldier along x at a steady pace while the battle simulates, as his
// own behaviour would carry him along a route.
class TurnTestSoldierWalker : public GameEntity {
public:
    static constexpr float kMetresPerSecond = 1.5f;
    explicit TurnTestSoldierWalker(Soldier& s) : GameEntity(0, 0), soldier(s) {}
    void onStateChanged(int32_t, int32_t) override {}
    void dropCellRange(uint32_t, uint32_t, bool) override {}
    void update(uint32_t deltaMs) override {
        soldier.WorldObject::position.x += kMetresPerSecond * float(deltaMs) * 0.001f;
        soldier.updateBounds();
        walkedMs += deltaMs;
    }
    uint32_t walkedMs = 0;

private:
    Soldier& soldier;
};

// Where the puffs made before t and not yet gone at t stand, to the micrometre
// (the battle drops the spent ones at the end of its frame).
std::string smokeMadeBefore(const Battle& b, uint32_t t) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(6);
    for (const PuffSprite* p : b.obscurants)
        if (p->timeStamp < t && t < p->lifeEnd) o << p->position.x << ',' << p->position.y << ',' << p->position.z << ';';
    return o.str();
}

// Sets off blasts at fixed game times, as rounds landing there would, and
// notes the smoke at others while the minute is computed (as the battle's
// entities step, before the frame moves the smoke).
class TurnTestBlaster : public GameEntity {
public:
    struct Blast {
        uint32_t at;
        Vec3 point;
    };
    TurnTestBlaster(Battle& b, std::vector<Blast> list, std::vector<uint32_t> looks)
        : GameEntity(0, 0), battle(b), blasts(std::move(list)), lookTimes(std::move(looks)) {}
    void onStateChanged(int32_t, int32_t) override {}
    void dropCellRange(uint32_t, uint32_t, bool) override {}
    void update(uint32_t) override {
        const uint32_t now = battleEnv().gameTime();
        for (const Blast& blast : blasts)
            if (blast.at == now) spawnBattleExplosionEffects(battle, blast.point, ExplosionKind::Ground, 6.0f, 1.5f, 2.0f);
        for (uint32_t t : lookTimes)
            if (t == now) seen[t] = smokeMadeBefore(battle, t);
    }
    std::map<uint32_t, std::string> seen;

private:
    Battle& battle;
    std::vector<Blast> blasts;
    std::vector<uint32_t> lookTimes;
};

// What the computation left, read before its replay rewinds.
struct ComputedSmoke {
    const Battle* battle = nullptr;
    BattleFingerprint fingerprint;
    size_t puffs = 0;
    static void note(void* context) {
        auto& c = *static_cast<ComputedSmoke*>(context);
        c.fingerprint = battleStateFingerprint(*c.battle);
        c.puffs = c.battle->obscurants.size();
    }
};

// An entity of the test acting in the battle's minutes, and what each computed
// minute left; both are let go when it goes.
class ComputedMinutes {
public:
    ComputedMinutes(Battle& b, GameEntity& actor) : battle(b) {
        b.primaryEntities.push_back(&actor);
        smoke.battle = &b;
        TurnPlayback::observeComputedTurns(&ComputedSmoke::note, &smoke);
    }
    ~ComputedMinutes() {
        TurnPlayback::observeComputedTurns(nullptr, nullptr);
        battle.primaryEntities.clear();
    }
    ComputedMinutes(const ComputedMinutes&) = delete;
    ComputedMinutes& operator=(const ComputedMinutes&) = delete;
    ComputedSmoke smoke;

private:
    Battle& battle;
};

class BattleTurns : public BattleFixture {
protected:
    BattleEngineClock battleClock;
    void TearDown() override {
        battleScreenHooks.markSoldiersForRefresh = nullptr;
        BattleFixture::TearDown();
    }
    // The obscurants' places and sizes: what the snapshot and the replay restore.
    static std::string smokeFingerprint(const Battle& b) {
        std::ostringstream o;
        o.precision(6);
        for (const PuffSprite* p : b.obscurants)
            o << p->position.x << ',' << p->position.y << ',' << p->position.z << ' ' << p->lifeEnd << ';';
        return o.str();
    }
};

TEST_F(BattleTurns, TheComputationRowRecordsAndTheReplayRowReachesTheComputedState) {
    Battle& b = make(10);
    env.setGameTime(90000);
    battleScreenHooks.markSoldiersForRefresh = &TurnEndProbe::atTurnEnd;
    makeBlackSmoke(*effectHost, Vec3(10.0f, 10.0f, 1.0f), nullptr, 0.8f);
    makeGraySmoke(*effectHost, Vec3(20.0f, 10.0f, 1.0f), nullptr, 0.5f);
    ASSERT_EQ(b.obscurants.size(), 2u);
    const std::string atStart = smokeFingerprint(b);
    // The orders phase starts every turn with an empty journal.
    EventJournal::clearCurrent();

    b.phase = 11;
    b.enterPhase(false);  // computes the turn, then enters the replay row
    EXPECT_EQ(b.turnStart, 90000u);
    EXPECT_EQ(b.turnEnd, 120000u);
    EXPECT_TRUE(TurnEndProbe::mayPostAtTurnEnd) << "a local computation must record its minute";
    EXPECT_EQ(b.phase, 12u);
    EXPECT_FALSE(b.replayStream.size() == 0);

    // The replay row went back to the turn start.
    EXPECT_EQ(env.gameTime(), 90000u);
    EXPECT_EQ(smokeFingerprint(b), atStart);

    // Replaying to the end, then back 10 s into the turn and to the end again, agrees.
    b.replayTo(b.turnEnd);
    const std::string atEnd = smokeFingerprint(b);
    EXPECT_NE(atEnd, atStart) << "the puffs moved during the turn";
    EXPECT_EQ(env.gameTime(), 120000u);
    EXPECT_TRUE(b.isTurnOver());
    b.replayTo(100000);
    EXPECT_FALSE(b.isTurnOver());
    EXPECT_EQ(b.replayedUpTo, 100000u);
    b.replayTo(b.turnEnd);
    EXPECT_EQ(smokeFingerprint(b), atEnd);
}

// Two minutes with smoke from every kind of source a replay brings back from
// its records: a fire's black and one's grey columns (grey puffs still
// drifting when the second minute begins), blasts of which some puffs are
// still about at each minute's end, and a wind that carries all of it.
TEST_F(BattleTurns, TheSmokeOfAComputedTurnEndsItsReplayWhereTheComputationLeftIt) {
    Battle& b = make(10);
    env.setGameTime(60000);
    b.effects->setMissionWind(2, 3);
    makeFire(*effectHost, 1000, 1, Vec3(30.0f, 30.0f, 0.0f), true, nullptr, false, 2.0f, 3.0f);
    makeFire(*effectHost, 1000, 2, Vec3(60.0f, 35.0f, 0.0f), true, nullptr, false, 1.5f, 2.0f);
    makeGraySmoke(*effectHost, Vec3(20.0f, 10.0f, 1.0f), nullptr, 0.5f);
    TurnTestBlaster blaster(b, {{70000, Vec3(40.0f, 50.0f, 0.0f)},
                                {112000, Vec3(45.0f, 20.0f, 0.0f)},
                                {150000, Vec3(30.0f, 60.0f, 0.0f)},
                                {175050, Vec3(50.0f, 50.0f, 0.0f)}},
                            {75000, 128000, 164000});
    ComputedMinutes watch(b, blaster);
    const ComputedSmoke& computed = watch.smoke;

    for (int minute = 1; minute <= 2; ++minute) {
        SCOPED_TRACE(minute);
        EventJournal::clearCurrent();  // as the orders phase does
        b.phase = 11;
        b.enterPhase(false);  // computes the minute, then enters the replay row at its start
        ASSERT_EQ(b.phase, 12u);
        EXPECT_GT(computed.puffs, 20u) << "the minute ends with smoke about";
        b.replayTo(b.turnEnd);
        EXPECT_EQ(b.obscurants.size(), computed.puffs);
        EXPECT_EQ(battleStateFingerprint(b).smoke, computed.fingerprint.smoke);
        const FingerprintComparison comparison =
            compareFingerprints(computed.fingerprint, battleStateFingerprint(b), FingerprintCheck::Replay);
        EXPECT_TRUE(comparison.agrees()) << comparison.report() << "\n"
                                         << battleStateFingerprint(b).describe() << "\n" << computed.fingerprint.describe();
        // Back into the minute, where the computation was seen, and on to its end again.
        for (const auto& [t, smoke] : blaster.seen) {
            if (t < b.turnStart || t >= b.turnEnd) continue;
            b.replayTo(t);
            EXPECT_EQ(smokeMadeBefore(b, t), smoke) << "at " << t;
        }
        b.replayTo(b.turnStart + 20000);
        b.replayTo(b.turnEnd);
        EXPECT_EQ(b.obscurants.size(), computed.puffs);
        EXPECT_EQ(battleStateFingerprint(b).smoke, computed.fingerprint.smoke);
    }
}

// Fires a gun every 1.5 s of the minute: what the replay shows of it is the
// muzzle star its record makes again.
class TurnTestFlasher : public GameEntity {
public:
    TurnTestFlasher() : GameEntity(0, 0) {}
    void onStateChanged(int32_t, int32_t) override {}
    void dropCellRange(uint32_t, uint32_t, bool) override {}
    void update(uint32_t) override {
        const uint32_t now = battleEnv().gameTime();
        if (now % 1500 != 0 || !EventJournal::mayPost()) return;
        auto* star = takePooledRecord<MuzzleFlashStarRecord>();
        star->time = now;
        star->sheet = int8_t(EffectSheet::MuzzleStar0);
        star->position = Vec3(40.0f, 50.0f, 1.5f);
        star->rotation = Vec3(1.0f, 0.0f, 0.0f);
        EventJournal::post(star);
    }
};

// A replay watched frame by frame (pictures every two seconds, a pause, a
// rewind) makes its flashes and fire balls from the records again; none of
// that may move the battle's effects generator, which the next minute goes on
// from.
TEST_F(BattleTurns, WatchingAReplayLeavesTheEffectsGeneratorWhereTheComputationLeftIt) {
    Battle& b = make(10);
    env.setGameTime(60000);
    b.effects->setMissionWind(1, 2);
    TurnTestFlasher flasher;
    ComputedMinutes watch(b, flasher);
    EventJournal::clearCurrent();  // as the orders phase does
    b.phase = 11;
    b.enterPhase(false);  // computes the minute, then enters the replay row at its start
    ASSERT_EQ(b.phase, 12u);
    const uint32_t computed = b.effects->randomState();
    for (uint32_t t = b.turnStart + 2000; t < b.turnEnd; t += 2000) b.replayTo(t);
    b.replayTo(b.turnStart + 3000);
    b.replayTo(b.turnEnd);
    EXPECT_EQ(b.effects->randomState(), computed);
    EXPECT_EQ(battleStateFingerprint(b).smoke, watch.smoke.fingerprint.smoke);
}

TEST_F(BattleTurns, ASoldierWhoWalkedDuringTheMinuteWalksAgainInItsReplay) {
    Battle& b = make(10);
    env.setGameTime(60000);
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0, 0);
    const Vec3 start(40.0f, 30.0f, 0.0f);
    soldier->WorldObject::position = start;
    soldier->updateBounds();
    TurnTestSoldierWalker walker(*soldier);
    b.primarySoldiers.push_back(soldier.get());
    b.primaryEntities.push_back(&walker);
    // The test owns both: the battle's lists let them go before its teardown.
    struct LetGoOfTurnTestSoldier {
        Battle& battle;
        ~LetGoOfTurnTestSoldier() {
            battle.primaryEntities.clear();
            battle.primarySoldiers.clear();
        }
    } letGo{b};
    EventJournal::clearCurrent();

    b.phase = 11;
    b.enterPhase(false);  // computes the minute, then enters the replay row
    ASSERT_EQ(b.phase, 12u);
    ASSERT_EQ(b.turnEnd, 120000u);
    const float walked = TurnTestSoldierWalker::kMetresPerSecond * 60.0f;
    const float computedEnd = start.x + TurnTestSoldierWalker::kMetresPerSecond * float(walker.walkedMs) * 0.001f;
    // The replay begins where the turn began: the records of the turn's start
    // carry the first 50 ms step, no more.
    EXPECT_EQ(env.gameTime(), 60000u);
    EXPECT_NEAR(soldier->WorldObject::position.x, start.x, 0.1f) << "the soldier starts the replay at the turn's start";
    EXPECT_NEAR(soldier->WorldObject::position.y, start.y, 0.05f);

    // Each point of the replay shows him where the minute had him then, to
    // within the pace of his position records.
    struct ReplayPoint {
        uint32_t time;
        float x;
    };
    const ReplayPoint points[] = {
        {75000, start.x + walked * 0.25f},
        {90000, start.x + walked * 0.5f},
        {80000, start.x + walked / 3.0f},  // a rewind
        {120000, start.x + walked},
    };
    for (const ReplayPoint& p : points) {
        b.replayTo(p.time);
        EXPECT_NEAR(soldier->WorldObject::position.x, p.x, 0.2f) << "at " << p.time;
        EXPECT_NEAR(soldier->WorldObject::position.y, start.y, 0.05f) << "at " << p.time;
    }
    // At the end exactly where the computation left him.
    EXPECT_NEAR(soldier->WorldObject::position.x, computedEnd, 0.05f);
}

// Drives a vehicle along x at a steady speed once a time of the minute has
// come, as its crew would set off after waiting for its orders' start.
class TurnTestVehicleDriver : public GameEntity {
public:
    static constexpr float kMetresPerSecond = 5.0f;
    TurnTestVehicleDriver(Vehicle& v, uint32_t from) : GameEntity(0, 0), vehicle(v), startTime(from) {}
    void onStateChanged(int32_t, int32_t) override {}
    void dropCellRange(uint32_t, uint32_t, bool) override {}
    void update(uint32_t deltaMs) override {
        if (battleEnv().gameTime() <= startTime) return;
        vehicle.WorldObject::position.x += kMetresPerSecond * float(deltaMs) * 0.001f;
        vehicle.updateBounds();
        drivenTo = vehicle.WorldObject::position.x;
    }
    float drivenTo = 0.0f;  // where the computation left it

private:
    Vehicle& vehicle;
    uint32_t startTime;
};

TEST_F(BattleTurns, AVehicleThatWaitsThenDrivesStandsInItsReplayWhereTheMinuteHadIt) {
    Battle& b = make(10);
    env.setGameTime(60000);
    VehicleRosterEntry entry;
    entry.identity.side = 0;
    auto vehicle = std::make_unique<Vehicle>(1, 0, 0, 3, 0, entry, nullptr, false);
    ASSERT_NE(vehicle->wireId(), 0u);
    const Vec3 start(40.0f, 30.0f, 0.0f);
    vehicle->WorldObject::position = start;
    vehicle->updateBounds();
    // It has stood there since an earlier minute, which recorded its place: this
    // minute posts its motion only once it moves.
    vehicle->snapshots.position = vehicle->snapshots.settledPosition = start;
    vehicle->snapshots.positionTime = 30000;
    // It stands still for the first 20 s of the minute, then drives.
    constexpr uint32_t kSetsOffAt = 80000;
    TurnTestVehicleDriver driver(*vehicle, kSetsOffAt);
    b.primaryVehicles.push_back(vehicle.get());
    b.primaryEntities.push_back(&driver);
    struct LetGoOfTurnTestVehicle {
        Battle& battle;
        ~LetGoOfTurnTestVehicle() {
            battle.primaryEntities.clear();
            battle.primaryVehicles.clear();
        }
    } letGo{b};
    EventJournal::clearCurrent();

    b.phase = 11;
    b.enterPhase(false);  // computes the minute, then enters the replay row
    ASSERT_EQ(b.phase, 12u);
    const float computedEnd = driver.drivenTo;
    ASSERT_GT(computedEnd, start.x + 150.0f) << "the minute drove it";
    const auto minuteHadItAt = [&](uint32_t t) {
        return start.x + (t > kSetsOffAt ? TurnTestVehicleDriver::kMetresPerSecond * float(t - kSetsOffAt) * 0.001f : 0.0f);
    };
    // Before it set off and after, and after a rewind into its wait.
    for (uint32_t t : {61000u, 70000u, 90000u, 100000u, 75000u, 110000u}) {
        b.replayTo(t);
        EXPECT_NEAR(vehicle->WorldObject::position.x, minuteHadItAt(t), 0.5f) << "at " << t;
        EXPECT_NEAR(vehicle->WorldObject::position.y, start.y, 0.05f) << "at " << t;
    }
    b.replayTo(b.turnEnd);
    EXPECT_NEAR(vehicle->WorldObject::position.x, computedEnd, 0.05f);
}

// A smoke shell of the ammunition table, fired down at the ground at a fixed
// game time, as a mortar's would land there.
constexpr uint32_t kTurnTestSmokeShell = 50;
// A map of dirt 128 m a side, with its cells; the battle made last takes it.
BattleMap* newDirtMap() {
    auto* map = new BattleMap(8, 8, nullptr);
    for (int32_t cy = 0; cy < map->cellRows; ++cy)
        for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
    map->cellGrid.createSquareCells();
    return map;
}

class TurnTestSmokeRound : public GameEntity {
public:
    TurnTestSmokeRound(Battle& b, uint32_t time, const Vec3& over) : GameEntity(0, 0), battle(b), at(time), point(over) {}
    void onStateChanged(int32_t, int32_t) override {}
    void dropCellRange(uint32_t, uint32_t, bool) override {}
    void update(uint32_t) override {
        if (battleEnv().gameTime() == at)
            fired = battle.spawnProjectile(kTurnTestSmokeShell, point + Vec3(-3.0f, 0.0f, 3.0f), Vec3(60.0f, 0.0f, -60.0f),
                                           nullptr, 0, nullptr, 13, 0.0f, 0.0f);
    }
    bool fired = false;

private:
    Battle& battle;
    uint32_t at;
    Vec3 point;
};

// The puffs a smoke round leaves: the growing, drifting kind on the white sheet.
size_t smokeRoundPuffs(const Battle& b) {
    return size_t(std::count_if(b.obscurants.begin(), b.obscurants.end(), [](const PuffSprite* p) {
        const auto* m = dynamic_cast<const MovingPuff*>(p);
        return m && m->sheet == uint32_t(EffectSheet::SmokeWhite) && m->blocksSight && m->blocksSightAlways;
    }));
}

TEST_F(BattleTurns, ASmokeRoundOfAComputedTurnLeavesPuffsThatHideAndItsReplayBringsThemBack) {
    Battle& b = make(10);
    BattleMap* map = newDirtMap();
    ASSERT_EQ(b.map, map);
    b.seedRandom(17);
    b.mission.windStrength = 1;
    b.effects->setMissionWind(1, 2);
    env.setGameTime(60000);
    const Vec3 landing(64.0f, 64.0f, map->groundHeightAt(64.0f, 64.0f));
    TurnTestSmokeRound round(b, 60500, landing);
    ComputedMinutes watch(b, round);
    const ComputedSmoke& computed = watch.smoke;
    EventJournal::clearCurrent();  // as the orders phase does

    b.phase = 11;
    b.enterPhase(false);  // computes the minute, then enters the replay row at its start
    ASSERT_EQ(b.phase, 12u);
    ASSERT_TRUE(round.fired);
    EXPECT_GT(computed.puffs, 0u) << "the round left smoke";
    EXPECT_EQ(smokeRoundPuffs(b), 0u) << "the replay starts before the round landed";

    b.replayTo(b.turnEnd);
    EXPECT_EQ(b.obscurants.size(), computed.puffs);
    EXPECT_GT(smokeRoundPuffs(b), 0u);
    EXPECT_EQ(battleStateFingerprint(b).smoke, computed.fingerprint.smoke);
    const FingerprintComparison comparison =
        compareFingerprints(computed.fingerprint, battleStateFingerprint(b), FingerprintCheck::Replay);
    EXPECT_TRUE(comparison.agrees()) << comparison.report() << "\n"
                                     << battleStateFingerprint(b).describe() << "\n" << computed.fingerprint.describe();
    // A minute after it landed the cloud has drifted off the point, its puffs
    // strung out downwind: a line along it from its oldest puff to its newest,
    // 80 m longer than the cloud, is hidden by it; before the round landed the
    // same line was clear.
    std::vector<const MovingPuff*> cloud;
    for (const PuffSprite* p : b.obscurants)
        if (const auto* m = dynamic_cast<const MovingPuff*>(p);
            m && m->sheet == uint32_t(EffectSheet::SmokeWhite) && m->lifeStart <= env.gameTime())
            cloud.push_back(m);
    ASSERT_GE(cloud.size(), 2u);
    std::sort(cloud.begin(), cloud.end(), [](const MovingPuff* x, const MovingPuff* y) { return x->lifeStart < y->lifeStart; });
    Vec3 along = cloud.back()->position - cloud.front()->position;
    along = along / along.length();
    const Vec3 eye = cloud.front()->position - along * 40.0f, across = cloud.back()->position + along * 40.0f;
    battleSightSmokeChanged(b);
    float seen = 1.0f;
    EXPECT_FALSE(battleSightLine(b, eye, 4, across, 4, 2, &seen)) << "the smoke hides (" << seen << " of sight passes)";
    EXPECT_FALSE(battleSightLine(b, eye, 4, across, 4, 1)) << "a smoke screen hides from every sight";
    EXPECT_TRUE(battleSightLine(b, eye, 4, across, 4, 0)) << "only the smoke stands between them";
    // Back before the round (the kept answers belong to the minute's end).
    b.replayTo(60400);
    b.resetSightCache(false);
    EXPECT_TRUE(battleSightLine(b, eye, 4, across, 4, 2)) << "nothing stood between them before the round";
}

TEST_F(BattleTurns, ASnapshotRoundTripsAndACutOneFails) {
    Battle& b = make(10);
    makeBlackSmoke(*effectHost, Vec3(3.0f, 4.0f, 1.0f), nullptr, 0.9f);
    MemoryStream s(1024);
    writeTurnSnapshot(b, s);
    const std::string before = smokeFingerprint(b);
    b.clearReplayEffects();
    s.rewind();
    ASSERT_TRUE(readTurnSnapshot(b, s));
    EXPECT_EQ(s.remaining(), 0u);
    EXPECT_EQ(smokeFingerprint(b), before);
    for (uint32_t keep : {0u, 3u, 10u, s.size() - 1}) {
        MemoryStream cut(64);
        cut.write(s.data(), keep);
        cut.rewind();
        EXPECT_FALSE(readTurnSnapshot(b, cut)) << keep;
    }
}

// A man carried off during the turn comes back with the snapshot in the place
// he held in the soldiers' list, not at its end: the order of the soldiers'
// steps and the state's fingerprint follow the list.
TEST_F(BattleTurns, ASnapshotPutsTheSoldiersListsBackInTheirOrder) {
    Battle& b = make(10);
    std::vector<std::unique_ptr<Soldier>> soldiers;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        soldiers.push_back(makeTestSoldier(0, slot));
        soldiers.back()->WorldObject::position = Vec3(10.0f + float(slot), 20.0f, 0.0f);
        b.primarySoldiers.push_back(soldiers.back().get());
    }
    // Gone before the turn began: stays out of the fight after the snapshot.
    b.placeSoldierInList(false, soldiers[3].get());
    soldiers[3]->active = 0;
    struct LetGo {
        Battle& battle;
        ~LetGo() {
            battle.primarySoldiers.clear();
            battle.secondarySoldiers.clear();
        }
    } letGo{b};
    const std::vector<Soldier*> primary = b.primarySoldiers, secondary = b.secondarySoldiers;
    const BattleFingerprint atStart = battleStateFingerprint(b);
    MemoryStream s(4096);
    writeTurnSnapshot(b, s);

    // During the turn the first two leave the field, the later one first.
    for (int gone : {1, 0}) {
        soldiers[size_t(gone)]->setActive(false);
        b.placeSoldierInList(false, soldiers[size_t(gone)].get());
    }
    ASSERT_EQ(b.primarySoldiers.size(), 1u);
    s.rewind();
    ASSERT_TRUE(readTurnSnapshot(b, s));
    EXPECT_EQ(b.primarySoldiers, primary);
    EXPECT_EQ(b.secondarySoldiers, secondary);
    EXPECT_EQ(battleStateFingerprint(b).casualties, atStart.casualties);
}

TEST_F(BattleTurns, ASnapshotPutsAVehicleBackAndRefusesABadPlacement) {
    Battle& b = make(10);
    VehicleRosterEntry entry;
    auto vehicle = std::make_unique<Vehicle>(1, 0, 0, 3, 0, entry, nullptr, false);
    b.primaryVehicles.push_back(vehicle.get());
    struct LetGo {
        Battle& battle;
        ~LetGo() { battle.primaryVehicles.clear(); }
    } letGo{b};
    const Vec3 start(12.0f, 34.0f, 2.0f);
    vehicle->WorldObject::position = start;
    vehicle->steering = 0.25f;
    if (vehicle->locations.size() > 1) vehicle->locations[1].traverse = 1.5f;
    MemoryStream s(1024);
    writeTurnSnapshot(b, s);
    vehicle->WorldObject::position = Vec3(90.0f, 80.0f, 1.0f);
    vehicle->steering = -0.5f;
    if (vehicle->locations.size() > 1) vehicle->locations[1].traverse = 0.2f;
    s.rewind();
    ASSERT_TRUE(readTurnSnapshot(b, s));
    EXPECT_EQ(s.remaining(), 0u);
    EXPECT_EQ(vehicle->WorldObject::position, start);
    EXPECT_EQ(vehicle->steering, 0.25f);
    if (vehicle->locations.size() > 1) EXPECT_EQ(vehicle->locations[1].traverse, 1.5f);
    // Cut inside the vehicle's placement, or a placement that is no number: refused.
    const uint32_t whole = uint32_t(s.size());
    for (uint32_t keep : {whole - 1, whole - 20}) {
        MemoryStream cut(64);
        cut.write(s.data(), keep);
        cut.rewind();
        EXPECT_FALSE(readTurnSnapshot(b, cut)) << keep;
    }
    vehicle->WorldObject::position.x = std::nanf("");
    MemoryStream bad(1024);
    writeTurnSnapshot(b, bad);
    vehicle->WorldObject::position = start;
    bad.rewind();
    EXPECT_FALSE(readTurnSnapshot(b, bad));
    EXPECT_EQ(vehicle->WorldObject::position, start) << "a refused placement leaves the vehicle as it was";
    // A vehicle the battle no longer holds is not found again.
    MemoryStream gone(1024);
    writeTurnSnapshot(b, gone);
    vehicle.reset();
    b.primaryVehicles.clear();
    gone.rewind();
    EXPECT_FALSE(readTurnSnapshot(b, gone));
}

TEST_F(BattleTurns, RestartingTheTurnTimerOpensTheMinute) {
    Battle& b = make(10);
    env.setGameTime(125000);
    b.restartTurnTimer();
    EXPECT_EQ(b.turnStart, 125000u);
    EXPECT_EQ(b.turnEnd, 180000u);
    EXPECT_EQ(b.nextMinute, 180000u);
    EXPECT_EQ(b.appliedPauseMode, 2u);
}

// Reads, at its first step of the minute, how many answers the battle's sight
// cache holds.
class TurnTestSightCacheReader : public GameEntity {
public:
    explicit TurnTestSightCacheReader(const Battle& b) : GameEntity(0, 0), battle(b) {}
    void onStateChanged(int32_t, int32_t) override {}
    void dropCellRange(uint32_t, uint32_t, bool) override {}
    void update(uint32_t) override {
        if (entriesAtFirstStep < 0 && battle.lineOfSight)
            entriesAtFirstStep = int64_t(battle.lineOfSight->entryCount());
    }
    int64_t entriesAtFirstStep = -1;

private:
    const Battle& battle;
};

// A battle loaded from a file has a new sight cache, one played on has the
// answers of its earlier minutes; the cache answers a pair of places by the
// points that first asked, so each computed minute starts from a new one for
// the two to play the minute alike.
TEST_F(BattleTurns, EveryComputedMinuteStartsWithANewSightCache) {
    Battle& b = make(10);
    BattleMap* map = newDirtMap();
    ASSERT_EQ(b.map, map);
    env.setGameTime(60000);
    for (float x = 10.0f; x < 60.0f; x += 10.0f)
        battleSightLine(b, Vec3(x, 5.0f, map->groundHeightAt(x, 5.0f)), 4, Vec3(x, 70.0f, map->groundHeightAt(x, 70.0f)),
                        4, 0);
    ASSERT_NE(b.lineOfSight, nullptr);
    ASSERT_GT(b.lineOfSight->entryCount(), 0u);
    TurnTestSightCacheReader reader(b);
    ComputedMinutes watch(b, reader);
    EventJournal::clearCurrent();
    b.phase = 11;
    b.enterPhase(false);
    ASSERT_EQ(b.phase, 12u);
    EXPECT_EQ(reader.entriesAtFirstStep, 0) << "the minute began with the answers of the orders phase";
}

// Digs craters at fixed game times, as shells landing there would.
class TurnTestDigger : public GameEntity {
public:
    struct Dig {
        uint32_t at;
        Vec3 point;
        float diameter;
    };
    TurnTestDigger(Battle& b, std::vector<Dig> list) : GameEntity(0, 0), battle(b), digs(std::move(list)) {}
    void onStateChanged(int32_t, int32_t) override {}
    void dropCellRange(uint32_t, uint32_t, bool) override {}
    void update(uint32_t) override {
        const uint32_t now = battleEnv().gameTime();
        for (const Dig& dig : digs)
            if (dig.at == now) battle.map->makeCrater(dig.point, dig.diameter);
    }

private:
    Battle& battle;
    std::vector<Dig> digs;
};

// Ground dug in one minute and dug again, deeper and wider, in the next: the
// second minute's replay rewinds to that minute's own start, with the first
// crater there and nothing of the second, and ends on the ground it computed.
TEST_F(BattleTurns, GroundDugAgainInALaterMinuteIsPutBackToThatMinutesStartWhenItsReplayRewinds) {
    Battle& b = make(10);
    newDirtMap();
    env.setGameTime(60000);
    const Vec3 spot(30.0f, 30.0f, 0.0f);
    TurnTestDigger digger(b, {{70000, spot, 4.0f}, {135000, spot, 8.0f}, {140000, Vec3(33.0f, 30.0f, 0.0f), 4.0f}});
    ComputedMinutes watch(b, digger);
    for (int minute = 1; minute <= 2; ++minute) {
        SCOPED_TRACE(minute);
        const uint64_t atStart = battleStateFingerprint(b).mapEdits;
        EventJournal::clearCurrent();  // as the orders phase does
        b.phase = 11;
        b.enterPhase(false);
        ASSERT_EQ(b.phase, 12u);
        const uint64_t computed = watch.smoke.fingerprint.mapEdits;
        EXPECT_NE(computed, atStart) << "the minute dug the ground";
        b.replayTo(b.turnStart + 1000);  // before the minute's first crater
        EXPECT_EQ(battleStateFingerprint(b).mapEdits, atStart);
        b.replayTo(b.turnEnd);
        EXPECT_EQ(battleStateFingerprint(b).mapEdits, computed);
        b.replayTo(b.turnStart + 20000);
        b.replayTo(b.turnEnd);
        EXPECT_EQ(battleStateFingerprint(b).mapEdits, computed);
    }
}

}  // namespace
