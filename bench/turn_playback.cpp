// The replay of a computed minute: a journal like the one a company-sized
// battle posts in one minute (150 soldiers: 9,000 positions, 1,500 headings,
// 750 animations, and 3,000 sound cues), played back in 500 ms slices onto
// stand-in soldiers, and a seek from the turn's end back to 45 s into it.
// Reports the journal's bytes per minute.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "battle/turns/turn_playback.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/records/soldier/soldier_records.h"
#include "journal/records/sound/sound_cue_record.h"

namespace {

// Times are in milliseconds of game time, so the turn is 60 s long.
constexpr uint32_t kTurnStart = 60000, kTurnEnd = 120000;
constexpr uint16_t kSoldiers = 150;

// Keeps the last position, heading, posture and animation it was given and ignores the rest, so
// that the replay's time goes to the journal and not to the soldiers.
struct BenchSoldier : SoldierRecordSubject {
    Vec3 position;
    float heading = 0.0f;
    uint8_t posture = 0;
    AnimationRequest animation;
    uint32_t side() const override { return 0; }
    void takeMotionSample(uint32_t, const Vec3& p) override { position = p; }
    void setHeading(float h) override { heading = h; }
    void applyAnimation(uint8_t p, const AnimationRequest& r) override {
        posture = p;
        animation = r;
    }
    void setPose(float h, const Vec3& p, const FigureMotionState&) override {
        heading = h;
        position = p;
    }
    void groundTilt(bool, uint32_t) override {}
    void deactivate() override {}
    void setCarrier(Vehicle*) override {}
    void replaceFirstWeapon(Item*) override {}
    void setGrenadeItem(Grenade*) override {}
    void setActivityState(uint8_t) override {}
    void setPosture(uint8_t p) override { posture = p; }
    void setWound(uint8_t, uint32_t) override {}
    uint32_t outOfActionMs() const override { return 0; }
    void setTeam(Team*) override {}
    void setAmmunition(const AmmoTally&) override {}
    void setWeapons(Item* const[3]) override {}
    void setExertion(uint32_t) override {}
};

std::vector<BenchSoldier>& benchSoldiers() {
    // One slot more than there are soldiers, since their ids run from 1 to 150 and index the
    // vector directly.
    static std::vector<BenchSoldier> soldiers(kSoldiers + 1);
    return soldiers;
}

// Of the host's state just the clock is kept. The calls that would compute a turn do nothing,
// because the journal played here is already complete.
class BenchPlaybackHost : public TurnPlaybackHost {
public:
    uint32_t clock = kTurnStart;
    uint32_t gameTime() const override { return clock; }
    void setGameTime(uint32_t ms) override { clock = ms; }
    void setGameDelta(uint32_t) override {}
    ReplayKind replayKind() const override { return ReplayKind::Turn; }
    bool executionRow() const override { return true; }
    // Passed on to the journal's own flag, unlike the other notices, which are dropped.
    void holdSounds(bool hold) override { journalSoundHold = hold; }
    void advancePresentation(uint32_t, uint32_t) override {}
    void finishPlayback(bool) override {}
    void restoreTurnStart() override {}
    void writeTurnStart() override {}
    void postTurnStartRecords() override {}
    void computeStep(uint32_t) override {}
    void finishComputedTurn(uint32_t) override {}
};

// Per soldier a position every second, a heading every 6 s and an animation
// every 12 s; a sound cue every 20 ms somewhere.
void postBenchMinute() {
    EventJournal::clearCurrent();
    // 3,000 ticks of 20 ms. Time only rises, so the records are posted in order, and the first
    // tick, 60000, divides by 40 and by 80 and so posts a record of every kind.
    for (uint32_t t = kTurnStart; t < kTurnEnd; t += 20) {
        // Walks through the soldiers one per tick and starts over after 150 ticks, or 3 s.
        const uint16_t s = uint16_t(1 + (t / 20) % kSoldiers);
        const float f = float(t - kTurnStart) * 0.001f;
        for (uint16_t k = 0; k < 3; ++k) {
            auto* p = takePooledRecord<SoldierPositionRecord>();
            p->time = t;
            // Three soldiers a third of the company apart. At the first tick s is 1, which gives
            // ids 2, 52 and 102; over the 3 s round each soldier is met three times, once a
            // second.
            p->subjectId = uint16_t(1 + (s + k * 50) % kSoldiers);
            p->position = Vec3(500.0f + f * float(k + 1), 300.0f + float(s), 0.0f);
            EventJournal::post(p);
        }
        if (t % 40 == 0) {
            auto* h = takePooledRecord<SoldierHeadingRecord>();
            h->time = t;
            h->subjectId = s;
            h->heading = f;
            EventJournal::post(h);
        }
        if (t % 80 == 0) {
            auto* a = takePooledRecord<SoldierAnimationRecord>();
            a->time = t;
            a->subjectId = s;
            a->request.category = 0;
            a->request.target = Vec3(510.0f, 310.0f, 0.0f);
            EventJournal::post(a);
        }
        postSoundCueRecord(t, 0, Vec3(500.0f, 300.0f, 0.0f), false, 2);
    }
    // The last tick is at 119980, so no record posted here lies beyond the turn's end.
    EventJournal::carryOverAfter(kTurnEnd);
}

// Each benchmark holds one of these as a static, so its journal is posted once, however often the
// library calls the function to settle the iteration count. The static also keeps env alive, whose
// address stays installed after the constructor.
struct PlaybackSetup {
    BattleEnvironment env;
    PlaybackSetup() {
        installBattleEnvironment(&env);
        soldierRecordLinks.find = [](uint16_t id) -> SoldierRecordSubject* {
            return id <= kSoldiers ? &benchSoldiers()[id] : nullptr;
        };
        // Another benchmark's setup may have filled the journal before, so it is emptied first and
        // the records are not doubled.
        EventJournal::reset();
        postBenchMinute();
    }
};

void BM_TurnReplayInSlices(benchmark::State& state) {
    static PlaybackSetup setup;
    BenchPlaybackHost host;
    for (auto _ : state) {
        // Window and clock go back to the start for each iteration, or the later ones would find
        // the minute already played.
        TurnWindow turn{kTurnStart, kTurnEnd, 0};
        host.clock = kTurnStart;
        // The slices end at 60500, 61000 and so on; the <= lets the 120th end exactly at 120000.
        for (uint32_t t = kTurnStart + 500; t <= kTurnEnd; t += 500) TurnPlayback::playJournalUntil(turn, t, false, host);
    }
    state.counters["records"] = double(currentEventQueue.size());
    // Per slice: the minute's work over its 120 slices.
    state.counters["slices"] = 120;
}
BENCHMARK(BM_TurnReplayInSlices)->Unit(benchmark::kMillisecond);

void BM_TurnSeekTo45s(benchmark::State& state) {
    static PlaybackSetup setup;
    BenchPlaybackHost host;
    for (auto _ : state) {
        // Both the window and the clock stand at the turn's end before each seek, so that every
        // iteration goes backwards, from 120000 to 105000.
        TurnWindow turn{kTurnStart, kTurnEnd, kTurnEnd};
        host.clock = kTurnEnd;
        TurnPlayback::replayTo(turn, kTurnStart + 45000, host);
    }
}
BENCHMARK(BM_TurnSeekTo45s)->Unit(benchmark::kMillisecond);

void BM_TurnJournalBytes(benchmark::State& state) {
    static PlaybackSetup setup;
    MemoryStream out(1 << 22);
    for (auto _ : state) {
        // Without this the journals would pile up in the stream, and its size after the loop would
        // not be that of a single one.
        out.clear();
        EventJournal::writeCurrent(out);
    }
    // The journal covers exactly one minute, so the size of one writing is the figure per minute.
    state.counters["bytes_per_minute"] = double(out.size());
    state.counters["records"] = double(currentEventQueue.size());
}
BENCHMARK(BM_TurnJournalBytes)->Unit(benchmark::kMillisecond);

}  // namespace
