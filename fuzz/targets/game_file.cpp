// Feeds arbitrary bytes to the game-file reader: prologue, header and briefing
// blocks, body (compressed or not, decoded at most to the body limit), player
// block, content and set-up framing, the loader as a received set-up drives it
// (a refused load always names its reason), and the rewrite that empties a
// password digest.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "scenario/game_files.h"
#include "core/io/stream.h"

namespace {

// Every block reader consumes a little of its block, as real readers would.
class FuzzGame : public GameFileHost, public GameFiles {
public:
    FuzzGame() : GameFiles(static_cast<GameFileHost&>(*this)) {}

protected:
    bool battleExists() const override { return false; }
    bool readBattleState(Stream& s, uint32_t) override {
        std::string text;
        return s.readString(text);
    }
    bool createBattle(uint32_t) override { return true; }
    bool readMapBlock(Stream& s, float& dx, float& dy) override {
        uint8_t b[2] = {};
        bool ok = s.read(b, 2) == 2;
        dx = b[0];
        dy = b[1];
        return ok;
    }
    bool readPlanBlock(Stream& s, float, float) override { return s.remaining() > 0; }
    bool readMissionData(Stream&, float, float) override { return true; }
    bool readRoster(Stream& s, uint32_t, bool) override {
        std::vector<std::string> names;
        return s.readStringList(names);
    }
    bool readRemainingSetup(Stream&) override { return true; }
    bool readCampaign(Stream& s) override {
        std::string name;
        return s.readString(name);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;
    for (const char* ext : {"btt", "bts", "ema"}) {
        MemoryStream file(static_cast<uint32_t>(size) + 1);
        if (size) file.write(data, static_cast<uint32_t>(size));
        file.seek(0, kSeekStart);
        FuzzGame game;
        game.setStoredPlayMode(size > 40 ? data[40] % 7 : 0);
        bool compressed = false;
        uint32_t kind = 0;
        if (!game.readGameFileHeader(file, ext, compressed, kind)) continue;
        if (!game.readScenarioBlocks(file)) continue;
        GameBodyInfo info;
        game.readGameBody(file, compressed, kind, false, 0, info);
    }
    {
        // The loader as a client runs it on a set-up's game file.
        FuzzGame game;
        game.setStoredPlayMode(size > 41 ? data[41] % 7 : 0);
        game.setupData = std::make_unique<MemoryStream>(static_cast<uint32_t>(size) + 1);
        if (size) game.setupData->write(data, static_cast<uint32_t>(size));
        uint32_t kind = 0;
        const bool loaded = game.loadGame(0, kind);
        // A load is only held back for a purchase still to make; every other
        // refusal names its reason.
        const bool purchase = game.sideSettings[0].present || game.sideSettings[1].present;
        if (!loaded && !purchase && game.lastFileError.empty()) __builtin_trap();
        if (loaded && !game.lastFileError.empty()) __builtin_trap();
    }
    MemoryStream file(static_cast<uint32_t>(size) + 1);
    if (size) file.write(data, static_cast<uint32_t>(size));
    MemoryStream out(16);
    copyWithoutPasswordDigest(file, size ? data[0] & 1u : 0, out);
    GameFiles::fileVersion = kCurrentDataVersion;
    GameFiles::versionOverride = -1;
    return 0;
}
