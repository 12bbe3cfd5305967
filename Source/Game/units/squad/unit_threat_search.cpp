// A unit under fire, shaken, halting or leaving a vehicle looks for a better
// place nearby: it weighs the threats it knows of and the enemy soldiers
// close by, searches the cell graph around it up to seven steps deep, scores
// every cell for cover, incoming fire and exposure to the threats, and moves
// to the best one when that is not where it stands or already goes.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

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
};

// The kept threats laid out field by field, with what is fixed for one
// evaluation: the weight in the evaluation's mode and the factor of a cell
// the threat can see. A cell's distance factors for all threats are worked
// out in one pass over these rows, apart from the sight lines, which are
// asked one by one and only while they can still change the score. Rows past
// the count weigh nothing: their factors are worked out with the others and
// never used.
struct ThreatLanes {
    static constexpr uint32_t kLanes = 12;  // the most threats kept, rounded up to whole groups of four
    uint32_t count = 0;
    alignas(16) float x[kLanes] = {};
    alignas(16) float y[kLanes] = {};
    alignas(16) float z[kLanes] = {};
    alignas(16) float d[kLanes] = {};
    alignas(16) float modeWeight[kLanes] = {};
    float seenFactor[kLanes] = {};
    uint32_t cell[kLanes] = {};
    uint32_t eyeHeightClass[kLanes] = {};
    uint32_t visionClass[kLanes] = {};
    Vec3 position[kLanes];
};
static_assert(ThreatLanes::kLanes >= kMaxThreats && ThreatLanes::kLanes % 4 == 0);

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

// Everything one evaluation builds and throws away, kept between calls so
// that the search allocates nothing once it has run a few times.
struct SearchScratch {
    SearchNodes nodes;
    std::vector<uint64_t> open;
    std::vector<Threat> threats;
    std::vector<UnitEnvironment::SoldierSpot> enemies;
    ThreatLanes lanes;
};

// Puts t among the kept threats, after those that weigh as much or more (the
// order of a stable sort by weight, largest first), dropping the lightest
// when all places are taken. No weight is a number that fails to compare.
void keepHeaviest(std::vector<Threat>& kept, const Threat& t) {
    size_t i = kept.size();
    while (i > 0 && t.weight > kept[i - 1].weight) --i;
    if (i >= kMaxThreats) return;
    if (kept.size() == kMaxThreats) kept.pop_back();
    kept.insert(kept.begin() + std::ptrdiff_t(i), t);
}

void collectThreatList(const Unit& u, uint32_t mode, const Vec3& origin, const BattleMap* map,
                       SearchScratch& work) {
    std::vector<Threat>& threats = work.threats;
    ThreatLanes& lanes = work.lanes;
    threats.clear();
    lanes.count = 0;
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
        keepHeaviest(threats, t);
    }
    std::vector<UnitEnvironment::SoldierSpot>& enemies = work.enemies;
    env.collectEnemySoldiers(u.tag.side, enemies);
    for (const UnitEnvironment::SoldierSpot& s : enemies) {
        const float d = distance3(origin, s.position);
        const float w = nearbySoldierThreatWeight(d);
        if (w <= 0.0f) continue;
        keepHeaviest(threats, Threat{s.position, s.cell, d, 2, 0, w});
    }
    const float modeFactor = kModeFactor[std::min(mode, 2u)];
    lanes = ThreatLanes{};
    lanes.count = uint32_t(threats.size());
    for (uint32_t i = 0; i < lanes.count; ++i) {
        const Threat& t = threats[i];
        lanes.x[i] = t.position.x;
        lanes.y[i] = t.position.y;
        lanes.z[i] = t.position.z;
        lanes.d[i] = t.d;
        lanes.position[i] = t.position;
        lanes.cell[i] = t.cell;
        lanes.eyeHeightClass[i] = t.eyeHeightClass;
        lanes.visionClass[i] = t.visionClass;
        // A threat close enough weighs more than 1; its factors stop at 0, as
        // two factors below 0 would multiply into a good score again.
        lanes.modeWeight[i] = t.weight * modeFactor;
        lanes.seenFactor[i] = std::max(0.0f, 1.0f - lanes.modeWeight[i]);
    }
}

// Everything the scoring of one cell reads, fixed for one evaluation.
struct SearchContext {
    const Unit& unit;
    const ThreatSearchArgs& args;
    const BattleMap* map;
    const ThreatLanes& threats;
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

// The factor by which each threat's distance from a point changes a score:
// nearer to the threat than the unit is costs, farther gains. Rows past the
// count come out as 1 and are not used. Four rows at a time where the
// processor offers it; each step is the same rounded operation as the plain
// loop's, so both give the same bits, not-a-number included.
void distanceFactors(const ThreatLanes& t, const Vec3& at, float (&factor)[ThreatLanes::kLanes]) {
#if defined(__SSE2__)
    const __m128 ax = _mm_set1_ps(at.x), ay = _mm_set1_ps(at.y), az = _mm_set1_ps(at.z);
    const __m128 scale = _mm_set1_ps(kThreatDistanceScale), lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps(), farther = _mm_set1_ps(kFartherFactor), nearer = _mm_set1_ps(kNearerFactor);
    for (uint32_t i = 0; i < ThreatLanes::kLanes; i += 4) {
        const __m128 dx = _mm_sub_ps(ax, _mm_load_ps(t.x + i));
        const __m128 dy = _mm_sub_ps(ay, _mm_load_ps(t.y + i));
        const __m128 dz = _mm_sub_ps(az, _mm_load_ps(t.z + i));
        const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        const __m128 length = _mm_sqrt_ps(squared);
        const __m128 v = _mm_div_ps(_mm_sub_ps(length, _mm_load_ps(t.d + i)), scale);
        // clamp: hi < v ? hi : v, then lo > that ? lo : that, as std::clamp
        const __m128 g = _mm_max_ps(lo, _mm_min_ps(hi, v));
        const __m128 atLeastZero = _mm_cmpge_ps(g, zero);
        const __m128 k = _mm_or_ps(_mm_and_ps(atLeastZero, farther), _mm_andnot_ps(atLeastZero, nearer));
        const __m128 f = _mm_add_ps(hi, _mm_mul_ps(_mm_mul_ps(g, k), _mm_load_ps(t.modeWeight + i)));
        // f > 0 ? f : 0, as std::max(0, f)
        _mm_storeu_ps(factor + i, _mm_max_ps(f, zero));
    }
#else
    for (uint32_t i = 0; i < ThreatLanes::kLanes; ++i) {
        const float dx = at.x - t.x[i], dy = at.y - t.y[i], dz = at.z - t.z[i];
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float g = std::clamp((length - t.d[i]) / kThreatDistanceScale, -1.0f, 1.0f);
        factor[i] = std::max(0.0f, 1.0f + g * (g >= 0.0f ? kFartherFactor : kNearerFactor) * t.modeWeight[i]);
    }
#endif
}

float scoreCell(const SearchContext& x, uint32_t n, const Vec3& at) {
    const MapCell* c = mapCell(x.map, n);
    if (x.holdingBuilding && (!c || !c->isStoreyCell() || c->building != x.heldBuilding || c->buildingStorey() != 0))
        return kThreatScoreOutsideBuilding;
    const ThreatLanes& t = x.threats;
    for (uint32_t i = 0; i < t.count; ++i)
        if (t.cell[i] == n) return kThreatScoreThreatCell;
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
    if (t.count == 0) return s;
    float factor[ThreatLanes::kLanes];
    distanceFactors(t, at, factor);
    for (uint32_t i = 0; i < t.count; ++i) {
        // The factors are finite and not negative: a score at zero stays
        // that zero, and the remaining sight lines cannot change it.
        if (s == 0.0f) break;
        s *= factor[i];
        // A cell the threat cannot see keeps its score (times 1 changes no
        // bit); chosen without a branch, as the answers are hard to guess.
        const bool seen = env.sightLine(at, 0, t.position[i], t.eyeHeightClass[i], t.visionClass[i]);
        s *= seen ? t.seenFactor[i] : 1.0f;
    }
    return s;
}

// A node's rating before the turn away from the home direction is taken off.
float rateBeforeHeading(const SearchContext& x, const SearchNode& node) {
    if (node.depth == 0) return x.args.mustMove ? kThreatScoreExcluded : 5.0f * node.score;
    const float depth = float(node.depth);
    const float m = node.depth == 1 ? node.score : node.sum / (depth - 1.0f);
    return (1.0f - 0.08f * depth) * (3.0f * node.score + m);
}

// The rating less the turn away from the home direction; a cell beyond the
// start cell is never rated above its rating before the turn.
float rateNode(const SearchNode& node, float r, const Vec3& startAt, float home) {
    if (node.depth == 0) return r;
    const float depth = float(node.depth);
    const float dx = node.at.x - startAt.x, dy = node.at.y - startAt.y;
    const float h = (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dy, dx);
    const float e = std::remainder(h - home, 2.0f * kPi);
    const float off = std::fabs(e) / 1.57f;
    return r - 0.04f * depth * off * off * off;
}

struct SearchWinner {
    uint32_t cell = 0;
    const SearchNode* node = nullptr;
};

// The search and the choice of the best cell.
SearchWinner searchBestCell(const SearchContext& x, uint32_t costClass, float home, SearchScratch& work) {
    const BattleMap* map = x.map;
    SearchNodes& nodes = work.nodes;
    nodes.start(map ? map->cellGrid.size() : 0);
    nodes.find(x.startCell);
    // The node costs never change once a node is in, so a heap of (cost,
    // cell) keys gives the cheapest unscored node, the lowest cell first.
    // Costs are sums of link costs, never negative: one 64-bit key, the cost
    // above the cell number, orders as the pair does and compares at once.
    const auto key = [](int32_t cost, uint32_t cell) { return (uint64_t(uint32_t(cost)) << 32) | cell; };
    std::vector<uint64_t>& open = work.open;
    open.clear();
    open.push_back(key(0, x.startCell));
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
        for (int32_t i = int32_t(c->linkCount()) - 1; i >= 0; --i) {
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
    // The best rating wins, the lowest cell among equals, as when the cells
    // are taken in order of their numbers and only a better one replaces the
    // best so far. A rating that is not a number makes that order matter.
    std::vector<SearchNodes::Entry>& rated = nodes.all();
    bool unordered = false;
    uint32_t highest = 0;
    for (uint32_t i = 0; i < rated.size(); ++i) {
        SearchNode& node = rated[i].node;
        node.rating = rateBeforeHeading(x, node);
        unordered |= std::isnan(node.rating) ||
                     (node.depth > 0 && (std::isnan(node.at.x - startAt.x) || std::isnan(node.at.y - startAt.y)));
        if (node.rating > rated[highest].node.rating) highest = i;
    }
    if (unordered) {
        for (auto& [n, node] : rated) node.rating = rateNode(node, node.rating, startAt, home);
        std::sort(rated.begin(), rated.end(),
                  [](const SearchNodes::Entry& a, const SearchNodes::Entry& b) { return a.cell < b.cell; });
    } else if (!rated.empty()) {
        // The turn only lowers a rating. Once the cell rated highest before
        // the turn has its full rating, a cell rated below that before its
        // turn can neither beat it nor tie with it: its turn is not needed.
        SearchNode& top = rated[highest].node;
        const float bar = rateNode(top, top.rating, startAt, home);
        top.rating = bar;
        for (uint32_t i = 0; i < rated.size(); ++i) {
            SearchNode& node = rated[i].node;
            if (i != highest && node.rating >= bar) node.rating = rateNode(node, node.rating, startAt, home);
        }
    }
    SearchWinner best;
    for (auto& [n, node] : rated) {
        if (!best.node || node.rating > best.node->rating ||
            (!unordered && node.rating == best.node->rating && n < best.cell)) {
            best.node = &node;
            best.cell = n;
        }
    }
    return best;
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
    // One reading of the thread's scratch: each reading of a thread-local
    // costs a call in a shared library, and the compiler would read its
    // address again after every call the search makes. A pointer read once
    // is a plain value.
    thread_local std::unique_ptr<SearchScratch> scratch;
    if (!scratch) scratch = std::make_unique<SearchScratch>();
    SearchScratch& work = *scratch;
    const BattleMap* map = currentMap;
    collectThreatList(*this, args.mode, origin, map, work);

    const uint32_t startCell = cellNumberAt(map, origin);
    const uint32_t aimCell = (!waypoints.empty() && waypoints.back().isCell) ? waypoints.back().cell : startCell;
    const uint32_t costClass = vehicle ? env.vehicleMobilityColumn(vehicle) : mobilityClass();
    const MapCell* start = mapCell(map, startCell);
    const bool holding = start && start->terrain == kBuildingStoreyTerrain && start->building && startCell == aimCell;
    const SearchContext x{*this, args, map, work.lanes, startCell, aimCell, holding, start ? start->building.get() : nullptr};
    const float home = float(env.homeDirection(tag.side) % 8) * (kPi / 4.0f);
    const SearchWinner found = searchBestCell(x, costClass, home, work);
    const uint32_t winner = found.cell;
    if (!found.node || winner == aimCell) return false;

    const bool hadWaypoints = !waypoints.empty();
    const uint32_t lastKind = hadWaypoints ? waypoints.back().kind : 0;
    bool keepFacing = args.keepFacing;
    if (hadWaypoints) {
        setStartDelay(0);
        keepFacing = false;
    }
    if (winner == startCell) return false;

    Waypoint w;
    if (args.plainMove || found.node->depth > 1) w.kind = 1;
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
