// The soldier's battle tick: the behaviour of his state, run again when it
// changed the state (a few times at most), then velocity and fatigue. The
// behaviours here carry him along his route (waiting for the route planner,
// turning to face a leg, walking, jumping, coming to rest) and through a
// fight (pinned, aiming, firing, reloading, throwing), the fight's own steps
// being those of soldiers/combat.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/census/census.h"
#include "core/time/game_timer.h"
#include "core/time/periodic_timer.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "core/math/random.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/combat/soldier_firing.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/combat/target_choice.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/orders/order_kinds.h"
#include "units/team/fatigue_level.h"
#include "units/team/team.h"
#include "units/unit.h"

namespace {

// Fatigue per ms of game time by fitness (0..2): at rest, and by activity row.
constexpr float kRestingFatigue[3] = {-4.0f, -7.0f, -10.0f};
constexpr float kActiveFatigue[6][3] = {{0, 0, 0}, {15, 10, 5}, {40, 16, 8}, {40, 30, 20}, {70, 30, 16}, {110, 85, 60}};
constexpr float kGoingFactor[6] = {0.4f, 0.6f, 0.75f, 0.6f, 0.75f, 1.0f};
constexpr uint32_t kWaitBeforeWalkingOnMs = 400;

// How many ticks ended with the behaviour cap still changing states.
uint32_t behaviourCapHits = 0;

}  // namespace

uint32_t soldierBehaviourCapHits() { return behaviourCapHits; }

float temperatureFatigueFactor(float t) {
    // A parabola through the mild days: heat and cold both tire a marching man.
    return (0.0001709655f * t - 0.016776409f) * t + 1.398615f;
}

namespace {

// The movement class of the unit's first waypoint, as fatigue and speed read it.
uint32_t waypointMovementClass(const Soldier& s) {
    Unit* u = s.unit();
    if (!u || u->waypoints.empty()) return 0;
    const uint32_t c = orderKindRow(u->waypoints.front().kind).speedClass;
    if (c == 0 || c == 1 || c == 8) return 5;
    if (c == 7) return u->asSquad() ? 7 : 5;
    return c;
}

}  // namespace

void Soldier::update(uint32_t msElapsed) {
    // The battle moves him itself again: what a replay showed of him is over.
    endPlayback();
    // A tick without game time (the battle paused, or between a minute's end
    // and the next) changes nobody: a rider's crew step would take up his
    // station's newest state and pose, and two copies of a network battle
    // tick a pause a different number of times.
    if (msElapsed == 0) return;
    // Aboard, the vehicle's crew step is his behaviour.
    if (ridesAtStation()) {
        alignWeapons();
        figureDelta = msElapsed;
        uint32_t scratch = msElapsed;
        crewStationStep(scratch);
        updateFatigue();
        return;
    }
    alignWeapons();
    const Vec3 previous = WorldObject::position;
    figureDelta = msElapsed;

    uint32_t runs = 0;
    for (;;) {
        const int32_t before = state;
        runBehaviour();
        ++runs;
        if (state == before) break;
        if (runs >= kBehaviourRunsPerTick) {
            // A chain this long is rare (a posture change on arrival, then the
            // posture review); the first few are logged.
            if (++behaviourCapHits <= 8)
                std::fprintf(stderr, "soldier %u: state chain cut after %u behaviours (state %d)\n", unsigned(id),
                         unsigned(runs), int(state));
            break;
        }
    }

    WorldObject::velocity = (WorldObject::position - previous) * (1000.0f / float(msElapsed));
    updateFatigue();
}

bool Soldier::takeQueuedOrder() {
    if (queuedOrder.kind == 0) return false;
    advanceOrder();
    firePlan.clear();
    target = TargetRef{kTargetNoneWanted};
    return true;
}

bool Soldier::stepFigure() {
    uint32_t dt = figureDelta;
    switch (motion.mode) {
        case kFigureWalking: return updateWalk(dt);
        case kFigureTurning: return updateTurn(dt);
        case kFigureClipMotion: return updateClipMotion(dt);
        case kFigureMovingTo: return updateMoveTo(dt);
        default: break;
    }
    uint32_t elapsed = 0, remaining = 0;
    return skeleton().clipTiming(gameTimeNow(), elapsed, remaining, nullptr);
}

void Soldier::routeTaskBehaviour(bool turnsToNextPlanner, bool mergesCells) {
    const bool queued = timerQueue && timerQueue->contains(this);
    switch (routeStatus()) {
        case RouteStatus::Found:
            if (mergesCells) mergeRouteCells();
            else advanceMoveQueue();
            return;
        case RouteStatus::Running:
            if (queued) return;
            break;
        case RouteStatus::Nothing: break;
    }
    if (turnsToNextPlanner) {
        setState(7);
        return;
    }
    if (!mergesCells && shareTeamMateRoute()) {
        setRouteStatus(RouteStatus::Found);
        return;
    }
    followUpAction = 0;
    currentOrder.kind = 0;
    target = TargetRef{kTargetNoneWanted};
    setState(kStateResting, preferredPosture());
}

void Soldier::runBehaviour() {
    const uint32_t now = periodicTimerNow();
    switch (soldierStateRow(state).behaviour) {
        case 0:
            if (engagementPending && !moveQueue.empty()) setState(13);
            else idle();
            engagementPending = 0;
            break;
        case 1:
            if (actionTimer.isDue()) setState(kStateResting);
            break;
        case 3: {
            Unit* u = unit();
            if (!u || u->startDelay() == 0) {
                if (takeQueuedOrder()) break;
                if (now - stateTime >= kWaitBeforeWalkingOnMs && !checkReroute()) setState(13);
            }
            break;
        }
        case 4: routeTaskBehaviour(false, false); break;    // states 5 and 7
        case 5: routeTaskBehaviour(state == 6, false); break;  // state 6: the avoiding plan falls back to 7
        case 6: routeTaskBehaviour(false, true); break;     // state 8
        case 7:
            if (stepFigure()) setState(12);
            break;
        case 8:
            if (takeQueuedOrder()) break;
            if (stepFigure()) {
                // A turn toward an aim carries the engagement on; any other ends at rest.
                SoldierCombatWorld* fight = soldierCombatWorld();
                if (!fight || !startEngagement(*this, *fight, true)) endMovement();
            }
            break;
        case 9:
            if (stepFigure()) endMovement();
            break;
        case 10:
            if (moveQueue.empty()) endMovement();
            else checkObstacleAhead();
            break;
        case 11: walkBehaviour(); break;
        case 12:
            if (stepFigure()) {
                lastMoveTime = now;
                if (moveQueue.empty()) endMovement();
                else advanceMoveQueue();
            }
            break;
        case 31:
            if (stepFigure()) setState(int32_t(pendingState));
            break;
        case 35:
        case 36:
            if (takeQueuedOrder()) break;
            endMovement();
            break;
        case 2: case 13: case 14: case 15: case 16: case 17: case 18: case 27: case 28: case 29: case 30:
        case 37: case 45: case 46: case 49:
            fightBehaviour(soldierStateRow(state).behaviour);
            break;
        case 43:
            if (stepFigure()) setState(kStateResting);
            break;
        case 47: surrenderBehaviour(); break;
        case 19: case 20: case 21: case 22: case 23: case 24: case 25: case 26:
        case 38: case 39: case 40: case 41: case 42: case 50: case 51: case 52:
            crewBehaviour(soldierStateRow(state).behaviour);
            break;
        case 34: tendFallenComrade(); break;
        // Out of the fight: the routed, the surrendered and those who left
        // the battle are taken off the field once their removal delay is
        // over; the fallen stay where they fell unless they fell aboard a
        // vehicle.
        case 32:
        case 48:
            deactivateWhenDue(*this, now);
            break;
        case 33: casualtyBehaviour(now); break;
        default: break;  // riding a vehicle is the vehicle's to step
    }
}

void Soldier::walkBehaviour() {
    if (checkReroute()) return;
    const bool ended = motion.mode != kFigureWalking || stepFigure();
    if (!ended) {
        const Vec3 d = currentDestination();
        if (std::fabs(d.x) < 1e-5f && std::fabs(d.y) < 1e-5f) {
            setState(kStateResting);
            moveQueue.clear();
            // Nowhere to go and no orders: back to his team's cell.
            if (Unit* u = unit(); u && !u->hasOrders()) moveToFormationCell();
        }
        return;
    }
    SoldierWorld& world = soldierWorld();
    if (moveQueue.empty()) {
        world.playSoundCue(*this, movementCue(posture == 2), 0);
        endMovement();
        return;
    }
    Unit* u = unit();
    if (!u || u->startDelay() == 0) {
        if (engagementPending || takeQueuedOrder()) return;
        advanceMoveQueue();
        return;
    }
    pushWalkTarget();
    const uint32_t p = posture == 2 ? 2u : (preferredPosture() == 2 ? 1u : preferredPosture());
    setState(17, p);
}

void Soldier::casualtyBehaviour(uint32_t now) {
    // A grenade in his hand falls where he lies.
    if (heldItem) {
        if (SoldierCombatWorld* fight = soldierCombatWorld()) {
            const Vec3 at = WorldObject::position;
            fight->throwHeldGrenade(*this, at, at);
        }
    }
    if (carrier) deactivateWhenDue(*this, now);
    // A man in this state from a file that lost his time out of action is
    // out of the fight all the same, and hurt.
    if (timeOutOfAction == 0) {
        timeOutOfAction = 1;
        woundLevel = std::max<uint32_t>(woundLevel, kWoundSerious);
    }
}

void Soldier::idle() {
    moveQueue.clear();
    // What the finished move or turn was for comes first.
    if (!runFollowUpAction()) soldierIdleBehaviour(*this);
    if (state != kStateResting) return;
    if (idleTimer.isDue() && !lookForFallenComrade()) {
        idleTimer.restart();
        const uint32_t p = preferredPosture();
        if (p != posture) setState(kStateResting, p);
    }
}

void Soldier::updateFatigue() {
    SoldierWorld& world = soldierWorld();
    const uint32_t fit = std::min<uint32_t>(fitness, 2);
    Unit* u = unit();
    const float pressure = u ? world.unitPressure(*u) : 0.0f;
    float rate = 0.0f;
    const bool moving = isMovingByState();
    if (!moving) {
        rate = kRestingFatigue[fit] * (1.001f - pressure / 100.0f);
    } else {
        const uint32_t cls = carrier ? 4u : waypointMovementClass(*this);
        const uint32_t activity = std::min<uint32_t>(speedClassRow(cls).fatigueActivity, 5);
        rate = kActiveFatigue[activity][fit];
        const Vec3 at = WorldObject::position;
        const BattleMap* map = currentMap;
        const MapCell* cell = mapCell();
        const bool openGround = !cell || (!cell->isStoreyCell() && !cell->isBridgeCell());
        if (openGround && map) {
            const float s = map->slopeToward(at.x, at.y, heading(), 0.5f);
            if (s > 0.0f) rate *= s * 2.864789f + 1.0f;
        }
        rate *= world.excessLoadKg(*this) / 75.0f + 1.0f;
        if (u && !u->waypoints.empty() && u->heavyWeapon()) rate *= 1.3f;
        if (tag.side != world.localSide() && world.playMode() < 2) rate *= 0.7f;
        rate *= temperatureFatigueFactor(world.missionTemperatureF());
        if (openGround && map) {
            const int32_t tx = BattleMap::roundToTile(std::max(at.x, 0.0f));
            const int32_t ty = BattleMap::roundToTile(std::max(at.y, 0.0f));
            if (map->tileInside(tx, ty)) {
                const float g = float(std::min(terrainTypeTable[map->tile(tx, ty).terrain].baseCost[0], 30));
                if (g / 12.0f > 1.0f) rate *= (std::sqrt(g / 12.0f) - 1.0f) * kGoingFactor[activity] + 1.0f;
            }
        }
    }
    const double next = double(fatigue) + double(figureDelta) * double(rate);
    const uint32_t levelBefore = fatigueLevelOf(fatigue);
    fatigue = int32_t(std::clamp(next, 0.0, double(INT32_MAX)));
    const uint32_t levelNow = fatigueLevelOf(fatigue);
    if (levelNow > levelBefore) census::note(CensusCount::MenTired, tag.side, "level_" + std::to_string(levelNow));
}

void Soldier::fightBehaviour(uint32_t code) {
    SoldierCombatWorld* fight = soldierCombatWorld();
    const uint32_t now = periodicTimerNow();
    // Without the battle's fight nothing of it can go on: back to rest.
    if (!fight) {
        firePlan.clear();
        target = TargetRef{kTargetNoneWanted};
        if (code != 2 || actionTimer.isDue()) setState(kStateResting);
        return;
    }
    UniformSource& draws = fight->draws();
    switch (code) {
        case 2:  // pinned: he stays down while the pressure holds him
            if (!actionTimer.isDue()) break;
            if (team && pinnedChance(soldierWorld().unitPressure(*team), woundLevel != 0) > draws.next01()) {
                if (trySurrender()) break;
                const float pause = soldierLevelValue(level, kLevelActionPauseMs);
                actionTimer.setPeriod(std::max<uint32_t>(
                    1, uint32_t(std::floor(pause * randomFactorOf(0.5f, draws.next01(), draws.next01())))));
                actionTimer.restartAt(now);
            } else {
                setState(kStateResting);
            }
            break;
        case 13:  // aiming
            if (takeQueuedOrder()) break;
            if (!aimStep(*this, *fight)) {
                firePlan.clear();
                target = TargetRef{kTargetNoneWanted};
                const float f = 1.0f + draws.next01();
                const float wait = 2000.0f * (draws.next01() < 0.5f ? 1.0f / f : f);
                actionTimer.setPeriod(uint32_t(wait));
                actionTimer.restartAt(now);
                setState(kFightStateAfterAim);
            }
            break;
        case 14:  // a crew's indirect fire, round by round
            if (takeQueuedOrder()) break;
            crewServedFireStep(*this, *fight);
            break;
        case 37:  // the crew lays the piece before the first round
            crewLayingStep(*this, *fight);
            break;
        case 15:  // firing
            if (takeQueuedOrder()) break;
            if (primaryWeapon) {
                fireStep(*this, fight->firing(), false);
            } else {
                firePlan.clear();
                target = TargetRef{kTargetNoneWanted};
                setState(kStateResting);
            }
            break;
        case 16:  // guiding a round: none is guided yet, so reload or rest
            if (!beginReload(*this, *fight)) setState(kStateResting);
            break;
        case 17:  // the reload clips
        case 18:
            if (!stepFigure()) break;
            if (!animationSet || code == 18) {
                if (code == 17) setState(kStateResting);
                else {
                    requestAction(4, kKeepPosture, 250);
                    setState(kFightStateReloadClipC);
                }
            } else {
                requestAction(3, kKeepPosture, 250);
                setState(kFightStateReloadClipB);
            }
            break;
        case 27:  // a timed reload
            if (actionTimer.isDue()) setState(kFightStateReloadClip);
            break;
        case 28:  // the throw begins: the grenade into the hand
        case 29:
            if (takeQueuedOrder()) break;
            if (!stepFigure()) break;
            requestAction(6, kKeepPosture, 250);
            setState(kFightStateThrowing);
            fight->takeGrenadeInHand(*this, AttackMeans(attackMeans) == AttackMeans::GenericGrenade);
            break;
        case 30:  // the release
            if (!stepFigure()) break;
            throwGrenade(*this, *fight);
            requestAction(7, kKeepPosture, 250);
            setState(kFightStateThrown);
            break;
        case 45: {  // working the action of a hand-worked weapon
            uint32_t elapsed = 0, remaining = 0;
            skeleton().clipTiming(now, elapsed, remaining, nullptr);
            if (stepFigure() || elapsed > 900) setState(kFightStateAfterCycle);
            break;
        }
        case 46:
            if (!stepFigure()) break;
            if (firePlan.empty() || target.kind == kTargetNoneWanted) endFirePlan(*this, *fight);
            else reaimAndWait(*this, *fight, true);
            break;
        case 49:  // after a change of posture to fire
            if (!startEngagement(*this, *fight, true)) endMovement();
            break;
        default: break;
    }
}
