// A journal batch from the host of a network game, through the client battle's
// receiving path: message 12 (plain) or 13 (compressed). The first byte picks
// the form: bit 0 set, the rest is a plain batch; bit 1 set as well, it is
// packed here and received as message 13; bit 0 clear, the rest is a message
// 13 payload as it came off the wire. A batch joins the journal's queue whole
// or not at all: one that does not read to its end, or whose records name no
// soldier of the battle (this one has none), is dropped whole and counted.
#include <cstddef>
#include <cstdint>

#include "battle/battle.h"
#include "battle/net/journal_batch_checks.h"
#include "battle/phase_table.h"
#include "core/io/codec.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"

namespace {

class BatchFuzzEnvironment : public BattleEnvironment {
public:
    uint32_t playMode() const override { return 4; }
    uint32_t storedPlayMode() const override { return 6; }
    bool hasClientConnection() const override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 22)) return 0;
    static BatchFuzzEnvironment env;
    installBattleEnvironment(&env);
    EventJournal::reset();
    auto* battle = new Battle(kNetworkHostRow);
    MemoryStream payload(uint32_t(size + 64));
    bool compressed = true;
    if (data[0] & 1) {
        MemoryStream body{uint32_t(size)};
        body.write(data + 1, uint32_t(size - 1));
        if (data[0] & 2) {
            compressStream(payload, body);
        } else {
            body.seek(0, kSeekStart);
            body.copyTo(payload, body.size());
            compressed = false;
        }
    } else {
        payload.write(data + 1, uint32_t(size - 1));
    }
    payload.seek(0, kSeekStart);
    const uint32_t refusedBefore = refusedJournalBatchCount();
    battle->receiveJournalBatch(payload, compressed);
    // Every record read carries the batch's time.
    for (const RecordPtr& r : currentEventQueue)
        if (r->time != battle->lastBatchTime) __builtin_trap();
    // A dropped batch leaves nothing behind, not even its time.
    if (refusedJournalBatchCount() != refusedBefore && (!currentEventQueue.empty() || battle->lastBatchTime != 0))
        __builtin_trap();
    battle->destroy();
    delete battle;
    battleInstance = nullptr;
    EventJournal::reset();
    installBattleEnvironment(nullptr);
    return 0;
}
