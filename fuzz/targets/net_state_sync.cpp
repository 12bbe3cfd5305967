// A state sync from the other player of a network game, through the battle's
// receiving path. The first byte picks the form: bit 0 set, the rest is a sync
// body that is packed here as the sender packs it (so the sections themselves
// are explored); clear, the rest is the payload as it came off the wire. The
// battle waits in a row of the network start, so every message moves it on.
#include <cstddef>
#include <cstdint>

#include "battle/battle.h"
#include "core/io/codec.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"

namespace {

class SyncFuzzEnvironment : public BattleEnvironment {
public:
    uint32_t playMode() const override { return 4; }
    bool hasHostConnection() const override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 22)) return 0;
    static SyncFuzzEnvironment env;
    installBattleEnvironment(&env);
    EventJournal::reset();
    auto* battle = new Battle(40);
    MemoryStream payload(uint32_t(size + 64));
    if (data[0] & 1) {
        MemoryStream body{uint32_t(size)};
        body.write(data + 1, uint32_t(size - 1));
        compressStream(payload, body);
    } else {
        payload.write(data + 1, uint32_t(size - 1));
    }
    payload.seek(0, kSeekStart);
    battle->receiveStateSync(&payload);
    battle->destroy();
    delete battle;
    battleInstance = nullptr;
    EventJournal::reset();
    installBattleEnvironment(nullptr);
    return 0;
}
