// Resumable, time-budgeted tasks (route searches above all) and the queue that
// runs them within a wall-clock budget per call, with the map-cell update jobs
// that must be applied before any search continues.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

class Stream;

class GameTimer {
public:
    explicit GameTimer(uint32_t priority);
    // Leaves the queue (when one exists).
    virtual ~GameTimer();
    GameTimer(const GameTimer&) = delete;
    GameTimer& operator=(const GameTimer&) = delete;

    // Up to msLeft ms of work; true when finished (the task leaves the queue),
    // false when more remains (it stays in front and is called again resumed).
    virtual bool run(uint32_t msLeft, bool resumed) = 0;
    // The map is about to change under the interrupted task: start its search again.
    virtual void restart() = 0;
    virtual bool isComputerSide() const { return false; }

    // One byte of bits (queued, four zero bits, the low three bits of the state),
    // then u32 priority and u32 queued-at.
    void write(Stream& s) const;
    // The load counterpart, in place of the constructor's priority; re-queues a
    // task that was queued when saved. Files older than version 89 hold no
    // priority or queued-at. False when the stream ends early.
    bool read(Stream& s, uint32_t dataVersion);
    bool isQueued() const;

    uint32_t state = 0;
    uint32_t priority;
    uint32_t queuedAt = 0;
};

// One change to the route graph, applied by the queue before any task continues.
// The map code derives from it: it knows the cell and how to relink it.
class CellUpdateJob {
public:
    virtual ~CellUpdateJob() = default;
    // Identity of the cell (two jobs for one cell are one job).
    virtual const void* cell() const = 0;
    // A building-storey cell (type 17).
    virtual bool isStoreyCell() const = 0;
    virtual int32_t cellIndex() const = 0;
    // The paired cell's index, negative for none.
    virtual int32_t pairedIndex() const = 0;
    // Unlinks the cell from its neighbours and links it again (storey links, its
    // pair, the job's further cells).
    virtual void apply() = 0;
};

class TimerQueue {
public:
    // Publishes itself as the queue tasks enter.
    TimerQueue();
    ~TimerQueue();
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;

    // Ordered by priority plus time waited, largest first; the front task is never
    // displaced. A task already queued stays where it is.
    void insert(GameTimer* task);
    void remove(GameTimer* task);
    bool contains(const GameTimer* task) const;
    // Takes the job; a job for a cell already queued, or for the upper cell of a
    // pair, is released at once. An interrupted task restarts first.
    void enqueueCellUpdate(std::unique_ptr<CellUpdateJob> job);
    // Applies jobs, then runs tasks, until the budget (ms of wall clock) is spent.
    // A budget of 0 applies every job and runs tasks until one is unfinished.
    void runFor(uint32_t budgetMs);

    const std::deque<GameTimer*>& queuedTasks() const { return tasks; }
    size_t queuedJobs() const { return jobs.size(); }
    bool isResumed() const { return resumed != 0; }

private:
    std::deque<GameTimer*> tasks;
    std::deque<std::unique_ptr<CellUpdateJob>> jobs;
    uint8_t resumed = 0;
};

// The battle's queue while a battle exists, else null.
extern TimerQueue* timerQueue;
