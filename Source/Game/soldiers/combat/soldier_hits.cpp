#include "soldiers/combat/soldier_hits.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/census/census.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/team/team.h"
#include "units/team/team_world.h"

namespace {

constexpr OutOfActionCauseRow kOutOfActionCauses[4] = {
    {false, false, kStateCasualty},
    {true, false, kStateRouted},
    {true, false, kStateSurrendered},
    {false, true, kStateLeftBattle},
};

// Below this speed a round wounds less, by the fourth power of the ratio.
constexpr float kWoundSlowSpeed = 175.0f;
constexpr float kWoundMassScale = 0.009558f;
// Penetration (mm) a round needs to go through a body.
constexpr float kBodyThicknessMm = 14.0f;
constexpr float kPassSpeedExponent = 0.70710677f;
// Thresholds of the wound roll by protection class: no wound, light, serious
// below them; grave above. Class 0 is unprotected and always wounds.
struct WoundRollThresholds {
    float none, light, serious;
};
constexpr WoundRollThresholds kWoundRollByClass[5] = {
    {-1.0f, 0.14f, 0.779f},
    {0.006f, 0.151f, 0.786f},
    {0.135f, 0.365f, 0.872f},
    {0.217f, 0.429f, 0.897f},
    {0.303f, 0.544f, 0.945f},
};
constexpr float kFlameLightChance = 0.667f;
constexpr uint32_t kMinuteMs = 60000;

}  // namespace

const OutOfActionCauseRow& outOfActionCauseRow(OutOfActionCause cause) {
    const uint32_t row = uint32_t(cause);
    return kOutOfActionCauses[row < 4 ? row : 0];
}

float woundRollExponent(float projectileMassKg, float speed) {
    // A mass that is not positive is a damaged row: read it as the lightest
    // round, whose roll is the mildest (k = 1).
    if (!(projectileMassKg > 0.0f)) return 1.0f;
    float k = kWoundMassScale / projectileMassKg;
    if (speed < kWoundSlowSpeed) {
        const float ratio = kWoundSlowSpeed / std::max(speed, 1.0f);
        k *= ratio * ratio * ratio * ratio;
    }
    return k;
}

uint32_t woundFromRoll(float r, uint32_t protectionClass, bool throughAndThrough) {
    const WoundRollThresholds& t = kWoundRollByClass[throughAndThrough || protectionClass > 4 ? 0 : protectionClass];
    if (r < t.none) return kWoundNone;
    if (r < t.light) return kWoundLight;
    if (r < t.serious) return kWoundSerious;
    return kWoundGrave;
}

ProjectileWound rollProjectileWound(const ProjectileWoundInputs& in, UniformSource& draws) {
    ProjectileWound out;
    if (in.flame) {
        out.severity = draws.next01() < kFlameLightChance ? kWoundLight : kWoundSerious;
        out.passesThrough = true;
        out.speedAfter = in.speed;
        return out;
    }
    const float k = woundRollExponent(in.projectileMassKg, in.speed);
    const float r = std::pow(draws.next01(), std::sqrt(k));
    const float f = in.penetration / kBodyThicknessMm;
    if (f <= 1.0f) {
        out.severity = woundFromRoll(r, in.protectionClass, false);
        return out;
    }
    out.speedAfter = in.speed * std::pow((f - 1.0f) / f, kPassSpeedExponent);
    out.passesThrough = out.speedAfter > kWoundSlowSpeed;
    out.severity = woundFromRoll(r, in.protectionClass, true);
    return out;
}

uint32_t escalatedWound(uint32_t current, uint32_t severity, float draw) {
    if (severity == kWoundLight && current == kWoundLight && draw < 0.333f) return kWoundSerious;
    if (severity == kWoundSerious && current == kWoundSerious && draw < 0.25f) return kWoundGrave;
    return severity;
}

uint32_t outOfActionStamp(uint32_t nowMs, uint32_t removalDelayMs, bool recording) {
    if (nowMs == 0) nowMs = 1;
    if (!recording) return nowMs;
    const uint64_t removal = uint64_t(nowMs) + removalDelayMs;
    if (removal / kMinuteMs == nowMs / kMinuteMs) return nowMs;
    const uint64_t back = (removal % kMinuteMs) + 1;
    // A delay longer than the time since the battle began cannot be moved back.
    return back < nowMs ? uint32_t(nowMs - back) : nowMs;
}

bool removalDue(uint32_t timeOutOfAction, uint32_t removalDelayMs, uint32_t nowMs) {
    return timeOutOfAction != 0 && uint64_t(nowMs) >= uint64_t(timeOutOfAction) + removalDelayMs;
}

uint32_t collapseWound(uint32_t storey, uint32_t low, uint32_t high, bool includeLow, UniformSource& draws) {
    if (storey > high || storey < low) return kWoundNone;
    if (storey > low || includeLow) return kWoundGrave;
    constexpr float kCollapseChanceBySpan[4] = {0.1f, 0.2f, 0.4f, 0.7f};
    const uint32_t span = high - low;
    const float p = span < 4 ? kCollapseChanceBySpan[span] : 1.0f;
    if (draws.next01() < p) return kWoundGrave;
    if (draws.next01() < p) return kWoundSerious;
    if (draws.next01() < p) return kWoundLight;
    return kWoundNone;
}

void deactivateNow(Soldier& soldier) {
    if (soldier.carrier) teamWorld().leaveVehicleNow(&soldier);
    soldier.setActive(false);
}

bool deactivateWhenDue(Soldier& soldier, uint32_t nowMs) {
    if (!soldier.active || !removalDue(soldier.timeOutOfAction, soldier.removalDelay, nowMs)) return false;
    deactivateNow(soldier);
    return true;
}

// Rounds passing farther from a man than this do not press him (m).
constexpr float kNearMissReach = 12.0f;

float nearMissPressure(const NearMissInputs& in) {
    if (in.distance > kNearMissReach) return 0.0f;
    float p = in.distance <= 3.0f ? 2.0f : 0.9f;
    const float a = in.bearingOffset;
    if (in.moving) {
        if (a < 1.5707964f) p *= 2.0f * std::cos(a) + 1.0f;
    } else {
        p *= ((-0.092878f * a + 0.43764f) * a + 0.17839f) * a + 1.0f;
    }
    if (in.flame) p *= 10.0f;
    return p;
}

namespace {

// The distance from the point to the segment a..b.
float distanceToSegment(const Vec3& point, const Vec3& a, const Vec3& b) {
    const Vec3 d = b - a;
    const float len2 = d.dot(d);
    float t = 0.0f;
    if (len2 > 1e-12f) t = std::clamp((point - a).dot(d) / len2, 0.0f, 1.0f);
    return (point - (a + d * t)).length();
}

constexpr float kBackblastReach = 8.0f;
constexpr float kBackblastProtectedShare = 1.0f / 3.0f;
constexpr float kBackblastWoundChance = 0.0003f;
// A gun's blast reaches the men riding its vehicle as far as a launcher's
// back-blast: a light gun presses them like a light back-blast, the heaviest
// like a heavy one, with the same share of light wounds.
constexpr float kFiringBlastReach = 8.0f;
constexpr uint32_t kFiringBlastStrongest = 3;
constexpr float kFiringBlastShockPerStrength = 50.0f;
constexpr float kFiringBlastLightChanceFactor = 0.2f;

}  // namespace

float nearMissWeight(const Soldier& soldier, const PassingRound& round) {
    if (!soldier.isInAction()) return 0.0f;
    // Most men of the battle are far from any one round. His centre lies
    // within |localCentre| |orientation|^2 of his feet (the turn scales by
    // the square of its length; the sum of the offset's parts bounds its
    // length), so feet farther than 12 m and that beyond the path's box on
    // some axis put the centre more than 12 m from the path: no weight,
    // without turning the centre nor measuring. The last few centimetres
    // cover rounding.
    const Vec3& feet = soldier.WorldObject::position;
    const Vec3& offset = soldier.localCentre;
    const Quaternion& q = soldier.orientation;
    const float turnScale = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    const float reach =
        kNearMissReach + (std::fabs(offset.x) + std::fabs(offset.y) + std::fabs(offset.z)) * turnScale + 0.05f;
    if (feet.x < std::min(round.from.x, round.to.x) - reach || feet.x > std::max(round.from.x, round.to.x) + reach ||
        feet.y < std::min(round.from.y, round.to.y) - reach || feet.y > std::max(round.from.y, round.to.y) + reach ||
        feet.z < std::min(round.from.z, round.to.z) - reach || feet.z > std::max(round.from.z, round.to.z) + reach)
        return 0.0f;
    // The centre of his bounds where he stands now, whenever they were last set.
    const Vec3 centre = soldier.localCentre.rotatedBy(soldier.orientation) + soldier.WorldObject::position;
    NearMissInputs in;
    in.distance = distanceToSegment(centre, round.from, round.to);
    // Most men of the battle are far from any one round: the distance is
    // asked before the vehicle.
    if (in.distance > kNearMissReach) return 0.0f;
    // A man buttoned up in his station does not feel rounds passing outside.
    if (const Vehicle* v = soldier.vehicle(); v && !soldierWorld().vehicleStationShelters(v, soldier, true)) return 0.0f;
    const Vec3 p = soldier.WorldObject::position;
    const float a = std::atan2(round.from.y - p.y, round.from.x - p.x) - soldier.heading();
    in.bearingOffset = std::fabs(std::remainder(a, 6.2831853f));
    in.moving = soldier.isMoving();
    in.flame = round.flame;
    return nearMissPressure(in);
}

void applyBackblast(Soldier& soldier, int32_t intensity, const Vec3& point, bool inFirersStorey, bool storeyProtects,
                    SoldierHitWorld& world) {
    if (intensity == 0 || !soldier.isInAction() || !inFirersStorey) return;
    const float d = (soldier.WorldObject::position - point).length();
    if (!(d < kBackblastReach)) return;
    const bool heavy = intensity >= 2;
    float v = (kBackblastReach - d) / kBackblastReach * (heavy ? 150.0f : 50.0f);
    const float chanceFactor = heavy ? 1.0f : 0.2f;
    if (storeyProtects) v *= kBackblastProtectedShare;
    if (soldier.team) soldier.team->addCasualtyPressure(int32_t(v));
    if (world.draws().next01() < chanceFactor * v * kBackblastWoundChance) takeHit(soldier, 1, nullptr, false, world);
}

void sufferFiringBlast(Soldier& soldier, uint32_t strength, const Vec3& point, const Vehicle* vehicle,
                       SoldierHitWorld& world) {
    if (strength == 0 || !vehicle || !soldier.isInAction() || soldier.vehicle() != vehicle) return;
    // A man shut inside his station is behind armour: the blast is outside,
    // and a tank's crew would otherwise be hurt by their own gun every few rounds.
    if (!soldierWorld().vehicleStationShelters(vehicle, soldier, true)) return;
    const float d = (soldier.WorldObject::position - point).length();
    if (!(d <= kFiringBlastReach)) return;
    const uint32_t k = std::min(strength, kFiringBlastStrongest);
    const float v = (kFiringBlastReach - d) / kFiringBlastReach * kFiringBlastShockPerStrength * float(k);
    // From a fifth of the back-blast's chance for the lightest gun to all of it for the heaviest.
    const float chanceFactor = kFiringBlastLightChanceFactor +
                               (1.0f - kFiringBlastLightChanceFactor) * float(k - 1) / float(kFiringBlastStrongest - 1);
    if (soldier.team) soldier.team->addCasualtyPressure(int32_t(v));
    if (world.draws().next01() < chanceFactor * v * kBackblastWoundChance) takeHit(soldier, 1, nullptr, false, world);
}

void putOutOfAction(Soldier& soldier, OutOfActionCause cause, Soldier* attacker, SoldierHitWorld& world) {
    soldier.aidedSoldier = nullptr;
    if (!soldier.isInAction()) return;
    const OutOfActionCauseRow& row = outOfActionCauseRow(cause);
    static constexpr const char* kCauseNames[] = {"casualty", "rout", "surrender", "exit"};
    census::note(CensusCount::MenOutOfAction, soldier.tag.side,
                 uint32_t(cause) < std::size(kCauseNames) ? kCauseNames[uint32_t(cause)] : "other");
    soldier.fallenFlag = row.fallen ? 1 : 0;
    soldier.firePlan.clear();
    if (!row.keepWeapons) {
        world.teamTakesOverFrom(soldier);
        soldier.dropDeployedWeapons();
        if (soldier.team) soldier.team->onMemberFell(&soldier);
        if (soldier.tag.soldierId == 0 && attacker) soldier.tag.soldierId = uint32_t(attacker->SoldierIdHandle::id);
    }
    soldier.timeOutOfAction = outOfActionStamp(world.nowMs(), soldier.removalDelay, world.recording());
    soldier.setState(row.state);
    world.addCasualtyMarker(soldier, cause);
}

void takeHit(Soldier& soldier, uint32_t severity, Soldier* attacker, bool silent, SoldierHitWorld& world) {
    const bool wasInAction = soldier.isInAction();
    const uint32_t result = std::min(escalatedWound(soldier.woundLevel, severity, world.draws().next01()), kWoundGrave);
    if (result > soldier.woundLevel) {
        const uint32_t delayMs = uint32_t(1300.0f * world.draws().next01());
        world.playHitCue(soldier, result, delayMs, silent);
        if (result >= kWoundSerious && wasInAction) {
            putOutOfAction(soldier, OutOfActionCause::Casualty, attacker, world);
            // He falls where he stood and stays there.
            world.layOnGround(soldier);
            world.fall(soldier);
            soldier.posture = 2;
        } else {
            world.markUnitCasualty(soldier, world.nowMs());
        }
        soldier.woundLevel = result;
        world.postWound(soldier);
    }
    if (wasInAction && soldier.team) world.unitReactsToHit(soldier);
}

ProjectileWound takeProjectileHit(Soldier& soldier, const ProjectileWoundInputs& in, Soldier* shooter,
                                  SoldierHitWorld& world) {
    ProjectileWoundInputs withProtection = in;
    withProtection.protectionClass = world.protectionClass(soldier);
    const ProjectileWound wound = rollProjectileWound(withProtection, world.draws());
    if (wound.severity != kWoundNone) {
        takeHit(soldier, wound.severity, shooter, in.flame, world);
        if (in.flame && soldier.woundLevel == kWoundGrave) world.startFireAt(soldier.position, true, 2.0f);
    }
    return wound;
}
