// The whole load of a game file as the game runs it, with the game's own block
// readers: the bytes after the first are a scenario, a saved battle or a turn
// file (the first byte picks which, and whether a turn file's closing checksum
// is made to fit, so that a mutation goes past it), written to a file and
// loaded through the game's loader into a new battle: map, plans, mission,
// both sides' forces, or a saved battle's state. A refusal must name its
// reason; a battle that was made must write its state.
//
// The game's data (the tables of the forces) comes from the build's Data
// folder, or the folder BROV_FUZZ_DATA names (its parent holds "Data"); without
// one the forces' tables are empty and the rosters go less far.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/core_system.h"
#include "app/game_app.h"
#include "app/shell_state.h"
#include "app/start_sequence.h"
#include "battle/battle.h"
#include "core/io/crc32.h"
#include "core/io/file_path.h"
#include "core/io/stream.h"

namespace {

// The game with its fields only (no window, no menus), its battle dropped between inputs.
class LoadingGame : public GameApp {
public:
    LoadingGame() : GameApp(GameApp::FieldsOnly{}) {}
    using GameApp::deleteBattle;
};

std::string dataParent() {
    if (const char* folder = std::getenv("BROV_FUZZ_DATA")) return folder;
#ifdef BROV_BINARY_DIR
    if (std::filesystem::is_directory(std::string(BROV_BINARY_DIR) + "/Data")) return BROV_BINARY_DIR;
#endif
    return std::string();
}

// One game for the whole run, as one process runs one game; its user folder is
// a folder of its own, never the player's.
LoadingGame& fuzzGame() {
    static LoadingGame* app = [] {
        char home[] = "/tmp/brov-fuzz-load-XXXXXX";
        if (!mkdtemp(home)) std::abort();
        setenv("HOME", home, 1);
        setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
        const std::string data = dataParent();
        if (!data.empty()) baseFolder = FilePath(data, true);
        resetShellState();
        displayWidth = 1024;
        displayHeight = 768;
        new CoreSystem();
        auto* game = new LoadingGame();
        game->options.playMode = 1;
        return game;
    }();
    return *app;
}

const std::string& fileStem() {
    static const std::string stem = [] {
        char folder[] = "/tmp/brov-fuzz-load-files-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        return std::string(folder) + "/game.";
    }();
    return stem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 21)) return 0;
    LoadingGame& game = fuzzGame();
    static constexpr const char* kExtensions[3] = {"btt", "bts", "ema"};
    const char* ext = kExtensions[data[0] % 3];
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 4) && bytes.size() >= 4) {
        const uint32_t crc = crc32Of(bytes.data(), bytes.size() - 4);
        for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + size_t(i)] = char(crc >> (8 * i));
    }
    const std::string path = fileStem() + ext;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);

    game.deleteBattle();
    game.files.sideSettings[0] = SideSettings();
    game.files.sideSettings[1] = SideSettings();
    game.files.setupData.reset();
    game.files.filePath = FilePath(path);
    uint32_t firstPhase = 0;
    if (!firstPhaseRowForStartCommand(325, &firstPhase)) std::abort();
    uint32_t kind = 0xFFFFFFFFu;
    const bool loaded = game.files.loadGame(firstPhase, kind);
    const bool purchase = game.files.sideSettings[0].present || game.files.sideSettings[1].present;
    // A load is held back only for a purchase still to make; every refusal names its reason.
    if (!loaded && !purchase && game.files.lastFileError.empty()) __builtin_trap();
    // A body without content, or an e-mail game's set-up kept for its first
    // turn, loads without a battle yet.
    if (loaded && battleInstance) {
        MemoryStream state(1 << 16);
        battleInstance->writeState(state);
        if (state.size() == 0) __builtin_trap();
    }
    game.deleteBattle();
    return 0;
}
