// Feeds arbitrary bytes to the receiving side of the crew-served weapons'
// state sync (the first byte names the sender's side) with a machine gun and
// a mortar of each side in the battle: nothing of the other side may change,
// and every weapon must keep a known state and numbers for its angles and place.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "units/id_registry.h"
#include "weapons/crew_served/crew_served_weapons.h"

namespace {
constexpr uint32_t kSyncFuzzMachineGunRow = 20;
constexpr uint32_t kSyncFuzzMortarRow = 1;

std::vector<uint8_t> syncBytesOf(const DeployedWeapon& part) {
    MemoryStream s(64);
    part.writeState(s);
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

bool syncPartIsSound(const DeployedWeapon& w) {
    return uint32_t(w.state()) <= kLargestDeployedWeaponState && std::isfinite(w.traverse) &&
           std::isfinite(w.elevation) && std::isfinite(w.place().x) && std::isfinite(w.place().y) &&
           std::isfinite(w.place().z) && std::isfinite(w.orientation.w);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    clearAllIdRegistries();
    const uint32_t sender = data[0] & 1u;
    std::vector<std::unique_ptr<Weapon>> weapons;
    for (uint32_t side = 0; side < 2; ++side) {
        EquipmentOwnerTag tag;
        tag.side = side;
        tag.nation = 1;
        weapons.push_back(createWeapon(kSyncFuzzMachineGunRow, tag, 2, nullptr));
        weapons.push_back(createMortar(kSyncFuzzMortarRow, tag, nullptr));
    }
    std::vector<std::vector<uint8_t>> before;
    for (auto& w : weapons) before.push_back(syncBytesOf(*w->worldPart()));
    MemoryStream in{uint32_t(size)};
    in.write(data + 1, uint32_t(size - 1));
    in.rewind();
    applyDeployedWeaponSyncGroups(in, sender);
    for (size_t i = 0; i < weapons.size(); ++i) {
        const DeployedWeapon& part = *weapons[i]->worldPart();
        if (!syncPartIsSound(part)) std::abort();
        if (part.side() != sender && syncBytesOf(part) != before[i]) std::abort();
    }
    weapons.clear();
    clearAllIdRegistries();
    return 0;
}
