// The fire decision of one rifleman over ten candidate soldiers with two
// ammunition types (ball and a rifle grenade), the effect estimate of every
// pair included. The world's answers come from a table, so this measures the
// decision's own work, not the sight or ballistics behind it.
#include <benchmark/benchmark.h>

#include <vector>

#include "units/fire/fire_decision.h"
#include "units/fire/fire_test_world.h"

namespace {

void BM_FireDecisionTenCandidates(benchmark::State& state) {
    firetest::FakeFireWorld world;
    firetest::ScopedFireWorld scope(&world);
    world.shooter.bodyPosition = Vec3(500.0f, 500.0f, 0.0f);
    world.shooter.bodyHeading = 0.3f;
    world.weapon.fireKind = 0;
    world.weapon.burstLength = 3.0f;
    world.ammo[1] = firetest::fireTestRifleRound();
    FireAmmoFacts grenade = firetest::fireTestRifleRound();
    grenade.maxRange = 300.0f;
    grenade.fillerMass = 0.2f;
    grenade.blastMode = 0;
    grenade.firstCalibre = 40.0f;
    grenade.volumeCurve = 1;
    world.ammo[2] = grenade;

    FireQuery query;
    query.situation = kFireSituationLevelRule;
    query.position = world.shooter.bodyPosition;
    query.ammunition.add(1, 120);
    query.ammunition.add(2, 4);
    std::vector<TargetRef> candidates;
    for (uintptr_t id = 1; id <= 10; ++id) {
        FireCandidateFacts f;
        const float range = 40.0f + 45.0f * float(id);
        f.aimPoint = query.position + Vec3(range * 0.8f, range * 0.6f * (id % 2 ? 1.0f : -1.0f), 0.5f);
        f.dispersion = 0.01f;
        world.candidates[id] = f;
        FireThreatFacts t;
        for (int i = 0; i < 7; ++i) t.levels[i] = int32_t((id + i) % 4);
        world.threats[id] = t;
        candidates.push_back(firetest::fireTestSoldier(id));
        if (id % 3 == 0) world.hiddenPoints.push_back(f.aimPoint);
    }
    query.candidates = &candidates;
    TargetRef current = candidates[4];
    query.currentTarget = &current;

    for (auto _ : state) {
        FireChoice out;
        benchmark::DoNotOptimize(rateFireAtTarget(query, out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_FireDecisionTenCandidates);

}  // namespace
