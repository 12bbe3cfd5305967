// The job queue: order of tasks by priority and time waited, the budget, the
// map-cell jobs that restart an interrupted task, and a task's saved form.
#include <gtest/gtest.h>

#include "core/time/periodic_timer.h"
#include "core/time/game_timer.h"
#include "core/io/stream.h"


namespace {

class Task : public GameTimer {
public:
    std::string name;
    std::vector<std::string>* log;
    int stepsLeft;
    Task(std::string n, uint32_t priority, std::vector<std::string>* l, int steps = 1)
        : GameTimer(priority), name(std::move(n)), log(l), stepsLeft(steps) {}
    bool run(uint32_t msLeft, bool resumed) override {
        log->push_back(name + " " + std::to_string(msLeft) + (resumed ? " resumed" : ""));
        return --stepsLeft <= 0;
    }
    void restart() override { log->push_back(name + " restart"); }
};

class Job : public CellUpdateJob {
public:
    int key, index, paired;
    bool storey;
    std::vector<std::string>* log;
    Job(int k, int i, int p, bool s, std::vector<std::string>* l) : key(k), index(i), paired(p), storey(s), log(l) {}
    const void* cell() const override { return reinterpret_cast<const void*>(intptr_t(key + 1)); }
    bool isStoreyCell() const override { return storey; }
    int32_t cellIndex() const override { return index; }
    int32_t pairedIndex() const override { return paired; }
    void apply() override { log->push_back("job " + std::to_string(key)); }
};

// Game time and wall clock under the test's control.
struct Clocks {
    static uint32_t game, wall;
    void setGameTime(uint32_t ms) { game = ms; }
};
uint32_t Clocks::game = 1, Clocks::wall = 1000;

class TimerQueueTest : public ::testing::Test {
protected:
    Clocks env;
    void SetUp() override {
        Clocks::game = 1;
        Clocks::wall = 1000;
        periodicTimerClock = [] { return Clocks::game; };
        periodicWallClock = [] { return Clocks::wall; };
    }
    void TearDown() override {
        periodicTimerClock = nullptr;
        periodicWallClock = nullptr;
    }
    TimerQueue queue;
    std::vector<std::string> log;
    std::vector<std::string> order() const {
        std::vector<std::string> out;
        for (GameTimer* t : queue.queuedTasks()) out.push_back(static_cast<Task*>(t)->name);
        return out;
    }
};

// The deployment reset puts the game clock back: tasks queued before it have
// waited nothing since, so a vehicle task queued after it still overtakes them,
// and among equal priorities the order stays first come, first served.
TEST_F(TimerQueueTest, TasksQueuedBeforeTheClockWentBackHaveWaitedNothing) {
    Task a("a", 0, &log), b("b", 0, &log), c("c", 0, &log), v("v", 15000, &log), d("d", 0, &log);
    env.setGameTime(60000);
    queue.insert(&a);
    queue.insert(&b);
    queue.insert(&c);
    env.setGameTime(100);  // the reset
    queue.insert(&v);
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "v", "b", "c"}));
    queue.insert(&d);
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "v", "b", "c", "d"}));
}

TEST_F(TimerQueueTest, VehicleTaskAppendedBehindOneAndAfterTheFrontOfThree) {
    Task a("a", 0, &log), v("v", 15000, &log);
    env.setGameTime(1000);
    queue.insert(&a);
    queue.insert(&v);  // fewer than two queued: appended
    EXPECT_EQ(order(), (std::vector<std::string>{"a", "v"}));
    queue.remove(&v);
    queue.remove(&a);

    Task b("b", 0, &log), c("c", 0, &log), d("d", 0, &log), w("w", 15000, &log);
    env.setGameTime(1000);
    queue.insert(&b);
    queue.insert(&c);
    queue.insert(&d);
    env.setGameTime(2000);  // they have waited 1 s
    queue.insert(&w);
    EXPECT_EQ(order(), (std::vector<std::string>{"b", "w", "c", "d"}));
    EXPECT_EQ(w.queuedAt, 2000u);
    queue.insert(&w);  // a second insert changes nothing
    EXPECT_EQ(order().size(), 4u);
    // A task that has waited longer than the head start stays ahead of a vehicle.
    Task e("e", 0, &log), x("x", 15000, &log);
    env.setGameTime(30000);
    queue.insert(&e);
    queue.insert(&x);
    EXPECT_EQ(order(), (std::vector<std::string>{"b", "w", "c", "d", "x", "e"}));
}

TEST_F(TimerQueueTest, BudgetZeroAppliesEveryJobAndRunsUntilAnUnfinishedTask) {
    Task a("a", 0, &log), b("b", 0, &log, 2), c("c", 0, &log);
    queue.insert(&a);
    queue.insert(&b);
    queue.insert(&c);
    queue.enqueueCellUpdate(std::make_unique<Job>(1, 10, -1, false, &log));
    queue.enqueueCellUpdate(std::make_unique<Job>(1, 10, -1, false, &log));  // same cell: dropped
    queue.enqueueCellUpdate(std::make_unique<Job>(2, 20, 5, false, &log));   // upper cell of a pair: dropped
    queue.enqueueCellUpdate(std::make_unique<Job>(3, 20, 5, true, &log));    // storey cells always go
    queue.enqueueCellUpdate(std::make_unique<Job>(4, 5, 20, false, &log));   // lower cell of a pair goes
    EXPECT_EQ(queue.queuedJobs(), 3u);
    queue.runFor(0);
    EXPECT_EQ(log, (std::vector<std::string>{"job 1", "job 3", "job 4", "a 1", "b 1"}));
    EXPECT_TRUE(queue.isResumed());
    EXPECT_EQ(order(), (std::vector<std::string>{"b", "c"}));
    log.clear();
    queue.runFor(0);
    EXPECT_EQ(log, (std::vector<std::string>{"b 1 resumed", "c 1"}));
    EXPECT_TRUE(order().empty());
}

TEST_F(TimerQueueTest, MapJobRestartsAnInterruptedTask) {
    Task a("a", 0, &log, 3);
    queue.insert(&a);
    queue.runFor(0);
    ASSERT_TRUE(queue.isResumed());
    queue.enqueueCellUpdate(std::make_unique<Job>(7, 1, -1, false, &log));
    EXPECT_FALSE(queue.isResumed());
    queue.runFor(0);
    EXPECT_EQ(log, (std::vector<std::string>{"a 1", "a restart", "job 7", "a 1"}));
}

TEST_F(TimerQueueTest, BudgetIsWallClockAndTasksGetWhatIsLeft) {
    Task a("a", 0, &log, 5);
    queue.insert(&a);
    Clocks::wall = 5000;
    queue.runFor(30);
    EXPECT_EQ(log, (std::vector<std::string>{"a 30"}));
    EXPECT_TRUE(wallClockTimerList.empty());  // the budget record left the list
}

TEST_F(TimerQueueTest, DestroyedTaskLeavesTheQueue) {
    auto t = std::make_unique<Task>("t", 0, &log, 2);
    queue.insert(t.get());
    queue.runFor(0);
    t.reset();
    EXPECT_TRUE(order().empty());
    EXPECT_FALSE(queue.isResumed());
}

TEST_F(TimerQueueTest, SavedTaskIsQueuedAgainWhenRead) {
    Task a("a", 15000, &log);
    a.state = 2;
    env.setGameTime(777);
    queue.insert(&a);
    MemoryStream s(16);
    a.write(s);
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(s.data()[0], 0x82);  // queued bit, four zeros, state 2
    queue.remove(&a);
    Task b("b", 0, &log);
    env.setGameTime(900);
    s.rewind();
    ASSERT_TRUE(b.read(s, 155));
    EXPECT_EQ(b.priority, 15000u);
    EXPECT_EQ(b.state, 2u);
    EXPECT_EQ(b.queuedAt, 900u);  // insert stamps the loading time
    EXPECT_TRUE(b.isQueued());
    // Version 88: the 4-bit field (0) and the loading time.
    queue.remove(&b);
    Task c("c", 5, &log);
    s.rewind();
    ASSERT_TRUE(c.read(s, 88));
    EXPECT_EQ(c.priority, 0u);
    EXPECT_EQ(c.queuedAt, 900u);
    MemoryStream shortStream(4);
    writeU8(shortStream, 0);
    shortStream.rewind();
    EXPECT_FALSE(c.read(shortStream, 155));
}

}  // namespace
