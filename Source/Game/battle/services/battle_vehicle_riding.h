// The battle's side of units riding in vehicles and drawing supplies from
// them: the seats a vehicle has free, a team put into its seats and a rider
// set down beside his vehicle, what a vehicle or dump can hand out and the
// hand-over itself, the side's dumps and supply vehicles near a point, and
// what a soldier carries. The units' environment and the teams' world of the
// battle both answer through these.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "core/math/vec3.h"
#include "units/unit_environment.h"

class Battle;
class Soldier;
class Team;
class Unit;
class Vehicle;
class UniformSource;
class Weapon;

// What a man carries before he can take no more (kg).
constexpr float kSoldierCarryLimitKg = 75.0f;

// The weight of his weapons (those set up or fixed to a vehicle left out),
// grenades, items and rounds.
float soldierCarriedLoadKg(const Soldier& s);
// What he can still take up: 0 out of action, never below 0.
float soldierSpareCarryKg(const Soldier& s);
// The same, for a man whose load is known already.
float soldierSpareCarryKg(const Soldier& s, float carriedKg);

// Seats nobody in action holds: passenger seats only, or crew seats too.
uint32_t vehicleFreeSeatCount(const Vehicle& v, bool withCrewSeats);
// Intact and standing still, with nothing planned: passengers may climb in.
bool vehicleReadyForBoarding(const Vehicle& v);
// Men of the battle's teams on their way to a seat of the vehicle they were given.
uint32_t soldiersWalkingToSeats(const Battle& b, const Vehicle& v);
// Whether the unit (or the squad of a team) commands the vehicle.
bool unitCommandsVehicle(const Vehicle& v, const Unit& u);

// Where a man climbs out of (and into) the vehicle from a seat, in the world:
// the ground exit of the seat's own hatch, else of the hatch nearest the seat,
// else the ground beside the seat; the heading faces the hull. False for a
// station the vehicle does not have.
struct SeatExit {
    Vec3 point;
    float heading = 0.0f;
};
bool seatExitPoint(const Vehicle& v, size_t station, SeatExit& out);
// The hatch a man of the seat climbs out through: the seat's own, else the
// one nearest it that has a way out; -1 without one (or for no such station).
int32_t seatExitHatch(const Vehicle& v, size_t station);

// The team's members in action who are not aboard are given seats: passenger
// seats first, never one of leftOut, crew seats only when the team's unit
// commands the vehicle. Each walks to his seat's exit point and takes the seat
// on arriving (walkToSeat). Returns how many were given a seat.
uint32_t seatTeamAboard(Vehicle& v, Team& team, const std::set<int32_t>& leftOut);

enum class SeatWalk { Walking, WaitingForVehicle, Seated, GaveUp };
// One step of a man given a seat: he walks on to its exit point while the
// vehicle's owner waits for him; there he takes the seat once the vehicle stands
// still. Finding it moving he waits (state 15) for a while drawn from draws
// (boardingRetryDelayMs) and only then looks again. A seat taken meanwhile
// sends him to another free one; without one, or when the vehicle is wrecked,
// he gives up his seat and stays on foot.
SeatWalk walkToSeat(Soldier& s, Vehicle& v, UniformSource& draws);
// How long a man who found his vehicle moving waits before he tries to board
// again: 1000 r ms or 1000 / r ms (even odds) with r uniform in [1, 2), so
// 500 to 1999 ms. Two draws: r, then the odds.
uint32_t boardingRetryDelayMs(UniformSource& draws);

// The rider gives up his seat and stands on the ground at its exit point:
// through a hatch, the point where the crew pose puts a man climbing out of
// it, facing away from the hull; false (nothing changes) for a soldier on foot.
bool setRiderDown(Soldier& s);
// The rider starts to climb out through his seat's hatch: his station's
// posture names the hatch and marks its exit, and his crew step then plays
// the climb to the exit point and the walk away (Soldier::stationExit).
// False (nothing changes) for a man on foot or a seat with no hatch to
// climb out of; true while he is already climbing out.
bool startClimbOut(Soldier& s);
// Whether the point lies over the vehicle's hull (its length and width about
// its position, turned with its heading).
bool pointOverHull(const Vehicle& v, const Vec3& p);

// The side's intact vehicles and dumps within reach of the point that carry
// supplies for others, nearest first.
void collectSupplyVehiclesNear(const Battle& b, const Vec3& point, uint32_t side, std::vector<Vehicle*>& out);
// One of the vehicle's working weapons fires the type.
bool vehicleFiresAmmunitionType(const Vehicle& v, uint32_t type);

// What the vehicle or dump can hand out to a unit with so much room (its man
// with the most room takes the heaviest piece): its stowed weapons and the
// rounds it carries for others. An entry's detail names the vehicle.
bool listVehicleSupplies(const Vehicle& v, float unitSpareKg, float soldierSpareKg, std::vector<SupplyEntry>& out);
// Hands one listed entry to the unit's men, the man with the most room first;
// false when nothing went over.
bool handOverSupply(Battle& b, const SupplyEntry& entry, Unit& unit);
