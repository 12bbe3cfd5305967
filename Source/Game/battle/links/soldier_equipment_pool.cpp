// Making and keeping the kit the battle issues to its soldiers.
#include "battle/links/soldier_equipment_pool.h"

#include <algorithm>

#include "weapons/items/grenade.h"
#include "weapons/tables/mortar_table.h"

SoldierEquipmentPool::SoldierEquipmentPool() = default;
SoldierEquipmentPool::~SoldierEquipmentPool() = default;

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
