// The carriage a vehicle tows behind it: it keeps its heading in the world
// while the hull turns, swings after the hull as a trailer does, and its axle
// pitches with the ground under its wheels, whatever the hull's rocking.
#include <cmath>

#include "core/math/matrix.h"
#include "core/math/small_math.h"
#include "vehicles/movement/vehicle_trailer.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {
constexpr float kCarriagePi = 3.14159265f;
// It swings at most this far off straight behind the hull.
constexpr float kCarriageSwingDegrees = 30.0f;
constexpr LocationKey kCarriage{uint32_t(LocationKind::Mount), 3};
constexpr LocationKey kCarriageAxle{uint32_t(LocationKind::Mount), 4};
}  // namespace

void Vehicle::trailerStep(uint32_t dtMs) {
    if (type->row != kTowedCarriageRow) return;
    const int32_t carriage = locationIndex(type->row, kCarriage);
    const int32_t axle = locationIndex(type->row, kCarriageAxle);
    if (carriage <= 0 || axle <= 0 || size_t(carriage) >= locations.size() || size_t(axle) >= locations.size())
        return;
    VehicleLocationState& c = locations[size_t(carriage)];
    const float hull = WorldObject::heading();
    // It keeps its heading in the world while the hull turns under the hitch.
    if (c.aimValue >= 0.0f) {
        c.traverse -= hull - c.aimValue;
        wrapAngle(c.traverse);
    }
    const float world = locationHeading(carriage, false);
    const TrailerPose pose = vehicleTrailerPose(*this, dtMs, kTowedCarriageWheelDistance, world + kCarriagePi,
                                                kCarriageSwingDegrees, vehicleWorld().executionPhase());
    float swing = pose.heading - (world + kCarriagePi);
    wrapAngleSigned(swing);
    c.traverseLeft = swing;
    c.aimValue = hull;
    // The axle pitches to the ground under the wheels, less the hull's own pitch.
    Matrix4x3 attitude;
    attitude.setRotation(orientation * sway.value);
    const Vec3 forward = attitude.transformDirection(Vec3(1.0f, 0.0f, 0.0f));
    const float hullPitch = std::atan2(forward.z, std::hypot(forward.x, forward.y));
    float pitch = pose.pitch - hullPitch - locations[size_t(axle)].traverse;
    wrapAngleSigned(pitch);
    locations[size_t(axle)].traverseLeft = pitch;
}
