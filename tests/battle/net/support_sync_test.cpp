// Batteries and aircraft in the state sync of a network battle: the owner's
// sync restores each of its units' replicated state exactly, the same bytes
// sent in the other side's name change nothing, and a section that is broken,
// oversized or holds values out of range applies nothing.
#include "../battle_test_support.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "battle/net/state_sync.h"
#include "core/io/stream.h"
#include "units/id_registry.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/artillery_battery.h"

using namespace battletest;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(MemoryStream& s) {
    Bytes out(s.size());
    s.seek(0, kSeekStart);
    if (!out.empty()) s.read(out.data(), uint32_t(out.size()));
    s.seek(0, kSeekStart);
    return out;
}

// The unit's replicated state as it would travel: equal bytes, equal state.
Bytes stateOf(const SupportUnit& unit) {
    MemoryStream s(256);
    unit.writeStateRecord(s);
    return bytesOf(s);
}

// A body whose sections are all empty but the batteries' and the aircraft's,
// which hold the given records, each behind its length.
Bytes syncBody(const std::vector<Bytes>& batteries, const std::vector<Bytes>& aircraft) {
    MemoryStream body(1024);
    const auto section = [&](const std::vector<Bytes>& records) {
        writeU16(body, uint16_t(records.size()));
        for (const Bytes& r : records) {
            writeU32(body, uint32_t(r.size()));
            if (!r.empty()) body.write(r.data(), uint32_t(r.size()));
        }
    };
    for (int n = 1; n <= 8; ++n) writeU16(body, 0);
    section(batteries);
    section(aircraft);
    writeU16(body, 0);  // minefields
    writeU16(body, 0);  // no fortification: the terminating position
    writeU16(body, 0);
    writeU16(body, 0);
    return bytesOf(body);
}

StateSyncApplied applyBody(Battle& b, const Bytes& bytes, uint32_t sender) {
    MemoryStream body(uint32_t(bytes.size() + 1));
    if (!bytes.empty()) body.write(bytes.data(), uint32_t(bytes.size()));
    body.seek(0, kSeekStart);
    return applyStateSyncBody(b, body, sender);
}

// A mission on a map cell, or (without a map to name places) on no target yet.
FireMission missionOn(std::optional<uint32_t> cell, uint32_t kind, uint32_t rounds) {
    FireMission m;
    m.clear();
    if (cell) {
        m.target.kind = kTargetCell;
        m.target.target = *cell;
    }
    m.kind = kind;
    m.rounds = rounds;
    m.pieces = 2;
    m.fuse = 1;
    return m;
}

// A battery and an aircraft in the middle of their missions, so that every
// field of their state differs from a fresh unit's.
void setBusy(ArtilleryBattery& battery, const Vec3& at, std::optional<uint32_t> cell) {
    battery.pending = true;
    battery.pendingMission = missionOn(cell, 2, 12);
    battery.firePhase = kPhaseEffect;
    battery.rateSetting = 3;
    battery.aimPoint = at;
    battery.adjustingRoundsLeft = 2;
    battery.roundsLeft = 17;
    battery.fuse = 1;
}

void setBusy(Aircraft& aircraft, const Vec3& at, std::optional<uint32_t> cell) {
    aircraft.pending = false;
    aircraft.pendingMission = missionOn(cell, 4, 3);
    aircraft.firePhase = 6;  // attacking
    aircraft.rateSetting = 4;
    aircraft.aimPoint = at;
    for (size_t i = 0; i < aircraft.rounds.size(); ++i) aircraft.rounds[i] = aircraft.rounds[i] / 2;
}

// What the other copy holds before the owner's state arrives: the units idle.
void setIdle(SupportUnit& unit) {
    unit.pending = false;
    unit.pendingMission.clear();
    unit.firePhase = kPhaseIdle;
    unit.rateSetting = 0;
    unit.aimPoint = Vec3{};
    unit.roundsLeft = 0;
    unit.adjustingRoundsLeft = 0;
    if (auto* a = dynamic_cast<Aircraft*>(&unit)) a->rounds.fill(0);
}

constexpr uint32_t kMortarBatteryRow = 1;  // 3 x "m2 mortar"
constexpr uint32_t kSpitfireRow = 22;      // 20 mm cannon and .303 guns
constexpr uint32_t kFocke190Row = 41;      // 20 mm cannon, 7.92 mm guns and a bomb

struct SupportPair {
    ArtilleryBattery* battery = nullptr;
    Aircraft* aircraft = nullptr;
};

// A battery and an aircraft of the side, registered with the battle (which owns them).
SupportPair addSupport(Battle& b, uint32_t side, uint32_t aircraftRow) {
    BatterySetup setup;
    setup.batteryRow = kMortarBatteryRow;
    setup.side = side;
    SupportPair p;
    p.battery = new ArtilleryBattery(setup);
    b.registerSupportAsset(p.battery);
    p.aircraft = new Aircraft(aircraftRow, side, 0, 2);
    b.registerAircraft(p.aircraft);
    return p;
}

// Where the fields of a battery's record lie: after the u16 id and the shared part.
struct BatteryRecordLayout {
    size_t shared = 0;  // first byte of the shared part
    size_t phase = 0;   // the fire phase and rate setting byte
    size_t aim = 0;     // the aim point's x
    size_t own = 0;     // first byte of the battery's own part
};

BatteryRecordLayout layoutOf(const ArtilleryBattery& battery) {
    BatteryRecordLayout l;
    l.shared = 2;
    MemoryStream mission(64);
    battery.pendingMission.write(mission, kFireMissionWireVersion);
    l.phase = l.shared + 4 + 1 + mission.size();
    l.aim = l.phase + 1;
    MemoryStream shared(256);
    battery.writeState(shared);
    l.own = l.shared + shared.size();
    return l;
}

class VillageSupportSync : public BattleWithDataFixture {};

class SupportSync : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        Battle& b = make(kStartPlaceholderRow);
        own = addSupport(b, 1, kSpitfireRow);
        setBusy(*own.battery, {120.0f, 80.0f, 4.0f}, std::nullopt);
        setBusy(*own.aircraft, {300.0f, 210.0f, 9.0f}, std::nullopt);
        batteryRecord = stateOf(*own.battery);
        batteryLayout = layoutOf(*own.battery);
        aircraftRecord = stateOf(*own.aircraft);
        setIdle(*own.battery);
        setIdle(*own.aircraft);
        idleBattery = stateOf(*own.battery);
        idleAircraft = stateOf(*own.aircraft);
    }
    bool unchanged() const { return stateOf(*own.battery) == idleBattery && stateOf(*own.aircraft) == idleAircraft; }

    SupportPair own;
    Bytes batteryRecord, aircraftRecord, idleBattery, idleAircraft;
    BatteryRecordLayout batteryLayout;  // of the busy battery's record
};

void putF32(Bytes& b, size_t at, float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(bits >> (8 * i));
}

}  // namespace

// In the village, each side's copy holds both sides' batteries and aircraft;
// the owner's sync sets its own units to the state it sent and leaves the
// other side's alone, and the same body in the other side's name changes nothing.
TEST_F(VillageSupportSync, TheOwnersSyncRestoresItsBatteriesAndAircraftExactly) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    const SupportPair theirs = addSupport(b, 0, kFocke190Row);
    const SupportPair sender = addSupport(b, 1, kSpitfireRow);
    // Missions on cells of the village map.
    setBusy(*theirs.battery, {50.0f, 60.0f, 2.0f}, 40);
    setBusy(*sender.battery, {410.0f, 385.0f, 7.5f}, 3);
    setBusy(*sender.aircraft, {402.0f, 377.0f, 6.0f}, 5);
    sender.aircraft->rounds[0] = 57;  // cannon shells left after a pass
    const Bytes theirBattery = stateOf(*theirs.battery), theirAircraft = stateOf(*theirs.aircraft);
    const Bytes sentBattery = stateOf(*sender.battery), sentAircraft = stateOf(*sender.aircraft);

    MemoryStream body(16384);
    writeStateSyncBody(b, 1, body);
    const Bytes written = bytesOf(body);

    // The receiving copy still has the sender's units idle.
    setIdle(*sender.battery);
    setIdle(*sender.aircraft);
    const Bytes idleBattery = stateOf(*sender.battery), idleAircraft = stateOf(*sender.aircraft);
    ASSERT_NE(idleBattery, sentBattery);
    ASSERT_NE(idleAircraft, sentAircraft);

    const StateSyncApplied refused = applyBody(b, written, 0);
    EXPECT_TRUE(refused.complete);
    EXPECT_EQ(refused.applied, 0u);
    EXPECT_GE(refused.foreign, 2u);
    EXPECT_EQ(stateOf(*sender.battery), idleBattery);
    EXPECT_EQ(stateOf(*sender.aircraft), idleAircraft);

    const StateSyncApplied taken = applyBody(b, written, 1);
    EXPECT_TRUE(taken.complete);
    EXPECT_EQ(taken.foreign, 0u);
    EXPECT_EQ(taken.unread, 0u);
    EXPECT_GE(taken.applied, 2u);
    EXPECT_EQ(stateOf(*sender.battery), sentBattery);
    EXPECT_EQ(stateOf(*sender.aircraft), sentAircraft);
    EXPECT_EQ(sender.battery->firePhase, uint32_t(kPhaseEffect));
    EXPECT_EQ(sender.battery->roundsLeft, 17);
    EXPECT_FLOAT_EQ(sender.battery->aimPoint.x, 410.0f);
    EXPECT_EQ(sender.aircraft->firePhase, 6u);
    EXPECT_EQ(sender.aircraft->rounds[0], 57);
    EXPECT_EQ(sender.aircraft->rounds[1], int32_t(aircraftTypeRow(kSpitfireRow).loads[1].rounds / 2));
    // The other side's units are not in the sender's sections.
    EXPECT_EQ(stateOf(*theirs.battery), theirBattery);
    EXPECT_EQ(stateOf(*theirs.aircraft), theirAircraft);
}

TEST_F(SupportSync, AnOlderWritersEmptySectionsStillRead) {
    const StateSyncApplied r = applyBody(*battle, syncBody({}, {}), 1);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.applied, 0u);
    EXPECT_TRUE(unchanged());
}

TEST_F(SupportSync, EachRecordGoesToItsOwnKindOfUnit) {
    // A battery's record in the aircraft section, and the reverse, would have a
    // reader take the other kind's bytes.
    const StateSyncApplied crossed = applyBody(*battle, syncBody({aircraftRecord}, {batteryRecord}), 1);
    EXPECT_TRUE(crossed.complete);
    EXPECT_EQ(crossed.applied, 0u);
    EXPECT_EQ(crossed.foreign, 2u);
    EXPECT_TRUE(unchanged());

    const StateSyncApplied right = applyBody(*battle, syncBody({batteryRecord}, {aircraftRecord}), 1);
    EXPECT_EQ(right.applied, 2u);
    EXPECT_EQ(stateOf(*own.battery), batteryRecord);
    EXPECT_EQ(stateOf(*own.aircraft), aircraftRecord);
}

TEST_F(SupportSync, RecordsNamingNoUnitAreSteppedOver) {
    Bytes unknown = batteryRecord, zero = batteryRecord;
    unknown[0] = 0x77;
    unknown[1] = 0x7F;
    zero[0] = zero[1] = 0;
    const StateSyncApplied r = applyBody(*battle, syncBody({unknown, zero, batteryRecord}, {}), 1);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.foreign, 2u);
    EXPECT_EQ(r.applied, 1u) << "the record after them is read";
    EXPECT_EQ(stateOf(*own.battery), batteryRecord);
}

// A section cut short, or whose count or record length is beyond the limits,
// applies none of its records, not even the sound ones before the break.
TEST_F(SupportSync, ABrokenOrOversizedSectionAppliesNothing) {
    struct Case {
        const char* what;
        std::function<Bytes()> body;
        bool batterySectionWhole;  // the batteries' section before the break applies
    };
    const Bytes whole = syncBody({batteryRecord}, {aircraftRecord});
    // Eight empty sections, then the batteries' count and first record's length.
    const size_t firstBattery = 16 + 2 + 4;
    const size_t aircraftCount = firstBattery + batteryRecord.size();
    const Case cases[] = {
        {"cut inside the battery's record",
         [&] { return Bytes(whole.begin(), whole.begin() + long(firstBattery + batteryRecord.size() - 5)); }, false},
        {"a second battery record longer than the body",
         [&] {
             Bytes b = syncBody({batteryRecord, batteryRecord}, {aircraftRecord});
             b[firstBattery + batteryRecord.size() + 3] = 0x7F;
             return b;
         },
         false},
        {"a battery record above the record limit",
         [&] { return syncBody({batteryRecord, Bytes(kStateSyncRecordLimit + 1, 0)}, {aircraftRecord}); }, false},
        {"a battery count beyond the records sent",
         [&] {
             Bytes b = whole;
             b[16] = 3;
             return b;
         },
         false},
        {"an aircraft count above the section limit",
         [&] {
             Bytes b = whole;
             b[aircraftCount] = 0xFF;
             b[aircraftCount + 1] = 0xFF;
             return b;
         },
         true},
        {"cut inside the aircraft's record", [&] { return Bytes(whole.begin(), whole.end() - 8 - 6); }, true},
    };
    for (const Case& c : cases) {
        setIdle(*own.battery);
        const StateSyncApplied r = applyBody(*battle, c.body(), 1);
        EXPECT_FALSE(r.complete) << c.what;
        EXPECT_EQ(stateOf(*own.battery), c.batterySectionWhole ? batteryRecord : idleBattery) << c.what;
        EXPECT_EQ(stateOf(*own.aircraft), idleAircraft) << c.what;
    }
}

// Every field a record sets is checked before any of it applies: a record with
// one value out of range leaves its unit as it was, and the next record reads.
TEST_F(SupportSync, ValuesOutOfRangeLeaveTheUnitAsItWas) {
    const BatteryRecordLayout& at = batteryLayout;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
    };
    const Case cases[] = {
        {"fire phase 14", [&](Bytes& b) { b[at.phase] = uint8_t(14u << 4 | (b[at.phase] & 15u)); }},
        {"rate setting 12", [&](Bytes& b) { b[at.phase] = uint8_t((b[at.phase] & 0xF0u) | 12u); }},
        {"aim point not a number", [&](Bytes& b) { putF32(b, at.aim, nan); }},
        {"aim point endless", [&](Bytes& b) { putF32(b, at.aim + 8, std::numeric_limits<float>::infinity()); }},
        {"pending mission of kind 10", [&](Bytes& b) { b[at.shared + 5 + 1] = 10; }},
        {"pending mission with fuse 3", [&](Bytes& b) { b[at.shared + 5 + 4] = 3; }},
        {"battery fuse 3", [&](Bytes& b) { b[at.own + 2] = 3; }},
        {"more firing pieces than the battery has", [&](Bytes& b) { b[at.own + 1] = 4; }},
        {"load not a number", [&](Bytes& b) { putF32(b, at.own + 5, nan); }},
        {"load above 1", [&](Bytes& b) { putF32(b, at.own + 5, 1.5f); }},
        {"load below 0", [&](Bytes& b) { putF32(b, at.own + 5, -0.1f); }},
        {"more stock rows than a battery holds", [&](Bytes& b) { b[at.own + 9] = 200; }},
        {"a stock row of an unknown round", [&](Bytes& b) {
             b[at.own + 10] = 0xFE;
             b[at.own + 11] = 0xFF;
         }},
        {"a stock row of negative rounds", [&](Bytes& b) { b[at.own + 15] = 0xFF; }},
        {"cut before the stock", [&](Bytes& b) { b.resize(at.own + 8); }},
    };
    ASSERT_GE(own.battery->stock()->size(), 1u);
    for (const Case& c : cases) {
        setIdle(*own.battery);
        Bytes spoilt = batteryRecord;
        c.spoil(spoilt);
        const StateSyncApplied r = applyBody(*battle, syncBody({spoilt}, {}), 1);
        EXPECT_TRUE(r.complete) << c.what;
        EXPECT_EQ(r.applied, 0u) << c.what;
        EXPECT_EQ(r.unread, 1u) << c.what;
        EXPECT_EQ(stateOf(*own.battery), idleBattery) << c.what;
    }
    // The untouched record applies, so the cases above failed on their value alone.
    EXPECT_EQ(applyBody(*battle, syncBody({batteryRecord}, {}), 1).applied, 1u);
}

TEST_F(SupportSync, AnAircraftTakesNoMoreRoundsThanItsLoadsHold) {
    const AircraftTypeRow& type = aircraftTypeRow(kSpitfireRow);
    const size_t roundsAt = aircraftRecord.size() - 10;
    struct Case {
        size_t load;
        uint32_t rounds;
        bool taken;
    };
    for (const Case& c : {Case{0, type.loads[0].rounds, true}, Case{0, type.loads[0].rounds + 1, false},
                          Case{1, type.loads[1].rounds + 1, false}, Case{4, 1, false}, Case{4, 0, true}}) {
        setIdle(*own.aircraft);
        Bytes record = aircraftRecord;
        record[roundsAt + 2 * c.load] = uint8_t(c.rounds);
        record[roundsAt + 2 * c.load + 1] = uint8_t(c.rounds >> 8);
        const StateSyncApplied r = applyBody(*battle, syncBody({}, {record}), 1);
        EXPECT_EQ(r.applied, c.taken ? 1u : 0u) << "load " << c.load << " rounds " << c.rounds;
        if (c.taken) {
            EXPECT_EQ(own.aircraft->rounds[c.load], int32_t(c.rounds));
        } else {
            EXPECT_EQ(stateOf(*own.aircraft), idleAircraft) << "load " << c.load << " rounds " << c.rounds;
        }
    }
}
