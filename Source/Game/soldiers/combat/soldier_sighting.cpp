// How far the soldier can be seen, as the sighting code asks every combatant:
// the range of his posture through his concealment. The ground under him is
// read as open ground until the map's cover reaches the soldier (terrain
// concealment 1, no tile cover, no trees), and the weather's range is taken
// at full visibility; the battle scales it by the mission's ratio.
#include "soldiers/combat/soldier_concealment.h"
#include "soldiers/soldier.h"

namespace {

SoldierConcealmentInputs soldierSightingInputs(const Soldier& soldier) {
    SoldierConcealmentInputs in;
    in.level = soldier.level;
    in.posture = soldier.posture < 3 ? soldier.posture : 0;
    in.moving = soldier.isMoving();
    in.onFoot = !soldier.isInsideVehicle();
    return in;
}

}  // namespace

float Soldier::sightingRange() const {
    float signature = 0.0f;
    return soldierSightingRange(soldierSightingInputs(*this), 1.0f, signature);
}

float Soldier::weatherSightingRange() const {
    float signature = 0.0f;
    return soldierWeatherSightingRange(soldierSightingInputs(*this), 1.0f, signature);
}
