// How a team takes up its current order: the waypoint it keeps, the team
// state it sets off in, packing its weapon first, boarding a vehicle, and the
// cell a team of a squad takes beside the squad's destination.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "units/orders/order_kinds.h"
#include "units/team/team.h"
#include "units/team/team_map_access.h"
#include "units/team/team_states.h"
#include "units/unit_environment.h"

namespace {
constexpr uint32_t kOrderStop = 24;
constexpr uint32_t kOrderMeasureRoute = 17;
constexpr uint32_t kOrderBoard = 16;
constexpr uint32_t kOrderClearing = 12;
constexpr uint32_t kOrderMineClearing = 13;
constexpr uint32_t kOrderSquadAssault = 10;
constexpr uint32_t kSpeedClassNoSquadPosition = 7;
constexpr uint32_t kBoardingCue = 164;
constexpr int32_t kOrdersExecutionPhase = 2;
constexpr float kOrdersTwoPi = 2.0f * std::numbers::pi_v<float>;

bool waypointCommandIsFacing(const Waypoint& w) {
    return w.command.kind == kCommandSmoke || w.command.kind == kCommandFace;
}

// The result lies in [0, 2π). A negative angle gets a full turn added, so dx = 0, dy = -1 gives
// 3π/2, about 4.71. For a tiny negative angle that sum can round up to 2π itself, which the last
// test turns into 0.
float wrappedBearing(float dx, float dy) {
    if (dx == 0.0f && dy == 0.0f) return 0.0f;
    float f = std::atan2(dy, dx);
    if (f < 0.0f) f += kOrdersTwoPi;
    return (f >= 0.0f && f < kOrdersTwoPi) ? f : 0.0f;
}
}  // namespace

// The position counts every team the squad lists, including those without soldiers, unlike
// squadFirstLiveTeam. The result is -1 both without a squad and when the squad does not list this
// team.
int32_t Team::indexInSquad() const {
    if (!parentSquad) return -1;
    std::vector<Team*> teams;
    teamWorld().squadTeams(parentSquad, teams);
    auto it = std::find(teams.begin(), teams.end(), this);
    return it == teams.end() ? -1 : int32_t(it - teams.begin());
}

Team* Team::squadFirstLiveTeam() const {
    if (!parentSquad) return nullptr;
    std::vector<Team*> teams;
    teamWorld().squadTeams(parentSquad, teams);
    for (Team* t : teams)
        if (t && t->memberCount(false) > 0) return t;
    return nullptr;
}

bool Team::executeOrder() {
    const uint32_t k = currentOrder.kind;
    const uint32_t c = orderKindRow(k).speedClass;
    // Worked on as a copy: takeSquadPosition may change the cell, and the stored order must keep
    // the destination that was given.
    Waypoint w = currentOrder.waypoint;
    // Orders of speed class 0 and 1 are dealt with here and never reach the general movement path
    // below. A kind without a branch of its own does nothing and still returns true.
    if (c <= 1) {
        if (k == kOrderStop) {
            setStartDelay(0);
        } else if (k == kOrderMeasureRoute) {
            clearWaypoints();
            appendWaypoint(w);
            setState(kTeamStateMeasureRoute);
        } else if (k == kOrderBoard) {
            boardVehicle(w.vehicle);
        }
        return true;
    }
    // A cell beside the destination is sought when the squad has exactly one waypoint, or when the
    // waypoint's kind calls for a squad position by itself.
    if (parentSquad &&
        (parentSquad->waypoints.size() == 1 || speedClassTakesSquadPosition(orderKindRow(w.kind).speedClass))) {
        // The value -1 means that no facing was ordered, and takeSquadPosition then works one out
        // from the direction of approach.
        const float facing = waypointCommandIsFacing(w) ? w.command.angle : -1.0f;
        // The result can be ignored: when no better cell is found, w.cell is unchanged and the
        // team heads for the squad's own cell.
        takeSquadPosition(w.cell, false, w.isCell != 0, c, facing);
    }
    clearWaypoints();
    appendWaypoint(w);
    startMovement();
    return true;
}

namespace {
// Packs the first crew-served weapon a member holds when it can be packed, so
// that the team can carry it along, and marks every waypoint to set it up again.
void packCrewWeaponForMove(Team& team) {
    TeamWorld& world = teamWorld();
    for (Soldier* s : team.soldiers) {
        Weapon* w = world.crewServedWeaponOf(s);
        if (!w) continue;
        const CrewWeaponFacts f = world.crewWeaponFacts(w);
        if (f.liftable || f.allowsPacking) world.setDeployed(w, false);
        // The search ends at the first crew-served weapon even if that one cannot be packed, so a
        // second weapon in the team is left alone.
        break;
    }
    // This runs whether or not a weapon was found or packed.
    for (Waypoint& p : team.waypoints) p.deployWeapon = 1;
}
}  // namespace

// The front waypoint decides which state the team enters. While a start delay runs or the battle
// is not in its execution phase, nothing happens and the waypoints stay queued, so the method has
// to be called again later.
void Team::startMovement() {
    if (startDelay() != 0 || unitEnv().phaseKind() != kOrdersExecutionPhase) return;
    TeamWorld& world = teamWorld();
    // A crew in the vehicle it owns goes nowhere on foot: the vehicle plans its
    // own route to the team's waypoints and consumes them as it arrives.
    if (Vehicle* v = ridingVehicle(nullptr); v && world.vehicleOwnedBy(v, this)) return;
    const uint32_t advice = packAdvice();
    if (advice == 2) {
        setState(kTeamStatePackingUpWeapon);
        // The state is read back because asking for it does not prove it was entered. If the team
        // is not packing now, it goes on to its waypoint at once.
        if (GameEntity::state == kTeamStatePackingUpWeapon) return;
    }
    if (waypoints.empty()) return;
    Waypoint& p = waypoints.front();
    if (p.kind == kOrderMineClearing) return setState(kTeamStateMineTask);
    if (p.kind == kOrderClearing) {
        const uint32_t seconds = world.clearingTime(*this, 0, nullptr, nullptr);
        // With no time needed, the waypoint changes to kind 1 and the method returns without
        // setting a state. Otherwise the hold timer gets the time in milliseconds, so 90 seconds
        // become 90000, and it must be started before the timed state is entered.
        if (seconds == 0) {
            p.kind = 1;
            return;
        }
        holdTimer.enabled = 1;
        holdTimer.periodMs = seconds * 1000;
        holdTimer.restartAt(periodicTimerNow());
        return setState(kTeamStateTimedTask);
    }
    if (p.isCell) {
        if (advice == 1) packCrewWeaponForMove(*this);
        // A team on its own always plans a plain route. In a squad the order's kind, not the
        // waypoint's, can select one of the other two planning states.
        int32_t next = kTeamStatePlanRoute;
        if (parentSquad) {
            if (orderKindRow(currentOrder.kind).vehicleDestination) next = kTeamStatePlanSquadMove;
            else if (currentOrder.kind == kOrderSquadAssault) next = kTeamStatePlanThenReplan;
        }
        return setState(next);
    }
    // A waypoint that is neither a cell nor of a kind that leads to a vehicle offers nowhere to
    // go. It is removed, and the next one waits for another call.
    if (!orderKindRow(p.kind).vehicleDestination) {
        waypoints.erase(waypoints.begin());
        return;
    }
    // Vehicle and kind are copied out because the cases below clear or extend the waypoint list,
    // after which p may refer to freed memory.
    Vehicle* target = p.vehicle;
    const uint32_t kind = p.kind;
    uint32_t firstCell = 0;
    const uint32_t r = world.approachVehicle(*this, target, firstCell);
    // Packing waits for the answer, so a weapon stays set up when the vehicle cannot be approached
    // and the waypoints are about to be cleared.
    if (advice == 1 && r != 0) packCrewWeaponForMove(*this);
    switch (r) {
        case 0: clearWaypoints(); return;
        case 3: boardVehicle(target); return;
        // The list is cut to the vehicle waypoint, and a generated cell waypoint is added behind
        // it. Its kind is the paired kind of the vehicle waypoint's, since it now names a cell,
        // and its facing of -1 leaves the heading open.
        case 2: {
            waypoints.resize(1);
            Waypoint cellFirst;
            cellFirst.kind = orderKindRow(kind).pairedKind;
            cellFirst.removable = 1;
            cellFirst.generated = cellFirst.hasPoint = cellFirst.holdFire = cellFirst.deployWeapon = 0;
            cellFirst.pauseMs = 0;
            cellFirst.faceAngle = -1.0f;
            cellFirst.isCell = 1;
            cellFirst.cell = firstCell;
            cellFirst.command = UnitCommand::keep();
            waypoints.push_back(cellFirst);
            return setState(kTeamStatePlanSquadMove);
        }
        default: return;
    }
}

// The waypoints go first, so even a null vehicle ends the current route. A vehicle that is still
// moving cannot be boarded and the team becomes idle instead.
void Team::boardVehicle(Vehicle* v) {
    clearWaypoints();
    if (!v) return;
    TeamWorld& world = teamWorld();
    if (!world.vehicleIsStopped(v)) return setState(kTeamStateIdle);
    reactWithSound(kBoardingCue, true, 1.0f);
    std::set<int32_t> taken;
    // In a squad the command belongs to the squad, so that one is cleared and the team's own stays
    // as it is. The seats occupied by the squad are gathered beforehand and handed to the seating
    // step.
    if (parentSquad) {
        world.squadCollectOccupiedSeats(parentSquad, this, taken);
        parentSquad->command.kind = kCommandNone;
    } else {
        command.kind = kCommandNone;
    }
    world.seatTeamInVehicle(*this, v, taken);
    world.vehicleSetThreatMode1(v);
    // The link is set before the state changes, so the team already has its vehicle when it enters
    // the aboard state.
    vehicle = v;
    setState(kTeamStateAboard);
}

// The cell d is both input and output and changes only when the result is true. An f of -1 asks
// for a bearing, taken towards the destination from the squad's last waypoint when following, or
// else from the centre of its first live team. From (100, 100) to (100, 50) this gives 3π/2.
bool Team::takeSquadPosition(uint32_t& d, bool follow, bool isCell, uint32_t speedClass, float f) {
    if (speedClass == kSpeedClassNoSquadPosition || !isCell || !parentSquad || memberCount(false) == 0) return false;
    if (f == -1.0f) {
        Vec3 r;
        if (follow && !parentSquad->waypoints.empty()) {
            r = parentSquad->waypointPosition(parentSquad->waypoints.back());
        } else if (Team* first = squadFirstLiveTeam()) {
            first->centroid(r);
        }
        const Vec3 at = teamMoveCellCentre(d);
        f = wrappedBearing(at.x - r.x, at.y - r.y);
    }
    // While the squad still has several waypoints and the team is not following, any facing, given
    // or computed, is dropped and the cells are rated with -1.
    if (!follow && parentSquad->waypoints.size() > 1) f = -1.0f;
    return chooseDestinationCell(d, follow, true, f);
}

namespace {
// Terrain types whose ground keeps a team of a squad off the cells around it.
bool terrainKeepsSquadTeamsAway(uint32_t t) { return t == 17 || t == 18; }

bool groundNearCellKeepsTeamsAway(const BattleMap& map, const Vec3& at) {
    // The square covers 16 by 16 tiles around the rounded point: for x = 100 it runs from 92 to
    // 107. Tiles outside the map are skipped, so a point near the border is judged by the ground
    // that exists.
    const int32_t cx = int32_t(std::lround(at.x)), cy = int32_t(std::lround(at.y));
    for (int32_t y = cy - 8; y <= cy + 7; ++y)
        for (int32_t x = cx - 8; x <= cx + 7; ++x)
            if (map.tileInside(x, y) && terrainKeepsSquadTeamsAway(map.terrainAt(x, y))) return true;
    return false;
}
}  // namespace

// The first live team keeps the squad's destination and the others look for a cell near it. Every
// false result leaves d untouched.
bool Team::chooseDestinationCell(uint32_t& d, bool sameSquadCounts, bool spread, float f) {
    if (!parentSquad || squadFirstLiveTeam() == this) return false;
    const BattleMap* map = teamMoveMap();
    const MapCell* dc = teamMoveCell(d);
    if (!map || !dc || dc->isStoreyCell()) return false;
    std::vector<const MapCell*> around;
    map->cellGrid.collectNeighbours(*dc, around, true);
    // A bridge cell skips both tests, so neither a storey cell beside it nor the terrain around it
    // stops the search there.
    if (!dc->isBridgeCell()) {
        for (const MapCell* n : around)
            if (n->isStoreyCell()) return false;
        Vec3 at;
        dc->position(*map, at);
        if (groundNearCellKeepsTeamsAway(*map, at)) return false;
    }
    const bool edge = dc->hasEdgeCoverToward(*map, f);
    struct Rated {
        uint32_t cell;
        int32_t rating;
    };
    // The destination competes with its neighbours, without the entry test they must pass. It is
    // placed first, and the stable sort keeps it ahead of a neighbour with the same rating, so the
    // team moves aside only for a strictly better cell.
    std::vector<Rated> rated{{d, rateCell(d, d, sameSquadCounts, edge, f)}};
    for (const MapCell* n : around)
        if (canEnterCell(n->number) && !n->isStoreyCell())
            rated.push_back({n->number, rateCell(n->number, d, sameSquadCounts, edge, f)});
    std::stable_sort(rated.begin(), rated.end(), [](const Rated& a, const Rated& b) { return a.rating > b.rating; });
    // The third team of the squad gives up the best cell when the runner-up is close. Ratings of
    // 80 and 55 differ by 25, so it takes the second; 80 and 50 differ by 30, so it keeps the
    // first. If the second is the destination itself, the method then reports no change.
    if (spread && indexInSquad() == 2 && rated.size() >= 2 && rated[0].cell != d &&
        rated[0].rating - rated[1].rating <= 29)
        rated.erase(rated.begin());
    if (rated.front().cell == d) return false;
    d = rated.front().cell;
    return true;
}
