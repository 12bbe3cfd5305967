// A journal queue as saves, turn files and the other player send it. The first
// byte picks the reading: bit 0 a network batch (the fixed batch time), bits 1-2
// the data version (newest, 16, 8). The rest is the queue. What reads is written
// back, read again and must come out the same, then applied without a battle.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"

namespace {

class FuzzEnvironment : public BattleEnvironment {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static FuzzEnvironment env;
    installBattleEnvironment(&env);
    static const uint32_t versions[4] = {kNewestDataVersion, 16, 8, kNewestDataVersion};
    env.setLoadedDataVersion(versions[(data[0] >> 1) & 3]);
    const bool batch = data[0] & 1;

    EventJournal::reset();
    MemoryStream in(static_cast<uint32_t>(size));
    in.write(data + 1, uint32_t(size - 1));
    in.rewind();
    journalFixedTime = batch ? 0x123456 : kNoFixedTime;
    EventJournal::readCurrent(in, true);
    const size_t count = currentEventQueue.size();

    // Writing uses the newest layout; read it back in that layout.
    env.setLoadedDataVersion(kNewestDataVersion);
    MemoryStream out(256);
    if (EventJournal::writeCurrent(out)) {
        out.rewind();
        if (!EventJournal::readCarried(out, true) || carriedEventQueue.size() != count) std::abort();
        MemoryStream again(256);
        if (!EventJournal::writeCarried(again) || again.size() != out.size()) std::abort();
        for (uint32_t i = 0; i < out.size(); ++i)
            if (again.data()[i] != out.data()[i]) std::abort();
    }
    journalFixedTime = kNoFixedTime;
    for (const RecordPtr& r : currentEventQueue) r->apply(r->time, 0xFFFFFFFFu);
    EventJournal::carryOverAfter(60000);
    EventJournal::reset();
    installBattleEnvironment(nullptr);
    return 0;
}
