// The network battle messages of the village: the state sync each side sends
// at the end of the network deployment (its size raw and packed, the time to
// write and pack it, and to unpack and apply it on the other copy), and the
// journal batches a host sends for one computed minute, one batch per 16 ms
// frame as the battle frame sends them (bytes per minute, packed as sent).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/net/state_sync.h"
#include "battle/phase_table.h"
#include "core/io/codec.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "support/gl_test_context.h"
#include "support/village_map.h"

namespace {

constexpr uint32_t kNetBenchFrameMs = 16;

class NetBenchEnvironment : public BattleEnvironment {
public:
    uint32_t mode = 4;
    uint32_t playMode() const override { return mode; }
    uint32_t frameDeltaMs() const override { return kNetBenchFrameMs; }
};

void discardNetBenchBattle() {
    if (Battle* b = battleInstance) {
        b->destroy();
        delete b;
        battleInstance = nullptr;
    }
}

Battle* startNetBenchVillage() {
    const std::vector<char>& bytes = villagemap::fileBytes(BROV_BINARY_DIR);
    if (bytes.empty()) return nullptr;
    MemoryStream file(uint32_t(bytes.size()));
    file.write(bytes.data(), uint32_t(bytes.size()));
    file.rewind();
    auto* battle = new Battle(kStartPlaceholderRow);
    MissionData mission;
    if (setUpBattleFromScenario(*battle, file, 5, mission) != ScenarioBattleResult::Ok) {
        discardNetBenchBattle();
        return nullptr;
    }
    battle->startFromScenario(false);
    return battle;
}

struct NetBenchSetting {
    NetBenchEnvironment env;
    std::unique_ptr<ResourceManager> resources;
    bool ready = false;
    NetBenchSetting() {
        if (!gltest::glTestContext().context) return;
        installBattleEnvironment(&env);
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        ready = true;
    }
};

NetBenchSetting& netBenchSetting() {
    static NetBenchSetting setting;
    return setting;
}

void BM_VillageStateSyncEncode(benchmark::State& state) {
    NetBenchSetting& setting = netBenchSetting();
    if (!setting.ready) return state.SkipWithError("no OpenGL context");
    setting.env.mode = 4;
    Battle* b = startNetBenchVillage();
    if (!b) return state.SkipWithError("the default data has no village scenario");
    const uint32_t side = uint32_t(state.range(0));
    MemoryStream body(1u << 20), packed(1u << 20);
    for (auto _ : state) {
        body.clear();
        packed.clear();
        writeStateSyncBody(*b, side, body);
        compressStream(packed, body);
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["bodyBytes"] = double(body.size());
    state.counters["packedBytes"] = double(packed.size());
    discardNetBenchBattle();
}
BENCHMARK(BM_VillageStateSyncEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_VillageStateSyncDecode(benchmark::State& state) {
    NetBenchSetting& setting = netBenchSetting();
    if (!setting.ready) return state.SkipWithError("no OpenGL context");
    setting.env.mode = 4;
    Battle* b = startNetBenchVillage();
    if (!b) return state.SkipWithError("the default data has no village scenario");
    const uint32_t side = uint32_t(state.range(0));
    MemoryStream body(1u << 20), packed(1u << 20), unpacked(1u << 20);
    writeStateSyncBody(*b, side, body);
    compressStream(packed, body);
    uint32_t applied = 0;
    for (auto _ : state) {
        packed.seek(0, kSeekStart);
        unpacked.clear();
        decompressStream(unpacked, packed, kStateSyncDecodedLimit);
        applied = applyStateSyncBody(*b, unpacked, side).applied;
        benchmark::DoNotOptimize(applied);
    }
    state.counters["records"] = double(applied);
    discardNetBenchBattle();
}
BENCHMARK(BM_VillageStateSyncDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The records of one computed minute, cut into 16 ms frames and written as the
// host's batches (message 12 up to 63 bytes, else packed as message 13).
void BM_VillageJournalBatchesOfAMinute(benchmark::State& state) {
    NetBenchSetting& setting = netBenchSetting();
    if (!setting.ready) return state.SkipWithError("no OpenGL context");
    setting.env.mode = 1;
    Battle* b = startNetBenchVillage();
    if (!b) return state.SkipWithError("the default data has no village scenario");
    // Deployment ends and the first minute is computed.
    for (int i = 0; i < 6 && currentEventQueue.empty(); ++i) b->endPhase(false);
    if (currentEventQueue.empty()) {
        discardNetBenchBattle();
        return state.SkipWithError("no minute was computed");
    }
    setting.env.mode = 4;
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
    frames.clear();
    discardNetBenchBattle();
}
BENCHMARK(BM_VillageJournalBatchesOfAMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
