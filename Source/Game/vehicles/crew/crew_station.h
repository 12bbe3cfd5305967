// One seat of a vehicle, crew or passenger: a crew position of the type, sat
// on one location of the model, with a seat point per mode and at most one
// soldier. Modes: 0 inside (closed down), 1 head out, 2 standing out.
#pragma once

#include <array>
#include <cstdint>

#include "core/math/vec3.h"
#include "core/time/periodic_timer.h"
#include "map/sight/target_ref.h"
#include "vehicles/crew/crew_poses.h"

class Soldier;
class Vehicle;
class Weapon;

struct SeatPoint {
    Vec3 position;
    float heading = 0.0f;
};

// Task kinds the stations know by number.
constexpr uint32_t kTaskChangingMode = 7;
constexpr uint32_t kTaskDischargers = 5;
constexpr uint8_t kPostureSeated = 128;
// Standing in hatch h is the posture byte 31 + h, climbing out through it
// 129 + h; a byte names thirty-one hatches each way.
constexpr uint8_t kPostureInHatch = 31, kPostureOutOfHatch = 129;
constexpr uint8_t kHatchesAPostureNames = 31;
constexpr bool isInHatchPosture(uint8_t p) { return p >= kPostureInHatch && p < kPostureInHatch + kHatchesAPostureNames; }
constexpr bool isClimbingOutPosture(uint8_t p) {
    return p >= kPostureOutOfHatch && p < kPostureOutOfHatch + kHatchesAPostureNames;
}
// Come in through hatch h he moves on from it to his seat: posture 62 + h.
constexpr uint8_t kPostureFromHatch = 62;
constexpr bool isMovingInPosture(uint8_t p) { return p >= kPostureFromHatch && p < kPostureSeated; }
// Readiness bytes from here up: moving over to the station ~byte.
constexpr uint8_t kSeatMoveCodes = 160;
constexpr uint32_t kTargetKindNone = 11;

struct StationTask {
    uint8_t valueA = 0, valueB = 0;
    uint32_t valueC = 0;
    uint8_t valueD = 0;
    int32_t targetMode = 0;  // 0..2
    uint32_t kind = 0;
    uint32_t valueE = 0;
    TargetRef target;
    Weapon* weapon = nullptr;
    uint16_t weaponId = 0;  // kept until the links are resolved
    // What the task was worth when chosen: another crewman takes the task's
    // location only with better work. Saved battles keep it; the task record
    // of the journal does not (a replayed task counts 0, and nobody chooses
    // in a replay).
    float score = 0.0f;
    // Task kinds that carry value D, value E, a weapon, a target.
    static bool hasValueD(uint32_t kind) { return kind >= 3 && kind <= 5; }
    static bool hasValueE(uint32_t kind) { return kind == 0 || kind == 1 || kind == 9; }
    static bool hasWeapon(uint32_t kind) { return kind == 3 || kind == 4 || kind == 8; }
    static bool hasTarget(uint32_t kind) { return kind == 3 || kind == 8; }
};

// The journal's last posted values of one station.
struct StationSnapshot {
    uint8_t exposed = 0;
    uint32_t exposedTime = 0;
    Soldier* occupant = nullptr;
    uint32_t occupantTime = 0;
};

class CrewStation {
public:
    CrewStation();

    // The seat point of mode m (clamped to 0..2).
    const SeatPoint& modeSeat(int32_t m) const { return seatPoints[size_t(clampMode(m))]; }
    static int32_t clampMode(int32_t m) { return m < 0 ? 0 : (m > 2 ? 2 : m); }
    // The seat of the station's current mode, in the vehicle's frame.
    const SeatPoint& seatFrame() const { return modeSeat(mode); }
    void setMode(int32_t m) { mode = clampMode(m); }
    // Empties the station: no occupant, mode 0, seated, facing mode 0's heading.
    void empty();
    // Puts the soldier in the station in the mode.
    void seat(Soldier* soldier, Vehicle& vehicle, int32_t mode);
    // The occupant's current seat point, between two modes while changing.
    SeatPoint seatPoint(uint32_t now) const;
    // Whether the occupant is exposed (seen, open to blast and fire) at the station.
    bool exposesOccupant(const Vehicle& vehicle, bool inMode0Test) const;
    bool isAvailable(bool inside) const;

    float facing = 0.0f, facingGoal = 0.0f;
    StationTask task;
    int32_t lastPose = -1;
    uint32_t stationValue = 0;
    uint32_t wordA = 0, wordB = 0;
    uint32_t visibility = 0;  // on replay: 2 exposed, 1 kept inside
    StationSnapshot snapshot;
    std::array<SeatPoint, 3> seatPoints{};
    uint8_t location = 0, secondLocation = 0;
    uint8_t position = 0;
    uint8_t hasTask = 0;
    uint8_t posture = kPostureSeated;
    Soldier* occupant = nullptr;
    uint16_t occupantId = 0;  // kept until the links are resolved
    PeriodicTimer transition;
    int32_t mode = 0;
    // The occupant's step in working the station's weapons (the crew states of
    // the vehicle's gunnery, 51 ready) and the point he last aimed at.
    uint32_t crewState = 51;
    Vec3 aimPoint;
    // How far (0..1) the occupant has come on his move to another seat.
    float moveShare = 0.0f;
    // What the station last showed (the crew step's pose) and whether its
    // occupant has yet to take it up: a pose that changed waits for him, with
    // its point, until he does. Not saved: a loaded battle shows it anew.
    CrewPose shown;
    uint8_t shownPending = 0;
    // Keeps the pose the crew step chose for the occupant to take up.
    void keepShownPose(const CrewPose& pose) {
        if (pose.changed || !shownPending) shown = pose;
        if (pose.changed) shownPending = 1;
    }
};

// Mount traverse limits {centre, half width} in degrees: a half width below 0
// counts as 0, and 180 or more does not limit. True when the angle was moved.
struct ArcLimits {
    float centreDeg = 0.0f, halfWidthDeg = 0.0f;
};
// Angles in [-pi, pi].
bool clampToArcSigned(const ArcLimits& limits, float& angle);
// Angles in [0, 2 pi); an arc that crosses 0 is handled through its gap.
bool clampToArc(const ArcLimits& limits, float& angle);
