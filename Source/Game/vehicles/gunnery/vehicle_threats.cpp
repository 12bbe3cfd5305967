/*
 * Rates the enemies that endanger a vehicle and uses the ratings twice: to pick the bearing a
 * turret or mount scans, and to react to threats the vehicle answers badly. A shot at the vehicle
 * enters through noteShooter, which stores a memory in threatContacts and may bring
 * threatReactionDue forward. When a reaction falls due, reactToThreats has collectVehicleThreats
 * merge that memory with the crew's contacts, then tries close defence, smoke, withdrawal and a
 * hull turn in that order. Laying smoke clears the memory and sets threatReactionHold, which
 * blocks further reactions for a while. The reload time calculation stands apart from all this and
 * shares no state with it.
 */
#include "vehicles/gunnery/vehicle_threats.h"

#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/team/team.h"
#include "units/team/team_records.h"
#include "units/unit.h"
#include "vehicles/crew/crew_tasks.h"
#include "vehicles/crew/vehicle_threat_mode.h"
#include "vehicles/gunnery/vehicle_hull_turn.h"
#include "vehicles/gunnery/vehicle_dischargers.h"
#include "vehicles/gunnery/vehicle_gunnery_world.h"
#include "vehicles/gunnery/vehicle_withdrawal.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition_table.h"
#include "weapons/penetration.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr float kThreatPi = 3.14159265f;
constexpr float kThreatTwoPi = 6.2831853f;
constexpr float kThreatDegToRad = 0.017453292f;
// A threat bears on a scan bearing strictly within 20 degrees of it.
constexpr float kThreatBearingWindow = 0.34906584f;
// Full-circle scans take this many bearings.
constexpr int32_t kFullCircleSteps = 25;
// The projectile kind of flame rounds: their guns reload at once.
constexpr uint32_t kFlameProjectileKind = 34;
// The reload divisor of the loader's level 0..5.
constexpr float kReloadDivisor[6] = {0.55f, 0.7f, 0.8f, 0.88f, 0.95f, 1.0f};

// Takes the angle by value because wrapAngleSigned works in place, so a difference of two angles
// can be passed directly.
float wrappedSigned(float a) {
    wrapAngleSigned(a);
    return a;
}

// The maximum is taken band by band, so the result can mix bands of different weapons: one may
// supply the short ranges and another the long ones.
void raiseTo(RangeRecord& into, const RangeRecord& from) {
    for (size_t i = 0; i < into.size(); ++i) into[i] = std::max(into[i], from[i]);
}

// The soldier's weapons at a class: the best of his primary and secondary.
RangeRecord soldierWeaponEffect(const Soldier& s, uint32_t targetClass) {
    // Starts at zero in each band, so a soldier without weapons rates 0 everywhere and
    // collectVehicleThreats leaves him out.
    RangeRecord r{};
    for (const Weapon* w : {s.primaryWeapon, s.secondaryWeapon})
        if (w) raiseTo(r, weaponRangeRecord(*w, targetClass));
    return r;
}

// What the source can do to the vehicle at its range, and its own class.
bool threatFigures(const TargetRef& ref, uint32_t vehicleClass, RangeRecord& effect, uint32_t& sourceClass) {
    // Both branches read through the pointer in the reference, so it must still point to a live
    // object. False means the source does not count as a threat, and the caller must not use the
    // two outputs then.
    if (ref.kind == kTargetVehicle) {
        const Vehicle* other = reinterpret_cast<const Vehicle*>(ref.target);
        // Relies on the numeric order of the conditions: any value above BailingOutSurvives rules
        // the vehicle out as a threat.
        if (!other || other->condition > uint32_t(VehicleCondition::BailingOutSurvives)) return false;
        effect = vehicleWeaponEffect(*other, vehicleClass);
        sourceClass = other->targetClass();
        return true;
    }
    if (ref.kind == kTargetSoldier) {
        const Soldier* s = reinterpret_cast<const Soldier*>(ref.target);
        if (!s) return false;
        effect = soldierWeaponEffect(*s, vehicleClass);
        sourceClass = s->targetClass();
        return true;
    }
    return false;
}

// Identity is the kind together with the pointer; other fields of the reference play no part.
bool sameSource(const TargetRef& a, const TargetRef& b) { return a.kind == b.kind && a.target == b.target; }

}  // namespace

// Only x and y count, so height never affects the bearing. Points directly above one another give
// 0 instead of a meaningless angle. A target due -y gives -pi/2 from atan2, which is wrapped to
// about 4.71.
float worldBearing(const Vec3& from, const Vec3& to) {
    const Vec3 d = to - from;
    if (d.x == 0.0f && d.y == 0.0f) return 0.0f;
    float b = std::atan2(d.y, d.x);
    wrapAngle(b);
    return b;
}

// Each band end is exclusive: 49.9 m reads entry 0 and 50 m reads entry 1. A target at 400 m reads
// entry 3, and from 2400 m on the last entry applies.
int32_t rangeBandValue(const RangeRecord& record, float metres) {
    constexpr float kBandEnds[6] = {50.0f, 150.0f, 300.0f, 600.0f, 1200.0f, 2400.0f};
    for (size_t band = 0; band < 6; ++band)
        if (metres < kBandEnds[band]) return record[band];
    return record[6];
}

const RangeRecord& weaponRangeRecord(const Weapon& weapon, uint32_t targetClass) {
    return weaponClassRange(weapon.weaponClass(), targetClass);
}

// The index into components is also the number isComponentWorking expects, so a broken gun adds
// nothing. A vehicle with no working weapon gets zeros, which makes a strong threat count as
// dangerous.
RangeRecord vehicleWeaponEffect(const Vehicle& vehicle, uint32_t targetClass) {
    RangeRecord r{};
    for (size_t i = 0; i < vehicle.components.size(); ++i) {
        const Weapon* w = vehicle.components[i].object;
        if (w && vehicle.isComponentWorking(int32_t(i))) raiseTo(r, weaponRangeRecord(*w, targetClass));
    }
    return r;
}

int32_t memoryAgePenalty(uint32_t ageMs) {
    if (ageMs > 60000) return 2;
    return ageMs > 20000 ? 1 : 0;
}

// Fresh contacts are entered first and remembered shooters after them. This order carries through
// to the reaction, which takes threats of equal class in list order, and to scoreBearing, where
// the earlier of two equally near threats wins. Besides filling the list, the call prunes the
// vehicle's memory.
void collectVehicleThreats(Vehicle& v, std::vector<VehicleThreat>& out) {
    out.clear();
    if (!v.ownerUnit) return;
    const uint32_t now = vehicleNow();
    const Vec3 here = v.WorldObject::position;
    const uint32_t myClass = v.targetClass();
    VehicleGunneryWorld& world = vehicleGunneryWorld();
    const auto listed = [&out](const TargetRef& ref) {
        return std::any_of(out.begin(), out.end(), [&ref](const VehicleThreat& t) { return sameSource(t.source, ref); });
    };
    // An entry for the source at the point, lowered by `penalty`; false when it
    // does not threaten the vehicle at all.
    const auto add = [&](const TargetRef& ref, const Vec3& at, int32_t penalty, bool seen) {
        RangeRecord effect{};
        uint32_t sourceClass = 0;
        if (!threatFigures(ref, myClass, effect, sourceClass)) return false;
        // The distance includes height, although the bearing ignores it.
        const float d = (at - here).length();
        // The penalty can change the class as well as the level: a source worth 3 at this range,
        // last heard 30 s ago, enters at 2, so with an answer of 0 it drops from dangerous to
        // minor.
        const int32_t level = rangeBandValue(effect, d) - penalty;
        if (level <= 0) return false;
        VehicleThreat t;
        t.bearing = worldBearing(here, at);
        t.level = level;
        // The answer is read at the same distance but against the source's own class, and age does
        // not lower it.
        t.answer = rangeBandValue(vehicleWeaponEffect(v, sourceClass), d);
        t.seen = seen;
        t.position = at;
        t.source = ref;
        out.push_back(t);
        return true;
    };
    // Sources held in memory are left to the second pass, which enters them with their age
    // penalty.
    const auto remembered = [&v](const TargetRef& ref) {
        return std::any_of(v.threatContacts.begin(), v.threatContacts.end(),
                           [&ref](const ThreatContact& c) { return sameSource(c.target, ref); });
    };

    // The crew's contacts, known now.
    std::vector<GunneryTarget> contacts;
    world.collectTargets(v, contacts);
    // The world hands contacts over in any order; sorting by identifier keeps the list from
    // depending on it.
    std::sort(contacts.begin(), contacts.end(),
              [](const GunneryTarget& a, const GunneryTarget& b) { return a.id < b.id; });
    for (const GunneryTarget& c : contacts)
        if (!remembered(c.ref)) add(c.ref, c.point, 0, true);

    // The shooters it remembers: forgotten after two minutes, when gone, or
    // once their age leaves them no level.
    for (size_t i = 0; i < v.threatContacts.size();) {
        const ThreatContact& c = v.threatContacts[i];
        // A memory stamped later than the clock counts as new; plain unsigned subtraction would
        // wrap to a huge age and drop it.
        const uint32_t age = now >= c.time ? now - c.time : 0u;
        Vec3 at;
        // targetPoint must succeed before add runs, because add reads the target object and a
        // target that is gone must not be touched. The short circuit guarantees this.
        bool keep = age <= kThreatMemoryMs && world.targetPoint(c.target, at);
        // A further memory of a source already listed is kept but makes no second entry. Otherwise
        // add decides, so even a young memory is dropped when its source has no level left at the
        // present distance.
        if (keep && !listed(c.target)) keep = add(c.target, at, memoryAgePenalty(age), false);
        if (keep) {
            ++i;
        } else {
            // Erasing moves the next memory into place i, so the index stays where it is.
            v.threatContacts.erase(v.threatContacts.begin() + std::ptrdiff_t(i));
        }
    }
}

// At level 3 or more, an answer of 0 is dangerous, 1 is minor and 2 is ignored. At level 2 only an
// answer of 0 counts, as minor. Level 1 is always ignored here, though it still draws a scanning
// turret.
ThreatClass classifyThreat(const VehicleThreat& t) {
    if (t.level >= 3) return t.answer < 1 ? ThreatClass::Dangerous : t.answer == 1 ? ThreatClass::Minor : ThreatClass::Ignored;
    if (t.level == 2 && t.answer <= 0) return ThreatClass::Minor;
    return ThreatClass::Ignored;
}

std::vector<float> scanBearings(float centreDegrees, float halfArcDegrees) {
    std::vector<float> out;
    if (halfArcDegrees >= 180.0f) {
        // The steps are 14.4 degrees apart and start at the parent's own heading; the centre plays
        // no part on a full circle.
        for (int32_t i = 0; i < kFullCircleSteps; ++i) out.push_back(float(i) * kThreatTwoPi / float(kFullCircleSteps));
        return out;
    }
    const float h = std::max(0.0f, halfArcDegrees);
    // Keeps the spacing to about 15 degrees or less. A half-arc of 30 gives ceil(4.99) = 5
    // bearings 15 degrees apart; a half-arc of 20 gives 4, raised to 5, at 10 degrees.
    int32_t n = std::max(3, int32_t(std::ceil(2.0f * h / 15.0f + 0.99f)));
    // An odd count puts one bearing exactly on the centre, where an idle turret comes to rest.
    if (n % 2 == 0) ++n;
    const float start = (centreDegrees - h) * kThreatDegToRad;
    const float step = 2.0f * h * kThreatDegToRad / float(n - 1);
    for (int32_t i = 0; i < n; ++i) out.push_back(start + float(i) * step);
    return out;
}

// The index refers to the list scanBearings returns for the same arc, so the two must keep the
// same counts and spacing.
int32_t stayStep(float centreDegrees, float halfArcDegrees, float currentAngle) {
    if (halfArcDegrees >= 180.0f) {
        float a = currentAngle;
        wrapAngle(a);
        const float step = kThreatTwoPi / float(kFullCircleSteps);
        const int32_t index = int32_t(a / step + 0.5f);
        // Angles just short of a full turn round up to step 25, which is step 0 again: 355 degrees
        // gives 24.65, rounded to 25, hence 0.
        return index >= kFullCircleSteps ? 0 : index;
    }
    const std::vector<float> bearings = scanBearings(centreDegrees, halfArcDegrees);
    const float h = halfArcDegrees * kThreatDegToRad;
    const float step = 2.0f * h / float(bearings.size() - 1);
    // An arc of no width has all its bearings on one spot; this avoids dividing by zero.
    if (!(step > 0.0f)) return 0;
    // Measures from the arc's lower edge and rounds to the nearest step. With centre 0, half-arc
    // 30 and a current angle of 8 degrees, (30 + 8) / 15 + 0.5 = 3.03 gives index 3, the bearing
    // at +15.
    const int32_t index = int32_t((h + wrappedSigned(currentAngle - centreDegrees * kThreatDegToRad)) / step + 0.5f);
    // A location standing outside its arc is given the nearest end.
    return std::clamp(index, 0, int32_t(bearings.size()) - 1);
}

float scoreBearing(bool hull, float centreRadians, float hullHeading, float parentHeading, float a,
                   const std::vector<VehicleThreat>& threats) {
    if (threats.empty()) return hull ? 0.0f : 0.34f - 0.05f * std::fabs(wrappedSigned(centreRadians - a));
    const float c = wholeTurnHeading(hull ? a : parentHeading + a);
    const VehicleThreat* nearest = nullptr;
    float nearestOff = kThreatBearingWindow;
    // The threat closest in angle decides the score, not the most dangerous one in the window.
    // Starting nearestOff at the window's width makes the window exclusive.
    for (const VehicleThreat& t : threats) {
        const float off = std::fabs(wrappedSigned(t.bearing - c));
        if (off < nearestOff) {
            nearestOff = off;
            nearest = &t;
        }
    }
    if (!nearest || nearest->level <= 0) return 0.0f;
    // Turning away from rest costs a turret up to half of f and the hull up to 95 percent. At
    // rest, levels 3, 2 and 1 score about 0.34, 0.284 and 0.228. A level 3 threat directly
    // opposite a turret's rest scores about 0.256, less than a level 2 threat at rest.
    float f = hull ? 1.0f - 0.95f * std::fabs(wrappedSigned(hullHeading - a)) / kThreatPi
                   : 1.0f - 0.5f * std::fabs(wrappedSigned(centreRadians - a)) / kThreatPi;
    if (nearest->level == 2) f *= 0.667f;
    else if (nearest->level == 1) f *= 0.333f;
    return 0.1683f * f + 0.1717f;
}

bool vehicleHoldsRound(const Vehicle& v, const Weapon& weapon, uint32_t type) {
    // The loaded type counts only while rounds remain in the weapon; an empty weapon must find the
    // type on the racks or among the carried rounds.
    return (weapon.loadedType == type && weapon.roundsLoaded > 0) || v.stowedAmmo.count(type) > 0 ||
           v.carriedAmmo.count(type) > 0;
}

uint32_t vehicleReloadTimeMs(const ReloadInputs& in) {
    if (in.mortar) return 1000;
    if (in.instant) return 1;
    int32_t t = 0;
    const int32_t n = std::max(1, in.roundsPerLoad);
    if (in.launchedWarhead) {
        t = 32000;
    } else {
        float c = std::max(0.0f, in.calibreMm);
        // Loads of several rounds are treated as one larger calibre: four rounds of 20 mm count as
        // about 30.3 mm. The time is then raised by a fifth below.
        if (n >= 2) c *= std::pow(float(n), 0.3f);
        // The curve and the straight line meet near 44000 ms at 203.2 mm, so changing one alone
        // opens a jump there. A single 75 mm round comes to about 4290 ms before the divisor.
        if (c <= 203.2f) {
            t = int32_t(c * ((((8.802026e-7f * c - 0.0004096328f) * c + 0.07140685f) * c - 4.580927f) * c + 129.917f) +
                        1063.911f);
        } else {
            t = int32_t(429.8643f * c - 43348.42f);
        }
        if (n >= 2) t = int32_t(float(t) * 1.2f);
    }
    const float factor = in.componentFactor > 0.0f ? in.componentFactor : 1.0f;
    const float divisor = kReloadDivisor[std::min<uint32_t>(in.loaderLevel, 5u)];
    // The fraction is cut off after the division and again after the factor; merging the two steps
    // can shift the result slightly.
    t = int32_t(factor * float(int32_t(float(t) / divisor)));
    // Added after the scaling, so neither skill nor the mount's factor changes this extra time.
    if (in.gunnerLoadsOwnGun) t += 6000;
    return uint32_t(std::max(t, 2000));
}

// A bad index or a component without a weapon returns the defaults, for which vehicleReloadTimeMs
// gives its 2000 ms floor.
ReloadInputs reloadInputsOf(const Vehicle& v, int32_t component, const CrewStation* loader) {
    ReloadInputs in;
    if (component < 0 || size_t(component) >= v.components.size()) return in;
    const Weapon* w = v.components[size_t(component)].object;
    if (!w) return in;
    const AmmunitionRow& row = ammunitionTableRow(w->defaultAmmunitionType());
    in.mortar = w->family() == WeaponFamily::Mortar;
    in.instant = row.projectileKind == kFlameProjectileKind;
    const uint32_t warhead = warheadRow(row.warhead).warheadClass;
    in.launchedWarhead = w->family() == WeaponFamily::Launcher && warhead >= 6 && warhead <= 14;
    in.calibreMm = row.calibreMm;
    in.roundsPerLoad = w->roundsPerLoad();
    const ComponentRecord& r = v.type->components[size_t(component)];
    in.componentFactor = r.rateValue;
    if (loader) {
        // An empty station keeps the default level 2 but can still match the operator below.
        if (loader->occupant) in.loaderLevel = std::min<uint32_t>(loader->occupant->level, 5u);
        const CrewPositionRecord& p = v.type->crew[loader->position];
        // A role of 0 in the record matches no crew position, so the extra time is not added by
        // accident.
        in.gunnerLoadsOwnGun = r.operatorKey.role != 0 && r.operatorKey.role == p.role && r.operatorKey.number == p.number;
    }
    return in;
}

uint32_t hullTurnDelayMs(const Vehicle& v) {
    // Location 0 is the hull, so only an index above 0 is a turret.
    const int32_t turret = turretLocationIndex(v.typeRow());
    if (turret > 0) {
        const float rate = v.type->locations[size_t(turret)].traverseRate;
        // A turret at 10 degrees a second gives 1.5 x 1250 = 1875 ms; at 7.5 and slower the cap of
        // 2500 applies.
        if (rate > 0.0f && rate < 15.0f) return std::min(2500u, uint32_t(15.0f / rate * 1250.0f));
    }
    return 1250;
}

bool bestScanBearing(const Vehicle& v, int32_t location, const std::vector<VehicleThreat>& threats, float& outBearing,
                     float& outScore) {
    if (location <= 0 || size_t(location) >= v.locations.size()) return false;
    const LocationRecord& r = v.type->locations[size_t(location)];
    const VehicleLocationState& l = v.locations[size_t(location)];
    if (!(r.arcHalfWidth > 0.0f) || !(r.traverseRate > 0.0f)) return false;
    // A crewman laying a weapon with it keeps it.
    if (l.station >= 0 && size_t(l.station) < v.stations.size()) {
        const CrewStation& holder = v.stations[size_t(l.station)];
        if (l.traverseLeft != 0.0f || (holder.hasTask && holder.task.valueB == uint32_t(location))) return false;
    }
    const float centre = r.arcCentre * kThreatDegToRad;
    // Taking the location's own traverse off its world heading leaves the heading of what it is
    // mounted on, the base to which each candidate bearing is added.
    const float parentHeading = v.chainHeading(location) - l.traverse;
    const float heading = v.heading();
    // The score of where it points now; the bearing nearest that earns a
    // small bonus for staying.
    const float current = scoreBearing(false, centre, heading, parentHeading, l.traverse, threats);
    const std::vector<float> bearings = scanBearings(r.arcCentre, r.arcHalfWidth);
    const int32_t stay = stayStep(r.arcCentre, r.arcHalfWidth, l.traverse);
    float best = -1e24f;
    int32_t chosen = -1;
    for (size_t i = 0; i < bearings.size(); ++i) {
        float score = scoreBearing(false, centre, heading, parentHeading, bearings[i], threats);
        // The one percent bonus stops the location hunting between nearly equal bearings: staying
        // at 0.300 counts as 0.303 and beats 0.302. Taking at least the current score covers an
        // angle lying between two steps.
        if (int32_t(i) == stay) score = std::max(1.01f * score, current);
        if (score > best) {
            best = score;
            chosen = int32_t(i);
        }
    }
    // When no threat lies near any bearing, all scores are 0 and nothing beats the current one, so
    // the location stays put.
    if (chosen < 0 || chosen == stay || !(best > current)) return false;
    outBearing = bearings[size_t(chosen)];
    outScore = best;
    return true;
}

namespace {
// Men within 18 m draw the close-defence discharge.
constexpr float kCloseDefenceReachSq = 324.0f;
// A discharger lays smoke toward a threat within 30 degrees of where it points.
constexpr float kDischargerFacingTolerance = 0.5235988f;
// Smoke already within 300 m toward the threat is enough.
constexpr float kSmokeCheckRange = 300.0f;
// After smoke the vehicle reacts again at the first due time 18 s on.
constexpr uint32_t kSmokeReactionHoldMs = 18000;

// The reaction falls due once every period, at an offset of the vehicle's own
// seed (vehicles do not all react at once), and at the time a shot at it
// brought the reaction forward to.
bool reactionDue(const Vehicle& v, uint32_t now, uint32_t elapsedMs) {
    // Zero means no reaction was brought forward. The signed difference keeps the comparison right
    // when the millisecond clock wraps.
    if (v.threatReactionDue != 0 && int32_t(now - v.threatReactionDue) >= 0) return true;
    const uint32_t offset = v.seed % kThreatReactionPeriodMs;
    const uint32_t before = now >= elapsedMs ? now - elapsedMs : 0u;
    // Due when the step crossed a period boundary. With offset 3000 and a 500 ms step ending at
    // 5200, 7700 / 8000 is 0 and 8200 / 8000 is 1. A step spanning several periods still gives one
    // reaction.
    return (now + offset) / kThreatReactionPeriodMs != (before + offset) / kThreatReactionPeriodMs;
}

// Close defence: with every hatch shut, a discharger whose rounds burst is
// fired at the first man in the open within 18 m.
bool closeDefence(Vehicle& v, const std::vector<const VehicleThreat*>& ordered, int32_t discharger) {
    if (!v.allHatchesShut()) return false;
    UnitCommand probe;
    // This command is never issued; it only asks whether the discharger's row has a grenade for
    // the close-defence order.
    probe.kind = kCommandSmokeHere;
    if (dischargerGrenadeFor(probe, uint32_t(dischargerRowOf(v, discharger))) == 0) return false;
    const Vec3 here = v.WorldObject::position;
    for (const VehicleThreat* t : ordered) {
        if (t->source.kind != kTargetSoldier) continue;
        const Soldier* man = reinterpret_cast<const Soldier*>(t->source.target);
        if (!man || man->isSheltered() || !withinCloseDefence(here, t->position)) continue;
        // The owner is not tested here or in laySmoke; reactToThreats has already refused a
        // vehicle without one.
        v.ownerUnit->orderSmokeHere(t->bearing);
        return true;
    }
    return false;
}

// Smoke toward the first dangerous threat a discharger faces, unless smoke
// already hides the first 300 m toward it.
bool laySmoke(Vehicle& v, const std::vector<const VehicleThreat*>& ordered) {
    const Vec3 here = v.WorldObject::position;
    for (const VehicleThreat* t : ordered) {
        // Dangerous threats stand first in the list, so the first other one ends the search.
        if (classifyThreat(*t) != ThreatClass::Dangerous) break;
        if (!hasDischargerFacing(v, t->bearing, kDischargerFacingTolerance)) continue;
        const Vec3 along(std::cos(t->bearing) * kSmokeCheckRange, std::sin(t->bearing) * kSmokeCheckRange, 0.0f);
        if (vehicleGunneryWorld().obscured(here, here + along)) continue;
        v.ownerUnit->orderSmoke();
        // Only the stored memory is emptied. The ordered list points into the caller's own
        // threats, so it stays valid for the withdrawal that follows.
        v.threatContacts.clear();
        v.threatReactionHold = vehicleNow() + kSmokeReactionHoldMs;
        return true;
    }
    return false;
}

int32_t stationIndexOf(const Vehicle& v, const Soldier* s) {
    for (size_t i = 0; i < v.stations.size(); ++i)
        if (s && v.stations[i].occupant == s) return int32_t(i);
    return -1;
}
}  // namespace

bool withinCloseDefence(const Vec3& vehicle, const Vec3& man) {
    return (man - vehicle).lengthSquared() <= kCloseDefenceReachSq;
}

void reactToThreats(Vehicle& v, uint32_t elapsedMs) {
    if (!v.ownerUnit || v.condition > uint32_t(VehicleCondition::BailingOutSurvives) || elapsedMs == 0) return;
    const uint32_t now = vehicleNow();
    // After laying smoke the vehicle gives it time to rise before it reacts again.
    if (int32_t(now - v.threatReactionHold) < 0) return;
    // A crewman who broke off a long reload makes the reaction due at once.
    if (!(reactionDue(v, now, elapsedMs) || longReloadBegan(v, now, elapsedMs))) return;
    // Cleared only once a reaction runs. The hold returns earlier, so a due time that passes
    // during the hold is still set and acts when the hold ends.
    v.threatReactionDue = 0;
    if (v.isOnDeepTerrain()) return;
    std::vector<VehicleThreat> threats;
    collectVehicleThreats(v, threats);
    // The dangerous threats first, then the minor ones, each in list order.
    std::vector<const VehicleThreat*> ordered;
    // One pass per class keeps the list order within each. The pointers refer to elements of
    // threats, which must not grow or change from here on.
    for (ThreatClass wanted : {ThreatClass::Dangerous, ThreatClass::Minor})
        for (const VehicleThreat& t : threats)
            if (classifyThreat(t) == wanted) ordered.push_back(&t);
    if (ordered.empty()) return;
    Unit& owner = *v.ownerUnit;
    // A smoke order already running is the reaction.
    bool acted = owner.command.kind == kCommandSmoke || owner.command.kind == kCommandSmokeHere;
    const int32_t discharger = workingDischarger(v);
    if (!acted && discharger >= 0) acted = closeDefence(v, ordered, discharger);
    if (!acted && discharger >= 0) acted = laySmoke(v, ordered);
    // Even behind its smoke it drives away from what it cannot answer.
    if (withdrawFromThreat(v, ordered, acted) || acted) return;
    const VehicleThreat* first = ordered.front();
    // A vehicle on its way, or one that cannot move, does not turn to face.
    const bool busy = !v.route.empty() || v.planningQueued() || !owner.waypoints.empty();
    if (busy || v.mobilityStatus() != 0 || !v.isArmoured() || owner.command.kind == kCommandArc ||
        !threatModeRow(v.crewTransferMode).react)
        return;
    const int32_t driver = stationIndexOf(v, v.driverSoldier());
    if (driver < 0) return;
    float turn = first->bearing - v.heading();
    wrapAngleSigned(turn);
    // The order cuts the turn to what the hull can pivot in the slice: at 0.2 radians a second
    // that is 1.2 radians, and later reactions must ask for the rest. A refusal is ignored.
    orderHullTurn(v, driver, turn, kFacingTurnSliceMs);
}

// ------------------------------------------------------------ shots at the vehicle

uint32_t threatReactionWaitMs(const Vehicle& v, uint32_t now) {
    const uint32_t offset = v.seed % kThreatReactionPeriodMs;
    // Must use the same offset as reactionDue, or the forecast and the actual reaction drift
    // apart. With offset 3000 at time 5200, 8200 % 8000 = 200 leaves 7800 ms.
    uint32_t wait = kThreatReactionPeriodMs - (now + offset) % kThreatReactionPeriodMs;
    if (v.threatReactionDue != 0)
        wait = std::min(wait, int32_t(v.threatReactionDue - now) > 0 ? v.threatReactionDue - now : 0u);
    return wait;
}

uint32_t shooterNoteLimitMs(uint32_t level) {
    const uint32_t reaction = soldierLevelWhole(std::min(level, kHighestSoldierLevel), kLevelReactionTimeMs);
    // Stops at 0, since an unsigned subtraction would wrap to a huge limit and no shot would be
    // noted.
    return reaction > kShooterNoteMarginMs ? reaction - kShooterNoteMarginMs : 0u;
}

uint32_t shotReactionDelayMs(float distance, float speed) {
    if (!(speed > 0.0f)) return kShotReactionLeastMs;
    // The time the next round takes over the distance beyond the first kilometre.
    const float ms = (distance - kShotReactionFreeRange) / speed * 1000.0f;
    // Within the first kilometre ms is zero or negative and the least delay applies, which also
    // keeps a negative value out of the unsigned cast. At 3000 m and 800 m/s the delay is 2000 /
    // 800 = 2.5 s.
    return ms > float(kShotReactionLeastMs) ? uint32_t(std::min(ms, float(kThreatMemoryMs))) : kShotReactionLeastMs;
}

// The tests run in a fixed order with effects in between: the crew's teams are halted before the
// shooter is rated, so a shooter too weak to be remembered still stops them.
void Vehicle::noteShooter(Combatant* shooter, float speed) {
    if (!ownerUnit || !shooter) return;
    const uint32_t now = vehicleNow();
    // Rounds the unit's average to the nearest whole level, so 2.5 counts as 3, and holds it
    // within 0 to 5.
    const uint32_t level = uint32_t(std::clamp(int32_t(ownerUnit->averageLevel(nullptr) + 0.5f), 0,
                                               int32_t(kHighestSoldierLevel)));
    // The crew reacts soon anyway.
    if (threatReactionWaitMs(*this, now) <= shooterNoteLimitMs(level)) return;
    Sighting last;
    // canSee also reports the last sighting; a time of 0 counts as never seen.
    if (!ownerUnit->canSee(shooter, &last) && (last.time == 0 || now - last.time >= kShooterSightingMs)) return;
    // Shot at, everyone aboard stops and looks round.
    for (const CrewStation& st : stations)
        if (st.occupant && st.occupant->team) st.occupant->team->markHalted();
    TargetRef ref;
    if (Vehicle* other = shooter->asVehicle()) {
        ref.kind = kTargetVehicle;
        ref.target = reinterpret_cast<uintptr_t>(other);
    } else if (Soldier* man = shooter->asSoldier()) {
        ref.kind = kTargetSoldier;
        ref.target = reinterpret_cast<uintptr_t>(man);
    } else {
        return;
    }
    RangeRecord effect{};
    uint32_t sourceClass = 0;
    if (!threatFigures(ref, targetClass(), effect, sourceClass)) return;
    const Vec3 at = shooter->position();
    const float d = (at - WorldObject::position).length();
    const int32_t danger = rangeBandValue(effect, d);
    if (danger < kRememberedShooterLevel) return;
    ThreatContact contact;
    contact.target = ref;
    contact.time = now;
    contact.bearing = worldBearing(WorldObject::position, at);
    // Level, answer and position record the moment of the shot. collectVehicleThreats reads back
    // only the target and the time and works out the rest afresh.
    contact.level = danger;
    contact.answer = rangeBandValue(vehicleWeaponEffect(*this, sourceClass), d);
    contact.seen = true;
    contact.position = at;
    threatContacts.push_back(contact);
    // Only ever earlier than the reaction would have come.
    const uint32_t delay = shotReactionDelayMs(d, speed);
    if (delay < threatReactionWaitMs(*this, now)) threatReactionDue = now + delay;
}
