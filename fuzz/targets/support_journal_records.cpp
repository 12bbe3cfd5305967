// Weapon ammunition, crew-served weapon, casualty marker, support sync and
// sound cue journal records as a queue from a saved game, a turn file or a peer: read under the
// data version of the first byte, applied twice with a registered soldier,
// then written and read again. A sync record must read the same bytes on
// both passes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal_fuzz_queue.h"
#include "journal/records/support/support_records.h"
#include "journal/records/weapon/deployed_weapon_records.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"

namespace {
class SupportRecordsFuzzEnvironment : public BattleEnvironment {};

// A world object that refuses what a record must never hand it.
class FuzzWorldPart : public DeployedWeaponRecordSubject {
public:
    void placeInBattle(bool) override {}
    void setWorldState(uint8_t state) override {
        if (state > 127) std::abort();
    }
    void setTraverse(float) override {}
    void setElevation(float) override {}
    void setPosition(const Vec3&) override {}
    void setOrientation(const Quaternion&) override {}
    void setHolder(uint16_t) override {}
    void kickSpring(uint32_t index, float impulse) override {
        if (index > 3 || !(impulse >= -10.0f && impulse < -0.1f)) std::abort();
    }
};

std::vector<uint32_t>& supportFuzzReads() {
    static std::vector<uint32_t> reads;
    return reads;
}

bool readSupportFuzzState(Stream& s) {
    uint32_t head = 0;
    if (!readU32(s, head)) return false;
    supportFuzzReads().push_back(head);
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static SupportRecordsFuzzEnvironment env;
    static Soldier& soldier = *[] {
        SoldierUnitData unit;
        return Soldier::create(5, 3, 0, unit, nullptr).release();  // lives as long as the process
    }();
    installBattleEnvironment(&env);
    env.setLoadedDataVersion(data[0] < 200 ? data[0] : kNewestDataVersion);
    soldierRegistry.add(1, &soldier);
    supportRecordLinks.addCasualtyMarker = [](Soldier& s, int8_t) {
        if (&s != &soldier) std::abort();
    };
    supportRecordLinks.readSupportState = readSupportFuzzState;
    supportRecordLinks.readFormationState = readSupportFuzzState;
    deployedWeaponRecordLinks.find = [](uint16_t id) -> DeployedWeaponRecordSubject* {
        static FuzzWorldPart part;
        return id == 1 ? &part : nullptr;
    };
    replayClock = 0;
    journalfuzz::readQueue(data + 1, size - 1);
    std::vector<uint32_t> passes[2];
    for (int pass = 0; pass < 2; ++pass) {
        supportFuzzReads().clear();
        for (const RecordPtr& r : currentEventQueue) r->apply(r->time, 0xFFFFFF);
        passes[pass] = supportFuzzReads();
    }
    if (passes[0] != passes[1]) std::abort();
    journalfuzz::requireQueueRoundTrip(env);
    EventJournal::reset();
    supportRecordLinks = SupportRecordLinks();
    deployedWeaponRecordLinks = DeployedWeaponRecordLinks();
    soldierRegistry.remove(1);
    return 0;
}
