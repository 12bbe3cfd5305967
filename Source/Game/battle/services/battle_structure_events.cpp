#include "battle/services/battle_structure_events.h"

#include <algorithm>

#include "battle/battle.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "structures/building.h"

bool BattleStructureEvents::recordsJournal() const { return EventJournal::mayPost(); }

bool BattleStructureEvents::networkGame() const { return battleEnv().playMode() == 4; }

void BattleStructureEvents::lightingChanged() { battle.redrawRequested = 1; }

void BattleStructureEvents::dropCells(uint32_t first, uint32_t last) {
    for (GameEntity* e : battle.primaryEntities) e->dropCellRange(first, last, true);
    for (GameEntity* e : battle.secondaryEntities) e->dropCellRange(first, last, true);
}

void BattleStructureEvents::levelCellChanged(const Building&, uint32_t cellNumber) { dropCells(cellNumber, cellNumber); }

void BattleStructureEvents::buildingCollapsed(Building& building) {
    auto& falling = battle.collapsingBuildings;
    if (std::find(falling.begin(), falling.end(), &building) == falling.end()) falling.push_back(&building);
    battle.redrawRequested = 1;
    battle.resetSightCache(false);
}

void BattleStructureEvents::bridgeDestroyed(Bridge& bridge) {
    int32_t first = -1, last = -1;
    bridge.cellRange(first, last);
    if (first >= 0 && last >= first) dropCells(uint32_t(first), uint32_t(last));
    battle.redrawRequested = 1;
    battle.resetSightCache(false);
}
