// What the battle serves the weapons while it exists: the flight world of the
// projectiles (the map's bounds, ground, terrain and cells, the wind, the
// listener) and the mission's date. The battle installs them at construction
// and takes them away with it.
#pragma once

#include "weapons/choice/weapon_choice.h"
#include "weapons/projectile.h"

class Battle;

class BattleProjectileWorld : public ProjectileWorld {
public:
    explicit BattleProjectileWorld(const Battle& b) : battle(b) {}
    bool insideMap(const Vec3& p) const override;
    float terrainHeight(float x, float y) const override;
    uint32_t terrainTypeAt(float x, float y) const override;
    bool mapSize(float& width, float& height) const override;
    bool cellNumberAt(const Vec3& p, uint32_t& number) const override;
    void wind(float& bearing, float& speed) const override;
    bool listenerPosition(Vec3& out) const override;

    // What the hooks held before the battle's were installed.
    ProjectileWorld* previousWorld = nullptr;
    MissionDate (*previousMissionDate)() = nullptr;

private:
    const Battle& battle;
};

// Installs the battle's services in the weapons' hooks (where no other battle's
// are installed) and takes them away again.
void installBattleWorldServices(Battle& battle, BattleProjectileWorld& world);
void removeBattleWorldServices(BattleProjectileWorld& world);
