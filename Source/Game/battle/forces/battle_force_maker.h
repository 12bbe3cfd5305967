// The battle's making of its forces: real formations, teams with their
// soldiers, squads with the teams of their type, vehicles with
// their crews, minefields and fortifications; each entered in the battle's lists (which own them from then
// on) and placed at a point. The scenario's set-up drives these operations
// through the application, which reads the rosters.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/math/vec3.h"
#include "structures/fieldworks/field_work_tag.h"
#include "units/team/team_world.h"

class Battle;
class Formation;
class Fortification;
class Minefield;
class Team;
class Unit;
class Vehicle;

class BattleForceMaker {
public:
    explicit BattleForceMaker(Battle& b) : battle(b) {}

    Formation* makeFormation(uint32_t side, uint32_t nation, uint32_t branch, uint32_t templateRow, int32_t number,
                             const std::string& name, uint8_t secondNumber, bool noHeadquarters);
    // A team of the type row with its soldiers; null for a row outside the table.
    Team* makeTeam(float strength, uint32_t typeRow, int32_t number, const UnitSpec& spec);
    // A squad with a team of each of its type's team rows; null for a row
    // outside the table.
    Unit* makeSquad(float strength, uint32_t typeRow, int32_t number, const UnitSpec& spec);
    // A vehicle of the type row and, with a crew team row, its crew team.
    Vehicle* makeVehicle(uint32_t typeRow, uint32_t crewTeam, int32_t number, int32_t vehicleState, bool commandFlag,
                         const UnitSpec& spec, uint32_t equipmentQuality);

    // Obstacles: a minefield of the type moved onto the cell at the point, a
    // fortification of the kind at the point (its heading, or a wire's code).
    Minefield* makeMinefield(uint32_t type, const FieldWorkTag& tag, float x, float y);
    Fortification* makeFortification(uint32_t kind, const FieldWorkTag& tag, const Vec3& position, float facing);

    // The teams of a squad made here, in order (empty for another unit).
    const std::vector<Team*>& squadTeams(const Unit& squad) const;
    bool unitHasSoldiers(Unit& unit) const;
    uint32_t unitSide(Unit& unit) const;
    Vec3 unitCentroid(Unit& unit) const;
    void joinFormation(Unit& unit, Formation& formation);
    void setHoldFire(Unit& unit, bool holdFire);
    // Stands the unit's soldiers at the point: a team abreast across its
    // facing, a squad's teams one behind the other.
    void placeUnit(Unit& unit, const Vec3& position, float facing);

    Team* vehicleCrew(const Vehicle& vehicle) const;
    uint32_t vehicleSide(const Vehicle& vehicle) const;
    bool vehicleInPlay(const Vehicle& vehicle) const;
    void removeFromBattle(Vehicle& vehicle);
    // The vehicle on the ground at the point; its crew waits behind it.
    void placeVehicle(Vehicle& vehicle, const Vec3& position, float facing);

    float groundHeight(float x, float y) const;

private:
    void placeTeam(Team& team, const Vec3& position, float facing);

    Battle& battle;
    std::map<const Unit*, std::vector<Team*>> squadMembers;
    std::map<const Unit*, uint32_t> squadSides;
    std::map<const Vehicle*, Team*> crews;
    std::map<const Vehicle*, uint32_t> vehicleSides;
};
