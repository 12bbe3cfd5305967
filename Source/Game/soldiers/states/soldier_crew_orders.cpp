// The orders a team gives the crew of its weapon: go to your place at the
// weapon (and face along it), or take up your crew position there.
#include <cmath>

#include "soldiers/animation/animation_sets.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/orders/waypoint.h"
#include "units/unit.h"

namespace {

constexpr float kGunnerReachM = 0.2f;
constexpr float kLooseCrewReachM = 1.5f, kFixedCrewReachM = 0.05f;
// A gunner whose squad is about to move on stays put unless its next stop is near.
constexpr float kGunnerSquadStopReachM = 8.0f;
constexpr float kCrewFacingToleranceRad = 1.0f * 3.14159265f / 180.0f;
constexpr uint32_t kSetUpActionMs = 10000, kTakePositionActionMs = 800;
constexpr uint32_t kCrewIdleFadeMs = 250;
// The set of a weapon a crew serves while standing idle at it.
constexpr uint32_t kCrewCarryCode = 2;

float crewPlaneDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }
// Brings an angle into plus or minus pi so that a turn goes the short way: from heading 3.0 to
// facing -3.0 the difference is -6.0, which becomes about 0.28.
float crewWrapAngle(float a) {
    while (a > 3.14159265f) a -= 6.2831853f;
    while (a < -3.14159265f) a += 6.2831853f;
    return a;
}

}  // namespace

// One call starts at most one step: the walk, or the turn once he is within reach, or nothing when
// place and facing both hold, which returns true. A negative role means his own crewRole, and a
// null weapon falls back on the team's first usable one. With no role or no weapon he gets false
// before anything is started.
bool Soldier::goToCrewPosition(uint32_t mode, Weapon* weapon, int32_t role) {
    SoldierWorld& world = soldierWorld();
    const uint32_t r = role < 0 ? crewRole : uint32_t(role);
    if (!weapon && team) weapon = world.teamFirstUsableWeapon(*team);
    if (r == kNoCrewRole || !weapon || world.weaponWorldPartStowed(weapon)) return false;
    Vec3 point;
    float facing = 0.0f;
    bool fixed = false;
    if (!crewPositionAt(weapon, r, point, facing, fixed)) return false;
    const float reach = r == 0 ? kGunnerReachM : fixed ? kLooseCrewReachM : kFixedCrewReachM;
    if (crewPlaneDistance(point, WorldObject::position) > reach) {
        // Only role 0 is held back by the squad's route: with the next stop 12 m from his place he
        // gets false and no walk, with it 5 m away he goes.
        if (r == 0) {
            Unit* u = unit();
            if (u && u->asSquad() && !u->waypoints.empty()) {
                const Waypoint& next = u->waypoints.front();
                const Vec3 stop = u->waypointPosition(next);
                if (crewPlaneDistance(stop, point) > kGunnerSquadStopReachM) return false;
            }
        }
        return moveTo(point, 2 * mode);
    }
    const float turn = crewWrapAngle(facing - heading());
    if (std::fabs(turn) > kCrewFacingToleranceRad) {
        requestTurn(turn);
        setState(11, kKeepPosture, 2 * mode);
    }
    return true;
}

// A set positionFlag leads to state 46 and a turn along the weapon, and starts the 10 s timer only
// when deploying. Without the flag, deploying sets 800 ms and also goes to state 46; otherwise
// only an idle crewman is accepted, with the same 800 ms and state 48, or 49 for a negative
// stance.
bool Soldier::takeCrewPosition(bool deploy) {
    SoldierWorld& world = soldierWorld();
    if (crewRole == kNoCrewRole || !team) return false;
    Weapon* weapon = world.teamFirstUsableWeapon(*team);
    if (!weapon) return false;
    const SoldierWorld::CrewPositionRecord record = world.weaponCrewPosition(weapon, crewRole);
    uint32_t action = 0;
    int32_t next = 46;
    if (record.positionFlag) {
        if (deploy) {
            actionTimer.setPeriod(kSetUpActionMs);
            actionTimer.restartAt(periodicTimerNow());
            action = 9;
        } else {
            action = 24;
        }
        Vec3 point;
        float facing = heading();
        bool done = false;
        world.weaponGunnerPosition(weapon, crewRole, nullptr, point, facing, done);
        const float turn = crewWrapAngle(facing - heading());
        if (std::fabs(turn) > kCrewFacingToleranceRad) requestTurn(turn);
    } else if (deploy) {
        actionTimer.setPeriod(kTakePositionActionMs);
        actionTimer.restartAt(periodicTimerNow());
    } else {
        if (!isCrewIdle()) return false;
        actionTimer.setPeriod(kTakePositionActionMs);
        actionTimer.restartAt(periodicTimerNow());
        next = record.stance < 0 ? 49 : 48;
    }
    // States 46, 48 and 49 have entry action 0 in the state table, so their entry does not replace
    // the action requested here.
    requestAction(action, posture, kCrewIdleFadeMs);
    setState(next);
    return true;
}

bool Soldier::isCrewIdle() const {
    // The row is tested for a negative value first, since the cast to unsigned would turn -1 into
    // a huge index.
    const bool crewSet = animationSet && animationSet->row >= 0 &&
                         weaponAnimationSetCarryCode(uint32_t(animationSet->row)) == kCrewCarryCode;
    return crewRole != 0 && crewRole != kNoCrewRole && crewSet && state == kStateResting;
}
