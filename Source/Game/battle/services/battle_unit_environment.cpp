#include "battle/services/battle_unit_environment.h"

#include <algorithm>

#include "battle/battle.h"
#include "battle/phase_stage.h"
#include "battle/services/battle_player_hook.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "engine/world/camera.h"
#include "map/battle_map.h"
#include "structures/building.h"
#include "vehicles/vehicle.h"

uint32_t BattleUnitEnvironment::playMode() const { return battleEnv().playMode(); }
uint32_t BattleUnitEnvironment::localSide() const { return battleEnv().localSide(); }

bool BattleUnitEnvironment::forwardsOrders() const {
    const BattleEnvironment& env = battleEnv();
    const uint32_t stored = env.storedPlayMode();
    return env.hasClientConnection() && !env.hasHostConnection() && (stored == 4 || stored == 6) &&
           battle.phaseRow().kind == 2;
}

void BattleUnitEnvironment::sendOrderMessage(uint16_t code, MemoryStream& payload) {
    // The ammunition and item hand-overs wait in the send queue; every other
    // order leaves at once.
    constexpr uint16_t kAmmunitionHandOver = 38, kItemHandOver = 39;
    battleEnv().sendNetMessage(code, &payload, code != kAmmunitionHandOver && code != kItemHandOver);
}
int32_t BattleUnitEnvironment::selectedWaypointIndex() const { return battlePlayerHook().selectedWaypointIndex(); }
void BattleUnitEnvironment::setSelectedWaypointIndex(int32_t index) { battlePlayerHook().setSelectedWaypointIndex(index); }
const Unit* BattleUnitEnvironment::selectedUnit() const { return battlePlayerHook().selectedUnit(); }
void BattleUnitEnvironment::forgetSelected(const ForceMember* member) { battlePlayerHook().forgetSelected(member); }
int32_t BattleUnitEnvironment::phaseKind() const { return int32_t(phaseStageOf(battle.phaseRow())); }
bool BattleUnitEnvironment::journalRecording() const { return EventJournal::mayPost(); }
Unit* BattleUnitEnvironment::teamWithParent(Unit* u) const { return battle.findTeamWithParent(u); }
float BattleUnitEnvironment::mapWidth() const { return battle.map ? battle.map->mapWidth : 0.0f; }
float BattleUnitEnvironment::mapHeight() const { return battle.map ? battle.map->mapHeight : 0.0f; }

uint32_t BattleUnitEnvironment::cellCount() const {
    return battle.map ? uint32_t(battle.map->cellGrid.cells.size()) : 0;
}

uint32_t BattleUnitEnvironment::cellAt(float x, float y) const {
    return battle.map ? battle.map->cellAt(Vec3(x, y, 0.0f)).number : 0;
}

Vec3 BattleUnitEnvironment::cellPosition(uint32_t cell) const {
    BattleMap* map = battle.map;
    Vec3 at;
    if (map && cell < map->cellGrid.cells.size()) map->cellGrid.cells[cell].position(*map, at);
    return at;
}

float BattleUnitEnvironment::groundHeight(float x, float y) const {
    return battle.map ? battle.map->groundHeightAt(x, y) : 0.0f;
}

float BattleUnitEnvironment::vehicleHeading(const Vehicle* vehicle) const { return vehicle ? vehicle->heading() : 0.0f; }

bool BattleUnitEnvironment::vehicleHasSmokeDischarger(const Vehicle* vehicle) const {
    return vehicle && vehicle->type && vehicle->type->chargeStoreCount > 0;
}

Building* BattleUnitEnvironment::buildingOfStoreyCell(uint32_t cell, uint32_t& storey) const {
    for (Building* b : battle.standingBuildings)
        for (uint32_t k = 0; k < b->storeyCount(); ++k)
            if (b->storeyCellNumber(int32_t(k)) == cell) {
                storey = k;
                return b;
            }
    return nullptr;
}

bool BattleUnitEnvironment::buildingStoreyOfCell(uint32_t cell, uint32_t& storey, uint32_t& storeyCount) const {
    const Building* b = buildingOfStoreyCell(cell, storey);
    if (!b) return false;
    // A damaged building has fewer storeys standing than it was built with.
    storeyCount = uint32_t(std::max(b->standingStoreyCount(), 0));
    return true;
}

void BattleUnitEnvironment::noteBuildingDestination(uint32_t cell) {
    uint32_t storey = 0;
    Building* b = buildingOfStoreyCell(cell, storey);
    if (!b) return;
    // Without a camera nothing is near enough to look inside.
    const Camera* camera = battle.currentCamera();
    const float distance = camera ? (camera->position - b->position).length() : 1e9f;
    b->noteDestination(distance);
}
