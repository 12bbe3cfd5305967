// The player's selection in a battle: one selected object, the object selected
// before it, and a group of further selected objects. Group orders walk the
// group and give one order (or a shift of position) to every member able to
// take it; the selected object's own orders are given by the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "core/math/vec3.h"

class ForceMember;
class Unit;
class Vehicle;
struct TargetArc;
struct Waypoint;

class SelectionSet {
public:
    using Group = std::set<ForceMember*>;

    // Makes the object the selection (null clears it). With Shift held and a
    // selection, an object of the local side joins or leaves the group instead.
    void select(ForceMember* object);
    // Number removed (0 or 1).
    uint32_t eraseFromGroup(ForceMember* object);
    // The object leaves play: it leaves the group, the drag box's base group and
    // the selection. Answers the number removed from the base group.
    uint32_t deselect(const ForceMember* object);
    // Drops the members that are no longer active (once a frame).
    void pruneGroup();
    // Empties everything (a new battle, the end of one).
    void clear();

    // ---- The drag box ----
    // A box drag begins: a selection of the other side is dropped (unless kept),
    // and the base group becomes the group and the selection.
    void beginDragBox(bool selectionIsOwn);
    // The box is released over these objects: the base group and they form the
    // new set; a selection outside it is dropped, without one the set's first
    // member is selected, and the others form the group.
    void selectInDragBox(const std::vector<ForceMember*>& inside);

    // ---- Group orders: each group unit able to take the order ----
    // The waypoint moved by the offset from each member's own position.
    void appendWaypointToGroup(const Waypoint& waypoint, const Vec3& offset);
    void targetAreaForGroup(const Vec3& point, bool secondFlag, uint32_t seconds);
    void targetUnitForGroup(Unit* target, bool flag, uint32_t seconds);
    void targetVehicleForGroup(Vehicle* target, bool flag, uint32_t seconds);
    void targetArcForGroup(const TargetArc& arc);
    void extendTargetTimeForGroup();
    void clearCommandForGroup();
    void turnGroupTowards(const Vec3& point);
    void copySecondFlagToGroup(const Unit& source);
    void copyNoTargetFlagToGroup(const Unit& source);
    void dismountGroup(bool all);
    void copyVehicleFlagToGroup(const Unit& source);
    void copyStartDelayToGroup(const Unit& source);
    void cancelTargetsForGroup();
    void removeLastWaypointForGroup();
    // Removes each group unit's waypoints until the unit refuses.
    void removeAllWaypointsForGroup();
    void evaluateThreatsForGroup();
    // Every member of any kind that is not a passenger and is active moves by
    // the offset (inside the map; in an orders phase only within its set-up zone).
    void shiftGroup(const Vec3& offset);

    // The group's units that can act, in group order.
    void forEachGroupUnit(const std::function<void(Unit&)>& action) const;
    // A selected passenger whose vehicle's commander is in the group hands the
    // selection to the commander and joins the group.
    void swapPassengerForCommander();

    ForceMember* selection = nullptr;
    ForceMember* previousSelection = nullptr;
    Group group;
    Group dragBaseGroup;
};

// A screen rectangle from two corners, sorted (left <= right, top <= bottom).
struct DragBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool contains(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};
DragBox dragBoxRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The member's position lies on the map (0 <= x < width, 0 <= y < height).
bool isOnMap(const Vec3& point);
