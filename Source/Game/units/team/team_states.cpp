// The team's state machine: the entry action of each state and the update
// that runs the current state's action every simulation step, passing on to
// the next state's action in the same step whenever an action changes state.
#include <cmath>
#include <cstdio>

#include "core/time/game_timer.h"
#include "core/time/periodic_timer.h"
#include "units/team/team.h"
#include "units/team/team_states.h"
#include "units/unit_environment.h"

// teamStateRow uses the state number as the index, so the rows must stay in the order of the
// states. Row 4, for example, reads: start a new route on entry, then run update action 3, which
// passes on to the replan state once a route is ready.
const TeamStateRow teamStateTable[kTeamStateCount] = {
    {0, 0, 0},  {1, 0, 0},  {2, 1, 1},  {3, 1, 2},   {4, 1, 3},   {5, 2, 1},   {6, 1, 4},   {7, 0, 5},   {8, 3, 6},
    {9, 4, 7},  {10, 0, 8}, {11, 0, 9}, {12, 0, 10}, {13, 0, 11}, {14, 0, 12}, {15, 0, 13}, {16, 0, 14},
};

const TeamStateRow& teamStateRow(int32_t state) {
    return state >= 0 && uint32_t(state) < kTeamStateCount ? teamStateTable[state] : teamStateTable[0];
}

namespace {
uint32_t teamStateCapHitCount = 0;

constexpr uint32_t kOrderSetUpWeapon = 18;
constexpr uint32_t kOrderPackUpWeapon = 19;
constexpr uint32_t kOrderTakeCrewPosition = 20;
constexpr uint32_t kOrderGoToSpot = 23;
constexpr int32_t kExecutionPhase = 2;
constexpr uint32_t kNoCrewRoleValue = 99;
constexpr int32_t kSquadDismountingState = 7;

// Set-up and pack-up factors of the soldier levels 0 to 5.
constexpr float kLevelSetUpFactor[6] = {1.33f, 1.15f, 1.0f, 0.85f, 0.75f, 0.7f};

// The average is cut, not rounded, to a row: 2.9 still reads the factor 1.0 of level 2. Values
// outside the table are held to its ends.
float levelSetUpFactor(float averageLevel) {
    int32_t row = int32_t(averageLevel);
    if (row < 0) row = 0;
    if (row > 5) row = 5;
    return kLevelSetUpFactor[row];
}

// Covers the states 2 to 16 except taking station (10). Idle (1) is left out too, so falling back
// to idle keeps a hold-fire flag that is set.
bool clearsHoldFireOnEntry(int32_t s) { return (s >= 2 && s <= 9) || (s >= 11 && s <= 16); }

bool commandIsFacing(uint32_t kind) { return kind == kCommandSmoke || kind == kCommandFace; }
}  // namespace

uint32_t teamStateLoopCapHits() { return teamStateCapHitCount; }

// Action 1 forgets the old route and its facing before asking for a search, then falls through to
// action 2, which only asks. The replan state enters by action 2 and so keeps the facing, the
// measured length and the route points found so far.
void Team::onStateChanged(int32_t, int32_t newState) {
    switch (teamStateRow(newState).entryAction) {
        case 1:
            orderedFacing = -1.0f;
            if (!waypoints.empty() && commandIsFacing(waypoints.front().command.kind))
                orderedFacing = waypoints.front().command.angle;
            routeLength = -1.0f;
            route.clear();
            [[fallthrough]];
        case 2:
            // GameTimer::state holds the status of the route search, while GameEntity::state holds
            // the team's behaviour state. They are separate fields, hence the qualified names
            // throughout.
            GameTimer::state = kRouteStatusPending;
            if (timerQueue) {
                // A search already under way answered an older request: start again.
                timerQueue->remove(this);
                timerQueue->insert(this);
            }
            break;
        case 3: startWeaponSetUp(); break;
        case 4: startWeaponPackUp(); break;
        default: break;
    }
}

// Gives the crew their set-up orders and arms timer 6, whose expiry timedWeaponStep waits for. If
// no weapon comes out of the crew assignment the team goes back to idle and the timer is left as
// it was.
void Team::startWeaponSetUp() {
    TeamWorld& world = teamWorld();
    std::vector<Soldier*> crew;
    Weapon* w = assignCrew(crew, false);
    for (Soldier* s : crew) {
        if (!s) continue;
        EntityOrder o;
        o.kind = kOrderSetUpWeapon;
        world.queueSoldierOrder(s, o);
    }
    if (!w) {
        setState(kTeamStateIdle);
        return;
    }
    const CrewWeaponFacts facts = world.crewWeaponFacts(w);
    if (servedWeapon && world.weaponIsCrewServed(w)) {
        const void* part = world.weaponWorldPart(w);
        // The served weapon is repointed at the weapon's part on the map when the two differ,
        // since later steps look the weapon up through servedWeapon.
        if (part && part != servedWeapon) servedWeapon = part;
    }
    uint32_t storey = 0, storeys = 0;
    const bool inBuilding = unitEnv().buildingStoreyOfCell(cell(), storey, storeys);
    // Holds for a side other than the local one during the first 1000 ms of the timer clock in
    // play modes below 2; such a team does not wait for its weapon.
    const bool computerAtStart = periodicTimerNow() <= 999 && tag.side != unitEnv().localSide() &&
                                 unitEnv().playMode() < 2;
    // One millisecond stands for at once. Zero would not do, because timedWeaponStep treats a
    // period of 0 as a timer that is not running.
    uint32_t t = 1;
    if (world.phasePlanningValue() == 0 && !(facts.hasRequiredParts && inBuilding) && !computerAtStart)
        t = uint32_t(world.weaponSetUpSeconds(w, cell()) * 1000.0f * levelSetUpFactor(averageLevel(nullptr)));
    timers[6].enabled = 1;
    timers[6].periodMs = t;
    timers[6].restartAt(periodicTimerNow());
}

// The counterpart of startWeaponSetUp on the same timer 6, so a team can time only one of the two
// at once. Only the planning value can shorten it to 1 ms; buildings and the start of play make no
// difference here.
void Team::startWeaponPackUp() {
    TeamWorld& world = teamWorld();
    std::vector<Soldier*> crew;
    Weapon* w = assignCrew(crew, true);
    for (Soldier* s : crew) {
        if (!s) continue;
        EntityOrder o;
        o.kind = kOrderPackUpWeapon;
        world.queueSoldierOrder(s, o);
    }
    if (!w) {
        setState(kTeamStateIdle);
        return;
    }
    uint32_t t = 1;
    if (world.phasePlanningValue() == 0)
        t = uint32_t(world.weaponPackUpSeconds(w) * 1000.0f * levelSetUpFactor(averageLevel(nullptr)));
    timers[6].enabled = 1;
    timers[6].periodMs = t;
    timers[6].restartAt(periodicTimerNow());
}

void Team::sendSoldiersToSpots() {
    EntityOrder o;
    o.kind = kOrderGoToSpot;
    o.unitId = int16_t(idToWire(id));
    for (Soldier* s : soldiers)
        if (unitEnv().soldierInAction(s)) teamWorld().queueSoldierOrder(s, o);
}

namespace {
// The update action of the states that plan a route and then walk it.
struct TeamStateSteps {
    // The steps act on the team by reference and live for one update only. The broken flag is
    // worked out once by Team::update and makes idle do nothing.
    Team& team;
    bool broken;

    // Waits on a queued or running search; a search that ended without a
    // route, or a task that left the queue unfinished, leaves the team idle.
    void routeCheck() {
        const uint32_t flags = team.GameTimer::state;
        if (flags == kRouteStatusPending && team.GameTimer::isQueued()) return;
        team.clearWaypoints();
        team.setState(kTeamStateIdle);
    }

    // Turns a finished search into soldier orders: spots are assigned along the route first,
    // because the orders only tell each man to go to his spot. Any status but ready is left to
    // routeCheck, which waits or gives up.
    void walkRoute(bool squadMove) {
        if (team.GameTimer::state != kRouteStatusReady) return routeCheck();
        if (team.route.empty()) return team.setState(kTeamStateIdle);
        // A squad move drops the last route point if at least three are there, so 5 points become
        // 4, while a route of 2 stays whole.
        if (squadMove && team.route.size() >= 3) team.route.pop_back();
        team.assignSpots(true, false, nullptr, false);
        team.sendSoldiersToSpots();
        team.setState(kTeamStateMovingToSpots);
    }

    // Serves both weapon states. Setting up can be broken off by a new order, or by waypoints when
    // the team is in no squad, and then turns into packing up; packing up runs until its timer is
    // due.
    void timedWeaponStep(bool setUp) {
        TeamWorld& world = teamWorld();
        // A weapon knocked out meanwhile ends the work at once, before any order or timer is
        // looked at.
        if (team.servedWeapon) {
            Combatant* c = world.weaponCombatant(team.servedWeapon);
            if (c && !c->isInAction()) return team.setState(kTeamStateIdle);
        }
        if (setUp) {
            if (team.advanceOrder()) return team.packUpWeapon(false, false);
            if (!team.waypoints.empty() && !team.parentSquad) return team.packUpWeapon(true, false);
            // A changed crew gets its set-up orders anew and the step ends here; the timer keeps
            // running from its original start.
            if (team.crewAssignmentPending) {
                team.crewAssignmentPending = 0;
                std::vector<Soldier*> crew;
                team.assignCrew(crew, false);
                queueOnCrew(crew, kOrderSetUpWeapon);
                return;
            }
        }
        PeriodicTimer& t = team.timers[6];
        if (!t.enabled || t.periodMs == 0 || !t.isDue()) return;
        if (!setUp) return team.packUpWeapon(true);
        // One soldier finishes the job: the first in action with a crew-served weapon whose crew
        // role is 0 or the value for none. The break keeps a second man from setting it up again.
        for (Soldier* s : team.soldiers) {
            const SoldierFacts f = unitEnv().soldierFacts(s);
            if (!f.inAction || !f.hasCrewServedWeapon) continue;
            if (f.crewRole != kNoCrewRoleValue && f.crewRole != 0) continue;
            world.setUpCrewServedWeapon(s, team);
            break;
        }
        team.setState(kTeamStateIdle);
    }

    static void queueOnCrew(const std::vector<Soldier*>& crew, uint32_t kind) {
        EntityOrder o;
        o.kind = kind;
        for (Soldier* s : crew)
            if (s) teamWorld().queueSoldierOrder(s, o);
    }

    // Looks for the next thing to do, in order of priority: orders, a route to walk in a squad,
    // waypoints, setting up, packing up, a crew change, and last a post at the building corners.
    // Each branch that acts returns, so a later one is reached only when nothing before it
    // applied.
    void idle() {
        TeamWorld& world = teamWorld();
        if (broken || team.advanceOrder() || world.isPinnedDown(team)) return;
        if (team.parentSquad && !team.route.empty()) {
            team.assignSpots(true, false, nullptr, false);
            team.sendSoldiersToSpots();
            return team.setState(kTeamStateMovingToSpots);
        }
        if (!team.waypoints.empty()) {
            // In a squad, waypoints do not make the team plan a route of its own; it moves once
            // route points are there, through the branch above.
            if (team.parentSquad) return;
            if (team.servedWeapon && !world.weaponHasOwner(team.servedWeapon)) {
                // A weapon standing set up on the map keeps its crew with it.
                Combatant* c = world.weaponCombatant(team.servedWeapon);
                if (c && c->isInAction()) return;
            }
            return team.startMovement();
        }
        const uint32_t r = team.deployReadiness();
        if (r == 1 || r == 2) {
            float angle = 0.0f;
            // A command that still gives an angle holds back the set-up; the team stays idle and
            // asks again on the next update.
            if (team.commandAngle(angle, false, false)) return;
            return team.setState(kTeamStateSettingUpWeapon);
        }
        // The pack advice is asked only when deployWeapon reports false, so a team that should
        // deploy does not pack up.
        if (!team.deployWeapon() && team.packAdvice() == 2) return team.setState(kTeamStatePackingUpWeapon);
        if (team.crewAssignmentPending) {
            team.crewAssignmentPending = 0;
            std::vector<Soldier*> crew;
            team.assignCrew(crew, true);
            return queueOnCrew(crew, kOrderTakeCrewPosition);
        }
        world.postAtBuildingCorners(team);
    }

    void run(uint32_t action) {
        TeamWorld& world = teamWorld();
        switch (action) {
            case 1: return walkRoute(false);
            case 4: return walkRoute(true);
            case 2:
                if (team.GameTimer::state == kRouteStatusReady) return team.measureRoute();
                return routeCheck();
            // A first route is only a stepping stone here: once it is ready the team goes to the
            // replan state, which searches again without clearing what was found.
            case 3:
                if (team.GameTimer::state == kRouteStatusReady) return team.setState(kTeamStateReplan);
                return routeCheck();
            case 5:
                if (!team.advanceOrder()) team.arriveAtWaypoint();
                return;
            case 6: return timedWeaponStep(true);
            case 7: return timedWeaponStep(false);
            case 8: {
                team.route.clear();
                // The link itself is cleared outside state 11: ask where the members sit.
                uint8_t split = 0;
                // Split members keep the state alive: the team falls back to idle only when it has
                // no common vehicle and is not partly aboard one either.
                if (!team.ridingVehicle(&split) && !split) return team.setState(kTeamStateIdle);
                world.manVehicleMortar(team);
                team.advanceOrder();
                return;
            }
            case 9: return team.rideStep();
            case 10:
                if (!team.ridingVehicle(nullptr)) return team.setState(kTeamStateIdle);
                // Orders survive the ride only for a team in a squad that is still boarding; in
                // all other cases they are cleared on every update.
                if (!team.parentSquad || !team.boardingVehicle(true, nullptr)) team.clearAllOrders();
                return;
            case 11:
                for (Soldier* s : team.soldiers) {
                    const SoldierFacts f = unitEnv().soldierFacts(s);
                    // One member in action who is still in a vehicle keeps the team dismounting.
                    // Casualties left aboard do not hold it up.
                    if (f.inAction && f.vehicle) return;
                }
                return team.setState(team.parentSquad ? kTeamStateWaitingForSquad : kTeamStateIdle);
            case 12:
                if (!team.parentSquad || world.squadState(team.parentSquad) != kSquadDismountingState)
                    team.setState(kTeamStateIdle);
                return;
            case 13: return timedTask();
            case 14:
                if (!world.clearMinefieldStep(team, kTeamStateIdle)) team.advanceOrder();
                return;
            default: return idle();
        }
    }

    // Until the hold timer is due, the only thing looked at is whether another order takes over.
    // When it is due the breach is carried out, and the team becomes idle whether or not anything
    // was breached.
    void timedTask() {
        TeamWorld& world = teamWorld();
        if (team.waypoints.empty()) return team.setState(kTeamStateIdle);
        PeriodicTimer& t = team.holdTimer;
        if (!(t.enabled && t.periodMs != 0 && t.isDue())) {
            team.advanceOrder();
            return;
        }
        bool a = false, b = false;
        // The first call passes 0 and fills in a and b for the breach; the second passes on what
        // the breach used up, and is left out when that was nothing.
        if (world.clearingTime(team, 0, &a, &b) != 0) {
            const uint32_t used = world.breachAlongWaypoints(team, a, b);
            if (used != 0) world.clearingTime(team, used, nullptr, nullptr);
        }
        if (!team.waypoints.empty()) team.waypoints.front().kind = 1;
        team.setState(kTeamStateIdle);
    }
};
}  // namespace

// Advances the team by one step: support asset, casualty check, periodic jobs, then the state
// machine. The jobs come first, so a team that rejoins its home squad in them already acts as a
// squad's team in the state loop. A step of 0 ms does nothing at all.
void Team::update(uint32_t deltaMs) {
    if (deltaMs == 0) return;
    TeamWorld& world = teamWorld();
    world.supportAssetStep(*this);
    stepSupportAsset();

    Soldier* leader = leaderSoldier(true);
    const bool broken = soldiers.empty() || !leader || !unitEnv().soldierInAction(leader);
    // Without a leader in action the team can follow nothing, so its orders and waypoints go and
    // it drops to idle. The periodic jobs still run for it.
    if (broken) {
        queuedOrder = EntityOrder();
        clearWaypoints();
        routeLength = 0.0f;
        if (GameEntity::state != kTeamStateIdle) setState(kTeamStateIdle);
    }
    world.runPeriodicJobs(*this);
    if (!parentSquad) Unit::update(deltaMs);
    if (unitEnv().phaseKind() == kExecutionPhase) world.checkVehicleView(*this);
    // The vehicle link is valid only in the aboard state; code for other states must ask where the
    // members sit.
    if (GameEntity::state != kTeamStateAboard) vehicle = nullptr;

    TeamStateSteps steps{*this, broken};
    // Runs actions until one leaves the state as it found it. A squad's team whose last man gets
    // out passes from dismounting to waiting, on to idle if the squad is no longer dismounting,
    // and runs the idle action in the same update. At most eight actions run; then the loop stops,
    // counts the hit and the team goes on from there next time.
    for (uint32_t step = 0;; ++step) {
        if (step == kMaxTeamStateSteps) {
            ++teamStateCapHitCount;
            std::fprintf(stderr, "team %u: state changes did not settle in one update (stopped in state %d)\n",
                         unsigned(idToWire(id)), int(GameEntity::state));
            break;
        }
        const int32_t ranFor = GameEntity::state;
        steps.run(teamStateRow(ranFor).updateAction);
        if (GameEntity::state == ranFor) break;
        if (clearsHoldFireOnEntry(GameEntity::state)) setHoldFireFlag(false);
    }
}
