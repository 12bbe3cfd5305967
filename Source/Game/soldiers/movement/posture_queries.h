#pragma once
// The choices behind a soldier's firing posture and cover level, kept apart
// from the soldier so that each rule can be tried on plain numbers.
#include <cstdint>

#include "core/math/vec3.h"

class Soldier;
class Weapon;
class WorldObject;

// What the posture choice asks of the soldier's weapon. The weapons floor
// installs one; without it every posture counts as one the weapon fires from.
class WeaponPostureSource {
public:
    virtual ~WeaponPostureSource() = default;
    // 1 braced, 2 awkward, 3 cannot fire from the posture (0 standing, 1 kneeling, 2 prone).
    virtual uint32_t postureFireClass(const Weapon& weapon, uint32_t posture) const = 0;
};
void installWeaponPostureSource(const WeaponPostureSource* source);
const WeaponPostureSource* weaponPostureSource();

// How much of a riding soldier his vehicle shows (0..2). The vehicles floor
// installs one; without it a rider counts by his posture like a man on foot.
class RidingExposureSource {
public:
    virtual ~RidingExposureSource() = default;
    virtual uint32_t occupantExposureLevel(const WorldObject& carrier, const Soldier& rider) const = 0;
};
void installRidingExposureSource(const RidingExposureSource* source);
const RidingExposureSource* ridingExposureSource();

// What a blast's reach asks of the battle: the vehicles a soldier rides and
// the line from him to the blast. The battle installs one; without it every
// line is clear.
class BlastShelterSource {
public:
    virtual ~BlastShelterSource() = default;
    // The rider's station keeps him inside the hull.
    virtual bool stationShelters(const WorldObject& carrier, const Soldier& rider) const = 0;
    virtual bool isStaticVehicle(const WorldObject& carrier) const = 0;
    virtual bool isArmoured(const WorldObject& carrier) const = 0;
    // Vehicles and objects across the line: 0 none, 1 some, 2 an armoured vehicle.
    virtual uint32_t lineObstruction(const Vec3& from, const Vec3& to) const = 0;
};
void installBlastShelterSource(const BlastShelterSource* source);
const BlastShelterSource* blastShelterSource();

// Eye heights above the feet by posture.
constexpr float kStandingEyeHeight = 1.6f, kKneelingEyeHeight = 1.25f, kProneEyeHeight = 0.35f;
// The weapon must clear the ground ahead by this much.
constexpr float kFiringClearance = 0.15f;
// Ground samples along the heading, 1..6 m out.
constexpr uint32_t kFiringGroundSamples = 6;
inline float eyeHeightOfPosture(uint32_t posture) {
    return posture == 0 ? kStandingEyeHeight : posture == 1 ? kKneelingEyeHeight : kProneEyeHeight;
}

// The lowest posture whose eye clears the highest ground ahead (plus the
// clearance): 2 prone, 1 kneeling, 0 when only standing (or nothing) is left.
uint32_t lowestClearingPosture(float feetHeight, float highestGroundAhead);

struct FiringPostureInput {
    uint32_t desired = 0;
    bool checkTerrain = false;
    bool checkWeapon = false;
    // Filled when checkTerrain or checkWeapon asks for them.
    uint32_t coverLevel = 2;
    float feetHeight = 0.0f;
    float highestGroundAhead = -1e30f;  // without the clearance
    bool hasWeapon = false;
    uint32_t fireClass[3] = {1, 1, 1};  // by posture
};

// The posture that lets the weapon fire over the ground in front, given the
// wish: lowered no further than the cover allows, raised until the eye clears
// the ground ahead, and moved to a posture the weapon can fire from.
uint32_t chooseFiringPosture(const FiringPostureInput& in);

// Where the cover of a tile around a soldier stands: the exposure classes of
// the tile and of its edge toward the threat, and whether the tiles one step
// ahead and one step behind exist and give cover.
struct CoverNeighbourhood {
    uint32_t tileExposure = 2;
    uint32_t edgeExposure = 2;
    bool aheadInside = false;
    bool aheadCovers = false;
    bool behindInside = false;
    bool behindCovers = false;
};
// 0 covered, 1 partly, 2 exposed.
uint32_t coverLevelOf(const CoverNeighbourhood& n);
