// Reads a squad's saved-game record from arbitrary bytes (the first byte picks
// the data version and the play mode) beside a registered team and squad,
// resolves it, and when it read whole writes it again: the newest form must
// read back to the same bytes. The rest of the input is then offered as a
// synchronisation record, to the registry's squad and straight to the squad.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "units/squad/squad.h"
#include "units/unit_environment.h"

namespace {
class FuzzSquadEnv : public UnitEnvironment {
public:
    uint32_t mode = 0;
    uint32_t playMode() const override { return mode; }
    uint32_t cellCount() const override { return 4096; }
};

void checkSquadBounds(const Squad& q) {
    if (q.storedTeamIds.size() > 255 || q.storedQueueIds.size() > 255 || q.teams.size() > 255 ||
        q.leapfrogQueue.size() > 255)
        __builtin_trap();
    for (const Team* t : q.teams)
        if (t && !const_cast<Team*>(t)->asTeam()) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static constexpr uint32_t kVersions[8] = {3, 17, 18, 37, 38, 91, 131, kUnitRecordVersion};
    const uint32_t version = kVersions[data[0] & 7];
    static FuzzSquadEnv env;
    env.mode = (data[0] & 8) ? 4 : 0;
    installUnitEnvironment(&env);
    clearAllIdRegistries();
    {
        // Identifier 1 a team and 2 a squad, for the records to name.
        TeamWorld world;
        installTeamWorld(&world);
        Team team;
        Squad other;
        MemoryStream s(static_cast<uint32_t>(size));
        s.write(data + 1, static_cast<uint32_t>(size - 1));
        s.rewind();
        {
            Squad q(s, version);
            checkSquadBounds(q);
            if (q.recordComplete && q.squadRecordComplete) {
                q.resolveIds();
                checkSquadBounds(q);
                MemoryStream out(512);
                q.write(out);
                out.rewind();
                Squad again(out, kUnitRecordVersion);
                if (!again.recordComplete || !again.squadRecordComplete || out.remaining() != 0) __builtin_trap();
                again.resolveIds();
                MemoryStream second(512);
                again.write(second);
                if (second.size() != out.size() || std::memcmp(second.data(), out.data(), out.size()) != 0)
                    __builtin_trap();
            }
            const uint32_t at = s.position();
            Squad::readRecord(s, version);
            s.seek(int32_t(at), kSeekStart);
            q.readRecordBody(s, version);
            checkSquadBounds(q);
        }
        installTeamWorld(nullptr);
    }
    clearAllIdRegistries();
    installUnitEnvironment(nullptr);
    return 0;
}
