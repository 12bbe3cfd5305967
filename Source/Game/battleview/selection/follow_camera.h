// The follow camera: the battle camera kept at a fixed horizontal distance
// behind a followed unit (16 m on foot, 13 m in a vehicle), turning with the
// unit's heading while asked, and keeping its height above the ground.
#pragma once

#include <functional>

class Camera;
class Unit;

struct FollowCamera {
    Unit* followed = nullptr;
    bool turnWithUnit = false;
    float distance = -1.0f;  // chosen on the first update

    static constexpr float kFootDistance = 16.0f;
    static constexpr float kVehicleDistance = 13.0f;

    void follow(Unit* unit);
    void stop() { followed = nullptr; }
    // One frame: following stops when another unit is selected; otherwise the
    // camera turns toward the unit's heading (at once without smoothing) and
    // moves behind it. groundHeight answers the terrain height at (x, y).
    void update(Camera& camera, const Unit* selectedUnit, float frameSeconds, bool smooth,
                const std::function<float(float, float)>& groundHeight);
};
