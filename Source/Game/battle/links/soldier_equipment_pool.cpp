// Making and keeping the kit the battle issues to its soldiers.
#include "battle/links/soldier_equipment_pool.h"

#include <algorithm>

#include "weapons/items/grenade.h"
#include "weapons/weapon/launcher.h"
#include "weapons/weapon/mortar.h"
#include "weapons/weapon/small_arms.h"

SoldierEquipmentPool::SoldierEquipmentPool() = default;
SoldierEquipmentPool::~SoldierEquipmentPool() = default;

template <class T>
T* SoldierEquipmentPool::keep(std::unique_ptr<T> item) {
    T* kept = item.get();
    if (kept) owned.push_back(std::move(item));
    return kept;
}

SmallArms* SoldierEquipmentPool::makeSmallArms(uint32_t weaponType, uint32_t quality, uint32_t nation) {
    if (weaponType == 0) return nullptr;
    return keep(std::make_unique<SmallArms>(weaponType, nullptr, quality, nation));
}

Mortar* SoldierEquipmentPool::makeMortar(uint32_t row, uint32_t nation) {
    if (row == 0) return nullptr;
    return keep(std::make_unique<Mortar>(row, nullptr, nation));
}

Launcher* SoldierEquipmentPool::makeLauncher(uint32_t launcherType, uint32_t nation) {
    const uint32_t row = resolveLauncherType(launcherType, true, nullptr);
    if (row == 0) return nullptr;
    return keep(std::make_unique<Launcher>(row, nullptr, nation));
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
