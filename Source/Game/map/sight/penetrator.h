// What the map's obstacles ask of a round that strikes them. The projectile
// implements it; the penetration model lives with the weapons.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class UniformSource;

class Penetrator {
public:
    virtual ~Penetrator() = default;
    // Velocity in m/s.
    virtual Vec3 flightVelocity() const = 0;
    // The round makes no penetration test: smoke, or an explosive round of a
    // class that pierces nothing.
    virtual bool skipsPenetrationTest() const = 0;
    // Millimetres of the armour material pierced at this speed and distance
    // flown (obliquity in radians, thickness in mm); draws from random.
    virtual float penetration(bool randomize, uint32_t material, int32_t hardness, float obliquity,
                              float thickness, UniformSource* random) const = 0;
    // The material is solid enough for a round that fails to pierce it to glance off.
    virtual bool materialMayGlance(uint32_t material) const = 0;
    // What the round keeps after piercing armour (1 none, 0 stopped).
    virtual float residualFactor(float penetration, float armour) const = 0;
};
