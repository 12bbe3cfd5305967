// What units, their orders and records ask of the floors above them: the game
// application (play mode, selection, order forwarding), the battle (phase,
// journal, map), vehicles and soldiers. The battle installs an implementation;
// the default answers as if no battle ran, so units can be built and tested
// on their own.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"

class Combatant;
class Formation;
class ForceMember;
class MemoryStream;
class Minefield;
class Soldier;
class Team;
class Unit;
class Vehicle;
class Weapon;

// One thing a vehicle or dump can hand to a unit: ammunition (kind 0) of a
// type and its rounds, or an item (any other kind); `detail` goes back
// unchanged to the hand-over.
struct SupplyEntry {
    uint32_t kind = 0;
    uint32_t ammunitionType = 0;
    int32_t rounds = 0;
    uint64_t detail = 0;
};

// What a unit's code reads of one of its soldiers.
struct SoldierFacts {
    bool inAction = true;            // time out of action is 0
    int32_t state = 0;               // behaviour state (90 surrendering, 93 surrendered)
    uint32_t cell = 0;               // map cell under the soldier
    bool hasCrewServedWeapon = false;
    uint32_t exposureLevel = 0;      // eye-height class 0..2
    float carriedLoadKg = 0.0f;
    bool exposedInVehicle = false;

    // ---- What teams read of their members ----
    uint64_t id = 0;                 // soldier identifier, 0 none
    uint32_t rank = 0;
    uint32_t slot = 0;               // index of his soldier slot in the team type row
    uint32_t role = 0;               // row of the soldier role table
    uint32_t roleClass = 0;          // its column 3: not 0 for leaders and commanders
    uint32_t linkLevel[2] = {};      // its columns 5 and 6
    bool observerRole = false;       // forward observer, air controller and the like
    bool longRangeObserver = false;
    bool engineer = false;
    uint32_t level = 2, motivation = 2, fitness = 2;
    int32_t leadership = 0;          // -2..2
    int32_t fatigue = 0;
    uint32_t woundLevel = 0;
    const Team* team = nullptr;      // the team link
    const Team* firstTeam = nullptr; // the team he started in
    Vec3 position;
    float heading = 0.0f;
    Vec3 facingDirection{1.0f, 0.0f, 0.0f};  // the unit x axis turned by his orientation
    bool moving = false;
    Soldier* servedSoldier = nullptr;        // the soldier he assists
    bool crewWeaponDeployed = false;
    bool crewWeaponStowed = false;
    float crewWeaponHeading = 0.0f;
    bool firstWeaponNeedsAssistant = false;
    uint8_t gearFlags[4] = {};               // radio 1, radio 2, and two more flag bytes
    float spareCapacityKg = 0.0f;
    Vehicle* vehicle = nullptr;              // the vehicle he sits in, null on foot
    bool boardingOrSeating = false;          // going to a seat or taking it
    int32_t seatIndex = -1;                  // the seat he aims for while boarding
    uint32_t radioClass[2] = {};             // without and with the radio flag
    bool canReact = false;                   // his state lets him look round
    float alertFactor = 0.0f;                // from his level's row
    uint32_t visionClass = 2;                // best vision class without devices
    uint32_t visionDevice = 0;               // best visual range class
    float visionDeviceRange = 0.0f;          // that class's second range
    // Aims at the same target as the reference (its kind and object or cell).
    uint32_t crewRole = 99;                  // 99 none, else his crew position
    const void* servedObject = nullptr;      // the object he operates
    uint32_t targetKind = 11;
    uintptr_t target = 0;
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
    // The player's selection becomes the unit.
    virtual void selectUnit(Unit*) {}
    // The game application's handling of a click on the unit in the 3D view.
    virtual void unitClicked(Unit&) {}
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
    // The computer player's group of the unit's side and second formation
    // number exists and its current plan step lets the unit lay smoke.
    virtual bool computerPlanPermitsSmoke(const Unit&) const { return false; }
    // The computer player adopts a unit of the formation.
    virtual void enterComputerGroup(Unit&, uint32_t /*side*/, uint32_t /*formationB*/) {}
    // The team that replaces a vanished unit as a target (the team whose parent is it).
    virtual Unit* teamWithParent(Unit*) const { return nullptr; }
    // Support missions of the unit's first live team.
    virtual bool hasSupportMission(const Unit&) const { return false; }
    virtual void cancelSupportMission(Unit&) {}
    // Sounds of reaction cues go through the soldier who says them.
    virtual void soldierSays(Soldier*, uint32_t /*cue*/) {}
    // A voice cue over the unit's radio: heard by the soldier's own side only,
    // after `delayMs` and no travel time, in the voice of `nation` (13: his own).
    virtual void speakerSays(Soldier*, uint32_t /*cue*/, uint32_t /*delayMs*/, uint32_t /*nation*/) {}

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
    // The vehicle's side (its owner's).
    virtual uint32_t vehicleSide(const Vehicle*) const { return 0; }
    // Seats nobody holds: passenger seats only, or crew seats too.
    virtual uint32_t vehicleFreeSeats(const Vehicle*, bool /*withCrewSeats*/) const { return 0; }
    // The vehicle can carry the heavy weapon: no occupant's piece is fixed in
    // it, the weapon need not be packed and weighs no more than the type allows.
    virtual bool vehicleCarriesHeavyWeapon(const Vehicle*, const void* /*heavyWeapon*/) const { return false; }
    // The vehicle's special-move system (system category 15) works.
    virtual bool vehicleHasSpecialMove(const Vehicle*) const { return false; }
    // The vehicle carries rounds for one of its usable weapons.
    virtual bool vehicleHasAmmunition(const Vehicle*) const { return false; }
    virtual uint32_t vehicleContactClass(const Vehicle*) const { return 0; }
    virtual float vehicleHeading(const Vehicle*) const { return 0.0f; }
    // The vehicle can lay smoke itself (a smoke discharger).
    virtual bool vehicleHasSmokeDischarger(const Vehicle*) const { return false; }
    // How the vehicle's type shares the vehicle flag among the units aboard
    // (2: the flag is kept whatever happens).
    virtual uint32_t vehicleFlagMode(const Vehicle*) const { return 2; }
    // The vehicle is making its special move now.
    virtual bool vehicleInSpecialMove(const Vehicle*) const { return false; }
    // The vehicle's owner is the unit or the squad that holds it.
    virtual bool vehicleBelongsTo(const Vehicle*, const Unit*) const { return false; }
    // The vehicle drives along a path (its path points are not used up).
    virtual bool vehicleIsDriving(const Vehicle*) const { return false; }
    // The vehicle's main station is manned and ready: it has an owner, is
    // intact and the station of its first location holds an able man.
    virtual bool vehicleTurretStationReady(const Vehicle*) const { return false; }
    // Some member of the unit mans a station that works one of the vehicle's weapons.
    virtual bool vehicleMannedByUnit(const Vehicle*, const Unit*) const { return false; }
    // A man aboard holds a station he can take in two positions (opened up or closed down).
    virtual bool vehicleHasTwoPositionStation(const Vehicle*) const { return false; }
    // The current target point of the fire mission of the unit's support
    // asset; false without a mission or when its target cannot be placed.
    virtual bool supportMissionTarget(const Unit&, Vec3& /*out*/) const { return false; }

    // ---- Boarding, leaving, stowage and supplies ----
    // Soldiers of other units on their way to board the vehicle who have no
    // station in it yet.
    virtual uint32_t soldiersBoarding(const Vehicle*) const { return 0; }
    // The vehicle's threat mode lets units board without counting seats.
    virtual bool vehicleWaivesSeatCheck(const Vehicle*) const { return false; }
    // Stopped, intact and in a mode that lets passengers climb in.
    virtual bool vehicleStoppedForBoarding(const Vehicle*) const { return false; }
    // One step of a man walking to the seat he was given in the vehicle: he
    // takes it on arriving, or gives it up (on foot then) when he cannot.
    virtual void soldierWalkToSeat(Soldier*, Vehicle*) {}
    // The vehicle stands in water or mud no one can step out into.
    virtual bool vehicleOnDeepTerrain(const Vehicle*) const { return false; }
    // The vehicle's type keeps its own crew aboard when the passengers leave.
    virtual bool vehicleKeepsOwnCrew(const Vehicle*) const { return false; }
    // The vehicle orders its occupants out: everybody, or the passengers only.
    virtual void vehicleDismountCrew(Vehicle*, bool /*everybody*/) {}
    virtual void vehicleStowWeapon(Vehicle*, Weapon*) {}
    virtual void vehicleStowAmmunition(Vehicle*, uint32_t /*type*/, int32_t /*rounds*/) {}
    // One of the vehicle's working weapons fires the type.
    virtual bool vehicleUsesAmmunitionType(const Vehicle*, uint32_t /*type*/) const { return false; }
    // What the vehicle (or dump) can hand to a unit with so much room and
    // its man with the most room; false when it has nothing to give.
    virtual bool vehicleListSupplies(const Vehicle*, float /*unitSpareKg*/, float /*soldierSpareKg*/,
                                     std::vector<SupplyEntry>& out) const {
        out.clear();
        return false;
    }
    // Hands one entry to the unit's men; false when nothing went over.
    virtual bool distributeEquipment(const SupplyEntry&, Unit&) { return false; }
    // The soldier's three weapon slots: third, secondary, primary (null empty).
    virtual void soldierWeaponSlots(const Soldier*, Weapon* out[3]) const { out[0] = out[1] = out[2] = nullptr; }
    // 0 small arms and guns, 1 launchers, 2 indirect fire.
    virtual uint32_t weaponFireKind(const Weapon*) const { return 0; }
    virtual bool weaponVehicleMounted(const Weapon*) const { return false; }
    // A man can pick the weapon up and carry it (not a heavy piece).
    virtual bool weaponLiftable(const Weapon*) const { return true; }
    // The soldier lets go of the weapon; it stays where it is.
    virtual void soldierReleaseWeapon(Soldier*, Weapon*) {}
    // The weapon is taken off the soldier and left lying where he stands.
    virtual void soldierLayDownWeapon(Soldier*, Weapon*) {}
    // The soldier drops his secondary weapon; the weapon dropped, or null.
    virtual Weapon* soldierDropSecondaryWeapon(Soldier*) { return nullptr; }
    virtual void soldierDiscardAmmunitionType(Soldier*, uint32_t /*type*/) {}
    // His role carries the antitank flag.
    virtual bool soldierHasAntitankRole(const Soldier*) const { return false; }

    // ---- Buildings ----
    // The cell is a storey cell of a building (its terrain says so): which
    // storey, and how many storeys the building has now.
    virtual bool buildingStoreyOfCell(uint32_t /*cell*/, uint32_t& /*storey*/, uint32_t& /*storeyCount*/) const {
        return false;
    }
    // The building holding the storey cell shows its interior for a destination inside.
    virtual void noteBuildingDestination(uint32_t /*cell*/) {}

    // ---- Soldiers ----
    virtual SoldierFacts soldierFacts(const Soldier*) const { return {}; }
    // Single facts of that record, for the paths that ask them of every member
    // many times a frame (member counts, the leader, the unit's cell): the same
    // answers, without building the whole record.
    virtual bool soldierInAction(const Soldier* s) const { return soldierFacts(s).inAction; }
    virtual int32_t soldierState(const Soldier* s) const { return soldierFacts(s).state; }
    virtual Vehicle* soldierVehicle(const Soldier* s) const { return soldierFacts(s).vehicle; }
    virtual uint32_t soldierCell(const Soldier* s) const { return soldierFacts(s).cell; }
    virtual bool soldierHasCrewServedWeapon(const Soldier* s) const { return soldierFacts(s).hasCrewServedWeapon; }
    virtual Vec3 soldierPosition(const Soldier* s) const { return soldierFacts(s).position; }
    // The soldier carries a weapon that fires the ammunition type.
    virtual bool soldierUsesAmmunition(const Soldier*, uint32_t /*type*/) const { return false; }
    // The soldier has rounds for his weapons, his own or his team's.
    virtual bool soldierHasAmmunition(const Soldier*) const { return false; }
    // The soldier carries smoke (grenades or rounds) he can lay.
    virtual bool soldierCarriesSmoke(const Soldier*) const { return false; }
    virtual void soldierStopFiring(Soldier*) {}
    virtual void soldierClearFacingDone(Soldier*) {}
    // The soldier has turned to his unit's facing command (his facing-done
    // mark). Unknown without a battle: the unit keeps its command.
    virtual bool soldierFacingDone(const Soldier*) const { return false; }

    // ---- Threats, cover and links ----
    // Soldiers of the battle in action and not of the side: where they stand.
    struct SoldierSpot {
        Vec3 position;
        uint32_t cell = 0;
    };
    virtual void collectEnemySoldiers(uint32_t /*side*/, std::vector<SoldierSpot>& out) const { out.clear(); }
    // The danger level (0..6) of the combatant's weapons against troops on
    // foot at the distance; 3 is the middling level.
    virtual int32_t threatLevelAt(Combatant*, float /*distance*/) const { return 3; }
    // Whether an eye at `to` (its eye-height class and vision class) sees the
    // point `from` at the eye-height class there.
    virtual bool sightLine(const Vec3& /*from*/, uint32_t /*fromClass*/, const Vec3& /*to*/, uint32_t /*toClass*/,
                           uint32_t /*visionClass*/) const {
        return true;
    }
    // Whether an observer at `from` with the vision device class sees as far
    // as `to` in the battle's weather and light (never nearer than the
    // device's far range).
    virtual bool withinVisualRange(const Vec3& /*from*/, const Vec3& /*to*/, uint32_t /*visionDevice*/) const {
        return true;
    }
    virtual bool burningVehicleNear(const Vec3& /*point*/, float /*radius*/) const { return false; }
    virtual bool vehicleIsBurning(const Vehicle*) const { return false; }
    // The mobility column of the cell graph's link costs for the vehicle's type.
    virtual uint32_t vehicleMobilityColumn(const Vehicle*) const { return 0; }
    // The direction (0..7, steps of 45 degrees, 0 along +x) the side's units
    // fall back towards.
    virtual uint32_t homeDirection(uint32_t /*side*/) const { return 0; }
    // The electronic warfare strength of the side (0 none, 1..3).
    virtual uint32_t electronicWarfareStrength(uint32_t /*side*/) const { return 0; }
    // The viewing side's screen may show the combatant (the battle's fog);
    // without a battle everything is shown.
    virtual bool visibleToViewingSide(Combatant*) const { return true; }
    // The difficulty hides what the other side does (fog of war).
    virtual bool fogOfWar() const { return true; }
    // The battle reports the combatant to the teams of the side that hold a data link.
    virtual void reportSightingToLinkedTeams(uint32_t /*side*/, Combatant*) {}
    // The soldier's station in the vehicle lets him be seen from outside.
    virtual bool stationLetsBeSeen(const Vehicle*, const Soldier*) const { return true; }

    // ---- Formations ----
    virtual uint64_t formationIdOf(const Formation*) const { return 0; }

    // ---- Minefield clearing ----
    // The game time this step adds (0 outside the turn and without a battle).
    virtual uint32_t gameDeltaMs() const { return 0; }
    // The minefield lying on the cell; null when none does.
    virtual Minefield* findMineAttachedTo(uint32_t /*cell*/) const { return nullptr; }
    // The field is still active (neither marked nor cleared) and the side
    // knows of it: it has gone off before or the side laid it.
    virtual bool minefieldOpenToClearing(const Minefield*, uint32_t /*side*/) const { return false; }
    // Engineers' work on the field; true once it is marked or cleared.
    virtual bool addMinefieldClearingWork(Minefield*, int32_t /*ms*/) { return true; }
};

// The installed environment; never null (a default one stands in).
UnitEnvironment& unitEnv();
// Installs an environment (null restores the default); the caller keeps it alive.
void installUnitEnvironment(UnitEnvironment* environment);

// A uniform draw from the system generator in [0, 1).
double unitUniformDraw();
