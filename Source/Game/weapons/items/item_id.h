// The identifier of an item kind (or a projectile) in its registry. Records
// carry identifiers as u16 (projectiles: u32) with 0 meaning none, so an
// identifier above the largest the record holds is refused (the object stays
// unregistered) rather than written as a different one; a loaded identifier
// never takes over the entry of a live object.
#pragma once

#include <cstdint>

#include "units/id_registry.h"
#include "weapons/item.h"

constexpr uint64_t kLargestWireItemId = 65534;

template <class Registered, uint64_t Largest = kLargestWireItemId>
class ItemIdHandle {
public:
    ItemIdHandle() = default;
    ItemIdHandle(const ItemIdHandle&) = delete;
    ItemIdHandle& operator=(const ItemIdHandle&) = delete;
    ~ItemIdHandle() { release(); }

    // A fresh identifier from the registry, or none when it would not fit a record.
    void issue(IdRegistry<Registered>& registry, Registered* object) {
        release();
        const uint64_t next = registry.issueId();
        if (next == 0 || next > Largest) return;
        id_ = next;
        enter(registry, object);
    }
    // An identifier read from a file (0: none); later identifiers are issued above it.
    void adopt(IdRegistry<Registered>& registry, Registered* object, uint64_t loaded) {
        release();
        if (loaded == 0 || loaded > Largest) return;
        registry.noteLoadedId(loaded);
        id_ = loaded;
        if (!registry.find(loaded)) enter(registry, object);
    }
    uint64_t id() const { return id_; }
    bool registered() const { return registry_ != nullptr; }
    // The identifier as records carry it: 0 for none.
    uint16_t wire() const { return id_ == kNoItemId ? 0 : uint16_t(id_); }
    uint32_t wide() const { return id_ == kNoItemId ? 0 : uint32_t(id_); }

private:
    void enter(IdRegistry<Registered>& registry, Registered* object) {
        registry.add(id_, object);
        registry_ = &registry;
        object_ = object;
    }
    void release() {
        if (registry_ && registry_->find(id_) == object_) registry_->remove(id_);
        registry_ = nullptr;
        object_ = nullptr;
        id_ = kNoItemId;
    }

    uint64_t id_ = kNoItemId;
    IdRegistry<Registered>* registry_ = nullptr;
    Registered* object_ = nullptr;
};
