// The vehicle's drive step: once per tick it consumes waypoints it reaches,
// follows the fine drive path that route planning lays, picks a target speed
// from the corners ahead, its caps and the vehicles in its way, turns the hull
// within its turn rate, runs the speed model and moves, settling on the
// ground; a vehicle at rest settles and frees itself from a spot where it
// cannot stand.
#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/terrain/terrain_types.h"
#include "units/orders/order_kinds.h"
#include "units/unit.h"
#include "vehicles/crew/vehicle_threat_mode.h"
#include "vehicles/journal/vehicle_journal.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {

constexpr float kDrivePi = 3.14159265f;
constexpr float kDriveHalfPi = 1.5707964f;
constexpr float kDriveQuarterPi = 0.78539816f;
constexpr uint32_t kDriveRoleDriver = 23;
constexpr uint32_t kDriveReverseSpeedClass = 8;
constexpr uint32_t kDriveForwardOrderKind = 3;
constexpr float kPlanningSpeedCap = 2.6821668f;
constexpr float kFlailSpeedCap = 0.8940556f;
constexpr int64_t kGiveUpBehindMs = 4000;
// Breaking through a hedge or wall drags the hull as the ground would over this long.
constexpr float kBreachDragSeconds = 6.0f;

float wrappedSigned(float a) {
    wrapAngleSigned(a);
    return a;
}

float bearingTo(const Vec3& from, const Vec3& to) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    if (dx == 0.0f && dy == 0.0f) return 0.0f;
    float a = std::atan2(dy, dx);
    wrapAngle(a);
    return a;
}

float flatDistance(const Vec3& a, const Vec3& b) { return std::hypot(b.x - a.x, b.y - a.y); }

bool driveWaypointReverses(const Waypoint& w) { return orderKindRow(w.kind).speedClass == kDriveReverseSpeedClass; }

int32_t driveCostAt(const BattleMap& map, const Vec3& p, uint32_t mapClass) {
    float deck = 0.0f;
    const MapHost* host = mapHost();
    if (host && host->bridgeDeckAt(p, deck)) return terrainTypeTable[30].baseCost[mapClass];
    const int32_t x = int32_t(p.x + 0.5f), y = int32_t(p.y + 0.5f);
    if (!map.tileInside(x, y)) return terrainTypeTable[20].baseCost[mapClass];
    return tileMovementCost(map.tile(x, y), mapClass);
}

}  // namespace

// ------------------------------------------------------------------ figures

Soldier* Vehicle::driverSoldier() const {
    for (const CrewStation& s : stations) {
        if (!s.occupant || s.position >= type->crew.size()) continue;
        if (type->crew[s.position].role == kDriveRoleDriver && vehicleWorld().soldierAlive(s.occupant)) return s.occupant;
    }
    return nullptr;
}

float Vehicle::totalWeight() const { return type->weight; }

DriveFigures Vehicle::driveFigures() const {
    DriveFigures f;
    f.weight = totalWeight();
    f.maxSpeed = maxSpeedHere();
    f.power = type->power;
    f.fullTurnSpeed = type->turningSpeed;
    f.minTurnRadius = type->turningRadius;
    f.pivotAbility = type->pivotAbility;
    const int32_t drive = componentIndex(type->row, 103, 0, 0);
    if (drive < 0 || size_t(drive) >= components.size()) f.efficiency = 0.0f;
    else f.efficiency = speedFactor * (1.0f - components[size_t(drive)].damage);
    return f;
}

bool Vehicle::isReversing(float hullHeading) const {
    const Vec3& v = WorldObject::velocity;
    if (v.x != 0.0f || v.y != 0.0f) return std::fabs(wrappedSigned(bearingTo(Vec3(), v) - hullHeading)) > kDriveHalfPi;
    return ownerUnit && !ownerUnit->waypoints.empty() && driveWaypointReverses(ownerUnit->waypoints[0]);
}

float Vehicle::speedCap() const {
    float cap = 9999.0f;
    // The order's pace: a fast move drives faster than a careful one.
    if (ownerUnit && !ownerUnit->waypoints.empty())
        cap = speedClassRow(orderKindRow(ownerUnit->waypoints[0].kind).speedClass).speed1;
    if (isQueued()) cap = std::min(cap, kPlanningSpeedCap);
    if (motion.flailing) cap = std::min(cap, kFlailSpeedCap);
    return std::min(cap, maxSpeedHere());
}

bool Vehicle::isTileLineClear(int32_t tx, int32_t ty) const {
    const BattleMap* map = currentMap;
    if (!map) return true;
    const uint32_t c = mapMobilityClass();
    std::vector<int32_t> line;
    bresenhamLine(BattleMap::roundToTile(WorldObject::position.x), BattleMap::roundToTile(WorldObject::position.y), tx,
                  ty, line);
    for (size_t i = 0; i + 1 < line.size(); i += 2) {
        const int32_t x = line[i], y = line[i + 1];
        if (!map->tileInside(x, y) || map->bridgeTiles.count({x, y})) continue;
        const MapTile& t = map->tile(x, y);
        const uint32_t k = tileCrossingKind(t, c);
        if (tileMovementCost(t, c) > kImpassable - 1 || k == 1 || k == 2) return false;
    }
    return true;
}

// ------------------------------------------------------------------ vehicles ahead

bool Vehicle::checkVehicleAhead(float* target, bool reversing) {
    const float v = WorldObject::velocity.length();
    const float decel = brakingDeceleration(totalWeight());
    // Asked also at rest: a vehicle about to pull away looks first, so that it
    // cannot inch into one standing in front of it.
    const float b = v * v / (2.0f * decel);
    if (!(*target > 0.0f) && !(v > 0.0f)) return false;
    float h = heading() + (reversing ? kDrivePi : 0.0f);
    wrapAngle(h);
    const Vec3 dir(std::cos(h), std::sin(h), 0.0f);
    const Vec3 from = WorldObject::position + dir * (0.5f * type->hullLength);
    const float reach = std::max(0.0f, 1.1f * type->length + 6.0f + b - 0.9f * type->width);
    const float radius = 0.9f * type->width;
    std::vector<Vehicle*> others;
    vehicleMoveWorld().collectVehicles(others);
    Vehicle* found = nullptr;
    for (Vehicle* o : others) {
        if (!o || o == this) continue;
        const Vec3 d(o->WorldObject::position.x - from.x, o->WorldObject::position.y - from.y, 0.0f);
        const float along = std::clamp(d.dot(dir), 0.0f, reach);
        const Vec3 nearest = from + dir * along;
        const float gap = flatDistance(nearest, o->WorldObject::position);
        const float otherRadius = 0.5f * std::hypot(o->type->hullLength, o->type->width);
        if (gap <= radius + otherRadius) {
            found = o;
            break;
        }
    }
    if (!found) {
        motion.waitingSince = 0;
        return false;
    }
    const uint32_t now = vehicleMoveWorld().now();
    const auto giveUp = [this]() {
        clearRoute();
        motion.waitingSince = 0;
        return true;
    };
    if (ownerUnit && ownerUnit->waypoints.size() <= 1) {
        bool far = true;
        if (ownerUnit->waypoints.size() == 1) {
            const Vec3 w = ownerUnit->waypointPosition(ownerUnit->waypoints[0]);
            far = flatDistance(w, WorldObject::position) > 8.0f;
        } else if (!route.empty()) {
            far = flatDistance(route.back(), WorldObject::position) > 8.0f;
        }
        if (!far) {
            ownerUnit->arriveAtWaypoint();
            ownerUnit->clearWaypoints();
            return giveUp();
        }
    }
    const bool otherStands = (found->route.empty() && found->routeCells.empty() && !found->isQueued()) ||
                             (found->ownerUnit && found->ownerUnit->startDelay() != 0) ||
                             msSince(now, found->motion.giveWayUntil) < 0;
    if (otherStands) {
        // Waiting is timed from the moment the vehicle slowed to walking pace
        // behind it, so a first wait never gives up at once.
        if (v <= 1.01f) {
            if (motion.waitingSince == 0) motion.waitingSince = now == 0 ? 1 : now;
            if (msSince(now, motion.waitingSince) > kGiveUpBehindMs) {
                motion.blockedSince = now;
                return giveUp();
            }
        }
        const float centres = flatDistance(found->WorldObject::position, WorldObject::position);
        const float gap = std::max(0.0f, centres - 0.5f * (type->hullLength + found->type->hullLength) - 2.0f);
        *target = std::min(*target, gap > 0.1f ? std::max(1.0f, std::sqrt(2.0f * decel * gap)) : 0.0f);
        return false;
    }
    // A moving vehicle in the way goes first: this one holds for a while. The
    // hold is the vehicle's own, so that its owner's orders stay as they are.
    const float r = vehicleDraw01(seed2);
    motion.giveWayUntil = now + uint32_t(found->route.empty() ? 4500.0f + r * 3000.0f : 1000.0f + r * 2000.0f);
    *target = 0.0f;
    return false;
}

// ------------------------------------------------------------------ obstacles

float Vehicle::breachObstacleAt(const Vec3& point, std::set<int32_t>& sounds) {
    BattleMap* map = currentMap;
    ObstacleEvents* events = vehicleMoveWorld().obstacleEvents();
    if (!map || !events) return 0.0f;
    for (const bool precise : {true, false})
        for (const std::unique_ptr<LinearObstacle>& piece : map->obstacles)
            if (piece && piece->containsPoint(point, precise)) return piece->destroy(*events, &sounds);
    return 0.0f;
}

float Vehicle::breakThroughObstacles() {
    BattleMap* map = currentMap;
    if (!map) return 0.0f;
    const Vec3 p = WorldObject::position;
    float deck = 0.0f;
    if (mapHost() && mapHost()->bridgeDeckAt(p, deck)) return 0.0f;
    const int32_t x = int32_t(p.x + 0.5f), y = int32_t(p.y + 0.5f);
    if (!map->tileInside(x, y)) return 0.0f;
    if (!terrainTypeTable[map->terrainAt(x, y)].obstacleGround) {
        // A decoration on the tile (its obstacle class marks the tile) goes under the tracks.
        if (map->tile(x, y).obstacleClass() != 0) vehicleMoveWorld().runOverFlavorObject(*this, p);
        return 0.0f;
    }
    ObstacleEvents* events = vehicleMoveWorld().obstacleEvents();
    if (!events) return 0.0f;
    const LinearObstacle* standing = nullptr;
    for (const bool precise : {true, false})
        for (const std::unique_ptr<LinearObstacle>& piece : map->obstacles)
            if (!standing && piece && piece->containsPoint(p, precise)) standing = piece.get();
    if (!standing) return 0.0f;
    std::set<int32_t> sounds;
    const float value = breachObstacleAt(p, sounds);
    // A heavy hull shrugs a hedge off better than a light one.
    const float weight = std::max(totalWeight(), 0.1f);
    reduceSpeedFactor(value * (0.04f + 0.07f * events->random01()) * std::pow(35.0f / weight, 0.4f));
    // The hull's flanks and corners take the pieces beside it down with it.
    const float reach = 0.85f * type->width, h = heading();
    for (const float degrees : {45.0f, 90.0f, 135.0f, 225.0f, 270.0f, 315.0f}) {
        const float a = h + degrees * 0.017453292f;
        breachObstacleAt(p + Vec3(std::cos(a), std::sin(a), 0.0f) * reach, sounds);
    }
    return kBreachDragSeconds;
}

// ------------------------------------------------------------------ speed and motion

void Vehicle::updateSpeed(uint32_t elapsedMs, bool reversing, float turn, float target) {
    if (elapsedMs == 0) return;
    BattleMap* map = currentMap;
    const DriveFigures f = driveFigures();
    SpeedStepAsk ask;
    ask.seconds = float(std::min<uint32_t>(elapsedMs, 500)) * 0.001f;
    ask.speed = WorldObject::velocity.length();
    const float terrainPitchNow = tilt.pitch == kTiltUnset ? 0.0f : -tilt.pitch;
    ask.pitch = reversing ? -terrainPitchNow : terrainPitchNow;
    ask.turn = turn;
    ask.target = target;
    ask.reversing = reversing;
    ask.deep = isOnDeepTerrain();
    if (map) {
        const uint32_t c = mapMobilityClass();
        int32_t cost = driveCostAt(*map, WorldObject::position, c);
        if (cost < kImpassable) {
            const int32_t c5 = driveCostAt(*map, WorldObject::position, 5);
            const int32_t c3 = driveCostAt(*map, WorldObject::position, 3);
            cost = blendSoftGroundCost(cost, vehicleMobilityRow(type->mobilityClass).softGroundFactor, c5, c3);
            if (target > 0.0f && cost > 0 && !ask.deep) ask.dragSeconds = breakThroughObstacles();
        }
        ask.groundCost = float(cost);
    }
    const SpeedStep step = speedStep(f, ask);
    motion.engineLoad = step.engineLoad;
    if (step.accelerated) emitExhaust(step.engineLoad);
    if (step.jolt > 0.0f)
        sway.addSpin(Quaternion::fromAxisAngle(Vec3(0.0f, 1.0f, 0.0f), step.joltRear ? -step.jolt : step.jolt));
    const float h = heading();
    const Vec3 forward(std::cos(h), std::sin(h), 0.0f);
    if (step.speed <= 0.0f) WorldObject::velocity = Vec3();
    else WorldObject::velocity = forward * (reversing ? -step.speed : step.speed);
}

void Vehicle::integrateMotion(uint32_t elapsedMs, bool reversing) {
    const float speed = WorldObject::velocity.length();
    const float h = heading();
    const Vec3 forward(std::cos(h), std::sin(h), 0.0f);
    WorldObject::velocity = speed > 0.0f ? forward * (reversing ? -speed : speed) : Vec3();
    WorldObject::position = WorldObject::position + WorldObject::velocity * (float(elapsedMs) * 0.001f);
    updateBounds();
    settleOnGround(true);
    advanceTracks(elapsedMs, reversing);
}

// ------------------------------------------------------------------ resting and decks

void Vehicle::settleAtRest(uint32_t elapsedMs) {
    BattleMap* map = currentMap;
    // Under or on a deck the hull stays as it is: the ground under the deck is
    // not where a hull on it stands, nor the deck where one under it does.
    if (!map || vehicleMoveWorld().bridgeAt(WorldObject::position).present) return;
    Vec3 surface = WorldObject::position;
    map->placeOnSurface(surface);
    // A hull sunk into snow stands where it should: measured from where the
    // snow lets it sink to.
    if (std::fabs(WorldObject::position.z - (surface.z - sinkDepth())) > 0.05f)
        return integrateMotion(elapsedMs, false);
    int32_t best = 0;
    standScore(WorldObject::position, &best, nullptr, false);
    if (best > 0) return;
    Vec3 bestPoint = WorldObject::position;
    const float h = heading();
    for (float r = 0.75f; r <= 7.5f + 1e-3f && best <= 0; r += 0.75f) {
        const float angles[4] = {h, h + kDrivePi, h - kDriveHalfPi, h + kDriveHalfPi};
        for (float a : angles)
            standScore(WorldObject::position + Vec3(std::cos(a), std::sin(a), 0.0f) * r, &best, &bestPoint, true);
    }
    if (best <= 0) return;
    WorldObject::position = bestPoint;
    updateBounds();
    integrateMotion(elapsedMs, false);
}

void Vehicle::keepDeckLevel(const Vec3& start, bool startedOnDeck, bool gaveUpBehindVehicle) {
    BattleMap* map = currentMap;
    if (!map) return;
    VehicleMoveWorld& world = vehicleMoveWorld();
    Vec3& p = WorldObject::position;
    const uint32_t c = mapMobilityClass();
    const int32_t tx = int32_t(p.x + 0.5f), ty = int32_t(p.y + 0.5f);
    const bool tileThere = map->tileInside(tx, ty);
    bool passable = false;
    if (tileThere) {
        const MapTile& t = map->tile(tx, ty);
        const uint32_t k = tileCrossingKind(t, c);
        passable = k != 1 && k != 2 && tileMovementCost(t, c) < kImpassable;
    }
    // Over ground the hull cannot be on, a deck spanning it carries it.
    if (tileThere && !passable) {
        const VehicleBridgeFacts spanning = world.bridgeAt(p);
        if (spanning.present) {
            p.z = spanning.deckHeight;
            updateBounds();
            return;
        }
    }
    if (startedOnDeck) {
        // Off the side of the deck it was on: back on the deck, stopped, to
        // plan again. Rolling off a deck's end onto its bank is no fall.
        if (!(std::fabs(p.z - start.z) > 0.3f) || gaveUpBehindVehicle) return;
        const VehicleBridgeFacts was = world.bridgeAt(start);
        float along = 0.0f, across = 0.0f;
        const float margin = 1.5f;
        if (was.present && world.bridgeLocal(was.index, p, along, across) &&
            (along < margin || along > was.deckLength - margin))
            return;
        Vec3 back = start;
        if (!projectOntoBridgeDeck(back, 0.2f)) return;
        p = back;
        WorldObject::velocity = Vec3();
        route.clear();
        routeCells.clear();
        updateBounds();
        return;
    }
    // Climbed onto a deck from below: back to the ground under it, or where it
    // was when that ground is no place for it.
    if (!world.bridgeCellAt(p) || !(p.z - start.z > 0.5f)) return;
    if (tileThere && passable) p.z = map->groundHeightAt(p.x, p.y);
    else p = start;
    updateBounds();
    sinkIntoGroundCover();
}

// ------------------------------------------------------------------ the step

void Vehicle::driveStep(Soldier* driver, uint32_t elapsedMs) {
    motion.stepMs = elapsedMs;
    motion.engineLoad = 0.0f;
    motion.movedThisTick = false;
    const auto stop = [this]() { WorldObject::velocity = Vec3(); };
    if (type->maxSpeed <= 0.0f || type->power <= 0.0f) return stop();
    const DriveFigures figures = driveFigures();
    const int32_t driveIndex = componentIndex(type->row, 103, 0, 0);
    const bool hasDrive = driveIndex >= 0 && size_t(driveIndex) < components.size();
    if (hasDrive && figures.efficiency > 0.0f && mobilityState() == MobilityState::Halted) return stop();
    if (!vehicleWorld().executionPhase() || elapsedMs == 0) return stop();
    BattleMap* map = currentMap;
    if (!map) return stop();
    // Where the step starts, and whether on a deck: a move that leaves the
    // deck's level is taken back after it.
    const Vec3 start = WorldObject::position;
    const bool startedOnDeck = vehicleMoveWorld().bridgeCellAt(start) != nullptr;
    // While men board or get out the driver holds: the vehicle rolls to a
    // stop and its owner's waypoints wait until the transfer is over.
    const ThreatModeRow& transfer = threatModeRow(crewTransferMode);
    if (transfer.noDriveOrTraverse || transfer.holdCrew) driver = nullptr;

    // B. A waypoint within 2 m is reached.
    if (ownerUnit && !ownerUnit->waypoints.empty() && !transfer.holdCrew) {
        const Waypoint& w0 = ownerUnit->waypoints[0];
        const Vec3 at = ownerUnit->waypointPosition(w0);
        const Vec3 d(at.x - WorldObject::position.x, at.y - WorldObject::position.y, 0.0f);
        // Within 2 m of a deck cell's point, but on the ground under the deck
        // (or on another deck), is not there.
        const bool arrived = d.dot(d) <= 4.0f && isOnWaypointLevel();
        if (arrived) {
            finishWaypoint();
        } else if (driveWaypointReverses(w0) && isOnDeepTerrain()) {
            ownerUnit->setFirstWaypointKind(kDriveForwardOrderKind);
        }
    }

    // C. The driving heading.
    float drivingHeading = heading();
    const bool reversing = isReversing(drivingHeading);
    if (reversing) {
        drivingHeading += kDrivePi;
        wrapAngle(drivingHeading);
    }
    const float speed = WorldObject::velocity.length();
    if (driver) {
        requestRoute();
        while (!route.empty()) {
            const float off = wrappedSigned(bearingTo(WorldObject::position, route[0]) - drivingHeading);
            const float reach = pathPointReach(off, speed * float(elapsedMs) * 0.001f);
            if (flatDistance(WorldObject::position, route[0]) >= reach) break;
            route.erase(route.begin());
            if (route.empty() && !isQueued() && ownerUnit) finishWaypoint();
        }
    }

    // D. Route following.
    float target = 0.0f, steer = 0.0f;
    const bool immobile = !hasDrive || figures.efficiency <= 0.0f || mobilityState() == MobilityState::Immobilised;
    if (immobile) {
        route.clear();
        if (ownerUnit) ownerUnit->clearWaypoints();
    } else if (driver && !route.empty() && mobilityState() == MobilityState::Mobile &&
               !(ownerUnit && ownerUnit->startDelay() != 0) &&
               msSince(vehicleMoveWorld().now(), motion.giveWayUntil) >= 0) {
        target = -1.0f;
        const Vec3 p = route[0];
        float turn = wrappedSigned(bearingTo(WorldObject::position, p) - drivingHeading);
        const bool mismatch = ownerUnit && !ownerUnit->waypoints.empty() &&
                              driveWaypointReverses(ownerUnit->waypoints[0]) != reversing;
        if (mismatch) {
            target = 0.0f;
            turn = 0.0f;
            route.clear();
        } else {
            const float dist = flatDistance(WorldObject::position, p);
            const float decel = brakingDeceleration(figures.weight);
            if (dist > 0.9f && std::fabs(turn) > 0.0017453292f) {
                // The point lies off the heading: turn toward it.
                const float r = std::max(1.2f * turnRadiusAt(figures, speed), 0.01f);
                const float side = drivingHeading + (turn >= 0.0f ? kDriveHalfPi : -kDriveHalfPi);
                const Vec3 centre = WorldObject::position + Vec3(std::cos(side), std::sin(side), 0.0f) * r;
                if (flatDistance(centre, p) >= r) {
                    target = std::max(speed, 0.5f);
                    if (std::fabs(turn) >= kDriveHalfPi) target = std::min(target, 1.0f);
                    else if (std::fabs(turn) >= kDriveQuarterPi) target = std::min(target, 2.0f);
                } else {
                    const Vec3 dir(std::cos(drivingHeading), std::sin(drivingHeading), 0.0f);
                    const Vec3 rel(p.x - WorldObject::position.x, p.y - WorldObject::position.y, 0.0f);
                    const float a = std::fabs(rel.dot(dir));
                    const Vec3 q = WorldObject::position + dir * rel.dot(dir);
                    const float b = flatDistance(q, p);
                    if (a >= 1e-5f) target = 0.8f * cornerSpeed(figures, (a * a + b * b) / (2.0f * a));
                    // A point straight off the side: a hull that pivots turns
                    // toward it where it stands; one that cannot turn at rest
                    // must roll to turn at all, so it creeps.
                    else target = turnRateFactor(figures, 0.0f) > 0.0f ? 0.0f : 0.5f;
                }
                if (route.size() >= 2) {
                    const float beta = wrappedSigned(bearingTo(p, route[1]) - drivingHeading);
                    const float vn = cornerSpeed(figures, 1.0f / (1.001f - std::cos(beta)));
                    if (vn < speed && dist < 1.5f * brakingDistance(speed, vn, decel)) target = 0.01f;
                }
                const Vec3 toCentre = centre - WorldObject::position;
                const float l = std::max(flatDistance(centre, WorldObject::position), 1e-6f);
                const Vec3 probe = WorldObject::position + Vec3(toCentre.x / l, toCentre.y / l, 0.0f) * 3.0f;
                if (!isTileLineClear(BattleMap::roundToTile(probe.x), BattleMap::roundToTile(probe.y))) target = 0.01f;
            } else if (route.size() < 2) {
                if (dist <= 0.9f) {
                    route.clear();
                    if (ownerUnit && ownerUnit->waypoints.size() == 1 && !isQueued()) finishWaypoint();
                    if (ownerUnit && ownerUnit->waypoints.empty()) target = 0.0f;
                } else {
                    target = stoppingSpeed(dist, decel);
                }
            } else {
                const float alpha = wrappedSigned(bearingTo(p, route[1]) - drivingHeading);
                const float t = std::tan(0.5f * std::fabs(alpha));
                bool pass = dist <= 1.8f || t < 0.005f;
                if (!pass) {
                    const float vc = cornerSpeed(figures, 1.0f / (1.001f - std::cos(alpha)));
                    const float stopping = vc < speed ? 1.5f * brakingDistance(speed, vc, decel) : 0.0f;
                    const float k = 1.0f / (std::sqrt(t * t + 1.0f) - 1.0f);
                    const float half = 0.5f * flatDistance(p, route[1]);
                    if (stopping > dist) {
                        target = 0.01f;
                    } else {
                        const float turnIn = std::min(1.1f * t * k, half);
                        if (dist - turnIn <= 0.0f) {
                            const float cs = cornerSpeed(figures, dist / t);
                            if (cs < speed) target = cs;
                        } else {
                            const float vt = cornerSpeed(figures, turnIn / t);
                            if (vt < speed && 0.98f * (dist - turnIn) < (speed * speed - vt * vt) / (2.0f * decel))
                                target = vt;
                        }
                    }
                    if (dist < 1.0f) {
                        pass = true;
                    } else if (dist < half) {
                        const float rNow = turnRadiusAt(figures, speed);
                        pass = rNow <= k && dist < 1.1f * rNow * t &&
                               isTileLineClear(BattleMap::roundToTile(route[1].x), BattleMap::roundToTile(route[1].y));
                    }
                }
                if (pass) {
                    turn = alpha;
                    route.erase(route.begin());
                }
            }
        }
        const float cap = speedCap();
        if (target < 0.0f || target > cap) target = cap;
        // An impassable tile within braking distance plus 7 m ahead: crawl.
        const float look = speed * speed / (2.0f * brakingDeceleration(figures.weight)) + 7.0f;
        const Vec3 hullDir(std::cos(heading()), std::sin(heading()), 0.0f);
        for (float d = look; d > 0.0f; d -= 1.0f) {
            if (driveCostAt(*map, WorldObject::position + hullDir * d, mapMobilityClass()) >= kBlocking) {
                if (target > 1.0f) target = 1.0f;
                break;
            }
        }
        steer = turn;
    }

    // F. The steering state follows the steer within its rate.
    if (driver) {
        float s = std::clamp(steer / 0.6632251f, -1.0f, 1.0f);
        if (reversing) s = -s;
        const float rate = vehicleMobilityRow(type->mobilityClass).softGroundFactor == 0.0f ? 0.004f : 0.0018f;
        const float limit = float(elapsedMs) * rate;
        steering += std::clamp(s - steering, -limit, limit);
    }

    const Vec3& vel = WorldObject::velocity;
    if (vel.x == 0.0f && vel.y == 0.0f && vel.z == 0.0f && target == 0.0f && steer == 0.0f) {
        // G. At rest: settle, and move off a spot where it cannot stand.
        settleAtRest(elapsedMs);
    } else {
        // H. Moving: turn within the turn rate, give way, change speed, move.
        if (steer != 0.0f) {
            const float omega = type->turningRadius > 0.0f ? type->turningSpeed / type->turningRadius : 0.0f;
            const float limit = float(elapsedMs) * 0.001f * omega * turnRateFactor(figures, speed);
            steer = std::clamp(steer, -limit, limit);
            float h = heading() + steer;
            wrapAngle(h);
            orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, h);
            updateBounds();
        }
        const bool gaveUp = driver && checkVehicleAhead(&target, reversing);
        updateSpeed(elapsedMs, reversing, steer, target);
        integrateMotion(elapsedMs, reversing);
        keepDeckLevel(start, startedOnDeck, gaveUp);
        emitDust(elapsedMs, steer);
        // Wading or swimming, the hull churns the water (the foam is journalled with its ring).
        spawnWaterFoam();
        motion.movedThisTick = true;
        bogTest(driver, elapsedMs, steer);
    }

    // K. The engine sound follows the load smoothly.
    const float fps = 1000.0f / float(elapsedMs);
    motion.smoothedEngineLoad += (motion.engineLoad - motion.smoothedEngineLoad) * std::clamp(3.0f / fps, 0.0f, 1.0f);
}
