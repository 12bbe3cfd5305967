// How vehicles move over the ground: the mobility rows that tie a vehicle type
// to a map mobility class and to its soft-ground, obstacle and pressure
// behaviour; the speed model's closed forms (braking, engine pull, turn rate,
// corner speed, ground drag); the state a vehicle keeps while it drives; and
// what the vehicle asks of the battle around it while driving.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/vec3.h"
#include "map/cells/route_search.h"

class BattleMap;
class MapCell;
class ObstacleEvents;
class Vehicle;

// ---- Mobility rows ----
struct VehicleMobilityRow {
    uint32_t row = 0;
    float softGroundFactor = 0.0f;  // also the pivot class: 0 cannot pivot
    uint32_t mapClass = 0;          // the class every route search and tile test is given
    float obstacleToughness = 0.0f;
    uint16_t pressureFlag = 0;      // 0: the ground pressure counts 2.2 times
    float wheelFactor = 0.0f;
};
constexpr uint32_t kVehicleMobilityRows = 16;
extern const std::array<VehicleMobilityRow, kVehicleMobilityRows> vehicleMobilityTable;
// The row of a type's mobility column (row 0 for a column out of range).
const VehicleMobilityRow& vehicleMobilityRow(uint32_t row);
// How many cells the coarse route keeps between its points: none for the foot class.
int32_t coarseRouteSpan(uint32_t mapClass);

// ---- The speed model's closed forms ----
// The figures of one vehicle the model reads.
struct DriveFigures {
    float weight = 0.0f;       // tonnes, with the occupants' loads
    float maxSpeed = 0.0f;     // m/s here (deep water lowers it)
    float power = 0.0f;        // horsepower
    float fullTurnSpeed = 0.0f;  // m/s at and above which the full yaw rate applies
    float minTurnRadius = 0.0f;  // m at that speed
    float pivotAbility = 0.0f;   // 0..1 of the yaw rate kept at rest
    float efficiency = 1.0f;     // speed factor x (1 - drive damage); 0: no drive
};

// m/s^2: 6.5 up to 2 t, 2.7 from 55 t, linear between.
float brakingDeceleration(float weightTonnes);
// (from^2 - to^2) / 2b when slowing, else 0.
float brakingDistance(float from, float to, float deceleration);
float stoppingSpeed(float distance, float deceleration);
// The engine's pull at the share x of top speed, 0..6.
float enginePull(float shareOfTopSpeed);
// 0.9 e + 0.1 for a working drive, else 0.
float driveEfficiencyShare(float efficiency);
// The yaw rate the hull keeps at rest, as a share of the full rate.
float pivotFactor(const DriveFigures& f);
float turnRateFactor(const DriveFigures& f, float speed);
float turnRadiusAt(const DriveFigures& f, float speed);
// The highest speed at which the hull can drive a circle of the radius.
float cornerSpeed(const DriveFigures& f, float radius);
// The speed gained over the seconds from speed v.
float accelerationGain(const DriveFigures& f, float speed, float seconds, bool withDrive);
// The ground's drag on open costs: lowers *speed toward (10 / cost) of top speed.
float groundDrag(const DriveFigures& f, float cost, float seconds, float* speed);
// The soft-ground blend of a class's cost with the costs of classes 5 and 3 at
// the same place (kBlocking and above: impassable for that class).
int32_t blendSoftGroundCost(int32_t cost, float softFactor, int32_t costClass5, int32_t costClass3);

// One speed step: the answer of updateSpeed before it is put on the velocity.
struct SpeedStep {
    float speed = 0.0f;
    float engineLoad = 0.0f;
    float jolt = 0.0f;       // amount; 0 none
    bool joltRear = false;   // bearing pi (rear) rather than 0 (front)
    bool accelerated = false;
};
struct SpeedStepAsk {
    float seconds = 0.0f;   // already limited to 0.5
    float speed = 0.0f;     // at the start of the step
    float pitch = 0.0f;     // hull pitch, negated when reversing
    float turn = 0.0f;      // radians turned this step
    float target = 0.0f;
    float groundCost = 10.0f;  // after the soft-ground blend; <= 10 no drag
    bool deep = false;      // deep water: no drag
    bool reversing = false;
    float dragSeconds = 0.0f;  // breaking through an obstacle drags as over this long; 0: seconds
};
SpeedStep speedStep(const DriveFigures& f, const SpeedStepAsk& ask);

// ---- Running gear ----
struct TrackTravel {
    float first = 0.0f, second = 0.0f;
};
// How far each track moves in the step (negated when reversing).
TrackTravel trackTravel(uint32_t condition, float speed, float steering, bool pivotClassZero, float seconds,
                        bool reversing);
// Dust a moving vehicle throws up: how long a puff lasts (a factor of 12 s) and
// how thick it is, by the dust class of the ground; 0 density throws none.
struct DustClassRow {
    float duration = 0.0f, density = 0.0f;
};
const DustClassRow& dustClassRow(uint32_t dustClass);
// The dust class of a terrain row: wet ground, water and metalled roads none,
// dry dirt and sand the thickest, other ground light dust.
uint32_t dustClassOfTerrain(uint32_t terrainRow);
// The bog test's pressure factor.
float bogPressureFactor(float effectivePressure);
// The terrain's bog chance per metre with the weather read in: ground that is
// as soft as the weather makes it takes the chance of the snow cover class
// (3 deep, 2 moderate, else light or none).
float bogTerrainChance(float terrainChance, int32_t groundCoverClass);
// How the mission's ground factor w (0 sodden .. 1 dry and firm) scales the
// chance on soil of the kind (1 light, 2 loam, 3 heavy): firm ground halves it
// at most, sodden heavy soil multiplies it up to 70 times.
float bogGroundMultiplier(float groundFactor, uint32_t soilKind);
// The driver's share: a green driver bogs four times as often as a seasoned
// one, a man who is no driver by trade drives one level below his own; with
// nobody at the controls the hull drives like the greenest.
float bogDriverFactor(bool hasDriver, uint32_t level, bool driverRole);
// The chance that one metre driven bogs the vehicle, every factor taken.
float bogChancePerMetre(float terrainChance, int32_t groundCoverClass, float groundFactor, uint32_t soilKind,
                        float driverFactor, float effectivePressure);
// The exhaust factor of an engine kind (0..3; others none).
float engineExhaustFactor(uint32_t engineKind);
// The size of the exhaust puffs the accumulated load would make from each of
// the points; a puff rises once it reaches kExhaustPuffSize.
float exhaustPuffSize(float accumulator, size_t points);
inline constexpr float kExhaustPuffSize = 0.45f;
// The gathered load at which the puffs of the points reach kExhaustPuffSize.
double exhaustPuffWorth(size_t points);
// How deep a sinking wreck may go before it rests on the bed: from where
// the water carries a hull (the water level plus the draught, a negative
// depth) down to the ground; 0 when the hull already rests on it.
float wreckFreeDepth(float waterLevel, float draught, float groundHeight);
// Metres a wreck has sunk the milliseconds after it was knocked out.
float wreckSunkDepth(uint32_t msSinceKnockedOut);
// Metres a vehicle sinks into ground cover of the depth.
float groundCoverSink(float coverDepth, float groundPressure);

// A small generator of the vehicle's own (seeded from the battle's seed with
// the vehicle): bog tests, rocking and dust draw from it so that a drive does
// not depend on what else drew from the battle's generators.
inline float vehicleDraw01(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) * (1.0f / 16777216.0f);
}

// ---- What a vehicle keeps while it drives ----
enum class MobilityState : uint32_t { Mobile = 0, Bogged = 1, Immobilised = 2, Halted = 3 };

struct VehicleMotion {
    float finalFacing = -1.0f;   // radians wanted at the destination; negative none
    uint32_t blockedSince = 0;   // game ms the vehicle last gave up behind a standing vehicle; 0 never
    uint32_t waitingSince = 0;   // game ms it slowed to walking pace behind a standing vehicle; 0 not waiting
    uint32_t giveWayUntil = 0;   // game ms until which it lets a moving vehicle in its way go first
    float engineLoad = 0.0f;
    float smoothedEngineLoad = 0.0f;
    bool movedThisTick = false;
    bool flailing = false;
    float bogDistance = 0.0f;
    float dustAccumulator = 0.0f;
    float exhaustAccumulator = 0.0f;
    uint32_t stepMs = 0;  // game ms of the step under way (the exhaust gathers by it)
    // Set while a settle finds a sunk wreck on the bed of deep water: the
    // water then carries nothing, the ground does.
    bool restingOnBed = false;
    TrackTravel lastTracks;
    float totalTrackTravel[2] = {0.0f, 0.0f};
};

// Game milliseconds since the stamp, signed: a stamp in the future (a clock
// set back by a loaded game or a replay) reads as negative, never as a huge
// unsigned distance.
inline int64_t msSince(uint32_t now, uint32_t stamp) { return int64_t(now) - int64_t(stamp); }

// ---- What a driving vehicle asks of the battle ----
// A bridge's answers the vehicle needs; the structures floor supplies them.
struct VehicleBridgeFacts {
    bool present = false;
    uint32_t index = 0;      // 0-based
    uint32_t loadClass = 0;
    float deckLength = 0.0f;
    float deckWidth = 0.0f;
    float deckHeight = 0.0f;  // the deck's height at the point asked about
};

// A search over one bridge deck for a vehicle's leg (deck keys in and out).
struct DeckRouteAsk {
    uint32_t start = 0;                  // names the bridge searched
    uint32_t goal = 0;
    const uint32_t* lastKey = nullptr;   // replaces the path's last key (appended to an empty path)
    std::vector<uint32_t>* path = nullptr;
    uint32_t* budget = nullptr;          // ms in and out; 0 after a suspension
    const Vehicle* vehicle = nullptr;    // drives the path: not its own obstacle, no jitter
};

class VehicleMoveWorld {
public:
    virtual ~VehicleMoveWorld() = default;
    // The game time in ms.
    virtual uint32_t now() const;
    // The vehicles that can stand in the way of another (none by default).
    virtual void collectVehicles(std::vector<Vehicle*>& out) const;
    // The bridge standing at the point (none by default).
    virtual VehicleBridgeFacts bridgeAt(const Vec3&) const { return {}; }
    // Deck-local metres along and across the bridge of the index.
    virtual bool bridgeLocal(uint32_t /*index*/, const Vec3& /*p*/, float& /*along*/, float& /*across*/) const {
        return false;
    }
    // The point lies inside a building's footprint.
    virtual bool insideBuilding(const Vec3&) const { return false; }
    // The ground-cover depth of the battle's ground condition (m).
    virtual float groundCoverDepth() const { return 0.0f; }
    // What a hedge or wall piece a vehicle knocks down tells the battle; none:
    // vehicles knock nothing down.
    virtual ObstacleEvents* obstacleEvents() { return nullptr; }
    // The battle's ground for the bog test: the snow cover class of its ground
    // condition (0 none .. 3 deep) and the mission's ground factor, uncapped
    // (0.5 leaves the chance as the terrain gives it).
    virtual int32_t groundCoverClass() const { return 0; }
    virtual float groundFactor() const { return 0.5f; }
    // The vehicle drives over the decoration standing nearest the point (within
    // 10 m): it is flattened and may slow the vehicle. None by default.
    virtual void runOverFlavorObject(Vehicle&, const Vec3& /*point*/) {}
    // The viewing side sees the vehicle (its exhaust smoke shows).
    virtual bool shownToViewingSide(const Vehicle&) const { return true; }
    // A network host keeps a hidden vehicle of its own side quiet: its track
    // records would tell the other side where it drives.
    virtual bool hidesTrackRecords(const Vehicle&) const { return false; }
    // The water's surface covers the point.
    virtual bool submergedAt(const Vec3&) const { return false; }
    // Foam rises round the sphere where it meets the water (the sides that know
    // of the vehicle see it).
    virtual void foamRing(const Vehicle&, const Vec3& /*centre*/, float /*radius*/, bool /*ring*/) {}
    // Which sides see the smoke, dust and foam the vehicle gives off: 0 or 1
    // the side that alone knows of it, 2 both (both by default).
    virtual uint32_t sidesSeeingEffectsOf(const Vehicle&) const { return 2; }

    // ---- Legs over a bridge deck ----
    // The deck cell of the bridge the point stands on (null on the ground).
    virtual const MapCell* bridgeCellAt(const Vec3&) const { return nullptr; }
    // The keys at the deck end nearer the bridge cell: without inside the deck
    // key on the end line and the bank tile 1 m beyond it, with inside the deck
    // key 1 m in and the tile on the end line. False for a cell on no bridge.
    virtual bool bridgeRouteKeysAt(bool /*inside*/, const MapCell&, uint32_t& /*bridgeKey*/,
                                   uint32_t& /*tileKey*/) const {
        return false;
    }
    // The deck search: starts anew (a pending one is dropped), goes on where a
    // suspended one stopped (no route when none is pending), begins the pending
    // one again from its start.
    virtual RouteResult findBridgeRoute(const DeckRouteAsk&) { return RouteResult::NoRoute; }
    virtual RouteResult continueBridgeRoute(std::vector<uint32_t>* /*path*/, uint32_t* /*budget*/) {
        return RouteResult::NoRoute;
    }
    virtual void restartBridgeRoute() {}
    // The map changes under a vehicle's interrupted planning: the search that
    // started last begins again from its start (without a battle, every
    // pending search of the vehicle's kinds: cell, tile and deck).
    virtual void continueActiveSearch();
    // Set while the deck search is the leg search a vehicle started last (a
    // tile search clears it): it tells which of the two a resumed slice continues.
    bool bridgeSearchStarted = false;
};
void installVehicleMoveWorld(VehicleMoveWorld* world);
VehicleMoveWorld& vehicleMoveWorld();

// The bridge route key of a deck point: the deck coordinates clamped into the
// deck (and the 10 bits they are packed into) so that a point off the deck or
// a deck longer than the field can never spill into the index bits.
uint32_t bridgeDeckKey(uint32_t bridgeIndex, float along, float across, float deckLength);
// Moves a point on a bridge deck to the share of the deck's width from the
// centre of the deck cell holding it, in the direction it lay from that centre
// (along world x when it lay on the centre), at the deck's height there. False,
// the point unchanged, when no deck cell holds it or the deck has no height
// there (a fallen bridge).
bool projectOntoBridgeDeck(Vec3& point, float share);
// The route key of the point a vehicle stands on: its deck key, rounded to the
// nearest whole metre, on a bridge; else the nearest tile's key.
uint32_t vehicleRouteNodeAt(const Vec3& p);
// A fine leg's end keys made to agree with the cells the leg joins. The start:
// a building's key becomes the start's tile; a deck key where the from-cell is
// ground becomes the tile, a tile key where the from-cell is on a bridge
// becomes the start's deck key on that bridge. The goal: a building's key, or
// a deck key on a ground cell, becomes the cell's reference tile; a tile key on
// a bridge cell becomes the deck's start end, 2 m across.
uint32_t legStartKey(uint32_t nodeKey, const MapCell& fromCell, const Vec3& start);
uint32_t legGoalKey(uint32_t nodeKey, const MapCell& toCell);
// The coarse route thinned for the span: the start cell dropped, a point every
// span + 1 cells, both cells kept at each change between ground and bridge,
// the last cell always. bridgeOf answers a cell's bridge membership.
std::vector<uint32_t> thinCoarseRoute(const std::vector<uint32_t>& cells, int32_t span,
                                      const std::vector<uint8_t>& onBridge);
// Route planning tries the straight line first, but not for 10 s after the
// vehicle gave up behind another one (0: never did).
bool straightShortcutAllowed(uint32_t now, uint32_t blockedSince);
// The heading the first fine leg starts with: the hull's, turned round when
// the vehicle backs away.
float routeStartHeading(float hullHeading, bool reverse);
// The reach within which a path point counts as passed, by how far off the
// driving heading it lies (radians) and the metres covered in this frame.
float pathPointReach(float offHeading, float metresThisFrame);
