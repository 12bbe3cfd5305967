/*
 * Gives world objects their default behaviour: unless overridden, an object is not integrated,
 * accepts contacts and is picked by its bounding sphere. Position and orientation drive the rest,
 * since updateBounds derives the sphere's centre from them and heading reads the direction of
 * local +x. save and load share a record whose flag bits tell which optional parts follow. Two
 * free functions stand apart: one steps an angle toward a target, the other chooses the camera of
 * the current pass.
 */
#include "engine/world/world_object.h"

#include <cmath>

#include "core/math/small_math.h"
#include "core/math/spin.h"
#include "core/io/read_checks.h"
#include "core/io/stream.h"
#include "engine/world/camera.h"
#include "engine/models/model_instance.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"

WorldObject::WorldObject() : timeStamp(gameTimeNow()) {}

void WorldObject::preStep(uint32_t) {}
// False keeps moveWorldObjects from applying velocity and spin, so a moving kind has to override
// this.
bool WorldObject::beginMove(uint32_t) { return false; }
void WorldObject::followCarrier() {}

// Passes the contact on once with notifyOther false, so two objects using this default do not call
// each other endlessly. Returning false ends the subject's query after this partner.
bool WorldObject::onCollide(WorldObject& other, uint32_t dtMs, bool notifyOther, bool&) {
    if (notifyOther) {
        bool scratch = false;
        other.onCollide(*this, dtMs, false, scratch);
    }
    return false;
}

void WorldObject::step(uint32_t) {}
bool WorldObject::isVisibleTo(const Camera&) { return true; }

// Answers from the bounds alone and adds no record to the hit list.
bool WorldObject::lineHits(const Line& line, HitList&) { return boundsHitByLine(line); }

bool WorldObject::boundsHitByLine(const Line& line) {
    return line.distanceSquared(bounds.centre) <= bounds.radius * bounds.radius;
}

// The decision is the partner's: it is handed this object's sphere and may refuse the contact.
bool WorldObject::canCollideWith(WorldObject& other) { return other.acceptsContact(0, bounds, nullptr); }
bool WorldObject::acceptsContact(int32_t, const Shape&, ContactInfo*) { return true; }
ObjectKind WorldObject::kind() const { return ObjectKind::Other; }

void WorldObject::updateBounds() {
    // Without an offset the orientation cannot matter, so the rotation is skipped. With an offset
    // of (1, 0, 0) and an orientation that turns +x to +y, the centre lies at position + (0, 1,
    // 0).
    if (localCentre.isZero()) {
        bounds.centre = position;
        return;
    }
    bounds.centre = localCentre.rotatedBy(orientation) + position;
}

void WorldObject::setSweptBounds(bool) {}
void WorldObject::applyDisplayPose() {}
void WorldObject::draw(float) {}
void WorldObject::onPicked() {}

bool WorldObject::nodeFrame(const std::string& nodeName, SkinnedMeshInstance* anim, ModelInstance& instance,
                            Vec3& outPosition, Vec3& outAxis, bool fallBack) {
    applyDisplayPose();
    instance.poseForNodeQuery(anim);
    return instance.findNodeFrame(nodeName, outPosition, outAxis, fallBack);
}

bool WorldObject::nodePosition(const std::string& nodeName, SkinnedMeshInstance* anim, ModelInstance& instance,
                               Vec3& outPosition, bool fallBack) {
    applyDisplayPose();
    instance.poseForNodeQuery(anim);
    return instance.findNodePosition(nodeName, outPosition, fallBack);
}

bool WorldObject::pickQuery(PickKey, uint32_t&) { return false; }
void WorldObject::setTime(uint32_t ms) { timeStamp = ms; }

float WorldObject::heading() const {
    const Vec3 f = Vec3(1.0f, 0.0f, 0.0f).rotatedBy(orientation);
    float h;
    if (exactHeading) {
        h = static_cast<float>(std::atan2(static_cast<double>(f.y), static_cast<double>(f.x)));
        if (h < 0.0f) h += kTwoPi;
        // A tiny negative angle plus a full turn can round to exactly kTwoPi, which the half-open
        // range excludes.
        if (h >= kTwoPi) h = 0.0f;
        return h;
    }
    // Straight along y the ratio below would divide by zero.
    if (f.x == 0.0f) return f.y > 0.0f ? kPi * 0.5f : kPi * 1.5f;
    const float r = f.y / f.x;
    const float a = std::fabs(r);
    // A rational approximation of the arctangent for a >= 0: a = 1 gives about 0.7851, where pi /
    // 4 is 0.7854. The sign and the quadrant are put back afterwards, so forward (-1, 1) gives
    // -0.785 + pi, about 2.36.
    float t = (a + 1.4804525f) * -0.9641274f / (a * a + 1.1343741f * a + 0.91057074f) + 1.5704854f;
    if (r < 0.0f) t = -t;
    if (f.x < 0.0f)
        t += kPi;
    else if (f.y < 0.0f)
        t += kTwoPi;
    if (t < 0.0f || t >= kTwoPi) t = 0.0f;
    return t;
}

void WorldObject::save(Stream& s) const {
    const bool hasSpin = !isExactIdentity(spin);
    const bool hasCentre = !localCentre.isZero();
    const bool hasVelocity = !velocity.isZero();
    // Left out when equal to the position, which load then uses in its place.
    const bool hasPrevious = position != previousPosition;
    writeValues(s, timeStamp, bounds.radius, position, orientation);
    // Eight bits fill one byte, highest flag first, in the order load reads them. An object with
    // no optional part takes 4 + 4 + 12 + 16 + 1 = 37 bytes; spin, centre, velocity and previous
    // position add 16 + 12 + 12 + 12 and make 89.
    for (bool bit : {hasSpin, hasCentre, hasVelocity, hasPrevious, forceBoundsUpdate != 0, finished != 0, false, false})
        s.writeBits(bit ? 1u : 0u, 1);
    s.flushBits();
    if (hasSpin) writeValue(s, spin);
    if (hasCentre) writeValue(s, localCentre);
    if (hasVelocity) writeValue(s, velocity);
    if (hasPrevious) writeValue(s, previousPosition);
}

bool WorldObject::load(Stream& s) {
    uint32_t stamp = 0;
    float radius = 0.0f;
    Vec3 pos, centre, vel, previous;
    Quaternion orient, sp;
    // Everything is read into locals first, so that a short or refused record returns before the
    // object is touched.
    if (!readValues(s, stamp, radius, pos, orient)) return false;
    if (!s.loadBits(1)) return false;
    const bool hasSpin = s.readBits(1) != 0;
    const bool hasCentre = s.readBits(1) != 0;
    const bool hasVelocity = s.readBits(1) != 0;
    const bool hasPrevious = s.readBits(1) != 0;
    const bool force = s.readBits(1) != 0;
    const bool done = s.readBits(1) != 0;
    if (hasSpin && !readValue(s, sp)) return false;
    if (hasCentre && !readValue(s, centre)) return false;
    if (hasVelocity && !readValue(s, vel)) return false;
    if (hasPrevious && !readValue(s, previous)) return false;

    // A NaN in the first field of the position or the orientation is the mark of
    // one never set: the origin, the identity. Anything else must be a number
    // inside its range; the record is refused whole otherwise, before any of it
    // is kept.
    if (std::isnan(pos.x)) pos = Vec3();
    if (std::isnan(orient.x)) orient = Quaternion::identity();
    if (!isWorldPosition(pos)) return refuseRecord("an object's position lies outside the world");
    if (!isUnitQuaternion(orient)) return refuseRecord("an object's orientation is no rotation");
    // An object without bounds keeps the unbounded radius.
    if (!finiteIn(radius, 0.0f, kUnboundedRadius)) return refuseRecord("an object's size is out of range");
    if (hasSpin && !isUnitQuaternion(sp)) return refuseRecord("an object's spin is no rotation");
    if (hasCentre && !isBoundedVector(centre, kWorldCoordinateLimit))
        return refuseRecord("an object's centre offset is out of range");
    if (hasVelocity && !isBoundedVector(vel, kSpeedLimit)) return refuseRecord("an object's speed is out of range");
    if (hasPrevious && !isWorldPosition(previous))
        return refuseRecord("an object's previous position lies outside the world");
    timeStamp = stamp;
    bounds.radius = radius;
    position = pos;
    orientation = orient;
    // A missing spin means no rotation, which is the identity and not a zero quaternion.
    spin = hasSpin ? sp : Quaternion::identity();
    localCentre = centre;
    velocity = vel;
    previousPosition = hasPrevious ? previous : position;
    forceBoundsUpdate = force ? 1 : 0;
    finished = done ? 1 : 0;
    // Not rotated: the next updateBounds turns the offset with the orientation.
    bounds.centre = position + localCentre;
    return true;
}

bool turnAngleToward(uint32_t dtMs, float& remaining, float& angle, bool wrapToPositive, float* stepOut,
                     float ratePerSecond) {
    // At 2 radians per second and 50 ms the limit is 0.1. With -0.25 remaining, two calls turn by
    // -0.1 each and return false; the third takes the last -0.05 and returns true.
    const float maxStep =
        static_cast<float>(static_cast<double>(dtMs) * (static_cast<double>(ratePerSecond) * 0.001));
    const float r = remaining;
    float step;
    bool reached;
    if (r < 0.0f) {
        reached = maxStep >= -r;
        // The final step is the remainder itself, so remaining ends at exactly 0 and the angle
        // does not overshoot.
        step = reached ? r : -maxStep;
    } else {
        reached = maxStep >= r;
        step = reached ? r : maxStep;
    }
    remaining -= step;
    angle += step;
    // Only the angle is wrapped; remaining is a difference, so crossing the wrap point does not
    // disturb it.
    if (wrapToPositive)
        wrapAngle(angle);
    else
        wrapAngleSigned(angle);
    if (stepOut) *stepOut = step;
    return reached;
}

Camera* currentPassCamera() {
    ShadowMap* shadow = viewState.shadowMap;
    // The result points into the shadow map object, so it must not be kept longer than that object
    // lives.
    if (shadow && shadow->renderMode == RenderMode::ShadowPass && shadow->lightCameraEnabled) return &shadow->lightCamera;
    return viewState.camera;
}
