// The vehicle's step: condition, hull sway, journal snapshots, recoil, turret
// traverse and elevation, and hatches.
#include <algorithm>
#include <cmath>

#include "core/census/census.h"
#include "core/math/small_math.h"
#include "engine/world/world_object.h"
#include "units/unit.h"
#include "vehicles/journal/vehicle_journal.h"
#include "vehicles/model/vehicle_model.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/crew/vehicle_dismount.h"
#include "vehicles/crew/vehicle_threat_mode.h"
#include "vehicles/vehicle.h"

namespace {

constexpr float kTickDegToRad = 0.017453292f;
constexpr float kTickHalfPi = 1.5707964f;
constexpr float kTickPi = 3.1415927f;
// The hatch opening and closing curves.
constexpr float kHatchOpenPower = 0.28f;
constexpr float kHatchClosePower = 0.33f;

bool differs(float a, float b) { return !(a == b); }  // NaN always differs
bool differs(const Vec3& a, const Vec3& b) { return differs(a.x, b.x) || differs(a.y, b.y) || differs(a.z, b.z); }
bool differs(const Quaternion& a, const Quaternion& b) {
    return differs(a.w, b.w) || differs(a.x, b.x) || differs(a.y, b.y) || differs(a.z, b.z);
}

}  // namespace

// The radius rises with the cube root of the charge: 100 kg gives about 5.7 m. Charges under about
// 39 kg all read 4 m and those over about 810 kg all read 12 m. A negative mass counts as 0, which
// keeps the fractional power from giving NaN.
float demolitionTriggerRadius(float chargeKg) {
    return std::clamp(0.45f * (3.0f * std::pow(std::max(0.0f, chargeKg), 0.3334f) - 1.3f), 4.0f, 12.0f);
}

// ------------------------------------------------------------------ posting

void Vehicle::postRecord(VehicleRecord& record) const {
    // Without a journal, or while it is not recording, the record is dropped without being
    // stamped, so callers may post freely. The time and vehicle identifier are filled in here, and
    // callers set only the kind and its own values.
    VehicleJournal* journal = vehicleJournal();
    if (!journal || !vehicleWorld().journalRecords()) return;
    record.time = vehicleNow();
    record.vehicleId = wireId();
    journal->post(record);
}

// The abandoned flag travels with the condition in one record, so a change to either is posted
// with the current value of both.
void Vehicle::postConditionRecord() const {
    VehicleRecord r;
    r.kind = VehicleRecordKind::Condition;
    r.index = uint8_t(condition);
    r.code = abandoned;
    postRecord(r);
}

// The code uses the HatchMotion numbering: 0 open, 1 opening, 2 closing, 3 closed. The angle is in
// radians.
void Vehicle::postHatchRecord(int32_t hatch, uint32_t code, uint32_t startTime, float angle) const {
    VehicleRecord r;
    r.kind = VehicleRecordKind::Hatch;
    r.index = uint8_t(hatch);
    r.code = uint8_t(code);
    r.word32 = startTime;
    r.value = angle;
    postRecord(r);
}

// The value is the angle the location has reached, in radians about its parent, not the amount it
// turned in this step.
void Vehicle::postLocationRecord(bool elevation, int32_t location, float value) const {
    VehicleRecord r;
    r.kind = elevation ? VehicleRecordKind::Elevation : VehicleRecordKind::Traverse;
    r.index = uint8_t(location);
    r.value = value;
    postRecord(r);
}

void Vehicle::postRecoilRecord(int32_t location, float impulse) const {
    VehicleRecord r;
    r.kind = VehicleRecordKind::Recoil;
    r.index = uint8_t(location);
    r.value = impulse;
    postRecord(r);
}

void Vehicle::postOwnerRecord() const {
    VehicleRecord r;
    r.kind = VehicleRecordKind::Owner;
    // Identifier 0 stands for a vehicle nobody owns.
    r.word16 = ownerUnit ? idToWire(ownerUnit->id) : uint16_t(0);
    postRecord(r);
}

void Vehicle::postAmmunitionRecord() const {
    VehicleRecord r;
    r.kind = VehicleRecordKind::Ammunition;
    r.tally = stowedAmmo;
    postRecord(r);
}

// ------------------------------------------------------------------ the tick

void Vehicle::tick(uint32_t dtMs) {
    wasDrawn = 0;
    if (dtMs != 0) {
        const uint32_t now = vehicleNow();
        previousPosition = WorldObject::position;
        updateConditionStep();
        updateFires(dtMs);
        stepCrewTransfer(*this);
        // A replayed turn moves the vehicle from its records, not by driving it again.
        if (!vehicleWorld().phaseReplays()) driveStep(driverSoldier(), dtMs);
        sway.update(dtMs);
        const bool toolBefore = workingTool != 0;
        // Snapshots are taken before the weapons work, so whatever a shot does to the hull's sway
        // in this tick is posted by a later one.
        if (vehicleWorld().journalRecords()) postSnapshots(toolBefore);
        // A replayed turn shows the shots from their records.
        if (!vehicleWorld().phaseReplays()) weaponsStep(dtMs);
        // Due recoil is added before stepLocations, so the spring already works on it in the same
        // tick.
        drainRecoilQueue(now);
        trailerStep(dtMs);
        stepLocations(dtMs);
        stepHatches(now);
        bailOutIfCrewUnitGone();
    }
    for (auto& level : models)
        if (level) level->transformsComputed = false;
}

Unit* Vehicle::updateConditionStep() {
    // This branch runs on every tick of a wreck, so a route given to it later is dropped as well.
    if (condition == uint32_t(VehicleCondition::KnockedOut)) {
        route.clear();
        return nullptr;
    }
    // Conditions 1 and 2 are a bail-out under way. It ends when the timer falls due or at once
    // when the vehicle burns; a disabled timer or one with period 0 never falls due, which leaves
    // fire as the only trigger.
    if (condition == 1 || condition == 2) {
        const bool due = bailOutTimer.enabled && bailOutTimer.periodMs != 0 && vehicleNow() >= bailOutTimer.dueMs;
        const bool burning = isBurning();
        if (!due && !burning) return nullptr;
        // The crew bails out; the condition moves on.
        dismountCrew(*this, true, true, nullptr, true);
        census::note(CensusCount::CrewsBailedOut, tag.side);
        // Condition 2 always ends knocked out. Condition 1 returns to intact, 0, if the timer
        // ended it, but becomes 3 if the vehicle burns, even when the timer was due too.
        if (condition == 2) condition = 3;
        else condition = burning ? 3 : 0;
        if (condition == uint32_t(VehicleCondition::KnockedOut)) census::note(CensusCount::VehiclesKnockedOut, tag.side);
        postConditionRecord();
        return nullptr;
    }
    bailOutIfCrewTooFew();
    return nullptr;
}

void Vehicle::drainRecoilQueue(uint32_t now) {
    auto it = recoilQueue.begin();
    while (it != recoilQueue.end()) {
        // The comparison is strict: an entry queued with due 1000 stays while the time is 1000 and
        // is applied on the first tick after it.
        if (!(it->due < now)) {
            ++it;
            continue;
        }
        // The entry is copied and erased before its checks, so one with a bad or unarmed location
        // leaves the queue instead of being tried again each tick.
        const RecoilEntry entry = *it;
        it = recoilQueue.erase(it);
        if (entry.location < 0 || size_t(entry.location) >= locations.size()) continue;
        VehicleLocationState& l = locations[size_t(entry.location)];
        if (!l.armed) continue;
        l.recoil.value += entry.impulse;
        postRecoilRecord(entry.location, entry.impulse);
    }
}

void Vehicle::stepLocations(uint32_t dtMs) {
    // Location 0 is the hull, whose heading belongs to the world object, so the loop starts at 1.
    for (size_t i = 1; i < locations.size(); ++i) {
        VehicleLocationState& l = locations[i];
        const LocationRecord& r = type->locations[i];
        if (l.armed) l.recoil.update(dtMs);

        bool turned = false;
        // The remaining turn is the standing order, written by orderTraverse or trailerStep. A
        // knocked-out vehicle loses it, and its locations stay at the angle they had reached.
        if (!(l.traverseLeft == 0.0f)) {
            if (condition == uint32_t(VehicleCondition::KnockedOut)) {
                l.traverseLeft = 0.0f;
            } else {
                // The type's rate is in degrees per second and is converted to radians here.
                turnAngleToward(dtMs, l.traverseLeft, l.traverse, true, nullptr, r.traverseRate * kTickDegToRad);
                turned = true;
            }
        }
        // The arc is checked even when nothing turned, so an angle set elsewhere is also brought
        // inside. Hitting the edge cancels the rest of the turn; otherwise the location would push
        // against its stop on every tick and post a record each time.
        const bool clamped = clampToArc({r.arcCentre, r.arcHalfWidth}, l.traverse);
        if (clamped) l.traverseLeft = 0.0f;
        if (clamped || turned) postLocationRecord(false, int32_t(i), l.traverse);

        turned = false;
        if (!(l.elevationLeft == 0.0f)) {
            if (condition == uint32_t(VehicleCondition::KnockedOut)) {
                l.elevationLeft = 0.0f;
            } else {
                turnAngleToward(dtMs, l.elevationLeft, l.elevation, false, nullptr, r.elevationRate * kTickDegToRad);
                turned = true;
            }
        }
        wrapAngleSigned(l.elevation);
        bool elevClamped = false;
        // A negative half range counts as 0, which holds the gun at its centre elevation. A half
        // range of kUnlimitedArcDegrees or more skips the limits altogether.
        const float half = std::max(0.0f, r.elevationHalfRange);
        if (half < kUnlimitedArcDegrees) {
            // With centre 5 and half range 15 degrees, the limits are -10 and +20 degrees, or
            // about -0.175 and 0.349 radians.
            float lo = (r.elevationCentre - half) * kTickDegToRad, hi = (r.elevationCentre + half) * kTickDegToRad;
            wrapAngleSigned(lo);
            wrapAngleSigned(hi);
            if (lo > hi) std::swap(lo, hi);
            if (l.elevation < lo || l.elevation > hi) {
                l.elevation = std::clamp(l.elevation, lo, hi);
                l.elevationLeft = 0.0f;
                elevClamped = true;
            }
        }
        if (elevClamped || turned) postLocationRecord(true, int32_t(i), l.elevation);
    }
}

// The first pass derives each moving hatch's angle from its start time rather than adding steps,
// so the result does not depend on tick length. The second pass needs the states the first has
// just set, so that a hatch finishing now counts as closed.
void Vehicle::stepHatches(uint32_t now) {
    for (size_t i = 0; i < hatches.size(); ++i) {
        HatchState& h = hatches[i];
        if (h.state != HatchMotion::Opening && h.state != HatchMotion::Closing) continue;
        const HatchKindRow& kind = hatchKindRow(type->hatches[i].kind);
        const uint32_t d = h.state == HatchMotion::Opening ? kind.openingMs : kind.closingMs;
        // The subtraction is done in 64 bits, so a start time later than now gives a negative
        // fraction and not a huge unsigned one. A hatch kind with duration 0 finishes at once.
        float f = d == 0 ? 1.0f : float(int64_t(now) - int64_t(h.startTime)) / float(d);
        uint32_t code = 0;
        if (h.state == HatchMotion::Closing) {
            // The final record is posted once: the state leaves Closing here, and the next tick
            // skips the hatch.
            if (!(1.0f - f > 0.0f)) {
                h.state = HatchMotion::Closed;
                f = 0.0f;
                code = 3;
            } else {
                // The curve runs on the time left, so the hatch starts down slowly and falls
                // fastest at the end. A quarter of the way through it is still about 91 % open
                // (0.75 to the power 0.33).
                f = std::pow(1.0f - f, kHatchClosePower);
                code = 2;
            }
        } else {
            if (f >= 1.0f) {
                h.state = HatchMotion::Open;
                f = 1.0f;
                code = 0;
            } else {
                // Opening is quickest at the start: a quarter of the way through, the hatch is
                // already about 68 % open (0.25 to the power 0.28), or 61 degrees for a 90 degree
                // hatch. The lower bound keeps a negative fraction out of the power, which would
                // give NaN.
                f = std::pow(std::max(0.0f, f), kHatchOpenPower);
                code = 1;
            }
        }
        h.angle = f * kTickDegToRad * kind.angleDegrees;
        postHatchRecord(int32_t(i), code, h.startTime, h.angle);
    }
    // A gun behind a closing or closed hatch rises clear of it.
    for (size_t i = 0; i < hatches.size(); ++i) {
        const HatchState& h = hatches[i];
        if (h.state != HatchMotion::Closing && h.state != HatchMotion::Closed) continue;
        const uint32_t loc = type->hatches[i].locationIndex;
        if (loc < 1 || loc > 13 || loc >= locations.size()) continue;
        const float e = type->locations[loc].referenceElevation;
        // A reference elevation of 0 marks a location that needs no clearance from the hatch.
        if (e == 0.0f) continue;
        VehicleLocationState& l = locations[loc];
        const float need = e * kTickDegToRad;
        // An elevation order already running is left alone. With a reference of 10 degrees and the
        // gun at 4, 6 degrees are ordered; stepLocations has already run in this tick, so the rise
        // begins in the next.
        if (l.elevationLeft == 0.0f && l.elevation < need) l.elevationLeft = need - l.elevation;
    }
}

// The snapshot block: each value is posted when it changed and its interval
// has passed; a never-posted value (time 0) is posted at once.
void Vehicle::postSnapshots(bool toolBefore) {
    const VehicleWorld& world = vehicleWorld();
    const uint32_t now = vehicleNow();
    const bool network = world.playMode() == 4;
    const bool hidden = false;
    VehicleSnapshots& s = snapshots;
    // Unsigned subtraction gives the right interval even when the millisecond clock has wrapped
    // round.
    const auto since = [now](uint32_t t) { return now - t; };

    bool velocityTaken = false;
    if (s.velocityTime == 0 ||
        (since(s.velocityTime) >= (hidden ? 200u : 33u) && differs(WorldObject::velocity, s.velocity))) {
        s.velocity = WorldObject::velocity;
        s.velocityTime = now;
        // Velocity has no record of its own. A newly taken one forces the track speed record
        // below, which carries it.
        velocityTaken = true;
    }
    if ((workingTool != 0) != toolBefore) {
        VehicleRecord r;
        r.kind = VehicleRecordKind::DriveState;
        r.index = workingTool ? 6 : 5;
        postRecord(r);
    }
    {
        const bool moved = differs(WorldObject::position, s.position);
        const uint32_t interval = hidden ? 333u : (network ? 33u : 8u);
        // A vehicle that stops gets one more motion record. On the first due tick without movement
        // the settled position still differs from the posted one, so the resting place is posted
        // and then stored as settled; after that nothing is sent until it moves. A time of 0
        // waives only the interval here, not the need for a difference.
        if ((moved || differs(s.settledPosition, s.position)) && (s.positionTime == 0 || since(s.positionTime) >= interval)) {
            s.position = WorldObject::position;
            s.positionTime = now;
            VehicleRecord r;
            r.kind = VehicleRecordKind::Motion;
            r.position = WorldObject::position;
            r.velocity = WorldObject::velocity;
            postRecord(r);
            if (!moved) s.settledPosition = WorldObject::position;
        }
    }
    if (s.steeringTime == 0 ||
        (since(s.steeringTime) >= (network && isLocalPlayerSide() ? 125u : 75u) && differs(steering, s.steering))) {
        s.steering = steering;
        s.steeringTime = now;
        VehicleRecord r;
        r.kind = VehicleRecordKind::Steering;
        r.value = steering;
        postRecord(r);
    }
    {
        bool post = false;
        if (s.trackSpeedTime == 0 ||
            (since(s.trackSpeedTime) >= (hidden ? 500u : 50u) && differs(trackSpeed, s.trackSpeed))) {
            s.trackSpeed = trackSpeed;
            s.trackSpeedTime = now;
            post = true;
        } else if (velocityTaken) {
            post = true;
        }
        if (post) {
            VehicleRecord r;
            r.kind = VehicleRecordKind::TrackSpeed;
            r.value = trackSpeed;
            r.velocity = WorldObject::velocity;
            postRecord(r);
        }
    }
    // Tilt is posted only outside play mode 4. Pitch and roll keep separate times, but a change in
    // either posts both.
    if (!network) {
        const uint32_t interval = hidden ? 333u : 33u;
        bool updated = false;
        if (s.pitchTime == 0 || (since(s.pitchTime) >= interval && differs(tilt.pitch, s.pitch))) {
            s.pitch = tilt.pitch;
            s.pitchTime = now;
            updated = true;
        }
        if (s.rollTime == 0 || (since(s.rollTime) >= interval && differs(tilt.roll, s.roll))) {
            s.roll = tilt.roll;
            s.rollTime = now;
            updated = true;
        }
        // The record waits until both angles are known, so the kTiltUnset marker never reaches the
        // journal.
        if (updated && tilt.pitch != kTiltUnset && tilt.roll != kTiltUnset) {
            VehicleRecord r;
            r.kind = VehicleRecordKind::Tilt;
            r.pair = {tilt.pitch, tilt.roll};
            postRecord(r);
        }
    }
    {
        const uint32_t interval = hidden ? 1000u : (network ? 500u : 50u);
        if (s.swayTime == 0 || (since(s.swayTime) >= interval && differs(sway.value, s.sway))) {
            s.sway = sway.value;
            s.swayTime = now;
            VehicleRecord r;
            r.kind = VehicleRecordKind::Sway;
            r.quaternion = sway.value;
            // The angular velocity goes along with the value, since the sway is a spring in motion
            // and its position alone does not tell how it will continue.
            r.rate = sway.velocity;
            postRecord(r);
        }
    }
    // Unlike the other values, a changed orientation has no minimum interval while hidden is
    // false, so it can be posted on every tick.
    if (s.orientationTime == 0 ||
        (differs(orientation, s.orientation) && (!hidden || since(s.orientationTime) >= 250u))) {
        s.orientation = orientation;
        s.orientationTime = now;
        VehicleRecord r;
        r.kind = VehicleRecordKind::Orientation;
        r.quaternion = orientation;
        postRecord(r);
    }
    for (size_t i = 0; i < stations.size(); ++i) {
        CrewStation& st = stations[i];
        // Seats are compared by occupant and have no interval, so every change seen here is posted
        // at once, with 0 for an empty seat.
        if (st.snapshot.occupantTime == 0 || st.occupant != st.snapshot.occupant) {
            st.snapshot.occupant = st.occupant;
            st.snapshot.occupantTime = now;
            VehicleRecord r;
            r.kind = VehicleRecordKind::Occupant;
            r.index = uint8_t(i);
            r.word16 = st.occupant ? uint16_t(world.soldierId(st.occupant)) : uint16_t(0);
            postRecord(r);
        }
        // An empty seat keeps its last exposure. A new occupant with the same exposure as the last
        // one therefore brings an occupant record but no exposure record.
        if (!st.occupant) continue;
        const uint8_t exposed = st.exposesOccupant(*this, false) ? 1 : 0;
        if (st.snapshot.exposedTime == 0 || exposed != st.snapshot.exposed) {
            st.snapshot.exposed = exposed;
            st.snapshot.exposedTime = now;
            VehicleRecord r;
            r.kind = VehicleRecordKind::Exposure;
            r.index = uint8_t(i);
            r.code = exposed;
            postRecord(r);
        }
    }
}

// ------------------------------------------------------------ aiming

float Vehicle::locationHeading(int32_t location, bool withPending) const {
    float heading = WorldObject::heading();
    // Walk from the location up to the hull, adding each traverse.
    int32_t at = location;
    for (uint32_t depth = 0; depth < kMaxLocations && at > 0 && size_t(at) < locations.size(); ++depth) {
        const VehicleLocationState& l = locations[size_t(at)];
        heading += l.traverse + (withPending ? l.traverseLeft : 0.0f);
        const int32_t parent = locationIndex(type->row, type->locations[size_t(at)].parent);
        // Parents must have a lower index than their children. Stopping otherwise keeps a bad
        // table from sending the walk round in a loop.
        if (parent >= at) break;
        at = parent;
    }
    return wholeTurnHeading(heading);
}

// This only stores the order, replacing any earlier one; stepLocations does the turning and
// applies the arc.
float Vehicle::orderTraverse(int32_t station, int32_t location, int32_t maxMs, uint8_t& outDone, float angle) {
    outDone = 0;
    if (location < 0 || size_t(location) >= locations.size()) return 0.0f;
    const LocationRecord& r = type->locations[size_t(location)];
    VehicleLocationState& l = locations[size_t(location)];
    const float goal = wholeTurnHeading(r.arcCentre * kTickDegToRad + angle);
    float d = goal - l.traverse;
    // Wrapping the difference picks the shorter way round: from 350 to 10 degrees is +20, not
    // -340.
    wrapAngleSigned(d);
    l.traverseLeft = d;
    l.station = station;
    const float rate = r.traverseRate * kTickDegToRad;
    const float t = rate > 0.0f ? std::fabs(d) * 1000.0f / rate : 0.0f;
    // An order that does not fit is cut to the share the budget allows. For 90 degrees at 30
    // degrees per second the time is 3000 ms; with maxMs 1000 only 30 degrees are ordered, outDone
    // is 0 and 3000 is still returned.
    if (t > float(maxMs)) l.traverseLeft *= float(maxMs) / t;
    outDone = t <= float(maxMs) ? 1 : 0;
    return t;
}

// The goal is measured about the parent, as the stored elevation is. It is not limited here:
// stepLocations holds it to the type's range and drops what remains.
void Vehicle::orderElevation(int32_t location, float elevation) {
    if (location < 0 || size_t(location) >= locations.size()) return;
    VehicleLocationState& l = locations[size_t(location)];
    float d = elevation - l.elevation;
    wrapAngleSigned(d);
    l.elevationLeft = d;
}

void Vehicle::applyShotRecoil(int32_t component, float projectileMassKg, float muzzleVelocity, bool mortar) {
    if (component < 0 || size_t(component) >= components.size()) return;
    const ComponentRecord& rec = type->components[size_t(component)];
    // A recoil factor of 0 in the table means none was given and counts as 1.
    const float factor = rec.recoilFactor != 0.0f ? rec.recoilFactor : 1.0f;
    const float energy = projectileMassKg * muzzleVelocity * muzzleVelocity;
    const int32_t location = locationIndex(type->row, rec.location);
    if (!mortar && !rec.recoilFree) {
        float impulse = -2.5e-6f * energy * factor;
        // Light rounds do not move the gun: 0.01 kg at 800 m/s gives -0.016 and is not queued,
        // while 2 kg at 700 m/s gives -2.45. Heavy ones stop at -10. If the location was not
        // found, drainRecoilQueue discards the entry.
        if (impulse < -0.1f) {
            impulse = std::max(impulse, -10.0f);
            recoilQueue.push_back({vehicleNow(), location, impulse});
        }
    }
    // The heavier the vehicle, the smaller the jolt: 2 kg at 700 m/s on a weight of 22 gives 4.9 /
    // 30, about 0.16 radians.
    float jolt = 5e-6f * energy / (type->weight + 8.0f) * factor;
    jolt = std::min(jolt, suspensionClassRow(type->suspensionClass).stiff ? 0.3f : 0.5f);
    // Halving comes after the cap, so a mortar's jolt is at most 0.25, or 0.15 on a stiff
    // suspension.
    if (mortar) jolt *= 0.5f;
    // The gun's own recoil is queued by now, so only the rocking of the hull is left out for a
    // paused clock or a vehicle that cannot move at all.
    if (vehicleWorld().clockPaused() || mobilityStatus() == 3) return;
    // The two terms add up to a quarter turn, so the axis lies level and at right angles to the
    // gun, and the hull rocks along the line of fire. A gun heading of 0 gives the axis (0, 1, 0).
    const float bearing = locationHeading(location, false) + kTickPi - kTickHalfPi;
    const Vec3 axis(std::cos(bearing), std::sin(bearing), 0.0f);
    sway.value = sway.value * Quaternion::fromAxisAngle(axis, jolt);
    // Repeated products drift away from unit length, and a quaternion must have it to stand for a
    // rotation.
    sway.value.normalize();
    // Clearing the time makes postSnapshots post the sway on its next run, without waiting out the
    // 50 ms interval, or 500 ms in play mode 4. Smaller jolts wait their turn.
    if (jolt > 0.0015f) snapshots.swayTime = 0;
}
