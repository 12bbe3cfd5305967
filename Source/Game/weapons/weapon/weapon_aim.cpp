/*
 * Works out the point a weapon must aim at for its round to meet a target, using the range table
 * of the resolved ammunition type. It returns true only for a direct table answer; an
 * approximation still fills aimPoint but returns false.
 */
#include <cmath>

#include "weapons/ballistics/range_table.h"
#include "weapons/weapon/weapon.h"

bool Weapon::solveAim(const Vec3& muzzle, const Vec3& target, uint32_t& timeMs, Vec3& aimPoint, uint32_t type) const {
    const float d = (target - muzzle).length();
    const float dz = target.z - muzzle.z;
    if (type == 0) type = kDefaultAmmunition;
    resolveAmmunitionType(type);
    if (type == 0) type = defaultAmmunitionType();
    const uint32_t timeBefore = timeMs;
    float angle = 0.0f;
    bool solved = false;
    if (const RangeTable* table = rangeTable(type)) {
        if (table->lookup(&angle, &timeMs, nullptr, nullptr, d, dz)) {
            solved = true;
        } else {
            bool near = false;
            // The first scale the table accepts wins: for 1000 m it tries 950, 850, 750, 500 and
            // 250 before going beyond to 1500.
            for (float scale : {0.95f, 0.85f, 0.75f, 0.5f, 0.25f, 1.5f, 3.0f, 10.0f}) {
                if (table->lookup(&angle, &timeMs, nullptr, nullptr, d * scale, dz)) {
                    near = true;
                    break;
                }
            }
            if (!near) {
                angle = std::atan2(dz, d + 1.0f) + 0.008726646f;
                // The failed lookups were handed timeMs itself, so the caller's value is put back.
                timeMs = timeBefore;
            }
        }
    } else {
        angle = std::atan2(dz, d + 1.0f) + 0.008726646f;
    }
    aimPoint = Vec3(target.x, target.y, muzzle.z + std::tan(angle) * d);
    return solved;
}
