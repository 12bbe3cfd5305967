/*
 * Holds a table of vision devices and a table of vision kinds, and works out the factor applied to
 * a viewer's sighting range. A device row describes an arc and names a vision kind, and that kind
 * is the index into visionKindTable that sightingFactor reads. The factor is built from the kind's
 * light values, its optics, the viewer's level and then the temperature. Devices and kinds outside
 * their tables fall back to row 0 and levels past the end to the top level, so a lookup stays
 * inside its table.
 */
#include "weapons/vision/sighting.h"

#include <initializer_list>

namespace {

// Devices by arc width: the vision kind and facing of each row.
struct DeviceSpec {
    uint32_t kind;
    float facing;
};

std::array<OpticsDevice, kOpticsDevices> buildOptics() {
    std::array<OpticsDevice, kOpticsDevices> t{};
    for (uint32_t i = 0; i < kOpticsDevices; ++i) t[i] = OpticsDevice{i, 0.0f, 0.0f, 0};
    // Rows 0 and 1 keep the zero-width arc and kind 0 of the fill above. The lists below number
    // their devices by position, 90 degrees taking rows 2 to 22 and 120 degrees rows 23 to 44, so
    // a device inserted before the end renumbers those after it.
    uint32_t row = 2;
    auto arcs = [&t, &row](float width, std::initializer_list<DeviceSpec> devices) {
        for (const DeviceSpec& d : devices) {
            t[row] = OpticsDevice{row, width, d.facing, d.kind};
            ++row;
        }
    };
    arcs(90, {{6, 0}, {6, 45}, {6, 90}, {6, 315}, {6, 270}, {6, 180}, {7, 0}, {8, 0}, {0, 0}, {0, 180}, {4, 0},
              {4, 180}, {11, 0}, {15, 0}, {16, 0}, {5, 0}, {5, 180}, {17, 0}, {18, 0}, {20, 0}, {21, 0}});
    arcs(120, {{6, 0}, {7, 0}, {8, 0}, {8, 180}, {0, 0}, {4, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 0},
               {14, 0}, {15, 0}, {16, 0}, {5, 0}, {17, 0}, {18, 0}, {20, 0}, {21, 0}, {22, 0}, {23, 0}, {24, 0}});
    arcs(150, {{4, 0}});
    arcs(180, {{6, 0}, {6, 90}, {6, 45}, {6, 270}, {6, 315}, {7, 0}, {0, 45}, {0, 315}, {8, 0}, {17, 0}, {20, 0},
               {21, 0}});
    arcs(270, {{6, 0}, {7, 0}, {7, 180}, {8, 0}, {8, 45}, {0, 0}, {4, 0}, {4, 45}, {5, 0}});
    arcs(360, {{6, 0}, {7, 0}, {8, 0}, {0, 0}, {4, 0}, {1, 0}, {16, 0}, {2, 0}, {5, 0}, {17, 0}, {18, 0}, {19, 0},
               {20, 0}, {3, 0}, {21, 0}, {22, 0}, {23, 0}, {24, 0}});
    return t;
}

constexpr float kArcNakedEye = 1.0f, kArcSight = 0.75f, kArcSlit = 0.3f;

}  // namespace

const OpticsDevice& opticsDevice(uint32_t device) {
    static const std::array<OpticsDevice, kOpticsDevices> table = buildOptics();
    return table[device < kOpticsDevices ? device : 0];
}

const std::array<VisionKind, kVisionKinds> visionKindTable = {{
    {0, 0, 1.0f, 1.0f, 1.0f, 0, kArcNakedEye},
    {1, 1, 1.5f, 1.0f, 2.0f, 0, kArcSight},
    {2, 2, 1.5f, 1.0f, 2.0f, 1, kArcSight},
    {3, 2, 1.5f, 1.0f, 2.0f, 5, kArcSight},
    {4, 1, 1.5f, 1.5f, 2.0f, 0, kArcSight},
    {5, 1, 1.0f, 1.0f, 1.0f, 1, kArcNakedEye},
    {6, 0, 0.25f, 0.25f, 1.0f, 0, kArcSlit},
    {7, 1, 0.333f, 0.333f, 1.0f, 0, kArcSlit},
    {8, 0, 0.667f, 0.667f, 1.0f, 0, kArcSlit},
    {9, 1, 1.425f, 1.425f, 3.0f, 0, kArcSlit},
    {10, 1, 1.5f, 1.5f, 3.0f, 0, kArcSlit},
    {11, 1, 1.5f, 1.5f, 3.0f, 0, kArcSlit},
    {12, 2, 1.5375f, 1.5f, 3.0f, 0, kArcSlit},
    {13, 2, 1.65f, 1.2f, 3.0f, 0, kArcSlit},
    {14, 3, 1.725f, 1.05f, 3.0f, 0, kArcSlit},
    {15, 3, 1.65f, 1.5f, 3.0f, 0, kArcSlit},
    {16, 2, 1.725f, 1.5f, 3.0f, 1, kArcSlit},
    {17, 2, 1.725f, 1.5f, 3.0f, 2, kArcSlit},
    {18, 2, 1.725f, 1.5f, 3.0f, 3, kArcSlit},
    {19, 2, 1.725f, 1.5f, 3.0f, 4, kArcSlit},
    {20, 2, 1.725f, 1.5f, 3.0f, 5, kArcSlit},
    {21, 2, 1.725f, 1.5f, 3.0f, 6, kArcSlit},
    {22, 2, 1.725f, 1.5f, 3.0f, 7, kArcSlit},
    {23, 2, 1.725f, 1.5f, 3.0f, 8, kArcSlit},
    {24, 2, 1.725f, 1.5f, 3.0f, 9, kArcSlit},
}};

LevelClimateFactors levelClimateFactors(uint32_t level) {
    // The soldier level table's columns, from the green soldier (0) to the elite (5).
    static constexpr LevelClimateFactors kByLevel[6] = {
        {0.9f, 1.02f, 0.8f}, {0.92f, 1.04f, 0.83f}, {0.94f, 1.06f, 0.86f},
        {0.96f, 1.08f, 0.89f}, {0.98f, 1.1f, 0.92f}, {0.99f, 1.12f, 0.95f},
    };
    return kByLevel[level < 6 ? level : 5];
}

float sightingFactor(uint32_t kind, uint32_t level, bool withOptics, const SightingConditions& c) {
    const VisionKind& v = visionKindTable[kind < kVisionKinds ? kind : 0];
    if (kind >= kVisionKinds) kind = 0;
    float f = withOptics ? v.opticsFactor : 1.0f;
    if (v.levelThreshold > int32_t(level)) f *= 1.0f - 0.05f * float(v.levelThreshold - int32_t(level));
    // Light runs linearly between the dark and full-light factors. Kind 14 at level 1 with optics
    // loses 5 % for each of two missing levels, so f is 3.0 * 0.9 = 2.7; at light 0.5 the light
    // part is 1.3875 and r about 3.75.
    float r = (v.darkFactor + (v.fullLightFactor - v.darkFactor) * c.ambientLight) * f;
    const LevelClimateFactors climate = levelClimateFactors(level);
    // From 0 F to just under 88 F neither branch runs. The coldOptics column is above 1, so cold
    // raises the factor of kinds 11 to 24, while coldEye lowers that of kind 9.
    if (c.temperatureF < 0.0f) {
        if (kind == 9) r *= climate.coldEye;
        else if (kind >= 11 && kind <= 24) r *= climate.coldOptics;
    } else if (c.temperatureF >= 88.0f) {
        if (kind == 4 || kind == 7 || kind == 9 || kind == 10 || kind == 16) r *= climate.heat;
        else if (kind >= 11 && kind <= 15) r *= climate.heat * climate.heat;
    }
    return r;
}
