// Guided and homing flight: rounds that home on their aim point, rockets that
// follow the ground on a lofted profile, and guided missiles that climb,
// cruise and dive; the steering they share, limited by a lateral load and a
// turn rate, the lock they may fail to take or lose, and decoys.
#include <algorithm>
#include <cmath>

#include "core/math/quaternion.h"
#include "weapons/ballistics/drag.h"
#include "weapons/projectile.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon_random.h"

namespace {
// Answers the world queries while no projectileWorld is set, so the flight code need not test for
// null.
ProjectileWorld fallbackGuidanceWorld;
ProjectileWorld& guidanceWorld() { return projectileWorld ? *projectileWorld : fallbackGuidanceWorld; }

constexpr float kGuidePi = 3.14159265f;
constexpr float kGuideGravity = 9.80665f;
// guide() returns at once for a round in this state.
constexpr uint8_t kGuidanceLost = 129;
// Beyond this the aim point lies too far off the flight to be followed.
constexpr float kLockArc = 2.094395f;
// The lock-failure base by the firer's level (level 4 without a firer).
constexpr float kLockFailureBase[6] = {0.5f, 0.3f, 0.2f, 0.16f, 0.13f, 0.1f};
// Countermeasure systems by row: the arc they cover and their chance to decoy.
constexpr float kCountermeasureArcDeg[2] = {45.0f, 180.1f};
constexpr float kCountermeasureChance[2] = {0.5f, 0.45f};

// Bearings run from the x axis towards y, from 0 up to a full turn, so (0, -1) gives three
// quarters of a turn. A vector with no horizontal part gives 0.
float bearingOfVector(const Vec3& v) {
    if (v.x == 0.0f && v.y == 0.0f) return 0.0f;
    float b = std::atan2(v.y, v.x);
    if (b < 0.0f) b += 2.0f * kGuidePi;
    return b;
}

// Takes the shorter way round: 350 degrees minus 10 is 340, which becomes -20.
float wrapDifference(float a) {
    while (a > kGuidePi) a -= 2.0f * kGuidePi;
    while (a < -kGuidePi) a += 2.0f * kGuidePi;
    return a;
}

float horizontalLength(const Vec3& v) { return std::hypot(v.x, v.y); }

// The rotation that turns a vector by `angle` radians towards greater bearings
// (rotateByQuaternion applies the conjugate of the quaternion it is given).
Quaternion turnAboutVertical(float angle) { return Quaternion::fromAxisAngle(Vec3(0.0f, 0.0f, 1.0f), -angle); }

// The terrain profile of a lofted flight: the share of the peak height at a
// share f of the distance.
float loftProfile(float f) {
    // Neighbouring pieces must keep meeting at their limits, or the round would jump in height:
    // 0.125 at 0.1225, 0.8 at 0.3825, 1 from 0.5275 to 0.6075, 0.89 at 0.66 and 0.205 at 0.82.
    float p;
    if (f <= 0.1225f)
        p = (4.336996f * f + 0.4915751f) * f;
    else if (f <= 0.3825f)
        p = 2.596154f * f - 0.1930288f;
    else if (f <= 0.5275f)
        p = (-8.961338f * f + 9.534127f) * f - 1.535704f;
    else if (f <= 0.6075f)
        p = 1.0f;
    else if (f <= 0.66f)
        p = (-33.86243f * f + 40.8254f) * f - 11.30429f;
    else if (f <= 0.82f)
        p = -4.28125f * f + 3.715625f;
    else
        p = ((-11.77866f * f + 39.67275f) * f - 43.98617f) * f + 16.09207f;
    // The last cubic ends a hair below zero at f = 1.
    return std::clamp(p, 0.0f, 1.0f);
}
}  // namespace

bool Projectile::guidanceLosesLock() const {
    const uint32_t c = ammo ? warheadRow(ammo->warhead).warheadClass : 0;
    return warheadClass(c).losesLock != 0;
}

void Projectile::loseGuidance() { guidanceState = kGuidanceLost; }

void Projectile::faceAlong(const Vec3& direction) {
    const float l = direction.length();
    // Written as a negation so that NaN is caught along with zero length; the old orientation then
    // stays.
    if (!(l > 0.0f)) return;
    orientation = Quaternion::fromTwoFrames(Vec3(1, 0, 0), Vec3(0, 0, 1), direction * (1.0f / l), Vec3(0, 0, 1));
}

// Picks one flight model per step from the warhead row. The row's profile flag is tested first, so
// it wins over the row numbers below it.
void Projectile::guide(uint32_t dt, uint32_t ageBefore, uint32_t age) {
    if (!ammo || ammo->warhead == 0 || guidanceState == kGuidanceLost) return;
    const uint32_t row = ammo->warhead;
    const WarheadRow& w = warheadRow(row);
    if (w.profileFlight)
        flyTerrainProfile(dt, age);
    else if (row == 12)
        homeOnAimPoint(false, dt, age);
    else if (row >= 33 && row <= 40)
        homeOnAimPoint(true, dt, age);
    else if (row == 25 || row == 32)
        flyGuidedMissile(dt, ageBefore, age, row == 32);
    // Has to happen in the step that loses the lock, since later calls return at the top.
    if (guidanceState == kGuidanceLost) proximityRange = 0.0f;
}

Vec3 Projectile::guidanceAimPoint(bool raise, bool lead) const {
    ProjectileWorld& world = guidanceWorld();
    Vec3 point = aimPoint, motion;
    if (targetRef.kind == kTargetAircraft) {
        // Aircraft get neither lead, raise nor aimOffset.
        world.guidanceTarget(*this, position, false, point, motion);
        return point;
    }
    if (!world.guidanceTarget(*this, position, raise, point, motion)) return aimPoint + aimOffset;
    if (targetRef.kind == kTargetVehicle) {
        Vec3 flat(position.x - point.x, position.y - point.y, 0.0f);
        const float d = flat.length();
        // At 30 m the horizontal offset is stretched by 75 / 30 = 2.5, giving a viewpoint 75 m
        // away at the height of the point. The test for d > 0 avoids a division by zero.
        if (d < 75.0f && d > 0.0f) {
            // Seen from 75 m out on the round's side, as a gunner would lay on it.
            const Vec3 from = point + flat * (75.0f / d);
            world.guidanceTarget(*this, from, raise, point, motion);
        }
        // The lead is a fixed 1.7 m along the motion, whatever the speed: a motion of (3, 4)
        // shifts the point by (1.02, 1.36). It replaces the raise, so a target that is led is not
        // raised as well.
        const float speed = horizontalLength(motion);
        if (lead && speed >= 1.4f)
            point += Vec3(motion.x, motion.y, 0.0f) * (1.7f / speed);
        else if (raise)
            point.z += 0.75f;
    }
    if (ammo && ammo->warhead == 27) point.z += 4.0f;
    return point + aimOffset;
}

// Flies the round ahead in a vertical plane, with height measured from the aim. On true, out is
// the horizontal distance still left where the flight crosses the aim height: positive is short,
// negative is over. On false, out only ranks failures against each other and is no crossing
// distance.
bool Projectile::predictCrossing(float& out, const Vec3& v, float distance, float height, float thrust) const {
    // In metres per ms.
    float horizontal = horizontalLength(v) * 0.001f, vertical = v.z * 0.001f;
    const uint32_t shape = ammo ? ammo->dragShape : kDraglessShape;
    const float k = ammo ? ammo->dragLoad : 0.0f, a = ammo ? ammo->dragParameter : 0.0f;
    float d = distance, h = height;
    bool climbingCrossing = false;
    float firstCrossing = 0.0f;
    // One step is 1 ms, so the forecast ends after 60 seconds at the latest.
    for (int step = 0; step < 60000; ++step) {
        const float dBefore = d, hBefore = h;
        d -= horizontal;
        h += vertical;
        const float speed = std::hypot(horizontal, vertical);
        if (speed > 0.0f) {
            // Thrust counts as negative drag. Both components are scaled by the same factor, so
            // only gravity bends the path.
            const float loss = (shape == kDraglessShape ? 0.0f : dragCoefficient(shape, speed * 1000.0f, a) * k) -
                               thrust * 0.001f * 0.001f;
            const float f = loss / (speed * 1000.0f);
            horizontal *= 1.0f - f;
            vertical *= 1.0f - f;
        }
        vertical -= 9.8e-6f;
        // The crossing is interpolated within the step: from 0.03 m above to 0.01 m below gives t
        // = 0.75.
        if ((hBefore < 0.0f) != (h < 0.0f)) {
            const float t = hBefore / (hBefore - h);
            const float crossing = dBefore + (d - dBefore) * t;
            // A round starting below the aim crosses its height twice. The rising crossing is kept
            // until the falling one is known, and the one nearer the aim is reported.
            if (vertical > 0.0f && !climbingCrossing) {
                climbingCrossing = true;
                firstCrossing = crossing;
                continue;
            }
            out = climbingCrossing && std::fabs(firstCrossing) < std::fabs(crossing) ? firstCrossing : crossing;
            return true;
        }
        // Past the aim, still above it and falling: the height left over serves as the measure of
        // the miss.
        if (d < 0.0f && h > 0.0f && vertical < 0.0f) {
            out = std::fabs(h);
            return false;
        }
        if (d < -10000.0f) break;
    }
    // Larger than any height a failed forecast would report, so this flight ranks last.
    out = 1e20f;
    return false;
}

// Turns the velocity towards the aim by at most one step's angle. Without predict only the bearing
// changes and the caller looks after the height; with it, a pitch is chosen as well from up to
// three trial flights.
void Projectile::steerTowards(uint32_t dt, bool predict, bool raise, float thrust, float turnLimit, float load,
                              float speedLoss) {
    const Vec3 aim = guidanceAimPoint(raise, true);
    const Vec3 toAim = aim - position;
    const float D = horizontalLength(toAim), H = toAim.z;
    const float speed = velocity.length();
    if (speed <= 0.0f) return;
    const float a = load * kGuideGravity;
    float rate = turnLimit;
    // Above the speed where turnLimit would exceed the load, the rate becomes the angle whose
    // velocity change over one second equals the load. With 20 g, 90 degrees per second and 200
    // m/s, the switch lies near 125 m/s and the rate drops to about 59 degrees per second. The
    // 1e-12 keeps a turnLimit of zero from dividing by zero.
    if (speed > a * 0.1f / std::sqrt(std::max(1e-12f, 2.0f - 2.0f * std::cos(0.1f * turnLimit))))
        rate = std::acos(std::clamp(1.0f - a * a / (2.0f * speed * speed), -1.0f, 1.0f));
    const float step = float(dt) * 0.001f * rate;

    float turn = wrapDifference(bearingOfVector(toAim) - bearingOfVector(velocity));
    // More than 120 degrees off the heading, the lock is lost and the bearing is left alone.
    if (std::fabs(turn) > kLockArc) {
        loseGuidance();
        turn = 0.0f;
    } else {
        turn = std::clamp(turn, -step, step);
    }
    // Speed falls with the length of the velocity change: at speedLoss 0.1, a 90 degree turn costs
    // about 14 percent.
    auto slowed = [speedLoss](const Vec3& v, float angle) { return v * (1.0f - speedLoss * 2.0f * std::sin(angle * 0.5f)); };
    if (!predict) {
        if (turn == 0.0f) return;
        velocity.rotateByQuaternion(turnAboutVertical(turn));
        // Turns under a tenth of a degree cost no speed and leave the orientation as it was.
        if (std::fabs(turn) >= 0.0017453292f) {
            velocity = slowed(velocity, std::fabs(turn));
            faceAlong(velocity);
        }
        return;
    }
    // The pitch that brings the predicted crossing of the aim height nearest the aim.
    auto crossingFor = [&](float pitch, float& x) {
        Vec3 v = velocity;
        v.rotateElevation(pitch);
        v = slowed(v, std::fabs(pitch));
        return predictCrossing(x, v, D, -H, thrust);
    };
    float x0 = 0.0f, xm = 0.0f, xp = 0.0f;
    const bool ok0 = crossingFor(0.0f, x0), okm = crossingFor(-step, xm);
    // Holds -step when neither trial crosses but -step misses by less; it is used only if +step
    // does no better.
    float fallback = 0.0f;
    bool chosen = false;
    float pitch = 0.0f;
    if (ok0 && okm && std::fabs(x0 - xm) >= 0.1f) {
        if ((x0 < 0.0f) != (xm < 0.0f)) {
            // The two trials lie on either side of the aim, so the pitch is interpolated: 4 m over
            // at no pitch and 2 m short at -step gives two thirds of -step.
            pitch = x0 / (x0 - xm) * -step;
            chosen = true;
        } else if (std::fabs(x0) > std::fabs(xm)) {
            pitch = -step;
            chosen = true;
        }
    } else if (!ok0 && okm) {
        pitch = -step;
        chosen = true;
    } else if (!ok0 && !okm && x0 > xm) {
        fallback = -step;
    }
    if (!chosen) {
        const bool okp = crossingFor(step, xp);
        if (ok0 && okp) {
            // Under 0.1 m of difference, pitching gains nothing worth its speed loss.
            if (std::fabs(x0 - xp) < 0.1f)
                pitch = fallback;
            else if ((x0 < 0.0f) != (xp < 0.0f))
                pitch = x0 / (x0 - xp) * step;
            else
                pitch = std::fabs(x0) > std::fabs(xp) ? step : fallback;
        } else if (okp) {
            pitch = step;
        } else if (!ok0) {
            // Neither flight crosses, so the two failure measures are compared.
            pitch = x0 > xp ? step : fallback;
        } else {
            pitch = fallback;
        }
    }
    if (turn == 0.0f && pitch == 0.0f) return;
    float total = std::hypot(turn, pitch);
    // Bearing and pitch share one allowance. With both at the full step the total is 1.41 steps,
    // and each is scaled by 0.71.
    float scale = total > step && total > 0.0f ? step / total : 1.0f;
    Vec3 v = velocity;
    v.rotateElevation(pitch * scale);
    v.rotateByQuaternion(turnAboutVertical(turn * scale));
    const float angle = std::min(total, step);
    velocity = slowed(v, angle);
    faceAlong(velocity);
}

// Tells whether the descent must begin now: it flies ahead while pitching down at `share` of the
// allowed rate, and returns true if the distance to the aim runs out before the height does. False
// means that such a descent would still come down short, or that the round is not above the aim.
bool Projectile::simulateLevelOff(uint32_t dt, bool raise, float share, float turnLimit, float load, float speedLoss) const {
    const Vec3 aim = guidanceAimPoint(raise, true);
    // Taking off most of the coming step makes the answer turn true before the round has flown
    // past the right moment.
    float d = horizontalLength(aim - position) - 0.9f * velocity.length() * float(dt) * 0.001f;
    if (d < 0.0f) return true;
    float h = position.z - aim.z;
    if (h <= 0.0f) return false;
    const uint32_t shape = ammo ? ammo->dragShape : kDraglessShape;
    const float k = ammo ? ammo->dragLoad : 0.0f, a = ammo ? ammo->dragParameter : 0.0f;
    Vec3 v = velocity;
    for (int i = 0; i < 2000 && h > 0.0f; ++i) {
        if (shape != kDraglessShape && k > 0.0f) applyDragToVelocity(shape, 50, v, k, a);
        // Gravity over the 50 ms step used throughout this loop; 0.49 and the 0.05 factors must
        // change together.
        v.z -= 0.49f;
        const float speed = v.length();
        const float acc = load * kGuideGravity;
        float rate = turnLimit;
        if (speed > acc * 0.1f / std::sqrt(std::max(1e-12f, 2.0f - 2.0f * std::cos(0.1f * turnLimit))))
            rate = std::acos(std::clamp(1.0f - acc * acc / (2.0f * speed * speed), -1.0f, 1.0f));
        const float angle = rate * 0.05f * share;
        v.rotateElevation(-angle);
        v *= 1.0f - speedLoss * 2.0f * std::sin(angle * 0.5f);
        d -= horizontalLength(v) * 0.05f;
        h += v.z * 0.05f;
        if (d < 0.0f) return true;
    }
    return false;
}

// Points the velocity straight at the aim in each step, with no turn limit, and keeps the speed
// apart from the boost.
void Projectile::homeOnAimPoint(bool accelerate, uint32_t dt, uint32_t age) {
    if (targetRef.kind == kTargetNoneWanted && guidanceLosesLock()) {
        loseGuidance();
        return;
    }
    const Vec3 d = guidanceAimPoint(false, false) - position;
    float speed = velocity.length();
    // An aircraft counts as reached within 0.2 s of flight, which is 60 m at 300 m/s.
    if (targetRef.kind == kTargetAircraft && 0.2f * speed >= d.length()) {
        stopHere();
        hit.detail = 0;
        return;
    }
    const WarheadRow& w = warheadRow(ammo->warhead);
    if (accelerate && age < w.cruiseTimeMs && speed > 0.0f) {
        const uint32_t left = w.cruiseTimeMs - age;
        // Spreads the missing speed over the time left: 200 m/s to gain in 1000 ms gives 10 m/s
        // for a 50 ms step. The smaller of left and dt keeps the last step from overshooting
        // cruiseSpeed.
        const float gain = (w.cruiseSpeed - speed) * 1000.0f / float(left) * float(std::min(left, dt)) * 0.001f;
        speed += gain;
        velocity = velocity * (speed / velocity.length());
    }
    // A cosine below -0.5 means the aim is more than 120 degrees off the flight.
    if (speed > 25.0f && targetRef.kind != kTargetAircraft && d.lengthSquared() > 0.0f &&
        velocity.cosAngleTo(d) < -0.5f) {
        loseGuidance();
        return;
    }
    const float l = d.length();
    if (l > 0.0f) velocity = d * (speed / l);
}

// Returns true only when the lock is lost. A round drawn off by a decoy returns false and flies on
// to its new aim.
bool Projectile::guidanceFailure() {
    ProjectileWorld& world = guidanceWorld();
    const uint32_t c = ammo ? warheadRow(ammo->warhead).warheadClass : 0;
    const WarheadClass& cls = warheadClass(c);
    if (!firer && cls.losesLock) {
        loseGuidance();
        return true;
    }
    if (!cls.noLockRoll) {
        const uint32_t level = firer ? std::min<uint32_t>(world.firerLevel(*firer), 5) : 4;
        bool confirmed = false;
        if (firer) world.firerGuides(*firer, *this, confirmed);
        // The bases are below 1, so a larger exponent means fewer failures: 0.13 without a firer
        // becomes 0.0169 at exponent 2.
        const float chance = std::pow(kLockFailureBase[level], confirmed ? cls.lockExponentSeen : cls.lockExponent);
        if (weaponDraw01() < chance) {
            loseGuidance();
            return true;
        }
    }
    uint32_t systemRow = 0;
    float systemBearing = 0.0f;
    Vec3 vehicleAt;
    // The order matters: systemRow is checked before it indexes the tables, and the random number
    // is drawn only once a system is present.
    if (cls.countermeasures && targetRef.kind == kTargetVehicle &&
        world.countermeasureSystem(*this, systemRow, systemBearing, vehicleAt) && systemRow < 2 &&
        weaponDraw01() < kCountermeasureChance[systemRow]) {
        const float incoming = bearingOfVector(position - vehicleAt);
        const float arc = kCountermeasureArcDeg[systemRow] * kGuidePi / 180.0f;
        // The arc counts to either side of the system's bearing, so row 0 covers 90 degrees in all
        // and row 1 the full circle.
        if (std::fabs(wrapDifference(incoming - systemBearing)) <= arc) {
            const Vec3 decoy = vehicleAt + Vec3((weaponDraw01() * 2.0f - 1.0f) * 100.0f,
                                                (weaponDraw01() * 2.0f - 1.0f) * 100.0f, 0.0f);
            uint32_t cell = 0;
            if (!world.insideMap(decoy) || !world.cellNumberAt(decoy, cell)) {
                loseGuidance();
                return true;
            }
            // The reference, the aim and the target pointer change together, so that later steps
            // no longer follow the vehicle.
            targetRef.kind = kTargetCell;
            targetRef.target = cell;
            aimPoint = decoy;
            target = nullptr;
        }
    }
    return false;
}

// Steering sets only the bearing here; the height and the pitch then come from the profile,
// measured along the ground from launchPoint to the aim.
void Projectile::flyTerrainProfile(uint32_t dt, uint32_t age) {
    ProjectileWorld& world = guidanceWorld();
    if (targetRef.kind == kTargetNoneWanted && guidanceLosesLock()) {
        loseGuidance();
        return;
    }
    const WarheadRow& w = warheadRow(ammo->warhead);
    float speed = velocity.length();
    if (age < w.cruiseTimeMs && speed > 0.0f) {
        const uint32_t left = w.cruiseTimeMs - age;
        speed += (w.cruiseSpeed - speed) * 1000.0f / float(left) * float(std::min(left, dt)) * 0.001f;
        velocity = velocity * (speed / velocity.length());
    }
    const float turnLimit = age < 501 ? kGuidePi / 2 : w.turnLimitDeg * kGuidePi / 180.0f;
    bool steered = true;
    // The failure check runs once per flight: from 351 ms with a chance of dt / 1000 per step (5
    // percent at 50 ms), and at 1750 ms for certain. Setting the state to 1 first keeps it from
    // being repeated.
    if (age >= 351 && guidanceState == 0 && (age >= 1750 || weaponDraw01() < float(dt) * 0.001f)) {
        guidanceState = 1;
        if (guidanceFailure()) {
            if (age > 500) return;
            steerTowards(dt, false, false, 0.0f, kGuidePi / 2, 20.0f, 0.1f);
            return;
        }
    }
    const WarheadClass& cls = warheadClass(w.warheadClass);
    // These classes steer only while the firer guides them; otherwise they wander by up to 0.03
    // radians either way in a 50 ms step.
    if (!cls.guided || cls.losesLock) {
        bool confirmed = false;
        if (firer && world.firerGuides(*firer, *this, confirmed)) {
            steerTowards(dt, false, false, 0.0f, turnLimit, 20.0f, 0.1f);
        } else {
            steered = false;
            const float wobble = (weaponDraw01() * 2.0f - 1.0f) * 0.0006f * float(dt);
            velocity.rotateByQuaternion(turnAboutVertical(wobble));
            if (!firer) loseGuidance();
        }
    } else {
        steerTowards(dt, false, false, 0.0f, turnLimit, 20.0f, 0.1f);
    }
    if (guidanceState == kGuidanceLost) return;

    // The lofted profile between the launch point and the aim.
    Vec3 aim = guidanceAimPoint(false, true);
    aim.z += 0.005f;
    // The floor keeps the shares finite when the aim lies right at the launch point.
    const float R = std::max(1e-3f, horizontalLength(aim - launchPoint));
    const float flown = horizontalLength(position - launchPoint);
    const float f = flown / R;
    if (f > 1.0f) {
        if (!steered) loseGuidance();
        return;
    }
    const float stepLength = velocity.length() * float(dt) * 0.001f;
    auto wantedAt = [&](float share) {
        // The profile is laid over the straight line from launch height to aim height, so both
        // ends fit on sloping ground.
        return loftProfile(share) * w.profileHeightFactor * R + launchPoint.z + share * (aim.z - launchPoint.z);
    };
    float wanted;
    // Within 1.3 steps of the aim the round levels out at the aim height; at 200 m/s and 50 ms
    // that is the last 13 m.
    if (stepLength * 1.3f + flown >= R) {
        velocity.z = 0.0f;
        wanted = aim.z;
    } else {
        wanted = wantedAt(f);
        // The slope is taken over the last 0.25 percent of the distance, which must already have
        // been flown.
        if (f >= 0.0025f) {
            const float s = std::max(1e-3f, velocity.length());
            const float b = bearingOfVector(velocity);
            const float pitch = std::atan2(wanted - wantedAt(f - 0.0025f), 0.0025f * R);
            velocity = Vec3(std::cos(b) * std::cos(pitch), std::sin(b) * std::cos(pitch), std::sin(pitch)) * s;
            // Leaves out the height the new velocity gains over dt, which would otherwise count
            // twice.
            wanted -= velocity.z * float(dt) * 0.001f;
        }
    }
    const float ground = world.terrainHeight(position.x, position.y) + 0.5f;
    if (ground >= wanted || ground >= position.z) {
        position.z = ground;
        if (velocity.z < 0.0f) velocity.z = 0.0f;
    } else {
        // In the first half only 0.5 percent of the gap is closed per call, 0.1 m of 20 m, which
        // softens the launch; later the round is set on the profile at once.
        position.z += f < 0.5f ? (wanted - position.z) * 0.005f : wanted - position.z;
    }
    updateBounds();
}

// Works through guidanceState: 0 climbs and cruises, 1 and 4 hold height until the descent is due,
// 2 and 3 dive with prediction. A state changed early in a call is acted on by the blocks below it
// in the same call. Row 32, passed as steep, climbs at 20 degrees and row 25 at 44.
void Projectile::flyGuidedMissile(uint32_t dt, uint32_t ageBefore, uint32_t age, bool steep) {
    ProjectileWorld& world = guidanceWorld();
    const float climb = (steep ? 20.0f : 44.0f) * kGuidePi / 180.0f;
    const uint32_t boostStart = steep ? 10 : 500, cruiseEnd = steep ? 99999 : 950, thrustStart = steep ? 0 : 450;
    const float wide = 1.6580628f;
    if (guidanceMode == 0) {
        guidanceMode = 1;
        if (!steep) {
            Vec3 at = aimPoint, motion;
            world.guidanceTarget(*this, position, false, at, motion);
            // Mode 1 is for vehicles more than 130 m away and asks for raised aim points; mode 2
            // takes the rest. Row 32 keeps mode 1.
            guidanceMode = targetRef.kind == kTargetVehicle && horizontalLength(at - position) > 130.0f ? 1 : 2;
        }
    }
    const bool modeOne = guidanceMode == 1;
    // In mode 1 the motor pushes only in states 0 and 1, so moving to 4 or to a dive cuts it.
    if (age < 5800 && age > thrustStart && (guidanceMode == 2 || guidanceState <= 1)) {
        const Vec3 nose = Vec3(1, 0, 0).rotatedBy(orientation);
        // Only the part of the step after thrustStart counts: from 430 to 480 ms with a start at
        // 450, 30 ms add 1.2 m/s.
        velocity += nose * (float(age - std::max(ageBefore, thrustStart)) * 0.001f * 40.0f);
    }
    if (guidanceState == 1 || guidanceState == 4) {
        steerTowards(dt, false, modeOne, 0.0f, wide, 999.0f, 0.1f);
        if (velocity.z < 0.0f) velocity.z = 0.0f;
        if (simulateLevelOff(dt, modeOne, 0.85f, wide, 999.0f, 0.1f)) {
            guidanceState = guidanceState == 1 ? 2 : 3;
            hasTrail = false;
        }
    } else if (guidanceState == 0) {
        const uint32_t pitchEnd = steep ? 1700 : 850;
        if (age > boostStart && age <= cruiseEnd) {
            const float s = velocity.length();
            const float b = bearingOfVector(velocity);
            float e = climb;
            if (age <= pitchEnd) {
                // The divisors are pitchEnd less boostStart. At 675 ms row 25 closes half of the
                // elevation still missing, and at 850 ms all of it.
                const float share = std::min(1.0f, float(age - boostStart) / (steep ? 1690.0f : 350.0f));
                e = velocity.elevation() + (climb - velocity.elevation()) * share;
            }
            velocity = Vec3(std::cos(b) * std::cos(e), std::sin(b) * std::cos(e), std::sin(e)) * s;
        }
        steerTowards(dt, false, modeOne, 0.0f, wide, 999.0f, 0.1f);
        if (age >= 1501 && velocity.z < 0.0f) velocity.z = 0.0f;
        const bool due = modeOne ? age > 6599 : (age > cruiseEnd || age > 6599);
        const float limit = modeOne ? wide : 5.235988f;
        // Mode 1 goes on to hold its height, while mode 2 dives directly.
        if (due || simulateLevelOff(dt, modeOne, 0.35f, limit, 999.0f, 0.1f)) {
            guidanceState = modeOne ? 1 : 2;
        } else {
            const float ground = world.terrainHeight(position.x, position.y) + 0.5f;
            if (position.z < ground) position.z = ground;
        }
    }
    if (age > cruiseEnd && (guidanceState == 1 || guidanceState == 2)) {
        const uint32_t window = modeOne ? 4000 : 1500;
        // Per 50 ms step this is 2.5 percent in mode 1 and 5 percent in mode 2, until the window
        // ends and the change is certain.
        const float chance = float(dt) * (modeOne ? 0.0005f : 0.001f);
        if (age >= window || weaponDraw01() < chance) guidanceState = guidanceState == 1 ? 4 : 3;
    }
    if (guidanceState == 2 || guidanceState == 3) {
        const Vec3 aim = guidanceAimPoint(modeOne, true);
        const float speed = velocity.length();
        // In long steps a round within 1.3 steps of the aim is pointed straight at it, since it
        // could fly past before the next correction: 31 m at 200 m/s and 120 ms.
        if (dt >= 101 && (aim - position).length() <= speed * float(dt) * 0.0013f && speed > 0.0f) {
            velocity = (aim - position) * (speed / std::max(1e-3f, (aim - position).length()));
        } else {
            // The forecast gets no thrust in mode 1, whose motor is off in these states.
            steerTowards(dt, true, modeOne, modeOne ? 0.0f : 40.0f, modeOne ? wide : 5.235988f, 999.0f, 0.1f);
        }
    }
}
