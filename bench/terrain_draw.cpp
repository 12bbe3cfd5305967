// A frame on the default 1 km x 1 km village map, seen from a soldier's eye
// height in the village. The ground alone: patch culling and levels of detail,
// the splatting passes of every patch, the distant overview quads and the ground
// decals (roads, stream). The whole scene: the sky, the ground with its water
// and weather, ground clutter, trees, placed models, walls, hedges and fences,
// buildings and bridges, and the transparent objects in their order. With every
// OpenGL call going to a table that only counts, this is the engine's own CPU
// time per frame (goal: under 2 ms, so that a real card keeps 65 frames a
// second); the same frames drawn by Mesa's software renderer (under Xvfb) are
// reported beside them for information.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/world/camera.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "support/gl_counting_table.h"
#include "support/gl_test_context.h"
#include "support/village_map.h"
#include "support/village_scene.h"

namespace {

using namespace gltest;
using namespace villagescene;

// The village as a battle builds it, with its ground layers turned into blend
// textures: one made through the counting table, one through the driver.
BattleMap* village(bool counted) {
    auto build = [] {
        std::unique_ptr<BattleMap> m = villagemap::buildMap(villagemap::fileBytes(BROV_BINARY_DIR));
        if (m) m->rebuildBlendMasks(false);
        return m;
    };
    if (counted) {
        static std::unique_ptr<BattleMap> map = build();
        return map.get();
    }
    static std::unique_ptr<BattleMap> map = build();
    return map.get();
}

// A soldier's eye at the village centre looking along the main road, turned a
// little every frame so that culling and levels are worked out anew each time.
struct GroundCamera {
    PerspectiveCamera camera;
    explicit GroundCamera(const BattleMap& map) {
        camera.nearDistance = 1.0f;
        camera.farDistance = 1500.0f;
        camera.setFovY(45.0f);
        const float x = 0.5f * map.mapWidth, y = 0.5f * map.mapHeight;
        camera.position = Vec3(x, y, map.heightAt(x, y) + 1.6f);
        aim(0.0f);
    }
    void aim(float heading) {
        const Vec3 eye = camera.position;
        camera.lookAt(eye + Vec3(std::cos(heading) * 100.0f, std::sin(heading) * 100.0f, -4.0f));
        float p[16], m[16];
        perspectiveMatrix(p, camera.fovY, 1280.0f / 800.0f, camera.nearDistance, camera.farDistance);
        lookAtMatrix(m, eye, eye + camera.forward, camera.up);
        camera.updateFrustumFrom(p, m);
    }
};

struct ViewGuard {
    ViewState saved = viewState;
    ~ViewGuard() { viewState = saved; }
};

void runFrames(benchmark::State& state, BattleMap* map, bool turning, bool finish) {
    if (!map) {
        state.SkipWithError("the default data has no village map");
        return;
    }
    ViewGuard guard;
    GroundCamera cam(*map);
    viewState.camera = &cam.camera;
    float heading = 0.3f;
    map->draw();  // first draw records the overview quads' lists
    const uint64_t before = callCount;
    const uint32_t updatesBefore = map->visibilityUpdates;
    for (auto _ : state) {
        if (turning) {
            heading += 0.01f;
            cam.aim(heading);
        }
        map->draw();
        if (finish) glFinish();
    }
    int32_t drawn = 0, overview = 0;
    for (TerrainPatch* p : map->patches) drawn += p->drawn;
    overview = int32_t(map->overviewQuads.size());
    state.counters["patches drawn"] = drawn;
    state.counters["overview quads"] = overview;
    state.counters["GL calls/frame"] =
        benchmark::Counter(double(callCount - before) / double(std::max<int64_t>(1, state.iterations())));
    state.counters["view updates"] = double(map->visibilityUpdates - updatesBefore);
}

void BM_VillageGroundFrameRecorded(benchmark::State& state) {
    const GlCalls saved = glCalls;
    glCalls = countingCalls();
    runFrames(state, village(true), state.range(0) != 0, false);
    glCalls = saved;
}
BENCHMARK(BM_VillageGroundFrameRecorded)->Arg(1)->Arg(0)->ArgName("turning")->Unit(benchmark::kMillisecond);

// The same frame drawn by the driver (Mesa's software renderer under Xvfb):
// for information only, it measures the rasteriser as much as the engine.
void BM_VillageGroundFrameMesa(benchmark::State& state) {
    if (!gltest::ensureContext()) {
        state.SkipWithError("no display for an OpenGL context");
        return;
    }
    gltest::beginSceneFrame(1280, 800);
    runFrames(state, village(false), true, true);
}
BENCHMARK(BM_VillageGroundFrameMesa)->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- The whole scene frame (support/village_scene.h) ----

// The shadow mapper of the frames that draw shadows: its targets are made once
// by the driver; false when the driver cannot make them.
bool withShadowMapper() {
    static ShadowMap* mapper = nullptr;
    static bool created = false;
    if (!mapper) {
        mapper = new ShadowMap;  // kept to the end: the context goes first
        viewState.shadowMap = mapper;
        created = mapper->createTargets();
    }
    viewState.shadowMap = mapper;
    return created;
}

// The whole frame with the given table; the scene is made (and drawn once)
// with the driver's table so that every lazily made list and texture is real.
void runSceneFrames(benchmark::State& state, VillageScene*& scene, bool counted, bool turning, bool shadows) {
    if (!gltest::ensureContext()) {
        state.SkipWithError("no display for an OpenGL context");
        return;
    }
    ViewGuard guard;
    SceneHost host;
    RenderHost* const savedHost = renderHost;
    renderHost = &host;
    viewState.lights = &host.lights;
    viewState.shadowMap = nullptr;
    if (shadows && !withShadowMapper()) {
        renderHost = savedHost;
        state.SkipWithError("no shadow mapping with this driver");
        return;
    }
    gltest::beginSceneFrame(villagescene::kWidth, villagescene::kHeight);
    if (!scene) {
        scene = VillageScene::make().release();  // kept to the end: the context goes first
        if (scene) scene->draw(false, shadows);
    }
    if (!scene) {
        renderHost = savedHost;
        state.SkipWithError("the default data has no village scenario");
        return;
    }
    // A still camera looks along the same heading in every run (a turning run
    // leaves the camera wherever it stopped).
    if (!turning) scene->heading = 0.3f;
    const GlCalls saved = glCalls;
    if (counted) glCalls = countingCalls();
    const uint64_t before = callCount;
    for (auto _ : state) {
        scene->draw(turning, shadows);
        if (!counted) glFinish();
    }
    glCalls = saved;
    renderHost = savedHost;
    BattleMap& map = *scene->battle->map;
    int32_t drawn = 0;
    for (TerrainPatch* p : map.patches) drawn += p->drawn;
    state.counters["patches drawn"] = drawn;
    if (counted)
        state.counters["GL calls/frame"] =
            benchmark::Counter(double(callCount - before) / double(std::max<int64_t>(1, state.iterations())));
}

void BM_VillageSceneFrameRecorded(benchmark::State& state) {
    static VillageScene* scene = nullptr;
    if (!everyEntrySet(countingCalls())) {
        state.SkipWithError("an entry of the OpenGL table is not counted");
        return;
    }
    runSceneFrames(state, scene, true, state.range(0) != 0, state.range(1) != 0);
}
BENCHMARK(BM_VillageSceneFrameRecorded)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"turning", "shadows"})
    ->Unit(benchmark::kMillisecond);

void BM_VillageSceneFrameMesa(benchmark::State& state) {
    static VillageScene* scene = nullptr;
    runSceneFrames(state, scene, false, true, state.range(0) != 0);
}
BENCHMARK(BM_VillageSceneFrameMesa)->Arg(0)->Arg(1)->ArgName("shadows")->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
