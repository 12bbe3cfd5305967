// Laying, turning, recoil, the abandonment check and the journal schedule of
// a crew-served piece: everything its per-frame step does.
#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"
#include "weapons/crew_served/crew_served_world.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/weapon/weapon.h"

namespace {
// Planning-phase floors of the laying rates (rad/s): 120 and 60 degrees a second.
constexpr float kPlanningTraverseRate = 2.0943952f;
constexpr float kPlanningTurnRate = 1.0471976f;
// The crew factor of a piece nobody serves.
constexpr float kUnservedCrewFactor = 0.1f;
// A recoil kick: -2.5e-6 m v^2; lighter kicks than the threshold are ignored.
constexpr float kRecoilKickScale = -2.5e-6f;
constexpr float kSmallestRecoilKick = -0.1f;
constexpr float kLargestRecoilKick = -10.0f;
// Rigs from this one on have a recoiling barrel.
constexpr uint32_t kFirstRecoilingRig = 6;

float headingOfDirection(const Vec3& d) {
    float h = std::atan2(d.y, d.x);
    wrapAngle(h);
    return h;
}

float signedDifference(float a, float b) {
    float d = a - b;
    wrapAngleSigned(d);
    return d;
}
}  // namespace

float DeployedWeapon::crewFactor() const {
    Soldier* crew = owner();
    if (!crew) return kUnservedCrewFactor;
    uint32_t inAction = 0;
    if (!crewServedWorld().linkedTeamCrew(*this, inAction)) inAction = 1;
    return weapon->crewFraction(inAction);
}

Vec3 DeployedWeapon::barrelDirection() const {
    // The carriage, then the traverse about the vertical, then the elevation.
    Vec3 d(std::cos(elevation) * std::cos(traverse), std::cos(elevation) * std::sin(traverse), std::sin(elevation));
    return d.rotatedBy(orientation);
}

uint32_t DeployedWeapon::aimAt(const Vec3& point) {
    if (!isInAction()) return 0;
    const Vec3 d = point - muzzlePosition();
    const Vec3 barrel = barrelDirection();
    if (barrel.angleTo(d) <= aimTolerance()) {
        traverseToGo = elevationToGo = 0.0f;
        return 0;
    }
    const Vec3 forward = Vec3(1.0f, 0.0f, 0.0f).rotatedBy(orientation);
    const float dh = signedDifference(headingOfDirection(d), headingOfDirection(forward));
    if (std::fabs(dh) <= weapon->traverseLimit()) {
        traverseToGo = signedDifference(headingOfDirection(d), headingOfDirection(barrel));
        elevationToGo = barrel.elevationTo(d);
        const float low = weapon->lowestElevation(), high = weapon->highestElevation();
        if (elevation + elevationToGo < low)
            elevationToGo = low - elevation;
        else if (elevation + elevationToGo > high)
            elevationToGo = high - elevation;
        state_ = DeployedWeaponState::Laying;
        return 1;
    }
    traverseToGo = elevationToGo = 0.0f;
    if (state_ != DeployedWeaponState::Limbered) {
        turnBy(dh);
    }
    return 2;
}

void DeployedWeapon::setAimAngles(float t, float e) {
    if (!isInAction()) return;
    float target = e, now = elevation;
    wrapAngle(target);
    wrapAngle(now);
    elevationToGo = signedDifference(target, now);
    target = t;
    now = traverse;
    wrapAngle(target);
    wrapAngle(now);
    traverseToGo = signedDifference(target, now);
    state_ = DeployedWeaponState::Laying;
}

void DeployedWeapon::turnBy(float a) {
    if (state_ == DeployedWeaponState::Limbered) return;
    if (weapon->canLimber()) {
        turnToGo = signedDifference(a, traverse);
        traverseToGo = 0.0f;
    } else {
        turnToGo = a;
        traverseToGo = signedDifference(0.0f, traverse);  // the barrel comes back to the axis
    }
    elevationToGo = 0.0f;
    state_ = DeployedWeaponState::Turning;
}

void DeployedWeapon::turnTo(float h) {
    if (!isInAction() || state_ == DeployedWeaponState::Limbered) return;
    turnBy(signedDifference(h, heading()));
}

bool DeployedWeapon::canTraverseTo(const Vec3& point) const {
    Vec3 d = point - place();
    d.z = 0.0f;
    const Vec3 forward = Vec3(1.0f, 0.0f, 0.0f).rotatedBy(orientation);
    return std::fabs(signedDifference(headingOfDirection(d), headingOfDirection(forward))) <= weapon->traverseLimit();
}

void DeployedWeapon::recoil(uint32_t ammunitionType, uint32_t barrel) {
    if (!deployed || weapon->pieceStyle() < kFirstRecoilingRig) return;
    const float mass = weapon->ammunitionRow(ammunitionType).massKg;
    float speed = 0.0f;
    if (!weapon->muzzleVelocity(ammunitionType, speed)) return;
    applyRecoilKick(int32_t(barrel), kRecoilKickScale * mass * speed * speed);
}

void DeployedWeapon::applyRecoilKick(int32_t barrel, float kick) {
    // A NaN kick fails the comparison and does nothing.
    if (!(kick < kSmallestRecoilKick)) return;
    kick = std::max(kick, kLargestRecoilKick);
    const uint32_t spring = uint32_t(std::clamp<int32_t>(barrel, 0, int32_t(kRecoilSprings) - 1));
    recoilSprings[spring].velocity += kick;
    CrewServedWorld& world = crewServedWorld();
    if (world.journalRecords()) world.postRecoil(wireId(), uint8_t(spring), kick);
}

void DeployedWeapon::stepRecoilSprings(uint32_t dtMs) {
    if (!deployed || weapon->pieceStyle() < kFirstRecoilingRig) return;
    for (DampedSpring& s : recoilSprings) s.update(dtMs);
}

void DeployedWeapon::update(int32_t dtMs) {
    CrewServedWorld& world = crewServedWorld();
    if (!deployed) {
        if (world.journalRecords() && (!posted.positionPosted || !(posted.position == place()))) {
            world.postPosition(wireId(), place());
            posted.position = place();
            posted.positionPosted = true;
        }
        return;
    }
    wasDrawn = 0;
    const uint32_t step = uint32_t(std::max(dtMs, 0));
    const bool planning = world.isPlanningPhase();
    switch (state_) {
        case DeployedWeaponState::Ready:
            if (Soldier* crew = owner(); crew && world.unitHasWaypoints(*crew)) followCrew(dtMs);
            break;
        case DeployedWeaponState::Limbered: followCrew(dtMs); break;
        case DeployedWeaponState::Laying: {
            // Traverse first, elevation after it, never both in one frame.
            if (traverseToGo != 0.0f) {
                float rate = weapon->traverseRate();
                if (planning) rate = std::max(rate, kPlanningTraverseRate);
                if (turnAngleToward(step, traverseToGo, traverse, true, nullptr, rate) && elevationToGo == 0.0f)
                    state_ = DeployedWeaponState::Ready;
            } else if (elevationToGo != 0.0f) {
                float rate = weapon->elevationRate();
                if (planning) rate = std::max(rate, kPlanningTurnRate);
                if (turnAngleToward(step, elevationToGo, elevation, false, nullptr, rate))
                    state_ = DeployedWeaponState::Ready;
            } else {
                state_ = DeployedWeaponState::Ready;
            }
            break;
        }
        case DeployedWeaponState::Turning: {
            turnedInPlace = true;
            float h = heading();
            float rate = weapon->carriageTraverseRate() * crewFactor();
            if (planning) rate = std::max(rate, kPlanningTurnRate);
            if (turnAngleToward(step, turnToGo, h, true, nullptr, rate))
                state_ = traverseToGo != 0.0f ? DeployedWeaponState::Laying : DeployedWeaponState::Ready;
            orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, h);
            updateBounds();
            break;
        }
        case DeployedWeaponState::FireOrdered:
            if (fireTimer.isDue()) {
                world.playFireSound(*weapon, place());
                state_ = DeployedWeaponState::Firing;
                fireTimer.setPeriod(300);
                fireTimer.restart();
            }
            break;
        case DeployedWeaponState::Firing:
            if (fireTimer.isDue()) fireRound();
            break;
        default: break;
    }
    if (abandonTimer.isDue()) {
        if (!owner() && isInAction()) {
            uint32_t inAction = 0;
            if (!world.linkedTeamCrew(*this, inAction) || inAction == 0) {
                traverseToGo = elevationToGo = turnToGo = 0.0f;
                weapon->clearOwner();
                if (isInAction()) {
                    state_ = DeployedWeaponState::Abandoned;
                    slump();
                }
            }
        }
        abandonTimer.rearmKeepingPhase();
    }
    stepRecoilSprings(step);
    if (world.journalRecords()) postJournal();
}

void DeployedWeapon::postJournal() {
    CrewServedWorld& world = crewServedWorld();
    const uint32_t now = periodicTimerNow();
    const uint16_t id = wireId();
    auto due = [&](uint32_t last) { return last == 0 || now - last >= kJournalAngleIntervalMs; };
    if (due(posted.traverseTime) && (posted.traverseTime == 0 || posted.traverse != traverse)) {
        world.postTraverse(id, traverse);
        posted.traverse = traverse;
        posted.traverseTime = std::max(now, 1u);
    }
    if (due(posted.elevationTime) && (posted.elevationTime == 0 || posted.elevation != elevation)) {
        world.postElevation(id, elevation);
        posted.elevation = elevation;
        posted.elevationTime = std::max(now, 1u);
    }
    if (!posted.positionPosted || !(posted.position == place())) {
        world.postPosition(id, place());
        posted.position = place();
        posted.positionPosted = true;
    }
    if (due(posted.orientationTime) && (posted.orientationTime == 0 || posted.orientation != orientation)) {
        world.postOrientation(id, orientation);
        posted.orientation = orientation;
        posted.orientationTime = std::max(now, 1u);
    }
    if (!posted.ownerPosted || posted.owner != owner()) {
        Soldier* crew = owner();
        world.postOwner(id, crew ? uint16_t(world.soldierId(*crew)) : 0);
        posted.owner = crew;
        posted.ownerPosted = true;
    }
    if (!posted.statePosted || posted.state != state_) postStateRecord();
}
