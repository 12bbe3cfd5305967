// The event journal: posting order, carry-over, the queue's stream form (also as
// network batches with a fixed time), pools, and damaged queues.
#include "journal_test_support.h"

#include "core/block_pool.h"
#include "units/id_registry.h"

using namespace journaltest;

namespace {

class JournalTest : public EnvironmentFixture {
protected:
    TestRecordTypes types;

    // (type, time, field) of each record of a queue.
    static std::vector<std::tuple<int, uint32_t, uint32_t>> contents(const RecordQueue& q) {
        // Flattens a queue into plain tuples, so that order, times and contents can be compared in
        // one step. The third value is the soldier id of a position record or the sound of a cue,
        // and stays 0 for other types.
        std::vector<std::tuple<int, uint32_t, uint32_t>> out;
        for (const RecordPtr& r : q) {
            uint32_t field = 0;
            if (auto* p = dynamic_cast<TestPositionRecord*>(r.get())) field = p->subjectId;
            if (auto* c = dynamic_cast<TestCueRecord*>(r.get())) field = c->sound;
            out.emplace_back(r->type(), r->time, field);
        }
        return out;
    }
};

// An empty queue is written as its record count alone.
TEST_F(JournalTest, EmptyQueueIsFourBytes) {
    MemoryStream s(64);
    ASSERT_TRUE(EventJournal::writeCurrent(s));
    EXPECT_EQ(s.size(), 4u);
    s.rewind();
    EXPECT_TRUE(EventJournal::readCarried(s, true));
    EXPECT_TRUE(carriedEventQueue.empty());
}

TEST_F(JournalTest, CarryOverSortsStablyCarriesCuesAndClampsTheRest) {
    // In this mode the queue is cut at the turn's end. Modes 0 and 4, tested further down, only
    // sort.
    env.mode = 1;
    postPosition(70000, 1);
    postCue(65000, 7);
    postPosition(30000, 2);
    postPosition(30000, 3);  // equal times keep posting order
    postCue(50000, 8);
    postPosition(30000, 4);
    // The two records past 60000 are treated differently. The position at 70000 is pulled back to
    // 60000 and stays in this turn, while the cue at 65000 moves to the carried queue with its
    // time unchanged.
    EventJournal::carryOverAfter(60000);
    using T = std::tuple<int, uint32_t, uint32_t>;
    EXPECT_EQ(contents(currentEventQueue),
              (std::vector<T>{{14, 30000, 2}, {14, 30000, 3}, {14, 30000, 4}, {80, 50000, 8}, {14, 60000, 1}}));
    EXPECT_EQ(contents(carriedEventQueue), (std::vector<T>{{80, 65000, 7}}));
    // The next turn merges the carried cue in time order.
    EventJournal::clearCurrent();
    // Posted out of order on purpose: the carried cue at 65000 has to land between 64000 and
    // 120000. The record at 120000 lies exactly on the limit and keeps its time.
    postPosition(120000, 5);
    postPosition(64000, 6);
    EventJournal::carryOverAfter(120000);
    EXPECT_EQ(contents(currentEventQueue),
              (std::vector<T>{{14, 64000, 6}, {80, 65000, 7}, {14, 120000, 5}}));
    EXPECT_TRUE(carriedEventQueue.empty());
}

TEST_F(JournalTest, ContinuousModesOnlySort) {
    for (uint32_t mode : {0u, 4u}) {
        SCOPED_TRACE(mode);
        env.mode = mode;
        // Both queues are global and outlive a pass of the loop, so the second mode would
        // otherwise start with the records of the first.
        EventJournal::clearCurrent();
        EventJournal::clearCarried();
        postCue(1000, 1);
        // Put into the carried queue by hand, because posting fills the current queue.
        auto* carried = takePooledRecord<TestCueRecord>();
        carried->time = 2000;
        carried->sound = 2;
        carriedEventQueue.push_back(RecordPtr(carried));
        postPosition(90000, 3);
        postCue(80000, 4);
        EventJournal::carryOverAfter(60000);
        using T = std::tuple<int, uint32_t, uint32_t>;
        // Records at 80000 and 90000 lie past the limit of 60000, yet they are neither clamped nor
        // moved, and the carried cue is not merged in.
        EXPECT_EQ(contents(currentEventQueue), (std::vector<T>{{80, 1000, 1}, {80, 80000, 4}, {14, 90000, 3}}));
        EXPECT_EQ(contents(carriedEventQueue), (std::vector<T>{{80, 2000, 2}}));
    }
}

TEST_F(JournalTest, RoundTripAndReadRecordsAreNeverPooled) {
    postPosition(1234567, 300);
    postCue(5, 99);
    FreeListPool* pool = EventJournal::recordPool(14);
    ASSERT_NE(pool, nullptr);
    MemoryStream s(256);
    ASSERT_TRUE(EventJournal::writeCurrent(s));
    // The count takes 4 bytes. The position record has a type byte, three bytes of time and a
    // two-byte id; the cue has the same type and time but a four-byte sound.
    EXPECT_EQ(s.size(), 4u + (1 + 3 + 2) + (1 + 3 + 4));
    EventJournal::clearCurrent();
    const uint32_t freeBefore = pool->freeCount();
    // Clearing the queue returns posted records to their pool, so all 512 are free here.
    EXPECT_EQ(freeBefore, 512u);  // the posted records went back
    s.rewind();
    ASSERT_TRUE(EventJournal::readCurrent(s, true));
    using T = std::tuple<int, uint32_t, uint32_t>;
    EXPECT_EQ(contents(currentEventQueue), (std::vector<T>{{14, 1234567, 300}, {80, 5, 99}}));
    // Records read from a stream are allocated outside the pool and marked so. Releasing them must
    // follow that mark, or the free count checked below would rise above 512.
    for (const RecordPtr& r : currentEventQueue) EXPECT_EQ(r->fromPool, 0);
    EventJournal::clearCurrent();
    EXPECT_EQ(pool->freeCount(), freeBefore);  // deleted, not given to the pool
}

TEST_F(JournalTest, BatchWithFixedTimeCarriesNoTimes) {
    postPosition(100, 1);
    postPosition(200, 2);
    MemoryStream s(64);
    // While a fixed time is set, a record is written as its type byte and its two-byte id only.
    // The same setting must still be in force when reading, since it fixes the record layout and
    // supplies the time.
    journalFixedTime = 4242;
    ASSERT_TRUE(EventJournal::writeCurrent(s));
    EXPECT_EQ(s.size(), 4u + 2 * 3);
    EventJournal::clearCurrent();
    s.rewind();
    ASSERT_TRUE(EventJournal::readCurrent(s, false));
    // The fixed time is global, so it is reset before anything else writes or reads a queue in the
    // ordinary form.
    journalFixedTime = kNoFixedTime;
    // The posted times 100 and 200 are gone, and both records carry the batch's time.
    for (const RecordPtr& r : currentEventQueue) EXPECT_EQ(r->time, 4242u);
}

TEST_F(JournalTest, TimesPastTheTwentyFourBitFieldAreRefused) {
    postPosition(kLargestRecordTime, 1);
    MemoryStream ok(64);
    EXPECT_TRUE(EventJournal::writeCurrent(ok));
    // 16777216 is 2 to the power 24, the first value that three bytes cannot hold. The earlier,
    // valid record is still queued ahead of it, so the times must all be checked before the first
    // byte goes out.
    postPosition(16777216u, 2);
    MemoryStream s(64);
    EXPECT_FALSE(EventJournal::writeCurrent(s));
    EXPECT_EQ(s.size(), 0u);  // nothing half-written
    // In a batch the records carry no time, so the record time does not matter.
    journalFixedTime = 100;
    EXPECT_TRUE(EventJournal::writeCurrent(s));
    journalFixedTime = kNoFixedTime;
}

// The bytes start with a four-byte count, low byte first, followed by the records. 0xFFFFFFFF is
// therefore -1 and gives an empty queue without an error. The second row claims 16 records with
// only six bytes left and is refused before any is made. In the third row the valid record ahead
// of the bad type stays in the queue, so a failed read can leave records behind.
TEST_F(JournalTest, DamagedQueuesFailCleanly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        size_t records;
    } cases[] = {
        {"negative count reads nothing", {0xFF, 0xFF, 0xFF, 0xFF}, true, 0},
        {"count beyond the bytes left", {0x10, 0, 0, 0, 73, 0, 0, 1, 0, 5}, false, 0},
        {"unknown type stops", {2, 0, 0, 0, 73, 0, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0}, false, 1},
        {"type of 128 or more is negative", {1, 0, 0, 0, 0x80, 0, 0, 0}, false, 0},
        {"type 0", {1, 0, 0, 0, 0, 0, 0, 0}, false, 0},
        {"truncated record", {1, 0, 0, 0, 73, 0, 0, 1, 5}, false, 0},
        {"short count", {1, 0}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, because the size check must count only what this read added.
        EventJournal::clearCurrent();
        MemoryStream s(64);
        s.write(c.bytes.data(), uint32_t(c.bytes.size()));
        s.rewind();
        EXPECT_EQ(EventJournal::readCurrent(s, true), c.ok);
        EXPECT_EQ(currentEventQueue.size(), c.records);
    }
}

// A queue of `count` position records of soldier 5 as a stream holds it: with
// the record times (a saved queue, 6 bytes each) or without (a network batch,
// 3 bytes each).
std::vector<uint8_t> positionQueue(uint32_t count, bool withTimes) {
    // The count goes out low byte first, as the reader expects it.
    std::vector<uint8_t> bytes = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
    bytes.reserve(4 + size_t(count) * 6);
    for (uint32_t i = 0; i < count; ++i) {
        bytes.push_back(TestPositionRecord::kType);
        // The three time bytes are left out for a batch, where the fixed time takes their place.
        if (withTimes) bytes.insert(bytes.end(), {0, 0, 1});
        bytes.insert(bytes.end(), {5, 0});
    }
    return bytes;
}

TEST_F(JournalTest, QueuesLongerThanTheGameWritesAreRefusedBeforeTheirRecordsAreMade) {
    struct Case {
        const char* what;
        uint32_t count;
        bool batch;
        bool ok;
    };
    // The bounds differ by form, and a batch exactly at its bound still has to pass.
    const Case cases[] = {
        {"a saved queue one past the bound", kMaxQueueRecords + 1, false, false},
        {"a batch at the bound", kMaxBatchRecords, true, true},
        {"a batch one past the bound", kMaxBatchRecords + 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventJournal::clearCurrent();
        const std::vector<uint8_t> bytes = positionQueue(c.count, !c.batch);
        MemoryStream s(uint32_t(bytes.size()));
        s.write(bytes.data(), uint32_t(bytes.size()));
        s.rewind();
        // The setting must match the bytes: with a fixed time the reader takes three bytes per
        // record, without one it takes six. It is reset straight after the read, so the next case
        // starts from the ordinary form.
        journalFixedTime = c.batch ? 777 : kNoFixedTime;
        EXPECT_EQ(EventJournal::readCurrent(s, true), c.ok);
        journalFixedTime = kNoFixedTime;
        // A refused queue leaves nothing behind, unlike one that breaks off at a bad record,
        // because its count is checked before any record is made.
        EXPECT_EQ(currentEventQueue.size(), c.ok ? size_t(c.count) : 0u);
    }

    // What would not read back is not written either.
    EventJournal::clearCurrent();
    // The loop includes its upper limit, so it posts one record more than a batch may hold.
    for (uint32_t i = 0; i <= kMaxBatchRecords; ++i) postPosition(10, 5);
    MemoryStream out(64);
    journalFixedTime = 10;
    EXPECT_FALSE(EventJournal::writeCurrent(out));
    journalFixedTime = kNoFixedTime;
    EXPECT_EQ(out.size(), 0u);
    // The very same records pass once the fixed time is gone, so the bound depends on the form in
    // which the queue is written.
    EXPECT_TRUE(EventJournal::writeCurrent(out)) << "a saved queue holds more";
    EventJournal::clearCurrent();
}

// A battle that only notes which IEDs it was asked to retire, and whose permission to post is
// switched by the test.
class RecordingBattle : public JournalBattle {
public:
    bool posts = false;
    std::vector<Ied*> retired;
    bool mayPost() const override { return posts; }
    void retireIed(Ied* ied) override { retired.push_back(ied); }
};

TEST_F(JournalTest, IedRetiredRecordMovesTheRegisteredIed) {
    RecordingBattle battle;
    // Posting needs both a battle and that battle's consent, so the answer turns true only after
    // the third step.
    EXPECT_FALSE(EventJournal::mayPost());  // no battle
    journalBattle = &battle;
    EXPECT_FALSE(EventJournal::mayPost());
    battle.posts = true;
    EXPECT_TRUE(EventJournal::mayPost());
    clearAllIdRegistries();
    auto* ied = reinterpret_cast<Ied*>(&battle);  // only its address is used
    iedRegistry.add(5, ied);
    // Only id 5 is registered. Ids 0 and 6 lead to no object, so their records must be applied
    // without any effect.
    for (uint16_t id : {5, 0, 6}) {
        auto* r = new IedRetiredRecord;
        r->time = 10;
        r->subjectId = id;
        EventJournal::post(r);
    }
    // The records go through a stream before they are applied, so the subject id has to survive
    // writing and reading as well.
    MemoryStream s(64);
    ASSERT_TRUE(EventJournal::writeCurrent(s));
    s.rewind();
    ASSERT_TRUE(EventJournal::readCarried(s, true));
    ASSERT_EQ(carriedEventQueue.size(), 3u);
    for (const RecordPtr& r : carriedEventQueue) r->apply(r->time, 100);
    // Three records were applied but the battle was called once, with the address found under id
    // 5.
    EXPECT_EQ(battle.retired, std::vector<Ied*>{ied});
    // The global pointer refers to a local object and must be cleared before that goes out of
    // scope. The registry holds the same address, so it is emptied too.
    journalBattle = nullptr;
    clearAllIdRegistries();
}

TEST_F(JournalTest, VehicleAndProjectileSubjectsUseTheirCompactForms) {
    // The local types supply a type number and an empty apply, and their using lines let the test
    // call the field functions directly, without the record's type and time around them.
    class V : public VehicleMountEventRecord {
    public:
        uint8_t type() const override { return 48; }
        void apply(uint32_t, uint32_t) override {}
        using VehicleMountEventRecord::readFields;
        using VehicleMountEventRecord::writeFields;
    };
    class P : public ProjectileEventRecord {
    public:
        uint8_t type() const override { return 53; }
        void apply(uint32_t, uint32_t) override {}
        using ProjectileEventRecord::readFields;
        using ProjectileEventRecord::writeFields;
    };
    // An id below 128 takes one byte and a larger one two, so 127 and 128 stand on either side of
    // the change. 32767 is the largest value of 15 bits, which leaves one bit of the two bytes to
    // tell the forms apart. The mount index adds one more byte.
    for (uint16_t id : {0, 127, 128, 300, 32767}) {
        V v;
        v.subjectId = id;
        v.mountIndex = 3;
        MemoryStream s(16);
        v.writeFields(s);
        EXPECT_EQ(s.size(), (id < 128 ? 1u : 2u) + 1u);
        s.rewind();
        V back;
        ASSERT_TRUE(back.readFields(s));
        EXPECT_EQ(back.subjectId, id);
        EXPECT_EQ(back.mountIndex, 3);
    }
    P p;
    // The three bytes all differ, so a lost or swapped byte would show in the value read back.
    p.subjectId = 0xABCDEF;
    MemoryStream s(16);
    p.writeFields(s);
    EXPECT_EQ(s.size(), 3u);
    s.rewind();
    P back;
    ASSERT_TRUE(back.readFields(s));
    EXPECT_EQ(back.subjectId, 0xABCDEFu);
}

}  // namespace
