// What a crew-served weapon's world part needs of the battle: its two lists,
// the phase, the journal, the map under it, its owner's unit and team, the
// vehicle that tows it and the effects of a knock-out. The battle installs it
// while it exists; without it the part keeps to itself (no lists, no records,
// flat empty ground, an owner with no unit and no team).
#pragma once

#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vec3.h"

class DeployedWeapon;
class MapCell;
class Soldier;
class Vehicle;
class Weapon;

// Where a towing vehicle puts its load this frame.
struct TowedPose {
    Vec3 position;
    float heading = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    float speed = 0.0f;  // m/s of the vehicle
};

class CrewServedWorld {
public:
    virtual ~CrewServedWorld() = default;

    // ---- The battle's lists ----
    // The first list (on the map) when deployed, else the second; the part
    // leaves the other list.
    virtual void placeWeaponInList(bool /*deployed*/, DeployedWeapon*) {}
    // The part is destroyed: it leaves both lists.
    virtual void forgetWeapon(DeployedWeapon*) {}

    // ---- Phase and journal ----
    // Set-up and orders phases: laying and placing happen at once.
    virtual bool isPlanningPhase() const { return false; }
    virtual bool journalRecords() const { return false; }
    virtual void postState(uint16_t /*weaponId*/, uint8_t /*state*/, bool /*deployed*/) {}
    virtual void postTraverse(uint16_t /*weaponId*/, float /*radians*/) {}
    virtual void postElevation(uint16_t /*weaponId*/, float /*radians*/) {}
    virtual void postPosition(uint16_t /*weaponId*/, const Vec3&) {}
    virtual void postOrientation(uint16_t /*weaponId*/, const Quaternion&) {}
    virtual void postOwner(uint16_t /*weaponId*/, uint16_t /*soldierId*/) {}
    virtual void postRecoil(uint16_t /*weaponId*/, uint8_t /*barrel*/, float /*kick*/) {}

    // ---- The ground ----
    virtual float groundHeight(float /*x*/, float /*y*/) const { return 0.0f; }
    // Depth a piece sinks into the ground cover at a point (snow, mud): 0
    // where it stands on the surface (outside the map, on a bridge, in a building).
    virtual float groundCoverDepthAt(const Vec3&) const { return 0.0f; }
    // The piece cannot be dropped to the ground here (a building storey or a bridge).
    virtual bool isRaisedCell(const Vec3&) const { return false; }
    virtual MapCell* cellAt(const Vec3&) const { return nullptr; }
    // The sighting factor of the terrain at a point (1: open) and the product
    // of the cover objects' damage fractions raised to the power.
    virtual float terrainSightingFactor(const Vec3&) const { return 1.0f; }
    virtual float coverFactor(const Vec3&, float /*power*/) const { return 1.0f; }
    virtual float visibilityRatio() const { return 1.0f; }
    // The map's edges keep a placed piece inside.
    virtual Vec3 clampToMap(const Vec3& p) const { return p; }

    // ---- Owner, team, vehicle ----
    // The owner's place and facing on the map.
    virtual bool soldierFrame(const Soldier&, Vec3& /*position*/, float& /*heading*/) const { return false; }
    virtual bool unitHasWaypoints(const Soldier&) const { return false; }
    virtual Vehicle* soldierVehicle(const Soldier&) const { return nullptr; }
    // The team that serves the piece: whether there is one and how many of its
    // soldiers are in action.
    virtual bool linkedTeamCrew(const DeployedWeapon&, uint32_t& /*inAction*/) const { return false; }
    // The towed load's pose behind the vehicle (false: the vehicle cannot tow).
    virtual bool trailerPose(const Vehicle&, uint32_t /*dtMs*/, float /*towDistance*/, float /*currentHeading*/,
                             TowedPose&) const {
        return false;
    }
    // The soldier lets go of the knocked-out piece.
    virtual void releaseWeapon(Soldier&, Weapon&) {}
    virtual uint32_t soldierId(const Soldier&) const { return 0; }
    virtual Soldier* findSoldier(uint32_t /*id*/) const { return nullptr; }
    virtual uint32_t soldierSide(const Soldier&) const { return 0; }
    virtual bool isLocalPlayerSide(uint32_t /*side*/) const { return true; }
    virtual bool isVisibleToViewingSide(const DeployedWeapon&) const { return true; }

    // ---- Effects ----
    virtual void playFireSound(const Weapon&, const Vec3& /*at*/) {}
    // The splinters of a piece struck by a round (kg of casing and charge).
    virtual void detonateSplinters(const Vec3& /*at*/, float /*massKg*/, Soldier* /*firer*/) {}
};

void installCrewServedWorld(CrewServedWorld* world);
// The installed world, or a quiet one that answers with the defaults above.
CrewServedWorld& crewServedWorld();
