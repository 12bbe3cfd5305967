// Reads a soldier's saved-game record from arbitrary bytes (the first byte picks
// the data version and the play mode), resolves it, and when it read whole
// writes it again: the newest form must read back to the same bytes. The rest
// of the input is then offered to the soldier as a replicated state record.
#include <cstddef>
#include <cstdint>

#include "core/io/stream.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "stream_bytes.h"
#include "units/id_registry.h"
#include "units/unit_environment.h"

namespace {

class FuzzSoldierWorld : public SoldierWorld {
public:
    uint32_t mode = 0;
    uint32_t playMode() const override { return mode; }
};

class FuzzSoldierUnitEnv : public UnitEnvironment {
public:
    uint32_t mode = 0;
    uint32_t playMode() const override { return mode; }
};

void checkSoldierBounds(const Soldier& s) {
    if (s.moveQueue.size() > Soldier::kMaxMovePoints || s.shotHistory.size() > Soldier::kMaxShotHistory ||
        s.attachments.size() > Soldier::kMaxAttachments || s.level >= kSoldierLevelCount || s.motivation > 5 ||
        s.fitness > 2 || s.posture > 2 || s.woundLevel > 3 || s.leadership < -2 || s.leadership > 2 ||
        s.fatigue < 0)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static constexpr uint32_t kVersions[8] = {28, 57, 58, 62, 92, 116, 154, Soldier::kNewestDataVersion};
    const uint32_t version = kVersions[data[0] & 7];
    static FuzzSoldierWorld world;
    static FuzzSoldierUnitEnv env;
    world.mode = env.mode = (data[0] & 8) ? 4 : 0;
    installSoldierWorld(&world);
    installUnitEnvironment(&env);
    clearAllIdRegistries();
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    {
        Soldier soldier(s, version);
        checkSoldierBounds(soldier);
        if (soldier.savedRecordComplete) {
            soldier.resolveLinksAfterLoad();
            MemoryStream out(1024);
            soldier.writeSaved(out);
            out.rewind();
            clearAllIdRegistries();
            Soldier again(out, Soldier::kNewestDataVersion);
            if (!again.savedRecordComplete || out.remaining() != 0) __builtin_trap();
            again.resolveLinksAfterLoad();
            MemoryStream second(1024);
            again.writeSaved(second);
            if (!holdsBytes(second, out.data(), out.size())) __builtin_trap();
        }
        soldier.readState(s, version);
        checkSoldierBounds(soldier);
    }
    clearAllIdRegistries();
    installUnitEnvironment(nullptr);
    installSoldierWorld(nullptr);
    return 0;
}
