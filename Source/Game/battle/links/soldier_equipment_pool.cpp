// Making and keeping the kit the battle issues to its soldiers.
#include "battle/links/soldier_equipment_pool.h"

#include <algorithm>
#include <set>

#include "units/supply/ammo_tally.h"
#include "vehicles/vehicle.h"
#include "weapons/items/grenade.h"
#include "weapons/tables/mortar_table.h"
#include "weapons/weapon/weapon.h"

namespace {
// The pool whose battle's vehicles get their mounted weapons from it.
SoldierEquipmentPool* vehicleMountPool = nullptr;

Weapon* makeMountFromPool(Vehicle& vehicle, uint32_t, const VehicleSystemRow& system, uint32_t, uint32_t quality) {
    return vehicleMountPool ? vehicleMountPool->makeVehicleMount(vehicle, system, quality) : nullptr;
}

// The accepted type of which the tally holds the most (the earlier in the
// weapon's own list on a tie); 0 when it holds none the weapon fires.
uint32_t mostHeldAcceptedType(const Weapon& w, const AmmoTally& tally) {
    std::set<uint32_t> accepted;
    w.collectAmmunitionTypes(accepted);
    uint32_t best = 0;
    int32_t bestCount = 0, bestIndex = 0;
    for (uint32_t type : accepted) {
        const int32_t count = tally.count(type), index = w.ammunitionIndex(type);
        if (count <= 0 || index < 0) continue;
        if (best == 0 || count > bestCount || (count == bestCount && index < bestIndex)) {
            best = type;
            bestCount = count;
            bestIndex = index;
        }
    }
    return best;
}

// A mounted weapon takes its first load from the vehicle's stowage, else from
// what the vehicle carries for its crew.
void loadMountFromVehicle(Weapon& w, Vehicle& v) {
    for (AmmoTally* tally : {&v.stowedAmmo, &v.carriedAmmo}) {
        const uint32_t type = mostHeldAcceptedType(w, *tally);
        if (type == 0) continue;
        const int32_t taken = tally->take(type, std::max(w.roundsPerLoad(), 1));
        if (taken > 0) w.loadAmmunition(type, taken);
        return;
    }
}
}  // namespace

SoldierEquipmentPool::SoldierEquipmentPool() {
    if (vehicleWeaponFactory) return;
    vehicleWeaponFactory = makeMountFromPool;
    vehicleMountPool = this;
    makesVehicleMounts = true;
}

SoldierEquipmentPool::~SoldierEquipmentPool() {
    if (!makesVehicleMounts || vehicleMountPool != this) return;
    vehicleMountPool = nullptr;
    if (vehicleWeaponFactory == makeMountFromPool) vehicleWeaponFactory = nullptr;
}

template <class T>
T* SoldierEquipmentPool::keep(std::unique_ptr<T> item) {
    T* kept = item.get();
    if (kept) owned.push_back(std::move(item));
    return kept;
}

namespace {
// The availability level at which every single-shot launcher is issued.
constexpr uint32_t kFullAvailability = 4;
}  // namespace

Weapon* SoldierEquipmentPool::makeSmallArms(uint32_t weaponType, const EquipmentOwnerTag& owner, uint32_t quality) {
    if (weaponType == 0) return nullptr;
    return keep(createWeapon(weaponType, owner, quality, nullptr));
}

Weapon* SoldierEquipmentPool::makeMortar(uint32_t row, const EquipmentOwnerTag& owner) {
    // The mortar would read its table row unchecked: a row from outside is refused here.
    if (row == 0 || row >= kMortarRows) return nullptr;
    return keep(createMortar(row, owner, nullptr));
}

Weapon* SoldierEquipmentPool::makeLauncher(uint32_t launcherType, const EquipmentOwnerTag& owner) {
    return keep(createLauncher(launcherType, owner, nullptr, kFullAvailability));
}

Weapon* SoldierEquipmentPool::makeVehicleMount(Vehicle& vehicle, const VehicleSystemRow& system, uint32_t quality) {
    EquipmentOwnerTag owner;
    owner.side = vehicle.tag.side;
    owner.nation = vehicle.tag.force;
    owner.branch = vehicle.tag.branch;
    owner.formationNumber = int8_t(vehicle.tag.formationA);
    Weapon* made = nullptr;
    switch (systemCategoryRow(system.category).storage) {
        case StorageKind::Weapon:
            if (system.reference == 0) return nullptr;
            made = keep(createWeapon(system.reference, owner, quality, &vehicle));
            break;
        case StorageKind::Launcher:
            made = keep(createLauncher(system.reference, owner, &vehicle, kFullAvailability));
            break;
        case StorageKind::Mortar:
            // A row from outside the mortar table would be read unchecked.
            if (system.reference == 0 || system.reference >= kMortarRows) return nullptr;
            return keep(createMortar(system.reference, owner, &vehicle));
        default: return nullptr;
    }
    if (made) loadMountFromVehicle(*made, vehicle);
    return made;
}

Grenade* SoldierEquipmentPool::makeGrenade(uint32_t row, uint32_t nation) {
    if (row == 0 || row >= kGrenadeRows) return nullptr;
    return keep(std::make_unique<Grenade>(row, nation));
}

CarriedItem* SoldierEquipmentPool::makeCarriedItem(uint32_t type, uint32_t nation) {
    if (type == 0 || type >= kCarriedItemTypes) return nullptr;
    return keep(std::make_unique<CarriedItem>(type, nation));
}

void SoldierEquipmentPool::adopt(std::unique_ptr<Item> item) {
    if (item) owned.push_back(std::move(item));
}

bool SoldierEquipmentPool::holds(const Item* item) const {
    return std::any_of(owned.begin(), owned.end(), [item](const std::unique_ptr<Item>& p) { return p.get() == item; });
}

void SoldierEquipmentPool::clear() { owned.clear(); }
