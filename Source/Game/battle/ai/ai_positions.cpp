// Where a computer-controlled unit or obstacle stands: the cell a unit takes in
// an area, the cell of a mine, charge or fortification, and the group's start,
// which deploys its objects and units and orders its first moves.
#include <algorithm>
#include <cmath>
#include <map>

#include "battle/ai/ai_group.h"
#include "battle/ai/ai_task.h"
#include "battle/ai/ai_world.h"
#include "core/time/game_timer.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "units/force_member.h"
#include "units/unit.h"

namespace {

constexpr float kAiPositionPi = 3.14159265f;
// The eight neighbour steps: +x first, then counter-clockwise in 45 degree steps.
constexpr int32_t kAiNeighbourSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

Vec3 aiPositionOf(const BattleMap& map, const MapCell& cell) {
    Vec3 p;
    cell.position(map, p);
    return p;
}

Vec3 aiMapCentre(const BattleMap& map) { return Vec3(float(map.tileRowLength) / 2, float(map.tileRows) / 2, 0.0f); }

// The centroids of the opposing side's non-empty set-up zones, or the map centre.
std::vector<Vec3> aiEnemyPoints(const BattleMap& map, uint32_t side) {
    // Each side owns three zone keys, so side must be 0 or 1: side 0 reads keys 4 to 6, side 1
    // keys 1 to 3.
    std::vector<Vec3> out;
    const int32_t base = int32_t(1 - side) * 3;
    for (int32_t key = base + 1; key <= base + 3; ++key) {
        auto it = map.zones.find(key);
        if (it == map.zones.end() || it->second.cells.empty()) continue;
        Vec3 c;
        it->second.centroid(map, c);
        out.push_back(c);
    }
    if (out.empty()) out.push_back(aiMapCentre(map));
    return out;
}

// The side's own zone holding the cell: keys side x 3 + 1 .. + 3; none is the first.
int32_t aiOwnZone(const BattleMap& map, const MapCell& cell, uint32_t side) {
    // The key is forced into the side's range whatever the lookup answers: for side 1, 5 stays 5,
    // 2 becomes 4 and 8 becomes 6.
    int32_t key = map.zoneOfCell(cell, side);
    const int32_t base = int32_t(side) * 3;
    if (key > base) return std::min(key, base + 3);
    return base + 1;
}

Vec3 aiNearestEnemyPoint(const BattleMap& map, int32_t zoneKey, const std::vector<Vec3>& enemies) {
    auto it = map.zones.find(zoneKey);
    if (it == map.zones.end() || it->second.cells.empty() || enemies.empty()) return aiMapCentre(map);
    Vec3 c;
    it->second.centroid(map, c);
    float best = 99999.0f;
    Vec3 out = aiMapCentre(map);
    for (const Vec3& e : enemies) {
        const float d = (e - c).length();
        if (d < best) {
            best = d;
            out = e;
        }
    }
    return out;
}

// The placement area: the step's destination within the own zone, the zone
// alone in a purchase battle, or nothing.
bool aiPlacementArea(const BattleMap& map, const CellSet& destination, int32_t zoneKey, bool purchase, CellSet& out) {
    // Answers false with out empty when nothing can be placed, as when the destination lies wholly
    // outside the own zone. Only a missing or empty zone lets the destination count whole.
    auto it = map.zones.find(zoneKey);
    const CellSet* zone = it == map.zones.end() ? nullptr : &it->second;
    const bool zoneEmpty = !zone || zone->cells.empty();
    out.cells.clear();
    if (!destination.cells.empty()) {
        if (zoneEmpty) {
            out = destination;
            return true;
        }
        for (const auto& c : destination.cells)
            if (zone->cells.count(c)) out.cells.insert(c);
        return !out.cells.empty();
    }
    if (!purchase || zoneEmpty) return false;
    out = *zone;
    return true;
}

// A cell also counts as adjacent to itself. Bridge and storey cells have no neighbours here, so
// units may stand side by side on them even under the strict test.
bool aiAdjacentCells(const MapCell& a, const MapCell& b) {
    if (a.isBridgeCell() || b.isBridgeCell() || a.isStoreyCell() || b.isStoreyCell()) return false;
    return std::abs(int32_t(a.cellX) - int32_t(b.cellX)) < 2 && std::abs(int32_t(a.cellY) - int32_t(b.cellY)) < 2;
}

}  // namespace

// A member holds the cell it was deployed to during placement phase 1, its destination and the
// cell it stands on. Strict adds the neighbours of the last two, which keeps members a cell apart.
bool AiGroupMember::claimsCell(const AiWorld& world, const MapCell& cell, bool strict) const {
    if (!unit) return false;
    if (world.phasePlacement() == 1 && deployedCell == &cell) return true;
    if (destination == &cell || (strict && destination && aiAdjacentCells(cell, *destination))) return true;
    const BattleMap* map = const_cast<AiWorld&>(world).map();
    const uint32_t at = world.cellOf(*unit);
    if (!map || at >= map->cellGrid.size()) return false;
    const MapCell& here = map->cellGrid[at];
    return &here == &cell || (strict && aiAdjacentCells(cell, here));
}

// Turns each area cell into one candidate, perhaps a split half, storey or bridge deck instead,
// then tries them by cover and chance. Null means there is no map or no candidate the unit can
// enter.
MapCell* AiGroup::pickMemberCell(const CellSet& area, const Unit& unit, const Vec3* ref) {
    BattleMap* map = world.map();
    if (!map) return nullptr;
    const bool rides = world.vehicleOf(unit) != nullptr;
    const uint32_t mobility = world.mobilityClass(unit);
    const int32_t costLimit = world.vehicleCostLimit(unit);
    std::multimap<int32_t, MapCell*> candidates;
    for (const auto& [x, y] : area.cells) {
        const int32_t tx = 8 * x + 4, ty = 8 * y + 4;
        if (!map->tileInside(tx, ty)) continue;
        MapCell* cell = &map->cellGrid.cellAtTile(tx, ty);
        if (ref && cell->isSplit() && uint32_t(cell->alternate) < map->cellGrid.size()) {
            // The half that lies away from the reference point.
            MapCell& other = map->cellGrid[uint32_t(cell->alternate)];
            const Vec3 here = aiPositionOf(*map, *cell);
            const float a = aiBearing(here, *ref);
            const float b = aiBearing(aiPositionOf(*map, other), here);
            // Bearings can straddle the wrap: 170 and -170 degrees differ by -340, which the loops
            // bring to 20. Less than a quarter turn means the other half lies behind this one as
            // seen from the reference point.
            float d = b - a;
            while (d > kAiPositionPi) d -= 2 * kAiPositionPi;
            while (d < -kAiPositionPi) d += 2 * kAiPositionPi;
            if (std::fabs(d) < kAiPositionPi / 2) cell = &other;
        }
        const Vec3 centre(float(tx) + 0.5f, float(ty) + 0.5f, 0.0f);
        // Eight points two tiles off the centre come before the centre itself, so a building
        // covering only part of the cell is found too. The first building or bridge hit ends the
        // search.
        for (int32_t probe = 0; probe < 9; ++probe) {
            const Vec3 p = probe < 8 ? centre + Vec3(2.0f * float(kAiNeighbourSteps[probe][0]),
                                                     2.0f * float(kAiNeighbourSteps[probe][1]), 0.0f)
                                     : centre;
            const AiBuilding b = world.buildingAt(p);
            if (b.id) {
                const int32_t n = b.storeys;
                const int32_t top = n > b.limit ? n - 1 : n;
                int32_t storey = 0;
                switch (step.buildingOccupation) {
                    case 0: storey = n - 1; break;
                    case 1:
                        // High, but not always the highest: top 5 gives storey 4 or 3, top 8 gives
                        // 7, 6 or 5.
                        if (top > 3)
                            storey = top - 1 - int32_t(world.random01() * (top <= 6 ? 2.0f : 3.0f));
                        else
                            storey = top - 1;
                        break;
                    case 3: storey = top < 2 ? 0 : (world.random01() < 0.2f ? 1 : 0); break;
                    default: {
                        const int32_t range = int32_t(world.random01() * 3.0f) == 0 ? n : top;
                        storey = int32_t(world.random01() * float(range));
                        break;
                    }
                }
                // The clamp turns the -1 of a building without storeys into 0. If the storey has
                // no cell, the cell chosen before stays.
                if (MapCell* s = world.storeyCell(b.id, std::clamp(storey, 0, std::max(0, n - 1)))) cell = s;
                break;
            }
            float deck = 0.0f;
            MapCell* deckCell = nullptr;
            if (world.bridgeAt(Vec3(p.x, p.y, 9999.0f), deck, deckCell)) {
                if (step.buildingOccupation != 3 && deckCell) cell = deckCell;
                break;
            }
        }
        // The lowest key is tried first: a cell without cover gets 0 to 24, while a cover factor
        // of 0.5 gives -45 to -21 and so wins. A factor of 0.2 gives -18 to 6 and can lose.
        const int32_t key = int32_t(float(int32_t(world.random01() * 25.0f)) - 90.0f * cell->coverFactor(*map));
        candidates.emplace(key, cell);
    }
    MapCell* fallback = nullptr;
    // Claims loosen pass by pass: first claimed cells and their neighbours are refused, then
    // claimed cells only, then only those claimed by another vehicle when this unit rides too, and
    // last none.
    for (int32_t pass = 0; pass < 4; ++pass) {
        for (const auto& [key, cell] : candidates) {
            if (!world.canEnterCell(unit, cell->number)) continue;
            bool rejected = false;
            if (pass < 3) {
                for (const AiGroupMember& m : members) {
                    if (m.unit == &unit || !m.claimsCell(world, *cell, pass == 0)) continue;
                    if (pass < 2 || (rides && m.unit && world.vehicleOf(*m.unit))) {
                        rejected = true;
                        break;
                    }
                }
            }
            if (!rejected && rides && !cell->isStoreyCell() && !cell->isBridgeCell()) {
                const bool onMap = map->tileInside(cell->refX, cell->refY);
                rejected = !onMap || tileMovementCost(map->tile(cell->refX, cell->refY), mobility) > costLimit;
            }
            if (!rejected) return cell;
            // The first enterable cell refused, so the one with the best key. It is returned when
            // even the last pass fails, which happens to a vehicle with nothing but costly terrain
            // to choose from.
            if (!fallback) fallback = cell;
        }
    }
    return fallback;
}

MapCell* AiGroup::pickForceObjectCell(const CellSet& area, const Vec3& enemy, const std::vector<ForceMember*>& placed,
                                      ForceMember& object) {
    BattleMap* map = world.map();
    if (!map) return nullptr;
    std::map<std::pair<int32_t, int32_t>, int32_t> candidates;
    for (const auto& [x, y] : area.cells) {
        Vec3 p(8.0f * float(x) + 4.0f, 8.0f * float(y) + 4.0f, 0.0f);
        if (!map->tileInside(8 * x + 4, 8 * y + 4)) continue;
        map->placeOnSurface(p);
        if (!object.canPlaceAt(p)) continue;
        int32_t score = int32_t(world.random01() * 22.0f);
        if (object.isObstacleKind()) {
            // Obstacles lean towards the enemy: 100 tiles of distance cost 3 points, against a
            // random spread of 0 to 21.
            const float d = std::hypot(p.x - enemy.x, p.y - enemy.y);
            score = int32_t(float(score) - 0.03f * d);
        }
        candidates[{x, y}] = score;
    }
    if (candidates.empty()) return nullptr;
    const int32_t ownKind = world.fortificationKind(object);
    for (ForceMember* other : placed) {
        if (!other) continue;
        const uint32_t cellNumber = other->cell();
        if (cellNumber >= map->cellGrid.size()) continue;
        const MapCell& c = map->cellGrid[cellNumber];
        const int32_t px = c.cellX, py = c.cellY;
        auto adjust = [&](int32_t x, int32_t y, int32_t by) {
            auto it = candidates.find({x, y});
            if (it != candidates.end()) it->second += by;
        };
        adjust(px, py, -9999);
        const int32_t otherKind = world.fortificationKind(*other);
        if (ownKind < 0 || otherKind < 0) continue;
        Vec3 at;
        other->position(at, false);
        // (ax, ay) steps from the other work towards the enemy; (bx, by) lies two octants further,
        // a quarter turn, and so runs along the front.
        const uint32_t o = octantOfVector(int32_t(enemy.x - at.x), int32_t(enemy.y - at.y)) & 7u;
        const int32_t ax = kAiNeighbourSteps[o][0], ay = kAiNeighbourSteps[o][1];
        const int32_t bx = kAiNeighbourSteps[(o + 2) & 7u][0], by = kAiNeighbourSteps[(o + 2) & 7u][1];
        // Works should not stand in front of or behind each other. With the enemy towards +x and a
        // work at (10, 10), the cells (11, 9) to (11, 11) lose 50, and those three cells out lose
        // 15.
        const int32_t losses[3] = {50, 30, 15};
        for (int32_t s : {-1, 1}) {
            for (int32_t k = 1; k <= 3; ++k) {
                const int32_t x = px + k * s * ax, y = py + k * s * ay;
                adjust(x, y, -losses[k - 1]);
                adjust(x + bx, y + by, -losses[k - 1]);
                adjust(x - bx, y - by, -losses[k - 1]);
            }
            // Cells beside a work of the same kind gain instead, so that lines form: a line factor
            // of 1 adds 25, more than the random spread can.
            if (ownKind == otherKind)
                adjust(px + s * bx, py + s * by, int32_t(25.0f * world.fortificationLineFactor(ownKind)));
        }
    }
    auto best = candidates.begin();
    for (auto it = candidates.begin(); it != candidates.end(); ++it)
        if (it->second > best->second) best = it;
    return &map->cellGrid.cellAtTile(8 * best->first.first + 4, 8 * best->first.second + 4);
}

// Runs once per group: replanStamp is set before the map is checked, so a call without a map uses
// up the start too. Objects are placed before units.
void AiGroup::start() {
    if (replanStamp != 0) return;
    replanStamp = 1;
    BattleMap* map = world.map();
    if (!map) return;
    const std::vector<Vec3> enemies = aiEnemyPoints(*map, side);
    refreshMembers();
    const bool purchase = world.purchaseBattle();

    // Sorting a copy leaves forceObjects in its order. Equal kinds follow each other, so each work
    // can line up with those of its kind just handled.
    std::vector<ForceMember*> objects = forceObjects;
    std::sort(objects.begin(), objects.end(), [&](ForceMember* a, ForceMember* b) {
        if (a->isObstacleKind() != b->isObstacleKind()) return a->isObstacleKind();
        if (a->kindCode() != b->kindCode()) return a->kindCode() < b->kindCode();
        return world.fortificationKind(*a) < world.fortificationKind(*b);
    });
    std::vector<ForceMember*> handled;
    for (ForceMember* object : objects) {
        Vec3 at;
        object->position(at, false);
        if (at.x < 0 || at.y < 0 || at.x >= float(map->tileRowLength) || at.y >= float(map->tileRows)) continue;
        const MapCell& cell = map->cellGrid.cellAtTile(int32_t(at.x + 0.5f), int32_t(at.y + 0.5f));
        const int32_t zone = aiOwnZone(*map, cell, side);
        const Vec3 enemy = aiNearestEnemyPoint(*map, zone, enemies);
        CellSet area;
        // Without an area or a cell the object stays where it is, but it still joins handled, so
        // later objects keep clear of it.
        if (aiPlacementArea(*map, step.destination, zone, purchase, area))
            if (MapCell* chosen = pickForceObjectCell(area, enemy, handled, *object)) {
                if (purchase) object->faceTowards(enemy, false);
                object->placeAt(aiPositionOf(*map, *chosen), true);
            }
        handled.push_back(object);
    }

    for (AiGroupMember& m : members) {
        if (!m.unit) continue;
        Unit& u = *m.unit;
        const Vehicle* v = world.vehicleOf(u);
        if (v && !world.controls(v, &u, false)) continue;
        if (world.memberCount(u, false) == 0) continue;
        const Vec3 leader = world.leaderPosition(u);
        const int32_t tx = int32_t(leader.x + 0.5f), ty = int32_t(leader.y + 0.5f);
        if (!map->tileInside(tx, ty)) continue;
        const int32_t zone = aiOwnZone(*map, map->cellGrid.cellAtTile(tx, ty), side);
        const Vec3 enemy = aiNearestEnemyPoint(*map, zone, enemies);
        Vec3 ref = enemy;
        // Outside a purchase battle the unit's own heading picks the half of a split cell. A point
        // 99999 tiles ahead keeps the bearing near that heading from any cell tested.
        if (!purchase) {
            const float h = world.heading(u);
            ref = Vec3(leader.x + 99999.0f * std::cos(h), leader.y + 99999.0f * std::sin(h), leader.z);
        }
        CellSet area;
        MapCell* chosen = nullptr;
        if (aiPlacementArea(*map, step.destination, zone, purchase, area)) chosen = pickMemberCell(area, u, &ref);
        if (chosen) {
            const Vec3 p = aiPositionOf(*map, *chosen);
            world.placeUnit(u, p, purchase ? aiBearing(p, enemy) : -1.0f);
        }
        memberArrived(m);
        // Set inside the loop so that claimsCell keeps later members off this cell during phase 1;
        // null when no cell was found.
        m.deployedCell = chosen;
    }

    // In the turn modes the first moves are ordered before the first turn is computed.
    if ((world.playMode() | 4u) != 4u && !noMoreSteps && isReadyForNextStep()) {
        bool removed = false;
        // The popped step overwrites the one the placement above worked from, so this must come
        // last. stepIndex counts only steps really taken.
        noMoreSteps = world.planQueues().popNext(side, groupNumber, step, removed);
        if (removed) ++stepIndex;
        assignDestinations();
        launchMoveTasks();
        TimerQueue* queue = world.timerQueue();
        // The move tasks are run to their end here. With the timer queue missing or empty nothing
        // else would complete them, so they are marked done to let the loop end.
        while (tasksRunning) {
            if (queue && !queue->queuedTasks().empty()) queue->runFor(50);
            else
                for (auto& t : tasks) t->done = true;  // nothing left to run them
            finishMoveTasks();
        }
    }
}
