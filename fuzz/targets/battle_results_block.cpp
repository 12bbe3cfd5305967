// The end of a battle comes from the host: its results message, with the
// battle's own block of who put whom out of action, and the statistics block
// campaigns keep. Any bytes are read or refused cleanly; what reads writes
// again and reads back. The first byte picks the reader: 0 the bare results
// block, 1 the whole compressed message, 2 the statistics block.
#include <cstddef>
#include <cstdint>

#include "battle/battle.h"
#include "battle/end/battle_statistics.h"
#include "core/io/stream.h"
#include "frontend/results/battle_evaluation.h"

namespace {

Battle& fuzzResultsBattle() {
    static Battle* battle = new Battle(5);
    return *battle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    MemoryStream s(static_cast<uint32_t>(size));
    if (size > 1) s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    switch (data[0] % 3) {
        case 0: {
            if (!fuzzResultsBattle().readResults(s)) return 0;
            MemoryStream out(256);
            fuzzResultsBattle().writeResults(out);
            out.rewind();
            if (!fuzzResultsBattle().readResults(out)) __builtin_trap();
            return 0;
        }
        case 1: {
            BattleResultMessage m;
            if (!readBattleResultsWithBlock(s, m, fuzzResultsBattle(), 158)) return 0;
            MemoryStream out(4096);
            writeBattleResultsWithBlock(m, fuzzResultsBattle(), out);
            out.rewind();
            BattleResultMessage again;
            if (!readBattleResultsWithBlock(out, again, fuzzResultsBattle(), 158)) __builtin_trap();
            return 0;
        }
        default: {
            BattleStatistics stats;
            const uint32_t version = (data[0] & 4) ? 3 : 2;
            if (!stats.read(s, version)) return 0;
            MemoryStream out(256);
            stats.write(out);
            out.rewind();
            BattleStatistics again;
            if (!again.read(out, version) || !(again == stats)) __builtin_trap();
            return 0;
        }
    }
}
