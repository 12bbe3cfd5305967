// What a vehicle asks of the battle around it: the clock, the play mode, the
// journal's recording rule, soldiers by identifier and the facts of a seated
// soldier. The battle installs an implementation; without one a vehicle lives
// in a quiet world (nothing records, soldiers have no identifiers).
#pragma once

#include <cstdint>

class Soldier;
class Unit;
class Vehicle;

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
    virtual bool clockPaused() const { return false; }
    // The soldier's identifier as records carry it (0 none), and back: by
    // default through the soldiers' identifier registry.
    virtual uint32_t soldierId(const Soldier* soldier) const;
    virtual Soldier* findSoldier(uint32_t id) const;
    virtual bool soldierAlive(const Soldier*) const { return true; }
    virtual bool soldierIsVehicleCrew(const Soldier*) const { return false; }
    // The soldier's action (90 and 93: surrendering, surrendered).
    virtual int32_t soldierAction(const Soldier*) const { return 0; }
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
};

void installVehicleWorld(VehicleWorld* world);
VehicleWorld& vehicleWorld();
// The game time vehicles read (the periodic timers' clock).
uint32_t vehicleNow();
