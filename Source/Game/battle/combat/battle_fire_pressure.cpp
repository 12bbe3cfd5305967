// What incoming fire does to a team's nerve: a hostile round passing close to
// its men, and a hit on one of them, queue pressure on the team; pressure
// older than the team's window no longer counts.
#include <algorithm>
#include <cmath>
#include <map>

#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "journal/battle_environment.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "weapons/projectile.h"

namespace {

// A hit on a man shakes his whole team: about a third of the full pressure.
constexpr float kHitPressure = 33.0f;
constexpr float kHitPressureSpread = 0.2f;
constexpr float kNearMissReach = 12.0f;

// The share of the step from `from` to `to` nearest the point (0..1).
float pressureStepShare(const Vec3& from, const Vec3& to, const Vec3& point) {
    const Vec3 d = to - from;
    const float len2 = d.dot(d);
    if (len2 <= 1e-12f) return 0.0f;
    return std::clamp((point - from).dot(d) / len2, 0.0f, 1.0f);
}

float pressureBearingOffset(const Soldier& s, const Vec3& source) {
    const Vec3 p = s.combatantPosition();
    float a = std::atan2(source.y - p.y, source.x - p.x) - s.heading();
    a = std::remainder(a, 6.2831853f);
    return std::fabs(a);
}

uint32_t pressureMembersInAction(const Team& team) {
    uint32_t n = 0;
    for (const Soldier* s : team.soldiers)
        if (s && s->isInAction()) ++n;
    return n;
}

}  // namespace

void expireTeamPressure(Team& team, uint32_t now) {
    std::deque<PressureEvent>& events = team.pressureEvents.events;
    const uint32_t window = team.pressureEvents.windowMs;
    while (!events.empty() && uint64_t(events.front().time) + window <= now) events.pop_front();
    // The clock went back (a replay jump): nothing queued counts any more.
    if (!events.empty() && events.front().time > now) events.clear();
}

void addTeamPressure(Team& team, float weight, bool perMember, uint32_t now) {
    if (!(weight > 0.0f)) return;
    const uint32_t n = perMember ? pressureMembersInAction(team) : 1u;
    if (n == 0) return;
    expireTeamPressure(team, now);
    team.pressureEvents.events.push_back({weight / float(n), now});
    team.pressureEvents.lastEventTime = now;
}

void addNearMissPressure(Battle& battle, const Projectile& round, const Vec3& from, uint32_t now) {
    const Vec3 to = round.WorldObject::position;
    const uint32_t side = round.firer ? round.firer->side() : 2u;
    std::map<Team*, float> sums;
    for (Soldier* s : battle.primarySoldiers) {
        if (!s->team || !s->isInAction() || s->isInsideVehicle() || s->side() == side || s == round.firer) continue;
        Vec3 centre = s->combatantPosition();
        centre.z += 1.0f;
        // Each round counts once: at the step that passes him, its end excluded.
        const float share = pressureStepShare(from, to, centre);
        if (share >= 1.0f && (to - from).dot(to - from) > 0.0f) continue;
        const Vec3 nearest = from + (to - from) * share;
        NearMissInputs in;
        in.distance = (centre - nearest).length();
        if (in.distance > kNearMissReach) continue;
        in.bearingOffset = pressureBearingOffset(*s, round.launchPoint);
        in.moving = s->isMoving();
        sums[s->team] += nearMissPressure(in);
    }
    for (const auto& [team, sum] : sums) addTeamPressure(*team, sum, true, now);
}

void BattleHitWorld::unitReactsToHit(Soldier& soldier) {
    if (!soldier.team) return;
    UniformSource& d = combatDraws;
    const float f = 1.0f + d.next01() * kHitPressureSpread;
    const float factor = d.next01() < 0.5f ? f : 1.0f / f;
    addTeamPressure(*soldier.team, factor * kHitPressure, false, nowMs());
}
