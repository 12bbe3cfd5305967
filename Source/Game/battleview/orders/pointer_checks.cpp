/*
 * Turns pointer positions into a target arc and a building's storeys into popup items. The arc
 * takes shape over two calls that share the caller's ArcClick: the first stores a direction and
 * range, the second joins them with the new ones. Nothing here resets that state after a completed
 * arc, so the caller must do so before another arc begins.
 */
#include "battleview/orders/pointer_checks.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

#include "battleview/orders/selection_orders.h"

namespace {

constexpr float kArcFullTurn = 2.0f * std::numbers::pi_v<float>;

// Brings an angle into the range from 0 up to, but not including, a full turn.
float wrappedAngle(float angle) {
    while (angle >= kArcFullTurn) angle -= kArcFullTurn;
    while (angle < 0.0f) angle += kArcFullTurn;
    return angle;
}

float planarDistance(const Vec3& a, const Vec3& b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

float fullCircleHalfWidth() { return std::bit_cast<float>(0x4049203Du); }

ArcPickResult arcFromPoints(const Vec3& origin, const Vec3& point, bool shift, bool vehicleOnly, ArcClick& click,
                            TargetArc& out) {
    const float angle = headingBetween(origin, point);
    const float range = planarDistance(origin, point);
    out.armouredOnly = vehicleOnly ? 1 : 0;
    // A negative angle can mark "no click yet" because headingBetween does not return one.
    if (click.firstAngle < 0.0f) {
        if (!shift) {
            click.firstAngle = angle;
            click.firstRange = range;
            out.centreBearing = angle;
            out.halfWidth = 0.0f;
            out.rangeCounterClockwise = out.rangeClockwise = range;
            return ArcPickResult::FirstClick;
        }
        out.centreBearing = 0.0f;
        out.halfWidth = fullCircleHalfWidth();
        out.rangeCounterClockwise = out.rangeClockwise = range;
        return ArcPickResult::Complete;
    }
    // The edge at the smaller angle is the clockwise one.
    float low = click.firstAngle, lowRange = click.firstRange;
    float high = angle, highRange = range;
    if (high < low) {
        std::swap(low, high);
        std::swap(lowRange, highRange);
    }
    // Angles 1.0 and 2.0 differ by 1.0, giving centre 1.5 and half width 0.5. Angles 0.2 and 6.0
    // differ by 5.8, more than pi, so the half width is about 0.24 and the centre, 3.1 + pi, about
    // 6.24.
    const float difference = high - low;
    if (difference > std::numbers::pi_v<float>) {
        // The short way round passes through 0: the edges swap sides.
        out.halfWidth = (kArcFullTurn - difference) * 0.5f;
        out.centreBearing = wrappedAngle((low + high) * 0.5f + std::numbers::pi_v<float>);
        out.rangeClockwise = highRange;
        out.rangeCounterClockwise = lowRange;
    } else {
        out.halfWidth = difference * 0.5f;
        out.centreBearing = (low + high) * 0.5f;
        out.rangeClockwise = lowRange;
        out.rangeCounterClockwise = highRange;
    }
    return ArcPickResult::Complete;
}

std::vector<StoreyPopupItem> storeyPopupItems(uint32_t storeyCount, uint32_t levelCount, bool forVehicle,
                                              const std::string& roofText, const std::string& storeyText) {
    std::vector<StoreyPopupItem> items;
    // Returns before storeyCount - 1 could wrap round below zero.
    if (storeyCount == 0) return items;
    const uint32_t highest = forVehicle ? 0 : storeyCount - 1;
    // The decrement sits in the test so that the unsigned counter can reach storey 0 and stop.
    // Three storeys with four levels give the roof text with command 223, then storey 2 with 222
    // and storey 1 with 221.
    for (uint32_t s = highest + 1; s-- > 0;) {
        StoreyPopupItem item;
        const bool roof = !forVehicle && s == highest && levelCount > storeyCount;
        item.text = roof ? roofText : storeyText + " " + std::to_string(s + 1);
        item.command = kFirstStoreyCommand + int32_t(s);
        items.push_back(std::move(item));
    }
    return items;
}
