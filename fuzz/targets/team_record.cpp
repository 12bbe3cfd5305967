// Reads a team's saved-game record from arbitrary bytes (the first byte picks
// the data version and the play mode), resolves it, and when it read whole
// writes it again: the newest form must read back to the same bytes. The rest
// of the input is then offered as a synchronisation record, to the registry's
// team and straight to the team read.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "units/team/team.h"
#include "units/unit_environment.h"

namespace {
class FuzzTeamEnv : public UnitEnvironment {
public:
    uint32_t mode = 0;
    uint32_t playMode() const override { return mode; }
    uint32_t cellCount() const override { return 4096; }
};

class FuzzSupportLink : public TeamSupportLink {
public:
    uint32_t value = 0;
    void write(Stream& s) const override { writeU32(s, value); }
    void writeSync(Stream& s) const override { writeU32(s, value); }
    bool readSync(Stream& s) override { return readU32(s, value); }
};

class FuzzTeamWorld : public TeamWorld {
public:
    std::unique_ptr<TeamSupportLink> createSupportAsset(Team&, Stream* saved) override {
        auto link = std::make_unique<FuzzSupportLink>();
        if (saved && !readU32(*saved, link->value)) return nullptr;
        return link;
    }
};

void checkTeamBounds(const Team& t) {
    if (t.route.size() > Team::kMaxRouteCells || t.spots.size() > Team::kMaxSpots ||
        t.storedSoldierIds.size() > 127 || t.pressureEvents.events.size() > PressureQueue::kMaxEvents ||
        t.target.kind > kTargetNoneWanted)
        __builtin_trap();
    for (uint32_t c : t.route)
        if (c >= 4096) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static constexpr uint32_t kVersions[8] = {3, 17, 18, 37, 38, 91, 131, kUnitRecordVersion};
    const uint32_t version = kVersions[data[0] & 7];
    static FuzzTeamEnv env;
    static FuzzTeamWorld world;
    env.mode = (data[0] & 8) ? 4 : 0;
    installUnitEnvironment(&env);
    installTeamWorld(&world);
    clearAllIdRegistries();
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    {
        Team t(s, version);
        checkTeamBounds(t);
        if (t.recordComplete && t.teamRecordComplete) {
            t.resolveIds();
            for (Soldier* member : t.soldiers)
                if (!member) __builtin_trap();
            MemoryStream out(512);
            t.writeState(out);
            out.rewind();
            clearAllIdRegistries();
            {
                Team again(out, kUnitRecordVersion);
                if (!again.recordComplete || !again.teamRecordComplete || out.remaining() != 0) __builtin_trap();
                again.resolveIds();
                MemoryStream second(512);
                again.writeState(second);
                if (second.size() != out.size() || std::memcmp(second.data(), out.data(), out.size()) != 0)
                    __builtin_trap();
            }
        }
        const uint32_t at = s.position();
        Team::readRecord(s, version);
        s.seek(int32_t(at), kSeekStart);
        t.readRecordBody(s, version);
        checkTeamBounds(t);
    }
    clearAllIdRegistries();
    installTeamWorld(nullptr);
    installUnitEnvironment(nullptr);
    return 0;
}
