// Vision devices and vision kinds: the arcs a soldier, a crew member or a
// weapon sight sees through, and how far each kind sees in the light, by the
// viewer's experience and in extreme temperatures.
#pragma once

#include <array>
#include <cstdint>

#include "soldiers/object/vision_devices.h"

struct OpticsDevice {
    uint32_t deviceNumber;
    float arcWidthDeg;
    float facingDeg;  // of the arc's centre, relative to the viewer
    uint32_t visionKind;
};
constexpr uint32_t kOpticsDevices = kVisionDeviceRows;
const OpticsDevice& opticsDevice(uint32_t device);  // row 0 outside the table

struct VisionKind {
    uint32_t kindNumber;
    int32_t levelThreshold;  // viewers below it lose 5 % per level
    float fullLightFactor;
    float darkFactor;
    float opticsFactor;
    uint32_t opticsClass;
    float arcFactor;
};
constexpr uint32_t kVisionKinds = 25;
extern const std::array<VisionKind, kVisionKinds> visionKindTable;

// The conditions of the battle and the viewer's level columns that the factor
// reads: light 1.0 in full light, 0 in darkness.
struct SightingConditions {
    float ambientLight = 1.0f;
    float temperatureF = 60.0f;
};
// The cold and heat columns of a soldier level 0..5.
struct LevelClimateFactors {
    float coldEye;     // below 0 F, kind 9
    float coldOptics;  // below 0 F, kinds 11..24
    float heat;        // 88 F and above, kinds 4, 7, 9, 10, 16 (squared for 11..15)
};
// The factors of a level (levels past 5 read as 5).
LevelClimateFactors levelClimateFactors(uint32_t level);

// The factor by which a viewer of `level` multiplies its sighting range through
// a vision kind, with or without the device's optics. A kind outside the table
// reads as kind 0 (the naked eye).
float sightingFactor(uint32_t visionKind, uint32_t level, bool withOptics, const SightingConditions& conditions);
