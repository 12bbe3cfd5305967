// The load-game list reads the opening and the scenario header of every file
// in the user's folders: any bytes are listed or left out cleanly, under each
// list's filter. An entry that is listed has a header that writes again.
#include <cstddef>
#include <cstdint>

#include "core/io/stream.h"
#include "frontend/load_game/load_game_list.h"
#include "scenario/game_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    static const LoadListFilter filters[4] = {
        {kFileScenario, kNoSecondKind, kAnyBattleType, kAnyBattleType, false},
        {kFileSavedBattle, kFileTurn, kAnyBattleType, kAnyBattleType, false},
        {kFileSavedBattle, kNoSecondKind, kAnyBattleType, kAnyBattleType, true},
        {kFileScenario, kNoSecondKind, 4, 2, false},
    };
    const LoadListFilter& filter = filters[data[0] & 3];
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    LoadGameEntry entry;
    if (readLoadGameEntry(s, filter, entry) != ListedFileResult::Listed) return 0;
    volatile int32_t sink = gameLengthTextIndex(entry.header.gameLength) + entry.missingModule;
    (void)sink;
    (void)timeOfDayText(entry.header.timeOfDay);
    MemoryStream out(1024);
    entry.header.write(out);
    return 0;
}
