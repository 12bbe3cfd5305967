// What a weapon asks of its owner and of the battle while the battle exists:
// where the owning soldier stands and how he is turned, his posture, shelter
// and bracing, the battle's clock, ground and cells, and where a vehicle
// carrying the weapon stands, the launch of a fired shot as one of the
// battle's projectiles, and the smoke, flash and dust a shot makes. The battle installs it at construction (unless a world was
// installed before it) and takes it away with it.
#pragma once

#include <memory>
#include <string>

#include "weapons/ammunition/ammunition_queries.h"
#include "weapons/item.h"
#include "weapons/weapon/weapon_world.h"

class Battle;

class BattleWeaponWorld : public WeaponWorld {
public:
    explicit BattleWeaponWorld(Battle& b) : battle(b) {}
    bool ownerFrame(const Soldier& owner, Vec3& position, Quaternion& orientation) const override;
    uint32_t postureCode(const Soldier& owner) const override;
    bool isSheltered(const Soldier& owner) const override;
    // A launcher fired inside a building storey: the men of that storey near
    // the point behind it feel the blast.
    void noticeBackBlast(uint32_t intensity, const Vec3& point, const Soldier& firer) override;
    void firingBlast(uint32_t strength, const Vec3& point, const Vehicle& vehicle) override;
    uint32_t gameTimeMs() const override;
    float groundHeight(float x, float y) const override;
    bool vehiclePosition(const Vehicle& vehicle, Vec3& position) const override;
    float vehicleRateFactor(const Vehicle& vehicle, const Weapon& weapon) const override;
    bool stationMuzzleGoal(const Vehicle& vehicle, const Weapon& weapon, float& elevation,
                           bool& armoured) const override;
    bool cellAt(const Vec3& point, uint32_t& cell) const override;
    Vec3 cellPosition(uint32_t cell) const override;
    void launchShot(FireRecord&& shot) override;
    bool ownerTeamServes(const Soldier& owner, const Weapon& weapon) const override;
    float ambientLight() const override;
    // The weapon models' level of detail by the battle's camera and detail scale.
    int32_t lodIndexAt(const Vec3& point) const override;
    bool ownerIsBraced(const Soldier& owner, uint32_t posture) const override;
    bool ownerKeptInVehicle(const Soldier& owner) const override;
    bool ownerAimsLongRange(const Soldier& owner) const override;
    bool cellNeedsUpperStorey(uint32_t cell, const Weapon& weapon) const override;
    uint32_t surfaceClassAt(const Vec3& point) const override;
    float dustAmount(uint32_t surfaceClass) const override;
    float dustSignature(uint32_t surfaceClass) const override;
    void emitMuzzleDust(const MuzzleDust& dust) override;
    void emitMuzzleSmoke(const Vec3& point, const Vec3& velocity, uint32_t lifeMs, float size,
                         float growth) override;
    void spawnMuzzleFlash(const Vec3& point, const Vec3& direction, float strength, bool large,
                          const Soldier* owner) override;
    uint32_t shotsLaunched = 0;

private:
    Battle& battle;
};

// What the items ask while the battle exists: their models from the game's
// resources, and the soldiers and vehicles their records name by id.
class BattleItemServices : public ItemServices {
public:
    std::unique_ptr<ModelInstance> loadItemModel(const std::string& name, uint32_t nation) override;
    uint32_t soldierId(const Soldier& soldier) const override;
    Soldier* findSoldier(uint32_t id) const override;
    uint32_t vehicleId(const Vehicle& vehicle) const override;
    Vehicle* findVehicle(uint32_t id) const override;
    uint32_t vehicleStabilisationClass(const Vehicle& vehicle, const Item& item) const override;
};

// What the test of a round against an area target asks of the battle: whether
// the targeted soldier sits in a vehicle that cannot move, and whether the
// point lies in a storey of a standing building.
class BattleAmmunitionTargets : public AmmunitionTargetWorld {
public:
    explicit BattleAmmunitionTargets(const Battle& b) : battle(b) {}
    bool soldierInStaticVehicle(const TargetRef& target) const override;
    bool pointInBuildingStorey(const Vec3& point) const override;

private:
    const Battle& battle;
};

// The weapons' hooks the battle fills while it exists.
struct BattleWeaponHooks {
    BattleWeaponWorld* world = nullptr;
    BattleItemServices* items = nullptr;
    BattleAmmunitionTargets* targets = nullptr;
};
// Install the hooks where none are installed and take them away again.
void installBattleWeaponWorld(const BattleWeaponHooks& hooks);
void removeBattleWeaponWorld(const BattleWeaponHooks& hooks);
