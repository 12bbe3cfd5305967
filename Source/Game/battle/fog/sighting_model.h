// The sighting model's arithmetic, apart from the battle it runs over: the
// optics classes, one observer's eyes and record, the working record of one
// observer's test of one object and the chance that the test succeeds, the
// share of a team that pre-battle intelligence reports, and the choice of a
// model's level of detail by distance.
#pragma once

#include <array>
#include <cstdint>

#include "core/math/vec3.h"
#include "map/sight/target_ref.h"

class Soldier;
class Vehicle;

// One optics class: how its line of sight treats smoke (the smoke mode), and
// how far daylight carries for it (full light up to the first distance, then
// fading to the ambient light at the second; both 0: the ambient light only).
struct SightClassRow {
    uint32_t smokeMode = 2;
    uint8_t ignoresLight = 0;
    float fullLightDistance = 0.0f;
    float fadeDistance = 0.0f;
};
inline constexpr uint32_t kSightClassCount = 10;
extern const std::array<SightClassRow, kSightClassCount> sightClassTable;
// Classes outside the table read row 0.
const SightClassRow& sightClassRow(uint32_t sightClass);
// The optics class of a plain look where no sight is named (the computer
// player's quick look, an eye made without a device). The sighting pass takes
// each eye's class from its device's vision kind instead: the naked eye's
// device gives class 0, which reaches as far and is as well lit by day.
inline constexpr uint32_t kNakedEyeSightClass = 1;

// One viewing direction of an observer.
struct ObserverEye {
    float directionOffset = 0.0f;  // radians, added to the heading
    float halfWidth = 3.14159265f;  // radians
    float newRangeFactor = 1.0f;    // for objects not known before the pass
    float knownRangeFactor = 1.0f;  // for known objects
    float fieldFactor = 1.0f;
    uint32_t sightClass = kNakedEyeSightClass;
};

// One member of a team as the sighting pass sees him. The team's first record
// stands for the team: its position is the eye point of the whole pass.
struct ObserverRecord {
    static constexpr uint32_t kMaxEyes = 8;
    uint8_t stateFlag = 0;  // his state lets him use binoculars
    uint8_t lowState = 0;   // he is busy fighting
    uint8_t moving = 0;
    uint8_t closedUp = 0;   // inside an armoured vehicle, hatches shut
    uint32_t activityClass = 0;
    uint32_t side = 0;
    float heading = 0.0f;
    Vec3 position;
    uint32_t heightClass = 2;
    TargetRef target{kTargetNoneWanted};  // what he aims at; kind 8 or above: nothing
    float attention = 1.0f;
    float hearing = 1.0f;
    Vehicle* vehicle = nullptr;
    float vehicleSpeed = 0.0f;  // m/s, while he rides
    Soldier* speaker = nullptr;  // who calls out a sighting; cleared after the first
    uint32_t eyeCount = 0;
    std::array<ObserverEye, kMaxEyes> eyes{};
};

// One observer's test of one object through one eye.
struct SightingQuery {
    // From the observer.
    uint8_t stateFlag = 0, lowState = 0, moving = 0;
    uint8_t ignoresLight = 0;
    uint32_t activityClass = 0;
    bool observerInVehicle = false;
    float observerVehicleSpeed = 0.0f;
    // The object and the test.
    uint8_t targetMoving = 0;
    uint8_t hullDown = 0;
    float distance = 0.0f;
    float range = 0.0f;
    float nearRange = 0.0f;
    float rangeFactor = 1.0f;
    float fieldFactor = 1.0f;
    float visibility = 1.0f;
    float bearingFactor = 1.0f;
    float lightFactor = 1.0f;
    uint8_t known = 0;   // a contact before this pass
    uint8_t recent = 0;  // known, or lost or heard lately
    float ambientLight = 1.0f;
    float draw = 0.0f;
    float attention = 1.0f;
    float bestChance = 0.0f;
    uint8_t identified = 0;

    // The chance in [0, 1] that the observer makes the object out: falling
    // along straight lines with the distance, raised for a moving object,
    // lowered for a hull-down one, by the visibility and the bearing.
    float detectionChance() const;
    // At least detectionChance(), and quicker to work out: the pass weighs a
    // draw against it before it needs the chance itself.
    float detectionChanceCeiling() const;
    // A ceiling at most this lies within 3 % above the chance of an object
    // not known before, at either steepness: there a draw below the ceiling
    // is seldom above the chance, and the pass need not work the chance out
    // to turn it away.
    static constexpr float kTightChanceCeiling = 0.024f;

private:
    // The base visibility v of the observer and object.
    float observerVisibility() const;
    // The share p the chance is made from and the curve's steepness; false
    // when the object lies beyond the reach (the chance is 0).
    bool chanceTerms(float& p, float& steepness) const;
};

// How well an observer looks toward a bearing D (radians, |D| <= pi) off his
// heading: 1 straight ahead, less for a closed-up or moving observer.
float sightingBearingFactor(float bearingOffset, bool closedUp, bool moving);
// The share of full light at the distance for the optics class.
float sightingLightFactor(const SightClassRow& row, float distance, float ambientLight);
// How far one sees (metres) under a mission weather row, or under its clear
// variant. The mission's weather table sits above the battle and installs the
// lookup; without one every row reads as clear weather's 20 km.
using WeatherVisibilityLookup = float (*)(int32_t weatherRow, bool clear);
void installWeatherVisibilityLookup(WeatherVisibilityLookup lookup);
float missionWeatherVisibility(int32_t weatherRow, bool clear);
// Counts the installations of the lookup, so that reaches kept from the old
// one are known to be stale.
uint32_t weatherVisibilityGeneration();

// How far an optics class sees under the mission's weather (metres): a class
// that ignores light sees as far as clear weather lets it, any other as far
// as the weather lets it times the ambient light. With clamp the answer is at
// least the class's fade distance and at most the visibility it started from.
float visualRangeForClass(const SightClassRow& row, float weatherVisibility, float clearVisibility, float ambientLight,
                          bool clamp);
// An angle brought into [-pi, pi].
float wrapSightingAngle(float a);

// The chance that pre-battle intelligence reports one soldier of a team of
// teamSize, so that the whole team is reported with the chance share.
float intelligenceSoldierChance(float share, uint32_t teamSize);

// The level of detail of a model at scaled distance x from its thresholds
// (ascending): the first one at least x, count when none is; a found one is
// raised while picking or drawing the alternate view when bump is set; the
// coarse rule takes lower settings one step further.
struct LodChoice {
    bool bump = false;
    bool pickingOrAlternateView = false;
    bool coarse = false;
    uint32_t renderingSetting = 3;
};
int32_t lodIndexForScaledDistance(uint32_t count, const float* thresholds, float x, const LodChoice& choice);
