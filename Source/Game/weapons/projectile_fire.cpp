// A small-arms shot turned into a projectile: its fuses, the aim and wind
// error and the spread of its speed.
#include <algorithm>
#include <cmath>

#include "core/math/quaternion.h"
#include "core/math/random.h"
#include "engine/models/model_instance.h"
#include "engine/world/view_state.h"
#include "weapons/ammunition/ammunition_queries.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"
#include "weapons/weapon_journal.h"
#include "weapons/weapon_random.h"

namespace {
// Answers in place of projectileWorld when none is installed, so firing and ending a flight need
// no null checks.
ProjectileWorld fallbackFireWorld;
ProjectileWorld& fireWorld() { return projectileWorld ? *projectileWorld : fallbackFireWorld; }

constexpr float kFirePi = 3.14159265f;
// Equals 1 / 1.04, so the range estimate factors accepted as steady in fire run from 1 / 1.04 to
// 1.04.
constexpr float kArmingShare = 0.9615385f;

float wrapAngle(float a) {
    while (a > kFirePi) a -= 2.0f * kFirePi;
    while (a < -kFirePi) a += 2.0f * kFirePi;
    return a;
}

// Shifts the negative half of atan2 up by a full turn, giving 0 to 2 pi: a vector along -y yields
// 3 pi / 2, not -pi / 2.
float bearingOf(const Vec3& v) {
    float b = std::atan2(v.y, v.x);
    if (b < 0.0f) b += 2.0f * kFirePi;
    return b;
}

// A uniform draw in [-s, s].
float symmetricDraw(float s) { return (weaponDraw01() * 2.0f - 1.0f) * s; }

// Tilts dir by angle towards a uniformly drawn side. A zero angle or zero vector returns before
// the draw, so it takes nothing from the weapon random sequence.
void deflect(Vec3& dir, float angle) {
    if (angle == 0.0f || dir.lengthSquared() == 0.0f) return;
    dir.deflectToward(weaponDraw01() * 2.0f * kFirePi, angle);
}

void normalise(Vec3& v) {
    const float l = v.length();
    if (l > 0.0f) v = v * (1.0f / l);
}
}  // namespace

FireRecord::FireRecord() = default;
FireRecord::~FireRecord() = default;
FireRecord::FireRecord(FireRecord&&) noexcept = default;
FireRecord& FireRecord::operator=(FireRecord&&) noexcept = default;

// Works in dependent steps: the launch state is copied first, the fuses come from the distance and
// flight time, then the direction and speed are disturbed, and only then is the velocity set and
// the flight begun. The round model is moved out of the record, so a record fired again has no
// model to give.
void Projectile::fire(FireRecord& r) {
    ProjectileWorld& world = fireWorld();
    const FirerState& f = r.firerState;
    nation = r.firer ? f.nation : 13;
    tracerTexture = tracerTextureName(nation);
    targetRef = r.target;
    target = nullptr;
    Vec3 muzzle = r.muzzle;
    float width = 0.0f, height = 0.0f;
    // Clamped before launchPoint and the target distance are taken, so that both start from a
    // point inside the map.
    if (world.mapSize(width, height)) {
        muzzle.x = std::clamp(muzzle.x, 0.001f, width - 0.001f);
        muzzle.y = std::clamp(muzzle.y, 0.001f, height - 0.001f);
    }
    launchPoint = muzzle;
    firer = r.firer;
    aimPoint = r.aimPoint;
    ammunitionType = r.ammunitionType;
    ammo = ammunitionRow ? ammunitionRow(r.ammunitionType) : nullptr;
    model = std::move(r.roundModel);
    const uint32_t penetrator = ammo ? projectileKindOf(*ammo).penetratorType : 0;
    // Tests the member model, so it must follow the move above: a flame round that brings its own
    // model is not a jet.
    flameJet = ammo && !model && penetrator == kPenetratorFlame;
    hasTrail = ammo && ammo->warhead != 0 && warheadRow(ammo->warhead).hasTrail != 0;
    motorTimeMs = ammo && ammo->warhead ? warheadRow(ammo->warhead).motorTimeMs : 0;
    freeFlight = 0;

    // Fuse distances.
    const float toTarget = (r.targetPoint - muzzle).length();
    if (penetrator == kPenetratorFlame) {
        proximityRange = 1.0f;
    } else {
        proximityRange = ammo && ammo->fillerKg > 0.0f ? 40.0f : 20.0f;
        // Short shots shrink the range: with filler and a target 60 away it is min(40, 24) = 24,
        // while at 200 it stays 40.
        if (targetRef.kind <= 7) proximityRange = std::min(proximityRange, 0.4f * toTarget);
    }
    hasLaunchCell = world.cellNumberAt(launchPoint, launchCell);
    hasTargetCell = r.hasTargetCell;
    targetCell = r.targetCell;
    firerGuided = f.guidanceMode == 2;
    guidedByFirer = firerGuided && f.guiding;
    const float d = toTarget;
    const bool steadyEstimate = f.rangeEstimateFactor >= kArmingShare && f.rangeEstimateFactor <= 1.04f;
    // Stops short of the target by 3 or by about 3.85 %, whichever is more: d = 50 gives 47, d =
    // 100 gives 96.15, and d = 2 gives 0 rather than a negative range.
    armingRange = r.firer && !firerGuided && !f.inCrewStation && penetrator != kPenetratorFlame && steadyEstimate
                      ? std::max(0.0f, std::min(d - 3.0f, kArmingShare * d))
                      : 0.0f;

    // Time of flight to the target, from the weapon's range table.
    const uint32_t frame = engineClock.frameDelta ? engineClock.frameDelta() : 0;
    float t = 1.0f;
    if (ammo && ammo->dragShape != 12) {
        uint32_t ms = 0;
        const RangeTable* table = r.weapon ? r.weapon->rangeTable(r.ammunitionType) : nullptr;
        if (table) {
            const float horizontal = std::hypot(r.targetPoint.x - muzzle.x, r.targetPoint.y - muzzle.y);
            table->lookup(nullptr, &ms, nullptr, nullptr, horizontal, r.targetPoint.z - muzzle.z);
        }
        // Takes one frame off the flight time; the max keeps the unsigned subtraction from
        // wrapping. With a 16 ms frame, 800 ms becomes 784 and 10 ms becomes 0.
        t = float(std::max(ms, frame) - frame);
    }
    float V = 0.0f;
    // At the target point: a mortar picks its charge for the distance.
    if (r.weapon)
        r.weapon->muzzleVelocityAt(r.ammunitionType == kCanisterPelletType ? kLoadedAmmunition : r.ammunitionType,
                                   &r.targetPoint, V);

    // The time fuse of an air burst.
    if (ammo && (ammunitionSuitsTarget(*ammo, r.target, r.targetPoint) || (r.burstHeight > 0.0f && !firerGuided))) {
        float fuse = t;
        if (penetrator == 13)
            fuse = t + symmetricDraw(5.0f);
        else if (penetrator == 14)
            fuse = t - 1.0f - std::trunc(4.0f * weaponDraw01());
        else if (penetrator != 16)
            fuse = t + symmetricDraw(f.fuseQuality2 ? 40.0f : 150.0f);
        if (penetrator != 14) fuse += 1.8f * V / 1000.0f;
        // Whole milliseconds, with a floor for unlucky draws: t = 30 with an error of -100 still
        // gives 30, and a long flight never gets less than 50.
        fuse = std::max(std::trunc(fuse), std::min(t, 50.0f));
        // An absolute game time, not a duration. A round gets either this or the record's burst
        // height, so the other is zeroed in each branch.
        timeFuse = gameTimeNow() + uint32_t(std::max(0.0f, fuse));
        burstHeight = 0.0f;
    } else {
        timeFuse = 0;
        burstHeight = r.burstHeight;
    }

    Vec3 dir = r.guided ? r.guidanceDirection : r.aimPoint - muzzle;
    normalise(dir);
    const uint32_t aimIndex = ammo ? warheadClass(warheadRow(ammo->warhead).warheadClass).aimErrorIndex : 0;
    float speed = V;
    if (aimIndex != 0 && r.firer && f.opposingAimAssist) {
        const float factor = aimErrorFactors[aimIndex < aimErrorFactors.size() ? aimIndex : 0];
        // The error is a sideways offset at the target, turned into an angle by its distance; the
        // max avoids dividing by zero at point-blank range. This branch skips wind, dispersion and
        // speed spread, so speed stays V.
        deflect(dir, std::atan(weaponCubicDraw() / 0.3756f * factor * 0.32f / std::max(d, 1.0f)));
        normalise(dir);
    } else {
        // The wind turns the shot about the vertical.
        const float w = r.weapon ? r.weapon->windSensitivity() : 0.0f;
        float windBearing = 0.0f, windSpeed = 0.0f;
        world.wind(windBearing, windSpeed);
        if (w != 0.0f && windSpeed != 0.0f) {
            const float a = wrapAngle(windBearing - bearingOf(dir));
            // Zero when the wind blows along the shot and full when it blows straight across; t *
            // 0.001 is the flight time in seconds.
            const float e = (1.0f - std::fabs(std::cos(a))) * std::fabs(w) * t * 0.001f * windSpeed * f.windFactor *
                            weaponCubicDraw();
            const float side = w < 0.0f ? -a : a;
            // The two equally likely outcomes have opposite signs and unequal size: -1.3 or 0.7
            // for a positive side, mirrored otherwise.
            const float factor = weaponDraw01() < 0.5f ? (side > 0.0f ? -1.3f : 1.3f) : (side > 0.0f ? 0.7f : -0.7f);
            dir.rotateByQuaternion(Quaternion::fromAxisAngle(Vec3(0.0f, 0.0f, 1.0f), 0.5f * e * factor));
        }
        const float D = r.weapon ? r.weapon->dispersion(r.ammunitionType, d) : 0.0f;
        deflect(dir, weaponCubicDraw() * D * (f.inCrewStation ? 7.0f : 1.0f));
        if (r.spread != 0.0f) {
            dir.rotateElevation(symmetricDraw(r.spread));
            // Sideways scatter gets a fifth of the vertical spread, from a draw of its own.
            dir.rotateByQuaternion(Quaternion::fromAxisAngle(Vec3(0.0f, 0.0f, 1.0f), 0.2f * symmetricDraw(r.spread)));
        }
        normalise(dir);
        // The spread of the round's speed.
        if (!firerGuided && !f.inCrewStation) {
            if (penetrator == kPenetratorFlame)
                speed = weaponDraw01() < 0.05f ? V * (1.0f - 0.65f * weaponDraw01() * 0.65f * weaponDraw01())
                                               : V * randomFactorOf(0.02f, weaponDraw01(), weaponDraw01());
        } else {
            float share = r.firer ? (f.nationFlag ? 0.0412f : 0.03296f) : 0.0412f;
            if (!firerGuided) share *= 0.25f;
            // A draw of zero would make the negative power below infinite.
            const float u = std::max(weaponDraw01(), 1e-6f);
            // Stays between 0 and 1 and favours small values: u = 1 gives 1, u = 0.5 about 0.25.
            // The speed thus strays from V by at most the factor 1 + share.
            const float q = std::pow(std::pow(u, -5.4f) * 10.14f - 9.14f, -0.23f);
            speed = weaponDraw01() < 0.5f ? V / (1.0f + share * q) : V * (1.0f + share * q);
        }
    }
    velocity = dir * speed;
    beginFlight();
    createFlameEmitter();
    warheadSpent = 0;
    const bool oriented = model || flameJet || (ammo && ammo->warhead != 0 && aimIndex == 0);
    if (oriented && velocity.lengthSquared() > 0.0f) {
        // The model's x axis is its nose, the same convention alignWithVelocity uses when it turns
        // the round in flight.
        orientation = Quaternion::fromTwoFrames(Vec3(1, 0, 0), Vec3(0, 0, 1), dir, Vec3(0, 0, 1));
        updateBounds();
        guidanceAngle = velocity.elevation();
    }
    hit.clear();
    finished = 0;
    if (hasModelOrFlame() && !silent() && weaponJournal && weaponJournal->shouldRecord()) {
        ProjectileFlightRecord rec;
        rec.time = gameTimeNow();
        rec.projectileId = idHandle.wide();
        rec.position = position;
        rec.velocity = velocity;
        rec.withOrientation = true;
        rec.orientation = orientation;
        weaponJournal->post(rec);
        // Seeds the spacing test in postFlightRecord, which then waits 30 ms for a jet or 90 ms
        // for other rounds before posting again.
        lastPostTime = rec.time;
        lastPosted = position;
    }
}

// The finished test makes repeated calls harmless: guidance is released, units alerted and the end
// recorded once per flight.
void Projectile::endFlight() {
    if (finished) return;
    if (guidedByFirer && firer) fireWorld().firerStopsGuiding(*firer);
    guidedByFirer = 0;
    alertNearbyUnits();
    finished = 1;
    beamTail = position;
    // A finished round is no longer drawn: its flame goes with it.
    flameEmitter.reset();
    if (!silent() && weaponJournal && weaponJournal->shouldRecord()) {
        ProjectileEndRecord rec;
        rec.time = gameTimeNow();
        rec.projectileId = idHandle.wide();
        weaponJournal->post(rec);
    }
}

// Mass only matters between about 5 g and 65 g: 0.01 kg gives about 1.3, while lighter rounds stay
// at 1 and heavier ones at 3. A negative mass counts as zero.
float Projectile::alertWeight(float massKg) {
    const float m = std::max(massKg, 0.0f);
    return std::clamp(10.0f * std::pow(m, 0.44f), 1.0f, 3.0f);
}

void Projectile::alertNearbyUnits() {
    if (firerGuided || freeFlight) return;
    // Without a stopping hit the shot is reported as reaching its aim point, wherever the round
    // really ended.
    const Vec3 to = hit.kind == ProjectileHit::Stop ? hit.point : aimPoint;
    fireWorld().noticeShot(*this, launchPoint, to, launchCell, alertWeight(ammo ? ammo->massKg : 0.0f));
}
