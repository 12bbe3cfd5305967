/*
 * Shares a limited time per call among queued tasks, after applying pending cell jobs. The queue
 * publishes itself in timerQueue, through which tasks enter when loaded and leave when destroyed.
 * It owns its jobs but only points at its tasks. The resumed flag says that the front task was
 * interrupted and may continue; whatever changes the front or the cells has to clear it.
 */
#include "core/time/game_timer.h"

#include <algorithm>

#include "core/time/periodic_timer.h"
#include "core/io/stream.h"

TimerQueue* timerQueue = nullptr;

// ---- GameTimer ----

GameTimer::GameTimer(uint32_t taskPriority) : priority(taskPriority) {}

// The queue holds plain pointers, so a task must leave before its memory goes.
GameTimer::~GameTimer() {
    if (timerQueue) timerQueue->remove(this);
}

bool GameTimer::isQueued() const { return timerQueue && timerQueue->contains(this); }

void GameTimer::write(Stream& s) const {
    s.writeBits(isQueued() ? 1 : 0, 1);
    s.writeBits(0, 4);
    s.writeBits(state & 7, 3);
    s.flushBits(1);
    writeU32(s, priority);
    writeU32(s, queuedAt);
}

bool GameTimer::read(Stream& s, uint32_t dataVersion) {
    if (!s.loadBits(1)) return false;
    uint32_t queued = s.readBits(1);
    // These four bits stand as the priority only below version 89; later data replaces it with the
    // full value.
    priority = s.readBits(4);
    state = s.readBits(3);
    queuedAt = periodicTimerNow();
    if (dataVersion >= 89) {
        if (!readU32(s, priority) || !readU32(s, queuedAt)) return false;
    }
    // Comes last because insert sorts by the priority just read.
    if (queued && timerQueue) timerQueue->insert(this);
    return true;
}

// ---- TimerQueue ----

TimerQueue::TimerQueue() { timerQueue = this; }

TimerQueue::~TimerQueue() {
    // A queue created later may have taken over the pointer; it must stay published.
    if (timerQueue == this) timerQueue = nullptr;
}

bool TimerQueue::contains(const GameTimer* task) const {
    return std::find(tasks.begin(), tasks.end(), task) != tasks.end();
}

void TimerQueue::insert(GameTimer* task) {
    if (contains(task)) return;
    const uint32_t now = periodicTimerNow();
    task->queuedAt = now;
    if (tasks.size() < 2) {
        tasks.push_back(task);
        return;
    }
    // Starts behind the front task, which may be half done. A queued task of priority 5 that has
    // waited 100 ms counts as 105: a newcomer of 200 goes before it, one of 105 behind it.
    auto it = tasks.begin() + 1;
    for (; it != tasks.end(); ++it) {
        const GameTimer* q = *it;
        // The clock can be put back (the deployment reset): a task queued at a
        // later time than now has waited nothing, not four billion ms.
        const int64_t waited = std::max<int64_t>(int64_t(now) - int64_t(q->queuedAt), 0);
        if (int64_t(q->priority) + waited < int64_t(task->priority)) break;
    }
    tasks.insert(it, task);
}

void TimerQueue::remove(GameTimer* task) {
    // The next task in line was not interrupted, so the flag must not pass to it.
    if (resumed && !tasks.empty() && tasks.front() == task) {
        tasks.pop_front();
        resumed = 0;
    }
    tasks.erase(std::remove(tasks.begin(), tasks.end(), task), tasks.end());
}

void TimerQueue::enqueueCellUpdate(std::unique_ptr<CellUpdateJob> job) {
    if (!job) return;
    // Needed only for the first job: while jobs are waiting, no task runs that could be
    // interrupted.
    if (resumed && jobs.empty() && !tasks.empty()) {
        tasks.front()->restart();
        resumed = 0;
    }
    // The upper cell of a pair is relinked with its lower one.
    if (!job->isStoreyCell() && job->pairedIndex() >= 0 && job->pairedIndex() < job->cellIndex()) return;
    for (const auto& queued : jobs)
        if (queued->cell() == job->cell()) return;
    jobs.push_back(std::move(job));
}

void TimerQueue::runFor(uint32_t budgetMs) {
    // The budget record is a wall-clock timer for the length of the call.
    PeriodicTimer budget{PeriodicTimer::Unlisted{}};
    // Being unlisted, the record is not touched by rerandomizePeriodicTimers, which would move the
    // deadline.
    budget.enabled = 1;
    budget.periodMs = budgetMs;
    budget.rate = 1.0f;
    budget.restartAt(periodicWallClockNow());
    wallClockTimerList.push_back(&budget);

    while (!jobs.empty()) {
        // The signed difference survives the 32-bit wrap: now 0xFFFFFFF0 and due 5 give -21, so
        // time is left. The test comes before each job, so the last one may overrun.
        if (budgetMs != 0 && int32_t(periodicWallClockNow() - budget.dueMs) >= 0) break;
        std::unique_ptr<CellUpdateJob> job = std::move(jobs.front());
        jobs.pop_front();
        // The job is already off the queue, so apply may enqueue others, even for the same cell.
        job->apply();
        resumed = 0;
    }
    while (!tasks.empty()) {
        uint32_t msLeft = 1;
        if (budgetMs != 0) {
            int32_t left = int32_t(budget.dueMs - periodicWallClockNow());
            if (left <= 0) break;
            msLeft = uint32_t(left);
        }
        GameTimer* task = tasks.front();
        bool finished = task->run(msLeft, resumed != 0);
        resumed = finished ? 0 : 1;
        // An unfinished task ends the call even with time left, and stays in front for the next
        // one.
        if (!finished) break;
        // The task may have left the queue itself while it ran.
        if (!tasks.empty() && tasks.front() == task) tasks.pop_front();
    }
    // The record lives on this stack frame, so its pointer must not remain in the list.
    auto it = std::find(wallClockTimerList.begin(), wallClockTimerList.end(), &budget);
    if (it != wallClockTimerList.end()) wallClockTimerList.erase(it);
}
