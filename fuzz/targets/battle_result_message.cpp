// The end-of-battle message comes from the network peer: any bytes are read or
// refused cleanly, and a message that reads writes again and reads back.
#include <cstddef>
#include <cstdint>

#include "core/io/stream.h"
#include "frontend/results/battle_results.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    MemoryStream s(static_cast<uint32_t>(size + 1));
    if (size > 0) s.write(data, static_cast<uint32_t>(size));
    s.rewind();
    BattleResultMessage m;
    if (!readBattleResultMessage(s, m, size > 0 && (data[0] & 1) ? 120 : 155)) return 0;
    MemoryStream out(1024);
    writeBattleResultMessage(m, out);
    out.rewind();
    BattleResultMessage again;
    if (!readBattleResultMessage(out, again, 155)) __builtin_trap();
    return 0;
}
