// What the battle serves the weapons while it exists: the flight world of the
// projectiles (the map's bounds, ground, terrain and cells, the wind, the
// listener) and the mission's date. The battle installs them at construction
// and takes them away with it.
#pragma once

#include <map>
#include <memory>

#include "weapons/blast/explosion.h"
#include "weapons/choice/weapon_choice.h"
#include "weapons/grenades/thrown_grenade.h"
#include "weapons/projectile.h"

class Battle;
class Building;

// The flight world of thrown grenades is the same map, men and buildings: one
// object serves both (the queries they share have one answer).
class BattleProjectileWorld : public ProjectileWorld, public GrenadeWorld {
public:
    explicit BattleProjectileWorld(const Battle& b) : battle(b) {}
    // Firers: the id the launch record carries for the replay, and their side
    // (the blast's side).
    uint32_t soldierId(const Soldier& soldier) const override;
    Soldier* findSoldier(uint32_t id) const override;
    uint32_t soldierSide(const Soldier& soldier) const override;
    // Nobody listens to a turn while it is computed: its sounds reach the
    // replay as recorded cues.
    bool silentPlayback() const override;
    void playSoundCue(int32_t cue, const Vec3& position) override;
    bool insideMap(const Vec3& p) const override;
    float terrainHeight(float x, float y) const override;
    uint32_t terrainTypeAt(float x, float y) const override;
    bool mapSize(float& width, float& height) const override;
    bool cellNumberAt(const Vec3& p, uint32_t& number) const override;
    void wind(float& bearing, float& speed) const override;
    // A smoke round's puffs: the mission's wind-strength and weather rows shape
    // them, and each joins the battle's obscurants (and the journal) at once.
    PuffWeather puffWeather() const override;
    void spawnImpactPuff(const Vec3& at, uint32_t sheet, uint32_t kind, const ImpactPuff& puff) override;
    // A flame jet's fire ball: its draws and its smoke column are the battle's
    // effects', so the computed turn makes the same ones wherever it is drawn.
    void startFireBall(const Vec3& at, const Vec3& scale) override;
    void scatterFires(const Vec3& at, float expectedCount, float radius) override;
    bool listenerPosition(Vec3& out) const override;
    bool firerShownToPlayer(const Soldier& firer) const override;
    bool targetShownToPlayer(const WorldObject& target) const override;
    float cameraZoom() const override;
    // Rockets' trails, for the watching player only: none while a turn is computed.
    void leaveExhaust(const Vec3& at, const Vec3& velocity) override;
    // A flight ended: the teams it passed feel it (battle/combat/battle_fire_pressure.cpp).
    void noticeShot(const Projectile& round, const Vec3& from, const Vec3& to, uint32_t launchCell,
                    float weight) override;

    // Thrown grenades: the ground and bridge decks under them, hard ground
    // they bounce on, the buildings they keep to, the thrower, smoke.
    float groundHeight(float x, float y) const override;
    float surfaceHeight(const Vec3& p) const override;
    bool deckAbove(const Vec3& p, float& deckHeight) const override;
    bool hardGround(float x, float y) const override;
    uint32_t buildingAt(const Vec3& p, bool storeyTest) const override;
    float buildingBase(uint32_t building) const override;
    float storeyHeight(uint32_t building) const override;
    Vec3 throwerPosition(const Soldier& thrower) const override;
    uint32_t throwerSide(const Soldier& thrower) const override;
    bool throwerInAction(const Soldier& thrower) const override;
    void spawnSmoke(const Vec3& at, uint32_t grenadeRow) override;
    std::unique_ptr<ModelInstance> loadGrenadeModel(uint32_t grenadeRow) override;
    bool sparedByGrenade(const Soldier& thrower, WorldObject& other) const override;

    // What the hooks held before the battle's were installed.
    ProjectileWorld* previousWorld = nullptr;
    GrenadeWorld* previousGrenadeWorld = nullptr;
    MissionDate (*previousMissionDate)() = nullptr;

private:
    const Battle& battle;
};

// A building as the blast code sees it.
class BattleBlastBuilding : public BlastBuilding {
public:
    explicit BattleBlastBuilding(const Building& b) : building(b) {}
    int32_t cellAtHeight(float z) const override;
    float storeyHeight() const override;
    float baseHeight() const override;
    float roofBottom() const override;
    const Building& building;
};

// What a detonation asks of the battle: the ground, the building at the point,
// the tile's soil, the mission's wet ground, and a crater in the map.
class BattleBlastWorld : public BlastWorld {
public:
    explicit BattleBlastWorld(Battle& b) : battle(b) {}
    float groundHeightAt(float x, float y) const override;
    const BlastBuilding* buildingAtPoint(const Vec3& p) const override;
    bool tileTerrain(int32_t x, int32_t y, TileTerrain& out) const override;
    float groundFactor(bool capped) const override;
    void makeCrater(const Explosion& e, float radius) override;
    // The blast carried to everything around it (battle/combat/battle_blast.cpp).
    void resolveBlast(const Explosion& e, uint32_t sparedSide, WorldObject* source) override;
    // What the player sees and hears of it (battle/combat/battle_blast_effects.cpp).
    void spawnExplosionEffects(const Vec3& point, ExplosionKind kind, float size, float craterRadius,
                               float chargeKg) override;

    BlastWorld* previousWorld = nullptr;

private:
    Battle& battle;
    // One view per building asked about, made on first use.
    mutable std::map<const Building*, std::unique_ptr<BattleBlastBuilding>> buildingViews;
};

// The puff factor of a row of the mission's weather table, which the mission's
// floor keeps; the scenario installs it. Without it every weather lets smoke
// last as in clear weather (factor 1).
extern float (*weatherPuffFactorOfRow)(int32_t weatherRow);

// Installs the battle's services in the weapons' hooks (where no other battle's
// are installed) and takes them away again.
void installBattleWorldServices(Battle& battle, BattleProjectileWorld& world, BattleBlastWorld& blast);
void removeBattleWorldServices(BattleProjectileWorld& world, BattleBlastWorld& blast);
