// The turn logic on a scripted host: turn windows, slices, skipping what was
// applied, consuming live batches, rewinds through the snapshot, and records
// posted during the computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../journal/journal_test_support.h"
#include "battle/turns/turn_playback.h"
#include "core/time/game_timer.h"
#include "core/time/periodic_timer.h"

namespace {

// Records every apply as (mark, time, until) into a shared log.
struct TurnLogEntry {
    uint32_t mark, time, until;
    bool duringPlayback = true;
    bool operator==(const TurnLogEntry&) const = default;
};
std::vector<TurnLogEntry> turnApplyLog;

class MarkRecord : public EventRecord {
public:
    explicit MarkRecord(uint32_t m) : mark(m) {}
    uint8_t type() const override { return 109; }
    void apply(uint32_t t, uint32_t until) override {
        turnApplyLog.push_back({mark, t, until, TurnPlayback::journalBeingPlayed()});
    }
    uint32_t mark;
};

void queueMark(uint32_t mark, uint32_t time) {
    auto* r = new MarkRecord(mark);
    r->time = time;
    currentEventQueue.push_back(RecordPtr(r));
}

struct ScriptedHost : TurnPlaybackHost {
    uint32_t clock = 0, delta = 16;
    ReplayKind kind = ReplayKind::Turn;
    bool execution = true;
    std::vector<std::string> calls;
    std::vector<std::pair<uint32_t, uint32_t>> slices;
    // With logSteps, each step of the effects joins the apply log as mark kStepMark.
    static constexpr uint32_t kStepMark = 1000;
    bool logSteps = false;
    uint32_t effectSteps = 0;
    std::vector<uint32_t> computedStepTimes, effectStepTimes, expiryTimes;
    // The host's steps a live playback is told of.
    HostSteps hostSteps;
    int restores = 0;
    // Posted while the computation runs: at 100 ms into the turn and at its end.
    uint32_t computeSteps = 0;
    bool recordedDuringComputation = false;

    uint32_t gameTime() const override { return clock; }
    void setGameTime(uint32_t ms) override { clock = ms; }
    void setGameDelta(uint32_t ms) override { delta = ms; }
    ReplayKind replayKind() const override { return kind; }
    bool executionRow() const override { return execution; }
    void holdSounds(bool hold) override { calls.push_back(hold ? "hold" : "release"); }
    void advancePresentation(uint32_t base, uint32_t sliceEnd) override { slices.push_back({base, sliceEnd}); }
    bool takeHostStep(uint32_t upTo, HostSteps::Step& step) override { return hostSteps.take(upTo, step); }
    void stepEffects(uint32_t stepMs) override {
        EXPECT_EQ(stepMs, 50u);
        ++effectSteps;
        effectStepTimes.push_back(clock);
        if (logSteps) turnApplyLog.push_back({kStepMark, clock, 0});
    }
    void expireEffects() override { expiryTimes.push_back(clock); }
    void finishPlayback(bool end) override { calls.push_back(end ? "finish at end" : "finish"); }
    void restoreTurnStart() override {
        ++restores;
        calls.push_back("restore at " + std::to_string(clock));
    }
    void writeTurnStart() override { calls.push_back("snapshot at " + std::to_string(clock)); }
    void postTurnStartRecords() override { queueMark(0, clock); }
    void computeStep(uint32_t stepMs) override {
        EXPECT_EQ(stepMs, 50u);
        ++computeSteps;
        computedStepTimes.push_back(clock);
        recordedDuringComputation = recordedDuringComputation || TurnPlayback::turnBeingComputed();
        if (computeSteps == 3) queueMark(1, clock);
    }
    void finishComputedTurn(uint32_t end) override { queueMark(2, end); }
};

class TurnPlaybackTest : public journaltest::EnvironmentFixture {
protected:
    ScriptedHost host;
    TurnWindow turn;
    void SetUp() override {
        EnvironmentFixture::SetUp();
        turnApplyLog.clear();
    }
};

TEST_F(TurnPlaybackTest, TurnsEndAtTheNextWholeMinute) {
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 60000}, {59999, 60000}, {60000, 120000},
                                                   {90000, 120000}, {119999, 120000}};
    for (auto [now, end] : cases) {
        TurnPlayback::restartTurn(turn, now);
        EXPECT_EQ(turn.start, now);
        EXPECT_EQ(turn.end, end) << now;
    }
}

TEST_F(TurnPlaybackTest, ComputationStepsToTheTurnEndAndRecordsWhileItRuns) {
    host.clock = 90000;
    EXPECT_FALSE(TurnPlayback::turnBeingComputed());
    TurnPlayback::computeTurn(turn, host);
    EXPECT_EQ(turn.start, 90000u);
    EXPECT_EQ(turn.end, 120000u);
    EXPECT_EQ(turn.replayedUpTo, 0u);
    EXPECT_EQ(host.clock, 120000u);
    // 30 s in 50 ms steps, and the step that finds the clock at the end.
    EXPECT_EQ(host.computeSteps, 601u);
    EXPECT_EQ(host.calls.front(), "snapshot at 90000");
    EXPECT_TRUE(host.recordedDuringComputation);
    EXPECT_FALSE(TurnPlayback::turnBeingComputed());
    EXPECT_FALSE(TurnPlayback::journalBeingPlayed());
    ASSERT_EQ(currentEventQueue.size(), 3u);
    EXPECT_EQ(currentEventQueue[1]->time, 90100u);
    EXPECT_EQ(currentEventQueue[2]->time, 120000u);
}

// The progress display spans the turn, moves after every step but the last
// (which finds the clock at the end) and closes after the turn-end records.
TEST_F(TurnPlaybackTest, TheProgressDisplayFollowsTheComputationFromItsStartToItsEnd) {
    struct Seen {
        uint32_t start = 0, end = 0, updates = 0, opened = 0, closed = 0;
        const ScriptedHost* scripted = nullptr;
        uint32_t clockAtClose = 0;
    };
    static Seen seen;
    seen = Seen{};
    seen.scripted = &host;
    const TurnProgressDisplay saved = turnProgressDisplay;
    turnProgressDisplay.open = [](uint32_t start, uint32_t end) {
        ++seen.opened;
        seen.start = start;
        seen.end = end;
    };
    turnProgressDisplay.update = [] { ++seen.updates; };
    turnProgressDisplay.close = [] {
        ++seen.closed;
        seen.clockAtClose = seen.scripted->clock;
    };
    host.clock = 90000;
    TurnPlayback::computeTurn(turn, host);
    turnProgressDisplay = saved;
    EXPECT_EQ(seen.opened, 1u);
    EXPECT_EQ(seen.start, 90000u);
    EXPECT_EQ(seen.end, 120000u);
    EXPECT_EQ(seen.updates, host.computeSteps - 1);
    EXPECT_EQ(seen.closed, 1u);
    EXPECT_EQ(seen.clockAtClose, 120000u);
}

TEST_F(TurnPlaybackTest, ReplayPlaysSlicesAndAppliesEachRecordOnce) {
    turn = {60000, 120000, 0};
    host.clock = 60000;
    for (auto [mark, time] : {std::pair{1u, 60000u}, {2u, 60500u}, {3u, 60500u}, {4u, 61200u}, {5u, 119999u}})
        queueMark(mark, time);
    TurnPlayback::playJournalUntil(turn, 60500, false, host);
    EXPECT_EQ(turnApplyLog, (std::vector<TurnLogEntry>{{1, 60000, 60500}, {2, 60500, 60500}, {3, 60500, 60500}}));
    EXPECT_EQ(turn.replayedUpTo, 60500u);
    EXPECT_EQ(host.clock, 60500u);
    // The next call starts past what was applied: the records at 60,500 are not applied again.
    TurnPlayback::playJournalUntil(turn, 61700, false, host);
    ASSERT_EQ(turnApplyLog.size(), 4u);
    EXPECT_EQ(turnApplyLog[3], (TurnLogEntry{4, 61200, 61500}));
    EXPECT_EQ(currentEventQueue.size(), 5u) << "a replay keeps the records for the next rewind";
    const std::vector<std::pair<uint32_t, uint32_t>> slices{{60000, 60500}, {60500, 61000}, {61000, 61500},
                                                            {61500, 61700}};
    EXPECT_EQ(host.slices, slices);
    // Past the turn's end the playback stops at it.
    TurnPlayback::playJournalUntil(turn, 200000, false, host);
    EXPECT_EQ(turn.replayedUpTo, 120000u);
    EXPECT_EQ(host.clock, 120000u);
    EXPECT_EQ(host.calls.back(), "finish at end");
    EXPECT_TRUE(TurnPlayback::isTurnOver(turn, host));
    host.kind = ReplayKind::Simulate;
    EXPECT_FALSE(TurnPlayback::isTurnOver(turn, host));
}

// Frame by frame (65 a second) a replay applies every record once, in the
// queue's order; when the queue is made anew under it (fewer records before
// the time reached than before), it applies all the new records after that
// time, and a rewind plays them all again.
TEST_F(TurnPlaybackTest, FrameByFrameEveryRecordOnceAlsoWhenTheQueueIsMadeAnew) {
    turn = {60000, 120000, 0};
    host.clock = 60000;
    const auto marks = [] {
        std::vector<uint32_t> out;
        for (const TurnLogEntry& e : turnApplyLog) out.push_back(e.mark);
        return out;
    };
    std::vector<uint32_t> expected;
    for (uint32_t k = 0; k < 200; ++k) queueMark(k + 1, 60000 + k * 271);
    for (uint32_t k = 0; k < 200 && 60000 + k * 271 <= 79995; ++k) expected.push_back(k + 1);
    uint32_t t = 60000;
    for (; t < 80000; t += 15) TurnPlayback::playJournalUntil(turn, t, false, host);
    EXPECT_EQ(marks(), expected);

    currentEventQueue.clear();
    for (uint32_t k = 0; k < 300; ++k) queueMark(1000 + k, 79000 + k * 100);
    for (uint32_t k = 0; k < 300; ++k)
        if (79000 + k * 100 > 79995) expected.push_back(1000 + k);
    for (; t < 125000; t += 15) TurnPlayback::playJournalUntil(turn, t, false, host);
    EXPECT_EQ(marks(), expected);

    turnApplyLog.clear();
    TurnPlayback::replayTo(turn, 60000, host);
    for (t = 60000; t < 125000; t += 16) TurnPlayback::playJournalUntil(turn, t, false, host);
    EXPECT_EQ(turnApplyLog.size(), 300u);
}

TEST_F(TurnPlaybackTest, LivePlaybackConsumesRecordsInOneSlice) {
    host.kind = ReplayKind::Live;
    turn = {60000, 120000, 60000};
    for (auto [mark, time] : {std::pair{1u, 60100u}, {2u, 60900u}, {3u, 61000u}, {4u, 70000u}}) queueMark(mark, time);
    TurnPlayback::playJournalUntil(turn, 61000, false, host);
    EXPECT_EQ(turnApplyLog, (std::vector<TurnLogEntry>{{1, 60100, 61000}, {2, 60900, 61000}, {3, 61000, 61000}}));
    ASSERT_EQ(currentEventQueue.size(), 1u);
    EXPECT_EQ(currentEventQueue.front()->time, 70000u);
    EXPECT_EQ(host.slices.size(), 1u);
    // Live playback does not drive the clock and goes past the turn's end.
    EXPECT_EQ(host.clock, 0u);
    TurnPlayback::playJournalUntil(turn, 130000, false, host);
    EXPECT_EQ(turnApplyLog.size(), 4u);
    EXPECT_TRUE(currentEventQueue.empty());
    // Outside an execution row nothing is played.
    host.execution = false;
    queueMark(5, 131000);
    TurnPlayback::playJournalUntil(turn, 140000, false, host);
    EXPECT_EQ(turnApplyLog.size(), 4u);
}

TEST_F(TurnPlaybackTest, SeekingBackRestoresTheTurnStartAndSeekingOnPlaysOnlyWhatIsMissing) {
    turn = {60000, 120000, 0};
    host.clock = 60000;
    for (auto [mark, time] : {std::pair{1u, 60000u}, {2u, 65000u}, {3u, 80000u}, {4u, 100000u}})
        queueMark(mark, time);
    TurnPlayback::replayTo(turn, 90000, host);
    EXPECT_EQ(turnApplyLog.size(), 3u);
    EXPECT_EQ(host.restores, 0);
    EXPECT_EQ(host.delta, 0u);
    // Forward: only the records after 90,000.
    TurnPlayback::replayTo(turn, 110000, host);
    EXPECT_EQ(turnApplyLog.size(), 4u);
    // Back to 20 s into the turn: the snapshot and the records up to then, again.
    turnApplyLog.clear();
    TurnPlayback::replayTo(turn, 80000, host);
    EXPECT_EQ(host.restores, 1);
    EXPECT_EQ(turnApplyLog, (std::vector<TurnLogEntry>{{1, 60000, 60500}, {2, 65000, 65000}, {3, 80000, 80000}}));
    EXPECT_EQ(host.clock, 80000u);
    EXPECT_EQ(turn.replayedUpTo, 80000u);
    // The seek holds sounds while it plays.
    const auto restore = std::find(host.calls.begin(), host.calls.end(), "restore at 60000");
    ASSERT_NE(restore, host.calls.end());
    EXPECT_EQ(*(restore + 1), "hold");
    EXPECT_EQ(host.calls.back(), "release");
    // At the target already: only the delta is set.
    host.delta = 16;
    const size_t callsBefore = host.calls.size();
    TurnPlayback::replayTo(turn, 80000, host);
    EXPECT_EQ(host.calls.size(), callsBefore);
    EXPECT_EQ(host.delta, 0u);
    // Targets outside the turn are held to it; a step back past 0 goes to the start.
    TurnPlayback::replayTo(turn, 500000, host);
    EXPECT_EQ(host.clock, 120000u);
    TurnPlayback::replayBy(turn, -200000, host);
    EXPECT_EQ(host.clock, 60000u);
    EXPECT_EQ(host.restores, 2);
}

TEST_F(TurnPlaybackTest, TheReplayTakesTheComputedStepsItsSlicesPass) {
    constexpr uint32_t step = ScriptedHost::kStepMark;
    turn = {60000, 120000, 0};
    host.clock = 60000;
    host.logSteps = true;
    for (auto [mark, time] : {std::pair{1u, 60000u}, {2u, 60100u}, {3u, 60130u}}) queueMark(mark, time);
    // At 60,120 the computation had taken its steps at 60,000, 60,050 and 60,100.
    TurnPlayback::playJournalUntil(turn, 60120, false, host);
    EXPECT_EQ(turnApplyLog, (std::vector<TurnLogEntry>{{1, 60000, 60120},
                                                       {2, 60100, 60120},
                                                       {step, 60000, 0},
                                                       {step, 60050, 0},
                                                       {step, 60100, 0}}));
    // Played on: the steps go on from the next step time, none taken twice.
    turnApplyLog.clear();
    TurnPlayback::playJournalUntil(turn, 60200, false, host);
    EXPECT_EQ(turnApplyLog, (std::vector<TurnLogEntry>{{3, 60130, 60200}, {step, 60150, 0}}));
    // A rewind steps again from the turn's start; at the start itself none is taken.
    turnApplyLog.clear();
    TurnPlayback::replayTo(turn, 60050, host);
    EXPECT_EQ(turnApplyLog, (std::vector<TurnLogEntry>{{1, 60000, 60050}, {step, 60000, 0}}));
    turnApplyLog.clear();
    TurnPlayback::replayTo(turn, 60000, host);
    EXPECT_EQ(turnApplyLog, (std::vector<TurnLogEntry>{{1, 60000, 60000}}));
    // The computation steps once more with its clock at the end; so does the replay.
    turnApplyLog.clear();
    TurnPlayback::playJournalUntil(turn, 119990, false, host);
    EXPECT_EQ(turnApplyLog.back(), (TurnLogEntry{step, 119950, 0}));
    TurnPlayback::playJournalUntil(turn, 120000, false, host);
    EXPECT_EQ(turnApplyLog.back(), (TurnLogEntry{step, 120000, 0}));
}

TEST_F(TurnPlaybackTest, AReplayedTurnStepsEffectsAtTheTimesItsComputationStepped) {
    // Minutes whole and cut short, beginning on and off the 50 ms grid of the
    // turn end (a battle's clock begins at 1), played in one go or resumed.
    const std::pair<uint32_t, uint32_t> cases[] = {{60000, 0}, {90000, 0}, {0, 0},          {1, 0},
                                                   {1, 30020}, {90013, 0}, {60000, 60500}, {90013, 119990}};
    for (auto [start, resumeAt] : cases) {
        host = ScriptedHost{};
        host.clock = start;
        TurnPlayback::computeTurn(turn, host);
        const uint32_t computed = host.computeSteps;
        host.clock = start;
        turn.replayedUpTo = 0;
        // Played in the 500 ms slices, in one go or stopping on the way.
        if (resumeAt != 0) TurnPlayback::playJournalUntil(turn, resumeAt, false, host);
        TurnPlayback::playJournalUntil(turn, turn.end, false, host);
        EXPECT_EQ(host.effectSteps, computed) << start << " " << resumeAt;
        EXPECT_EQ(host.effectStepTimes, host.computedStepTimes) << start << " " << resumeAt;
        EventJournal::clearCurrent();
    }
}

TEST_F(TurnPlaybackTest, LivePlaybackPlaysEachHostStepAtItsTimeRecordsFirst) {
    host.kind = ReplayKind::Live;
    host.logSteps = true;
    host.clock = 61000;
    turn = {60000, 120000, 60000};
    for (uint32_t t : {60050u, 60100u, 60150u, 61050u}) host.hostSteps.announce(t);
    queueMark(1, 60100);
    TurnPlayback::playJournalUntil(turn, 61000, false, host);
    // The first step heard has no step before it: nothing moves by it.
    EXPECT_EQ(turnApplyLog, (std::vector<TurnLogEntry>{{1, 60100, 61000},
                                                       {ScriptedHost::kStepMark, 60100, 0},
                                                       {ScriptedHost::kStepMark, 60150, 0}}));
    // Smoke expires by the host's steps, never by this copy's clock, which ran
    // on past the host's last step: a puff whose life ends at 60500 is still
    // there when the host pauses at 60150.
    EXPECT_EQ(host.expiryTimes, (std::vector<uint32_t>{60050, 60100, 60150}));
    EXPECT_EQ(host.clock, 61000u) << "the clock is put back where it stood";
    EXPECT_TRUE(currentEventQueue.empty());
    EXPECT_EQ(host.hostSteps.pending(), 1u) << "the step at 61050 is not due";
    // A record that came late for its time is played though the clock stands.
    queueMark(3, 60900);
    TurnPlayback::playJournalUntil(turn, 61000, false, host);
    EXPECT_EQ(turnApplyLog.back(), (TurnLogEntry{3, 60900, 61000}));
}

TEST_F(TurnPlaybackTest, AComputedTurnReplaysItsOwnRecords) {
    host.clock = 90000;
    TurnPlayback::computeTurn(turn, host);
    host.clock = 90000;
    turn.replayedUpTo = 0;
    TurnPlayback::playJournalUntil(turn, turn.end, false, host);
    EXPECT_EQ(turnApplyLog,
              (std::vector<TurnLogEntry>{{0, 90000, 90500}, {1, 90100, 90500}, {2, 120000, 120000}}));
}

}  // namespace

namespace {
// A search as the task queue runs them: it works a unit at a time and pauses
// once the wall clock passes the budget the queue gave it.
struct BudgetedSearch final : GameTimer {
    BudgetedSearch() : GameTimer(1) {}
    uint32_t unitsLeft = 0;
    bool run(uint32_t msLeft, bool) override {
        const uint32_t due = periodicWallClockNow() + msLeft;
        while (unitsLeft > 0) {
            --unitsLeft;
            if (int32_t(periodicWallClockNow() - due) >= 0) return unitsLeft == 0;
        }
        return true;
    }
    void restart() override {}
};

// The machine's wall clock as a test drives it: each reading a fixed stretch later.
uint32_t wallReading = 0, wallStepMs = 1;
uint32_t drivenWallClock() { return wallReading += wallStepMs; }

// A host whose steps run the queue with the computation's budget, as the
// battle's do; it notes the step at which the search ended.
struct SearchingHost : ScriptedHost {
    TimerQueue queue;
    BudgetedSearch search;
    uint32_t finishedAtStep = 0;
    void computeStep(uint32_t stepMs) override {
        ScriptedHost::computeStep(stepMs);
        queue.runFor(250);
        if (finishedAtStep == 0 && !queue.contains(&search)) finishedAtStep = computeSteps;
    }
};
}  // namespace

// A computed turn does not depend on the machine's speed: the queue's budget in
// a computed step counts work, not the wall clock, so a search ends at the same
// step of the minute on a fast machine and on one fifty times slower.
TEST_F(TurnPlaybackTest, AComputedTurnsSearchesEndAtTheSameStepAtAnyMachineSpeed) {
    uint32_t (*const kept)() = periodicWallClock;
    std::vector<uint32_t> finished;
    for (uint32_t msPerReading : {1u, 50u}) {
        SCOPED_TRACE(msPerReading);
        periodicWallClock = drivenWallClock;
        wallStepMs = msPerReading;
        SearchingHost searching;
        searching.clock = 60000;
        searching.search.unitsLeft = 600000;
        searching.queue.insert(&searching.search);
        TurnPlayback::computeTurn(turn, searching);
        EXPECT_EQ(periodicWallClock, drivenWallClock) << "the machine's clock is back after the turn";
        finished.push_back(searching.finishedAtStep);
    }
    periodicWallClock = kept;
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_GT(finished[0], 1u) << "the search takes more than one step's budget";
    EXPECT_EQ(finished[0], finished[1]);
}
