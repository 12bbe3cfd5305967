// One rifle ball's 5 ms sub-step against the village as the battle has it:
// the ground, the map's trees and obstacle pieces through their quadtrees,
// the buildings, bridges and trenches through the battle's installed tests,
// then the 200 soldiers standing about the map, as the battle's frame carries
// a round's step into them. The steps are spread over the map, 1.5 m above
// the ground, so most meet nothing and some meet a wall, a tree or a house.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "map/battle_map.h"
#include "map/map_random.h"
#include "soldiers/soldier.h"
#include "support/test_soldier.h"
#include "weapons/projectile.h"
#include "village_bench.h"

namespace {

constexpr uint32_t kVillageHitBall = 3;  // 7.92 mm ball
constexpr int kVillageHitSoldiers = 200;

struct VillageHitBench : villagebench::VillageBench {
    std::vector<std::unique_ptr<Soldier>> soldiers;
    bool ready = false;

    VillageHitBench() {
        if (!prepare()) return;
        std::srand(5);
        ready = start();
    }

    bool start() {
        if (!startVillage()) return false;
        battle->phase = kContinuousRow;
        env.setGameTime(1000);
        env.setGameDelta(5);
        // Men of both sides standing about the map.
        MapRandom random(17);
        const float sizeX = float(battle->map->tileRowLength), sizeY = float(battle->map->tileRows);
        for (int i = 0; i < kVillageHitSoldiers; ++i) {
            soldiers.push_back(makeTestSoldier(uint32_t(i % 2), uint32_t(i % 8)));
            Soldier& s = *soldiers.back();
            const float x = 20.0f + random.fraction() * (sizeX - 40.0f), y = 20.0f + random.fraction() * (sizeY - 40.0f);
            s.WorldObject::position = Vec3(x, y, battle->map->groundHeightAt(x, y));
            s.posture = uint32_t(i % 3);
            s.updateBounds();
            battle->primarySoldiers.push_back(&s);
        }
        return battle->combatWorlds != nullptr;
    }
    ~VillageHitBench() {
        if (battle) battle->primarySoldiers.clear();
    }
};

VillageHitBench& villageHitBench() {
    static VillageHitBench bench;
    return bench;
}

void BM_BallSubStepAgainstTheWholeVillage(benchmark::State& state) {
    VillageHitBench& b = villageHitBench();
    if (!b.ready) {
        state.SkipWithError("no OpenGL context or no village map in the data");
        return;
    }
    Battle& battle = *b.battle;
    battle.combatWorlds->hitScene.followMap();
    if (!battle.spawnProjectile(kVillageHitBall, Vec3(100, 100, 3), Vec3(700, 250, 0), nullptr, 0, nullptr, 13, 0.0f,
                                0.0f)) {
        state.SkipWithError("the ball cannot be launched");
        return;
    }
    Projectile& ball = *battle.projectiles.back();
    ball.freeFlight = 0;
    const float sizeX = float(battle.map->tileRowLength), sizeY = float(battle.map->tileRows);
    int i = 0, met = 0;
    for (auto _ : state) {
        // Sub-steps of 3.7 m spread over the map, 1.5 m above the ground.
        const float x = 20.0f + float((i * 37) % int(sizeX - 40.0f)), y = 20.0f + float((i * 53) % int(sizeY - 40.0f));
        ++i;
        ball.hit.clear();
        ball.fixedWorldTested = false;  // a new stretch: the step tests it again
        ball.finished = 0;
        const Vec3 from(x, y, battle.map->groundHeightAt(x, y) + 1.5f);
        ball.WorldObject::position = from + Vec3(3.5f, 1.25f, 0.0f);
        ball.velocity = Vec3(700, 250, 0);
        const bool fliesOn = carryRoundStepThroughSoldiers(battle, ball, from, battle.combatWorlds->hits);
        met += !fliesOn || ball.hit.kind != ProjectileHit::None;
    }
    ball.finished = 1;
    state.counters["met_something"] = double(met) / double(i > 0 ? i : 1);
    state.counters["trees"] = double(battle.map->trees.size());
    state.counters["pieces"] = double(battle.map->obstacles.size());
    state.counters["buildings"] = double(battle.standingBuildings.size());
    state.counters["soldiers"] = double(battle.primarySoldiers.size());
}
BENCHMARK(BM_BallSubStepAgainstTheWholeVillage)->Unit(benchmark::kMicrosecond);

}  // namespace
