// Where each soldier of a team stands in its destination cell: a tile of his
// own that suits the team's facing, keeps the soldiers apart and off tiles
// other units hold, gives a crew-served weapon room and level ground, and
// leaves soldiers already standing in the cell where they are.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "map/terrain/terrain_types.h"
#include "units/team/team.h"
#include "units/team/team_map_access.h"
#include "units/team/team_states.h"
#include "units/unit_environment.h"

namespace {
// The top two bits of a node key tell its kind: 10 is a building interior, 11 a bridge deck, and
// the rest are ground tiles.
constexpr uint32_t kInteriorNodeBits = 0x80000000u;
constexpr uint32_t kDeckNodeBits = 0xC0000000u;
constexpr uint32_t kNoCrewRoleSpot = 99;
// Large enough to outweigh ordinary scores, so that bestSpotIndex is forced toward a spot or away
// from it.
constexpr int32_t kSpotPicked = 9999;
constexpr int32_t kSpotDropped = -9999;
constexpr float kPiSpots = std::numbers::pi_v<float>;

// A route node's surface point as a spot; the score stays as it was.
void decodeRouteNode(uint32_t key, CellSpot& out) {
    out.building = -1;
    out.bridge = -1;
    out.storey = 0;
    if ((key & 0xC0000000u) == kDeckNodeBits) {
        out.bridge = int32_t((key >> 20) & 0x3FFu);
        out.x = int32_t((key >> 10) & 0x3FFu);
        out.y = int32_t(key & 0x3FFu);
    } else if ((key & 0xC0000000u) == kInteriorNodeBits) {
        // Twelve bits of building, then six each of x, y and storey. Key 0x800420C1 gives building
        // 1, x 2, y 3, storey 1.
        out.building = int32_t((key >> 18) & 0xFFFu);
        out.x = int32_t((key >> 12) & 0x3Fu);
        out.y = int32_t((key >> 6) & 0x3Fu);
        out.storey = int32_t(key & 0x3Fu);
    } else {
        out.x = tileKeyX(key);
        out.y = tileKeyY(key);
    }
}

// Tiles near a taken one are less good the nearer they are: 6 less right on
// it, nothing from 3 tiles away.
void crowdSpot(CellSpot& c, int32_t x, int32_t y) {
    const double dx = double(c.x - x), dy = double(c.y - y);
    const double d2 = dx * dx + dy * dy;
    if (d2 >= 9.0) return;
    // One tile away costs about 4 and two tiles about 2. The result is cut to a whole number: a
    // score of 10 beside a diagonal neighbour becomes 6.83 and is stored as 6.
    c.score = int32_t(double(c.score) + (std::sqrt(d2) / -3.0 + 1.0) * -6.0);
}

void crowdSpots(std::vector<CellSpot>& list, int32_t x, int32_t y) {
    for (CellSpot& c : list) crowdSpot(c, x, y);
}

// Equal scores go to the earlier entry. An empty list also yields 0, so callers must check for one
// before using the index.
size_t bestSpotIndex(const std::vector<CellSpot>& list) {
    size_t best = 0;
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i].score > list[best].score) best = i;
    return best;
}

float wrapTwoPi(float a) {
    a = std::fmod(a, 2.0f * kPiSpots);
    // fmod keeps the sign of its input, so a quarter turn to the right, -pi/2, has to be lifted to
    // 3pi/2.
    if (a < 0.0f) a += 2.0f * kPiSpots;
    return a;
}
}  // namespace

uint32_t TeamWorld::routeNodeIdAt(const Vec3& p) const {
    // A point off the map stands on its edge tile: a negative tile would wrap
    // into the building and bridge keys.
    int32_t tx = BattleMap::roundToTile(std::max(p.x, 0.0f)), ty = BattleMap::roundToTile(std::max(p.y, 0.0f));
    if (const BattleMap* m = map()) {
        // The last valid tile is one below the row length: on a map 400 tiles wide, x stops at
        // 399.
        tx = std::min(tx, std::max(m->tileRowLength - 1, 0));
        ty = std::min(ty, std::max(m->tileRows - 1, 0));
    }
    return tileKey(tx, ty);
}

// Turns the team toward the weighted mean position of its valid contacts. Without any it uses
// remembered sightings, and without those the middle of the map.
int32_t Team::threatOctant() const {
    Vec3 at;
    centroid(at);
    double weights = 0.0, sx = 0.0, sy = 0.0;
    for (Combatant* c : contacts) {
        if (!c || !c->isTargetFor(tag.side, false, 2)) continue;
        const Vec3 p = c->position();
        const double d = std::sqrt(double(p.x - at.x) * (p.x - at.x) + double(p.y - at.y) * (p.y - at.y) +
                                   double(p.z - at.z) * (p.z - at.z));
        // Full weight up to a distance of 20, then falling with distance: a contact at 40 counts
        // half. This also avoids a division by zero for one standing on the centroid.
        const double w = d <= 20.0 ? 1.0 : 20.0 / d;
        weights += w;
        sx += w * p.x;
        sy += w * p.y;
    }
    // Each weight added is above zero, so a sum of exactly zero means that no contact counted.
    if (weights == 0.0) {
        const uint32_t now = periodicTimerNow();
        for (const auto& [contact, seen] : sightings) {
            (void)contact;
            const Vec3& p = seen.position;
            const double d = std::sqrt(double(p.x - at.x) * (p.x - at.x) + double(p.y - at.y) * (p.y - at.y) +
                                       double(p.z - at.z) * (p.z - at.z));
            double w = d <= 20.0 ? 1.0 : 20.0 / d;
            const uint32_t age = now - seen.time;
            // Sightings older than ten seconds fade: one 20000 ms old keeps half its weight. The
            // factor is 1 at 10000 ms, so there is no jump at the limit.
            if (age >= 10001) w *= 10000.0 / double(age);
            weights += w;
            sx += w * p.x;
            sy += w * p.y;
        }
    }
    double dx, dy;
    if (weights != 0.0) {
        dx = sx / weights - at.x;
        dy = sy / weights - at.y;
    } else {
        const BattleMap* map = teamMoveMap();
        const double w = map ? double(map->tileRowLength) : double(unitEnv().mapWidth());
        const double h = map ? double(map->tileRows) : double(unitEnv().mapHeight());
        dx = w / 2.0 - at.x;
        dy = h / 2.0 - at.y;
    }
    // The scaling keeps fractions when the vector becomes whole numbers: 0.5 turns into 50000. A
    // zero vector has no direction, so it is given y = 1.
    const int32_t ix = int32_t(dx * 100000.0), iy = int32_t(dy * 100000.0);
    return int32_t(octantOfVector(ix, (ix == 0 && iy == 0) ? 1 : iy));
}

namespace {
// The facing octant of a team without an ordered facing whose squad (or
// itself) has waypoints: from where the route ends toward what its latest
// command aims at, else along the route's last leg.
int32_t octantFromWaypoints(Unit& owner) {
    const std::vector<Waypoint>& wps = owner.waypoints;
    // The list must not be empty, since its last element is read next; assignSpots checks this
    // before calling.
    const size_t n = wps.size();
    const Waypoint& last = wps.back();
    Vec3 r = last.isCell ? teamMoveCellCentre(last.cell) : owner.waypointPosition(wps[n >= 2 ? n - 2 : 0]);
    const UnitCommand* cmd = &owner.command;
    // Walks back from the newest waypoint to the first command that is not a keep. If all are
    // keeps, the owner's standing command applies.
    for (size_t i = n; i > 0; --i)
        if (wps[i - 1].command.kind != kCommandKeep) {
            cmd = &wps[i - 1].command;
            break;
        }
    Vec3 t;
    // A command that aims at no point leaves the last leg to give the direction; with a single
    // waypoint that leg starts at the owner's own cell.
    if (!cmd->targetPosition(r, t)) {
        t = owner.waypointPosition(last);
        r = n >= 2 ? owner.waypointPosition(wps[n - 2]) : teamMoveCellCentre(owner.cell());
    }
    float a = 0.0f;
    if (t.x != r.x || t.y != r.y) a = wrapTwoPi(std::atan2(t.y - r.y, t.x - r.x));
    return int32_t(octantOfAngle(a));
}
}  // namespace

// Fills spots, which runs parallel to soldiers, for the cell at the end of the route. It gathers
// the nodes already taken, settles a facing, has the map score the cell's tiles, and then lets the
// soldiers pick one after another, each pick lowering the score of the tiles around it. With
// single set only that soldier's entry is chosen anew.
void Team::assignSpots(bool squadContext, bool replaceAll, Soldier* single, bool nearSoldier) {
    if (soldiers.empty() || route.empty()) return;
    BattleMap* map = teamMoveMap();
    const uint32_t destNumber = route.back();
    const MapCell* dest = teamMoveCell(destNumber);
    if (!map || !dest) return;
    TeamWorld& world = teamWorld();

    std::set<uint32_t> occupied;
    const Unit* ownUnit = single ? nullptr : squadContext ? static_cast<const Unit*>(parentSquad ? static_cast<const Unit*>(parentSquad) : this) : this;
    world.collectOccupiedNodes(destNumber, single, ownUnit, occupied);
    if (parentSquad) {
        std::vector<Team*> teams;
        world.squadTeams(parentSquad, teams);
        for (Team* t : teams) {
            if (!t) continue;
            if (squadContext) {
                // Teams earlier in the squad's list have first choice: their assigned spots are
                // taken, while this team and those after it are not counted. Outside the squad
                // context the other teams count by where their soldiers stand now.
                if (t == this) break;
                t->addAssignedSpots(occupied);
            } else if (t != this) {
                for (Soldier* s : t->soldiers) occupied.insert(world.soldierRouteNodeId(s));
            }
        }
    }

    int32_t octant = 0;
    bool fromThreat = false;
    Unit* owner = squadOrSelf();
    // An ordered facing goes first, then the waypoints of the squad or team, and last the threat;
    // -1 means that no facing was ordered.
    if (orderedFacing != -1.0f) octant = int32_t(octantOfAngle(orderedFacing));
    else if (owner && !owner->waypoints.empty()) octant = octantFromWaypoints(*owner);
    else {
        octant = threatOctant();
        fromThreat = true;
    }

    uint32_t ownNode = 0;
    const uint32_t* ownKey = nullptr;
    Vec3 nearPoint;
    const Vec3* near = nullptr;
    bool exclusive = false;
    const bool crowded = !single || nearSoldier;
    if (single && nearSoldier) {
        if (dest->isStoreyCell()) {
            ownNode = world.soldierRouteNodeId(single);
            ownKey = &ownNode;
        }
        exclusive = true;
        nearPoint = unitEnv().soldierFacts(single).position;
        near = &nearPoint;
    }
    std::vector<CellSpot> list;
    map->listCellSpots(ownKey, *dest, &occupied, uint32_t(octant), exclusive, mobilityClass(), near, list);
    // Tiles no one may stand on (water too deep, walls, building ground) are
    // no candidates at all: with every usable tile given out, the last one is
    // shared rather than a soldier sent into a wall.
    std::erase_if(list, [](const CellSpot& c) { return c.score <= CellSpot::kUnusable && c.building < 0 && c.bridge < 0; });
    if (crowded)
        for (uint32_t node : occupied) {
            CellSpot at;
            decodeRouteNode(node, at);
            crowdSpots(list, at.x, at.y);
        }
    if (single && !nearSoldier && !list.empty()) {
        const double n = double(list.size());
        // The smaller of two draws favours the front of the list: with ten spots, draws of 0.7 and
        // 0.3 give index 3. The clamp below keeps the index inside the list.
        const size_t r = std::min(size_t(unitUniformDraw() * n), size_t(unitUniformDraw() * n));
        size_t k = std::min(r, list.size() - 1);
        while (k > 0 && list[0].score > list[k].score + 30) --k;
        // The order of these two writes matters: when k is 0 the same spot is first dropped and
        // then picked, and must end as picked.
        list[0].score = kSpotDropped;
        list[k].score = kSpotPicked;
    }

    std::vector<size_t> order;
    if (single) {
        auto it = std::find(soldiers.begin(), soldiers.end(), single);
        order.push_back(it == soldiers.end() ? 0 : size_t(it - soldiers.begin()));
    } else {
        // The order of choice. Soldiers with weapons that need room, crew role 0 and men out of
        // action come first, while the list is still full; then those without a crew role, then
        // the remaining crew.
        std::vector<size_t> groups[3];
        for (size_t i = 0; i < soldiers.size(); ++i) {
            const SoldierFacts f = unitEnv().soldierFacts(soldiers[i]);
            if (!f.inAction || f.crewRole == 0 || f.hasCrewServedWeapon || f.firstWeaponNeedsAssistant)
                groups[0].push_back(i);
            else if (f.crewRole == kNoCrewRoleSpot && !f.servedObject)
                groups[1].push_back(i);
            else
                groups[2].push_back(i);
        }
        for (auto& g : groups) order.insert(order.end(), g.begin(), g.end());
    }
    // Resizing keeps the entries already there, so placing a single soldier leaves the other men's
    // spots as they were.
    spots.resize(soldiers.size());

    for (size_t i : order) {
        Soldier* s = soldiers[i];
        const SoldierFacts f = unitEnv().soldierFacts(s);
        CellSpot& mine = spots[i];
        const uint32_t node = world.soldierRouteNodeId(s);
        const bool interiorNode = (node & 0xC0000000u) == kInteriorNodeBits;
        // Men out of action keep their present node. Unless all are to be replaced, so do men
        // already in the cell; one inside a building stays only when the facing came from the
        // threat, and otherwise picks again to suit the given facing.
        if (!f.inAction || (!replaceAll && f.cell == destNumber && (!interiorNode || fromThreat))) {
            decodeRouteNode(node, mine);
            continue;
        }
        if (list.empty()) continue;
        const bool weapon = f.hasCrewServedWeapon || f.firstWeaponNeedsAssistant;
        if (weapon && !dest->isStoreyCell() && !dest->isBridgeCell()) {
            Weapon* w = world.crewServedWeaponOf(s);
            // The half-width of the square a weapon needs: 2 means 5 by 5 tiles for one that
            // cannot be lifted, 1 means 3 by 3.
            const int32_t h = (w && f.hasCrewServedWeapon && !world.crewWeaponFacts(w).liftable) ? 2 : 1;
            const int32_t penalty = (h == 2 && dest->building) ? 9999 : 1999;
            const float a = float(octant) * (kPiSpots / 4.0f);
            // The weapon's demands are weighed on a copy, so its penalties do not spoil the list
            // for the soldiers who choose later.
            std::vector<CellSpot> weighed = list;
            for (CellSpot& c : weighed) {
                bool outside = false;
                for (int32_t y = c.y - h; y <= c.y + h && !outside; ++y)
                    for (int32_t x = c.x - h; x <= c.x + h && !outside; ++x)
                        outside = !map->tileInside(x, y) || map->cellGrid.cellAtTile(x, y).number != destNumber;
                if (outside) c.score -= penalty;
                // Compares the ground one tile ahead in the facing direction with the ground at
                // the spot. A step of 0.25 costs 10 points, one of 1 or more costs 40, and up to
                // 0.1 is free.
                const float dh = std::fabs(map->groundHeightAt(float(c.x) + std::cos(a), float(c.y) + std::sin(a)) -
                                           map->groundHeightAt(float(c.x), float(c.y)));
                if (dh > 0.1f) c.score = int32_t(float(c.score) - 40.0f * std::min(1.0f, dh));
            }
            const CellSpot& best = weighed[bestSpotIndex(weighed)];
            // Carries the choice back to the real list by its coordinates; the added score makes
            // the common pick below settle on it.
            for (CellSpot& c : list)
                if (c.x == best.x && c.y == best.y) c.score += kSpotPicked;
        }
        const size_t pick = bestSpotIndex(list);
        mine = list[pick];
        // The last spot is never removed, so soldiers beyond the number of usable tiles share it.
        if (list.size() > 1) list.erase(list.begin() + std::ptrdiff_t(pick));
        crowdSpots(list, mine.x, mine.y);
    }
}

Vec3 Team::spotPoint(const CellSpot& spot, uint32_t c) const {
    Vec3 p;
    // If the world cannot give a point for an interior or deck spot, the ground height at its x
    // and y is used instead.
    if ((spot.building >= 0 || spot.bridge >= 0) && teamWorld().interiorSpotPoint(spot, c, p)) return p;
    const float x = float(spot.x), y = float(spot.y);
    const BattleMap* map = teamMoveMap();
    return Vec3(x, y, map ? map->groundHeightAt(x, y) : unitEnv().groundHeight(x, y));
}

void Team::spotForSoldier(Soldier* s, uint32_t c, bool nearSoldier, Vec3& out) {
    // assignSpots reads its destination from the end of the route, so the cell is lent to the
    // route for the call and taken off again afterwards.
    route.push_back(c);
    assignSpots(false, true, s, nearSoldier);
    route.pop_back();
    auto it = std::find(soldiers.begin(), soldiers.end(), s);
    const size_t i = it == soldiers.end() ? 0 : size_t(it - soldiers.begin());
    if (i < spots.size()) out = spotPoint(spots[i], c);
}

void Team::spotOf(Soldier* s, CellSpot& out) const {
    auto it = std::find(soldiers.begin(), soldiers.end(), s);
    const size_t i = it == soldiers.end() ? 0 : size_t(it - soldiers.begin());
    out = i < spots.size() ? spots[i] : CellSpot{};
}

void Team::addAssignedSpots(std::set<uint32_t>& out) const {
    const int32_t s = GameEntity::state;
    // Only in these three states do the spots count as claims; in others the list may be left from
    // an earlier move.
    if (s != kTeamStateMovingToSpots && s != kTeamStateTimedTask && s != kTeamStateMineTask) return;
    for (const CellSpot& spot : spots) out.insert(spot.takenKey());
}

void Team::addMemberDestinations(std::set<uint32_t>& out, Soldier* except) const {
    const TeamWorld& world = teamWorld();
    for (Soldier* s : soldiers) {
        // Only busy soldiers have a destination worth reserving. The excepted one is left out so
        // that his own goal does not block him.
        if (s == except || !world.soldierIsBusy(s)) continue;
        Vec3 p;
        if (world.soldierCurrentDestination(s, p)) out.insert(world.routeNodeIdAt(p));
    }
}

void Team::addSquadDestinations(std::set<uint32_t>& out, Soldier* except) const {
    // Without a squad the team's own members are all there is to collect.
    if (!parentSquad) return addMemberDestinations(out, except);
    std::vector<Team*> teams;
    teamWorld().squadTeams(parentSquad, teams);
    for (Team* t : teams)
        if (t) t->addMemberDestinations(out, except);
}
