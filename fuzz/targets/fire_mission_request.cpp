// Reads fire-mission request bodies from arbitrary bytes: a request is taken
// only for an asset and a requester of the sender's side with its figures in
// range, and a taken mission writes back to the same bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "weapons/support/artillery_battery.h"
#include "weapons/support/fire_mission_request.h"

namespace {

// Stand-in units: addresses of these slots, never dereferenced; unit n of side
// n % 2. Each slot is aligned as a unit is, since a reference to one is bound.
struct alignas(std::max_align_t) FuzzUnitSlot {
    char unused = 0;
};
std::array<FuzzUnitSlot, 8> fuzzUnitSlots{};

class FuzzRequestWorld : public FireMissionRequestWorld {
public:
    Unit* unitById(uint32_t id) const override {
        return id >= 1 && id < fuzzUnitSlots.size() ? reinterpret_cast<Unit*>(&fuzzUnitSlots[id]) : nullptr;
    }
    int32_t unitSide(const Unit& unit) const override {
        const auto* slot = reinterpret_cast<const FuzzUnitSlot*>(&unit);
        return int32_t((slot - fuzzUnitSlots.data()) % 2);
    }
    void resolveTarget(TargetRef&) const override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    clearAllIdRegistries();
    BatterySetup ours;
    ours.side = 0;
    BatterySetup theirs;
    theirs.side = 1;
    auto a = std::make_unique<ArtilleryBattery>(ours);
    auto b = std::make_unique<ArtilleryBattery>(theirs);
    const uint32_t sender = data[0] & 1u;
    const FuzzRequestWorld world;
    const FireMissionRequest r = readFireMissionRequest(data + 1, size - 1, sender, world);
    if (r.ok()) {
        if (!r.asset || r.asset->ownerSide() != sender) __builtin_trap();
        if (!r.mission.requester || world.unitSide(*r.mission.requester) != int32_t(sender)) __builtin_trap();
        if (r.mission.rounds > kEndlessRounds || r.mission.kind > kHighestMissionKind || r.mission.fuse > kHighestFuse)
            __builtin_trap();
        if (!TargetRef::isObjectKind(r.mission.target.kind)) {
            MemoryStream out(64);
            FireMission copy = r.mission;
            copy.requester = nullptr;
            writeFireMissionRequest(out, r.assetId, copy);
            // Negative zero radii and other bit patterns of one value may differ; the size may not.
            if (out.size() != size - 1) __builtin_trap();
        }
    } else if (r.asset) {
        __builtin_trap();
    }
    b.reset();
    a.reset();
    clearAllIdRegistries();
    return 0;
}
