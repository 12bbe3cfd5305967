/*
 * Deals the computer side's force over its plan's groups and puts both sides' forces into their
 * set-up zones. assignRosterToAiGroups keeps the groups that usableAiGroups accepts and draws one
 * for each piece. deployForcesInZones handles side 0, then side 1: units go first, near their
 * headquarters, on squares taken from a shrinking copy of the zone, and then ownerless vehicles
 * and fieldworks draw from the whole zone through pickZoneCell. The draws all come from the
 * battle's one random source, so adding or reordering one can change the placements after it.
 */
#include "battle/start/zone_setup.h"

#include <algorithm>
#include <cmath>

#include "battle/ai/ai_player.h"
#include "battle/battle.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "soldiers/soldier.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"
#include "units/formation.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "units/unit.h"
#include "vehicles/vehicle.h"

namespace {

// A formation of this echelon counts as a large one: its units spread further
// about its headquarters.
constexpr uint32_t kLargeFormationEchelon = 7;
// How far from its headquarters' leader every cell is equally good for a
// unit, by its formation's echelon: below 7, 7, above 7; and without one.
constexpr float kNearHeadquartersSmall = 12.0f, kNearHeadquartersSeven = 50.0f, kNearHeadquartersLarge = 150.0f;
// Stands above any real cost, so the first cell a unit can enter replaces it.
constexpr float kNoCellYet = 1e24f;

// A draw in [0, count) from a fraction in [0, 1]; a fraction that rounded up
// to 1 takes the last.
size_t drawIndex(Battle& battle, size_t count) {
    // The count must be at least 1, as an empty range has no index to give. With a count of 4, a
    // fraction of 0.6 gives 2.4 and index 2, while 1.0 gives 4 and is cut to 3.
    const size_t i = size_t(battle.random.fraction() * float(count));
    return std::min(i, count - 1);
}

// The angle in radians from the x axis, kept from 0 up to a full turn: a target straight along
// negative y gives -1.57 and becomes 4.71. Points with the same x and y give 0.
float headingTowards(const Vec3& from, const Vec3& to) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    if (dx == 0.0f && dy == 0.0f) return 0.0f;
    float h = std::atan2(dy, dx);
    if (h < 0.0f) h += 6.2831853f;
    return h;
}

bool canFirstSubunitEnter(Unit& unit, const MapCell& cell) {
    Squad* squad = unit.asSquad();
    // A squad is judged by its first subunit and any other unit by itself. A squad without a first
    // subunit can enter nothing.
    Unit* first = squad ? static_cast<Unit*>(squad->subunit(0)) : &unit;
    return first && first->canEnterCell(cell.number);
}

// The unit the pending list holds for an entity: a squad's team is placed with its squad.
Unit* pendingOwner(Unit* u) {
    if (!u) return nullptr;
    if (Team* t = u->asTeam(); t && t->parentSquad) return t->parentSquad;
    return u;
}

// The formation the unit is a member of. Units made from a roster are listed
// by their formation without pointing back at it.
Formation* formationOf(const Battle& battle, Unit& unit) {
    if (unit.formation) return unit.formation;
    for (Formation* f : battle.formations)
        if (f && f->isMember(unit)) return f;
    return nullptr;
}

// The unit's own formation, or the one above it when the unit heads its own
// (a unit is never placed near itself).
Formation* referenceFormation(const Battle& battle, Unit& unit) {
    Formation* f = formationOf(battle, unit);
    // The headquarters of a topmost formation ends with null here, and is then placed without
    // regard to distance.
    if (f && (unit.isFormationHeadquarters(false) || pendingOwner(f->headquartersEntity()) == &unit)) f = f->parent;
    return f;
}

// Every cell this near the headquarters' leader costs nothing.
float nearHeadquartersRadius(const Formation* reference) {
    if (!reference) return kNearHeadquartersSmall;
    const uint32_t echelon = reference->echelon();
    if (echelon == kLargeFormationEchelon) return kNearHeadquartersSeven;
    return echelon > kLargeFormationEchelon ? kNearHeadquartersLarge : kNearHeadquartersSmall;
}

void placeSideInZone(Battle& battle, uint32_t side, const Vec3& centre) {
    BattleMap& map = *battle.map;
    // Side 0 uses zone key 1 and side 1 key 4, the first of each side's three. A side without that
    // zone is left where it is.
    const ZoneCellSet* zone = map.zoneCells(int32_t(3 * side + 1));
    if (!zone || zone->empty()) return;
    // Squares are struck from this copy only, so the zone itself stays whole for the fallback and
    // for the pieces placed after the units.
    ZoneCellSet freeCells = *zone;

    std::vector<Unit*> pending;
    for (Squad* s : battle.primarySquads)
        if (s && s->tag.side == side) pending.push_back(s);
    for (Team* t : battle.primaryTeams)
        if (t && t->tag.side == side && !t->parentSquad) pending.push_back(t);

    bool placedSome = true;
    // Passes repeat because a unit may be waiting for a headquarters further down the list: with
    // the subordinate first, pass one places the headquarters and pass two the subordinate. A pass
    // that places nothing ends the loop, so units that can't be placed don't keep it running.
    while (placedSome && !pending.empty()) {
        placedSome = false;
        for (size_t i = 0; i < pending.size();) {
            Unit& unit = *pending[i];
            // A rider goes where the unit that controls its vehicle puts it.
            if (unit.vehicle && unit.vehicle->ownerUnit != &unit && unit.vehicle->crewUnit != &unit) {
                // Erasing slides the next unit into slot i, so i must not advance here.
                pending.erase(pending.begin() + std::ptrdiff_t(i));
                continue;
            }
            const Formation* reference = referenceFormation(battle, unit);
            Unit* headquarters = reference && !reference->noHeadquarters ? reference->headquartersEntity() : nullptr;
            // A headquarters is placed before its subordinates.
            if (Unit* owner = pendingOwner(headquarters);
                owner && owner != &unit && std::find(pending.begin(), pending.end(), owner) != pending.end()) {
                ++i;
                continue;
            }
            // Distance is measured to where the leader stands now, which is why the headquarters
            // has to be placed earlier. Without a leader every distance is 0 and the first square
            // the unit can enter wins.
            const Soldier* leader = headquarters ? headquarters->leaderSoldier() : nullptr;
            const float radius = nearHeadquartersRadius(reference);
            MapCell* best = nullptr;
            Vec3 bestPoint;
            std::pair<int32_t, int32_t> bestSquare{};
            float bestCost = kNoCellYet;
            for (const auto& square : freeCells) {
                Vec3 p;
                // A building square gives a random storey, so the cell and point drawn here are
                // kept together with their cost; asking again could give another storey.
                MapCell* cell = randomPointInBuildingCell(battle, square.first, square.second, p);
                if (!cell || !canFirstSubunitEnter(unit, *cell)) continue;
                const float d = leader ? (p - leader->WorldObject::position).length() : 0.0f;
                // Only the distance beyond the radius counts: with a radius of 12, a point 10 away
                // costs 0 and one 30 away costs 18.
                const float cost = std::max(0.0f, d - radius);
                if (cost < bestCost) {
                    bestCost = cost;
                    best = cell;
                    bestPoint = p;
                    bestSquare = square;
                    if (cost == 0.0f) break;  // nothing beats it and ties keep the first
                }
            }
            if (best) {
                freeCells.erase(bestSquare);
            } else {
                // No free square suits the unit, so it may share one that is already taken. If
                // this fails too, the unit stays pending and is tried again only if the pass
                // places another.
                best = pickZoneCell(battle, *zone, &unit, nullptr, bestPoint);
                if (!best) {
                    ++i;
                    continue;
                }
            }
            const float heading = headingTowards(bestPoint, centre);
            // Riders were dropped above, so a unit with a vehicle is its owner or crew here, and
            // it is the vehicle that gets moved.
            if (unit.vehicle) {
                unit.vehicle->placeNear(bestPoint, heading);
            } else {
                unit.placeAt(bestPoint, false);
                unit.faceHeading(heading);
            }
            pending.erase(pending.begin() + std::ptrdiff_t(i));
            placedSome = true;
        }
    }

    for (Vehicle* v : battle.primaryVehicles) {
        // Vehicles with an owner unit are passed over; the others are tested by whether the
        // vehicle itself can stand in the cell.
        if (!v || v->side() != side || v->ownerUnit) continue;
        Vec3 p;
        if (pickZoneCell(battle, *zone, nullptr, v, p)) v->placeNear(p, headingTowards(p, centre));
    }
    Vec3 p;
    // The side is tested before the draw, so the other side's pieces use up no random numbers.
    // With neither unit nor vehicle given, any square that yields a cell will do, and pieces may
    // share one.
    for (Minefield* m : battle.minefields)
        if (m && m->tag.side == side && pickZoneCell(battle, *zone, nullptr, nullptr, p)) m->placeAt(p, false);
    for (Ied* e : battle.primaryIeds)
        if (e && e->tag.side == side && pickZoneCell(battle, *zone, nullptr, nullptr, p)) e->placeAt(p, false);
    for (Fortification* f : battle.fortifications)
        if (f && f->tag.side == side && pickZoneCell(battle, *zone, nullptr, nullptr, p)) f->placeAt(p, false);
}

}  // namespace

std::vector<uint32_t> usableAiGroups(const AiPlanQueues& queues, uint32_t side) {
    std::vector<uint32_t> out;
    queues.forEach([&](uint32_t s, uint32_t group, const auto& steps) {
        // Empty step lists must leave here, because the next line reads the front step.
        if (s != side || steps.empty()) return;
        if (steps.size() >= 2 || !steps.front().destination.cells.empty()) out.push_back(group);
    });
    return out;
}

MapCell* randomPointInBuildingCell(Battle& battle, int32_t x, int32_t y, Vec3& out) {
    BattleMap* map = battle.map;
    if (!map) return nullptr;
    // One tile just inside the square's corner speaks for the whole square: square (3, 2) is read
    // at tile (25, 17).
    const int32_t tx = 8 * x + 1, ty = 8 * y + 1;
    if (!map->tileInside(tx, ty)) return nullptr;
    MapCell* cell = &map->cellGrid.cellAtTile(tx, ty);
    cell->position(*map, out);
    if (Building* b = battle.buildingAtGroundPoint(true, out.x, out.y)) {
        // The count is held between 1 and the number of storey cells, so the draw below never gets
        // 0: with 3 storey cells, 5 standing storeys count as 3 and 0 as 1.
        const int32_t storeys = std::clamp(b->standingStoreyCount(), 1, std::max(1, int32_t(b->storeyCellCount())));
        const uint32_t n = b->storeyCellNumber(int32_t(drawIndex(battle, size_t(storeys))));
        // A number outside the grid keeps the ground cell and its point.
        if (n < map->cellGrid.size()) {
            cell = &map->cellGrid[n];
            cell->position(*map, out);
        }
        return cell;
    }
    float deck = 0.0f;
    const Bridge* bridge = battle.bridgeAtPoint(Vec3(out.x, out.y, 9999.0f), &deck);
    if (bridge && bridge->firstCell >= 0) {
        float along = 0.0f, across = 0.0f;
        bridge->worldToLocal(out, along, across);
        // A bridge's cells follow on from its first: local cell 4 of a bridge starting at 200 is
        // cell 204.
        const uint32_t n = uint32_t(bridge->firstCell + bridge->cellAtLocal(along, across));
        if (n < map->cellGrid.size()) cell = &map->cellGrid[n];
    }
    return cell;
}

MapCell* pickZoneCell(Battle& battle, const ZoneCellSet& zone, Unit* unit, Vehicle* vehicle, Vec3& point) {
    std::vector<std::pair<int32_t, int32_t>> left(zone.begin(), zone.end());
    while (!left.empty()) {
        const size_t i = drawIndex(battle, left.size());
        Vec3 p;
        MapCell* cell = randomPointInBuildingCell(battle, left[i].first, left[i].second, p);
        bool fits = cell != nullptr;
        if (fits && unit) fits = canFirstSubunitEnter(*unit, *cell);
        else if (fits && vehicle) fits = vehicle->canStandInCell(*cell, false, false);
        if (fits) {
            point = p;
            return cell;
        }
        // A square that failed is struck out, so each is tried at most once and the loop must end.
        // A building square is judged by the one storey drawn, not by all of them.
        left.erase(left.begin() + std::ptrdiff_t(i));
    }
    return nullptr;
}

void Battle::assignRosterToAiGroups(uint32_t side, AiGroupPieces& pieces) {
    const BattleEnvironment& env = battleEnv();
    // Only the computer's side of a game against the computer is spread.
    if (side == env.localSide() || env.playMode() >= 2 || !computerPlayer) return;
    const std::vector<uint32_t> groups = usableAiGroups(computerPlayer->queues, side);
    if (groups.empty()) return;
    size_t manoeuvre = 0, support = 0;
    // Both counts come from this call, and assign must later receive exactly that many groups in
    // the same piece order.
    pieces.split(uint32_t(groups.size()), manoeuvre, support);

    // Manoeuvre pieces without repetition: every group gets one before any
    // gets a second.
    std::vector<uint32_t> manoeuvreGroups, supportGroups, pool;
    for (size_t i = 0; i < manoeuvre; ++i) {
        // The pool refills only when it is empty: with 3 groups and 7 pieces it refills at pieces
        // 1, 4 and 7, so each group gets two and one gets a third.
        if (pool.empty()) pool = groups;
        const size_t k = drawIndex(*this, pool.size());
        manoeuvreGroups.push_back(pool[k]);
        // The last entry fills the gap, which is enough because the pool's order doesn't matter to
        // a random draw.
        pool[k] = pool.back();
        pool.pop_back();
    }
    for (size_t i = 0; i < support; ++i) supportGroups.push_back(groups[drawIndex(*this, groups.size())]);
    pieces.assign(manoeuvreGroups, supportGroups);
}

void Battle::deployForcesInZones() {
    if (!map) return;
    // Forces of both sides are turned towards the middle of the map; its height plays no part in
    // the heading.
    const Vec3 centre(float(map->tileRowLength) / 2.0f, float(map->tileRows) / 2.0f, 0.0f);
    for (uint32_t side = 0; side < 2; ++side) placeSideInZone(*this, side, centre);
}
