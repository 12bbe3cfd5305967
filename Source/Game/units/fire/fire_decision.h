// The fire decision: for one weapon in one soldier's hands, which of a list of
// candidate targets to engage and with which ammunition type. Every (candidate,
// ammunition) pair is rated through the fuzzy rule base from four inputs (rounds
// at hand, hit chance, the candidate's threat, the effect of a burst), compared
// with a threshold that depends on the shooter's situation, and the best pair
// the shooter can see is returned.
//
// The decision lives with the units but reads soldiers, weapons, vehicles and
// the map, which sit on higher floors: it asks them through FireWorld, which the
// battle installs. The pair's effect estimate is in fire_effect.h.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"
#include "map/sight/target_ref.h"
#include "units/supply/ammo_tally.h"

class Soldier;
class Unit;
class Weapon;

// Situation codes of the query beside the TargetRef kinds of the unit's own target.
enum FireSituation : int32_t {
    kFireSituationCommandCell = 3,       // 3, 4, 5: the unit fires on a cell it was told to
    kFireSituationLevelRule = 8,         // 8, 9: the threshold of the shooter's level
    kFireSituationLevelRuleEager = 9,
    kFireSituationCounted = 10,
    kFireSituationNone = 11,
    kFireSituationMovingSlow = 13,       // 13..15: firing on the move, by speed class
    kFireSituationMovingMedium = 14,
    kFireSituationMovingFast = 15,
};

struct FireQuery {
    Soldier* shooter = nullptr;
    int32_t situation = kFireSituationNone;
    bool restrained = false;
    bool commandedFire = false;
    int32_t visionClass = 0;
    Weapon* weapon = nullptr;
    Vec3 position;
    uint32_t mount = 0;  // 0 carried, 1 set up; vehicle: 2 other, 3 turret, 4 hull
    AmmoTally ammunition;
    const TargetRef* currentTarget = nullptr;
    const std::vector<TargetRef>* candidates = nullptr;
};

struct FireChoice {
    TargetRef target;
    uint32_t ammunitionType = 0;
    float score = 0.0f;  // 0..1, higher is better
};

enum class FireResult : uint32_t { None = 0, HiddenOnly = 1, Visible = 2 };

// ---- What the decision reads of the floors above ----

// The shooter, read once per decision.
struct FireShooterFacts {
    Unit* unit = nullptr;
    bool insideVehicle = false;
    uint32_t heightClass = 1;       // exposure level 0..2
    uint32_t targetClass = 0;       // his vehicle's inside one, else 0
    int32_t building = -1;          // the building of his cell, -1 outside
    uint32_t cell = 0;              // his map cell number
    TargetRef ownTarget;            // whom he engages now (kind 8 or 11: nobody)
    float levelFireThreshold = 1.1f;     // his level's fire threshold
    float computerFireThreshold = 0.0f;  // the computer player's threshold for him
    bool identified = false;        // the enemy has identified him
    bool computerControlled = false;
    uint32_t unitConditionLevel = 0;
    // A facing to measure bearings from: a ready turret inside a vehicle, his
    // unit's commanded facing on foot. Without one, the body is the reference.
    bool hasReferenceFacing = false;
    float referenceFacing = 0.0f;
    Vec3 bodyPosition;              // his vehicle's inside one
    float bodyHeading = 0.0f;
};

// The weapon, read once per decision.
struct FireWeaponFacts {
    int32_t fireKind = 0;          // 0 small arms and guns, 1 other direct fire, 2 indirect
    float burstLength = 1.0f;
    uint32_t sightClass = 0;
    uint32_t launcherKind = 0;
    float switchFactor = 1.0f;
    bool isHeavy = false;
    bool isLongRange = false;
    bool usableInBuilding = true;
    bool aimedSingleShot = false;  // its class fires single aimed shots
};

// One ammunition type as the decision and the effect estimate read it.
struct FireAmmoFacts {
    bool excluded = false;         // smoke and illumination: never rated
    bool antiArmour = false;
    float minRange = 0.0f;
    float maxRange = 0.0f;
    float firstCalibre = 7.62f;    // mm
    float secondCalibre = 0.0f;    // mm
    float fillerMass = 0.0f;       // kg
    uint32_t penetratorType = 0;
    uint32_t projectileClass = 0;  // the projectile kind's class
    uint32_t projectileClassGroup = 0;
    bool projectileClassFlag = false;
    uint32_t blastMode = 0;
    uint32_t volumeCurve = 0;
    float objectFactor = 0.0f;
    bool launchedWarhead = false;
    bool launchedFromGun = false;
    float warheadMissDistance = 0.0f;  // m, launched warheads
    float warheadHitFactor = 0.0f;     // launched warheads against vehicles
    bool certainPenetration = false;
};

// A candidate's firepower against the shooter, one threat level (0..3) per
// distance band, and whom the candidate engages.
struct FireThreatFacts {
    int32_t levels[7] = {};
    enum class Aim : uint8_t { Nobody, Shooter, Other } aim = Aim::Nobody;
    int32_t victimLevels[7] = {};  // the candidate's firepower against his victim
    Vec3 victimPosition;
    Vec3 candidatePosition;
};

// A candidate, read once per decision.
struct FireCandidateFacts {
    Vec3 aimPoint;                 // asked from the firing position
    uint32_t cell = 0;
    int32_t building = -1;         // the building of its cell, -1 outside
    bool staticUnmanned = false;   // vehicles
    bool armoured = false;         // vehicles
    uint32_t vehicleCondition = 0; // vehicles
    uint32_t targetClass = 0;      // vehicles
    uint32_t armourGrade = 0;      // vehicles: 1..3 for armour
    float dispersion = 0.0f;       // the shooter's dispersion angle at it, no draw
    bool othersEngage = false;     // another member of the shooter's unit engages it
};

struct FireEffectInputs;

class FireWorld {
public:
    virtual ~FireWorld() = default;

    virtual FireShooterFacts shooterFacts(const FireQuery&) const { return {}; }
    virtual FireWeaponFacts weaponFacts(const FireQuery&) const { return {}; }
    virtual FireAmmoFacts ammoFacts(const FireQuery&, uint32_t /*type*/) const { return {}; }
    // Asked first, before anything costly about the candidate.
    virtual bool candidateInAction(const TargetRef&) const { return true; }
    virtual FireCandidateFacts candidateFacts(const FireQuery&, const TargetRef&) const { return {}; }
    virtual FireThreatFacts threatFacts(const FireQuery&, const FireShooterFacts&, const TargetRef&) const {
        return {};
    }
    // The target's aim point asked without a shooter and its height class.
    virtual uint32_t plainAimPoint(const TargetRef&, Vec3& out) const {
        out = Vec3();
        return 0;
    }
    // Line of sight from the firing position at the shooter's height class and
    // cell; visibility is 0..1 when asked for.
    virtual bool lineOfSight(const Vec3& /*from*/, uint32_t /*fromClass*/, uint32_t /*fromCell*/, const Vec3& /*to*/,
                             uint32_t /*toClass*/, const uint32_t* /*toCell*/, int32_t /*visionClass*/,
                             float* visibility) const {
        if (visibility) *visibility = 1.0f;
        return true;
    }
    // The random factor a merit is multiplied by (about 1 +- 5 %).
    virtual float meritJitter() const;

    // ---- The effect estimate's questions (fire_effect.cpp) ----
    virtual float visibilityEstimate(const Vec3& /*from*/, const Vec3& /*to*/, uint32_t /*toClass*/,
                                     int32_t /*visionClass*/) const {
        return 0.0f;
    }
    virtual float coverFactor(uint32_t /*cell*/) const { return 0.0f; }
    virtual bool ammunitionSuitsTarget(uint32_t /*type*/, const TargetRef&, const Vec3& /*aim*/) const { return false; }
    virtual float rangeErrorSpread(const FireQuery&, const Vec3& /*aim*/, uint32_t /*sightClass*/) const { return 0.0f; }
    // Chance that a round of the type hits a figure of the given size.
    virtual float hitProbability(const FireQuery&, uint32_t /*type*/, float /*range*/, float /*aimError*/,
                                 float /*width*/, float /*height*/, float /*dispersion*/) const {
        return 0.0f;
    }
    virtual float dispersionAt(const FireQuery&, uint32_t /*type*/, float /*range*/) const { return 0.0f; }
    virtual float dispersionToMiss(float /*dispersion*/) const { return 0.0f; }
    virtual float ballisticMissDistance(const FireQuery&, uint32_t /*type*/, float /*range*/, float /*height*/,
                                        float /*spread*/) const {
        return 0.0f;
    }
    virtual float historyChance(const FireQuery&) const { return 1.0f; }
    // Metres per second; still when waypoints are required and it has none.
    virtual float targetSpeed(const TargetRef&, bool /*requireWaypoints*/) const { return 0.0f; }
    // The target's posture (0 standing, 1 kneeling, 2 prone) and height class.
    virtual uint32_t targetPosture(const TargetRef&) const { return 0; }
    virtual uint32_t targetHeightClass(const TargetRef&) const { return 1; }
    virtual float targetWidth(uint32_t /*posture*/) const { return 0.5f; }
    // Whether a soldier target sits inside a vehicle.
    virtual bool targetInVehicle(const TargetRef&) const { return false; }
    // A soldier inside a vehicle: his exposure from the firing position, the
    // vehicle's mobility status, whether it is armoured, and the bearing from
    // the vehicle to the firing position less its heading.
    virtual int32_t occupantExposure(const TargetRef&, const Vec3& /*from*/) const { return 0; }
    virtual uint32_t mobilityStatus(const TargetRef&) const { return 0; }
    virtual bool carrierArmoured(const TargetRef&) const { return false; }
    virtual float bearingOffFacing(const TargetRef&, const Vec3& /*from*/) const { return 0.0f; }
    virtual float buildingTopHeight(int32_t /*building*/) const { return 0.0f; }
    // The shooter's team's known enemies within the radius (at least 0), and
    // whether own troops stand within it.
    virtual uint32_t contactsNear(const FireQuery&, const Vec3& /*point*/, float /*radius*/,
                                  bool& ownTroopsNear) const {
        ownTroopsNear = false;
        return 0;
    }
    // The vehicle fire path's numbers (see FireEffectInputs).
    virtual void vehicleFireFacts(const FireQuery&, const TargetRef&, uint32_t /*type*/, float /*range*/,
                                  FireEffectInputs&) const {}
    // The chance that a round piercing with the share q of its energy at the
    // striking velocity kills the vehicle.
    virtual float penetrationKillChance(const FireQuery&, const TargetRef&, uint32_t /*type*/, float /*q*/,
                                        float /*velocity*/) const {
        return 0.0f;
    }
    // The blast pressure of a charge (kg) at a distance (m).
    virtual float blastPressureAtDistance(float /*charge*/, float /*distance*/) const { return 0.0f; }
};
void installFireWorld(FireWorld* world);
FireWorld& fireWorld();

// The whole decision; writes out only for HiddenOnly and Visible.
FireResult rateFireAtTarget(const FireQuery& query, FireChoice& out);
// How far off the decision rates a candidate for the query's weapon and
// rounds: the longest maximum range of the rounds it would rate (0 without
// any). A candidate farther off changes nothing in the decision.
float fireDecisionReach(const FireQuery& query);

// The threshold a pair must reach in the given situation. range is the distance
// from the firing position to the candidate (the moving situations are measured
// against it).
struct FireThresholdInputs {
    int32_t situation = kFireSituationNone;
    bool restrained = false;
    bool heldBack = false;
    bool insideVehicle = false;
    bool computerControlled = false;
    bool identified = false;
    float levelFireThreshold = 1.1f;
    float computerFireThreshold = 0.0f;
};
float fireThreshold(const FireThresholdInputs& in, float range);

// The volume input from the rounds counted and the burst length.
float fireVolume(uint32_t curve, float roundsCounted, float burstLength);
// The morale factor of the shooter's unit on its condition level.
float fireMoraleFactor(uint32_t conditionLevel);
