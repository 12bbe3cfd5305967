// Place names are made on the ground at their squares' centres; before the
// battle starts they are lifted out of the buildings, trees and bridges that
// would hide them, so that each reads over what stands at its place.
#pragma once

#include "core/math/vec3.h"
#include "map/labels/map_label.h"

class Battle;

// What the lift asks of the battlefield.
class LabelLiftWorld {
public:
    virtual ~LabelLiftWorld() = default;
    // The top (roof included, above sea level) of the standing building whose
    // footprint holds the ground point; false when none does.
    virtual bool buildingTopAt(float x, float y, float& top) const = 0;
    // Raises the point over the tallest map object within the radius; false
    // when there is none.
    virtual bool raiseAboveObjects(Vec3& point, float radius) const = 0;
    // The deck height of a bridge at the point; false when none is there.
    virtual bool bridgeDeckAt(const Vec3& point, float& deck) const = 0;
};

// How far the lift reaches and how high it sets a label over what it finds.
constexpr float kLabelOverBuilding = 4.0f;
constexpr float kLabelOverDeck = 3.0f;
constexpr float kLabelObjectReach = 30.0f;
// Corners probed around a label's point for a building under it.
constexpr float kLabelBuildingProbe = 1.5f;

// Lifts every label, in order: over a building found at its point or at one of
// the four probes around it, then over the objects near it, then over a bridge
// deck when that is higher still.
void liftMapLabels(MapLabelList& labels, const LabelLiftWorld& world);
// The same for the battle's map labels against its buildings, trees and bridges.
void liftBattleMapLabels(Battle& battle);
