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
    explicit MoveBenchBattle(uint32_t teamCount, uint32_t perTeam, float walk, bool village = false) {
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
            map = std::make_unique<BattleMap>(16, 16, nullptr);
            for (int32_t y = 0; y < map->tileRows; ++y)
                for (int32_t x = 0; x < map->tileRowLength; ++x) map->setTerrain(x, y, kTerrainDirt);
            // Short wall runs across the way every 40 m.
            for (int32_t x = 40; x < map->tileRowLength - 20; x += 40)
                for (int32_t y = 10; y < map->tileRows - 10; y += 30)
                    for (int32_t k = 0; k < 12; ++k) map->setTerrain(x, y + k, kTerrainTallWall);
            map->cellGrid.createSquareCells();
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
                s.moveTo(Vec3(x0 + walk, y, 0.0f), 0);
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

}  // namespace
