// Saving and loading a game file of about 4 MiB: body built in memory,
// compressed with the program's codec, filler, temporary file and rename; the
// turn file adds its CRC-32. The load reads the whole file back, checks prologue
// and checksum, decompresses and walks the body.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scenario/game_files.h"
#include "core/io/stream.h"

namespace {

// Battle-state-like content: records of small varying numbers, which compress
// the way real state does (neither random nor constant).
std::vector<uint8_t> makeState(size_t bytes) {
    std::vector<uint8_t> v(bytes);
    uint32_t x = 12345;
    for (size_t i = 0; i < bytes; i += 16) {
        x = x * 1103515245u + 12345u;
        for (size_t j = 0; j < 16 && i + j < bytes; ++j)
            v[i + j] = static_cast<uint8_t>(j < 4 ? (i >> (8 * j)) : j < 8 ? (x >> (j * 3)) & 0x1F : j);
    }
    return v;
}

// The battle around the files: it hands over and takes back the state.
class BenchGame : public GameFileHost, public GameFiles {
public:
    BenchGame() : GameFiles(static_cast<GameFileHost&>(*this)) {}
    std::vector<uint8_t> state = makeState(4u << 20);
    uint32_t readBytes = 0;

protected:
    bool battleExists() const override { return true; }
    int32_t battlePhaseKind() const override { return 1; }
    bool writeBattleState(Stream& s) override {
        s.write(state.data(), static_cast<uint32_t>(state.size()));
        return true;
    }
    bool readBattleState(Stream& s, uint32_t) override {
        readBytes = s.remaining();
        return s.seek(static_cast<int32_t>(s.remaining()) - 250, kSeekCurrent) != 0xFFFFFFFFu;
    }
    void swapPlayers() override {}
};

struct Folder {
    std::string path;
    Folder() {
        char pattern[] = "/tmp/brov-bench-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "/tmp";
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

void BM_SaveGame4MiB(benchmark::State& st) {
    Folder folder;
    BenchGame game;
    game.userFolders.assign(6, FilePath(folder.path, true));
    for (auto _ : st) {
        if (!game.saveGame("bench", kFileSavedBattle, true)) st.SkipWithError("save failed");
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(game.state.size()));
    st.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(folder.path + "/bench.bts"));
}
BENCHMARK(BM_SaveGame4MiB)->Unit(benchmark::kMillisecond);

void BM_LoadGame4MiB(benchmark::State& st) {
    Folder folder;
    BenchGame game;
    game.userFolders.assign(6, FilePath(folder.path, true));
    if (!game.saveGame("bench", kFileSavedBattle, true)) {
        st.SkipWithError("save failed");
        return;
    }
    const FilePath path(folder.path + "/bench.bts");
    for (auto _ : st) {
        MemoryStream file(16);
        bool compressed = false;
        uint32_t kind = 0;
        GameBodyInfo info;
        bool ok = game.loadGameFile(path, file, compressed, kind) && game.readScenarioBlocks(file) &&
                  game.readGameBody(file, compressed, kind, false, 0, info);
        if (!ok) st.SkipWithError("load failed");
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(game.state.size()));
}
BENCHMARK(BM_LoadGame4MiB)->Unit(benchmark::kMillisecond);

void BM_TurnFileWriteAndCheck4MiB(benchmark::State& st) {
    Folder folder;
    BenchGame game;
    game.userFolders.assign(6, FilePath(folder.path, true));
    const FilePath path(folder.path + "/turn.ema");
    for (auto _ : st) {
        game.writeTurnFile("turn");
        MemoryStream file(16);
        bool compressed = false;
        uint32_t kind = 0;
        if (!game.turnFileWritten || !game.loadGameFile(path, file, compressed, kind))
            st.SkipWithError("turn file failed");
    }
}
BENCHMARK(BM_TurnFileWriteAndCheck4MiB)->Unit(benchmark::kMillisecond);

}  // namespace
