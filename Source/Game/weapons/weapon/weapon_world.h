// What a weapon needs of its owner and the battle when it fires, is drawn or
// is laid. The battle installs it while it exists; without it a weapon fires
// into nothing (no launch, no noise, no dust), is drawn nowhere and takes its
// owner to stand at the origin facing +x.
#pragma once

#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vec3.h"

class Item;
class ModelInstance;
class Soldier;
class Vehicle;
class Weapon;
struct FireRecord;

// How a soldier holds the item in its hands: pose 0 means it is not held in
// a way that poses the model.
struct HoldPose {
    uint32_t pose = 0;
    bool clipOut = false;    // the magazine is out: the "clip" node is hidden
    float hatchAngle = 0.0f; // radians the "hatch" node turns by (0: left as modelled)
};

// The soldier's posture code for which a bipod stands folded up.
constexpr uint32_t kPostureBipodDown = 2;

// A dust cloud thrown up at the muzzle.
struct MuzzleDust {
    Vec3 position;
    Vec3 direction;       // unit
    float size = 0.0f;
    float jitter = 0.0f;  // the direction's random spread
    float lifeScale = 1.0f;
    bool dense = false;
};

class WeaponWorld {
public:
    virtual ~WeaponWorld() = default;

    // ---- The owner ----
    // The owner's position and orientation; false when it has none to give.
    virtual bool ownerFrame(const Soldier&, Vec3& position, Quaternion& orientation) const {
        position = Vec3();
        orientation = Quaternion::identity();
        return true;
    }
    virtual uint32_t postureCode(const Soldier&) const { return 0; }
    virtual bool isSheltered(const Soldier&) const { return false; }
    virtual HoldPose holdInfo(const Soldier&, const Item&) const { return {}; }
    // Whether the soldier holds this weapon in its hands (and not only carries it).
    virtual bool isHeldWeapon(const Soldier&, const Weapon&) const { return false; }
    // Poses the model on the soldier's skeleton and draws it: in the hands for
    // bone 0, else on the bone given (the back); false when the skeleton cannot
    // pose it.
    virtual bool poseFromSkeleton(const Soldier&, ModelInstance&, bool /*flag*/, float /*alpha*/,
                                  uint32_t /*bone*/) const {
        return false;
    }
    // The id of a named bone of the soldiers' skeleton (0: none).
    virtual uint32_t boneId(const char*) const { return 0; }
    // The owner is braced for a posture: in a vehicle that cannot move, or on
    // foot with cover no higher than the posture.
    virtual bool ownerIsBraced(const Soldier&, uint32_t /*posture*/) const { return false; }
    // The owner sits in a vehicle that keeps him inside.
    virtual bool ownerKeptInVehicle(const Soldier&) const { return false; }
    // The owner's role aims carefully at long range.
    virtual bool ownerAimsLongRange(const Soldier&) const { return false; }
    // The owner's unit heads for a waypoint within 20 m that is not flagged.
    virtual bool ownerHasNearWaypoint(const Soldier&) const { return false; }
    // The owner's unit has a soldier serving this weapon (and the owner is on foot).
    virtual bool ownerTeamServes(const Soldier&, const Weapon&) const { return false; }
    // The owner belongs to this machine's side while network play runs: the
    // peer learns of its shots from the fire itself, not the journal.
    virtual bool ownerIsLocalInNetworkPlay(const Soldier&) const { return false; }

    // ---- The battle ----
    // The level of detail at a point over the weapons' six distance bands.
    virtual int32_t lodIndexAt(const Vec3&) const { return 0; }
    virtual uint32_t gameTimeMs() const { return 0; }
    // The battle takes the shot and launches it as a projectile.
    virtual void launchShot(FireRecord&&) {}
    // Every soldier hears of a back-blast of the code at the point.
    virtual void noticeBackBlast(uint32_t /*code*/, const Vec3& /*point*/, const Soldier& /*firer*/) {}
    // A gun mounted on the vehicle fired from the muzzle point: the men riding
    // it near the muzzle feel the blast of the strength (1..3).
    virtual void firingBlast(uint32_t /*strength*/, const Vec3& /*point*/, const Vehicle& /*vehicle*/) {}
    virtual void reportShotNoise(const Soldier&, float /*loudness*/) {}
    // The surface class under a point and the dust the class throws up (0: none).
    virtual uint32_t surfaceClassAt(const Vec3&) const { return 0; }
    virtual float dustAmount(uint32_t /*surfaceClass*/) const { return 0.0f; }
    virtual float groundHeight(float, float) const { return 0.0f; }
    virtual void emitMuzzleDust(const MuzzleDust&) {}
    // The elevation (radians) the weapon's crew station in the vehicle aims its
    // muzzle at, and whether the vehicle is a tank or other armour (whose
    // crews take longer to lay on a target close by); false when the vehicle
    // cannot say.
    virtual bool stationMuzzleGoal(const Vehicle&, const Weapon&, float& /*elevation*/, bool& /*fixedKind*/) const {
        return false;
    }

    virtual bool vehiclePosition(const Vehicle&, Vec3& /*position*/) const { return false; }
    // The largest calibre (mm) the vehicle's type counts as small (0: none given).
    virtual float vehicleSmallCalibreLimit(const Vehicle&) const { return 0.0f; }
    // How fast the vehicle's crew works the weapon (its component rate factor).
    virtual float vehicleRateFactor(const Vehicle&, const Weapon&) const { return 1.0f; }
    // The battle's ambient light (1 full daylight) and the dust a surface class shows.
    virtual float ambientLight() const { return 1.0f; }
    virtual float dustSignature(uint32_t /*surfaceClass*/) const { return 0.0f; }
    // A puff of powder smoke leaving the muzzle.
    virtual void emitMuzzleSmoke(const Vec3& /*point*/, const Vec3& /*velocity*/, uint32_t /*lifeMs*/,
                                 float /*size*/, float /*growth*/) {}
    // The flash of a shot: a gun's blast (large) or a small arm's flash, of the strength.
    virtual void spawnMuzzleFlash(const Vec3& /*point*/, const Vec3& /*direction*/, float /*strength*/,
                                  bool /*large*/, const Soldier* /*owner*/) {}
    // A vehicle-mounted launcher may fire any round: the vehicle has no route
    // points, no unit with members holds it except while dismounting, and its
    // turret station is not ready.
    virtual bool vehicleFreesLauncher(const Vehicle&) const { return false; }

    // ---- Map cells ----
    // The cell allows the weapon only from an upper storey.
    virtual bool cellNeedsUpperStorey(uint32_t /*cell*/, const Weapon&) const { return false; }
    // The cell of a point; false outside every cell.
    virtual bool cellAt(const Vec3&, uint32_t& /*cell*/) const { return false; }
    virtual Vec3 cellPosition(uint32_t /*cell*/) const { return Vec3(); }
};
extern WeaponWorld* weaponWorld;
// The installed world, or a quiet one that answers with the defaults above.
WeaponWorld& currentWeaponWorld();
