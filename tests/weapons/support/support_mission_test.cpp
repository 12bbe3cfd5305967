// A battery answering fire missions: response time, adjustment, fire for
// effect, the end of the mission, its replicated state and its support id.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "units/unit_test_support.h"
#include "weapons/ammunition_table.h"
#include "weapons/support/artillery_battery.h"
#include "weapons/support/support_world.h"

namespace {

// The 105 mm battery's rounds (the shipped table may not carry them).
const AmmunitionRow* missionTestAmmunition(uint32_t type) {
    // The rows are function statics, built once, so the pointers handed out stay valid after the
    // call. The drag load is computed last because it is derived from the fields set before it.
    static const AmmunitionRow shell = [] {
        AmmunitionRow r;
        r.rowNumber = r.ammunitionId = 299;
        r.projectileKind = 1;  // high explosive
        r.calibreMm = r.dragDiameterMm = 105.0f;
        r.massKg = 14.97f;
        r.fillerKg = 2.18f;
        r.dragShape = 2;
        r.dragLoad = ammunitionDragLoad(r);
        return r;
    }();
    // Copies the shell, drag load included, which still fits because size, mass and shape are
    // unchanged.
    static const AmmunitionRow smoke = [] {
        AmmunitionRow r = shell;
        r.rowNumber = r.ammunitionId = 324;
        r.projectileKind = 28;
        return r;
    }();
    static const AmmunitionRow rocket = [] {
        AmmunitionRow r = shell;
        r.rowNumber = r.ammunitionId = 461;
        r.calibreMm = r.dragDiameterMm = 158.0f;
        r.massKg = 34.15f;
        r.dragShape = 6;
        // Size, mass and shape differ from the copied shell, so its drag load must be worked out
        // again.
        r.dragLoad = ammunitionDragLoad(r);
        return r;
    }();
    if (type == 461) return &rocket;
    if (type == 299) return &shell;
    if (type == 324) return &smoke;
    return launchableAmmunitionRow(type);
}

// Records what a battery asks of the world instead of acting on it: rounds with the time they were
// scheduled, radio cues and state posts. It finds the same point for any target kind below 8 and
// nothing for the rest.
class ScriptedSupportWorld : public SupportWorld {
public:
    struct Scheduled {
        VolleyRound round;
        Vec3 aim;
        uint32_t firedAt;
    };
    Vec3 targetAt{600.0f, 0.0f, 0.0f};
    bool exec = true;
    // Also the step by which runUntilIdle moves the clock, so the frame time the battery sees
    // matches the time that passes.
    uint32_t delta = 100;
    std::vector<Scheduled> rounds;
    std::vector<uint32_t> voices;
    std::vector<const SupportUnit*> posted;

    bool inExecutionPhase() const override { return exec; }
    uint32_t frameDeltaMs() const override { return delta; }
    bool locate(const TargetRef& t, const Unit*, bool, Vec3& out) const override {
        if (t.kind >= 8) return false;
        out = targetAt;
        return true;
    }
    void scheduleRound(const VolleyRound& r, Unit*, const Vec3& aim) override { rounds.push_back({r, aim, now()}); }
    void speak(Unit*, uint32_t cue, uint32_t, uint32_t) override { voices.push_back(cue); }
    void postState(const SupportUnit& u) override { posted.push_back(&u); }
};

struct SupportMissionScope {
    unittest::UnitTestScope units;
    ScriptedSupportWorld world;
    // Initialised before the constructor body replaces the global lookup, so it holds the real one
    // for the destructor to put back. Without that, later tests would get these rows.
    const AmmunitionRow* (*savedRows)(uint32_t) = ammunitionRow;
    SupportMissionScope() {
        installSupportWorld(&world);
        ammunitionRow = missionTestAmmunition;
    }
    ~SupportMissionScope() {
        ammunitionRow = savedRows;
        installSupportWorld(nullptr);
    }
    // Steps the clock and the battery until the mission is over or the time runs out.
    void runUntilIdle(ArtilleryBattery& b, uint32_t mostMs) {
        for (uint32_t t = 0; t < mostMs; t += world.delta) {
            unittest::UnitTestScope::now += world.delta;
            b.tick();
            // Both conditions are needed: a mission waiting out its response is pending though no
            // fire phase has begun, and must not count as over.
            if (b.firePhase == kPhaseIdle && !b.pending) return;
        }
    }
};

// Battery row 6: four 105 mm howitzers, echelon 11.
BatterySetup howitzerBattery() {
    BatterySetup s;
    s.batteryRow = 6;
    s.force = 0;
    return s;
}

// Rounds are per piece, so four pieces and 2 rounds make 8 for effect. The cell number is
// arbitrary, since the scripted world ignores it.
FireMission pointMission(Unit* requester, uint32_t roundsPerPiece) {
    FireMission m;
    m.requester = requester;
    m.target.kind = kTargetCell;
    m.target.target = 1234;
    m.shape = TargetShape::Point;
    m.pieces = 4;
    m.kind = 2;
    m.rounds = roundsPerPiece;
    return m;
}

}  // namespace

TEST(SupportMission, ResponseTimeFromTheTables) {
    SupportMissionScope scope;
    ArtilleryBattery battery(howitzerBattery());
    // The seconds below hold for this battery row only, so its size and echelon are confirmed
    // first.
    ASSERT_EQ(battery.pieceCount(), 4u);
    ASSERT_EQ(battery.echelon(), 11u);
    unittest::FakeUnit observer;
    // Top link, crew level 2, quality 100: 12 s of communication; the battery's
    // class-2 force at echelon 11 answers in (1.4 x 3 + 2) minutes.
    EXPECT_EQ(battery.responseTime(&observer, 0, false, false, false), 372u + 12u);
    // The base is 372 + 12 = 384 s. Cancelling takes a tenth, 38.4 cut to 38; an engaged battery
    // takes 0.4 of it, 153.6 cut to 153.
    EXPECT_EQ(battery.responseTime(&observer, 0, true, false, false), 38u);
    EXPECT_EQ(battery.responseTime(&observer, 0, false, true, false), 153u);
    // Before play, mode 1 answers at once.
    unittest::UnitTestScope::now = 200;
    EXPECT_EQ(battery.responseTime(&observer, 1, false, false, false), 0u);
}

TEST(SupportMission, MissionArrivesAfterTheResponseAdjustsThenFiresForEffect) {
    SupportMissionScope scope;
    ArtilleryBattery battery(howitzerBattery());
    unittest::FakeUnit observer;
    // Any mission assigned at clock 0 would be pre-planned and skip both the response and the
    // adjustment.
    unittest::UnitTestScope::now = 100000;
    const uint32_t calledAt = unittest::UnitTestScope::now;
    battery.assignMission(pointMission(&observer, 2), false, 0);
    ASSERT_TRUE(battery.pending);
    EXPECT_FALSE(battery.pendingMission.prePlanned);
    const uint32_t response = battery.startTimer.periodMs;
    // The period varies about 384 s by a factor of up to 1.2 either way, so 320 to 460.8 s, with
    // one second of slack at each end.
    EXPECT_GE(response, uint32_t(384.0 / 1.2 * 1000.0) - 1000);
    EXPECT_LE(response, uint32_t(384.0 * 1.2 * 1000.0) + 1000);

    scope.runUntilIdle(battery, 60u * 60u * 1000u);
    EXPECT_EQ(battery.firePhase, uint32_t(kPhaseIdle));
    ASSERT_FALSE(scope.world.rounds.empty());
    // Nothing lands before the response time and the flight are over.
    for (const auto& s : scope.world.rounds)
        EXPECT_GE(s.round.dueTime, calledAt + response + battery.flightSeconds() * 1000);
    // Adjusting rounds come singly, then every piece fires its two rounds.
    const size_t effect = 8;
    // Must stop the test on failure: with fewer than 8 rounds the unsigned subtraction below would
    // wrap.
    ASSERT_GE(scope.world.rounds.size(), effect);
    const size_t adjusting = scope.world.rounds.size() - effect;
    EXPECT_GE(adjusting, 1u);
    // Fire for effect falls in the sheaf around the point: within the
    // dispersion stretched along the line of fire.
    const float elevation = pieceClassRow(artilleryPieceRow(battery.pieceRow()).pieceClass).elevation;
    // Flatter fire spreads more along its line: at 30 degrees the stretch is 1 + 4.5 * 0.5 = 3.25,
    // and straight up it is 1.
    const float stretch = 1.0f + 4.5f * (1.0f - std::sin(elevation));
    const LaunchData launch = computeLaunchData(*missionTestAmmunition(299), elevation, nullptr);
    for (size_t i = adjusting; i < scope.world.rounds.size(); ++i) {
        const auto& s = scope.world.rounds[i];
        EXPECT_FLOAT_EQ(s.aim.x, 600.0f);
        EXPECT_FLOAT_EQ(s.aim.y, 0.0f);
        // A round starts one ground distance from its fall along x. Taking that and the target's
        // 600 away from the launch point leaves the scatter alone.
        const float dx = s.round.launchPoint.x - (600.0f + launch.groundDistance);
        const float dy = s.round.launchPoint.y;
        EXPECT_LE(std::hypot(dx, dy), battery.dispersionFor(true) * stretch + 0.01f);
    }
    // The radio traffic: received, roger fire for effect (or fire for effect
    // over from the observer), end of mission.
    auto heard = [&](uint32_t cue) {
        return std::count(scope.world.voices.begin(), scope.world.voices.end(), cue) > 0;
    };
    EXPECT_TRUE(heard(kCueRequestReceived));
    EXPECT_TRUE(heard(kCueFireForEffectOver) || heard(kCueRogerFireForEffect));
    EXPECT_TRUE(heard(kCueEndOfMission));
    // Every round came out of the stock.
    EXPECT_EQ(stockOf(*battery.stock(), 299) + int32_t(scope.world.rounds.size()), 140);
}

TEST(SupportMission, PrePlannedMissionFiresForEffectWithoutAdjustment) {
    SupportMissionScope scope;
    ArtilleryBattery battery(howitzerBattery());
    unittest::FakeUnit observer;
    unittest::UnitTestScope::now = 0;
    battery.assignMission(pointMission(&observer, 1), false, 0);
    EXPECT_TRUE(battery.pendingMission.prePlanned);
    EXPECT_EQ(battery.startTimer.periodMs, 1u);
    EXPECT_EQ(battery.responseTime(&observer, 2, false, false, true), 0u);
    scope.runUntilIdle(battery, 10u * 60u * 1000u);
    // Four pieces with one round each; a single adjusting round would make it five.
    EXPECT_EQ(scope.world.rounds.size(), 4u);
    for (const auto& s : scope.world.rounds) EXPECT_LE(s.round.dueTime, 1000u + 200u + battery.flightSeconds() * 1000u + 2000u);
}

// No tick runs between the calls, so the cancellation has to clear the waiting mission within
// assignMission itself.
TEST(SupportMission, CancellationBeforePlayEndsAtOnce) {
    SupportMissionScope scope;
    ArtilleryBattery battery(howitzerBattery());
    unittest::UnitTestScope::now = 0;
    battery.assignMission(pointMission(nullptr, 3), false, 0);
    FireMission cancel = pointMission(nullptr, 0);
    cancel.kind = kCancelMissionKind;
    battery.assignMission(cancel, false, 0);
    EXPECT_FALSE(battery.pending);
    EXPECT_EQ(battery.firePhase, uint32_t(kPhaseIdle));
}

TEST(SupportMission, LostTargetEndsTheMission) {
    SupportMissionScope scope;
    ArtilleryBattery battery(howitzerBattery());
    unittest::UnitTestScope::now = 0;
    FireMission m = pointMission(nullptr, 3);
    // The scripted world cannot locate this kind, so the mission has to end without a round being
    // scheduled.
    m.target.kind = 11;  // nothing to hit
    battery.assignMission(m, false, 0);
    scope.runUntilIdle(battery, 60000);
    EXPECT_TRUE(scope.world.rounds.empty());
    EXPECT_EQ(battery.firePhase, uint32_t(kPhaseIdle));
}

// Runs twice with a scope of its own each time, so the heir set in the first pass is gone in the
// second. The requester must survive in both cases, as it is not the unit removed.
TEST(SupportMission, ARemovedTargetSquadsFirstTeamTakesItsPlaceElseTheMissionEnds) {
    for (const bool withHeir : {true, false}) {
        SCOPED_TRACE(withHeir ? "a team of the squad is left" : "nothing of it is left");
        SupportMissionScope scope;
        ArtilleryBattery battery(howitzerBattery());
        unittest::FakeUnit squad, team, observer;
        if (withHeir) scope.units.env.heir = &team;
        unittest::UnitTestScope::now = 100000;
        FireMission m = pointMission(&observer, 3);
        m.target.kind = kTargetUnit;
        // Cast to the base first: the id is the address of the Unit part, which need not equal the
        // address of the derived object.
        m.target.target = uintptr_t(static_cast<Unit*>(&squad));
        battery.assignMission(m, false, 0);
        battery.dropReferencesTo(&squad);
        EXPECT_EQ(battery.pending, withHeir);
        EXPECT_EQ(battery.pendingMission.target.kind, withHeir ? uint32_t(kTargetUnit) : 11u);
        if (withHeir) EXPECT_EQ(battery.pendingMission.target.target, uintptr_t(static_cast<Unit*>(&team)));
        EXPECT_EQ(battery.pendingMission.requester, &observer);
    }
}

TEST(SupportMission, RocketBatteryWaitsForItsLoadBetweenSalvoes) {
    SupportMissionScope scope;
    BatterySetup setup;
    setup.batteryRow = 64;  // six rocket launchers of six tubes
    ArtilleryBattery battery(setup);
    unittest::UnitTestScope::now = 0;
    // A salvo empties six tubes, so 7 rounds a launcher become 12, and six launchers fire 72 in
    // two salvoes of 36.
    FireMission m = pointMission(nullptr, 7);  // rounded up to two salvoes a launcher
    m.pieces = 6;
    battery.assignMission(m, false, 0);
    scope.runUntilIdle(battery, 10u * 60u * 1000u);
    ASSERT_EQ(scope.world.rounds.size(), 72u);
    // The second salvo waits until the launchers' load has come down: about 85 s.
    const uint32_t firstSalvo = scope.world.rounds[0].firedAt;
    for (size_t i = 1; i < 36; ++i) EXPECT_EQ(scope.world.rounds[i].firedAt, firstSalvo);
    // Index 36 is the first round of the second salvo, since the first took 0 to 35.
    const uint32_t secondSalvo = scope.world.rounds[36].firedAt;
    EXPECT_NEAR(double(secondSalvo - firstSalvo), 85000.0, 1000.0);
}

// The fields get distinct values so that a swapped pair in the record would show. Phase, aim point
// and rounds left are cleared after writing, so the read has to bring them back.
TEST(SupportState, RoundTripsThroughTheSupportId) {
    SupportMissionScope scope;
    ArtilleryBattery sender(howitzerBattery());
    sender.firePhase = kPhaseEffect;
    sender.rateSetting = 3;
    sender.aimPoint = {10.0f, 20.0f, 3.0f};
    sender.engagedTarget.kind = kTargetCell;
    sender.engagedTarget.target = 77;
    sender.engagedShape = TargetShape::Area;
    sender.engagedRadius = 30.0f;
    sender.pending = true;
    sender.pendingMission = pointMission(nullptr, 5);
    sender.roundsLeft = 17;
    MemoryStream record(128);
    sender.writeStateRecord(record);

    // The receiving copy of the same battery (same id) reads it.
    sender.firePhase = kPhaseIdle;
    sender.aimPoint = {};
    sender.roundsLeft = 0;
    // Writing left the position at the end of the record.
    record.seek(0, kSeekStart);
    ASSERT_TRUE(readSupportStateById(record, int32_t(sender.side)));
    EXPECT_EQ(sender.firePhase, uint32_t(kPhaseEffect));
    EXPECT_EQ(sender.rateSetting, 3u);
    EXPECT_FLOAT_EQ(sender.aimPoint.y, 20.0f);
    EXPECT_EQ(sender.engagedShape, TargetShape::Area);
    EXPECT_FLOAT_EQ(sender.engagedRadius, 30.0f);
    EXPECT_TRUE(sender.pending);
    EXPECT_EQ(sender.pendingMission.rounds, 5u);
    EXPECT_EQ(sender.roundsLeft, 17);
    // The reader must take exactly what the writer put down, or whatever follows in the same
    // stream would be read out of step.
    EXPECT_EQ(record.remaining(), 0u);
}

TEST(SupportState, RefusesStrangersAndDamagedRecords) {
    SupportMissionScope scope;
    ArtilleryBattery battery(howitzerBattery());
    // The record carries the adjusting phase while the battery is set to idle before the reads, so
    // a record wrongly applied shows up as a changed phase.
    battery.firePhase = kPhaseAdjusting;
    MemoryStream good(128);
    battery.writeStateRecord(good);
    const std::vector<uint8_t> bytes(good.data(), good.data() + good.size());

    // Takes the bytes by value, so each case damages its own copy. The extra byte keeps the
    // stream's capacity above zero for an empty input.
    auto readBytes = [&](std::vector<uint8_t> b, int32_t sender) {
        MemoryStream s(uint32_t(b.size()) + 1);
        if (!b.empty()) s.write(b.data(), uint32_t(b.size()));
        s.seek(0, kSeekStart);
        return readSupportStateById(s, sender);
    };
    battery.firePhase = kPhaseIdle;
    // The other side's sync may not move this side's battery.
    EXPECT_FALSE(readBytes(bytes, 1));
    // Id 0 and an unknown id read nothing more.
    std::vector<uint8_t> zero = bytes;
    // The record opens with a two-byte id, and the reader looks the unit up by it.
    zero[0] = zero[1] = 0;
    EXPECT_FALSE(readBytes(zero, -1));
    std::vector<uint8_t> unknown = bytes;
    unknown[0] = 0x55;
    unknown[1] = 0x15;
    EXPECT_FALSE(readBytes(unknown, -1));
    // A phase no asset has (the high nibble of the phase byte) changes nothing.
    std::vector<uint8_t> badPhase = bytes;
    // The mission part is measured by writing it, so the offset follows if that part changes size.
    // The fixed 2 + 4 + 1 must be updated by hand if the fields before it change.
    const size_t phaseByte = 2 + 4 + 1 + [&] {
        MemoryStream m(64);
        battery.pendingMission.write(m);
        return size_t(m.size());
    }();
    badPhase[phaseByte] = 0xF0;
    EXPECT_FALSE(readBytes(badPhase, -1));
    EXPECT_EQ(battery.firePhase, uint32_t(kPhaseIdle));
    // Every cut of the record is refused without changing the battery.
    for (size_t cut = 2; cut < bytes.size(); ++cut) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        EXPECT_FALSE(readBytes(part, -1)) << cut;
        EXPECT_EQ(battery.firePhase, uint32_t(kPhaseIdle)) << cut;
    }
    // The undamaged record is accepted, so the refusals above came from the damage. It comes last
    // because it changes the phase.
    EXPECT_TRUE(readBytes(bytes, -1));
    EXPECT_EQ(battery.firePhase, uint32_t(kPhaseAdjusting));
}

TEST(SupportIds, NewUnitsNeverTakeALiveEntry) {
    SupportMissionScope scope;
    ArtilleryBattery first(howitzerBattery());
    ArtilleryBattery second(howitzerBattery());
    EXPECT_EQ(second.supportId(), first.supportId() + 1);
    // An entry made behind the counter's back (a loaded unit) keeps its id.
    SupportAsset stranger;
    supportRegistry.add(supportRegistry.peekNextId(), &stranger);
    // Adding the entry did not move the counter, so this is the id the stranger holds and the one
    // the next battery would be given. It has to skip ahead instead.
    const uint64_t taken = supportRegistry.peekNextId();
    ArtilleryBattery third(howitzerBattery());
    EXPECT_NE(third.supportId(), taken);
    EXPECT_EQ(supportRegistry.find(taken), &stranger);
    EXPECT_EQ(supportRegistry.find(third.supportId()), &third);
    // Loading a unit whose id is live elsewhere does not steal the entry either.
    ArtilleryBattery loaded(howitzerBattery());
    // The id belongs to a live battery, so the loaded one must end up with a different id and
    // leave the entry alone.
    loaded.adoptId(first.supportId());
    EXPECT_EQ(supportRegistry.find(first.supportId()), &first);
    EXPECT_NE(loaded.supportId(), first.supportId());
    // The entry was made by hand, so it is taken out by hand while the stranger still exists.
    supportRegistry.remove(taken);
}

TEST(SupportIds, SyncRecordIsPostedEveryFifteenSeconds) {
    SupportMissionScope scope;
    ArtilleryBattery battery(howitzerBattery());
    // 460 ticks cover 46 s, so posts fall about 15, 30 and 45 s in. The upper bound of 4 leaves
    // room for one more at the start. No mission is assigned: an idle battery posts too.
    for (uint32_t t = 0; t < 46000; t += 100) {
        unittest::UnitTestScope::now += 100;
        battery.tick();
    }
    EXPECT_GE(scope.world.posted.size(), 3u);
    EXPECT_LE(scope.world.posted.size(), 4u);
}
