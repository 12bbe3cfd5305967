// The battle's answers to a weapon choosing its rounds: what the firer's team
// and the men and vehicles about it can hand him, what his vehicle holds, and
// whether a building stands at the target.
#pragma once

#include "weapons/ammunition/ammunition_choice.h"

class Battle;

class BattleAmmunitionChoiceWorld : public AmmunitionChoiceWorld {
public:
    explicit BattleAmmunitionChoiceWorld(Battle& b) : battle(b) {}
    // A man of the team, or one or a vehicle near its centre, holds the type.
    bool teamHasAmmunition(const Team& team, uint32_t type) const override;
    // Stowed or carried, the vehicle holds the type.
    bool vehicleHasAmmunition(const Vehicle& vehicle, uint32_t type) const override;
    // A standing building holds the point, at one of its storeys.
    bool buildingAt(const Vec3& point) const override;

private:
    Battle& battle;
};
