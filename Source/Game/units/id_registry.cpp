/*
 * Holds the program's one set of battle object registries, the narrowing of an identifier to its
 * 16-bit stored form, and the reset that empties the registries together.
 */
#include "units/id_registry.h"

#include <cstdio>

uint16_t idToWire(uint64_t id) {
    if (id == 0 || id == kNoId) return 0;
    // The none values return before this test, so an unregistered object becomes 0 without a
    // message. 32767 passes; 32768 is reported and becomes 0.
    if (id > kHighestWireId) {
        std::fprintf(stderr, "Identifier %llu does not fit a 16-bit field; written as none\n",
                     static_cast<unsigned long long>(id));
        return 0;
    }
    return uint16_t(id);
}

IdRegistry<Unit> unitRegistry;
IdRegistry<Soldier> soldierRegistry;
IdRegistry<Vehicle> vehicleRegistry;
// Weapons and carried items share a type but count separately, so identifier 5 can name a
// different Item in each.
IdRegistry<Item> weaponRegistry;
IdRegistry<Item> carriedItemRegistry;
IdRegistry<Grenade> grenadeRegistry;
IdRegistry<ThrownGrenade> thrownGrenadeRegistry;
IdRegistry<Projectile> projectileRegistry;
IdRegistry<ProjectileReplica> propelledProjectileRegistry;
IdRegistry<SupportAsset> supportRegistry;
IdRegistry<Formation> formationRegistry;
IdRegistry<Ied> iedRegistry;
IdRegistry<Minefield> minefieldRegistry;
IdRegistry<FlavorObject> flavorObjectRegistry;
IdRegistry<WorldObject> buildingObjectRegistry;

// Clearing drops pointers and deletes no object. A handle destroyed afterwards finds its
// identifier missing or held by another object, and removes nothing.
void clearAllIdRegistries() {
    // The battle's order: units, carried items, flavor objects, formations,
    // grenades, thrown grenades, IEDs, minefields, support assets, projectiles,
    // propelled projectiles, rubble, soldiers, vehicles, weapons.
    unitRegistry.clear();
    carriedItemRegistry.clear();
    flavorObjectRegistry.clear();
    formationRegistry.clear();
    grenadeRegistry.clear();
    thrownGrenadeRegistry.clear();
    iedRegistry.clear();
    minefieldRegistry.clear();
    supportRegistry.clear();
    projectileRegistry.clear();
    propelledProjectileRegistry.clear();
    buildingObjectRegistry.clear();
    soldierRegistry.clear();
    vehicleRegistry.clear();
    weaponRegistry.clear();
}
