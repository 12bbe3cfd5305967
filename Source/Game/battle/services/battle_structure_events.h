// What the battle does when a building or bridge is damaged or falls: the
// journal's recording rule, the redraw of the lighting, the fallen building's
// retirement and the routes and sight lines that lose the cells.
#pragma once

#include "structures/bridge.h"
#include "structures/buildings/building_damage.h"

class Battle;

class BattleStructureEvents : public BuildingDamageEvents, public BridgeEvents {
public:
    explicit BattleStructureEvents(Battle& b) : battle(b) {}
    bool recordsJournal() const override;
    bool networkGame() const override;
    void lightingChanged() override;
    // The level's cell is no longer what routes and orders named.
    void levelCellChanged(const Building& building, uint32_t cellNumber) override;
    // It leaves the standing buildings with the next frame; sight lines are redrawn.
    void buildingCollapsed(Building& building) override;
    // Routes over it are given up and sight lines are redrawn.
    void bridgeDestroyed(Bridge& bridge) override;

private:
    // Every entity forgets the cells first..last.
    void dropCells(uint32_t first, uint32_t last);
    Battle& battle;
};
