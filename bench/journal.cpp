// The event journal: posting, sorting and writing a minute's journal of 50,000
// mixed records, and reading it back.
#include <benchmark/benchmark.h>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/test_cue_record.h"

namespace {

// A stand-in of a pooled, frequent record (the soldier position's number); the carried-over
// record is the tests' sound-cue stand-in.
class BenchPosition : public PooledRecord<SoldierEventRecord> {
public:
    // Must equal the number that Setup registers for this class, since type() returns it.
    static constexpr uint8_t kType = 14;
    uint16_t x = 0, y = 0, z = 0;
    uint8_t type() const override { return kType; }
    void apply(uint32_t, uint32_t) override {}

protected:
    // The base class's fields go first, then x, y and z. readFields has to take them in the same
    // order, and it stops with false at the first read that fails.
    void writeFields(Stream& s) const override {
        SoldierEventRecord::writeFields(s);
        writeU16(s, x);
        writeU16(s, y);
        writeU16(s, z);
    }
    bool readFields(Stream& s) override {
        return SoldierEventRecord::readFields(s) && readU16(s, x) && readU16(s, y) && readU16(s, z);
    }
};

class TurnEnvironment : public BattleEnvironment {
public:
    uint32_t playMode() const override { return 1; }
};

// Prepares the journal for one benchmark. Each benchmark holds it as a function static, so it runs
// once although the library may call the function several times, and env stays alive while the
// installed pointer is in use.
struct Setup {
    TurnEnvironment env;
    Setup() {
        installBattleEnvironment(&env);
        EventJournal::registerRecordType(14, readRecordOf<BenchPosition>, sizeof(BenchPosition));
        EventJournal::registerRecordType(80, readRecordOf<journaltest::TestCueRecord>, sizeof(journaltest::TestCueRecord));
        EventJournal::reset();
    }
};

constexpr int kRecords = 50000;

// Posts the same records on every call, because the seed starts afresh. Multiples of 10 are tested
// first, giving 5000 retired records, 6428 cues from the remaining multiples of 7 and 38572
// positions.
void postMinute() {
    uint32_t seed = 12345;
    for (int i = 0; i < kRecords; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Times run from 60000 to 120999, so about one record in sixty lies beyond the 120000
        // given to carryOverAfter.
        const uint32_t t = 60000 + (seed >> 8) % 61000;  // some past the turn end
        if (i % 10 == 0) {
            auto* r = new IedRetiredRecord;
            r->time = t;
            // The index fits in 16 bits while kRecords is at most 65536; above that, subject
            // numbers would repeat.
            r->subjectId = uint16_t(i);
            EventJournal::post(r);
        } else if (i % 7 == 0) {
            auto* r = takePooledRecord<journaltest::TestCueRecord>();
            r->time = t;
            r->sound = seed;
            EventJournal::post(r);
        } else {
            auto* r = takePooledRecord<BenchPosition>();
            r->time = t;
            r->subjectId = uint16_t(i);
            r->x = uint16_t(seed);
            EventJournal::post(r);
        }
    }
}

void BM_JournalPost(benchmark::State& state) {
    static Setup setup;
    for (auto _ : state) {
        postMinute();
        // Emptying the journal is left out of the time, and keeps one pass's records from piling
        // up in the next.
        state.PauseTiming();
        EventJournal::clearCurrent();
        EventJournal::clearCarried();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JournalPost)->Unit(benchmark::kMillisecond);

void BM_JournalSortAndWrite(benchmark::State& state) {
    static Setup setup;
    MemoryStream out(1 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        postMinute();
        out.clear();
        state.ResumeTiming();
        // Carrying over comes before writing and is part of the measured time; posting is not.
        EventJournal::carryOverAfter(120000);
        EventJournal::writeCurrent(out);
        state.PauseTiming();
        EventJournal::clearCurrent();
        EventJournal::clearCarried();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JournalSortAndWrite)->Unit(benchmark::kMillisecond);

void BM_JournalRead(benchmark::State& state) {
    static Setup setup;
    // One journal is posted and written before the loop. There is no carry-over here, so records
    // past the turn end have not been split off before the write.
    postMinute();
    MemoryStream out(1 << 20);
    EventJournal::writeCurrent(out);
    EventJournal::clearCurrent();
    for (auto _ : state) {
        // Every pass reads the same bytes from the start.
        out.rewind();
        EventJournal::readCurrent(out, true);
    }
    EventJournal::clearCurrent();
}
BENCHMARK(BM_JournalRead)->Unit(benchmark::kMillisecond);

void BM_JournalRoundTrip(benchmark::State& state) {
    static Setup setup;
    MemoryStream out(1 << 20);
    for (auto _ : state) {
        // Unlike the benchmarks above, nothing is paused: posting, carrying over, writing, reading
        // and clearing all count.
        postMinute();
        out.clear();
        EventJournal::carryOverAfter(120000);
        EventJournal::writeCurrent(out);
        // The posted records are dropped before the read, so what it brings in does not mix with
        // them.
        EventJournal::clearCurrent();
        out.rewind();
        EventJournal::readCurrent(out, true);
        EventJournal::clearCurrent();
        EventJournal::clearCarried();
    }
}
BENCHMARK(BM_JournalRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
