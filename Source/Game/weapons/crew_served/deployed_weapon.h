// The battlefield half of a crew-served weapon (a machine gun on its mount, a
// gun, a launcher or a mortar served by a team): a combatant that can be seen,
// targeted, hit and knocked out, and a world object with its own traverse,
// elevation, state, recoil springs and journal records. The crew-served
// equipment classes join it to their weapon; the weapon is its equipment half.
#pragma once

#include <array>
#include <cstdint>

#include "core/math/damped_spring.h"
#include "core/time/periodic_timer.h"
#include "engine/world/world_object.h"
#include "units/combat/combatant.h"
#include "units/force_member.h"

class Soldier;
class Stream;
class Weapon;
struct Explosion;

enum class DeployedWeaponState : uint32_t {
    Ready = 0,        // in place, not laying; can fire
    Laying = 1,       // traverse and elevation move toward their targets
    Turning = 2,      // the whole piece turns, then lays what traverse is left
    FireOrdered = 3,  // a mortar round is ordered; the fire timer runs to the shot
    Firing = 4,       // the shot is heard; the round leaves 300 ms later
    Limbered = 5,     // a heavy piece packed to move behind its crew or a vehicle
    Abandoned = 6,    // left without owner and crew; barrel drooped
    KnockedOut = 7,   // destroyed; tilted and sunk
};
constexpr uint32_t kLargestDeployedWeaponState = 7;

// Heavy pieces (above this weight without ammunition, truncated) stand on the
// map and limber to move; light ones are carried packed and set up.
constexpr int32_t kLightWeaponLimitKg = 100;
// Weight from which a piece limbers when it is made for a formation, and below
// which its crew can carry it.
constexpr float kLimberingWeightKg = 101.0f;

// The combatant half under names that do not meet the world object's fields.
class DeployedWeaponCombatantPart : public Combatant {
public:
    using Combatant::Combatant;
    Vec3 position() const final { return combatantPosition(); }
    void velocity(Vec3& out) const final { out = Vec3(); }
    bool isMoving() const final { return false; }

protected:
    virtual Vec3 combatantPosition() const = 0;
};

class DeployedWeapon : public DeployedWeaponCombatantPart, public FormationTag, public WorldObject {
public:
    static constexpr uint32_t kAbandonCheckPeriodMs = 5000;
    static constexpr float kAimTolerance = 0.02617994f;        // 1.5 degrees
    static constexpr float kMortarAimTolerance = 0.00087266f;  // 0.05 degrees
    static constexpr uint32_t kRecoilSprings = 4;
    static constexpr uint32_t kSyncRecordBytes = 41;
    static constexpr uint32_t kJournalAngleIntervalMs = 20;

    DeployedWeapon(Weapon& weapon, uint32_t side, uint32_t force, uint32_t branch, int8_t formationNumber,
                   uint32_t combatantValue);
    // Reads the part's saved block; ok turns false (and the part is not to be
    // used) when the block is cut short or holds what no part can be.
    DeployedWeapon(Weapon& weapon, Stream& s, uint32_t dataVersion, bool& ok);
    // The saved block: tag, combatant, world object, then the part's own fields.
    void save(Stream& s) const;
    // Files from this version on keep whether the piece was moved or turned.
    static constexpr uint32_t kMovementFlagsVersion = 95;
    ~DeployedWeapon() override;

    // ---- State ----
    DeployedWeaponState state() const { return state_; }
    void setState(DeployedWeaponState s) { state_ = s; }
    bool isDeployed() const { return deployed; }
    // Neither abandoned nor knocked out.
    bool isInAction() const override;
    // Above 100 kg without ammunition, truncated.
    bool isHeavy() const;
    Weapon& equipment() const { return *weapon; }
    Soldier* owner() const;

    // ---- Life on the map ----
    // A light piece is set up on the map; a limbered heavy one unlimbers at its owner.
    void deploy();
    // A heavy piece limbers (unforced) or leaves the map (forced); a light one packs up.
    void pack(bool force);
    // The owner lets go; with abandon the piece is left where it stands. True
    // when it is still in action.
    bool detachFromOwner(bool abandon);
    virtual void resetAim();
    virtual float aimTolerance() const { return kAimTolerance; }
    // The mortar starts its fire sequence; other pieces refuse.
    virtual bool beginFire(uint32_t /*delayMs*/, const Vec3& /*target*/) { return false; }
    virtual void fireRound() {}

    // ---- Laying and the per-frame step ----
    // The battle's per-frame call.
    virtual void tick(uint32_t dtMs) { update(int32_t(dtMs)); }
    void update(int32_t dtMs);
    // 0 out of action or already laid, 1 laying, 2 the point lies beyond the
    // traverse limit (a turn of the piece starts unless it is limbered).
    uint32_t aimAt(const Vec3& point);
    void setAimAngles(float traverse, float elevation);
    void turnTo(float heading);
    void turnBy(float angle);
    bool canTraverseTo(const Vec3& point) const;
    void recoil(uint32_t ammunitionType, uint32_t barrel);
    void applyRecoilKick(int32_t barrel, float kick);
    void stepRecoilSprings(uint32_t dtMs);
    float traverse = 0.0f, elevation = 0.0f;
    float traverseToGo = 0.0f, elevationToGo = 0.0f, turnToGo = 0.0f;

    // ---- Placing, towing, pose ----
    // Keeps the piece beside its gunner or behind the vehicle that tows it.
    void followCrew(int32_t dtMs);
    void reset() { followCrew(999999); }
    void placeAtGunner();
    void sinkIntoGroundCover();
    void dropToGround();
    // The muzzle: the model's "muzzle" node, else the piece's position.
    Vec3 muzzlePosition() const;
    // The direction the barrel points in.
    Vec3 barrelDirection() const;
    // How far behind its vehicle the piece is towed, and how much it tilts then.
    float towDistance() const;
    float limberTilt() const;
    // Poses the model's nodes for the traverse, elevation, recoil and tilt.
    void poseModel();
    // The elevation the model is built at (a mortar's tube stands raised).
    virtual float modelElevationOffset() const { return 0.0f; }
    float lastWheelTurn = 0.0f;  // radians the wheels turned in the last placing

    // ---- Hits, knock-out, concealment ----
    void knockOut(Soldier* firer);
    void knockOutByEnergy(Soldier* firer, float energyKj);
    void onBlast(const Explosion& explosion, uint32_t exemptSide, Soldier* firer);
    void onBuildingCollapse(const Vec3& point, uint32_t firstCell, uint32_t lastCell, bool inclusive, bool apply,
                            Soldier* firer);
    // A round strikes the piece: penetrator kind and penetration decide.
    struct RoundStrike {
        uint32_t penetratorType = 0;  // 11 flame; 7 and 8 stop at the surface
        bool explosiveFiller = false;
        uint32_t penetrationClassValue = 0;  // 0..3 and more
        float massKg = 0.0f;
        float speed = 0.0f;       // m/s
        float penetration = 0.0f;  // against the shield's plate
        Soldier* firer = nullptr;
    };
    enum class StrikeResult { Passed, StoppedAtSurface, Glanced, Absorbed };
    StrikeResult takeRoundStrike(RoundStrike& strike, float& speedFactor);
    // Whether a round's stretch meets the piece: its posed model where it has
    // one, else its bounding sphere; the first point met goes to hitPoint.
    bool acceptsRoundContact(const Line& stretch);
    void slump();
    float effectiveBulk() const;
    float sightingRangeFor(float factor, float& fireSignature) const;
    float weatherSightingRangeFor(float& extra) const;
    Vec3 hitPoint;

    // ---- Replication ----
    // The 41-byte sync record.
    void writeState(Stream& s) const;
    uint16_t wireId() const;

    // ---- Combatant answers ----
    uint32_t targetClass() const override { return 1; }
    bool isInsideVehicle() const override;
    uint32_t side() const override { return FormationTag::side; }
    bool isLocalPlayerSide() const override;
    MapCell* mapCell() override;
    uint32_t mapCellIndex() override;
    bool isSheltered() const override { return false; }
    bool isVisibleToPlayer() const override;
    void refreshContactMarker() override {}
    float sightingRange() const override {
        float signature = 0.0f;
        return sightingRangeFor(1.0f, signature);
    }
    float weatherSightingRange() const override {
        float extra = 0.0f;
        return weatherSightingRangeFor(extra);
    }
    Unit* unit() const override { return nullptr; }
    int32_t speedClassCode() const override { return 7; }
    uint32_t carriedItemCount() const override { return 0; }
    uint32_t exposureLevel() const override;
    uint32_t unitVisionClass() const override { return 2; }
    bool isTargetFor(uint32_t side, bool flag, uint32_t weaponRow) const override;
    bool isDeployedWeapon() const override { return true; }
    DeployedWeapon* asDeployedWeapon() const override { return const_cast<DeployedWeapon*>(this); }
    uint64_t contactOrderId() const override { return wireId(); }

    // ---- World object answers ----
    ObjectKind kind() const override { return ObjectKind::CrewWeapon; }
    bool pickQuery(PickKey key, uint32_t& out) override;

    Vec3& place() { return WorldObject::position; }
    const Vec3& place() const { return WorldObject::position; }

    // The journal's last postings (time 0: never).
    struct JournalSnapshot {
        float traverse = 0.0f, elevation = 0.0f;
        uint32_t traverseTime = 0, elevationTime = 0, orientationTime = 0;
        Vec3 position;
        bool positionPosted = false;
        Quaternion orientation;
        const Soldier* owner = nullptr;
        bool ownerPosted = false;
        DeployedWeaponState state = DeployedWeaponState::Ready;
        bool statePosted = false;
    };
    JournalSnapshot posted;
    bool movedInPlay = false;
    bool turnedInPlace = false;
    PeriodicTimer fireTimer;
    PeriodicTimer abandonTimer;
    std::array<DampedSpring, kRecoilSprings> recoilSprings;

protected:
    // A part with no weapon behind it, for stand-ins in the battle's own tests
    // that only take the per-frame call.
    DeployedWeapon();
    Vec3 combatantPosition() const override { return WorldObject::position; }
    void startTimers();
    void postStateRecord();
    void postJournal();
    // The crew's share of a full crew, 0.1 without an owner.
    float crewFactor() const;

    Weapon* weapon = nullptr;
    bool deployed = false;
    DeployedWeaponState state_ = DeployedWeaponState::Ready;

private:
    friend class DeployedWeaponSync;
    DeployedWeapon(Weapon& weapon, const FormationTag& tag, Stream& s, uint32_t dataVersion, bool& ok);
    void readBlock(Stream& s, uint32_t dataVersion, bool& ok);
    Vec3 cellCacheFor{-9994.0f, -9993.0f, -9992.0f};
    MapCell* cellCache = nullptr;
};

// A weapon's sync record as read from the wire, before it is applied.
struct DeployedWeaponSyncRecord {
    uint16_t weaponId = 0;
    uint8_t state = 0;  // 7 bits
    bool deployed = false;
    float traverse = 0.0f, elevation = 0.0f;
    Vec3 position;
    Quaternion orientation;
    uint16_t ownerId = 0;
};
enum class SyncApply { Applied, CutShort, BadValues, UnknownWeapon, OtherSide };
// Reads all 41 bytes (false when the stream ends inside them); the values are
// not yet checked.
bool readDeployedWeaponSync(Stream& s, DeployedWeaponSyncRecord& out);
// Reads one record and applies it to the weapon of its identifier when that
// weapon has a world part of the sender's side; the record is consumed whatever
// the outcome, so the records after it stay in step.
SyncApply applyDeployedWeaponSync(Stream& s, uint32_t senderSide);
// The state-sync message's part for the crew-served weapons: two groups, each
// a u16 count and its records. False when the message is cut short or counts
// more records than it holds.
bool applyDeployedWeaponSyncGroups(Stream& s, uint32_t senderSide);
// The world part of the weapon of an identifier (null for 0, none, unknown or
// a weapon without one).
DeployedWeapon* weaponByIdWorldPart(uint64_t id);
