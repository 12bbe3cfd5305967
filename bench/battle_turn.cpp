// One computed minute of the village battle: the scenario started as the
// menu's "load scenario" does, both sides handed to the computer, and the
// turn computed as the end of the orders phase computes it. The start-up of
// the game and of each battle is outside the measured time; the figure is the
// computation alone (its process CPU time is reported as cpu_ms).
//
// The game's loaders need an OpenGL context: run it under Xvfb, with the
// default data built (target game_data).
#include <benchmark/benchmark.h>

#include <time.h>

#include <filesystem>

#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/shell_state.h"
#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle.h"
#include "battle/turns/turn_playback.h"
#include "core/time/clock.h"
#include "engine/render/graphics_caps.h"
#include "scenario/game_files.h"
#include "support/gl_test_context.h"

namespace {

constexpr const char* kVillageScenario = BROV_BINARY_DIR "/Data/maps/village farmland.btt";
constexpr uint32_t kSeed = 7;

// The game's clock moves only by the frames stepped, so the battle sees the
// same times whatever the machine's speed.
uint64_t benchClockUs = 1'000'000;
uint64_t benchClock() { return benchClockUs; }

void stepFrame() {
    benchClockUs += 50'000;
    frameStep();
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1.0e6;
}

// The window and the game live as long as the program, as in battle_run.
bool gameMade = false;
bool makeGame() {
    if (gameMade) return true;
    static gltest::GlWindow window;
    driveMonotonicClock(benchClock);
    if (!window.open(800, 600, "brov bench")) return false;
    probeGraphicsCaps(graphicsCaps);
    baseFolder = FilePath(BROV_BINARY_DIR, true);
    resetShellState();
    displayWidth = 800;
    displayHeight = 600;
    new CoreSystem();
    new GameApp();
    stepFrame();
    gameMade = true;
    return true;
}

Battle* startVillage() {
    gameApp->options.playMode = 1;
    gameApp->files.filePath = FilePath(kVillageScenario);
    gameApp->session.startCommand = 325;
    gameApp->session.startState = 5;
    stepFrame();
    Battle* battle = battleInstance;
    if (!battle) return nullptr;
    battle->seedRandom(kSeed);
    if (battle->computerPlayer) enterComputerUnits(*battle, *battle->computerPlayer, true);
    return battle;
}

void endBattle() {
    if (Battle* b = battleInstance) {
        b->destroy();
        delete b;
        battleInstance = nullptr;
    }
}

void noteTurnComputed(void* context) { *static_cast<double*>(context) = processCpuMs(); }

void BM_VillageTurnComputed(benchmark::State& state) {
    if (!std::filesystem::exists(kVillageScenario)) {
        state.SkipWithError("the default data is not built (target game_data)");
        return;
    }
    if (!makeGame()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    double cpuMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        Battle* battle = startVillage();
        if (!battle) {
            state.SkipWithError("the village did not start");
            break;
        }
        double computedAt = 0.0;
        TurnPlayback::observeComputedTurns(noteTurnComputed, &computedAt);
        const double cpu0 = processCpuMs();
        state.ResumeTiming();
        battle->endPhase(false);
        state.PauseTiming();
        TurnPlayback::observeComputedTurns(nullptr, nullptr);
        if (computedAt == 0.0) {
            state.SkipWithError("no turn was computed");
            break;
        }
        cpuMs += computedAt - cpu0;
        endBattle();
        state.ResumeTiming();
    }
    if (state.iterations() > 0) state.counters["cpu_ms"] = cpuMs / double(state.iterations());
}
BENCHMARK(BM_VillageTurnComputed)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
