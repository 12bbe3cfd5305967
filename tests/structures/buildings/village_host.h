// A map host that builds the village map's houses as the battle does, for the
// tests that read the default village.
#pragma once

#include <memory>
#include <vector>

#include "map/battle_map.h"
#include "structures/building.h"

namespace villagetest {

struct VillageHost : MapHost {
    std::vector<std::unique_ptr<Building>> buildings;
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    void createBuildings(const std::vector<BuildingMapRecord>& records, uint32_t mapSeed = 1) override {
        BuildingSetting setting;
        setting.drawSeed = mapSeed;
        for (const BuildingMapRecord& r : records)
            buildings.push_back(std::make_unique<Building>(r, uint32_t(buildings.size()), setting));
    }
    uint32_t buildingCount() const override { return uint32_t(buildings.size()); }
    MapBuilding* mapBuilding(uint32_t i) override { return i < buildings.size() ? buildings[i].get() : nullptr; }
    const CellBuilding* buildingAt(uint32_t i) const override {
        return i < buildings.size() ? buildings[i].get() : nullptr;
    }
};

// The host is the map's for the scope's life.
struct VillageHostScope {
    explicit VillageHostScope(MapHost* h) { setMapHost(h); }
    ~VillageHostScope() { setMapHost(nullptr); }
};

}  // namespace villagetest
