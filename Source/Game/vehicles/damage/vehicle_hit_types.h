// What one round's contact with a vehicle carries from point to point: the
// points where its path meets the model, the record of the hit as it goes,
// the plate found at a point, and the alert the hit raises.
#pragma once

#include <cstdint>
#include <string>

#include "core/math/vec3.h"
#include "vehicles/types/vehicle_type.h"

class MeshInstance;
class Projectile;
class Stream;

// Vehicle faces: front, the two front corners, the two sides, rear, roof, belly.
enum VehicleFace : uint32_t {
    kFaceAny = 0,
    kFaceFront = 1,
    kFaceFrontLeftCorner = 2,  // between the front and the +y side
    kFaceLeft = 3,             // +y
    kFaceFrontRightCorner = 4,
    kFaceRight = 5,  // -y
    kFaceRear = 6,
    kFaceTop = 7,
    kFaceBottom = 8,
    kFaceNone = 9,
};

// What a hit raised, shown for four seconds above the vehicle.
struct VehicleAlert {
    uint32_t time = 0;
    int32_t level = 0;  // 0 none; 3..10 by how bad
    uint32_t part = 0;  // 1..4 location kinds, 6 running gear, 7 skirt, 9 reactive block,
                        // 10 plateless location, 11 spent block, 12 slat armour
    uint32_t face = kFaceNone;
    uint32_t subFace = 0;
    uint8_t ricochet = 0;

    // Within one hit: the new level replaces the old when the old is at most 8
    // and below it.
    void raiseTo(int32_t newLevel, uint32_t newPart, uint32_t newFace, uint32_t newSubFace);
    void write(Stream& s) const;
    // False when the stream ends inside the alert; files older than data
    // version 154 number the levels from 6 up one lower.
    bool read(Stream& s, uint32_t dataVersion);
    bool operator==(const VehicleAlert&) const = default;
};
constexpr uint32_t kAlertShownMs = 4000;
constexpr uint32_t kAlertRenumberedVersion = 154;

// Part codes of the alert.
enum VehicleHitPart : uint32_t {
    kPartRunningGear = 6,
    kPartSkirt = 7,
    kPartReactiveBlock = 9,
    kPartPlateless = 10,
    kPartSpentBlock = 11,
    kPartSlat = 12,
};

// One point where a round's path meets the vehicle's model.
struct VehicleIntersection {
    MeshInstance* node = nullptr;
    float t = 0.0f;
    Vec3 worldPoint, worldNormal, worldDirection;
    Vec3 localPoint, localNormal, localDirection;
    uint8_t passFlag = 0;  // 1: found only with the mounts turned
    uint8_t overrideFlag = 0;
    Vec3 overrideNormal;  // in the node's frame
};

// The record of one round's contact.
struct VehicleHitRecord {
    Projectile* projectile = nullptr;
    float penetrationFactor = 1.0f;  // shaped charges lose some at every plate
    float lastPenetration = 0.0f;   // mm, of the latest armour test
    uint32_t ricochetBudget = 1;
    uint8_t ricocheted = 0;
    uint8_t passed = 0;
    uint8_t burst = 0;
    uint8_t skipNext = 0;
    uint8_t armourStruck = 0;
    VehicleAlert alert;
};

// The plate found at one point.
struct PlateContext {
    int32_t location = 0;  // index of the location record
    uint32_t face = 0;
    uint32_t subFace = 0;
    ArmourPlate plate;
    float plateFactor = 1.0f;
    float obliquity = 0.0f;  // radians
};

// Result codes of the walk over the points.
enum class HitStep : int32_t { Stops = 0, GoesOn = 1, Deflected = 2 };
