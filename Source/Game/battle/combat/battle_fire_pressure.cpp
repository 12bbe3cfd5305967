// What incoming fire does to a team's nerve: a hostile round passing close to
// its men, and a hit on one of them, queue pressure on the team; pressure
// older than the team's window no longer counts.
#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/fog/battle_sight_line.h"
#include "battle/services/battle_world_services.h"
#include "journal/battle_environment.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"
#include "weapons/projectile.h"

namespace {

// A hit on a man shakes his whole team: about a third of the full pressure.
constexpr float kHitPressure = 33.0f;
constexpr float kHitPressureSpread = 0.2f;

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

namespace {

// The round's path as the battle's men feel it: the round's firer for the
// side test, each man's near-miss weight (none for those in a fixed emplacement
// but from flame), and a sight line from where the round ended to the man.
class BattlePassingFire : public PassingFire {
public:
    BattlePassingFire(Battle& b, const Projectile& r, const Vec3& from, const Vec3& to)
        : battle(b), round(r), path{from, to, r.flameJet} {}
    bool isNotFromSide(uint32_t side) const override {
        return round.isNotFromSide(side, [](const Soldier& s) { return s.side(); });
    }
    float nearMissWeight(const Soldier& s) const override {
        // The weight first: it is none for most men, far from the round.
        const float w = ::nearMissWeight(s, path);
        if (w != 0.0f && !path.flame)
            if (const Vehicle* v = s.vehicle(); v && v->isStaticType()) return 0.0f;
        return w;
    }
    // Seen from where the round passed him, not from where it came down: a
    // round that missed ends far beyond the men it passed, mostly out of
    // their sight, and then no near miss would ever press anyone.
    bool seesSoldier(const Soldier& s) const override {
        return battleSightLine(battle, nearestOnPath(s.WorldObject::position), kRoundEyeClass,
                               s.WorldObject::position, kSoldierEyeClass, 0);
    }

private:
    Vec3 nearestOnPath(const Vec3& p) const {
        const Vec3 d = path.to - path.from;
        const float len2 = d.dot(d);
        if (!(len2 > 1e-12f)) return path.to;
        return path.from + d * std::clamp((p - path.from).dot(d) / len2, 0.0f, 1.0f);
    }
    static constexpr uint32_t kRoundEyeClass = 3, kSoldierEyeClass = 2;
    Battle& battle;
    const Projectile& round;
    PassingRound path;
};

}  // namespace

void noticeShotByTeams(Battle& battle, const Projectile& round, const Vec3& from, const Vec3& to, float weight) {
    const BattlePassingFire fire(battle, round, from, to);
    for (Team* team : battle.primaryTeams)
        if (team) team->addFirePressure(fire, weight);
}

void BattleProjectileWorld::noticeShot(const Projectile& round, const Vec3& from, const Vec3& to, uint32_t,
                                       float weight) {
    noticeShotByTeams(const_cast<Battle&>(battle), round, from, to, weight);
}

void BattleHitWorld::unitReactsToHit(Soldier& soldier) {
    if (!soldier.team) return;
    UniformSource& d = combatDraws;
    const float f = 1.0f + d.next01() * kHitPressureSpread;
    const float factor = d.next01() < 0.5f ? f : 1.0f / f;
    addTeamPressure(*soldier.team, factor * kHitPressure, false, nowMs());
}
