// The network battle messages of the village, started through the game
// application so that both sides have their forces: the state sync each side
// sends at the end of the network deployment (its size raw and packed, the time
// to write and pack it, and to unpack and apply it on the other copy), and the
// journal batches a host sends for one computed minute, one batch per 16 ms
// frame as the battle frame sends them (bytes per minute, packed as sent;
// the records are in their full form, which is an upper bound of the compact
// form a network game writes). Run under Xvfb:
//   LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null xvfb-run -a -s "-screen 0 1280x800x24" build/bench/bench_net_battle
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_handler.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/shell_state.h"
#include "battle/battle.h"
#include "battle/net/state_sync.h"
#include "core/io/codec.h"
#include "core/io/file_path.h"
#include "core/io/stream.h"
#include "engine/render/graphics_caps.h"
#include "journal/event_journal.h"
#include "support/gl_test_context.h"

namespace {

constexpr uint32_t kNetBenchFrameMs = 16;

// The village in turns against the computer, its orders phase reached, made once.
struct NetBenchVillage {
    gltest::GlWindow window;
    Battle* battle = nullptr;
    std::string error;
    NetBenchVillage() {
        if (!std::filesystem::exists(BROV_BINARY_DIR "/Data/maps/village farmland.btt")) {
            error = "the default data is not built (target game_data)";
            return;
        }
        if (!window.open(640, 480, "brov network bench")) {
            error = "no display or OpenGL context (run under Xvfb)";
            return;
        }
        setenv("ALSOFT_DRIVERS", "null", 0);
        probeGraphicsCaps(graphicsCaps);
        baseFolder = FilePath(BROV_BINARY_DIR, true);
        resetShellState();
        displayWidth = 640;
        displayHeight = 480;
        new CoreSystem();
        new GameApp();
        frameStep();
        gameApp->options.playMode = 1;
        gameApp->files.filePath = FilePath(BROV_BINARY_DIR "/Data/maps/village farmland.btt");
        gameApp->session.startCommand = 325;
        gameApp->session.startState = 5;
        frameStep();
        battle = battleInstance;
        if (!battle) {
            error = "the village did not start";
            return;
        }
        battle->endPhase(false);
        for (int i = 0; i < 5 && coreSystem->gameClockRunning; ++i) {
            coreSystem->gameTimeMs = std::max(coreSystem->gameTimeMs, battle->turnEnd);
            frameStep();
        }
        battle->endPhase(false);
    }
};

NetBenchVillage& netBenchVillage() {
    static NetBenchVillage village;
    return village;
}

void BM_VillageStateSyncEncode(benchmark::State& state) {
    NetBenchVillage& v = netBenchVillage();
    if (!v.battle) return state.SkipWithError(v.error.c_str());
    const uint32_t side = uint32_t(state.range(0));
    MemoryStream body(1u << 20), packed(1u << 20);
    for (auto _ : state) {
        body.clear();
        packed.clear();
        writeStateSyncBody(*v.battle, side, body);
        compressStream(packed, body);
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["bodyBytes"] = double(body.size());
    state.counters["packedBytes"] = double(packed.size());
}
BENCHMARK(BM_VillageStateSyncEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_VillageStateSyncDecode(benchmark::State& state) {
    NetBenchVillage& v = netBenchVillage();
    if (!v.battle) return state.SkipWithError(v.error.c_str());
    const uint32_t side = uint32_t(state.range(0));
    MemoryStream body(1u << 20), packed(1u << 20), unpacked(1u << 20);
    writeStateSyncBody(*v.battle, side, body);
    compressStream(packed, body);
    uint32_t applied = 0;
    for (auto _ : state) {
        packed.seek(0, kSeekStart);
        unpacked.clear();
        decompressStream(unpacked, packed, kStateSyncDecodedLimit);
        applied = applyStateSyncBody(*v.battle, unpacked, side).applied;
        benchmark::DoNotOptimize(applied);
    }
    state.counters["records"] = double(applied);
}
BENCHMARK(BM_VillageStateSyncDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The records of one computed minute, cut into 16 ms frames and written as the
// host's batches (message 12 up to 63 bytes, else packed as message 13), with
// the 6-byte header of each message.
void BM_VillageJournalBatchesOfAMinute(benchmark::State& state) {
    NetBenchVillage& v = netBenchVillage();
    if (!v.battle) return state.SkipWithError(v.error.c_str());
    v.battle->endPhase(false);  // the minute is computed; its records wait for the replay
    std::vector<RecordQueue> frames;
    uint32_t frameEnd = 0;
    while (!currentEventQueue.empty()) {
        RecordPtr r = std::move(currentEventQueue.front());
        currentEventQueue.pop_front();
        if (frames.empty() || r->time >= frameEnd) {
            frames.emplace_back();
            frameEnd = (r->time / kNetBenchFrameMs + 1) * kNetBenchFrameMs;
        }
        frames.back().push_back(std::move(r));
    }
    if (frames.empty()) return state.SkipWithError("no minute was computed");
    size_t records = 0;
    for (const RecordQueue& q : frames) records += q.size();
    uint64_t plainBytes = 0, sentBytes = 0;
    MemoryStream batch(1u << 16), packed(1u << 16);
    for (auto _ : state) {
        plainBytes = sentBytes = 0;
        for (const RecordQueue& q : frames) {
            batch.clear();
            const uint32_t time = q.front()->time;
            journalFixedTime = time;
            writeU8(batch, uint8_t(time >> 16));
            writeU16(batch, uint16_t(time & 0xFFFF));
            EventJournal::writeQueue(batch, q);
            journalFixedTime = kNoFixedTime;
            plainBytes += batch.size();
            if (batch.size() > 63) {
                packed.clear();
                compressStream(packed, batch);
                sentBytes += packed.size() + 6;
            } else {
                sentBytes += batch.size() + 6;
            }
        }
        benchmark::DoNotOptimize(sentBytes);
    }
    state.counters["records"] = double(records);
    state.counters["batches"] = double(frames.size());
    state.counters["plainBytes"] = double(plainBytes);
    state.counters["sentBytes"] = double(sentBytes);
}
BENCHMARK(BM_VillageJournalBatchesOfAMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
