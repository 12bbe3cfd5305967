// The battle's answers to its computer player's fire support: the side's
// sources, the enemies its teams know of, its teams as spotters, the sight
// lines and the figures of the sources; and the side's best team by the same
// ranking of its spotters.
#include <algorithm>
#include <cmath>
#include <set>

#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/fog/battle_sight_line.h"
#include "battle/fog/team_spotting.h"
#include "battle/support/team_fire_control.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "soldiers/soldier.h"
#include "units/orders/order_kinds.h"
#include "units/team/team.h"
#include "vehicles/gunnery/vehicle_threats.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition_table.h"
#include "weapons/penetration.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/support_asset.h"
#include "weapons/support/support_unit.h"
#include "weapons/support/support_world.h"

namespace {

// The target classes an enemy's firepower is reckoned against: men in the
// open and the class the fire support's rounds are weighed by.
constexpr uint32_t kAiValueClasses[2] = {0, 5};
// An aircraft's loads against soft targets, when it keeps no stock table.
constexpr float kAiAircraftEffect = 0.8f;
// The eye class a target is looked for at (a man kneeling).
constexpr uint32_t kAiTargetEyeClass = 2;

// A man's pace: his vehicle's when he rides, else his speed class's (the
// class's second speed; the first is a limit).
float soldierSpeed(const Soldier& s) {
    if (const Vehicle* v = s.vehicle()) return aiRiderTargetSpeed(v->WorldObject::velocity.length());
    return std::max(0.0f, speedClassRow(s.speedClass(false)).speed2);
}

// The best blast of the rounds the source holds (0..1); smoke does not count.
float bestBlast(const SupportAsset& source) {
    const SupportStock* stock = source.stock();
    if (!stock) return source.isAircraft() ? kAiAircraftEffect : 0.0f;
    float best = 0.0f;
    for (const StockEntry& e : *stock) {
        if (e.rounds <= 0) continue;
        const AmmunitionRow* row = ammunitionRow ? ammunitionRow(e.row) : nullptr;
        if (!row || row->projectileKind >= kProjectileKinds) continue;
        const ProjectileKind& k = projectileKindTable[row->projectileKind];
        if (k.penetratorType == 7 || k.penetratorType == 8) continue;
        best = std::max(best, std::clamp(k.supportEffects[0], 0.0f, 1.0f));
    }
    return best;
}

AiRangeLevels soldierFirepower(const Soldier& s) {
    AiRangeLevels out{};
    for (uint32_t targetClass : kAiValueClasses) {
        AiRangeLevels r{};
        soldierWeaponRangeSummary(s, targetClass, r.data());
        out = aiMergeRangeLevels(out, r);
    }
    return out;
}

AiRangeLevels vehicleFirepower(const Vehicle& v) {
    AiRangeLevels out{};
    for (uint32_t targetClass : kAiValueClasses) {
        const RangeRecord r = vehicleWeaponEffect(v, targetClass);
        AiRangeLevels levels{};
        for (size_t i = 0; i < levels.size(); ++i) levels[i] = int32_t(r[i]);
        out = aiMergeRangeLevels(out, levels);
    }
    return out;
}

}  // namespace

void BattleAiWorld::collectSupportSources(uint32_t side, std::vector<SupportAsset*>& out) {
    // The teams' own pieces (mortars and guns they serve) first, then the
    // batteries, then the aircraft.
    for (Team* t : battle.primaryTeams)
        if (t && t->tag.side == side && t->supportAsset)
            if (SupportAsset* a = t->supportAsset->asset()) out.push_back(a);
    for (SupportUnit* u : battle.primaryBatteries)
        if (u && u->side == side) out.push_back(&u->supportAsset());
    for (Aircraft* a : battle.primaryAircraft)
        if (a && a->side == side) out.push_back(&a->supportAsset());
}

void BattleAiWorld::collectKnownEnemies(uint32_t side, std::vector<AiFireTarget>& out) {
    // What the side's teams hold as contacts, gathered in the battle's list
    // order so that both copies of a network game choose alike.
    std::set<const Combatant*> known;
    for (Team* t : battle.primaryTeams)
        if (t && t->tag.side == side)
            for (Combatant* c : t->contacts) known.insert(c);
    std::set<const Unit*> teamsTaken;
    for (Soldier* s : battle.primarySoldiers) {
        if (!s || s->tag.side == side || !s->isInAction() || !known.count(s)) continue;
        if (const Vehicle* v = s->vehicle(); v && v->isArmoured()) continue;
        Unit* team = s->unit();
        if (!team || !teamsTaken.insert(team).second) continue;
        std::vector<Soldier*> members;
        team->collectMembers(members, false);
        if (members.empty()) continue;
        const Soldier& first = *members.front();
        AiFireTarget target;
        target.unit = team;
        target.position = first.WorldObject::position;
        target.kindCode = first.isSheltered(false) ? kAiTargetShelteredInfantry : kAiTargetInfantry;
        target.unitClass = 2;
        target.speed = soldierSpeed(first);
        AiRangeLevels firepower{};
        for (const Soldier* m : members) firepower = aiMergeRangeLevels(firepower, soldierFirepower(*m));
        target.value = aiTeamTargetValue(firepower, uint32_t(members.size()));
        out.push_back(target);
    }
    for (Vehicle* v : battle.primaryVehicles) {
        if (!v || v->tag.side == side || v->isKnockedOutFor(side) || !known.count(v)) continue;
        AiFireTarget target;
        target.vehicle = v;
        target.position = v->WorldObject::position;
        target.kindCode = v->isArmoured() ? kAiTargetArmouredVehicle : kAiTargetSoftVehicle;
        target.speed = aiVehicleTargetSpeed(v->WorldObject::velocity.length(), v->mobilityStatus() == 0);
        target.value = aiVehicleTargetValue(vehicleFirepower(*v));
        out.push_back(target);
    }
}

void BattleAiWorld::collectSupportTeams(uint32_t side, std::vector<AiSupportTeam>& out) {
    for (Team* t : battle.primaryTeams) {
        if (!t || t->tag.side != side) continue;
        AiSupportTeam entry;
        entry.team = t;
        entry.canAct = t->canAct(false);
        entry.inSquad = t->parentSquad != nullptr;
        entry.hasUsableWeapon = false;
        for (const Soldier* s : t->soldiers)
            if (s && s->isInAction() && s->primaryWeapon) entry.hasUsableWeapon = true;
        entry.linkLevel[0] = t->bestLinkLevel(false, nullptr, &entry.radioClass, false);
        entry.linkLevel[1] = t->bestLinkLevel(true, nullptr, nullptr, false);
        const Soldier* leader = t->leaderSoldier(true);
        entry.leaderPosition = leader ? leader->WorldObject::position : leaderPosition(*t);
        entry.eyeClass = leader ? std::min(5u, leader->exposureLevel()) : 3u;
        out.push_back(entry);
    }
}

bool BattleAiWorld::seesPoint(const Vec3& from, uint32_t eyeClass, const Vec3& to) {
    // A spotter's naked eye reaches as far as the teams' sighting lets it: in
    // fog or at night a point beyond that is not seen, however clear the line.
    if (!battleWithinVisualRange(battle, from, to, kNakedEyeSightClass, false)) return false;
    return battleSightLine(battle, from, eyeClass, to, kAiTargetEyeClass, 1);
}

uint32_t BattleAiWorld::countSoldiersInShape(uint32_t side, const AiCapsule& shape) const {
    uint32_t n = 0;
    for (const Soldier* s : battle.primarySoldiers)
        if (s && s->tag.side == side && s->isInAction() && shape.contains(s->WorldObject::position)) ++n;
    return n;
}

float BattleAiWorld::supportEffect(const SupportAsset& source, uint32_t kindCode) const {
    const float blast = bestBlast(source);
    switch (kindCode) {
        case kAiTargetInfantry: return blast;
        case kAiTargetShelteredInfantry: return 0.5f * blast;
        case kAiTargetSoftVehicle: return 0.8f * blast;
        case kAiTargetArmouredVehicle: return 0.25f * blast;
        default: return 0.5f * blast;
    }
}

bool BattleAiWorld::canRequest(const SupportAsset& source, const Unit& team) const {
    const SupportLink link = supportWorld().linkOf(&team, source.isAircraft());
    return source.requestStatus(link.level, &team) == RequestStatus::Ready;
}

bool BattleAiWorld::supportReaches(const SupportAsset& source, const Vec3& point) const {
    for (const Team* t : battle.primaryTeams)
        if (t && t->supportAsset && t->supportAsset->asset() == &source)
            if (const auto* fc = dynamic_cast<const TeamFireControl*>(t->supportAsset.get()))
                return fc->reaches(point);
    return true;
}

float BattleAiWorld::supportDelay(const SupportAsset& source, const Unit* team, const Vec3& point) const {
    // The crew's planning, the time to set a packed piece up (none for a
    // battery, an aircraft or a piece already set up) and the response.
    return float(source.estimateDelay(false, 0, team, &point)) + float(source.setupTime()) +
           float(source.responseTime(team, 1, false, false, false));
}

uint32_t BattleAiWorld::cellNumberAt(const Vec3& point) const {
    return battle.map ? battle.map->cellAt(point).number : 0u;
}

bool BattleAiWorld::missionGround(const SupportAsset& source, uint32_t& shape, Vec3& a, Vec3& b, float& radius) const {
    if (!battle.map) return false;
    const BattleMap& map = *battle.map;
    uint32_t lineEnd = 0;
    if (source.isEngaged()) {
        shape = uint32_t(source.engagedShape);
        a = source.targetPoint;
        radius = source.engagedRadius;
        lineEnd = source.engagedLineEnd;
    } else if (source.pending && source.pendingMission.hasTarget()) {
        const FireMission& m = source.pendingMission;
        shape = uint32_t(m.shape);
        m.target.aimPoint(map, a, true, false, false, nullptr, 0);
        radius = m.radius;
        lineEnd = m.lineEndCell;
    } else {
        return false;
    }
    b = a;
    if (shape == uint32_t(TargetShape::Line) && lineEnd < map.cellGrid.size()) map.cellGrid[lineEnd].position(map, b);
    return true;
}

Team* Battle::bestComputerTeam(uint32_t side) {
    const BattleEnvironment& env = battleEnv();
    if (side == env.localSide() || env.playMode() > 1 || !computerPlayer) return nullptr;
    AiTeamRanking ranking;
    for (auto& [key, group] : computerPlayer->groups)
        if (key.first == side) group->rankTeams(ranking);
    return ranking.empty() ? nullptr : ranking.begin()->second.team->asTeam();
}
