// The flight of a projectile through one frame: drag in 5 ms sub-steps,
// gravity (held while a motor burns), thrust, the nose turned into the flight,
// the flight records and the crack of a supersonic round.
#include <algorithm>
#include <cmath>

#include "core/math/quaternion.h"
#include "engine/world/view_state.h"
#include "weapons/ballistics/drag.h"
#include "weapons/effects/flame_emitter.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon_journal.h"

namespace {
ProjectileWorld fallbackFlightWorld;
ProjectileWorld& flightWorld() { return projectileWorld ? *projectileWorld : fallbackFlightWorld; }
constexpr float kCrackSpeed = 400.0f;
}  // namespace

bool Projectile::beginMove(uint32_t dt) {
    fixedWorldTested = false;
    const uint32_t now = gameTimeNow();
    const uint32_t age = now - timeStamp;
    const uint32_t frameStart = age >= dt ? age - dt : 0;
    // The round moves itself, in the same 5 ms sub-steps as its drag, so that
    // where it lands does not depend on the length of the frame.
    const uint32_t motorMs = motorTimeMs;
    const bool thrusting = ammo && ammo->motorThrust > 0.0f && ammo->motorStartMs > 0;
    const uint32_t shape = ammo ? ammo->dragShape : kDraglessShape;
    const float k = ammo ? ammo->dragLoad : 0.0f, a = ammo ? ammo->dragParameter : 0.0f;
    const bool drag = shape != kDraglessShape && k > 0.0f;
    // dragCoefficient x k without its shape coefficient and speed: the loss per
    // ms is c(shape, Mach) x dragScale x speed^2.
    const double dragScale = 4.81e-10 * (1.0 + double(a)) * double(k);
    // The velocity and position are carried in locals through the sub-steps:
    // kept in the object, each step would wait on its own stores.
    Vec3 v = velocity, at = position;
    for (uint32_t done = 0; done < dt;) {
        const uint32_t n = std::min(kDragSubStepMs, dt - done);
        const uint32_t from = frameStart + done, to = from + n;
        if (drag) {
            // One drag step of n ms on the speed; the direction is kept.
            const float s = v.length();
            if (s < 1e-5f) {
                v = Vec3();
            } else {
                // The speed after the step over the speed before: 1 - loss / s, the
                // loss being c x dragScale x s^2 x n.
                const double c = dragShapeCoefficient(shape, s * 0.0029411765f);
                const float keep = 1.0f - float(c * dragScale * double(s)) * float(n);
                v *= keep > 0.0f ? keep : 0.0f;
            }
        }
        // Gravity for the milliseconds after the warhead's motor time.
        const uint32_t falling = to > motorMs ? to - std::max(from, motorMs) : 0;
        if (falling > 0) v.z -= float(falling) * kGravityPerMs;
        // The motor pushes only in the steps that overlap its burning time.
        if (thrusting && to > ammo->motorStartMs && from < ammo->motorEndMs) {
            velocity = v;
            applyPropulsion(n, from, to);
            v = velocity;
        }
        at += v * (float(n) * 0.001f);
        done += n;
    }
    if (hasTrail) leaveExhaustAlong(position, at, v, exhaustCarry);
    velocity = v;
    position = at;
    guide(dt, frameStart, age);
    // A round drawn only as its tracer beam shows no orientation (the beam follows
    // the velocity), so only rounds with a model, flame, trail or guidance turn.
    if (hasModelOrFlame() || hasTrail || guidanceState != 129) alignWithVelocity(dt, age);
    updateBounds();
    if (flameEmitter) flameEmitter->follow(position, velocity, dt);
    if (age > 0 && weaponJournal) postFlightRecord();
    if (velocity.lengthSquared() > kCrackSpeed * kCrackSpeed) checkSupersonicCrack();
    return false;
}

void Projectile::applyPropulsion(uint32_t, uint32_t ageBefore, uint32_t age) {
    if (!ammo || !(ammo->motorThrust > 0.0f) || !(ammo->massKg > 0.0f) || ammo->motorStartMs == 0 ||
        projectileKindOf(*ammo).penetratorType == kPenetratorCarrier)
        return;
    // Thrust acts in the milliseconds of (motorStartMs, motorEndMs] that this step covers.
    const uint32_t from = std::max(ageBefore, ammo->motorStartMs);
    const uint32_t to = std::min(age, ammo->motorEndMs);
    const float s = velocity.length();
    if (to > from && s > 0.0f) {
        const float gain = ammo->motorThrust * 9.8f / ammo->massKg * 0.001f * float(to - from);
        velocity = velocity * ((s + gain) / s);
    }
}

void Projectile::alignWithVelocity(uint32_t dt, uint32_t age) {
    const float s2 = velocity.lengthSquared();
    if (s2 < 1.0f) return;
    const Vec3 forward = Vec3(1.0f, 0.0f, 0.0f).rotatedBy(orientation);
    Quaternion turn = Quaternion::fromTwoVectors(forward, velocity);
    Vec3 axis;
    float angle = 0.0f;
    turn.toAxisAngle(axis, angle);
    if (angle > 3.14159265f) angle = 6.2831853f - angle;
    if (angle == 0.0f) return;
    const bool flame = ammo && projectileKindOf(*ammo).penetratorType == kPenetratorFlame;
    if (!flame) {
        const float rate = age >= 51 && age <= 500 ? 0.09f : 0.0004f;
        const float limit = float(dt) * std::sqrt(s2) * 0.017453292f * rate;
        if (angle > limit) turn.power(false, limit / angle);
    }
    Quaternion turned;
    Quaternion::multiply(turned, turn, orientation);
    orientation = turned;
    updateBounds();
}

void Projectile::postFlightRecord() {
    if (!weaponJournal || silent() || !weaponJournal->shouldRecord()) return;
    ProjectileWorld& w = flightWorld();
    const float above = position.z - w.terrainHeight(position.x, position.y);
    if (!(above >= 0.0f && above < 1100.0f)) return;
    if (freeFlight == 0 && !w.insideMap(position) && targetRef.kind != 6) return;
    const uint32_t now = gameTimeNow();
    if (lastPostTime != 0) {
        if (now < lastPostTime + (flameJet ? 30u : 90u)) return;
        if (position.x == lastPosted.x && position.y == lastPosted.y && position.z == lastPosted.z) return;
    }
    lastPosted = position;
    lastPostTime = now;
    ProjectileFlightRecord r;
    r.time = now;
    r.projectileId = idHandle.wide();
    r.position = position;
    r.velocity = velocity;
    r.withOrientation = hasModelOrFlame();
    r.orientation = orientation;
    weaponJournal->post(r);
}

void Projectile::checkSupersonicCrack() {
    const float s2 = velocity.lengthSquared();
    if (s2 <= kCrackSpeed * kCrackSpeed) return;
    const float s = std::sqrt(s2);
    ProjectileWorld& w = flightWorld();
    Vec3 listener;
    if (w.silentPlayback() || !w.listenerPosition(listener)) return;
    // The beam: the stretch of flight the tracer shows behind the round.
    const Vec3 dir = velocity * (1.0f / s);
    const float flown = (position - launchPoint).length();
    const float length = std::min(s * kTracerTrailSeconds, flown);
    const Vec3 tail = position - dir * length;
    const float a = (tail - listener).dot(dir), b = (position - listener).dot(dir);
    if ((a < 0.0f) == (b < 0.0f)) return;
    // The point of the segment nearest the listener: where it crosses the plane.
    const float t = a != b ? a / (a - b) : 0.0f;
    w.playSoundCue(82, tail + (position - tail) * t);
}
