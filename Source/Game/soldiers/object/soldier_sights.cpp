// The sights a soldier looks through: his station's when he rides, his kit's
// device, his weapons' sights and, on foot, his binoculars.
#include <algorithm>

#include "soldiers/object/soldier_world.h"
#include "soldiers/object/vision_devices.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"

void VisionDevices::insert(uint32_t device) {
    if (device < kFirstVisionDevice || device >= kVisionDeviceRows) return;
    uint32_t* last = ids.data() + count;
    uint32_t* at = std::lower_bound(ids.data(), last, device);
    if ((at != last && *at == device) || count == ids.size()) return;
    std::copy_backward(at, last, last + 1);
    *at = device;
    ++count;
}

bool VisionDevices::contains(uint32_t device) const { return std::binary_search(begin(), end(), device); }

void Soldier::collectVisionDevices(VisionDevices& out) const {
    out.clear();
    const SoldierWorld& world = soldierWorld();
    const Vehicle* riding = vehicle();
    // Shut in, a rider sees only by what his station gives him.
    if (riding && !world.vehicleVisionDevices(riding, *this, out)) return;
    out.insert(gear.visionDevice);
    for (const Weapon* w : {primaryWeapon, secondaryWeapon, thirdWeapon})
        if (w) out.insert(world.weaponVisionDevice(w));
    if (!riding && gear.equipmentFlags[0] != 0 && soldierStateRow(state).has(kStateBinoculars))
        out.insert(kBinocularsDevice);
    // A man who looks out is never blind: with no sight of any kind (no
    // weapon, no device, nothing from a seat) he still has his own eyes.
    if (out.count == 0) out.insert(kNakedEyeDevice);
}
