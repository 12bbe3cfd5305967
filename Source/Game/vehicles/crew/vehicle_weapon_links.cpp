// A crew-served weapon a man carries off the vehicle stands for the mount it
// came from: the mount keeps the weapon's identifier while he has it, and
// lets it go when he brings it back aboard. The links live only while the
// battle runs; a saved battle keeps none.
#include "soldiers/soldier.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/weapon.h"

namespace {

// A weapon a man carries: on no mount and not set up on the ground.
bool carriedCrewWeapon(const Weapon* w) { return w && !w->vehicle && !w->isDeployed(); }

bool sameKind(const Weapon& a, const Weapon& b) { return a.family() == b.family() && a.tableId() == b.tableId(); }

}  // namespace

int32_t Vehicle::findFreeComponentFor(const Weapon* weapon) const {
    if (!carriedCrewWeapon(weapon)) return -1;
    for (size_t i = 0; i < components.size() && i < kMaxComponents; ++i) {
        const VehicleComponentState& c = components[i];
        if (!type->components[i].carriedOff || c.linkedItem != 0 || !c.object) continue;
        if (sameKind(*c.object, *weapon)) return int32_t(i);
    }
    return -1;
}

bool Vehicle::linkCarriedWeapon(const Weapon* weapon) {
    const int32_t i = findFreeComponentFor(weapon);
    if (i < 0) return false;
    components[size_t(i)].linkedItem = weapon->id();
    return true;
}

void Vehicle::unlinkCarriedWeapon(const Weapon* weapon) {
    if (!weapon || weapon->id() == 0) return;
    for (VehicleComponentState& c : components)
        if (c.linkedItem == weapon->id()) c.linkedItem = 0;
}

void Vehicle::unlinkSoldierWeapons(const Soldier& soldier) {
    for (const Weapon* w : {soldier.primaryWeapon, soldier.secondaryWeapon, soldier.thirdWeapon}) unlinkCarriedWeapon(w);
}

void Vehicle::linkSoldierWeapons(const std::array<Weapon*, 3>& weapons) {
    for (const Weapon* w : weapons) linkCarriedWeapon(w);
}
