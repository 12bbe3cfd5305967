// How the computer player weighs its own units before it moves them: how well
// a unit can still move, whether a unit of the second wave is free to go, the
// rank that decides who bounds first, how hard it is pressed, and the two
// things that hold a unit back (a hiding leader, a piece that cannot move),
// and whether it carries what a close assault needs.
// A team answers from its men, its vehicle, its piece and its place in the
// force; a squad from its teams.
#include <algorithm>

#include "battle/ai/battle_ai_world.h"
#include "battle/battle.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/formation.h"
#include "units/squad/squad.h"
#include "units/tables/unit_condition.h"
#include "units/team/equipment_counts.h"
#include "units/team/team.h"
#include "units/unit.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/support/support_asset.h"
#include "weapons/weapon/weapon.h"

namespace {

// What a vehicle of each target class weighs in the rank: the armoured
// classes most, soft and static ones nothing.
constexpr float kVehicleClassWeight[11] = {0, 0, 350, 150, 125, 100, 100, 100, 100, 0, 0};
// A score that keeps a unit out of the movers: it is busy with support fire.
constexpr float kNeverFirst = -9999.0f;
// A team is free to advance while at most this share of it is firing.
constexpr float kFreeToAdvanceShare = 0.26f;
// The link level of a role that calls support (an observer).
constexpr uint32_t kObserverLinkLevel = 4;
// The hide state of a man who slips away when found, and the sighting level
// at which the enemy has made him out.
constexpr uint32_t kHidesAndFlees = 2, kIdentified = 2;

bool aimsAtSomething(const Soldier& s) { return s.target.kind != kTargetNoneWanted && s.target.kind != kTargetNothing; }

bool isObserver(const Soldier& s) {
    const SoldierRoleRow& r = soldierRoleRow(s.role());
    return r.firstLinkLevel == kObserverLinkLevel || r.secondLinkLevel == kObserverLinkLevel;
}

const Weapon* servedPiece(const Team& t) {
    const auto* part = static_cast<const DeployedWeapon*>(t.servedWeapon);
    return part ? &part->equipment() : nullptr;
}

// The teams a unit answers for: a squad's own, or the team itself.
std::vector<const Team*> teamsOf(const Unit& u) {
    std::vector<const Team*> out;
    Unit& m = const_cast<Unit&>(u);
    if (Squad* q = m.asSquad()) {
        for (const Team* t : q->teams)
            if (t) out.push_back(t);
    } else if (const Team* t = m.asTeam()) {
        out.push_back(t);
    }
    return out;
}

}  // namespace

float BattleAiWorld::teamMobility(const Team& t) const {
    if (const Vehicle* v = t.vehicle) return v->condition > 1 || v->mobilityStatus() != 0 ? 0.0f : 1.0f;
    return (1.0f - 0.08f * float(t.fatigueLevel())) * unitConditionRow(t.conditionLevel()).valueA *
           (1.0f - 0.005f * t.pressureLevel());
}

float BattleAiWorld::teamWeaponReadiness(const Team& t) const {
    if (!t.vehicle) {
        Weapon* piece = nullptr;
        if (const Soldier* holder = t.holder(piece)) return aimsAtSomething(*holder) ? 1.0f : 0.0f;
    }
    uint32_t aiming = 0;
    for (const Soldier* s : t.soldiers) {
        if (!s || !s->isInAction() || !aimsAtSomething(*s)) continue;
        if (t.vehicle) return 1.0f;
        if (const Weapon* w = t.crewServedWeapon(); w && (s->primaryWeapon == w || s->secondaryWeapon == w))
            return 1.0f;
        ++aiming;
    }
    // Only teams with men are weighed; an empty one is not firing.
    return t.soldiers.empty() ? 0.0f : float(aiming) / float(t.soldiers.size());
}

bool BattleAiWorld::teamLowReadiness(const Team& t) const {
    if (t.vehicle) return controls(t.vehicle, &t, true);
    if (t.conditionLevel() > 2) return false;
    return teamWeaponReadiness(t) <= kFreeToAdvanceShare;
}

bool BattleAiWorld::supportWorksFor(const Team& t) const {
    if (t.memberCount(false) < 1) return false;
    std::vector<SupportAsset*> sources;
    const_cast<BattleAiWorld*>(this)->collectSupportSources(t.tag.side, sources);
    for (const SupportAsset* a : sources) {
        if (!a || a->isDestroyed() || a->missionOwner() != &t) continue;
        if (a->hasQueuedMission(true) || (a->isOnMission() && a->pendingMission.kind != 6)) return true;
    }
    return false;
}

bool BattleAiWorld::controlsAnyVehicle(const Team& t) const {
    const Unit* who = t.parentSquad ? static_cast<const Unit*>(t.parentSquad) : &t;
    for (const auto* list : {&battle.primaryVehicles, &battle.secondaryVehicles})
        for (const Vehicle* v : *list)
            if (controls(v, who, false)) return true;
    return false;
}

float BattleAiWorld::teamSituationScore(const Team& t, bool invert, bool& used) const {
    const double s = invert ? -1.0 : 1.0;
    used = false;
    bool observer = false;
    for (const Soldier* m : t.soldiers) observer = observer || (m && m->isInAction() && isObserver(*m));
    if (observer && supportWorksFor(t)) return kNeverFirst;
    if (t.supportAsset)
        if (const SupportAsset* a = const_cast<TeamSupportLink&>(*t.supportAsset).asset())
            if ((a->hasQueuedMission(false) || a->isOnMission()) && a->firePhase != kPhaseOutOfAction)
                return kNeverFirst;
    float score = float(75.0 * double(teamMobility(t)) - 150.0 * s * double(teamWeaponReadiness(t)));
    const Weapon* piece = servedPiece(t);
    if (const Vehicle* v = t.vehicle) {
        const uint32_t cls = v->targetClass();
        score = float(double(score) - s * double(cls < 11 ? kVehicleClassWeight[cls] : 0.0f));
        if (v->mobilityStatus() >= 2) score = float(double(score) + 2000.0 * s);
        if (hasSystemCategory15(v)) score = float(double(score) + 99999.0);
    } else if (controlsAnyVehicle(t)) {
        score = float(double(score) - 175.0 * s);
    } else if (piece) {
        const double d = piece->family() == WeaponFamily::Mortar ? 300.0 : piece->weight(false) < 101.0f ? 100.0 : 250.0;
        score = float(double(score) - d * s);
        used = true;
    } else if (!t.parentSquad) {
        bool crewInFormation = false;
        if (t.formation)
            for (Unit* u : t.formation->members)
                if (const Team* other = u ? u->asTeam() : nullptr; other && other->servedWeapon) crewInFormation = true;
        bool launcher = false;
        for (const Soldier* m : t.soldiers)
            for (const Weapon* w : {m ? m->primaryWeapon : nullptr, m ? m->secondaryWeapon : nullptr})
                launcher = launcher || (w && w->family() == WeaponFamily::Launcher);
        if (crewInFormation) {
            score = float(double(score) - 100.0 * s);
            used = true;
        } else if (launcher) {
            score -= 50.0f;  // a launcher team hangs back whichever way the fire terms turn
            used = true;
        } else if (!t.homeSquad && t.memberCount(false) <= 3) {
            score = float(double(score) - 75.0 * s);
            used = true;
        }
    }
    if (t.isFormationHeadquarters(false)) {
        used = true;
        const Unit& owner = t.parentSquad ? static_cast<const Unit&>(*t.parentSquad) : t;
        const uint32_t e = owner.formation ? teamWorld().formationEchelon(owner.formation) : 0u;
        const double back = e < 7 ? 75.0 : e == 7 ? 175.0 : e == 8 ? 275.0 : 350.0;
        score = float(double(score) - s * back);
    }
    if (observer) score = float(double(score) - 250.0 * s);
    return score;
}

float BattleAiWorld::effectiveness(const Unit& u) const {
    const std::vector<const Team*> teams = teamsOf(u);
    if (teams.empty()) return 0.0f;
    float sum = 0.0f;
    for (const Team* t : teams) sum += teamMobility(*t);
    return sum / float(teams.size());
}

bool BattleAiWorld::readyToAdvance(const Unit& u) const {
    for (const Team* t : teamsOf(u))
        if (!teamLowReadiness(*t)) return false;
    return true;
}

float BattleAiWorld::movePriority(const Unit& u, bool modeTwo, bool& weighted) const {
    weighted = false;
    const std::vector<const Team*> teams = teamsOf(u);
    if (teams.empty()) return 0.0f;
    float sum = 0.0f;
    for (const Team* t : teams) {
        bool used = false;
        const float score = teamSituationScore(*t, modeTwo, used);
        // A team busy with support fire holds its whole squad back.
        if (score <= kNeverFirst) return score;
        weighted = weighted || used;
        sum += score;
    }
    return sum / float(teams.size());
}

float BattleAiWorld::suppression(const Unit& u) const { return std::clamp(u.pressureLevel(), 0.0f, 100.0f); }

bool BattleAiWorld::leaderHidesUnseen(const Unit& u) const {
    const Soldier* leader = u.leaderSoldier();
    return leader && leader->concealment == kHidesAndFlees && leader->sightingLevel != kIdentified;
}

bool BattleAiWorld::mansImmovableWeapon(const Unit& u) const {
    // A fixed mount (the anti-aircraft pieces) stays where it was set up.
    const auto* piece = static_cast<const Weapon*>(u.heavyWeapon());
    return piece && piece->family() == WeaponFamily::SmallArms && piece->isAntiAircraft();
}

bool BattleAiWorld::carriesAssaultItems(const Unit& u) const {
    uint32_t counts[kEquipmentWords] = {};
    for (const Team* t : teamsOf(u)) t->countEquipment(counts, false);
    return counts[kEquipmentDemolitionCharge] > 0 || counts[kEquipmentBreachingKit] > 0;
}
