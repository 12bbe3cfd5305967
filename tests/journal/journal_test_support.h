// A test environment for the journal and the battle, and two test record classes
// that stand in the type numbers of the soldier position (pooled) and the sound
// cue (pooled, carries over) while those classes are not built.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/time/periodic_timer.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/records/soldier/soldier_records.h"
#include "journal/records/sound/sound_cue_record.h"
#include "journal/test_cue_record.h"

namespace journaltest {

class TestEnvironment : public BattleEnvironment {
public:
    uint32_t mode = 1;
    uint32_t stored = 1;
    uint32_t side = 0;
    bool host = false;
    bool client = false;
    uint32_t wall = 1000;
    uint32_t frameDelta = 16;
    bool running = true;
    uint32_t allowance = 950;
    uint32_t lag = 0;
    struct Sent {
        uint16_t code;
        std::vector<uint8_t> payload;
        bool urgent;
    };
    std::vector<Sent> sent;
    int briefings = 0, identityScreens = 0, saveScreens = 0;
    bool shadows = false, brightNights = false;
    bool purchase = false;

    uint32_t wallClock() const override { return wall; }
    uint32_t frameDeltaMs() const override { return frameDelta; }
    uint32_t gameDelta = 0;
    uint32_t gameDeltaMs() const override { return gameDelta; }
    void setGameDelta(uint32_t ms) override { gameDelta = ms; }
    bool programRunning() const override { return running; }
    uint32_t playMode() const override { return mode; }
    uint32_t storedPlayMode() const override { return stored; }
    uint32_t localSide() const override { return side; }
    void setLocalSide(uint32_t s) override { side = s; }
    bool hasHostConnection() const override { return host; }
    bool hasClientConnection() const override { return client; }
    void sendNetMessage(uint16_t code, MemoryStream* payload, bool urgent) override {
        Sent m{code, {}, urgent};
        if (payload) m.payload.assign(payload->data(), payload->data() + payload->size());
        sent.push_back(std::move(m));
    }
    uint32_t lagAllowance() const override { return allowance; }
    void setLagAllowance(uint32_t v) override { allowance = v; }
    uint32_t lagFlag() const override { return lag; }
    void setLagFlag(uint32_t v) override { lag = v; }
    void showBriefing() override { ++briefings; }
    void showPlayerIdentityScreen() override { ++identityScreens; }
    void openTurnFileSaveScreen() override { ++saveScreens; }
    bool shadowsSwitch() const override { return shadows; }
    bool brightNightsSwitch() const override { return brightNights; }
    bool purchaseBattle() const override { return purchase; }
    // The frame rates the battle's adaptive detail follows (0: none timed yet).
    float fps = 0.0f, slowFps = 0.0f;
    uint32_t rendering = 3;
    float detailDistance = -1.0f;
    float framesPerSecond(uint32_t) const override { return fps; }
    float framesPerSecondOver(uint32_t) const override { return slowFps; }
    uint32_t renderingSetting() const override { return rendering; }
    void setDetailDistance(float d) override { detailDistance = d; }
};

// Installs a TestEnvironment for the test's length and leaves the journal empty.
// The periodic timers and job budgets read the same clocks.
class EnvironmentFixture : public ::testing::Test {
protected:
    TestEnvironment env;
    static inline TestEnvironment* current = nullptr;
    void SetUp() override {
        current = &env;
        installBattleEnvironment(&env);
        periodicTimerClock = [] { return current->gameTime(); };
        periodicWallClock = [] { return current->wallClock(); };
        EventJournal::reset();
    }
    void TearDown() override {
        EventJournal::reset();
        installBattleEnvironment(nullptr);
        periodicTimerClock = nullptr;
        periodicWallClock = nullptr;
        current = nullptr;
    }
};

// A pooled record with one u16 field (the number of the soldier position).
class TestPositionRecord : public PooledRecord<SoldierEventRecord> {
public:
    static constexpr uint8_t kType = 14;
    uint8_t type() const override { return kType; }
    void apply(uint32_t, uint32_t) override { ++applied; }
    static int applied;
};
inline int TestPositionRecord::applied = 0;

// Registers both test classes for the scope and recreates the pools.
class TestRecordTypes {
public:
    TestRecordTypes() {
        before14 = EventJournal::registerRecordType(14, readRecordOf<TestPositionRecord>,
                                                    sizeof(TestPositionRecord));
        before80 = EventJournal::registerRecordType(80, readRecordOf<TestCueRecord>, sizeof(TestCueRecord));
        EventJournal::reset();
    }
    ~TestRecordTypes() {
        EventJournal::reset();
        EventJournal::registerRecordType(14, before14, sizeof(SoldierPositionRecord));
        EventJournal::registerRecordType(80, before80, sizeof(SoundCueRecord));
        EventJournal::reset();
    }

private:
    RecordReader before14, before80;
};

inline TestPositionRecord* postPosition(uint32_t time, uint16_t soldier) {
    auto* r = takePooledRecord<TestPositionRecord>();
    r->time = time;
    r->subjectId = soldier;
    EventJournal::post(r);
    return r;
}

inline TestCueRecord* postCue(uint32_t time, uint32_t sound) {
    auto* r = takePooledRecord<TestCueRecord>();
    r->time = time;
    r->sound = sound;
    EventJournal::post(r);
    return r;
}

// Writes the queue as the journal stores it and reads it back. The reader must
// take every byte and give back as many records. `bytes` receives the size written.
inline RecordQueue roundTripQueue(const RecordQueue& queue, uint32_t* bytes = nullptr) {
    MemoryStream s(1024);
    EXPECT_TRUE(EventJournal::writeQueue(s, queue));
    if (bytes) *bytes = s.size();
    s.rewind();
    RecordQueue back;
    EXPECT_TRUE(EventJournal::readQueue(s, back));
    EXPECT_EQ(back.size(), queue.size());
    EXPECT_EQ(s.remaining(), 0u);
    return back;
}

// The same for records made by the test; the queue takes them over.
inline RecordQueue roundTripQueue(std::vector<EventRecord*> records, uint32_t* bytes = nullptr) {
    RecordQueue out;
    for (EventRecord* r : records) out.push_back(RecordPtr(r));
    return roundTripQueue(out, bytes);
}

// A new record of class T at the given time, about the given subject.
template <class T>
T* newRecordAt(uint32_t time, uint16_t subject = 0) {
    T* r = new T;
    r->time = time;
    if constexpr (requires { r->subjectId; }) r->subjectId = subject;
    return r;
}

}  // namespace journaltest
