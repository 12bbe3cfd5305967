// The soldiers' questions about the battle's buildings and bridges: which one
// holds a point, the route nodes of storeys and decks, the searches across a
// storey's floor and along a deck, the doors, stairs and deck ends that join a
// cell to the next, and the node of a soldier's spot.
#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/battle.h"
#include "battle/queries/building_grid.h"
#include "battle/links/soldier_team_links.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "soldiers/soldier.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/buildings/interior_path_search.h"
#include "structures/routes/bridge_route_search.h"
#include "units/team/team.h"

namespace {

// The top two bits of a node tell what it lies on: 10 is a building's floor, 11 a bridge's deck. A
// key with the top bit clear is a ground tile.
constexpr uint32_t kStructureNodeBits = 0xC0000000u;
constexpr uint32_t kInteriorNodeTag = 0x80000000u;
constexpr uint32_t kDeckNodeTag = 0xC0000000u;

Building* structureBuildingOfIndex(uint32_t index) {
    const Battle* b = battleInstance;
    // Nodes and spots name structures by their place in the battle's list, so an index holds for
    // the current battle alone. One past the end gives null, which callers must check.
    return b && index < b->buildings.size() ? b->buildings[index] : nullptr;
}

Bridge* structureBridgeOfIndex(uint32_t index) {
    const Battle* b = battleInstance;
    return b && index < b->bridges.size() ? b->bridges[index] : nullptr;
}

RouteResult structureResultOf(RouteSearchResult r) {
    switch (r) {
        case RouteSearchResult::Found: return RouteResult::Found;
        case RouteSearchResult::Pending: return RouteResult::Paused;
        // Whatever is neither found nor paused counts as no route.
        default: return RouteResult::NoRoute;
    }
}

// The storey of a height in a building, clamped into its storeys.
int32_t structureStoreyAt(const Building& b, float z) {
    // The added quarter lifts a point in the top quarter of a storey to the next one, as on the
    // last steps of a stair. With a base of 10 and storeys of 3, z 12.25 gives 0.75 + 0.25 and so
    // storey 1, while z 12.2 stays in storey 0.
    const int32_t k = int32_t(std::floor((z - b.baseHeight()) / b.storeyHeight + 0.25f));
    // The inner max keeps the upper bound from falling to -1 in a building without storeys;
    // std::clamp needs its bounds in order.
    return std::clamp(k, 0, std::max(int32_t(b.storeys.size()) - 1, 0));
}

// The ground tile just outside a door: out from the house's middle through the
// door until the tile no longer lies in its footprint (3 m at most).
uint32_t structureTileOutside(const Building& b, const Vec3& door) {
    const Vec3 middle = b.WorldObject::position;
    float dx = door.x - middle.x, dy = door.y - middle.y;
    const float len = std::hypot(dx, dy);
    // A door right at the middle has no direction; dx and dy stay 0 and the tile remains the
    // door's own.
    if (len > 0.0f) dx /= len, dy /= len;
    int32_t tx = BattleMap::roundToTile(door.x), ty = BattleMap::roundToTile(door.y);
    // At most six steps of half a metre. If the tile is still in the footprint after the last,
    // that tile is used all the same.
    for (float step = 0.5f; step <= 3.0f && b.containsPoint(float(tx), float(ty)); step += 0.5f) {
        tx = BattleMap::roundToTile(door.x + dx * step);
        ty = BattleMap::roundToTile(door.y + dy * step);
    }
    // A step past the map's low edge is brought back to 0 before the tile is packed into a key.
    return tileKey(std::max(tx, 0), std::max(ty, 0));
}

// Height is left out and no root is taken, so the result serves for comparing distances, not as a
// length.
float structurePlaneDistanceSq(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

}  // namespace

// The searches are made with the first question that needs one.
struct LinkedSoldierWorld::StructureSearches {
    // The searches look a structure up by index whenever they need it and are given no pointer to
    // the battle's lists.
    InteriorPathSearch interior{[](uint32_t i) -> const Building* { return structureBuildingOfIndex(i); }};
    BridgeRouteSearch deck{[](uint32_t i) -> const Bridge* { return structureBridgeOfIndex(i); }};
    // One mark serves both searches, so at most one of them can be waiting to be continued, and it
    // says which.
    enum class Pending : uint8_t { None, Interior, Deck } pending = Pending::None;
};

float LinkedSoldierWorld::FigureGround::heightAt(float x, float y) const {
    return currentMap ? currentMap->groundHeightAt(x, y) : 0.0f;
}

float LinkedSoldierWorld::FigureGround::sampleSpacing() const {
    // Without a map the spacing is 1 and not 0, so dividing by it stays defined.
    return currentMap ? currentMap->ground().sampleSpacing() : 1.0f;
}

// The constructor and destructor are defined here, below StructureSearches, because destroying the
// owned searches needs the complete type.
LinkedSoldierWorld::LinkedSoldierWorld() = default;
LinkedSoldierWorld::~LinkedSoldierWorld() = default;

LinkedSoldierWorld::StructureSearches& LinkedSoldierWorld::structureSearches() const {
    if (!searches) searches = std::make_unique<StructureSearches>();
    return *searches;
}

// ---- Which structure holds a point ----

bool LinkedSoldierWorld::buildingAt(float x, float y, float z) const { return buildingAtPoint(Vec3(x, y, z)); }

bool LinkedSoldierWorld::bridgeAt(float x, float y, float z) const { return bridgeAtPoint(Vec3(x, y, z)); }

bool LinkedSoldierWorld::buildingWithin(const Vec3& point, float distance) const {
    return battleInstance && battleInstance->isBuildingWithin(point, distance);
}

Building* LinkedSoldierWorld::buildingAtPoint(const Vec3& p) const {
    const Battle* b = battleInstance;
    if (!b) return nullptr;
    // The list is kept per thread so that its memory is reused from one call to the next.
    thread_local std::vector<uint32_t> near;
    standingBuildingsNear(*b, AreaRect::around(p.x, p.y, 0.0f), near);
    for (const uint32_t i : near) {
        // These indices count in standingBuildings, not in the buildings list that nodes and saved
        // records use.
        Building* building = b->standingBuildings[i];
        Vec3 q = p;
        if (building->containsPointAtStorey(q, false)) return building;
    }
    return nullptr;
}

Bridge* LinkedSoldierWorld::bridgeAtPoint(const Vec3& p) const {
    const Battle* b = battleInstance;
    if (!b) return nullptr;
    for (Bridge* bridge : b->bridges) {
        // deckHeightAt writes the deck's height into the point, so it works on a copy and the
        // caller's height is left for the comparison. With the deck at 6, a man at 5.5 is on the
        // bridge and a man at 2 is under it.
        Vec3 q = p;
        if (bridge->deckHeightAt(q, false) && std::fabs(q.z - p.z) < 1.0f) return bridge;
    }
    return nullptr;
}

// ---- Places ----

StructurePlace LinkedSoldierWorld::placeAt(const Vec3& point) const {
    StructurePlace place;
    // Buildings are asked first, then bridges; a point that neither holds belongs to the ground.
    if (Building* b = buildingAtPoint(point)) {
        place.kind = StructurePlace::Kind::Building;
        place.building = b;
        place.storey = structureStoreyAt(*b, point.z);
        place.node = b->interiorNodeId(place.storey, point.x, point.y);
        // A building's storeys have consecutive cell numbers: with firstCell 40, storey 2 is cell
        // 42.
        place.cell = b->firstCell + uint32_t(place.storey);
        return place;
    }
    if (Bridge* r = bridgeAtPoint(point)) {
        place.kind = StructurePlace::Kind::Bridge;
        place.bridge = r;
        float lx = 0.0f, ly = 0.0f;
        r->worldToLocal(point, lx, ly);
        place.node = r->routeKey(lx + 0.5f, ly + 0.5f);
        // A negative firstCell counts as 0 here, so that it does not turn into a huge unsigned
        // cell number.
        place.cell = uint32_t(std::max(r->firstCell, 0) + r->cellAtLocal(lx, ly));
        return place;
    }
    const BattleMap* map = currentMap;
    int32_t tx = BattleMap::roundToTile(std::max(point.x, 0.0f)), ty = BattleMap::roundToTile(std::max(point.y, 0.0f));
    if (map) {
        // A point off the map takes the nearest edge tile: with rows of 200 tiles, x 250 becomes
        // tile 199. Without a map there is no upper edge to hold it to, and the cell is not set.
        tx = std::min(tx, map->tileRowLength - 1);
        ty = std::min(ty, map->tileRows - 1);
        place.cell = map->cellGrid.cellAtTile(tx, ty).number;
    }
    place.node = tileKey(tx, ty);
    return place;
}

StructurePlace LinkedSoldierWorld::placeOfNode(uint32_t node, Vec3& point) const {
    StructurePlace place;
    place.node = node;
    if ((node & kStructureNodeBits) == kInteriorNodeTag) {
        // A floor node holds the building in bits 18 to 29, x in 12 to 17, y in 6 to 11 and the
        // storey in 0 to 5. So 0x800C51C1 is building 3, x 5, y 7, storey 1. These shifts must
        // match the ones interiorNode packs with.
        Building* b = structureBuildingOfIndex((node >> 18) & 0xFFFu);
        if (b) {
            place.kind = StructurePlace::Kind::Building;
            place.building = b;
            place.storey = int32_t(node & 0x3Fu);
            place.cell = b->firstCell + uint32_t(place.storey);
            point = b->gridTransform(float((node >> 12) & 0x3Fu), float((node >> 6) & 0x3Fu),
                                     float(place.storey) * b->storeyHeight);
            return place;
        }
    } else if ((node & kStructureNodeBits) == kDeckNodeTag) {
        // A deck node holds the bridge in bits 20 to 29, x in 10 to 19 and y in 0 to 9: 0xC0201009
        // is bridge 2, x 4, y 9.
        Bridge* r = structureBridgeOfIndex((node >> 20) & 0x3FFu);
        if (r) {
            place.kind = StructurePlace::Kind::Bridge;
            place.bridge = r;
            const float lx = float((node >> 10) & 0x3FFu), ly = float(node & 0x3FFu);
            point = r->localToWorld(lx, ly);
            // Called for the height it writes into the point; its answer is not needed, as the
            // node already names the bridge.
            r->deckHeightAt(point, true);
            place.cell = uint32_t(std::max(r->firstCell, 0) + r->cellAtLocal(lx, ly));
            return place;
        }
    }
    unpackRouteKey(node, point);
    // A tile key holds no height, so it is read from the ground once x and y are known.
    point.z = groundHeight(point.x, point.y);
    if (const BattleMap* map = currentMap)
        place.cell = map->cellGrid.cellAtTile(BattleMap::roundToTile(point.x), BattleMap::roundToTile(point.y)).number;
    return place;
}

StructurePlace LinkedSoldierWorld::placeOfCell(uint32_t cellNumber) const {
    StructurePlace place;
    place.cell = cellNumber;
    const BattleMap* map = currentMap;
    // For a cell the map does not have, the place carries its number and nothing else; node and
    // kind keep their defaults.
    if (!map || cellNumber >= map->cellGrid.size()) return place;
    const MapCell& cell = map->cellGrid[cellNumber];
    if (cell.isStoreyCell()) {
        Building* b = structureBuildingOfIndex(cell.building->listIndex());
        if (!b) return place;
        place.kind = StructurePlace::Kind::Building;
        place.building = b;
        place.storey = int32_t(cell.buildingStorey());
        // A whole storey is stood for by the middle of its floor: a grid of 9 by 6 gives the node
        // at 4, 3.
        place.node = b->interiorNode(place.storey, b->gridSizeX / 2, b->gridSizeY / 2);
        return place;
    }
    if (cell.isBridgeCell()) {
        // Cells count bridges from 1, so 1 means the first in the list. A 0 would wrap to the
        // largest index and find no bridge.
        Bridge* r = structureBridgeOfIndex(uint32_t(cell.bridgeIndex) - 1);
        if (!r) return place;
        place.kind = StructurePlace::Kind::Bridge;
        place.bridge = r;
        place.node = r->routeKey(float(cell.refX), float(cell.refY));
        return place;
    }
    place.node = tileKey(cell.refX, cell.refY);
    return place;
}

// ---- Searches across a floor or a deck ----

RouteResult LinkedSoldierWorld::findStructurePath(uint32_t start, uint32_t goal, std::vector<uint32_t>& path,
                                                  const std::set<uint32_t>* blocked, uint32_t* budgetMs) {
    StructureSearches& s = structureSearches();
    // A new search gives up the paused one: from here on continueStructurePath can no longer go
    // back to it.
    s.pending = StructureSearches::Pending::None;
    RouteResult r = RouteResult::NoRoute;
    Battle* battle = battleInstance;
    // The start node alone chooses the search; the goal's tag is not looked at, so callers pass
    // two nodes of the same structure.
    if ((start & kStructureNodeBits) == kInteriorNodeTag) {
        if (battle) battle->activeSearchKind = kActiveInteriorSearch;
        r = structureResultOf(s.interior.find(start, goal, nullptr, false, &path, blocked, budgetMs));
        if (r == RouteResult::Paused) s.pending = StructureSearches::Pending::Interior;
    } else if ((start & kStructureNodeBits) == kDeckNodeTag) {
        if (battle) battle->activeSearchKind = kActiveDeckSearch;
        r = structureResultOf(s.deck.find(start, goal, nullptr, false, &path, blocked, budgetMs, nullptr));
        if (r == RouteResult::Paused) s.pending = StructureSearches::Pending::Deck;
    } else {
        // A start on the ground is not for these searches: the path is emptied and the answer is
        // NoRoute.
        path.clear();
    }
    return r;
}

RouteResult LinkedSoldierWorld::continueStructurePath(std::vector<uint32_t>& path, uint32_t* budgetMs) {
    StructureSearches& s = structureSearches();
    // With nothing paused this stays the answer and the path is left untouched.
    RouteResult r = RouteResult::NoRoute;
    if (s.pending == StructureSearches::Pending::Interior) r = structureResultOf(s.interior.resume(&path, budgetMs));
    else if (s.pending == StructureSearches::Pending::Deck) r = structureResultOf(s.deck.resume(&path, budgetMs));
    // The mark outlives the call only while the search is still paused, so a finished one is not
    // resumed again.
    if (r != RouteResult::Paused) s.pending = StructureSearches::Pending::None;
    return r;
}

bool LinkedSoldierWorld::structurePathPending() const {
    // Looks at the pointer itself rather than through structureSearches(), so that merely asking
    // does not create the searches.
    return searches && searches->pending != StructureSearches::Pending::None;
}

void LinkedSoldierWorld::restartStructurePath() {
    // Each call acts only if its own kind of search is paused, so at most one of the two restarts.
    restartStructureSearch(true);
    restartStructureSearch(false);
}

void LinkedSoldierWorld::restartStructureSearch(bool interior) {
    if (!searches) return;
    // The pending mark stays set, so the restarted search still goes on through
    // continueStructurePath.
    if (interior && searches->pending == StructureSearches::Pending::Interior) searches->interior.restart();
    else if (!interior && searches->pending == StructureSearches::Pending::Deck) searches->deck.restart();
}

// ---- Doors, stairs and deck ends ----

bool LinkedSoldierWorld::crossing(const StructurePlace& at, uint32_t to, uint32_t& leave, uint32_t& arrive) const {
    // On success leave is the node where the soldier quits the place he is at and arrive the node
    // where he enters the cell ahead. When the answer is false, neither is to be used.
    const BattleMap* map = currentMap;
    if (!map || to >= map->cellGrid.size()) return false;
    const StructurePlace ahead = placeOfCell(to);
    Vec3 atPoint;
    // Called for the point alone; the place it returns is already known.
    placeOfNode(at.node, atPoint);

    // The door of a storey whose opening leads to the cell `outside` (or, with
    // none, to any ground cell), nearest the point: its floor node and the tile
    // under it.
    auto nearestDoor = [&](const Building& b, int32_t storey, uint32_t outside, const Vec3& near, uint32_t& inNode,
                           uint32_t& outNode) {
        float best = std::numeric_limits<float>::max();
        bool found = false;
        for (int pass = 0; pass < 2 && !found; ++pass)
            for (const Building::Wall& w : b.storeys[size_t(storey)].walls)
                for (const Building::WallOpening& o : w.openings) {
                    if (o.kind == OpeningKind::Blocked || o.link < 0 || uint64_t(o.link) >= map->cellGrid.size()) continue;
                    const MapCell& linked = map->cellGrid[uint32_t(o.link)];
                    // Openings into another storey cell are passed over; transitionNodes answers
                    // for those.
                    if (linked.isStoreyCell()) continue;
                    // The first pass takes doors that open on the wanted cell. The second runs
                    // only if there were none and takes any ground door; best needs no reset,
                    // since nothing has lowered it by then.
                    if (pass == 0 && uint32_t(o.link) != outside) continue;
                    const Vec3 doorPoint = b.gridTransform(float(o.x), float(o.y), float(storey) * b.storeyHeight);
                    const float d = structurePlaneDistanceSq(doorPoint, near);
                    // Of two doors equally near, the one met first is kept.
                    if (d >= best) continue;
                    best = d;
                    found = true;
                    inNode = b.interiorNode(storey, o.x, o.y);
                    outNode = structureTileOutside(b, doorPoint);
                }
        return found;
    };

    if (at.kind == StructurePlace::Kind::Building) {
        Building& b = *at.building;
        if (ahead.kind == StructurePlace::Kind::Building && ahead.building == at.building) {
            // The stairs (the first attempt: no sideways shift).
            if (ahead.storey == at.storey) return false;
            return b.transitionNodes(leave, at.cell, to, &arrive, nullptr, 0);
        }
        if (ahead.kind == StructurePlace::Kind::Building) {
            // Through a door into the next house.
            return b.transitionNodes(leave, at.cell, to, &arrive, nullptr, 0);
        }
        // Out of the door toward the cell ahead.
        Vec3 toward;
        map->cellGrid[to].position(*map, toward);
        return nearestDoor(b, at.storey, to, toward, leave, arrive);
    }
    if (at.kind == StructurePlace::Kind::Bridge) {
        if (ahead.kind == StructurePlace::Kind::Bridge && ahead.bridge == at.bridge) return false;
        // Off the deck at the end nearer the cell ahead.
        const Bridge& r = *at.bridge;
        Vec3 toward;
        map->cellGrid[to].position(*map, toward);
        int32_t first = 0, last = 0;
        r.cellRange(first, last);
        int32_t nearest = -1;
        float best = std::numeric_limits<float>::max();
        // The range includes its last cell. The deck cell nearest the target cell marks the end to
        // leave by; on a tie the lower number wins.
        for (int32_t c = first; c <= last; ++c) {
            if (c < 0 || uint32_t(c) >= map->cellGrid.size()) continue;
            Vec3 p;
            map->cellGrid[uint32_t(c)].position(*map, p);
            const float d = structurePlaneDistanceSq(p, toward);
            if (d < best) best = d, nearest = c;
        }
        if (nearest < 0) return false;
        // routeKeysAt gives the deck node first and the node off the deck second, so a soldier
        // leaving passes leave, arrive, and one stepping on, further down, passes arrive, leave.
        r.routeKeysAt(false, map->cellGrid[uint32_t(nearest)], leave, arrive);
        return true;
    }
    // From the ground into a house by its door, or onto a deck over its end.
    if (ahead.kind == StructurePlace::Kind::Building)  // upper storeys too, where the ground reaches them
        return nearestDoor(*ahead.building, ahead.storey, at.cell, atPoint, arrive, leave);
    if (ahead.kind == StructurePlace::Kind::Bridge) {
        ahead.bridge->routeKeysAt(false, map->cellGrid[to], arrive, leave);
        return true;
    }
    // Two ground cells need no door or deck end between them, so there is no crossing to name.
    return false;
}

bool LinkedSoldierWorld::spotNode(const Team& team, const Soldier& s, uint32_t& node) const {
    auto it = std::find(team.soldiers.begin(), team.soldiers.end(), &s);
    if (it == team.soldiers.end()) return false;
    // A soldier's spot is the one with his own index in the team's member list, so the two lists
    // must keep the same order. There may be fewer spots than men, and those past the end have
    // none.
    const size_t i = size_t(it - team.soldiers.begin());
    if (i >= team.spots.size()) return false;
    const CellSpot& spot = team.spots[i];
    if (spot.score == CellSpot::kUnusable) return false;
    // What x and y mean depends on the spot: cells of the floor grid in a building, deck
    // coordinates on a bridge, map tiles otherwise. The building is asked first, and a negative
    // index means there is none.
    if (spot.building >= 0) {
        const Building* b = structureBuildingOfIndex(uint32_t(spot.building));
        if (!b) return false;
        node = b->interiorNode(spot.storey, spot.x, spot.y);
        return true;
    }
    if (spot.bridge >= 0) {
        const Bridge* r = structureBridgeOfIndex(uint32_t(spot.bridge));
        if (!r) return false;
        node = r->routeKey(float(spot.x), float(spot.y));
        return true;
    }
    node = tileKey(spot.x, spot.y);
    return true;
}
