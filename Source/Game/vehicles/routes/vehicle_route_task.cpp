// A vehicle plans its own route toward its owner's waypoints as a task of the
// battle's timer queue: a coarse route over the map cells, thinned, then one
// fine leg over the 1 m tiles after another, each slice within the budget the
// queue hands it. The fine points become the drive path the drive step steers
// along.
#include <algorithm>
#include <cmath>
#include <set>

#include "core/math/small_math.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/cells/route_search.h"
#include "map/terrain/terrain_types.h"
#include "units/orders/order_kinds.h"
#include "units/unit.h"
#include "vehicles/vehicle.h"

namespace {

constexpr uint32_t kRouteFailed = 0, kRoutePending = 1, kRouteFound = 2;
constexpr uint32_t kReverseSpeedClass = 8;

float headingBetween(const Vec3& from, const Vec3& to) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    if (dx == 0.0f && dy == 0.0f) return 0.0f;
    float a = std::atan2(dy, dx);
    wrapAngle(a);
    return a;
}

Vec3 routeCellCentre(const BattleMap& map, uint32_t n) {
    Vec3 p;
    if (n < map.cellGrid.size()) map.cellGrid[n].position(map, p);
    return p;
}

bool waypointReverses(const Waypoint& w) { return orderKindRow(w.kind).speedClass == kReverseSpeedClass; }

// The tiles under the other vehicles near the leg, grown by a metre: a leg
// planned round them does not lead through a vehicle standing in the way.
void collectOtherVehicleTiles(const Vehicle& self, const Vec3& from, const Vec3& to, std::set<uint32_t>& out) {
    std::vector<Vehicle*> others;
    vehicleMoveWorld().collectVehicles(others);
    const Vec3 mid = (from + to) * 0.5f;
    const float reach = 0.5f * std::hypot(to.x - from.x, to.y - from.y) + 20.0f;
    std::set<uint32_t> keys;
    for (const Vehicle* o : others) {
        if (!o || o == &self) continue;
        const Vec3 p = o->WorldObject::position;
        if (std::hypot(p.x - mid.x, p.y - mid.y) > reach) continue;
        o->collectFootprintKeys(keys, 1);
        out.insert(keys.begin(), keys.end());
    }
}

// Approach points dropped before the deck's entry point.
constexpr int32_t kDeckApproachKeysDropped = 4;

// The cell a leg starts in: the deck cell when the point is on a bridge.
const MapCell& routeCellAt(BattleMap& map, const Vec3& p) {
    if (const MapCell* deck = vehicleMoveWorld().bridgeCellAt(p)) return *deck;
    return map.cellAt(p);
}

// One leg's search, over the tiles of the ground or over a bridge deck.
struct LegSearch {
    Vehicle& self;
    BattleMap& map;
    std::vector<uint32_t>& keys;
    uint32_t& budget;
    float startHeading, goalHeading;
    uint32_t mapClass;
    int32_t halfWidth;

    RouteResult overGround(const Vec3& from, uint32_t start, uint32_t goal, const uint32_t* lastKey,
                           float cut) const {
        vehicleMoveWorld().bridgeSearchStarted = false;
        BattleMap::TileRouteAsk ask;
        ask.start = start;
        ask.goal = goal;
        ask.finalKey = lastKey;
        ask.replaceLast = lastKey != nullptr;
        ask.path = &keys;
        ask.startHeading = startHeading;
        ask.goalHeading = goalHeading;
        ask.cutFraction = cut;
        ask.vehicle = &self;
        ask.mobilityClass = mapClass;
        ask.proximityLimit = halfWidth;
        ask.budget = &budget;
        Vec3 to;
        unpackRouteKey(goal, to);
        std::set<uint32_t> otherHulls;
        collectOtherVehicleTiles(self, from, to, otherHulls);
        ask.extraExcluded = &otherHulls;
        return map.findTileRoute(ask);
    }

    RouteResult overDeck(uint32_t start, uint32_t goal, const uint32_t* lastKey) const {
        VehicleMoveWorld& world = vehicleMoveWorld();
        world.bridgeSearchStarted = true;
        DeckRouteAsk ask;
        ask.start = start;
        ask.goal = goal;
        ask.lastKey = lastKey;
        ask.path = &keys;
        ask.budget = &budget;
        ask.vehicle = &self;
        return world.findBridgeRoute(ask);
    }
};

}  // namespace

bool Vehicle::planningQueued() const { return isQueued(); }

void Vehicle::requestRoute() {
    BattleMap* map = currentMap;
    if (!ownerUnit || !map || ownerUnit->waypoints.empty() || isQueued()) return;
    std::vector<Waypoint>& w = ownerUnit->waypoints;
    routeCells.clear();
    if (route.empty()) {
        if (!w[0].isCell) {
            motion.finalFacing = 0.0f;
        } else {
            routeCell = w[0].cell;
            if (w.size() == 1) {
                motion.finalFacing =
                    w[0].faceAngle >= 0.0f ? w[0].faceAngle
                                           : headingBetween(WorldObject::position, routeCellCentre(*map, routeCell));
            } else {
                if (!w[1].isCell) return;
                motion.finalFacing = headingBetween(routeCellCentre(*map, routeCell), routeCellCentre(*map, w[1].cell));
            }
        }
    } else {
        if (!isNearWaypoint() || w.size() < 2 || !w[1].isCell) return;
        routeCell = w[1].cell;
        if (w.size() >= 3) {
            if (!w[2].isCell) return;
            motion.finalFacing = headingBetween(routeCellCentre(*map, routeCell), routeCellCentre(*map, w[2].cell));
        } else {
            if (!w[0].isCell) return;
            motion.finalFacing = w[1].faceAngle >= 0.0f
                                     ? w[1].faceAngle
                                     : headingBetween(routeCellCentre(*map, w[0].cell), routeCellCentre(*map, routeCell));
        }
        finishWaypoint();
    }
    GameTimer::state = kRoutePending;
    if (timerQueue) timerQueue->insert(this);
}

bool Vehicle::isNearWaypoint() const {
    if (!ownerUnit || ownerUnit->waypoints.size() < 2) return false;
    const Waypoint& w0 = ownerUnit->waypoints[0];
    const Waypoint& w1 = ownerUnit->waypoints[1];
    if (w0.pauseMs != 0) return false;
    if (!isOnWaypointLevel()) return false;
    const float factor = waypointReverses(w0) != waypointReverses(w1) ? 0.5f : 2.5f;
    const Vec3 at = ownerUnit->waypointPosition(w0);
    const Vec3 d(at.x - WorldObject::position.x, at.y - WorldObject::position.y, at.z - WorldObject::position.z);
    return WorldObject::velocity.length() * factor > d.length() - 0.9f;
}

bool Vehicle::isOnWaypointLevel() const {
    if (!ownerUnit || ownerUnit->waypoints.empty()) return true;
    const Waypoint& w0 = ownerUnit->waypoints[0];
    const BattleMap* map = currentMap;
    if (!w0.isCell || !map || w0.cell >= map->cellGrid.size()) return true;
    // The waypoint's bridge (0 none) against the deck under the hull: a hull on
    // the ground below a deck is not at a deck cell's level, nor one on a deck
    // at a ground cell's.
    const MapCell* deck = vehicleMoveWorld().bridgeCellAt(WorldObject::position);
    return map->cellGrid[w0.cell].bridgeIndex == (deck ? deck->bridgeIndex : 0);
}

void Vehicle::finishWaypoint() {
    if (!ownerUnit) return;
    ownerUnit->arriveAtWaypoint();
    if (ownerUnit->waypoints.empty()) ownerUnit->markHalted();
    if (ownerUnit->startDelay() != 0) route.clear();
}

void Vehicle::appendPathLeg(const std::vector<uint32_t>& keys) {
    if (GameTimer::state != kRouteFound) return;
    for (uint32_t key : keys) {
        Vec3 p;
        unpackRouteKey(key, p);
        route.push_back(p);
    }
    if (!routeCells.empty()) routeCells.erase(routeCells.begin());
}

void Vehicle::restart() { vehicleMoveWorld().continueActiveSearch(); }

void VehicleMoveWorld::continueActiveSearch() {
    if (BattleMap* map = currentMap) {
        map->restartCellRoute();
        map->restartTileRoute();
    }
    if (bridgeSearchStarted) restartBridgeRoute();
}

bool Vehicle::run(uint32_t msLeft, bool resumed) {
    BattleMap* map = currentMap;
    if (!map) return true;
    const uint32_t mapClass = mapMobilityClass();
    const int32_t halfWidth = int32_t(std::ceil(type->width * 0.5f));
    uint32_t budget = msLeft;
    std::vector<uint32_t> keys;
    bool fromResume = false;

    // 1. A straight line to the first waypoint, unless the vehicle gave up
    // behind another one lately.
    if (routeCells.empty() && !resumed && ownerUnit && !ownerUnit->waypoints.empty() &&
        straightShortcutAllowed(vehicleMoveWorld().now(), motion.blockedSince)) {
        const Vec3 target = ownerUnit->waypointPosition(ownerUnit->waypoints[0]);
        const Vec3 start = route.empty() ? WorldObject::position : route.back();
        GameTimer::state = uint32_t(map->straightTileRoute(start, target, mapClass, halfWidth, keys));
        appendPathLeg(keys);
        if (GameTimer::state == kRouteFound) return true;
        keys.clear();
    }

    if (!routeCells.empty()) {
        // 2. A leg under way goes on where it stopped.
        VehicleMoveWorld& world = vehicleMoveWorld();
        if (resumed && (world.bridgeSearchStarted || map->tileSearch->isPending())) {
            GameTimer::state = uint32_t(world.bridgeSearchStarted ? world.continueBridgeRoute(&keys, &budget)
                                                                  : map->continueTileRoute(&keys, nullptr, &budget));
            appendPathLeg(keys);
            keys.clear();
            fromResume = true;
        }
    } else {
        // 3. The coarse route.
        if (resumed && map->cellSearch->isPending()) {
            GameTimer::state = uint32_t(map->continueCellRoute(&routeCells, nullptr, &budget));
        } else {
            if (!ownerUnit || ownerUnit->waypoints.empty()) return true;
            const Vec3 start = route.empty() ? WorldObject::position : route.back();
            const MapCell* startCell = &routeCellAt(*map, start);
            if (startCell->isStoreyCell())
                startCell = &map->cellGrid.cellAtTile(BattleMap::roundToTile(start.x), BattleMap::roundToTile(start.y));
            if (routeCell >= map->cellGrid.size()) {
                GameTimer::state = kRouteFailed;
            } else if (startCell->number == routeCell) {
                routeCells.assign(1, routeCell);
                GameTimer::state = kRouteFound;
            } else {
                // The start cell leads the coarse route: thinning drops it, and
                // keeps the first cell after it when that is a deck cell.
                GameTimer::state = uint32_t(map->findCellRoute(startCell->number, routeCell, &routeCells, true, nullptr,
                                                               mapClass, tag.side, 0, false, &budget, 0.0f));
            }
        }
        if (GameTimer::state == kRouteFailed) {
            if (ownerUnit) ownerUnit->clearWaypoints();
            return true;
        }
        if (GameTimer::state == kRoutePending) return false;
        if (budget == 0) budget = 1;
        std::vector<uint8_t> onBridge(routeCells.size());
        for (size_t i = 0; i < routeCells.size(); ++i)
            onBridge[i] = routeCells[i] < map->cellGrid.size() && map->cellGrid[routeCells[i]].isBridgeCell();
        routeCells = thinCoarseRoute(routeCells, coarseRouteSpan(mapClass), onBridge);
    }

    // 4. Fine legs, one coarse point after another.
    if (!fromResume) GameTimer::state = kRouteFound;
    const MapCell* fromCell = nullptr;
    while (GameTimer::state == kRouteFound) {
        if (routeCells.empty()) {
            if (route.empty()) finishWaypoint();
            return true;
        }
        const bool reverse = ownerUnit && !ownerUnit->waypoints.empty() && waypointReverses(ownerUnit->waypoints[0]);
        Vec3 legStart;
        float startHeading = 0.0f;
        if (route.empty()) {
            legStart = WorldObject::position;
            startHeading = routeStartHeading(heading(), reverse);
        } else {
            legStart = route.back();
            const Vec3 before = route.size() >= 2 ? route[route.size() - 2] : WorldObject::position;
            startHeading = headingBetween(before, legStart);
        }
        if (!fromCell) fromCell = &routeCellAt(*map, legStart);
        const uint32_t toNumber = routeCells.front();
        if (toNumber >= map->cellGrid.size()) {
            GameTimer::state = kRouteFailed;
            break;
        }
        const MapCell& toCell = map->cellGrid[toNumber];
        const bool last = routeCells.size() == 1;
        const Vec3 goalPoint = routeCellCentre(*map, toNumber);
        const uint32_t startKey = legStartKey(vehicleRouteNodeAt(legStart), *fromCell, legStart);
        uint32_t goalKey = legGoalKey(vehicleRouteNodeAt(goalPoint), toCell);
        if (last && !fromCell->isBridgeCell() && !toCell.isBridgeCell() && ownerUnit) {
            for (const Waypoint& w : ownerUnit->waypoints) {
                if (!w.isCell || w.cell != toNumber) continue;
                if (w.hasPoint) {
                    const int32_t x = int32_t(w.pointX), y = int32_t(w.pointY);
                    if (map->tileInside(x, y)) {
                        const MapTile& t = map->tile(x, y);
                        const uint32_t k = tileCrossingKind(t, mapClass);
                        if (k != 1 && k != 2 && tileMovementCost(t, mapClass) < kImpassable) goalKey = tileKey(x, y);
                    }
                }
                break;
            }
        }
        keys.clear();
        const LegSearch leg{*this, *map, keys, budget, startHeading, last ? motion.finalFacing : -1.0f, mapClass,
                            halfWidth};
        VehicleMoveWorld& world = vehicleMoveWorld();
        uint32_t deckKey = 0, bankKey = 0;
        if (!fromCell->isBridgeCell() && !toCell.isBridgeCell()) {
            GameTimer::state = uint32_t(leg.overGround(legStart, startKey, goalKey, nullptr, last ? 0.0f : 0.25f));
        } else if (!fromCell->isBridgeCell()) {
            // Onto the deck: over the bank to the tile off its end, the last
            // point moved onto the deck, and the last few approach points
            // dropped so that the hull lines up with the deck from further out.
            if (!world.bridgeRouteKeysAt(false, toCell, deckKey, bankKey)) {
                GameTimer::state = kRouteFailed;
            } else {
                GameTimer::state = uint32_t(leg.overGround(legStart, startKey, bankKey, &deckKey, 0.0f));
                if (GameTimer::state == kRouteFound)
                    for (int32_t k = 0; k < kDeckApproachKeysDropped && keys.size() > 2; ++k)
                        keys.erase(keys.end() - 2);
            }
        } else if (!toCell.isBridgeCell()) {
            // Off the deck: along it to its end, the last point on the bank.
            if (!world.bridgeRouteKeysAt(false, *fromCell, deckKey, bankKey)) GameTimer::state = kRouteFailed;
            else GameTimer::state = uint32_t(leg.overDeck(startKey, deckKey, &bankKey));
        } else {
            GameTimer::state = uint32_t(leg.overDeck(startKey, goalKey, nullptr));
        }
        appendPathLeg(keys);
        fromCell = &toCell;
    }
    if (GameTimer::state == kRouteFailed && ownerUnit) ownerUnit->clearWaypoints();
    return GameTimer::state != kRoutePending;
}
