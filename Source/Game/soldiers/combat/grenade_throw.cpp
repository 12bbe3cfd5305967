/*
 * Works out how a grenade is thrown and whether a soldier can attack an area at all. The posture
 * is chosen by testing the shortened reach of each lower one, and the throw target is the wanted
 * point with a random error in length and direction.
 */
#include "soldiers/combat/grenade_throw.h"

#include <algorithm>
#include <cmath>

#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"

namespace {

constexpr float kThrowKneelingShare = 0.85f;
constexpr float kThrowProneShare = 0.7f;
constexpr float kThrowDegreesToRadians = 0.017453292f;

}  // namespace

float grenadeThrowDistanceFrom(float standingDistance, uint32_t posture) {
    if (posture == 1) return standingDistance * kThrowKneelingShare;
    if (posture == 2) return standingDistance * kThrowProneShare;
    return standingDistance;
}

// Only ever lowers the soldier. With a standing reach of 30 and a distance of 24, kneeling reaches
// 25.5 and is taken, prone reaches 21 and is not.
uint32_t throwingPosture(uint32_t posture, bool standingInBuilding, float standingDistance, float distance) {
    uint32_t p = posture > 2 ? 0 : posture;
    if (p == 0 && standingInBuilding) p = 1;
    while (p < 2 && grenadeThrowDistanceFrom(standingDistance, p + 1) >= distance) ++p;
    return p;
}

Vec3 grenadeThrowTarget(const Vec3& release, const Vec3& throwPoint, bool outOfAction, UniformSource& draws) {
    if (outOfAction) {
        const float dx = -3.0f + 6.0f * draws.next01();
        const float dy = -3.0f + 6.0f * draws.next01();
        const float dz = -2.0f + 4.0f * draws.next01();
        return release + Vec3(dx, dy, dz);
    }
    Vec3 v = throwPoint - release;
    v *= 0.75f + 0.5f * draws.next01();
    float degrees = std::min(kThrowDirectionErrorMaxDegrees * draws.next01(),
                             kThrowDirectionErrorMaxDegrees * draws.next01());
    if (draws.next01() < 0.5f) degrees = -degrees;
    const float a = degrees * kThrowDegreesToRadians;
    const float c = std::cos(a), s = std::sin(a);
    // The turn is about the vertical axis, so height changes only through the length error.
    return release + Vec3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

bool Soldier::canAttackArea(float range) const {
    const SoldierWorld& world = soldierWorld();
    // Aboard a carrier only vehicle-mounted weapons count. Range is tested for the grenade alone,
    // and only the last item is looked at.
    for (const Weapon* w : {primaryWeapon, secondaryWeapon})
        if (w && world.weaponHasAreaFireRounds(w) && (!carrier || world.weaponVehicleMounted(w))) return true;
    return !carrier && !items.empty() && items.back() &&
           world.grenadeStandingThrowDistance(items.back()) >= range;
}
