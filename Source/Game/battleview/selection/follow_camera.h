// The follow camera: the battle camera kept at a fixed horizontal distance
// behind a followed unit (16 m on foot, 13 m in a vehicle), turning with the
// unit's heading while asked, and keeping its height above the ground. When a
// distance has just been chosen the camera is framed: backed off in 2 m steps
// and tilted until the unit is in view.
#pragma once

#include <functional>

class Camera;
class Unit;

// What following asks of the battle around it.
struct FollowSurroundings {
    // Terrain height at (x, y).
    std::function<float(float, float)> groundHeight;
    // Whether the viewing side still sees a unit of another side (its vehicle
    // aboard, else any of its men); null counts as seen.
    std::function<bool(const Unit&)> inSight;
    // Renews the camera's frustum after it moved, turned or changed its near
    // distance; null leaves the camera unframed.
    std::function<void(Camera&)> reproject;
    // Pitches the camera within the battle's limits; null pitches freely.
    std::function<void(Camera&, float)> pitchWithinLimits;
};

struct FollowCamera {
    Unit* followed = nullptr;
    bool turnWithUnit = false;
    float distance = -1.0f;  // chosen on the first update

    static constexpr float kFootDistance = 16.0f;
    static constexpr float kVehicleDistance = 13.0f;

    void follow(Unit* unit);
    void stop() { followed = nullptr; }
    // One frame: following stops when another unit is selected or a unit of
    // another side leaves sight; otherwise the camera turns toward the unit's
    // heading (at once without smoothing) and moves behind it, and is framed
    // on the frame that chose the distance.
    void update(Camera& camera, const Unit* selectedUnit, float frameSeconds, bool smooth,
                const FollowSurroundings& around);
    void update(Camera& camera, const Unit* selectedUnit, float frameSeconds, bool smooth,
                const std::function<float(float, float)>& groundHeight) {
        update(camera, selectedUnit, frameSeconds, smooth, FollowSurroundings{groundHeight, {}, {}, {}});
    }
    // Backs the camera off and tilts it down until the followed unit's ground
    // ahead of it is in view; the distance grows by how far the camera went.
    void frame(Camera& camera, const FollowSurroundings& around);
};
