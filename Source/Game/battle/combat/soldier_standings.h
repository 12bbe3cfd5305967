// Where the battle's men stood when a frame's rounds were carried, copied
// side by side: each round's reach is tested against the copy, and only the
// few men near its stretch are read from their own objects. While the list
// is the one the copy was taken of and nobody has moved since, the men it
// answers are those a walk of the whole list would find within the reach, in
// the list's order.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"

class Soldier;

class SoldierStandings {
public:
    // Copies the list and each man's combatant position.
    void take(const std::vector<Soldier*>& soldiers);
    // Drops the copy (a man was struck: he may have fallen or left the list).
    void forget() { taken = false; }
    // The copy is of this very list, in this order.
    bool isOf(const std::vector<Soldier*>& soldiers) const;
    // The list positions, ascending, of the men whose copied position lies
    // within the box (bounds included); valid until the next call.
    const std::vector<uint32_t>& within(const Vec3& low, const Vec3& high);

private:
    bool taken = false;
    std::vector<uint32_t> found;
    std::vector<Soldier*> list;
    std::vector<float> xs, ys, zs;
};

// Finds a man of a list by his address without walking the list: each
// address is filed with its place, and a filed place is checked against the
// list as it is now. An address not where it was filed is sought in the whole
// list (and the list filed anew when he is found), so the answer is always
// the walk's: the list's man of that address, or none.
class SoldierLookup {
public:
    Soldier* find(const std::vector<Soldier*>& soldiers, uintptr_t address);

private:
    void file(const std::vector<Soldier*>& soldiers);
    size_t slotOf(uintptr_t address) const;
    // Open addressing, probed forward; an address of 0 marks a free slot.
    struct Place {
        uintptr_t address = 0;
        uint32_t index = 0;
    };
    std::vector<Place> places;
    uint32_t shift = 64;
};
