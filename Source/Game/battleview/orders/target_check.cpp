#include "battleview/orders/target_check.h"

#include <algorithm>

namespace {

constexpr uint32_t kAreaTier = 4;
constexpr uint32_t kAreaEyeClass = 3;

TargetVerdict refusedTarget(uint32_t reason) { return {0, reason, true}; }
TargetVerdict allowedTarget(int32_t score, uint32_t reason) { return {score, reason, false}; }

TargetVerdict areaTarget(const TargetPick& p, const TargetSightQuery& sight, uint32_t eyeClass) {
    const bool onStructure = p.onBuilding || p.onBridge;
    if (onStructure && p.selfTarget) return refusedTarget(kSightSelfOnStructure);
    if (p.supportPanelOpen && p.ordersStageOrNearReference) return allowedTarget(3, kSightSupport);
    if (!p.supportAllowsPoint &&
        (!sight.lineOfSight(eyeClass, kAreaTier, true, true) || !sight.withinVisualRange(true)))
        return refusedTarget(kSightNotSeen);
    if (p.supportPanelOpen) return allowedTarget(3, kSightSupport);
    uint32_t tier = 0;
    if (p.onBuilding) tier = p.targetCellIsStorey ? 1 : 0;
    else if (p.areaCapable) tier = kAreaTier;
    else tier = p.onBridge ? 1 : 0;
    if (sight.lineOfSight(eyeClass, tier, true, false))
        return allowedTarget(3, p.selfTarget ? kSightSelfAreaSeen : kSightAreaSeen);
    return refusedTarget(kSightAreaHidden);
}

TargetVerdict objectTarget(const TargetPick& p, const TargetSightQuery& sight, uint32_t eyeClass) {
    const uint32_t heightClass = p.objectHeightClass;
    if (!p.supportAllowsPoint &&
        (!sight.lineOfSight(eyeClass, heightClass, false, true) || !sight.withinVisualRange(false)))
        return refusedTarget(kSightNotSeen);
    if (p.supportPanelOpen) {
        if (p.supportTakesObject && p.objectOfOtherSide)
            return allowedTarget(3, p.objectIsVehicle ? kSightSupportVehicle : kSightSupportUnit);
        return allowedTarget(3, kSightSupport);
    }
    if (!p.objectHasSide || !p.objectOfOtherSide) return allowedTarget(3, kSightNothing);
    if (sight.lineOfSight(eyeClass, 0, false, false)) return allowedTarget(3, kSightEnemySeen);
    if (!p.objectIsVehicle) return allowedTarget(2, kSightObjectNotEnemy);
    if (sight.lineOfSight(eyeClass, sight.sizeClassToTier(heightClass), false, false))
        return allowedTarget(2, kSightVehicleHullSeen);
    return allowedTarget(1, kSightVehicleHidden);
}

}  // namespace

TargetVerdict targetCheck(const TargetPick& p, const TargetSightQuery& sight) {
    const uint32_t eyeClass = p.areaCapable ? std::max(p.exposureLevel, kAreaEyeClass) : p.exposureLevel;
    const bool onStructure = p.onBuilding || p.onBridge;
    const bool isObjectTarget =
        p.objectPicked && !p.objectIsFortification && !onStructure && (p.selfTarget || !p.objectIsDebris);
    return isObjectTarget ? objectTarget(p, sight, eyeClass) : areaTarget(p, sight, eyeClass);
}
