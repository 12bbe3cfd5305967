// Cost of an idle frame step (no widgets besides the root, an empty handler):
// the clock, the mouse routing, the render of the empty tree and the sound
// update, measured against the 15.4 ms frame budget. Runs on an OpenGL context
// of a hidden window (use Xvfb with Mesa's software renderer when headless).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/app_handler.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/shell_state.h"
#include "support/gl_test_context.h"

namespace {

// A small shared window: the idle step reads no pixels.
bool makeContext() { return gltest::glTestContext(64, 64).context != nullptr; }

// A core system of 1280 x 800 with the empty handler; torn down afterwards.
struct IdleGame {
    IdleGame() {
        resetShellState();
        displayWidth = 1280;
        displayHeight = 800;
        new CoreSystem();
        new AppHandler();
        mouseX = 640;
        mouseY = 400;
    }
    ~IdleGame() {
        delete appHandler;
        delete coreSystem;
        resetShellState();
    }
};

void BM_IdleFrameStep(benchmark::State& state) {
    if (!makeContext()) {
        state.SkipWithError("no display for an OpenGL context");
        return;
    }
    IdleGame game;
    for (auto _ : state) frameStep();
}
BENCHMARK(BM_IdleFrameStep)->Unit(benchmark::kMicrosecond);

// The whole cycle as the shell runs it, minus presenting the picture: the frame
// step and the loop over the 268 key codes.
void BM_IdleCycle(benchmark::State& state) {
    if (!makeContext()) {
        state.SkipWithError("no display for an OpenGL context");
        return;
    }
    IdleGame game;
    for (auto _ : state) benchmark::DoNotOptimize(runCycleSteps());
}
BENCHMARK(BM_IdleCycle)->Unit(benchmark::kMicrosecond);

// The key loop alone with one held key that repeats every cycle.
void BM_KeyLoopWithHeldKey(benchmark::State& state) {
    IdleGame game;
    for (auto _ : state) {
        keyStateTable[keyPressed]['w'] = 1;
        runKeyLoop();
    }
}
BENCHMARK(BM_KeyLoopWithHeldKey);

}  // namespace
