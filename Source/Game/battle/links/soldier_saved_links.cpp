// What a soldier's saved record names by id or index, and back: his weapons,
// grenades and carried items by their registered ids, the buildings and bridges
// of his moves by their place in the battle's lists, his target through the map.
#include <algorithm>

#include "battle/battle.h"
#include "battle/links/soldier_team_links.h"
#include "map/battle_map.h"
#include "map/sight/target_ref.h"
#include "units/id_registry.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon/weapon.h"

namespace {
template <class T>
int32_t savedLinkIndexIn(const std::vector<T*>& list, const T* x) {
    // Null and an object missing from the list both save as -1, which savedLinkAt turns back into
    // null. The third building saves as 2 and returns as list[2], so the battle's lists must have
    // the same order when the record is read.
    if (!x) return -1;
    const auto it = std::find(list.begin(), list.end(), x);
    return it == list.end() ? -1 : int32_t(it - list.begin());
}
template <class T>
T* savedLinkAt(const std::vector<T*>& list, int32_t i) {
    return i >= 0 && size_t(i) < list.size() ? list[size_t(i)] : nullptr;
}
// In the record 0 means no item, so kNoItemId is mapped to it. The id is cut to 32 bits and has to
// fit them to be found again.
uint32_t savedLinkWireId(uint64_t id) { return id == kNoItemId ? 0u : uint32_t(id); }
}  // namespace

uint32_t LinkedSoldierWorld::weaponId(const Weapon* w) const { return w ? savedLinkWireId(w->id()) : 0; }
// The registry can hold items of other kinds; an id that names one of those gives null, as an
// unknown id does.
Weapon* LinkedSoldierWorld::findWeapon(uint32_t id) const { return dynamic_cast<Weapon*>(weaponRegistry.find(id)); }
uint32_t LinkedSoldierWorld::grenadeId(const Grenade* g) const { return g ? savedLinkWireId(g->id()) : 0; }
Grenade* LinkedSoldierWorld::findGrenade(uint32_t id) const { return grenadeRegistry.find(id); }
uint32_t LinkedSoldierWorld::carriedItemId(const CarriedItem* c) const { return c ? savedLinkWireId(c->id()) : 0; }
CarriedItem* LinkedSoldierWorld::findCarriedItem(uint32_t id) const {
    return dynamic_cast<CarriedItem*>(carriedItemRegistry.find(id));
}

int32_t LinkedSoldierWorld::buildingIndex(const Building* b) const {
    // Without a battle the index is -1, the same as for no building.
    return battleInstance ? savedLinkIndexIn(battleInstance->buildings, b) : -1;
}
Building* LinkedSoldierWorld::buildingOfIndex(int32_t i) const {
    return battleInstance ? savedLinkAt(battleInstance->buildings, i) : nullptr;
}
int32_t LinkedSoldierWorld::bridgeIndex(const Bridge* b) const {
    return battleInstance ? savedLinkIndexIn(battleInstance->bridges, b) : -1;
}
Bridge* LinkedSoldierWorld::bridgeOfIndex(int32_t i) const {
    return battleInstance ? savedLinkAt(battleInstance->bridges, i) : nullptr;
}

void LinkedSoldierWorld::resolveTarget(TargetRef& target) const {
    // Without a map the target keeps its ids unresolved.
    if (battleInstance && battleInstance->map) target.resolveIds(*battleInstance->map);
}
