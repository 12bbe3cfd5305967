// What stands on a segment among the battle's vehicles and heavy guns: armour
// stops the question at once, a softer vehicle or a shielded gun is noted.
#include "battle/battle.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/weapon/weapon.h"

namespace {

// A small-arms piece this heavy (ammunition included) carries a shield.
constexpr float kShieldedPieceKg = 275.0f;

bool segmentEntersSphere(const Line& segment, const Sphere& s) {
    return s.radius > 0.0f && segment.segmentDistanceSquared(s.centre) <= s.radius * s.radius;
}

}  // namespace

SegmentBlocker Battle::segmentHitsVehicleOrWeapon(const Line& segment) {
    bool softer = false;
    for (Vehicle* v : primaryVehicles) {
        if (!v || !segmentEntersSphere(segment, v->bounds) || !v->lineHitsDetailed(segment)) continue;
        if (v->isArmoured()) return SegmentBlocker::Armour;
        softer = true;
    }
    if (softer) return SegmentBlocker::SoftTarget;
    for (DeployedWeapon* w : primaryWeapons) {
        if (!w) continue;
        const Weapon& gun = w->equipment();
        if (gun.family() != WeaponFamily::SmallArms || gun.weight(true) < kShieldedPieceKg) continue;
        if (!segmentEntersSphere(segment, w->bounds)) continue;
        // The piece's own test notes where a round met it; a query leaves that alone.
        const Vec3 kept = w->hitPoint;
        const bool met = w->acceptsRoundContact(segment);
        w->hitPoint = kept;
        if (met) return SegmentBlocker::SoftTarget;
    }
    return SegmentBlocker::None;
}
