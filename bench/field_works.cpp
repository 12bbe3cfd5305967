// Field works during deployment and play: a side digging a line of 48 trench
// squares (every placement joins the whole list again), and a minefield's
// step with a squad of ten soldiers crossing it.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "map/battle_map.h"
#include "map/build/map_square.h"
#include "map/terrain/terrain_types.h"
#include "structures/field_works.h"

namespace {

// A 128 m grass map with linked square cells.
std::unique_ptr<BattleMap> benchFieldMap() {
    auto map = std::make_unique<BattleMap>(8, 8, nullptr);
    for (int32_t y = 0; y < map->tileRows; ++y)
        for (int32_t x = 0; x < map->tileRowLength; ++x) map->setTerrain(x, y, kTerrainGrass);
    std::vector<MapSquare> squares(size_t(map->cellsPerRow) * size_t(map->cellRows));
    for (size_t i = 0; i < squares.size(); ++i) {
        squares[i].x = int32_t(i % size_t(map->cellsPerRow));
        squares[i].y = int32_t(i / size_t(map->cellsPerRow));
        squares[i].kind = 8;
    }
    map->buildSquareCells(squares, nullptr);
    map->updateReferenceTiles();
    map->linkSquareCells();
    return map;
}

struct BenchFieldHost : FieldWorksHost {
    std::vector<Fortification*> list;
    std::vector<FieldWorkVictim> soldiers;
    uint32_t now = 0;
    void fortificationAdded(Fortification* f) override { list.push_back(f); }
    std::vector<Fortification*> fortifications() const override { return list; }
    uint32_t gameTime() const override { return now; }
    void collectEntitiesInCell(const MapCell&, std::vector<FieldWorkVictim>& s,
                               std::vector<FieldWorkVictim>&) const override {
        s = soldiers;
    }
};

void DigATrenchLine(benchmark::State& state) {
    auto map = benchFieldMap();
    for (auto _ : state) {
        BenchFieldHost host;
        setFieldWorksHost(&host);
        std::vector<std::unique_ptr<Fortification>> line;
        FieldWorkTag tag;
        // Three rows of sixteen squares, each joined as it is placed.
        for (int32_t k = 0; k < 48; ++k)
            line.push_back(std::make_unique<Fortification>(kFortTrench, tag,
                                                           Vec3(4.0f + 8.0f * float(k % 16), 36.0f + 8.0f * float(k / 16), 0.0f),
                                                           0.0f));
        benchmark::DoNotOptimize(line.back()->trench->variant);
        line.clear();
        setFieldWorksHost(nullptr);
    }
}
BENCHMARK(DigATrenchLine)->Unit(benchmark::kMillisecond);

void MinefieldStepWithASquad(benchmark::State& state) {
    auto map = benchFieldMap();
    BenchFieldHost host;
    setFieldWorksHost(&host);
    FieldWorkTag tag;
    Minefield field(3, tag);
    field.moveToCell(60.0f, 60.0f);
    for (int k = 0; k < 10; ++k) {
        FieldWorkVictim s;
        s.side = 1;
        s.position = Vec3(57.0f + float(k % 5), 58.0f + float(k / 5), 0.0f);
        s.velocity = Vec3(1.5f, 0.0f, 0.0f);
        s.gait = uint32_t(k % 3);
        host.soldiers.push_back(s);
    }
    for (auto _ : state) {
        // Keep the mines from running out; every call is a due step.
        field.apMines = 100;
        field.atMines = 10;
        field.known = 0;
        host.now += Minefield::kCheckPeriodMs;
        field.step();
        benchmark::DoNotOptimize(field.apMines);
    }
    setFieldWorksHost(nullptr);
}
BENCHMARK(MinefieldStepWithASquad)->Unit(benchmark::kMicrosecond);

}  // namespace
