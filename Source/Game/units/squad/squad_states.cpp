// The squad's state machine: its update, how it starts the order of its first
// waypoint (a plain move, a bounding advance, boarding, breaching, clearing a
// minefield), the moves of a bounding advance, and the unit operations that
// set or test its states.
#include "units/squad/squad_states.h"

#include <algorithm>
#include <cstdio>

#include "core/time/periodic_timer.h"
#include "units/orders/order_kinds.h"
#include "units/squad/squad.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"
#include "units/unit_environment.h"

namespace {
using Rule = SquadStartDelayRule;
}  // namespace

// Rows are found by position, so their order must match the numbering of the squad states, and a
// new state needs its row at its own index.
const SquadStateRow squadStateTable[kSquadStateCount] = {
    {0, 0, 0, Rule::Nothing, 0, 0, 0, 0, 0},
    {1, 0, 0, Rule::Nothing, 1, 0, 0, 0, 0},
    {2, 0, 1, Rule::IdleAndStopTeams, 1, 0, 0, 0, 0},
    {3, 0, 2, Rule::IdleAndStopTeams, 1, 0, 0, 0, 0},
    {4, 0, 3, Rule::IdleAndStopTeams, 1, 0, 0, 0, 0},
    {5, 0, 4, Rule::Nothing, 1, 1, 0, 0, 0},
    {6, 0, 6, Rule::Nothing, 0, 1, 1, 0, 0},
    {7, 0, 7, Rule::Nothing, 1, 1, 0, 1, 0},
    {8, 0, 5, Rule::Nothing, 0, 0, 0, 0, 0},
    {9, 0, 8, Rule::Idle, 1, 0, 0, 0, 1},
    {10, 0, 9, Rule::Idle, 1, 0, 0, 0, 1},
    {11, 0, 10, Rule::Nothing, 0, 1, 0, 0, 0},
};

// A state outside the table gets row 0 instead of reading past the end.
const SquadStateRow& squadStateRow(int32_t state) {
    return (state >= 0 && uint32_t(state) < kSquadStateCount) ? squadStateTable[state] : squadStateTable[0];
}

namespace {
// Shared by all squads; counts the updates that were cut off by the step limit.
uint32_t squadLoopCapHitCount = 0;

constexpr uint32_t kSquadExecutionPhase = 2;
constexpr uint32_t kSquadNetworkMode = 4;
// Order kinds the squad hands on.
constexpr uint32_t kSquadOrderMove = 3;
constexpr uint32_t kSquadOrderPlainMove = 1;
constexpr uint32_t kSquadOrderBoundingAdvance = 10;
constexpr uint32_t kSquadOrderBreach = 12;
constexpr uint32_t kSquadOrderMinefield = 13;
constexpr uint32_t kSquadOrderBoard = 16;
constexpr uint32_t kSquadOrderMeasureRoute = 17;
constexpr uint32_t kSquadOrderStartDelay = 24;
// Ammunition bearers keep their loads when they break up.
constexpr int32_t kSquadAmmunitionBearerClass = 29;
// Start value of the search for the shortest clearing time. It is also what the caller finds in
// seconds when no team can breach.
constexpr uint32_t kSquadNoClearingTime = 99999;

// The face angle a waypoint passes to its teams' orders.
float squadWaypointFaceAngle(const Waypoint& w) {
    // Just the face and smoke commands carry an angle to pass on; -1 stands for no angle.
    return (w.command.kind == kCommandFace || w.command.kind == kCommandSmoke) ? w.command.angle : -1.0f;
}

// Walks a copy of the list, so a change to the squad's teams while an order is being taken does
// not upset the loop.
void squadGiveTeams(const std::vector<Team*>& teams, const EntityOrder& o) {
    for (Team* t : std::vector<Team*>(teams))
        if (t) t->queueOrder(o);
}

// The team with the smallest non-zero clearing time (an earlier team on a tie).
Team* squadFastestBreacher(const std::vector<Team*>& teams, uint32_t& seconds, bool* flagA, bool* flagB) {
    Team* best = nullptr;
    seconds = kSquadNoClearingTime;
    for (Team* t : teams) {
        if (!t) continue;
        bool a = false, b = false;
        const uint32_t s = teamWorld().clearingTime(*t, 0, &a, &b);
        if (s != 0 && s < seconds) {
            seconds = s;
            best = t;
            // Written when a team takes the lead, so at the end the flags belong to the team
            // returned. With no such team they keep the caller's values.
            if (flagA) *flagA = a;
            if (flagB) *flagB = b;
        }
    }
    return best;
}
}  // namespace

uint32_t squadStateLoopCapHits() { return squadLoopCapHitCount; }

// Runs the action of the present state and repeats as long as that action changed the state, so a
// squad that arrives can start its next waypoint within the same update. A step that leaves the
// state alone ends the loop.
void Squad::update(uint32_t deltaMs) {
    if (deltaMs == 0) return;
    leaderCheckFailed = false;
    Soldier* leader = leaderSoldier(false);
    // Without a leader in action the squad drops its queued order and its waypoints and falls
    // idle. The flag set here also keeps the idle action from starting anything new in this
    // update.
    if (!leader || !unitEnv().soldierInAction(leader)) {
        queuedOrder.kind = 0;
        clearWaypoints();
        if (state != kSquadIdle) setState(kSquadIdle);
        leaderCheckFailed = true;
    }
    Unit::update(deltaMs);
    if (unitEnv().playMode() == kSquadNetworkMode && slowTimer.isDue()) {
        postStateRecord();
        slowTimer.rearmKeepingPhase();
    }
    // The vehicle pointer has a meaning during boarding alone. Dropping it here also covers the
    // ways out of boarding that leave it set.
    if (state != kSquadBoarding) vehicle = nullptr;
    for (uint32_t step = 0;; ++step) {
        // Guards against states that keep handing over to one another. The squad stays in the
        // state it has reached and goes on from there at the next update.
        if (step == kMaxSquadStateSteps) {
            ++squadLoopCapHitCount;
            std::fprintf(stderr, "squad %llu: state %d kept changing within one update\n",
                         static_cast<unsigned long long>(id), int(state));
            break;
        }
        const int32_t s = state;
        // This compares state numbers, so it depends on kSquadMoving and the states numbered after
        // it being those in which the flag must be down.
        if (s >= kSquadMoving) setHoldFireFlag(false);
        switch (squadStateRow(s).action) {
            case 1:
                if (!advanceOrder()) arriveAtWaypoint();
                break;
            case 2: startLeapfrog(); break;
            case 3:
                // The next bound begins when neither the squad nor a team has an order left, that
                // is, when the last mover has finished.
                if (!advanceOrder() && !anyTeamHasOrders()) advanceLeapfrog();
                break;
            case 4: {
                uint8_t mixed = 0;
                // The squad counts as no longer aboard when it has no common vehicle and the mixed
                // flag is clear as well; either one keeps the state.
                if (!ridingVehicle(&mixed) && !mixed) setState(kSquadIdle);
                else advanceOrder();
                break;
            }
            case 5:
                splitIntoTeams(false, sharesAmmunitionOnBreakUp());
                setState(kSquadIdle);
                break;
            case 6: finishBoarding(); break;
            case 7:
                if (std::none_of(teams.begin(), teams.end(), [](const Team* t) { return t && t->isDismounting(); }))
                    setState(kSquadIdle);
                break;
            case 8: {
                // The breach wait.
                if (waypoints.empty()) {
                    setState(kSquadIdle);
                    break;
                }
                // The timer was set by startFirstWaypoint from the fastest team's clearing time.
                // Until it is due, the squad just works through its own order.
                if (!holdTimer.isDue()) {
                    advanceOrder();
                    break;
                }
                if (!teams.empty()) {
                    uint32_t seconds = 0;
                    bool a = false, b = false;
                    if (squadFastestBreacher(teams, seconds, &a, &b)) {
                        // The flags are those of the fastest breacher. What the breach reports as
                        // used is then charged through clearingTime to the fastest team, which is
                        // looked up again after the breach.
                        const uint32_t used = teamWorld().squadBreachAlongWaypoints(*this, a, b);
                        if (used != 0)
                            if (Team* t = squadFastestBreacher(teams, seconds, nullptr, nullptr))
                                teamWorld().clearingTime(*t, used, nullptr, nullptr);
                    }
                }
                // Turned into a plain move so that the idle state walks the squad on to this
                // waypoint instead of starting the same breach again.
                waypoints.front().kind = kSquadOrderPlainMove;
                setState(kSquadIdle);
                break;
            }
            case 9:
                if (!teamWorld().squadClearMinefieldStep(*this)) advanceOrder();
                break;
            case 10:
                // The break-up of a squad that is aboard: it ends in the aboard state, not in
                // idle. clearAllOrders leads here when it meets a squad that is breaking up.
                splitIntoTeams(false, sharesAmmunitionOnBreakUp());
                setState(kSquadAboard);
                break;
            default:
                if (leaderCheckFailed) break;
                // An idle squad finishes its own order first, then starts its first waypoint
                // unless it is pinned down. With neither, it settles: aboard a vehicle with threat
                // mode 0 it clears its orders, which puts it in the aboard state, and otherwise it
                // takes posts at building corners.
                if (!advanceOrder()) {
                    if (!waypoints.empty()) {
                        if (!teamWorld().isPinnedDown(*this)) startFirstWaypoint();
                    } else {
                        Vehicle* v = ridingVehicle(nullptr);
                        if (v && teamWorld().vehicleThreatMode(v) == 0) clearAllOrders();
                        else teamWorld().postAtBuildingCorners(*this);
                    }
                }
                break;
        }
        if (state == s) break;
    }
}

// One team type of the bearer class in the squad's type row is enough to refuse sharing. Zero
// entries in the row are empty places and are skipped.
bool Squad::sharesAmmunitionOnBreakUp() const {
    const SquadTypeRow& row = squadTypeRow(squadType);
    for (uint32_t teamType : row.teamTypes)
        if (teamType != 0 && teamTypeRow(teamType).contactClass() == kSquadAmmunitionBearerClass) return false;
    return true;
}

// Turns the first waypoint into orders for the teams and sets the state that follows them up. It
// does nothing during a start delay or outside the execution phase. Where it returns without
// changing the state, the idle action tries again at the next update.
void Squad::startFirstWaypoint() {
    if (startDelay() != 0 || unitEnv().phaseKind() != int32_t(kSquadExecutionPhase) || waypoints.empty()) return;
    Waypoint& w = waypoints.front();
    if (w.isCell) {
        if (w.kind == kSquadOrderMinefield) return setState(kSquadClearingMines);
        if (w.kind == kSquadOrderBreach) {
            uint32_t seconds = 0;
            if (!squadFastestBreacher(teams, seconds, nullptr, nullptr)) {
                // No team can clear the way, so the waypoint becomes a plain move. The state is
                // unchanged, which ends the present update's loop, and the move starts with the
                // next one.
                w.kind = kSquadOrderPlainMove;
                return;
            }
            holdTimer.enabled = 1;
            holdTimer.periodMs = seconds * 1000;
            holdTimer.restartAt(periodicTimerNow());
            return setState(kSquadBreaching);
        }
        // A bounding advance needs two teams and begins with measuring: startLeapfrog waits for
        // the route lengths before it fixes the order of the teams.
        if (w.kind == kSquadOrderBoundingAdvance && teams.size() >= 2) {
            EntityOrder o;
            o.init(kSquadOrderMeasureRoute, w.cell, squadWaypointFaceAngle(w));
            squadGiveTeams(teams, o);
            return setState(kSquadMeasuringRoutes);
        }
        uint32_t k = w.kind;
        const uint32_t speedClass = orderKindRow(k).speedClass;
        // These speed classes are replaced by an ordinary move in the waypoint itself, while the
        // fallback below changes just the order given out.
        if (speedClass == 0 || speedClass == 1 || speedClass == 8) {
            w.kind = kSquadOrderMove;
            k = kSquadOrderMove;
        } else if (k == kSquadOrderBoundingAdvance) {
            k = kSquadOrderMove;  // too few teams to bound: a plain advance
        }
        EntityOrder o;
        o.init(k, w.cell, squadWaypointFaceAngle(w));
        squadGiveTeams(teams, o);
        return setState(kSquadMoving);
    }
    // Copied out now, because clearing the waypoints below would leave w referring to an element
    // that is gone.
    Vehicle* target = w.vehicle;
    uint32_t cell = 0;
    // The answer decides the case: 0 gives the vehicle up, 3 boards at once, 2 walks to the cell
    // it returned first, and anything else waits.
    switch (teamWorld().squadApproachVehicle(*this, target, cell)) {
        case 0: clearWaypoints(); return;
        case 3: {
            EntityOrder o;
            // Set up as an order to a cell and then turned into one to a vehicle, so the cell of 0
            // is not a destination.
            o.init(kSquadOrderBoard, 0, -1.0f);
            o.waypoint.isCell = 0;
            o.waypoint.vehicle = target;
            clearWaypoints();
            teamWorld().vehicleSetThreatMode1(target);
            vehicle = target;
            squadGiveTeams(teams, o);
            return setState(kSquadBoarding);
        }
        case 2: {
            const uint32_t kind = w.kind;
            EntityOrder o;
            // Initialised with the paired kind and then given back its own, so the order goes out
            // under the waypoint's kind with the set-up of its pair.
            o.init(orderKindRow(kind).pairedKind, cell, -1.0f);
            o.kind = kind;
            // Waypoints after the vehicle are dropped. The vehicle's own stays, since
            // arriveAtWaypoint leaves it in place and the next idle step boards from there.
            waypoints.resize(1);
            squadGiveTeams(teams, o);
            return setState(kSquadMoving);
        }
        default: return;
    }
}

void Squad::startLeapfrog() {
    // A negative length means that the team has not measured its route yet, and one such team with
    // members in action holds up the start. Empty teams are not waited for.
    for (Team* t : teams)
        if (t && t->memberCount(false) > 0 && t->routeLength < 0.0f) return;
    leapfrogQueue.clear();
    for (Team* t : teams)
        if (t && t->memberCount(false) > 0) leapfrogQueue.push_back(t);
    // The team with the longest route bounds first: lengths of 80, 120 and 95 give the order 120,
    // 95, 80. Equal lengths keep the order of the teams.
    std::stable_sort(leapfrogQueue.begin(), leapfrogQueue.end(),
                     [](const Team* a, const Team* b) { return a->routeLength > b->routeLength; });
    advanceLeapfrog();
}

// Sends the front team of the queue on its bound and puts it at the back. From A, B, C, team A
// moves with C's cell as argument and the queue becomes B, C, A, so the next call moves B with A's
// cell.
void Squad::advanceLeapfrog() {
    // The queue outlives single updates, so teams that have since lost their last member in action
    // or left the squad must go before a pointer is used.
    leapfrogQueue.erase(std::remove_if(leapfrogQueue.begin(), leapfrogQueue.end(),
                                       [&](Team* t) { return !t || t->memberCount(false) == 0 || !containsUnit(t, false); }),
                        leapfrogQueue.end());
    if (waypoints.empty() || leapfrogQueue.empty()) {
        clearWaypoints();
        leapfrogQueue.clear();
        return setState(kSquadIdle);
    }
    const Waypoint& w = waypoints.front();
    if (leapfrogQueue.size() >= 2) {
        EntityOrder o;
        o.init(kSquadOrderBoundingAdvance, w.cell, squadWaypointFaceAngle(w));
        o.argument = leapfrogQueue.back()->cell();
        Team* mover = leapfrogQueue.front();
        mover->queueOrder(o);
        leapfrogQueue.erase(leapfrogQueue.begin());
        leapfrogQueue.push_back(mover);
        // Called again from the bounding state, this leaves the state alone, so the update loop
        // ends and the mover can carry out its order.
        if (state != kSquadBounding) setState(kSquadBounding);
        return;
    }
    // A single team has nobody to alternate with, so it finishes the way with an ordinary move and
    // the squad follows it as moving.
    EntityOrder o;
    o.init(kSquadOrderMove, w.cell, squadWaypointFaceAngle(w));
    leapfrogQueue.front()->queueOrder(o);
    leapfrogQueue.clear();
    setState(kSquadMoving);
}

// Called on each boarding step: gives up if the vehicle is gone or its condition is 2 or worse,
// waits while a team is still boarding, and then settles aboard or falls idle.
void Squad::finishBoarding() {
    if (!vehicle || unitEnv().vehicleCondition(vehicle) >= 2) return setState(kSquadIdle);
    for (Team* t : teams)
        if (t && t->boardingVehicle(true, nullptr)) return;
    if (Vehicle* w = ridingVehicle(nullptr)) {
        // Besides dropping the orders, this sets the aboard state.
        clearAllOrders();
        TeamWorld& world = teamWorld();
        // Toggled just when the squad's flag is down and the owner's is up, so the squad takes
        // over the owner's setting and a flag already up is kept.
        if (!vehicleFlag() && world.vehicleSharesFlag(w))
            if (Unit* owner = world.vehicleOwnerUnit(w); owner && owner->vehicleFlag()) toggleVehicleFlag();
    } else {
        setState(kSquadIdle);
    }
    vehicle = nullptr;
}

// Zero or less halts the squad and drops its waypoints. A positive delay can lengthen the present
// one but not shorten it: 5000 replaces 3000, while 2000 does not, and -1 is left as it is. In
// either case the state's rule then decides whether the teams are stopped.
void Squad::setStartDelay(int32_t ms) {
    if (teams.empty() || waypoints.empty()) return;
    if (ms <= 0) {
        ownStartDelay = 0;
        clearWaypoints();
    } else if (ownStartDelay < ms && ownStartDelay != -1) {
        ownStartDelay = ms;
    }
    TeamWorld& world = teamWorld();
    // Aboard, the halt concerns the vehicle's route, and just its owner may clear that. The
    // squad's state is left alone.
    if (Vehicle* v = ridingVehicle(nullptr)) {
        if (world.vehicleOwnedBy(v, this)) world.clearVehicleRoute(v);
        return;
    }
    switch (squadStateRow(state).startDelayRule) {
        case Rule::Idle: setState(kSquadIdle); break;
        case Rule::IdleAndStopTeams: {
            setState(kSquadIdle);
            const uint32_t mode = unitEnv().playMode();
            // In these modes, or while the journal records, the stop goes to the teams as a queued
            // order; otherwise it is applied to them directly.
            if (mode == 0 || mode == kSquadNetworkMode || unitEnv().journalRecording()) {
                EntityOrder stop;
                stop.kind = kSquadOrderStartDelay;
                squadGiveTeams(teams, stop);
            } else {
                for (Team* t : std::vector<Team*>(teams))
                    if (t) t->setStartDelay(0);
            }
            break;
        }
        case Rule::Nothing: break;
    }
}

void Squad::clearAllOrders() {
    ownDeployWeapon = 0;
    // A break-up under way is not lost: it becomes the aboard variant, whose action still splits
    // the squad at its next step.
    setState(state == kSquadBreakUp ? kSquadBreakUpAboard : kSquadAboard);
    queuedOrder.kind = 0;
    command.kind = kCommandNone;
    for (Team* t : std::vector<Team*>(teams))
        if (t) t->clearAllOrders();
}

void Squad::dismount(Vehicle* from, bool clearThreats) {
    if (memberCount(false) < 1) return;
    // The state marks a dismount already begun, so a second call does not start the teams again
    // and just clears the threat contacts if asked to.
    if (state != kSquadDismounting) {
        setState(kSquadDismounting);
        for (Team* t : std::vector<Team*>(teams))
            if (t) t->startDismount();
        Unit::dismount(from, clearThreats);
    }
    if (clearThreats) teamWorld().vehicleClearThreatContacts(from);
}

void Squad::leaveVehicleNow() {
    setState(kSquadIdle);
    for (Team* t : std::vector<Team*>(teams))
        if (t) t->leaveVehicleNow();
}

bool Squad::anyTeamHasOrders() const {
    return std::any_of(teams.begin(), teams.end(), [](const Team* t) { return t && t->hasOrders(); });
}

// Reached on each step of a moving squad whose own order is done. It returns until the last team
// has finished too, and the idle state set at the end lets the same update start the next
// waypoint.
void Squad::arriveAtWaypoint() {
    if (anyTeamHasOrders()) return;
    // Walking up to a vehicle to board ends beside it, not aboard: the
    // boarding waypoint stays, and the squad boards from where it stands.
    if (waypoints.empty() || waypoints.front().isCell) Unit::arriveAtWaypoint();
    setState(kSquadIdle);
}

// The argument is ignored: the unit's own test is run with true, and the state must allow acting
// as well.
bool Squad::canAct(bool) const { return Unit::canAct(true) && squadStateRow(state).canAct == 1; }

bool Squad::isDismounting() const { return squadStateRow(state).dismounting != 0; }

bool Squad::boardingVehicle(bool, Vehicle** out) const {
    if (state != kSquadBoarding) return false;
    // Written just when the answer is true; otherwise the caller's pointer keeps its value.
    if (out) *out = vehicle;
    return true;
}

bool Squad::inVehicleTransition() const { return squadStateRow(state).inVehicleTransition != 0; }

bool Squad::holdsFire(uint32_t mode, uint8_t* outFlag) const {
    if (Unit::holdsFire(mode, outFlag)) return true;
    // The unit's own test may have written the flag. When the answer comes from the state alone,
    // the flag is reported as 0.
    if (outFlag) *outFlag = 0;
    return squadStateRow(state).holdsFire != 0;
}
