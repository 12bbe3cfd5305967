// The candidates a crewman weighs between actions, each scored between 0 and
// about 1: the hatch modes of his seat, the smoke dischargers under a smoke
// order, a mounted weapon he fires at an enemy the crew knows of, a reload
// of a weapon he loads, and the bearing his turret or mount scans best.
#include <algorithm>
#include <cmath>
#include <set>

#include "core/math/small_math.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/combat/target_arc.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "units/orders/order_kinds.h"
#include "units/unit.h"
#include "vehicles/crew/crew_tasks.h"
#include "vehicles/crew/vehicle_threat_mode.h"
#include "vehicles/gunnery/vehicle_air_defence.h"
#include "vehicles/gunnery/vehicle_dischargers.h"
#include "vehicles/gunnery/vehicle_gunnery_world.h"
#include "vehicles/gunnery/vehicle_threats.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition/ammunition_choice.h"
#include "weapons/ammunition_table.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr float kTaskTwoPi = 6.2831853f;
constexpr int32_t kHullScanSteps = 25;
// The best score of a traverse scan starts below anything a bearing scores.
constexpr float kNoScore = -1e24f;
// A crew key's hatch mode of 3 takes the station's mode as it is.
constexpr uint32_t kAnyMode = 3;
// Guns fed from a magazine of more than this many rounds need no loader's hand
// between shots, so the loader is not pulled inside for them.
constexpr int32_t kLoaderPullMaxRounds = 10;
// The crew's eye over the hull, for the line of sight to a target.
constexpr float kTaskEyeHeight = 2.2f;
// Fire scores: a weapon's target scores 0.8 and up to 0.1 more as the weapon
// suits it (a machine gun against men close by best, a gun against armour or
// men beyond the machine gun's reach next); above any reload but a loader's.
constexpr float kFireBaseScore = 0.8f, kFireSuitStep = 0.05f;
constexpr float kMachineGunReachShare = 0.5f;


bool keyIsPosition(const CrewPositionKey& key, const CrewPositionRecord& p) {
    return key.role != 0 && key.role == p.role && key.number == p.number;
}

const CrewPositionKey& componentKey(const ComponentRecord& r, uint32_t k) {
    return k == 0 ? r.operatorKey : k == 1 ? r.loaderKey : r.thirdKey;
}
uint32_t componentKeyMode(const ComponentRecord& r, uint32_t k) {
    return k == 0 ? r.operatorMode : k == 1 ? r.loaderMode : r.thirdMode;
}
int32_t keyMode(const ComponentRecord& r, uint32_t k, const CrewStation& s) {
    const uint32_t m = componentKeyMode(r, k);
    return m == kAnyMode || m > 2 ? s.mode : int32_t(m);
}

int32_t componentLocation(const Vehicle& v, int32_t c) {
    return locationIndex(v.type->row, v.type->components[size_t(c)].location);
}

bool isHull(const Vehicle& v, int32_t location) {
    return v.type->locations[size_t(location)].kind == uint32_t(LocationKind::Hull);
}

bool tallyHoldsFor(const Vehicle& v, const Weapon& w) {
    std::set<uint32_t> types;
    w.collectAmmunitionTypes(types);
    return std::any_of(types.begin(), types.end(), [&v](uint32_t t) {
        return t != 0 && (v.stowedAmmo.count(t) > 0 || v.carriedAmmo.count(t) > 0);
    });
}

bool launchedWarhead(uint32_t ammunition) {
    if (ammunition == 0 || ammunition >= kAmmunitionRows) return false;
    return isLaunchedWarheadClass(warheadRow(ammunitionTableRow(ammunition).warhead).warheadClass);
}

// The round of the weapon held for the target: the most piercing against
// armour, the most explosive otherwise; 0 when none is held.
uint32_t heldRoundFor(const Vehicle& v, const Weapon& w, bool armoured) { return chooseRound(w, v, armoured); }

// A fire candidate of the component's gunner key, laid on the location.
CrewTask fireTask(const Vehicle& v, const CrewStation& s, int32_t c, int32_t location, float score,
                  const TargetRef& target, uint32_t ammunition, const Vec3& aimPoint) {
    CrewTask task;
    task.kind = CrewTaskKind::WeaponFire;
    task.component = c;
    task.location = location;
    task.crewKey = 0;
    task.hatchMode = keyMode(v.type->components[size_t(c)], 0, s);
    task.score = score;
    task.target = target;
    task.ammunition = ammunition;
    task.aimPoint = aimPoint;
    return task;
}

// Fire at the nearest enemy aircraft overhead that the mount can reach, on
// the location that takes its bearing: 0.9 and up to 0.1 more as the weapon
// is likely to hit it, above fire at anything on the ground.
constexpr float kAirFireBaseScore = 0.9f, kAirFireChanceScore = 0.1f;
void addAntiAircraftTask(Vehicle& v, const CrewStation& s, int32_t c, std::vector<CrewTask>& out) {
    AntiAircraftShot shot;
    if (!antiAircraftShot(v, c, shot)) return;
    const int32_t location = locationForBearing(v, componentLocation(v, c), -1,
                                                worldBearing(v.WorldObject::position, shot.aircraft.position));
    if (location < 0) return;
    const float score = kAirFireBaseScore + kAirFireChanceScore * std::clamp(shot.hitChance, 0.0f, 1.0f);
    out.push_back(fireTask(v, s, c, location, score, shot.aircraft.ref, shot.round, shot.aircraft.position));
}

// The place the crew's orders name as a cell target: an area fire command of
// the vehicle's owner, else of the crewman's own unit. When his team already
// fires on the same cell its aim offset (drawn from the battle's seeded
// generator when the command became its target) is taken too, so the crew's
// rounds fall where the men's do and nothing new is drawn here.
bool orderedCellTarget(const Vehicle& v, const CrewStation& s, TargetRef& out) {
    const Unit* fireControl = v.ownerUnit ? v.ownerUnit : (s.occupant ? s.occupant->unit() : nullptr);
    if (!fireControl) return false;
    const UnitCommand& c = fireControl->command;
    if (c.kind != kCommandArea && c.kind != kCommandAreaSecond) return false;
    out = TargetRef();
    out.kind = c.kind == kCommandArea ? kTargetCell : kTargetAreaCell;
    out.target = c.cell;
    const Team* team = s.occupant ? s.occupant->team : nullptr;
    if (team && team->target.kind == out.kind && team->target.target == out.target) {
        out.dx = team->target.dx;
        out.dy = team->target.dy;
    }
    return true;
}

bool holdsLaunchedWarheadFor(const Vehicle& v, const Weapon& w) {
    std::set<uint32_t> types;
    w.collectAmmunitionTypes(types);
    return std::any_of(types.begin(), types.end(), [&v](uint32_t t) {
        return launchedWarhead(t) && (v.stowedAmmo.count(t) > 0 || v.carriedAmmo.count(t) > 0);
    });
}

// An armour-only order of the crewman's own unit (the flag on a unit,
// vehicle, area or arc command) keeps his weapon off the ordered place; only
// a gun firing launched warheads at an armoured vehicle that order names is
// let through.
bool orderedFireBarred(const Vehicle& v, const CrewStation& s, const Weapon& w) {
    const Unit* own = s.occupant ? s.occupant->unit() : nullptr;
    if (!own) return false;
    const UnitCommand& c = own->command;
    if (!c.flag || c.kind < kCommandTargetUnit || c.kind > kCommandArc) return false;
    const bool atArmour = c.kind == kCommandTargetVehicle && c.vehicle && c.vehicle->isArmoured();
    return !(atArmour && w.family() == WeaponFamily::SmallArms && holdsLaunchedWarheadFor(v, w));
}

// A unit whose first waypoint's order kind moves at speed class 9 does not
// stop to fire on a place.
constexpr uint32_t kNoAreaFireSpeedClass = 9;
bool movesWithoutAreaFire(Unit* unit) {
    for (Unit* u : {unit, unit ? unit->squadOrSelf() : nullptr})
        if (u && !u->waypoints.empty() && orderKindRow(u->waypoints.front().kind).speedClass == kNoAreaFireSpeedClass)
            return true;
    return false;
}

// The ordered place as a fire candidate of the weapon, on the location that
// takes its bearing, scored by what the best round held does there. Unlike
// the orders of the men outside, the crew lays only on a place it sees: the
// fire step shoots at what is in sight.
void addOrderedTargetTask(Vehicle& v, const CrewStation& s, int32_t c, Weapon& w, std::vector<CrewTask>& out) {
    TargetRef ref;
    if (!orderedCellTarget(v, s, ref) || orderedFireBarred(v, s, w)) return;
    if (movesWithoutAreaFire(s.occupant ? s.occupant->unit() : nullptr)) return;
    Vec3 aim;
    if (!vehicleGunneryWorld().cellTargetPoint(ref, aim)) return;
    const Vec3 here = v.WorldObject::position;
    const int32_t location = locationForBearing(v, componentLocation(v, c), -1, worldBearing(here, aim));
    if (location < 0 || !vehicleGunneryWorld().lineOfSight(here + Vec3(0.0f, 0.0f, kTaskEyeHeight), aim)) return;
    const float d = (aim - here).length();
    AmmunitionSources sources;
    sources.vehicle = &v;
    if (!chooseAmmunition(w, sources, false, d)) return;
    const ShotEvaluation shot = evaluateShot(w, aim, sources, false, false, d);
    if (!shot.found || !(shot.value > 0.0f)) return;
    out.push_back(fireTask(v, s, c, location, orderedFireScore(shot.value), ref, shot.type, aim));
}

// The fire candidates of key 0: each enemy the crew knows of that the weapon
// can reach and see, on the location that would take its bearing, then the
// place the crew's orders name.
void addFireTasks(Vehicle& v, const CrewStation& s, int32_t c, std::vector<CrewTask>& out) {
    Weapon* w = v.components[size_t(c)].object;
    if (!w || !vehicleWorld().executionPhase()) return;
    TargetArc arc;
    const bool covering = coveredArcOf(v, s, arc);
    std::vector<GunneryTarget> targets;
    vehicleGunneryWorld().collectTargets(v, targets);
    std::sort(targets.begin(), targets.end(), [](const GunneryTarget& a, const GunneryTarget& b) { return a.id < b.id; });
    const Vec3 here = v.WorldObject::position;
    const Vec3 eye = here + Vec3(0.0f, 0.0f, kTaskEyeHeight);
    const int32_t from = componentLocation(v, c);
    for (const GunneryTarget& t : targets) {
        if (t.armoured && w->isSmallCalibre()) continue;  // machine guns leave armour alone
        const float bearing = worldBearing(here, t.point);
        if (covering && !arc.containsBearing(bearing)) continue;
        const uint32_t round = heldRoundFor(v, *w, t.armoured);
        const float range = (t.point - here).length();
        if (round == 0 || range > w->maximumRange(round) || range < w->minimumRange(round)) continue;
        const int32_t location = locationForBearing(v, from, -1, bearing);
        if (location < 0 || !vehicleGunneryWorld().lineOfSight(eye, t.point)) continue;
        float suit = 1.0f;
        if (!t.armoured && w->isSmallCalibre()) suit = range <= kMachineGunReachShare * w->maximumRange(round) ? 2.0f : 0.5f;
        out.push_back(fireTask(v, s, c, location, kFireBaseScore + kFireSuitStep * suit, t.ref, round,
                               layingPoint(t, round)));
    }
    addOrderedTargetTask(v, s, c, *w, out);
    addAntiAircraftTask(v, s, c, out);
}

}  // namespace

float orderedFireScore(float value) {
    return (std::min(value, kOrderedFireValueCap) / kOrderedFireValueCap * 0.10000002f + 0.9f) * kOrderedFireScale;
}

// ------------------------------------------------------------ geometry

float wrappedTurn(float a) {
    wrapAngleSigned(a);
    return a;
}

bool crewOccupantAble(const CrewStation& s) {
    if (!s.occupant || !vehicleWorld().soldierAlive(s.occupant)) return false;
    const int32_t action = vehicleWorld().soldierAction(s.occupant);
    return action != 90 && action != 93;
}

int32_t parentLocation(const Vehicle& v, int32_t location) {
    if (location <= 0 || size_t(location) >= v.locations.size()) return -1;
    const LocationRecord& r = v.type->locations[size_t(location)];
    if (r.parent.kind == 0) return -1;
    const int32_t parent = locationIndex(v.type->row, r.parent);
    // The parent list runs toward the hull; a record naming itself or a later
    // location as its parent would loop.
    return parent < location ? parent : -1;
}

float locationWorldCentre(const Vehicle& v, int32_t location) {
    const LocationRecord& r = v.type->locations[size_t(location)];
    const int32_t parent = parentLocation(v, location);
    const float parentHeading = parent < 0 ? 0.0f : v.chainHeading(parent);
    return wholeTurnHeading(parentHeading + degreesToRadians(r.arcCentre));
}

int32_t locationForBearing(const Vehicle& v, int32_t location, int32_t stop, float bearing) {
    const bool mobile = v.mobilityStatus() == 0;
    for (uint32_t depth = 0; depth <= kMaxLocations && location >= 0 && size_t(location) < v.locations.size();
         ++depth) {
        const LocationRecord& r = v.type->locations[size_t(location)];
        const int32_t parent = parentLocation(v, location);
        const bool hull = isHull(v, location);
        const float off = std::fabs(wrappedTurn(bearing - (hull ? v.heading() : locationWorldCentre(v, location))));
        // The hull takes any bearing while the vehicle can turn.
        if ((hull ? mobile : (parent >= 0 && off <= degreesToRadians(r.arcHalfWidth)))) return location;
        if (location == stop || parent < 0) return -1;
        location = parent;
    }
    return -1;
}

bool vehicleHalted(const Vehicle& v) {
    if (!v.route.empty()) return false;
    const Unit* owner = v.ownerUnit;
    if (!owner || owner->waypoints.empty()) return true;
    return owner->isSquad ? static_cast<const Squad*>(owner)->isDismounting()
                          : static_cast<const Team*>(owner)->isDismounting();
}

bool coveredArcOf(const Vehicle& v, const CrewStation& s, TargetArc& out) {
    const Unit* unit = v.ownerUnit ? v.ownerUnit : (s.occupant ? s.occupant->unit() : nullptr);
    if (!unit || unit->command.kind != kCommandArc || unit->command.arc.halfWidth > kTaskTwoPi / 2.0f) return false;
    out = unit->command.arc;
    return true;
}

float scoreCrewBearing(const Vehicle& v, int32_t location, const TargetArc* arc,
                       const std::vector<VehicleThreat>& threats, float a) {
    const LocationRecord& r = v.type->locations[size_t(location)];
    const bool hull = isHull(v, location);
    const float parentHeading = hull ? 0.0f : v.chainHeading(location) - v.locations[size_t(location)].traverse;
    if (arc && !hull) {
        const float world = wholeTurnHeading(parentHeading + a);
        if (!arc->containsBearing(world)) return 0.0f;
        return kCoveredArcScore - 0.01f * std::fabs(wrappedTurn(arc->centreBearing - world));
    }
    return scoreBearing(hull, degreesToRadians(r.arcCentre), v.heading(), parentHeading, a, threats);
}

// The location a station's task works on: a traverse's own, a weapon's where
// it is laid, else its component's.
static int32_t stationTaskLocation(const Vehicle& v, const StationTask& t) {
    if (t.kind <= 1 || t.kind == uint32_t(CrewTaskKind::WeaponFire)) return t.valueB;
    if (t.valueA < v.components.size()) return componentLocation(v, t.valueA);
    return -1;
}

static float workOutLocationScore(Vehicle& v, int32_t location, const TargetArc* arc,
                                  const std::vector<VehicleThreat>& threats) {
    VehicleLocationState& l = v.locations[size_t(location)];
    if (l.station >= 0 && size_t(l.station) < v.stations.size()) {
        const CrewStation& holder = v.stations[size_t(l.station)];
        if (holder.hasTask && crewOccupantAble(holder) && holder.posture == kPostureSeated &&
            stationTaskLocation(v, holder.task) == location)
            return holder.task.score;
        // A location still turning for a hull turn keeps its station until the turn ends.
        if (l.traverseLeft == 0.0f) l.station = -1;
    }
    const float current = isHull(v, location) ? v.heading() : l.traverse;
    return scoreCrewBearing(v, location, arc, threats, current);
}

float locationTaskScore(Vehicle& v, int32_t location, const CrewTaskInputs& in) {
    VehicleLocationState& l = v.locations[size_t(location)];
    const uint32_t now = vehicleNow();
    // Kept for one decision only: a score kept for the whole game time would
    // show a later crewman of the same step the location as it was before an
    // earlier one took it over or turned it.
    if (in.decision != 0 && l.scoreDecision == in.decision && l.scoreStampMs == now) return l.cachedScore;
    const float score = workOutLocationScore(v, location, isHull(v, location) ? nullptr : in.arcOrNull(), in.threats);
    l.scoreStampMs = now;
    l.scoreDecision = in.decision;
    l.cachedScore = score;
    return score;
}

// ------------------------------------------------------------ generators

void addHatchModeTasks(const Vehicle& v, const CrewStation& s, std::vector<CrewTask>& out) {
    const CrewPositionRecord& p = v.type->crew[s.position];
    // A loader whose gun is being fired goes to the mode he loads it in.
    int32_t pulled = -1;
    if (soldierRoleRow(p.role).loader) {
        for (const CrewStation& other : v.stations) {
            if (&other == &s || !other.hasTask || !crewOccupantAble(other) || other.posture != kPostureSeated) continue;
            if (other.task.kind != uint32_t(CrewTaskKind::WeaponFire) || other.task.valueA >= v.components.size())
                continue;
            const Weapon* w = v.components[other.task.valueA].object;
            const ComponentRecord& r = v.type->components[other.task.valueA];
            if (!w || w->roundsPerLoad() > kLoaderPullMaxRounds || !keyIsPosition(r.loaderKey, p)) continue;
            pulled = keyMode(r, 1, s);
            break;
        }
    }
    const std::array<float, 3> w = v.hatchModeWeights(s);
    for (int32_t m = 0; m < 3; ++m) {
        if (m > 0 && !(w[size_t(m)] > 0.0f)) continue;
        CrewTask t;
        t.kind = CrewTaskKind::HatchChange;
        t.hatchMode = m;
        t.score = s.mode == m ? std::min(w[size_t(m)], kStayModeCap) : w[size_t(m)];
        if (m == 0 && pulled == 0) t.score = kLoaderPullScore;
        out.push_back(t);
    }
}

void collectWeaponKeys(const Vehicle& v, const CrewStation& s, std::vector<WeaponKey>& out) {
    out.clear();
    const CrewPositionRecord& p = v.type->crew[s.position];
    for (size_t c = 0; c < v.components.size(); ++c) {
        if (dischargerRowOf(v, int32_t(c)) >= 0) {
            out.push_back({int32_t(c), 0});
            continue;
        }
        // Only components with a weapon yield tasks.
        if (!v.components[c].object || !v.isComponentWorking(int32_t(c))) continue;
        for (uint32_t k = 0; k < 3; ++k)
            if (keyIsPosition(componentKey(v.type->components[c], k), p)) out.push_back({int32_t(c), k});
    }
    std::stable_sort(out.begin(), out.end(), [](const WeaponKey& a, const WeaponKey& b) { return a.key < b.key; });
}

void addWeaponTasks(Vehicle& v, const CrewStation& s, const WeaponKey& k, std::vector<CrewTask>& out) {
    const ComponentRecord& r = v.type->components[size_t(k.component)];
    const int32_t row = dischargerRowOf(v, k.component);
    if (row >= 0) {
        if (!v.ownerUnit || vehicleNow() < v.components[size_t(k.component)].extra) return;
        if (dischargerGrenadeFor(v.ownerUnit->command, uint32_t(row)) == 0) return;
        CrewTask t;
        t.kind = CrewTaskKind::Dischargers;
        t.component = k.component;
        t.score = kDischargerScore;
        t.hatchMode = keyMode(r, 0, s);
        out.push_back(t);
        return;
    }
    if (k.key == 0) {
        addFireTasks(v, s, k.component, out);
        return;
    }
    const Weapon* w = v.components[size_t(k.component)].object;
    if (!w || w->family() == WeaponFamily::Mortar || !tallyHoldsFor(v, *w)) return;
    // A weapon whose load is still full has nothing to take.
    if (w->roundsLoaded >= std::max(1, w->roundsPerLoad())) return;
    CrewTask t;
    t.kind = CrewTaskKind::Reload;
    t.component = k.component;
    t.crewKey = k.key;
    t.hatchMode = keyMode(r, k.key, s);
    if (soldierRoleRow(v.type->crew[s.position].role).loader) {
        t.score = kLoaderReloadScore;
    } else {
        // Ranks just below a launcher's shot at hand, so it is fired before reloading.
        t.score = kOtherReloadScore;
        for (const CrewTask& f : out)
            if (f.kind == CrewTaskKind::WeaponFire && launchedWarhead(f.ammunition)) {
                t.score = std::min(t.score, 0.99f * f.score);
                break;
            }
    }
    out.push_back(t);
}

void collectTraversableLocations(const Vehicle& v, const CrewStation& s, std::vector<int32_t>& out) {
    out.clear();
    const CrewPositionRecord& p = v.type->crew[s.position];
    const bool noTraverse = threatModeRow(v.crewTransferMode).noDriveOrTraverse;
    for (size_t L = 0; L < v.locations.size(); ++L) {
        const LocationRecord& r = v.type->locations[L];
        const bool hull = isHull(v, int32_t(L));
        if (!((parentLocation(v, int32_t(L)) >= 0 && r.arcHalfWidth > 0.0f && r.traverseRate > 0.0f) ||
              (hull && v.mobilityStatus() == 0)))
            continue;
        // Boarding or climbing out holds the hull and the turret still.
        if (noTraverse && locationKindStopsTraverse(r.kind)) continue;
        if (keyIsPosition(r.gunner, p)) out.push_back(int32_t(L));
    }
}

void addTraverseTask(Vehicle& v, const CrewStation& s, int32_t L, const CrewTaskInputs& in,
                     std::vector<CrewTask>& out) {
    const LocationRecord& r = v.type->locations[size_t(L)];
    const bool hull = isHull(v, L);
    const TargetArc* arc = in.arcOrNull();
    if (hull && (!vehicleHalted(v) || v.mobilityStatus() != 0)) return;
    // The hull heeds a covered arc only facing an enemy's player on this machine.
    const bool hullArc = hull && arc && v.side() != 0 && vehicleWorld().playMode() < 2;
    std::vector<float> bearings;
    int32_t stay = 0;
    const float centre = degreesToRadians(r.arcCentre);
    if (hull) {
        for (int32_t i = 0; i < kHullScanSteps; ++i) bearings.push_back(float(i) * kTaskTwoPi / float(kHullScanSteps));
        const float step = kTaskTwoPi / float(kHullScanSteps);
        stay = int32_t(v.heading() / step + 0.5f) % kHullScanSteps;
    } else {
        bearings = scanBearings(r.arcCentre, r.arcHalfWidth);
        stay = stayStep(r.arcCentre, r.arcHalfWidth, v.locations[size_t(L)].traverse);
    }
    const TargetArc* scoredArc = hull ? nullptr : arc;
    const std::vector<VehicleThreat>& used = in.threats;
    float best = kNoScore;
    int32_t chosen = -1;
    for (size_t i = 0; i < bearings.size(); ++i) {
        float score = scoreCrewBearing(v, L, scoredArc, used, bearings[i]);
        if (int32_t(i) == stay) score = std::max(1.01f * score, locationTaskScore(v, L, in));
        if (score > best) {
            best = score;
            chosen = int32_t(i);
        }
    }
    CrewTask t;
    t.kind = hull ? CrewTaskKind::HullTurn : CrewTaskKind::Traverse;
    t.location = L;
    t.hatchMode = s.mode;
    const bool won = chosen >= 0 && chosen != stay;
    if (won && best >= kCoveredArcScore) {
        t.score = best;
        t.angle = wrappedTurn(bearings[size_t(chosen)] - (hull ? 0.0f : centre));
        out.push_back(t);
        return;
    }
    // A poor or no winner yields to the covered arc's centre.
    if (arc && (hull ? hullArc : true)) {
        if (hull) {
            t.score = kCoveredArcScore;
            t.angle = wrappedTurn(arc->centreBearing);
            out.push_back(t);
            return;
        }
        const VehicleLocationState& l = v.locations[size_t(L)];
        if (std::fabs(wrappedTurn(arc->centreBearing - locationWorldCentre(v, L))) < degreesToRadians(r.arcHalfWidth)) {
            t.score = kCoveredArcScore;
            t.angle = wrappedTurn(l.traverse - centre + wrappedTurn(arc->centreBearing - v.chainHeading(L)));
            out.push_back(t);
            return;
        }
    }
    if (won) {
        t.score = best;
        t.angle = wrappedTurn(bearings[size_t(chosen)] - (hull ? 0.0f : centre));
        out.push_back(t);
    }
}

CrewTaskInputs gatherCrewTaskInputs(Vehicle& v, const CrewStation& s) {
    CrewTaskInputs in;
    if (++v.crewDecisions == 0) v.crewDecisions = 1;
    in.decision = v.crewDecisions;
    in.hasArc = coveredArcOf(v, s, in.arc);
    if (!in.hasArc) collectVehicleThreats(v, in.threats);
    return in;
}

void collectCrewTasks(Vehicle& v, const CrewStation& s, const CrewTaskInputs& in, std::vector<CrewTask>& out) {
    out.clear();
    addHatchModeTasks(v, s, out);
    if (!vehicleWorld().executionPhase()) return;
    std::vector<WeaponKey> keys;
    collectWeaponKeys(v, s, keys);
    for (const WeaponKey& k : keys) addWeaponTasks(v, s, k, out);
    std::vector<int32_t> locations;
    collectTraversableLocations(v, s, locations);
    for (int32_t L : locations) addTraverseTask(v, s, L, in, out);
    addPersonalWeaponTask(v, s, out);
}
