// What a soldier asks of the floors above it while it is built and while it
// lives: the data tables of soldier types, nations and uniforms, the map under
// it, the battle's lists and clock, the vehicles it rides and the weapons it
// holds. The battle installs an implementation; the default answers as if no
// battle ran (no tables, flat ground at height 0), so soldiers can be built and
// tested on their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Combatant;
class GroundHeightField;
class Soldier;
class Team;
class Unit;
class Vehicle;
class Weapon;
class WorldObject;

// The columns of a soldier type row a soldier reads.
struct SoldierTypeFacts {
    uint32_t role = 0;           // row of the soldier role table
    uint32_t uniformChoice = 0;  // row of the uniform choice table
    uint32_t loadout = 0;        // row of the loadout table
    uint32_t kit = 0;            // row of the soldier kit table
    uint32_t weaponType = 0;     // the loadout's main weapon type
    uint8_t firstGearFlag = 0;   // the kit's first gear flag
};

// What a soldier needs of its nation row.
struct NationFacts {
    std::string nameListCode;   // appended to "soldier names " for the random names
    std::string variantTag;     // resource variant tag; empty for none
    int32_t leadershipTypical = 0;
    int32_t leadershipUpper = 0;
};

// A weapon row chosen for a weapon type, with its variant.
struct WeaponChoice {
    uint32_t row = 0;
    uint32_t variant = 0;
};

class SoldierWorld {
public:
    virtual ~SoldierWorld() = default;

    // ---- Tables ----
    virtual SoldierTypeFacts soldierType(uint32_t /*type*/) const { return {}; }
    virtual NationFacts nation(uint32_t /*nation*/) const { return {}; }
    virtual WeaponChoice pickWeaponType(uint32_t weaponType, uint32_t /*quality*/, uint32_t /*nation*/) const {
        return {weaponType, 0};
    }
    // The initial concealment (0..2) of a uniform kit row.
    virtual uint32_t kitConcealment(uint32_t /*kitRow*/) const { return 0; }

    // ---- Battle ----
    virtual GroundHeightField* groundMap() const { return nullptr; }
    virtual float groundHeight(float /*x*/, float /*y*/) const { return 0.0f; }
    // Moves the soldier to the battle's primary (taking part) or secondary list.
    virtual void placeSoldierInList(bool /*primary*/, Soldier*) {}
    virtual uint32_t localSide() const { return 0; }
    // 0 and 1 local games, 4 a network game.
    virtual uint32_t playMode() const { return 0; }
    // Removes the soldier from its team's member list.
    virtual void leaveTeam(Soldier&) {}
    // The team recounts its weapon crews after a member's served object changed.
    virtual void recountWeaponCrews(Team&) {}
    // The team's gunner, and the member whose served soldier is the given one
    // (in action and neither surrendering nor surrendered).
    virtual Soldier* teamGunner(const Team&) const { return nullptr; }
    virtual Soldier* teamAssistantOf(const Team&, const Soldier&) const { return nullptr; }

    // ---- Vehicles ----
    // The vehicle whose world part the carrier is, or null.
    virtual Vehicle* vehicleOfCarrier(WorldObject*) const { return nullptr; }
    virtual Combatant* vehicleCombatant(Vehicle*) const { return nullptr; }
    virtual uint32_t vehicleMobilityStatus(const Vehicle*) const { return 0; }
    // The station weapon the soldier serves in the vehicle (above 1 a crew role).
    virtual int32_t vehicleStationWeaponOf(const Vehicle*, const Soldier&) const { return 0; }

    // ---- Weapons ----
    virtual uint32_t weaponSignature(const Weapon*) const { return 0; }
    virtual bool weaponCrewServed(const Weapon*) const { return false; }
    virtual bool weaponHasRequiredParts(const Weapon*) const { return true; }
    virtual bool weaponNeedsAssistant(const Weapon*) const { return false; }
    // Places the weapon's world part at a point with a heading.
    virtual void placeWeaponWorldPart(Weapon*, float /*x*/, float /*y*/, float /*z*/, float /*heading*/) {}
};

void installSoldierWorld(SoldierWorld* world);
// The installed world, or the default one.
SoldierWorld& soldierWorld();

// The posting of a soldier's journal records. The battle installs it while the
// journal records; absent, nothing is posted.
class SoldierJournal;
void installSoldierJournal(SoldierJournal* journal);
SoldierJournal* soldierJournal();
