// How far the soldier can be seen, as the sighting code asks every combatant:
// the range of his posture through his concealment. What the soldier knows of
// himself (training, posture, movement, firing, the signature of the weapon
// he fired last) is read here; the cover of the ground under him comes from
// the battle's map through the soldier world, and so does the share of the
// clear-weather range the mission's weather leaves.
#include "core/time/periodic_timer.h"
#include "soldiers/combat/soldier_concealment.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/orders/order_kinds.h"

namespace {

SoldierConcealmentInputs soldierSightingInputs(const Soldier& soldier) {
    SoldierConcealmentInputs in;
    in.level = soldier.level;
    in.posture = soldier.posture < 3 ? soldier.posture : 0;
    in.moving = soldier.isMoving();
    if (in.moving) in.speedVisibilityFactor = speedClassRow(soldier.speedClass(false)).visibilityFactor;
    // A man at his weapon in states 3 and 4 engages: his firing gives his cover away.
    in.engaging = soldier.isInStandState();
    in.onFoot = !soldier.isInsideVehicle();
    soldierWorld().groundConcealment(soldier, in);
    in.fireSignature = soldier.recentFireSignature(periodicTimerNow());
    return in;
}

}  // namespace

float Soldier::sightingRange() const {
    float signature = 0.0f;
    return soldierSightingRange(soldierSightingInputs(*this), 1.0f, signature);
}

float Soldier::sightingRangeBound() const {
    // The cover factor never exceeds 1 (a firing man's cover factor stays
    // below 0.7), so the range with cover 1 and no trees is the longest. The
    // steps are those of soldierSightingRange with the cover's factor of 1
    // left out (multiplying by 1 changes nothing), in the same order, so that
    // rounding keeps the bound the longer.
    const uint32_t p = posture < 3 ? posture : 0;
    float range = p == 0 ? kStandingSightingRange : p == 1 ? kKneelingSightingRange : kProneSightingRange;
    if (isMoving()) range *= speedClassRow(speedClass(false)).visibilityFactor;
    range *= soldierLevelValue(level, kLevelConcealment);
    range += recentFireSignature(periodicTimerNow());
    return range + kSightingRangeMargin;
}

float Soldier::weatherSightingRange() const {
    float signature = 0.0f;
    return soldierWeatherSightingRange(soldierSightingInputs(*this), soldierWorld().visibilityRatio(), signature);
}

int32_t Soldier::speedClassCode() const {
    const uint32_t row = carrier || !isMoving() ? 0 : speedClass(false);
    return int32_t(speedClassRow(row).speedClassCode);
}

float Soldier::exposureArea() const {
    return soldierExposureArea(level, speedClassRow(speedClass(false)).exposureFactor);
}
