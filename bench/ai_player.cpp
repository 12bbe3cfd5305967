// The computer player's work for a company: twelve teams in three platoon
// groups follow a plan across a kilometre of ground with woods, water and walls.
// Each iteration is one 50 ms step of game time: every group's update and the
// timer queue running the groups' route searches within the step's budget.
// The time reported is the thread's CPU time of that work (goal: under 1 ms a
// step on average); the teams' walking between steps is not counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <time.h>

#include "battle/ai/ai_group.h"
#include "battle/ai/ai_test_world.h"
#include "core/time/game_timer.h"
#include "map/route_fixture.h"

namespace {

constexpr int32_t kAiBenchBlocks = 60;  // 960 m a side
constexpr uint32_t kAiBenchStepMs = 50;

uint64_t aiBenchCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

class AiBenchWorld : public aitest::AiTestWorld {
public:
    AiBenchWorld() : AiTestWorld(routefix::makeObstacleMap(kAiBenchBlocks, 5)) {}
    TimerQueue* timerQueue() override { return &queue; }
    TimerQueue queue;
};

// A company on the west edge with a two-step plan eastward per platoon.
struct AiBenchCompany {
    AiBenchWorld world;
    std::vector<AiGroup*> groups;
    std::map<const Unit*, uint32_t> orderedAt;
    uint64_t orders = 0;

    AiBenchCompany() {
        world.mode = 0;
        for (uint32_t g = 0; g < 3; ++g) {
            const int32_t row = 20 + 40 * int32_t(g);
            AiPlan setUp;
            setUp.latestTime = 0;
            AiPlan advance;
            advance.destination = aitest::aiArea(70, row - 4, 74, row + 4);
            advance.speed = 2;
            advance.latestTime = 300;
            AiPlan onward;
            onward.destination = aitest::aiArea(100, row - 3, 104, row + 3);
            onward.speed = 3;
            onward.latestTime = 600;
            world.queues.push(1, g, setUp);
            world.queues.push(1, g, advance);
            world.queues.push(1, g, onward);
            AiGroup& group = world.group(1, g);
            for (int32_t t = 0; t < 4; ++t) {
                int32_t x = 3, y = row - 6 + 3 * t;
                while (!world.cell(x, y).isPassable(*world.testMap, 0)) ++x;
                group.addUnit(&world.addUnit(1, uint8_t(g), x, y));
            }
            group.start();
            groups.push_back(&group);
        }
    }
    // The teams walk at 1.5 m/s: a team reaches its waypoint after that long.
    void walk() {
        for (auto& u : world.units) {
            auto& st = world.of(*u);
            if (st.waypoints.empty()) {
                orderedAt.erase(u.get());
                continue;
            }
            auto [it, fresh] = orderedAt.try_emplace(u.get(), world.now);
            if (fresh) ++orders;
            Vec3 a, b;
            world.testMap->cellGrid[st.cell].position(*world.testMap, a);
            world.testMap->cellGrid[st.waypoints[0].cell].position(*world.testMap, b);
            if (!fresh && float(world.now - it->second) * 0.0015f >= (b - a).length()) {
                st.cell = st.waypoints[0].cell;
                st.waypoints.clear();
                orderedAt.erase(it);
            }
        }
    }
    bool finished() const {
        if (world.now > 20 * 60000) return true;
        for (const AiGroup* g : groups)
            if (!g->noMoreSteps || g->stepIndex < 2) return false;
        return false;
    }
};

void BM_AiCompanyStep(benchmark::State& state) {
    auto company = std::make_unique<AiBenchCompany>();
    uint64_t steps = 0, searches = 0, longest = 0;
    for (auto _ : state) {
        if (company->finished()) company = std::make_unique<AiBenchCompany>();
        AiBenchWorld& w = company->world;
        w.now += kAiBenchStepMs;
        const uint64_t before = aiBenchCpuMicroseconds();
        for (AiGroup* g : company->groups) {
            aiPlayerTick(*g);
            searches += g->tasks.size();
        }
        w.queue.runFor(25);
        const uint64_t spent = aiBenchCpuMicroseconds() - before;
        longest = std::max(longest, spent);
        state.SetIterationTime(double(spent) * 1e-6);
        company->walk();
        ++steps;
    }
    state.counters["game_minutes"] = double(steps * kAiBenchStepMs) / 60000.0;
    // How far the company got: the plan steps taken (2 each when every platoon
    // reached its last step) and the moves ordered.
    double stepsTaken = 0;
    for (const AiGroup* g : company->groups) stepsTaken += double(g->stepIndex);
    state.counters["plan_steps_per_group"] = stepsTaken / double(company->groups.size());
    state.counters["moves_ordered"] = double(company->orders);
    state.counters["longest_step_us"] = double(longest);
    state.counters["queued_searches_per_step"] = double(searches) / double(steps ? steps : 1);
}
BENCHMARK(BM_AiCompanyStep)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(24000);

}  // namespace
