// The cover search of a company's units with thirty enemy soldiers about: one
// iteration evaluates the threats of one of fifty units, so the time per
// iteration is the time per evaluation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/math/random.h"
#include "core/time/periodic_timer.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "units/id_registry.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {

// The units stand in five rows of ten and the enemies in five rows of six, so the placing formulas
// below divide by 10 and by 6.
constexpr int kUnits = 50;
constexpr int kEnemies = 30;

class BenchEnv : public UnitEnvironment {
public:
    std::vector<SoldierSpot> enemies;
    int32_t phaseKind() const override { return 2; }
    // The side asked for is ignored and the same list is handed out, replacing whatever the
    // caller's vector held.
    void collectEnemySoldiers(uint32_t, std::vector<SoldierSpot>& out) const override { out = enemies; }
    // Half the ground is hidden from each enemy, by a cheap rule that varies
    // from cell to cell (the battle's answers come from its sight cache).
    bool sightLine(const Vec3& from, uint32_t, const Vec3& to, uint32_t, uint32_t) const override {
        // Visible when the two truncated eighths add up to an even number. From (16, 8) to a point
        // with y 0 that is 2 + 1 = 3, hidden; with y 8 it is 3 + 1 = 4, visible.
        return (int32_t(from.x + to.y) / 8 + int32_t(from.y) / 8) % 2 == 0;
    }
};

class BenchUnit : public MemberlessUnit {
public:
    BenchUnit() : MemberlessUnit(0, 0, 1, 1, false, 0, "", 1, 1) {}
    Vec3 at;
    void centroid(Vec3& out) const override { out = at; }
};

struct SeededDraws {
    uint32_t state = 12345;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 1;
    }
};

// The loop leaves this clock standing, so timers that read it see no time pass between
// evaluations.
uint32_t benchNow = 1000;

void BM_ThreatEvaluation50Units30Enemies(benchmark::State& state) {
    clearAllIdRegistries();
    BenchEnv env;
    installUnitEnvironment(&env);
    periodicTimerClock = [] { return benchNow; };
    SeededDraws draws;
    BattleDrawsFrom<SeededDraws> source(draws);
    installBattleDrawSource(&source);
    BattleMap map(8, 8, nullptr);
    map.cellGrid.createSquareCells();
    const int32_t w = map.cellsPerRow, h = map.cellRows;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            MapCell& c = map.cellGrid.cells[size_t(y * w + x)];
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t nx = x + dx, ny = y + dy;
                    // A cell is not linked to itself or past the map's edge: a corner cell gets 3
                    // links, an edge cell 5 and an inner one 8.
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    MapCellLink link;
                    link.neighbour = uint32_t(ny * w + nx);
                    // A diagonal step costs 11 against 8 for a straight one, near the true ratio
                    // of 1.41.
                    link.cost.fill(uint8_t(dx != 0 && dy != 0 ? 11 : 8));
                    c.links.append(link);
                }
        }
    BattleMap* previous = currentMap;
    currentMap = &map;
    const float side = float(w * 8);
    std::vector<std::unique_ptr<BenchUnit>> units;
    for (int i = 0; i < kUnits; ++i) {
        units.push_back(std::make_unique<BenchUnit>());
        // Unit 13 is the fourth in the second row: 3 * 9 = 27 along and 1 * 11 = 11 down from the
        // corner at 0.3 of the side.
        units.back()->at = Vec3(side * 0.3f + float(i % 10) * 9.0f, side * 0.3f + float(i / 10) * 11.0f, 0.0f);
    }
    for (int i = 0; i < kEnemies; ++i) {
        const Vec3 p(side * 0.55f + float(i % 6) * 13.0f, side * 0.5f + float(i / 6) * 17.0f, 0.0f);
        env.enemies.push_back({p, map.cellAt(p).number});
    }
    ThreatSearchArgs args;
    args.removable = true;
    args.mode = 2;
    int i = 0;
    for (auto _ : state) {
        BenchUnit& u = *units[size_t(i)];
        benchmark::DoNotOptimize(u.evaluateThreats(args));
        // The unit's turn comes round again after 50 iterations, and it must not start then with
        // waypoints left from this one.
        u.waypoints.clear();
        i = (i + 1) % kUnits;
    }
    // The units go while the environment, clock and draws are still installed. After that the
    // globals let go of this function's locals, which die on return.
    units.clear();
    currentMap = previous;
    installBattleDrawSource(nullptr);
    installUnitEnvironment(nullptr);
    periodicTimerClock = nullptr;
    clearAllIdRegistries();
}
BENCHMARK(BM_ThreatEvaluation50Units30Enemies)->Unit(benchmark::kMicrosecond);

}  // namespace
