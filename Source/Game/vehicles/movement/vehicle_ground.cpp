// How a vehicle sits on the map: its mobility limits, deep water, pitch and
// roll from the terrain under it, settling on ground, deck or water, sinking
// into ground cover; and where it may be put and stand.
#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "units/unit.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/model/vehicle_model.h"
#include "vehicles/vehicle.h"

namespace {

constexpr float kGroundPi = 3.14159265f;
constexpr float kGroundTwoPi = 6.2831853f;
constexpr float kDefaultDraught = -1.1f;
constexpr int32_t kWaterTerrainRow = 54;

// The bounds test must come first, since the tile is only read for coordinates on the map.
// Crossing kinds 1 and 2 rule a tile out whatever its cost; any other kind still needs a cost
// below kImpassable.
bool vehicleTileUsable(const BattleMap& map, int32_t x, int32_t y, uint32_t mapClass) {
    if (!map.tileInside(x, y)) return false;
    const MapTile& t = map.tile(x, y);
    const uint32_t k = tileCrossingKind(t, mapClass);
    return k != 1 && k != 2 && tileMovementCost(t, mapClass) < kImpassable;
}

// Only the yes or no of the host's answer is used; the deck height it fills in is dropped. Without
// a map host there is no deck.
bool bridgeDeckUnder(const Vec3& p) {
    float deck = 0.0f;
    const MapHost* host = mapHost();
    return host && host->bridgeDeckAt(p, deck);
}

// Rounds to the nearest tile, so the answer is for the tile under the point; a point off the map
// counts as dry.
bool tileHasWaterRow(const BattleMap& map, const Vec3& p) {
    const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
    return map.tileInside(x, y) && terrainTypeTable[map.terrainAt(x, y)].water;
}

bool mapHasWater() { return currentWaterSquares != nullptr; }

}  // namespace

// ------------------------------------------------------------------ mobility

float Vehicle::maxSpeedHere() const { return isOnDeepTerrain() ? 1.0f : type->maxSpeed; }

// Deep means a water tile that blocks mobility class 0 but that this vehicle's own class can still
// cross, with no bridge deck at the point. A vehicle whose class cannot enter such water is
// therefore never reported as deep, even when it stands in it.
bool Vehicle::isOnDeepTerrain() const {
    const BattleMap* map = currentMap;
    if (!map) return false;
    const uint32_t c = mapMobilityClass();
    // If the water row is impassable for this class, the answer is settled before any tile is
    // looked up.
    if (terrainTypeTable[kWaterTerrainRow].baseCost[c] >= kImpassable) return false;
    const Vec3 p = WorldObject::position;
    const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
    if (!map->tileInside(x, y)) return false;
    const MapTile& t = map->tile(x, y);
    const TerrainType& row = terrainTypeTable[t.terrain];
    return row.water && row.baseCost[0] >= kBlocking && tileMovementCost(t, c) < kImpassable && !bridgeDeckUnder(p);
}

// Samples the surface halfLength ahead of and behind p along h and returns the angle between the
// two, positive when the end ahead is higher. With halfLength 2 and the front 1 higher, atan2(1,
// -4) is about 2.897, and pi minus that gives 0.245.
float Vehicle::groundSlope(bool deep, const Vec3& p, float* outRise, float draught, float h, float halfLength) const {
    const BattleMap* map = currentMap;
    if (!map) {
        if (outRise) *outRise = 0.0f;
        return 0.0f;
    }
    const Vec3 dir(std::cos(h), std::sin(h), 0.0f);
    const auto surface = [&](const Vec3& q) {
        float z = map->groundHeightAt(q.x, q.y);
        const float water = currentWaterLevel + draught;
        // The water plane replaces the ground only where it is higher and the tile is a water
        // tile. A deep hull, or a wreck resting on the bed, is measured against the ground itself.
        // With a water level of 5 and a draught of -1.1 the plane lies at 3.9.
        if (mapHasWater() && water > z && !deep && !motion.restingOnBed && tileHasWaterRow(*map, q)) z = water;
        return z;
    };
    const float front = surface(p + dir * halfLength), back = surface(p - dir * halfLength);
    float a = std::atan2(front - back, -2.0f * halfLength);
    if (front == back && halfLength == 0.0f) a = 0.0f;
    wrapAngle(a);
    const float slope = kGroundPi - a;
    if (outRise) {
        // The rise is how far the front sample stands above a line drawn from the centre at the
        // found slope. With both ends at 3 and the centre at 2, the slope is 0 and the rise 1, so
        // the hull is lifted over the dip; over a crest the value is negative and becomes 0.
        const float rise = front - (std::sin(slope) * halfLength + surface(p));
        *outRise = std::max(0.0f, rise);
    }
    return slope;
}

// Measures the slope over five spans, from 0.4 of the length each way down to half of that, so
// that a short bump the longest span steps over still counts. The rise is the largest of the five,
// whichever span gave the slope.
float Vehicle::terrainPitch(float* outRise) const {
    // Cleared before the early returns, so the caller reads 0 rather than an old value when no
    // slope is measured.
    if (outRise) *outRise = 0.0f;
    if (type->maxSpeed <= 0.0f || type->power <= 0.0f) return 0.0f;
    if (mobilityStatus() == 3) return 0.0f;
    const float l = 0.4f * type->length;
    const float h = heading();
    const bool deep = isOnDeepTerrain();
    float result = 0.0f, bestRise = 0.0f;
    const float shares[5] = {1.0f, 0.875f, 0.75f, 0.625f, 0.5f};
    for (int32_t i = 0; i < 5; ++i) {
        float rise = 0.0f;
        const float s = groundSlope(deep, WorldObject::position, &rise, kDefaultDraught, h, l * shares[i]);
        // The longest span fixes the sign, and shorter ones may only make the slope steeper the
        // same way. Slopes of 0.10, -0.30 and 0.15 give 0.15: the -0.30 is passed over because it
        // tilts the other way.
        if (i == 0 || (std::signbit(s) == std::signbit(result) && std::fabs(s) > std::fabs(result))) result = s;
        bestRise = std::max(bestRise, rise);
    }
    if (outRise) *outRise = bestRise;
    return result;
}

// Gives 0 wherever sinking does not apply, so callers need only test for a positive depth. It
// reads cachedCell to leave out storeys and bridge decks, so that pointer has to be refreshed for
// the current position first, as settleOnGround does.
float Vehicle::sinkDepth() const {
    const BattleMap* map = currentMap;
    const float g = vehicleMoveWorld().groundCoverDepth();
    if (!map || !(g > 0.0f) || isStaticType() || isType271()) return 0.0f;
    const Vec3 p = WorldObject::position;
    const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
    if (!map->tileInside(x, y) || !isSoftGroundCover(map->terrainAt(x, y))) return 0.0f;
    if (cachedCell && (cachedCell->isStoreyCell() || cachedCell->isBridgeCell())) return 0.0f;
    return groundCoverSink(g, type->groundPressure);
}

// Lowers the height it finds, so a second call would sink the hull again. settleOnGround puts a
// movable vehicle back on the surface before each call, and static types get a depth of 0.
void Vehicle::sinkIntoGroundCover() {
    const float sink = sinkDepth();
    if (!(sink > 0.0f)) return;
    WorldObject::position.z -= sink;
    updateBounds();
}

bool Vehicle::spawnWaterFoam() {
    VehicleMoveWorld& world = vehicleMoveWorld();
    if (!world.submergedAt(WorldObject::position)) return false;
    // The map mobility class's foam byte picks the kind of ring.
    world.foamRing(*this, bounds.centre, bounds.radius, mobilityClassTable[mapMobilityClass()].flagB == 0);
    return true;
}

// Works out slope and rise first, then levels them on a deck, stores the tilt, and last sets the
// height from surface, water, rise and sinking. The position is only written near the end, so the
// slope and deck tests all see the position the call began with.
void Vehicle::settleOnGround(bool rock) {
    BattleMap* map = currentMap;
    if (!map) return;
    // This flag lives only inside this call: it is cleared here, may be set for a wreck on the
    // bed, is read by groundSlope and by the water test below, and is cleared again before
    // returning.
    motion.restingOnBed = false;
    bool deep = isOnDeepTerrain();
    // A wreck in deep water goes down from the moment it was knocked out
    // until it lies on the bed, with foam rising while it goes.
    float sunk = 0.0f;
    if (deep && condition == uint32_t(VehicleCondition::KnockedOut)) {
        // With the bail-out timer off, the elapsed time counts as 0 and the wreck has not begun to
        // sink. The clamp below keeps a negative or huge span within what the cast can hold.
        const int64_t since = bailOutTimer.enabled ? msSince(vehicleNow(), bailOutTimer.startMs) : 0;
        const float depth = wreckSunkDepth(uint32_t(std::clamp<int64_t>(since, 0, INT32_MAX)));
        const Vec3& at = WorldObject::position;
        // Compares the depth sunk so far with the drop from floating height to the bed. With water
        // level 5 and ground at 2 the drop is 5 - 1.1 - 2 = 1.9, which at 0.09 a second takes
        // about 21 seconds.
        if (depth >= wreckFreeDepth(currentWaterLevel, kDefaultDraught, map->groundHeightAt(at.x, at.y))) {
            // On the bed the wreck is treated as standing on ground: with the flag set and deep
            // cleared, neither the slopes nor the final height are raised to the water.
            motion.restingOnBed = true;
            deep = false;
        } else {
            sunk = depth;
            spawnWaterFoam();
        }
    }
    const bool fixed = isStaticType();
    float rise = 0.0f;
    const float pitch = fixed ? 0.0f : terrainPitch(&rise);
    const float oldPitch = tilt.pitch, oldRoll = tilt.roll;
    float roll = 0.0f;
    if (!fixed) {
        // A quarter turn from the heading points across the hull, so the same slope routine yields
        // the roll. One subtraction is enough to wrap a heading that starts below a full turn.
        float h = heading() + 0.5f * kGroundPi;
        if (h >= kGroundTwoPi) h -= kGroundTwoPi;
        float sideRise = 0.0f;
        roll = groundSlope(deep, WorldObject::position, &sideRise, kDefaultDraught, h, 0.4f * type->width);
        rise = std::max(rise, sideRise);
    }
    // groundSlope is positive when the end ahead is higher; the stored pitch takes the opposite
    // sign, while the roll keeps its own.
    float hullPitch = -pitch, hullRoll = roll;
    // A deck is level: both angles and the rise go.
    const Vec3 along(std::cos(heading()), std::sin(heading()), 0.0f);
    // The deck probes sit just inside the hull's ends, at 0.48 of the length from the centre.
    const float reach = 0.48f * type->length;
    // Refreshed before the bridge test here and before sinkIntoGroundCover, whose depth depends on
    // it.
    cachedCell = &map->cellAt(WorldObject::position);
    // The centre counts as well: a hull turning on a narrow deck has both ends
    // out over its sides.
    if (cachedCell->isBridgeCell() || bridgeDeckUnder(WorldObject::position) ||
        bridgeDeckUnder(WorldObject::position + along * reach) ||
        bridgeDeckUnder(WorldObject::position - along * reach)) {
        hullPitch = hullRoll = 0.0f;
        rise = 0.0f;
    }
    tilt.pitch = hullPitch;
    tilt.roll = hullRoll;
    const float h = heading();
    orientation = Quaternion::fromEulerAngles(hullRoll, hullPitch, h);
    // The jolt comes from the change in tilt, so it needs an earlier tilt; kTiltUnset marks that
    // there is none yet.
    if (rock && oldRoll != kTiltUnset) {
        // A roll change of 0.02 gives a spin of 0.1, and from 0.04 on the limit of 0.2 holds.
        // Pitch is scaled by 6, so it reaches the same limit at about 0.033.
        const float side = std::clamp((oldRoll - hullRoll) * 5.0f, -0.2f, 0.2f);
        const float ahead = std::clamp((oldPitch - hullPitch) * 6.0f, -0.2f, 0.2f);
        if (side != 0.0f) sway.addSpin(Quaternion::fromAxisAngle(Vec3(1.0f, 0.0f, 0.0f), side));
        if (ahead != 0.0f) sway.addSpin(Quaternion::fromAxisAngle(Vec3(0.0f, 1.0f, 0.0f), ahead));
    }
    Vec3 p = WorldObject::position;
    const float margin = 0.001f;
    // Keeps the point strictly inside the map's edges before its surface is looked up.
    p.x = std::clamp(p.x, margin, float(map->tileRowLength) - margin);
    p.y = std::clamp(p.y, margin, float(map->tileRows) - margin);
    // A static vehicle stays dug in where its placement put it.
    if (!fixed) map->placeOnSurface(p);
    const float water = currentWaterLevel + kDefaultDraught;
    // Raises the hull to floating height when that is above the surface just found. Deep vehicles
    // qualify directly; others need a water tile under them and must not be resting on the bed.
    if (mapHasWater() && water > p.z && (deep || (!motion.restingOnBed && tileHasWaterRow(*map, p)))) p.z = water;
    p.z += rise - sunk;
    WorldObject::position = p;
    // Bounds are brought up to date here because sinkIntoGroundCover refreshes them only when it
    // really lowers the hull.
    updateBounds();
    sinkIntoGroundCover();
    motion.restingOnBed = false;
}

// ------------------------------------------------------------------ placement

bool projectOntoBridgeDeck(Vec3& point, float share) {
    // Moves the point to share times the deck's width from its cell's centre, keeping its
    // direction. With a width of 8 and a share of 0.25, an offset of (3, 4) becomes (1.2, 1.6).
    // The point is left untouched when the answer is false.
    BattleMap* map = currentMap;
    if (!map) return false;
    // The battle's map answers ground cells under a deck; the deck's own cell
    // comes from the bridges.
    const MapCell* cell = vehicleMoveWorld().bridgeCellAt(point);
    if (!cell) cell = &map->cellAt(point);
    const CellBridge* bridge = cell->isBridgeCell() ? cell->bridge() : nullptr;
    if (!bridge) return false;
    Vec3 centre;
    cell->position(*map, centre);
    const float reach = share * bridge->width();
    float dx = point.x - centre.x, dy = point.y - centre.y;
    const float length = std::hypot(dx, dy);
    // A point right on the centre has no direction and would divide by zero, so it is sent along x
    // instead.
    if (length > 0.0f && std::isfinite(length)) {
        dx *= reach / length;
        dy *= reach / length;
    } else {
        dx = reach;
        dy = 0.0f;
    }
    Vec3 q(centre.x + dx, centre.y + dy, centre.z);
    if (!bridge->deckHeightAt(q, true)) return false;
    point = q;
    return true;
}

// A negative h keeps the present orientation. The force flag matters only for static types: if no
// dug-in place is found they move to the plain point when forced and otherwise stay where they
// were.
void Vehicle::placeAt(const Vec3& point, bool force, float h) {
    BattleMap* map = currentMap;
    Vec3 p = point;
    if (map) {
        map->clampInside(p.x, p.y);
        // On a deck the hull stands within a quarter of the deck's width of its
        // cell's centre, not wherever on the deck the point fell.
        if (map->placeOnSurface(p)) projectOntoBridgeDeck(p, 0.25f);
    }
    if (h >= 0.0f) orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, h);
    if (!isStaticType()) {
        WorldObject::position = p;
    } else {
        Vec3 dug;
        const bool found = findStaticPlacement(false, h >= 0.0f ? &h : nullptr, &p, dug);
        if (found) WorldObject::position = dug;
        else if (force) WorldObject::position = p;
    }
    updateBounds();
    // Settles without rocking, as the jump in tilt comes from being placed and not from driving
    // over ground.
    settleOnGround(false);
    // Looked up again because settling may have moved the point after it cached the cell.
    if (map) cachedCell = &map->cellAt(WorldObject::position);
    for (auto& level : models)
        if (level) level->transformsComputed = false;
}

// Tries the point itself and then up to 299 random points around it, all in the same map cell, and
// places the vehicle on the best. If none qualifies, the original point is used.
void Vehicle::placeNear(const Vec3& point, float h) {
    BattleMap* map = currentMap;
    if (!map) return placeAt(point, false, h);
    const uint32_t c = mapMobilityClass();
    const uint32_t target = map->cellAt(point).number;
    Vec3 best = point;
    uint32_t bestKind = 1;
    // The sequence depends only on the vehicle's seed, so the same seed and map give the same
    // place.
    uint32_t draw = seed ^ 0x9E3779B9u;
    const auto next01 = [&draw]() {
        draw = draw * 1664525u + 1013904223u;
        // The top 24 bits divided by 2 to the 24th give a value from 0 up to but not including 1,
        // which a float holds exactly.
        return float(draw >> 8) * (1.0f / 16777216.0f);
    };
    for (int32_t i = 0; i < 300; ++i) {
        Vec3 q = point;
        if (i > 0) {
            q.x += (next01() * 2.0f - 1.0f) * 6.0f;
            q.y += (next01() * 2.0f - 1.0f) * 6.0f;
        }
        if (q.x < 0.0f || q.y < 0.0f || q.x >= float(map->tileRowLength) || q.y >= float(map->tileRows)) continue;
        if (map->cellAt(q).number != target) continue;
        const int32_t tx = int32_t(q.x + 0.5f), ty = int32_t(q.y + 0.5f);
        // Rounding can step off the map even though q is inside: on a row of 100 tiles, 99.7
        // rounds to 100.
        if (!map->tileInside(tx, ty)) continue;
        const MapTile& t = map->tile(tx, ty);
        const uint32_t k = tileCrossingKind(t, c);
        if (k == 1 || k == 2 || tileMovementCost(t, c) >= kImpassable) continue;
        // Kind 0 is the best and ends the search. Otherwise a higher kind replaces a lower one,
        // and the first found is kept among equals; kinds 1 and 2 have already been skipped.
        if (k == 0 || k > bestKind) {
            best = q;
            bestKind = k;
            if (k == 0) break;
        }
    }
    placeAt(best, false, h);
}

// Returns true only for a static type with a usable tile at the resulting centre. Early refusals
// leave out untouched, but later ones have already filled it. With force, other types get a point
// worked out too, though the answer is still false.
bool Vehicle::findStaticPlacement(bool force, const float* headingIn, const Vec3* pointIn, Vec3& out) const {
    const BattleMap* map = currentMap;
    if (!map || (!isStaticType() && !force)) return false;
    const Vec3 p = pointIn ? *pointIn : WorldObject::position;
    const float h = headingIn ? *headingIn : heading();
    const MapCell& cell = const_cast<BattleMap*>(map)->cellAt(p);
    if (!force) {
        if (cell.isBridgeCell()) return false;
        // A ground cell under a building's storey is the building's.
        if (!cell.isStoreyCell() && cell.alternate >= 0 && size_t(cell.alternate) < map->cellGrid.size() &&
            map->cellGrid[uint32_t(cell.alternate)].isStoreyCell())
            return false;
        // Another vehicle nearer than 11.6 to the cell's centre rules the cell out; the vehicle
        // itself is skipped.
        Vec3 centre;
        cell.position(*map, centre);
        std::vector<Vehicle*> others;
        vehicleMoveWorld().collectVehicles(others);
        for (const Vehicle* o : others)
            if (o && o != this && (o->WorldObject::position - centre).length() < 11.6f) return false;
    }
    // Picks one of the cell's 8 by 8 tiles on the side the vehicle faces. Heading 0 gives 8.95,
    // clamped to 7, for x and 4 for y; a half turn gives 0 for x.
    const int32_t ix = std::clamp(int32_t(std::cos(h) * 4.9497476f + 4.0f), 0, 7);
    const int32_t iy = std::clamp(int32_t(std::sin(h) * 4.9497476f + 4.0f), 0, 7);
    const float radius = 0.5f * std::hypot(type->length, type->width);
    // Half the hull's diagonal, padded and rounded up to whole tiles. A 6 by 3 hull gives 3.35 +
    // 0.5, hence 4, so with ix at 7 the footprint runs from tile 3 to tile 11 of the cell and is
    // centred on 7.
    const float hh = std::ceil(radius + 0.5f);
    const int32_t x0 = int32_t(cell.cellX) * 8 + ix - int32_t(hh), x1 = int32_t(cell.cellX) * 8 + int32_t(float(ix) + hh + 0.99f);
    const int32_t y0 = int32_t(cell.cellY) * 8 + iy - int32_t(hh), y1 = int32_t(cell.cellY) * 8 + int32_t(float(iy) + hh + 0.99f);
    out.x = 0.5f * float(x0 + x1);
    out.y = 0.5f * float(y0 + y1);
    // Dug in: the hull sits as low as the lowest ground under its footprint.
    float lowest = 1e30f;
    for (int32_t y = std::max(y0, 0); y <= std::min(y1, map->tileRows - 1); ++y)
        for (int32_t x = std::max(x0, 0); x <= std::min(x1, map->tileRowLength - 1); ++x)
            lowest = std::min(lowest, map->heightAt(float(x), float(y)));
    // If the footprint holds no tile on the map, lowest keeps its starting value and the ground
    // height at the centre is taken.
    out.z = lowest < 1e29f ? lowest : map->groundHeightAt(out.x, out.y);
    if (!isStaticType() || cell.isBridgeCell()) return false;
    const int32_t cx = BattleMap::roundToTile(out.x), cy = BattleMap::roundToTile(out.y);
    return vehicleTileUsable(*map, cx, cy, mapMobilityClass());
}

// Decks are judged by load and ground cells by their reference tile. The bridge test must come
// first, since it returns for bridge cells before the tile is consulted.
bool Vehicle::canStandInCell(const MapCell& cell, bool, bool) const {
    const BattleMap* map = currentMap;
    if (!map || cell.blocked) return false;
    if (cell.isBridgeCell()) {
        if (isStaticType()) return false;
        Vec3 centre;
        cell.position(*map, centre);
        const VehicleBridgeFacts b = vehicleMoveWorld().bridgeAt(centre);
        // A deck carries the vehicle when its load class is at least the class's bridge value; if
        // no bridge is reported at the centre, the cell is allowed.
        return !b.present || uint32_t(mobilityClassTable[mapMobilityClass()].bridgeValue) <= b.loadClass;
    }
    if (cell.isStoreyCell()) return false;
    return vehicleTileUsable(*map, cell.refX, cell.refY, mapMobilityClass());
}

// Meant to be called over several points with the same best, which the caller must set beforehand.
// Only a strictly higher score replaces it, so the first of equal points wins; bestPoint may be
// null.
void Vehicle::standScore(const Vec3& p, int32_t* best, Vec3* bestPoint, bool) const {
    const BattleMap* map = currentMap;
    int32_t score = 0;
    if (bridgeDeckUnder(p)) score = 99;
    else if (vehicleMoveWorld().insideBuilding(p)) score = -50;
    else if (map) {
        const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
        // Cheaper ground scores higher: cost 30 gives 70. The floor of 1 keeps costly but usable
        // ground above unusable ground, which stays at 0.
        if (vehicleTileUsable(*map, x, y, mapMobilityClass()))
            score = std::max(1, 100 - tileMovementCost(map->tile(x, y), mapMobilityClass()));
    }
    if (score > *best) {
        *best = score;
        if (bestPoint) *bestPoint = p;
    }
}

// Scans a square of tiles around the hull and keeps those inside its turned rectangle, widened by
// margin on each side. Earlier contents of out are lost, even when there is no map.
void Vehicle::collectFootprintKeys(std::set<uint32_t>& out, int32_t margin) const {
    out.clear();
    const BattleMap* map = currentMap;
    if (!map) return;
    const float h = heading();
    const Vec3 ax(std::cos(h), std::sin(h), 0.0f), ay(-std::sin(h), std::cos(h), 0.0f);
    const float halfL = 0.5f * type->hullLength + float(margin), halfW = 0.5f * type->width + float(margin);
    const Vec3 c = WorldObject::position;
    const int32_t r = int32_t(std::max(type->hullLength, type->width) / 2.0f + 2.0f * float(margin) + 0.99f);
    const int32_t cx = BattleMap::roundToTile(c.x), cy = BattleMap::roundToTile(c.y);
    // On a deck the hull covers deck positions, not the ground under it.
    const VehicleMoveWorld& world = vehicleMoveWorld();
    // The hull's centre alone decides between deck and ground. On a deck, tiles beside the bridge
    // add nothing, since no deck is reported there.
    const bool onBridge = world.bridgeAt(c).present;
    for (int32_t y = cy - r; y <= cy + r; ++y)
        for (int32_t x = cx - r; x <= cx + r; ++x) {
            if (!map->tileInside(x, y)) continue;
            const Vec3 d(float(x) - c.x, float(y) - c.y, 0.0f);
            // The dot products give the tile's offset along and across the hull. At heading 0 with
            // half sizes 3 and 1.5, offset (2, 1) is kept and (2, 2) dropped.
            if (std::fabs(d.dot(ax)) > halfL || std::fabs(d.dot(ay)) > halfW) continue;
            if (!onBridge) {
                out.insert(tileKey(x, y));
                continue;
            }
            const Vec3 tile(float(x), float(y), 0.0f);
            const VehicleBridgeFacts deck = world.bridgeAt(tile);
            float along = 0.0f, across = 0.0f;
            if (deck.present && world.bridgeLocal(deck.index, tile, along, across))
                out.insert(bridgeDeckKey(deck.index, along, across, deck.deckLength));
        }
}

void Vehicle::clearRoute() {
    // The vehicle leaves the timer queue, if there is one, before both its coarse cells and its
    // route are emptied.
    if (timerQueue) timerQueue->remove(this);
    routeCells.clear();
    route.clear();
}
