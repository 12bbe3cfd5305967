// The checks the pointer makes while the player points an order at the map:
// the two-click arc, and the popup of a building's storeys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/vec3.h"
#include "units/combat/target_arc.h"

// The arc order's first click: its angle (below 0 until the click) and range.
struct ArcClick {
    float firstAngle = -1.0f;
    float firstRange = 0.0f;
};

enum class ArcPickResult : uint8_t {
    Refused = 0,     // no unit to give it, or the pointer is not over the map
    FirstClick = 1,  // the first direction is stored; the mode stays
    Complete = 2,    // the arc is ready to give
};

// The full circle's half width of a Shift arc: a little more than pi.
float fullCircleHalfWidth();

// The arc from the origin (the unit or its selected waypoint) toward the point.
// Before the first click a plain click stores the direction and a Shift click
// gives a full circle; after it the arc spans both directions the short way
// round. `vehicleOnly` is the arc order of a vehicle (armoured targets only).
ArcPickResult arcFromPoints(const Vec3& origin, const Vec3& point, bool shift, bool vehicleOnly, ArcClick& click,
                            TargetArc& out);

// One item of the storey popup of a building: its text and command.
struct StoreyPopupItem {
    std::string text;
    int32_t command;
};
// From the highest storey down to storey 0 (a vehicle enters storey 0 only).
// The highest reads the roof text when the building has more levels than storeys.
std::vector<StoreyPopupItem> storeyPopupItems(uint32_t storeyCount, uint32_t levelCount, bool forVehicle,
                                              const std::string& roofText, const std::string& storeyText);
// The first command of the storey entries: item of storey s sends it + s.
constexpr int32_t kFirstStoreyCommand = 221;
// The command that enters the highest storey whatever the count.
constexpr int32_t kTopStoreyCommand = 321;
