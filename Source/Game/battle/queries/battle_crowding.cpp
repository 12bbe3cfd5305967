// What the battle answers men who crowd one another: whether a walking
// soldier runs into a vehicle, a set-up crew weapon or another man; which
// route nodes of a cell or of a soldier's way are taken; and the nearest
// ammunition dump of a side.
#include <cmath>
#include <set>

#include "battle/battle.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/queries/soldier_way_rule.h"
#include "battle/queries/vehicle_hull.h"
#include "core/math/small_math.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "units/team/team_world.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_types.h"
#include "weapons/crew_served/deployed_weapon.h"

namespace {

// How near a vehicle or a crew weapon is looked at, and how far apart in x or y
// another man may stand, m.
constexpr float kVehicleLookSq = 100.0f;
constexpr float kWeaponLookSq = 25.0f;
constexpr float kManLook = 5.0f;
// A vehicle's hull reaches this high above and below its position: a man on
// foot anywhere near its height meets it.
constexpr float kHullBoxHeight = 20.0f;
// A crew weapon whose world part has no size of its own: a ball this big.
constexpr float kWeaponStandInRadius = 0.5f;
// The vehicles whose hulls take nodes: around a cell's centre, around a walk's end.
constexpr float kCellVehicleReach = 15.0f, kWalkVehicleReach = 25.0f;
// Men farther than this from the walker are not avoided; nearer than sqrt of
// the other to his walk's end they are left for him to meet there.
constexpr float kNearWalkerSq = 225.0f, kNearTargetSq = 1.1f;
constexpr float kNoVehicleYet = 1e24f;

float wrappedSigned(float a) {
    wrapAngleSigned(a);
    return a;
}

// The set-up weapon's bulk: its world part's sphere, or a stand-in ball.
Sphere weaponShape(const DeployedWeapon& w) {
    if (w.bounds.radius < WorldObject::kUnboundedRadius) return w.bounds;
    return Sphere(w.WorldObject::position, kWeaponStandInRadius);
}

// Whether the soldier belongs to the unit: a member of it, or of a team of it.
bool belongsTo(const Soldier& s, const Unit* unit) { return unit && s.team && (s.team == unit || s.unit() == unit); }

// The crew of a piece walk around and behind it, and a towed piece follows its
// men: a man never runs into his own team's weapon.
bool servedByTeamOf(const DeployedWeapon& w, const Soldier& s) {
    const Soldier* owner = w.owner();
    return owner == &s || (owner && s.team && owner->team == s.team);
}

}  // namespace

OrientedBox vehicleHullBox(const Vehicle& v) {
    const float h = v.heading();
    const Vec3 ax(std::cos(h), std::sin(h), 0.0f), ay(-std::sin(h), std::cos(h), 0.0f), az(0.0f, 0.0f, 1.0f);
    const float length = v.type->hullLength > 0.0f ? v.type->hullLength : v.type->length;
    OrientedBox box;
    box.set(v.WorldObject::position, ax, ay, az, length, v.type->width, kHullBoxHeight);
    return box;
}

SoldierWay soldierWayRule(const Vec3& at, float heading, const Vec3& other, float otherHeading) {
    const float dx = other.x - at.x, dy = other.y - at.y;
    if (dx == 0.0f && dy == 0.0f) return SoldierWay::InTheWay;
    float bearing = std::atan2(dy, dx);
    wrapAngle(bearing);
    // Signed on purpose: only the left side clears (see the header).
    if (wrappedSigned(bearing - heading) > kClearToTheLeftRad) return SoldierWay::ClearToTheLeft;
    if (std::fabs(wrappedSigned(heading - otherHeading)) >= kFacingAcrossRad) return SoldierWay::FacingAcross;
    return SoldierWay::InTheWay;
}

bool Battle::soldierMoveBlocked(Soldier* s, bool ignoreVehicles, bool* mustStop) const {
    bool stop = false, soft = false;
    const Vec3 at = s->WorldObject::position;
    const Capsule body = s->bodyCapsule();
    auto answer = [&](bool blocked) {
        if (mustStop) *mustStop = stop;
        return blocked;
    };
    if (!ignoreVehicles)
        for (const Vehicle* v : primaryVehicles) {
            if (!v || !v->type || (v->WorldObject::position - at).lengthSquared() > kVehicleLookSq) continue;
            if (intersects(body, vehicleHullBox(*v))) {
                stop = true;
                return answer(true);
            }
        }
    for (const DeployedWeapon* w : primaryWeapons) {
        if (!w || servedByTeamOf(*w, *s) || (w->WorldObject::position - at).lengthSquared() > kWeaponLookSq) continue;
        if (intersects(weaponShape(*w), body)) {
            stop = true;
            return answer(true);
        }
    }
    const float heading = s->heading();
    const int32_t ownScore = s->priorityScore();
    for (const Soldier* o : primarySoldiers) {
        if (!o || o == s || o->carrier) continue;
        const Vec3 p = o->WorldObject::position;
        if (std::fabs(p.x - at.x) > kManLook || std::fabs(p.y - at.y) > kManLook) continue;
        const bool touches = o->isMovingByState() ? intersects(body, o->bodyCapsule())
                                                  : intersects(o->standingSphere(), body);
        if (!touches) continue;
        if (soldierWayRule(at, heading, p, o->heading()) != SoldierWay::InTheWay) continue;
        soft = true;
        if (!o->isStationaryState()) continue;
        // A man holding his spot stops an enemy, and a friend who does not
        // outrank him; the one who outranks him passes.
        if (o->tag.side != s->tag.side || ownScore <= o->priorityScore()) {
            stop = true;
            return answer(true);
        }
    }
    return answer(soft);
}

void Battle::collectVehicleNodesNear(const Vec3& p, uint32_t flag, const Vehicle* exclude, std::set<uint32_t>& out,
                                     float radius) const {
    std::set<uint32_t> covered;
    for (const Vehicle* v : primaryVehicles) {
        if (!v || v == exclude || !v->type || (v->WorldObject::position - p).lengthSquared() > radius * radius) continue;
        v->collectFootprintKeys(covered, int32_t(flag));
        out.insert(covered.begin(), covered.end());
    }
}

void Battle::collectOccupiedNodesInCell(const Soldier* exclude, uint32_t cell, const Unit* own,
                                        std::set<uint32_t>& out) const {
    out.clear();
    if (!map || cell >= map->cellGrid.size()) return;
    const int32_t excludeScore = exclude && !own ? exclude->priorityScore() : 0;
    for (Soldier* s : primarySoldiers) {
        if (!s || s == exclude || s->carrier || s->isBusy()) continue;
        const Vec3 p = s->WorldObject::position;
        if (map->cellAt(p).number != cell) continue;
        if (own) {
            if (s->isInAction() && belongsTo(*s, own)) continue;
        } else if (exclude && s->priorityScore() < excludeScore) {
            continue;
        }
        out.insert(s->routeNodeId());
    }
    const TeamWorld& teams = teamWorld();
    for (const DeployedWeapon* w : primaryWeapons)
        if (w) out.insert(teams.routeNodeIdAt(w->WorldObject::position));
    Vec3 centre;
    map->cellGrid[cell].position(*map, centre);
    collectVehicleNodesNear(centre, 0, nullptr, out, kCellVehicleReach);
}

void Battle::collectOccupiedNodesNear(const Soldier* s, const Vec3& target, std::set<uint32_t>& out) const {
    out.clear();
    const Vec3 at = s->WorldObject::position;
    auto counts = [&](const Vec3& p) {
        return (p - at).lengthSquared() <= kNearWalkerSq && (p - target).lengthSquared() > kNearTargetSq;
    };
    for (const Soldier* o : primarySoldiers)
        if (o && o != s && !o->carrier && !o->isBusy() && counts(o->WorldObject::position)) out.insert(o->routeNodeId());
    const TeamWorld& teams = teamWorld();
    for (const DeployedWeapon* w : primaryWeapons)
        if (w && counts(w->WorldObject::position)) out.insert(teams.routeNodeIdAt(w->WorldObject::position));
    collectVehicleNodesNear(target, 0, nullptr, out, kWalkVehicleReach);
}

Vehicle* Battle::nearestSpecialVehicleWithin(const Vehicle* exclude, uint32_t side, const Vec3& p,
                                             float maxDistance) const {
    Vehicle* best = nullptr;
    float bestSq = kNoVehicleYet;
    for (Vehicle* v : primaryVehicles) {
        if (!v || v == exclude || !v->type || !v->isType271() || v->condition > 1 || v->side() != side) continue;
        const float d = (v->WorldObject::position - p).lengthSquared();
        // The first in the list keeps a tie.
        if (d < bestSq) {
            bestSq = d;
            best = v;
        }
    }
    return best && bestSq <= maxDistance * maxDistance ? best : nullptr;
}

bool BattleSoldierWorld::soldierPathBlocked(const Soldier& s, bool ignoreVehicles, bool& hard) const {
    return battle.soldierMoveBlocked(const_cast<Soldier*>(&s), ignoreVehicles, &hard);
}

void BattleSoldierWorld::collectOccupiedNodesInCell(const Soldier& s, uint32_t cell, std::set<uint32_t>& out) const {
    battle.collectOccupiedNodesInCell(&s, cell, nullptr, out);
}

void BattleSoldierWorld::collectOccupiedNodesNear(const Soldier& s, const Vec3& target,
                                                  std::set<uint32_t>& out) const {
    battle.collectOccupiedNodesNear(&s, target, out);
}
