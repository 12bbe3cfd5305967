#include "weapons/projectile.h"

bool (*ammunitionRow)(uint32_t, AmmunitionRow&) = nullptr;

void Projectile::launch(uint32_t type, const Vec3& from, const Vec3& v, WorldObject* aimedAt,
                        uint8_t launchFlag, Soldier* by, uint32_t nationRow, float launchSpread,
                        float launchFuse) {
    ammunitionType = type;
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
}
