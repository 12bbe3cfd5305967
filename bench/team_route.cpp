// A team's move across 1 km: from the order to the route planned over the map
// cells and a tile chosen for every soldier, with the route search sliced over
// frames of 1 ms as the battle's timer queue runs it. Open ground, and the
// walled village with woods between the ends.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <set>
#include <time.h>

#include "core/time/game_timer.h"
#include "map/battle_map.h"
#include "map/route_fixture.h"
#include "map/terrain/terrain_types.h"
#include "units/team/team.h"
#include "units/unit_environment.h"

namespace {

constexpr int32_t kTeamBenchBlocks = 80;  // 1280 m

// CPU time of this thread, so that other programs on a shared machine do not count.
uint64_t teamBenchCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

BattleMap& teamBenchMap(bool village) {
    static BattleMap* open = nullptr;
    static BattleMap* walled = nullptr;
    BattleMap*& slot = village ? walled : open;
    if (!slot) {
        std::unique_ptr<BattleMap> m;
        if (village) {
            m = routefix::makeObstacleMap(kTeamBenchBlocks, 17);
        } else {
            m = std::make_unique<BattleMap>(kTeamBenchBlocks, kTeamBenchBlocks, nullptr);
            for (int32_t cy = 0; cy < m->cellRows; ++cy)
                for (int32_t cx = 0; cx < m->cellsPerRow; ++cx) m->fillSquare(cx, cy, kTerrainDirt);
            m->markObstacleProximity();
            m->cellGrid.createSquareCells();
            routefix::linkSquareNeighbours(*m);
        }
        slot = m.release();
    }
    currentMap = slot;
    return *slot;
}

// Soldiers are tokens standing where the benchmark puts them.
struct BenchSoldier {
    char byte = 0;
};

class TeamBenchEnv : public UnitEnvironment {
public:
    std::map<const Soldier*, SoldierFacts> facts;
    int32_t phaseKind() const override { return 2; }
    SoldierFacts soldierFacts(const Soldier* s) const override {
        auto it = facts.find(s);
        return it == facts.end() ? SoldierFacts{} : it->second;
    }
};

class TeamBenchWorld : public TeamWorld {
public:
    TeamBenchEnv* env = nullptr;
    std::vector<std::unique_ptr<BenchSoldier>> tokens;
    Soldier* createSoldier(Team&, uint32_t, uint32_t, uint32_t, const UnitSpec&, const CampaignSoldierRecord*) override {
        tokens.push_back(std::make_unique<BenchSoldier>());
        return reinterpret_cast<Soldier*>(tokens.back().get());
    }
    void joinTeam(Soldier* s, Team* t, bool) override {
        env->facts[s].team = t;
        t->addSoldier(s);
    }
    // A soldier sent to his spot is busy walking there.
    std::set<const Soldier*> walking;
    void queueSoldierOrder(Soldier* s, const EntityOrder& o) override {
        if (o.kind == 23) walking.insert(s);
    }
    bool soldierIsBusy(Soldier* s) const override { return walking.count(s) != 0; }
};

void teamRoute1km(benchmark::State& state, bool village) {
    BattleMap& map = teamBenchMap(village);
    TeamBenchEnv env;
    TeamBenchWorld world;
    world.env = &env;
    installUnitEnvironment(&env);
    installTeamWorld(&world);
    TimerQueue queue;
    Team team;  // an empty team; soldiers are put in below
    for (int i = 0; i < 5; ++i) {
        Soldier* s = world.createSoldier(team, 0, 0, uint32_t(i), UnitSpec{}, nullptr);
        world.joinTeam(s, &team, true);
    }
    const int32_t c = map.tileRowLength / 2;
    const uint32_t goal = map.cellGrid.cellAtTile(c + 500, c + 40).number;
    double frames = 0.0;
    for (auto _ : state) {
        for (size_t i = 0; i < team.soldiers.size(); ++i) {
            SoldierFacts& f = env.facts[team.soldiers[i]];
            f.position = Vec3(float(c - 500 + int32_t(i)), float(c - 40), 0.0f);
            f.cell = map.cellGrid.cellAtTile(c - 500 + int32_t(i), c - 40).number;
        }
        world.walking.clear();
        team.route.clear();
        team.setState(1);
        EntityOrder move;
        move.init(1, goal, -1.0f);
        team.queueOrder(move);
        team.update(50);
        while (!queue.queuedTasks().empty()) {
            queue.runFor(1);
            frames += 1.0;
        }
        team.update(50);
        if (team.GameEntity::state != 7) state.SkipWithError("the team did not set off");
        benchmark::DoNotOptimize(team.spots.data());
    }
    state.counters["frames"] = frames / double(state.iterations());
    state.counters["route_cells"] = double(team.route.size());
    installTeamWorld(nullptr);
    installUnitEnvironment(nullptr);
}

void BM_TeamRouteOpen1km(benchmark::State& s) { teamRoute1km(s, false); }
void BM_TeamRouteVillage1km(benchmark::State& s) { teamRoute1km(s, true); }
BENCHMARK(BM_TeamRouteOpen1km)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TeamRouteVillage1km)->Unit(benchmark::kMicrosecond);

// Twenty teams of ten crossing the village at once: one 50 ms simulation step
// of their updates with the timer queue's 1 ms share for their routes. The
// soldiers' own steps belong to the soldiers' benchmark.
void BM_TwentyTeamsStep(benchmark::State& state) {
    BattleMap& map = teamBenchMap(true);
    TeamBenchEnv env;
    TeamBenchWorld world;
    world.env = &env;
    installUnitEnvironment(&env);
    installTeamWorld(&world);
    TimerQueue queue;
    std::vector<std::unique_ptr<Team>> teams;
    const int32_t c = map.tileRowLength / 2;
    std::mt19937 rng(5);
    for (int k = 0; k < 20; ++k) {
        teams.push_back(std::make_unique<Team>());
        Team& team = *teams.back();
        const int32_t x = c - 300 + int32_t(rng() % 60), y = c - 300 + 30 * k;
        for (int i = 0; i < 10; ++i) {
            Soldier* s = world.createSoldier(team, 0, 0, uint32_t(i), UnitSpec{}, nullptr);
            world.joinTeam(s, &team, true);
            SoldierFacts& f = env.facts[s];
            f.position = Vec3(float(x + i), float(y), 0.0f);
            f.cell = map.cellGrid.cellAtTile(x + i, y).number;
        }
    }
    auto orderAll = [&] {
        world.walking.clear();
        for (size_t k = 0; k < teams.size(); ++k) {
            Team& team = *teams[k];
            team.route.clear();
            team.setState(1);
            EntityOrder move;
            move.init(1, map.cellGrid.cellAtTile(c + 300, c - 300 + 30 * int32_t(k)).number, -1.0f);
            team.queueOrder(move);
        }
    };
    orderAll();
    uint32_t steps = 0;
    double updateUs = 0.0;
    for (auto _ : state) {
        const uint64_t before = teamBenchCpuMicroseconds();
        for (auto& t : teams) t->update(50);
        updateUs += double(teamBenchCpuMicroseconds() - before);
        queue.runFor(1);
        // Once every team walks, give the orders again so that the step keeps
        // planning as well as waiting.
        if (++steps % 40 == 0) orderAll();
    }
    state.counters["updates_us"] = updateUs / double(state.iterations());
    installTeamWorld(nullptr);
    installUnitEnvironment(nullptr);
}
BENCHMARK(BM_TwentyTeamsStep)->Unit(benchmark::kMicrosecond);

}  // namespace
