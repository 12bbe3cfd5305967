/*
 * Answers the set-up's entity calls by keeping a DryRunEntity for each thing created. Each create
 * call goes through add, which appends to the entities deque, and returns the record's address
 * cast to the handle type the interface asks for. Later calls cast the handle back with the `of`
 * overloads and write links, positions and rides into the same records. Handles are therefore
 * valid only while the RosterDryRun that issued them lives.
 */
#include "scenario/forces/roster_dry_run.h"

#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

// The handles the set-up passes around are the records themselves; nothing but
// this file turns them back.

DryRunEntity& RosterDryRun::add(DryRunEntity::Kind kind, uint32_t side, uint32_t typeRow) {
    // Growing a deque at its end leaves references to existing elements valid. createSquad and
    // createVehicle hold one record while adding others, which a vector could break by moving its
    // storage.
    entities.emplace_back();
    DryRunEntity& e = entities.back();
    e.kind = kind;
    e.side = side;
    e.typeRow = typeRow;
    return e;
}

Formation* RosterDryRun::createFormation(const FormationSpec& spec) {
    return reinterpret_cast<Formation*>(&add(DryRunEntity::Kind::Formation, spec.side, spec.templateRow));
}

void RosterDryRun::setFormationParent(Formation& child, Formation& parent) { of(child).parent = &of(parent); }

Unit* RosterDryRun::createSquad(float strength, uint32_t typeRow, int32_t, const EntityParams& p) {
    DryRunEntity& s = add(DryRunEntity::Kind::Squad, p.side, typeRow);
    s.strength = strength;
    // The team list ends at the first 0. Each team becomes its own record, linked both ways with
    // the squad, and keeps the default strength because only the squad receives the argument.
    for (uint32_t team : squadTypeRow(typeRow).teamTypes) {
        if (team == 0) break;
        DryRunEntity& t = add(DryRunEntity::Kind::SquadTeam, p.side, team);
        t.parent = &s;
        s.teams.push_back(&t);
    }
    return reinterpret_cast<Unit*>(&s);
}

Unit* RosterDryRun::createTeam(float strength, uint32_t typeRow, int32_t, const EntityParams& p) {
    DryRunEntity& t = add(DryRunEntity::Kind::Team, p.side, typeRow);
    t.strength = strength;
    return reinterpret_cast<Unit*>(&t);
}

Vehicle* RosterDryRun::createVehicle(uint32_t typeRow, uint32_t crewTeam, int32_t, int32_t, bool,
                                     const EntityParams& p) {
    DryRunEntity& v = add(DryRunEntity::Kind::Vehicle, p.side, typeRow);
    // Without a crew type the crew link stays null, vehicleCrew returns null and createVehicleFrom
    // skips all crew steps.
    if (crewTeam != 0) {
        DryRunEntity& crew = add(DryRunEntity::Kind::Crew, p.side, crewTeam);
        crew.riding = &v;
        v.crew = &crew;
    }
    return reinterpret_cast<Vehicle*>(&v);
}

void* RosterDryRun::createMinefield(uint32_t typeRow, const EntityParams& p, float x, float y) {
    DryRunEntity& m = add(DryRunEntity::Kind::Minefield, p.side, typeRow);
    m.position = Vec3(x, y, 0);
    // Minefields, IEDs and fortifications receive their position on creation, so they count as
    // placed at once. Batteries and aircraft have none and stay unplaced.
    m.placed = true;
    return &m;
}

void* RosterDryRun::createIed(uint32_t typeRow, const EntityParams& p, const Vec3& position) {
    DryRunEntity& m = add(DryRunEntity::Kind::Ied, p.side, typeRow);
    m.position = position;
    m.placed = true;
    return &m;
}

void* RosterDryRun::createBattery(float strength, uint32_t typeRow, bool, const EntityParams& p) {
    DryRunEntity& b = add(DryRunEntity::Kind::Battery, p.side, typeRow);
    b.strength = strength;
    return &b;
}

void* RosterDryRun::createAircraft(uint32_t typeRow, int32_t, const EntityParams& p) {
    return &add(DryRunEntity::Kind::Aircraft, p.side, typeRow);
}

void* RosterDryRun::createFortification(float, uint32_t kind, const EntityParams& p, const Vec3& position) {
    DryRunEntity& f = add(DryRunEntity::Kind::Fortification, p.side, kind);
    f.position = position;
    f.placed = true;
    return &f;
}

// The link is kept on the unit alone, so finding a formation's members means scanning the
// entities.
void RosterDryRun::joinFormation(Unit& unit, Formation& formation) { of(unit).formation = &of(formation); }

// Teams that follow the squad get its position but keep placed false, so a second order to the
// squad carries them along again. A team that had its own order stays where it was sent.
void RosterDryRun::orderMove(Unit& unit, const Vec3& position, float) {
    DryRunEntity& e = of(unit);
    e.position = position;
    e.placed = true;
    // A squad's teams go where the squad goes unless an order sent them elsewhere.
    for (DryRunEntity* t : e.teams)
        if (!t->placed) t->position = position;
}

// A fresh list on each call: createSquadFrom erases from it without touching the squad's own
// links.
std::vector<Unit*> RosterDryRun::squadTeams(Unit& squad) {
    std::vector<Unit*> out;
    for (DryRunEntity* t : of(squad).teams) out.push_back(reinterpret_cast<Unit*>(t));
    return out;
}

Unit* RosterDryRun::squadTeamForSetupCode(Unit& squad, uint8_t code) {
    const auto& teams = of(squad).teams;
    // Codes 3 to 6 name teams 0 to 3, lower codes fall back to the first team, and a code past the
    // squad's size gives null.
    const uint32_t index = code >= 3 ? uint32_t(code - 3) : 0u;
    return index < teams.size() ? reinterpret_cast<Unit*>(teams[index]) : nullptr;
}

Unit* RosterDryRun::vehicleCrew(Vehicle& vehicle) { return reinterpret_cast<Unit*>(of(vehicle).crew); }

void RosterDryRun::placeVehicle(Vehicle& vehicle, const Vec3& position, float) {
    DryRunEntity& v = of(vehicle);
    v.position = position;
    v.placed = true;
    // The crew is marked as placed too, so its position always matches that of the vehicle just
    // set down.
    if (v.crew != nullptr) v.crew->position = position, v.crew->placed = true;
}

bool RosterDryRun::boardVehicle(Unit& unit, Vehicle& vehicle) {
    DryRunEntity& u = of(unit);
    u.riding = &of(vehicle);
    u.position = of(vehicle).position;
    // The rider takes over the vehicle's placed state, so boarding a vehicle that has no position
    // does not make the unit count as placed.
    u.placed = of(vehicle).placed;
    // A squad's teams ride with it.
    for (DryRunEntity* t : u.teams) {
        t->riding = u.riding;
        t->position = u.position;
    }
    // Boarding always succeeds and seats are not checked here, so the set-up's fallback of walking
    // to the vehicle is not taken on account of this call.
    return true;
}

// Only x and y are used and nothing random is drawn, so the seeds set before this call do not
// change the result.
Vec3 RosterDryRun::resolvePlacement(const RosterPlacement& placement) { return Vec3(placement.x, placement.y, 0); }

uint32_t RosterDryRun::teamSoldiers(uint32_t teamTypeRow) const { return teamTypeSoldierCount(teamTypeRow); }
