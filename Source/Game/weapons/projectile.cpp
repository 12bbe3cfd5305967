#include "weapons/projectile.h"

#include "weapons/penetration.h"

void Projectile::launch(uint32_t type, const Vec3& from, const Vec3& v, WorldObject* aimedAt,
                        uint8_t launchFlag, Soldier* by, uint32_t nationRow, float launchSpread,
                        float launchFuse) {
    ammunitionType = type;
    ammo = ammunitionRow ? ammunitionRow(type) : nullptr;
    launchPoint = from;
    position = from;
    velocity = v;
    target = aimedAt;
    flag = launchFlag;
    firer = by;
    nation = nationRow;
    spread = launchSpread;
    fuse = launchFuse;
    previousPosition = from;
    finished = 0;
    warheadSpent = 0;
}

float Projectile::penetration(bool randomize, uint32_t material, int32_t hardness, float obliquity, float thickness,
                              UniformSource* random) const {
    if (!ammo) return 0.0f;
    return computePenetration(randomize, material, hardness, *ammo, warheadSpent != 0, obliquity, thickness, speed(),
                              (position - launchPoint).length(), random);
}

bool Projectile::skipsPenetrationTest() const {
    if (!ammo) return true;
    const ProjectileKind& kind = projectileKindOf(*ammo);
    if (kind.penetratorType == 7 || kind.penetratorType == 8) return true;
    // Explosive rounds of the light-fire classes burst on what they strike.
    return ammo->fillerKg > 0.0f && penetrationClassOf(kind).threatGrade < 2;
}

bool Projectile::materialMayGlance(uint32_t material) const { return armourMaterial(material).solid != 0; }

float Projectile::residualFactor(float penetration, float armour) const {
    return residualPenetrationFactor(penetration, armour);
}
