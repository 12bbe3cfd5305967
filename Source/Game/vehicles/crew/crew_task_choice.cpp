// The crewman's choice among his candidates: the best first, dropped when his
// seat may not take the mode it needs now or another crewman holds its
// location with work that may not be taken from him; the one taken is copied
// into the station and started.
#include <algorithm>
#include <bit>
#include <cmath>

#include "core/math/small_math.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/team/team.h"
#include "units/team/team_world.h"
#include "units/unit.h"
#include "vehicles/crew/crew_tasks.h"
#include "vehicles/crew/vehicle_threat_mode.h"
#include "vehicles/gunnery/vehicle_hull_turn.h"
#include "vehicles/gunnery/vehicle_threats.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/weapon.h"
#include "weapons/weapon_random.h"

namespace {

// With nothing to do the crewman looks again after 800 to 1200 ms.
constexpr uint32_t kIdleWaitMs = 800, kIdleWaitSpreadMs = 400;
// A traverse runs on to its bearing before he looks again: cut off after a
// slice, the turret would stand between two scan bearings, where the nearest
// one (the best) counts as the one it already faces, and stay there short of
// the bearing it was turning to.
constexpr int32_t kTraverseSliceMs = 99999;
// A turn to a facing smaller than this is not worth making (radians).
constexpr float kLeastFacingTurn = 0.0001745329f;
// Crew states in which a crewman lays or fires his weapon: his work presses.
constexpr uint32_t kFirstPressingState = 59, kLastPressingState = 62;
constexpr uint32_t kIdleState = 52;
// The driver turns the hull to an ordered facing it misses by more than this (radians).
constexpr float kLeastHullTurn = 0.01745329f;
// A held driver looks again after this wait.
constexpr uint32_t kDriverHoldMs = 1;
// How long a driver rocks his bogged vehicle (or rests) before he tries again.
constexpr uint32_t kRockTryMs = 800, kRockTrySpreadMs = 1000;


int32_t componentLocationOf(const Vehicle& v, int32_t c) {
    if (c < 0 || size_t(c) >= v.components.size()) return -1;
    return locationIndex(v.type->row, v.type->components[size_t(c)].location);
}

// The location a station's task works on (see crewTaskConflicts).
int32_t taskLocationOf(const Vehicle& v, uint32_t kind, int32_t location, int32_t component) {
    return kind <= 1 ? location : componentLocationOf(v, component);
}

// Weapon work swings the location it sits on (class 1); other work has no class.
int32_t locationClassOf(uint32_t kind) { return kind >= 3 && kind <= 5 ? 1 : 0; }

bool isAtOrBelow(const Vehicle& v, int32_t location, int32_t above) {
    for (uint32_t depth = 0; depth <= kMaxLocations && location >= 0; ++depth) {
        if (location == above) return true;
        location = parentLocation(v, location);
    }
    return false;
}

bool isHullLocation(const Vehicle& v, int32_t L) {
    return L >= 0 && size_t(L) < v.locations.size() && v.type->locations[size_t(L)].kind == uint32_t(LocationKind::Hull);
}

bool hullInUse(const Vehicle& v) { return !vehicleHalted(v); }

// The facing a kind-7 task that keeps the mode asks for: the mode's default
// facing, unless the unit covers an arc (the crewman watches it instead).
bool facingCorrection(const Vehicle& v, const CrewStation& s, CrewTask& t) {
    if (t.kind != CrewTaskKind::HatchChange || t.hatchMode != s.mode) return false;
    TargetArc arc;
    if (coveredArcOf(v, s, arc)) return false;
    const float facing = s.modeSeat(s.mode).heading;
    if (std::fabs(wrappedTurn(facing - s.facing)) <= kLeastFacingTurn) return false;
    t = CrewTask();
    t.kind = CrewTaskKind::Face;
    t.hatchMode = s.mode;
    t.angle = facing;
    return true;
}

// Copies the candidate into the station's task record.
void copyTask(CrewStation& s, const CrewTask& t, Weapon* weapon) {
    s.task = StationTask();
    s.task.kind = uint32_t(t.kind);
    s.task.valueA = t.component >= 0 ? uint8_t(t.component) : 0;
    s.task.valueB = t.location >= 0 ? uint8_t(t.location) : 0;
    s.task.valueC = t.ammunition;
    s.task.valueD = uint8_t(t.crewKey);
    s.task.valueE = std::bit_cast<uint32_t>(t.angle);
    s.task.targetMode = t.hatchMode;
    s.task.target = t.target;
    s.task.weapon = weapon;
    s.task.score = t.score;
}

// The owner's orders end its move facing a bearing: the driver of a vehicle
// that may turn brings the hull round to it, a slice at a time.
bool turnToOrderedFacing(Vehicle& v, CrewStation& s) {
    if (!v.ownerUnit || v.ownerUnit->isSquad || v.mobilityStatus() != 0) return false;
    // The crew, who do not look about for themselves aboard, take up the
    // direction their unit was told to face or watch (an arc's centre).
    Team* owner = static_cast<Team*>(v.ownerUnit);
    float commanded = 0.0f;
    owner->commandAngle(commanded, true, teamWorld().phasePlanningValue() == 0);
    const float facing = owner->orderedFacing;
    if (facing == -1.0f) return false;
    const float turn = wrappedTurn(facing - v.heading());
    if (std::fabs(turn) <= kLeastHullTurn) return false;
    if (!orderHullTurn(v, int32_t(&s - v.stations.data()), turn, kFacingTurnSliceMs)) return false;
    CrewTask t;
    t.kind = CrewTaskKind::HullTurn;
    t.component = 0;
    t.location = 0;
    t.score = 1.0f;
    t.hatchMode = s.mode;
    t.angle = facing;
    copyTask(s, t, nullptr);
    s.hasTask = 1;
    return true;
}

}  // namespace

void setStationTimer(CrewStation& s, uint32_t ms) {
    s.transition.enabled = 1;
    s.transition.setPeriod(std::max(1u, ms));
}

// ------------------------------------------------------------ vetoes

bool crewTaskConflicts(const Vehicle& v, const CrewTask& c, const CrewStation& s) {
    const int32_t cLocation = c.location;
    if (cLocation < 0) return false;
    const int32_t cClass = locationClassOf(uint32_t(c.kind));
    for (const CrewStation& other : v.stations) {
        if (&other == &s || !other.hasTask || !crewOccupantAble(other) || other.posture != kPostureSeated) continue;
        const StationTask& t = other.task;
        const int32_t tComponent = t.kind <= 1 ? -1 : int32_t(t.valueA);
        if (t.kind > 1 && tComponent >= int32_t(v.components.size())) continue;
        if (t.kind <= 1 && t.valueB >= v.locations.size()) continue;
        if (!(t.score >= c.score)) continue;
        const int32_t tLocation = taskLocationOf(v, t.kind, t.valueB, tComponent);
        if (tLocation < 0 || !isAtOrBelow(v, tLocation, cLocation)) continue;
        const int32_t tClass = locationClassOf(t.kind);
        if (cClass < 0 && tClass > 0) return true;
        if (cClass > 0 && tClass < 0) continue;
        if (other.crewState >= kFirstPressingState && other.crewState <= kLastPressingState &&
            t.score >= c.score + kPressingMargin)
            return true;
        if (c.kind != CrewTaskKind::HullTurn && c.kind != CrewTaskKind::Traverse && c.kind != CrewTaskKind::WeaponFire)
            continue;
        float d = 0.0f;
        if (c.kind == CrewTaskKind::WeaponFire) {
            const int32_t weaponLocation = componentLocationOf(v, c.component);
            const Vec3 to = c.aimPoint - v.WorldObject::position;
            const float bearing = (to.x == 0.0f && to.y == 0.0f) ? 0.0f : std::atan2(to.y, to.x);
            d = wrappedTurn(bearing - (weaponLocation >= 0 ? v.chainHeading(weaponLocation) : v.heading()));
        } else {
            const LocationRecord& r = v.type->locations[size_t(cLocation)];
            const float current = isHullLocation(v, cLocation)
                                      ? v.heading()
                                      : v.locations[size_t(cLocation)].traverse - degreesToRadians(r.arcCentre);
            d = wrappedTurn(c.angle - current);
        }
        // The other crewman's location must still take its own bearing once c's swing is made.
        const float taken = v.locationHeading(tLocation, true) - d;
        if (locationForBearing(v, tLocation, cLocation, wholeTurnHeading(taken)) < 0) return true;
        if (std::fabs(v.locations[size_t(tLocation)].traverseLeft) <= kNearlyLaid) return true;
    }
    return false;
}

bool canStartCrewTask(Vehicle& v, const CrewTask& c, const CrewStation& s, const CrewTaskInputs& in) {
    const int32_t L = c.location;
    if (L < 0 || size_t(L) >= v.locations.size()) return false;
    if (isHullLocation(v, L) && v.ownerUnit && hullInUse(v) && v.ownerUnit->startDelay() == 0) return false;
    if (crewTaskConflicts(v, c, s)) return false;
    if (!(c.score > locationTaskScore(v, L, in))) return false;
    const CrewPositionKey& key = v.type->locations[size_t(L)].gunner;
    if (key.role == 0) return true;
    for (const CrewStation& st : v.stations) {
        const CrewPositionRecord& p = v.type->crew[st.position];
        if (p.role == key.role && p.number == key.number) return crewOccupantAble(st) && st.posture == kPostureSeated;
    }
    return false;
}

// ------------------------------------------------------------ the choice

bool chooseCrewTask(Vehicle& v, bool fireOnly, CrewStation& s, const CrewTaskInputs& in, std::vector<CrewTask>& list,
                    uint32_t& outDelayMs, uint32_t& outState) {
    outDelayMs = 0;
    const std::array<float, 3> w = v.hatchModeWeights(s);
    const bool halted = vehicleHalted(v);
    const CrewPositionRecord& p = v.type->crew[s.position];
    const int32_t station = int32_t(&s - v.stations.data());
    while (!list.empty()) {
        // The best candidate; the first of equals.
        auto best = list.begin();
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->score > best->score) best = it;
        CrewTask c = *best;
        list.erase(best);
        if (fireOnly && c.kind != CrewTaskKind::WeaponFire) return false;
        // The seat may not take the mode now: no weight for it, or it asks the vehicle to stand.
        if (c.hatchMode == 2 && (!(w[2] > 0.0f) || (p.modes[2].secondFlag && !halted))) continue;
        if (c.hatchMode == 1 && s.mode != 2 && (!(w[1] > 0.0f) || (p.modes[1].secondFlag && !halted))) continue;
        if (c.location >= 0 && !canStartCrewTask(v, c, s, in)) continue;

        s.transition.dueMs = s.transition.startMs;
        if (c.hatchMode != s.mode) {
            const int32_t target = std::abs(c.hatchMode - s.mode) == 2 ? 1 : c.hatchMode;
            const float score = c.score;
            c = CrewTask();
            c.kind = CrewTaskKind::HatchChange;
            c.hatchMode = target;
            c.score = score;
        } else {
            facingCorrection(v, s, c);
        }
        Weapon* weapon = c.component >= 0 && size_t(c.component) < v.components.size()
                             ? v.components[size_t(c.component)].object
                             : nullptr;
        copyTask(s, c, weapon);
        uint32_t state = kIdleState;
        switch (c.kind) {
        case CrewTaskKind::HullTurn: {
            const float turn = wrappedTurn(c.angle - v.heading());
            state = orderHullTurn(v, station, turn, kHullTurnSliceMs) ? crewstate::kHullTurning : kIdleState;
            outDelayMs = hullTurnDelayMs(v);
            break;
        }
        case CrewTaskKind::Traverse: {
            uint8_t done = 0;
            v.orderTraverse(station, c.location, kTraverseSliceMs, done, c.angle);
            state = crewstate::kTraverse;
            break;
        }
        case CrewTaskKind::WeaponFire:
            s.aimPoint = c.aimPoint;
            // The weapon is laid by the location that takes its bearing; the
            // hull (0) when that is the hull.
            s.task.valueB = c.location > 0 && v.type->locations[size_t(c.location)].traverseRate > 0.0f
                                ? uint8_t(c.location)
                                : 0;
            state = v.orderEngagement(s);
            break;
        case CrewTaskKind::Reload:
            if (!weapon) break;
            s.task.valueC = 0;  // the load of the type the racks hold most of
            state = startCrewReload(s, vehicleReloadTimeMs(reloadInputsOf(v, c.component, &s)),
                                    soldierRoleRow(p.role).loader != 0);
            break;
        case CrewTaskKind::Dischargers:
            state = v.fireDischargers(s);
            if (state == 0) state = kIdleState;
            break;
        case CrewTaskKind::HatchChange:
            if (c.hatchMode == s.mode) {
                s.hasTask = 0;
                return false;
            }
            state = startHatchChange(v, s);
            break;
        case CrewTaskKind::Face:
            s.facingGoal = c.angle;
            // The seat turns with the crewman; nothing in the vehicle waits for it.
            s.facing = c.angle;
            state = crewstate::kWait;
            break;
        case CrewTaskKind::PersonalFire:
            state = startPersonalFire(v, s);
            break;
        }
        s.hasTask = 1;
        outState = state;
        return true;
    }
    return false;
}

// ------------------------------------------------------------ long reloads

uint32_t startCrewReload(CrewStation& s, uint32_t reloadMs, bool byLoader) {
    if (reloadMs < kLongReloadMs || byLoader) {
        setStationTimer(s, reloadMs);
        return crewstate::kReloading;
    }
    setStationTimer(s, kReloadBreakMs);
    return crewstate::kReloadBreak;
}

uint32_t resumeLongReload(Vehicle& v, CrewStation& s) {
    const StationTask reload = s.task;
    const int32_t component = int32_t(reload.valueA);
    const CrewTaskInputs in = gatherCrewTaskInputs(v, s);
    std::vector<CrewTask> candidates;
    collectCrewTasks(v, s, in, candidates);
    // The weapon half loaded cannot fire: a shot with it would skip the rest
    // of its reload.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [component](const CrewTask& t) {
                                        return t.kind == CrewTaskKind::WeaponFire && t.component == component;
                                    }),
                     candidates.end());
    uint32_t delay = 0, state = 0;
    if (chooseCrewTask(v, true, s, in, candidates, delay, state)) {
        if (delay > 0) setStationTimer(s, delay);
        return state;
    }
    s.task = reload;
    s.hasTask = 1;
    const uint32_t whole = reload.weapon ? v.weaponReadyTime(s) : kReloadWithoutWeaponMs;
    setStationTimer(s, whole > kReloadBreakMs ? whole - kReloadBreakMs : 1u);
    return crewstate::kReloading;
}

bool longReloadBegan(const Vehicle& v, uint32_t nowMs, uint32_t elapsedMs) {
    for (const CrewStation& s : v.stations)
        if (s.occupant && s.crewState == crewstate::kReloadBreak && s.transition.enabled &&
            int32_t(nowMs - s.transition.startMs) >= 0 && nowMs - s.transition.startMs <= elapsedMs)
            return true;
    return false;
}

uint32_t decideCrewAction(Vehicle& v, CrewStation& s) {
    uint32_t state = crewstate::kWait;
    uint32_t wait = kIdleWaitMs + uint32_t(weaponDraw01() * float(kIdleWaitSpreadMs + 1));
    s.hasTask = 0;
    if (!crewOccupantAble(s)) return crewstate::kReady;
    const ThreatModeRow& mode = threatModeRow(v.crewTransferMode);
    const bool dismounting = occupantUnitDismounting(s);
    // His unit climbs out: he leaves his seat, standing up through his hatch.
    if (v.threatModeBailsOut() && dismounting) {
        s.setMode(2);
        teamWorld().climbOutOfVehicle(s.occupant);
        return crewstate::kReady;
    }
    if (s.posture != kPostureSeated) return crewstate::kReady;
    if (v.condition == uint32_t(VehicleCondition::Intact)) {
        const bool driver = soldierRoleRow(v.type->crew[s.position].role).driver != 0;
        // While the vehicle works its tool the driver keeps to his driving:
        // he looks again every step and takes up nothing else.
        if (driver && v.workingTool) {
            setStationTimer(s, kDriverHoldMs);
            return crewstate::kWait;
        }
        if (driver && !mode.noDriveOrTraverse && turnToOrderedFacing(v, s)) {
            setStationTimer(s, wait);
            return crewstate::kHullTurning;
        }
        // His unit is getting out: he sits idle, free to leave, until it does.
        if (mode.holdCrew && dismounting) {
            setStationTimer(s, wait);
            return crewstate::kIdle;
        }
        if (v.tryChangeSeat(s)) return crewstate::kSeatMove;
        // The driver of a bogged vehicle works it free: he rocks it forward or
        // back for a moment, or sits a moment between tries.
        if (driver && v.mobilityState() == MobilityState::Bogged) {
            const uint32_t r = std::min(uint32_t(3.0f * weaponDraw01()), 2u);
            setStationTimer(s, kRockTryMs + std::min(uint32_t(weaponDraw01() * float(kRockTrySpreadMs + 1)),
                                                     kRockTrySpreadMs));
            return r == 0 ? crewstate::kRockForward : r == 1 ? crewstate::kRockBack : crewstate::kIdle;
        }
        const CrewTaskInputs in = gatherCrewTaskInputs(v, s);
        std::vector<CrewTask> candidates;
        collectCrewTasks(v, s, in, candidates);
        uint32_t delay = 0, chosen = 0;
        if (chooseCrewTask(v, false, s, in, candidates, delay, chosen)) {
            state = chosen;
            wait = delay;
        }
    }
    // Idle is the machine's wait: the crewman looks again when the timer runs out.
    if (state == kIdleState) state = crewstate::kWait;
    if (wait > 0) setStationTimer(s, wait);
    // Closed down with nothing in hand, he shuts his hatch.
    if (s.mode == 0 && (state == crewstate::kWait || state == crewstate::kTraverse || state == 58 || state == 54 ||
                        state == 55))
        v.setStationHatch(s, false);
    return state;
}
