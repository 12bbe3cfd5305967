/*
 * Takes a snapshot of the soldier for the fire decision, computed afresh on each call and writing
 * nothing back to him.
 */
#include "soldiers/combat/soldier_fire_facts.h"

#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/unit.h"

FireShooterFacts soldierShooterFacts(const Soldier& soldier) {
    FireShooterFacts facts;
    facts.unit = soldier.unit();
    facts.insideVehicle = soldier.isInsideVehicle();
    facts.heightClass = soldier.exposureLevel();
    // Stays 0 even when insideVehicle is set, so the caller must replace it for a mounted man.
    facts.targetClass = 0;  // a soldier on foot; his vehicle's class inside one
    facts.ownTarget = soldier.target;
    facts.levelFireThreshold = soldierLevelValue(soldier.level, kLevelFireThreshold);
    facts.identified = soldier.sightingLevel == 2;
    facts.computerControlled = soldier.isComputerSide();
    // A soldier without a unit counts as condition level 0.
    facts.unitConditionLevel = facts.unit ? facts.unit->conditionLevel() : 0;
    facts.bodyPosition = soldier.combatantPosition();
    facts.bodyHeading = soldier.heading();
    return facts;
}
