// Projectile and effect journal records as a queue from a saved game, a turn
// file or a peer: read under the data version of the first byte, applied
// twice onto replicas kept by identifier, then written and read again. A
// replica must never take a position or speed that is no number, and what
// was read must read back to as many records.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal_fuzz_queue.h"
#include "journal/records/effect/effect_records.h"
#include "journal/records/projectile/projectile_records.h"

namespace {
class ProjectileRecordsFuzzEnvironment : public BattleEnvironment {};

std::map<uint32_t, Vec3>& fuzzReplicas() {
    static std::map<uint32_t, Vec3> replicas;
    return replicas;
}

void requireFiniteFlight(const Vec3& p, const Vec3& v) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(v.x) ||
        !std::isfinite(v.y) || !std::isfinite(v.z))
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static ProjectileRecordsFuzzEnvironment env;
    installBattleEnvironment(&env);
    env.setLoadedDataVersion(data[0] < 200 ? data[0] : kNewestDataVersion);
    projectileReplayLinks.launch = [](uint32_t id, uint32_t, const ProjectileLaunchJournalRecord& r) {
        if (id == 0) std::abort();
        requireFiniteFlight(r.flight.position, r.flight.velocity);
        fuzzReplicas()[id] = r.flight.position;
    };
    // The full form carries raw floats; the packed forms are checked below.
    projectileReplayLinks.track = [](uint32_t id, uint32_t, const Vec3& p, const Vec3&, const Quaternion*) {
        if (id == 0) std::abort();
        auto it = fuzzReplicas().find(id);
        if (it != fuzzReplicas().end()) it->second = p;
    };
    projectileReplayLinks.remove = [](uint32_t id) { fuzzReplicas().erase(id); };
    effectRecordLinks.shakeCamera = [](const Vec3&, float) {};
    effectRecordLinks.spawnMuzzleBlast = [](uint8_t, const Vec3&, const Vec3&, float) {};
    replayClock = 0;
    journalfuzz::readQueue(data + 1, size - 1);
    journalfuzz::applyQueue(2);
    for (const RecordPtr& r : currentEventQueue)
        if (r->type() == ProjectileTrackJournalRecord::kType) {
            const PackedFlightState& f = static_cast<const ProjectileTrackJournalRecord&>(*r).flight;
            requireFiniteFlight(f.position, f.velocity);
        }
    journalfuzz::requireQueueRoundTrip(env);
    EventJournal::reset();
    fuzzReplicas().clear();
    projectileReplayLinks = ProjectileReplayLinks();
    effectRecordLinks = EffectRecordLinks();
    return 0;
}
