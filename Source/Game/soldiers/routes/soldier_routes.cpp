// The soldier's route planning, run as his task in the battle's timer queue
// within the budget it grants, and the operations that fill, trim and smooth
// his move queue. The searches are the map's; the soldier picks which one his
// state asks for and turns what it finds into move points.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <set>

#include "core/math/random.h"
#include "core/time/game_timer.h"
#include "core/time/periodic_timer.h"
#include "map/battle_map.h"
#include "map/cells/cell_spot.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/routes/structure_routes.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/orders/order_kinds.h"
#include "units/team/team.h"
#include "units/unit.h"

namespace {

// A walk farther than this is planned over the cell graph first.
constexpr float kCellRouteDistance = 40.0f;
// Smoothing: only short stretches over cheap plain tiles lose their middle point.
constexpr float kSmoothLegSum = 50.0f;
// The limit is inclusive: a tile costing exactly 16 still passes, and both its base cost and its
// cost for the soldier's mobility class are held against it.
constexpr int32_t kSmoothMaxCost = 16;
// Skipping ahead.
constexpr uint32_t kSkipLookAhead = 6;
// The reaches are radii in the plane, squared where they are compared; the level tolerance applies
// to heights.
constexpr float kSkipReachOpen = 10.0f, kSkipReachStructure = 3.0f, kSkipLevelTolerance = 0.01f;
// Near the end of the walk.
constexpr float kNearEndPlaneSq = 3.24f, kNearEndHeight = 2.0f, kNearEndLevel = 0.1f;
constexpr float kRouteMapMargin = 0.001f;

// These values are matched against the routeKind of the soldier's state row, so they must stay in
// step with that table. A kind not listed here plans nothing.
enum RouteKind : uint32_t { kFollowRouteCells = 1, kFinePath = 2, kFinePathAvoiding = 3, kCellRoute = 4 };

// A soldier without a team is planned for as mobility class 0.
uint32_t routeMobilityOf(const Soldier& s) {
    return s.team ? s.team->mobilityClass() : 0u;
}

float planeDistanceSq(const Vec3& a, const Vec3& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

// Works in place on the caller's coordinates. On a map 100 tiles wide, x ends up between 0.001 and
// 98.999. The map must be at least two tiles long each way, since std::clamp needs its lower bound
// not to exceed the upper one.
void clampIntoRouteMap(const BattleMap& map, float& x, float& y) {
    x = std::clamp(x, kRouteMapMargin, float(map.tileRowLength - 1) - kRouteMapMargin);
    y = std::clamp(y, kRouteMapMargin, float(map.tileRows - 1) - kRouteMapMargin);
}

// The top bit divides the node numbers: from this value up they belong to structures, below it
// they are packed ground tiles.
constexpr uint32_t kStructureRouteNodes = 0x80000000u;

// Turns a search node of either sort into a queue entry. Building and bridge are filled in only
// for a structure node, and later steps such as smoothing rely on them to tell ground points from
// the rest.
MovePoint movePointOfNode(uint32_t node) {
    MovePoint m;
    if (node >= kStructureRouteNodes) {
        if (const SoldierStructureRoutes* structures = soldierStructureRoutes()) {
            // On a storey's floor or a deck: the point keeps its height.
            const StructurePlace place = structures->placeOfNode(node, m.point);
            m.building = place.building;
            m.bridge = place.bridge;
            return m;
        }
    }
    unpackRouteKey(node, m.point);
    m.point.z = soldierWorld().groundHeight(m.point.x, m.point.y);
    return m;
}

// One leg of the walk along the route cells: the search from where the move
// queue ends to a goal (on the ground or across a floor or a deck), and what
// follows it: the node beyond a door, the stairs or a deck's end, and whether
// the route cell is walked once the leg is.
struct RouteCellLeg {
    // With None there is nothing to search: the leg adds its tail alone, or no point at all.
    enum class Search : uint8_t { None, Tiles, Structure } search = Search::None;
    uint32_t start = 0, goal = 0;
    bool hasTail = false;
    uint32_t tail = 0;
    bool consumesCell = false;
};

// The leg into (or across) the structure cell ahead, or out of the structure
// the queue ends in toward a ground cell; false when the cell ahead is ground
// and the queue ends on the ground (the ground leg), or when no door, stairs or
// deck end leads on (`blocked`).
bool structureLegFor(const SoldierStructureRoutes& structures, const StructurePlace& end, uint32_t cell,
                     bool lastCell, const Team* team, const Soldier& soldier, RouteCellLeg& leg, bool& blocked) {
    // A blocked crossing is reported by returning true with this flag set, so the caller must test
    // the flag before it uses the leg.
    blocked = false;
    const StructurePlace ahead = structures.placeOfCell(cell);
    if (!ahead.inStructure() && !end.inStructure()) return false;
    if (ahead.inStructure() && end.sameFloorAs(ahead)) {
        // Already on the floor or the deck of the cell: walked, but for the
        // last cell, whose spot is reached across it.
        leg.consumesCell = true;
        // A cell passed through on the same floor adds no points; the next leg starts from
        // wherever the queue already ends.
        if (!lastCell) return true;
        // The cell's own node is the fallback goal. The soldier's assigned spot replaces it only
        // when that spot lies on this same floor or deck, because the search made here does not
        // change floors.
        uint32_t goal = ahead.node;
        uint32_t spot = 0;
        Vec3 spotPoint;
        if (team && structures.spotNode(*team, soldier, spot) && structures.placeOfNode(spot, spotPoint).sameFloorAs(ahead))
            goal = spot;
        // If the queue already ends on the goal, no search is asked for and the cell is simply
        // used up.
        if (goal != end.node) {
            leg.search = RouteCellLeg::Search::Structure;
            leg.start = end.node;
            leg.goal = goal;
        }
        return true;
    }
    // The crossing is a pair of nodes: one on the side the queue ends on, to be searched to, and
    // one on the far side, stepped to without a search.
    uint32_t leave = 0, arrive = 0;
    if (!structures.crossing(end, cell, leave, arrive)) {
        blocked = true;
        return true;
    }
    // The side being left decides the search. Entering a building from open ground is a tile
    // search to the door with the inner node as tail; leaving it is a search across the floor with
    // the outer node as tail.
    leg.search = end.inStructure() ? RouteCellLeg::Search::Structure : RouteCellLeg::Search::Tiles;
    leg.start = end.node;
    leg.goal = leave;
    leg.hasTail = true;
    leg.tail = arrive;
    // Already at the near side of the crossing, so only the tail is left to add.
    if (leg.start == leg.goal) leg.search = RouteCellLeg::Search::None;
    return true;
}

// Every tile the straight line from a to c crosses is plain ground cheap
// enough to walk without the middle point.
bool straightLineIsPlain(const BattleMap& map, const Vec3& a, const Vec3& c, uint32_t mobility) {
    // Tile centres lie on whole coordinates, so adding a half lets the truncation below pick the
    // nearest tile: x = 4.6 becomes 5.1 and falls in tile 5.
    const float ax = a.x + 0.5f, ay = a.y + 0.5f, cx = c.x + 0.5f, cy = c.y + 0.5f;
    const float len = std::hypot(cx - ax, cy - ay);
    const int32_t steps = std::max(1, int32_t(std::ceil(len * 4.0f)));
    int32_t lastX = -1, lastY = -1;
    for (int32_t i = 0; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        const int32_t tx = int32_t(ax + (cx - ax) * t), ty = int32_t(ay + (cy - ay) * t);
        // Several samples usually fall in one tile; it is checked once per run of them.
        if (tx == lastX && ty == lastY) continue;
        lastX = tx;
        lastY = ty;
        if (!map.tileInside(tx, ty)) return false;
        const MapTile& tile = map.tile(tx, ty);
        if (terrainTypeTable[tile.terrain].baseCost[0] > kSmoothMaxCost) return false;
        if (tileMovementCost(tile, mobility) > kSmoothMaxCost) return false;
        if (tile.obstacleClass() != 0) return false;  // roads, paths and light obstacles
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The planning task

bool Soldier::runRoutePlanning(uint32_t budgetMs, bool resumed) {
    // The return value tells whether the task is finished: false means a search ran out of budget
    // and planning must be called again with resumed set, true means the status is final for this
    // plan.
    BattleMap* map = currentMap;
    // A local copy, handed by pointer to whichever search runs.
    uint32_t budget = budgetMs;
    const uint32_t kind = soldierStateRow(state).routeKind;
    RouteStatus status = RouteStatus::Running;
    if (!map) {
        status = RouteStatus::Nothing;
    } else if (kind == kFinePath || kind == kFinePathAvoiding) {
        std::vector<uint32_t> path;
        RouteResult r = RouteResult::NoRoute;
        bool searched = true;
        SoldierStructureRoutes* structures = soldierStructureRoutes();
        // A paused search is picked up before anything is worked out afresh. The structure search
        // is asked first, then the tile search; only when neither is pending does the code below
        // choose start and goal.
        if (resumed && structures && structures->structurePathPending()) {
            r = structures->continueStructurePath(path, &budget);
        } else if (resumed && map->tileSearch->isPending()) {
            r = map->continueTileRoute(&path, nullptr, &budget);
        } else if (moveQueue.empty()) {
            r = RouteResult::NoRoute;
        } else {
            // The front of the queue is the goal of the fine path. This is a reference into the
            // queue, so changes to it change the queued point itself.
            MovePoint& first = moveQueue.front();
            const Vec3 at = WorldObject::position;
            SoldierWorld& world = soldierWorld();
            const bool inStructure = world.buildingAt(at.x, at.y, at.z) || world.bridgeAt(at.x, at.y, at.z);
            if (inStructure || first.building || first.bridge) {
                // Inside a structure the searches are the building's and the
                // bridge's own, across the floor or the deck he stands on; a
                // point elsewhere is walked to directly.
                searched = false;
                // Found with searched left false means the queue stays as it is and the soldier
                // heads straight for its first point. That holds when he and the point are on
                // different floors, or already at the same node.
                r = RouteResult::Found;
                if (structures && inStructure) {
                    const StructurePlace here = structures->placeAt(at);
                    const StructurePlace there = structures->placeAt(first.point);
                    if (here.inStructure() && there.sameFloorAs(here) && here.node != there.node) {
                        std::set<uint32_t> occupied;
                        if (kind == kFinePathAvoiding) world.collectOccupiedNodesNear(*this, first.point, occupied);
                        searched = true;
                        r = structures->findStructurePath(here.node, there.node, path,
                                                          occupied.empty() ? nullptr : &occupied, &budget);
                    }
                }
            } else {
                float sx = at.x, sy = at.y;
                // The soldier's position is clamped through copies and stays untouched, while the
                // queued point is clamped for good, so the goal tile and the point walked to
                // agree.
                clampIntoRouteMap(*map, sx, sy);
                clampIntoRouteMap(*map, first.point.x, first.point.y);
                std::set<uint32_t> occupied;
                if (kind == kFinePathAvoiding) world.collectOccupiedNodesNear(*this, first.point, occupied);
                BattleMap::TileRouteAsk ask;
                ask.start = tileKey(BattleMap::roundToTile(sx), BattleMap::roundToTile(sy));
                ask.goal = tileKey(BattleMap::roundToTile(first.point.x), BattleMap::roundToTile(first.point.y));
                ask.path = &path;
                ask.thin = true;  // collinear tiles add points, not turns
                ask.extraExcluded = occupied.empty() ? nullptr : &occupied;
                ask.mobilityClass = routeMobilityOf(*this);
                ask.budget = &budget;
                r = map->findTileRoute(ask);
            }
        }
        if (r == RouteResult::Paused) {
            status = RouteStatus::Running;
        } else if (r == RouteResult::Found) {
            status = RouteStatus::Found;
            // The path's last node stands for the point already at the front of the queue, so it
            // is dropped and the rest goes in before that point. A path A, B, C ahead of a queue
            // holding G gives A, B, G, and G keeps its exact position. A path of one node adds
            // nothing.
            if (searched && path.size() >= 2) {
                path.pop_back();
                std::vector<MovePoint> points;
                points.reserve(path.size());
                for (uint32_t node : path) points.push_back(movePointOfNode(node));
                moveQueue.insert(moveQueue.begin(), points.begin(), points.end());
            }
        } else {
            status = RouteStatus::Nothing;
        }
    } else if (kind == kCellRoute) {
        RouteResult r = RouteResult::NoRoute;
        // The cell search writes into routeCellsAlt, on the first call and on a resumed one alike;
        // routeCells, whose front is the goal, is only read here.
        if (resumed && map->cellSearch->isPending()) {
            r = map->continueCellRoute(&routeCellsAlt, nullptr, &budget);
        } else if (routeCells.empty()) {
            r = RouteResult::NoRoute;
        } else {
            const uint32_t from = mapCell() ? mapCell()->number : 0;
            const uint32_t to = routeCells.front();
            // Already in the goal cell: there is no cell path to find, so the result is an empty
            // alternative list and the soldier is taken out of the timer queue.
            if (from == to) {
                if (timerQueue) timerQueue->remove(this);
                routeCellsAlt.clear();
                r = RouteResult::Found;
            } else {
                // A carried soldier is planned at class 4 while moving, or when his follow-up
                // action is 4 or 5, and at class 0 otherwise; on foot his own speed class counts.
                // The first flag of that class's row then picks the search option.
                const uint32_t speed = carrier ? ((isMovingByState() || followUpAction == 4 || followUpAction == 5) ? 4 : 0)
                                               : speedClass(false);
                const uint32_t options = speedClassRow(speed).flagsA[0] ? 1 : 2;
                r = map->findCellRoute(from, to, &routeCellsAlt, false, nullptr, routeMobilityOf(*this), tag.side,
                                       options, false, &budget, 0.0f);
            }
        }
        status = r == RouteResult::Paused ? RouteStatus::Running
                 : r == RouteResult::Found ? RouteStatus::Found
                                           : RouteStatus::Nothing;
    } else if (kind == kFollowRouteCells) {
        status = planAlongRouteCells(*map, budget, resumed);
    } else {
        // For other kinds the task ends here, before the clean-up and the start time below, with
        // the queue and the route cells unchanged.
        setRouteStatus(RouteStatus::Running);
        return true;
    }
    setRouteStatus(status);
    if (status == RouteStatus::Running) return false;
    // A failed plan drops the remaining route cells. A lone move point is dropped too, being a
    // goal that could not be reached, while a longer queue keeps its points, such as legs added
    // before a later one failed.
    if (status == RouteStatus::Nothing) {
        routeCells.clear();
        if (moveQueue.size() == 1) moveQueue.clear();
        // Serving another soldier ends with the failed walk, and the team's weapon crews are
        // recounted because of it.
        if (servedSoldier) {
            servedSoldier = nullptr;
            animationSetStale = 1;
            if (team) soldierWorld().recountWeaponCrews(*team);
        }
    }
    // The start time is set for a failed plan as well as a found one, but not while a search is
    // still running.
    moveStartTime = periodicTimerNow();
    return true;
}

// Each round looks at the front route cell and extends the queue from its present end by one leg,
// until no cells are left. Progress is kept in the queue and in routeCells, not in locals, which
// is what lets a paused call be taken up again.
Soldier::RouteStatus Soldier::planAlongRouteCells(BattleMap& map, uint32_t& budget, bool resumed) {
    SoldierStructureRoutes* structures = soldierStructureRoutes();
    std::vector<uint32_t> path;
    // A search left unfinished is resumed first; the leg it belongs to is
    // worked out again from the same end of the queue and the same cell.
    bool resuming = resumed && (map.tileSearch->isPending() || (structures && structures->structurePathPending()));
    // Remembers the node the previous crossing in this call started from, to notice a walk that
    // makes no headway.
    uint32_t lastCrossedFrom = 0;
    bool crossedBefore = false;
    for (uint32_t guard = 0;; ++guard) {
        // The round limit ends the loop even if cells remain; what has been queued by then is
        // smoothed and counts as found.
        if (routeCells.empty() || guard > kMaxMovePoints) {
            smoothMoveQueue();
            return RouteStatus::Found;
        }
        // Taken as a copy, because the queue grows further down and may move its storage.
        const Vec3 end = moveQueue.empty() ? WorldObject::position : moveQueue.back().point;
        const uint32_t cellNumber = routeCells.front();
        if (cellNumber >= map.cellGrid.size()) return RouteStatus::Nothing;
        const bool lastCell = routeCells.size() == 1;

        // Doors, stairs and decks: the structures' own legs.
        if (structures) {
            const StructurePlace endPlace = structures->placeAt(end);
            RouteCellLeg leg;
            bool blocked = false;
            if (structureLegFor(*structures, endPlace, cellNumber, lastCell, team, *this, leg, blocked)) {
                if (blocked) return RouteStatus::Nothing;
                if (!leg.consumesCell) {
                    // A crossing that leaves the queue where it was would repeat.
                    if (crossedBefore && lastCrossedFrom == endPlace.node) return RouteStatus::Nothing;
                    crossedBefore = true;
                    lastCrossedFrom = endPlace.node;
                }
                // A leg without a search counts as found, and the cleared path then holds at most
                // the tail.
                RouteResult r = RouteResult::Found;
                path.clear();
                if (leg.search == RouteCellLeg::Search::Structure) {
                    r = resuming && structures->structurePathPending()
                            ? structures->continueStructurePath(path, &budget)
                            : structures->findStructurePath(leg.start, leg.goal, path, nullptr, &budget);
                } else if (leg.search == RouteCellLeg::Search::Tiles) {
                    if (resuming && map.tileSearch->isPending()) {
                        r = map.continueTileRoute(&path, nullptr, &budget);
                    } else {
                        BattleMap::TileRouteAsk ask;
                        ask.start = leg.start;
                        ask.goal = leg.goal;
                        ask.path = &path;
                        ask.thin = true;
                        ask.mobilityClass = routeMobilityOf(*this);
                        ask.budget = &budget;
                        r = map.findTileRoute(ask);
                    }
                }
                // Only the first leg of a call can be the interrupted one; later legs must start
                // searches of their own.
                resuming = false;
                // Nothing has been appended or erased for this leg yet, so the next call derives
                // the same leg again and continues its search.
                if (r == RouteResult::Paused) return RouteStatus::Running;
                if (r != RouteResult::Found) return RouteStatus::Nothing;
                if (leg.hasTail) path.push_back(leg.tail);
                appendRouteNodes(RouteStatus::Found, path);
                // A crossing leaves the cell at the front. Going into a building, the first round
                // queues the way through the door; the next finds the queue ending on the cell's
                // floor and uses the cell up. Coming out, the next round takes the ground leg.
                if (leg.consumesCell) routeCells.erase(routeCells.begin());
                continue;
            }
        }

        // Plain ground: one tile search to a tile of the cell ahead.
        float ex = end.x, ey = end.y;
        clampIntoRouteMap(map, ex, ey);
        const MapCell& ahead = map.cellGrid[cellNumber];
        // The cell's reference tile is the goal unless one of the choices below replaces it.
        int32_t gx = ahead.refX, gy = ahead.refY;
        RouteResult r = RouteResult::Found;
        // A resumed search keeps the goal it was started with: no offset is drawn again, so the
        // random choice below is made once per leg.
        if (resuming && map.tileSearch->isPending()) {
            r = map.continueTileRoute(&path, nullptr, &budget);
        } else {
            // Soldiers keep their place in the formation when they can: the same
            // offset from the reference tile as in the cell they leave, else a
            // small random one, so that a team does not file down one line of tiles.
            const MapCell* present = mapCell();
            const int32_t ox = present ? BattleMap::roundToTile(WorldObject::position.x) - present->refX : 0;
            const int32_t oy = present ? BattleMap::roundToTile(WorldObject::position.y) - present->refY : 0;
            int32_t dx = 0, dy = 0;
            // The offset is kept unless the roll says otherwise, and only if it is not zero, is at
            // most 6 tiles each way and was not taken in a storey cell. A soldier on tile (52, 41)
            // of a cell with reference (50, 40) has offset (2, 1), so a cell ahead with reference
            // (60, 40) gives him (62, 41).
            if (battleRand() % 5 != 0 && std::abs(ox) <= 6 && std::abs(oy) <= 6 && (ox != 0 || oy != 0) && present &&
                !present->isStoreyCell()) {
                dx = ox;
                dy = oy;
            } else {
                // The reach is 2 or 3 tiles: with 3, a remainder of 0 to 6 becomes an offset of -3
                // to 3. The offset may be zero, which gives the reference tile itself.
                const int32_t spread = (battleRand() & 1) ? 3 : 2;
                dx = battleRand() % (2 * spread + 1) - spread;
                dy = battleRand() % (2 * spread + 1) - spread;
            }
            const int32_t sx = gx + dx, sy = gy + dy;
            int32_t spotX = 0, spotY = 0;
            if (lastCell && team && soldierWorld().teamSpotTile(*team, *this, spotX, spotY) &&
                map.tileInside(spotX, spotY)) {
                // The last cell: his own spot in it, as the team assigned.
                gx = spotX;
                gy = spotY;
            } else if (map.tileInside(sx, sy)) {
                // The shifted tile may lie in water, on a building floor or on blocked ground; in
                // those cases the goal stays on the reference tile.
                const MapTile& t = map.tile(sx, sy);
                const TerrainType& row = terrainTypeTable[t.terrain];
                if (tileMovementCost(t, routeMobilityOf(*this)) < kBlocking && row.routePassable && !row.water &&
                    !row.buildingFloor) {
                    gx = sx;
                    gy = sy;
                }
            }
            BattleMap::TileRouteAsk ask;
            ask.start = tileKey(BattleMap::roundToTile(ex), BattleMap::roundToTile(ey));
            ask.goal = tileKey(gx, gy);
            ask.path = &path;
            ask.thin = true;
            ask.mobilityClass = routeMobilityOf(*this);
            ask.budget = &budget;
            // The queue already ends on the goal tile, so the leg is done with an empty path and
            // the loop goes on to the next cell.
            if (ask.start == ask.goal) {
                path.clear();
                r = RouteResult::Found;
            } else {
                r = map.findTileRoute(ask);
            }
        }
        resuming = false;
        if (r == RouteResult::Paused) return RouteStatus::Running;
        // A cell that is not the last is removed even when its search fails; the last one is
        // removed only on success. On failure the task clears whatever cells are left.
        if (routeCells.size() > 1) routeCells.erase(routeCells.begin());
        else if (r == RouteResult::Found) routeCells.clear();
        appendRouteNodes(r == RouteResult::Found ? RouteStatus::Found : RouteStatus::Nothing, path);
        if (r != RouteResult::Found) return RouteStatus::Nothing;
    }
}

void Soldier::restart() { soldierWorld().continueActiveSearch(); }

// The structure search is restarted first and does not depend on a map; the tile and cell searches
// belong to the map and are left out when there is none.
void SoldierWorld::continueActiveSearch() {
    if (SoldierStructureRoutes* structures = soldierStructureRoutes()) structures->restartStructurePath();
    BattleMap* map = currentMap;
    if (!map) return;
    map->restartTileRoute();
    map->restartCellRoute();
}

// ---------------------------------------------------------------------------
// The move queue

void Soldier::appendRouteNodes(RouteStatus status, const std::vector<uint32_t>& nodes) {
    // Callers may pass a failed search's path along with its status; it is ignored here.
    if (status != RouteStatus::Found) return;
    moveQueue.reserve(std::min<size_t>(moveQueue.size() + nodes.size(), kMaxMovePoints + 1));
    for (uint32_t node : nodes) moveQueue.push_back(movePointOfNode(node));
    // The cut falls on the far end of the queue: the points the soldier reaches first are kept,
    // and the walk then stops short of its goal.
    if (moveQueue.size() > kMaxMovePoints) moveQueue.resize(kMovePointsAfterCut);
}

bool Soldier::moveTo(const Vec3& point, uint32_t followUp) {
    // Refused only when both coordinates are zero or less; the queue and the state are then left
    // alone.
    if (point.x <= 0.0f && point.y <= 0.0f) return false;
    SoldierWorld& world = soldierWorld();
    MovePoint m;
    m.point = point;
    m.building = world.buildingAtPoint(point);
    // A point belongs to a building or to a bridge, not to both; the building is asked first.
    if (!m.building) m.bridge = world.bridgeAtPoint(point);
    // Earlier points are thrown away, so the target becomes the front of the queue, where the fine
    // path looks for its goal.
    moveQueue.assign(1, m);
    const Vec3 at = WorldObject::position;
    // State 6 is the default. State 7 is chosen for a walk over 40 long, height difference
    // included, for a soldier on special terrain, or for a ground target whose terrain has cover
    // class 17 or 18.
    int32_t next = 6;
    if ((point - at).length() > kCellRouteDistance) {
        next = 7;
    } else if (isOnSpecialTerrain()) {
        next = 7;
    } else if (!m.building && !m.bridge && currentMap) {
        const BattleMap& map = *currentMap;
        const int32_t tx = BattleMap::roundToTile(point.x), ty = BattleMap::roundToTile(point.y);
        if (point.x >= 0.0f && point.y >= 0.0f && map.tileInside(tx, ty)) {
            const int32_t cls = terrainTypeTable[map.tile(tx, ty).terrain].coverClass;
            if (cls == 17 || cls == 18) next = 7;
        }
    }
    setState(next, kKeepPosture, followUp);
    return true;
}

void Soldier::smoothMoveQueue() {
    const BattleMap* map = currentMap;
    if (!map || moveQueue.size() < 3) return;
    const uint32_t mobility = routeMobilityOf(*this);
    size_t i = 0;
    // Written as a sum because the size is unsigned and subtracting from it could wrap around.
    while (i + 2 < moveQueue.size()) {
        const MovePoint& a = moveQueue[i];
        const MovePoint& b = moveQueue[i + 1];
        const MovePoint& c = moveQueue[i + 2];
        const bool plain = !a.building && !a.bridge && !b.building && !b.bridge && !c.building && !c.bridge;
        const float legs = std::sqrt(planeDistanceSq(a.point, b.point)) + std::sqrt(planeDistanceSq(b.point, c.point));
        // After a removal the index stays, so the same first point is tried against the next pair.
        // On plain ground, points at 0, 20, 40 and 60 in a line lose the 20, as the legs sum to
        // 40; then 0, 40 and 60 sum to 60, over the limit, and all three stay.
        if (plain && legs < kSmoothLegSum && straightLineIsPlain(*map, a.point, c.point, mobility))
            moveQueue.erase(moveQueue.begin() + std::ptrdiff_t(i + 1));
        else
            ++i;
    }
}

// Drops points at the front of the queue that the soldier is already close to, so that he does not
// turn back for them. At least one point remains in a queue that had any.
void Soldier::skipReachedPoints() {
    if (moveQueue.empty()) {
        pushWalkTarget();
        return;
    }
    if (moveQueue.size() == 1) return;
    SoldierWorld& world = soldierWorld();
    const Vec3 at = WorldObject::position;
    const bool structure = world.buildingAt(at.x, at.y, at.z) || world.bridgeAt(at.x, at.y, at.z);
    const float r = structure ? kSkipReachStructure : kSkipReachOpen;
    const float h = structure ? at.z : 0.0f;
    // Heights matter only inside structures, where a point on another storey can lie close in the
    // plane.
    auto level = [&](const MovePoint& m) { return !structure || std::fabs(m.point.z - h) <= kSkipLevelTolerance; };
    const size_t look = std::min<size_t>(kSkipLookAhead, moveQueue.size());
    int64_t chosen = -1;
    // The last point within reach wins, not the nearest. With points 0 to 3 in reach and 4 beyond
    // it, 3 is chosen, points 0 to 2 go and 3 becomes the next to walk to.
    for (size_t k = 0; k < look; ++k)
        if (planeDistanceSq(at, moveQueue[k].point) <= r * r && level(moveQueue[k])) chosen = int64_t(k);
    if (chosen < 0) return;
    // A height change right after the chosen point marks stairs or a slope, so the choice moves
    // back one point and the approach to it is kept.
    if (size_t(chosen) + 1 < moveQueue.size() &&
        std::fabs(moveQueue[size_t(chosen) + 1].point.z - moveQueue[size_t(chosen)].point.z) > kSkipLevelTolerance) {
        if (chosen == 0) return;
        --chosen;
    }
    // If the stretch to be skipped holds a point off his level, the choice falls back to the point
    // before it, so a climb is not cut out of the walk. When that is the very first point, the
    // choice turns negative and nothing is skipped.
    for (int64_t k = 0; k < chosen; ++k)
        if (!level(moveQueue[size_t(k)])) {
            chosen = k - 1;
            break;
        }
    if (chosen <= 0) return;
    chosen = std::min<int64_t>(chosen, int64_t(moveQueue.size()) - 1);
    moveQueue.erase(moveQueue.begin(), moveQueue.begin() + std::ptrdiff_t(chosen));
}

// The end of the queue comes first, then the motion's final target if his state moves him without
// queued points, then the place where he stands. Only the last case reports that he is not moving.
Vec3 Soldier::currentDestination(bool* moving) const {
    if (moving) *moving = true;
    if (!moveQueue.empty()) return moveQueue.back().point;
    if (isMovingByState()) return motion.finalTarget;
    if (moving) *moving = false;
    return WorldObject::position;
}

// The plane limit is a squared distance, 3.24 for a radius of 1.8. A soldier with no destination
// compares with his own position and so counts as near.
bool Soldier::isNearMoveEnd() const {
    if (moveQueue.size() > 1) return false;
    const Vec3 at = WorldObject::position;
    const Vec3 end = currentDestination();
    const float dz = std::fabs(end.z - at.z);
    if (planeDistanceSq(at, end) >= kNearEndPlaneSq || dz > kNearEndHeight) return false;
    // Inside a building a height difference of 0.1 or more may mean another storey, so being close
    // in the plane is not enough there; in the open up to 2.0 is accepted.
    return dz < kNearEndLevel || !soldierWorld().buildingAt(at.x, at.y, at.z);
}

uint32_t Soldier::routeNodeId() const {
    const Vec3 at = WorldObject::position;
    if (const SoldierStructureRoutes* structures = soldierStructureRoutes()) return structures->placeAt(at).node;
    const BattleMap* map = currentMap;
    // Negative coordinates are raised to zero before rounding and the tile is then capped at the
    // map's last row and column, so a position off the map still gives a tile on it.
    int32_t tx = BattleMap::roundToTile(std::max(at.x, 0.0f)), ty = BattleMap::roundToTile(std::max(at.y, 0.0f));
    if (map) {
        tx = std::min(tx, map->tileRowLength - 1);
        ty = std::min(ty, map->tileRows - 1);
    }
    return tileKey(tx, ty);
}

// Null when the world in use does not offer structure routes; callers test for that and fall back
// on ground planning.
SoldierStructureRoutes* soldierStructureRoutes() { return dynamic_cast<SoldierStructureRoutes*>(&soldierWorld()); }

// ---- Goal nodes and the spot in the destination cell ----

StructurePlace Soldier::pathEndNode() const {
    // The place planning would go on from: the last queued point, or the soldier himself when the
    // queue is empty.
    const Vec3 end = moveQueue.empty() ? WorldObject::position : moveQueue.back().point;
    if (const SoldierStructureRoutes* structures = soldierStructureRoutes()) {
        const StructurePlace place = structures->placeAt(end);
        if (place.inStructure()) return place;
    }
    // On the ground: the tile, kept on the map however far off the point lies.
    StructurePlace place;
    int32_t tx = BattleMap::roundToTile(std::max(end.x, 0.0f));
    int32_t ty = BattleMap::roundToTile(std::max(end.y, 0.0f));
    // Without a map the node is still given, but the cell keeps its default and the tile has no
    // upper bound.
    if (const BattleMap* map = currentMap) {
        tx = std::min(tx, map->tileRowLength - 1);
        ty = std::min(ty, map->tileRows - 1);
        place.cell = map->cellGrid.cellAtTile(tx, ty).number;
    }
    place.node = tileKey(tx, ty);
    return place;
}

bool Soldier::spotNodeId(uint32_t& node) const {
    if (!team) return false;
    // Spots are matched to soldiers by position in the team's list, so the two lists must keep the
    // same order. A team may have fewer spots than soldiers; those beyond the end have none.
    const auto it = std::find(team->soldiers.begin(), team->soldiers.end(), this);
    const size_t i = size_t(it - team->soldiers.begin());
    if (it == team->soldiers.end() || i >= team->spots.size()) return false;
    node = team->spots[i].takenKey();
    return true;
}

uint32_t Soldier::spotFacingOctant() const {
    // An ordered facing outranks the soldier's own target, which outranks the team's threat
    // direction; -1 means that no facing was ordered.
    if (team && team->orderedFacing != -1.0f) return octantOfAngle(team->orderedFacing);
    if (target.kind <= 7 && currentMap) {
        Vec3 aim;
        target.aimPoint(*currentMap, aim, false, false, false, nullptr, 0);
        const float dx = aim.x - WorldObject::position.x, dy = aim.y - WorldObject::position.y;
        // An aim point exactly where he stands has no direction, so the choice falls through to
        // the team's threat.
        if (dx != 0.0f || dy != 0.0f) {
            float a = std::atan2(dy, dx);
            // atan2 gives angles from -pi to pi, and the negative half is shifted up by a full
            // turn: an aim straight along -y gives -pi/2, which becomes 3pi/2.
            if (a < 0.0f) a += 2.0f * std::numbers::pi_v<float>;
            return octantOfAngle(a);
        }
    }
    return team ? uint32_t(team->threatOctant()) & 7u : 0u;
}

bool Soldier::planSpotInCell() {
    BattleMap* map = currentMap;
    if (!map) return false;
    const Vec3 destination = currentDestination();
    // The map's cell for the point is only a first answer; if the destination lies in a structure,
    // that structure's cell replaces it.
    uint32_t cellNumber = map->cellAt(destination).number;
    if (const SoldierStructureRoutes* structures = soldierStructureRoutes()) {
        const StructurePlace place = structures->placeAt(destination);
        if (place.inStructure()) cellNumber = place.cell;
    }
    if (cellNumber >= map->cellGrid.size()) return false;
    std::set<uint32_t> occupied;
    soldierWorld().collectOccupiedNodesInCell(*this, cellNumber, occupied);
    std::vector<CellSpot> spots;
    map->listCellSpots(nullptr, map->cellGrid[cellNumber], &occupied, spotFacingOctant(), false,
                       routeMobilityOf(*this), nullptr, spots);
    // Ground no one may stand on is no spot at all.
    std::erase_if(spots, [](const CellSpot& c) { return c.score <= CellSpot::kUnusable && c.building < 0 && c.bridge < 0; });
    // The queue has not been touched up to here, so failing leaves the present walk as it was.
    if (spots.empty()) return false;
    // The first spot listed is taken and becomes the only move point, replacing the whole earlier
    // walk.
    moveQueue.assign(1, movePointOfNode(spots.front().takenKey()));
    return true;
}
