// What target references ask of the battle's live objects: the object behind a
// stored id and the id an object is stored under, the cell it stands in, where
// to aim at it and how it moves. The battle installs one for its life, so that
// an order, a shooter or a fire mission naming a unit, a soldier, a vehicle, a
// crew-served weapon or an aircraft finds it where it stands.
//
// Ids are those the saved battle writes: units and soldiers by their own ids,
// vehicles by their 16-bit wire ids, aircraft by their support ids and
// crew-served weapons by the id of their weapon.
//
// A reference may outlive its object's place in the battle; a pointer is
// followed only while the object is still in one of the battle's lists, and
// one that is not gets the answers of an unknown object (cell 0, no aim point).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "map/sight/target_ref.h"

class Aircraft;
class Battle;
class BattleMap;
class DeployedWeapon;
class Soldier;
class Unit;
class Vehicle;

class BattleTargetObjects final : public TargetObjects {
public:
    // Installs itself unless objects are installed already (a test's own).
    explicit BattleTargetObjects(Battle& battle);
    ~BattleTargetObjects() override;
    BattleTargetObjects(const BattleTargetObjects&) = delete;
    BattleTargetObjects& operator=(const BattleTargetObjects&) = delete;

    bool installed() const { return targetObjects() == this; }

    void* objectById(uint32_t kind, uint32_t id) const override;
    uint32_t idOf(uint32_t kind, const void* object) const override;
    uint32_t cellOf(uint32_t kind, const void* object) const override;
    bool unitHasSoldier(const void* unit, const void* soldier) const override;

    WorldObject* worldObject(uint32_t kind, const void* object) const override;
    Combatant* combatant(uint32_t kind, const void* object) const override;
    const void* ownerUnit(uint32_t kind, const void* object) const override;
    bool headAndPelvis(const void* soldier, Vec3& head, Vec3& pelvis) const override;
    Vec3 unitCentroid(const void* unit) const override;
    uint32_t unitMaxEyeClass(const void* unit) const override;
    bool unitHasWaypoints(const void* unit) const override;
    SoldierRide soldierRide(const void* soldier) const override;
    uint32_t exposureLevel(uint32_t kind, const void* object) const override;
    float postureAimHeight(const void* soldier) const override;
    float vehicleVisibleHeightFrom(const void* vehicle, const Vec3* shooter, uint32_t shooterClass) const override;
    uint32_t vehicleEyeClass(const void* vehicle) const override;
    Vec3 aircraftGroundPoint(const void* aircraft, const Vec3* shooter) const override;
    bool weaponEmplaced(const void* weapon) const override;
    const void* weaponOwnerSoldier(const void* weapon) const override;
    bool obstaclePieceInCell(uint32_t cellNumber) const override;

    // The live object behind a reference's pointer, or null when it is of
    // another kind or no longer in the battle's lists.
    Unit* unit(const void* object) const;
    Soldier* soldier(const void* object) const;
    Vehicle* vehicle(const void* object) const;
    DeployedWeapon* crewWeapon(const void* object) const;
    Aircraft* aircraft(const void* object) const;

private:
    uint32_t cellNumberAt(const Vec3& point) const;
    template <class Part>
    Part* partOf(uint32_t kind, const void* object) const;

    Battle& battle;
    bool installedHere = false;
    // The positions of the map's obstacle pieces by cell, indexed the first
    // time they are asked for on the battle's map (the pieces keep their cells
    // for the map's life).
    mutable const BattleMap* indexedMap = nullptr;
    mutable size_t indexedPieces = 0;
    mutable std::unordered_map<uint32_t, std::vector<uint32_t>> piecesByCell;
};
