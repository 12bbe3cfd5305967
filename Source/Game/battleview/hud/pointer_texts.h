// The text shown beside the pointer while an order waits for its point: what a
// click there will do. The numbers are rows of the "mousetext" table; the row
// a waypoint note puts before a start delay is fixed as well.
#pragma once

#include <cstdint>

namespace pointer_text {
// Rows 0..10 follow the eleven movement commands in their order.
constexpr int32_t kFirstMovement = 0;
constexpr int32_t kMovementCount = 11;
constexpr int32_t kFireHere = 11;
constexpr int32_t kSupportLine = 14;  // a fire mission along a line: its length follows
constexpr int32_t kSupportArea = 15;  // over an area: its diameter follows
constexpr int32_t kSupportPoint = 16;
constexpr int32_t kCoverArc = 17;
constexpr int32_t kCoverArmourArc = 18;
constexpr int32_t kFaceThisWay = 19;
constexpr int32_t kDropWaypoint = 20;
constexpr int32_t kStartDelay = 24;
constexpr int32_t kCount = 25;
constexpr int32_t kNone = 26;
}  // namespace pointer_text

// The pointer's text for the interaction mode the player is in: 1 choosing a
// movement's point (movementCode 1..11 names the movement), 2 a target, 3 and
// 4 an arc (4 against armour), 5 a fire mission's target (supportShape 88 a
// line, 87 an area, else a point), 6 a facing, 11 dragging a waypoint.
// Nothing (kNone) in any other mode or with the pointer off the map.
int32_t pointerTextForMode(uint32_t interactionMode, int32_t movementCode, int32_t supportShape, bool onMap);
