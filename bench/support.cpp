// Off-map support: one battery volley of 12 rounds planned (aim error, scatter
// along the line of fire, sheaf over an area, timing and cues), with the
// ammunition's launch data cached as the battery keeps it and computed afresh.
#include <benchmark/benchmark.h>

#include "weapons/ammunition_table.h"
#include "weapons/support/support_ammunition.h"
#include "weapons/support/support_tables.h"
#include "weapons/support/volley.h"

namespace {

// Uniform draws from a small xorshift, so the figure does not include the battle's generator.
class BenchSupportDraws : public SupportDraws {
public:
    float draw() override {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state >> 8) / 16777216.0f;
    }
    uint32_t state = 2463534242u;
};

AmmunitionRow benchShellRow() {
    AmmunitionRow r;
    r.rowNumber = 299;
    r.projectileKind = 1;
    r.calibreMm = r.dragDiameterMm = 105.0f;
    r.massKg = 14.97f;
    r.dragShape = 2;
    r.dragLoad = ammunitionDragLoad(r);
    return r;
}

VolleyPlan benchPlan() {
    VolleyPlan p;
    p.targetPoint = {1200.0f, 800.0f, 0.0f};
    p.errorLevel = 2;
    p.octant = 3;
    p.dispersion = 40.0f;
    p.rounds = 12;
    p.firingPieces = 4;
    p.tubes = 3;
    p.rateSetting = 2;
    p.intervalMs = 20000;
    p.flightSeconds = 40;
    p.now = 60000;
    p.shape.shape = 87;
    p.shape.radius = 60.0f;
    p.shape.tubes = 3;
    return p;
}

void BM_BatteryVolleyOfTwelve(benchmark::State& state) {
    const AmmunitionRow shell = benchShellRow();
    const LaunchData launch = computeLaunchData(shell, pieceClassRow(5).elevation, nullptr);
    const VolleyPlan plan = benchPlan();
    BenchSupportDraws draws;
    VolleyResult out;
    for (auto _ : state) {
        planVolley(plan, 299, launch, draws, out);
        benchmark::DoNotOptimize(out.rounds.data());
    }
}
BENCHMARK(BM_BatteryVolleyOfTwelve);

void BM_BatteryVolleyWithLaunchData(benchmark::State& state) {
    const AmmunitionRow shell = benchShellRow();
    const VolleyPlan plan = benchPlan();
    BenchSupportDraws draws;
    VolleyResult out;
    for (auto _ : state) {
        const LaunchData launch = computeLaunchData(shell, pieceClassRow(5).elevation, nullptr);
        planVolley(plan, 299, launch, draws, out);
        benchmark::DoNotOptimize(out.rounds.data());
    }
}
BENCHMARK(BM_BatteryVolleyWithLaunchData);

}  // namespace

namespace {

// The 28 range tables of the aircraft weapons, built all at once as a battle's start does.
void BM_PrecomputeSupportRangeTables(benchmark::State& state) {
    for (auto _ : state) {
        resetSupportRangeTables();
        benchmark::DoNotOptimize(precomputeSupportRangeTables(true));
    }
    resetSupportRangeTables();
}
BENCHMARK(BM_PrecomputeSupportRangeTables)->Unit(benchmark::kMillisecond);

}  // namespace
