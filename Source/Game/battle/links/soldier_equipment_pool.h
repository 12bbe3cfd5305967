// The weapons, grenades and carried items the battle makes for its soldiers'
// kits, and the weapons mounted on its vehicles. The pool owns every one of
// them for as long as the battle's soldier world lives (which outlasts the
// soldiers and vehicles); soldiers, teams and vehicles hold plain pointers into
// it. Nothing is freed while the battle runs: a weapon dropped or handed over
// stays here, only its owner changes.
//
// While it lives the pool is the vehicles' maker of mounted weapons, unless a
// maker was installed before it (a test's stand-in stays).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "weapons/crew_served/crew_served_weapons.h"
#include "weapons/item.h"

class CarriedItem;
class Grenade;
class Item;
class Vehicle;
class Weapon;
struct VehicleSystemRow;

class SoldierEquipmentPool {
public:
    SoldierEquipmentPool();
    ~SoldierEquipmentPool();
    SoldierEquipmentPool(const SoldierEquipmentPool&) = delete;
    SoldierEquipmentPool& operator=(const SoldierEquipmentPool&) = delete;

    // A carried small arm of a weapon type (a row, a variant or a choice
    // list), picked for the quality and the owner's nation. A type whose row
    // is served by a crew (a machine gun on its mount, a gun) comes with the
    // part that stands on the map, tagged with the owner's side and formation.
    Weapon* makeSmallArms(uint32_t weaponType, const EquipmentOwnerTag& owner, uint32_t quality);
    // Every carried mortar is served by a crew. Null for row 0 or a row
    // outside the mortar table.
    Weapon* makeMortar(uint32_t row, const EquipmentOwnerTag& owner);
    // Null for a type that resolves to no launcher at the battle's date. A
    // soldier's kit launcher is always issued (the scenario chose his type for
    // the date); a crew-served launcher comes with its part on the map.
    Weapon* makeLauncher(uint32_t launcherType, const EquipmentOwnerTag& owner);
    // The weapon of a vehicle component's system, made plain with the vehicle
    // as its mount and its owner tag taken from the vehicle: a gun or machine
    // gun of the system's weapon type at the roster's quality and loaded from
    // the vehicle's stowed rounds (else its carried ones) with the type it holds
    // most of; a launcher, always issued and loaded likewise; a mortar, not
    // loaded. Null for a system that mounts no weapon.
    Weapon* makeVehicleMount(Vehicle& vehicle, const VehicleSystemRow& system, uint32_t quality);
    // Null for a row outside the grenade table.
    Grenade* makeGrenade(uint32_t row, uint32_t nation);
    // Null for a type outside the carried item table.
    CarriedItem* makeCarriedItem(uint32_t type, uint32_t nation);

    // An item read from a saved battle joins the pool.
    void adopt(std::unique_ptr<Item> item);
    // Every item in the order made (or adopted).
    template <class Visit>
    void forEach(Visit visit) const {
        for (const std::unique_ptr<Item>& item : owned) visit(*item);
    }

    size_t size() const { return owned.size(); }
    bool holds(const Item* item) const;
    // Frees everything; only once no soldier points into the pool.
    void clear();

private:
    template <class T>
    T* keep(std::unique_ptr<T> item);

    bool makesVehicleMounts = false;

    std::vector<std::unique_ptr<Item>> owned;
};
