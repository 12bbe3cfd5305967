// What the battle answers about its vehicles, the spots its men take and the
// support missions on a target: the nearest gun or emplacement, the vehicle in
// a moving vehicle's way, the vehicle a unit owns or rides, whether a route
// node is taken, and whether a unit's own fire mission already falls on a
// target. Also the resumption of the search that started last.
#include <algorithm>
#include <cstdint>

#include "battle/battle.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/queries/vehicle_hull.h"
#include "core/math/shape.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/sight/target_ref.h"
#include "soldiers/soldier.h"
#include "units/combat/combatant.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "units/team/team_world.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/projectile.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/support_asset.h"
#include "weapons/support/support_unit.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr float kNoNearVehicleYet = 1e24f;
// A man or a set-up piece this near a node's point, m squared, stands on it
// when his own node is that node.
constexpr float kNodeReachSq = 2.89f;

// The unit itself, or a squad holding it.
bool unitIncludes(const Unit& holder, const Unit& other) {
    if (&holder == &other) return true;
    if (!holder.isSquad || other.isSquad) return false;
    const Squad* squad = const_cast<Unit&>(holder).asSquad();
    return squad && squad->containsUnit(&other, false);
}

// The target a mission would name for the combatant: the vehicle, the set-up
// piece, or else the soldier.
TargetRef targetOfCombatant(Combatant& c) {
    TargetRef ref;
    if (Vehicle* v = c.asVehicle()) {
        ref.kind = kTargetVehicle;
        ref.target = reinterpret_cast<uintptr_t>(v);
    } else if (DeployedWeapon* w = c.asDeployedWeapon()) {
        ref.kind = kTargetCrewWeapon;
        ref.target = reinterpret_cast<uintptr_t>(w);
    } else {
        ref.kind = kTargetSoldier;
        ref.target = reinterpret_cast<uintptr_t>(c.asSoldier());
    }
    return ref;
}

// Points this near the map's edges, m, count as on it.
constexpr float kNodeEdge = 0.001f;

// A draw that is always 0: where a mission aims is asked without spending the
// battle's random numbers (only the aim point's cell counts).
uint32_t noDraw() { return 0; }

}  // namespace

Vehicle* Battle::nearestStaticVehicleWithin(const Vec3& p, float maxDistance) const {
    Vehicle* best = nullptr;
    float bestSq = kNoNearVehicleYet;
    for (Vehicle* v : primaryVehicles) {
        if (!v || !v->type || !v->isStaticType() || v->condition > 1) continue;
        const float d = (v->WorldObject::position - p).lengthSquared();
        // The first in the list keeps a tie.
        if (d < bestSq) {
            bestSq = d;
            best = v;
        }
    }
    return best && bestSq <= maxDistance * maxDistance ? best : nullptr;
}

Vehicle* Battle::vehicleBlockingShape(const Vehicle* self, const Shape& shape, const Vehicle* exclude) const {
    const Vec3 from = self ? self->WorldObject::position : Vec3();
    Vehicle* best = nullptr;
    float bestSq = kNoNearVehicleYet;
    for (Vehicle* v : primaryVehicles) {
        if (!v || v == self || v == exclude || !v->type) continue;
        if (!shapesIntersect(v->WorldObject::bounds, shape) || !shapesIntersect(vehicleHullBox(*v), shape)) continue;
        const float d = (v->WorldObject::bounds.centre - from).lengthSquared();
        if (d < bestSq) {
            bestSq = d;
            best = v;
        }
    }
    return best;
}

Vehicle* Battle::vehicleHoldingUnit(const Unit* u) const {
    if (!u) return nullptr;
    for (Vehicle* v : primaryVehicles)
        if (v && v->belongsTo(u, false)) return v;
    return nullptr;
}

bool Battle::isRouteNodeOccupied(uint32_t node, const Soldier* exclude, bool countDead, Soldier** occupant) const {
    if (occupant) *occupant = nullptr;
    // The node's point: a house's floor, a deck, or the ground of the tile.
    Vec3 at;
    if (forceWorlds) forceWorlds->soldiers.placeOfNode(node, at);
    else if (unpackRouteKey(node, at) == RouteKeyKind::Tile && map) at.z = map->groundHeightAt(at.x, at.y);
    for (Soldier* s : primarySoldiers) {
        if (!s || s == exclude || s->carrier || (!countDead && !s->isInAction())) continue;
        if ((s->WorldObject::position - at).lengthSquared() > kNodeReachSq || s->routeNodeId() != node) continue;
        if (occupant) *occupant = s;
        return true;
    }
    const Weapon* served = exclude ? exclude->crewServedWeapon() : nullptr;
    const DeployedWeapon* servedPart = served ? const_cast<Weapon*>(served)->worldPart() : nullptr;
    const TeamWorld& teams = teamWorld();
    for (const DeployedWeapon* w : primaryWeapons) {
        if (!w || w == servedPart) continue;
        const Vec3 p = w->WorldObject::position;
        if ((p - at).lengthSquared() <= kNodeReachSq && teams.routeNodeIdAt(p) == node) return true;
    }
    return false;
}

bool Battle::isTargetUnderOwnSupportMission(const Unit* u, Combatant& target) const {
    if (!u || !map) return false;
    const TargetRef ref = targetOfCombatant(target);
    const uint32_t cell = map->cellAt(target.position()).number;
    auto onTarget = [&](const SupportAsset* asset) {
        if (!asset) return false;
        const Unit* owner = asset->missionOwner();
        if (!owner || !unitIncludes(*u, *owner)) return false;
        const TargetRef& mission = asset->isEngaged() ? asset->engagedTarget : asset->pendingMission.target;
        if (mission.sameTarget(ref)) return true;
        // Only a cell or an object has a point to aim at.
        if (!TargetRef::isCellKind(mission.kind) && !TargetRef::isObjectKind(mission.kind)) return false;
        Vec3 aim;
        mission.aimPoint(*map, aim, false, false, true, nullptr, 0, noDraw);
        return map->cellAt(aim).number == cell;
    };
    for (Team* t : primaryTeams)
        if (t && t->supportAsset && onTarget(t->supportAsset->asset())) return true;
    for (SupportUnit* b : primaryBatteries)
        if (b && onTarget(&b->supportAsset())) return true;
    for (Aircraft* a : primaryAircraft)
        if (a && onTarget(&a->supportAsset())) return true;
    return false;
}

uint32_t Battle::routeNodeIdAt(const Vec3& point) const {
    Vec3 p = point;
    const float width = map ? map->mapWidth : 0.0f, height = map ? map->mapHeight : 0.0f;
    p.x = std::max(std::min(p.x, width - kNodeEdge), kNodeEdge);
    p.y = std::max(std::min(p.y, height - kNodeEdge), kNodeEdge);
    if (forceWorlds) return forceWorlds->soldiers.placeAt(p).node;
    return tileKey(BattleMap::roundToTile(p.x), BattleMap::roundToTile(p.y));
}

uint32_t BattleTeamWorld::routeNodeIdAt(const Vec3& p) const { return battle.routeNodeIdAt(p); }

void BattleTeamWorld::continueActiveSearch() { battle.continueActiveSearch(); }

void BattleSoldierWorld::continueActiveSearch() { battle.continueActiveSearch(); }

void Battle::continueActiveSearch() {
    switch (activeSearchKind) {
        case kActiveCellSearch:
            if (map) map->restartCellRoute();
            break;
        case kActiveTileSearch:
            if (map) map->restartTileRoute();
            break;
        case kActiveInteriorSearch:
            if (forceWorlds) forceWorlds->soldiers.restartStructureSearch(true);
            break;
        case kActiveDeckSearch:
            // A man's and a vehicle's deck searches are kept apart; only the
            // one still pending is started again.
            if (!forceWorlds) break;
            forceWorlds->soldiers.restartStructureSearch(false);
            if (forceWorlds->drive) forceWorlds->drive->world.restartBridgeRoute();
            break;
        default: break;
    }
}

uint32_t Battle::countProjectilesAimedAtVehicle(const Vehicle& vehicle) const {
    uint32_t n = 0;
    for (const Projectile* p : projectiles) {
        if (!p || !p->ammo || p->targetRef.kind != kTargetVehicle) continue;
        if (p->targetRef.target != reinterpret_cast<uintptr_t>(&vehicle)) continue;
        if (warheadClass(warheadRow(p->ammo->warhead).warheadClass).launchFlag) ++n;
    }
    return n;
}
