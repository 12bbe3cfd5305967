// A shell, bullet, rocket or flame jet in flight: its identity, launch, flight
// with Mach-dependent drag in 5 ms sub-steps, journal records and saved record.
// The battle keeps the projectiles in a pool and a list of the live ones.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/math/shape.h"
#include "core/math/vec3.h"
#include "engine/world/world_object.h"
#include "map/sight/penetrator.h"
#include "weapons/impact/impact_effects.h"
#include "map/sight/target_ref.h"
#include "weapons/ammunition_table.h"
#include "weapons/grenades/thrown_grenade.h"
#include "weapons/items/item_id.h"

class FlameEmitter;
class ModelInstance;
class RocketFlame;
class Soldier;
class Stream;

// What projectiles need of the battle around them. The battle installs it;
// without it a projectile flies over level ground at height 0 inside an
// unbounded map, with no listener and no firers to look up.
class ProjectileWorld {
public:
    virtual ~ProjectileWorld() = default;
    virtual uint32_t soldierNation(const Soldier&) const { return 13; }
    virtual uint32_t soldierId(const Soldier&) const { return 0; }
    virtual Soldier* findSoldier(uint32_t) const { return nullptr; }
    // Inside the map rectangle [0, width) x [0, height).
    virtual bool insideMap(const Vec3&) const { return true; }
    virtual float terrainHeight(float, float) const { return 0.0f; }
    // The first point of the segment at or below the ground; false when it stays above.
    virtual bool intersectGround(const Line& segment, Vec3& point) const;
    // The terrain type of the tile under a point (its impact sounds).
    virtual uint32_t terrainTypeAt(float, float) const { return 0; }
    // The side (0, 1) of a soldier; 2 for none.
    virtual uint32_t soldierSide(const Soldier&) const { return 2; }
    // Scorches or scars the ground at a point.
    virtual void markGround(const Vec3&, float /*size*/, float /*radius*/) {}
    // A flame jet struck: a ball of fire at the point, shaped by scale, that
    // may burn there for some seconds.
    virtual void startFireBall(const Vec3& /*at*/, const Vec3& /*scale*/) {}
    // An impact may set what it struck alight: about expectedCount tries at
    // a fire within radius m of the point; the ground, the house there and the
    // mission's weather decide which catch.
    virtual void scatterFires(const Vec3& /*at*/, float /*expectedCount*/, float /*radius*/) {}
    // The weather smoke drifts in, and one puff of an impact's smoke to make.
    virtual PuffWeather puffWeather() const { return {}; }
    virtual void spawnImpactPuff(const Vec3&, uint32_t /*sheet*/, uint32_t /*kind*/, const ImpactPuff&) {}
    // The listener (the battle camera); false when there is none.
    virtual bool listenerPosition(Vec3&) const { return false; }
    // The battle plays its journal back without sound.
    virtual bool silentPlayback() const { return false; }
    virtual void playSoundCue(int32_t, const Vec3&) {}
    // The map rectangle [0, width) x [0, height); false for no bounds.
    virtual bool mapSize(float&, float&) const { return false; }
    // The number of the map cell at a point; false when there is none.
    virtual bool cellNumberAt(const Vec3&, uint32_t&) const { return false; }
    // The battle's wind: the bearing it blows towards (radians) and its speed.
    virtual void wind(float& bearing, float& speed) const {
        bearing = 0.0f;
        speed = 0.0f;
    }
    // The record ids of the soldier or vehicle a round is launched at (0 for others).
    virtual void targetIds(const WorldObject&, uint16_t& soldierId, uint16_t& vehicleId) const {
        soldierId = 0;
        vehicleId = 0;
    }
    // The shot ended: the firer stops guiding it.
    virtual void firerStopsGuiding(Soldier&) {}
    // ---- Guidance ----
    // The point a guided round steers for, seen from a point, and the target's
    // velocity; false when the battle cannot say (the round's own aim point serves).
    virtual bool guidanceTarget(const class Projectile&, const Vec3& /*from*/, bool /*raise*/, Vec3& /*point*/,
                                Vec3& /*velocity*/) const {
        return false;
    }
    // The firer still guides the round; confirmed when its check sees the target.
    virtual bool firerGuides(const Soldier&, const class Projectile&, bool& confirmed) const {
        confirmed = false;
        return false;
    }
    virtual uint32_t firerLevel(const Soldier&) const { return 4; }
    // The targeted vehicle's working countermeasure system: its row, the bearing
    // it covers and the vehicle's position; false when it has none.
    virtual bool countermeasureSystem(const class Projectile&, uint32_t& /*row*/, float& /*bearing*/,
                                      Vec3& /*vehicle*/) const {
        return false;
    }
    // The round's drawn model; null when there is none to be had.
    virtual std::unique_ptr<ModelInstance> loadRoundModel(const std::string& name, uint32_t nation);
    // ---- Drawing ----
    // Whether the player at this screen sees the firer, and a soldier or
    // vehicle a round flies at (the fog of war); everything is seen without a battle.
    virtual bool firerShownToPlayer(const Soldier&) const { return true; }
    virtual bool targetShownToPlayer(const WorldObject&) const { return true; }
    // The battle camera's zoom factor (1 unzoomed).
    virtual float cameraZoom() const { return 1.0f; }
    // A trailing round's exhaust left at a point of its path, moving at the
    // velocity; only the view draws it, nothing of the battle depends on it.
    virtual void leaveExhaust(const Vec3& /*at*/, const Vec3& /*velocity*/) {}
    // A flight ended: every team of the battle hears of the round's path from
    // `from` to `to` (launched in launchCell) with the weight.
    virtual void noticeShot(const class Projectile&, const Vec3& /*from*/, const Vec3& /*to*/, uint32_t /*launchCell*/,
                            float /*weight*/) {}
};
extern ProjectileWorld* projectileWorld;

// Metres of path between two puffs of a round's exhaust trail.
constexpr float kExhaustSpacing = 0.75f;
// Leaves the exhaust of a round that moved from `from` to `to`, a puff every
// kExhaustSpacing m whatever the length of the frames; carry keeps the path
// since the last puff from one call to the next.
void leaveExhaustAlong(const Vec3& from, const Vec3& to, const Vec3& velocity, float& carry);

// The flame of a propelled round's warhead behind it (the battle's effects
// draw it; nothing without them or for a warhead without a flame). It is made
// at the first frame that shows the round, stamped with the launch time, and
// made anew when the slot comes back with another round.
void drawRocketFlame(std::unique_ptr<RocketFlame>& flame, const AmmunitionRow* ammo, uint32_t launchMs,
                     uint64_t roundId, ModelInstance* model, const Vec3& position, const Vec3& velocity,
                     const Quaternion& orientation);

// The texture of a tracer: "beam_tracer", with "_" and the nation's name for
// nations 0..12.
std::string tracerTextureName(uint32_t nation);
extern const char* const kTracerNationNames[13];

// What a projectile met in this step.
struct ProjectileHit {
    enum Kind : uint32_t { None = 0, Ends = 1, Ricochet = 2, Stop = 3, PassedThrough = 4 };
    Vec3 point;
    uint32_t kind = None;
    uint32_t detail = 0;
    uint32_t sound = 0;
    WorldObject* object = nullptr;
    Vec3 normal{0.0f, 0.0f, 1.0f};
    void clear() {
        kind = None;
        detail = 0;
        sound = 0;
        object = nullptr;
        normal = Vec3(0.0f, 0.0f, 1.0f);
    }
};

class Weapon;

// What a shot needs of its firer, filled by the soldier's fire code.
struct FirerState {
    uint32_t nation = 13;
    bool inCrewStation = false;      // fires from a vehicle's crew station
    float rangeEstimateFactor = 1.0f;
    float windFactor = 1.0f;         // the skill row's wind factor
    bool guiding = false;            // the soldier's guiding flag
    bool nationFlag = false;         // the nation row's flag that widens a guided round's speed spread
    bool fuseQuality2 = false;       // the nation's dated fuse quality is 2 at the scenario's date
    uint32_t guidanceMode = 0;       // the weapon's guidance mode (2: guided by its firer)
    bool opposingAimAssist = false;  // the opposing side's per-side mission value is at most 1
};

// A shot queued by small arms, turned into a projectile at the end of the battle's update.
struct FireRecord {
    FireRecord();
    ~FireRecord();
    FireRecord(FireRecord&&) noexcept;
    FireRecord& operator=(FireRecord&&) noexcept;

    Soldier* firer = nullptr;
    FirerState firerState;
    Vec3 muzzle;
    Vec3 targetPoint;
    TargetRef target;
    Vec3 aimPoint;
    float spread = 0.0f;  // radians
    float burstHeight = 0.0f;
    bool guided = false;  // guidanceDirection is used instead of the aim point
    Vec3 guidanceDirection;
    bool hasTargetCell = false;
    uint32_t targetCell = 0;
    const Weapon* weapon = nullptr;
    uint32_t ammunitionType = 0;
    std::unique_ptr<ModelInstance> roundModel;
};

// Projectile identifiers are u32 in records.
constexpr uint64_t kLargestProjectileId = 0xFFFFFFFEu;
// Target kind that names nothing, and the kind of a free-flying target point.
constexpr uint32_t kProjectileNoTarget = 11;
// Data versions of the saved record.
constexpr uint32_t kProjectileTimeFuseVersion = 37;
constexpr uint32_t kProjectileIgnoredVehicleVersion = 90;

class Projectile : public WorldObject, public Penetrator {
public:
    Projectile();
    ~Projectile() override;

    // Launches from the battle's spawn: the row of ammunitionType (nothing flies
    // for a type that is not a row), the velocity deflected by the spread,
    // nation 13 meaning the firer's.
    void launch(uint32_t ammunitionType, const Vec3& position, const Vec3& velocity, WorldObject* target,
                uint8_t unguidedFlag, Soldier* firer, uint32_t nation, float spread, float burstHeight);
    // A small-arms shot: fuses, aim and wind error, speed spread from the record.
    void fire(FireRecord& record);
    // The flight is over: the finished flag, the end record, the firer's guiding.
    void endFlight();
    // The teams the round passed feel it: the path from the launch point to
    // where it struck (else to its aim point), weighed by the round's mass.
    // Rounds the firer guides and free-flight rounds tell no one.
    void alertNearbyUnits();
    // That weight: 10 m^0.44 for a round of m kg, kept to 1..3.
    static float alertWeight(float massKg);
    bool isNotFromSide(uint32_t side, uint32_t (*sideOf)(const Soldier&)) const;
    void ignoreVehicle(uint32_t vehicleId) { ignoredVehicle = vehicleId; }
    void stopHere();

    // ---- Flight ----
    // Drag, gravity and thrust in 5 ms sub-steps, moving the round as it goes;
    // false, for the motion step is not to move it again.
    bool beginMove(uint32_t dtMs) override;
    ObjectKind kind() const override { return ObjectKind::Projectile; }
    // Live play: the round's model (with a beam behind it once it is far away)
    // or its tracer beam; a round whose firer the player does not see shows
    // only near a target he does see.
    void draw(float alpha) override;
    void alignWithVelocity(uint32_t dtMs, uint32_t ageMs);
    // Motor thrust for the milliseconds between ageBefore and age in which the motor burns.
    void applyPropulsion(uint32_t dtMs, uint32_t ageBeforeMs, uint32_t ageMs);
    // The guided and homing flights by the warhead row, once per frame.
    void guide(uint32_t dtMs, uint32_t ageBeforeMs, uint32_t ageMs);
    Vec3 guidanceAimPoint(bool raise, bool lead) const;
    // Where the path from the velocity crosses the aim height: the distance
    // short of (or past) the aim point; false when it does not cross.
    bool predictCrossing(float& out, const Vec3& velocity, float distance, float height, float thrust) const;
    void steerTowards(uint32_t dtMs, bool predict, bool raise, float thrust, float turnLimit, float load,
                      float speedLoss);
    bool simulateLevelOff(uint32_t dtMs, bool raise, float share, float turnLimit, float load, float speedLoss) const;
    void homeOnAimPoint(bool accelerate, uint32_t dtMs, uint32_t ageMs);
    void flyTerrainProfile(uint32_t dtMs, uint32_t ageMs);
    void flyGuidedMissile(uint32_t dtMs, uint32_t ageBeforeMs, uint32_t ageMs, bool steep);
    // The lock is not taken (or the round is decoyed off its target); true when it failed.
    bool guidanceFailure();
    bool guidanceLosesLock() const;
    void loseGuidance();
    void faceAlong(const Vec3& direction);
    // Plays the supersonic crack when the beam crossed the listener's plane.
    void checkSupersonicCrack();

    // ---- Hit tests ----
    // The segment flown in this frame against buildings, trees, obstacle pieces,
    // a time fuse and the ground; the hit nearest the launch point is kept in
    // hit and the round put at its point.
    // A stretch is tested once: the soldiers' sweep may have tested it
    // already this frame (see fixedWorldTested).
    void step();
    // Turns the recorded hit into its effects; the battle calls it for each live
    // round whose hit kind or sound is set.
    void resolveHit();
    // Bounces off a surface at point; false when the round is spent (under 5 m/s).
    bool ricochet(const Vec3& point, const Vec3& normal, bool climbOut, float backOff);

    // ---- Saved record ----
    void save(Stream& stream, uint32_t dataVersion = 155) const;
    // False when the stream ends inside the record or names no ammunition row.
    bool load(Stream& stream, uint32_t dataVersion);
    void resolveLinks();

    // ---- Penetrator ----
    float speed() const { return velocity.length(); }
    float penetration(bool randomize, uint32_t material, int32_t hardness, float obliquity, float thickness,
                      UniformSource* random) const override;
    Vec3 flightVelocity() const override { return velocity; }
    bool skipsPenetrationTest() const override;
    bool materialMayGlance(uint32_t material) const override;
    float residualFactor(float penetration, float armour) const override;

    uint64_t id() const { return idHandle.id(); }
    bool silent() const;  // warhead row 43: no records, not drawn
    bool hasModelOrFlame() const { return model != nullptr || flameJet; }

    ItemIdHandle<Projectile, kLargestProjectileId> idHandle;
    Soldier* firer = nullptr;
    uint32_t firerId = 0;  // while a saved game is read
    uint32_t ammunitionType = 0;
    const AmmunitionRow* ammo = nullptr;  // null for a type that is not launchable
    Vec3 launchPoint;
    Vec3 aimPoint;
    Vec3 aimOffset;          // three draws in [-0.9, 0.9]
    float burstHeight = 0.0f;  // m above ground; 0: impact fuse
    float& fuse = burstHeight;  // the name the battle's spawn knows it by
    bool hasLaunchCell = false, hasTargetCell = false;
    uint32_t launchCell = 0, targetCell = 0;
    ProjectileHit hit;
    float proximityRange = 0.0f;
    float armingRange = 0.0f;
    uint32_t timeFuse = 0;
    float impactCharge = 0.0f;
    TargetRef targetRef;
    WorldObject* target = nullptr;
    std::unique_ptr<ModelInstance> model;
    bool flameJet = false;   // a flame emitter stands in for the model
    // The flame of a flame jet, made at launch and let go when the flight ends.
    std::unique_ptr<FlameEmitter> flameEmitter;
    bool hasTrail = false;   // a trail emitter follows the round
    float exhaustCarry = 0.0f;  // path since the trail's last puff, m
    uint8_t guidedByFirer = 0;
    uint8_t firerGuided = 0;
    uint8_t freeFlight = 0;
    uint8_t warheadSpent = 0;
    Vec3 passVelocity;
    // The fixed world was tested along this frame's stretch; beginMove starts
    // a new stretch.
    bool fixedWorldTested = false;
    Vec3 lastPosted;
    uint32_t lastPostTime = 0;
    uint32_t ignoredVehicle = 0;
    uint8_t guidanceMode = 0;
    uint8_t guidanceState = 0;
    float guidanceAngle = 0.0f;
    uint8_t flag = 0;  // the launch's unguided flag
    uint32_t nation = 13;
    float spread = 0.0f;
    std::string tracerTexture;
    uint32_t motorTimeMs = 0;  // the warhead's: gravity waits while its motor burns
    Vec3 beamTail;
    float beamHalfWidth = 0.0f;
    // The beam that draws the tracer, made at the first frame that shows one.
    std::unique_ptr<class TracerBeam> tracerBeam;
    std::string tracerBeamTexture;
    // The warhead's flame, made at the first frame that shows the round.
    std::unique_ptr<RocketFlame> rocketFlame;

    // Makes the flame emitter of a flame jet at the round's position (none for
    // any other round).
    void createFlameEmitter();

private:
    void impact(ProjectileWorld& world);
    void beginFlight();
    void postLaunchRecord() const;
    void postFlightRecord();
};

// Tracer trail time: the beam is drawn no longer than speed x this.
constexpr float kTracerTrailSeconds = 0.0142857f;


// The objects the journal replay shows in place of propelled projectiles and
// thrown grenades.
class ProjectileReplica {
public:
    virtual ~ProjectileReplica() = default;
};

class GrenadeReplica {
public:
    virtual ~GrenadeReplica() = default;
};
