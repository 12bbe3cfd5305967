// The sound-cue record: five packed bytes, positions in their steps, cue
// numbers that do not fit written as none, the older layouts read, and the
// carry-over into the next turn.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "journal/journal_test_support.h"
#include "journal/records/soldier/soldier_records.h"
#include "journal/records/sound/sound_cue_record.h"

namespace {

// Each test starts at the newest data version, so records are written and read in the current
// layout until a test sets an older one.
class SoundCueRecords : public journaltest::EnvironmentFixture {
protected:
    void SetUp() override {
        EnvironmentFixture::SetUp();
        env.setLoadedDataVersion(kNewestDataVersion);
    }
    // The cast is unchecked, so the caller must already know that the record is a sound cue.
    static const SoundCueRecord& cueOf(const RecordPtr& r) { return static_cast<const SoundCueRecord&>(*r); }
    // One record of the given fields through the queue form.
    static RecordQueue cueThroughQueue(uint32_t cue, Vec3 point, bool flag, uint32_t side) {
        RecordQueue out;
        auto* r = new SoundCueRecord;
        r->time = 61000;
        // 2048 survives this narrowing to 16 bits, so the limit of the written field takes effect
        // in writeQueue and not here.
        r->cue = uint16_t(cue);
        r->point = point;
        r->noTravelDelay = flag ? 1 : 0;
        r->excludedSide = uint8_t(side);
        out.push_back(RecordPtr(r));
        MemoryStream s(64);
        // gtest's ASSERT macros cannot be used in a function that returns a value, so the helper
        // carries on after a failure.
        EXPECT_TRUE(EventJournal::writeQueue(s, out));
        // 4 bytes of record count, 1 of type, 3 of time, then the 5 packed ones.
        EXPECT_EQ(s.size(), 4u + 1u + 3u + 5u);
        s.rewind();
        RecordQueue back;
        EXPECT_TRUE(EventJournal::readQueue(s, back));
        return back;
    }
};

TEST_F(SoundCueRecords, FivePackedBytesWithinTheirSteps) {
    RecordQueue a = cueThroughQueue(776, Vec3(0.0f, 2500.0f, 0.0f), true, 1);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(cueOf(a.front()).cue, 776);
    EXPECT_EQ(cueOf(a.front()).excludedSide, 1);
    EXPECT_EQ(cueOf(a.front()).noTravelDelay, 1);
    // The range -1000 to 9001 is cut into 2047 steps of about 4.8857. x 0 lies 204.68 steps up,
    // rounds to 205 and comes back as 205 * 4.8857 - 1000, about 1.57.
    EXPECT_NEAR(cueOf(a.front()).point.x, 1.5657f, 1e-3f);  // x 0 comes back at its step
    EXPECT_NEAR(cueOf(a.front()).point.y, 2500.0f, 10001.0f / 2047.0f / 2.0f);
    EXPECT_NEAR(cueOf(a.front()).point.z, 0.0f, 1e-4f);

    RecordQueue b = cueThroughQueue(2048, Vec3(100.0f, 100.0f, 5000.0f), false, 2);
    EXPECT_EQ(cueOf(b.front()).cue, 0) << "a cue number the field cannot hold is written as none";
    // A height of 5000 is more than the code can express, so it comes back at the upper limit of
    // about 3050.
    EXPECT_NEAR(cueOf(b.front()).point.z, std::pow(1.9f, 12.5f) - 1.0f, 1.0f) << "the height code's top";
}

TEST_F(SoundCueRecords, OlderLayoutsAreRead) {
    struct Case {
        uint32_t version;
        uint32_t bytes, idBits, mapBits, codeBits;
        float mapMax;
        bool ignoredBits;
    };
    // Versions come in pairs, the newest and oldest tested for each layout. The bits add up to the
    // byte count: version 92 has 12 + 2 + 1 + 12 + 12 + 6 = 45 bits in 6 bytes, and version 64 has
    // 11 more, 56 bits in 7.
    const Case cases[] = {{146, 5, 10, 11, 5, 9001.0f, false}, {131, 5, 10, 11, 5, 9001.0f, false},
                          {130, 5, 10, 11, 5, 5000.0f, false}, {93, 5, 10, 11, 5, 5000.0f, false},
                          {92, 6, 12, 12, 6, 5000.0f, false},  {65, 6, 12, 12, 6, 5000.0f, false},
                          {64, 7, 12, 12, 6, 5000.0f, true},   {36, 7, 12, 12, 6, 5000.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        MemoryStream s(32);
        writeValues(s, uint32_t(1), uint8_t(80), uint8_t(0), uint16_t(5000));
        s.writeBits(500, c.idBits);
        // All ones, so that a reader which failed to skip them would get side 3 instead of 1.
        if (c.ignoredBits) s.writeBits(0x7FF, 11);
        s.writeBits(1, 2);
        s.writeBits(1, 1);
        s.writeQuantized(c.mapBits, 300.0f, -1000.0f, c.mapMax);
        s.writeQuantized(c.mapBits, 400.0f, -1000.0f, c.mapMax);
        s.writeQuantized(c.codeBits, 1.0f, 1.0f, 1.9f);
        ASSERT_TRUE(s.flushBits(c.bytes));
        s.rewind();
        env.setLoadedDataVersion(c.version);
        RecordQueue back;
        ASSERT_TRUE(EventJournal::readQueue(s, back));
        // The reader must use up exactly the bytes of its layout, or the next record of a longer
        // queue would start at the wrong place.
        EXPECT_EQ(s.remaining(), 0u);
        EXPECT_EQ(cueOf(back.front()).cue, 500);
        EXPECT_EQ(cueOf(back.front()).excludedSide, 1);
        EXPECT_EQ(cueOf(back.front()).noTravelDelay, 1);
        // The coarsest step is 10001 / 2047, about 4.89, so rounding moves a coordinate by at most
        // 2.45.
        EXPECT_NEAR(cueOf(back.front()).point.x, 300.0f, 3.0f);
        EXPECT_NEAR(cueOf(back.front()).point.y, 400.0f, 3.0f);
        EXPECT_NEAR(cueOf(back.front()).point.z, 0.0f, 1e-4f);
    }
    // Below 36 the fields are whole: from 16 a word is skipped, from 22 flag and side follow.
    for (uint32_t version : {15u, 21u, 22u}) {
        MemoryStream s(32);
        writeValues(s, uint32_t(1), uint8_t(80), uint8_t(0), uint16_t(5000), uint16_t(321), Vec3(1.0f, 2.0f, 3.0f));
        if (version >= 16) writeU16(s, 0xFFFF);
        // The flag is written as 7 but expected back as 1, since a nonzero byte is reduced to a
        // plain yes.
        if (version >= 22) writeValues(s, uint8_t(7), uint8_t(0));
        s.rewind();
        env.setLoadedDataVersion(version);
        RecordQueue back;
        ASSERT_TRUE(EventJournal::readQueue(s, back)) << version;
        EXPECT_EQ(s.remaining(), 0u) << version;
        EXPECT_EQ(cueOf(back.front()).cue, 321);
        EXPECT_EQ(cueOf(back.front()).noTravelDelay, version >= 22 ? 1 : 0);
        // Files below 22 hold neither field, and the reader fills in flag 0 and side 2.
        EXPECT_EQ(cueOf(back.front()).excludedSide, version >= 22 ? 0 : 2);
        EXPECT_FLOAT_EQ(cueOf(back.front()).point.z, 3.0f);
    }
}

TEST_F(SoundCueRecords, ACueAfterTheTurnCarriesOverWhileOtherRecordsAreHeldAtTheEnd) {
    postSoundCueRecord(125000, 42, Vec3(5.0f, 5.0f, 0.0f), false, 2);
    postSoundCueRecord(110000, 43, Vec3(5.0f, 5.0f, 0.0f), false, 2);
    auto* position = takePooledRecord<SoldierPositionRecord>();
    position->time = 121000;
    position->subjectId = 3;
    EventJournal::post(position);
    // With the end at 120000, cue 42 moves to the carried queue with its record, cue 43 stays, and
    // the position of 121000 stays too but has its time pulled back to 120000.
    EventJournal::carryOverAfter(120000);
    ASSERT_EQ(carriedEventQueue.size(), 1u);
    EXPECT_EQ(cueOf(carriedEventQueue.front()).cue, 42);
    ASSERT_EQ(currentEventQueue.size(), 2u);
    EXPECT_EQ(currentEventQueue.back()->type(), SoldierPositionRecord::kType);
    EXPECT_EQ(currentEventQueue.back()->time, 120000u);
    EXPECT_NE(EventJournal::recordPool(SoundCueRecord::kType), nullptr);
}

}  // namespace
