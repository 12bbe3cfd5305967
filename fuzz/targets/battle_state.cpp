// A saved battle comes from a file the player was given, or from the other
// player. The bytes are the battle state section of a saved game's body (and,
// from version 163, the mission's objectives after it); they
// are loaded as the game loads a saved battle: through the game files' body
// reader into a new battle. The first byte picks the data version the section is
// read under. A refused section must fail with its reason; an accepted one must
// write a section that reads back again, its forces and computer player with it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "core/io/stream.h"
#include "scenario/game_files.h"
#include "scenario/mission_data.h"

namespace {

// The newest layouts last, so that the first bytes of the older seeds keep their versions.
constexpr int32_t kSectionVersions[] = {157, 156, 128, 127, 80,  79,  66,  65,  58,  57,  48,  47, 158,
                                        159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173};

void discardFuzzBattle() {
    if (Battle* b = battleInstance) {
        b->destroy();
        delete b;
        battleInstance = nullptr;
    }
}

// The game files around a battle: a saved battle's state is read into a new one.
class SavedBattleLoader : public GameFileHost, public GameFiles {
public:
    SavedBattleLoader() : GameFiles(static_cast<GameFileHost&>(*this)) {}
    BattleStateResult result = BattleStateResult::Ok;

protected:
    bool battleExists() const override { return battleInstance != nullptr; }
    bool readBattleState(Stream& s, uint32_t firstPhase) override {
        discardFuzzBattle();
        new Battle(firstPhase);
        result = battleInstance->readState(s, GameFiles::fileVersion);
        if (result != BattleStateResult::Ok) return false;
        // The mission's objectives follow the section, as the game reads them.
        MissionData mission;
        return GameFiles::fileVersion < kBattleSoldierDetailVersion ||
               readSavedMissionScoring(s, GameFiles::fileVersion, mission);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 22)) return 0;
    const int32_t version = kSectionVersions[data[0] % (sizeof(kSectionVersions) / sizeof(kSectionVersions[0]))];
    MemoryStream body(uint32_t(size + 512));
    GameFiles::writeRandomFiller(body);
    writeU8(body, 0);  // no player block
    writeU8(body, 1);  // a battle's state follows
    body.write(data + 1, uint32_t(size - 1));
    body.seek(0, kSeekStart);

    SavedBattleLoader loader;
    GameFiles::fileVersion = GameFiles::headerVersion = version;
    GameBodyInfo info;
    const bool loaded = loader.readGameBody(body, false, kFileSavedBattle, false, kStartPlaceholderRow, info);
    if (!loaded && loader.result != BattleStateResult::Ok && battleStateResultText(loader.result)[0] == '\0')
        __builtin_trap();  // a refusal always has its reason
    if (loader.result == BattleStateResult::Ok && battleInstance) {
        // What was accepted is written again and read back under the newest layout.
        MemoryStream again(1 << 16);
        battleInstance->writeState(again);
        again.seek(0, kSeekStart);
        discardFuzzBattle();
        new Battle(kStartPlaceholderRow);
        if (battleInstance->readState(again, kBattleStateVersion) != BattleStateResult::Ok) __builtin_trap();
    }
    discardFuzzBattle();
    GameFiles::fileVersion = GameFiles::headerVersion = kCurrentDataVersion;
    return 0;
}
