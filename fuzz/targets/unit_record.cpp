// Reads a unit's saved-game record from arbitrary bytes (the first byte picks
// the data version), resolves it, and when it read whole writes it again: the
// newest form must read back to the same bytes. The rest of the input is then
// offered as a synchronisation record in and out of network play.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {
class FuzzedUnit : public MemberlessUnit {
public:
    FuzzedUnit(Stream& s, uint32_t v) : MemberlessUnit(s, v) {}
};

class FuzzUnitEnv : public UnitEnvironment {
public:
    uint32_t mode = 0;
    uint32_t playMode() const override { return mode; }
    uint32_t cellCount() const override { return 4096; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static constexpr uint32_t kVersions[8] = {3, 33, 46, 84, 113, 148, 154, kUnitRecordVersion};
    const uint32_t version = kVersions[data[0] & 7];
    static FuzzUnitEnv env;
    env.mode = (data[0] & 8) ? 4 : 0;
    installUnitEnvironment(&env);
    clearAllIdRegistries();
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    {
        FuzzedUnit u(s, version);
        if (u.waypoints.size() > Unit::kMaxWaypoints || u.ownConditionLevel > 6) __builtin_trap();
        if (u.recordComplete) {
            u.resolveIds();
            MemoryStream out(256);
            u.write(out);
            out.rewind();
            clearAllIdRegistries();
            FuzzedUnit again(out, kUnitRecordVersion);
            if (!again.recordComplete || out.remaining() != 0) __builtin_trap();
            MemoryStream second(256);
            again.write(second);
            if (second.size() != out.size() || std::memcmp(second.data(), out.data(), out.size()) != 0)
                __builtin_trap();
        }
        u.readSync(s, version);
        if (u.waypoints.size() > Unit::kMaxWaypoints || u.ownConditionLevel > 6) __builtin_trap();
    }
    clearAllIdRegistries();
    installUnitEnvironment(nullptr);
    return 0;
}
