// The engine's own CPU time in the render core, with every OpenGL call of the
// state helpers' table going nowhere (no driver): the shadow map's depth pass
// set-up and tear-down, the light's post-perspective projection alone, and the
// sky's per-frame lighting update with the sphere's rotation.
#include <benchmark/benchmark.h>

#include "engine/world/camera.h"
#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "map/sky/sky_box.h"

namespace {

// Every entry of the table does nothing; queries answer zeros (a view matrix
// of zeros is as costly to work with as any other).
GlCalls silentCalls() {
    GlCalls t = glDriverCalls;
    t.enable = t.disable = [](unsigned) {};
    t.isEnabled = [](unsigned) -> unsigned char { return 0; };
    t.enableClientState = t.disableClientState = [](unsigned) {};
    t.getIntegerv = [](unsigned, int* o) { o[0] = o[1] = 0, o[2] = 1280, o[3] = 800; };
    t.getDoublev = [](unsigned, double* o) {
        for (int i = 0; i < 16; ++i) o[i] = i % 5 == 0 ? 1.0 : 0.0;
    };
    t.lightfv = [](unsigned, unsigned, const float*) {};
    t.lightf = [](unsigned, unsigned, float) {};
    t.lightModelfv = [](unsigned, const float*) {};
    t.depthMask = [](unsigned char) {};
    t.cullFace = t.activeTexture = t.shadeModel = t.matrixMode = t.begin = [](unsigned) {};
    t.viewport = [](int, int, int, int) {};
    t.loadIdentity = t.end = t.pushMatrix = t.popMatrix = [] {};
    t.ortho = [](double, double, double, double, double, double) {};
    t.translatef = t.scalef = [](float, float, float) {};
    t.multMatrixf = t.loadMatrixf = [](const float*) {};
    t.color4f = t.blendColor = [](float, float, float, float) {};
    t.blendFunc = [](unsigned, unsigned) {};
    t.vertex2f = t.texCoord2f = [](float, float) {};
    t.vertex2i = [](int, int) {};
    t.vertex3f = [](float, float, float) {};
    t.recti = [](int, int, int, int) {};
    t.pointSize = [](float) {};
    t.fogi = [](unsigned, int) {};
    t.fogf = [](unsigned, float) {};
    t.fogfv = [](unsigned, const float*) {};
    t.hint = [](unsigned, unsigned) {};
    t.genTextures = [](int n, unsigned* ids) {
        for (int i = 0; i < n; ++i) ids[i] = 1u + unsigned(i);
    };
    t.bindTexture = [](unsigned, unsigned) {};
    t.texParameteri = [](unsigned, unsigned, int) {};
    t.texParameterf = [](unsigned, unsigned, float) {};
    t.texImage2D = [](unsigned, int, int, int, int, int, unsigned, unsigned, const void*) {};
    t.swapInterval = [](int) {};
    t.getFloatv = [](unsigned, float* o) {
        for (int i = 0; i < 16; ++i) o[i] = i % 5 == 0 ? 1.0f : 0.0f;
    };
    t.colorMask = [](unsigned char, unsigned char, unsigned char, unsigned char) {};
    t.alphaFunc = [](unsigned, float) {};
    t.texGeni = [](unsigned, unsigned, int) {};
    t.texGenfv = [](unsigned, unsigned, const float*) {};
    t.texEnvi = [](unsigned, unsigned, int) {};
    t.texEnvfv = [](unsigned, unsigned, const float*) {};
    t.clear = [](unsigned) {};
    t.copyTexSubImage2D = [](unsigned, int, int, int, int, int, int, int) {};
    t.bindFramebuffer = [](unsigned, unsigned) {};
    return t;
}

struct SilentGl {
    GlCalls saved = glCalls;
    SilentGl() { glCalls = silentCalls(); }
    ~SilentGl() { glCalls = saved; }
};

// The depth pass's own work per frame: matrices, the light's projection, the
// state switches and (as in a battle, where the extent is set every frame) the
// light-camera refit (the camera is applied after the first pass, so the fit
// of the light camera's frustum runs whenever the extent was set).
void BM_ShadowDepthPassEngineOnly(benchmark::State& state) {
    const bool refitEveryFrame = state.range(0) != 0;
    SilentGl silent;
    const ViewState saved = viewState;
    viewState = ViewState();
    LightState lights;
    lights.setPosition(0, true, 60000.0f, 20000.0f, 80000.0f);
    viewState.lights = &lights;
    PerspectiveCamera camera;
    camera.position = Vec3(500, 400, 60);
    camera.setFovY(38.0f);
    viewState.camera = &camera;
    ShadowMap sm;
    sm.created = 1;
    sm.size = 2048;
    sm.framebuffer = 1;
    for (auto _ : state) {
        if (refitEveryFrame) sm.setExtent(750.0f, 38.0f);
        sm.beginDepthPass();
        sm.endDepthPass();
        sm.invalidate();
        benchmark::DoNotOptimize(sm.lightMatrix[0]);
    }
    viewState.camera = nullptr;
    viewState = saved;
}
// Argument 1: the battle's per-frame extent (the light camera is fitted every
// frame, the fit dominating); 0: a still camera keeps its fit.
BENCHMARK(BM_ShadowDepthPassEngineOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_LightViewProjection(benchmark::State& state) {
    float M[16];
    perspectiveMatrix(M, 38.0f, 1.6f, 1.0f, 4000.0f);
    Vec3 sun(60000.0f, 20000.0f, 80000.0f);
    for (auto _ : state) {
        const LightView l = computeLightView(M, sun);
        benchmark::DoNotOptimize(l.matrix[5]);
        sun.x += 0.01f;
    }
}
BENCHMARK(BM_LightViewProjection);

// The sky's per-frame share that needs no driver: the sphere's rotation, the
// two bodies placed, and the lighting update applied to the scene lights.
void BM_SkyFrameEngineOnly(benchmark::State& state) {
    SilentGl silent;
    LightState lights;
    SkyBox sky(2003, 6, 14, 0, 17.5f, 1.0f, 50.0f);
    for (auto _ : state) {
        sky.placeBodies(sky.currentRotation());
        benchmark::DoNotOptimize(sky.updateLighting(false, false, 0.3f, &lights));
    }
}
BENCHMARK(BM_SkyFrameEngineOnly);

// The sky pass's own per-frame work with the calls going nowhere: the camera
// taken over, the rotation, the Moon and Sun placed, the state switched and
// put back (display lists are not made without a driver, so calling them, the
// driver's share, is left out).
void BM_SkyDrawEngineOnly(benchmark::State& state) {
    SilentGl silent;
    const ViewState saved = viewState;
    viewState = ViewState();
    LightState lights;
    viewState.lights = &lights;
    SkyBox sky(2003, 6, 14, 0, 17.5f, 1.0f, 50.0f);
    PerspectiveCamera camera;
    camera.position = Vec3(500, 400, 60);
    camera.setFovY(38.0f);
    for (auto _ : state) {
        sky.draw(camera);
        benchmark::DoNotOptimize(sky.sunPosition.x);
    }
    viewState = saved;
}
BENCHMARK(BM_SkyDrawEngineOnly);

}  // namespace
