// How well a soldier lays his weapon: the range error he makes (and how a
// recent shot at nearly the same place from nearly the same spot corrects it),
// the wobble of the lead on a moving target, the angular dispersion his
// training, state and weapon allow, the shot history behind the correction,
// and where the weapon's muzzle is. The errors are drawn on a new aim and kept
// for the rest of the burst, so a burst walks around one error.
//
// The functions take what they read of the weapon, the sight and the vehicle
// as plain values: those live on higher floors, and the caller reads them.
#pragma once

#include <cstdint>
#include <deque>

#include "core/math/quaternion.h"
#include "core/math/uniform_source.h"
#include "core/math/vec3.h"
#include "soldiers/soldier.h"

// ---- The soldier level's aiming columns ----
float aimRangeErrorBase(uint32_t level);   // 0.8 for a recruit .. 0.2 for the best
float aimLeadWobbleBase(uint32_t level);   // 0.5 .. 0.15
float aimDispersionBase(uint32_t level);   // 2 .. 0.6

// ---- Shot history ----
constexpr size_t kShotHistoryLimit = 25;
// The factor that marks a shot at a support asset (an aircraft) rather than
// an aimed shot.
constexpr float kSupportShotMarker = -99999.0f;
inline bool isSupportShotMarker(const ShotRecord& r) { return r.factor == kSupportShotMarker; }
// Pushes the newest record to the front and drops the oldest beyond the limit.
void pushShotRecord(std::deque<ShotRecord>& history, const ShotRecord& record);
// A shot at a support asset: its identifier (0 for none) and the time.
void pushSupportShotMarker(std::deque<ShotRecord>& history, int64_t assetId, uint32_t nowMs);
// Markers of shots at the asset whose time plus the window is not before now.
int32_t countRecentSupportShots(const std::deque<ShotRecord>& history, int64_t assetId, int32_t windowMs,
                                uint32_t nowMs);
// Whether a soldier leaves an aircraft he has lately fired at to others: he
// fired at it within the last 5 s, or twice within the last 15 s.
bool firedAtSupportRecently(const std::deque<ShotRecord>& history, int64_t assetId, uint32_t nowMs);

// ---- Range error ----
struct RangeErrorInputs {
    uint32_t level = 2;
    bool fixedCellTarget = false;     // a target of kind 5 is ranged exactly
    float sightRangeErrorScale = 1.0f;
    float shooterMoveWeight = 1.0f;   // how much the shooter's own move spoils a correction
    float aimMoveWeight = 1.0f;       // how much a move of the aim point spoils it
    bool marksmanWithIronSights = false;  // sight class 0, a marksman, a carried direct-fire small arm
    bool engagementPending = false;
    float historyChance = 0.0f;       // the weapon's chance to learn from a shot
    bool indirectWeapon = false;
    bool nearOwnTargetReference = false;
    bool staticVehicleMount = false;
};
// The spread of the range factor (0: exact) for an aim at `aim` from `position`.
float rangeErrorSpread(const RangeErrorInputs& in, const std::deque<ShotRecord>& history, const Vec3& position,
                       const Vec3& aim);

// The range factor for a new aim: 1 + r, or its reciprocal with chance 1/2,
// r the smaller of two draws times the spread; kept inside the round's range
// window at the given distance.
float drawRangeFactor(float spread, float distance, float minRange, float maxRange, UniformSource& draws);

// ---- Lead wobble ----
// The half-width of the wobble on the lead from the sight's limit and the level.
float leadWobbleSpread(float sightLeadWobbleLimit, uint32_t level);
float drawWobbleFactor(float sightLeadWobbleLimit, uint32_t level, UniformSource& draws);
// The aim point moved ahead of a target moving at `velocity` (m/s) by the
// flight time, the lead scaled by the wobble factor.
Vec3 ledAimPoint(const Vec3& aim, const Vec3& velocity, uint32_t flightTimeMs, float wobbleFactor);

// ---- Dispersion ----
struct DispersionInputs {
    uint32_t level = 2;
    float unitBurstFactor = 1.0f;     // of the unit's condition
    // Weapon mounted on a vehicle.
    bool vehicleMounted = false;
    bool weaponAutomatic = false;     // its class fires bursts
    float rateOfFire = 0.0f;          // rounds per minute
    // Carried weapons.
    bool stabilised = false;
    uint32_t postureFireClass = 0;    // 1 braced, 2 awkward, 3 cannot fire from this posture
    bool deployed = false;
    bool aimedSingleShot = false;
    bool hasSight = false;
    bool marksmanDirectSmallArm = false;
    bool untrainedAntitank = false;   // an antitank weapon in untrained hands
    float unitPressure = 0.0f;        // 0..100
    bool wounded = false;
    bool engagementPending = false;
    bool insideBusyVehicle = false;   // moving, about to move, or laying its gun
    bool minimumDispersion = false;
    // The target.
    uint32_t targetKind = 0;
    bool targetInVehicle = false;     // a soldier inside a vehicle
    bool targetInBuilding = false;
};
// The angular error in radians. With `randomise` the share R and the posture
// extra are drawn; without, R is 1/2 and the extra its middle.
float dispersionAngle(const DispersionInputs& in, bool randomise, UniformSource* draws);

// The rotation of a new aim's error: the dispersion angle as yaw, and a
// pitch of 0.15 of it, each to a side drawn at even odds.
Quaternion drawDispersionRotation(float angle, UniformSource& draws);
// The aim point moved by the error: the line from the muzzle to the solved aim
// turned by the rotation and kept at the length of the undispersed line.
Vec3 disperseAim(const Vec3& muzzle, const Vec3& solvedAim, float undispersedLength, const Quaternion& rotation);

// A new shot into the soldier's history: with the weapon's history chance an
// aimed shot (his position, the aim, his range factor); a shot at a support
// asset as its marker when his weapon is missing or a launcher.
void recordShotHistory(Soldier& soldier, const Vec3& aim, float historyChance, bool supportTarget,
                       int64_t supportAssetId, bool markSupportShot, uint32_t nowMs, UniformSource& draws);

// ---- Where the weapon is ----
struct WeaponNodeFrame {
    Vec3 position;
    Vec3 direction;
    bool found = false;
    // The node was missing and the model's root stands in: the firing code
    // then points the muzzle from the soldier to the target. Kept per call, so
    // one soldier's missing node never bends another's shot.
    bool fallback = false;
};
// A node of a vehicle's weapon mount: kept within 10 m of the vehicle; a
// missing node falls back (when allowed) to the model root raised 2 m.
WeaponNodeFrame vehicleWeaponNodeFrame(bool nodeFound, const Vec3& node, const Vec3& nodeDirection,
                                       const Vec3& vehiclePosition, const Vec3& rootPosition, const Vec3& rootXAxis,
                                       bool allowFallback);
// A node of the weapon in the soldier's hands: kept within 3 m of him.
WeaponNodeFrame handWeaponNodeFrame(const Vec3& node, const Vec3& nodeDirection, const Vec3& soldierPosition);

// ---- Facing the target ----
// The aim bearing less the heading, wrapped into [-pi, pi].
float aimBearingOffset(const Vec3& from, float heading, const Vec3& aim);
// Beyond 40 degrees one way (positive offsets) or 25 the other the soldier must turn to aim.
bool needsTurnToAim(float bearingOffset);
// Outside -20 .. 35 degrees the soldier turns before firing.
bool turnsBeforeFiring(float bearingOffset);
