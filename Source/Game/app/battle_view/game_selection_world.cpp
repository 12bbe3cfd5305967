/*
 * Answers the selection's questions from live state on every call: the core system for modifier
 * keys, the running battle for phase and map, the app for the local side. A missing core system,
 * battle or map gives a neutral answer instead of an error: no key held, the live stage, zone 0.
 */
#include "app/battle_view/game_selection_world.h"

#include "app/core_system.h"
#include "app/game_app.h"
#include "battle/battle.h"
#include "battle/phase_stage.h"
#include "units/unit.h"
#include "vehicles/vehicle.h"

OrderStage orderStageOfPhase(int32_t placement, int32_t group) {
    switch (phaseStageOf(placement, group)) {
        case PhaseStage::Setup: return OrderStage::Setup;
        case PhaseStage::Orders: return OrderStage::Orders;
        // Leaves the switch for the shared return below, which also catches a value outside the
        // three named stages.
        case PhaseStage::Execution: break;
    }
    return OrderStage::Live;
}

bool GameSelectionWorld::shiftDown() const { return coreSystem && coreSystem->shiftDown; }
bool GameSelectionWorld::controlDown() const { return coreSystem && coreSystem->controlDown; }
bool GameSelectionWorld::isLocalSide(uint32_t side) const { return side == app.files.localSide; }

OrderStage GameSelectionWorld::orderStage() const {
    if (!battleInstance) return OrderStage::Live;
    const PhaseRow& row = battleInstance->phaseRow();
    return orderStageOfPhase(row.placement, row.group);
}

bool GameSelectionWorld::isOrdersPhase() const { return orderStage() == OrderStage::Orders; }

uint32_t GameSelectionWorld::setupZoneAt(uint32_t side, const Vec3& point) const {
    if (!battleInstance || !battleInstance->map) return 0;
    const Vec3 tile(float(BattleMap::roundToTile(point.x)), float(BattleMap::roundToTile(point.y)), 0.0f);
    const int32_t zone = battleInstance->map->zoneOfCell(battleInstance->map->cellAt(tile), side);
    // Zero and negative results both become 0; a plain cast would turn -1 into 4294967295, which
    // reads as a real zone.
    return zone > 0 ? uint32_t(zone) : 0;
}

Unit* GameSelectionWorld::commandingUnitOf(Vehicle* vehicle) const { return vehicle ? vehicle->ownerUnit : nullptr; }

void GameSelectionWorld::orderDismount(Unit& unit, bool all) {
    if (unit.vehicle) unit.dismount(unit.vehicle, all);
}
