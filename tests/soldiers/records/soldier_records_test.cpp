/*
 * Saves soldiers to memory streams, loads them back and checks that the record survives, or is
 * refused when it is cut short or holds impossible values. Loading has two steps: the constructor
 * reads the record and reports through savedRecordComplete, then resolveLinksAfterLoad turns
 * stored ids into pointers through the registries. A saved soldier is usually destroyed before his
 * record is read, because the loaded one takes over his id. The clock stands still throughout, so
 * timers stored as remaining time can be compared exactly. The smaller state record, which updates
 * a living soldier, and a hand-written record of data version 57 are covered too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/io/read_checks.h"
#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/unit.h"

namespace {

// Milliseconds, fixed at 200000 by SetUp. The time stamps given to soldiers below lie before it.
uint32_t soldierRecordsTestNow = 0;
uint32_t soldierRecordsTestClock() { return soldierRecordsTestNow; }

// Installs no world of its own, so what a soldier asks is answered by the defaults of the world
// interface unless a test installs one.
class SoldierRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loaded soldiers register under the ids in their records, so leftovers from an earlier
        // test could clash with them or be found in their place.
        clearAllIdRegistries();
        periodicTimerClock = soldierRecordsTestClock;
        soldierRecordsTestNow = 200000;
    }
    void TearDown() override {
        periodicTimerClock = nullptr;
        clearAllIdRegistries();
    }

    // Soldier type 7 and rank 3. The old-version test relies on type 7, nation 2 and branch 3 when
    // it checks what the world was asked.
    std::unique_ptr<Soldier> make(uint32_t slot) {
        SoldierUnitData unit;
        unit.side = 1;
        unit.nation = 2;
        unit.branch = 3;
        unit.level = 3;
        unit.motivation = 4;
        unit.fitness = 2;
        unit.formationA = 1;
        unit.formationB = 4;
        return Soldier::create(7, 3, slot, unit, nullptr);
    }

    // A soldier with every part of the record in use.
    std::unique_ptr<Soldier> busySoldier(Soldier* aided) {
        auto s = make(2);
        s->name = "Cpl Dunn";
        s->leadership = -2;
        s->seatIndex = -1;
        s->woundLevel = 2;
        s->timeOutOfAction = 150000;
        // One soldier stands behind three links. Null is allowed as well and is used where only
        // the gear of a busy soldier is wanted.
        s->aidedSoldier = aided;
        s->servedSoldier = aided;
        s->lastTargetSoldier = aided;
        s->posture = 2;
        s->previousPosture = 1;
        s->followUpAction = 5;
        s->crewRole = 1;
        s->pendingState = 12;
        s->shockPoints = 280;
        s->fatigue = 1234;
        s->lastFireTime = 190000;
        s->moveStartTime = 180000;
        s->rangeFactor = 1.25f;
        s->dispersionAngle = 0.01f;
        s->variantTags = {"american", "fielddivision"};
        s->destination = Vec3(10, 20, 1);
        s->aimPoint = Vec3(30, 40, 2);
        // The -1 checks that the plan's entries keep their sign through the record.
        s->firePlan = {3, -1, 5};
        s->routeCells = {7, 8, 9};
        s->routeCellsAlt = {1};
        // Queue, routes, history, ammunition, tags and attachments all hold at least one entry, so
        // their counts and contents are both exercised, not just empty lists.
        s->moveQueue.push_back(MovePoint{Vec3(11, 12, 0.5f), nullptr, nullptr});
        s->moveQueue.push_back(MovePoint{Vec3(13, 14, 0.5f), nullptr, nullptr});
        s->shotHistory.push_back(ShotRecord{Vec3(1, 2, 3), Vec3(4, 5, 6), 0.5f, 0});
        s->ammunition.add(12, 90);
        s->ammunition.add(300, 2);
        s->gear.gearFlags = 0x0101;
        s->gear.equipmentFlags[0] = 1;
        s->gear.count = 3;
        s->animation = AnimationRequest::action(kAnimAction, 18, 2, 496);
        s->attachments.push_back(std::make_unique<FigureAttachment>(4));
        s->attachments.push_back(std::make_unique<FigureAttachment>(17));
        s->actionTimer.setPeriod(5000);
        // Started 1000 ms ago with a period of 5000, so 4000 ms remain and it falls due at 204000.
        s->actionTimer.restartAt(soldierRecordsTestNow - 1000);
        return s;
    }

    // The record as a plain byte vector, so tests can compare two records, cut one short or patch
    // it before loading.
    static std::vector<uint8_t> savedBytes(const Soldier& s) {
        MemoryStream out(1024);
        s.writeSaved(out);
        return std::vector<uint8_t>(out.data(), out.data() + out.size());
    }
};

TEST_F(SoldierRecordsTest, SavedRecordRoundTripsBitExact) {
    auto aided = make(0);
    auto s = busySoldier(aided.get());
    const std::vector<uint8_t> bytes = savedBytes(*s);
    const uint64_t id = s->id;
    s.reset();  // the loaded soldier takes the id back

    MemoryStream in(uint32_t(bytes.size()));
    in.write(bytes.data(), uint32_t(bytes.size()));
    // Reading starts at the stream's position, which writing has left at the end.
    in.rewind();
    Soldier loaded(in, Soldier::kNewestDataVersion);
    ASSERT_TRUE(loaded.savedRecordComplete);
    // Nothing may be left over: a reader that stops early would make whatever follows in a save
    // file start at the wrong byte.
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(loaded.id, id);
    EXPECT_EQ(soldierRegistry.find(id), &loaded);
    loaded.resolveLinksAfterLoad();
    // The strongest check here: a field that is read wrongly or dropped changes the second record
    // even if no line below names it. It can hold for the timers because the clock has not moved
    // between the two saves.
    EXPECT_EQ(savedBytes(loaded), bytes);

    EXPECT_EQ(loaded.leadership, -2);
    EXPECT_EQ(loaded.seatIndex, -1);
    EXPECT_EQ(loaded.rank, 3);
    EXPECT_EQ(loaded.name, "Cpl Dunn");
    EXPECT_EQ(loaded.timeOutOfAction, 150000u);
    EXPECT_EQ(loaded.aidedSoldier, aided.get());
    EXPECT_EQ(loaded.servedSoldier, aided.get());
    EXPECT_EQ(loaded.level, 3u);
    EXPECT_EQ(loaded.motivation, 4u);
    EXPECT_EQ(loaded.fitness, 2u);
    EXPECT_EQ(loaded.posture, 2u);
    EXPECT_EQ(loaded.firePlan, (std::vector<int32_t>{3, -1, 5}));
    EXPECT_EQ(loaded.moveQueue.size(), 2u);
    EXPECT_EQ(loaded.attachments.size(), 2u);
    EXPECT_EQ(loaded.attachments[1]->equipmentRow, 17u);
    EXPECT_EQ(loaded.ammunition.count(12), 90);
    // A second busy soldier is built just for his gear. He takes a fresh id and is destroyed at
    // the end of the statement.
    EXPECT_EQ(loaded.gear, busySoldier(nullptr)->gear);
    EXPECT_EQ(loaded.animation.words[0], 18u);
    EXPECT_EQ(loaded.tag.formationB, 4);
    // The running action timer keeps its remaining 4000 ms.
    EXPECT_EQ(loaded.actionTimer.dueMs, soldierRecordsTestNow + 4000);
    EXPECT_EQ(loaded.loadedFromSave, 1);
}

TEST_F(SoldierRecordsTest, OutOfActionWordOnlyWhenSetAndPastTimersStoreZero) {
    auto s = make(0);
    const size_t inAction = savedBytes(*s).size();
    s->timeOutOfAction = 1;
    // The time out of action is written as a four-byte word only when it is not zero, so the
    // record's length depends on it and the reader must be told whether the word is there.
    EXPECT_EQ(savedBytes(*s).size(), inAction + 4);

    s->timeOutOfAction = 0;
    s->actionTimer.setPeriod(300);
    s->actionTimer.restartAt(soldierRecordsTestNow - 1000);  // due 700 ms ago
    // The timer fell due at 200000 - 1000 + 300 = 199300. Stored as a plain unsigned difference,
    // -700 would wrap to a wait of weeks, so a past timer stores 0 remaining.
    const std::vector<uint8_t> bytes = savedBytes(*s);
    s.reset();
    MemoryStream in(uint32_t(bytes.size()));
    in.write(bytes.data(), uint32_t(bytes.size()));
    in.rewind();
    Soldier loaded(in, Soldier::kNewestDataVersion);
    ASSERT_TRUE(loaded.savedRecordComplete);
    EXPECT_EQ(loaded.timeOutOfAction, 0u);
    EXPECT_EQ(loaded.actionTimer.dueMs, soldierRecordsTestNow);  // fires on the first tick
    EXPECT_TRUE(loaded.actionTimer.isDue());
}

TEST_F(SoldierRecordsTest, LinksResolveThroughTheRegistriesAndUnknownRankFromTheTeam) {
    Team team;
    // The team needs an id in its registry before the save, since the record holds ids and the
    // loaded soldier finds the team again by that id.
    team.issue(&team);
    auto s = make(1);
    s->team = &team;
    s->firstTeam = &team;
    s->rank = Soldier::kUnknownRank;
    auto gone = make(3);
    s->servedSoldier = gone.get();
    const std::vector<uint8_t> bytes = savedBytes(*s);
    s.reset();
    // The order matters: he must exist while the record is written, so that his id is in it, and
    // be gone before the links are resolved.
    gone.reset();  // its id now names nobody
    MemoryStream in(uint32_t(bytes.size()));
    in.write(bytes.data(), uint32_t(bytes.size()));
    in.rewind();
    Soldier loaded(in, Soldier::kNewestDataVersion);
    ASSERT_TRUE(loaded.savedRecordComplete);
    // The rank cannot be settled while reading, because the team it depends on is still only an
    // id. It is filled in once the links are resolved.
    EXPECT_EQ(loaded.rank, Soldier::kUnknownRank);
    loaded.resolveLinksAfterLoad();
    EXPECT_EQ(loaded.team, &team);
    EXPECT_EQ(loaded.firstTeam, &team);
    // An id that finds nobody becomes null, not a failed load.
    EXPECT_EQ(loaded.servedSoldier, nullptr);
    EXPECT_EQ(loaded.rank, 5);  // the default world's rank for the slot
    // The ids are kept only until they have been resolved, then released.
    EXPECT_EQ(loaded.storedLinks, nullptr);
}

TEST_F(SoldierRecordsTest, EveryCutShortRecordIsRefusedAndNothingLeaks) {
    auto aided = make(0);
    auto s = busySoldier(aided.get());
    const std::vector<uint8_t> bytes = savedBytes(*s);
    s.reset();
    // Counted after the saved soldier is gone, so only the aided one remains.
    const size_t registered = soldierRegistry.size();
    // Tries cut lengths from zero upward in steps of 3, so the cuts land inside fields as well as
    // between them without loading once for every byte.
    for (size_t cut = 0; cut < bytes.size(); cut += 3) {
        MemoryStream in(uint32_t(bytes.size()));
        in.write(bytes.data(), uint32_t(cut));
        in.rewind();
        {
            Soldier loaded(in, Soldier::kNewestDataVersion);
            EXPECT_FALSE(loaded.savedRecordComplete) << cut;
        }
        // Checked after the refused soldier is destroyed: a half-read record must not leave its id
        // registered, or the registry would keep a pointer to a dead object.
        EXPECT_EQ(soldierRegistry.size(), registered) << cut;
    }
}

// A negative fatigue is refused with its reason, in a whole record and in one
// cut short after it: the soldier never keeps a fatigue no soldier can have.
TEST_F(SoldierRecordsTest, ANegativeFatigueIsRefusedWholeOrCut) {
    auto aided = make(0);
    auto s = busySoldier(aided.get());
    std::vector<uint8_t> bytes = savedBytes(*s);
    s.reset();
    // The fatigue (1234) is followed by the last fire time (190000).
    const uint8_t pattern[8] = {0xD2, 0x04, 0, 0, 0x30, 0xE6, 0x02, 0};
    const auto found = std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern));
    ASSERT_NE(found, bytes.end());
    const size_t fatigueAt = size_t(found - bytes.begin());
    for (int32_t negative : {-1, -640034343, INT32_MIN}) {
        std::memcpy(&bytes[fatigueAt], &negative, 4);
        // The record ends right after the fatigue, eight bytes later, or not at all. The first two
        // show that the bad value does not stay in the soldier when reading fails for shortness as
        // well.
        for (size_t keep : {fatigueAt + 4, fatigueAt + 12, bytes.size()}) {
            MemoryStream in(uint32_t(bytes.size()));
            in.write(bytes.data(), uint32_t(keep));
            in.rewind();
            // The refusal text is global, so an old one is wiped before the load whose reason is
            // checked.
            clearRecordRefusal();
            Soldier loaded(in, Soldier::kNewestDataVersion);
            EXPECT_FALSE(loaded.savedRecordComplete) << negative << " " << keep;
            EXPECT_GE(loaded.fatigue, 0) << negative << " " << keep;
            if (keep == bytes.size()) EXPECT_STRNE(lastRecordRefusal(), "") << negative;
        }
    }
}

// Level, motivation, fitness, wounds and posture index tables; values their
// bit fields can hold but the tables cannot are kept inside the tables.
TEST_F(SoldierRecordsTest, TableIndexesBeyondTheTablesAreKeptInside) {
    auto s = make(0);
    // 15, 7 and 3 are the largest values of four, three and two bits. The record still loads, with
    // the level and motivation brought down from 15 to 5, the fitness from 7 to 2, the wounds from
    // 7 to 3 and the posture from 3 to 2.
    s->level = 15;
    s->motivation = 15;
    s->fitness = 7;
    s->woundLevel = 7;
    s->posture = 3;
    const std::vector<uint8_t> bytes = savedBytes(*s);
    s.reset();
    MemoryStream in(uint32_t(bytes.size()));
    in.write(bytes.data(), uint32_t(bytes.size()));
    in.rewind();
    Soldier loaded(in, Soldier::kNewestDataVersion);
    ASSERT_TRUE(loaded.savedRecordComplete);
    EXPECT_EQ(loaded.level, 5u);
    EXPECT_EQ(loaded.motivation, 5u);
    EXPECT_EQ(loaded.fitness, 2u);
    EXPECT_EQ(loaded.woundLevel, 3u);
    EXPECT_EQ(loaded.posture, 2u);
}

// The two kinds of bad data are treated differently: an unusable tag is dropped by itself and the
// rest of the record loads, while an impossible count refuses the whole record.
TEST_F(SoldierRecordsTest, HostileCountsAndTagsAreRefused) {
    auto s = make(0);
    s->variantTags = {"american", "../../etc", "a/b", "winter"};
    const std::vector<uint8_t> bytes = savedBytes(*s);
    s.reset();
    {
        MemoryStream in(uint32_t(bytes.size()));
        in.write(bytes.data(), uint32_t(bytes.size()));
        in.rewind();
        Soldier loaded(in, Soldier::kNewestDataVersion);
        ASSERT_TRUE(loaded.savedRecordComplete);
        // Tags holding path parts such as slashes or dots are left out, and the others keep their
        // order.
        EXPECT_EQ(loaded.variantTags, (std::vector<std::string>{"american", "winter"}));
    }
    // A move queue count past what a soldier can hold, at the offset the record
    // keeps it: a fresh soldier's record has an empty queue, then an empty shot
    // history, three empty id lists, u8, u32, u32, the attachment count and the tail.
    auto t = make(0);
    std::vector<uint8_t> hostile = savedBytes(*t);
    t.reset();
    // Counted back from the end: the 91-byte tail, the attachment count, two words, one byte,
    // three 16-bit list counts, the shot history count and the queue count itself, 118 bytes in
    // all. A field added to the end of the record means changing this sum.
    const size_t moveCountAt = hostile.size() - 91 - 4 - 4 - 4 - 1 - 2 - 2 - 2 - 4 - 4;
    uint32_t before = 0;
    std::memcpy(&before, &hostile[moveCountAt], 4);
    // Guards the offset: if it no longer points at the empty queue's count, the test stops here
    // instead of patching some other field.
    ASSERT_EQ(before, 0u);
    // One more than the limit, the smallest count that must fail.
    const uint32_t huge = Soldier::kMaxMovePoints + 1;
    std::memcpy(&hostile[moveCountAt], &huge, 4);
    hostile.resize(hostile.size() + 16 * huge);  // the bytes are there: the bound still refuses
    MemoryStream in(uint32_t(hostile.size()));
    in.write(hostile.data(), uint32_t(hostile.size()));
    in.rewind();
    Soldier loaded(in, Soldier::kNewestDataVersion);
    EXPECT_FALSE(loaded.savedRecordComplete);
    EXPECT_TRUE(loaded.moveQueue.empty());
}

TEST_F(SoldierRecordsTest, StateRecordMovesTheSoldierOrChangesNothing) {
    Team team;
    team.issue(&team);
    auto s = make(0);
    s->team = &team;
    s->posture = 1;
    s->woundLevel = 1;
    // Qualified because the combatant base has a position() as well.
    s->WorldObject::position = Vec3(55, 66, 2);
    s->setHeading(1.0f);
    s->fatigue = 77;
    s->ammunition.add(5, 30);
    MemoryStream out(256);
    s->writeState(out);
    const uint32_t size = out.size();

    // Each value is set to something else, so a match after reading can only come from the record.
    s->posture = 0;
    s->woundLevel = 0;
    s->team = nullptr;
    s->WorldObject::position = Vec3();
    s->setHeading(0.0f);
    s->fatigue = 0;
    s->ammunition.clear();

    // Cut short: nothing changes.
    for (uint32_t cut : {2u, 10u, size - 1}) {
        MemoryStream part(size);
        part.write(out.data(), cut);
        part.rewind();
        EXPECT_FALSE(Soldier::readStateById(part, Soldier::kNewestDataVersion)) << cut;
        EXPECT_EQ(s->posture, 0u);
        EXPECT_EQ(s->WorldObject::position, Vec3());
        EXPECT_EQ(s->team, nullptr);
    }
    // The cut copies were made from its data, so this stream is still whole and only needs to be
    // read from the start.
    out.rewind();
    ASSERT_TRUE(Soldier::readStateById(out, Soldier::kNewestDataVersion));
    EXPECT_EQ(out.remaining(), 0u);
    EXPECT_EQ(s->posture, 1u);
    EXPECT_EQ(s->woundLevel, 1u);
    EXPECT_EQ(s->team, &team);
    EXPECT_EQ(s->WorldObject::position, Vec3(55, 66, 2));
    // Compared with a tolerance because the heading goes through floating-point conversion; the
    // position above comes back exactly.
    EXPECT_NEAR(s->heading(), 1.0f, 1e-5f);
    EXPECT_EQ(s->fatigue, 77);
    EXPECT_EQ(s->ammunition.count(5), 30);
    EXPECT_EQ(s->animationSetStale, 1);

    // An unknown soldier id reads nothing further.
    MemoryStream unknown(8);
    // A state record starts with the 16-bit id that says whom it is for. No soldier has 999 here,
    // so reading stops after those two bytes and the third is left in the stream.
    writeU16(unknown, 999);
    writeU8(unknown, 1);
    unknown.rewind();
    EXPECT_FALSE(Soldier::readStateById(unknown, Soldier::kNewestDataVersion));
    EXPECT_EQ(unknown.remaining(), 1u);
}

// The world of an old file: its soldiers' uniforms are chosen again.
class SoldierRecordsOldWorld : public SoldierWorld {
public:
    uint32_t chooseUniformAgain(uint32_t type, uint32_t nation, uint32_t branch) const override {
        asked = {type, nation, branch};
        // Differs from what a soldier would have by default, so the test can tell that the uniform
        // came from this answer.
        return 7;
    }
    // Mutable because the world is asked through a const method.
    mutable std::array<uint32_t, 3> asked{};
};

// The record is written field by field in the order the reader expects for version 57, since
// writeSaved writes the newest layout. The reader must skip the parts that version lacks and fill
// them in by other means.
TEST_F(SoldierRecordsTest, DataVersion57HasNoRankUniformTagsMoveTimerOrAttachments) {
    SoldierRecordsOldWorld world;
    installSoldierWorld(&world);
    auto model = make(2);  // lends its parts' records, which no version changes
    MemoryStream s(1024);
    // Formation tag of the old width: side 1, force 2, formations 1 and 4, no soldier id.
    s.writeBits(1, 2);
    s.writeBits(2, 6);
    s.writeBits(2, 4);
    s.writeBits(5, 4);
    s.flushBits(2);
    writeU8(s, branchCodeOfBranch(3));
    model->writeMotionState(s);
    model->GameEntity::write(s);
    model->Combatant::write(s);
    s.writeBits(0, 8);  // the route task: idle, no priority or queue time before version 89
    s.flushBits(1);
    writeU32(s, 321);  // the id
    model->WorldObject::save(s);
    writeU32(s, 0);  // on foot
    // Pairs of value and width. The widths add up to 46 bits, which flushBits pads to six bytes,
    // so changing a width may also change the byte count below.
    const uint32_t bits[][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {2, 3}, {4, 4}, {3, 4},
                                {1, 3}, {0, 3}, {1, 2}, {0, 2}, {0, 5}, {0, 5}, {5, 3}, {7, 5}};
    for (const auto& b : bits) s.writeBits(b[0], b[1]);
    s.flushBits(6);
    writeU8(s, 99);
    writeU8(s, 1);
    // The last of these, 1234, is the appearance seed checked after the load.
    for (uint16_t v : {uint16_t(7), uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(1234)}) writeU16(s, v);
    for (uint32_t v : {0u, 0u, 0u, 0u, 0u, 0u, 0u}) writeU32(s, v);
    for (float v : {1.0f, 1.0f, 0.0f}) writeF32(s, v);
    s.writeString("Pvt Old");
    // Id 0 names nobody, so all the links resolve to null.
    for (int i = 0; i < 8; ++i) writeU32(s, 0);  // links
    // 2000 ms remain of a 3000 ms period. The move timer, which this version does not store, must
    // end up with the same period and due time.
    writeU32(s, 2000);  // the action timer: remaining, period
    writeU32(s, 3000);
    // Three floats, three more, then four for the rotation. Its last component is 1 and the others
    // 0, which is a quaternion for no rotation.
    for (int i = 0; i < 10; ++i) writeF32(s, i == 9 ? 1.0f : 0.0f);  // destination, aim point, rotation
    writeU8(s, 9);  // no target (kind 11 in today's numbering)
    AmmoTally().write(s);
    s.writeZeros(21);  // gear
    writeU8(s, kAnimAction);  // the raw animation form
    writeU8(s, 18);
    writeU8(s, 1);
    writeU32(s, 500);
    writeU16(s, 0);
    writeU16(s, 0);
    writeU16(s, 0);
    // From here come the empty move queue, the empty shot history, three empty lists, a byte and
    // two words, as in today's record. No attachment count stands before the 91-byte tail.
    writeU32(s, 0);
    writeU32(s, 0);
    writeU16(s, 0);
    writeU16(s, 0);
    writeU16(s, 0);
    writeU8(s, 0);
    writeU32(s, 0);
    writeU32(s, 0);
    s.writeZeros(91);
    s.rewind();

    Soldier old(s, 57);
    ASSERT_TRUE(old.savedRecordComplete);
    // Together with the complete flag, this shows that the reader took the old layout field for
    // field; a wrong width anywhere would leave bytes over or run out.
    EXPECT_EQ(s.remaining(), 0u);
    EXPECT_EQ(old.id, 321u);
    EXPECT_EQ(old.name, "Pvt Old");
    EXPECT_EQ(old.tag.force, 2u);
    EXPECT_EQ(old.tag.formationB, 4);
    EXPECT_EQ(old.leadership, 1);
    EXPECT_EQ(old.appearanceSeed, 1234u);
    EXPECT_EQ(old.rank, Soldier::kUnknownRank);  // the stored bits are not a rank yet
    EXPECT_EQ(old.uniformRow, 7u);               // chosen again
    // The type, nation and branch reach the world in this order, which means they were already
    // read when the uniform was chosen.
    EXPECT_EQ(world.asked, (std::array<uint32_t, 3>{7, 2, 3}));
    EXPECT_TRUE(old.variantTags.empty());
    EXPECT_TRUE(old.attachments.empty());
    EXPECT_EQ(old.moveTimer.periodMs, 3000u);  // a copy of the action timer
    EXPECT_EQ(old.moveTimer.dueMs, old.actionTimer.dueMs);
    EXPECT_EQ(old.target.kind, uint32_t(kTargetNoneWanted));
    EXPECT_EQ(old.animation.words[0], 18u);
    EXPECT_EQ(old.animation.fadeMs(), 500u);
    old.resolveLinksAfterLoad();
    EXPECT_EQ(old.rank, 5);  // no team to take it from
    // The world is a local of this test, so the global pointer is cleared before it goes out of
    // scope.
    installSoldierWorld(nullptr);
}

}  // namespace
