// Which of a weapon's ammunition types can and should be fired at a target at a
// range, how good the shot would be, and the per-round figures the ratings
// read from the ammunition table.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class Team;
class Vehicle;
class Weapon;
struct AmmunitionRow;

// What the choice needs of the world around the weapon; the battle installs it.
// Without it only the weapon's own loaded rounds are available, no target
// stands in a building or by a map object, and no vehicle damage is rated.
class AmmunitionChoiceWorld {
public:
    virtual ~AmmunitionChoiceWorld() = default;
    virtual bool teamHasAmmunition(const Team&, uint32_t /*type*/) const { return false; }
    virtual bool vehicleHasAmmunition(const Vehicle&, uint32_t /*type*/) const { return false; }
    // A building holds the point.
    virtual bool buildingAt(const Vec3&) const { return false; }
    // The map object list holds an object for the map cell at the point.
    virtual bool mapObjectAt(const Vec3&) const { return false; }
    // The mission's environment code stored for a target code.
    virtual uint32_t environmentCode(uint32_t /*targetCode*/) const { return 0; }
    // The chance (0..1) that a round striking a vehicle at the speed knocks it
    // out, from the vehicle code's impact energy and kill chance; false when
    // that code has no answer (the armour value is then left unweighed).
    virtual bool vehicleKillChance(const AmmunitionRow&, float /*speed*/, float& /*chance*/) const { return false; }
};
extern AmmunitionChoiceWorld* ammunitionChoiceWorld;

// Where the rounds of a shot would come from besides the weapon itself.
struct AmmunitionSources {
    const Team* team = nullptr;
    const Vehicle* vehicle = nullptr;
};

// Special-effect rounds (smoke, illumination and the like): projectile kinds 28 to 32.
bool isSpecialEffectRound(const AmmunitionRow& row);

// Some type of the weapon is available, of the special-effect kind asked, and
// in range.
bool chooseAmmunition(const Weapon& weapon, const AmmunitionSources& sources, bool specialEffect, float range);

// The best type against a target point. found is false when no type
// qualifies (type is then 0, never a type that could be mistaken for the
// loaded one) and value is -1.
struct ShotEvaluation {
    bool found = false;
    uint32_t type = 0;
    float value = -1.0f;
};
ShotEvaluation evaluateShot(const Weapon& weapon, const Vec3& targetPoint, const AmmunitionSources& sources,
                            bool specialEffect, bool preferShellWarhead, float range);

// The type with the best area effect at the range; 0 when none.
uint32_t pickAmmunitionForRange(const Weapon& weapon, const AmmunitionSources& sources, uint32_t targetCode,
                                float range);

// The area effect of one round at a range (the weapon's range table gives its
// striking speed).
float roundEffectAtRange(const AmmunitionRow& row, const Weapon& weapon, uint32_t environmentCode, float range);
// The value of one round striking a target at the speed.
float ammunitionTargetValue(const AmmunitionRow& row, bool inBuilding, bool atMapObject, float strikingSpeed);
// Figures for the effectiveness and support ratings.
float blastRadius(const AmmunitionRow& row);
float fragmentValue(const AmmunitionRow& row);
float armourValue(const AmmunitionRow& row, bool reduced, float speed);
float supportValue(uint32_t type, float distance, float a, float b);
