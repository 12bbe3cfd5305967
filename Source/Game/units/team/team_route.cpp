// The team's route over the map cells, planned as its own task in the battle's
// timer queue a slice at a time, and the operations that start, halt and end
// a team's movement.
#include "core/time/game_timer.h"
#include "units/orders/order_kinds.h"
#include "units/team/team.h"
#include "units/team/team_map_access.h"
#include "units/team/team_states.h"
#include "units/unit_environment.h"

namespace {
constexpr uint32_t kOrderStopMoving = 24;
constexpr uint32_t kSpeedClassCautious = 7;
constexpr uint32_t kMaxReplanCells = 7;
// The speed class a bounding team's next leg takes its place around the squad's cell with.
constexpr uint32_t kReplanSquadSpeedClass = 5;
constexpr uint32_t kReplanCellsKept = 8;
constexpr uint32_t kTeamOrderMove = 3;
constexpr int32_t kRouteSurrenderingState = 90;
constexpr int32_t kRouteSurrenderedState = 93;

// A range test, so it relies on the planning states being numbered together between these two.
bool isPlanningState(int32_t s) { return s >= kTeamStatePlanRoute && s <= kTeamStatePlanSquadMove; }
}  // namespace

bool Team::isComputerSide() const {
    if (tag.side == unitEnv().localSide()) return false;
    return unitEnv().playMode() < 2;
}

void Team::restart() { teamWorld().continueActiveSearch(); }

void TeamWorld::continueActiveSearch() {
    if (BattleMap* map = teamMoveMap()) map->restartCellRoute();
}

// One slice of planning: true ends the task, false means the search ran out of budget and wants
// another call with resumed set. The team's state decides where the search starts, where it ends
// and what is done with the cells found.
bool Team::run(uint32_t msLeft, bool resumed) {
    const int32_t s = GameEntity::state;
    BattleMap* map = teamMoveMap();
    if (!isPlanningState(s) || !map) return true;
    // A replan collects its cells apart, so the route still being followed stays intact until the
    // finished leg is appended to it.
    std::vector<uint32_t>& into = s == kTeamStateReplan ? routeScratch : route;
    uint32_t budget = msLeft;
    RouteResult result;
    if (resumed && map->cellSearch->isPending()) {
        result = map->continueCellRoute(&into, nullptr, &budget);
    } else {
        while (!waypoints.empty() && !waypoints.front().isCell) removeWaypoint(0);
        // Planning before a replan takes its goal from the current order, so it alone can go on
        // without a waypoint.
        if (waypoints.empty() && s != kTeamStatePlanThenReplan) return true;
        const uint32_t here = cell();
        uint32_t start = here, end = 0, speedClass = kSpeedClassCautious;
        bool cautious = true;
        float weight = 0.0f;
        if (s == kTeamStatePlanThenReplan) {
            end = currentOrder.argument;
        } else if (s == kTeamStateReplan) {
            // The new leg is joined to the end of the present route; only an empty route starts
            // from the team's own cell.
            start = route.empty() ? here : route.back();
            const Waypoint& w = waypoints.front();
            end = w.cell;
            if (parentSquad) {
                const float facing =
                    (w.command.kind == kCommandFace || w.command.kind == kCommandSmoke) ? w.command.angle : -1.0f;
                takeSquadPosition(end, true, w.isCell != 0, kReplanSquadSpeedClass, facing);
                // The reference w points into the waypoint list, so its cell, kind and command
                // must be read before the list is cleared. The same holds for the clearing in the
                // branch below.
                clearWaypoints();
            }
            routeScratch.clear();
        } else {
            const Waypoint& w = waypoints.front();
            end = w.cell;
            speedClass = orderKindRow(w.kind).speedClass;
            cautious = w.generated != 0;
            if (parentSquad) {
                const MapCell* c = teamMoveCell(w.cell);
                if (w.isCell && !(c && c->isStoreyCell())) {
                    const int32_t place = indexInSquad();
                    // The second and third places in the squad search with weights of 0.1 and 0.2,
                    // the others with 0, and a storey cell as goal leaves the weight at 0 for all.
                    weight = place == 1 ? 0.1f : place == 2 ? 0.2f : 0.0f;
                }
                clearWaypoints();
            }
        }
        const bool cellsOk = start < map->cellGrid.size() && end < map->cellGrid.size();
        // A cell number beyond the grid ends the task with no route status instead of reaching the
        // search.
        if (!cellsOk) {
            GameTimer::state = kRouteStatusNone;
            return true;
        }
        const uint32_t variant = speedClassUsesFirstSearchVariant(speedClass) ? 1 : 2;
        result = map->findCellRoute(start, end, &into, &into == &route, nullptr, mobilityClass(), tag.side, variant, cautious,
                                    &budget, weight);
    }
    // The timer and the entity each have a state of their own, hence the qualified names: this one
    // holds the search result, the other the planning state that chose the branch.
    GameTimer::state = uint32_t(result);
    if (result == RouteResult::Paused) return false;
    if (s == kTeamStatePlanThenReplan) {
        // Cuts the last two cells, so a replan, which begins at the route's end, starts before the
        // goal. A route of five cells keeps three; one of two cells or fewer becomes empty.
        if (!route.empty()) route.pop_back();
        if (!route.empty()) route.pop_back();
    } else if (s == kTeamStateReplan) {
        // Eight cells or more are cut to the first seven, so a long way is covered in several
        // legs. Seven or fewer are kept whole, and a team in a squad then also reports to the
        // squad through the call below.
        if (routeScratch.size() >= kReplanCellsKept) routeScratch.resize(kMaxReplanCells);
        else if (parentSquad) teamWorld().squadDropLastSecondTeam(parentSquad);
        route.insert(route.end(), routeScratch.begin(), routeScratch.end());
        routeScratch.clear();
    }
    return true;
}

// Only the length outlives this call: the planned cells are dropped and the team goes idle.
void Team::measureRoute() {
    const BattleMap* map = teamMoveMap();
    const MapCell* here = teamMoveCell(cell());
    routeLength = (map && here) ? map->pathLength(*here, route) : 0.0f;
    route.clear();
    setState(kTeamStateIdle);
}

void Team::setStartDelay(int32_t ms) {
    if (soldiers.empty() || (waypoints.empty() && !parentSquad)) return;
    // Below 1 the delay is lifted and the waypoints go too. Otherwise a delay is only ever raised:
    // with 3000 in force, 2000 changes nothing, and a value of -1 is never replaced. In all these
    // cases the team is halted below.
    if (ms < 1) {
        ownStartDelay = 0;
        clearWaypoints();
    } else if (Unit::startDelay() < ms && Unit::startDelay() != -1) {
        ownStartDelay = ms;
    }
    // The planning task must leave the queue before the route is cleared, or its next slice could
    // fill the route again.
    if (timerQueue) timerQueue->remove(this);
    route.clear();
    // A crew in the vehicle it owns stops by stopping the vehicle: its route
    // would carry it on without waypoints.
    Vehicle* aboard = vehicle;
    if (Vehicle* v = ridingVehicle(nullptr); !aboard && v && teamWorld().vehicleOwnedBy(v, this)) aboard = v;
    if (!aboard) {
        setState(kTeamStateIdle);
        EntityOrder stop;
        stop.kind = kOrderStopMoving;
        for (Soldier* s : soldiers) teamWorld().queueSoldierOrder(s, stop);
    } else if (teamWorld().vehicleOwnedBy(aboard, this)) {
        teamWorld().clearVehicleRoute(aboard);
    }
}

void Team::arriveAtWaypoint() {
    TeamWorld& world = teamWorld();
    if (const void* heavy = heavyWeapon()) {
        (void)heavy;
        const Weapon* w = crewServedWeapon();
        // Such a weapon ends the movement here: the zero delay clears waypoints and route, and the
        // rest of the arrival is skipped.
        if (w && world.crewWeaponFacts(w).allowsPacking && world.weaponHasOwner(world.weaponWorldPart(w))) {
            setStartDelay(0);
            return;
        }
    }
    for (Soldier* s : soldiers) {
        const UnitEnvironment& env = unitEnv();
        if (!env.soldierInAction(s)) continue;
        const int32_t state = env.soldierState(s);
        // One busy soldier in action puts the whole arrival off, with nothing changed, until a
        // later call. Men surrendering or surrendered are not waited for.
        if (state != kRouteSurrenderingState && state != kRouteSurrenderedState && world.soldierIsBusy(s)) return;
    }
    if (!parentSquad) {
        Unit::arriveAtWaypoint();
        if (waypoints.empty() && ownDeployWeapon) {
            bool usable = false;
            for (Soldier* s : soldiers) {
                Weapon* w = world.crewServedWeaponOf(s);
                if (w && world.cellAllowsWeapon(cell(), w)) usable = true;
            }
            // At the last waypoint the wish to deploy is dropped when no crew-served weapon of the
            // team may stand in this cell.
            if (!usable) ownDeployWeapon = 0;
        }
    }
    resetIdleTimers();
    bool crewServed = false;
    for (Soldier* s : soldiers) crewServed = crewServed || unitEnv().soldierHasCrewServedWeapon(s);
    if (memberCount(false) >= 2 && crewServed) crewAssignmentPending = 1;
    route.clear();
    setState(kTeamStateIdle);
}

void Team::requestMoveToCell(uint32_t c, float facing) {
    if (GameEntity::state != kTeamStateIdle || hasOrders()) return;
    Waypoint w = Waypoint::toCell(kTeamOrderMove, c, -1.0f);
    w.pauseMs = 0;
    w.command = UnitCommand::keep();
    // Only an absent command or a plain facing is replaced by the new facing; another standing
    // command is kept through the move.
    if (command.kind == kCommandNone || command.kind == kCommandFace) w.command = UnitCommand::face(facing);
    appendWaypoint(w);
}
