// The crew at work on the vehicle's weapons: each seated crew member who
// operates a mount picks an enemy he can see, traverses the turret (or his
// mount) onto it, lays the gun, fires with the round that suits the target,
// and reloads from the racks. One step of the crew state machine per member
// per tick; the waits are the station's action delay.
#include <algorithm>
#include <cmath>
#include <set>

#include "audio/cues/sound_cues.h"
#include "core/math/small_math.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/team/team.h"
#include "vehicles/crew/crew_poses.h"
#include "vehicles/crew/crew_tasks.h"
#include "vehicles/crew/vehicle_threat_mode.h"
#include "vehicles/gunnery/vehicle_air_defence.h"
#include "vehicles/gunnery/vehicle_gunnery_world.h"
#include "vehicles/gunnery/vehicle_hull_turn.h"
#include "vehicles/gunnery/vehicle_threats.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/rating/vehicle_type_rating.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition/ammunition_choice.h"
#include "weapons/projectile.h"
#include "weapons/weapon/weapon.h"
#include "weapons/weapon_random.h"

namespace {

constexpr float kGunDegToRad = 0.017453292f;
// Aim errors: fire at once within 1.5 degrees; give up beyond 15 degrees;
// a laid gun still fires within 6 degrees.
constexpr float kFireAtOnceError = 0.02617994f;
constexpr float kGiveUpError = 0.2617994f;
constexpr float kLaidFireError = 0.10471976f;
// Traverse budgets: a turret weapon turns all the way, other mounts in slices.
constexpr int32_t kTurretBudgetMs = 99999;
constexpr int32_t kMountBudgetMs = 300;
constexpr int32_t kAimBudgetMs = 500;
// The pause after a shot and the wait for a shot that may not be fired.
constexpr uint32_t kAfterShotMs = 800, kAfterShotSpreadMs = 400;
constexpr uint32_t kHeldFireMs = 2000;
// Rounds a machine gun fires in one burst.
constexpr int32_t kMachineGunBurst = 5;
// The crew's eye over the hull, for the line of sight to a target.
constexpr float kCrewEyeHeight = 2.2f;

enum CrewState : uint32_t {
    kReady = 51,
    kWait = 53,
    kHullTurning = 56,
    kTraverse = 57,
    kTraverseFollow = 58,
    kTraverseAim = 59,
    kAboutToElevate = 60,
    kElevating = 61,
    kFiring = 62,
    kAfterShotWait = 64,
    kReloading = 66,
    kHatchChange = 73,
    kSalvoFired = 67,
    kEngaging = 99,
};
// Task kinds (the crew task choice's numbering): firing a mounted weapon,
// reloading one.
constexpr uint32_t kTaskWeapon = uint32_t(CrewTaskKind::WeaponFire);
constexpr uint32_t kTaskReload = uint32_t(CrewTaskKind::Reload);

// Crew-transfer modes: a unit just boarded, a dismount ordered, men climbing out.
constexpr uint32_t kTransferBoarded = 1, kTransferDismountOrdered = 2, kTransferClimbingOut = 3;

// A crewman of a unit getting out stops turning or laying his gun.
bool breaksOffForDismount(const Vehicle& v, const CrewStation& s) {
    return (v.crewTransferMode == kTransferDismountOrdered || v.crewTransferMode == kTransferClimbingOut) &&
           occupantUnitDismounting(s);
}

uint32_t spreadDraw(uint32_t span) { return uint32_t(weaponDraw01() * float(span + 1)); }

bool delayRunning(const PeriodicTimer& t) { return t.enabled && t.periodMs != 0 && vehicleNow() < t.dueMs; }

void setDelay(PeriodicTimer& t, uint32_t ms) {
    t.enabled = 1;
    t.periodMs = std::max(1u, ms);
    t.startMs = vehicleNow();
    t.dueMs = t.startMs + t.scaledPeriod();
}

bool occupantAble(const CrewStation& s) {
    if (!s.occupant || !vehicleWorld().soldierAlive(s.occupant)) return false;
    const int32_t action = vehicleWorld().soldierAction(s.occupant);
    return action != 90 && action != 93;
}

float bearingTo(const Vec3& from, const Vec3& to) {
    const Vec3 d = to - from;
    float b = (d.x == 0.0f && d.y == 0.0f) ? 0.0f : std::atan2(d.y, d.x);
    wrapAngle(b);
    return b;
}

// The type of the weapon's rounds the tally holds most of; 0 when it holds none.
uint32_t mostHeldType(const Weapon& weapon, const AmmoTally& tally) {
    std::set<uint32_t> types;
    weapon.collectAmmunitionTypes(types);
    uint32_t best = 0;
    int32_t most = 0;
    for (uint32_t type : types)
        if (tally.count(type) > most) {
            most = tally.count(type);
            best = type;
        }
    return best;
}

}  // namespace

uint32_t chooseRound(const Weapon& weapon, const Vehicle& v, bool armoured) {
    std::set<uint32_t> types;
    weapon.collectAmmunitionTypes(types);
    uint32_t best = 0;
    float bestValue = -1.0f;
    for (uint32_t type : types) {
        if (!vehicleHoldsRound(v, weapon, type) || type == 0 || type >= kAmmunitionRows) continue;
        const AmmunitionRow& row = ammunitionTableRow(type);
        float speed = 0.0f;
        weapon.muzzleVelocity(type, speed);
        const float value = armoured ? armourValue(row, false, speed) : row.fillerKg + row.massKg * 1e-3f;
        if (value > bestValue) {
            bestValue = value;
            best = type;
        }
    }
    if (armoured && bestValue <= 0.0f) return 0;
    return best;
}

// Where the gun is laid on the target: an explosive round fired at a man is
// laid on the ground at his feet, where it bursts among his comrades; laid on
// his body the flat flight of a gun's shell carries it over men lying down and
// far beyond them. Anything else is laid on the target's aim point.
Vec3 layingPoint(const GunneryTarget& target, uint32_t round) {
    if (target.ref.kind != kTargetSoldier || round == 0 || round >= kAmmunitionRows) return target.point;
    if (!(ammunitionTableRow(round).fillerKg > 0.0f)) return target.point;
    const Soldier* man = reinterpret_cast<const Soldier*>(target.ref.target);
    return man ? man->WorldObject::position : target.point;
}

// ------------------------------------------------------------ the installed world

namespace {
VehicleGunneryWorld quietGunneryWorld;
VehicleGunneryWorld* installedGunneryWorld = &quietGunneryWorld;
}  // namespace

void VehicleGunneryWorld::playFireSound(const Weapon& weapon, const Vec3& muzzle, uint32_t rounds) {
    const uint32_t cue = weapon.fireSoundCue(rounds);
    if (cue != 0) playSoundCue(cue, muzzle, true, 0, false, kNoExcludedSide);
}

void installVehicleGunneryWorld(VehicleGunneryWorld* world) {
    installedGunneryWorld = world ? world : &quietGunneryWorld;
}
VehicleGunneryWorld& vehicleGunneryWorld() { return *installedGunneryWorld; }

// ------------------------------------------------------------ the step

static uint32_t layOnTarget(Vehicle& v, CrewStation& s);
static uint32_t awaitHullTurn(Vehicle& v, CrewStation& s);

// States 84 and 85: the driver rocks his bogged vehicle forward or back until
// his try is over, the attempt ends (free, or stuck for good) or the vehicle
// is no longer bogged and intact.
static uint32_t rockBoggedVehicle(Vehicle& v, CrewStation& s, uint32_t dtMs) {
    if (!delayRunning(s.transition) || v.mobilityState() != MobilityState::Bogged || v.condition > 1) return kReady;
    return v.rockToFree(s.crewState == crewstate::kRockForward, dtMs) ? kReady : s.crewState;
}

void Vehicle::weaponsStep(uint32_t dtMs) {
    if (dtMs == 0 || condition != uint32_t(VehicleCondition::Intact) || !vehicleWorld().executionPhase()) return;
    stepHullTurn(*this, dtMs);
    reactToThreats(*this, dtMs);
    for (CrewStation& station : stations) {
        if (!station.occupant) continue;
        const bool rocking = station.crewState == crewstate::kRockForward || station.crewState == crewstate::kRockBack;
        passMissingBoardingHatch(station);
        // Climbing to the hatch he boards by is his own move: he works
        // nothing until he is through it and in his seat.
        if (isInHatchPosture(station.posture)) station.crewState = kReady;
        else if (station.posture >= kSeatMoveCodes || isMovingInPosture(station.posture))
            station.crewState = advanceSeatMove(station, dtMs);
        else if (rocking && occupantAble(station)) station.crewState = rockBoggedVehicle(*this, station, dtMs);
        else station.crewState = crewOperateWeapons(station);
        // What he shows for it: the exposure test reads the pose kept.
        if (station.occupant) station.keepShownPose(crewPoseFor(*this, station, station.crewState));
    }
}

uint32_t Vehicle::crewOperateWeapons(CrewStation& s) {
    if (!occupantAble(s)) {
        s.hasTask = 0;
        return kReady;
    }
    // A crewman whose unit is getting out, once free to go, waits or climbs
    // out as the vehicle's threat mode says; busy, he breaks off his traverse,
    // his laying or his hull turn at its next step.
    if (leavesWorkForDismount(*this, s)) return chooseCrewTask(s);
    switch (s.crewState) {
    case kWait:
    case kAfterShotWait:
    case kSalvoFired:
    case crewstate::kPersonalPause:
        return delayRunning(s.transition) ? s.crewState : chooseCrewTask(s);
    case kHullTurning:
        return awaitHullTurn(*this, s);
    case kHatchChange:
        if (delayRunning(s.transition)) return kHatchChange;
        finishHatchChange(s);
        return kReady;
    case kTraverse:
        return crewTraverseStep(s, false);
    case kTraverseFollow:
    case kTraverseAim:
        return crewTraverseStep(s, true);
    case kAboutToElevate:
        if (!s.hasTask || s.posture != kPostureSeated) return kReady;
        return delayRunning(s.transition) ? s.crewState : startElevation(s);
    case kElevating:
        return awaitElevation(s);
    case kFiring:
        return fireStation(s);
    case kReloading:
        return delayRunning(s.transition) ? s.crewState : reloadFromStowage(s);
    case crewstate::kReloadBreak:
        return delayRunning(s.transition) ? s.crewState : resumeLongReload(*this, s);
    case crewstate::kPersonalAim:
    case crewstate::kPersonalShot:
        return personalFireStep(*this, s);
    case kEngaging:
        return delayRunning(s.transition) ? s.crewState : fireAtTarget(s);
    default:
        return chooseCrewTask(s);
    }
}

uint32_t Vehicle::chooseCrewTask(CrewStation& s) {
    s.hasTask = 0;
    // While the vehicle works its tool only its driver is held (and no
    // weapon fires: see fireAtTarget).
    if (s.posture != kPostureSeated) return kReady;
    return decideCrewAction(*this, s);
}

bool Vehicle::takeAmmunition(Weapon& weapon, uint32_t type) {
    if (weapon.loadedType == type && weapon.roundsLoaded > 0) return true;
    const int32_t load = std::max(weapon.roundsPerLoad(), 1);
    for (AmmoTally* tally : {&stowedAmmo, &carriedAmmo}) {
        if (tally->count(type) <= 0) continue;
        // What was loaded goes back on the rack.
        if (weapon.roundsLoaded > 0 && weapon.loadedType != 0) stowedAmmo.add(weapon.loadedType, weapon.roundsLoaded);
        weapon.roundsLoaded = 0;
        const int32_t taken = tally->take(type, load);
        weapon.loadAmmunition(type, taken);
        return taken > 0;
    }
    return false;
}

// The station whose crewman loads the mount: its loader's when an able
// loader sits there, else the one that fires it.
static const CrewStation& loadingStation(const Vehicle& v, const CrewStation& s, size_t m) {
    const ComponentRecord& r = v.type->components[m];
    if (r.loaderKey.role == 0) return s;
    for (const CrewStation& other : v.stations) {
        const CrewPositionRecord& p = v.type->crew[other.position];
        if (p.role == r.loaderKey.role && p.number == r.loaderKey.number && occupantAble(other) &&
            other.posture == kPostureSeated)
            return other;
    }
    return s;
}

uint32_t Vehicle::weaponReadyTime(const CrewStation& s) const {
    const size_t m = s.task.valueA;
    if (m >= components.size() || !components[m].object) return 1;
    return vehicleReloadTimeMs(reloadInputsOf(*this, int32_t(m), &loadingStation(*this, s, m)));
}

// Whether a station other than this one has a weapon in hand: the hull does
// not turn under a gun another crewman is laying.
static bool otherStationEngaged(const Vehicle& v, const CrewStation& s) {
    for (const CrewStation& other : v.stations)
        if (&other != &s && other.occupant && other.hasTask && other.task.kind == kTaskWeapon) return true;
    return false;
}

// Lays the station's weapon on the bearing of its aim point: the turret or
// mount traverses onto it; when the bearing lies beyond the mount's arc, or
// the weapon sits in the hull, the driver pivots the hull to bring it round,
// in the long slice of a turn to face: in short slices the gun came to bear
// only after the crew had lost sight of a target it had turned to.
static uint32_t layOnTarget(Vehicle& v, CrewStation& s) {
    Weapon* w = s.task.weapon;
    if (!w) return kReady;
    const int32_t station = int32_t(&s - v.stations.data());
    const int32_t weaponLocation = locationIndex(v.type->row, v.type->components[s.task.valueA].location);
    const int32_t taskLocation = s.task.valueB;
    if (taskLocation <= 0 || size_t(taskLocation) >= v.locations.size()) {
        // A weapon fixed in the hull: it fires when it bears, else the hull turns.
        const float error = v.stationAimError(s);
        if (std::fabs(error) <= kFireAtOnceError) return v.setAimDelay(s);
        if (!otherStationEngaged(v, s) && orderHullTurn(v, station, error, kFacingTurnSliceMs)) return kHullTurning;
        return std::fabs(error) <= kGiveUpError ? v.setAimDelay(s) : kReady;
    }
    VehicleLocationState& l = v.locations[size_t(taskLocation)];
    const LocationRecord& r = v.type->locations[size_t(taskLocation)];
    // The traverse that brings the weapon onto the bearing: the weapon keeps
    // its offset from the turning location, which turns about its parent.
    const float taskHeading = v.chainHeading(taskLocation);
    const float offset = v.chainHeading(weaponLocation) - taskHeading;
    const float parentHeading = taskHeading - l.traverse;
    float rel = bearingTo(v.WorldObject::position, s.aimPoint) - offset - parentHeading - r.arcCentre * kGunDegToRad;
    wrapAngleSigned(rel);
    // Beyond the mount's arc the hull turns until the bearing stands at the arc's centre.
    if (r.arcHalfWidth < kUnlimitedArcDegrees && std::fabs(rel) > r.arcHalfWidth * kGunDegToRad)
        return !otherStationEngaged(v, s) && orderHullTurn(v, station, rel, kFacingTurnSliceMs) ? kHullTurning : kReady;
    l.traverseLeft = 0.0f;
    l.elevationLeft = 0.0f;
    const int32_t budget = w->turretFlag() || r.kind == uint32_t(LocationKind::Turret) ? kTurretBudgetMs : kMountBudgetMs;
    uint8_t done = 0;
    v.orderTraverse(station, taskLocation, budget, done, rel);
    return done ? kTraverseFollow : kTraverse;
}

// The station waits while the hull turns a slice for it, pauses, and then
// looks again at what to engage.
static uint32_t awaitHullTurn(Vehicle& v, CrewStation& s) {
    if (!s.hasTask || s.posture != kPostureSeated || v.locations.empty()) return kReady;
    VehicleLocationState& hull = v.locations[0];
    if (hull.station != int32_t(&s - v.stations.data())) return kReady;
    // A dismount ordered: the turn and the owner's facing order are dropped.
    if (v.crewTransferMode == kTransferDismountOrdered) {
        if (v.ownerUnit && !v.ownerUnit->isSquad) static_cast<Team*>(v.ownerUnit)->orderedFacing = -1.0f;
        hull.traverseLeft = 0.0f;
        hull.station = -1;
        return kReady;
    }
    if (v.crewTransferMode == kTransferBoarded || v.crewTransferMode == kTransferClimbingOut) return kReady;
    if (hull.traverseLeft != 0.0f) return kHullTurning;
    hull.station = -1;
    s.hasTask = 0;
    setDelay(s.transition, hullTurnDelayMs(v));
    return kWait;
}

uint32_t Vehicle::orderEngagement(CrewStation& s) {
    Weapon* w = s.task.weapon;
    if (!w) return kReady;
    if (w->family() != WeaponFamily::Mortar && !takeAmmunition(*w, s.task.valueC)) return kReady;
    // Lay on the ballistic aim point when the range table gives one.
    Vec3 aim;
    uint32_t flightMs = 0;
    const Vec3 muzzle = stationMuzzle(s);
    const Vec3 targetPoint = s.aimPoint;
    // Only the solution's elevation is taken: the gun is laid on the target's
    // bearing and raised to the range.
    if (w->solveAim(muzzle, targetPoint, flightMs, aim, s.task.valueC)) {
        const float solvedRun = std::hypot(aim.x - muzzle.x, aim.y - muzzle.y);
        const float run = std::hypot(targetPoint.x - muzzle.x, targetPoint.y - muzzle.y);
        if (solvedRun > 0.0f) s.aimPoint.z = muzzle.z + (aim.z - muzzle.z) * run / solvedRun;
    }

    return layOnTarget(*this, s);
}

uint32_t Vehicle::crewTraverseStep(CrewStation& s, bool followOn) {
    const int32_t loc = s.task.valueB;
    if (!s.hasTask || s.posture != kPostureSeated || loc <= 0 || size_t(loc) >= locations.size()) return kReady;
    VehicleLocationState& l = locations[size_t(loc)];
    if (l.station != int32_t(&s - stations.data())) return kReady;
    if (l.traverseLeft == 0.0f) {
        if (followOn && std::fabs(stationAimError(s)) <= kFireAtOnceError)
            return s.crewState == kTraverseAim ? startElevation(s) : setAimDelay(s);
        return kReady;
    }
    if (breaksOffForDismount(*this, s)) {
        l.traverseLeft = 0.0f;
        return kReady;
    }
    // Boarding or dismounting stops a turret's traverse.
    if ((crewTransferMode == 1 || crewTransferMode == 3) && locationKindStopsTraverse(type->locations[size_t(loc)].kind))
        l.traverseLeft = 0.0f;
    return s.crewState;
}

uint32_t Vehicle::setAimDelay(CrewStation& s) {
    Weapon* w = s.task.weapon;
    if (!w) return kReady;
    const float range = (s.aimPoint - WorldObject::position).length();
    const uint32_t level = std::min<uint32_t>(s.occupant ? s.occupant->level : 2u, 5u);
    // The laying takes longer the farther the gun must still rise or dip from
    // its goal to the target's elevation as seen from the muzzle.
    const Vec3 toTarget = s.aimPoint - stationMuzzle(s);
    const float elevation = std::atan2(toTarget.z, std::hypot(toTarget.x, toTarget.y));
    // A better sight and a steadier mount both shorten the aim.
    const float factor = sightClassFactor(uint32_t(sightClass(true))) * stabilisationRow(stabilisationClass(w)).factors[0];
    const float ms = float(w->aimTime(level, true, true, range, elevation)) * (factor > 0.0f ? factor : 1.0f);
    setDelay(s.transition, s.task.target.kind == kTargetAircraft ? 1u : uint32_t(std::max(1.0f, ms)));
    return kAboutToElevate;
}

// The gun is raised by the location that elevates: the weapon's own, or the
// mount it sits on (a tank's gun sits on a weapon location that does not
// elevate, under the mount that does).
uint32_t Vehicle::startElevation(CrewStation& s) {
    const size_t m = s.task.valueA;
    if (m >= components.size()) return kReady;
    const int32_t loc = elevatingLocation(locationIndex(type->row, type->components[m].location));
    if (loc <= 0 || size_t(loc) >= locations.size()) return aimStation(s);
    VehicleLocationState& l = locations[size_t(loc)];
    l.elevationLeft = muzzleElevationGoal(s, loc) - l.elevation;
    return kElevating;
}

uint32_t Vehicle::awaitElevation(CrewStation& s) {
    const size_t m = s.task.valueA;
    if (m >= components.size()) return kReady;
    const int32_t loc = elevatingLocation(locationIndex(type->row, type->components[m].location));
    if (loc < 0 || size_t(loc) >= locations.size()) return kReady;
    if (locations[size_t(loc)].elevationLeft != 0.0f) {
        if (!breaksOffForDismount(*this, s)) return kElevating;
        locations[size_t(loc)].elevationLeft = 0.0f;
        return kReady;
    }
    return aimStation(s);
}

uint32_t Vehicle::aimStation(CrewStation& s) {
    const float e = stationAimError(s);
    if (std::fabs(e) <= kFireAtOnceError) return fireAtTarget(s);
    const int32_t loc = s.task.valueB;
    if (std::fabs(e) > kGiveUpError || !s.task.weapon || loc <= 0 || size_t(loc) >= locations.size()) return kReady;
    const LocationRecord& r = type->locations[size_t(loc)];
    VehicleLocationState& l = locations[size_t(loc)];
    if (r.arcHalfWidth < kUnlimitedArcDegrees) {
        float offCentre = l.traverse - r.arcCentre * kGunDegToRad;
        wrapAngleSigned(offCentre);
        if (std::fabs(offCentre + e) > r.arcHalfWidth * kGunDegToRad) return kReady;
    }
    l.traverseLeft = e;
    l.station = int32_t(&s - stations.data());
    const float rate = r.traverseRate * kGunDegToRad;
    const float t = rate > 0.0f ? std::fabs(e) * 1000.0f / rate : 0.0f;
    if (t > float(kAimBudgetMs)) l.traverseLeft *= float(kAimBudgetMs) / t;
    return kTraverseAim;
}

// Fires up to a burst at the aim point; the number of rounds fired.
static int32_t fireBurst(Vehicle& v, CrewStation& s, Weapon& w) {
    if (w.roundsLoaded <= 0) return 0;
    if (w.owner != s.occupant) w.setOwner(s.occupant);
    const int32_t rounds = std::min(w.roundsLoaded, w.roundsPerLoad() > 1 ? kMachineGunBurst : 1);
    const Vec3 muzzle = v.stationMuzzle(s);
    const float range = (s.aimPoint - muzzle).length();
    const uint32_t type = w.loadedOrDefaultType();
    const float massKg = ammunitionTableRow(type).massKg;
    float speed = 0.0f;
    w.muzzleVelocity(type, speed);
    for (int32_t i = 0; i < rounds; ++i) {
        FireRecord shot;
        shot.firer = s.occupant;
        shot.muzzle = muzzle;
        shot.targetPoint = s.aimPoint;
        shot.target = s.task.target;
        shot.aimPoint = s.aimPoint;
        shot.spread = w.dispersion(type, range) + v.aimDisturbance(v.stabilisationClass(&w), weaponDraw01());
        w.fire(std::move(shot), i == 0);
        v.applyShotRecoil(int32_t(s.task.valueA), massKg, speed, w.family() == WeaponFamily::Mortar);
    }
    vehicleGunneryWorld().playFireSound(w, muzzle, uint32_t(rounds));
    if (s.task.target.kind == kTargetAircraft)
        vehicleAirWorld().groundFire(s.task.target, chanceToHitAircraft(w, type, range, s.aimPoint.z - muzzle.z),
                                     w.turretFlag() ? 1u : 0u, muzzle, s.occupant ? s.occupant->tag.soldierId : 0u);
    return rounds;
}

// Where the task's target stands now: an aircraft while it still sees the
// vehicle, a place the orders name at its aim point, anything else from the
// ground.
static bool taskTargetPoint(const Vehicle& v, const CrewStation& s, Vec3& out) {
    if (s.task.target.kind == kTargetAircraft)
        return vehicleAirWorld().aircraftPoint(s.task.target, v.side(), v.WorldObject::position, out);
    if (TargetRef::isCellKind(s.task.target.kind)) return vehicleGunneryWorld().cellTargetPoint(s.task.target, out);
    return vehicleGunneryWorld().targetPoint(s.task.target, out);
}

uint32_t Vehicle::fireAtTarget(CrewStation& s) {
    Weapon* w = s.task.weapon;
    const int32_t m = int32_t(s.task.valueA);
    if (!s.hasTask || !w || s.posture != kPostureSeated || s.task.target.kind > 7 || workingTool ||
        !isComponentWorking(m))
        return kReady;
    Vec3 targetPoint;
    if (!taskTargetPoint(*this, s, targetPoint)) return kReady;
    const Vec3 eye = WorldObject::position + Vec3(0.0f, 0.0f, kCrewEyeHeight);
    // The aircraft sees the vehicle (and so is seen); it flies on meanwhile.
    if (s.task.target.kind == kTargetAircraft) s.aimPoint = targetPoint;
    else if (!vehicleGunneryWorld().lineOfSight(eye, targetPoint)) return kReady;
    const float range = (targetPoint - WorldObject::position).length();
    if (range > w->maximumRange(s.task.valueC)) {
        setDelay(s.transition, kHeldFireMs + spreadDraw(kAfterShotSpreadMs));
        return kAfterShotWait;
    }
    return afterShot(fireBurst(*this, s, *w) > 0, s);
}

uint32_t Vehicle::fireStation(CrewStation& s) {
    Weapon* w = s.task.weapon;
    if (!s.hasTask || !w) return afterShot(true, s);
    if (std::fabs(stationAimError(s)) > kLaidFireError) return kReady;
    return afterShot(fireBurst(*this, s, *w) > 0, s);
}

uint32_t Vehicle::afterShot(bool fired, CrewStation& s) {
    if (!fired) return kFiring;
    postAmmunitionRecord();
    Weapon* w = s.task.weapon;
    if (w && w->roundsLoaded <= 0) {
        // The next load goes in after the reload time of whoever loads it; a
        // long one by a crewman who is no loader is broken off for a look round.
        const size_t m = s.task.valueA;
        const bool byLoader = m < components.size() &&
                              soldierRoleRow(type->crew[loadingStation(*this, s, m).position].role).loader != 0;
        s.task.kind = kTaskReload;
        return startCrewReload(s, weaponReadyTime(s), byLoader);
    }
    setDelay(s.transition, kAfterShotMs + spreadDraw(kAfterShotSpreadMs));
    return kAfterShotWait;
}

uint32_t Vehicle::reloadFromStowage(CrewStation& s) {
    Weapon* w = s.task.weapon;
    s.hasTask = 0;
    if (!w || s.task.kind != kTaskReload || w->roundsLoaded > 0) return kReady;
    uint32_t type = s.task.valueC;
    if (type == 0 || (stowedAmmo.count(type) <= 0 && carriedAmmo.count(type) <= 0)) {
        type = mostHeldType(*w, stowedAmmo);
        if (type == 0) type = mostHeldType(*w, carriedAmmo);
    }
    if (type != 0) takeAmmunition(*w, type);
    postAmmunitionRecord();
    return kReady;
}
