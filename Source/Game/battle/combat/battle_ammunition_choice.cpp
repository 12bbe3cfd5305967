#include "battle/combat/battle_ammunition_choice.h"

#include "battle/battle.h"
#include "battle/queries/building_grid.h"
#include "battle/services/battle_target_objects.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "structures/building.h"
#include "units/team/team.h"
#include "vehicles/damage/armour_estimates.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition_table.h"

namespace {
// A round is weighed as striking the hull at 45 degrees, half its energy
// going into the plate, against a target of this size.
constexpr float kObliqueStrike = 0.70710678f;
constexpr float kPenetrationShare = 0.5f;
constexpr float kTargetSize = 30.0f;
// Rounds of projectile kinds 26 and 27 are weighed a tenth more deadly.
constexpr uint32_t kShapedChargeKind = 27;
}  // namespace

bool BattleAmmunitionChoiceWorld::teamHasAmmunition(const Team& team, uint32_t type) const {
    // The supply scan only reads; it is not const because the team's other
    // requests hand rounds out.
    return const_cast<Team&>(team).holdsAmmunitionType(type, true);
}

bool BattleAmmunitionChoiceWorld::vehicleHasAmmunition(const Vehicle& vehicle, uint32_t type) const {
    return vehicle.hasAmmunitionType(type, false);
}

bool BattleAmmunitionChoiceWorld::buildingAt(const Vec3& point) const {
    thread_local std::vector<uint32_t> near;
    standingBuildingsNear(battle, AreaRect::around(point.x, point.y, 0.0f), near);
    for (const uint32_t i : near) {
        const Building* b = battle.standingBuildings[i];
        Vec3 p = point;
        if (b && b->containsPointAtStorey(p, false)) return true;
    }
    return false;
}

bool BattleAmmunitionChoiceWorld::mapObjectAt(const Vec3& point) const {
    const BattleMap* map = battle.map;
    const BattleTargetObjects* objects = battle.targetAnswers.get();
    if (!map || !objects || map->cellGrid.size() == 0) return false;
    const MapCell& c = map->cellGrid.cellAtTile(int32_t(point.x + 0.5f), int32_t(point.y + 0.5f));
    if (objects->obstaclePieceInCell(c.number)) return true;
    return !c.isStoreyCell() && c.alternate >= 0 && uint32_t(c.alternate) < map->cellGrid.size() &&
           objects->obstaclePieceInCell(uint32_t(c.alternate));
}

bool BattleAmmunitionChoiceWorld::vehicleKillChance(const AmmunitionRow& row, float speed, float& chance) const {
    const float energy = projectileImpactEnergy(row, false, false, speed * kObliqueStrike, kPenetrationShare);
    chance = impactKillChance((row.projectileKind | 1u) == kShapedChargeKind, true, false, energy, kTargetSize);
    return true;
}
