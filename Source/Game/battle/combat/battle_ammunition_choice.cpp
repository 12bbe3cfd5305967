#include "battle/combat/battle_ammunition_choice.h"

#include "battle/battle.h"
#include "structures/building.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"

bool BattleAmmunitionChoiceWorld::teamHasAmmunition(const Team& team, uint32_t type) const {
    // The supply scan only reads; it is not const because the team's other
    // requests hand rounds out.
    return const_cast<Team&>(team).holdsAmmunitionType(type, true);
}

bool BattleAmmunitionChoiceWorld::vehicleHasAmmunition(const Vehicle& vehicle, uint32_t type) const {
    return vehicle.hasAmmunitionType(type, false);
}

bool BattleAmmunitionChoiceWorld::buildingAt(const Vec3& point) const {
    for (const Building* b : battle.standingBuildings) {
        Vec3 p = point;
        if (b && b->containsPointAtStorey(p, false)) return true;
    }
    return false;
}
