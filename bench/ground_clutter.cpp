// The ground clutter fill around a camera walking over a 256 m meadow at eye
// height, looking along +x with a 90-degree view: every 4 m area the pass would
// hand over within 400 m (by distance and the view) is filled as in one frame,
// at the reference distance scale (argument 1000) and at the battle's floor of
// 0.667 (argument 667). Goal: under 1 ms per frame on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "map/clutter/ground_clutter.h"

namespace {

Plane planeThrough(const Vec3& point, const Vec3& inward) {
    Plane p;
    p.normal = inward.normalizedClamped();
    p.d = -p.normal.dot(point);
    return p;
}

void lookAlongX(Camera& v, const Vec3& eye) {
    v.position = eye;
    v.planeCount = 6;
    v.planes[0] = planeThrough(eye + Vec3(1.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f));
    v.planes[1] = planeThrough(eye + Vec3(1000.0f, 0.0f, 0.0f), Vec3(-1.0f, 0.0f, 0.0f));
    v.planes[2] = planeThrough(eye, Vec3(1.0f, 1.0f, 0.0f));
    v.planes[3] = planeThrough(eye, Vec3(1.0f, -1.0f, 0.0f));
    v.planes[4] = planeThrough(eye, Vec3(1.0f, 0.0f, 1.0f));
    v.planes[5] = planeThrough(eye, Vec3(1.0f, 0.0f, -1.0f));
    v.boundingSphere = Sphere(eye + Vec3(500.0f, 0.0f, 0.0f), 1200.0f);
}

// The battle's distance scale: 1 at the reference view, 0.667 (the floor, every
// kind shown half again as far) at high detail or zoomed in.
struct ScaledHost : MapHost {
    float scale = 1.0f;
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    float clutterDistanceScale() const override { return scale; }
};

void BM_ClutterFillAroundAMovingCamera(benchmark::State& state) {
    ScaledHost host;
    host.scale = float(state.range(0)) / 1000.0f;
    setMapHost(&host);
    FloatGrid g(257, 257, true);
    for (int32_t j = 0; j < 257; ++j)
        for (int32_t i = 0; i < 257; ++i) g.ref(i, j) = 2.0f * std::sin(0.05f * float(i)) * std::cos(0.04f * float(j));
    auto map = std::make_unique<BattleMap>(16, 16, &g);
    // Meadow with bands of tall grass (types 0 and 26).
    for (int32_t y = 0; y < map->tileRows; ++y)
        for (int32_t x = 0; x < map->tileRowLength; ++x) map->setTerrain(x, y, (y / 24) % 3 == 1 ? 26u : 0u);
    PerspectiveCamera camera;
    const ViewState saved = viewState;
    viewState.appliedCamera = &camera;
    ClutterBatch& batch = clutterBatch();
    float x = 10.0f;
    std::size_t quads = 0, frames = 0;
    for (auto _ : state) {
        x = x > 120.0f ? 10.0f : x + 0.3f;
        const Vec3 eye(x, 128.0f, map->heightAt(x, 128.0f) + 1.7f);
        lookAlongX(camera, eye);
        for (const TerrainPatch* p : map->patches) {
            batch.clear();
            for (int32_t i = 0; i < 4; ++i)
                for (int32_t j = 0; j < 4; ++j) {
                    const float cx = float(p->sampleX + 2 + 4 * i), cy = float(p->sampleY + 2 + 4 * j);
                    const Vec3 c(cx, cy, map->sampleHeight(int32_t(cx), int32_t(cy)));
                    const float d2 = (c - eye).lengthSquared();
                    if (d2 > kClutterAreaReachSquared) continue;
                    if (!clutterBoxInView(camera, cx - 2, cx + 2, cy - 2, cy + 2)) continue;
                    map->updateFrame(clutterAreaAt(cx - 2, cy - 2, eye, std::sqrt(d2) - kClutterAreaHalfDiagonal,
                                                   map->clutterTable, nullptr),
                                     batch);
                }
            quads += batch.quadCount();
        }
        ++frames;
    }
    state.counters["quads per frame"] = frames ? double(quads) / double(frames) : 0.0;
    viewState = saved;
    map.reset();
    setMapHost(nullptr);
}
BENCHMARK(BM_ClutterFillAroundAMovingCamera)->Arg(1000)->Arg(667)->Unit(benchmark::kMillisecond);

}  // namespace
