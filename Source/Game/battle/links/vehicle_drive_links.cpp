// The battle's side of driving: which vehicles can block another, where the
// bridges and buildings stand, and the crew team that owns and drives a vehicle.
#include "battle/links/vehicle_drive_links.h"

#include <cmath>

#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "battle/fog/fog_of_war.h"
#include "engine/effects/water_effect.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/movement/seat_pose.h"
#include "soldiers/soldier.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/flavor_object.h"
#include "structures/routes/bridge_route_search.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"

namespace {

// Vehicles at or below this speed stand in the way of a deck search.
constexpr float kDeckObstacleSpeed = 1.2f;
// A vehicle runs over the decoration nearest it within this reach (metres).
constexpr float kRunOverReach = 10.0f;
constexpr uint32_t kNetworkHostPlayMode = 4;

// Matches on the bridge's own index field, not its place in the list, so gaps and null entries in
// battle.bridges do no harm. Null when no bridge carries the index.
const Bridge* bridgeOfIndex(const Battle& battle, uint32_t index) {
    for (const Bridge* b : battle.bridges)
        if (b && b->index == index) return b;
    return nullptr;
}

// Outcomes other than Found and Pending all become NoRoute, so a caller can't tell why such a
// search failed.
RouteResult routeResultOf(RouteSearchResult r) {
    switch (r) {
        case RouteSearchResult::Found: return RouteResult::Found;
        case RouteSearchResult::Pending: return RouteResult::Paused;
        default: return RouteResult::NoRoute;
    }
}

}  // namespace

BattleVehicleMoveWorld::BattleVehicleMoveWorld(Battle& b) : battle(b) {}
// Defined here, where BridgeRouteSearch is a complete type: the header merely declares it, and the
// unique_ptr could not delete it there.
BattleVehicleMoveWorld::~BattleVehicleMoveWorld() = default;

// Finds the deck cell under a point by asking the bridges in list order. deckHeightAt writes the
// deck's height into the copy q, and the point must lie within a metre of it: with the deck at z
// 6, a vehicle at 5.5 is on the bridge, one at 2 is not.
const MapCell* BattleVehicleMoveWorld::bridgeCellAt(const Vec3& p) const {
    const BattleMap* map = battle.map;
    if (!map) return nullptr;
    for (const Bridge* b : battle.bridges) {
        Vec3 q = p;
        if (!b || b->firstCell < 0 || !b->deckHeightAt(q, false) || std::fabs(q.z - p.z) >= 1.0f) continue;
        float along = 0.0f, across = 0.0f;
        b->worldToLocal(p, along, across);
        // A bridge's cells lie in one run of the map's grid, starting at firstCell: firstCell 500
        // and local cell 7 give grid cell 507. A number past the grid's end is passed over and the
        // next bridge is tried.
        const uint32_t n = uint32_t(b->firstCell + b->cellAtLocal(along, across));
        if (n < map->cellGrid.size()) return &map->cellGrid[n];
    }
    return nullptr;
}

bool BattleVehicleMoveWorld::bridgeRouteKeysAt(bool inside, const MapCell& cell, uint32_t& bridgeKey,
                                               uint32_t& tileKey) const {
    if (!cell.isBridgeCell()) return false;
    // The cell stores its bridge's index plus one, so a stored 3 means the bridge of index 2. The
    // keys are left as they were when this returns false.
    const Bridge* b = bridgeOfIndex(battle, uint32_t(cell.bridgeIndex) - 1u);
    if (!b) return false;
    b->routeKeysAt(inside, cell, bridgeKey, tileKey);
    return true;
}

RouteResult BattleVehicleMoveWorld::findBridgeRoute(const DeckRouteAsk& ask) {
    // Built once and kept, so a paused search survives until continueBridgeRoute. Both callbacks
    // read the battle's lists when they are called, which lets later searches see the bridges and
    // vehicles of that moment.
    if (!deckSearch) {
        Battle* owner = &battle;
        deckSearch = std::make_unique<BridgeRouteSearch>(
            [owner](uint32_t i) { return bridgeOfIndex(*owner, i); },
            [owner](std::set<uint32_t>& out, const Bridge& bridge, const void* asking) {
                // The decks under the vehicles standing or creeping on this bridge.
                std::set<uint32_t> keys;
                for (const Vehicle* v : owner->primaryVehicles) {
                    // The asking vehicle is left out, else its own footprint would block its
                    // start. At 1.2 or faster a vehicle is no obstacle; at 1.1 it is.
                    if (!v || v == asking || v->WorldObject::velocity.length() >= kDeckObstacleSpeed) continue;
                    Vec3 q = v->WorldObject::position;
                    if (!bridge.deckHeightAt(q, true)) continue;
                    v->collectFootprintKeys(keys, 0);
                    out.insert(keys.begin(), keys.end());
                }
            });
    }
    // Marked before the search runs, so if the search pauses, the battle already has the deck
    // search down as its active one.
    battle.activeSearchKind = kActiveDeckSearch;
    return routeResultOf(
        deckSearch->find(ask.start, ask.goal, ask.lastKey, true, ask.path, nullptr, ask.budget, ask.vehicle));
}

RouteResult BattleVehicleMoveWorld::continueBridgeRoute(std::vector<uint32_t>* path, uint32_t* budget) {
    // Just a paused search can be resumed. Once it has finished this answers NoRoute, even if it
    // had found a way, so the caller must act on Found when it first comes.
    if (!deckSearch || !deckSearch->pending()) return RouteResult::NoRoute;
    return routeResultOf(deckSearch->resume(path, budget));
}

void BattleVehicleMoveWorld::restartBridgeRoute() {
    if (deckSearch && deckSearch->pending()) deckSearch->restart();
}

void BattleVehicleMoveWorld::continueActiveSearch() { battle.continueActiveSearch(); }

// Replaces whatever the caller's list held. The pointers remain the battle's, and the other loops
// here test them for null, so a caller should too.
void BattleVehicleMoveWorld::collectVehicles(std::vector<Vehicle*>& out) const { out = battle.primaryVehicles; }

// The first bridge in the list that yields a deck height for the point answers for it. With none,
// the facts go back as constructed.
VehicleBridgeFacts BattleVehicleMoveWorld::bridgeAt(const Vec3& p) const {
    VehicleBridgeFacts facts;
    for (const Bridge* b : battle.bridges) {
        if (!b) continue;
        Vec3 q = p;
        if (!b->deckHeightAt(q, true)) continue;
        facts.present = true;
        facts.index = b->index;
        facts.loadClass = b->loadClass();
        facts.deckLength = b->row().length;
        facts.deckWidth = b->row().width;
        facts.deckHeight = q.z;
        break;
    }
    return facts;
}

// Converts into the named bridge's own axes without testing here that the point is on its deck.
// along and across are untouched when no bridge has the index.
bool BattleVehicleMoveWorld::bridgeLocal(uint32_t index, const Vec3& p, float& along, float& across) const {
    for (const Bridge* b : battle.bridges)
        if (b && b->index == index) {
            b->worldToLocal(p, along, across);
            return true;
        }
    return false;
}

ObstacleEvents* BattleVehicleMoveWorld::obstacleEvents() { return battle.effects.get(); }

int32_t BattleVehicleMoveWorld::groundCoverClass() const { return battle.groundCoverClass; }
float BattleVehicleMoveWorld::groundCoverDepth() const { return groundCoverDepthOfClass(battle.groundCoverClass); }
float BattleVehicleMoveWorld::groundFactor() const { return battle.mission.groundFactor; }

void BattleVehicleMoveWorld::runOverFlavorObject(Vehicle& v, const Vec3& point) {
    FlavorObject* nearest = nullptr;
    float nearestDistance = kRunOverReach;
    for (FlavorObject* f : battle.flavorObjects) {
        if (!f) continue;
        const float d = (f->position - point).length();
        // The second half lets in an object at exactly the reach, but just as the first find. With
        // distances 10, 10 and 7.5 the first is taken, the second ignored and the third replaces
        // it; on a tie the earlier in the list stays.
        if (d < nearestDistance || (!nearest && d <= nearestDistance)) {
            nearest = f;
            nearestDistance = d;
        }
    }
    if (nearest) nearest->runOver(&v);
}

bool BattleVehicleMoveWorld::shownToViewingSide(const Vehicle& v) const {
    return isVisibleToViewingSide(battle, const_cast<Vehicle&>(v));
}

// Holds on the network host alone, for a vehicle of the local side that the other side has not
// spotted. If one of the three fails, the records are not hidden.
bool BattleVehicleMoveWorld::hidesTrackRecords(const Vehicle& v) const {
    const BattleEnvironment& env = battleEnv();
    return env.playMode() == kNetworkHostPlayMode && v.side() == env.localSide() &&
           !isSpottedByOtherSide(battle, const_cast<Vehicle&>(v));
}

bool BattleVehicleMoveWorld::submergedAt(const Vec3& p) const {
    const BattleMap* map = battle.map;
    // A point exactly at the water level counts as dry, and with no water squares nothing is
    // submerged, whatever the terrain.
    if (!map || !currentWaterSquares || !(p.z < currentWaterLevel)) return false;
    const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
    // The bounds test has to come first, as terrainAt is asked for that very tile.
    return map->tileInside(x, y) && terrainTypeTable[map->terrainAt(x, y)].water;
}

void BattleVehicleMoveWorld::foamRing(const Vehicle& v, const Vec3& centre, float radius, bool ring) {
    if (waterEffect)
        spawnFoamRing(*waterEffect, Sphere(centre, radius), Vec3(), ring, nullptr, false, sidesSeeingEffectsOf(v));
}

uint32_t BattleVehicleMoveWorld::sidesSeeingEffectsOf(const Vehicle& v) const {
    return compareSideVisibility(battle, const_cast<Vehicle*>(&v));
}

bool BattleVehicleMoveWorld::insideBuilding(const Vec3& p) const {
    // Tested in plan: the point's height plays no part, so one above a roof is inside too.
    for (const Building* b : battle.buildings)
        if (b && b->containsPoint(p.x, p.y)) return true;
    return false;
}

VehicleDriveLinks::VehicleDriveLinks(Battle& b) : world(b), gunnery(b) {
    // Both members are fully built by now, and the installed pointers are to them, which is why
    // this object must neither be copied nor moved while it is installed.
    installVehicleMoveWorld(&world);
    installed = true;
    installVehicleGunneryWorld(&gunnery);
    gunneryInstalled = true;
}

VehicleDriveLinks::~VehicleDriveLinks() {
    // Uninstalls just what is still its own. If a newer set of links has been installed meanwhile,
    // clearing it here would leave the newer battle without its answers.
    if (installed && &vehicleMoveWorld() == &world) installVehicleMoveWorld(nullptr);
    if (gunneryInstalled && &vehicleGunneryWorld() == &gunnery) installVehicleGunneryWorld(nullptr);
}

bool vehicleOwnedByUnit(const Vehicle& v, const Unit& u) { return v.ownerUnit == &u; }

bool vehicleStandsStill(const Vehicle& v) {
    // Speed must be exactly zero: a vehicle creeping at 0.1 blocks a deck search but does not
    // stand still here.
    return v.WorldObject::velocity.length() == 0.0f && v.route.empty() && v.routeCells.empty() && !v.planningQueued();
}

bool takeVehicleWithCrew(Vehicle& v, Team& crew) {
    // Boarding comes first, so a failure returns before owner, crew or carriers are touched here.
    if (!v.boardUnit(&crew, false)) return false;
    v.ownerUnit = &crew;
    v.crewUnit = &crew;
    for (CrewStation& station : v.stations) {
        Soldier* s = station.occupant;
        // Men of other units may occupy stations; their carrier is left alone.
        if (!s || s->unit() != &crew) continue;
        // The carrier is the vehicle's WorldObject part, the same one vehicleOfCarrierIn compares.
        // It must be set before keepRiderAboard, which refuses a man without a carrier.
        s->carrier = static_cast<WorldObject*>(&v);
        keepRiderAboard(*s);
    }
    return true;
}

bool keepRiderAboard(Soldier& s) {
    if (!s.carrier) return false;
    // Climbing out he is on his way down to the exit point, not in his seat.
    if (s.motion.mode == kFigureMovingTo) return true;
    s.WorldObject::velocity = s.carrier->velocity;
    // He sits in his seat, facing its way and leaning with the vehicle. The
    // seat as closed down: its hatch modes are not in the journal, and a
    // replay has to seat him where the turn did.
    const auto* v = dynamic_cast<const Vehicle*>(s.carrier);
    // A carrier that is no vehicle, or a rider without a station, gives null here, and he is put
    // at the carrier's own position, keeping his orientation.
    const CrewStation* st = v ? v->stationOf(&s) : nullptr;
    if (st) {
        const SeatPoint& seat = st->modeSeat(0);
        const SeatPlacement at = placeSeat(seat.position, seat.heading, v->WorldObject::position,
                                             v->WorldObject::orientation);
        s.WorldObject::position = at.position;
        s.WorldObject::orientation = seatedOrientation(at.heading, v->WorldObject::orientation);
    } else {
        s.WorldObject::position = s.carrier->position;
    }
    // The position was written directly, so the bounds have to be brought up to it afterwards.
    s.updateBounds();
    return true;
}

// Compares addresses and never reads through the carrier, so a pointer to something not in the
// list simply yields null.
Vehicle* vehicleOfCarrierIn(const std::vector<Vehicle*>& vehicles, const WorldObject* carrier) {
    if (!carrier) return nullptr;
    for (Vehicle* v : vehicles)
        if (v && static_cast<const WorldObject*>(v) == carrier) return v;
    return nullptr;
}
