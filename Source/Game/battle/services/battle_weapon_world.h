// What a weapon asks of its owner and of the battle while the battle exists:
// where the owning soldier stands and how he is turned, his posture and
// shelter, the battle's clock, ground and cells, and where a vehicle carrying
// the weapon stands. The battle installs it at construction (unless a world was
// installed before it) and takes it away with it.
#pragma once

#include "weapons/weapon/weapon_world.h"

class Battle;

class BattleWeaponWorld : public WeaponWorld {
public:
    explicit BattleWeaponWorld(const Battle& b) : battle(b) {}
    bool ownerFrame(const Soldier& owner, Vec3& position, Quaternion& orientation) const override;
    uint32_t postureCode(const Soldier& owner) const override;
    bool isSheltered(const Soldier& owner) const override;
    uint32_t gameTimeMs() const override;
    float groundHeight(float x, float y) const override;
    bool vehiclePosition(const Vehicle& vehicle, Vec3& position) const override;
    bool cellAt(const Vec3& point, uint32_t& cell) const override;
    Vec3 cellPosition(uint32_t cell) const override;

private:
    const Battle& battle;
};

// Installs the world where none is and takes it away again.
void installBattleWeaponWorld(BattleWeaponWorld& world);
void removeBattleWeaponWorld(BattleWeaponWorld& world);
