// The soldier records as a journal queue from a saved game, a turn file or a
// peer: read under the data version of the first byte, then applied twice to a
// stand-in soldier. Reading must stop cleanly; what was read must apply, write
// and read back again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal_fuzz_queue.h"
#include "journal/records/soldier/soldier_records.h"

namespace {

class SoldierFuzzEnvironment : public BattleEnvironment {};

struct SoldierFuzzSubject : SoldierRecordSubject {
    Vec3 position;
    float heading = 0.0f;
    uint32_t side() const override { return 1; }
    void takeMotionSample(uint32_t, const Vec3& p) override { position = p; }
    void setHeading(float h) override { heading = h; }
    void applyAnimation(uint8_t, const AnimationRequest& r) override {
        if (r.category < kAnimCategoryCount && !std::isfinite(r.target.x)) std::abort();
    }
    void setPose(float h, const Vec3& p, const FigureMotionState&) override {
        heading = h;
        position = p;
    }
    void groundTilt(bool, uint32_t) override {}
    void deactivate() override {}
    void setCarrier(Vehicle*) override {}
    void replaceFirstWeapon(Item*) override {}
    void setGrenadeItem(Grenade*) override {}
    void setActivityState(uint8_t) override {}
    void setPosture(uint8_t) override {}
    void setWound(uint8_t, uint32_t) override {}
    uint32_t outOfActionMs() const override { return 0; }
    void setTeam(Team*) override {}
    void setAmmunition(const AmmoTally&) override {}
    void setWeapons(Item* const[3]) override {}
    void setExertion(uint32_t) override {}
};

struct SoldierFuzzObjectives : ObjectiveRecordTarget {
    void setObjectiveState(uint32_t side, uint32_t index, uint32_t state, uint8_t, uint16_t, bool) override {
        if (side > 1 || index >= kObjectivesPerSide || state > 3) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static SoldierFuzzEnvironment env;
    static SoldierFuzzSubject soldier;
    static SoldierFuzzObjectives objectives;
    installBattleEnvironment(&env);
    env.setLoadedDataVersion(data[0] < 200 ? data[0] : kNewestDataVersion);
    soldierRecordLinks.find = [](uint16_t id) -> SoldierRecordSubject* { return id == 7 ? &soldier : nullptr; };
    soldierRecordLinks.readStateById = [](Stream& s) {
        uint16_t id = 0;
        return readU16(s, id) && id == 7;
    };
    objectiveRecordTarget = &objectives;
    journalfuzz::readQueue(data + 1, size - 1);
    journalfuzz::applyQueue(2);
    if (!std::isfinite(soldier.position.x) || !std::isfinite(soldier.heading)) std::abort();
    // What was read writes and reads back in the newest layout.
    journalfuzz::requireQueueRoundTrip(env);
    EventJournal::reset();
    soldierRecordLinks = SoldierRecordLinks();
    objectiveRecordTarget = nullptr;
    return 0;
}
