// The whole battle frame of the village battle as the game screen draws it:
// the shake, the near and far distance fitting, the battle's scene passes
// (sky, ground with water and weather, trees, walls, buildings, bridges,
// flavor objects through their culling tree), the blended list and the HUD.
// From a soldier's eye (1.7 m) and from 200 m up, turning or still. With every
// OpenGL call going to a table that only counts, this is the engine's own CPU
// time per frame (goal: under 4 ms turning, under 2 ms still); the same frames
// drawn by Mesa's software renderer (under Xvfb) are reported for information.
// The forces are not on the map here: bench_village_battle's BattleFrame
// benchmarks time the whole game frame with both forces.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "battleview/battle_view_install.h"
#include "battleview/game_screen.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/render/render_host.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "support/gl_counting_table.h"
#include "support/gl_test_context.h"
#include "support/scene_view.h"
#include "support/village_map.h"

namespace {

constexpr int kFrameWidth = 1280, kFrameHeight = 645;

// The village battle with its game screen, made once with the driver's table
// (so that every lazily made list and texture is real) and kept to the end:
// the context goes first.
struct BattleFrame {
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<Battle> battle;
    std::unique_ptr<GameScreen> screen;
    scenesupport::SnapshotHost host;
    float heading = 0.3f;

    static BattleFrame* make() {
        const std::vector<char>& bytes = villagemap::fileBytes(BROV_BINARY_DIR);
        if (bytes.empty()) return nullptr;
        auto f = std::make_unique<BattleFrame>();
        f->host.width = kFrameWidth;
        f->host.height = kFrameHeight;
        f->host.drawing = true;
        f->resources = std::make_unique<ResourceManager>();
        f->resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        MemoryStream file(uint32_t(bytes.size()));
        file.write(bytes.data(), uint32_t(bytes.size()));
        file.rewind();
        f->battle = std::make_unique<Battle>(kStartPlaceholderRow);
        MissionData mission;
        if (setUpBattleFromScenario(*f->battle, file, 5, mission) != ScenarioBattleResult::Ok) return nullptr;
        installBattleView();
        f->screen = std::make_unique<GameScreen>(nullptr, 0, 0, kFrameWidth, kFrameHeight);
        return f.release();
    }

    void place(float height) {
        BattleMap& map = *battle->map;
        const float x = 0.5f * map.mapWidth, y = 0.5f * map.mapHeight;
        battle->sideViews[0].point = Vec3(x, y, map.heightAt(x, y) + height);
        battle->sideViews[0].direction = Vec3(1, 0, height > 10.0f ? -0.5f : -0.05f);
        battle->setupCameras(false);
        battle->setupCameraBounds();
    }

    void draw(bool turning) {
        if (turning) battle->currentCamera()->rotateAboutZ(0.01f);
        setDepthWrite(true);
        glCalls.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        battle->prepareView();
        screen->draw();
    }
};

struct ViewStateGuard {
    ViewState saved = viewState;
    RenderHost* savedHost = renderHost;
    ~ViewStateGuard() {
        viewState = saved;
        renderHost = savedHost;
    }
};

void runBattleFrames(benchmark::State& state, bool counted) {
    if (!gltest::ensureContext()) {
        state.SkipWithError("no display for an OpenGL context");
        return;
    }
    static BattleFrame* frame = nullptr;
    static bool tried = false;
    ViewStateGuard guard;
    gltest::beginSceneFrame(kFrameWidth, kFrameHeight);
    if (!tried) {
        tried = true;
        frame = BattleFrame::make();
    }
    if (!frame) {
        state.SkipWithError("the default data has no village scenario");
        return;
    }
    renderHost = &frame->host;
    viewState.lights = &frame->host.lights;
    viewState.shadowMap = nullptr;
    const bool turning = state.range(0) != 0;
    frame->place(state.range(1) != 0 ? 200.0f : 1.7f);
    frame->draw(true);  // the first frame of this view through the driver
    const GlCalls saved = glCalls;
    if (counted) glCalls = gltest::countingCalls();
    const uint64_t before = gltest::callCount;
    for (auto _ : state) {
        frame->draw(turning);
        if (!counted) glFinish();
    }
    glCalls = saved;
    if (counted)
        state.counters["GL calls/frame"] = benchmark::Counter(double(gltest::callCount - before) /
                                                              double(std::max<int64_t>(1, state.iterations())));
    state.counters["near m"] = frame->battle->currentCamera()->nearDistance;
}

void BM_BattleFrameRecorded(benchmark::State& state) {
    if (!gltest::everyEntrySet(gltest::countingCalls())) {
        state.SkipWithError("an entry of the OpenGL table is not counted");
        return;
    }
    runBattleFrames(state, true);
}
BENCHMARK(BM_BattleFrameRecorded)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"turning", "high"})
    ->Unit(benchmark::kMillisecond);

void BM_BattleFrameMesa(benchmark::State& state) { runBattleFrames(state, false); }
BENCHMARK(BM_BattleFrameMesa)
    ->ArgsProduct({{1}, {0, 1}})
    ->ArgNames({"turning", "high"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
