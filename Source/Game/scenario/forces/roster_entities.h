// A side's roster becomes battle entities: formations, squads, teams, vehicles
// with their crews, obstacles, fortifications and off-map support, placed and
// given their set-up orders, infantry mounted in their transports. The battle
// makes the entities through RosterEntityFactory; this file decides what is made
// from which record, in which order, with which seeds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/math/vec3.h"
#include "scenario/forces/roster_record.h"

class Formation;
class Unit;
class Vehicle;

// What the entity constructors take of a record.
struct EntityParams {
    uint32_t side = 0, nation = 0, branch = 0;
    int32_t experience = 0, motivation = 0, fitness = 0, leadership = 0, equipmentQuality = 0, supply = 0,
            uniformVariant = 0;
    int32_t groupByte0 = 0, groupByte2 = 0, groupByte1 = 0;
    std::string name;
    void* coreUnit = nullptr;  // the campaign unit the record stands for; null outside campaigns
};

// A formation as the set-up asks for it.
struct FormationSpec {
    uint32_t side = 0, nation = 0, branch = 0, templateRow = 0, echelon = 0;
    int32_t number = 0;
    std::string name;
    uint8_t secondNumber = 0;
    bool noHeadquarters = false;
};

// The battle's side of the set-up. Off-map assets, obstacles and fortifications
// are handed back as opaque pointers the battle owns.
class RosterEntityFactory {
public:
    virtual ~RosterEntityFactory() = default;

    // The nation's enable word of a branch (2 or more: the branch is fielded).
    virtual uint32_t branchEnableWord(uint32_t nation, uint32_t branch) const = 0;

    virtual Formation* createFormation(const FormationSpec& spec) = 0;
    // Joins child to parent, adding its strength.
    virtual void setFormationParent(Formation& child, Formation& parent) = 0;
    // Support assets, supplies, ranks, order flags and team modes are optional
    // steps: a set-up that keeps none of them takes these do-nothing answers.
    virtual void addSupportAsset(Formation&, void*) {}
    // Whether a side's formations take the ammunition of their supply vehicle
    // (which then leaves the battle): the computer's side, or a difficulty that asks it.
    virtual bool formationsTakeSupplyVehicles(uint32_t) const { return false; }
    virtual void shareAmmunitionFrom(Formation&, Vehicle&) {}

    virtual Unit* createSquad(float strength, uint32_t typeRow, int32_t number, const EntityParams& p) = 0;
    virtual Unit* createTeam(float strength, uint32_t typeRow, int32_t number, const EntityParams& p) = 0;
    virtual Vehicle* createVehicle(uint32_t typeRow, uint32_t crewTeam, int32_t number, int32_t vehicleState,
                                   bool vehicleFlag, const EntityParams& p) = 0;
    virtual void* createMinefield(uint32_t typeRow, const EntityParams& p, float x, float y) = 0;
    virtual void* createIed(uint32_t typeRow, const EntityParams& p, const Vec3& position) = 0;
    virtual void* createBattery(float strength, uint32_t typeRow, bool standalone, const EntityParams& p) = 0;
    virtual void* createAircraft(uint32_t typeRow, int32_t counter, const EntityParams& p) = 0;
    virtual void* createFortification(float facing, uint32_t kind, const EntityParams& p, const Vec3& position) = 0;

    // Units.
    virtual bool unitHasSoldiers(Unit& unit) const = 0;
    virtual uint32_t unitSide(Unit& unit) const = 0;
    virtual Vec3 unitCentroid(Unit& unit) const = 0;
    virtual void setLeaderRank(Unit&, int32_t) {}
    virtual void joinFormation(Unit& unit, Formation& formation) = 0;
    virtual void setHoldFire(Unit& unit, bool holdFire) = 0;
    virtual void setOrderFlag(Unit&, bool) {}
    virtual void orderMove(Unit& unit, const Vec3& position, float facing) = 0;
    // The squad's teams in order; the team a set-up code 3..6 names; a team's mode.
    virtual std::vector<Unit*> squadTeams(Unit& squad) = 0;
    virtual Unit* squadTeamForSetupCode(Unit& squad, uint8_t code) = 0;
    virtual void setTeamMode(Unit&, int32_t) {}

    // Vehicles.
    virtual Unit* vehicleCrew(Vehicle& vehicle) = 0;
    virtual uint32_t vehicleSide(Vehicle& vehicle) const = 0;
    virtual bool vehicleOutOfPlay(Vehicle& vehicle) const = 0;
    virtual bool isSupplyLoad(Vehicle&) const { return false; }
    virtual bool carriesNothing(Vehicle&) const { return false; }
    virtual void handOverLoad(Vehicle&, Vehicle&) {}
    virtual void removeFromBattle(Vehicle& vehicle) = 0;
    virtual void stowEquipmentIn(Unit&, Vehicle&) {}
    virtual void placeVehicle(Vehicle& vehicle, const Vec3& position, float facing) = 0;
    // False when the vehicle cannot take the unit aboard.
    virtual bool boardVehicle(Unit& unit, Vehicle& vehicle) = 0;

    // The map: a placement's point (a storey of the building there, the highest
    // surface or the ground, as its mode says) and the ground's height.
    virtual Vec3 resolvePlacement(const RosterPlacement& placement) = 0;
    virtual float groundHeight(float x, float y) const = 0;

    // What transport assignment knows of types: seats of a vehicle with its crew,
    // its load capacity, a team type's soldiers and heavy load, and whether a
    // squad may ride team by team.
    virtual uint32_t vehicleSeats(uint32_t typeRow, uint32_t crewTeam) const = 0;
    virtual float vehicleLoadCapacity(uint32_t typeRow) const = 0;
    virtual uint32_t teamSoldiers(uint32_t teamTypeRow) const = 0;
    virtual float teamLoad(uint32_t teamTypeRow, uint32_t nation) const = 0;

    // The battle's own step once every entity of a side exists.
    virtual void afterSideSetup(uint32_t) {}
};

// Squads, teams and batteries come at 0.5 to 1.0 of their strength by headcount 0..5.
float strengthForHeadcount(int32_t headcount);
// The facing a placement gives (its first auxiliary value, in degrees), in radians.
float placementFacing(const RosterPlacement& placement);

// Creates one side's entities from its top-level records; markAll sets group
// byte 1 on every record first.
void createSideEntities(RosterEntityFactory& factory, uint32_t side,
                        const std::vector<std::unique_ptr<RosterRecord>>& records, bool markAll);
// A new formation's infantry takes the seats of its transports (once, for a new record).
void assignInfantryToTransports(RosterEntityFactory& factory, RosterRecord& formation);
