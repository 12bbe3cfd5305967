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
    // The identifier the object is registered under, or kNoId. A walk over
    // every entry: for registries of few objects, or for saving.
    uint64_t idOf(const T* object) const {
        if (!object) return kNoId;
        for (const auto& [id, entry] : entries)
            if (entry == object) return id;
        return kNoId;
    }
    // Objects created after a load never reuse a loaded identifier.
    // None and the negative values a sign-extended 16-bit read gives do not move
    // the counter (they would wrap it).
    void noteLoadedId(uint64_t id) {
        if (id == 0 || id == kNoId || int64_t(id) < 0) return;
        if (nextId <= id) nextId = id + 1;
    }
    // The counter a saved battle had, so that the next object gets the
    // identifier it would have got had the battle never been saved (reading
    // objects back may have issued and dropped identifiers on the way); never
    // at or below an identifier registered now.
    void restoreNextId(uint64_t next) {
        if (next == 0 || next == kNoId || int64_t(next) < 0) return;
        uint64_t above = 1;
        for (const auto& entry : entries) above = entry.first >= above ? entry.first + 1 : above;
        nextId = next > above ? next : above;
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

// Identifiers that survive the 16-bit form of files and messages.
constexpr uint64_t kHighestWireId = 32767;

// The identifier as written in files and messages: its 16 bits, 0 for none. An
// identifier outside 1..32767 cannot come back as itself (65537 would read as
// 1, 40000 as a negative number), so it is written as none rather than as some
// other object's identifier.
uint16_t idToWire(uint64_t id);
// The 16 bits read back, sign-extended; 0 stays no object.
inline uint64_t idFromWire(uint16_t wire) { return uint64_t(int64_t(int16_t(wire))); }

// The part of a registered object that holds its identifier. The object enters
// its registry through `issue` (a new object) or `adopt` (one read from a file)
// and leaves it when the handle is destroyed, whatever derived destructor runs.
template <class T>
class IdHandle {
public:
    explicit IdHandle(IdRegistry<T>& r) : registry(&r) {}
    IdHandle(const IdHandle&) = delete;
    IdHandle& operator=(const IdHandle&) = delete;
    virtual ~IdHandle() {
        // An identifier another object took over (a loaded duplicate) stays with it.
        if (id != kNoId && registry->find(id) == owner) registry->remove(id);
    }

    // Takes the next identifier and registers the object under it.
    void issue(T* object) {
        owner = object;
        id = registry->issueId();
        registry->add(id, object);
    }
    // Registers a loaded identifier unless it is already present, and keeps the
    // counter above it.
    // A loaded none (0, or a negative 16-bit read) leaves the handle unregistered:
    // the owner then issues a fresh identifier.
    void adopt(uint64_t loaded, T* object) {
        owner = object;
        if (loaded == 0 || loaded == kNoId || int64_t(loaded) < 0) {
            id = kNoId;
            return;
        }
        id = loaded;
        if (registry->find(loaded) == nullptr) registry->add(loaded, object);
        registry->noteLoadedId(loaded);
    }

    uint64_t id = kNoId;

private:
    IdRegistry<T>* registry;
    T* owner = nullptr;
};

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

// The registered object of an identifier as a file or a message carries it;
// null for 0, a value beyond 16 bits, or an identifier nobody holds.
template <class T>
T* findByWireId(IdRegistry<T>& registry, uint32_t wire) {
    return wire == 0 || wire > 0xFFFFu ? nullptr : registry.find(idFromWire(uint16_t(wire)));
}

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
