// Identifier registries: battle objects refer to each other across saved games,
// network messages and journal records by identifier. Each kind has one
// registry mapping identifiers to objects and issuing the next identifier; the
// battle clears them all when it is built, so identifiers start at 1 in every
// battle.
#pragma once

#include <cstdint>
#include <cstddef>
#include <unordered_map>

// 0 and this value name no object; an object not yet registered holds it.
constexpr uint64_t kNoId = 4294967295u;

template <class T>
class IdRegistry {
public:
    IdRegistry() { entries.reserve(100); }

    uint64_t issueId() { return nextId++; }
    // A present identifier is redirected to the object.
    void add(uint64_t id, T* object) { entries[id] = object; }
    T* find(uint64_t id) const {
        if (id == 0 || id == kNoId) return nullptr;
        auto it = entries.find(id);
        return it == entries.end() ? nullptr : it->second;
    }
    void remove(uint64_t id) { entries.erase(id); }
    // Objects created after a load never reuse a loaded identifier.
    void noteLoadedId(uint64_t id) {
        if (nextId <= id) nextId = id + 1;
    }
    void clear() {
        entries.clear();
        nextId = 1;
    }
    size_t size() const { return entries.size(); }
    uint64_t peekNextId() const { return nextId; }

private:
    std::unordered_map<uint64_t, T*> entries;
    uint64_t nextId = 1;
};

// The identifier as written in files and messages: its low 16 bits, 0 for none.
inline uint16_t idToWire(uint64_t id) { return id == kNoId ? 0 : uint16_t(id & 0xFFFF); }
// The 16 bits read back, sign-extended; 0 stays no object.
inline uint64_t idFromWire(uint16_t wire) { return uint64_t(int64_t(int16_t(wire))); }

class Unit;
class Soldier;
class Vehicle;
class Item;
class Grenade;
class ThrownGrenade;
class Projectile;
class ProjectileReplica;
class SupportAsset;
class Formation;
class Ied;
class Minefield;
class FlavorObject;
class WorldObject;

extern IdRegistry<Unit> unitRegistry;
extern IdRegistry<Soldier> soldierRegistry;
extern IdRegistry<Vehicle> vehicleRegistry;
extern IdRegistry<Item> weaponRegistry;
extern IdRegistry<Item> carriedItemRegistry;
extern IdRegistry<Grenade> grenadeRegistry;
extern IdRegistry<ThrownGrenade> thrownGrenadeRegistry;
extern IdRegistry<Projectile> projectileRegistry;
extern IdRegistry<ProjectileReplica> propelledProjectileRegistry;
extern IdRegistry<SupportAsset> supportRegistry;
extern IdRegistry<Formation> formationRegistry;
extern IdRegistry<Ied> iedRegistry;
extern IdRegistry<Minefield> minefieldRegistry;
extern IdRegistry<FlavorObject> flavorObjectRegistry;
// Building parts and rubble.
extern IdRegistry<WorldObject> buildingObjectRegistry;

// Empties all fifteen registries and sets each next identifier to 1.
void clearAllIdRegistries();
