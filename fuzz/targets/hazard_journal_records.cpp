// Rubble, debris, IED and minefield journal records as a queue from a saved
// game, a turn file or a peer: read under the data version of the first byte,
// applied twice onto a registered minefield and IED, then written and read
// again. A minefield must never take a state outside its three.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal_fuzz_queue.h"
#include "journal/records/hazard/hazard_records.h"
#include "structures/fieldworks/field_work_tag.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"

namespace {
class HazardRecordsFuzzEnvironment : public BattleEnvironment {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static HazardRecordsFuzzEnvironment env;
    installBattleEnvironment(&env);
    env.setLoadedDataVersion(data[0] < 200 ? data[0] : kNewestDataVersion);
    // Identifiers from 1 at the first run; the fuzzer's records name them.
    static Minefield* field = new Minefield(1, FieldWorkTag{});
    static Ied* ied = new Ied(0, FieldWorkTag{});
    hazardRecordLinks.createRubble = [](uint16_t, const Vec3&, float, bool) {};
    hazardRecordLinks.removeRubble = [](uint16_t id) {
        if (id == 0) std::abort();
    };
    hazardRecordLinks.launchDebris = [](uint8_t, uint8_t, const Vec3&, const Vec3&, const Vec3&) {};
    replayClock = 0;
    journalfuzz::readQueue(data + 1, size - 1);
    journalfuzz::applyQueue(2);
    if (uint8_t(field->fieldState) > uint8_t(MinefieldState::Cleared) || field->known > 1) std::abort();
    journalfuzz::requireQueueRoundTrip(env);
    EventJournal::reset();
    hazardRecordLinks = HazardRecordLinks();
    field->known = 0;
    field->fieldState = MinefieldState::Active;
    ied->detected = 0;
    return 0;
}
