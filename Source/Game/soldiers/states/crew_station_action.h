// What a riding soldier's station has him do this step. The vehicle decides,
// for each of its occupants, what his station shows (sit, turn, aim, fire,
// load, climb in or out) and hands the soldier one action; the soldier turns
// it into a state and an animation request (Soldier::applyCrewStationAction).
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

struct CrewStationAction {
    // 0..40; the table of Soldier::applyCrewStationAction says what each does.
    uint32_t code = 0;
    // 1: the action begins now (its animation is requested); 0: it is under
    // way (its clip or move is checked for its end).
    uint8_t start = 0;
    // Where a move into, inside or out of the station goes, and the heading
    // taken there (radians).
    Vec3 point;
    float heading = 0.0f;
    // 1: he stands (posture 0) for the action; 0: he kneels (posture 1).
    uint8_t upright = 0;
};

// Action codes with a meaning of their own.
namespace crewaction {
constexpr uint32_t kMoveIn = 9, kMoveInside = 10, kClimbOut = 11, kJumpOut = 12;
// Codes 24..40 show the seated and standing-in-hatch poses 16..32.
constexpr uint32_t kFirstHatchPoseCode = 24, kLastHatchPoseCode = 40, kHatchPoseOffset = 8;
}  // namespace crewaction

// Station poses (rows of the pose animation table) and crew states the
// actions lead to.
namespace stationpose {
constexpr uint32_t kExitWalk = 0, kExitJump = 1, kStandToKneel = 7, kKneelToStand = 9, kSeated = 13, kRecline = 15;
}  // namespace stationpose
namespace crewstation {
constexpr uint32_t kSeatedReady = 51, kLaterReload = 71, kLastReload = 72, kArrived = 83;
// Aiming from the station, when the vehicle names no state of its own.
constexpr uint32_t kAiming = 68;
}  // namespace crewstation
