#include "vehicles/crew/crew_poses.h"

#include "vehicles/crew/crew_station.h"
#include "vehicles/crew/crew_tasks.h"
#include "vehicles/vehicle.h"

namespace {

// Poses of a crewman busy with his own weapon, and of one turning his view.
constexpr int32_t kPoseLooking = 2;
constexpr int32_t kPoseAiming = 3, kPoseHeld = 4, kPoseShooting = 5;
constexpr int32_t kPoseAfterShot[3] = {6, 7, 8};  // states 70, 71, 72
// Boarding: he climbs from the ground to the hatch he comes in by.
constexpr int32_t kPoseClimbIn = 9;

constexpr uint32_t kPoseStateChoosing = 51;
constexpr uint32_t kStateAfterShotFirst = 70, kStateAfterShotLast = 72;
constexpr uint32_t kStateTurningOntoTarget = 77;
constexpr uint32_t kStateHolding = 97;

int32_t seatModePose(const CrewPositionRecord& p, int32_t mode) {
    return int32_t(p.modes[size_t(CrewStation::clampMode(mode))].modePose);
}

const HatchRecord* hatchRecord(const Vehicle& v, uint32_t hatch) {
    return hatch < v.type->hatches.size() && v.type->hatches[hatch].kind != 0 ? &v.type->hatches[hatch] : nullptr;
}

// The pose shown while the station passes from its mode toward the task's
// target mode: the transition pose of the way taken, else the pose of the
// mode he passes to (or through).
int32_t changingModePose(const CrewPositionRecord& p, int32_t mode, int32_t targetMode) {
    const PoseBlock& m0 = p.modes[0];
    const PoseBlock& m1 = p.modes[1];
    const PoseBlock& m2 = p.modes[2];
    if (mode == 2) return int32_t(m2.transitionPose != 0 ? m2.transitionPose : m1.modePose);
    if (mode == 0) return int32_t(m0.transitionPose != 0 ? m0.transitionPose : m1.modePose);
    if (targetMode != 0) return int32_t(m1.transitionPose != 0 ? m1.transitionPose : m2.modePose);
    return int32_t(m1.transitionPoseBack != 0 ? m1.transitionPoseBack : m0.modePose);
}

// The pose a crewman with his own weapon in hand shows in crew state `state`
// (his seat showing anything at all in its mode).
int32_t personalWeaponPose(uint32_t state, const CrewStation& s, float& angle) {
    if (state >= kStateAfterShotFirst && state <= kStateAfterShotLast)
        return kPoseAfterShot[state - kStateAfterShotFirst];
    switch (state) {
    case crewstate::kPersonalShot: return kPoseShooting;
    case kStateTurningOntoTarget:
        angle = wrappedTurn(s.facingGoal - s.facing);
        return kPoseLooking;
    case kStateHolding: return kPoseHeld;
    default: return kPoseAiming;  // 68, aiming, and any other
    }
}

int32_t chooseSeatedPose(const Vehicle& v, CrewStation& s, uint32_t state, float& angle) {
    const CrewPositionRecord& p = v.type->crew[s.position];
    const int32_t own = seatModePose(p, s.mode);
    const uint32_t kind = s.task.kind;
    if (!s.hasTask || !crewOccupantAble(s) || kind == uint32_t(CrewTaskKind::HullTurn) ||
        kind == uint32_t(CrewTaskKind::Traverse))
        return own;
    if (state == kPoseStateChoosing) return s.lastPose;
    switch (kind) {
    case uint32_t(CrewTaskKind::WeaponFire):
    case uint32_t(CrewTaskKind::Reload):
    case uint32_t(CrewTaskKind::Dischargers): {
        // The pose of the crew key he fills on the mount he works.
        const size_t m = s.task.valueA;
        if (m >= v.type->components.size()) return own;
        const ComponentRecord& r = v.type->components[m];
        const uint32_t keyPose = s.task.valueD == 0 ? r.operatorPose : s.task.valueD == 1 ? r.loaderPose : r.thirdPose;
        return keyPose != 0 ? int32_t(keyPose) : own;
    }
    case uint32_t(CrewTaskKind::Face):
        angle = wrappedTurn(s.facingGoal - s.facing);
        return s.mode != 0 && own != 0 ? kPoseLooking : own;
    case uint32_t(CrewTaskKind::PersonalFire):
        return own == 0 ? 0 : personalWeaponPose(state, s, angle);
    case uint32_t(CrewTaskKind::HatchChange):
        return changingModePose(p, s.mode, s.task.targetMode);
    default: return 0;
    }
}

}  // namespace

CrewPose crewPoseFor(const Vehicle& v, CrewStation& s, uint32_t state) {
    CrewPose out;
    if (s.position >= v.type->crew.size()) return out;
    const CrewPositionRecord& p = v.type->crew[s.position];
    const uint8_t posture = s.posture;
    int32_t pose = 1;
    if (isInHatchPosture(posture)) {
        // Standing in a hatch: the pose that hatch gives.
        const uint32_t hatch = posture - kPostureInHatch;
        const HatchRecord* h = hatchRecord(v, hatch);
        // A hatch without a pose of its own is climbed into from the ground.
        pose = h ? (h->wordA != 0 ? int32_t(h->wordA) : kPoseClimbIn) : 0;
        // Coming up into it he goes to the hatch, wherever its location has
        // turned: the point is where his feet go, in the world.
        if (pose != s.lastPose && h && hatch < v.hatches.size()) {
            const HatchState& entry = v.hatches[hatch];
            out.point = entry.hatchPoint.position;
            out.heading = entry.hatchPoint.heading;
            v.locationPointToWorld(false, entry.location, out.point, out.heading);
            out.hasPoint = true;
            out.pointInWorld = true;
        }
    } else if (isClimbingOutPosture(posture)) {
        // Climbing out through a hatch: its exit pose; the exit once marked
        // is taken, and whatever he shows next counts as new.
        const uint32_t hatch = posture - kPostureOutOfHatch;
        const HatchRecord* h = hatchRecord(v, hatch);
        pose = h ? int32_t(h->wordB) : 0;
        if (s.wordA != 0) {
            // Where he steps down on the ground beside the vehicle.
            v.hatchExitPoint(false, int32_t(hatch), true, out.point, out.heading);
            out.hasPoint = true;
            out.pointInWorld = true;
            s.lastPose = -1;
            s.wordA = 0;
        }
    } else if (posture >= kSeatMoveCodes) {
        // Moving over to another seat: seen when either seat shows its man closed down.
        const uint32_t target = 255u - posture;
        const bool shows = seatModePose(p, 0) != 0 ||
                           (target < v.type->crew.size() && seatModePose(v.type->crew[target], 0) != 0);
        pose = shows ? 1 : 0;
    } else if (posture == kPostureSeated) {
        pose = chooseSeatedPose(v, s, state, out.angle);
    }
    out.pose = pose;
    out.mode = s.mode;
    out.changed = pose != s.lastPose;
    s.lastPose = pose;
    return out;
}
