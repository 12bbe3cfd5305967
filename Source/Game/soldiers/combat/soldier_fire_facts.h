// What the fire decision reads of the soldier who would fire: his unit, his
// height class, his own target, his level's fire threshold, whether the enemy
// has identified him, whether the computer plays him, and his body as the
// reference for bearings. The weapon, the vehicle he rides and the unit's
// commanded facing are for the caller to add.
#pragma once

#include "units/fire/fire_decision.h"

class Soldier;

FireShooterFacts soldierShooterFacts(const Soldier& soldier);
