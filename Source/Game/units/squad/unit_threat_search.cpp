// A unit under fire, shaken, halting or leaving a vehicle looks for a better
// place nearby: it weighs the threats it knows of and the enemy soldiers
// close by, searches the cell graph around it up to seven steps deep, scores
// every cell for cover, incoming fire and exposure to the threats, and moves
// to the best one when that is not where it stands or already goes.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/math/random.h"
#include "core/time/periodic_timer.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "units/combat/combatant.h"
#include "units/orders/order_kinds.h"
#include "units/squad/unit_threats.h"
#include "units/team/team_records.h"
#include "units/team/team_world.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace {

constexpr uint32_t kMaxThreats = 10;
constexpr int32_t kDeepestExpandedNode = 6;
constexpr float kModeFactor[3] = {0.0f, 0.2f, 0.7f};
constexpr float kStartCellFirePenalty = 1.5f;
constexpr float kOtherCellFirePenalty = 2.0f;
constexpr float kFartherFactor = 0.4f;
constexpr float kNearerFactor = 2.0f;
constexpr float kThreatDistanceScale = 56.0f;
constexpr float kBurningVehicleRadius = 20.0f;
constexpr float kThreatRandomSpread = 0.15f;
constexpr uint32_t kCueTakesCover = 198;
constexpr uint32_t kBuildingStoreyTerrain = 17;

struct Threat {
    Vec3 position;
    uint32_t cell = 0;
    float d = 0.0f;
    uint32_t eyeHeightClass = 0;
    uint32_t visionClass = 0;
    float weight = 0.0f;
    // Fixed for one evaluation: the weight in the evaluation's mode, and the
    // factor of a cell the threat can see.
    float modeWeight = 0.0f;
    float seenFactor = 1.0f;
};

struct SearchNode {
    int32_t depth = 0;
    int32_t cost = 0;
    float sum = 0.0f;
    float score = kThreatScoreUnscored;
    float rating = 0.0f;
    Vec3 at;  // the cell's position, found when it is scored
};

inline float distance3(const Vec3& a, const Vec3& b) { return (a - b).length(); }

// The cells one evaluation reaches, in the order they were reached, with a
// table from cell number to place kept between evaluations: units evaluate
// their threats often, and a tree of nodes per call cost more than the
// scoring itself.
class SearchNodes {
public:
    struct Entry {
        uint32_t cell;
        SearchNode node;
    };
    void start(size_t cellCount) {
        entries.clear();
        if (placeOf.size() < cellCount) placeOf.resize(cellCount, Place{});
        if (++stamp == 0) {
            std::fill(placeOf.begin(), placeOf.end(), Place{});
            stamp = 1;
        }
    }
    // The node of a cell and whether it was added now; cells beyond the table
    // (no map) are looked for among the entries.
    std::pair<uint32_t, bool> find(uint32_t cell) {
        if (cell < placeOf.size()) {
            Place& p = placeOf[cell];
            if (p.stamp == stamp) return {p.index, false};
            p = {stamp, uint32_t(entries.size())};
        } else {
            for (uint32_t i = 0; i < entries.size(); ++i)
                if (entries[i].cell == cell) return {i, false};
        }
        entries.push_back({cell, SearchNode{}});
        return {uint32_t(entries.size() - 1), true};
    }
    SearchNode& operator[](uint32_t i) { return entries[i].node; }
    std::vector<Entry>& all() { return entries; }

private:
    struct Place {
        uint32_t stamp = 0;
        uint32_t index = 0;
    };
    std::vector<Entry> entries;
    std::vector<Place> placeOf;
    uint32_t stamp = 0;
};

Vec3 cellCentre(const BattleMap* map, uint32_t n) {
    if (map && n < map->cellGrid.size()) {
        Vec3 p;
        map->cellGrid[n].position(*map, p);
        return p;
    }
    return unitEnv().cellPosition(n);
}

uint32_t cellNumberAt(const BattleMap* map, const Vec3& p) {
    // The map answers the cell at a point through its caches, hence not const.
    return map ? const_cast<BattleMap*>(map)->cellAt(p).number : unitEnv().cellAt(p.x, p.y);
}

void collectThreatList(const Unit& u, uint32_t mode, const Vec3& origin, const BattleMap* map,
                       std::vector<Threat>& threats) {
    threats.clear();
    if (mode == 0) return;
    const UnitEnvironment& env = unitEnv();
    CombatantMap<Sighting> contacts;
    u.collectThreats(contacts);
    const uint32_t now = periodicTimerNow();
    for (const auto& [c, seen] : contacts) {
        if (!c || !c->isTargetFor(u.tag.side, false, 2)) continue;
        Threat t;
        t.position = seen.position;
        t.cell = cellNumberAt(map, seen.position);
        t.d = distance3(origin, t.position);
        t.eyeHeightClass = c->exposureLevel();
        t.visionClass = c->unitVisionClass();
        const uint32_t age = now >= seen.time ? now - seen.time : 0;
        t.weight = threatAgeFactor(age) * battleRandomFactor(kThreatRandomSpread) *
                   threatLevelWeight(env.threatLevelAt(c, t.d));
        threats.push_back(t);
    }
    std::vector<UnitEnvironment::SoldierSpot> enemies;
    env.collectEnemySoldiers(u.tag.side, enemies);
    for (const UnitEnvironment::SoldierSpot& s : enemies) {
        const float d = distance3(origin, s.position);
        const float w = nearbySoldierThreatWeight(d);
        if (w <= 0.0f) continue;
        threats.push_back(Threat{s.position, s.cell, d, 2, 0, w});
    }
    std::stable_sort(threats.begin(), threats.end(),
                     [](const Threat& a, const Threat& b) { return a.weight > b.weight; });
    if (threats.size() > kMaxThreats) threats.resize(kMaxThreats);
    const float modeFactor = kModeFactor[std::min(mode, 2u)];
    for (Threat& t : threats) {
        // A threat close enough weighs more than 1; its factors stop at 0, as
        // two factors below 0 would multiply into a good score again.
        t.modeWeight = t.weight * modeFactor;
        t.seenFactor = std::max(0.0f, 1.0f - t.modeWeight);
    }
}

// Everything the scoring of one cell reads, fixed for one evaluation.
struct SearchContext {
    const Unit& unit;
    const ThreatSearchArgs& args;
    const BattleMap* map;
    const std::vector<Threat>& threats;
    uint32_t startCell;
    uint32_t aimCell;
    bool holdingBuilding;
    const CellBuilding* heldBuilding;
};

const MapCell* mapCell(const BattleMap* map, uint32_t n) {
    return map && n < map->cellGrid.size() ? &map->cellGrid[n] : nullptr;
}

uint32_t storeyOf(const MapCell* c) { return c ? c->buildingStorey() : 0; }

bool sameBuildingStoreys(const MapCell* a, const MapCell* b) {
    return a && b && a->isStoreyCell() && b->isStoreyCell() && a->building == b->building;
}

float scoreCell(const SearchContext& x, uint32_t n, const Vec3& at) {
    const MapCell* c = mapCell(x.map, n);
    if (x.holdingBuilding && (!c || !c->isStoreyCell() || c->building != x.heldBuilding || c->buildingStorey() != 0))
        return kThreatScoreOutsideBuilding;
    for (const Threat& t : x.threats)
        if (t.cell == n) return kThreatScoreThreatCell;
    if (n == x.startCell && x.args.mustMove) return kThreatScoreExcluded;
    if (storeyOf(c) > storeyOf(mapCell(x.map, x.aimCell))) return kThreatScoreExcluded;
    const UnitCommand& command = x.unit.command;
    if ((command.kind == kCommandArea || command.kind == kCommandSupportArea) &&
        (n == command.cell || sameBuildingStoreys(c, mapCell(x.map, command.cell))))
        return kThreatScoreExcluded;
    const UnitEnvironment& env = unitEnv();
    if (env.burningVehicleNear(at, kBurningVehicleRadius)) return kThreatScoreExcluded;

    float s = (c && x.map ? c->coverFactor(*x.map) : 0.0f) + 1.2f +
              (n == x.aimCell ? 0.1f : float(unitUniformDraw()) * 0.05f);
    float danger = 0.0f;
    if (c && x.map) c->incomingFire(*x.map, &danger);
    s -= (n == x.startCell ? kStartCellFirePenalty : kOtherCellFirePenalty) * danger;
    for (const Threat& t : x.threats) {
        // The factors are finite and not negative: a score at zero stays
        // that zero, and the remaining sight lines cannot change it.
        if (s == 0.0f) break;
        const float g = std::clamp((distance3(at, t.position) - t.d) / kThreatDistanceScale, -1.0f, 1.0f);
        s *= std::max(0.0f, 1.0f + g * (g >= 0.0f ? kFartherFactor : kNearerFactor) * t.modeWeight);
        if (env.sightLine(at, 0, t.position, t.eyeHeightClass, t.visionClass)) s *= t.seenFactor;
    }
    return s;
}

float rateNode(const SearchContext& x, const SearchNode& node, const Vec3& startAt, float home) {
    if (node.depth == 0) return x.args.mustMove ? kThreatScoreExcluded : 5.0f * node.score;
    const float depth = float(node.depth);
    const float m = node.depth == 1 ? node.score : node.sum / (depth - 1.0f);
    const float r = (1.0f - 0.08f * depth) * (3.0f * node.score + m);
    const float dx = node.at.x - startAt.x, dy = node.at.y - startAt.y;
    const float h = (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dy, dx);
    const float e = std::remainder(h - home, 2.0f * kPi);
    const float off = std::fabs(e) / 1.57f;
    return r - 0.04f * depth * off * off * off;
}

}  // namespace

bool Unit::evaluateThreats(const ThreatSearchArgs& args) {
    if (args.onlyWithoutWaypoints && !waypoints.empty()) return false;
    UnitEnvironment& env = unitEnv();
    Vec3 origin;
    if (args.origin) {
        origin = *args.origin;
    } else {
        if (vehicle) {
            // Aboard, the vehicle hides itself instead.
            if (teamWorld().vehicleOwnedBy(vehicle, this) && env.vehicleHasSmokeDischarger(vehicle)) orderSmoke();
            return false;
        }
        centroid(origin);
    }
    const BattleMap* map = currentMap;
    std::vector<Threat> threats;
    collectThreatList(*this, args.mode, origin, map, threats);

    const uint32_t startCell = cellNumberAt(map, origin);
    const uint32_t aimCell = (!waypoints.empty() && waypoints.back().isCell) ? waypoints.back().cell : startCell;
    const uint32_t costClass = vehicle ? env.vehicleMobilityColumn(vehicle) : mobilityClass();
    const MapCell* start = mapCell(map, startCell);
    const bool holding = start && start->terrain == kBuildingStoreyTerrain && start->building && startCell == aimCell;
    const SearchContext x{*this, args, map, threats, startCell, aimCell, holding, start ? start->building : nullptr};

    // One reading of the thread's scratch: each reading of a thread-local
    // costs a call in a shared library.
    struct Scratch {
        SearchNodes nodes;
        std::vector<uint64_t> open;
    };
    thread_local Scratch scratch;
    Scratch& work = scratch;
    SearchNodes& nodes = work.nodes;
    nodes.start(map ? map->cellGrid.size() : 0);
    nodes.find(startCell);
    // The node costs never change once a node is in, so a heap of (cost,
    // cell) keys gives the cheapest unscored node, the lowest cell first.
    // Costs are sums of link costs, never negative: one 64-bit key, the cost
    // above the cell number, orders as the pair does and compares at once.
    const auto key = [](int32_t cost, uint32_t cell) { return (uint64_t(uint32_t(cost)) << 32) | cell; };
    std::vector<uint64_t>& open = work.open;
    open.clear();
    open.push_back(key(0, startCell));
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), std::greater<uint64_t>());
        const uint32_t n = uint32_t(open.back());
        open.pop_back();
        SearchNode& node = nodes[nodes.find(n).first];
        node.at = cellCentre(map, n);
        node.score = scoreCell(x, n, node.at);
        const MapCell* c = mapCell(map, n);
        if (!c || node.depth > kDeepestExpandedNode || (node.score == kThreatScoreThreatCell && node.depth != 0))
            continue;
        const SearchNode from = node;
        for (int32_t i = int32_t(c->linkCount) - 1; i >= 0; --i) {
            const MapCellLink& link = c->links[size_t(i)];
            const uint8_t linkCost = costClass < link.cost.size() ? link.cost[costClass] : kLinkImpassable;
            if (linkCost == kLinkImpassable || link.neighbour >= map->cellGrid.size()) continue;
            const auto [index, inserted] = nodes.find(link.neighbour);
            SearchNode& next = nodes[index];
            if (inserted) {
                next.depth = from.depth + 1;
                next.cost = from.cost + linkCost;
                next.sum = from.sum + (from.depth > 0 ? from.score : 0.0f);
                open.push_back(key(next.cost, link.neighbour));
                std::push_heap(open.begin(), open.end(), std::greater<uint64_t>());
            } else {
                next.depth = std::min(next.depth, from.depth + 1);
            }
        }
    }

    const Vec3 startAt = nodes[0].at;  // the start cell is the first scored
    const float home = float(env.homeDirection(tag.side) % 8) * (kPi / 4.0f);
    // The best rating wins, the lowest cell among equals, as when the cells
    // are taken in order of their numbers and only a better one replaces the
    // best so far. A rating that is not a number makes that order matter.
    std::vector<SearchNodes::Entry>& rated = nodes.all();
    bool unordered = false;
    for (auto& [n, node] : rated) {
        node.rating = rateNode(x, node, startAt, home);
        unordered |= std::isnan(node.rating);
    }
    if (unordered)
        std::sort(rated.begin(), rated.end(),
                  [](const SearchNodes::Entry& a, const SearchNodes::Entry& b) { return a.cell < b.cell; });
    uint32_t winner = startCell;
    const SearchNode* best = nullptr;
    for (auto& [n, node] : rated) {
        if (!best || node.rating > best->rating || (!unordered && node.rating == best->rating && n < winner)) {
            best = &node;
            winner = n;
        }
    }
    if (!best || winner == aimCell) return false;

    const bool hadWaypoints = !waypoints.empty();
    const uint32_t lastKind = hadWaypoints ? waypoints.back().kind : 0;
    bool keepFacing = args.keepFacing;
    if (hadWaypoints) {
        setStartDelay(0);
        keepFacing = false;
    }
    if (winner == startCell) return false;

    Waypoint w;
    if (args.plainMove || best->depth > 1) w.kind = 1;
    else if (!hadWaypoints) w.kind = 7;
    else w.kind = orderKindRow(lastKind).speedClass == 2 ? 7 : 1;
    w.removable = args.removable ? 1 : 0;
    w.generated = 1;
    w.hasPoint = 0;
    w.holdFire = holdFireFlag;
    w.deployWeapon = 0;
    w.pauseMs = 0;
    w.faceAngle = -1.0f;
    w.isCell = 1;
    w.cell = winner;
    w.command = keepFacing ? UnitCommand::face(facing()) : UnitCommand::keep();
    appendWaypoint(w);
    if (args.mode == 2) reactWithSound(kCueTakesCover, true, 1.0f);
    return true;
}

bool Unit::evaluateThreats(uint32_t mode, bool mustMove) {
    ThreatSearchArgs args;
    args.mustMove = mustMove;
    args.plainMove = true;
    args.removable = true;
    args.onlyWithoutWaypoints = true;
    args.mode = mode;
    args.keepFacing = true;
    return evaluateThreats(args);
}

void Unit::shareContactsWith(Unit* other) {
    if (!other || (other == this && asTeam())) return;
    CombatantMap<Sighting> contacts;
    collectThreats(contacts);
    other->shareContacts(this, contacts);
}
