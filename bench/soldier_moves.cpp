// Soldiers on the move: 200 soldiers in 20 teams walking across a 256 m map of
// open ground with wall runs, and across the default data's village ground (its
// house footprints, stream, roads, fields and woods) from west to east, their routes
// planned beforehand through the timer queue; one 50 ms battle step of all
// their updates (behaviours, figure walking with the default data's clips,
// fatigue). And the planning itself: a team of ten given a point 200 m away,
// from the order until every soldier has his path.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/time/game_timer.h"
#include "core/time/periodic_timer.h"
#include "engine/animation/animation_clip.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/orders/order_kinds.h"
#include "units/orders/waypoint.h"
#include "units/team/team.h"
#include "map/route_fixture.h"
#include "support/village_map.h"

namespace {

uint32_t moveBenchClock = 1000;
uint32_t moveBenchNow() { return moveBenchClock; }

class MoveBenchWorld : public SoldierWorld {
public:
    AnimationSet* resolveAnimationSet(uint32_t row) override { return ::resolveAnimationSet(cache, row); }
    AnimationSetCache cache;
};

// The map, the teams and their soldiers, each soldier with a planned route.
// The village crossing: the teams' rows run west to east through the houses.
constexpr float kVillageWestX = 300.0f, kVillageEastX = 700.0f, kVillageFirstRowY = 380.0f;

struct MoveBenchBattle {
    // walk 0 gives no order; blocks sizes the open map (16 m each).
    explicit MoveBenchBattle(uint32_t teamCount, uint32_t perTeam, float walk, bool village = false,
                             int32_t blocks = 16) {
        installAnimationClipHooks();
        resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        installSoldierFigureTables(&defaultSoldierFigureTables());
        installSoldierWorld(&world);
        periodicTimerClock = moveBenchNow;
        savedClock = engineClock;
        engineClock = {[] { return moveBenchClock; }, [] { return uint32_t(50); }, [] { return moveBenchClock; },
                       [] { return uint32_t(50); }};
        std::srand(11);
        if (village) {
            // The village's ground: its squares and tiles (house footprints,
            // the stream, roads, fields and woods) with square cells over them.
            map = villagemap::buildGround(villagemap::fileBytes(BROV_BINARY_DIR));
            if (!map) return;
            map->cellGrid.createSquareCells();
        } else {
            map = std::make_unique<BattleMap>(blocks, blocks, nullptr);
            for (int32_t y = 0; y < map->tileRows; ++y)
                for (int32_t x = 0; x < map->tileRowLength; ++x) map->setTerrain(x, y, kTerrainDirt);
            // Short wall runs across the way every 40 m.
            for (int32_t x = 40; x < map->tileRowLength - 20; x += 40)
                for (int32_t y = 10; y < map->tileRows - 10; y += 30)
                    for (int32_t k = 0; k < 12; ++k) map->setTerrain(x, y + k, kTerrainTallWall);
            map->cellGrid.createSquareCells();
            routefix::linkSquareNeighbours(*map);
        }
        currentMap = map.get();
        SoldierUnitData unit;
        for (uint32_t t = 0; t < teamCount; ++t) {
            teams.push_back(std::make_unique<Team>());
            Waypoint w;
            w.kind = orderKindWithSpeedClass(4, false);
            teams.back()->waypoints.push_back(w);
            for (uint32_t i = 0; i < perTeam; ++i) {
                soldiers.push_back(Soldier::create(kFirstOurSoldierType + i % 5, 3, i % 7, unit, nullptr));
                Soldier& s = *soldiers.back();
                s.team = teams.back().get();
                teams.back()->soldiers.push_back(&s);
                const float x0 = village ? kVillageWestX : 8.0f;
                const float y = (village ? kVillageFirstRowY : 8.0f) + float(t) * 12.0f + float(i % 5) * 2.0f;
                s.WorldObject::position = Vec3(x0 + float(i / 5) * 2.0f, y, 0.0f);
                s.setState(1, 0);
                if (walk > 0.0f) s.moveTo(Vec3(x0 + walk, y, 0.0f), 0);
            }
        }
    }
    ~MoveBenchBattle() {
        for (auto& t : teams) t->soldiers.clear();
        soldiers.clear();
        teams.clear();
        if (currentMap == map.get()) currentMap = nullptr;
        map.reset();
        engineClock = savedClock;
        periodicTimerClock = nullptr;
        installSoldierWorld(nullptr);
        clearAllIdRegistries();
    }
    bool hasFigure() const { return map && resources.hasSkinnedModel(figureBaseModelOfLook(0)); }
    // Runs the planners and the soldiers until every soldier walks.
    void planAll() {
        for (int i = 0; i < 100 && !queue.queuedTasks().empty(); ++i) step(false);
    }
    void step(bool soldiersOnly) {
        moveBenchClock += 50;
        if (!soldiersOnly) queue.runFor(0);
        for (auto& s : soldiers) s->update(50);
    }

    ResourceManager resources;
    MoveBenchWorld world;
    EngineClock savedClock{};
    TimerQueue queue;
    std::unique_ptr<BattleMap> map;
    std::vector<std::unique_ptr<Team>> teams;
    std::vector<std::unique_ptr<Soldier>> soldiers;
};

void twoHundredSoldiersWalkOneStep(benchmark::State& state, bool village) {
    MoveBenchBattle battle(20, 10, village ? kVillageEastX - kVillageWestX : 220.0f, village);
    if (!battle.hasFigure()) {
        state.SkipWithError("no soldier model or village map in the data");
        return;
    }
    const float west = village ? kVillageWestX : 8.0f, east = village ? kVillageEastX : 228.0f;
    battle.planAll();
    uint32_t walking = 0;
    for (auto _ : state) {
        battle.step(true);
        state.PauseTiming();
        // Keep them walking: a soldier who arrived is sent back.
        for (auto& s : battle.soldiers) {
            if (s->state == 1 && s->moveQueue.empty()) {
                const Vec3 at = s->WorldObject::position;
                s->moveTo(Vec3(at.x > (west + east) * 0.5f ? west : east, at.y, 0.0f), 0);
            }
        }
        battle.queue.runFor(0);
        state.ResumeTiming();
    }
    for (auto& s : battle.soldiers) walking += s->state == 13 ? 1 : 0;
    state.counters["walking"] = double(walking);
}
void BM_TwoHundredSoldiersWalkOneStep(benchmark::State& state) { twoHundredSoldiersWalkOneStep(state, false); }
void BM_TwoHundredSoldiersCrossTheVillageOneStep(benchmark::State& state) {
    twoHundredSoldiersWalkOneStep(state, true);
}
BENCHMARK(BM_TwoHundredSoldiersWalkOneStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoHundredSoldiersCrossTheVillageOneStep)->Unit(benchmark::kMicrosecond);

void BM_TeamOfTenPlansTwoHundredMetres(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto battle = std::make_unique<MoveBenchBattle>(1, 10, 200.0f);
        state.ResumeTiming();
        // From the order until every soldier has his path (the planner's own time).
        battle->queue.runFor(0);
        for (int i = 0; i < 100 && !battle->queue.queuedTasks().empty(); ++i) battle->queue.runFor(0);
        state.PauseTiming();
        battle.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TeamOfTenPlansTwoHundredMetres)->Unit(benchmark::kMicrosecond);

// A team of ten sent 1 km over open ground with wall runs: from the order
// until every soldier has his path. The team's cell route is searched as its
// route task does, then each soldier plans his way along those cells; both
// run in the timer queue's 1 ms frames. Counters: the frames taken and the
// soldiers' move points.
uint64_t moveBenchCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

void BM_TeamOfTenFollowsOneKilometre(benchmark::State& state) {
    constexpr int32_t kKilometreBlocks = 72;  // 1152 m
    double frames = 0.0, points = 0.0, teamUs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto battle = std::make_unique<MoveBenchBattle>(1, 10, 0.0f, false, kKilometreBlocks);
        BattleMap& map = *battle->map;
        const Vec3 from = battle->soldiers.front()->WorldObject::position;
        const uint32_t start = map.cellAt(from).number;
        const uint32_t goal = map.cellAt(Vec3(from.x + 1000.0f, from.y + 40.0f, 0.0f)).number;
        state.ResumeTiming();
        const uint64_t before = moveBenchCpuMicroseconds();
        std::vector<uint32_t> route;
        uint32_t budget = 1;
        RouteResult r = map.findCellRoute(start, goal, &route, true, nullptr, 0, 0, 2, true, &budget, 0.0f);
        for (frames += 1.0; r == RouteResult::Paused; frames += 1.0) {
            budget = 1;
            r = map.continueCellRoute(&route, nullptr, &budget);
        }
        teamUs += double(moveBenchCpuMicroseconds() - before);
        if (r != RouteResult::Found || route.empty()) {
            state.SkipWithError("no route over the kilometre");
            break;
        }
        for (auto& s : battle->soldiers) s->followRouteCells(route);
        for (int i = 0; i < 100000 && !battle->queue.queuedTasks().empty(); ++i) {
            battle->queue.runFor(1);
            frames += 1.0;
        }
        state.PauseTiming();
        for (auto& s : battle->soldiers) points += double(s->moveQueue.size());
        battle.reset();
        state.ResumeTiming();
    }
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["frames"] = frames / n;
    state.counters["move_points"] = points / n;
    state.counters["team_route_us"] = teamUs / n;
}
BENCHMARK(BM_TeamOfTenFollowsOneKilometre)->Unit(benchmark::kMillisecond);

}  // namespace
