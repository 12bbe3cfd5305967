#include "battle/turns/turn_playback.h"

#include <algorithm>

#include "core/time/periodic_timer.h"
#include "journal/event_journal.h"

TurnProgressDisplay turnProgressDisplay;

namespace {
bool turnComputationRunning = false;
TurnPlayback::ComputedTurnObserver computedTurnObserver = nullptr;
void* computedTurnObserverContext = nullptr;
bool journalPlaybackRunning = false;

// Sets a flag for its life, restoring what it was (a seek may play inside a playback).
class TurnFlagScope {
public:
    explicit TurnFlagScope(bool& f) : flag(f), before(f) { flag = true; }
    ~TurnFlagScope() { flag = before; }
    TurnFlagScope(const TurnFlagScope&) = delete;
    TurnFlagScope& operator=(const TurnFlagScope&) = delete;

private:
    bool& flag;
    bool before;
};
// The live playback's records up to t, consumed.
void applyLiveRecordsUntil(uint32_t t, uint32_t sliceEnd) {
    size_t walked = 0;
    // Walked by position: a record applied may append records to the queue.
    for (; walked < currentEventQueue.size() && currentEventQueue[walked]->time <= t; ++walked) {
        EventRecord& r = *currentEventQueue[walked];
        r.apply(r.time, sliceEnd);
    }
    EventJournal::eraseThrough(walked);
}

// Where the replay's walk over the queue may start: a replay frame plays only
// the records after the time it reached, and walking the whole turn's queue
// from its front every frame to skip the played ones cost more than the frame's
// own records. The count of leading records known to lie at or before the time
// reached stands while its last record still closes it (nothing was put in
// front of it) and the time has not gone back (a rewind, a new turn); else it
// is counted again from the front. A computed turn starts it anew.
struct PlayedPrefix {
    size_t count = 0;
    const EventRecord* last = nullptr;
    uint32_t upTo = 0;
};
PlayedPrefix playedPrefix;

size_t firstUnplayedRecord(uint32_t upTo) {
    PlayedPrefix& p = playedPrefix;
    const bool stands = p.upTo <= upTo && p.count <= currentEventQueue.size() &&
                        (p.count == 0 ? p.last == nullptr
                                      : currentEventQueue[p.count - 1].get() == p.last && p.last->time <= upTo);
    if (!stands) p = PlayedPrefix{};
    while (p.count < currentEventQueue.size() && currentEventQueue[p.count]->time <= upTo) ++p.count;
    p.last = p.count ? currentEventQueue[p.count - 1].get() : nullptr;
    p.upTo = upTo;
    return p.count;
}

// The live playback up to t. On the host a step's puffs were made before the
// step moved the older ones, and a step moves only what was made before its
// time: the records of each step first, then the step, at the step's time.
void playLiveUntil(uint32_t t, TurnPlaybackHost& host) {
    const uint32_t clockBefore = host.gameTime();
    HostSteps::Step step;
    while (host.takeHostStep(t, step)) {
        host.setGameTime(step.time);
        applyLiveRecordsUntil(step.time, t);
        if (step.deltaMs > 0) host.stepEffects(step.deltaMs);
        // Expired by the step's time, never by this copy's own clock, which
        // runs on past the host's last step until the host's pause comes: a
        // puff the host still has at its pause must still be here at it.
        host.expireEffects();
    }
    host.setGameTime(clockBefore);
    applyLiveRecordsUntil(t, t);
}

// A computed turn comes out the same on any machine. The task queue and the
// route searches it runs share their work out by budgets of wall-clock
// milliseconds, and a search that runs out pauses until the next step: on a
// slower machine the same search would end steps later and the soldiers set
// off later. While a turn is computed the wall clock they read counts their
// readings instead (the searches read it once a node then), so a budget is
// an amount of work, the same on every machine.
constexpr uint64_t kWorkReadingsPerMs = 1000;
uint64_t workReadings = 0;
uint32_t workClockNow() { return uint32_t(workReadings++ / kWorkReadingsPerMs); }

class WorkClockScope {
public:
    WorkClockScope() : kept(periodicWallClock) {
        workReadings = 0;
        periodicWallClock = workClockNow;
    }
    ~WorkClockScope() { periodicWallClock = kept; }
    WorkClockScope(const WorkClockScope&) = delete;
    WorkClockScope& operator=(const WorkClockScope&) = delete;

private:
    uint32_t (*kept)();
};
}  // namespace

namespace TurnPlayback {

void restartTurn(TurnWindow& turn, uint32_t now) {
    turn.start = now;
    turn.end = TurnTiming::turnEndAfter(now);
}

bool turnBeingComputed() { return turnComputationRunning; }

void observeComputedTurns(ComputedTurnObserver observer, void* context) {
    computedTurnObserver = observer;
    computedTurnObserverContext = observer ? context : nullptr;
}
bool journalBeingPlayed() { return journalPlaybackRunning; }

void computeTurn(TurnWindow& turn, TurnPlaybackHost& host) {
    TurnFlagScope recording(turnComputationRunning);
    const WorkClockScope countingWork;
    const uint32_t now = host.gameTime();
    restartTurn(turn, now);
    turn.replayedUpTo = 0;
    playedPrefix = PlayedPrefix{};  // a new queue
    host.writeTurnStart();
    host.postTurnStartRecords();
    host.setGameDelta(TurnTiming::kComputeStepMs);
    if (turnProgressDisplay.open) turnProgressDisplay.open(turn.start, turn.end);
    for (;;) {
        const uint32_t t0 = host.gameTime();
        host.computeStep(TurnTiming::kComputeStepMs);
        if (t0 >= turn.end) break;
        host.setGameTime(std::min(t0 + TurnTiming::kComputeStepMs, turn.end));
        if (turnProgressDisplay.update) turnProgressDisplay.update();
    }
    host.setGameTime(turn.end);
    host.finishComputedTurn(turn.end);
    if (turnProgressDisplay.close) turnProgressDisplay.close();
    if (computedTurnObserver) computedTurnObserver(computedTurnObserverContext);
}

void playJournalUntil(TurnWindow& turn, uint32_t t, bool seek, TurnPlaybackHost& host) {
    const bool live = host.replayKind() == ReplayKind::Live;
    if (live && !host.executionRow()) return;
    if (!live) t = std::min(t, turn.end);
    TurnFlagScope playing(journalPlaybackRunning);
    replayClock = t;
    if (seek) host.holdSounds(true);
    if (live) {
        playLiveUntil(t, host);
        if (turn.replayedUpTo < t) host.advancePresentation(turn.replayedUpTo, t);
        turn.replayedUpTo = std::max(turn.replayedUpTo, t);
    }
    while (!live && turn.replayedUpTo < t) {
        // After a rewind the slices start at the turn start, not at time 0.
        const uint32_t from = std::max(turn.replayedUpTo, turn.start);
        const uint32_t sliceEnd = std::min(from + TurnTiming::kSliceMs, t);
        // The records before the first unplayed one lie at or before the time
        // reached: the walk from the front would skip them all.
        for (size_t i = firstUnplayedRecord(turn.replayedUpTo);
             i < currentEventQueue.size() && currentEventQueue[i]->time <= sliceEnd; ++i) {
            EventRecord& r = *currentEventQueue[i];
            if (r.time <= turn.replayedUpTo) continue;
            host.setGameTime(r.time);
            r.apply(r.time, sliceEnd);
        }
        // Then the smoke, by the computation's own steps: those whose time
        // the slice passed, and at the turn's end the step the computation
        // took with its clock there. A step moves only what was made
        // before its time, so it does not matter that the slice's later
        // records were applied first.
        for (uint64_t step = TurnTiming::nextComputedStep(turn.start, turn.replayedUpTo); step < sliceEnd;
             step += TurnTiming::kComputeStepMs) {
            host.setGameTime(uint32_t(step));
            host.stepEffects(TurnTiming::kComputeStepMs);
        }
        if (sliceEnd == turn.end) {
            host.setGameTime(sliceEnd);
            host.stepEffects(TurnTiming::kComputeStepMs);
        }
        host.setGameTime(sliceEnd);
        host.advancePresentation(from, sliceEnd);
        turn.replayedUpTo = sliceEnd;
    }
    if (!live) host.setGameTime(t);
    host.finishPlayback(!live && t >= turn.end);
    if (seek) host.holdSounds(false);
}

void replayTo(TurnWindow& turn, uint32_t t, TurnPlaybackHost& host) {
    t = std::clamp(t, turn.start, std::max(turn.start, turn.end));
    const uint32_t now = host.gameTime();
    if (t == now) {
        host.setGameDelta(0);
        return;
    }
    // The snapshot read back makes objects too: they are not recorded again either.
    TurnFlagScope playing(journalPlaybackRunning);
    if (t < now) {
        turn.replayedUpTo = 0;
        host.setGameTime(turn.start);
        host.restoreTurnStart();
    }
    playJournalUntil(turn, t, true, host);
    host.setGameDelta(0);
}

void replayBy(TurnWindow& turn, int32_t deltaMs, TurnPlaybackHost& host) {
    const int64_t t = std::max<int64_t>(int64_t(host.gameTime()) + deltaMs, 0);
    replayTo(turn, uint32_t(std::min<int64_t>(t, 0xFFFFFFFF)), host);
}

bool isTurnOver(const TurnWindow& turn, const TurnPlaybackHost& host) {
    return host.replayKind() == ReplayKind::Turn && host.gameTime() >= turn.end;
}

}  // namespace TurnPlayback
