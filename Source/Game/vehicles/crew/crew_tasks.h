// What a crewman does next: between actions each occupied station weighs
// every task open to it (head in or out, traverse a turret or mount, turn the
// hull, fire a mounted weapon, reload one, fire the smoke dischargers, turn to
// face something), takes the best one that survives the vetoes (a hatch mode
// the seat may not take now, a location another crewman holds with a better
// or a pressing task, a traverse no better than where the location points
// already), copies it into the station and starts it. A crewman whose more
// important comrade fell moves over to his seat first.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"
#include "map/sight/target_ref.h"
#include "units/combat/target_arc.h"
#include "vehicles/gunnery/vehicle_threats.h"

class CrewStation;
class Vehicle;

// Task kinds by number (2 and 6 are never made and start nothing).
enum class CrewTaskKind : uint32_t {
    HullTurn = 0,
    Traverse = 1,
    WeaponFire = 3,
    Reload = 4,
    Dischargers = 5,
    HatchChange = 7,
    PersonalFire = 8,
    Face = 9,
};

// One candidate, and (copied into the station) the task in hand.
struct CrewTask {
    int32_t component = -1;  // row of the vehicle's components; -1 none
    int32_t location = -1;   // row of the type's locations; -1 none
    float score = 0.0f;
    uint32_t crewKey = 0;    // 0 the component's gunner key, 1 and 2 its loader keys
    int32_t hatchMode = 0;   // the mode the occupant must be in: 0, 1 or 2
    CrewTaskKind kind = CrewTaskKind::HatchChange;
    float angle = 0.0f;      // traverse about the rest direction (0, 1) or facing (9), radians
    TargetRef target;        // kind 11: none
    uint32_t ammunition = 0;
    Vec3 aimPoint;           // fire tasks: where the weapon is laid
    CrewTask() { target.kind = 11; }
};

// Crew states the choice hands back (the vehicle's crew state machine runs them).
namespace crewstate {
constexpr uint32_t kReady = 51;
// Seated with nothing in hand, free to get out.
constexpr uint32_t kIdle = 52;
// Nothing to do: the station waits out its timer, then chooses again.
constexpr uint32_t kWait = 53;
constexpr uint32_t kHullTurning = 56;
constexpr uint32_t kTraverse = 57;
constexpr uint32_t kReloading = 66;
constexpr uint32_t kHatchChange = 73;
constexpr uint32_t kSeatMove = 78;
constexpr uint32_t kRockForward = 84, kRockBack = 85;
// A long reload broken off: after its first 12 s the crewman may take up a
// shot instead of going on with it.
constexpr uint32_t kReloadBreak = 88;
// A rider's own weapon: aiming, shooting, the pause between bursts.
constexpr uint32_t kPersonalAim = 68, kPersonalShot = 69, kPersonalPause = 71;
}  // namespace crewstate

// The hatch-kind weights of modes 0, 1, 2 (the seat's own or the restricted
// set) and the mode-0 score a loader gets when a gun he must serve fires.
constexpr float kStayModeCap = 0.17f;
constexpr float kLoaderPullScore = 0.9f;
// Scores of the weapon side: a loader's reload, anyone else's, an ordered smoke salvo.
constexpr float kLoaderReloadScore = 0.91f;
constexpr float kOtherReloadScore = 0.7502857f;
constexpr float kDischargerScore = 1.0f;
// Fire at the place the crew's orders name: 0.9 and up to 0.1 more as the
// round suits the place (its value, counted up to 5), all scaled to stay
// below a shot at an enemy the crew can see and below a non-loader's reload,
// so between 0.66857 (a value just above 0) and 0.7428571.
constexpr float kOrderedFireScale = 0.7428571428571429f;
constexpr float kOrderedFireValueCap = 5.0f;
float orderedFireScore(float value);
// A reload this long (ms) or longer, by a crewman who is no loader, stops
// after kReloadBreakMs for a look at what there is to shoot at; the vehicle
// reacts to its threats at once meanwhile. The rest of a reload whose weapon
// is gone takes kReloadWithoutWeaponMs.
constexpr uint32_t kLongReloadMs = 22801;
constexpr uint32_t kReloadBreakMs = 12000;
constexpr uint32_t kReloadWithoutWeaponMs = 20000;
// A traverse below this score yields to the covered arc's centre.
constexpr float kCoveredArcScore = 0.34f;
// A pressing task (the crewman's state says so) wins a location by this margin.
constexpr float kPressingMargin = 0.005f;
// A location with at most this much traverse left (radians) is not taken over.
constexpr float kNearlyLaid = 0.06981317f;

// What one decision weighs bearings by, gathered once so that a location's
// scan and its current score agree: the covered arc the vehicle's owner (or
// the occupant's unit) holds, else the threats the crew knows of.
struct CrewTaskInputs {
    bool hasArc = false;
    TargetArc arc;
    std::vector<VehicleThreat> threats;
    // The decision these inputs serve (0: none, and no score is kept).
    uint32_t decision = 0;
    const TargetArc* arcOrNull() const { return hasArc ? &arc : nullptr; }
};
CrewTaskInputs gatherCrewTaskInputs(Vehicle& v, const CrewStation& s);

// ---- Candidate generators (crew_task_candidates.cpp) ----

// The three hatch modes: the stay-put mode scores at most 0.17, a change its
// full weight; a loader whose gun is being fired is pulled to its mode at 0.9.
void addHatchModeTasks(const Vehicle& v, const CrewStation& s, std::vector<CrewTask>& out);
// (component, crew-key index) pairs the station works: dischargers on key 0,
// weapons on every key naming the station's crew position; gunner keys first.
struct WeaponKey {
    int32_t component = 0;
    uint32_t key = 0;
};
void collectWeaponKeys(const Vehicle& v, const CrewStation& s, std::vector<WeaponKey>& out);
// Smoke, fire and reload candidates of one pair.
void addWeaponTasks(Vehicle& v, const CrewStation& s, const WeaponKey& k, std::vector<CrewTask>& out);
// The locations the station traverses (turrets and mounts it operates; the
// hull when the vehicle may move and the station drives it).
void collectTraversableLocations(const Vehicle& v, const CrewStation& s, std::vector<int32_t>& out);
// The best bearing of the location's scan as a traverse (or hull-turn) candidate.
void addTraverseTask(Vehicle& v, const CrewStation& s, int32_t location, const CrewTaskInputs& in,
                     std::vector<CrewTask>& out);
// Every candidate of the station, in the order ties are settled: hatch modes,
// then (while the phase allows fire) weapon tasks by key, traverses, and the
// rider's own weapon.
void collectCrewTasks(Vehicle& v, const CrewStation& s, const CrewTaskInputs& in, std::vector<CrewTask>& out);

// ---- A rider's own weapon (crew_personal_fire.cpp) ----

// Whether the station's rider may fire his own weapon: seated and able, a
// ready hand weapon loaded, a seat with a firing arc, and a hatch mode that
// fires (his current one; with anyMode any of the three).
bool canFirePersonalWeapon(const Vehicle& v, const CrewStation& s, bool anyMode);
// The rider's fire at the enemy his fire choice takes inside his seat's arc,
// scored by that choice, else at the place (map-cell target) his team fires
// on when it lies in the arc and his weapon can reach it (0.6552), in the
// mode the seat fires from.
void addPersonalWeaponTask(Vehicle& v, const CrewStation& s, std::vector<CrewTask>& out);
// Starts the task copied into the station: the rider aims for his weapon's
// aiming time. Returns the crew state (idle when the target is out of reach).
uint32_t startPersonalFire(Vehicle& v, CrewStation& s);
// The aiming and shooting states: once aimed he fires a burst, pauses while
// rounds are left, or loads again from his own rounds.
uint32_t personalFireStep(Vehicle& v, CrewStation& s);

// ---- Scores and geometry (crew_task_candidates.cpp) ----

// An angle taken round into [-pi, pi].
float wrappedTurn(float a);
// The station's occupant is alive and neither surrendering nor surrendered.
bool crewOccupantAble(const CrewStation& s);
// The covered arc the vehicle's owner (or the occupant's unit) holds; false
// without one or when its half-width exceeds pi.
bool coveredArcOf(const Vehicle& v, const CrewStation& s, TargetArc& out);
// The score of pointing location L at scan bearing a (about its parent;
// world bearing for the hull): the covered arc first, then the threats, then
// the rest direction.
float scoreCrewBearing(const Vehicle& v, int32_t location, const TargetArc* arc,
                       const std::vector<VehicleThreat>& threats, float a);
// What the location's current work is worth: the task of the station that
// controls it while that one is busy with it, else where it points now (the
// hull without the covered arc). Worked out once per decision and game time:
// the next crewman, even in the same step, sees what the last one changed.
float locationTaskScore(Vehicle& v, int32_t location, const CrewTaskInputs& in);
// The location from L up its parents that takes the world bearing (stopping
// at `stop`); -1 when none does.
int32_t locationForBearing(const Vehicle& v, int32_t location, int32_t stop, float bearing);
// The world heading of the location's rest direction (its arc centre on the
// parent's current heading).
float locationWorldCentre(const Vehicle& v, int32_t location);
// The location's parent, -1 for the hull.
int32_t parentLocation(const Vehicle& v, int32_t location);
// Whether the vehicle stands: no route and an owner without waypoints (or dismounting).
bool vehicleHalted(const Vehicle& v);

// ---- The choice (crew_task_choice.cpp) ----

// Another station holds the task's location (or one above it) with a task
// that the candidate may not take from it.
bool crewTaskConflicts(const Vehicle& v, const CrewTask& c, const CrewStation& s);
// The location vetoes: a hull in use, a swing the mount cannot make, a
// conflict, a score no better than the location's, an unmanned operator seat.
bool canStartCrewTask(Vehicle& v, const CrewTask& c, const CrewStation& s, const CrewTaskInputs& in);
// Picks the best candidate that passes the vetoes, starts it, and reports
// the crew state and the delay it asks; false when none was taken. With
// fireOnly only a weapon-fire task may be taken.
bool chooseCrewTask(Vehicle& v, bool fireOnly, CrewStation& s, const CrewTaskInputs& in,
                    std::vector<CrewTask>& candidates, uint32_t& outDelayMs, uint32_t& outState);
// Starts the station's timer: the crewman acts again after `ms` (at least 1 ms).
void setStationTimer(CrewStation& s, uint32_t ms);
// Times the hatch change the station's task holds (toward its target mode):
// 400 ms down, 350 ms up, 1100 ms when the seat's hatch must open first.
// Returns the crew state of the change.
uint32_t startHatchChange(Vehicle& v, CrewStation& s);
// Starts a reload of `reloadMs` by the station's crewman: in one piece for a
// loader or a short one (the reloading state), else broken off after
// kReloadBreakMs. Sets the station's timer; returns the crew state.
uint32_t startCrewReload(CrewStation& s, uint32_t reloadMs, bool byLoader);
// The end of a reload's break: a shot with another weapon is taken up when
// there is one (the weapon being loaded cannot fire); else the reload goes on
// for the rest of its time. Returns the crew state.
uint32_t resumeLongReload(Vehicle& v, CrewStation& s);
// Whether a crewman broke off a long reload since the vehicle last reacted
// to its threats (within the last `elapsedMs`): the vehicle reacts now.
bool longReloadBegan(const Vehicle& v, uint32_t nowMs, uint32_t elapsedMs);
// The whole decision of a free crewman: bail out, hold, the driver's facing
// order, a seat change, a bogged driver's rocking, else the task choice. Sets
// the station's timer to the wait and returns the next crew state.
uint32_t decideCrewAction(Vehicle& v, CrewStation& s);
