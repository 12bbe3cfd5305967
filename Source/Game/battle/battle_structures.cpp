// The battle's buildings, bridges and flavor objects: made from the scenario's
// records while the map is built, and handed to the map's cell graph and tiles
// through the map host; and the step of what fallen buildings leave.
#include "battle/battle.h"
#include "battle/services/battle_structure_events.h"
#include "journal/battle_environment.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/fieldworks/trench.h"
#include "structures/flavor_object.h"
#include "structures/routes/bridge_route_search.h"

std::vector<Building*>& Battle::createBuildings(const std::vector<BuildingMapRecord>& records, uint32_t mapSeed) {
    BuildingSetting setting;
    setting.drawSeed = mapSeed;
    for (const BuildingMapRecord& r : records) {
        // The size before the push is the building's index, so it matches the slot that
        // mapBuilding and buildingAt look up: with three buildings already listed, the next one
        // gets 3. A second call continues the numbering.
        ownedBuildings.push_back(std::make_unique<Building>(r, uint32_t(buildings.size()), setting));
        Building* b = ownedBuildings.back().get();
        buildings.push_back(b);
        // The owning list keeps the object alive while this list and buildings hold plain
        // pointers, so nothing may leave ownedBuildings while either still names it.
        standingBuildings.push_back(b);
    }
    return buildings;
}

void Battle::createBridges(const std::vector<BridgeRecord>& records) {
    for (const BridgeRecord& r : records) {
        ownedBridges.push_back(std::make_unique<Bridge>(r, uint32_t(bridges.size())));
        Bridge* b = ownedBridges.back().get();
        // Settling needs a map; a bridge made while there is none is still listed, unsettled.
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

bool Battle::Links::bridgeRouteKeyPosition(uint32_t key, Vec3& out) const {
    const std::vector<Bridge*>& list = battle.bridges;
    // The search sees the bridges only through this lookup, which gives null for an index past the
    // end. Its non-null result becomes true.
    return ::bridgeRouteKeyPosition(key, &out, [&list](uint32_t i) -> const Bridge* {
               return i < list.size() ? list[i] : nullptr;
           }) != nullptr;
}

const CellBridge* Battle::Links::bridgeAt(uint32_t i) const {
    return i < battle.bridges.size() ? battle.bridges[i] : nullptr;
}

FlavorObject* Battle::createFlavorObject(BattleMap& onMap, const FlavorObjectRecord& record, uint32_t side,
                                         bool revealed, float x, float y) {
    ownedFlavorObjects.push_back(std::make_unique<FlavorObject>(onMap, record, side, revealed, x, y));
    FlavorObject* f = ownedFlavorObjects.back().get();
    flavorObjects.push_back(f);
    // Asked once, at creation: only objects listed here are tested by the sight lines and by
    // isPointInFlavorObject.
    if (f->blocksSight()) pointFlavorObjects.push_back(f);
    return f;
}

FlavorObject* Battle::flavorObjectAtTile(const Vec3& point, const FlavorObject* exclude) const {
    return map != nullptr ? findFlavorObjectAtTile(*map, flavorObjects, point, exclude) : nullptr;
}

// Refills one shared buffer on every call and returns a reference to it, so a caller's list
// changes under it at the next call. Null trenches are left out, and callers need not test for
// them.
const std::vector<const MapTrench*>& Battle::Links::trenches() const {
    trenchView.clear();
    for (const Trench* t : battle.trenches)
        if (t) trenchView.push_back(t);
    return trenchView;
}

void Battle::Links::resetFlavorObjectCounters() { FlavorObject::counters = {}; }

MapFlavorObject* Battle::Links::createFlavorObject(BattleMap& m, const FlavorObjectRecord& record, uint32_t side,
                                                   bool revealed, float x, float y) {
    return battle.createFlavorObject(m, record, side, revealed, x, y);
}

MapFlavorObject* Battle::Links::flavorObjectAtTile(const Vec3& point, const MapFlavorObject* exclude) {
    // An object of another class casts to null, and the search is then given nothing to exclude.
    return battle.flavorObjectAtTile(point, dynamic_cast<const FlavorObject*>(exclude));
}

bool Battle::isPointInFlavorObject(const Line& segment) const {
    // Removed and flattened objects can still be in the list, so they are passed over here.
    for (const FlavorObject* f : pointFlavorObjects)
        if (!f->removed && !f->isFlattened() && f->isHitByLine(segment)) return true;
    return false;
}

void Battle::structureStep() {
    if (structureEvents) structureEvents->rubble().advance(battleEnv().gameTime());
}
