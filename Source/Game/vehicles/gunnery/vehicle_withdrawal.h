// A vehicle that a threat it cannot answer endangers, and that may move,
// drives away from it: to a cell nearby, away from the threat's bearing, that
// a point the threat may fire from cannot see, backing there when that keeps
// its front toward the threat or the cell lies behind it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"

class Unit;
class Vehicle;
struct VehicleThreat;

// The crew looks out from about the height of a turret roof.
constexpr int32_t kVehicleEyeClass = 3;
// How many points along the threat's bearing are tried as where it fires from.
constexpr int32_t kThreatPointTries = 10;
// Those points lie 200 m and up to 1000 m more away.
constexpr float kThreatPointNear = 200.0f, kThreatPointSpread = 1000.0f;
// The type identifier of the one vehicle that never backs away because of
// where the cell lies off its heading.
constexpr uint32_t kNeverBacksTypeId = 1451;

// The angle limits of the search about the bearing away from the threat: the
// cells preferred, and the front and rear cones searched. A vehicle that has
// already reacted (it smokes) keeps a narrower preference; one that fights
// facing its threats searches narrower cones.
struct WithdrawalCones {
    float preferred = 0.0f, front = 0.0f, rear = 0.0f;
};
WithdrawalCones withdrawalCones(bool acted, bool facesThreats);
// The rings searched: 6 (5 after acting) and a draw in [0, 1) of 4 (3) more.
int32_t withdrawalTries(bool acted, float draw);
// Whether the vehicle backs to the cell: with a threat point, a vehicle that
// faces its threats backs when the cell lies behind it as seen from the
// threat; otherwise any vehicle but the one type backs to a cell more than
// 100 degrees off its hull's heading.
bool withdrawalReverses(const Vec3& vehicle, float hullHeading, const Vec3& cell, const Vec3* threatPoint,
                        bool facesThreats, uint32_t typeId);
// Whether the owner's orders leave the vehicle free to react: no waypoints,
// or a first waypoint whose kind allows reactions.
bool ordersAllowReaction(const Unit& owner);
// The withdrawal of one reaction (the dangerous threats first in `ordered`):
// true when the vehicle was sent to a cell (its route and threat memory are
// then cleared and its owner holds one waypoint to the cell).
bool withdrawFromThreat(Vehicle& v, const std::vector<const VehicleThreat*>& ordered, bool acted);
