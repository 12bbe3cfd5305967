#include "battle/forces/battle_force_maker.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "battle/battle.h"
#include "battle/links/vehicle_drive_links.h"
#include "core/math/small_math.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/minefield.h"
#include "units/formation.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"
#include "vehicles/vehicle.h"

namespace {
// A team's soldiers stand abreast across their facing, this far apart.
constexpr float kForceSoldierSpacing = 2.0f;
// A squad's teams stand one behind the other, this far apart.
constexpr float kForceTeamSpacing = 4.0f;
// A vehicle's crew waits this far behind it.
constexpr float kForceCrewDistance = 5.0f;
const std::vector<Team*> kForceNoTeams;
}  // namespace

Formation* BattleForceMaker::makeFormation(uint32_t side, uint32_t nation, uint32_t branch, uint32_t templateRow,
                                           int32_t number, const std::string& name, uint8_t secondNumber,
                                           bool noHeadquarters) {
    auto f = std::make_unique<Formation>(side, nation, branch, templateRow, number, name, secondNumber, noHeadquarters);
    Formation* raw = f.release();
    battle.registerFormation(raw);  // the battle's teardown deletes it
    return raw;
}

Team* BattleForceMaker::makeTeam(float strength, uint32_t typeRow, int32_t number, const UnitSpec& spec) {
    if (typeRow >= teamTypeTable().size()) return nullptr;
    // The team lists itself as it starts and its soldiers are adopted after:
    // it moves behind them, so that the teardown (from the back) deletes it first.
    Team* team = new Team(typeRow, uint32_t(std::max(number, 0)), spec, strength);
    std::vector<GameEntity*>& entities = battle.primaryEntities;
    if (auto it = std::find(entities.begin(), entities.end(), static_cast<GameEntity*>(team)); it != entities.end())
        entities.erase(it);
    entities.push_back(team);
    if (std::find(battle.primaryTeams.begin(), battle.primaryTeams.end(), team) == battle.primaryTeams.end())
        battle.primaryTeams.push_back(team);
    return team;
}

Unit* BattleForceMaker::makeSquad(float strength, uint32_t typeRow, int32_t number, const UnitSpec& spec) {
    if (typeRow >= squadTypeTable().size()) return nullptr;
    // The squad lists itself as it starts (the battle's teardown deletes it)
    // and has its teams made through the battle's team world, which makes
    // them here: they list behind it and go first at the teardown.
    Squad* squad = std::make_unique<Squad>(typeRow, uint32_t(std::max(number, 0)), spec, strength).release();
    std::vector<GameEntity*>& entities = battle.primaryEntities;
    if (std::find(entities.begin(), entities.end(), static_cast<GameEntity*>(squad)) == entities.end() &&
        std::find(battle.secondaryEntities.begin(), battle.secondaryEntities.end(),
                  static_cast<GameEntity*>(squad)) == battle.secondaryEntities.end())
        entities.push_back(squad);
    squadSides[squad] = spec.side;
    squadMembers[squad] = squad->teams;
    return squad;
}

Vehicle* BattleForceMaker::makeVehicle(uint32_t typeRow, uint32_t crewTeam, int32_t number, int32_t vehicleState,
                                       bool commandFlag, const UnitSpec& spec, uint32_t equipmentQuality) {
    VehicleRosterEntry entry;
    entry.identity.side = spec.side;
    entry.identity.force = spec.force;
    entry.identity.branch = spec.branch;
    entry.name = spec.name;
    entry.quality = equipmentQuality;
    auto v = std::make_unique<Vehicle>(typeRow, crewTeam, 0, uint32_t(std::max(vehicleState, 0)),
                                       uint8_t(commandFlag ? 1 : 0), entry, nullptr, false);
    // The battle's teardown deletes it; a vehicle that starts active has listed itself.
    Vehicle* raw = v.release();
    if (!vehicleInPlay(*raw)) battle.placeVehicleInList(true, raw);
    vehicleSides[raw] = spec.side;
    if (crewTeam != 0) {
        // The crew sits in its stations and owns the vehicle: its move orders drive it.
        if (Team* crew = makeTeam(1.0f, crewTeam, number, spec)) {
            crews[raw] = crew;
            takeVehicleWithCrew(*raw, *crew);
        }
    }
    return raw;
}

Minefield* BattleForceMaker::makeMinefield(uint32_t type, const FieldWorkTag& tag, float x, float y) {
    Minefield* m = std::make_unique<Minefield>(type, tag).release();
    battle.registerMine(m);  // the battle's teardown deletes it
    m->moveToCell(x, y);
    return m;
}

Fortification* BattleForceMaker::makeFortification(uint32_t kind, const FieldWorkTag& tag, const Vec3& position,
                                                   float facing) {
    Fortification* f = std::make_unique<Fortification>(kind, tag, position, facing).release();
    battle.registerFortification(f);  // the battle's teardown deletes it
    return f;
}

bool BattleForceMaker::unitHasSoldiers(Unit& unit) const {
    if (Team* t = unit.asTeam()) return !t->soldiers.empty();
    auto it = squadMembers.find(&unit);
    if (it == squadMembers.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(), [](Team* t) { return !t->soldiers.empty(); });
}

uint32_t BattleForceMaker::unitSide(Unit& unit) const {
    auto it = squadSides.find(&unit);
    return it != squadSides.end() ? it->second : unit.tag.side;
}

Vec3 BattleForceMaker::unitCentroid(Unit& unit) const {
    Vec3 sum(0, 0, 0);
    int32_t n = 0;
    auto add = [&](Team& t) {
        for (Soldier* s : t.soldiers) {
            sum = sum + s->WorldObject::position;
            ++n;
        }
    };
    if (Team* t = unit.asTeam()) add(*t);
    if (auto it = squadMembers.find(&unit); it != squadMembers.end())
        for (Team* t : it->second) add(*t);
    return n > 0 ? sum * (1.0f / float(n)) : sum;
}

void BattleForceMaker::joinFormation(Unit& unit, Formation& formation) {
    // The unit names its formation as well as being listed by it: its link to
    // the headquarters is worked out from the formation it names.
    if (Squad* q = unit.asSquad()) q->joinFormation(&formation, true, nullptr, false);
    else if (Team* t = unit.asTeam()) t->joinFormation(&formation, true, nullptr, false);
    // A unit of another side than the formation's is only listed.
    formation.addMember(unit, true);
    if (auto it = squadMembers.find(&unit); it != squadMembers.end())
        for (Team* t : it->second) formation.addMember(*t, false);
}

void BattleForceMaker::setHoldFire(Unit& unit, bool holdFire) {
    unit.setHoldFireFlag(holdFire);
    if (auto it = squadMembers.find(&unit); it != squadMembers.end())
        for (Team* t : it->second) t->setHoldFireFlag(holdFire);
}

void BattleForceMaker::placeTeam(Team& team, const Vec3& position, float facing) {
    // Abreast, centred on the point, across the facing.
    const Vec3 across(-std::sin(facing), std::cos(facing), 0.0f);
    const float n = float(team.soldiers.size());
    for (size_t i = 0; i < team.soldiers.size(); ++i) {
        const float offset = (float(i) - 0.5f * (n - 1.0f)) * kForceSoldierSpacing;
        Vec3 at = position + across * offset;
        at.z = groundHeight(at.x, at.y);
        team.soldiers[i]->WorldObject::position = at;
    }
}

void BattleForceMaker::placeUnit(Unit& unit, const Vec3& position, float facing) {
    if (Team* t = unit.asTeam()) placeTeam(*t, position, facing);
    if (auto it = squadMembers.find(&unit); it != squadMembers.end()) {
        const Vec3 along(std::cos(facing), std::sin(facing), 0.0f);
        for (size_t i = 0; i < it->second.size(); ++i)
            placeTeam(*it->second[i], position - along * (kForceTeamSpacing * float(i)), facing);
    }
}

const std::vector<Team*>& BattleForceMaker::squadTeams(const Unit& squad) const {
    auto it = squadMembers.find(&squad);
    return it != squadMembers.end() ? it->second : kForceNoTeams;
}

Team* BattleForceMaker::vehicleCrew(const Vehicle& vehicle) const {
    auto it = crews.find(&vehicle);
    return it != crews.end() ? it->second : nullptr;
}

uint32_t BattleForceMaker::vehicleSide(const Vehicle& vehicle) const {
    auto it = vehicleSides.find(&vehicle);
    return it != vehicleSides.end() ? it->second : 0u;
}

bool BattleForceMaker::vehicleInPlay(const Vehicle& vehicle) const {
    return std::find(battle.primaryVehicles.begin(), battle.primaryVehicles.end(), &vehicle) !=
           battle.primaryVehicles.end();
}

void BattleForceMaker::removeFromBattle(Vehicle& vehicle) { battle.placeVehicleInList(false, &vehicle); }

void BattleForceMaker::placeVehicle(Vehicle& vehicle, const Vec3& position, float facing) {
    // The hull points along the facing it was given (a facing that is no
    // number points it along +x).
    float heading = std::isfinite(facing) ? std::fmod(facing, 6.2831853f) : 0.0f;
    wrapAngle(heading);
    Vec3 at = position;
    if (battle.map && currentMap == battle.map) {
        // On the ground or a deck, sitting into the slope; set-up places even
        // a dug-in gun where its footprint test would refuse it.
        vehicle.placeAt(at, true, heading);
        at = vehicle.WorldObject::position;
    } else {
        at.z = groundHeight(at.x, at.y);
        vehicle.WorldObject::position = at;
        vehicle.orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, heading);
        vehicle.updateBounds();
    }
    // The riders sit in it; a crew that found no seats waits behind it.
    if (Team* crew = vehicleCrew(vehicle)) {
        const Vec3 behind(-std::cos(heading), -std::sin(heading), 0.0f);
        placeTeam(*crew, at + behind * kForceCrewDistance, heading);
        for (Soldier* s : crew->soldiers)
            if (s) keepRiderAboard(*s);
    }
}

float BattleForceMaker::groundHeight(float x, float y) const {
    return battle.map ? battle.map->groundHeightAt(x, y) : 0.0f;
}
