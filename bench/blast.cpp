// Blast and hit tests: one 105 mm shell bursting among 200 soldiers, and one
// 5 ms sub-step of a rifle ball against a village-sized scene of trees and
// obstacle pieces through their quadtrees and the ground.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "map/map_random.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/obstacles/map_trees.h"
#include "weapons/blast/soldier_blast.h"
#include "weapons/impact/hit_scene.h"
#include "weapons/projectile.h"

namespace {

// The battle's blast handler in miniature: every soldier of the other side.
struct SoldiersInTheOpen : BlastWorld {
    std::vector<BlastTarget> soldiers;
    uint32_t seed = 1;
    int wounded = 0;
    // The seed rises with every soldier tested and is not reset between shells, so no two tests
    // share a seed until the 32-bit count wraps. The wounded count also runs on through the whole
    // benchmark, so the reported counter grows with the number of iterations and is not a figure
    // per shell.
    void resolveBlast(const Explosion& e, uint32_t, WorldObject*) override {
        for (const BlastTarget& s : soldiers) wounded += effectOnSoldier(e, s, ++seed).woundLevel > 0;
    }
};

void ShellAmongSoldiers(benchmark::State& state) {
    SoldiersInTheOpen world;
    MapRandom random(9);
    for (int i = 0; i < 200; ++i) {
        BlastTarget s;
        // Centres the 200 m square on the burst at the origin: a fraction of 0.25 becomes -50 m.
        s.position = Vec3(random.fraction() * 200.0f - 100.0f, random.fraction() * 200.0f - 100.0f, 0.0f);
        s.posture = uint32_t(i % 3);
        world.soldiers.push_back(s);
    }
    // The global points at a local, so it has to be cleared again before this function returns and
    // world is destroyed.
    blastWorld = &world;
    for (auto _ : state) {
        Explosion e;
        detonate(e, Vec3(0, 0, 0), true, false, ExplosionKind::Choose, nullptr, 2, 0, nullptr, 12.9f, 2.18f);
        benchmark::DoNotOptimize(e.fragmentCount);
    }
    blastWorld = nullptr;
    state.counters["wounded"] = double(world.wounded);
}
BENCHMARK(ShellAmongSoldiers)->Unit(benchmark::kMicrosecond);

struct GentleHills : ProjectileWorld {
    bool insideMap(const Vec3& p) const override { return p.x >= 0 && p.x < 1000 && p.y >= 0 && p.y < 1000; }
    // A tilted plane: 2 m high at (500, 500) and 4 m at the far corner. The tree bases and the
    // ball's start heights below repeat this formula and must change with it.
    float terrainHeight(float x, float y) const override { return 0.002f * (x + y); }
};

void BallSubStepAgainstTheVillage(benchmark::State& state) {
    MapRandom random(4);
    std::vector<std::unique_ptr<MapTree>> trees;
    // Raw pointers for the quadtree. They stay good while the owning vector grows, because only
    // the unique_ptr moves and not the tree itself.
    std::vector<MapTree*> treePointers;
    for (int i = 0; i < 1469; ++i) {
        auto t = std::make_unique<MapTree>();
        t->position = Vec3(random.fraction() * 1000.0f, random.fraction() * 1000.0f, 0.0f);
        t->position.z = 0.002f * (t->position.x + t->position.y);
        t->trunkHeight = 6.0f;
        t->crownHeight = 5.0f;
        t->trunkRadius = 0.25f;
        // The sphere reaches from 0.5 m below the base to 11.5 m above it, which spans the 11 m
        // that trunk and crown heights add up to.
        t->bounds = Sphere(t->position + Vec3(0, 0, 5.5f), 6.0f);
        treePointers.push_back(t.get());
        trees.push_back(std::move(t));
    }
    std::vector<std::unique_ptr<LinearObstacle>> pieces;
    std::vector<LinearObstacle*> piecePointers;
    const uint32_t kinds[] = {1, 3, 6, 7, 9, 10, 14};
    for (int i = 0; i < 1209; ++i) {
        const Vec3 at(random.fraction() * 1000.0f, random.fraction() * 1000.0f, 0.0f);
        // The remainders cycle at different lengths, so the mix of arguments repeats only after
        // 308 pieces. Piece 9, for example, gets kind 6, then 10, true and 1. The 7 must match the
        // length of kinds.
        pieces.push_back(std::make_unique<LinearObstacle>(1, 1, kinds[i % 7], 1 + uint32_t(i % 11), (i & 1) != 0,
                                                          uint32_t(i % 4), at, 0, random));
        piecePointers.push_back(pieces.back().get());
    }
    ObjectQuadtree<MapTree> treeTree;
    ObjectQuadtree<LinearObstacle> pieceTree;
    treeTree.build(treePointers, 24.0f, 8.0f);
    pieceTree.build(piecePointers, 24.0f, 8.0f);
    ProjectileHitScene scene;
    scene.trees = &treeTree;
    scene.obstacles = &pieceTree;
    GentleHills world;
    projectileWorld = &world;
    projectileHitScene = &scene;

    Projectile ball;
    ball.launch(3, Vec3(100, 100, 3), Vec3(700, 250, 0), nullptr, 1, nullptr, 13, 0, 0);
    ball.freeFlight = 0;
    int i = 0, hits = 0;
    for (auto _ : state) {
        // Sub-steps of 3.7 m spread over the map, 1.5 m above the ground.
        const float x = 50.0f + float((i * 37) % 900), y = 50.0f + float((i * 53) % 900);
        ++i;
        ball.hit.clear();
        ball.fixedWorldTested = false;  // a new stretch: the step tests it again
        ball.previousPosition = Vec3(x, y, 0.002f * (x + y) + 1.5f);
        // The offset is the velocity times 5 ms: 700 * 0.005 = 3.5 and 250 * 0.005 = 1.25.
        ball.position = ball.previousPosition + Vec3(3.5f, 1.25f, 0.0f);
        // Set again each time so that every sub-step starts at the same speed, whatever the last
        // one did to the ball.
        ball.velocity = Vec3(700, 250, 0);
        ball.step();
        hits += ball.hit.kind != 0;
    }
    projectileWorld = nullptr;
    projectileHitScene = nullptr;
    state.counters["hits"] = double(hits);
}
BENCHMARK(BallSubStepAgainstTheVillage)->Unit(benchmark::kMicrosecond);

}  // namespace
