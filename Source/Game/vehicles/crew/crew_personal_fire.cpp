// A rider firing his own rifle or sub-machine gun from his seat: a seat that
// gives him a firing arc (the passengers of an open halftrack) and a hatch
// mode he may fire from let him take an enemy his fire choice finds inside
// that arc, or, seeing none, the place his team fires on. He aims for his weapon's aiming time, fires a burst, and between
// bursts looks about him again; an emptied weapon he loads from the rounds he
// carries.
#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/combat/target_choice.h"
#include "soldiers/soldier.h"
#include "units/unit.h"
#include "vehicles/crew/crew_tasks.h"
#include "vehicles/gunnery/vehicle_gunnery_world.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition_table.h"
#include "weapons/projectile.h"
#include "weapons/weapon/weapon.h"
#include "weapons/weapon_random.h"

namespace {

// The crew's eye over the hull, as for the vehicle's own weapons.
constexpr float kRiderEyeHeight = 2.2f;
// The round leaves over the hull, out toward the target past the hull's
// side, so that it flies clear of the vehicle.
constexpr float kRiderMuzzleReachShare = 0.6f;
constexpr float kRiderMuzzleHeight = 2.0f;
// An automatic weapon (this cyclic rate and up) fires a short burst, others one round.
constexpr uint32_t kAutomaticCyclicRate = 300;
constexpr int32_t kRiderBurst = 3;
// With rounds left the rider waits this long before he looks again.
constexpr uint32_t kBetweenBurstsMs = 7000;
// A place fired on without an enemy seen in it: worth more than turning a
// turret or changing his hatch mode of his own accord, so a rider with nothing
// better joins his team's fire.
constexpr float kPlaceFireScore = 0.6552f;

bool delayRunning(const CrewStation& s) {
    const PeriodicTimer& t = s.transition;
    return t.enabled && t.periodMs != 0 && vehicleNow() < t.dueMs;
}

// The vehicle cannot move at all (a gun emplacement's kind of row).
bool staticType(const Vehicle& v) { return v.mobilityStatus() == 3; }

// The arc a seat fires its rider's weapon over: centre (world heading) and half-width, radians.
struct RiderArc {
    float centre = 0.0f, halfWidth = 0.0f;
};
RiderArc riderArc(const Vehicle& v, const CrewStation& s) {
    const CrewPositionRecord& p = v.type->crew[s.position];
    const int32_t location = locationIndex(v.type->row, p.location);
    const float heading = location >= 0 ? v.locationHeading(location, false) : v.heading();
    RiderArc a;
    a.centre = wholeTurnHeading(heading + degreesToRadians(p.firstValue));
    a.halfWidth = degreesToRadians(p.personalWeaponAllowance);
    return a;
}

bool insideArc(const RiderArc& a, const Vec3& from, const Vec3& to) {
    return insideFireArc(from, to, a.centre, a.halfWidth);
}

// The hatch mode the seat fires from: inside when it may, else head out, else standing.
int32_t firingMode(const CrewPositionRecord& p) {
    if (p.modes[0].mayFire) return 0;
    return p.modes[1].mayFire ? 1 : 2;
}

bool unitHolds(const Unit& unit, const Soldier* s) {
    std::vector<Soldier*> members;
    unit.collectMembers(members, true);
    return std::find(members.begin(), members.end(), s) != members.end();
}

Vec3 riderMuzzle(const Vehicle& v, const Vec3& aim) {
    const Vec3 here = v.WorldObject::position;
    const float bearing = worldBearing(here, aim);
    const float reach = std::max(v.type->hullLength, v.type->length) * kRiderMuzzleReachShare;
    return here + Vec3(std::cos(bearing) * reach, std::sin(bearing) * reach, kRiderMuzzleHeight);
}

// Where a target is aimed at now: an enemy where he stands, a place the team
// fires on at its aim point.
bool riderTargetPoint(const TargetRef& target, Vec3& out) {
    if (TargetRef::isCellKind(target.kind)) return vehicleGunneryWorld().cellTargetPoint(target, out);
    return vehicleGunneryWorld().targetPoint(target, out);
}

// Where the task's target stands now, seen from over the hull and inside the arc.
bool targetInReach(const Vehicle& v, const CrewStation& s, Vec3& out) {
    if (!riderTargetPoint(s.task.target, out)) return false;
    const Vec3 eye = v.WorldObject::position + Vec3(0.0f, 0.0f, kRiderEyeHeight);
    return insideArc(riderArc(v, s), v.WorldObject::position, out) && vehicleGunneryWorld().lineOfSight(eye, out);
}

// He loads his emptied weapon from the rounds he carries; the reload time (0: none).
uint32_t reloadFromOwnRounds(Soldier& rider, Weapon& w) {
    uint32_t type = w.loadedOrDefaultType();
    if (rider.ammunition.count(type) <= 0) return 0;
    const int32_t taken = rider.ammunition.take(type, std::max(w.roundsPerLoad(), 1));
    if (taken <= 0) return 0;
    w.loadAmmunition(type, taken);
    return std::max(w.reloadTime(rider.level), 1u);
}

// No enemy his fire choice takes: the place his team fires on (an area or a
// cell it was given) he fires on too, when it lies inside his seat's arc and
// his weapon has rounds that can reach it. Their type is kept with the task.
bool placeInReach(Soldier& rider, const TargetChoiceWorld& world, const TargetRef& target, const RiderArc& arc,
                  Vec3& outPoint, uint32_t& outType) {
    if (!TargetRef::isCellKind(target.kind) || !riderTargetPoint(target, outPoint)) return false;
    if (!insideArc(arc, rider.WorldObject::position, outPoint)) return false;
    const ChoiceWeapon w = world.weapon(rider, 0, false);
    if (!w.weapon || !w.ready || w.weapon != rider.primaryWeapon) return false;
    float score = 0.0f;
    uint32_t type = 0;
    const float distance = (outPoint - rider.WorldObject::position).length();
    if (!world.rateWeaponShot(rider, w, target, false, int32_t(target.kind), false, distance, type, score))
        return false;
    outType = type;
    return true;
}

}  // namespace

bool canFirePersonalWeapon(const Vehicle& v, const CrewStation& s, bool anyMode) {
    if (!crewOccupantAble(s) || s.posture != kPostureSeated) return false;
    const Weapon* w = s.occupant->primaryWeapon;
    if (!w || w->isCrewServed() || w->isDeployed() || !w->isReady(true, false) || !w->isQuickWeapon(staticType(v)))
        return false;
    const CrewPositionRecord& p = v.type->crew[s.position];
    if (!(p.personalWeaponAllowance > 0.0f)) return false;
    if (anyMode) return p.modes[2].mayFire || p.modes[1].mayFire || p.modes[0].mayFire;
    const int32_t mode = s.mode == 1 || s.mode == 2 ? s.mode : 0;
    return p.modes[size_t(mode)].mayFire != 0;
}

void addPersonalWeaponTask(Vehicle& v, const CrewStation& s, std::vector<CrewTask>& out) {
    if (!canFirePersonalWeapon(v, s, true)) return;
    SoldierCombatWorld* combat = soldierCombatWorld();
    if (!combat) return;
    Soldier& rider = *s.occupant;
    TargetRef target = combat->teamTarget(rider);
    // A rider of a vehicle that cannot move, not of its own unit, takes the
    // target of the unit that holds the vehicle.
    if (target.kind == kTargetNoneWanted && staticType(v) && v.ownerUnit && !unitHolds(*v.ownerUnit, &rider))
        if (Soldier* leader = v.ownerUnit->leaderSoldier()) target = combat->teamTarget(*leader);
    const RiderArc arc = riderArc(v, s);
    TargetChoiceRequest request;
    request.currentTarget = &target;
    request.centreHeading = arc.centre;
    request.arcHalfWidth = arc.halfWidth;
    EngagementChoice choice;
    CrewTask t;
    t.kind = CrewTaskKind::PersonalFire;
    t.hatchMode = firingMode(v.type->crew[s.position]);
    if (chooseFireTarget(rider, combat->choice(), request, choice) == TargetChoiceResult::Visible &&
        choice.attackMeans == AttackMeans::Primary) {
        t.score = choice.choice.score;
        t.target = choice.choice.target;
        t.ammunition = choice.choice.ammunitionType;
        riderTargetPoint(t.target, t.aimPoint);
    } else if (placeInReach(rider, combat->choice(), target, arc, t.aimPoint, t.ammunition)) {
        t.score = kPlaceFireScore;
        t.target = target;
    } else {
        return;
    }
    out.push_back(t);
}

uint32_t startPersonalFire(Vehicle& v, CrewStation& s) {
    Weapon* w = s.occupant ? s.occupant->primaryWeapon : nullptr;
    Vec3 at;
    if (!w || !targetInReach(v, s, at)) return crewstate::kIdle;
    s.task.weapon = w;
    s.aimPoint = at;
    const float range = (at - v.WorldObject::position).length();
    setStationTimer(s, w->aimTime(s.occupant->level, true, false, range, 0.0f));
    return crewstate::kPersonalAim;
}

uint32_t personalFireStep(Vehicle& v, CrewStation& s) {
    if (s.crewState == crewstate::kPersonalAim && delayRunning(s)) return s.crewState;
    Weapon* w = s.task.weapon;
    Vec3 at;
    if (!s.hasTask || !w || s.occupant->primaryWeapon != w || !canFirePersonalWeapon(v, s, false) ||
        !targetInReach(v, s, at)) {
        s.hasTask = 0;
        return crewstate::kReady;
    }
    s.aimPoint = at;
    // Aimed: he shoots at the next step.
    if (s.crewState == crewstate::kPersonalAim) return crewstate::kPersonalShot;
    const Vec3 muzzle = riderMuzzle(v, at);
    const int32_t rounds = std::min(w->roundsLoaded, w->cyclicRate() >= kAutomaticCyclicRate ? kRiderBurst : 1);
    const uint32_t type = w->loadedOrDefaultType();
    const float range = (at - muzzle).length();
    for (int32_t i = 0; i < rounds; ++i) {
        FireRecord shot;
        shot.firer = s.occupant;
        shot.muzzle = muzzle;
        shot.targetPoint = at;
        shot.target = s.task.target;
        shot.aimPoint = at;
        shot.spread = w->dispersion(type, range) + v.aimDisturbance(w->stabilisationClass(), weaponDraw01());
        w->fire(std::move(shot), i == 0);
    }
    if (rounds > 0) {
        vehicleGunneryWorld().playFireSound(*w, muzzle, uint32_t(rounds));
        s.occupant->lastFiredWeapon = w;
        s.occupant->lastFireTime = vehicleNow();
    }
    if (w->roundsLoaded > 0) {
        setStationTimer(s, kBetweenBurstsMs);
        return crewstate::kPersonalPause;
    }
    // Emptied: he loads again from his own rounds, and chooses anew after that.
    s.hasTask = 0;
    const uint32_t reload = reloadFromOwnRounds(*s.occupant, *w);
    if (reload == 0) return crewstate::kReady;
    setStationTimer(s, reload);
    return crewstate::kWait;
}
