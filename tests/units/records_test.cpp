// Unit records, identity tags, combatant records, covered arcs and tallies.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "unit_test_support.h"
#include "units/combat/combatant.h"
#include "units/supply/ammo_tally.h"

using namespace unittest;

namespace {

// Writes unit, tag, combatant, arc and tally records to a MemoryStream, reads them back, and
// checks both the byte counts and the values that return. A test that reads a unit first clears
// the identifier registries, because the unit that was written is still alive and has taken the
// identifier in the record. Older record layouts are imitated by cutting bytes off, or by passing
// a lower version to the reader. The later tally tests pair a tally with a test weapon and a test
// unit. They run outside the fixture, so they put back the global ammunition facts and the unit
// environment themselves.
class RecordsTest : public ::testing::Test {
protected:
    UnitTestScope scope;
};

TEST_F(RecordsTest, UnitRecordRoundTripKeepsIdentifierAndRaisesTheCounter) {
    // The 299 identifiers used up here make the unit's own 300, a number that does not fit in one
    // byte, so a record that kept just the low byte would be caught.
    for (int i = 0; i < 299; ++i) unitRegistry.issueId();
    FakeUnit u(1);
    ASSERT_EQ(u.id, 300u);
    u.hasName = true;
    u.name = "Able";
    u.ownConditionLevel = 3;
    u.ownStartDelay = 1500;
    u.lastCasualtyTime = 777;
    u.savedValue = 12;
    u.savedFlag = 1;
    u.pushWaypoint(Waypoint::toCell(3, 4321, 1.0f));
    u.command = UnitCommand::face(2.0f);
    MemoryStream s(256);
    u.write(s);
    const std::vector<uint8_t> bytes = bytesOf(s);
    // Clearing sets the counter back, so the 301 expected of the next unit can come only from
    // reading the record, which must lift the counter past 300.
    clearAllIdRegistries();
    s.rewind();
    FakeUnit back(s, kUnitRecordVersion);
    EXPECT_TRUE(back.recordComplete);
    EXPECT_EQ(s.remaining(), 0u);
    EXPECT_EQ(back.id, 300u);
    EXPECT_EQ(unitRegistry.find(300), &back);
    EXPECT_EQ(back.name, "Able");
    EXPECT_EQ(back.tag.side, 1u);
    EXPECT_EQ(back.ownConditionLevel, 3u);
    EXPECT_EQ(back.ownStartDelay, 1500);
    EXPECT_EQ(back.lastCasualtyTime, 777u);
    EXPECT_EQ(back.savedValue, 12u);
    ASSERT_EQ(back.waypoints.size(), 1u);
    EXPECT_EQ(back.waypoints[0].cell, 4321u);
    EXPECT_EQ(back.command.kind, uint32_t(kCommandFace));
    FakeUnit next;
    EXPECT_EQ(next.id, 301u);
    MemoryStream again(256);
    // Writing the copy again covers what is not compared field by field, such as the saved flag
    // and the rest of the waypoint and the command.
    back.write(again);
    EXPECT_EQ(bytesOf(again), bytes);
}

TEST_F(RecordsTest, OlderRecordsLackCasualtyTimeAndSavedValue) {
    FakeUnit u;
    u.lastCasualtyTime = 5;
    u.savedValue = 6;
    u.savedFlag = 1;
    MemoryStream s(256);
    u.write(s);
    // Entity 9, tag 5, name 1, flags 2, identifiers 8, start delay 4, command 2,
    // situation 1, waypoint count 4, casualty time 4, saved value and flag 5.
    ASSERT_EQ(s.size(), 45u);
    std::vector<uint8_t> bytes = bytesOf(s);
    // Version 153: no saved value and flag.
    std::vector<uint8_t> v153(bytes.begin(), bytes.end() - 5);
    // Version 46: neither the casualty time, nor the command's time-limit byte,
    // nor the tag's soldier identifier.
    std::vector<uint8_t> v46(bytes.begin(), bytes.begin() + 36);
    // The higher offset goes first so that the lower ones still hold. Entity, tag, name, flags,
    // identifiers and start delay fill bytes 0 to 28, so the command is at 29 and 30 and its
    // second byte is the time limit. The tag is at 9 to 13 and its last two bytes are the soldier
    // identifier. That leaves 33 of the 36 bytes.
    v46.erase(v46.begin() + 30);
    v46.erase(v46.begin() + 12, v46.begin() + 14);
    struct Case {
        uint32_t version;
        std::vector<uint8_t> record;
        uint32_t casualty;
    };
    // Version 153 still carries the casualty time, so the 5 comes back. Version 46 has none and
    // must read as 0. The saved value and flag are missing from both, and must be 0 although 6 and
    // 1 were set on the unit.
    for (const Case& c : {Case{153, v153, 5}, Case{46, v46, 0}}) {
        MemoryStream in(64);
        in.write(c.record.data(), uint32_t(c.record.size()));
        in.rewind();
        clearAllIdRegistries();
        FakeUnit back(in, c.version);
        EXPECT_TRUE(back.recordComplete) << c.version;
        EXPECT_EQ(in.remaining(), 0u) << c.version;
        EXPECT_EQ(back.lastCasualtyTime, c.casualty) << c.version;
        EXPECT_EQ(back.savedValue, 0u);
        EXPECT_EQ(back.savedFlag, 0u);
    }
}

TEST_F(RecordsTest, AWaypointCountTheBytesCannotHoldIsRefused) {
    FakeUnit u;
    MemoryStream s(256);
    u.write(s);
    // The waypoint count sits before the last 13 bytes (casualty time, saved value and flag).
    uint8_t* count = s.data() + s.size() - 13;
    // The count's own four bytes start 13 from the end: 4 for the count, 4 for the casualty time
    // and 5 for the saved value and flag. A zero here confirms that the offset still fits the
    // layout, since the unit has no waypoints.
    ASSERT_EQ(count[0], 0);
    count[0] = 0xFF;
    count[1] = 0xFF;
    count[2] = 0xFF;
    // With the low byte first this makes 0x7FFFFFFF, or 2147483647 waypoints, with 9 bytes left in
    // the record. The reader has to check the count against what remains before it makes room for
    // them.
    count[3] = 0x7F;
    s.rewind();
    clearAllIdRegistries();
    FakeUnit back(s, kUnitRecordVersion);
    EXPECT_FALSE(back.recordComplete);
    EXPECT_TRUE(back.waypoints.empty());
}

TEST_F(RecordsTest, ARecordWithoutAnIdentifierGetsAFreshOne) {
    FakeUnit u;
    MemoryStream s(256);
    u.write(s);
    // The identifier follows entity 9, tag 5, name 1 and flags 2.
    s.data()[17] = 0;
    s.data()[18] = 0;
    clearAllIdRegistries();
    // This unit takes an identifier from the cleared counter before the record is read. The unit
    // read back must get the next one, so it can neither keep the zero nor share the number of a
    // living unit.
    FakeUnit other;
    s.rewind();
    FakeUnit back(s, kUnitRecordVersion);
    EXPECT_TRUE(back.recordComplete);
    EXPECT_EQ(back.id, other.id + 1);
    EXPECT_EQ(unitRegistry.find(back.id), &back);
}

TEST_F(RecordsTest, IdleHoldTimerAndNoVehicleAreNotWritten) {
    FakeUnit u;
    // A timer with period 1 that was due at 1 counts as idle, so this unit gives the short record
    // that the held one is measured against.
    u.holdTimer.periodMs = 1;
    u.holdTimer.dueMs = 1;
    MemoryStream s(256);
    u.write(s);
    FakeUnit held;
    held.holdTimer.periodMs = 5000;
    held.holdTimer.dueMs = UnitTestScope::now + 3000;
    MemoryStream t(256);
    held.write(t);
    // The 8 extra bytes are the hold timer's period and due time, 4 bytes each.
    EXPECT_EQ(t.size(), s.size() + 8);
    t.rewind();
    clearAllIdRegistries();
    FakeUnit back(t, kUnitRecordVersion);
    EXPECT_EQ(back.holdTimer.periodMs, 5000u);
    EXPECT_EQ(back.holdTimer.dueMs, UnitTestScope::now + 3000);
}

TEST_F(RecordsTest, SyncRecordOutsideNetworkPlayOfVersion26CarriesNoStartDelay) {
    FakeUnit u;
    u.ownStartDelay = 800;
    MemoryStream s(64);
    u.writeSync(s);
    EXPECT_EQ(s.size(), 1u + 1u + 2u + 2u + 1u + 4u);
    s.rewind();
    FakeUnit other;
    // The 5 differs from the 800 that was written and from zero, so it shows whether the reader
    // touched the field.
    other.ownStartDelay = 5;
    MemoryStream cut(64);
    // Cutting the last 4 of the 11 bytes removes the start delay. A version 26 read must succeed
    // on the 7 that are left, so it must not try to read a delay.
    cut.write(s.data(), s.size() - 4);
    cut.rewind();
    ASSERT_TRUE(other.readSync(cut, 26));
    EXPECT_EQ(other.ownStartDelay, 5);
}

// The sync record's condition level names a row of the seven-row condition
// table; a damaged or hostile byte beyond it reads as row 0.
TEST_F(RecordsTest, SyncConditionLevelBeyondTheTableReadsAsRowZero) {
    FakeUnit u;
    u.ownConditionLevel = 4;
    MemoryStream s(64);
    u.writeSync(s);
    // Rows run from 0 to 6, so 6 is the last value kept, 7 is the first one out of range and 255
    // is the largest a byte can hold.
    for (const auto& [stored, read] : {std::pair<uint8_t, uint32_t>{6, 6}, {7, 0}, {255, 0}}) {
        MemoryStream t(64);
        t.write(s.data(), s.size());
        t.data()[1] = stored;  // after the entity's byte
        t.rewind();
        FakeUnit back;
        // Starting from 2 shows that the reader really stores row 0 for a bad byte and does not
        // just leave the old level in place.
        back.ownConditionLevel = 2;
        ASSERT_TRUE(back.readSync(t, kUnitRecordVersion));
        EXPECT_EQ(back.ownConditionLevel, read) << int(stored);
    }
}

TEST_F(RecordsTest, FormationTag) {
    FormationTag t;
    t.side = 1;
    t.force = 9;
    t.branch = 7;
    MemoryStream s(8);
    t.write(s);
    EXPECT_EQ(s.size(), 5u);
    // Formation numbers 255 are stored as 0: the last 9 bits of the group.
    EXPECT_EQ(s.data()[1] & 0x1F, 0);
    s.rewind();
    FormationTag back;
    ASSERT_TRUE(back.read(s, kUnitRecordVersion));
    // The stored 0 is turned back into 255, so a tag without formation numbers survives the round
    // trip unchanged.
    EXPECT_EQ(back.formationA, 255);
    EXPECT_EQ(back.formationB, 255);
    EXPECT_EQ(back.branch, 7u);
    // The tag keeps the raw code 7. Turning a code into a branch is a separate step, in which 7
    // gives 1, 12 gives 9 and 0 stays 0.
    EXPECT_EQ(branchOfCode(7), 1u);
    EXPECT_EQ(branchOfCode(12), 9u);
    EXPECT_EQ(branchOfCode(0), 0u);
    s.rewind();
    FormationTag old;
    old.soldierId = 99;
    // Version 83 has no soldier identifier, so the reader takes 3 of the 5 bytes and leaves 2. It
    // must also reset the 99 set above, or a reused tag would keep a stale identifier.
    ASSERT_TRUE(old.read(s, 83));
    EXPECT_EQ(old.soldierId, 0u);
    EXPECT_EQ(s.remaining(), 2u);
}

// The smallest combatant that can be built: it gives a fixed answer to each question the base
// class asks, except for the position, which a test sets through its field. The null unit matters
// to the concealment test below. The first constructor makes a soldier of group 5 with the given
// concealment; the second reads one from a stream.
struct TestCombatant : Combatant {
    TestCombatant(uint32_t c) : Combatant(CombatantKind::Soldier, c, 5) {}
    TestCombatant(Stream& s, uint32_t v, CombatantKind k) : Combatant(k, s, v) {}
    Vec3 at;
    uint32_t targetClass() const override { return 0; }
    bool isMoving() const override { return false; }
    void velocity(Vec3& out) const override { out = Vec3(); }
    bool isInAction() const override { return true; }
    uint32_t side() const override { return 0; }
    bool isLocalPlayerSide() const override { return true; }
    Vec3 position() const override { return at; }
    MapCell* mapCell() override { return nullptr; }
    uint32_t mapCellIndex() override { return 0; }
    bool isSheltered() const override { return false; }
    bool isVisibleToPlayer() const override { return true; }
    void refreshContactMarker() override {}
    float sightingRange() const override { return 0.0f; }
    float weatherSightingRange() const override { return 0.0f; }
    Unit* unit() const override { return nullptr; }
    int32_t speedClassCode() const override { return 0; }
    uint32_t carriedItemCount() const override { return 0; }
    uint32_t exposureLevel() const override { return 0; }
    uint32_t unitVisionClass() const override { return 0; }
};

TEST_F(RecordsTest, CombatantRecordIsFiveOrNineBytes) {
    TestCombatant open(0);
    MemoryStream a(16);
    open.write(a);
    EXPECT_EQ(a.size(), 5u);
    TestCombatant hidden(2);
    hidden.nearestObserverRange = 120.0f;
    hidden.startingLoad = 44;
    MemoryStream b(16);
    hidden.write(b);
    // The concealed combatant takes 4 bytes more than the open one, the size of the one float that
    // must come back exactly, the nearest observer's range.
    EXPECT_EQ(b.size(), 9u);
    b.rewind();
    TestCombatant back(b, kUnitRecordVersion, CombatantKind::Soldier);
    EXPECT_EQ(back.concealment, 2u);
    EXPECT_EQ(back.groupNumber, 5);
    EXPECT_EQ(back.startingLoad, 44u);
    EXPECT_EQ(back.nearestObserverRange, 120.0f);
    b.rewind();
    // For a deployed weapon at version 37 the reader consumes nothing: all 9 bytes remain and the
    // concealment stays 0. A reader that took bytes here would put whatever follows in the stream
    // out of step.
    TestCombatant weapon(b, 37, CombatantKind::DeployedWeapon);
    EXPECT_EQ(weapon.concealment, 0u);
    EXPECT_EQ(b.remaining(), 9u);
}

TEST_F(RecordsTest, ConcealmentRangeTerm) {
    EXPECT_EQ(concealmentRangeTerm(9.9f), kObserverTooClose);
    // The lower limit is inclusive: 10.0 already gives an ordinary term, while 9.9 gives the
    // special too-close value.
    EXPECT_EQ(concealmentRangeTerm(10.0f), -2);
    EXPECT_EQ(concealmentRangeTerm(30.0f), 0);
    EXPECT_EQ(concealmentRangeTerm(500.0f), 5);
}

TEST_F(RecordsTest, WithoutAUnitConcealmentBreaksAtTheDueTest) {
    TestCombatant c(1);
    c.nearestObserverRange = 200.0f;
    scope.env.phase = 2;
    // One millisecond before the due time the update must leave the concealment alone; exactly at
    // the due time it must act. The comparison therefore includes the due time itself.
    UnitTestScope::now = c.concealmentTimer.dueMs - 1;
    c.updateConcealment();
    EXPECT_EQ(c.concealment, 1u);
    UnitTestScope::now = c.concealmentTimer.dueMs;
    c.updateConcealment();
    EXPECT_EQ(c.concealment, 0u);
}

TEST_F(RecordsTest, CoveredArc) {
    TargetArc arc;
    arc.centreBearing = 0.1f;
    arc.halfWidth = 0.2f;
    arc.rangeClockwise = 100.0f;
    arc.rangeCounterClockwise = 300.0f;
    EXPECT_TRUE(arc.containsBearing(6.2f));   // about -0.18 once wrapped
    // The bearing is 0.25 from the centre, more than the half width of 0.2.
    EXPECT_FALSE(arc.containsBearing(0.35f));
    TestCombatant target(0);
    // On the centre bearing the range limit lies halfway between the ranges of the two edges, (100
    // + 300) / 2 = 200. A target at 199 is therefore accepted and one at 201 is refused.
    target.at = Vec3(199.0f * std::cos(0.1f), 199.0f * std::sin(0.1f), 0.0f);
    EXPECT_TRUE(arc.acceptsTarget(Vec3(), 0, target));
    target.at = Vec3(201.0f * std::cos(0.1f), 201.0f * std::sin(0.1f), 0.0f);
    EXPECT_FALSE(arc.acceptsTarget(Vec3(), 0, target));
    // A zero-width arc is a line; nothing divides by its width.
    arc.halfWidth = 0.0f;
    target.at = Vec3(150.0f * std::cos(0.1f), 150.0f * std::sin(0.1f), 0.0f);
    // The centre is computed from the target's own coordinates so that both bearings agree to the
    // last bit. With no width there is no room for a rounding difference.
    arc.centreBearing = std::atan2(target.at.y, target.at.x);
    EXPECT_TRUE(arc.acceptsTarget(Vec3(), 0, target));

    MemoryStream s(32);
    arc.write(s);
    EXPECT_EQ(s.size(), TargetArc::kRecordBytes);
    s.rewind();
    TargetArc old;
    // Version 112 stops one byte short of the present record, so that byte must stay unread and
    // the read must still succeed.
    ASSERT_TRUE(old.read(s, 112));
    EXPECT_EQ(s.remaining(), 1u);
    const float nan = std::nanf("");
    MemoryStream bad(32);
    // The second float is not a number. Comparisons with such a value are false, so a plain range
    // check could let it through; the reader has to refuse the record.
    writeValues(bad, 0.0f, nan, 1.0f, 1.0f, uint8_t(0));
    bad.rewind();
    EXPECT_FALSE(old.read(bad, kUnitRecordVersion));
}

TEST_F(RecordsTest, AmmoTally) {
    AmmoTally t;
    // None of these three may leave an entry: a count of 0, the type 0 and the type 550, which
    // lies beyond the range of types.
    t.add(3, 0);
    t.add(0, 5);
    t.add(550, 5);
    EXPECT_TRUE(t.empty());
    t.add(3, 5);
    EXPECT_EQ(t.take(3, 5), 5);
    EXPECT_TRUE(t.empty());
    t.add(3, 5);
    // Asking for more than there is gives what there is: 5 of the 10 wanted.
    EXPECT_EQ(t.take(3, 10), 5);
    t.add(4, 3);
    t.add(5, 1);
    // What remains is rounded down: half of 3 leaves 1, and half of 1 leaves none.
    t.removeFraction(0.5f);
    EXPECT_EQ(t.count(4), 1);
    EXPECT_EQ(t.count(5), 0);
    struct Case {
        int32_t count;
        uint32_t bytes;
    };
    // The short form takes 2 bytes for the number of entries, 2 for the type and 2 for the count,
    // 6 in all. From 32766 on the count takes 4 bytes more, although 32766 and 32767 would still
    // fit a signed 16-bit number.
    for (const Case& c : {Case{32765, 6}, Case{32766, 10}, Case{100000, 10}}) {
        AmmoTally one;
        one.add(7, c.count);
        MemoryStream s(16);
        one.write(s);
        EXPECT_EQ(s.size(), c.bytes) << c.count;
        s.rewind();
        AmmoTally back;
        ASSERT_TRUE(back.read(s));
        EXPECT_EQ(back.count(7), c.count);
    }
}

TEST_F(RecordsTest, AmmoTallyReaderKeepsItsRules) {
    // Three entries: a negative count, a valid one, and the same type again.
    const uint8_t bytes[] = {3, 0, 9, 0, 0xFF, 0xFF, 9, 0, 4, 0, 9, 0, 8, 0};
    MemoryStream s(32);
    s.write(bytes, sizeof bytes);
    s.rewind();
    AmmoTally t;
    ASSERT_TRUE(t.read(s));
    // After the entry number 3 come the pairs type 9 with -1, type 9 with 4 and type 9 with 8. The
    // negative one is dropped without claiming the type, the 4 is kept, and the repeat is neither
    // added (12) nor put in its place (8).
    EXPECT_EQ(t.entries(), 1u);
    EXPECT_EQ(t.count(9), 4);
    // This claims 32767 entries but holds the 4 bytes of a single one. The failed read must also
    // empty the tally, which still had type 9 from the read before.
    const uint8_t huge[] = {0xFF, 0x7F, 1, 0, 1, 0};
    MemoryStream h(8);
    h.write(huge, sizeof huge);
    h.rewind();
    EXPECT_FALSE(t.read(h));
    EXPECT_TRUE(t.empty());
}

}  // namespace

namespace {

// A weapon that fires types 3 and 9, 10 rounds a load.
struct TallyTestWeapon : TallyWeapon {
    uint32_t type = 0;
    int32_t rounds = 0;
    // An index of -1 marks a type the weapon cannot fire; the tally's search for usable types
    // rests on this answer.
    int32_t ammunitionIndexOf(uint32_t t) const override { return t == 3 ? 0 : t == 9 ? 1 : -1; }
    int32_t roundsPerLoad() const override { return 10; }
    uint32_t loadedType() const override { return type; }
    int32_t loadedRounds() const override { return rounds; }
    void loadAmmunition(uint32_t t, int32_t n) override {
        type = t;
        rounds = n;
    }
    // The loaded type is left as it was, so a caller can still tell which type the returned rounds
    // belong to.
    int32_t unloadAmmunition() override {
        const int32_t n = rounds;
        rounds = 0;
        return n;
    }
};

TEST(AmmoTallyWeaponTest, UsableTypesAndLoading) {
    TallyTestWeapon w;
    AmmoTally t;
    t.add(2, 50);
    t.add(3, 40);
    t.add(9, 40);
    // Type 2 is the largest stock, but the weapon cannot fire it, so it counts neither here nor in
    // the choice of the most plentiful type.
    EXPECT_EQ(t.countUsable(w), 80);
    EXPECT_EQ(t.mostPlentifulUsable(w), 3u);  // equal counts: the lower type
    uint32_t first = 0;
    EXPECT_TRUE(t.findUsable(w, &first));
    EXPECT_EQ(first, 3u);
    // The number goes in as the rounds wanted and comes out as the rounds taken. Taking 5 leaves
    // 35 of type 3; without a weapon, both the type and the number come back as 0.
    int32_t n = 5;
    EXPECT_EQ(t.takeForLoading(AmmoTally::kFirstUsableType, &w, n), 3u);
    EXPECT_EQ(n, 5);
    n = 5;
    EXPECT_EQ(t.takeForLoading(AmmoTally::kFirstUsableType, nullptr, n), 0u);
    EXPECT_EQ(n, 0);

    // Asking for 0 rounds means a full load: 10 go into the weapon and 35 - 10 = 25 stay.
    t.loadInto(w, 3, 0);
    EXPECT_EQ(w.type, 3u);
    EXPECT_EQ(w.rounds, 10);
    EXPECT_EQ(t.count(3), 25);
    // Switching to the loaded type changes nothing; to another puts the rounds back.
    t.switchLoadedType(w, 3);
    EXPECT_EQ(t.count(3), 25);
    w.rounds = 7;
    // The 7 loaded rounds go back, 25 + 7 = 32, and the same number of the new type is loaded, not
    // a full load of 10: 40 - 7 = 33.
    t.switchLoadedType(w, 9);
    EXPECT_EQ(t.count(3), 32);
    EXPECT_EQ(w.type, 9u);
    EXPECT_EQ(w.rounds, 7);
    EXPECT_EQ(t.count(9), 33);
}

// Penetrator types, categories and warhead exclusions by ammunition type.
uint32_t tallyTestPenetrator(uint32_t type) { return type == 9 ? 8 : 1; }
uint32_t tallyTestCategory(uint32_t type) { return type == 9 ? 2 : type == 4 ? 7 : 0; }
bool tallyTestExcluded(uint32_t type) { return type == 9; }

TEST(AmmoTallyWeaponTest, ClassesCategoriesAndCollectingUsableRounds) {
    // The facts are global, so the copy taken here is put back at the end; otherwise later tests
    // would see these functions.
    AmmoTypeFacts kept = ammoTypeFacts;
    AmmoTally t;
    t.add(2, 50);
    t.add(3, 40);
    t.add(9, 6);
    EXPECT_FALSE(t.hasClass7or8Ammo());  // without the table nothing is known
    EXPECT_EQ(t.specialCategoryLevel(), 0u);
    ammoTypeFacts.penetratorType = tallyTestPenetrator;
    ammoTypeFacts.category = tallyTestCategory;
    ammoTypeFacts.warheadExcluded = tallyTestExcluded;
    EXPECT_TRUE(t.hasClass7or8Ammo());
    EXPECT_EQ(t.specialCategoryLevel(), 3u);
    uint32_t byCategory[4] = {};
    t.add(4, 5);  // category 7: beyond the array
    t.sumByCategory(byCategory, 4);
    // Types 2 and 3 share category 0, 50 + 40 = 90. Category 7 must be skipped, since writing it
    // would run past the four elements.
    EXPECT_EQ(byCategory[0], 90u);
    EXPECT_EQ(byCategory[2], 6u);

    TallyTestWeapon w;
    w.type = 3;
    w.rounds = 7;
    AmmoTally out;
    out.add(30, 1);
    // The three flags are, in order, whether to count the loaded rounds, whether to append instead
    // of emptying the output first, and whether to leave out excluded warheads.
    t.collectUsable(w, false, out, false, false);
    EXPECT_EQ(out.count(30), 0);  // emptied first
    EXPECT_EQ(out.count(3), 40);
    EXPECT_EQ(out.count(9), 6);
    EXPECT_EQ(out.count(2), 0);   // the weapon cannot fire it
    t.collectUsable(w, true, out, false, true);
    EXPECT_EQ(out.count(3), 47);  // with the loaded rounds
    EXPECT_EQ(out.count(9), 0);   // an excluded warhead
    t.collectUsable(w, false, out, true, false);
    // Appending adds the stock of 40 to the 47 already collected.
    EXPECT_EQ(out.count(3), 87);  // appended
    ammoTypeFacts = kept;
}

// A unit whose first member in action fires type 3 only.
class TallyUnitEnv : public FakeUnitEnv {
public:
    bool soldierUsesAmmunition(const Soldier* s, uint32_t type) const override {
        return s == user && type == 3;
    }
    const Soldier* user = nullptr;
};

TEST(AmmoTallyWeaponTest, AUnitTakesWhatItsMembersInActionCanFire) {
    TallyUnitEnv env;
    installUnitEnvironment(&env);
    {
        // The inner block destroys the unit while the environment is still installed.
        FakeUnit u;
        SoldierToken a, b;
        u.members = {soldierOf(a), soldierOf(b)};
        env.user = soldierOf(b);
        AmmoTally source, mine;
        source.add(3, 20);
        source.add(5, 9);
        EXPECT_TRUE(u.anyMemberCanUseAmmunition(3));
        EXPECT_FALSE(u.anyMemberCanUseAmmunition(5));
        // The whole stock of type 3 moves across, while type 5, which no member can fire, stays at
        // the source.
        mine.takeUsableByUnit(source, u);
        EXPECT_EQ(mine.count(3), 20);
        EXPECT_EQ(source.count(3), 0);
        EXPECT_EQ(source.count(5), 9);
        SoldierFacts out;
        out.inAction = false;
        env.soldiers[soldierOf(b)] = out;  // the one who could fire it is out of action
        EXPECT_FALSE(u.anyMemberCanUseAmmunition(3));
    }
    // The environment is a local object, so the global pointer to it must be dropped before the
    // test returns.
    installUnitEnvironment(nullptr);
}

}  // namespace
