// Game entities, identifiers, order slots and the unit's condition.
#include <gtest/gtest.h>

#include "unit_test_support.h"
#include "units/orders/order_kinds.h"
#include "units/tables/unit_condition.h"

using namespace unittest;

namespace {

// GoogleTest builds a new fixture for each test, so scope is set up before the body runs and torn
// down after the body's own units are gone. The first test depends on that fresh start: it expects
// the literal ids 1 and 2.
class EntityTest : public ::testing::Test {
protected:
    UnitTestScope scope;
};

TEST_F(EntityTest, UnitsTakeConsecutiveIdsAndSerialsAndLeaveTheRegistry) {
    auto a = std::make_unique<FakeUnit>();
    auto b = std::make_unique<FakeUnit>();
    EXPECT_EQ(a->id, 1u);
    EXPECT_EQ(b->id, 2u);
    // Serials are compared only with each other, so the test does not care where their counter
    // stands.
    EXPECT_EQ(b->serial, a->serial + 1);
    EXPECT_EQ(unitRegistry.find(1), a.get());
    // Destroying a unit has to remove its registry entry, or find(1) would hand out a dangling
    // pointer.
    a.reset();
    EXPECT_EQ(unitRegistry.find(1), nullptr);
    EXPECT_EQ(unitRegistry.find(2), b.get());
}

TEST_F(EntityTest, EntitiesAreActiveFromConstruction) {
    FakeUnit u;
    EXPECT_EQ(u.active, 1);
    EXPECT_TRUE(u.isActive());
    EXPECT_EQ(u.stateTime, UnitTestScope::now);
}

TEST_F(EntityTest, LoadedIdentifierRaisesTheCounter) {
    FakeUnit first;
    IdHandle<Unit> loaded(unitRegistry);
    // Adopting 57 moves the counter past it, so the next unit gets 58 and cannot collide with a
    // loaded id.
    loaded.adopt(57, &first);
    FakeUnit next;
    EXPECT_EQ(next.id, 58u);
    // A negative 16-bit read is no identifier and leaves the counter alone.
    IdHandle<Unit> negative(unitRegistry);
    negative.adopt(idFromWire(0xFFFF), &first);
    FakeUnit after;
    // The unit before took 58, so 59 shows that the refused value did not move the counter.
    EXPECT_EQ(after.id, 59u);
}

TEST_F(EntityTest, IdentifiersOutsideTheWireRangeAreWrittenAsNone) {
    struct Case {
        uint64_t id;
        uint16_t wire;
    };
    // 32767 is the largest positive signed 16-bit value; anything above becomes 0. Plain
    // truncation would turn 65537 into 1 and point the reader at another unit.
    for (const Case& c : {Case{1, 1}, Case{300, 0x012C}, Case{32767, 32767}, Case{32768, 0}, Case{65537, 0},
                          Case{0, 0}, Case{kNoId, 0}})
        EXPECT_EQ(idToWire(c.id), c.wire) << c.id;
    EXPECT_EQ(idFromWire(0), 0u);
    EXPECT_EQ(unitRegistry.find(idFromWire(65535)), nullptr);
}

TEST_F(EntityTest, AHandleLeavesAnEntryAnotherObjectTookOver) {
    FakeUnit keeper;
    {
        IdHandle<Unit> duplicate(unitRegistry);
        // The second handle carries keeper's id but not keeper's address. When the block ends, its
        // destructor must leave the entry alone; removal by id alone would make the living keeper
        // impossible to find.
        duplicate.adopt(keeper.id, nullptr);
    }
    EXPECT_EQ(unitRegistry.find(keeper.id), &keeper);
}

TEST_F(EntityTest, OrderKindsOfOlderFilesAreRenumbered) {
    struct Case {
        uint32_t version, stored, kind;
    };
    // The same stored number depends on the version: 14 becomes 16 at version 131 but stays 14 at
    // 140, where 15 becomes 16. At 155 both are kept.
    for (const Case& c : {Case{131, 14, 16}, Case{140, 15, 16}, Case{140, 14, 14}, Case{155, 14, 14},
                          Case{155, 15, 15}, Case{131, 13, 13}})
        EXPECT_EQ(renumberOrderKind(c.stored, c.version), c.kind) << c.version << " " << c.stored;
}

TEST_F(EntityTest, OrderSlotsWriteOnlyWhatTheirKindCarries) {
    EntityOrder none;
    MemoryStream a(16);
    none.write(a);
    EXPECT_EQ(bytesOf(a), (std::vector<uint8_t>{0}));

    EntityOrder kind20;
    kind20.kind = 20;
    kind20.unitId = 7;
    kind20.argument = 9;
    MemoryStream b(16);
    kind20.write(b);
    // One byte of kind, two of identifier and four of argument, low byte first: seven bytes in
    // all.
    EXPECT_EQ(bytesOf(b), (std::vector<uint8_t>{20, 7, 0, 9, 0, 0, 0}));

    EntityOrder move;
    move.init(3, 1234, 1.5f);
    MemoryStream c(64);
    move.write(c);
    c.rewind();
    EntityOrder back;
    ASSERT_EQ(back.read(c, kUnitRecordVersion), OrderReadResult::Ok);
    EXPECT_EQ(back.kind, 3u);
    EXPECT_EQ(back.waypoint.cell, 1234u);
    // The angle passed to init comes back as a face command inside the waypoint.
    EXPECT_EQ(back.waypoint.command.kind, uint32_t(kCommandFace));
    EXPECT_FLOAT_EQ(back.waypoint.command.angle, 1.5f);
    // Nothing may be left over: a read that took fewer bytes than write produced would shift
    // whatever follows in the stream.
    EXPECT_EQ(c.remaining(), 0u);
}

TEST_F(EntityTest, AnOrderKindBeyondTheTableLeavesTheSlotEmpty) {
    // Kind 30 with its identifier and argument: read whole, then refused.
    const uint8_t bytes[] = {30, 1, 0, 2, 0, 0, 0, 99};
    MemoryStream s(16);
    s.write(bytes, sizeof bytes);
    s.rewind();
    EntityOrder o;
    // A kind set beforehand makes the reset to 0 visible.
    o.kind = 5;
    EXPECT_EQ(o.read(s, kUnitRecordVersion), OrderReadResult::Invalid);
    EXPECT_EQ(o.kind, 0u);
    // The refused order still consumes its 1 + 2 + 4 bytes, leaving only the trailing 99, so a
    // reader stays aligned after an Invalid result.
    EXPECT_EQ(s.remaining(), 1u);
}

// Concrete entity that records its hooks: executeOrder counts calls and reports success,
// onStateChanged keeps each old and new pair in call order, and the other two overrides do
// nothing.
struct CountingEntity : GameEntity {
    CountingEntity() : GameEntity(3, 5) {}
    std::vector<std::pair<int32_t, int32_t>> changes;
    uint32_t executed = 0;
    bool executeOrder() override {
        ++executed;
        return true;
    }
    void onStateChanged(int32_t o, int32_t n) override { changes.emplace_back(o, n); }
    void update(uint32_t) override {}
    void dropCellRange(uint32_t, uint32_t, bool) override {}
};

TEST_F(EntityTest, AdvanceOrderAndSetState) {
    CountingEntity e;
    e.currentOrder.kind = 4;
    // With an empty queue the call must fail and keep the current order; the later count of 1
    // shows that it did not execute anything either.
    EXPECT_FALSE(e.advanceOrder());
    EXPECT_EQ(e.currentOrder.kind, 4u);
    EntityOrder o;
    o.kind = 20;
    e.queueOrder(o);
    EXPECT_TRUE(e.advanceOrder());
    EXPECT_EQ(e.currentOrder.kind, 20u);
    EXPECT_EQ(e.queuedOrder.kind, 0u);
    EXPECT_EQ(e.executed, 1u);
    UnitTestScope::now = 5000;
    // The entity is already in state 5, yet setting it again restamps stateTime and calls the hook
    // with 5 and 5. Equal states are not skipped.
    e.setState(5);
    EXPECT_EQ(e.stateTime, 5000u);
    EXPECT_EQ(e.changes, (std::vector<std::pair<int32_t, int32_t>>{{5, 5}}));
}

TEST_F(EntityTest, SyncOutsideNetworkPlayKeepsAnInactiveEntityWhereItIs) {
    CountingEntity e;
    e.state = 9;
    // The stream holds just the active flag, so a successful read shows that an inactive entity
    // needs no further bytes here.
    const uint8_t inactive[] = {0};
    MemoryStream s(4);
    s.write(inactive, 1);
    s.rewind();
    ASSERT_TRUE(e.readSync(s, kUnitRecordVersion));
    EXPECT_EQ(e.active, 0);
    EXPECT_EQ(e.state, 9);
}

TEST_F(EntityTest, ConditionLevelFollowsStress) {
    SoldierToken leader;
    FakeUnit u;
    u.members = {soldierOf(leader)};
    struct Case {
        uint32_t a, b, level;
    };
    // The sum of both stresses decides: 298 + 1 = 299 stays at level 0 and 299 + 1 = 300 reaches
    // 1, while 4999 + 1 and 4000 + 1000 both give level 5.
    for (const Case& c : {Case{298, 1, 0}, Case{299, 1, 1}, Case{4999, 1, 5}, Case{4000, 1000, 5}, Case{9000, 0, 6},
                          Case{100, 0, 0}}) {
        // Each case starts from level 0, not from the level the previous case left.
        u.ownConditionLevel = 0;
        u.stressA = c.a;
        u.stressB = c.b;
        u.updateCondition();
        EXPECT_EQ(u.ownConditionLevel, c.level) << c.a << "+" << c.b;
    }
}

TEST_F(EntityTest, LosingCohesionEndsTheCommandAndRegainingIsAnnounced) {
    SoldierToken leader;
    FakeUnit u;
    u.members = {soldierOf(leader)};
    u.command = UnitCommand::face(1.0f);
    u.stressA = 4000;
    u.stressB = 1000;
    u.updateCondition();
    EXPECT_EQ(u.ownConditionLevel, 5u);
    EXPECT_EQ(u.command.kind, uint32_t(kCommandNone));
    EXPECT_EQ(u.threatEvaluations, 1u);
    EXPECT_EQ(scope.env.cues, (std::vector<uint32_t>{215}));
    EXPECT_FALSE(u.canAct());
    u.stressA = 0;
    u.stressB = 1;
    u.updateCondition();
    EXPECT_EQ(u.ownConditionLevel, 0u);
    // The cue list accumulates, so the earlier 215 stays in front of the new 232.
    EXPECT_EQ(scope.env.cues, (std::vector<uint32_t>{215, 232}));
}

TEST_F(EntityTest, CanActNeedsALeaderInTheFight) {
    SoldierToken leader;
    FakeUnit u;
    EXPECT_FALSE(u.canAct());
    u.members = {soldierOf(leader)};
    EXPECT_TRUE(u.canAct());
    scope.env.soldiers[soldierOf(leader)].state = 93;
    EXPECT_FALSE(u.canAct());
    // Restoring the state first leaves inAction as the only reason for the last refusal.
    scope.env.soldiers[soldierOf(leader)].state = 0;
    scope.env.soldiers[soldierOf(leader)].inAction = false;
    EXPECT_FALSE(u.canAct());
}

TEST_F(EntityTest, CellOfMostMembersWithCrewServedWeaponsWeighing99) {
    SoldierToken s[5];
    FakeUnit u;
    for (SoldierToken& t : s) u.members.push_back(soldierOf(t));
    // Cell 8 gets its second vote before cell 7 does, so the tie is not won by whichever cell
    // reaches two first.
    const uint32_t cells[5] = {7, 8, 8, 7, 9};
    for (int i = 0; i < 5; ++i) scope.env.soldiers[soldierOf(s[i])].cell = cells[i];
    scope.env.soldiers[soldierOf(s[4])].hasCrewServedWeapon = false;
    EXPECT_EQ(u.cell(), 7u);  // 2 against 2: the first member's cell
    // The last member's single vote now counts 99 against 2 and 2.
    scope.env.soldiers[soldierOf(s[4])].hasCrewServedWeapon = true;
    EXPECT_EQ(u.cell(), 9u);
}

TEST_F(EntityTest, MsSinceLastCasualty) {
    FakeUnit u;
    UnitTestScope::now = 10000;
    EXPECT_EQ(u.msSinceLastCasualty(), 0u);
    // A casualty time ahead of the clock must give 0; an unsigned 10000 - 12000 would wrap to a
    // huge age.
    u.lastCasualtyTime = 12000;
    EXPECT_EQ(u.msSinceLastCasualty(), 0u);
    u.lastCasualtyTime = 4000;
    EXPECT_EQ(u.msSinceLastCasualty(), 6000u);
}

TEST_F(EntityTest, ConditionTableRows) {
    EXPECT_FLOAT_EQ(unitConditionTable[5].factor, 9999.0f);
    EXPECT_EQ(unitConditionTable[4].canAct, 0);
    // Ability to act does not simply fall with the level: row 4 denies it and row 6 grants it.
    EXPECT_EQ(unitConditionTable[6].canAct, 1);
    EXPECT_EQ(unitConditionTable[3].threshold, 3250u);
    // Comparing addresses shows that index 7 falls back to row 0 itself, not to a row with equal
    // values.
    EXPECT_EQ(&unitConditionRow(7), &unitConditionTable[0]);
}

}  // namespace
