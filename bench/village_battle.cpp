// The village battle as a player has it after its first computed minute: the
// game started as the menu's "load scenario" starts it (every screen, the HUD
// and the control panel), both sides handed to the computer with seed 7, the
// first turn computed, then
//
// - its replay at 65 frames a second, from the scenario's camera and from one
//   that follows the fight: every frame of the minute in order, with the game
//   clock driven at 65 Hz, once with every OpenGL call of the
//   render-state table going to a table that only counts (the engine's own CPU
//   per frame; goal under 4 ms) and once drawn by Mesa's software renderer
//   under Xvfb (a frame every second of the minute, for information);
// - the whole game frame with the replay stood still, from a soldier's eye and
//   from 200 m up, turning and still (goal: under 4 ms turning, 2 ms still);
// - its save and load after the turn: the whole save and load as the game
//   does them, and their parts (the battle's state written, packed, unpacked).
//
// The recorded figure still holds the few calls that go straight to the driver
// rather than through the table (the depth clear of the battle frame), so it
// errs on the high side.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <zlib.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/shell_state.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle.h"
#include "battle/view/battle_detail.h"
#include "battle/turns/state_fingerprint.h"
#include "core/io/codec.h"
#include "core/io/file_path.h"
#include "core/io/stream.h"
#include "core/time/clock.h"
#include "engine/images/image.h"
#include "frontend/briefing/briefing_screen.h"
#include "map/battle_map.h"
#include "engine/render/render_state.h"
#include "scenario/game_files.h"
#include "soldiers/soldier.h"
#include "support/gl_counting_table.h"
#include "support/gl_test_context.h"

namespace {

constexpr int kScreenWidth = 1280, kScreenHeight = 800;
constexpr uint32_t kOrdersPhase = 10;
constexpr uint32_t kSeed = 7;
constexpr uint64_t kReplayFrameUs = 1'000'000 / 65;
constexpr uint64_t kStartFrameUs = 50'000;

// The game's clock moves only by the frames the benchmark steps, so the battle
// (its replay, its frame-rate history) sees 65 Hz whatever the machine's speed.
uint64_t clockUs = 1'000'000;
uint64_t benchClock() { return clockUs; }

void stepFrame(uint64_t us) {
    clockUs += us;
    frameStep();
}

double clockMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1.0e6;
}
double processCpuMs() { return clockMs(CLOCK_PROCESS_CPUTIME_ID); }
double threadCpuMs() { return clockMs(CLOCK_THREAD_CPUTIME_ID); }
double wallMs() { return clockMs(CLOCK_MONOTONIC); }

// The game with the village battle, made once and kept to the end.
struct VillageGame {
    std::string user;  // the game's own user folder, for its options and saves
    std::string error;
    uint32_t turnStart = 0, turnEnd = 0;
    Battle::SideView scenarioViews[2];

    bool start() {
        if (!gltest::glTestContext(kScreenWidth, kScreenHeight).context || !gltest::ensureContext()) {
            error = "no display for an OpenGL context";
            return false;
        }
        const std::string scenario = std::string(BROV_BINARY_DIR) + "/Data/maps/village farmland.btt";
        if (!std::filesystem::exists(scenario)) {
            error = "the default data has no village scenario";
            return false;
        }
        char folder[] = "/tmp/brov-bench-village-XXXXXX";
        if (!mkdtemp(folder)) {
            error = "no user folder";
            return false;
        }
        user = folder;
        static std::string removeAtExit;
        removeAtExit = user;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        setenv("HOME", user.c_str(), 1);
        setenv("XDG_DATA_HOME", (user + "/data").c_str(), 1);
        driveMonotonicClock(benchClock);
        baseFolder = FilePath(std::string(BROV_BINARY_DIR), true);
        resetShellState();
        displayWidth = kScreenWidth;
        displayHeight = kScreenHeight;
        // The pointer rests in the middle of the screen, as a player's does
        // while watching: at a screen edge (where it starts) it would turn or
        // slide the camera every frame, and no view would stand still.
        mouseX = kScreenWidth / 2;
        mouseY = kScreenHeight / 2;
        new CoreSystem();
        new GameApp();
        stepFrame(kStartFrameUs);
        gameApp->options.playMode = 1;  // in turns
        gameApp->files.filePath = FilePath(scenario);
        gameApp->session.startCommand = 325;
        gameApp->session.startState = 5;
        stepFrame(kStartFrameUs);
        if (!battleInstance) {
            error = "the scenario did not start: " + gameApp->files.lastFileError;
            return false;
        }
        // The set-up opens with the scenario's briefing over the battle; its
        // Continue leaves it, as the player does, so that the frames show the battle.
        if (auto* briefing = dynamic_cast<BriefingScreen*>(coreSystem->topWindow())) {
            briefing->handleCommand(BriefingScreen::kContinue);
            coreSystem->deleteClosedWidgets();
        }
        std::copy(std::begin(battleInstance->sideViews), std::end(battleInstance->sideViews),
                  std::begin(scenarioViews));
        battleInstance->seedRandom(kSeed);
        if (battleInstance->computerPlayer) enterComputerUnits(*battleInstance, *battleInstance->computerPlayer, true);
        battleInstance->endPhase(false);  // the first minute is computed; its replay begins
        turnStart = battleInstance->turnStart;
        turnEnd = battleInstance->turnEnd;
        if (turnEnd <= turnStart) {
            error = "no turn was computed";
            return false;
        }
        // At the program's end the game goes as the game's own shutdown takes
        // it, while the drawing context made above still exists (this runs
        // before that context's teardown and the user folder's removal, both
        // registered earlier): the battle, then the application and the core
        // system with the resources the battle's effects hold.
        std::atexit(tearDown);
        return true;
    }

    static void tearDown() {
        if (Battle* b = battleInstance) {
            b->destroy();
            delete b;
            battleInstance = nullptr;
        }
        shutdownGame();
    }

    // Back to the start of the computed minute, the clock running.
    void rewindReplay() {
        battleInstance->replayFromTurnStart();
        coreSystem->gameClockRunning = 1;
    }

    // View 0: the scenario's own camera. View 1: the camera of a player
    // following the fight, 150 m south of the middle of the soldiers in action,
    // 60 m above the ground, looking north and down at them.
    void aim(int64_t view) {
        Battle& b = *battleInstance;
        if (view == 0) {
            std::copy(std::begin(scenarioViews), std::end(scenarioViews), std::begin(b.sideViews));
            b.setupCameras(false);
            b.setupCameraBounds();
            return;
        }
        Vec3 sum(0, 0, 0);
        int count = 0;
        for (const auto* list : {&b.primarySoldiers, &b.secondarySoldiers})
            for (const Soldier* s : *list)
                if (s->isInAction()) sum = sum + s->WorldObject::position, ++count;
        if (count == 0 || !b.map) return;
        const float x = sum.x / float(count), y = std::max(0.0f, sum.y / float(count) - 150.0f);
        for (auto& side : b.sideViews) {
            side.point = Vec3(x, y, b.map->heightAt(x, y) + 60.0f);
            side.direction = Vec3(0, 1, -0.4f);
        }
        b.setupCameras(false);
        b.setupCameraBounds();
    }

    bool inReplay() const { return battleInstance && battleInstance->phase != kOrdersPhase; }

    // The replay played to its end and the orders phase entered, as the player's
    // "end phase" after watching does: a battle is saved in its orders phase.
    bool toOrders() {
        if (!battleInstance) return false;
        if (battleInstance->phase == kOrdersPhase) return true;
        for (int i = 0; i < 5 && coreSystem->gameClockRunning; ++i) {
            coreSystem->gameTimeMs = std::max(coreSystem->gameTimeMs, battleInstance->turnEnd);
            stepFrame(kStartFrameUs);
        }
        battleInstance->endPhase(false);
        return battleInstance->phase == kOrdersPhase;
    }
};

VillageGame* villageGame(benchmark::State& state) {
    static VillageGame* game = nullptr;
    static std::string error;
    if (!game && error.empty()) {
        auto* made = new VillageGame();  // kept to the end, as the game's globals are
        if (made->start())
            game = made;
        else
            error = made->error;
    }
    if (!game) state.SkipWithError(error.c_str());
    return game;
}

// The replay back at the minute's start, seen from the benchmark's view
// (its first argument); null when there is none.
VillageGame* replayFromStart(benchmark::State& state) {
    VillageGame* game = villageGame(state);
    if (!game) return nullptr;
    if (!game->inReplay()) {
        state.SkipWithError("the battle has left its replay");
        return nullptr;
    }
    game->rewindReplay();
    game->aim(state.range(0));
    return game;
}

// The worst and the 99th-percentile frame, in ms.
void reportFrameSpread(benchmark::State& state, std::vector<double>& frames) {
    if (frames.empty()) return;
    std::sort(frames.begin(), frames.end());
    state.counters["worst ms"] = frames.back();
    state.counters["p99 ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.counters["median ms"] = frames[frames.size() / 2];
}

// Every frame of the computed minute at 65 Hz, in order, each through the
// counting table; the benchmark's CPU time is the process's.
void BM_VillageReplayFrameRecorded(benchmark::State& state) {
    if (!gltest::everyEntrySet(gltest::countingCalls())) {
        state.SkipWithError("an entry of the OpenGL table is not counted");
        return;
    }
    VillageGame* game = replayFromStart(state);
    if (!game) return;
    stepFrame(kReplayFrameUs);  // the first frame of the view through the driver
    const GlCalls saved = glCalls;
    glCalls = gltest::countingCalls();
    const uint64_t callsBefore = gltest::callCount;
    std::vector<double> frames, ownThread;
    frames.reserve(size_t(state.max_iterations));
    ownThread.reserve(size_t(state.max_iterations));
    int replays = 1;
    for (auto _ : state) {
        if (battleInstance->isTurnOver() || !coreSystem->gameClockRunning) {
            state.PauseTiming();
            game->rewindReplay();
            ++replays;
            state.ResumeTiming();
        }
        const double before = processCpuMs(), threadBefore = threadCpuMs();
        stepFrame(kReplayFrameUs);
        frames.push_back(processCpuMs() - before);
        ownThread.push_back(threadCpuMs() - threadBefore);
    }
    glCalls = saved;
    // The battle where the timed frames left it, as a 32-bit number: a change
    // to the drawing must leave it alone.
    const std::string fingerprint = battleStateFingerprint(*battleInstance).describe();
    state.counters["fingerprint"] = double(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(fingerprint.data()),
                                                          uInt(fingerprint.size()))));
    state.counters["GL calls/frame"] =
        double(gltest::callCount - callsBefore) / double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.counters["replays"] = replays;
    reportFrameSpread(state, frames);
    // The process's time also holds the software renderer's own threads drawing
    // what goes straight to the driver; the game's thread alone is this.
    std::sort(ownThread.begin(), ownThread.end());
    if (!ownThread.empty()) state.counters["game thread median ms"] = ownThread[ownThread.size() / 2];
}
// 3,900 frames: the whole minute at 65 Hz.
BENCHMARK(BM_VillageReplayFrameRecorded)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("view")
    ->Iterations(3900)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The picture the last frame left, for a person to see what was timed.
void writeLastFrame(const char* name) {
    const auto folder = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "bench_village_battle";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::vector<uint32_t> px = gltest::readRgb(0, 0, kScreenWidth, kScreenHeight);
    writeBmpFile((folder / name).string(), kScreenWidth, kScreenHeight, px.data(), false);
}

// A frame every second of the minute drawn by the driver, finished before the
// clock stops (the skip between them replays the journal untimed).
void BM_VillageReplayFrameMesa(benchmark::State& state) {
    VillageGame* game = replayFromStart(state);
    if (!game) return;
    std::vector<double> frames;
    for (auto _ : state) {
        state.PauseTiming();
        if (battleInstance->isTurnOver() || !coreSystem->gameClockRunning) game->rewindReplay();
        battleInstance->seekReplayBy(1000 - int32_t(kReplayFrameUs / 1000));
        glFinish();
        state.ResumeTiming();
        const double before = wallMs();
        stepFrame(kReplayFrameUs);
        glFinish();
        frames.push_back(wallMs() - before);
    }
    reportFrameSpread(state, frames);
    writeLastFrame(state.range(0) == 1 ? "replay_frame_forces.bmp" : "replay_frame_scenario_camera.bmp");
}
BENCHMARK(BM_VillageReplayFrameMesa)->Arg(0)->Arg(1)->ArgName("view")->Iterations(59)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- The battle frame from a soldier's eye and from 200 m up ----

// The whole frame of the game (the battle view with both forces, the HUD and
// the panels) in the replay stood at 20 s into the minute, so that only the
// view moves: from the eye of the first soldier of side 0 in action (1.7 m up,
// looking at the middle of side 1's soldiers), or from 200 m above the middle
// of all soldiers in action, 150 m south of it, looking at it. Turning: the
// camera turns by 0.01 radians each frame; still: it stands.
bool aimForFrame(bool high) {
    Battle& b = *battleInstance;
    if (!b.map) return false;
    Vec3 sides[2] = {Vec3(0, 0, 0), Vec3(0, 0, 0)};
    int counts[2] = {0, 0};
    const Soldier* eye = nullptr;
    for (const auto* list : {&b.primarySoldiers, &b.secondarySoldiers})
        for (const Soldier* s : *list) {
            if (!s->isInAction() || s->side() > 1) continue;
            sides[s->side()] = sides[s->side()] + s->WorldObject::position;
            ++counts[s->side()];
            if (!eye && s->side() == 0) eye = s;
        }
    if (!eye || counts[1] == 0) return false;
    const Vec3 enemy = sides[1] * (1.0f / float(counts[1]));
    const Vec3 middle = (sides[0] + sides[1]) * (1.0f / float(counts[0] + counts[1]));
    for (auto& side : b.sideViews) {
        if (high) {
            const float y = middle.y - 150.0f;
            side.point = Vec3(middle.x, y, b.map->heightAt(middle.x, y) + 200.0f);
        } else {
            side.point = eye->WorldObject::position + Vec3(0, 0, 1.7f);
        }
        const Vec3 look = (high ? middle : enemy) - side.point;
        side.direction = high ? look : Vec3(look.x, look.y, 0.0f);
    }
    b.view.followDistance = -1.0f;
    b.setupCameras(false);
    b.setupCameraBounds();
    return true;
}

VillageGame* stillReplayFor(benchmark::State& state) {
    VillageGame* game = replayFromStart(state);
    if (!game) return nullptr;
    battleInstance->seekReplayBy(20000);
    stepFrame(kReplayFrameUs);
    battleInstance->setPaused(false);
    if (!aimForFrame(state.range(1) != 0)) {
        state.SkipWithError("no soldiers of both sides in action");
        return nullptr;
    }
    stepFrame(kReplayFrameUs);  // the first frame of the view through the driver
    return game;
}

void BM_VillageBattleFrameRecorded(benchmark::State& state) {
    if (!gltest::everyEntrySet(gltest::countingCalls())) {
        state.SkipWithError("an entry of the OpenGL table is not counted");
        return;
    }
    VillageGame* game = stillReplayFor(state);
    if (!game) return;
    const bool turning = state.range(0) != 0;
    const GlCalls saved = glCalls;
    glCalls = gltest::countingCalls();
    // The benchmark's clock shows 65 frames a second, and past 60 the battle
    // gains detail by 0.2 % a frame up to the greatest: until the detail has
    // settled every frame differs from the one before (the ground's levels,
    // the clutter's range), and nothing drawn can be reused. The frames timed
    // are those of the settled view, as a player's fast machine shows it
    // after some seconds. Without this, the case run first (or alone) timed
    // the detail's rise rather than its view.
    // The rise waits for the frame rate of the last 10 s (650 frames) to pass 60,
    // so a scale that stood for longer than that has settled too.
    int settleFrames = 0;
    for (int unchanged = 0; settleFrames < 4000 && unchanged < 700 &&
                            battleInstance->detailScale < kGreatestDetailScale;
         ++settleFrames) {
        const float before = battleInstance->detailScale;
        stepFrame(kReplayFrameUs);
        unchanged = battleInstance->detailScale == before ? unchanged + 1 : 0;
    }
    state.counters["settle frames"] = settleFrames;
    const uint64_t callsBefore = gltest::callCount;
    std::vector<double> frames, ownThread;
    int movedFrames = 0;
    for (auto _ : state) {
        const double before = processCpuMs(), threadBefore = threadCpuMs();
        const uint32_t timeBefore = coreSystem->gameTimeMs;
        if (turning) battleInstance->currentCamera()->rotateAboutZ(0.01f);
        stepFrame(kReplayFrameUs);
        frames.push_back(processCpuMs() - before);
        ownThread.push_back(threadCpuMs() - threadBefore);
        if (coreSystem->gameTimeMs != timeBefore) ++movedFrames;
    }
    // Frames in which the game clock moved: a still replay has none.
    state.counters["moved frames"] = movedFrames;
    std::sort(ownThread.begin(), ownThread.end());
    if (!ownThread.empty()) state.counters["game thread median ms"] = ownThread[ownThread.size() / 2];
    glCalls = saved;
    state.counters["GL calls/frame"] =
        double(gltest::callCount - callsBefore) / double(std::max<int64_t>(1, int64_t(state.iterations())));
    reportFrameSpread(state, frames);
    game->aim(0);
    game->rewindReplay();
}
BENCHMARK(BM_VillageBattleFrameRecorded)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"turning", "high"})
    ->Iterations(400)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

void BM_VillageBattleFrameMesa(benchmark::State& state) {
    VillageGame* game = stillReplayFor(state);
    if (!game) return;
    std::vector<double> frames;
    for (auto _ : state) {
        const double before = wallMs();
        battleInstance->currentCamera()->rotateAboutZ(0.01f);
        stepFrame(kReplayFrameUs);
        glFinish();
        frames.push_back(wallMs() - before);
    }
    reportFrameSpread(state, frames);
    writeLastFrame(state.range(1) != 0 ? "battle_frame_200m.bmp" : "battle_frame_soldier_eye.bmp");
    game->aim(0);
    game->rewindReplay();
}
BENCHMARK(BM_VillageBattleFrameMesa)
    ->ArgsProduct({{1}, {0, 1}})
    ->ArgNames({"turning", "high"})
    ->Iterations(40)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---- Save and load after the turn ----

struct SavedVillage {
    FilePath path;
    uint64_t bytes = 0;
};

bool saveVillage(SavedVillage& saved) {
    if (!gameApp->files.saveGameFile("bench village", kFileSavedBattle, 3, true, &saved.path)) return false;
    std::error_code error;
    saved.bytes = std::filesystem::file_size(saved.path.path, error);
    return !error;
}

VillageGame* villageInOrders(benchmark::State& state) {
    VillageGame* game = villageGame(state);
    if (game && !game->toOrders()) {
        state.SkipWithError("the battle did not come to its orders phase");
        return nullptr;
    }
    return game;
}

void BM_VillageSave(benchmark::State& state) {
    if (!villageInOrders(state)) return;
    SavedVillage saved;
    for (auto _ : state)
        if (!saveVillage(saved)) {
            state.SkipWithError(("the save failed: " + gameApp->files.lastFileError).c_str());
            return;
        }
    state.counters["file bytes"] = double(saved.bytes);
}
BENCHMARK(BM_VillageSave)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The battle's state as the save writes it, before it is packed.
void BM_VillageStateWrite(benchmark::State& state) {
    if (!villageInOrders(state)) return;
    MemoryStream body(20u << 20);
    for (auto _ : state) {
        body.clear();
        battleInstance->writeState(body);
    }
    state.counters["state bytes"] = double(body.size());
    // How much of it is the battlefield (heights, tiles, cells, obstacles ...).
    if (battleInstance->map) {
        MemoryStream map(20u << 20);
        battleInstance->map->save(map);
        state.counters["map bytes"] = double(map.size());
    }
}
BENCHMARK(BM_VillageStateWrite)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The packing and unpacking of that state, with the thorough packing (quick 0,
// as turn files are packed) or the quick one (quick 1, as saved games are).
void BM_VillageStatePack(benchmark::State& state) {
    if (!villageInOrders(state)) return;
    MemoryStream body(20u << 20), packed(1u << 22), unpacked(1u << 20);
    battleInstance->writeState(body);
    const bool unpack = state.range(0) != 0;
    const PackEffort effort = state.range(1) != 0 ? PackEffort::Quick : PackEffort::Thorough;
    compressStream(packed, body, effort);
    for (auto _ : state) {
        if (unpack) {
            packed.rewind();
            if (!decompressStream(unpacked, packed)) {
                state.SkipWithError("the packed state does not unpack");
                return;
            }
        } else {
            packed.clear();
            compressStream(packed, body, effort);
        }
    }
    state.counters["packed bytes"] = double(packed.size());
}
BENCHMARK(BM_VillageStatePack)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"unpack", "quick"})
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// For comparison: the same state through zlib at its fastest level, packed
// (unpack 0) or unpacked (unpack 1).
void BM_VillageStatePackZlib(benchmark::State& state) {
    if (!villageInOrders(state)) return;
    MemoryStream body(20u << 20);
    battleInstance->writeState(body);
    const uLong size = uLong(body.size());
    std::vector<Bytef> packed(compressBound(size)), unpacked(size);
    uLongf packedSize = uLongf(packed.size());
    if (compress2(packed.data(), &packedSize, body.data(), size, 1) != Z_OK) {
        state.SkipWithError("zlib refused the state");
        return;
    }
    const bool unpack = state.range(0) != 0;
    for (auto _ : state) {
        if (unpack) {
            uLongf out = size;
            if (uncompress(unpacked.data(), &out, packed.data(), packedSize) != Z_OK || out != size) {
                state.SkipWithError("zlib did not give the state back");
                return;
            }
        } else {
            packedSize = uLongf(packed.size());
            compress2(packed.data(), &packedSize, body.data(), size, 1);
        }
    }
    state.counters["packed bytes"] = double(packedSize);
}
BENCHMARK(BM_VillageStatePackZlib)->Arg(0)->Arg(1)->ArgName("unpack")->Iterations(10)->UseRealTime()->Unit(
    benchmark::kMillisecond);

// The load as the player's "load game" does it: the start command read by the
// next frame, which also draws that frame (a frame's draw is a few ms of it).
void BM_VillageLoad(benchmark::State& state) {
    if (!villageInOrders(state)) return;
    SavedVillage saved;
    if (!saveVillage(saved)) {
        state.SkipWithError("the save failed");
        return;
    }
    for (auto _ : state) {
        gameApp->files.filePath = saved.path;
        gameApp->session.startCommand = 326;
        gameApp->session.startState = 5;
        stepFrame(kStartFrameUs);
        if (!battleInstance) {
            state.SkipWithError(("the load failed: " + gameApp->files.lastFileError).c_str());
            return;
        }
    }
    state.counters["file bytes"] = double(saved.bytes);
}
BENCHMARK(BM_VillageLoad)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
