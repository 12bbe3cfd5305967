// Off-map support, smoke and vehicles' mounted weapons in the saved battle:
// batteries and aircraft come back in their lists with their missions, rounds,
// flight and timers and write the same bytes again; an older file holds none;
// values that cannot be are refused with their reason; smoke that hid a sight
// line hides it after the load and drifts on as it would have; vehicles carry
// the weapons their type mounts; and a battery's fire mission in flight goes
// on after a load to the turn's end exactly as in the battle never saved.
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <limits>
#include <string>
#include <vector>

#include "../battle_test_support.h"
#include "saved_section_support.h"
#include "../fog/open_ground.h"
#include "battle/battle_effects.h"
#include "battle/fog/battle_sight_line.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/turns/state_fingerprint.h"
#include "engine/effects/particles.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "units/formation.h"
#include "units/id_registry.h"
#include "units/supply/ammo_tally.h"
#include "units/team/team_world.h"
#include "vehicles/vehicle.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/artillery_battery.h"
#include "weapons/weapon/weapon.h"

using namespace battletest;

// Named: the test files of a folder may share one translation unit.
namespace savedsupport {

// Declared here, so that the section helpers of another test file sharing the
// translation unit stay hidden.
using savedsection::Bytes;
using savedsection::loadSection;
using savedsection::readSection;
using savedsection::sectionDifference;
using savedsection::sectionOf;

// The unit's replicated state record: equal bytes, equal replicated state.
Bytes stateOf(const SupportUnit& unit) {
    // The make-up, the extras and the timers go through other writers, so equal records alone do
    // not prove a whole load. The tests also check single fields and compare whole sections.
    MemoryStream s(256);
    unit.writeStateRecord(s);
    return Bytes(s.data(), s.data() + s.size());
}

// Runs a writer into a scratch stream to learn its length, so that the offsets in layoutOf follow
// the units' own writers instead of sizes repeated here.
template <class Write>
size_t bytesWritten(Write write) {
    MemoryStream s(256);
    write(s);
    return s.size();
}

// Little-endian values over the bytes (at() stops a write past the end).
void putU8(Bytes& b, size_t at, uint8_t v) { b.at(at) = v; }
// The last byte is checked before the copy, so a write that would cross the end throws and changes
// nothing: in 10 bytes, offset 8 is the last that fits.
void putU16(Bytes& b, size_t at, uint16_t v) {
    b.at(at + 1);
    std::memcpy(b.data() + at, &v, 2);
}
// Same check for four bytes: in 10 bytes, offset 6 is the last that fits, and 7 throws because it
// would need byte 10. The copy keeps the host's byte order, which has to be little-endian to match
// the section.
void putU32(Bytes& b, size_t at, uint32_t v) {
    b.at(at + 3);
    std::memcpy(b.data() + at, &v, 4);
}
// The bits go over unchanged, so a NaN reaches the section as a NaN.
void putF32(Bytes& b, size_t at, float v) { putU32(b, at, std::bit_cast<uint32_t>(v)); }

// The damage cases count on the three pieces: a volley of 4 is refused only because the battery
// has fewer. With a larger battery in this row that case would hold a valid value.
constexpr uint32_t kMortarBatteryRow = 1;  // 3 x "m2 mortar"
constexpr uint32_t kFocke190Row = 41;      // 20 mm cannon, 7.92 mm guns and a bomb

// Puts the battery either in play, through the battle's registration, or straight into the waiting
// list, which is saved as a list of its own. The tests never delete the battery; they only keep
// the pointer to set and compare its fields. Crew 3 and force 2 are the values checked after the
// load.
ArtilleryBattery* addBattery(Battle& b, uint32_t side, bool waiting = false) {
    BatterySetup setup;
    setup.batteryRow = kMortarBatteryRow;
    setup.side = side;
    setup.crewLevel = 3;
    setup.force = 2;
    auto* battery = new ArtilleryBattery(setup);
    if (waiting) b.waitingBatteries.push_back(battery);
    else b.registerSupportAsset(battery);
    return battery;
}

Aircraft* addAircraft(Battle& b, uint32_t side) {
    auto* aircraft = new Aircraft(kFocke190Row, side, 1, 4);
    b.registerAircraft(aircraft);
    return aircraft;
}

// Sets the fields directly, whatever the clock shows, and keeps the due time equal to start plus
// period: 58000 and 4300 give 62300.
void setTimer(PeriodicTimer& t, uint32_t start, uint32_t period) {
    t.enabled = 1;
    t.startMs = start;
    t.periodMs = period;
    t.dueMs = start + period;
}

// A battery firing for effect with a shift of fire pending: every saved field
// away from a fresh battery's.
void setFiring(ArtilleryBattery& battery) {
    // The pending mission is cleared first, so that the fields not set below hold cleared values
    // and the saved bytes do not depend on what was there before.
    battery.pending = true;
    battery.pendingMission.clear();
    battery.pendingMission.kind = 2;
    battery.pendingMission.rounds = 12;
    // A shift for two of the three pieces, so that the mission's count differs from the battery's
    // own.
    battery.pendingMission.pieces = 2;
    battery.pendingMission.fuse = 1;
    battery.firePhase = kPhaseEffect;
    battery.rateSetting = 3;
    battery.aimPoint = Vec3(120.0f, 80.0f, 4.0f);
    battery.targetPoint = Vec3(118.5f, 83.25f, 3.5f);
    battery.adjustingRoundsLeft = 2;
    battery.roundsLeft = 17;
    battery.fuse = 1;
    battery.errorLevel = 3;
    // Cosine and sine of one direction: 0.36 + 0.64 = 1, so the pair has unit length. The negative
    // sine also shows whether the sign survives the save.
    battery.errorCos = 0.6f;
    battery.errorSin = -0.8f;
    battery.waitingForFirstRound = true;
    // Against the orders battle's clock of 60000 ms both timers are running: this one falls due at
    // 62300 and the next at 80000.
    setTimer(battery.fireTimer, 58000, 4300);
    setTimer(battery.startTimer, 59000, 21000);
}

// An aircraft on its attack run, halfway through its loads.
void setAttacking(Aircraft& aircraft) {
    aircraft.firePhase = 6;
    aircraft.rateSetting = 4;
    aircraft.aimPoint = Vec3(300.0f, 210.0f, 9.0f);
    aircraft.attackPoint = Vec3(305.0f, 212.0f, 8.0f);
    // Halving keeps every load at or below what it can hold, which matters because the reader
    // refuses more rounds than that. The division drops the remainder, so a load of a single round
    // becomes empty.
    for (int32_t& r : aircraft.rounds) r /= 2;
    aircraft.passes = 2;
    aircraft.heading = 1.25f;
    // The second load, counted from 0, so that a load index lost in the save would show as 0.
    aircraft.currentLoad = 1;
    aircraft.runRounds = 4;
    aircraft.position = Vec3(250.0f, 190.0f, 140.0f);
    aircraft.velocity = Vec3(0.1f, 0.05f, -0.01f);
    aircraft.labelPoint = Vec3(1.0f, 2.0f, 3.0f);
    // Due at 60200, only 200 ms after the orders battle's clock.
    setTimer(aircraft.fireTimer, 59500, 700);
}

// Fixture for the tests that need no map: they save a small battle made by hand and read it into a
// fresh one.
class SavedSupport : public BattleFixture {
protected:
    // A battle without a map in the orders row, its draws seeded and clocks armed.
    Battle& makeOrdersBattle() {
        // The clock is set before the timers are armed, and the seed is fixed, so each run starts
        // from the same time and the same draws. At 60000 ms the timers set by setFiring and
        // setAttacking have started but are not yet due.
        Battle& b = make(10);
        env.setGameTime(60000);
        b.seedRandom(5);
        b.armGameClockTimers();
        return b;
    }
};

TEST_F(SavedSupport, BatteriesAndAircraftComeBackAsSavedAndWriteTheSameBytesAgain) {
    Battle& b = makeOrdersBattle();
    ArtilleryBattery* firing = addBattery(b, 1);
    setFiring(*firing);
    addBattery(b, 0);  // idle
    ArtilleryBattery* later = addBattery(b, 0, true);
    // The mark is keyed by the battery's address, so the loaded battle has to hang it on its own
    // new object. The second number, 3, is the group checked after the load.
    b.reinforcementMarks[later] = {0, 3};
    Aircraft* attacking = addAircraft(b, 1);
    setAttacking(*attacking);
    // What is compared later is copied out before the second battle is made; from then on the test
    // no longer uses the first battle's units.
    const Bytes firingState = stateOf(*firing), aircraftState = stateOf(*attacking);
    const uint64_t firingId = firing->supportId(), laterId = later->supportId();
    const uint32_t flightSeconds = firing->flightSeconds();
    const Bytes saved = sectionOf(b);

    // A fresh battle without support, because the reader answers NotEmpty when the battle already
    // holds some.
    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(readSection(loaded, saved), BattleStateResult::Ok);
    ASSERT_EQ(loaded.primaryBatteries.size(), 2u);
    ASSERT_EQ(loaded.waitingBatteries.size(), 1u);
    ASSERT_EQ(loaded.primaryAircraft.size(), 1u);
    auto* battery = dynamic_cast<ArtilleryBattery*>(loaded.primaryBatteries[0]);
    ASSERT_NE(battery, nullptr);
    EXPECT_EQ(battery->supportId(), firingId);
    // The registry must lead from the saved id to the loaded object, since links such as a
    // formation's batteries are checked through it.
    EXPECT_EQ(supportRegistry.find(firingId), static_cast<SupportAsset*>(battery));
    EXPECT_EQ(stateOf(*battery), firingState);
    EXPECT_EQ(battery->side, 1u);
    EXPECT_EQ(battery->crew, 3u);
    EXPECT_EQ(battery->forceRow, 2u);
    EXPECT_EQ(battery->roundsLeft, 17);
    EXPECT_EQ(battery->errorLevel, 3);
    EXPECT_EQ(battery->errorSin, -0.8f);
    EXPECT_EQ(battery->targetPoint, Vec3(118.5f, 83.25f, 3.5f));
    EXPECT_TRUE(battery->waitingForFirstRound);
    // 58000 + 4300: the due time comes back as saved and is not counted anew from the moment of
    // loading.
    EXPECT_EQ(battery->fireTimer.dueMs, 62300u);
    EXPECT_EQ(battery->startTimer.periodMs, 21000u);
    EXPECT_EQ(battery->flightSeconds(), flightSeconds);
    const SupportUnit* waiting = loaded.waitingBatteries[0];
    EXPECT_EQ(waiting->supportId(), laterId);
    // Looked up by the loaded battery's own address; a mark still keyed by the old object would
    // not be found.
    const auto mark = loaded.reinforcementMarks.find(waiting);
    ASSERT_NE(mark, loaded.reinforcementMarks.end()) << "the waiting battery still arrives with its group";
    EXPECT_EQ(mark->second.group, 3);
    const Aircraft& aircraft = *loaded.primaryAircraft[0];
    EXPECT_EQ(stateOf(aircraft), aircraftState);
    EXPECT_EQ(aircraft.typeRow, kFocke190Row);
    EXPECT_EQ(aircraft.position, Vec3(250.0f, 190.0f, 140.0f));
    EXPECT_EQ(aircraft.velocity, Vec3(0.1f, 0.05f, -0.01f));
    EXPECT_EQ(aircraft.currentLoad, 1);
    EXPECT_EQ(aircraft.passes, 2);
    EXPECT_EQ(aircraft.fireTimer.dueMs, 60200u);
    // Catches what the single checks above do not name: any field that is written but not restored
    // changes the second section, and the message gives the offset.
    EXPECT_EQ(sectionDifference(sectionOf(loaded), saved), "") << "read and written again, the same bytes";

    // A unit made after the load takes an id no loaded unit holds.
    const ArtilleryBattery* fresh = addBattery(loaded, 0);
    // The support block starts with the registry's next id, so numbering goes on after the saved
    // units. The new battery is itself in this list and has to be left out of the comparison.
    for (const SupportUnit* u : loaded.primaryBatteries)
        if (u != fresh) {
            EXPECT_NE(u->supportId(), fresh->supportId());
        }
    // The waiting battery is in another list, which the loop does not reach.
    EXPECT_NE(fresh->supportId(), laterId);
}

// A formation's batteries are read after the formation itself: the links must
// still come back, or the loaded formation could call no fire.
TEST_F(SavedSupport, AFormationKeepsItsBatteriesAcrossALoad) {
    Battle& b = makeOrdersBattle();
    // It goes in first, so the held battery stands at index 1. A link that simply took the first
    // battery would fail the check below.
    addBattery(b, 0);  // one the formation does not hold
    ArtilleryBattery* held = addBattery(b, 1);
    setFiring(*held);
    auto* formation = new Formation(1, 9, 0, 0, 1, "1. Batterie", 0, false);
    b.registerFormation(formation);
    formation->addSupportAsset(*held);
    const uint64_t heldId = held->supportId();
    const Bytes saved = sectionOf(b);

    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(readSection(loaded, saved), BattleStateResult::Ok);
    ASSERT_EQ(loaded.formations.size(), 1u);
    const std::vector<SupportAsset*>& assets = loaded.formations[0]->supportAssets;
    ASSERT_EQ(assets.size(), 1u) << "the formation lost its battery";
    // The formation, the registry and the battle's list must all point to one object; a copy with
    // equal fields would not do.
    EXPECT_EQ(assets[0], supportRegistry.find(heldId));
    EXPECT_EQ(assets[0], static_cast<SupportAsset*>(loaded.primaryBatteries[1]));
    EXPECT_EQ(sectionDifference(sectionOf(loaded), saved), "") << "read and written again, the same bytes";
}

TEST_F(SavedSupport, AnOlderFileHoldsNoSupportAndTheReaderWantsABattleWithout) {
    Battle& b = makeOrdersBattle();
    setFiring(*addBattery(b, 1));
    setAttacking(*addAircraft(b, 0));
    // The same battle written at two versions: the older one leaves the support out, so its
    // section has to be shorter.
    const Bytes older = sectionOf(b, kBattleFieldWorksVersion);
    const Bytes newest = sectionOf(b);
    EXPECT_GT(newest.size(), older.size());

    Battle& loaded = make(kStartPlaceholderRow);
    // The version goes to the reader too, which must then end where the older layout ends;
    // readSection checks that no byte is left over.
    ASSERT_EQ(readSection(loaded, older, kBattleFieldWorksVersion), BattleStateResult::Ok);
    EXPECT_TRUE(loaded.primaryBatteries.empty()) << "an older file's support comes from its scenario";
    EXPECT_TRUE(loaded.primaryAircraft.empty());

    // Support read into a battle that already has some would stand twice.
    Battle& busy = make(kStartPlaceholderRow);
    addBattery(busy, 0);
    EXPECT_EQ(readSection(busy, newest), BattleStateResult::NotEmpty);
}

// Where the fields of the support block lie in a section holding one battery
// and one aircraft in play, found by the units' own writers.
struct SupportLayout {
    // The offsets count from the start of the section and are in the order the block is written,
    // so each one builds on those before it.
    size_t block = 0;        // the registry's next id
    size_t batteries = 0;    // the count of batteries in play
    size_t battery = 0;      // the battery's make-up: side
    size_t batteryRecord = 0;  // the u32 length of its replicated record
    // Saved fields that the replicated record does not carry. The damage cases reach into them at
    // 1 for the fuse, 17 for the error direction and 41 for the pieces of a volley.
    size_t batteryExtras = 0;
    // Three timers of 17 bytes each, one after the other.
    size_t batteryTimers = 0;
    size_t aircraft = 0;     // the aircraft's make-up: side
    size_t aircraftRecord = 0;
    size_t smoke = 0;        // the smoke stream's state
};

// Adds up the lengths in the order of writing. The sums hold only for exactly one battery and one
// aircraft in play and none waiting, because a further unit would push everything behind it along.
SupportLayout layoutOf(Battle& b, const ArtilleryBattery& battery, const Aircraft& aircraft) {
    SupportLayout l;
    // The support block follows all that the field works version writes, so the length of that
    // older section is the offset where the block starts.
    l.block = sectionOf(b, kBattleFieldWorksVersion).size();
    l.batteries = l.block + 4;
    l.battery = l.batteries + 4;
    l.batteryRecord = l.battery + bytesWritten([&](Stream& s) { battery.writeSavedMakeUp(s); });
    // The 4 steps over the u32 length that stands before the replicated record.
    l.batteryExtras = l.batteryRecord + 4 + bytesWritten([&](Stream& s) { battery.writeStateRecord(s); });
    l.batteryTimers = l.batteryExtras + bytesWritten([&](Stream& s) { battery.writeSavedExtras(s); });
    // Three timers at 17 bytes make 51 bytes, for the battery here and for the aircraft below.
    const size_t afterBattery = l.batteryTimers + 3 * 17;
    l.aircraft = afterBattery + 4 /* none waiting */ + 4 /* aircraft in play */;
    l.aircraftRecord = l.aircraft + bytesWritten([&](Stream& s) { aircraft.writeSavedMakeUp(s); });
    // The aircraft follows the battery's pattern: length, record, extras, then three timers.
    const size_t afterAircraft = l.aircraftRecord + 4 + bytesWritten([&](Stream& s) { aircraft.writeStateRecord(s); }) +
                                 bytesWritten([&](Stream& s) { aircraft.writeSavedExtras(s); }) + 3 * 17;
    l.smoke = afterAircraft + 4;  // none waiting
    return l;
}

TEST_F(SavedSupport, DamagedSupportIsRefusedWithItsReason) {
    Battle& b = makeOrdersBattle();
    ArtilleryBattery* battery = addBattery(b, 1);
    setFiring(*battery);
    Aircraft* aircraft = addAircraft(b, 1);
    setAttacking(*aircraft);
    // Laid out as the support version wrote it (a later version adds its rubble after it).
    const Bytes saved = sectionOf(b, kBattleSupportVersion);
    const SupportLayout l = layoutOf(b, *battery, *aircraft);
    // After the smoke offset come 4 bytes of stream state and 4 bytes for the count of puff
    // motions, which is 0 here. If the layout changes, the test stops here instead of damaging the
    // wrong field.
    ASSERT_EQ(l.smoke + 8, saved.size()) << "the layout this test assumes";
    // One byte of side, four of force and one of crew, which is why the crew case writes at offset
    // 5.
    const size_t batteryOwn = l.battery + 6;    // after side, force and crew
    const size_t aircraftOwn = l.aircraft + 6;  // the type row first
    // Steps over the record's length (4), the unit's id (2), two fields of 4 and 1 bytes, and the
    // pending mission, whose length is measured. The phase lies in the upper four bits of the byte
    // reached, hence the shift by 4 in its case.
    const size_t batteryPhase = l.batteryRecord + 4 + 2 + 4 + 1 + bytesWritten([&](Stream& s) {
                                    battery->pendingMission.write(s, kFireMissionWireVersion);
                                });
    // Past the length and the id, then past the aircraft's own state: the first round count, two
    // bytes wide.
    const size_t aircraftRounds = l.aircraftRecord + 4 + 2 + bytesWritten([&](Stream& s) { aircraft->writeState(s); });
    const uint32_t batteryWire = idToWire(battery->supportId());
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        BattleStateResult expected;
    };
    using enum BattleStateResult;
    // Each case spoils one place, so the answer has one cause. The two record lengths show the
    // order of the checks: 1 << 20 is over the reader's limit and gives BadSupport, while 60000 is
    // within it but runs past the bytes left and gives Truncated.
    const Case cases[] = {
        {"a battery of a third side", [&](Bytes& x) { putU8(x, l.battery, 2); }, BadSupport},
        {"a crew above the best", [&](Bytes& x) { putU8(x, l.battery + 5, 6); }, BadSupport},
        {"no artillery piece", [&](Bytes& x) { putU32(x, batteryOwn, 0); }, BadSupport},
        {"a piece past the table", [&](Bytes& x) { putU32(x, batteryOwn, 64); }, BadSupport},
        {"an echelon below the lowest", [&](Bytes& x) { putU32(x, batteryOwn + 4, 7); }, BadSupport},
        {"more pieces than any battery", [&](Bytes& x) { putU32(x, batteryOwn + 8, 65); }, BadSupport},
        {"rounds that never land", [&](Bytes& x) { putU32(x, batteryOwn + 12, 0); }, BadSupport},
        {"a record longer than any state", [&](Bytes& x) { putU32(x, l.batteryRecord, 1u << 20); }, BadSupport},
        {"a record longer than the file", [&](Bytes& x) { putU32(x, l.batteryRecord, 60000); }, Truncated},
        {"a record of no unit", [&](Bytes& x) { putU16(x, l.batteryRecord + 4, 0); }, BadSupport},
        {"a phase past the highest", [&](Bytes& x) { putU8(x, batteryPhase, 15u << 4); }, BadSupport},
        {"a fuse past the highest", [&](Bytes& x) { putU32(x, l.batteryExtras + 1, 3); }, BadSupport},
        {"a volley of no piece", [&](Bytes& x) { putU32(x, l.batteryExtras + 41, 0); }, BadSupport},
        {"a volley of more pieces than the battery has", [&](Bytes& x) { putU32(x, l.batteryExtras + 41, 4); },
         BadSupport},
        {"an error direction that is no number", [&](Bytes& x) { putF32(x, l.batteryExtras + 17, nan); }, BadSupport},
        {"a timer that never runs", [&](Bytes& x) { putF32(x, l.batteryTimers + 13, 0.0f); }, BadSupport},
        {"an aircraft of no type the table has", [&](Bytes& x) { putU32(x, aircraftOwn, 56); }, BadSupport},
        {"a load past the last", [&](Bytes& x) { putU32(x, aircraftOwn + 24, 5); }, BadSupport},
        {"a share of a round that is a whole round", [&](Bytes& x) { putF32(x, aircraftOwn + 76, 1.0f); },
         BadSupport},
        {"a position that is no number", [&](Bytes& x) { putF32(x, aircraftOwn + 36, nan); }, BadSupport},
        {"more rounds than the load holds", [&](Bytes& x) { putU16(x, aircraftRounds, 60000); }, BadSupport},
        {"two units under one id", [&](Bytes& x) { putU16(x, l.aircraftRecord + 4, uint16_t(batteryWire)); },
         BadSupport},
        {"more batteries than the bytes left hold", [&](Bytes& x) { putU32(x, l.batteries, 1u << 28); }, BadCount},
        {"the motion of a puff that is not there", [&](Bytes& x) { putU32(x, l.smoke + 4, 1); }, BadEffect},
        {"cut inside the battery's timers", [&](Bytes& x) { x.resize(l.batteryTimers + 5); }, Truncated},
    };
    // Every case starts from an undamaged copy and a new battle, so units read before one refusal
    // cannot make the next read answer NotEmpty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = saved;
        c.damage(damaged);
        Battle& read = make(kStartPlaceholderRow);
        const BattleStateResult r = readSection(read, damaged, kBattleSupportVersion);
        EXPECT_EQ(r, c.expected);
        EXPECT_STRNE(battleStateResultText(r), "");
    }
    // Undamaged, the same bytes read.
    EXPECT_EQ(readSection(make(kStartPlaceholderRow), saved, kBattleSupportVersion), BattleStateResult::Ok);
}

// ---- The village battle ----

class VillageSupport : public BattleWithDataFixture {
protected:
    // Looks through the fixture's current battle. After a second make() the same call therefore
    // tests the loaded battle.
    bool sees(const Vec3& from, const Vec3& to) { return battleSightLine(*battle, from, 2, to, 2, 2, nullptr); }
    bool clearLine(Vec3& eye, Vec3& target) { return opengroundtest::twoMenInTheOpen(*battle, eye, target); }
    // Frames of the clock in the turn's rows, until the replay stops.
    void playTurn(Battle& b) {
        // Leaves the orders, runs the clock in steps of 50 ms and ends the phase once it stops,
        // which brings the battle back to orders. The clock moves before the update, so each frame
        // sees its own time. The limit of 2000 frames is 100 seconds of game time and keeps a
        // replay that never stops from hanging the test.
        b.endPhase(false);
        for (int i = 0; i < 2000 && env.gameClockRunning(); ++i) {
            env.setGameTime(env.gameTime() + 50);
            b.update(50);
            b.afterDrawStep(false);
        }
        b.endPhase(false);
    }
    // A ground cell near the map's middle, for a fire mission on it.
    static uint32_t openCellNearTheMiddle(const Battle& b) {
        // Goes through all cells and keeps the nearest in plan, ignoring height. A map of 100 by
        // 80 tiles is measured from (50, 40). Among equally near cells the first stays, so the
        // choice is repeatable; with no fitting cell the result is 0.
        const BattleMap& map = *b.map;
        const Vec3 middle(float(map.tileRowLength) * 0.5f, float(map.tileRows) * 0.5f, 0.0f);
        uint32_t best = 0;
        float bestDistance = std::numeric_limits<float>::max();
        for (uint32_t i = 0; i < map.cellGrid.size(); ++i) {
            const MapCell& c = map.cellGrid[i];
            if (c.isStoreyCell() || c.bridge()) continue;
            Vec3 p;
            c.position(map, p);
            const float d = std::hypot(p.x - middle.x, p.y - middle.y);
            if (d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return best;
    }
};

// The comparison is exact, without tolerance: the loaded smoke must follow the same sums, not
// merely come close.
struct PuffSeen {
    Vec3 position, velocity;
    float halfWidth, opacity;
    bool operator==(const PuffSeen&) const = default;
};

// Keeps the battle's order, which counts when two lists are compared, and passes over puffs of
// other kinds.
std::vector<PuffSeen> puffsOf(const Battle& b) {
    std::vector<PuffSeen> seen;
    for (const PuffSprite* p : b.obscurants)
        if (const auto* g = dynamic_cast<const GrowingPuff*>(p))
            seen.push_back({g->position, g->velocity, g->halfWidth, g->opacity});
    return seen;
}

// Moves the clock and then the puffs in steps of 100 ms, without updating the rest of the battle.
// A time that is no multiple is rounded up: 250 ms takes three steps. Both battles must use the
// same steps for their smoke to agree exactly.
void stepSmoke(Battle& b, uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 100) {
        battleEnv().setGameTime(battleEnv().gameTime() + 100);
        b.effects->stepPuffs(100);
    }
}

TEST_F(VillageSupport, SmokeThatHidASightLineHidesItAfterTheLoadAndDriftsOnAsItWould) {
    env.mode = env.stored = 1;
    BattleEngineClock clock;
    Battle& b = make(kStartPlaceholderRow);
    if (!setUpVillage(b)) GTEST_SKIP() << "no village map in the data";
    // Orders after the first turn: a row whose clock the saved battle keeps,
    // and the puffs live on that clock.
    b.startFromScenario(false);
    playTurn(b);
    ASSERT_EQ(b.phase, 10u);
    Vec3 eye, target;
    ASSERT_TRUE(clearLine(eye, target));
    const Vec3 middle = (eye + target) * 0.5f + Vec3(0.0f, 0.0f, 1.6f);
    // A smoke screen of thick puffs across the line, and drifting grey smoke.
    const Vec3 drift(0.0004f, 0.0002f, 0.0f);
    // The thick puffs stand at -1.5, -0.5, 0.5 and 1.5 across the middle, and the grey ones trail
    // from 0 to -1.5 along the other axis.
    for (int i = 0; i < 4; ++i) {
        makeMovingPuff(*effectHost, middle + Vec3(0.0f, float(i) - 1.5f, 0.0f), 13, 60000, 1, nullptr, nullptr, true,
                       false, 0, 8.0f, 0.95f);
        makeGraySmoke(*effectHost, middle - Vec3(float(i) * 0.5f, 0.0f, 0.0f), &drift, 0.4f);
    }
    stepSmoke(b, 5000);
    // The line was clear before the puffs were made, so what blocks it now is the smoke.
    ASSERT_FALSE(sees(eye, target)) << "the smoke hides the line";
    const uint32_t savedAt = env.gameTime();
    const Bytes saved = sectionOf(b);
    const std::vector<PuffSeen> atSave = puffsOf(b);
    // The state of the smoke's random stream has to come back as well, or later draws would part
    // the two battles even with equal puffs.
    const uint32_t streamAtSave = b.effects->smokeRandomState();
    // The first battle runs on for 3 seconds after the save to give the reference. Whether the
    // line is still hidden by then does not matter, only that both battles agree.
    stepSmoke(b, 3000);
    const std::vector<PuffSeen> later = puffsOf(b);
    const bool hiddenLater = !sees(eye, target);

    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(readSection(loaded, saved), BattleStateResult::Ok);
    // The clock is shared and has run on by 3 seconds, so it goes back to the moment of the save
    // before the loaded smoke is looked at or moved.
    env.setGameTime(savedAt);
    EXPECT_EQ(puffsOf(loaded), atSave);
    EXPECT_EQ(loaded.effects->smokeRandomState(), streamAtSave);
    EXPECT_FALSE(sees(eye, target)) << "the loaded smoke hides the line as the saved smoke did";
    stepSmoke(loaded, 3000);
    EXPECT_EQ(puffsOf(loaded), later) << "the loaded smoke drifts and grows as the saved smoke would have";
    EXPECT_EQ(!sees(eye, target), hiddenLater);
}

constexpr uint32_t kTankRow = 1;  // a medium tank

TEST_F(VillageSupport, AVehicleCarriesTheWeaponsItsTypeMountsAndItsRecordReadsBackToTheSameBytes) {
    env.mode = env.stored = 1;
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vehicle* tank = makeForceVehicle(b, kTankRow, 0);
    ASSERT_NE(tank, nullptr);
    size_t mounts = 0, weapons = 0;
    std::vector<bool> armed;
    // Notes for every component whether it carries a weapon, so that the loaded vehicle can be
    // checked place by place and not only by the total.
    for (uint32_t i = 0; i < tank->components.size(); ++i) {
        const StorageKind storage = componentStorageKind(*tank->type, i);
        const bool mounted = storage == StorageKind::Weapon || storage == StorageKind::Launcher ||
                             storage == StorageKind::Mortar;
        mounts += mounted ? 1 : 0;
        const Weapon* w = tank->components[i].object;
        armed.push_back(w != nullptr);
        if (!w) continue;
        ++weapons;
        SCOPED_TRACE(i);
        EXPECT_TRUE(mounted);
        EXPECT_EQ(const_cast<Weapon*>(w)->worldPart(), nullptr) << "a weapon on a vehicle is never crew-served";

    }
    ASSERT_GT(mounts, 0u) << "the tank's type mounts weapons";
    // Each weapon was found on a mount above, so equal totals mean that no mount is empty.
    EXPECT_EQ(weapons, mounts) << "every mount carries its weapon";

    auto vehicleRecord = [](const Vehicle& v) {
        MemoryStream s(4096);
        v.save(s);
        return Bytes(s.data(), s.data() + s.size());
    };
    const Bytes record = vehicleRecord(*tank);
    // The wire id finds the same vehicle in the loaded battle, where the objects are new.
    const uint32_t wire = tank->wireId();
    const Bytes saved = sectionOf(b);
    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(readSection(loaded, saved), BattleStateResult::Ok);
    const Vehicle* back = nullptr;
    for (const Vehicle* v : loaded.primaryVehicles)
        if (v->wireId() == wire) back = v;
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->components.size(), armed.size());
    for (size_t i = 0; i < armed.size(); ++i) EXPECT_EQ(back->components[i].object != nullptr, armed[i]) << i;
    EXPECT_EQ(sectionDifference(vehicleRecord(*back), record), "") << "the vehicle's record, written again";
    EXPECT_EQ(sectionDifference(sectionOf(loaded), saved), "") << "the whole section, written again";

    // A mounted gun takes its first load from the vehicle's stowage: of the
    // types it fires, the one stowed most.
    Vehicle& stowing = *loaded.primaryVehicles.front();
    uint32_t gun = 0;
    while (gun < stowing.components.size() && componentStorageKind(*stowing.type, gun) != StorageKind::Weapon) ++gun;
    // The search ends at the size when there is no gun, so this has to hold before the component
    // is used.
    ASSERT_LT(gun, stowing.components.size());
    std::set<uint32_t> fired;
    stowing.components[gun].object->collectAmmunitionTypes(fired);
    ASSERT_FALSE(fired.empty());
    // The set is sorted by type number, so the larger stock goes to the highest type and simply
    // taking the first type would fail. A gun that fires one type only has both names for it, and
    // its stock is then 505.
    const uint32_t few = *fired.begin(), most = *fired.rbegin();
    stowing.stowedAmmo.add(few, 5);
    stowing.stowedAmmo.add(most, 500);
    const VehicleSystemRow& system = vehicleSystemRow(stowing.type->components[gun].systemCode);
    Weapon* made = loaded.forceWorlds->soldiers.equipment.makeVehicleMount(stowing, system, 3);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->loadedType, most);
    EXPECT_GT(made->roundsLoaded, 0);
    // The loaded rounds must leave the stowage: if the gun takes 40, then 460 remain, or 465 when
    // it fires a single type.
    EXPECT_EQ(stowing.stowedAmmo.count(most), (most != few ? 500 : 505) - made->roundsLoaded) << "taken from the stowage";
}

TEST_F(VillageSupport, AFireMissionInFlightGoesOnAfterALoadAsInTheBattleNeverSaved) {
    env.mode = env.stored = 1;
    BattleEngineClock clock;
    Battle& once = make(kStartPlaceholderRow);
    if (!setUpVillage(once)) GTEST_SKIP() << "no village map in the data";
    once.startFromScenario(false);
    ArtilleryBattery* battery = addBattery(once, 0);
    FireMission mission;
    mission.clear();
    mission.target.kind = kTargetCell;
    mission.target.target = openCellNearTheMiddle(once);
    mission.kind = 2;
    mission.rounds = 40;
    mission.pieces = 3;
    battery->assignMission(mission, false, 0);
    ASSERT_TRUE(battery->pending);
    // Turns until the battery's rounds are on their way and more are to come.
    bool inFlight = false;
    // All three conditions are needed: the battery fires for effect, has rounds left to fire, and
    // launches are already scheduled. The save then cuts through a mission with work both under
    // way and still to come.
    for (int turn = 0; turn < 12 && !inFlight; ++turn) {
        playTurn(once);
        inFlight = battery->firePhase == kPhaseEffect && battery->roundsLeft > 0 && !once.scheduledLaunches.empty();
    }
    ASSERT_TRUE(inFlight) << "the mission fires within the turns played";
    const uint32_t clockAtSave = env.gameTime();
    const Bytes saved = sectionOf(once);
    const Bytes batteryAtSave = stateOf(*battery);
    // The battle that was never saved plays one more turn first, and its fingerprint, battery
    // record and clock become the reference.
    playTurn(once);
    const BattleFingerprint never = battleStateFingerprint(once);
    const Bytes batteryAfter = stateOf(*battery);
    const uint32_t clockAfter = env.gameTime();

    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(loadSection(loaded, saved), BattleStateResult::Ok);
    // The turn just played moved the shared clock, so it is set back before the load is finished
    // and the loaded battle plays the same turn.
    env.setGameTime(clockAtSave);
    loaded.finishLoading(false, false);
    ASSERT_EQ(loaded.primaryBatteries.size(), 1u);
    // Checked before the turn, so that a battery changed by the loading itself is told apart from
    // one that goes astray in play.
    EXPECT_EQ(stateOf(*loaded.primaryBatteries[0]), batteryAtSave);
    playTurn(loaded);
    // Both turns must also last equally long, as the replay decides when the clock stops.
    EXPECT_EQ(env.gameTime(), clockAfter);
    const BattleFingerprint after = battleStateFingerprint(loaded);
    EXPECT_EQ(after, never) << after.describe() << " against " << never.describe();
    EXPECT_EQ(stateOf(*loaded.primaryBatteries[0]), batteryAfter);
}

}  // namespace savedsupport
