// Questions the battle answers for the view and the map: the cells the pointer
// highlights, and the line-of-sight cache's reset.
#include "battle/battle.h"
#include "map/battle_map.h"

void Battle::setHighlightedObjects(MapCell* a, MapCell* b, MapCell* c) {
    if (highlightedCells[0] == a && highlightedCells[1] == b && highlightedCells[2] == c) return;
    // A cell named twice is highlighted once, in its first place.
    highlightedCells[0] = a;
    highlightedCells[1] = b != a ? b : nullptr;
    highlightedCells[2] = c != a && c != b ? c : nullptr;
    redrawRequested = 1;
}

void Battle::resetSightCache(bool rebuild) {
    if (!lineOfSight) {
        if (map) lineOfSight = makeBattleSightCache(*map, this);
        return;
    }
    if (rebuild)
        lineOfSight->rebuild();
    else
        lineOfSight->clearCache();
}
