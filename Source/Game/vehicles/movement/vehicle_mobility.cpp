// The mobility rows and the closed forms of the speed model and the running
// gear: pure arithmetic, shared by the drive step, route planning and tests.
#include "vehicles/movement/vehicle_mobility.h"

#include <algorithm>
#include <cmath>

#include "core/time/periodic_timer.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"

// clang-format off
const std::array<VehicleMobilityRow, kVehicleMobilityRows> vehicleMobilityTable = {{
    {0, 0.0f, 2, 0.75f, 1, 1.0f},   {1, 0.0f, 4, 0.75f, 1, 2.0f},   {2, 0.0f, 5, 0.75f, 1, 2.0f},
    {3, 0.0f, 6, 0.85f, 1, 1.1f},   {4, 0.0f, 7, 0.85f, 1, 2.5f},   {5, 0.0f, 8, 0.95f, 1, 1.2f},
    {6, 0.5f, 2, 0.65f, 1, 0.9f},   {7, 0.75f, 2, 0.65f, 1, 0.85f}, {8, 1.0f, 1, 0.65f, 1, 0.8f},
    {9, 1.0f, 1, 0.45f, 1, 0.75f},  {10, 1.0f, 3, 0.45f, 1, 0.75f}, {11, 2.0f, 1, 0.25f, 1, 0.7f},
    {12, 2.0f, 3, 0.25f, 1, 0.7f},  {13, 3.0f, 1, 0.2f, 0, 0.65f},  {14, 1.0f, 1, 0.5f, 0, 0.0f},
    {15, 1.0f, 0, 0.5f, 0, 0.0f},
}};
// clang-format on

const VehicleMobilityRow& vehicleMobilityRow(uint32_t row) {
    // An index beyond the table falls back to row 0, so callers always get a valid reference.
    return vehicleMobilityTable[row < kVehicleMobilityRows ? row : 0];
}

// A span of 0 makes thinCoarseRoute return its cells unchanged, so class 0 keeps its full coarse
// route when this value is passed on.
int32_t coarseRouteSpan(uint32_t mapClass) { return mapClass == 0 ? 0 : 5; }

// ------------------------------------------------------------------ speed model

float brakingDeceleration(float w) {
    // Heavier vehicles brake more weakly. Between weights 2 and 55 the value falls in a straight
    // line, meeting both fixed ends: 28.5 lies halfway and gives 4.6.
    if (w <= 2.0f) return 6.5f;
    if (w >= 55.0f) return 2.7f;
    return 6.5f - 3.8f * (w - 2.0f) / 53.0f;
}

// Distance from the difference of squared speeds: from 10 to 0 at a deceleration of 5 takes 100 /
// 10 = 10. Nothing to lose, or no braking force, gives 0, which also avoids dividing by zero.
float brakingDistance(float from, float to, float deceleration) {
    if (!(to < from) || deceleration <= 0.0f) return 0.0f;
    return (from * from - to * to) / (2.0f * deceleration);
}

// The reverse of brakingDistance for a full stop: distance 10 at deceleration 5 allows a speed of
// 10. A negative distance gives 0.
float stoppingSpeed(float distance, float deceleration) {
    return std::sqrt(std::max(0.0f, 2.0f * deceleration * distance));
}

// The argument is speed as a share of top speed. At 0 the polynomial gives about 7.19, cut to 6;
// at 1 it is almost 0, so acceleration fades out as top speed nears. The lower clamp stops it from
// turning into a brake above that.
float enginePull(float x) {
    const float p = 6.0f * ((((0.5725145f * x - 3.677625f) * x + 5.874299f) * x - 3.967711f) * x + 1.1986f);
    return std::clamp(p, 0.0f, 6.0f);
}

// Any working drive keeps at least a tenth: 0.5 gives 0.55 and 1 gives 1, while 0 gives nothing at
// all.
float driveEfficiencyShare(float e) { return e > 0.0f ? 0.9f * e + 0.1f : 0.0f; }

// The share of the full turn rate left at standstill, which turnRateFactor and cornerSpeed both
// build on. They must use the same value, or cornerSpeed would no longer undo turnRadiusAt.
float pivotFactor(const DriveFigures& f) { return f.pivotAbility * driveEfficiencyShare(f.efficiency) * 0.65f; }

// Grows in a straight line from the pivot share at rest to 1 at fullTurnSpeed. With a pivot share
// of 0.65, half that speed gives 0.825. A fullTurnSpeed of 0 or less returns 1 before the
// division.
float turnRateFactor(const DriveFigures& f, float v) {
    if (f.fullTurnSpeed <= 0.0f || v >= f.fullTurnSpeed) return 1.0f;
    const float a = pivotFactor(f);
    return a + (1.0f - a) * v / f.fullTurnSpeed;
}

namespace {
// Speed over radius gives the yaw rate; a radius of 0 or less gives 0, which turnRadiusAt reads as
// unable to turn.
float fullYawRate(const DriveFigures& f) { return f.minTurnRadius > 0.0f ? f.fullTurnSpeed / f.minTurnRadius : 0.0f; }
}  // namespace

// Speed divided by the yaw rate reached at that speed. With fullTurnSpeed 10, minTurnRadius 5 and
// a pivot share of 0.65, speed 5 gives 5 / 2 / 0.825, about 3.03. The huge radius stands for no
// turning at all.
float turnRadiusAt(const DriveFigures& f, float v) {
    const float omega = fullYawRate(f);
    const float k = turnRateFactor(f, v);
    if (omega <= 0.0f || k <= 0.0f) return 1e6f;
    return (v / omega) / k;
}

// Solves turnRadiusAt for speed. From minTurnRadius upwards the turn rate is full and speed is
// simply rate times radius. Below it the rate itself depends on speed, which leads to the
// quotient: with the figures of that example, radius 3.03 gives back a speed of 5.
float cornerSpeed(const DriveFigures& f, float radius) {
    const float omega = fullYawRate(f);
    const float b = omega * radius;
    if (radius >= f.minTurnRadius) return b;
    const float c = pivotFactor(f) * b;
    const float d = c + f.fullTurnSpeed - b;
    return d > 0.0f ? f.fullTurnSpeed * c / d : 0.0f;
}

// Speed gained over the given seconds, in proportion to power over weight. From rest, power 500
// and weight 25 give 6 * 0.0145 * 20 = 1.74 in one second. The drive's share is optional because
// groundDrag compares against the bare engine.
float accelerationGain(const DriveFigures& f, float v, float seconds, bool withDrive) {
    if (f.maxSpeed <= 0.0f || f.weight <= 0.0f) return 0.0f;
    const float gain = enginePull(v / f.maxSpeed) * 0.0145f * seconds * f.power / f.weight;
    return withDrive ? gain * driveEfficiencyShare(f.efficiency) : gain;
}

// Takes the drag off *speed and returns the amount. Cost 10 or less is free; above that the ground
// has its own speed, so cost 20 halves the top speed, and any excess is worn down towards it.
float groundDrag(const DriveFigures& f, float cost, float seconds, float* speed) {
    if (cost <= 10.0f) return 0.0f;
    const float vGround = (10.0f / cost) * f.maxSpeed;
    const float floorDrag = accelerationGain(f, vGround, seconds, false);
    // Limiting the time to 0.1 keeps the factor below at 1 or less, so the excess over the
    // ground's speed is not overshot in one long step. With an excess of 3 and 0.05 seconds the
    // drag is 1.5.
    const float k = std::min(seconds, 0.1f);
    float drag = std::max((*speed - vGround) * k * 10.0f, floorDrag);
    // A moving vehicle keeps at least a twentieth of its speed, so drag alone never stops or
    // reverses it.
    drag = std::min(drag, 0.95f * *speed);
    *speed -= drag;
    return drag;
}

// From m = 1 up, the result runs on from c5 through c: c5 of 10, c of 20 and m of 2 give 30.
// Between 0 and 1 it moves from c towards c3: 20 and 40 at 0.5 also give 30. If the cost needed is
// impassable, or m is 0 or less, c stands.
int32_t blendSoftGroundCost(int32_t c, float m, int32_t c5, int32_t c3) {
    if (m >= 1.0f && c5 < kImpassable) return int32_t(float(c5) + m * float(c - c5));
    if (m > 0.0f && m < 1.0f && c3 < kImpassable) return int32_t(float(c) + m * float(c3 - c));
    return c;
}

// Slope, ground and turning act on the speed first; only then does the engine or brake work
// towards the target from what is left. A step of no time returns the speed unchanged.
SpeedStep speedStep(const DriveFigures& f, const SpeedStepAsk& ask) {
    SpeedStep out;
    const float dt = ask.seconds;
    const float vStart = ask.speed;
    out.speed = vStart;
    if (dt <= 0.0f) return out;
    // A positive pitch costs speed and a negative one adds it: a pitch of 0.2 takes about 0.043 in
    // a tenth of a second.
    float v = vStart - 2.175f * dt * std::sin(ask.pitch);
    float res = 0.0f;
    if (!ask.deep) {
        float cost = ask.groundCost;
        if (cost >= float(kImpassable)) {
            // On impassable ground a vehicle that is not asked to move stops at once. One that is
            // asked to move gets cost 600 instead, a sixtieth of its top speed, so it can still
            // crawl off.
            if (ask.target <= 0.0f) {
                out.speed = 0.0f;
                return out;
            }
            cost = 600.0f;
        }
        res = groundDrag(f, cost, std::max(dt, ask.dragSeconds), &v);
    }
    // This loss is not scaled by dt, so its size depends on the turn passed for the step.
    v -= 1.4f * std::fabs(ask.turn);
    // Slope, drag and turning cannot push the speed below a crawl of 0.5, or below the target if
    // that is lower. With a target of 0 this also lifts a negative speed back to 0.
    v = std::max(v, std::min(ask.target, 0.5f));
    float vNew = v, dv = 0.0f;
    bool braking = false, jolts = false;
    if (ask.target > v) {
        const float gain = accelerationGain(f, vStart, dt, true);
        if (gain > 0.0f) {
            // Looks 1.2 seconds ahead: if the engine would pass the target in that time, the gain
            // is divided by the overshoot so the speed eases in. A gain of 2 with 1 to go halves
            // the step. A tenth of the gain, or 1.7 times the ground's drag if more, is kept so
            // the target is still reached.
            const float soon = accelerationGain(f, vStart, 1.2f, true);
            const float r = soon / (ask.target - v);
            float inc = gain;
            if (r > 1.0f && gain > 1.7f * res) inc = std::max(gain * std::max(1.0f / r, 0.1f), 1.7f * res);
            vNew = std::min(ask.target, v + inc);
            out.engineLoad = std::clamp((vNew - v) / gain, 0.0f, 1.0f);
            out.accelerated = true;
            // Measured from the speed before slope and drag, so pulling away only jolts when the
            // vehicle ends up faster than it began.
            dv = vNew - vStart;
            jolts = true;
        }
    } else if (ask.target < v) {
        const float b = brakingDeceleration(f.weight) * dt;
        if (b > 0.0f) {
            // Braking stops at the target rather than going past it, and the load runs from 0 down
            // to -1 for full braking.
            vNew = std::max(ask.target, v - b);
            out.engineLoad = std::clamp((vNew - v) / b, -1.0f, 0.0f);
            dv = vStart - vNew;
            braking = true;
            jolts = true;
        }
    }
    if (jolts && dv > 0.0f) {
        // Eight tenths of the speed change, limited by the length of the step: a change of 0.1 in
        // 0.1 seconds gives 0.08, below the limit of 0.2.
        out.jolt = std::min(0.8f * dv, 2.0f * dt);
        // Braking forward or pulling away backwards pitches the nose down.
        out.joltRear = braking == ask.reversing;
    }
    // The result is held between 0 and top speed whatever the slope or target; direction is
    // carried separately by the reversing flag.
    out.speed = std::min(vNew, f.maxSpeed);
    if (out.speed < 0.0f) out.speed = 0.0f;
    return out;
}

// ------------------------------------------------------------------ running gear

TrackTravel trackTravel(uint32_t condition, float v, float s, bool pivotClassZero, float dt, bool reversing) {
    // Gives how far each track runs in the step, negative when reversing. With condition above 1
    // the turn is ignored and both tracks run alike.
    TrackTravel t;
    if (condition <= 1) {
        // Turning keeps the tracks running even at standstill, at 0.9 of the turn value.
        const float base = std::max(0.9f * std::fabs(s), v) * dt;
        t.first = t.second = base;
        if (s != 0.0f && pivotClassZero) {
            // The track on the inside of the turn runs slower but never below a fifth of the
            // other. Speed 5 and turn 1 over one second give 5 and 3.7; at speed 0 they give 0.9
            // and 0.18.
            const float inner = std::max((v - 1.3f * std::fabs(s)) * dt, 0.2f * base);
            if (s > 0.0f) t.first = inner;
            else t.second = inner;
        }
    } else {
        t.first = t.second = std::max(v, 0.0f) * dt;
    }
    if (reversing) {
        t.first = -t.first;
        t.second = -t.second;
    }
    return t;
}

// Classes 0 and 1 raise nothing, and a class above 3 is read as 0.
const DustClassRow& dustClassRow(uint32_t c) {
    static const DustClassRow rows[4] = {{0.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.2f}, {1.7f, 0.45f}};
    return rows[c < 4 ? c : 0];
}

// The order of the tests matters: wet or water ground gives 0 even if it is road-like, and a
// road-like row whose cost in column 2 is above 10 falls through to the soil tests.
uint32_t dustClassOfTerrain(uint32_t terrainRow) {
    if (terrainRow >= kTerrainTypeCount) return 0;
    const TerrainType& t = terrainTypeTable[terrainRow];
    if (t.wet || t.water) return 0;
    if (t.roadLike && t.baseCost[2] <= 10) return 1;
    if (terrainRow == kTerrainSand || (terrainRow >= kTerrainDirt && terrainRow <= 25)) return 3;
    return 2;
}

// Two curves joined at pressure 15, where both give about 1.5. The first starts from 0, and the
// second goes on rising: 30 gives about 2.83.
float bogPressureFactor(float p) {
    if (p <= 15.0f)
        return ((((-1.921214e-5f * p + 0.0007729343f) * p - 0.01043345f) * p + 0.05458442f) * p - 0.00729191f) * p;
    return (0.0011111f * p + 0.038889f) * p + 0.66667f;
}

// One special value means that the ground cover decides. Class 3 then gives 15 * 3.5e-5 =
// 0.000525, class 2 about half of that, and the rest less still; other chances pass through.
float bogTerrainChance(float terrainChance, int32_t coverClass) {
    if (terrainChance != kWeatherDependentBogChance) return terrainChance;
    const float weight = coverClass == 3 ? 15.0f : coverClass == 2 ? 7.0f : 3.0f;
    return weight * 3.5e-5f;
}

// Neutral from 0.35 to 0.5, falling to 0.5 at w = 1. Below 0.35 each soil kind has its own curve,
// which starts at 2, 40 or 70 for w = 0 and comes down to about 1 at 0.35, so there is no jump at
// either border.
float bogGroundMultiplier(float w, uint32_t soilKind) {
    if (w > 0.5f) return (1.905f * w - 3.857f) * w + 2.452f;
    if (w >= 0.35f) return 1.0f;
    switch (soilKind) {
        case 1: return (((2.55102f * w - 17.84864f) * w + 20.17602f) * w - 7.841667f) * w + 2.0f;
        case 2: return (((4702.948f * w - 5148.345f) * w + 2215.297f) * w - 457.7492f) * w + 40.0f;
        case 3: return (((12675.74f * w - 13296.37f) * w + 5271.61f) * w - 956.873f) * w + 70.0f;
        default: return 1.0f;
    }
}

// No driver counts as level 0, the worst factor. Someone without the driver role counts one level
// lower, so level 3 gives 1.0 instead of 0.9; the test for l > 0 keeps level 0 from wrapping
// round.
float bogDriverFactor(bool hasDriver, uint32_t level, bool driverRole) {
    static constexpr float kByLevel[6] = {4.0f, 2.0f, 1.0f, 0.9f, 0.8f, 0.7f};
    uint32_t l = hasDriver ? std::min(level, 5u) : 0u;
    if (hasDriver && l > 0 && !driverRole) --l;
    return kByLevel[l];
}

// A product of independent factors: a chance of 0.001 with w at 0.4, a driver factor of 1 and
// pressure 15 gives 0.001 * 1.5 * 0.8 = 0.0012. Ground with no chance returns before the rest is
// worked out.
float bogChancePerMetre(float terrainChance, int32_t coverClass, float w, uint32_t soilKind, float driverFactor,
                        float pressure) {
    const float chance = bogTerrainChance(terrainChance, coverClass);
    if (!(chance > 0.0f)) return 0.0f;
    return chance * bogGroundMultiplier(w, soilKind) * driverFactor * bogPressureFactor(pressure) * 0.8f;
}

float engineExhaustFactor(uint32_t kind) {
    static constexpr float kByKind[4] = {0.0f, 0.8f, 0.2f, 1.0f};
    return kind < 4 ? kByKind[kind] : 0.0f;
}

// Treats the accumulated amount as a volume shared among the points, hence the cube root: 8 at a
// single point gives 0.06.
float exhaustPuffSize(float accumulator, size_t points) {
    if (points == 0 || !(accumulator > 0.0f)) return 0.0f;
    return std::cbrt(accumulator / float(points)) * 0.03f;
}

// The reverse of exhaustPuffSize: the amount that must have built up for each point's puff to
// reach kExhaustPuffSize.
double exhaustPuffWorth(size_t points) {
    const double edge = double(kExhaustPuffSize) / 0.03;
    return double(points) * edge * edge * edge;
}

// How far a wreck can fall from its floating height to the bed; where the ground is already higher
// there is no fall.
float wreckFreeDepth(float waterLevel, float draught, float groundHeight) {
    return std::max(0.0f, waterLevel + draught - groundHeight);
}

float wreckSunkDepth(uint32_t ms) { return 0.09f * float(ms) * 0.001f; }

// Depth grows with ground pressure: at a pressure of 7 the vehicle sinks by exactly g, at 14 by
// twice that.
float groundCoverSink(float g, float pressure) { return g > 0.0f ? g * pressure / 7.0f : 0.0f; }

// ------------------------------------------------------------------ route helpers

uint32_t bridgeDeckKey(uint32_t bridgeIndex, float along, float across, float deckLength) {
    // Both positions share this limit, which never exceeds what ten bits can hold. The key packs
    // two kind bits, then ten bits each for bridge, along and across: bridge 2, along 5.7 and
    // across 1.2 on a deck of length 40 give 0xC0201401.
    const float top = std::min(std::max(deckLength, 0.0f), 1023.0f);
    const auto field = [top](float c) {
        if (!(c > 0.0f)) return 0u;  // NaN and negatives read as the deck's start
        return uint32_t(std::min(c, top)) & 0x3FFu;
    };
    return 0xC0000000u | ((bridgeIndex & 0x3FFu) << 20) | (field(along) << 10) | field(across);
}

namespace {
// The top two bits tell the kinds apart: both set for a deck, only the highest for an interior.
// Any other pattern is handled as a ground tile.
constexpr uint32_t kRouteKeyKindMask = 0xC0000000u, kInteriorKeyBits = 0x80000000u, kDeckKeyBits = 0xC0000000u;
bool isDeckKey(uint32_t key) { return (key & kRouteKeyKindMask) == kDeckKeyBits; }
bool isInteriorKey(uint32_t key) { return (key & kRouteKeyKindMask) == kInteriorKeyBits; }
uint32_t nearestTileKey(const Vec3& p) {
    return tileKey(std::max(BattleMap::roundToTile(p.x), 0), std::max(BattleMap::roundToTile(p.y), 0));
}
}  // namespace

// Deck positions are tried first and the ground tile is the fallback. Adding 0.5 turns the key's
// truncation into rounding to the nearest, so 5.7 along becomes 6, and the length limit is widened
// by the same half.
uint32_t vehicleRouteNodeAt(const Vec3& p) {
    const VehicleMoveWorld& world = vehicleMoveWorld();
    const VehicleBridgeFacts bridge = world.bridgeAt(p);
    float along = 0.0f, across = 0.0f;
    if (bridge.present && world.bridgeLocal(bridge.index, p, along, across))
        return bridgeDeckKey(bridge.index, along + 0.5f, std::min(across + 0.5f, bridge.deckWidth),
                             bridge.deckLength + 0.5f);
    return nearestTileKey(p);
}

// Makes the key agree with the cell the leg starts from: a deck key for a bridge cell, a tile key
// otherwise. Interior keys are turned into the nearest ground tile before that test.
uint32_t legStartKey(uint32_t nodeKey, const MapCell& fromCell, const Vec3& start) {
    if (isInteriorKey(nodeKey)) nodeKey = nearestTileKey(start);
    if (isDeckKey(nodeKey) == fromCell.isBridgeCell()) return nodeKey;
    if (!fromCell.isBridgeCell()) return nearestTileKey(start);
    // The start lies off the deck its cell belongs to: its nearest deck point
    // (the bridge clamps it onto the deck; the key's bits clamp what is left).
    const uint32_t index = uint32_t(fromCell.bridgeIndex) - 1u;
    float along = 0.0f, across = 0.0f;
    vehicleMoveWorld().bridgeLocal(index, start, along, across);
    return bridgeDeckKey(index, along + 0.5f, across + 0.5f, 1023.0f);
}

// The counterpart of legStartKey for the far end, with the cell's reference tile in place of a
// start point. A bridge cell reached with a ground key gets a fixed point at the start of the
// deck.
uint32_t legGoalKey(uint32_t nodeKey, const MapCell& toCell) {
    const uint32_t reference = tileKey(std::max(toCell.refX.get(), 0), std::max(toCell.refY.get(), 0));
    if (isInteriorKey(nodeKey)) nodeKey = reference;
    if (isDeckKey(nodeKey) == toCell.isBridgeCell()) return nodeKey;
    if (!toCell.isBridgeCell()) return reference;
    return bridgeDeckKey(uint32_t(toCell.bridgeIndex) - 1u, 0.0f, 2.0f, 1023.0f);
}

// Keeps only some cells of a coarse route, at most span apart at first and span plus one after
// that. The first cell is dropped, since the vehicle starts there, and the last is kept. Twelve
// cells with span 5 and no bridge leave cells 5 and 11.
std::vector<uint32_t> thinCoarseRoute(const std::vector<uint32_t>& cells, int32_t span,
                                      const std::vector<uint8_t>& onBridge) {
    const size_t n = cells.size();
    if (span < 1 || n <= 1) return cells;
    // Cells beyond the end of the flags count as off the bridge, so a short or empty list is
    // allowed.
    const auto bridgeAt = [&](size_t i) { return i < onBridge.size() && onBridge[i] != 0; };
    std::vector<uint32_t> out;
    size_t i = 0;
    size_t added = 0;
    while (i < n - 1) {
        if (i > 0) {
            out.push_back(cells[i]);
            added = 1;
        }
        const size_t limit = std::min(n - 1, i + size_t(span) + added);
        size_t j = i + 1;
        while (j < limit) {
            // Stops on both sides of each change between bridge and ground, so the route enters
            // and leaves a deck where the full one did. If only cell 3 is a bridge, cells 2, 3 and
            // 4 are all kept.
            if (bridgeAt(j) != bridgeAt(i)) break;
            if (j + 1 < n && bridgeAt(j + 1) != bridgeAt(i)) break;
            ++j;
        }
        i = j;
    }
    out.push_back(cells[n - 1]);
    return out;
}

// A blockedSince of 0 means not blocked; otherwise more than 10000 ms must have passed.
bool straightShortcutAllowed(uint32_t now, uint32_t blockedSince) {
    return blockedSince == 0 || msSince(now, blockedSince) > 10000;
}

// Brings the heading, turned by half a circle for reversing, into the range from 0 up to a full
// turn: 4 in reverse becomes 7.14 and then about 0.86.
float routeStartHeading(float hullHeading, bool reverse) {
    float h = hullHeading + (reverse ? 3.14159265f : 0.0f);
    const float twoPi = 6.2831853f;
    h = std::fmod(h, twoPi);
    if (h < 0.0f) h += twoPi;
    // Adding a full turn to a tiny negative angle can round to exactly a full turn, which is
    // brought back to 0.
    if (h >= twoPi) h = 0.0f;
    return h;
}

// The reach follows an S-shaped curve of the angle off course, its sign ignored and its size held
// to a quarter turn: about 0.46 at 0 and about 5 at the limit. Distance beyond 4 adds to it, up to
// 20 more, so 10 metres add 6.
float pathPointReach(float off, float metres) {
    off = std::min(std::fabs(off), 1.5707964f);
    float reach = 5.80686616897583f / (1.0f + std::exp(2.4532614f - 2.7284389f * off));
    if (metres > 4.0f) reach += std::min(metres - 4.0f, 20.0f);
    return reach;
}

// ------------------------------------------------------------------ the world

namespace {
// A default world is installed from the start, so vehicleMoveWorld has something to return before
// any other is set.
VehicleMoveWorld defaultVehicleMoveWorld;
VehicleMoveWorld* installedVehicleMoveWorld = &defaultVehicleMoveWorld;
}  // namespace

uint32_t VehicleMoveWorld::now() const { return periodicTimerNow(); }
// The default knows of no vehicles, and it empties the list so the caller is not left with old
// entries.
void VehicleMoveWorld::collectVehicles(std::vector<Vehicle*>& out) const { out.clear(); }

// Null brings the default back. Only the pointer is kept, so an installed world must outlive its
// use here.
void installVehicleMoveWorld(VehicleMoveWorld* world) {
    installedVehicleMoveWorld = world ? world : &defaultVehicleMoveWorld;
}
VehicleMoveWorld& vehicleMoveWorld() { return *installedVehicleMoveWorld; }
