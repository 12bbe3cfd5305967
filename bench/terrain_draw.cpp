// The terrain's share of a frame on the default 1 km x 1 km village map, seen from
// a soldier's eye height in the village: patch culling and levels of detail,
// the splatting passes of every patch, the distant overview quads and the ground
// decals (roads, stream). With every OpenGL call going to a table that only
// counts, this is the engine's own CPU time per frame (goal: under 2 ms, so that
// a real card keeps 65 frames a second); the same frame drawn by Mesa's software
// renderer (under Xvfb) is reported beside it for information.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cmath>
#include <memory>

#include "engine/camera.h"
#include "engine/render_state.h"
#include "engine/shadow_map.h"
#include "engine/view_state.h"
#include "map/battle_map.h"
#include "support/gl_test_context.h"
#include "support/village_map.h"

namespace {

uint64_t callCount = 0;

// Every entry counts its call and does nothing else; the queries answer zeros
// and names that count up.
GlCalls countingCalls() {
    GlCalls t = glDriverCalls;
    t.enable = t.disable = t.enableClientState = t.disableClientState = [](unsigned) { ++callCount; };
    t.isEnabled = [](unsigned) -> unsigned char { return ++callCount, 0; };
    t.getIntegerv = [](unsigned, int* o) { ++callCount, o[0] = o[1] = 0, o[2] = 1280, o[3] = 800; };
    t.getDoublev = [](unsigned, double* o) {
        ++callCount;
        for (int i = 0; i < 16; ++i) o[i] = i % 5 == 0 ? 1.0 : 0.0;
    };
    t.getFloatv = [](unsigned, float* o) {
        ++callCount;
        for (int i = 0; i < 16; ++i) o[i] = i % 5 == 0 ? 1.0f : 0.0f;
    };
    t.lightfv = t.texGenfv = t.texEnvfv = [](unsigned, unsigned, const float*) { ++callCount; };
    t.lightf = t.texParameterf = [](unsigned, unsigned, float) { ++callCount; };
    t.lightModelfv = t.fogfv = [](unsigned, const float*) { ++callCount; };
    t.depthMask = [](unsigned char) { ++callCount; };
    t.cullFace = t.activeTexture = t.shadeModel = t.matrixMode = t.begin = t.clear = t.callList =
        t.clientActiveTexture = [](unsigned) { ++callCount; };
    t.viewport = t.recti = [](int, int, int, int) { ++callCount; };
    t.loadIdentity = t.end = t.pushMatrix = t.popMatrix = t.endList = [] { ++callCount; };
    t.ortho = [](double, double, double, double, double, double) { ++callCount; };
    t.translatef = t.scalef = t.vertex3f = [](float, float, float) { ++callCount; };
    t.multMatrixf = t.loadMatrixf = [](const float*) { ++callCount; };
    t.color4f = t.blendColor = [](float, float, float, float) { ++callCount; };
    t.blendFunc = t.bindTexture = t.hint = t.newList = t.colorMaterial = [](unsigned, unsigned) { ++callCount; };
    t.vertex2f = t.texCoord2f = t.polygonOffset = [](float, float) { ++callCount; };
    t.vertex2i = [](int, int) { ++callCount; };
    t.pointSize = [](float) { ++callCount; };
    t.fogi = [](unsigned, int) { ++callCount; };
    t.fogf = t.alphaFunc = [](unsigned, float) { ++callCount; };
    t.genTextures = [](int n, unsigned* ids) {
        static unsigned next = 1;
        ++callCount;
        for (int i = 0; i < n; ++i) ids[i] = next++;
    };
    t.deleteTextures = [](int, const unsigned*) { ++callCount; };
    t.texParameteri = t.texGeni = t.texEnvi = [](unsigned, unsigned, int) { ++callCount; };
    t.texImage2D = [](unsigned, int, int, int, int, int, unsigned, unsigned, const void*) { ++callCount; };
    t.swapInterval = [](int) { ++callCount; };
    t.colorMask = [](unsigned char, unsigned char, unsigned char, unsigned char) { ++callCount; };
    t.copyTexSubImage2D = [](unsigned, int, int, int, int, int, int, int) { ++callCount; };
    t.bindFramebuffer = [](unsigned, unsigned) { ++callCount; };
    t.drawArrays = [](unsigned, int, int) { ++callCount; };
    t.vertexPointer = t.colorPointer = t.texCoordPointer = [](int, unsigned, int, const void*) { ++callCount; };
    t.normalPointer = [](unsigned, int, const void*) { ++callCount; };
    t.genLists = [](int) -> unsigned {
        static unsigned next = 1;
        return ++callCount, next++;
    };
    t.deleteLists = [](unsigned, int) { ++callCount; };
    t.normal3b = [](signed char, signed char, signed char) { ++callCount; };
    t.multiTexCoord2f = [](unsigned, float, float) { ++callCount; };
    t.drawRangeElements = [](unsigned, unsigned, unsigned, int, unsigned, const void*) { ++callCount; };
    return t;
}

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

}  // namespace
