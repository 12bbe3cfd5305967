// What a sight line meets of each square cell's vegetation, kept apart from the
// cells: a line across the map reads one small entry per cell it crosses
// instead of the cell's whole record (a cache line apiece, most of them for
// cells where nothing grows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class BattleMap;

class CellVegetation {
public:
    struct Entry {
        // The top of the cell's vegetation: its type's height over the cell's
        // ground level, summed as the walk over the cells sums them. Not a
        // number where nothing grows, so that no line is ever at or under it.
        float top;
        float sightFactor;  // the share of sight the vegetation lets through
    };

    // The entry of square cell i as the cells and ground levels give it now.
    static Entry measure(const BattleMap& map, std::size_t i);
    // Every square cell's entry measured anew from the cells' terrain and the
    // map's cell ground levels.
    void build(const BattleMap& map);
    // Built again only when it no longer holds what the cells give.
    void refresh(const BattleMap& map) {
        if (!current(map)) build(map);
    }
    // Not current until built again: the ground levels it was built from changed.
    void forget() { revision = 0; }
    // Whether every entry holds what the cells and ground levels give now: no
    // cell's terrain changed (nor were the cells made anew) since it was built.
    bool current(const BattleMap& map) const;
    // The entry of square cell i (row-major, i below cellsPerRow x cellRows).
    const Entry& operator[](std::size_t i) const { return entries[i]; }
    // The entries in that order (null when there are none).
    const Entry* data() const { return entries.empty() ? nullptr : entries.data(); }

private:
    uint64_t revision = 0;  // the cell terrain revision it was built at; 0 never built
    int32_t columns = 0, rows = 0;
    std::vector<Entry> entries;
};
