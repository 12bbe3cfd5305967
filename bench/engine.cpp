// The engine's per-frame work on battle-sized scenes: the motion and collision
// step over 2,000 moving objects, the frustum test of 10,000 bounding spheres,
// and 5,000 live puffs advanced and sorted for drawing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/world/camera.h"
#include "engine/world/motion.h"
#include "engine/effects/sprite.h"
#include "engine/world/view_state.h"
#include "engine/world/world_object.h"

namespace {

uint32_t benchTime = 1000;
uint32_t benchDelta = 50;  // the battle's 20 steps a second
// Plain functions, so that they can serve as the engine's clock; they read the two globals above,
// and a benchmark moves time by adding to benchTime.
uint32_t nowMs() { return benchTime; }
uint32_t deltaMs() { return benchDelta; }

// The divisor is 2^31, which suits a RAND_MAX of 2^31 - 1 as in glibc: a draw of 2^30 then gives
// the midpoint of lo and hi.
float rnd(float lo, float hi) { return lo + (hi - lo) * (static_cast<float>(std::rand()) / 2147483648.0f); }

constexpr float kMapSide = 2000.0f;

// A walker or vehicle that turns back at the map's edge.
struct Walker : WorldObject {
    // The sign flips on each call made while the object is outside, so the next move has to bring
    // it in again. At 2 m/s and 50 ms, a walker goes 0.1 m out and the same 0.1 m back. The axes
    // are handled apart, so leaving at a corner reverses both.
    bool beginMove(uint32_t) override {
        if (position.x < 0.0f || position.x > kMapSide) velocity.x = -velocity.x;
        if (position.y < 0.0f || position.y > kMapSide) velocity.y = -velocity.y;
        return true;
    }
};

struct Scene {
    // Owns the walkers; list holds plain pointers to them, so an object may not be removed here
    // while it is still listed there.
    std::vector<std::unique_ptr<Walker>> objects;
    WorldObjectList list;
    Scene() {
        // The fixed seed gives both motion benchmarks the same starting scene, which makes the
        // grid and the whole-list timings comparable.
        std::srand(11);
        for (int i = 0; i < 2000; ++i) {
            auto o = std::make_unique<Walker>();
            const bool vehicle = i % 50 == 0;  // 40 vehicles
            o->position = Vec3(rnd(0, kMapSide), rnd(0, kMapSide), 0);
            const float speed = vehicle ? 10.0f : 2.0f;
            const float heading = rnd(0, 6.2831855f);
            o->velocity = Vec3(std::cos(heading) * speed, std::sin(heading) * speed, 0);
            o->bounds.radius = vehicle ? 4.0f : 0.6f;
            o->updateBounds();
            list.push_back(o.get());
            objects.push_back(std::move(o));
        }
    }
};

void BM_MotionAndCollisionStep(benchmark::State& state) {
    engineClock = {nowMs, deltaMs, nowMs, deltaMs};
    Scene scene;
    CollisionGrid grid(16.0f);
    for (auto _ : state) {
        // Time goes forward by the same 50 ms that deltaMs reports, so the clock's two readings
        // agree.
        benchTime += benchDelta;
        moveWorldObjects(scene.list);
        // Runs after the move, so it works on the new positions. The list is passed twice to test
        // the objects against one another.
        grid.collide(scene.list, scene.list);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(scene.list.size()));
}
BENCHMARK(BM_MotionAndCollisionStep)->Unit(benchmark::kMicrosecond);

// The same step with every mover tested against the whole list.
void BM_MotionAndCollisionStepWholeList(benchmark::State& state) {
    engineClock = {nowMs, deltaMs, nowMs, deltaMs};
    Scene scene;
    for (auto _ : state) {
        benchTime += benchDelta;
        moveWorldObjects(scene.list);
        collideLists(scene.list, scene.list);
    }
}
BENCHMARK(BM_MotionAndCollisionStepWholeList)->Unit(benchmark::kMicrosecond);

// The frustum of a 60-degree view 1.7 m above the ground looking along +y,
// from the matrices OpenGL would hold.
void makeFrustum(Camera& c) {
    const float fovY = 45.0f, aspect = 16.0f / 10.0f, n = 1.0f, f = 3000.0f;
    // Half of 45 degrees is 22.5, whose tangent inverts to t = 2.414. Dividing by the aspect of
    // 1.6 gives 1.509 sideways, a view about 67 degrees wide.
    const float t = 1.0f / std::tan(fovY * 3.14159265f / 360.0f);
    // Stored column by column, as OpenGL does, so the -1 at index 11 lies in the bottom row and
    // copies the distance ahead of the eye into w.
    const float projection[16] = {t / aspect, 0, 0, 0, 0, t, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0,
                                  2 * f * n / (n - f), 0};
    // Eye at (1000, 0, 1.7) looking along +y with z up: rows side (1,0,0),
    // up (0,0,1), back (0,-1,0).
    const float ex = 1000.0f, ey = 0.0f, ez = 1.7f;
    // Also by columns, with the translation in the last four values. The point (1000, 100, 1.7)
    // comes out as (0, 0, -100), that is, 100 m straight ahead, since the view looks along
    // negative z.
    const float modelview[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, -ex, -ez, ey, 1};
    c.position = Vec3(ex, ey, ez);
    c.updateFrustumFrom(projection, modelview);
}

// 10,000 object spheres over the map, about 60 % of them in view.
std::vector<Sphere> scatteredSpheres() {
    // Seeded here so that the single and the batch test get identical spheres and their visible
    // counters can be compared.
    std::srand(5);
    std::vector<Sphere> spheres;
    for (int i = 0; i < 10000; ++i)
        spheres.emplace_back(Vec3(rnd(0, kMapSide), rnd(0, kMapSide), rnd(0, 10)), rnd(0.5f, 8.0f));
    return spheres;
}

void BM_FrustumTest10000Spheres(benchmark::State& state) {
    PerspectiveCamera camera;
    makeFrustum(camera);
    const std::vector<Sphere> spheres = scatteredSpheres();
    int64_t visible = 0;
    for (auto _ : state) {
        int32_t count = 0;
        for (const Sphere& s : spheres) count += camera.sphereInFrustum(s) ? 1 : 0;
        benchmark::DoNotOptimize(count);
        visible = count;
    }
    state.counters["visible"] = double(visible);
    state.SetItemsProcessed(state.iterations() * int64_t(spheres.size()));
}
BENCHMARK(BM_FrustumTest10000Spheres)->Unit(benchmark::kMicrosecond);

// The same spheres culled as one batch.
void BM_FrustumCull10000SpheresBatch(benchmark::State& state) {
    PerspectiveCamera camera;
    makeFrustum(camera);
    const std::vector<Sphere> spheres = scatteredSpheres();
    // One byte for each sphere, allocated before the loop so that the timing covers only the
    // culling.
    std::vector<uint8_t> visible(spheres.size());
    int32_t count = 0;
    for (auto _ : state) {
        count = camera.cullSpheres(spheres.data(), spheres.size(), visible.data());
        benchmark::DoNotOptimize(count);
    }
    state.counters["visible"] = double(count);
    state.SetItemsProcessed(state.iterations() * int64_t(spheres.size()));
}
BENCHMARK(BM_FrustumCull10000SpheresBatch)->Unit(benchmark::kMicrosecond);

void BM_Advance5000PuffsAndSort(benchmark::State& state) {
    engineClock = {nowMs, deltaMs, nowMs, deltaMs};
    // Other benchmarks in this program move the shared clock on, so it is set back before the
    // puffs are made. It then stands still during the loop, where time passes only through the 16
    // given to advance.
    benchTime = 1000;
    std::srand(3);
    FrameList frames;
    for (int i = 0; i < 16; ++i) frames.push_back(std::make_unique<TextureRef>());
    std::vector<std::unique_ptr<PuffSprite>> puffs;
    // Pointers to be sorted, kept apart from the owning vector so that sorting never moves the
    // puffs. The order carries over, so each later sort starts from the previous pass's result.
    std::vector<SpriteObject*> order;
    for (int i = 0; i < 5000; ++i) {
        auto p = std::make_unique<PuffSprite>(SpriteFacing::TowardViewer, &frames, false, 2000000000u, 0, 3.0f, 3.0f,
                                              0.7f, 0.0f, -0.05f);
        p->position = Vec3(rnd(900, 1100), rnd(0, 300), rnd(0, 20));
        p->velocity = Vec3(rnd(-1, 1), rnd(-1, 1), rnd(0, 2));
        p->spin = Quaternion::fromAxisAngle(Vec3(0, 0, 1), 0.05f);
        order.push_back(p.get());
        puffs.push_back(std::move(p));
    }
    const Vec3 eye(1000, -50, 10);
    for (auto _ : state) {
        for (auto& p : puffs) p->advance(16);
        sortBackToFront(order, eye);
        benchmark::DoNotOptimize(order.front());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(puffs.size()));
}
BENCHMARK(BM_Advance5000PuffsAndSort)->Unit(benchmark::kMicrosecond);

}  // namespace
