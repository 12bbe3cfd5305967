/*
 * Sends an endangered vehicle to a hidden cell by replacing its owner's orders with one waypoint.
 * withdrawFromThreat first checks that the vehicle may react, then picks a threat, guesses a point
 * it may fire from, fills a search request and hands it to the vehicle world. The small functions
 * above it supply the angle limits, the number of tries and the choice between driving and
 * backing. Nothing on the vehicle or its owner changes until a cell has been found.
 */
#include "vehicles/gunnery/vehicle_withdrawal.h"

#include <algorithm>
#include <cmath>

#include "core/census/census.h"
#include "core/math/small_math.h"
#include "map/battle_map.h"
#include "units/orders/order_kinds.h"
#include "units/orders/waypoint.h"
#include "units/unit.h"
#include "vehicles/crew/vehicle_threat_mode.h"
#include "vehicles/gunnery/vehicle_threats.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"

namespace {
constexpr float kWithdrawPi = 3.14159265f;
// Order kinds of the waypoint to the cell: a plain move, or backing away.
constexpr uint32_t kOrderMove = 1;
constexpr uint32_t kOrderReverse = 11;
// A cell this far off the hull's heading is reached backing.
constexpr float kBackingOffHeading = 1.7453292f;

// Compares ground directions only; z is ignored. A zero-length vector gives 0, and the clamp keeps
// rounding from pushing the cosine past 1, where acos yields NaN.
float angleBetween(const Vec3& a, const Vec3& b) {
    const float la = std::sqrt(a.x * a.x + a.y * a.y), lb = std::sqrt(b.x * b.x + b.y * b.y);
    if (!(la > 0.0f) || !(lb > 0.0f)) return 0.0f;
    const float c = std::clamp((a.x * b.x + a.y * b.y) / (la * lb), -1.0f, 1.0f);
    return std::acos(c);
}
}  // namespace

WithdrawalCones withdrawalCones(bool acted, bool facesThreats) {
    WithdrawalCones c;
    // In degrees: preferred 10 or 20, front 60 or 70, rear 135 or 110.
    c.preferred = acted ? 0.1745329f : 0.3490658f;
    c.front = facesThreats ? 1.0471976f : 1.2217305f;
    c.rear = facesThreats ? 2.3561945f : 1.9198622f;
    return c;
}

int32_t withdrawalTries(bool acted, float draw) {
    const int32_t a = acted ? 1 : 0;
    // The cast drops the fraction: a draw of 0.9 gives 6 + 3 = 9 before acting and 5 + 2 = 7
    // after.
    return (6 - a) + int32_t(draw * float(4 - a));
}

bool withdrawalReverses(const Vec3& vehicle, float hullHeading, const Vec3& cell, const Vec3* threatPoint,
                        bool facesThreats, uint32_t typeId) {
    // With the threat at (300, 0), the vehicle at the origin and the cell at (-50, 0), both
    // vectors point along +x, so the angle is 0 and the vehicle backs. This test comes before the
    // type check, so it holds for that type too.
    if (threatPoint && facesThreats) return angleBetween(*threatPoint - vehicle, vehicle - cell) < 0.5f * kWithdrawPi;
    if (typeId == kNeverBacksTypeId) return false;
    const Vec3 d = cell - vehicle;
    if (d.x == 0.0f && d.y == 0.0f) return false;
    // The raw difference can near a full turn: bearing -170 and heading 170 degrees give -340,
    // though the cell is only 20 degrees off.
    float off = std::atan2(d.y, d.x) - hullHeading;
    wrapAngleSigned(off);
    return std::fabs(off) > kBackingOffHeading;
}

bool ordersAllowReaction(const Unit& owner) {
    if (owner.waypoints.empty()) return true;
    return speedClassRow(orderKindRow(owner.waypoints.front().kind).speedClass).flagsA[2] != 0;
}

bool withdrawFromThreat(Vehicle& v, const std::vector<const VehicleThreat*>& ordered, bool acted) {
    // A vehicle taking on or letting off its men stays where it is.
    if (!v.ownerUnit || v.mobilityStatus() != 0 || !ordersAllowReaction(*v.ownerUnit) ||
        !threatModeRow(v.crewTransferMode).react)
        return false;
    // The first dangerous threat the crew sees now, else the first one.
    const VehicleThreat* threat = nullptr;
    for (const VehicleThreat* t : ordered) {
        // Relies on the dangerous threats coming first; the first other one ends the search.
        if (classifyThreat(*t) != ThreatClass::Dangerous) break;
        if (!threat) threat = t;
        if (t->seen) {
            threat = t;
            break;
        }
    }
    if (!threat) return false;
    VehicleWorld& world = vehicleWorld();
    const Vec3 here = v.WorldObject::position;
    WithdrawalSearch ask;
    ask.from = here;
    ask.mobilityClass = v.mapMobilityClass();
    ask.eyeClass = kVehicleEyeClass;
    // Where along its bearing the threat may fire from: the first of a few
    // points at a random range that sees the vehicle.
    const float along[2] = {std::cos(threat->bearing), std::sin(threat->bearing)};
    // If no point sees the vehicle, hasThreatPoint stays false and the choice to back falls to the
    // hull's heading.
    for (int32_t i = 0; i < kThreatPointTries; ++i) {
        const float range = kThreatPointNear + mapRandom01() * kThreatPointSpread;
        const float x = here.x + along[0] * range, y = here.y + along[1] * range;
        if (!world.groundPointSees(x, y, kVehicleEyeClass, v)) continue;
        ask.hasThreatPoint = true;
        ask.threatPoint = Vec3(x, y, 0.0f);
        break;
    }
    const bool facesThreats = v.isArmoured();
    ask.tries = withdrawalTries(acted, mapRandom01());
    ask.awayBearing = threat->bearing + kWithdrawPi;
    wrapAngle(ask.awayBearing);
    const WithdrawalCones cones = withdrawalCones(acted, facesThreats);
    ask.preferredAngle = cones.preferred;
    ask.frontCone = cones.front;
    ask.rearCone = cones.rear;
    WithdrawalCell cell;
    // Failing here leaves the old route, waypoints and threat contacts in place.
    if (!world.findWithdrawalCell(ask, cell)) return false;
    const bool backs = withdrawalReverses(here, v.heading(), cell.position,
                                          ask.hasThreatPoint ? &ask.threatPoint : nullptr, facesThreats,
                                          vehicleTypeId(v.typeRow()));
    v.clearRoute();
    Unit& owner = *v.ownerUnit;
    owner.clearWaypoints();
    owner.appendWaypoint(Waypoint::toCell(backs ? kOrderReverse : kOrderMove, cell.cell));
    v.threatContacts.clear();
    census::note(CensusCount::Withdrawals, v.tag.side, backs ? "reversing" : "turning");
    return true;
}
