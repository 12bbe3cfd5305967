// Changing a soldier's state: the posture transition through state 39, the
// entry actions of the states and the soldier's own order kinds.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "core/math/random.h"
#include "core/time/game_timer.h"
#include "soldiers/journal/soldier_journal.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/orders/order_kinds.h"
#include "units/unit.h"

namespace {

// The blend into the aim once down, as long as the one a standing man takes.
constexpr uint32_t kAimAfterPostureChangeBlendMs = 320;

float stateChangeFraction() { return float(double(battleRand()) / 2147483648.0); }

// Length of the transition the figure plays now; 0 without a clip.
uint32_t currentClipRemaining(Soldier& s) {
    uint32_t elapsed = 0, remaining = 0;
    s.skeleton().clipTiming(periodicTimerNow(), elapsed, remaining, nullptr);
    return remaining;
}

}  // namespace

// A change of posture takes a detour: going from posture 0 to 2 with newState 11 stores 11 in
// pendingState and enters state 39 first. With the posture unchanged the new state is entered at
// once. Passing kKeepPosture or kKeepFollowUp leaves the stored value as it was.
void Soldier::setState(int32_t newState, uint32_t newPosture, uint32_t followUp) {
    // Tested before anything is written, so a casualty keeps his posture and follow-up as well as
    // his state.
    if (state == kStateCasualty) return;
    if (followUp != kKeepFollowUp) followUpAction = followUp;
    const uint32_t old = posture;
    previousPosture = posture;
    if (newPosture != kKeepPosture) posture = newPosture;
    if (posture == old) {
        GameEntity::setState(newState);
        return;
    }
    pendingState = uint32_t(newState);
    GameEntity::setState(kStatePostureTransition);
    // Read only after state 39 is entered, because its entry action 10 requests the posture change
    // whose clip length is wanted here.
    const uint32_t t = currentClipRemaining(*this);
    SoldierJournal* journal = soldierJournal();
    const bool recording = journal && journal->recording();
    // Only going into or out of posture 2 tilts the figure and is journalled; a change between 0
    // and 1 does neither.
    if (posture == 2) {
        startGroundTilt(t, 0.5f);
        if (recording) journal->postureChange(idToWire(id), 1, t);
    } else if (old == 2) {
        clearGroundTilt(t);
        if (recording) journal->postureChange(idToWire(id), 0, t);
    }
}

void Soldier::onStateChanged(int32_t oldState, int32_t newState) {
    SoldierWorld& world = soldierWorld();
    const uint32_t now = periodicTimerNow();
    // A man who knelt or lay down to aim shoulders his weapon again once down:
    // the aim he took as he began was played in his old posture, and the
    // posture change's own clip took its place.
    if (oldState == kStatePostureTransition && soldierStateRow(newState).has(kStateAiming))
        requestAimAnimation(0, 0, kAimAfterPostureChangeBlendMs, kKeepPosture);
    switch (soldierStateRow(newState).entryAction) {
        case 1:
            idleTimer.setPeriodDueNow(idleTimer.periodMs);
            requestReadyAnimation();
            break;
        case 2: {
            const uint32_t reaction = soldierLevelWhole(level, kLevelReactionTimeMs);
            // With a reaction level of 400 and a draw of 0.5 the period is 201 ms, or 20 once a
            // deployed weapon divides it by ten. That integer division gives 0 for periods below
            // 10, hence the floor of 1 when the timer is set.
            uint32_t period = uint32_t(stateChangeFraction() * float(reaction)) + 1;
            if (primaryWeapon && world.weaponDeployed(primaryWeapon)) period /= 10;
            reactionTimer.setPeriod(std::max<uint32_t>(1, period));
            reactionTimer.restartAt(now);
            idleTimer.setPeriodDueNow(idleTimer.periodMs);
            requestReadyAnimation();
            break;
        }
        case 3:
            requestReadyAnimation();
            setRouteStatus(RouteStatus::Running);
            if (timerQueue) timerQueue->insert(this);
            break;
        case 4: requestTurnToMovePoint(); break;
        case 5: {
            const Vec3 d = aimPoint - WorldObject::position;
            // Standing exactly on the aim point gives no direction, so the turn is 0. Otherwise
            // the difference is wrapped to the short way round: 6.0 becomes about -0.28.
            float angle = (d.x == 0.0f && d.y == 0.0f) ? 0.0f : std::atan2(d.y, d.x) - heading();
            angle = std::remainder(angle, 2.0f * std::numbers::pi_v<float>);
            requestTurn(angle);
            break;
        }
        case 6: requestWalk(); break;
        case 7:
            animation = AnimationRequest::pose(kAnimPoseMotion, 2);
            applyAnimationRequest(false, false, false);
            world.playSoundCue(*this, movementCue(posture == 2), currentClipRemaining(*this));
            break;
        case 8: requestAction(2, kKeepPosture, 250); break;
        case 9: {
            // For wound level 3 the base is 20 s whatever the difficulty; a random factor of 1
            // makes that 20000 ms.
            const float v = aidedSoldier && aidedSoldier->woundLevel == 3 ? 20.0f : world.difficultyAidSeconds();
            actionTimer.setPeriod(uint32_t(std::floor(battleRandomFactor(0.4f) * 1000.0f * v)));
            actionTimer.restartAt(now);
            requestStationPose(6);
            break;
        }
        case 10: requestPostureChange(); break;
        case 11:
            requestStationPose(14);
            world.playSoundCue(*this, movementCue(posture == 2), 0);
            break;
        case 12: requestAction(16, kKeepPosture, 250); break;
        case 13: requestAction(21, kKeepPosture, 250); break;
        default: break;
    }
}

// Only order 22 can return false, passing on a refusal from takeCrewPosition. Orders 18 and 20
// ignore the result of goToCrewPosition, so a crewman who could not go still reports true.
bool Soldier::chooseNextState() {
    SoldierWorld& world = soldierWorld();
    switch (currentOrder.kind) {
        case 18: goToCrewPosition(1); return true;
        case 19: setState(44); return true;
        case 20: goToCrewPosition(0); return true;
        case 22: return takeCrewPosition(false);
        case 21:
            requestReadyAnimation();
            setState(30);
            return true;
        case 23: {
            // Cleared before the team is compared, so an order naming another unit still drops his
            // queued moves.
            moveQueue.clear();
            if (!team || idToWire(team->id) != uint16_t(currentOrder.unitId)) return true;
            followRouteCells(world.teamRouteCells(*team));
            return true;
        }
        case 24:
            setState(kStateResting);
            moveQueue.clear();
            return true;
        case 25:
            setState(94);
            actionTimer.setPeriodDueNow(actionTimer.periodMs);
            return true;
        default: return true;
    }
}

void Soldier::followRouteCells(std::vector<uint32_t> cells) {
    routeCells = std::move(cells);
    if (routeCells.empty()) {
        setState(kStateResting);
        return;
    }
    // State 5 has entry action 0, so the ready animation, running route and timer queue entry that
    // action 3 gives states 6 and 7 are set up here by hand.
    setState(5);
    requestReadyAnimation();
    setRouteStatus(RouteStatus::Running);
    if (timerQueue) timerQueue->insert(this);
}

bool Soldier::isMovingByState() const {
    return soldierStateRow(state).has(kStateMoving) || followUpAction == 4 || followUpAction == 5;
}

bool Soldier::isBusy() const {
    if (!isInAction()) return false;
    if (!moveQueue.empty() || isMovingByState()) return true;
    // States 5 to 8 wait for a route and lack the moving flag, so the test above can miss them.
    if (state >= 5 && state <= 8) return true;
    return queuedOrderIsMove();
}

int32_t Soldier::stateGroup() const { return soldierStateRow(state).group; }

// Aboard a carrier the answer is 4 or 0 and the waypoints are not consulted. On foot the first
// waypoint decides; with none, ask false gives 0 and ask true picks between 6 and 2.
uint32_t Soldier::speedClass(bool ask) const {
    if (carrier) return (isMovingByState() || ask) ? 4 : 0;
    Unit* u = unit();
    if (u && !u->waypoints.empty()) {
        const uint32_t c = orderKindRow(u->waypoints.front().kind).speedClass;
        if (c == 0 || c == 1 || c == 8) return 5;
        if (c == 7) return u->asSquad() ? 7 : 5;
        return c;
    }
    if (!ask) return 0;
    SoldierWorld& world = soldierWorld();
    if (u && !u->holdsFire(0) && world.unitPressure(*u) <= 0.0f && world.isExecutionPhase()) {
        if (moveQueue.empty() || posture == 0) return 6;
        const Vec3 d = moveQueue.back().point - WorldObject::position;
        // Squared distance to the last queued point, so 36 stands for 6 m: a man with moves queued
        // and not in posture 0 gets class 6 from this block only if that point is at least so far
        // off.
        if (d.x * d.x + d.y * d.y >= 36.0f) return 6;
    }
    if (isSheltered(false)) return 6;
    if (world.inVehicleTransition(*this) || state == 82 || state == 83) return 6;
    return 2;
}
