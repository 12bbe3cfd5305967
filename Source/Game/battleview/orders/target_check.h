// Whether a soldier of the selection can be told to fire at what the pointer
// is on, and why not: a score (0 refuses; 1 to 3 allow, 3 best), the sight
// reason the game screen shows, and the refusing cursor. The lines of sight
// and the visual range come from a query the caller answers for the soldier's
// origin and the target.
#pragma once

#include <cstdint>

// What the pointer is on and in which order mode.
struct TargetPick {
    bool onBuilding = false;
    bool onBridge = false;
    bool targetCellIsStorey = false;  // on a building: the cell is one of its storey cells
    bool areaCapable = false;         // the soldier can attack an area at this distance
    bool objectPicked = false;
    bool objectIsFortification = false;
    bool objectIsDebris = false;      // answers the debris pick key
    bool objectIsVehicle = false;
    bool objectOfOtherSide = false;
    bool objectHasSide = false;
    uint32_t objectHeightClass = 0;
    bool selfTarget = false;          // mode 2 with the selected unit's own variant (2)
    bool supportPanelOpen = false;
    bool supportAllowsPoint = false;  // the open support panel allows a mission at the point
    bool supportTakesObject = false;  // the open support panel's own object test holds
    bool ordersStageOrNearReference = false;  // orders stage, or within 50 m of a target reference point
    uint32_t exposureLevel = 0;       // the soldier's eye-height class
};

class TargetSightQuery {
public:
    virtual ~TargetSightQuery() = default;
    // A line of sight from the origin at the eye class to the target at the
    // tier (withVision: with the soldier's best vision class).
    virtual bool lineOfSight(uint32_t fromClass, uint32_t toTier, bool areaFlag, bool withVision) const = 0;
    virtual bool withinVisualRange(bool areaFlag) const = 0;
    // The sight tier of a vehicle's height class.
    virtual uint32_t sizeClassToTier(uint32_t heightClass) const { return heightClass; }
};

// Sight reasons (entries of the game screen's pointer message).
enum TargetSightReason : uint32_t {
    kSightNotSeen = 0,
    kSightObjectNotEnemy = 1,
    kSightAreaHidden = 2,
    kSightVehicleHidden = 3,
    kSightVehicleHullSeen = 4,
    kSightAreaSeen = 7,
    kSightEnemySeen = 8,
    kSightSupport = 11,
    kSightSupportUnit = 12,
    kSightSupportVehicle = 13,
    kSightSelfAreaSeen = 18,
    kSightSelfOnStructure = 19,
    kSightNothing = 26,
};

struct TargetVerdict {
    int32_t score = 0;
    uint32_t sightReason = kSightNothing;
    bool refused = false;  // the prohibited cursor shows
};

TargetVerdict targetCheck(const TargetPick& pick, const TargetSightQuery& sight);
