// What threatens a vehicle and how its crew points its weapons between
// engagements: the threat list built from what the crew knows (its team's
// contacts and the vehicle's memory of who fired at it), each threat rated by
// how dangerous it is at its range and how well the vehicle can answer it; the
// score of a bearing for a turret or mount scanning for threats; the reload
// time of a mounted weapon; and the vehicle's reaction to the threats it
// cannot answer (the hull turns to face them).
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"
#include "map/sight/target_ref.h"
#include "weapons/tables/weapon_table.h"

class Vehicle;
class Weapon;
class CrewStation;

// One entry of a threat list.
struct VehicleThreat {
    float bearing = 0.0f;   // world, radians in [0, 2 pi)
    int32_t level = 0;      // how dangerous it is at this range, lowered with age
    int32_t answer = 0;     // how well this vehicle's weapons reach it
    bool seen = false;      // known now, not only remembered
    Vec3 position;
    TargetRef source;
};

// The value of a range record at a distance: bands below 50, 150, 300, 600,
// 1200, 2400 m and beyond.
int32_t rangeBandValue(const RangeRecord& record, float metres);
// The weapon's range record against a target class (nothing for a class
// outside the table).
const RangeRecord& weaponRangeRecord(const Weapon& weapon, uint32_t targetClass);
// The component-wise best of the range records of the vehicle's working
// weapons against the target class.
RangeRecord vehicleWeaponEffect(const Vehicle& vehicle, uint32_t targetClass);

// What the age of a remembered shooter takes off: 0 up to 20 s, 1 above 20 s,
// 2 above 60 s. A memory older than this is forgotten.
int32_t memoryAgePenalty(uint32_t ageMs);
constexpr uint32_t kThreatMemoryMs = 120000;

// The vehicle's threats: its crew's contacts (known now) and the shooters it
// remembers (levels lowered by their age; forgotten ones leave the memory).
void collectVehicleThreats(Vehicle& vehicle, std::vector<VehicleThreat>& out);

// Threat classes of the reaction: dangerous (reaches the vehicle, cannot be
// answered), minor (reaches it, answered weakly), or neither.
enum class ThreatClass { Ignored, Minor, Dangerous };
ThreatClass classifyThreat(const VehicleThreat& threat);

// The bearings a location scans (relative to its parent, radians): a full
// circle (half-arc 180 degrees or more) in 25 steps from 0; else an odd count
// n = max(3, ceil(2h / 15 + 0.99)) from centre - h to centre + h.
std::vector<float> scanBearings(float centreDegrees, float halfArcDegrees);
// The scan step nearest the location's current angle (relative to its parent,
// radians): on a full circle the index of 25 steps wraps to 0.
int32_t stayStep(float centreDegrees, float halfArcDegrees, float currentAngle);

// The score of pointing a location at bearing `a` (relative to its parent;
// the world bearing is parentHeading + a): without threats a turret or mount
// prefers its rest centre (0.34 there, 0.05 less per radian off it) and the
// hull scores 0; with threats only a bearing within 20 degrees of one scores,
// 0.1717 to 0.34 by the threat's level and how far the bearing lies from the
// rest direction.
float scoreBearing(bool hull, float centreRadians, float hullHeading, float parentHeading, float a,
                   const std::vector<VehicleThreat>& threats);

// Whether the vehicle holds rounds of `type` for the weapon: loaded in it, on
// the racks or carried.
bool vehicleHoldsRound(const Vehicle& vehicle, const Weapon& weapon, uint32_t type);
// The round of the weapon the vehicle holds for the target: the most piercing
// against armour (0 when none pierces), the most explosive otherwise; 0 when
// none is held.
uint32_t chooseRound(const Weapon& weapon, const Vehicle& v, bool armoured);
// The bearing from one point to another on the map, 0..2 pi.
float worldBearing(const Vec3& from, const Vec3& to);

// The reload time (ms) of a mounted weapon's load for the crewman who loads it.
struct ReloadInputs {
    bool mortar = false;            // 1000 ms
    bool instant = false;           // a flame gun: 1 ms
    bool launchedWarhead = false;   // a launcher of launched warheads: 32000 ms before the divisor
    float calibreMm = 0.0f;         // of the default round
    int32_t roundsPerLoad = 1;
    float componentFactor = 1.0f;   // the mount's reload factor (0 reads 1)
    uint32_t loaderLevel = 2;       // 0..5; 2 for an empty station
    bool gunnerLoadsOwnGun = false; // adds 6000 ms
};
uint32_t vehicleReloadTimeMs(const ReloadInputs& in);
// The inputs of the weapon of component `component` loaded by the station's
// crewman (null: nobody, level 2).
ReloadInputs reloadInputsOf(const Vehicle& vehicle, int32_t component, const CrewStation* loader);

// The scan of a turret or mount (not the hull) for its crewman: the best
// bearing for it (relative to its parent, radians) and that bearing's score;
// false when it already points best, or another crewman has it in hand.
bool bestScanBearing(const Vehicle& vehicle, int32_t location, const std::vector<VehicleThreat>& threats,
                     float& outBearing, float& outScore);

// Every few seconds the vehicle answers the threats it cannot answer itself:
// its dischargers fire at men close by or lay smoke toward the danger; a
// vehicle that may move drives away from it to a hidden cell nearby; one that
// stands with nowhere to go turns its hull to face the first of them.
void reactToThreats(Vehicle& vehicle, uint32_t elapsedMs);
// Whether a man at `man` stands close enough to the vehicle at `vehicle` to
// draw the dischargers' close-defence fire: within 18 m, in three dimensions.
bool withinCloseDefence(const Vec3& vehicle, const Vec3& man);

// The hull's wait after a turn slice (ms): 1250, longer for a slow turret
// (15 / rate x 1250 below 15 degrees a second, at most 2500).
uint32_t hullTurnDelayMs(const Vehicle& vehicle);
// The hull turns for at most this long before the crew looks again.
constexpr uint32_t kHullTurnSliceMs = 3000;
// The hull turn a threat asks of the driver, in longer slices.
constexpr uint32_t kFacingTurnSliceMs = 6000;
// The reaction timer's period.
constexpr uint32_t kThreatReactionPeriodMs = 8000;

// ---- Shots at the vehicle (Vehicle::noteShooter) ----

// How long until the vehicle reacts to its threats next (ms): the next turn of
// its period, or sooner when a shot brought the reaction forward.
uint32_t threatReactionWaitMs(const Vehicle& vehicle, uint32_t now);
// A shot is noted only when the reaction is further off than the owner's
// reaction time less 1250 ms: 4750, 2750, 1500, 1000, 750, 500 ms for levels
// 0 to 5.
constexpr uint32_t kShooterNoteMarginMs = 1250;
constexpr uint32_t kHighestSoldierLevel = 5;
uint32_t shooterNoteLimitMs(uint32_t level);
// An unseen shooter is noted only when the owner saw him within this long.
constexpr uint32_t kShooterSightingMs = 60000;
// A shooter whose danger at his range is below this is not remembered.
constexpr int32_t kRememberedShooterLevel = 2;
// The reaction follows a shot after the time its round takes (at the speed,
// m/s) over the distance beyond 1000 m, and after 1000 ms at least.
constexpr float kShotReactionFreeRange = 1000.0f;
constexpr uint32_t kShotReactionLeastMs = 1000;
uint32_t shotReactionDelayMs(float distance, float speed);
