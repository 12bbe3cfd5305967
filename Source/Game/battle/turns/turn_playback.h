// One-minute turns: the turn's window of game time, the computation of a turn
// in 50 ms steps and the playback of the journal's current queue, in 500 ms
// slices for the replay of a turn (records stay queued, so the player may
// rewind and play again) or at once for the live playback of a network host's
// batches (records are consumed). Inside its slices the replay of a turn steps
// the smoke at the computation's own step times, so that it drifts, wanders
// and draws exactly as it did when the turn was computed; the live playback
// steps it at the host's step times, which its batches announce.
//
// The logic is the battle's, kept apart from it: what it asks of the battle
// goes through TurnPlaybackHost, so it can be driven and tested on its own.
#pragma once

#include <cstdint>

#include "battle/net/host_steps.h"

namespace TurnTiming {
constexpr uint32_t kMinuteMs = 60000;
constexpr uint32_t kSliceMs = 500;
constexpr uint32_t kComputeStepMs = 50;
// The end of the turn that starts at now: the next whole minute.
constexpr uint32_t turnEndAfter(uint32_t now) { return now / kMinuteMs * kMinuteMs + kMinuteMs; }
// The first computed step of the turn that began at start that a replay
// played up to replayedUpTo has still to take. A replay at t has taken the
// steps before t: the computation stood there when its clock read t. Nothing
// is played while replayedUpTo is before the start (0 after a rewind).
constexpr uint64_t nextComputedStep(uint32_t start, uint32_t replayedUpTo) {
    if (replayedUpTo <= start) return start;
    return start + (uint64_t(replayedUpTo - start) + kComputeStepMs - 1) / kComputeStepMs * kComputeStepMs;
}
}  // namespace TurnTiming

// How a phase row plays the journal back.
enum class ReplayKind : int32_t { Simulate = 0, Turn = 1, Live = 2 };

struct TurnWindow {
    uint32_t start = 0;
    uint32_t end = 0;
    // Game time up to which the journal has been played back in this turn.
    uint32_t replayedUpTo = 0;
};

// What the turn logic does to the battle.
class TurnPlaybackHost {
public:
    virtual ~TurnPlaybackHost() = default;
    virtual uint32_t gameTime() const = 0;
    virtual void setGameTime(uint32_t ms) = 0;
    virtual void setGameDelta(uint32_t ms) = 0;
    // The row's replay kind and whether it is an execution row (live playback
    // happens only in one).
    virtual ReplayKind replayKind() const = 0;
    virtual bool executionRow() const = 0;

    // ---- Playback ----
    // Sounds are held (and the scheduled ones dropped) while a seek replays.
    virtual void holdSounds(bool hold) = 0;
    // Moves casings, emitters and markers through a slice that began at base.
    virtual void advancePresentation(uint32_t base, uint32_t sliceEnd) = 0;
    // One step of the smoke and flashes, by stepMs at the game time (the
    // replay of a turn at each of the computation's step times, the live
    // playback at each of the host's).
    virtual void stepEffects(uint32_t /*stepMs*/) {}
    // The live playback, after each of the host's steps: the smoke and flashes
    // whose life ended by the game time go, as they went there at that step.
    virtual void expireEffects() {}
    // The live playback: takes the next step of the host's battle at or
    // before upTo, as its batches announced them; false when none is due.
    virtual bool takeHostStep(uint32_t /*upTo*/, HostSteps::Step& /*step*/) { return false; }
    // After the slices: display refreshes, replayed projectiles, recycling.
    virtual void finishPlayback(bool reachedTurnEnd) = 0;
    // Rewind: clears the replay pools and effects and reads the turn-start
    // snapshot back.
    virtual void restoreTurnStart() = 0;

    // ---- Computation ----
    // Appends the turn-start snapshot to the replay stream.
    virtual void writeTurnStart() = 0;
    virtual void postTurnStartRecords() = 0;
    // One 50 ms step of the simulation with its after-draw step (computing).
    virtual void computeStep(uint32_t stepMs) = 0;
    // The turn-end records and the journal's carry-over.
    virtual void finishComputedTurn(uint32_t turnEnd) = 0;
};

// What the screens above show while a turn is computed: the computation runs
// inside one call, so the display draws its own frames. Opened from the turn's
// start to its end, updated after each step, closed when the turn is done.
struct TurnProgressDisplay {
    void (*open)(uint32_t start, uint32_t end) = nullptr;
    void (*update)() = nullptr;
    void (*close)() = nullptr;
};
extern TurnProgressDisplay turnProgressDisplay;

namespace TurnPlayback {

// The turn clock opened without a computation (network minutes, pauses).
void restartTurn(TurnWindow& turn, uint32_t now);

// Opens a turn at the game time and computes it to its end. While it runs,
// the battle records (turnBeingComputed), whatever the row's records switch
// says: a local replay shows what was computed.
void computeTurn(TurnWindow& turn, TurnPlaybackHost& host);
bool turnBeingComputed();
bool journalBeingPlayed();

// A check's look at the state a turn computed, before the replay rewinds to
// the turn's start: a headless battle run compares it with the replay's end.
// Null takes the observer away.
using ComputedTurnObserver = void (*)(void* context);
void observeComputedTurns(ComputedTurnObserver observer, void* context);

// Plays the current queue up to t. The live playback plays each of the host's
// steps due by then at its own time: the records the step made, then the
// smoke moved by the step, as the host moved it; the clock is then put back
// where it stood. Records no step announced play at the end, at the clock's
// time. While it plays, the battle posts nothing
// (journalBeingPlayed): a record applied makes what the live event made, and
// the puff, crater or sound it makes must not be recorded a second time (nor
// added behind the walk, which would then never end).
void playJournalUntil(TurnWindow& turn, uint32_t t, bool seek, TurnPlaybackHost& host);

// Seeks inside the turn: back to the turn start and forward again for an
// earlier time, forward by the missing slices for a later one.
void replayTo(TurnWindow& turn, uint32_t t, TurnPlaybackHost& host);
// replayTo(now + delta), a negative result being 0.
void replayBy(TurnWindow& turn, int32_t deltaMs, TurnPlaybackHost& host);

// The replay of the turn has reached its end.
bool isTurnOver(const TurnWindow& turn, const TurnPlaybackHost& host);

}  // namespace TurnPlayback
