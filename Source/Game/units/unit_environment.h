// What units, their orders and records ask of the floors above them: the game
// application (play mode, selection, order forwarding), the battle (phase,
// journal, map), vehicles and soldiers. The battle installs an implementation;
// the default answers as if no battle ran, so units can be built and tested
// on their own.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class Formation;
class ForceMember;
class MemoryStream;
class Soldier;
class Unit;
class Vehicle;

// What a unit's code reads of one of its soldiers.
struct SoldierFacts {
    bool inAction = true;            // time out of action is 0
    int32_t state = 0;               // behaviour state (90 surrendering, 93 surrendered)
    uint32_t cell = 0;               // map cell under the soldier
    bool hasCrewServedWeapon = false;
    uint32_t exposureLevel = 0;      // eye-height class 0..2
    float carriedLoadKg = 0.0f;
    bool exposedInVehicle = false;
};

class UnitEnvironment {
public:
    virtual ~UnitEnvironment() = default;

    // ---- Game application ----
    // 0 and 1 local games, 4 a network game (the host runs the simulation).
    virtual uint32_t playMode() const { return 0; }
    virtual uint32_t localSide() const { return 0; }
    // A client connection exists in a running network battle's execution phase:
    // order operations send their message to the host.
    virtual bool forwardsOrders() const { return false; }
    virtual void sendOrderMessage(uint16_t /*code*/, MemoryStream& /*payload*/) {}
    // The waypoint selected on the game screen; -1 none.
    virtual int32_t selectedWaypointIndex() const { return -1; }
    virtual void setSelectedWaypointIndex(int32_t) {}
    virtual const Unit* selectedUnit() const { return nullptr; }
    // A force member leaving play leaves the selection too.
    virtual void forgetSelected(const ForceMember*) {}
    // Difficulty factor of the stress a unit takes.
    virtual float difficultyFactor() const { return 1.0f; }

    // ---- Battle ----
    // Phase kind of the current phase: 0 set-up, 1 orders, 2 execution; -1 without a battle.
    virtual int32_t phaseKind() const { return -1; }
    // The journal-recording condition shared by all units and soldiers.
    virtual bool journalRecording() const { return false; }
    // Posts a unit record (types 2..6) whose payload follows the unit identifier.
    virtual void postUnitRecord(uint8_t /*type*/, const Unit&, MemoryStream& /*payload*/) {}
    // The computer player adopts a unit of the formation.
    virtual void enterComputerGroup(Unit&, uint32_t /*side*/, uint32_t /*formationB*/) {}
    // The team that replaces a vanished unit as a target (the team whose parent is it).
    virtual Unit* teamWithParent(Unit*) const { return nullptr; }
    // Support missions of the unit's first live team.
    virtual bool hasSupportMission(const Unit&) const { return false; }
    virtual void cancelSupportMission(Unit&) {}
    // Sounds of reaction cues go through the soldier who says them.
    virtual void soldierSays(Soldier*, uint32_t /*cue*/) {}

    // The broad class (column broadClass of the contact class table) of a class.
    virtual uint32_t contactBroadClass(uint32_t /*contactClass*/) const { return 0; }

    // ---- Map ----
    virtual float mapWidth() const { return 0.0f; }
    virtual float mapHeight() const { return 0.0f; }
    // Cells the map has; 0 when no map is known (cell numbers are then not checked).
    virtual uint32_t cellCount() const { return 0; }
    virtual uint32_t cellAt(float /*x*/, float /*y*/) const { return 0; }
    virtual Vec3 cellPosition(uint32_t /*cell*/) const { return Vec3(); }
    virtual float groundHeight(float /*x*/, float /*y*/) const { return 0.0f; }

    // ---- Vehicles ----
    virtual uint64_t vehicleIdOf(const Vehicle*) const { return 0; }
    // The unit commands the vehicle (not a passenger of it).
    virtual bool vehicleControlledBy(const Vehicle*, const Unit*) const { return false; }
    // 0 intact; higher is worse.
    virtual uint32_t vehicleCondition(const Vehicle*) const { return 0; }
    virtual Vec3 vehiclePosition(const Vehicle*) const { return Vec3(); }
    virtual void placeVehicle(Vehicle*, const Vec3&) {}
    virtual void vehicleFace(Vehicle*, const Vec3&) {}
    virtual bool vehicleIsArmoured(const Vehicle*) const { return false; }
    virtual bool vehicleIsKnockedOutFor(const Vehicle*, uint32_t /*side*/) const { return false; }
    virtual void vehicleShareFlag(Vehicle*, const Unit&) {}
    virtual void vehicleCeaseFire(Vehicle*) {}
    // 3: the vehicle cannot move.
    virtual uint32_t vehicleMobilityStatus(const Vehicle*) const { return 0; }
    virtual uint32_t vehicleContactClass(const Vehicle*) const { return 0; }

    // ---- Soldiers ----
    virtual SoldierFacts soldierFacts(const Soldier*) const { return {}; }
    virtual void soldierStopFiring(Soldier*) {}
    virtual void soldierClearFacingDone(Soldier*) {}

    // ---- Formations ----
    virtual uint64_t formationIdOf(const Formation*) const { return 0; }
};

// The installed environment; never null (a default one stands in).
UnitEnvironment& unitEnv();
// Installs an environment (null restores the default); the caller keeps it alive.
void installUnitEnvironment(UnitEnvironment* environment);

// A uniform draw from the system generator in [0, 1).
double unitUniformDraw();
