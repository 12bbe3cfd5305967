// How well a unit is linked to its headquarters: whether it sees it, talks to
// it by voice or radio, holds a data link, whether a proper leader commands
// there and whether the link runs through a higher headquarters. Each refresh
// may also pass contacts both ways, so that what one knows of the enemy
// reaches the other.
#include <algorithm>

#include "units/formation.h"
#include "units/tables/unit_condition.h"
#include "units/team/team_world.h"
#include "units/team/unit_links.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {

constexpr int32_t kStateSurrendering = 90;
constexpr int32_t kStateSurrendered = 93;
constexpr float kNearSightRange = 100.0f;
constexpr float kVoiceRangeOnFoot = 20.0f;
constexpr float kVoiceRange = 50.0f;
// How far up the chain of headquarters a unit looks for a link; the chain
// is short, this only guards against a formation that is its own ancestor.
constexpr uint32_t kMaxHeadquartersSteps = 8;
// The share of contacts a soldier of each level passes on.
constexpr float kContactSharingByLevel[6] = {0.2f, 0.55f, 1.0f, 1.1f, 1.2f, 1.3f};
constexpr float kPressureDampening = 0.007f;
constexpr uint32_t kLeaderRoleClass = 4;

bool isExecuting() { return unitEnv().phaseKind() == 2; }

// A chance is drawn only while the turn is carried out or when it cannot
// link; otherwise a positive chance always links.
bool drawLink(float chance) {
    const bool executing = isExecuting();
    if (!executing && chance > 0.0f) return true;
    return radioLinks(chance, executing, float(unitUniformDraw()));
}

uint32_t enemyWarfare(const Unit& u) { return unitEnv().electronicWarfareStrength(u.tag.side ^ 1u); }

uint32_t dataLink(bool third, bool fourth, uint32_t warfare) {
    // Only the strengths that decide by chance draw.
    const float draw = (warfare == 1 || warfare == 2) ? float(unitUniformDraw()) : 0.0f;
    return dataLinkLevel(third, fourth, warfare, draw);
}

bool flagsShowRadio(const uint8_t flags[4]) { return flags[0] != 0 || flags[1] != 0; }

bool soldierFit(const SoldierFacts& f) {
    return f.inAction && f.state != kStateSurrendering && f.state != kStateSurrendered;
}

// A unit that can command: active, its condition lets it act, its leader fit
// and not in a vehicle that is badly hit.
bool unitCanCommand(const Unit& u) {
    const UnitEnvironment& env = unitEnv();
    if (!u.isActive() || !unitConditionRow(u.conditionLevel()).canAct) return false;
    Soldier* leader = u.leaderSoldier(false);
    if (!leader || !soldierFit(env.soldierFacts(leader))) return false;
    return !(u.vehicle && env.vehicleControlledBy(u.vehicle, &u) && env.vehicleCondition(u.vehicle) > 1);
}

Vec3 soldierPlace(const SoldierFacts& f) { return f.vehicle ? unitEnv().vehiclePosition(f.vehicle) : f.position; }

Combatant* soldierOrVehicle(Soldier* s, Vehicle* v) {
    return v ? teamWorld().vehicleCombatant(v) : teamWorld().soldierCombatant(s);
}

float sharingFactor(uint32_t level) { return kContactSharingByLevel[std::min<uint32_t>(level, 5)]; }

}  // namespace

bool Unit::hasRadio() const {
    uint8_t f[4];
    statusFlags(f);
    return flagsShowRadio(f);
}

void Unit::updateSituation() {
    if (!timer4000.isDue()) return;
    timer4000.rearmKeepingPhase();
    const uint32_t old = situation.b;
    situation.a = situation.b = situation.c = 0;
    situation.e = 0;
    if (!formation) return;
    Unit* first = isFormationHeadquarters(false) ? formation->parentHeadquartersEntity()
                                                 : formation->headquartersEntity();
    uint8_t f[4];
    statusFlags(f);
    const uint32_t warfare = enemyWarfare(*this);
    if (!first) {
        if (flagsShowRadio(f)) {
            situation.b = drawLink(radioLinkChance(warfare, old == 1, f[0] != 0)) ? 1 : 0;
            Soldier* speaker = speakerSoldier(0, 1);
            if (!speaker || unitEnv().soldierFacts(speaker).moving) situation.b = 0;
        }
        situation.c = dataLink(f[2] != 0, f[3] != 0, warfare);
        situation.d = 0;
        return;
    }
    Unit* h = first;
    for (uint32_t step = 0; h && step < kMaxHeadquartersSteps; ++step) {
        if (unitCanCommand(*h)) {
            if (h->tag.formationA == 0) {
                linkWithHeadquarters(h, f, old);
            } else {
                uint8_t g[4];
                h->statusFlags(g);
                if (!flagsShowRadio(f) || !flagsShowRadio(g)) situation.b = 0;
                else situation.b = drawLink(radioLinkChance(warfare, old == 1, f[0] && g[0])) ? 1 : 0;
                situation.c = dataLink(f[2] != 0, f[3] != 0, warfare);
                situation.d = 0;
            }
            if (h != first) {
                if (situation.a == 1) situation.a = 0;
                if (situation.b == 1) situation.b = 0;
                situation.e = 1;
            }
        }
        if (situation.a != 0 || situation.b != 0 || !h->formation) break;
        h = h->formation->parentHeadquartersEntity();
    }
}

void Unit::linkWithHeadquarters(Unit* h, const uint8_t f[4], uint32_t old) {
    UnitEnvironment& env = unitEnv();
    Soldier* s = speakerSoldier(0, isFormationHeadquarters(false) ? 0 : 1);
    if (!h || !s) return;
    const SoldierFacts sf = env.soldierFacts(s);
    Vehicle* v = sf.vehicle;
    const uint32_t warfare = enemyWarfare(*this);

    // The enemy listens in on the first kind of radio and learns where it is.
    if (f[0]) {
        const float heard = warfare == 1 ? 0.012f : warfare == 2 ? 0.023f : 0.0f;
        if (heard > 0.0f && unitUniformDraw() < heard)
            if (Combatant* c = soldierOrVehicle(s, v)) env.reportSightingToLinkedTeams(tag.side ^ 1u, c);
    }

    Unit* q = h;
    if (Team* t = h->asTeam(); t && t->parentSquad) q = t->parentSquad;
    if (!q->formation) return;
    // The headquarters' commander is the leader of its squad (or of itself).
    Soldier* commander = q->leaderSoldier(true);
    if (!commander) return;
    const SoldierFacts cf = env.soldierFacts(commander);
    situation.d = cf.roleClass >= kLeaderRoleClass ? 1 : 0;
    Vehicle* w = cf.vehicle;
    uint8_t g[4];
    h->statusFlags(g);

    bool voice = false;
    if (w && w == v) {
        situation.a = 2;
        voice = true;
    } else if (!w || env.stationLetsBeSeen(w, commander)) {
        const Vec3 here = soldierPlace(sf), there = soldierPlace(cf);
        const float r = (here - there).length();
        bool sighted;
        if (env.fogOfWar() && (tag.side == env.localSide() || env.playMode() > 1))
            sighted = canSee(soldierOrVehicle(commander, w), nullptr) && h->canSee(soldierOrVehicle(s, v), nullptr);
        else
            sighted = env.sightLine(here, 2, there, 2, 2);
        if (sighted) situation.a = (r < kNearSightRange && (!v || env.stationLetsBeSeen(v, s))) ? 2 : 1;
        voice = (!v && !w && r < kVoiceRangeOnFoot) || (r < kVoiceRange && !holdsFire(1) && !h->holdsFire(1));
    }
    if (voice) {
        situation.b = 2;
    } else if (sf.inAction && cf.inAction && flagsShowRadio(f) && flagsShowRadio(g)) {
        if (drawLink(radioLinkChance(warfare, old == 1, f[0] && g[0]))) situation.b = 1;
    }
    if (v || sf.inAction) situation.c = dataLink(f[2] != 0, f[3] != 0 && (g[2] || g[3]), warfare);

    if (!unitCanCommand(*this)) return;
    float p = 0.0f;
    if (situation.b != 0 && situation.a == 2) p = 0.16f;
    else if (situation.b == 1 || situation.a == 2) p = 0.08f;
    else if (situation.c != 0) p = 0.048f;
    else if (situation.a == 1) p = 0.016f;
    else return;
    p *= sharingFactor(sf.level) * sharingFactor(cf.level);
    p *= (1.0f - kPressureDampening * pressureLevel()) * (1.0f - kPressureDampening * h->pressureLevel());
    if (isExecuting() && !(unitUniformDraw() < p)) return;
    if (h == this && asTeam()) return;
    shareContactsWith(h);
    h->shareContactsWith(this);
}
