/*
 * Two shortcuts over a list of soldiers: positions copied into separate arrays for box tests, and
 * a hash table from address to list index. The copied positions go stale silently when men move.
 * The table mends itself, since a lookup it cannot answer walks the list and refiles everything if
 * the man is found.
 */
#include "battle/combat/soldier_standings.h"

#include <algorithm>

#include "soldiers/soldier.h"

// Every entry must be non-null, as each is dereferenced.
void SoldierStandings::take(const std::vector<Soldier*>& soldiers) {
    list = soldiers;
    const size_t n = soldiers.size();
    xs.resize(n);
    ys.resize(n);
    zs.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec3 p = soldiers[i]->combatantPosition();
        xs[i] = p.x;
        ys[i] = p.y;
        zs[i] = p.z;
    }
    taken = true;
}

// Compares pointers alone, so a man who has moved since the copy goes unnoticed.
bool SoldierStandings::isOf(const std::vector<Soldier*>& soldiers) const {
    return taken && soldiers.size() == list.size() && std::equal(soldiers.begin(), soldiers.end(), list.begin());
}

const std::vector<uint32_t>& SoldierStandings::within(const Vec3& low, const Vec3& high) {
    std::vector<uint32_t>& out = found;
    out.clear();
    const size_t n = xs.size();
    const float* x = xs.data();
    const float* y = ys.data();
    const float* z = zs.data();
    for (size_t i = 0; i < n; ++i)
        if (x[i] >= low.x && x[i] <= high.x && y[i] >= low.y && y[i] <= high.y && z[i] >= low.z && z[i] <= high.z)
            out.push_back(uint32_t(i));
    return out;
}

// The shift keeps just the product's top bits as the slot. Shifting by the initial 64 would be
// undefined, so find() checks for an empty table first.
size_t SoldierLookup::slotOf(uintptr_t address) const {
    return size_t((uint64_t(address) * 0x9E3779B97F4A7C15ull) >> shift);
}

Soldier* SoldierLookup::find(const std::vector<Soldier*>& soldiers, uintptr_t address) {
    if (address != 0 && !places.empty()) {
        const size_t mask = places.size() - 1;
        for (size_t slot = slotOf(address);; slot = (slot + 1) & mask) {
            const Place& p = places[slot];
            // A free slot ends the probe, and file() always leaves some.
            if (p.address == 0) break;
            if (p.address != address) continue;
            if (p.index < soldiers.size() && reinterpret_cast<uintptr_t>(soldiers[p.index]) == address)
                return soldiers[p.index];
            // The list changed after filing, so the walk below decides.
            break;
        }
    }
    for (Soldier* s : soldiers)
        if (reinterpret_cast<uintptr_t>(s) == address) {
            file(soldiers);
            return s;
        }
    return nullptr;
}

void SoldierLookup::file(const std::vector<Soldier*>& soldiers) {
    // At most a quarter full, so that probes stay short.
    size_t size = 16;
    shift = 60;
    // Size and shift move together: 6 men need 24, so 16 becomes 32 and shift 59, leaving 5 bits
    // for slots 0 to 31.
    while (size < soldiers.size() * 4) {
        size *= 2;
        --shift;
    }
    places.assign(size, Place{});
    const size_t mask = size - 1;
    for (size_t i = 0; i < soldiers.size(); ++i) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(soldiers[i]);
        if (address == 0) continue;
        size_t slot = slotOf(address);
        while (places[slot].address != 0 && places[slot].address != address) slot = (slot + 1) & mask;
        // The first place of an address listed twice, as a walk would meet it.
        if (places[slot].address == 0) places[slot] = {address, uint32_t(i)};
    }
}
