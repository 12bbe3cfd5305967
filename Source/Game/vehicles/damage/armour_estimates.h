// What a firer can judge of a vehicle's armour before he shoots, with the
// same plates, qualities and reactive blocks as the real test, and the
// energy and kill chance of a round that strikes it.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class Vehicle;
struct AmmunitionRow;

struct ArmourEstimate {
    uint32_t material = 10;
    float armourMm = -1.0f;
};

// The largest and the smallest armour of the type's first location of the
// kind toward the threat (a point; without a vehicle its bearing from the
// origin), the largest with the reactive block's figure; false without such a location.
bool armourEstimate(const Vehicle* v, uint32_t typeRow, uint32_t projectileKind, uint32_t locationKind,
                    const Vec3& threat, bool top, ArmourEstimate& largest, ArmourEstimate& smallest, float calibre);
// Hull and turret together; true when the smallest armour is above 0.
bool vehicleTypeArmourEstimate(uint32_t typeRow, uint32_t projectileKind, const Vec3& threat, ArmourEstimate& largest,
                               ArmourEstimate& smallest, bool top, float calibre);
float impactKillChance(bool kind10, bool capAtOne, bool immobile, float energy, float size);
float projectileImpactEnergy(const AmmunitionRow& a, bool noFiller, bool reduced, float speed, float penetrationFactor);
