// The building, bridge and battlefield object records as a journal queue from a saved game, a
// turn file or a peer: read, then applied to a battle holding one bridge and
// no buildings, and a trench found at every point. Indexes the battle does not hold must change nothing; what was
// read must write and read back again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal_fuzz_queue.h"
#include "journal/records/map/object_records.h"
#include "journal/records/map/structure_records.h"
#include "journal/save/soldier_formats.h"
#include "map/build/map_records.h"
#include "structures/bridge.h"
#include "structures/fieldworks/trench.h"

namespace {
class StructureFuzzEnvironment : public BattleEnvironment {};

struct StructureFuzzLinks : SaveLinks {
    Bridge* bridge = nullptr;
    Building* buildingAt(uint32_t) const override { return nullptr; }
    Bridge* bridgeAt(uint32_t index) const override { return index == 0 ? bridge : nullptr; }
    int32_t buildingIndex(const Building*) const override { return -1; }
    int32_t bridgeIndex(const Bridge* b) const override { return b == bridge ? 0 : -1; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    static StructureFuzzEnvironment env;
    static StructureFuzzLinks links;
    static Bridge* bridge = new Bridge(BridgeRecord{}, 0);
    installBattleEnvironment(&env);
    env.setLoadedDataVersion(kNewestDataVersion);
    links.bridge = bridge;
    saveLinks = &links;
    objectRecordLinks.trenchAt = [](const Vec3&) -> Trench* {
        static Trench* trench = new Trench(0);
        return trench;
    };
    journalfuzz::readQueue(data, size);
    journalfuzz::applyQueue(1);
    if (bridge->destroyed > 1) std::abort();
    journalfuzz::requireQueueRoundTrip(env);
    EventJournal::reset();
    bridge->destroyed = 0;
    saveLinks = nullptr;
    objectRecordLinks = ObjectRecordLinks();
    return 0;
}
