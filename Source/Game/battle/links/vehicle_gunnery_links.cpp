// What a vehicle's crew sees to shoot at, and whether the ground lets it.
#include "battle/links/vehicle_gunnery_links.h"

#include <algorithm>

#include "battle/battle.h"
#include "battle/fog/battle_sight_line.h"
#include "core/math/shape.h"
#include "weapons/grenades/thrown_grenade.h"
#include "map/battle_map.h"
#include "map/sight/line_of_sight.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"

namespace {
// Where a gun is laid on a soldier (his chest) and on a vehicle (half its height).
constexpr float kSoldierAimHeight = 1.0f;
constexpr float kVehicleAimShare = 0.5f;

// Gives the point to lay on, or false with out untouched when there is nothing to shoot at. A
// vehicle 2.4 m high is aimed at 1.2 m above its position.
bool aimPointOf(const Combatant& c, Vec3& out) {
    if (!c.isInAction()) return false;
    if (const Vehicle* v = c.asVehicle()) {
        if (v->condition == uint32_t(VehicleCondition::KnockedOut)) return false;
        out = v->WorldObject::position + Vec3(0.0f, 0.0f, v->type->height * kVehicleAimShare);
        return true;
    }
    if (const Soldier* s = c.asSoldier()) {
        if (s->isInsideVehicle()) return false;  // the vehicle is the target
        out = s->WorldObject::position + Vec3(0.0f, 0.0f, kSoldierAimHeight);
        return true;
    }
    return false;
}

// One contact as a target of the vehicle's side; false for friends and the gone.
bool asTarget(Combatant* c, uint32_t side, GunneryTarget& out) {
    // Fills out piece by piece, so its contents count for something just when this returns true.
    if (!c || c->side() == side || !c->isSoldierOrVehicle()) return false;
    if (!aimPointOf(*c, out.point)) return false;
    if (Vehicle* v = c->asVehicle()) {
        out.ref.kind = kTargetVehicle;
        // The address is stored as that of a Vehicle, not of its Combatant part, and combatantOf
        // must cast it back to the same type. The two addresses can differ, so a cast straight to
        // Combatant could point to the wrong place.
        out.ref.target = reinterpret_cast<uintptr_t>(v);
        out.armoured = v->isArmoured();
        out.id = v->id();
    } else {
        Soldier* s = c->asSoldier();
        out.ref.kind = kTargetSoldier;
        out.ref.target = reinterpret_cast<uintptr_t>(s);
        out.armoured = false;
        out.id = s->SoldierIdHandle::id;
    }
    return true;
}

// The kind decides which type the stored number is cast back to. Kinds other than vehicle and
// soldier, such as map cells, give null, which callers take as no target.
Combatant* combatantOf(const TargetRef& target) {
    if (target.kind == kTargetVehicle) return reinterpret_cast<Vehicle*>(target.target);
    if (target.kind == kTargetSoldier) return reinterpret_cast<Soldier*>(target.target);
    return nullptr;
}
}  // namespace

// Gathers the vehicle's own threat memory first, then the contacts of its owner and crew teams,
// all through the one filter in add. The order of out follows from that, and an enemy known from
// several sources keeps the place of its first mention.
void BattleVehicleGunneryWorld::collectTargets(const Vehicle& v, std::vector<GunneryTarget>& out) const {
    out.clear();
    const uint32_t side = v.side();
    // Only combatants still in the battle's lists are taken: a reference the
    // team kept to one that left is never followed.
    const auto listed = [this](Combatant* c) {
        if (Vehicle* veh = c ? c->asVehicle() : nullptr)
            return std::find(battle.primaryVehicles.begin(), battle.primaryVehicles.end(), veh) !=
                   battle.primaryVehicles.end();
        if (Soldier* s = c ? c->asSoldier() : nullptr)
            return std::find(battle.primarySoldiers.begin(), battle.primarySoldiers.end(), s) !=
                   battle.primarySoldiers.end();
        return false;
    };
    const auto add = [&](Combatant* c) {
        GunneryTarget t;
        if (!listed(c) || !asTarget(c, side, t)) return;
        // Kind and address together identify a target. An enemy tank in both the threat memory and
        // the team's contacts is added once.
        for (const GunneryTarget& have : out)
            if (have.ref.kind == t.ref.kind && have.ref.target == t.ref.target) return;
        out.push_back(t);
    };
    for (const ThreatContact& threat : v.threatContacts) add(combatantOf(threat.target));
    // Owner and crew are the same team after takeVehicleWithCrew, so its contacts are walked
    // twice; the duplicate test in add drops the second round. A unit that is null or no team is
    // expected to give a null team and adds nothing.
    for (Unit* unit : {v.ownerUnit, v.crewUnit})
        if (const Team* team = teamOf(unit))
            for (Combatant* c : team->contacts) add(c);
}

bool BattleVehicleGunneryWorld::lineOfSight(const Vec3& from, const Vec3& to) const {
    // Without a map there is no ground to block the view, so the line counts as open.
    if (!battle.map) return true;
    return lineOfSightUncached(*battle.map, nullptr, from, to, true, false, false, 2);
}

bool BattleVehicleGunneryWorld::targetPoint(const TargetRef& target, Vec3& out) const {
    const Combatant* c = combatantOf(target);
    if (!c) return false;
    if (const Vehicle* v = c->asVehicle();
        v && std::find(battle.primaryVehicles.begin(), battle.primaryVehicles.end(), v) == battle.primaryVehicles.end())
        return false;
    if (const Soldier* s = c->asSoldier();
        s && std::find(battle.primarySoldiers.begin(), battle.primarySoldiers.end(), s) == battle.primarySoldiers.end())
        return false;
    // The same test as in collectTargets, made afresh: a soldier who has since climbed into a
    // vehicle, or a vehicle since knocked out, no longer gives a point.
    return aimPointOf(*c, out);
}

bool BattleVehicleGunneryWorld::cellTargetPoint(const TargetRef& target, Vec3& out) const {
    // For a cell target the stored number is an index into the map's grid, not an address, so kind
    // and range are both tested before the aim point is taken.
    if (!TargetRef::isCellKind(target.kind) || !battle.map || target.target >= battle.map->cellGrid.size())
        return false;
    target.aimPoint(*battle.map, out, false, false, true, nullptr, 0);
    return true;
}

void BattleVehicleGunneryWorld::launchGrenade(Soldier* thrower, const Vec3& start, const Vec3& velocity,
                                              uint32_t grenadeRow) {
    // With no grenade pool the launch is dropped silently; the caller is not told.
    if (!battle.grenadePool) return;
    ThrownGrenade* g = battle.grenadePool->create();
    // Launched before it joins the battle's list, so the list gets the grenade with its thrower,
    // start and velocity already set.
    g->launchWithVelocity(thrower, start, velocity, grenadeRow);
    battle.thrownGrenades.push_back(g);
}

// Tests smoke alone; the ground is lineOfSight's part, so a caller who wants a clear shot has to
// ask both.
bool BattleVehicleGunneryWorld::obscured(const Vec3& from, const Vec3& to) const {
    // Less than a tenth of the view through counts as hidden.
    return battleSmokeBlocksLine(battle, Line::fromPoints(from, to), 0.1f);
}
