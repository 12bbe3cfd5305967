// The battle's answers to a weapon choosing its rounds: what the firer's team
// and the men and vehicles about it can hand him, what his vehicle holds,
// whether a building or a wall, hedge or fence piece stands at the target, and
// how likely a round is to knock a vehicle out. The mission keeps no
// environment code for a target code: that answer stays the default.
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
    // A standing linear obstacle piece in the map cell of the point's tile
    // (or in the other cell of a split square).
    bool mapObjectAt(const Vec3& point) const override;
    // From the round's impact energy at the speed, struck at 45 degrees.
    bool vehicleKillChance(const AmmunitionRow& row, float speed, float& chance) const override;

private:
    Battle& battle;
};
