// Who a charge or a minefield finds near it in the battle: the soldiers and
// vehicles of the other sides within a radius of a charge, those standing in a
// mined cell, the members of the unit or the vehicle a charge is armed against,
// and whether a team of the charge's own side near it has the victim in sight.
#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "battle/fog/battle_sight_line.h"
#include "battle/links/field_works_battle_host.h"
#include "map/battle_map.h"
#include "map/sight/target_ref.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"

namespace {

// The unit's reaction to a mine going off under one of its men or to one
// spotted: the cue it calls out, and its pause (a base and a random spread).
constexpr uint32_t kMineReactionCue = 317;
constexpr float kMineReactionChance = 1.0f;

FieldWorkVictim fieldVictimOfSoldier(const Soldier& s) {
    FieldWorkVictim v;
    v.kind = FieldWorkVictim::Kind::Soldier;
    v.object = &s;
    v.side = s.side();
    v.position = s.WorldObject::position;
    v.previousPosition = s.WorldObject::position;
    v.velocity = s.WorldObject::velocity;
    v.heading = s.heading();
    v.inAction = s.isInAction();
    v.incapacitated = false;
    const SpeedClassRow& row = speedClassRow(s.speedClass(false));
    v.gait = std::min(row.unreadB, 2u);
    v.carefulInMarkedField = row.routeSearchVariant != 0;
    v.unitMembers = s.team ? std::max<uint32_t>(s.team->memberCount(false), 1u) : 1u;
    v.engineers = false;
    v.level = std::min(s.level, 5u);
    return v;
}

FieldWorkVictim fieldVictimOfVehicle(const Vehicle& vehicle) {
    FieldWorkVictim v;
    v.kind = FieldWorkVictim::Kind::Vehicle;
    v.object = &vehicle;
    v.side = vehicle.side();
    v.position = vehicle.WorldObject::position;
    v.previousPosition = v.position;
    vehicle.velocity(v.velocity);
    v.heading = vehicle.heading();
    v.inAction = vehicle.isInAction();
    v.moving = vehicle.isMoving();
    v.clearingMines = false;
    return v;
}

bool fieldWithinRadius(const Vec3& a, const Vec3& b, float radius) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= radius * radius;
}

// The combatant a victim stands for, as the teams' contacts hold it.
const Combatant* fieldVictimCombatant(const FieldWorkVictim& v) {
    if (v.kind == FieldWorkVictim::Kind::Soldier) return static_cast<const Soldier*>(v.object);
    if (v.kind == FieldWorkVictim::Kind::Vehicle) return static_cast<const Vehicle*>(v.object);
    return nullptr;
}

}  // namespace

void BattleFieldWorksHost::collectTargetsInRadius(const Vec3& point, float radius, uint32_t side,
                                                  std::vector<FieldWorkVictim>& out) const {
    out.clear();
    for (const Soldier* s : battle.primarySoldiers) {
        if (!s || s->side() == side) continue;
        // Men sheltered in a vehicle count where the vehicle is.
        if (fieldWithinRadius(s->WorldObject::position, point, radius)) out.push_back(fieldVictimOfSoldier(*s));
    }
    for (const Vehicle* v : battle.primaryVehicles) {
        if (!v || v->side() == side) continue;
        if (fieldWithinRadius(v->WorldObject::position, point, radius)) out.push_back(fieldVictimOfVehicle(*v));
    }
}

void BattleFieldWorksHost::collectEntitiesInCell(const MapCell& cell, std::vector<FieldWorkVictim>& soldiers,
                                                 std::vector<FieldWorkVictim>& vehicles) const {
    soldiers.clear();
    vehicles.clear();
    const BattleMap* map = battle.map;
    if (!map) return;
    const auto inCell = [&](const Vec3& p) {
        const int32_t tx = BattleMap::roundToTile(p.x), ty = BattleMap::roundToTile(p.y);
        return map->tileInside(tx, ty) && map->cellGrid.cellAtTile(tx, ty).number == cell.number;
    };
    for (const Soldier* s : battle.primarySoldiers)
        if (s && s->isInAction() && !s->isInsideVehicle() && inCell(s->WorldObject::position))
            soldiers.push_back(fieldVictimOfSoldier(*s));
    for (const Vehicle* v : battle.primaryVehicles)
        if (v && inCell(v->WorldObject::position)) vehicles.push_back(fieldVictimOfVehicle(*v));
}

bool BattleFieldWorksHost::triggerVictims(const TargetRef& trigger, std::vector<FieldWorkVictim>& out,
                                          Vec3& centre) const {
    out.clear();
    if (trigger.kind == kTargetVehicle) {
        for (const Vehicle* v : battle.primaryVehicles)
            if (v && reinterpret_cast<uintptr_t>(v) == trigger.target) {
                out.push_back(fieldVictimOfVehicle(*v));
                centre = v->WorldObject::position;
                return true;
            }
        return false;
    }
    if (trigger.kind != kTargetUnit) return false;
    for (const Team* team : battle.primaryTeams) {
        if (!team || (reinterpret_cast<uintptr_t>(static_cast<const Unit*>(team)) != trigger.target &&
                      reinterpret_cast<uintptr_t>(team) != trigger.target))
            continue;
        // The unit's centre: the mean position of its men in action.
        Vec3 sum;
        uint32_t n = 0;
        for (const Soldier* s : team->soldiers) {
            if (!s || !s->isInAction()) continue;
            out.push_back(fieldVictimOfSoldier(*s));
            sum = sum + s->WorldObject::position;
            ++n;
        }
        if (n == 0) return false;
        centre = sum * (1.0f / float(n));
        return true;
    }
    return false;
}

bool BattleFieldWorksHost::teamsOfSideSee(uint32_t side, const Vec3& point, float radius,
                                          const FieldWorkVictim& victim) const {
    const Combatant* target = fieldVictimCombatant(victim);
    const uint32_t targetClass = target ? target->exposureLevel() : 1u;
    for (const Team* team : battle.primaryTeams) {
        if (!team) continue;
        bool near = false;
        for (const Soldier* s : team->soldiers)
            if (s && s->isInAction() && s->side() == side && fieldWithinRadius(s->WorldObject::position, point, radius)) {
                near = true;
                break;
            }
        if (!near) continue;
        // A contact the team holds is in sight; else a man of it must see him now.
        if (target && team->contacts.count(const_cast<Combatant*>(target))) return true;
        for (const Soldier* s : team->soldiers) {
            if (!s || !s->isInAction() || s->isInsideVehicle()) continue;
            if (battleSightLine(battle, s->combatantPosition(), s->exposureLevel(), victim.position, targetClass, 2))
                return true;
        }
    }
    return false;
}

bool BattleFieldWorksHost::hasTeamsNear(uint32_t side, const Vec3& point, float radius) const {
    for (const Team* team : battle.primaryTeams) {
        if (!team) continue;
        for (const Soldier* s : team->soldiers)
            if (s && s->isInAction() && s->side() == side && fieldWithinRadius(s->WorldObject::position, point, radius))
                return true;
    }
    return false;
}

void BattleFieldWorksHost::victimReacts(const FieldWorkVictim& victim, bool detonation) {
    if (victim.kind != FieldWorkVictim::Kind::Soldier) return;
    auto* soldier = const_cast<Soldier*>(static_cast<const Soldier*>(victim.object));
    if (std::find(battle.primarySoldiers.begin(), battle.primarySoldiers.end(), soldier) ==
        battle.primarySoldiers.end())
        return;
    if (Unit* unit = soldier->unit(); unit && detonation) unit->reactWithSound(kMineReactionCue, true, kMineReactionChance);
}
