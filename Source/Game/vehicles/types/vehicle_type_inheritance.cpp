// Rows that name a parent become full copies of the parent with their own
// changes applied, so the data lists only what a variant changes.
#include <algorithm>
#include <cstddef>
#include <iterator>

#include "vehicles/types/vehicle_type.h"

namespace {

// Writes the additions one after another from the list's first free slot,
// stopping at the first addition without a count or at the end of the list.
template <class Slot, std::size_t N, std::size_t M, class IsFree, class Counts>
void addToVehicleList(std::array<Slot, N>& list, const std::array<Slot, M>& additions, IsFree isFree,
                      Counts counts) {
    std::size_t slot = 0;
    while (slot < N && !isFree(list[slot])) ++slot;
    for (const Slot& entry : additions) {
        if (!counts(entry) || slot >= N) break;
        list[slot++] = entry;
    }
}

void applyVehicleTypeChanges(VehicleType& t, const VehicleTypeChanges& c) {
    if (c.modelName[0] != 0) std::copy(std::begin(c.modelName), std::end(c.modelName), std::begin(t.modelName));
    if (c.emptyCarried) {
        t.carried = {};
        for (CarriedItemRecord& item : t.carriedItems) {
            item.itemType = 0;
            item.count = 0;
        }
    }
    addToVehicleList(
        t.carried, c.carriedAdditions, [](const AmmoLoadEntry& e) { return e.rounds <= 0; },
        [](const AmmoLoadEntry& e) { return e.rounds > 0; });
    if (c.emptyReserve) t.reserve = {};
    addToVehicleList(
        t.reserve, c.reserveAdditions, [](const AmmoLoadEntry& e) { return e.type == 0; },
        [](const AmmoLoadEntry& e) { return e.rounds > 0; });
    addToVehicleList(
        t.carriedItems, c.itemAdditions, [](const CarriedItemRecord& e) { return e.count <= 0; },
        [](const CarriedItemRecord& e) { return e.count > 0; });
    if (c.replaceMobility) {
        t.weight = c.weight;
        t.maxSpeed = c.maxSpeed;
        t.power = c.power;
    }
    if (c.replaceNames) {
        t.nameVariant = c.nameVariant;
        t.nameBracketed = c.nameBracketed;
    }
}

}  // namespace

void resolveVehicleTypeInheritance(std::array<VehicleType, kVehicleTypeRows>& table) {
    bool resolvedAny = true;
    while (resolvedAny) {
        resolvedAny = false;
        for (uint32_t row = 1; row < kVehicleTypeRows; ++row) {
            VehicleType& t = table[row];
            if (t.parent == 0 || t.noInheritance != 0 || t.parent >= kVehicleTypeRows) continue;
            const VehicleType& parent = table[t.parent];
            if (parent.parent != 0) continue;  // the parent is resolved first
            const VehicleTypeChanges changes = t.changes;
            const uint32_t identifier = t.identifier;
            t = parent;
            t.row = row;
            t.identifier = identifier;
            applyVehicleTypeChanges(t, changes);
            resolvedAny = true;
        }
    }
}
