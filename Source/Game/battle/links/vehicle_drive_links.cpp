// The battle's side of driving: which vehicles can block another, where the
// bridges and buildings stand, and the crew team that owns and drives a vehicle.
#include "battle/links/vehicle_drive_links.h"

#include <cmath>

#include "battle/battle.h"
#include "structures/bridge.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"

void BattleVehicleMoveWorld::collectVehicles(std::vector<Vehicle*>& out) const { out = battle.primaryVehicles; }

VehicleBridgeFacts BattleVehicleMoveWorld::bridgeAt(const Vec3& p) const {
    VehicleBridgeFacts facts;
    for (const Bridge* b : battle.bridges) {
        if (!b) continue;
        Vec3 q = p;
        if (!b->deckHeightAt(q, true)) continue;
        facts.present = true;
        facts.index = b->index;
        facts.loadClass = b->loadClass();
        facts.deckLength = b->row().length;
        break;
    }
    return facts;
}

bool BattleVehicleMoveWorld::bridgeLocal(uint32_t index, const Vec3& p, float& along, float& across) const {
    for (const Bridge* b : battle.bridges)
        if (b && b->index == index) {
            b->worldToLocal(p, along, across);
            return true;
        }
    return false;
}

bool BattleVehicleMoveWorld::insideBuilding(const Vec3& p) const {
    for (const Building* b : battle.buildings)
        if (b && b->containsPoint(p.x, p.y)) return true;
    return false;
}

VehicleDriveLinks::VehicleDriveLinks(Battle& b) : world(b), gunnery(b) {
    installVehicleMoveWorld(&world);
    installed = true;
    installVehicleGunneryWorld(&gunnery);
    gunneryInstalled = true;
}

VehicleDriveLinks::~VehicleDriveLinks() {
    if (installed && &vehicleMoveWorld() == &world) installVehicleMoveWorld(nullptr);
    if (gunneryInstalled && &vehicleGunneryWorld() == &gunnery) installVehicleGunneryWorld(nullptr);
}

bool vehicleOwnedByUnit(const Vehicle& v, const Unit& u) { return v.ownerUnit == &u; }

bool vehicleStandsStill(const Vehicle& v) {
    return v.WorldObject::velocity.length() == 0.0f && v.route.empty() && v.routeCells.empty() && !v.planningQueued();
}

bool takeVehicleWithCrew(Vehicle& v, Team& crew) {
    if (!v.boardUnit(&crew, false)) return false;
    v.ownerUnit = &crew;
    v.crewUnit = &crew;
    for (CrewStation& station : v.stations) {
        Soldier* s = station.occupant;
        if (!s || s->unit() != &crew) continue;
        s->carrier = static_cast<WorldObject*>(&v);
        keepRiderAboard(*s);
    }
    return true;
}

bool keepRiderAboard(Soldier& s) {
    if (!s.carrier) return false;
    // The hull hides its riders: they sit at its centre and move with it.
    s.WorldObject::position = s.carrier->position;
    s.WorldObject::velocity = s.carrier->velocity;
    s.updateBounds();
    return true;
}

Vehicle* vehicleOfCarrierIn(const std::vector<Vehicle*>& vehicles, const WorldObject* carrier) {
    if (!carrier) return nullptr;
    for (Vehicle* v : vehicles)
        if (v && static_cast<const WorldObject*>(v) == carrier) return v;
    return nullptr;
}
