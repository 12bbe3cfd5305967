// Points on the vehicle's locations carried into the vehicle's frame and the
// world, and the spot where a man climbing out through a hatch steps down.
#include <algorithm>
#include <cmath>

#include "core/math/matrix.h"
#include "core/math/random.h"
#include "core/math/small_math.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "vehicles/vehicle.h"

namespace {

constexpr float kFramePi = 3.14159265f;
constexpr float kFrameDegToRad = 0.017453292f;
// A location chain is never deeper than the type's locations.
constexpr int32_t kMaxChain = int32_t(kMaxLocations);

// A vehicle that cannot move at all is left behind it: the man steps 2.5 m
// off along his ground heading turned back by 170 degrees.
constexpr float kImmobileStepOff = 2.5f;
constexpr float kImmobileTurnBack = 170.0f * kFrameDegToRad;
// How far a jittered exit strays either way, and how far a man stepping
// down from a mobile vehicle stays in toward it.
constexpr float kExitJitter = 0.85f;
constexpr float kStepInToward = 1.0f;
// The exit stays this far inside the map's edge.
constexpr float kExitMapMargin = 0.8f;
// Where the map will not have him, the shares of the way toward the vehicle tried in turn.
constexpr float kTowardVehicle[3] = {0.167f, 0.333f, 0.5f};
// The cell kind of a building's storey.
constexpr uint32_t kStoreyTerrain = 17;
// Link cost bytes that bar the way (every class but the last).
constexpr size_t kBarringCosts = 9;
constexpr int32_t kImpassableCost = 9999;

// Turns p about z by a, then (first) raises it about y by e.
Vec3 turnAndRaise(const Vec3& p, float traverse, float elevation) {
    const float ce = std::cos(elevation), se = std::sin(elevation);
    const Vec3 raised(p.x * ce - p.z * se, p.y, p.x * se + p.z * ce);
    const float ct = std::cos(traverse), st = std::sin(traverse);
    return Vec3(raised.x * ct - raised.y * st, raised.x * st + raised.y * ct, raised.z);
}

float headingOf(const Vec3& d) {
    if (d.x == 0.0f && d.y == 0.0f) return 0.0f;
    float h = std::atan2(d.y, d.x);
    wrapAngle(h);
    return h;
}

float drawUnit() { return float(battleRand()) / 2147483648.0f; }

// Whether a man stepping down from the vehicle's cell may stand at the point
// in the `to` cell: a way must lead there that no class finds barred, and the
// tile must be ground a man stands on.
bool dismountCellAllowed(const BattleMap& map, bool onBridge, const MapCell* to, const MapCell* from,
                         const Vec3& point) {
    if (to && from && to != from) {
        if (to->terrain == kStoreyTerrain && to->occupant) return false;
        if (from->linkCount() == 0) return false;
        const int32_t link = from->findLink(to->number);
        if (link < 0) return false;
        const auto& costs = from->links[size_t(link)].cost;
        for (size_t i = 0; i < kBarringCosts && i < costs.size(); ++i)
            if (costs[i] == kLinkImpassable) return false;
    }
    if (to && to->isBridgeCell()) return onBridge;
    if (!(point.x >= 0.0f && point.y >= 0.0f && point.x < map.mapWidth && point.y < map.mapHeight)) return false;
    const uint32_t terrain = map.terrainAt(int32_t(point.x), int32_t(point.y));
    if (terrain >= kTerrainTypeCount) return false;
    const TerrainType& t = terrainTypeTable[terrain];
    return !t.water && t.baseCost[0] < kImpassableCost;
}

}  // namespace

void Vehicle::locationPointToWorld(bool local, int32_t location, Vec3& point, float& heading) const {
    Vec3 p = point;
    Vec3 d(std::cos(heading), std::sin(heading), 0.0f);
    // Up the chain to the hull, each location turning what it carries.
    int32_t at = location;
    for (int32_t depth = 0; depth < kMaxChain && at > 0 && size_t(at) < locations.size(); ++depth) {
        const VehicleLocationState& l = locations[size_t(at)];
        p = turnAndRaise(p, l.traverse, l.elevation);
        d = turnAndRaise(d, l.traverse, l.elevation);
        const LocationKey parent = type->locations[size_t(at)].parent;
        at = parent.kind == 0 ? 0 : locationIndex(type->row, parent);
    }
    if (!local) {
        Matrix4x3 hull;
        hull.setRotationTranslation(orientation * sway.value, WorldObject::position);
        p = hull.transformPoint(p);
        d = hull.transformDirection(d);
    }
    point = p;
    heading = headingOf(d);
}

void Vehicle::hatchExitPoint(bool inPlace, int32_t hatch, bool jitter, Vec3& out, float& heading) const {
    const Vec3& home = WorldObject::position;
    if (hatch < 0 || size_t(hatch) >= hatches.size()) {
        out = home;
        heading = WorldObject::heading();
        return;
    }
    const SeatPoint& ground = hatches[size_t(hatch)].groundPoint;
    Vec3 p = ground.position;
    float h = ground.heading;
    const bool immobile = mobilityStatus() == 3;
    if (immobile) {
        const float off = h - kImmobileTurnBack;
        p = p + Vec3(std::cos(off), std::sin(off), 0.0f) * kImmobileStepOff;
    }
    if (jitter) {
        p.x += (2.0f * drawUnit() - 1.0f) * kExitJitter;
        p.y += (2.0f * drawUnit() - 1.0f) * kExitJitter;
    }
    if (!immobile) {
        // He faces the vehicle's centre; stepping down he comes 1 m in and
        // turns about, his back to it.
        h = headingOf(Vec3(-p.x, -p.y, 0.0f));
        if (!inPlace) {
            const float reach = std::hypot(p.x, p.y);
            if (reach > 0.0f) p = p - Vec3(p.x, p.y, 0.0f) * (kStepInToward / reach);
            h = wholeTurnHeading(h + kFramePi);
        }
    }
    locationPointToWorld(false, 0, p, h);
    heading = h;
    BattleMap* map = currentMap;
    if (!map) {
        out = p;
        return;
    }
    p.x = std::clamp(p.x, kExitMapMargin, std::max(kExitMapMargin, map->mapWidth - kExitMapMargin));
    p.y = std::clamp(p.y, kExitMapMargin, std::max(kExitMapMargin, map->mapHeight - kExitMapMargin));
    map->placeOnSurface(p);
    const MapCell* from = &map->cellAt(home);
    const bool onBridge = from->isBridgeCell();
    const Vec3 first = p;
    if (dismountCellAllowed(*map, onBridge, &map->cellAt(p), from, p)) {
        out = p;
        return;
    }
    for (float share : kTowardVehicle) {
        Vec3 q = first + (home - first) * share;
        map->placeOnSurface(q);
        if (dismountCellAllowed(*map, onBridge, &map->cellAt(q), from, q)) {
            out = q;
            return;
        }
    }
    out = home;
}
