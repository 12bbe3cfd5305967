// The battle's buildings and bridges: made from the scenario's records while the
// map is built, and handed to the map's cell graph through the map host.
#include "battle/battle.h"
#include "structures/bridge.h"
#include "structures/building.h"

std::vector<Building*>& Battle::createBuildings(const std::vector<BuildingMapRecord>& records) {
    for (const BuildingMapRecord& r : records) {
        ownedBuildings.push_back(std::make_unique<Building>(r, uint32_t(buildings.size())));
        Building* b = ownedBuildings.back().get();
        buildings.push_back(b);
        standingBuildings.push_back(b);
    }
    return buildings;
}

void Battle::createBridges(const std::vector<BridgeRecord>& records) {
    for (const BridgeRecord& r : records) {
        ownedBridges.push_back(std::make_unique<Bridge>(r, uint32_t(bridges.size())));
        Bridge* b = ownedBridges.back().get();
        if (map) b->settle(*map);
        bridges.push_back(b);
    }
}

void Battle::collectBridgeCells(std::set<std::pair<int32_t, int32_t>>& tiles) const {
    tiles.clear();
    for (const Bridge* b : bridges) b->collectCoveredTiles(tiles, true);
}

MapBuilding* Battle::Links::mapBuilding(uint32_t i) {
    return i < battle.buildings.size() ? battle.buildings[i] : nullptr;
}

const CellBuilding* Battle::Links::buildingAt(uint32_t i) const {
    return i < battle.buildings.size() ? battle.buildings[i] : nullptr;
}

MapBridge* Battle::Links::mapBridge(uint32_t i) { return i < battle.bridges.size() ? battle.bridges[i] : nullptr; }

const CellBridge* Battle::Links::bridgeAt(uint32_t i) const {
    return i < battle.bridges.size() ? battle.bridges[i] : nullptr;
}
