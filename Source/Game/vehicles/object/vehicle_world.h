// What a vehicle asks of the battle around it: the clock, the play mode, the
// journal's recording rule, soldiers by identifier and the facts of a seated
// soldier. The battle installs an implementation; without one a vehicle lives
// in a quiet world (nothing records, soldiers have no identifiers).
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class Soldier;
class Unit;
class Vehicle;

// The search for a cell a vehicle under fire can drive to away from the
// threat: the rings of neighbouring cells reachable for its mobility class
// within the cones about the bearing away from the threat, preferring cells
// the threat point cannot see.
struct WithdrawalSearch {
    Vec3 from;                          // the vehicle: its cell starts the search
    uint32_t mobilityClass = 0;         // the map's mobility class
    int32_t eyeClass = 0;               // the eye-height class of the vehicle's crew
    bool hasThreatPoint = false;
    Vec3 threatPoint;                   // a point the threat may fire from (on the ground)
    int32_t tries = 0;                  // rings of neighbouring cells searched
    float awayBearing = 0.0f;           // radians: the threat's bearing plus pi
    float preferredAngle = 0.0f;        // cells within this of the away bearing are preferred
    float frontCone = 0.0f;             // cells within this of it are searched ...
    float rearCone = 0.0f;              // ... and those at least this far off it
};
struct WithdrawalCell {
    uint32_t cell = 0;
    Vec3 position;
};

class VehicleWorld {
public:
    virtual ~VehicleWorld() = default;
    // 0 and 1 local games, 3 turn files, 4 a network game's host.
    virtual uint32_t playMode() const { return 0; }
    // The journal's recording rule.
    virtual bool journalRecords() const { return false; }
    // The current phase replays the turn.
    virtual bool phaseReplays() const { return false; }
    // The current phase is an execution phase.
    virtual bool executionPhase() const { return false; }
    // The current phase is a set-up (deployment) phase.
    virtual bool setUpPhase() const { return false; }
    // The unit is among the objects the player has selected together.
    virtual bool unitSelected(const Unit*) const { return false; }
    virtual bool clockPaused() const { return false; }
    // The soldier's identifier as records carry it (0 none), and back: by
    // default through the soldiers' identifier registry.
    virtual uint32_t soldierId(const Soldier* soldier) const;
    virtual Soldier* findSoldier(uint32_t id) const;
    virtual bool soldierAlive(const Soldier*) const { return true; }
    virtual bool soldierIsVehicleCrew(const Soldier*) const { return false; }
    // The soldier's action (90 and 93: surrendering, surrendered).
    virtual int32_t soldierAction(const Soldier*) const { return 0; }
    // A driver's skill as the bog test weighs it: his level (0..5) and whether
    // driving is his trade; by default a trained driver of the middle level.
    virtual uint32_t soldierLevel(const Soldier*) const { return 2; }
    virtual bool soldierDrivesByTrade(const Soldier*) const { return true; }
    // A soldier takes the weapon a station's mount hands him.
    virtual void soldierTakesWeapon(Soldier*, class Weapon*) {}
    // The vehicle enters the battle's active (true) or removed list.
    virtual void placeVehicleInList(bool /*active*/, Vehicle*) {}
    virtual bool vehicleActive(const Vehicle*) const { return true; }
    // A soldier who found no seat when his unit was made to board leaves the battle.
    virtual void removeSoldierFromBattle(Soldier*) {}
    // The battle's or the difficulty's reveal flag: every side sees every state.
    virtual bool revealsEverything() const { return false; }
    // The unit's cover query holds.
    virtual bool unitInCover(const Unit*) const { return false; }
    // The unit is a headquarters (its vehicles carry the label).
    virtual bool unitIsHeadquarters(const Unit*) const { return false; }
    // The unit already counts as aboard (its vehicle flag is then left alone).
    virtual bool unitCountsAboard(const Unit*) const { return false; }
    // Men of a unit that boards the vehicle are still on their way to its seats.
    virtual bool boardingUnderway(const Vehicle&) const { return false; }
    // The cell a vehicle withdraws to; false when no cell is better than its
    // own (and in a world without a map).
    virtual bool findWithdrawalCell(const WithdrawalSearch&, WithdrawalCell&) { return false; }
    // Whether an eye of the class standing on the ground at (x, y) sees the
    // vehicle's crew at that eye height; false off the map.
    virtual bool groundPointSees(float /*x*/, float /*y*/, int32_t /*eyeClass*/, const Vehicle&) { return false; }
    // The concealment the ground at the point gives a vehicle (1 in the open,
    // less among vegetation).
    virtual float terrainConcealmentAt(const Vec3& /*at*/) const { return 1.0f; }
    // How much more a driving vehicle shows at the point: the ambient light
    // times the light factor of the surface under it (0 without a map).
    virtual float drivingSignatureAt(const Vec3& /*at*/) const { return 0.0f; }
    // The fire signature of the soldier's recent shots (0 when he has not fired lately).
    virtual float soldierFireSignature(const Soldier*) const { return 0.0f; }
    // The mission's visibility for its own weather, as a share of clear weather.
    virtual float visibilityRatio() const { return 1.0f; }
    // Whether the sight line between the two points, each seen at its
    // eye-height class, is clear; always in a world without a map.
    virtual bool sightLineClear(const Vec3& /*from*/, uint32_t /*fromClass*/, const Vec3& /*to*/,
                                uint32_t /*toClass*/) const {
        return true;
    }
};

void installVehicleWorld(VehicleWorld* world);
VehicleWorld& vehicleWorld();
// The game time vehicles read (the periodic timers' clock).
uint32_t vehicleNow();
