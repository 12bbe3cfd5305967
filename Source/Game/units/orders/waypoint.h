// A unit's orders: a route of waypoints plus a command. A waypoint names a
// destination (a map cell or a vehicle to board), the manner of movement (an
// order kind), flags, the pause and facing to take on arrival and a command to
// take up there. The command is what the unit does with its weapons and
// facing: face an angle, target a unit, a vehicle or an area, cover an arc, or
// lay smoke.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"
#include "units/combat/target_arc.h"

class Stream;
class Unit;
class Vehicle;

enum UnitCommandKind : uint32_t {
    kCommandKeep = 0,          // only inside a waypoint: keep the unit's command
    kCommandNone = 1,
    kCommandFace = 2,
    kCommandTargetUnit = 3,
    kCommandTargetVehicle = 4,
    kCommandArea = 5,
    kCommandArc = 6,
    kCommandSmoke = 7,
    kCommandAreaSecond = 8,
    kCommandSmokeHere = 9,
    kCommandSupportArea = 10,
};
constexpr uint32_t kHighestCommandKind = 10;

// The outcome of reading a record from a file or a message.
enum class OrderReadResult : uint8_t {
    Ok = 0,
    Truncated = 1,  // the bytes ran out: the record and everything after it is lost
    Invalid = 2,    // read whole, but names something that does not exist: drop it
};

struct UnitCommand {
    uint32_t kind = kCommandNone;
    uint8_t flag = 0;
    uint16_t count = 0;          // smoke grenades used so far (kinds 7, 9)
    uint32_t lostSightTime = 0;  // kind 3: when the target was first not seen; 0 visible
    uint32_t timeLimit = 0;      // 0 none; a game time, or a duration until execution starts
    uint8_t limitIsDuration = 0; // timeLimit still counts from the start of execution
    float angle = -1.0f;         // kinds 2, 7, 9
    uint32_t cell = 0;           // kinds 5, 8, 10
    TargetArc arc;               // kind 6
    Unit* unit = nullptr;        // kind 3
    Vehicle* vehicle = nullptr;  // kind 4
    uint64_t storedId = 0;       // kinds 3 and 4 between reading and resolveIds

    static UnitCommand none() { return UnitCommand(); }
    static UnitCommand keep() {
        UnitCommand c;
        c.kind = kCommandKeep;
        return c;
    }
    static UnitCommand face(float angle);

    // Kinds 3, 4, 5 carry their time limit; the others answer 0.
    uint32_t timeLimitOf() const;
    // For a waypoint (or outside execution) the limit stays a duration until the
    // command becomes the unit's own during execution.
    void setTimeLimit(uint32_t seconds, bool forWaypoint);
    void extendTimeLimit(uint32_t seconds);
    // A duration limit becomes absolute from the given game time.
    void startTimeLimit(uint32_t now);

    void write(Stream& s) const;
    OrderReadResult read(Stream& s, uint32_t dataVersion);
    // The 3D point the command aims at, seen from a point: a target unit's
    // position raised by 1.25 m, a vehicle's raised by 1.6 m, a cell command's
    // cell, a facing or an arc no wider than pi 1000 m away at ground height.
    // False (out untouched) for the other kinds and wider arcs.
    bool targetPosition(const Vec3& from, Vec3& out) const;
    // The stored identifier of kinds 3 and 4 into the object (null when gone).
    void resolveIds();
};

struct Waypoint {
    uint32_t kind = 1;
    uint8_t removable = 1;
    uint8_t generated = 0;
    uint8_t hasPoint = 0;
    uint8_t holdFire = 0;
    uint8_t deployWeapon = 1;
    int32_t pauseMs = 0;        // -1 waits until ordered
    float faceAngle = -1.0f;    // negative: none
    uint8_t isCell = 1;         // 0: a vehicle to board
    uint32_t cell = 0;
    Vehicle* vehicle = nullptr;
    uint64_t storedVehicleId = 0;
    float pointX = 0.0f, pointY = 0.0f;
    UnitCommand command = UnitCommand::keep();

    // A move of the kind to a cell, facing the angle on arrival when not -1.
    static Waypoint toCell(uint32_t kind, uint32_t cell, float faceAngle = -1.0f);
    bool sameDestination(const Waypoint& other) const;

    void write(Stream& s) const;
    OrderReadResult read(Stream& s, uint32_t dataVersion);
    // False when the destination vehicle is gone (the waypoint then becomes a
    // cell destination of cell 1) or the cell lies outside the map: the owner drops it.
    bool resolveIds();
};

// The data version the unit records are written in.
constexpr uint32_t kUnitRecordVersion = 157;
