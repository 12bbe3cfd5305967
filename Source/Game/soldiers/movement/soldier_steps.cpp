// The small steps that carry a soldier along his move queue: checking whether
// the way ahead is blocked, starting the next leg (turning first when it bends
// sharply), borrowing a near team mate's route, joining a second planning
// pass's cells, and spotting an obstacle to jump on the way to the next point.
// Each ends by choosing the next state; the states' entry actions play the clips.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "core/math/random.h"
#include "core/time/game_timer.h"
#include "core/time/periodic_timer.h"
#include "engine/animation/animation_clip.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/unit.h"

namespace {

constexpr float kStepPi = std::numbers::pi_v<float>;
constexpr uint32_t kRerouteQuietMs = 750;
// The first value is compared with a squared ground distance, so 3.24 means 1.8 units; the other
// two are plain heights.
constexpr float kStepNearEndSq = 3.24f, kStepNearEndHeight = 2.0f, kStepLevel = 0.1f;
constexpr uint32_t kSoftBlockWaitMs = 1500;
// The sharpest bend walked without turning on the spot first (70 degrees).
constexpr float kWalkedTurn = 1.2217304669320583f;
constexpr float kStoreyNudge = 0.001f;
constexpr float kShareRadii[4] = {5.0f, 10.0f, 15.0f, 20.0f};
constexpr uint32_t kObstacleRecheckMs = 5000;
constexpr float kJumpReachSq = 3.61f;
constexpr float kObstacleStandOff = 1.71f;
constexpr uint32_t kJumpPose = 2;

float stepDraw() { return float(double(battleRand()) / (double(RAND_MAX) + 1.0)); }

float stepPlaneSq(const Vec3& a, const Vec3& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

}  // namespace

// True means the check has taken over and the caller must not move him on this tick; false lets
// walking go on. A blocked result leaves destination alone, so the same target is tested again on
// the next call.
bool Soldier::checkReroute() {
    if (carrier) return false;
    const Vec3 motionTarget = motion.moveTarget;
    // Records the target as dealt with, so later calls leave at the comparison below until
    // motion.moveTarget changes.
    auto remember = [&] {
        destination = motionTarget;
        return false;
    };
    if (motionTarget == destination) return false;
    const bool ignoreVehicles = followUpAction == 4 || followUpAction == 5 || state == 82 || state == 83;
    const uint32_t now = periodicTimerNow();
    if (now - moveStartTime <= kRerouteQuietMs) return remember();
    SoldierWorld& world = soldierWorld();
    const Vec3 at = WorldObject::position;
    if (moveQueue.size() < 2) {
        // With nothing queued and no movement under way the end is his own position, so the
        // distance is zero and the test below passes him.
        const Vec3 end = moveQueue.empty() ? (isMovingByState() ? motion.finalTarget : at) : moveQueue.back().point;
        const float dz = std::fabs(end.z - at.z);
        if (stepPlaneSq(at, end) < kStepNearEndSq && dz <= kStepNearEndHeight &&
            (dz < kStepLevel || !world.buildingAt(at.x, at.y, at.z)))
            return remember();
    }
    // Draws below one third skip the path test, and this target then counts as tested.
    if (int(3.0f * stepDraw()) == 0) return remember();
    if (isOnSpecialTerrain()) return remember();
    bool hard = false;
    if (!world.soldierPathBlocked(*this, ignoreVehicles, hard)) return remember();
    const bool inBuilding = world.buildingAt(at.x, at.y, at.z);
    if (inBuilding && motion.finalTarget.z != at.z) return remember();
    if (hard) {
        if (inBuilding || world.bridgeAt(at.x, at.y, at.z)) pushWalkTarget();
        skipReachedPoints();
        // Draws below a quarter choose state 6, the rest state 7; a failed plan in state 6 still
        // falls back to 7.
        setState(int(4.0f * stepDraw()) != 0 ? 7 : 6);
        return true;
    }
    // The interrupted leg goes back to the head of the queue before the state changes, so the
    // route can resume from it.
    if (isMovingByState()) pushWalkTarget();
    if (state == 16 || state == 17) {
        if (now - stateTime < kSoftBlockWaitMs) {
            if (state != 17) setState(17);
        } else {
            // Restarting the quiet period makes the next check accept its target untested;
            // otherwise the same soft block could stop him again at once.
            moveStartTime = now;
            setState(13);
        }
    } else {
        setState(16);
    }
    return true;
}

// Drops the head point if he already stands on it, then picks walking or turning from the angle to
// the new head. An empty queue ends the move.
void Soldier::advanceMoveQueue() {
    const Vec3 at = WorldObject::position;
    if (!moveQueue.empty() && moveQueue.front().point.x == at.x && moveQueue.front().point.y == at.y) {
        MovePoint& first = moveQueue.front();
        if ((first.building || first.bridge) && std::fabs(first.point.z - at.z) >= 0.01f) {
            // The same spot one storey up or down: nudge it so the walk has a direction.
            const float h = heading();
            first.point.x = at.x + kStoreyNudge * std::cos(h);
            first.point.y = at.y + kStoreyNudge * std::sin(h);
        } else {
            moveQueue.erase(moveQueue.begin());
        }
    }
    if (moveQueue.empty()) {
        endMovement();
        return;
    }
    const Vec3 p = moveQueue.front().point;
    const float dx = p.x - at.x, dy = p.y - at.y;
    float b = (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dy, dx);
    if (b < 0.0f) b += 2.0f * kStepPi;
    // Both angles are taken as 0 to 2 pi, so the difference is folded to the short way round:
    // bearing 350 and heading 10 degrees give 340, then -20, which is walked without a turn.
    float d = b - heading();
    if (d > kStepPi) d -= 2.0f * kStepPi;
    else if (d < -kStepPi) d += 2.0f * kStepPi;
    const uint32_t p2 = speedClass(true) == 2 ? 2u : 0u;
    setState(std::fabs(d) <= kWalkedTurn ? 12 : 9, p2);
}

// Leaves followUpAction set, because idle() runs it once he rests.
void Soldier::endMovement() {
    target = TargetRef{kTargetNoneWanted};
    const uint32_t p = (followUpAction >= 5 && followUpAction <= 7) ? kKeepPosture : preferredPosture();
    setState(kStateResting, p);
}

bool Soldier::shareTeamMateRoute() {
    Unit* u = unit();
    if (!u) return false;
    std::vector<Soldier*> members;
    u->collectMembers(members, true);
    const Vec3 at = WorldObject::position;
    // Widening rings favour near mates without sorting: one at 7 beats one at 12, but mates at 9
    // and 6 share the 10 ring and the first in the list wins.
    for (float radius : kShareRadii)
        for (Soldier* m : members) {
            if (!m || m == this || m->moveQueue.empty()) continue;
            if ((m->WorldObject::position - at).length() > radius) continue;
            moveQueue = m->moveQueue;
            routeCells = m->routeCells;
            return true;
        }
    return false;
}

void Soldier::mergeRouteCells() {
    if (!routeCellsAlt.empty()) {
        if (routeCells.empty()) {
            routeCells = routeCellsAlt;
        } else {
            // The alternative cells go in front, and a shared joint is kept once: A B C before C D
            // becomes A B C D.
            if (routeCellsAlt.back() == routeCells.front()) routeCells.erase(routeCells.begin());
            routeCells.insert(routeCells.begin(), routeCellsAlt.begin(), routeCellsAlt.end());
        }
        routeCellsAlt.clear();
    }
    if (routeCells.empty()) {
        endMovement();
        return;
    }
    setState(5);
    setRouteStatus(RouteStatus::Running);
    // routeTaskBehaviour takes Running without a place in the queue as a failed plan, so status
    // and insertion belong together.
    if (timerQueue) timerQueue->insert(this);
}

void Soldier::checkObstacleAhead() {
    if (moveQueue.empty()) {
        setState(kStateResting);
        return;
    }
    const uint32_t now = periodicTimerNow();
    const MovePoint& first = moveQueue.front();
    // A jump's end stamps lastMoveTime, so for five seconds afterwards no obstacle is looked for;
    // zero means no stamp yet.
    if (first.building || first.bridge || (lastMoveTime != 0 && now - lastMoveTime <= kObstacleRecheckMs)) {
        setState(13);
        return;
    }
    const BattleMap* map = currentMap;
    const Vec3 p(WorldObject::position.x, WorldObject::position.y, 0.0f);
    const Vec3 q(first.point.x, first.point.y, 0.0f);
    const float d = (q - p).length();
    // Keeps samples less than half a unit apart, the last one on the point itself: a distance of 3
    // gives 7 steps of about 0.43.
    const uint32_t n = uint32_t(2.0f * d + 1.0f);
    const Vec3 step = (q - p) * (1.0f / float(std::max<uint32_t>(n, 1)));
    bool openSeen = false;
    Vec3 sample = p;
    for (uint32_t k = 1; map && k <= n; ++k) {
        sample = sample + step;
        // The cast truncates toward zero, so without this -0.7 would count as tile 0.
        if (sample.x < -0.5f || sample.y < -0.5f) continue;
        const int32_t tx = int32_t(sample.x + 0.5f), ty = int32_t(sample.y + 0.5f);
        if (!map->tileInside(tx, ty)) continue;
        if (!terrainTypeTable[map->tile(tx, ty).terrain].obstacleGround) {
            openSeen = true;
            continue;
        }
        // Obstacle ground he is already standing in doesn't count; only a change from open ground
        // to obstacle does.
        if (!openSeen) continue;
        const float e2 = stepPlaneSq(p, sample);
        if (e2 <= kJumpReachSq) {
            float travel = 0.0f;
            if (animationSet) {
                const AnimationClipRef* jump = animationSet->pose(kJumpPose);
                if (jump && jump->clip) travel = jump->clip->rootTravel[0];
            }
            const float reach = (travel + 1.0f) * (travel + 1.0f);
            // Drops points the jump will carry him past, but keeps the last so the route still has
            // an end. A travel of 2 clears leading points within 3 units.
            while (moveQueue.size() >= 2 && stepPlaneSq(p, moveQueue.front().point) <= reach)
                moveQueue.erase(moveQueue.begin());
            setState(14, 0);
            return;
        }
        const float e = std::sqrt(e2);
        MovePoint shortOf;
        // Here e exceeds 1.9, so the factor stays positive: an obstacle 5 away puts the new point
        // 3.29 ahead. The old head stays queued behind it.
        shortOf.point = p + (sample - p) * ((e - kObstacleStandOff) / e);
        shortOf.point.z = 0.0f;
        moveQueue.insert(moveQueue.begin(), shortOf);
        setState(13);
        return;
    }
    setState(13);
}

void Soldier::pushWalkTarget() {
    const Vec3 w = motion.finalTarget;
    // Keeps the target from being queued twice in a row; height is ignored in the comparison.
    if (!moveQueue.empty() && moveQueue.front().point.x == w.x && moveQueue.front().point.y == w.y) return;
    SoldierWorld& world = soldierWorld();
    MovePoint m;
    m.point = w;
    m.building = world.buildingAtPoint(w);
    m.bridge = world.bridgeAtPoint(w);
    moveQueue.insert(moveQueue.begin(), m);
}
